"""Objects made and deleted by dynamic patching while the signal graph runs,
some of them bound to arrays, some of sixteen voices (whose multichannel
outlets memcheck watches where Pd has them): the count of live objects returns to what is
left, and under memcheck nothing that the plug-in allocated is lost.

The count, stoky::stoky_count, shows nowhere on the console: gdb reads it
from the plug-in's symbol table when Pd is about to quit."""

import pdharness
import robust

SUB = "pd-sub"
# The score's object in that subpatch comes with the boxes that record it.
SCORE_BOXES = pdharness.score_subpatch_boxes(1)


class Crowd:
    """Events that fill "pd sub" with stoky~ objects, every `bound_every`-th
    listening on a receiver and bound to an array, then drawing into it."""

    def __init__(self, first_free):
        self.events, self.boxes, self.receivers = [], first_free, 0

    def add(self, block, count, bound_every, table, text="stoky~"):
        crowd, draws = pdharness.Patch(first=self.boxes), []
        for k in range(count):
            s = crowd.obj(text)
            if k % bound_every == 0:
                name = "c%d" % self.receivers
                self.receivers += 1
                crowd.connect(crowd.obj("r " + name), s)
                draws += [(block + 1, name, "table " + table), (block + 1, name, "redraw")]
        self.events += [(block, SUB, m) for m in crowd.messages()] + draws
        self.boxes = len(crowd)

    def clear(self, block):
        self.events.append((block, SUB, "clear"))
        self.boxes = 0


BLOCKS = 12


# Objects of sixteen voices each, on multichannel outlets where Pd has them.
VOICES = "stoky~ -ch 16"
VOICE_OBJECTS = 20


def crowd_events(first_free):
    """200 objects, a tenth of them drawing into "shown", all deleted; 50
    more, bound to an array that does not exist, deleted too; then 20 of
    sixteen voices, every other drawing into "shown", deleted too."""
    crowd = Crowd(first_free)
    crowd.add(1, 200, 10, "shown")
    crowd.clear(4)
    crowd.add(5, 50, 5, "nosuch")
    crowd.clear(8)
    crowd.add(9, VOICE_OBJECTS, 2, "shown", VOICES)
    crowd.clear(11)
    return crowd.events


def live_objects_at_quit(events, **options):
    """Runs the score with Pd under gdb, which prints "stoky_count N" when
    Pd starts to quit; returns N and the run."""
    pdharness.require(robust.GDB, "gdb (STOKY_GDB)")
    gdb = [robust.GDB, "-batch", "-nx", "-ex", "break exit", "-ex", "run",
           "-ex", "printf \"stoky_count %u\\n\", *(unsigned *) &'stoky::stoky_count'",
           "-ex", "continue", "--args"]
    run = pdharness.play(events, wrapper=gdb, timeout=60, **options)
    counts = [line for line in run.console if line.startswith("stoky_count ")]
    if len(counts) != 1:
        raise AssertionError("gdb did not read the count:\n" + "\n".join(run.console))
    return int(counts[0].split()[1]), run


def run_crowd(runner):
    """The crowd in the subpatch that also holds the score's object."""
    events = crowd_events(SCORE_BOXES) + [robust.done(BLOCKS)]
    return runner(events, blocks=BLOCKS, sub_block=pdharness.TOP_BLOCK, arrays={"shown": 100},
                  extra=[robust.DONE])


class Lifecycle(robust.RobustTestCase):
    def test_console(self):
        run = run_crowd(pdharness.play)
        self.assertFinished(run)
        older = [] if pdharness.multichannel() else [pdharness.Line.needs_multichannel(16)]
        self.assertEqual(run.after_banner[:-1],
                         [pdharness.Line.no_such_array("nosuch"), pdharness.Line.NOTHING_BOUND] * 10
                         + older * VOICE_OBJECTS)

    @robust.needs_tools
    def test_count_returns_to_the_objects_left(self):
        made_and_cleared = ([(1, SUB, "obj 10 10 stoky~")] * 3 + [(2, SUB, "clear")]
                            + [(3, SUB, "obj 10 10 stoky~")] * 4)
        # (case, events, the score's object in the subpatch, objects left at quit)
        cases = [
            ("crowd, all deleted", crowd_events(SCORE_BOXES), True, 0),
            ("crowd, the object of the patch left", crowd_events(0), False, 1),
            ("seven made, three deleted", made_and_cleared, False, 5),
        ]
        for name, events, inside, left in cases:
            with self.subTest(name):
                count, _ = live_objects_at_quit(
                    events, blocks=BLOCKS, arrays={"shown": 100},
                    sub_block=pdharness.TOP_BLOCK if inside else None,
                    extra=[] if inside else [["pd sub"]])
                self.assertEqual(count, left)


@robust.needs_tools
class LifecycleUnderMemcheck(robust.RobustTestCase):
    def test_crowd(self):
        # Exit status 0: no invalid access, no definite leak.
        self.assertFinished(run_crowd(robust.run_under_memcheck))


if __name__ == "__main__":
    robust.main()

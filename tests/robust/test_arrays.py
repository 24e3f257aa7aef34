"""The array bound by "table" changes under the object: deleted, made again
under its name, renamed, resized, closed with its patch, defined twice.
"redraw" looks the name up each time: it draws into the array of that name,
wherever it was made, or says there is no array of the name now, and never
writes anywhere else: each story runs once in plain Pd, where what it drew
is compared with the reference, and once under memcheck, which sees any
write to memory that is freed or not the array's."""

import os

import pdharness
import robust
from pdharness import obj, write

UNTOUCHED = 0.5  # what every array holds before anything draws into it
GONE = pdharness.Line.array_gone

# A patch of its own holding one array, opened and closed by messages.
_CLOSABLE = pdharness.scratch("closable-")
_holder = pdharness.Patch()
_holder.obj("array define closed 64")
_holder.write(os.path.join(_CLOSABLE, "holder.pd"))


def make(canvas, name, frames):
    """Events that define an array by dynamic patching and preset it."""
    return [("pd-" + canvas, "obj 10 10 array define %s %d" % (name, frames)),
            (name, "const %r" % UNTOUCHED)]


def at(block, *pairs):
    return [(block,) + p for p in pairs]


def draw(block, name):
    """"redraw", then the array written to a file of its name."""
    return at(block, (obj(0), "redraw"), write(name + "@%d.wav" % block, name))


class Story:
    def __init__(self, name, events, console, looks=(), sub_block=None, arrays=None):
        """looks: (block, array, frames, state) for each array written by
        draw(block, array): state "drawn" (holds the snapshot of that block
        cut to frames) or "untouched". console: the stoky~ lines."""
        self.name = name
        self.events = events
        self.console = console
        self.looks = list(looks)
        self.sub_block = sub_block
        self.arrays = arrays or {}


STORIES = [
    Story("deleted",
          at(1, *make("arrays", "gone", 50)) + at(2, (obj(0), "table gone")) + draw(2, "gone")
          + at(3, ("pd-arrays", "clear")) + at(4, (obj(0), "redraw")),
          [GONE("gone")], [(2, "gone", 50, "drawn")]),
    Story("deleted, and an array of its name made elsewhere",
          at(1, *make("arrays", "gone", 50)) + at(2, (obj(0), "table gone"))
          + at(3, ("pd-arrays", "clear"), *make("others", "filler", 50))
          + at(3, *make("others", "gone", 80)) + draw(4, "gone"),
          [], [(4, "gone", 80, "drawn")]),
    # Pd's allocator tends to give the new array the freed one's address:
    # found by its name all the same, not by that address.
    Story("deleted, and an array of its name made at once",
          at(1, *make("arrays", "gone", 50)) + at(2, (obj(0), "table gone"))
          + at(3, ("pd-arrays", "clear"), *make("others", "gone", 50)) + draw(4, "gone"),
          [], [(4, "gone", 50, "drawn")]),
    Story("deleted, then made again after a redraw found none",
          at(1, *make("arrays", "gone", 50)) + at(2, (obj(0), "table gone"))
          + at(3, ("pd-arrays", "clear"), (obj(0), "redraw"))
          + at(4, *make("others", "gone", 30)) + draw(4, "gone"),
          [GONE("gone")], [(4, "gone", 30, "drawn")]),
    Story("renamed",
          at(2, (obj(0), "table named")) + at(3, ("named", "rename moved"))
          + draw(4, "moved") + at(5, (obj(0), "table moved")) + draw(5, "moved"),
          [GONE("named")], [(4, "moved", 40, "untouched"), (5, "moved", 40, "drawn")],
          arrays={"named": 40}),
    Story("resized",
          at(2, (obj(0), "table r")) + at(3, ("r", "resize 10")) + draw(3, "r")
          + at(4, ("r", "resize 3000")) + draw(4, "r") + at(5, ("r", "resize 0")) + draw(5, "r"),
          [], [(3, "r", 10, "drawn"), (4, "r", 3000, "drawn"), (5, "r", 1, "drawn")],
          arrays={"r": 50}),
    Story("closed with its patch",
          at(1, ("pd", "open holder.pd " + _CLOSABLE)) + at(2, (obj(0), "table closed"))
          + draw(2, "closed") + at(3, ("pd-holder.pd", "menuclose 0"))
          + at(4, (obj(0), "redraw")),
          [GONE("closed")], [(2, "closed", 64, "drawn")]),
    # Pd warns "warning: twice: multiply defined" at each look-up by name
    # and finds the older array, so the binding stays with it.
    Story("defined twice",
          at(2, (obj(0), "table twice")) + at(3, *make("others", "twice", 70))
          + draw(4, "twice"),
          [], [(4, "twice", 50, "drawn")], arrays={"twice": 50}),
    Story("object deleted after its array",
          at(1, *make("arrays", "gone", 50)) + at(2, (obj(0), "table gone"))
          + at(3, ("pd-arrays", "clear")) + at(4, ("pd-sub", "clear")),
          [], sub_block=pdharness.TOP_BLOCK),
]

BLOCKS = 8


def run_story(story, runner):
    preset = [(0, name, "const %r" % UNTOUCHED) for name in story.arrays]
    events = preset + [(0, "mark", "bang")] + story.events + [robust.done(BLOCKS)]
    return runner(events, blocks=BLOCKS, arrays=story.arrays, sub_block=story.sub_block,
                  extra=[["pd arrays"], ["pd others"], pdharness.printer("mark"), robust.DONE])


def stoky_lines(run):
    """The object's lines, after the banner."""
    lines = run.console[run.console.index(pdharness.Line.printed("mark")):]
    return [line for line in lines if pdharness.Line.of_stoky(line)]


class Arrays(robust.RobustTestCase):
    def test_stories(self):
        for story in STORIES:
            with self.subTest(story=story.name):
                run = run_story(story, pdharness.play)
                self.assertFinished(run)
                ref = pdharness.run_reference(
                    [(b, 0, "cycle %d" % frames) for b, _, frames, state in story.looks
                     if state != "untouched"], blocks=BLOCKS)
                cycles = iter(ref.cycles)
                for block, name, frames, state in story.looks:
                    got = run.wav("%s@%d.wav" % (name, block))[0]
                    want = (pdharness.drawn(next(cycles), frames) if state == "drawn"
                            else [UNTOUCHED] * frames)
                    self.assertSamplesEqual(got, want, "%s at block %d" % (name, block))
                self.assertEqual(stoky_lines(run), story.console)


@robust.needs_tools
class ArraysUnderMemcheck(robust.RobustTestCase):
    def test_stories(self):
        for story in STORIES:
            with self.subTest(story=story.name):
                run = run_story(story, robust.run_under_memcheck)
                self.assertFinished(run)
                self.assertEqual(stoky_lines(run), story.console)


if __name__ == "__main__":
    robust.main()

"""Objects made and deleted by dynamic patching while the signal graph runs,
some of them bound to arrays: the count of live objects returns to what is
left, and under memcheck nothing that the plug-in allocated is lost.

The count, stoky::stoky_count, shows nowhere on the console: gdb reads it
from the plug-in's symbol table when Pd is about to quit."""

import os
import shlex
import stat
import unittest
from unittest import mock

import pdhost
import robust

SUB = "pd-sub"
# When pdhost puts its object in the subpatch, it puts there its receiver,
# its recorder, the recorder's start receiver and [block~] too.
PDHOST_OBJECTS = 5


class Crowd:
    """Events that fill "pd sub" with stoky~ objects, every `bound_every`-th
    listening on a receiver and bound to an array, then drawing into it."""

    def __init__(self, first_free):
        self.events, self.index, self.receivers = [], first_free, 0

    def make(self, block, text):
        self.events.append((block, SUB, "obj 10 10 " + text))
        self.index += 1
        return self.index - 1

    def add(self, block, count, bound_every, table):
        for k in range(count):
            s = self.make(block, "stoky~")
            if k % bound_every == 0:
                name = "c%d" % self.receivers
                self.receivers += 1
                r = self.make(block, "r " + name)
                self.events.append((block, SUB, "connect %d 0 %d 0" % (r, s)))
                self.events += [(block + 1, name, "table " + table), (block + 1, name, "redraw")]

    def clear(self, block):
        self.events.append((block, SUB, "clear"))
        self.index = 0


BLOCKS = 12


def crowd_events(first_free):
    """200 objects, a tenth of them drawing into "shown", all deleted; 50
    more, bound to an array that does not exist, deleted too."""
    crowd = Crowd(first_free)
    crowd.add(1, 200, 10, "shown")
    crowd.clear(4)
    crowd.add(5, 50, 5, "nosuch")
    crowd.clear(8)
    return crowd.events


def _gdb_wrapper():
    """An executable that runs Pd under gdb with the arguments it gets and
    prints "stoky_count N" to stderr when Pd starts to quit."""
    directory = pdhost._SCRATCH.name
    path = os.path.join(directory, "pd-under-gdb")
    if not os.path.exists(path):
        commands = os.path.join(directory, "count.gdb")
        with open(commands, "w") as fh:
            fh.write("break sys_exit\nrun\n"
                     "printf \"stoky_count %u\\n\", *(unsigned *) &'stoky::stoky_count'\n"
                     "continue\n")
        with open(path, "w") as fh:
            fh.write("#!/bin/sh\nexec %s -batch -nx -x %s --args %s \"$@\" 1>&2\n"
                     % (shlex.quote(robust.GDB), shlex.quote(commands),
                        shlex.quote(pdhost.PD)))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def live_objects_at_quit(events, **options):
    if not robust.GDB:
        raise unittest.SkipTest("no gdb (STOKY_GDB)")
    with mock.patch.object(pdhost, "PD", _gdb_wrapper()):
        run = pdhost.run_pd(events, timeout=60, **options)
    counts = [line for line in run.console if line.startswith("stoky_count ")]
    if len(counts) != 1:
        raise AssertionError("gdb did not read the count:\n" + "\n".join(run.console))
    return int(counts[0].split()[1]), run


def run_crowd(runner):
    """The crowd in the subpatch that also holds pdhost's object."""
    events = crowd_events(PDHOST_OBJECTS) + [robust.done(BLOCKS)]
    return runner(events, blocks=BLOCKS, sub_block=pdhost.TOP_BLOCK, arrays={"shown": 100},
                  extra=[robust.DONE])


class Lifecycle(robust.RobustTestCase):
    def test_console(self):
        run = run_crowd(pdhost.run_pd)
        self.assertFinished(run)
        self.assertEqual(run.console[3:-1],
                         ["stoky~: buffer not valid", "stoky~: Invalid Buffer"] * 10)

    def test_count_returns_to_the_objects_left(self):
        made_and_cleared = ([(1, SUB, "obj 10 10 stoky~")] * 3 + [(2, SUB, "clear")]
                            + [(3, SUB, "obj 10 10 stoky~")] * 4)
        # (case, events, pdhost's object in the subpatch, objects left at quit)
        cases = [
            ("crowd, all deleted", crowd_events(PDHOST_OBJECTS), True, 0),
            ("crowd, the object of the patch left", crowd_events(0), False, 1),
            ("seven made, three deleted", made_and_cleared, False, 5),
        ]
        for name, events, inside, left in cases:
            with self.subTest(name):
                count, _ = live_objects_at_quit(
                    events, blocks=BLOCKS, arrays={"shown": 100},
                    sub_block=pdhost.TOP_BLOCK if inside else None,
                    extra=[] if inside else [["pd sub"]])
                self.assertEqual(count, left)


class LifecycleUnderMemcheck(robust.RobustTestCase):
    def test_crowd(self):
        # Exit status 0: no invalid access, no definite leak.
        self.assertFinished(run_crowd(robust.run_under_memcheck))


if __name__ == "__main__":
    robust.main()

"""The harness itself, where a fault would pass unseen in every suite: the
patches it writes, the console spellings it accepts, and the exit status
that keeps a skipped test from passing silently."""

import json
import math
import os
import subprocess
import sys
import textwrap
import unittest
from unittest import mock

import pdharness
from pdharness import Line, Patch


class Patches(unittest.TestCase):
    def test_connections_name_boxes_of_their_canvas(self):
        top = Patch()
        sub = top.subpatch("inner")
        a, b = sub.chain("r x", "print x")
        load, msg = top.obj("loadbang"), top.msg("; x 1, 2")
        top.connect(load, msg)
        lines = top.lines()
        self.assertEqual(lines[1:], [
            "#N canvas 0 50 400 400 inner 0;",
            "#X obj 10 10 r x;", "#X obj 10 30 print x;", "#X connect 0 0 1 0;",
            "#X restore 300 10 pd inner;",
            "#X obj 10 30 loadbang;", "#X msg 10 50 \\; x 1 \\, 2;", "#X connect 1 0 2 0;"])
        with self.assertRaises(ValueError):
            top.connect(load, a)
        self.assertEqual(sub.box.index, 0)

    def test_boxes_added_to_an_empty_patch_stay_in_it(self):
        patch = Patch()
        self.assertIs(pdharness.quit_after(100, patch), patch)
        self.assertEqual(len(patch), 4)

    def test_messages_count_from_the_boxes_already_there(self):
        patch = Patch(first=5)
        s = patch.obj("stoky~")
        patch.connect(patch.obj("r c0"), s)
        self.assertEqual(patch.messages(),
                         ["obj 10 10 stoky~", "obj 10 30 r c0", "connect 6 0 5 0"])
        self.assertEqual(len(patch), 7)

    def test_typed_text_survives_the_file(self):
        for typed in ("; pd dsp 1", "table $0-shown", "table a, breakpoints 3", "freq 440"):
            with self.subTest(typed=typed):
                patch = Patch()
                patch.msg(typed)
                path = patch.write(os.path.join(pdharness.scratch("t-"), "p.pd"))
                atoms = pdharness.records(path)[1][4:]
                self.assertEqual(pdharness.unescape(atoms).split(),
                                 typed.replace(",", " ,").split())


class ConsoleSpellings(unittest.TestCase):
    def test_numbers_in_the_shortest_digits_alike_everywhere(self):
        # The object spells every number itself, the same with every C library.
        cases = [
            (1e-37, "1e-37"), (-5.0, "-5"), (0.0, "0"), (440.5, "440.5"),
            (0.1, "0.1"), (math.nan, "nan"), (math.inf, "inf"), (-math.inf, "-inf"),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertIn("stoky~: invalid frequency %s, ignored:" % text,
                              Line.invalid_frequency(value))
                self.assertIn("stoky~: invalid number of breakpoints %s, ignored:" % text,
                              Line.invalid_count(value))
                self.assertIn("stoky~: invalid buffer name: %s is a number" % text,
                              Line.invalid_name(value))

    def test_banner_found_once_and_removed(self):
        banner = ["", "-- stoky~ v%s by someone --" % pdharness.VERSION,
                  "stoky~: please report bugs at %s/issues" % pdharness.HOMEPAGE]
        self.assertEqual(pdharness.without_banner(["a"] + banner + ["b"]), ["a", "b"])
        self.assertIsNone(pdharness.without_banner(["a", "b"]))
        self.assertIsNone(pdharness.without_banner(banner + banner))
        other = ["", "-- stoky~ v0.0.0-other by someone --", banner[2]]
        self.assertIsNone(pdharness.without_banner(other))


class BoxesNotCreated(unittest.TestCase):
    def test_the_text_of_each_box_pd_reports(self):
        # Pd prints the box's text, then "... couldn't create" on a line of
        # its own, each with its level's prefix (0.53 under -stderr:
        # "verbose(N): ", 0.55: "error: " on the second only), or both on
        # one line.
        console = ["a line", "verbose(0): snake~ out 16", "verbose(1): ... couldn't create",
                   "nosuch~ 3", "error: ... couldn't create", "foo 1 ... couldn't create"]
        self.assertEqual(pdharness.boxes_not_created(console),
                         ["snake~ out 16", "nosuch~ 3", "foo 1"])
        self.assertEqual(pdharness.boxes_not_created(["stoky~: -ch 2 needs Pd 0.54"]), [])

    def test_patches_of_multichannel_objects(self):
        folder = pdharness.scratch("multichannel-")
        for boxes, needs in ((["stoky~ -ch 4", "snake~ out 4"], True),
                             (["stoky~ -ch 4", "dac~"], False),
                             (["text define snake~"], False)):
            with self.subTest(boxes=boxes):
                patch = pdharness.Patch()
                for text in boxes:
                    patch.obj(text)
                path = patch.write(os.path.join(folder, "p.pd"))
                self.assertEqual(pdharness.needs_multichannel(path), needs)


SUITE = """
import unittest
import pdharness

class T(unittest.TestCase):
    def test(self):
        %s

pdharness.main()
"""


class ExitStatus(unittest.TestCase):
    def test_a_skip_is_not_a_pass_and_is_reported(self):
        # (body of the one test, exit status, reason reported)
        cases = [
            ("pass", 0, None),
            ("self.fail('no')", 1, None),
            ("pdharness.require('', 'gdb')", pdharness.SKIPPED, "no gdb"),
            ("raise unittest.SkipTest('emulated')", pdharness.SKIPPED, "emulated"),
        ]
        work = pdharness.scratch("t-")
        path = os.path.join(work, "suite.py")
        report = os.path.join(work, "skipped", "suite.json")
        for body, status, reason in cases:
            with self.subTest(body=body):
                with open(path, "w") as fh:
                    fh.write(SUITE % body)
                env = dict(os.environ, STOKY_PLUGIN=pdharness.PLUGIN or "stoky~.pd_linux",
                           STOKY_SKIPPED=report)
                done = subprocess.run([sys.executable, "-B", path], env=env,
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, status, done.stderr + done.stdout)
                with open(report, encoding="utf-8") as fh:
                    skipped = json.load(fh)
                self.assertEqual(skipped, [{"test": "__main__.T.test", "reason": reason}]
                                 if reason else [])
                if status == pdharness.SKIPPED:
                    self.assertIn("skipped", done.stdout)

    def test_skip_under_names_the_platform_and_the_reason(self):
        # (runner of the Pd under test, runners the test cannot run under, skipped)
        cases = [
            ("qemu-user", "qemu-user", True),
            ("wine", ("qemu-user", "wine"), True),
            ("wine", "qemu-user", False),
            ("", "qemu-user", False),
        ]
        for under, runners, skipped in cases:
            with self.subTest(under=under, runners=runners):
                with mock.patch.object(pdharness, "PD_UNDER", under):
                    test = pdharness.skip_under(runners, "no gdb there")(lambda self: None)
                self.assertEqual(getattr(test, "__unittest_skip__", False), skipped)
                if skipped:
                    self.assertEqual(test.__unittest_skip_why__,
                                     "on %s: no gdb there" % pdharness.PLATFORM)


# A stand-in for the Pd command that prints as a failing Pd under wine does.
FAILING_PD = """#!/bin/sh
echo "0024:err:module:import_dll Library pd.dll not found" >&2
echo "error: a line of Pd's"
%s
"""


class FailedRuns(unittest.TestCase):
    """A Pd run that fails shows its status and everything printed, wine's
    lines included, which the console of a run that passes leaves out."""

    def fake_pd(self, end):
        path = os.path.join(pdharness.scratch("t-"), "pd")
        with open(path, "w") as fh:
            fh.write(FAILING_PD % end)
        os.chmod(path, 0o755)
        return mock.patch.multiple(pdharness, PD=path, PD_PREFIX=[])

    def test_exit_status_and_every_line(self):
        with self.fake_pd("exit 1"):
            with self.assertRaises(RuntimeError) as raised:
                pdharness.run([])
            run = pdharness.run([], check=False)
        report = str(raised.exception)
        self.assertIn("pd exited with 1: ", report)
        for line in ("0024:err:module:import_dll Library pd.dll not found", "error: a line of Pd's"):
            self.assertIn("\n  " + line, report)
        self.assertEqual(run.console, ["error: a line of Pd's"])
        self.assertEqual(len(run.output), 2)

    def test_a_run_stopped_at_its_timeout(self):
        with self.fake_pd("exec sleep 30"):
            with self.assertRaises(RuntimeError) as raised:
                pdharness.run([], timeout=1)
        self.assertIn("pd stopped after 1 s", str(raised.exception))
        self.assertIn("\n  error: a line of Pd's", str(raised.exception))


if __name__ == "__main__":
    unittest.main(verbosity=2)

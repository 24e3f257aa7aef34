"""What the Pd console shows: the banner once per load, nothing while objects
come and go, and each error or notice exactly when its cause is sent."""

import math

import pdharness
from pdharness import Line, obj

UNIMPLEMENTED, TOO_FEW, TOO_MANY = Line.UNIMPLEMENTED, Line.TOO_FEW, Line.TOO_MANY


class Console(pdharness.TestCase):
    def test_banner_once_per_load_and_silent_objects(self):
        # Three objects at load in the subpatch "sub", two more made there by
        # dynamic patching, all of them deleted, one made and deleted again;
        # "debug 1" keeps the trace switch on.
        events = [
            (1, obj(0), "debug 1"),
            (2, "pd-sub", "obj 10 10 stoky~"),
            (2, "pd-sub", "obj 10 40 stoky~"),
            (4, "pd-sub", "clear"),
            (5, "pd-sub", "obj 10 10 stoky~"),
            (6, "pd-sub", "clear"),
        ]
        run = pdharness.play(events, objects=3, blocks=8, sub_block=64)
        self.assertEqual(run.after_banner, [])

    def test_lines_appear_when_their_cause_is_sent(self):
        nan_freq = [pdharness.nan_sender("nan", "freq", obj(0))]
        cases = [
            # (messages, console lines between the markers)
            (["spline"], [UNIMPLEMENTED]),
            (["sinc"], [UNIMPLEMENTED]),
            (["cubic", "spline", "linear", "sinc"], [UNIMPLEMENTED, UNIMPLEMENTED]),
            (["breakpoints 0"], [TOO_FEW]),
            (["breakpoints -3"], [TOO_FEW]),
            (["breakpoints 1"], []),
            # Counts beyond the int range saturate rather than wrap.
            # The default 147 samples shared by 100000 breakpoints lie far
            # below the 2-sample floor: the pitch is told once.
            (["breakpoints 100000000"], [TOO_MANY, Line.too_high(300, 100000)]),
            (["breakpoints 1e39", "breakpoints 3e9"],
             [TOO_MANY, TOO_MANY, Line.too_high(300, 100000)]),
            (["breakpoints -1e39"], [TOO_FEW]),
            (["table"], [Line.MISSING_NAME]),
            (["table 5"], [Line.invalid_name(5)]),
            (["table a b"], []),
            (["table nosuch"], [Line.no_such_array("nosuch")]),
            (["redraw"], [Line.NOTHING_BOUND]),
            (["table shown", "redraw", "table shown", "table -2.5", "redraw"],
             [Line.invalid_name(-2.5)]),
            (["table shown", "table nosuch", "redraw"],
             [Line.no_such_array("nosuch"), Line.NOTHING_BOUND]),
            (["freq 0"], [Line.invalid_frequency(0)]),
            (["freq -5"], [Line.invalid_frequency(-5)]),
            # The line names the frequency that stays.
            (["freq 440", "freq -5", "freq 20000", "freq 0"],
             [Line.invalid_frequency(-5, 440), Line.invalid_frequency(0, 20000),
              Line.too_high(20000, 8)]),
            (["freq 1e39"], [Line.invalid_frequency(math.inf)]),
            ([("nan", "bang")], [Line.invalid_frequency(math.nan)]),
            # A number alone is "freq".
            (["110"], []),
            (["-5"], [Line.invalid_frequency(-5)]),
            (["reset"], []),
            # Above sr / (2 * breakpoints) every duration stays on its floor.
            (["freq 20000"], [Line.too_high(20000, 8)]),
            (["freq 2756.25"], []),
            (["freq 2756.26"], [Line.too_high("2756.26", 8)]),
            (["freq 3000", "breakpoints 4"], []),
            (["breakpoints 74"], [Line.too_high(300, 74)]),
            (["freq 3000", "freq 5000", "breakpoints 2", "breakpoints 9"],
             [Line.too_high(5000, 9)]),
            (["freq 2000", "h_step 10"], [Line.unstable_walk("7")]),
            (["h_step 10", "freq 1e10"], [Line.unstable_walk("7"), Line.too_high("1e+10", 8)]),
            # The walk is told once the messages of one go are all in.
            (["h_step 10"], [Line.unstable_walk("7")]),
            (["h_pull -1"], [Line.unstable_walk("-0.1")]),
            # As many digits as show why the product is outside.
            (["h_step 2.0000002", "h_pull 1"], [Line.unstable_walk("2.0000002")]),
            (["h_step 3", "h_pull 0.05"], []),
            # "defaults" in the same go leaves nothing to tell.
            (["h_step 10", "freq 20000", "breakpoints 0", "defaults"], [TOO_FEW]),
            (["h_step 10", "breakpoints 0", "h_step 20", "h_pull 2"],
             [TOO_FEW, Line.unstable_walk("40")]),
            (["freq 441", "freq 1e-30", "h_step 0.3", "v_step -2", "h_pull 0.5", "v_pull 7",
              "linear", "cubic", "flat", "sine", "square", "debug 0", "debug 5", "breakpoints 5"],
             []),
            # Every distribution's name is taken; any other word or number
            # keeps the one in force and names the choices.
            (["h_dist %s" % d for d in Line.DISTRIBUTIONS]
             + ["v_dist %s" % d for d in Line.DISTRIBUTIONS] + ["seed 7", "seed -1", "seed"], []),
            (["h_dist normal"], [Line.unknown_distribution("h_dist", "normal")]),
            (["v_dist cauchy", "v_dist Gauss"],
             [Line.unknown_distribution("v_dist", "Gauss", "cauchy")]),
            (["h_dist laplace", "h_dist 3"], [Line.unknown_distribution("h_dist", "3", "laplace")]),
            (["v_dist"], [Line.missing_distribution("v_dist")]),
            # A list names one for each voice: the one voice takes the first.
            (["h_dist cauchy uniform", "seed 1 2"], []),
            (["h_dist normal cauchy"], [Line.unknown_distribution("h_dist", "normal")]),
            (["seed foo"], [Line.SEED_NEEDS_A_NUMBER]),
            (["seed 1 foo"], [Line.SEED_NEEDS_A_NUMBER]),
        ]
        for messages, expected in cases:
            with self.subTest(messages=messages):
                sends = [m if isinstance(m, tuple) else (obj(0), m) for m in messages]
                events = ([(2, "before", "bang")] + [(3,) + s for s in sends]
                          + [(4, "after", "bang")])
                run = pdharness.play(events, blocks=6, arrays={"shown": 10}, extra=nan_freq + [
                    pdharness.printer("before"), pdharness.printer("after")])
                self.assertConsole(run.after_banner, [Line.printed("before")] + expected
                                   + [Line.printed("after")])

    def test_unstable_walk_told_once_per_crossing(self):
        steps = [(3, "h_step 10"), (4, "h_step 20"), (5, "h_pull 0.05"), (6, "h_step 0.1"),
                 (7, "h_pull 0.7"), (8, "h_step 5"), (9, "reset")]
        run = pdharness.play([(b, obj(0), m) for b, m in steps], blocks=12)
        self.assertConsole(run.after_banner, [Line.unstable_walk("7"), Line.unstable_walk("3.5")])

    def test_highest_pitch_told_as_it_crosses_and_as_the_count_moves_it(self):
        # Once per crossing; while above, again for each new count (which
        # moves the highest pitch), not for a new frequency.
        steps = [(3, "freq 20000"), (4, "freq 10000"), (5, "freq 1000"), (6, "breakpoints 100"),
                 (7, "breakpoints 8"), (8, "freq 3000"), (9, "breakpoints 100000"),
                 (10, "freq 10000"), (11, "breakpoints 16"), (12, "breakpoints 16")]
        run = pdharness.play([(b, obj(0), m) for b, m in steps], blocks=14)
        self.assertConsole(run.after_banner, [
            Line.too_high(20000, 8), Line.too_high(1000, 100), Line.too_high(3000, 8),
            Line.too_high(3000, 100000), Line.too_high(10000, 16)])

    def test_creation_arguments(self):
        # Each object's lines come as it is made, in the order of the patch;
        # every one is made, and plays.
        cases = [
            ("stoky~ 110", []),
            ("stoky~ 110 16", []),
            ("stoky~ foo", [Line.ignored_argument(1)]),
            ("stoky~ foo 4", [Line.ignored_argument(1)]),
            # Pd passes 0 for a $1 that an abstraction was opened without.
            ("stoky~ 0 0", []),
            ("stoky~ 0 -3", [Line.invalid_count(-3)]),
            ("stoky~ -5 0.5", [Line.invalid_frequency(-5), Line.invalid_count(0.5)]),
            ("stoky~ 1e-37", [Line.invalid_frequency(1e-37)]),
            ("stoky~ 440 1e9", [TOO_MANY]),
            ("stoky~ 1000 2 3 bar", [Line.ignored_argument(3), Line.ignored_argument(4)]),
            ("stoky~ 20000", []),
            # Flags come first, in any order, each with its value.
            ("stoky~ -h_dist cauchy -v_dist arcsine -seed 7 220 12", []),
            ("stoky~ -seed -3 -v_dist uniform", []),
            ("stoky~ -h_dist normal 110", [Line.unknown_distribution("-h_dist", "normal")]),
            ("stoky~ -v_dist laplace -v_dist nosuch",
             [Line.unknown_distribution("-v_dist", "nosuch", "laplace")]),
            ("stoky~ -h_dist 110", [Line.missing_distribution("-h_dist")]),
            ("stoky~ -v_dist", [Line.missing_distribution("-v_dist")]),
            ("stoky~ -seed", [Line.SEED_FLAG_NEEDS_A_NUMBER]),
            # A flag where a name goes is the next flag, not a name.
            ("stoky~ -h_dist -seed 7 110 24", [Line.missing_distribution("-h_dist")]),
            ("stoky~ -v_dist -v_dist cauchy", [Line.missing_distribution("-v_dist")]),
            # A word where the frequency goes is left out, and 110 is the count.
            ("stoky~ -seed foo 110", [Line.SEED_FLAG_NEEDS_A_NUMBER, Line.ignored_argument(2)]),
            # After the numbers a flag is just another word.
            ("stoky~ 110 8 -seed 4", [Line.ignored_argument(3), Line.ignored_argument(4)]),
            ("stoky~ -bogus 3", [Line.ignored_argument(1)]),
        ]
        # The pitch is told once the objects are made, in their order.
        later = [Line.too_high(440, 100000), Line.too_high(20000, 8), Line.too_high(300, 110)]
        run = pdharness.play([], objects=len(cases), blocks=40, texts=[t for t, _ in cases])
        self.assertConsole(run.after_banner,
                           [line for _, lines in cases for line in lines] + later)
        for (text, _), samples in zip(cases, run.wav("rec.wav")):
            self.assertGreater(max(samples) - min(samples), 0.01, text)

    def test_defaults_tell_what_a_new_object_tells_once_per_crossing(self):
        # The count is clamped once, at creation; the pitch is told again
        # where "defaults" crosses back above it, not where it stays above.
        texts = ["stoky~ 440 1e9", "stoky~ 20000"]
        steps = [(3, 0, "freq 0.1"), (3, 1, "freq 300"), (5, 0, "defaults"), (5, 1, "defaults"),
                 (7, 0, "defaults"), (7, 1, "defaults")]
        run = pdharness.play([(b, obj(k), m) for b, k, m in steps], objects=2, blocks=10,
                             texts=texts)
        pitch = [Line.too_high(440, 100000), Line.too_high(20000, 8)]
        self.assertConsole(run.after_banner, [TOO_MANY] + pitch + pitch)

    # (box texts, erring object, messages to it at block 2, its line)
    ERRING = [
        (["stoky~", "stoky~"], 1, ["table 5"], Line.invalid_name(5)),
        (["stoky~", "stoky~"], 0, ["-5"], Line.invalid_frequency(-5)),
        (["stoky~", "stoky~"], 1, ["redraw"], Line.NOTHING_BOUND),
        (["stoky~", "stoky~"], 0, ["foo 1"], Line.unhandled(1, "foo")),
        (["stoky~", "stoky~"], 1, ["spline"], Line.UNIMPLEMENTED),
        (["stoky~", "stoky~ 110 -3"], 1, [], Line.invalid_count(-3)),
        (["stoky~ foo", "stoky~"], 0, [], Line.ignored_argument(1)),
    ]

    def find_last_error(self, texts, erring, messages, then=()):
        """Two objects in "sub"; the messages to one of them at block 2,
        Pd's Find Last Error (the message "finderror" to pd) at block 3, and
        the events `then` after it. Returns the run and the console after
        the banner."""
        events = ([(2, obj(erring), m) for m in messages] + [(3, "pd", "finderror")]
                  + list(then))
        run = pdharness.play(events, objects=2, blocks=8, sub_block=64, texts=texts)
        return run, run.after_banner

    def test_errors_are_posted_against_their_object(self):
        # Find Last Error knows an object for each: without one Pd says "no
        # findable error yet", with one it cannot find in any canvas "...
        # sorry, I couldn't find the source of that error."
        for texts, erring, messages, line in self.ERRING:
            with self.subTest(texts=texts, messages=messages):
                _, console = self.find_last_error(texts, erring, messages)
                self.assertConsole(console,
                                   [line, "last trackable error:", line[len(Line.ERROR):], ""])

    def test_find_last_error_selects_the_box_that_erred(self):
        # Find Last Error selects the box; "cut" deletes it: of the two
        # objects, the one whose error it was falls silent, the other plays.
        # Some Pds (0.55) give a box they find no editor without their GUI,
        # and "cut" then deletes nothing: Pd's own [tabread] tells.
        first = pdharness.score_subpatch_boxes(1)
        control = pdharness.Patch(first=first)
        control.connect(control.obj("r control", 10, 300), control.obj("tabread nosuch", 10, 330))
        events = ([(1, "pd-sub", m) for m in control.messages()]
                  + [(2, "control", "0"), (3, "pd", "finderror"), (4, "pd-sub", "cut"),
                     (5, "control", "0")])
        errors = [line for line in pdharness.play(events, blocks=8, sub_block=64).after_banner
                  if line.startswith(Line.ERROR)]
        if len(errors) != 1:
            self.skipTest("this Pd does not delete the box that Find Last Error found")
        for texts, erring, messages, _ in self.ERRING:
            with self.subTest(texts=texts, messages=messages):
                run, _ = self.find_last_error(texts, erring, messages, [(4, "pd-sub", "cut")])
                after = [max(abs(v) for v in samples[6 * pdharness.TOP_BLOCK:])
                         for samples in run.wav("rec.wav")]
                self.assertEqual([level == 0 for level in after],
                                 [k == erring for k in range(2)], "the objects silent")

    def test_a_signal_cord_into_the_inlet_is_refused(self):
        run = pdharness.play([], blocks=4, extra=[["osc~ 100", "stoky~ 220"]])
        self.assertConsole(run.after_banner, [Line.SIGNAL_INTO_MESSAGE_INLET])


if __name__ == "__main__":
    pdharness.main()

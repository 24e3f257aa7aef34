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
            (["breakpoints 100000000"], [TOO_MANY]),
            (["breakpoints 1e39", "breakpoints 3e9"], [TOO_MANY, TOO_MANY]),
            (["breakpoints -1e39"], [TOO_FEW]),
            (["table"], [Line.MISSING_NAME]),
            (["table 5"], [Line.INVALID_NAME]),
            (["table a b"], []),
            (["table nosuch"], [Line.NO_SUCH_BUFFER]),
            (["redraw"], [Line.INVALID_BUFFER]),
            (["table shown", "redraw", "table shown", "table 5", "redraw"], [Line.INVALID_NAME]),
            (["table shown", "table nosuch", "redraw"], [Line.NO_SUCH_BUFFER, Line.INVALID_BUFFER]),
            (["freq 0"], [Line.invalid_frequency(0)]),
            (["freq -5"], [Line.invalid_frequency(-5)]),
            (["freq 1e39"], [Line.invalid_frequency(math.inf)]),
            ([("nan", "bang")], [Line.invalid_frequency(math.nan)]),
            (["freq 441", "freq 1e-30", "h_step 0.3", "v_step -2", "h_pull 0.5", "v_pull 7",
              "linear", "cubic", "flat", "sine", "square", "debug 0", "debug 5", "breakpoints 5"],
             []),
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


if __name__ == "__main__":
    pdharness.main()

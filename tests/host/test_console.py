"""What the Pd console shows: the banner once per load, nothing while objects
come and go, and each error or notice exactly when its cause is sent."""

import re
import unittest

import pdhost
from pdhost import obj

BANNER = [
    re.compile(r"^$"),
    re.compile(r"^-- stoky~ v%s by .+ --$" % re.escape(pdhost.VERSION or "0.6.0")),
    re.compile(r"^stoky~: please report bugs at https://\S+$"),
]

UNIMPLEMENTED = "stoky~: unimplemented interpolation. defaulting to linear"
RESIZE = "stoky~: Cannot resize to less than 1, resizing to 1"
RESIZE_DOWN = "stoky~: Cannot resize to more than 100000, resizing to 100000"


class Console(pdhost.HostTestCase):
    def assertBanner(self, lines):
        self.assertGreaterEqual(len(lines), 3, lines)
        for pattern, line in zip(BANNER, lines):
            self.assertRegex(line, pattern)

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
        run = pdhost.run_pd(events, objects=3, blocks=8, sub_block=64)
        self.assertBanner(run.console)
        self.assertEqual(run.console[3:], [])

    def test_lines_appear_when_their_cause_is_sent(self):
        nan_freq = [["r nan", "expr sqrt(-1)", "list prepend freq", "list trim", "s " + obj(0)]]
        cases = [
            # (messages, console lines between the markers)
            (["spline"], [UNIMPLEMENTED]),
            (["sinc"], [UNIMPLEMENTED]),
            (["cubic", "spline", "linear", "sinc"], [UNIMPLEMENTED, UNIMPLEMENTED]),
            (["breakpoints 0"], [RESIZE]),
            (["breakpoints -3"], [RESIZE]),
            (["breakpoints 1"], []),
            # Counts beyond the int range saturate rather than wrap.
            (["breakpoints 100000000"], [RESIZE_DOWN]),
            (["breakpoints 1e39", "breakpoints 3e9"], [RESIZE_DOWN, RESIZE_DOWN]),
            (["breakpoints -1e39"], [RESIZE]),
            (["table"], ["stoky~: missing buffer name"]),
            (["table 5"], ["stoky~: invalid buffer name"]),
            (["table a b"], []),
            (["table nosuch"], ["stoky~: buffer not valid"]),
            (["redraw"], ["stoky~: Invalid Buffer"]),
            (["table shown", "redraw", "table shown", "table 5", "redraw"],
             ["stoky~: invalid buffer name"]),
            (["table shown", "table nosuch", "redraw"],
             ["stoky~: buffer not valid", "stoky~: Invalid Buffer"]),
            (["freq 0"], ["stoky~: invalid frequency 0.000000, ignored"]),
            (["freq -5"], ["stoky~: invalid frequency -5.000000, ignored"]),
            (["freq 1e39"], ["stoky~: invalid frequency inf, ignored"]),
            ([("nan", "bang")], [re.compile(r"^stoky~: invalid frequency -?nan, ignored$")]),
            (["freq 441", "freq 1e-30", "h_step 0.3", "v_step -2", "h_pull 0.5", "v_pull 7",
              "linear", "cubic", "flat", "sine", "square", "debug 0", "debug 5", "breakpoints 5"],
             []),
        ]
        for messages, expected in cases:
            with self.subTest(messages=messages):
                sends = [m if isinstance(m, tuple) else (obj(0), m) for m in messages]
                events = ([(2, "before", "bang")] + [(3,) + s for s in sends]
                          + [(4, "after", "bang")])
                run = pdhost.run_pd(events, blocks=6, arrays={"shown": 10}, extra=nan_freq + [
                    ["r before", "print before"], ["r after", "print after"]])
                self.assertBanner(run.console)
                lines = run.console[3:]
                self.assertEqual(lines[0], "before: bang")
                self.assertEqual(lines[-1], "after: bang")
                body = lines[1:-1]
                self.assertEqual(len(body), len(expected), body)
                for line, want in zip(body, expected):
                    if isinstance(want, str):
                        self.assertEqual(line, want)
                    else:
                        self.assertRegex(line, want)


if __name__ == "__main__":
    pdhost.main()

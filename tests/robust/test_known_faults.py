"""Faults that the messages of a user can still cause, each kept as an
expected failure until the engine is mended: once a test passes, unittest
reports an unexpected success and the run fails, so the mark must go."""

import unittest

import robust

BLOCKS = 1400  # about 2 s


def run_tapped(messages, blocks=BLOCKS):
    """One tapped object in each mode, messages (block, message) sent to
    both; returns {mode: samples}."""
    modes = ("linear", "cubic")
    run, out = robust.run_tapped([[(0, mode)] + messages for mode in modes], blocks)
    return run, dict(zip(modes, out))


class KnownFaults(robust.RobustTestCase):
    @unittest.expectedFailure
    def test_a_sane_step_width_ends_a_frozen_cycle(self):
        # One cycle at "h_step 1e30" sends every duration to the floor of 2
        # or the ceiling of 2^24 samples; the walk, however sane again,
        # moves the ring only when the cycle is over: 6.3 minutes at
        # 44.1 kHz for each breakpoint at the ceiling (12.7 minutes
        # measured with the 8 default breakpoints; with 100000 breakpoints
        # the cycle lasts months).
        run, out = run_tapped([(3, "h_step 1e30"), (6, "h_step 0.1")])
        self.assertFinished(run)
        for mode in ("linear", "cubic"):
            with self.subTest(mode=mode):
                self.assertSounding(robust.tail(out[mode], 345))


if __name__ == "__main__":
    robust.main()

"""Faults that the messages of a user can still cause, each kept as an
expected failure until the engine is mended: once a test passes, unittest
reports an unexpected success and the run fails, so the mark must go."""

import unittest

import pdharness
import robust

BLOCKS = 1400  # about 2 s


def run_tapped(messages, blocks=BLOCKS):
    """One tapped object in each mode, messages (block, message) sent to
    both; returns {mode: samples}."""
    taps = robust.Taps(2, blocks)
    events = list(taps.events)
    for k, mode in enumerate(("linear", "cubic")):
        events.append((0, robust.receiver(k), mode))
        events += [(b, robust.receiver(k), m) for b, m in messages]
    events += [robust.done(blocks)] + taps.write(blocks)
    run = pdharness.play(events, blocks=blocks, arrays=taps.arrays,
                         extra=[taps.chain, robust.DONE], timeout=60)
    return run, {mode: taps.read(run)[k][0] for k, mode in enumerate(("linear", "cubic"))}


class KnownFaults(robust.RobustTestCase):
    @unittest.expectedFailure
    def test_segments_shorter_than_a_sample_stay_in_range(self):
        # "breakpoints 1000" splits the 147-sample cycle into segments of
        # 0.147 samples. The renderer advances one segment per sample and
        # carries the excess phase on, so it plays the segments' lines and
        # cubics far beyond their ends: in linear mode up to a few hundred,
        # in cubic mode up to about 1e10, over the thousand samples of that
        # cycle and on until the carried phase is used up. With 100000
        # breakpoints, about 4e6 and 3e22, for two seconds.
        run, out = run_tapped([(3, "breakpoints 1000")])
        self.assertFinished(run)
        for mode, bound in (("linear", 1.0), ("cubic", 2.0)):
            with self.subTest(mode=mode):
                self.assertWithin(out[mode], bound)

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

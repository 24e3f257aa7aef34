"""One example patch (STOKY_EXAMPLE) in a headless Pd (an example of Pd's
multichannel signals only in a Pd that has them).

Opened as it is, with DSP on for a second of Pd's time, the console holds
the banner and nothing else. Played for three seconds with its [dac~]
objects replaced by recorders, what it sends to the speakers, at the volume
it starts with, is finite, not silent, and no louder than that volume, which
the guard before it promises.
"""

import math
import os
import re

import pdharness

EXAMPLE = os.environ.get("STOKY_EXAMPLE", "")
SECONDS = 3
RATE = pdharness.SR
QUIET = 1e-3         # RMS below this counts as silence
SETTLE = RATE // 10  # the volume ramps up from 0 over its first 50 ms

DAC = re.compile(r"^(#X obj -?\d+ -?\d+) dac~\s*;", re.M)
# The volume slider: its width, range and the position it starts at.
VOLUME = re.compile(
    r"^#X obj -?\d+ -?\d+ hsl (\d+) \d+ (\S+) (\S+) 0 1 \S+ \S+ volume .* (\d+) \d+;", re.M)


def starting_volume(text):
    """What the patch's volume slider sends when it loads."""
    slider, = VOLUME.findall(text)
    width, low, high, position = int(slider[0]), float(slider[1]), float(slider[2]), int(slider[3])
    return low + (high - low) * position / (100.0 * (width - 1))


def recorder(frames):
    """[rec~ K]: records its two inlets into the arrays rec-K-l and rec-K-r
    from a bang to "rec-start" on."""
    patch = pdharness.Patch()
    start = patch.obj("r rec-start")
    for side, x in (("l", 10), ("r", 150)):
        # Pd orders inlets from left to right.
        name = "rec-$1-" + side
        write = patch.obj("tabwrite~ " + name, x, 60)
        patch.connect(patch.obj("inlet~", x, 10), write)
        patch.connect(start, write)
        patch.obj("array define %s %d" % (name, frames), x, 100)
    return patch


class Example(pdharness.TestCase):
    def setUp(self):
        if pdharness.needs_multichannel(EXAMPLE) and not pdharness.multichannel():
            self.skipTest("plays Pd 0.54's multichannel signals; this Pd is %d.%d"
                          % pdharness.pd_version())

    def assertOnlyBanner(self, run):
        self.assertEqual(run.returncode, 0, run.report())
        rest = pdharness.without_banner(run.console)
        self.assertIsNotNone(rest, "no banner:\n" + "\n".join(run.console))
        self.assertEqual([line for line in rest if line.strip()], [], "unexpected console lines")

    def test_opens_with_nothing_but_the_banner(self):
        work = pdharness.scratch("example-")
        quit = pdharness.quit_after(1000).write(os.path.join(work, "quit-later.pd"))
        self.assertOnlyBanner(pdharness.run([EXAMPLE, quit], work, check=False))

    def test_plays_at_its_volume(self):
        with open(EXAMPLE, encoding="utf-8") as f:
            text = f.read()
        count = [0]

        def to_recorder(match):
            count[0] += 1
            return "%s rec~ %d;" % (match.group(1), count[0] - 1)

        volume = starting_volume(text)
        text = DAC.sub(to_recorder, text)
        self.assertGreater(count[0], 0, "no [dac~] in the patch")
        work = pdharness.scratch("example-")
        copy = os.path.join(work, os.path.basename(EXAMPLE))
        with open(copy, "w", encoding="utf-8") as f:
            f.write(text)
        frames = SECONDS * RATE
        recorder(frames).write(os.path.join(work, "rec~.pd"))
        arrays = ["rec-%d-%s" % (k, side) for k in range(count[0]) for side in "lr"]
        play = pdharness.quit_after(SECONDS * 1000 + 100, at_load="rec-start bang",
                                    write="write -bytes 4 rec.wav " + " ".join(arrays))
        play = play.write(os.path.join(work, "play.pd"))
        run = pdharness.run([copy, play], work, check=False)
        self.assertOnlyBanner(run)
        for name, samples in zip(arrays, run.wav("rec.wav")):
            with self.subTest(array=name):
                self.assertEqual(len(samples), frames, "samples recorded")
                self.assertTrue(all(math.isfinite(s) for s in samples), "a sample is not finite")
                peak = max(abs(s) for s in samples)
                tail = samples[SETTLE:]
                rms = (sum(s * s for s in tail) / len(tail)) ** 0.5
                print("%s: peak %.4f, RMS %.4f, volume %.3f" % (name, peak, rms, volume))
                self.assertLessEqual(peak, volume, "peak")
                self.assertGreaterEqual(rms, QUIET, "silent")


if __name__ == "__main__":
    if not EXAMPLE:
        raise SystemExit("STOKY_EXAMPLE must name the example patch (CTest sets it)")
    pdharness.main()

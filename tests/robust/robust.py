"""What the robustness suites check of a batch Pd run, on top of pdharness:
that Pd got to the end of the patch, that the outlet carried only finite
numbers, that the object still sounds, and, for runs under memcheck, that
nothing touched memory it should not have or leaked it."""

import array
import math
import os

import pdharness

VALGRIND = os.environ.get("STOKY_VALGRIND", "")
GDB = os.environ.get("STOKY_GDB", "")
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pd.supp")

# What may run Pd (STOKY_PD_UNDER) where valgrind and gdb cannot look into
# it, and why (elsewhere the same commands run wherever Pd runs: a chroot
# has its own).
_NO_TOOLS = {
    "qemu-user": "Pd runs under qemu-user, which valgrind and gdb cannot look into",
    "wine": "Pd runs under wine, which valgrind and gdb cannot look into",
}


def needs_tools(test):
    """Skips a test that runs Pd under valgrind or gdb where they cannot."""
    return pdharness.skip_under(tuple(_NO_TOOLS), _NO_TOOLS.get(pdharness.PD_UNDER, ""))(test)


SR = pdharness.SR
BLOCKS_PER_SECOND = SR / pdharness.TOP_BLOCK

# The last thing a patch prints before it writes its recordings and quits.
DONE = pdharness.printer("done")
DONE_LINE = pdharness.Line.printed("done")


def done(block):
    """The event that prints the end marker right before `block`."""
    return (block, "done", "bang")


def seconds(blocks):
    return blocks / BLOCKS_PER_SECOND


def run_under_memcheck(events, timeout=120, **options):
    """pdharness.play, with Pd under valgrind's memcheck: any invalid access
    or definite leak makes it exit with 99, and the run fail. Memcheck
    neither flushes denormals to zero nor keeps Pd's pace, so a run under it
    is checked for memory errors and its console, not for exact samples."""
    pdharness.require(VALGRIND, "valgrind (STOKY_VALGRIND)")
    memcheck = [VALGRIND, "-q", "--error-exitcode=99", "--leak-check=full",
                "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                "--suppressions=" + SUPPRESSIONS]
    return pdharness.play(events, wrapper=memcheck, timeout=timeout, **options)


def first_not_finite(samples):
    return next((i for i, v in enumerate(samples) if not math.isfinite(v)), None)


def turns(samples):
    """How often the signal changes direction (steps of 0 do not count)."""
    count, rising = 0, None
    for a, b in zip(samples, samples[1:]):
        if a == b:
            continue
        up = b > a
        if rising is not None and up != rising:
            count += 1
        rising = up
    return count


class RobustTestCase(pdharness.TestCase):
    def assertFinished(self, run):
        """Pd printed the end marker as its last console line (the run
        exited with 0, or pdharness would have raised)."""
        self.assertTrue(run.console and run.console[-1] == DONE_LINE,
                        "no end marker; console ends with %r" % run.console[-8:])

    def assertFinite(self, samples, what="samples"):
        i = first_not_finite(samples)
        if i is not None:
            self.fail("%s: sample %d of %d is %r" % (what, i, len(samples), samples[i]))

    def assertAllFinite(self, finite, what="outlet"):
        """finite: per sample, as Taps.read gives it."""
        i = next((i for i, ok in enumerate(finite) if not ok), None)
        if i is not None:
            self.fail("%s carried NaN or infinity first at sample %d of %d"
                      % (what, i, len(finite)))

    def assertSounding(self, samples, what="output"):
        """The stretch is no constant, no ramp and no slow curve: it spans at
        least 0.01 and turns at least 10 times."""
        span = max(samples) - min(samples)
        n = turns(samples)
        self.assertTrue(span >= 0.01 and n >= 10,
                        "%s is not sounding: span %r, %d turns in %d samples"
                        % (what, span, n, len(samples)))

    def assertChanging(self, samples, what="output"):
        self.assertGreater(len(set(samples)), 1, "%s is stuck at %r" % (what, samples[0]))

    def assertWithin(self, samples, bound, what="output"):
        peak = max(abs(v) for v in samples)
        self.assertLessEqual(peak, bound, "%s reaches %r" % (what, peak))


def tail(samples, blocks):
    """The last `blocks` top-level blocks of a recording."""
    return samples[len(samples) - blocks * pdharness.TOP_BLOCK:]


# [tabwrite~] stores 0 for NaN, infinities and any float of magnitude 2^65
# or more or below 2^-63 (in the Pd with 64-bit samples, 2^512 and 2^-511),
# so a plain recording hides exactly what these
# suites look for. A tapped object is recorded three times: as it is
# (exact between 2^-63 and 2^65), times 2^-100 (exact from 2^37 up to the
# largest float), and through [*~ 0] [+~ 1], which gives 1 for every finite
# sample and NaN, recorded as 0, for every other.
_DOWN = 2.0 ** -100
_KEPT = 2.0 ** -63


def receiver(k):
    """Receiver of tapped object k."""
    return "t%d" % k


class Taps:
    """stoky~ objects made at load by dynamic patching in the subpatch
    "pd taps", each listening on receiver(k) and recorded exactly from the
    first block on.

    The score's own object, made before them, is object 0 of the reference
    and tapped object k its object k + 1: Pd computes the subpatch, made
    last, first, and in it the last object first, which is the order that
    stoky_ref follows by default."""

    def __init__(self, count, blocks):
        self.count = count
        self.frames = blocks * pdharness.TOP_BLOCK
        self.arrays = {}
        taps = pdharness.Patch()
        writers = []
        for k in range(count):
            s = taps.chain("r " + receiver(k), "stoky~")[1]
            for channel, path in (("a", []), ("b", ["*~ %r" % _DOWN]), ("f", ["*~ 0", "+~ 1"])):
                name = self.array(k, channel)
                self.arrays[name] = self.frames
                stages = taps.chain(*path + ["tabwrite~ " + name])
                taps.connect(s, stages[0])
                writers.append(stages[-1])
        start = taps.obj("r taps-start")
        for w in writers:
            taps.connect(start, w)
        self.events = [(0, "pd-taps", m) for m in taps.messages()]
        self.events.append((0, "taps-start", "bang"))

    @staticmethod
    def array(k, channel):
        return "%s-%s" % (receiver(k), channel)

    chain = ["pd taps"]

    def write(self, block):
        """Events that write the recordings once `block` has been computed."""
        names = [self.array(k, c) for k in range(self.count) for c in "abf"]
        return [(block,) + pdharness.write("taps%d.wav" % i, *names[i:i + 63])
                for i in range(0, len(names), 63)]

    def read(self, run):
        """Per object: (samples, finite) where samples are exact except that
        magnitudes below 2^-63 read 0, and finite tells sample by sample
        whether the outlet carried a finite number."""
        channels = []
        for i in range(0, 3 * self.count, 63):
            channels += run.wav("taps%d.wav" % i)
        objects = []
        for k in range(self.count):
            a, b, f = channels[3 * k:3 * k + 3]
            # The Pd with 64-bit samples keeps magnitudes down to 2^-511 (and
            # their sign, scaled down to 0): below 2^-63 they read 0 there too.
            samples = array.array("f", (x if abs(x) >= _KEPT else (y / _DOWN if y else 0.0)
                                        for x, y in zip(a, b)))
            objects.append((samples, [x == 1.0 for x in f]))
        return objects


def run_tapped(objects, blocks, timeout=60):
    """One tapped object for each list of (block, message) in objects, sent
    to it alone; returns the run and, per object, its samples as
    Taps.read gives them."""
    taps = Taps(len(objects), blocks)
    events = list(taps.events)
    for k, messages in enumerate(objects):
        events += [(b, receiver(k), m) for b, m in messages]
    events += [done(blocks)] + taps.write(blocks)
    run = pdharness.play(events, blocks=blocks, arrays=taps.arrays, extra=[taps.chain, DONE],
                         timeout=timeout)
    return run, [samples for samples, _ in taps.read(run)]


def as_recorded(samples):
    """What Taps.read gives for these exact samples."""
    return array.array("f", (x if abs(x) >= _KEPT or not math.isfinite(x) else 0.0
                             for x in samples))


def main():
    pdharness.main()

#!/usr/bin/env python3
"""Cost of [stoky~] inside Pd, per voice, beside [osc~ 440].

Renders K voices of [stoky~] and K voices of [osc~ 440] in batch Pd, each
voice summed into one [dac~] so that it is computed, and measures the CPU
time (user + system) of the whole Pd process. The time of the same patch
without voices (Pd's start-up, the DSP loop, [dac~]) is subtracted, and the
rest is divided by K and by the number of samples rendered:

    ns per sample per voice = (t_patch - t_empty) / (K * seconds * 44100)

The runs of one round are interleaved (empty, osc~, then every stoky~ case)
and the round is repeated; the table gives the median and the range over
the rounds, and the ratio stoky~/osc~ of the medians, for the defaults,
after "linear", and after "freq 3000".

Where Pd has multichannel signals (0.54 and later) it also sets N voices
of one [stoky~ -ch N] beside N separate [stoky~] objects, for N = 16 and
64, on the shared stream and with -seed, in the same rounds: the objects
unconnected (Pd computes them all the same), the time per sample and voice
as above.

It also times "redraw" of a 100 000-frame array: a patch that sends R
redraws against the same patch that sends none, for a ring of 8
breakpoints of 12 500 samples and one of 50 000 breakpoints of 2 samples
(both a cycle of 100 000 samples, so the whole array is drawn).

    PYTHONPATH=tests/pdharness python3 bench/host_bench.py
        [--plugin-dir build/pd] [--voices 100] [--seconds 60] [--rounds 5] [--quick]
        [--only-channels]

Pd runs through the tests' harness: STOKY_PD names another Pd binary,
STOKY_PD_PREFIX a command to put before it.
"""

import argparse
import os
import resource
import statistics
import sys

import pdharness

SAMPLE_RATE = 44100
TABLE_FRAMES = 100000

# Case name, and the message each voice gets at load (None: the defaults).
STOKY_CASES = [
    ("defaults (cubic)", None),
    ("linear", "linear"),
    ("freq 3000", "freq 3000"),
]


def voices_patch(voice, count, message, seconds):
    """A patch of `count` voices into one [dac~], DSP on, quit after
    `seconds`; each voice gets the message at load."""
    patch = pdharness.Patch(size=(600, 400))
    voices = [patch.obj(voice, 10, 10 + 2 * k) for k in range(count)]
    dac = patch.obj("dac~", 10, 300)
    for v in voices:
        patch.connect(v, dac)
    if message and count:
        load, msg = patch.obj("loadbang", 300, 10), patch.msg(message, 300, 40)
        patch.connect(load, msg)
        for v in voices:
            patch.connect(msg, v)
    return pdharness.quit_after(seconds * 1000.0, patch)


# N of the comparison of one object's N voices with N objects, and the
# streams of both: the shared one, and streams of their own, which give
# voice k of [stoky~ -ch N -seed 1] the seed of the k-th of the N objects,
# -seed k (N objects of one seed would do the same work N times over, which
# runs faster than different work).
CHANNELS = (16, 64)
STREAMS = ("shared", "-seed")


def channels_patch(objects, channels, stream, seconds):
    """`objects` unconnected [stoky~ -ch channels] boxes, object k with
    "-seed k+1" for the stream "-seed"; DSP on, quit after `seconds`."""
    patch = pdharness.Patch(size=(600, 400))
    for k in range(objects):
        words = ["stoky~"] + (["-ch %d" % channels] if channels > 1 else [])
        words += ["-seed %d" % (k + 1)] if stream == "-seed" else []
        patch.obj(" ".join(words), 10, 10 + 2 * k)
    return pdharness.quit_after(seconds * 1000.0, patch)


def compare_channels(run, rounds, seconds):
    """Per sample and voice, N voices of one object beside N objects."""
    cases = [(stream, n) for stream in STREAMS for n in CHANNELS]
    patches = [channels_patch(0, 1, "shared", seconds)]
    for stream, n in cases:
        patches += [channels_patch(n, 1, stream, seconds), channels_patch(1, n, stream, seconds)]
    times = [[] for _ in patches]
    for r in range(rounds):
        for i, patch in enumerate(patches):
            times[i].append(run.cpu_seconds(patch))
        print("voices round %d/%d done" % (r + 1, rounds), file=sys.stderr)
    print()
    print("| stream | N | N objects, ns/sample/voice | one object of N voices, ns/sample/voice "
          "| ratio |")
    print("|---|---|---|---|---|")
    for j, (name, n) in enumerate(cases):
        def per_voice(t):
            return [(a - e) * 1e9 / (n * seconds * SAMPLE_RATE) for a, e in zip(t, times[0])]
        apart, together = per_voice(times[1 + 2 * j]), per_voice(times[2 + 2 * j])
        ratios = [b / a for a, b in zip(apart, together)]
        print("| %s | %d | %s | %s | %.2f [%.2f-%.2f] |"
              % (name, n, fmt(summary(apart)), fmt(summary(together)),
                 statistics.median(together) / statistics.median(apart), min(ratios),
                 max(ratios)))


def redraw_patch(breakpoints, redraws):
    """One [stoky~] whose cycle is made 100 000 samples long, then redrawn.

    "breakpoints 50000" gives 50 000 breakpoints of 147/65536 or 147/32768
    samples. The first cycle plays one sample for each; every move sets the
    stepped durations to the floor of 2 samples, and the first two
    breakpoints, which take the post-guards' look-ahead, follow one move
    later. From the third cycle on (about 100 000 samples in) every duration
    is 2; merging them down to 8 keeps the sum, so both rings have a cycle
    of exactly 100 000 samples. The redraws come after three seconds of
    audio, in one burst from [until].
    """
    patch = pdharness.Patch(size=(600, 400))
    stoky = patch.obj("stoky~")
    patch.connect(stoky, patch.obj("dac~"))
    patch.obj("table arr %d" % TABLE_FRAMES)
    load = patch.obj("loadbang")
    patch.connect(load, patch.msg("; pd dsp 1"))
    setup = patch.msg("table arr, breakpoints 50000")
    patch.connect(load, setup)
    patch.connect(setup, stoky)
    later = patch.obj("delay 3000")
    patch.connect(load, later)
    # [t b b b] fires right to left: the resize, the redraws, then the quit.
    then = patch.obj("t b b b")
    patch.connect(later, then)
    resize = patch.msg("breakpoints %d" % breakpoints)
    patch.connect(then, resize, outlet=2)
    patch.connect(resize, stoky)
    count = patch.msg("%d" % redraws)
    patch.connect(then, count, outlet=1)
    if redraws:
        until, redraw = patch.obj("until"), patch.msg("redraw")
        patch.connect(count, until)
        patch.connect(until, redraw)
        patch.connect(redraw, stoky)
    end = patch.obj("delay 100")
    patch.connect(then, end)
    patch.connect(end, patch.msg("; pd quit"))
    return patch


class Runner:
    def __init__(self, plugin_dir):
        self.plugin_dir = plugin_dir
        self.workdir = pdharness.scratch("bench-")
        self.count = 0

    def cpu_seconds(self, patch):
        """CPU time (user + system) of one batch Pd run of a patch."""
        self.count += 1
        path = patch.write(os.path.join(self.workdir, "p%d.pd" % self.count))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run = pdharness.run([path], self.workdir, flags=["-r", str(SAMPLE_RATE)],
                            path=[self.plugin_dir], timeout=600, check=False)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        bad = [line for line in run.console if "error" in line.lower()
               or pdharness.matches(line, pdharness.Line.COULD_NOT_CREATE)]
        if run.returncode != 0 or bad:
            sys.exit("pd failed on %s:\n%s" % (path, run.report()))
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def summary(values):
    return statistics.median(values), min(values), max(values)


def fmt(stats, digits=2):
    med, lo, hi = stats
    return "%.*f [%.*f-%.*f]" % (digits, med, digits, lo, digits, hi)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plugin-dir", default=os.path.join(here, "..", "build", "pd"),
                        help="directory holding %s (default: build/pd)" % pdharness.PLUGIN_NAME)
    parser.add_argument("--voices", type=int, default=100, help="K, voices per patch")
    parser.add_argument("--seconds", type=float, default=60.0, help="audio per run")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each patch")
    parser.add_argument("--redraws", type=int, default=200, help="redraws per timed patch")
    parser.add_argument("--quick", action="store_true",
                        help="smoke run: 20 voices, 5 s, 2 rounds, 20 redraws")
    parser.add_argument("--no-redraw", action="store_true", help="skip the redraw timing")
    parser.add_argument("--only-channels", action="store_true",
                        help="only N voices of one object beside N objects (Pd 0.54 or later)")
    args = parser.parse_args()
    if args.quick:
        args.voices, args.seconds, args.rounds, args.redraws = 20, 5.0, 2, 20
    plugin_dir = os.path.abspath(args.plugin_dir)
    if not os.path.exists(os.path.join(plugin_dir, pdharness.PLUGIN_NAME)):
        sys.exit("no %s in %s (build it, or pass --plugin-dir)"
                 % (pdharness.PLUGIN_NAME, plugin_dir))

    k, seconds = args.voices, args.seconds
    voice_samples = k * seconds * SAMPLE_RATE
    run = Runner(plugin_dir)
    if args.only_channels:
        if not pdharness.multichannel():
            sys.exit("Pd %d.%d has no multichannel signals" % pdharness.pd_version())
        compare_channels(run, args.rounds, seconds)
        return
    empty = voices_patch("osc~ 440", 0, None, seconds)
    osc = voices_patch("osc~ 440", k, None, seconds)
    stoky = [voices_patch("stoky~", k, message, seconds) for _, message in STOKY_CASES]

    t_empty, t_osc, t_stoky = [], [], [[] for _ in STOKY_CASES]
    for r in range(args.rounds):
        t_empty.append(run.cpu_seconds(empty))
        t_osc.append(run.cpu_seconds(osc))
        for i, text in enumerate(stoky):
            t_stoky[i].append(run.cpu_seconds(text))
        print("round %d/%d done" % (r + 1, args.rounds), file=sys.stderr)

    def per_voice(times):
        return [(t - e) * 1e9 / voice_samples for t, e in zip(times, t_empty)]

    osc_ns = per_voice(t_osc)
    print("Pd %s, %d voices, %g s of audio at %d Hz, %d rounds; CPU time of the "
          "process minus an empty patch's (median %.3f s)"
          % (" ".join(pdharness.PD_PREFIX + [pdharness.PD]), k, seconds, SAMPLE_RATE,
             args.rounds, statistics.median(t_empty)))
    print()
    print("| case | stoky~ ns/sample/voice | osc~ 440 ns/sample/voice | ratio |")
    print("|---|---|---|---|")
    for (name, _), times in zip(STOKY_CASES, t_stoky):
        ns = per_voice(times)
        ratio = statistics.median(ns) / statistics.median(osc_ns)
        ratios = [a / b for a, b in zip(ns, osc_ns)]
        print("| %s | %s | %s | %.1f [%.1f-%.1f] |"
              % (name, fmt(summary(ns)), fmt(summary(osc_ns)), ratio, min(ratios), max(ratios)))

    if pdharness.multichannel():
        compare_channels(run, args.rounds, seconds)
    if args.no_redraw:
        return
    print()
    print("| redraw of a %d-frame array | ms per redraw |" % TABLE_FRAMES)
    print("|---|---|")
    for breakpoints in (8, 50000):
        with_r, without = [], []
        for _ in range(args.rounds):
            without.append(run.cpu_seconds(redraw_patch(breakpoints, 0)))
            with_r.append(run.cpu_seconds(redraw_patch(breakpoints, args.redraws)))
        ms = [(a - b) * 1e3 / args.redraws for a, b in zip(with_r, without)]
        print("| %d breakpoints, cubic | %s |" % (breakpoints, fmt(summary(ms), 3)))


if __name__ == "__main__":
    main()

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

It also times "redraw" of a 100 000-frame array: a patch that sends R
redraws against the same patch that sends none, for a ring of 8
breakpoints of 12 500 samples and one of 50 000 breakpoints of 2 samples
(both a cycle of 100 000 samples, so the whole array is drawn).

    scripts/bench-host.py [--plugin-dir build/pd] [--voices 100]
                          [--seconds 60] [--rounds 5] [--quick]
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile

SAMPLE_RATE = 44100
TABLE_FRAMES = 100000

# Case name, the message each voice gets at load (None: the defaults), and
# the largest ratio to [osc~ 440] that is acceptable.
STOKY_CASES = [
    ("defaults (cubic)", None, 5.5),
    ("linear", "linear", 4.5),
    ("freq 3000", "freq 3000", 35.0),
]


def patch_text(voice, count, message, seconds):
    """A patch of `count` voices into one [dac~], DSP on, quit after `seconds`."""
    lines = ["#N canvas 0 0 600 400 12;"]
    for k in range(count):
        lines.append("#X obj 10 %d %s;" % (10 + 2 * k, voice))
    dac = count
    lines.append("#X obj 10 300 dac~;")
    lb = count + 1
    lines.append("#X obj 200 10 loadbang;")
    start = count + 2
    lines.append("#X msg 200 40 \\; pd dsp 1;")
    delay = count + 3
    lines.append("#X obj 200 70 delay %g;" % (seconds * 1000.0))
    quit_ = count + 4
    lines.append("#X msg 200 100 \\; pd quit;")
    lines.append("#X connect %d 0 %d 0;" % (lb, start))
    lines.append("#X connect %d 0 %d 0;" % (lb, delay))
    lines.append("#X connect %d 0 %d 0;" % (delay, quit_))
    for k in range(count):
        lines.append("#X connect %d 0 %d 0;" % (k, dac))
    if message and count:
        msg = count + 5
        lines.append("#X msg 300 10 %s;" % message)
        lines.append("#X connect %d 0 %d 0;" % (lb, msg))
        for k in range(count):
            lines.append("#X connect %d 0 %d 0;" % (msg, k))
    return "\n".join(lines) + "\n"


def redraw_patch_text(breakpoints, redraws):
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
    lines = [
        "#N canvas 0 0 600 400 12;",
        "#X obj 10 10 stoky~;",                                  # 0
        "#X obj 10 300 dac~;",                                   # 1
        "#X obj 10 200 table arr %d;" % TABLE_FRAMES,            # 2
        "#X obj 200 10 loadbang;",                               # 3
        "#X msg 200 40 \\; pd dsp 1;",                           # 4
        "#X msg 300 40 table arr \\, breakpoints 50000;",        # 5
        "#X obj 200 70 delay 3000;",                             # 6
        "#X msg 300 70 breakpoints %d;" % breakpoints,           # 7
        "#X msg 200 100 %d;" % redraws,                          # 8
        "#X obj 200 130 until;",                                 # 9
        "#X msg 200 160 redraw;",                                # 10
        "#X obj 200 190 delay 100;",                             # 11
        "#X msg 200 220 \\; pd quit;",                           # 12
        "#X obj 200 250 t b b b;",                               # 13
    ]
    connections = [
        (0, 1), (3, 4), (3, 5), (5, 0), (3, 6), (6, 13),
        (13, 11), (13, 8), (13, 7), (7, 0), (8, 9), (9, 10), (10, 0), (11, 12),
    ]
    if redraws == 0:
        connections.remove((8, 9))
    # [t b b b] fires right to left: the resize, the redraws, then the quit.
    outlets = {(13, 11): 0, (13, 8): 1, (13, 7): 2}
    for a, b in connections:
        lines.append("#X connect %d %d %d 0;" % (a, outlets.get((a, b), 0), b))
    return "\n".join(lines) + "\n"


class Runner:
    def __init__(self, pd, plugin_dir, workdir):
        self.pd = pd
        self.plugin_dir = plugin_dir
        self.workdir = workdir
        self.count = 0

    def cpu_seconds(self, text):
        """CPU time (user + system) of one batch Pd run of a patch."""
        self.count += 1
        path = os.path.join(self.workdir, "p%d.pd" % self.count)
        with open(path, "w") as fh:
            fh.write(text)
        cmd = [self.pd, "-nrt", "-nogui", "-nosound", "-batch", "-stderr", "-noprefs",
               "-r", str(SAMPLE_RATE), "-path", self.plugin_dir, "-open", path]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True, timeout=600)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        bad = [line for line in proc.stderr.splitlines()
               if "couldn't create" in line or "error" in line.lower()]
        if proc.returncode != 0 or bad:
            sys.exit("pd failed (%d) on %s:\n%s" % (proc.returncode, path, proc.stderr))
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def summary(values):
    return statistics.median(values), min(values), max(values)


def fmt(stats, digits=2):
    med, lo, hi = stats
    return "%.*f [%.*f-%.*f]" % (digits, med, digits, lo, digits, hi)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pd", default="pd", help="the Pd executable")
    parser.add_argument("--plugin-dir", default=os.path.join(here, "..", "build", "pd"),
                        help="directory holding stoky~.pd_linux (default: build/pd)")
    parser.add_argument("--voices", type=int, default=100, help="K, voices per patch")
    parser.add_argument("--seconds", type=float, default=60.0, help="audio per run")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each patch")
    parser.add_argument("--redraws", type=int, default=200, help="redraws per timed patch")
    parser.add_argument("--quick", action="store_true",
                        help="smoke run: 20 voices, 5 s, 2 rounds, 20 redraws")
    parser.add_argument("--no-redraw", action="store_true", help="skip the redraw timing")
    args = parser.parse_args()
    if args.quick:
        args.voices, args.seconds, args.rounds, args.redraws = 20, 5.0, 2, 20
    plugin_dir = os.path.abspath(args.plugin_dir)
    if not os.path.exists(os.path.join(plugin_dir, "stoky~.pd_linux")):
        sys.exit("no stoky~.pd_linux in %s (build it, or pass --plugin-dir)" % plugin_dir)

    k, seconds = args.voices, args.seconds
    voice_samples = k * seconds * SAMPLE_RATE
    with tempfile.TemporaryDirectory(prefix="stoky-bench-") as workdir:
        run = Runner(args.pd, plugin_dir, workdir)
        empty = patch_text("osc~ 440", 0, None, seconds)
        osc = patch_text("osc~ 440", k, None, seconds)
        stoky = [patch_text("stoky~", k, message, seconds) for _, message, _ in STOKY_CASES]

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
              % (args.pd, k, seconds, SAMPLE_RATE, args.rounds, statistics.median(t_empty)))
        print()
        print("| case | stoky~ ns/sample/voice | osc~ 440 ns/sample/voice | ratio | target |")
        print("|---|---|---|---|---|")
        for (name, _, target), times in zip(STOKY_CASES, t_stoky):
            ns = per_voice(times)
            ratio = statistics.median(ns) / statistics.median(osc_ns)
            ratios = [a / b for a, b in zip(ns, osc_ns)]
            print("| %s | %s | %s | %.1f [%.1f-%.1f] | <= %g %s |"
                  % (name, fmt(summary(ns)), fmt(summary(osc_ns)), ratio, min(ratios),
                     max(ratios), target, "ok" if ratio <= target else "MISSED"))

        if args.no_redraw:
            return
        print()
        print("| redraw of a %d-frame array | ms per redraw | target |" % TABLE_FRAMES)
        print("|---|---|---|")
        for breakpoints in (8, 50000):
            with_r, without = [], []
            for _ in range(args.rounds):
                without.append(run.cpu_seconds(redraw_patch_text(breakpoints, 0)))
                with_r.append(run.cpu_seconds(redraw_patch_text(breakpoints, args.redraws)))
            ms = [(a - b) * 1e3 / args.redraws for a, b in zip(with_r, without)]
            med = statistics.median(ms)
            print("| %d breakpoints, cubic | %s | < 5 %s |"
                  % (breakpoints, fmt(summary(ms), 3), "ok" if med < 5 else "MISSED"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs engine_bench and prints each engine case beside its floor.

The floor of a get_block case is what its prescribed arithmetic costs when
nothing else is done, measured by the floor/* benchmarks of the same binary:

    floor per sample = f_sample + f_step * steps per sample
                       + f_swaps * blocks that move per sample

- f_sample (floor/samples/<mode>/<ring>): the renderer's per-sample
  arithmetic over a fixed ring taken from the case's own engine: in linear
  mode (a1 - a0) * (phase / d0) + a0 in single precision, in cubic mode
  Horner's scheme in double on precomputed coefficients, each with
  phase += 1, the segment test and the phase carry at a segment's end; no
  list, no move, no step.
- f_step (floor/step): the library calls of one elastic step and the
  arithmetic that joins them: two polar-method deviates (two draws per
  attempt, the same rejection test, one log and one sqrt each), one pow and
  one exp. A draw is made as the plug-in makes it inside a block: glibc's
  additive generator stepped on its array, without the C library's lock.
- f_swaps (floor/swaps): what taking the stream from the C library and
  handing it back costs, two setstate() calls, once in every block that
  moves. Blocks that move per sample are taken as the moves per sample
  (steps / N), but at most one per block of 64 samples.
- steps per sample: counted in the run itself. engine_bench renders the
  case again, untimed, from the same rand() state and counts the moves it
  makes (N steps each); the two renders must agree bit for bit.

Each cycle plays N segments and makes N steps, so segments per sample equal
steps per sample. In cubic mode every segment also needs its coefficients
(seven divisions), which the floor above leaves out; the column "+coefs"
adds f_coefs (floor/coefs/<ring>) per segment. That is the floor of the
cubic mode: its target applies to the second ratio.

Every time is the median over the repetitions, CPU time. The fingerprint of
the output (the sum of the samples' bit patterns) is computed in the engine
cases and their floors alike, about 0.1 ns per sample.

    bench/report.py [build/bench/engine_bench] [--repetitions 3]
                    [--min-time 0.3] [--cpu N] [--quick]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

TARGET_RATIO = 1.10
# The slowest 64-sample block of a cycle, in microseconds, while a move took
# every step at the end of the cycle (engine_bench of that code, medians of
# 5 repetitions on one CPU), and the bound aimed at now that the steps wait
# until playback reaches them: a third of a block's 1.45 ms at 44.1 kHz.
WORST_BLOCK_BEFORE_US = {
    ("cubic", 1000): 44.1, ("cubic", 10000): 429.0, ("cubic", 100000): 4225.0,
    ("linear", 1000): 43.7, ("linear", 10000): 437.0, ("linear", 100000): 4323.0,
}
WORST_BLOCK_US = 500.0
WORST_BLOCK_SIZES = (1000, 10000, 100000)
RINGS = ["default", "freq3000", "bp100", "bp1000"]
MODES = ["cubic", "linear"]


def over(ratio):
    return "" if ratio <= TARGET_RATIO else " (over)"


def run(binary, repetitions, min_time, cpu):
    cmd = [binary, "--benchmark_format=json",
           "--benchmark_repetitions=%d" % repetitions,
           "--benchmark_min_time=%g" % min_time]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(cmd), proc.stderr))
    return json.loads(proc.stdout)


class Results:
    """Median CPU time per iteration in ns, and counters, of every case."""

    SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

    def __init__(self, data):
        self.times, self.counters = {}, {}
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            if b.get("error_occurred"):
                sys.exit("%s: %s" % (b["run_name"], b.get("error_message")))
            name = b["run_name"]
            self.times.setdefault(name, []).append(b["cpu_time"] * self.SCALE[b["time_unit"]])
            self.counters.setdefault(name, []).append(b)
        self.context = data["context"]

    def ns(self, name):
        return statistics.median(self.times[name])

    def real_ns(self, name):
        """Median of the times a benchmark measured itself (manual time)."""
        return statistics.median(b["real_time"] * self.SCALE[b["time_unit"]]
                                 for b in self.counters[name])

    def spread(self, name):
        values = self.times[name]
        med = statistics.median(values)
        return (max(values) - min(values)) / med if med else 0.0

    def counter(self, name, key):
        return statistics.median(b[key] for b in self.counters[name])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", nargs="?",
                        default=os.path.join(here, "..", "build", "bench", "engine_bench"))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--min-time", type=float, default=0.3, help="seconds per repetition")
    parser.add_argument("--cpu", type=int, help="pin the run to this CPU (taskset)")
    parser.add_argument("--quick", action="store_true", help="one short repetition")
    parser.add_argument("--json", help="also save the raw results here")
    args = parser.parse_args()
    if args.quick:
        args.repetitions, args.min_time = 1, 0.05

    data = run(args.binary, args.repetitions, args.min_time, args.cpu)
    if args.json:
        with open(args.json, "w") as fh:
            json.dump(data, fh, indent=1)
    r = Results(data)
    step = r.ns("floor/step")
    swaps = r.ns("floor/swaps")

    print("%d repetitions of at least %g s, median CPU time; spread = (max - min) / median"
          % (args.repetitions, args.min_time))
    print()
    print("| case | engine ns/sample | f_sample | steps/sample | floor ns/sample | ratio "
          "| +coefs floor | ratio | spread |")
    print("|---|---|---|---|---|---|---|---|---|")
    for ring in RINGS:
        coefs = r.ns("floor/coefs/%s" % ring)
        for mode in MODES:
            name = "block/%s/%s" % (mode, ring)
            per_iter = r.counter(name, "samples_per_iter")
            engine = r.ns(name) / per_iter
            f_sample = r.ns("floor/samples/%s/%s" % (mode, ring)) / per_iter
            steps = r.counter(name, "steps_per_sample")
            moving_blocks = min(steps / r.counter(name, "breakpoints"), 1.0 / per_iter)
            floor = f_sample + step * steps + swaps * moving_blocks
            ratio = engine / floor
            if mode == "cubic":
                floor2 = floor + coefs * steps
                ratio2 = engine / floor2
                first, extra = "%.2f" % ratio, "%.2f | %.2f%s" % (floor2, ratio2, over(ratio2))
            else:
                first, extra = "%.2f%s" % (ratio, over(ratio)), "= | ="
            print("| %s/%s | %.2f | %.2f | %.4f | %.2f | %s | %s | %.0f%% |"
                  % (mode, ring, engine, f_sample, steps, floor, first, extra,
                     100 * r.spread(name)))

    em = r.ns("elastic_move")
    print()
    print("| case | engine | floor | ratio |")
    print("|---|---|---|---|")
    print("| elastic_move, one call | %.1f ns | %.1f ns (floor/step) | %.2f%s |"
          % (em, step, em / step, over(em / step)))
    print("| taking and handing back the stream, once a block that moves | | %.1f ns "
          "(floor/swaps) | |" % swaps)
    coefs = [r.ns("floor/coefs/%s" % ring) for ring in RINGS]
    print("| cubic coefficients of one segment, outside the floor | | %.1f-%.1f ns "
          "(floor/coefs, the four rings) | |" % (min(coefs), max(coefs)))
    print("| cubic coefficients of one segment of a wild walk, extrema searched "
          "(%.0f %% play their chord) | %.1f ns (coefs/wild) | | |"
          % (100 * r.counter("coefs/wild", "chords"), r.ns("coefs/wild")))

    print()
    print("| case | time | target |")
    print("|---|---|---|")
    for mode in MODES:
        for n in (8, 50000):
            name = "cycle/%s/%d" % (mode, n)
            ms = r.ns(name) / 1e6
            print("| get_cycle, %s, %d breakpoints, %d frames | %.3f ms | < 5 ms%s |"
                  % (mode, n, r.counter(name, "frames"), ms, "" if ms < 5 else " (missed)"))
    for mode in MODES:
        for n in WORST_BLOCK_SIZES:
            us = r.real_ns("worst_block/%s/bp%d/manual_time" % (mode, n)) / 1e3
            print("| slowest 64-sample block of a cycle, %s, %d breakpoints | %.1f us "
                  "(every step at the cycle's end: %.0f us) | <= %g us%s |"
                  % (mode, n, us, WORST_BLOCK_BEFORE_US[(mode, n)], WORST_BLOCK_US,
                     "" if us <= WORST_BLOCK_US else " (missed)"))
    up = r.ns("resize/up") / 1e6
    down = r.ns("resize/down") / 1e6
    print("| resize 8 -> 100000 | %.1f ms | < 50 ms%s |" % (up, "" if up < 50 else " (missed)"))
    print("| resize 100000 -> 8 | %.1f ms | no slower than the way up%s |"
          % (down, "" if down <= up else " (missed)"))
    print("| (allocating and freeing 100000 list nodes) | %.1f ms | |"
          % (r.ns("floor/nodes") / 1e6))


if __name__ == "__main__":
    main()

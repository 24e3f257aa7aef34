#!/usr/bin/env python3
"""Where the instructions of [stoky~] go inside Pd, by part.

Runs the host benchmark's patch of one case (100 voices, a few seconds of
audio) in batch Pd under valgrind's callgrind, which counts every
instruction executed, and sums the counts by part of the engine: the
per-sample loops, the cubic coefficients, the draws, the deviates' square
roots and quotients, the library's log, pow and exp, the steps, and Pd
with flext (start-up included). Build the plug-in with debug lines for it
(they change no code): cmake -B build-g -DBUILD_TESTING=OFF
-DCMAKE_CXX_FLAGS=-g && cmake --build build-g --target stoky_tilde.

    PYTHONPATH=tests/pdharness python3 bench/profile_parts.py
        [--plugin-dir build-g/pd] [--case defaults|linear|freq3000] [--seconds 5]
        [--perf]

Instruction counts are not time: a division or a square root is one
instruction and many cycles, and a branch mispredicted costs nothing here.
With --perf it samples time instead, with perf's clock (`perf record -e
cpu-clock`, which needs no hardware counters; Debian's linux-perf), and
sums the samples by function into the same parts (any build; the
deviates' part is the function that makes them, its logarithms' calls
aside). Give it a longer run, say --seconds 60.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

import pdharness

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import host_bench  # noqa: E402

CASES = {"defaults": None, "linear": "linear", "freq3000": "freq 3000"}


def self_costs(path):
    """Self cost of every (file, line, function) of a callgrind file made with
    --dump-instr=yes."""
    names = {}
    cost = collections.Counter()
    fl = fi = fn = None
    skip = False
    line_no = instr = 0

    def name(text):
        m = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), "")

    def rel(tok, last):
        if tok == "*":
            return last
        if tok[0] in "+-":
            return last + int(tok, 0)
        return int(tok, 0)

    with open(path, errors="replace") as fh:
        for raw in fh:
            key, sep, rest = raw.rstrip("\n").partition("=")
            if sep and key in ("fl", "fi", "fe", "fn", "cfl", "cfi", "cfn", "ob", "cob"):
                value = name(rest)
                if key == "fl":
                    fl = fi = value
                elif key in ("fi", "fe"):
                    fi = value
                elif key == "fn":
                    fn, fi = value, fl
                continue
            if sep and key == "calls":
                skip = True
                continue
            parts = raw.split()
            if len(parts) < 3 or not (parts[0][0].isdigit() or parts[0][0] in "+-*"):
                continue
            instr = rel(parts[0], instr)
            line_no = rel(parts[1], line_no)
            if skip:  # the inclusive cost of a call
                skip = False
                continue
            cost[(fi or "", line_no, fn or "")] += int(parts[2])
    return cost


_sources = {}


def is_deviate_line(f, line):
    """Whether line `line` of source f computes the deviates' square roots and
    quotients, v * sqrt((ln s * -2) / s)."""
    if os.path.basename(f) not in ("deviates.cpp", "deviate_pair.h", "util.cpp"):
        return False
    if f not in _sources:
        try:
            with open(f, errors="replace") as fh:
                _sources[f] = fh.read().split("\n")
        except OSError:
            _sources[f] = []
    text = _sources[f][line - 1] if 0 < line <= len(_sources[f]) else ""
    return "sqrt" in text


def part(f, line, fn):
    """The part of the engine an instruction belongs to: by its function
    (what is inlined into it included, intrinsics too), then by its file."""
    if "/math/" in f or re.search(r"__ieee754|^(log|exp|pow)(@|$)", fn):
        return "libm: log, pow, exp"
    if "/stdlib/" in f:
        return "draws: the C library's state"
    if is_deviate_line(f, line):
        return "deviates: square roots and quotients"
    if re.search(r"build_window|cspline|coefs|enter_window", fn) or \
            os.path.basename(f) in ("splines.cpp", "spline_pair.cpp", "spline_pair.h"):
        return "cubic coefficients"
    if re.search(r"get_block", fn) or os.path.basename(f) == "render_kernels.h":
        return "per-sample loops and segment ends"
    base = os.path.basename(f)
    if re.search(r"draw|accepted|gauss|rand_batch|generator|stream_here|attach", fn) or \
            base.startswith("rand_") or base in ("deviates.cpp", "deviate_pair.h", "util.cpp"):
        return "draws"
    if "/src/" in f or re.search(r"elastic_move|deferred_move|move_|hand_over|deviates", fn):
        return "steps: arithmetic and bookkeeping"
    return "Pd, flext and the rest"


def perf_part(fn):
    """The part of a function sampled by perf, by its name alone."""
    fn = fn.replace("(anonymous namespace)::", "")
    for name, pattern in PERF_PARTS:
        if re.search(pattern, fn):
            return name
    return "Pd, flext and the rest"


PERF_PARTS = [
    ("per-sample loops and segment ends", r"get_block|get_blocks"),
    ("cubic coefficients", r"cspline|build_window|enter_window"),
    ("draws", r"draw_"),
    ("draws: the C library's state", r"setstate|rand_batch|attach|generator::here"),
    ("deviates: square roots and quotients", r"deviates"),
    ("libm: log, pow, exp", r"__ieee754|^(log|exp|pow)(@|$)|@plt"),
    ("steps: arithmetic and bookkeeping",
     r"elastic_move|deferred_move|move_|hand_over|fold_amplitude|guards|ring_changed"),
]


def perf_costs(patch_path, work, plugin_dir):
    """Samples of perf's clock by function, for one batch Pd run."""
    data = os.path.join(work, "perf.data")
    cmd = ["perf", "record", "-q", "-e", "cpu-clock", "-F", "20000", "-o", data]
    cmd += pdharness.command([patch_path], flags=["-r", str(host_bench.SAMPLE_RATE)],
                             path=[plugin_dir])
    subprocess.run(cmd, cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    text = subprocess.run(["perf", "report", "-i", data, "--stdio", "--sort", "symbol"],
                          check=True, capture_output=True, text=True).stdout
    cost = collections.Counter()
    for line in text.splitlines():
        m = re.match(r"\s*([\d.]+)%\s+\[[.k]\]\s+(.*?)\s*$", line)
        if m:
            cost[perf_part(m.group(2))] += float(m.group(1))
    return cost


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plugin-dir", default=os.path.join(HERE, "..", "build-g", "pd"))
    parser.add_argument("--case", choices=sorted(CASES), default="defaults")
    parser.add_argument("--voices", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--from", dest="existing", help="a callgrind file to read instead")
    parser.add_argument("--perf", action="store_true", help="time by perf's clock samples")
    args = parser.parse_args()
    if args.existing:
        report(self_costs(args.existing), args)
        return
    work = pdharness.scratch("profile-")
    patch = host_bench.voices_patch("stoky~", args.voices, CASES[args.case], args.seconds)
    path = patch.write(os.path.join(work, "voices.pd"))
    if args.perf:
        by = perf_costs(path, work, os.path.abspath(args.plugin_dir))
        total = sum(by.values())
        print("%s, %d voices, %g s: perf's clock samples" % (args.case, args.voices, args.seconds))
        for p, c in by.most_common():
            print("| %s | %.1f %% |" % (p, 100.0 * c / total))
        return
    out = os.path.join(work, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + out]
    cmd += pdharness.command([path], flags=["-r", str(host_bench.SAMPLE_RATE)],
                             path=[os.path.abspath(args.plugin_dir)])
    subprocess.run(cmd, cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    report(self_costs(out), args)


def report(cost, args):
    by = collections.Counter()
    for (f, line, fn), c in cost.items():
        by[part(f, line, fn)] += c
    total = sum(by.values())
    print("%s, %d voices, %g s: %d instructions" % (args.case, args.voices, args.seconds, total))
    for p, c in by.most_common():
        print("| %s | %.1f %% |" % (p, 100.0 * c / total))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks one example patch in a headless Pd.

  check_examples.py PD PLUGIN_DIR EXAMPLE WORK_DIR

The example is opened as it is, with DSP on for a second of Pd time: the
console must hold the banner and nothing else. Then it is played for three
seconds with its [dac~] objects replaced by recorders: what it sends to the
speakers, at the volume it starts with, must be finite, not silent, and no
louder than twice the starting volume of 0.1.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "patches"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import check_help  # noqa: E402
from pdhost import read_wav  # noqa: E402

SECONDS = 3
RATE = 44100
PEAK = 0.2          # twice the volume a patch starts with
QUIET = 1e-3        # RMS below this counts as silence
SETTLE = RATE // 10 # the volume ramps up from 0 over its first 50 ms

DAC = re.compile(r"^(#X obj -?\d+ -?\d+) dac~\s*;", re.M)


def recorder(path, frames):
    """rec~ K: records its two inlets into the arrays rec-K-l and rec-K-r."""
    check_help.write_patch(path, [
        "#X obj 10 10 inlet~", "#X obj 100 10 inlet~",
        "#X obj 10 60 tabwrite~ rec-\\$1-l", "#X obj 100 60 tabwrite~ rec-\\$1-r",
        "#X obj 10 100 array define rec-\\$1-l %d" % frames,
        "#X obj 10 130 array define rec-\\$1-r %d" % frames,
        "#X obj 200 10 r rec-start",
        "#X connect 0 0 2 0", "#X connect 1 0 3 0", "#X connect 6 0 2 0", "#X connect 6 0 3 0"])


def player(path, arrays, ms):
    """DSP on and recording from the first block; after ms, rec.wav is written and Pd quits."""
    check_help.write_patch(path, [
        "#X obj 10 10 loadbang", "#X msg 10 40 \\; pd dsp 1 \\; rec-start bang",
        "#X obj 200 40 delay %d" % ms, "#X obj 200 70 t b b",
        "#X msg 300 100 write -bytes 4 rec.wav %s" % " ".join(arrays),
        "#X obj 300 130 soundfiler", "#X msg 200 160 \\; pd quit",
        "#X connect 0 0 1 0", "#X connect 0 0 2 0", "#X connect 2 0 3 0",
        "#X connect 3 0 6 0", "#X connect 3 1 4 0", "#X connect 4 0 5 0"])


def console_errors(rc, console):
    rest = check_help.without_banner(console)
    if rc != 0:
        return ["pd exited with status %d" % rc]
    if rest is None:
        return ["no banner on the console"]
    # [soundfiler] reports the peak of every float file it writes.
    rest = [line for line in rest if line.strip() and "biggest amplitude" not in line]
    return ["unexpected console line: " + line for line in rest]


def check_load(pd, plugin_dir, example, work_dir):
    wrapper = os.path.join(work_dir, "quit-later.pd")
    check_help.quit_later(wrapper, 1000)
    rc, console = check_help.run_pd(pd, plugin_dir, [example, wrapper], work_dir)
    return console, console_errors(rc, console)


def check_sound(pd, plugin_dir, example, work_dir):
    with open(example, encoding="utf-8") as f:
        text = f.read()
    count = [0]

    def to_recorder(match):
        count[0] += 1
        return "%s rec~ %d;" % (match.group(1), count[0] - 1)

    text = DAC.sub(to_recorder, text)
    if count[0] == 0:
        return [], ["no [dac~] in the patch"]
    copy = os.path.join(work_dir, os.path.basename(example))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text)
    frames = SECONDS * RATE
    recorder(os.path.join(work_dir, "rec~.pd"), frames)
    arrays = ["rec-%d-%s" % (k, side) for k in range(count[0]) for side in "lr"]
    wrapper = os.path.join(work_dir, "play.pd")
    player(wrapper, arrays, SECONDS * 1000 + 100)
    rc, console = check_help.run_pd(pd, plugin_dir, [copy, wrapper], work_dir)
    errors = console_errors(rc, console)
    if errors:
        return console, errors
    for name, samples in zip(arrays, read_wav(os.path.join(work_dir, "rec.wav"))):
        if len(samples) != frames:
            errors.append("%s: %d samples recorded, not %d" % (name, len(samples), frames))
            continue
        if any(s != s or abs(s) == float("inf") for s in samples):
            errors.append("%s: a sample is not finite" % name)
            continue
        peak = max(abs(s) for s in samples)
        tail = samples[SETTLE:]
        rms = (sum(s * s for s in tail) / len(tail)) ** 0.5
        if peak > PEAK:
            errors.append("%s: peak %.3f above %.3f" % (name, peak, PEAK))
        if rms < QUIET:
            errors.append("%s: silent (RMS %.2g)" % (name, rms))
        print("%s: peak %.4f, RMS %.4f" % (name, peak, rms))
    return console, errors


def main():
    pd = sys.argv[1]
    plugin_dir, example, work_dir = (os.path.abspath(a) for a in sys.argv[2:5])
    failed = False
    for what, check in (("load", check_load), ("sound", check_sound)):
        folder = os.path.join(work_dir, what)
        os.makedirs(folder, exist_ok=True)
        console, errors = check(pd, plugin_dir, example, folder)
        if errors:
            failed = True
            shown = console[:40] + (["  ..."] if len(console) > 40 else [])
            print("\n".join(["%s, console:" % what] + ["  | " + line for line in shown]
                            + errors[:20]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

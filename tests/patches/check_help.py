#!/usr/bin/env python3
"""Checks the help patch in a headless Pd.

  check_help.py load     PD PLUGIN_DIR HELP_PATCH WORK_DIR
  check_help.py messages PD PLUGIN_DIR HELP_PATCH WORK_DIR

load:     opens the help patch as it is, runs DSP for a second of Pd time and
          quits; the console must hold the banner and nothing else.
messages: every message box that the help patch connects to a [stoky~] is sent,
          in the patch's order, to a fresh [stoky~]; the console must hold the
          banner and one "unimplemented interpolation" line per "spline" or
          "sinc" box, nothing else. Every inlet message must have such a box.
"""
import os
import re
import subprocess
import sys

SELECTORS = ["freq", "breakpoints", "h_step", "v_step", "h_pull", "v_pull",
             "linear", "cubic", "spline", "sinc", "flat", "sine", "square",
             "debug", "table", "redraw"]
FALLBACK = "stoky~: unimplemented interpolation. defaulting to linear"
BANNER = re.compile(r"^-- stoky~ v0\.6\.0 .*--$")


def records(path):
    """The patch file as a list of records (Pd atoms), split at unescaped ';'."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [r.split() for r in re.split(r"(?<!\\);\s*", text) if r.strip()]


def top_level_boxes(path):
    """Boxes of the top canvas, indexed as "#X connect" counts them, and its connections."""
    boxes, connects, depth = [], [], 0
    for r in records(path):
        if r[0] == "#N" and r[1] == "canvas":
            depth += 1
        elif r[0] == "#X" and r[1] == "restore":
            depth -= 1
            if depth == 1:
                boxes.append(r)
        elif depth == 1 and r[0] == "#X":
            if r[1] in ("obj", "msg", "text", "floatatom", "symbolatom", "listbox", "scalar"):
                boxes.append(r)
            elif r[1] == "connect":
                connects.append([int(v) for v in r[2:6]])
    return boxes, connects


def messages_to_stoky(path):
    """Contents (Pd-escaped atoms) of the message boxes wired to a [stoky~] inlet."""
    boxes, connects = top_level_boxes(path)
    stoky = {i for i, b in enumerate(boxes) if b[1] == "obj" and b[4:5] == ["stoky~"]}
    wired = sorted({src for src, _, dst, _ in connects if dst in stoky})
    return [boxes[i][4:] for i in wired if boxes[i][1] == "msg"]


def run_pd(pd, plugin_dir, patches, work_dir):
    cmd = [pd, "-nrt", "-nogui", "-nosound", "-batch", "-stderr", "-noprefs",
           "-path", plugin_dir]
    for p in patches:
        cmd += ["-open", p]
    done = subprocess.run(cmd, cwd=work_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace").splitlines()


def without_banner(console):
    """The console lines left once the banner (empty line, version, tracker line) is removed."""
    for k, line in enumerate(console):
        if BANNER.match(line):
            start = k - 1 if k > 0 and console[k - 1] == "" else k
            end = k + 2 if k + 1 < len(console) and console[k + 1].startswith("stoky~: ") else k + 1
            return console[:start] + console[end:]
    return None


def write_patch(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("#N canvas 0 50 600 400 12;\n")
        f.writelines(line + ";\n" for line in lines)


def quit_later(path, ms):
    write_patch(path, ["#X obj 10 10 loadbang", "#X msg 10 40 \\; pd dsp 1",
                       "#X obj 100 40 delay %d" % ms, "#X msg 100 70 \\; pd quit",
                       "#X connect 0 0 1 0", "#X connect 0 0 2 0", "#X connect 2 0 3 0"])


def replay_patch(path, messages):
    """A patch that sends the messages to a fresh [stoky~], array bindings first."""
    messages = sorted(messages, key=lambda m: m[0] != "table")
    n = len(messages)
    lines = ["#X obj 10 10 loadbang", "#X obj 10 40 t" + " b" * n, "#X obj 10 300 stoky~"]
    for k, m in enumerate(messages):
        lines.append("#X msg %d 150 %s" % (10 + 40 * k, " ".join(m)))
    names = sorted({m[1] for m in messages if m[0] == "table" and len(m) == 2})
    lines += ["#X obj 10 %d table %s 1000" % (340 + 30 * k, name) for k, name in enumerate(names)]
    lines.append("#X connect 0 0 1 0")
    for k in range(n):
        # [t] fires right to left: its last outlet sends the first message.
        lines.append("#X connect 1 %d %d 0" % (n - 1 - k, 3 + k))
        lines.append("#X connect %d 0 2 0" % (3 + k))
    write_patch(path, lines)


def main():
    mode, pd = sys.argv[1:3]
    plugin_dir, help_patch, work_dir = (os.path.abspath(a) for a in sys.argv[3:6])
    os.makedirs(work_dir, exist_ok=True)
    errors = []
    expected = []
    wrapper = os.path.join(work_dir, "quit-later.pd")
    if mode == "load":
        quit_later(wrapper, 1000)
        rc, console = run_pd(pd, plugin_dir, [help_patch, wrapper], work_dir)
    else:
        messages = messages_to_stoky(help_patch)
        missing = [s for s in SELECTORS if s not in {m[0] for m in messages}]
        if missing:
            errors.append("no message box wired to [stoky~] for: " + " ".join(missing))
        unknown = [" ".join(m) for m in messages if m[0] not in SELECTORS]
        if unknown:
            errors.append("message boxes with an unknown selector: " + ", ".join(unknown))
        expected = [FALLBACK for m in messages if m[0] in ("spline", "sinc")]
        replay = os.path.join(work_dir, "replay.pd")
        replay_patch(replay, messages)
        quit_later(wrapper, 200)
        rc, console = run_pd(pd, plugin_dir, [replay, wrapper], work_dir)

    rest = without_banner(console)
    if rc != 0:
        errors.append("pd exited with status %d" % rc)
    if rest is None:
        errors.append("no banner on the console")
    elif [line for line in rest if line.strip()] != expected:
        errors.append("unexpected console; expected only: %r" % expected)
    if errors:
        print("\n".join(["console:"] + ["  | " + line for line in console] + errors))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

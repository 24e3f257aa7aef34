"""The help patch in a headless Pd.

Load: opened as it is, with DSP on for a second of Pd's time, the console
holds the banner and nothing else (in a Pd without multichannel signals,
the notice of its [stoky~ -ch 4] too).
Messages: every message box that the help patch sends to a [stoky~], wired
to it or to an [s NAME] whose [r NAME] is, in any of its canvases, is sent
in the patch's order (the bindings to arrays first) to a fresh
[stoky~ -ch 4]; the console holds the banner and one "unimplemented
interpolation" line per "spline" or "sinc" box, nothing else (in a Pd
without multichannel signals, the notice of the four voices and an error
for each "redraw" of a voice beyond the first). Every message the object
takes has such a box.
Found: a Pd whose only search path is the plug-in's folder of the build
opens the help of a [stoky~] box as the box's Help does, without a word
(but the notice of the voices in a Pd without multichannel signals).
Guard: every button of the help, of the README's quick start and of each
example, and wild settings typed into them, each followed by the way back
("defaults"): what they send to [dac~] stays within the volume, carries no
DC, every graph stays within its frame, and after the way back the help and
the quick start sound as they opened. A patch of two speakers is measured
speaker by speaker; one of Pd's multichannel objects is skipped, with the
reason printed, in a Pd without them.
"""

import concurrent.futures
import itertools
import math
import operator
import os
import re

import check_layout
import pdharness
from pdharness import Line

HELP = os.path.join(pdharness.SOURCE, "stoky~-help.pd")
SELECTORS = ["freq", "breakpoints", "h_step", "v_step", "h_pull", "v_pull", "h_dist", "v_dist",
             "seed", "reset",
             "linear", "cubic", "spline", "sinc", "flat", "sine", "square",
             "debug", "table", "redraw", "defaults"]
# The array that a replayed "table $1" binds: in the help, $1 is a name
# made from $0.
REPLAY_ARRAY = "help-replay-cycle"


def messages_to_stoky(path):
    """The messages, as typed, of the boxes that reach a [stoky~]: wired to
    it, or to an [s NAME] of any canvas whose [r NAME] is wired to it."""
    canvases = check_layout.read_patch(path)

    def is_class(box, *names):
        return box.kind == "obj" and box.atoms[:1] and box.atoms[0] in names

    def wired(canvas):
        return [(canvas.boxes[src], canvas.boxes[dst]) for src, _, dst, _ in canvas.connects]

    fed = {a.atoms[1] for c in canvases for a, b in wired(c)
           if is_class(a, "r", "receive") and len(a.atoms) == 2 and is_class(b, "stoky~")}
    found = []
    for c in canvases:
        senders = sorted({src for src, _, dst, _ in c.connects
                          if is_class(c.boxes[dst], "stoky~")
                          or (is_class(c.boxes[dst], "s", "send")
                              and c.boxes[dst].atoms[1:2] and c.boxes[dst].atoms[1] in fed)})
        found += [pdharness.unescape(c.boxes[k].atoms) for k in senders
                  if c.boxes[k].kind == "msg"]
    return found


def replayable(message):
    """The message as a replay can send it: "table $1" binds the replay's array."""
    return re.sub(r"^table \$1\b", "table " + REPLAY_ARRAY, message)


# The most voices a [stoky~] of the help has: the replay's object has as many.
REPLAY_VOICES = 4


def replay_order(messages):
    """The messages in the order a replay sends them: array bindings first."""
    return sorted(messages, key=lambda m: m.split()[0] != "table")


def replay_patch(messages):
    """A patch that sends the messages to a fresh [stoky~ -ch REPLAY_VOICES]
    at load, array bindings first, with an array for every name bound; then
    quits."""
    messages = replay_order(messages)
    patch = pdharness.Patch()
    load, stoky = patch.obj("loadbang"), patch.obj("stoky~ -ch %d" % REPLAY_VOICES)
    fire = patch.obj("t" + " b" * len(messages))
    patch.connect(load, fire)
    for k, text in enumerate(messages):
        box = patch.msg(text)
        # [t] fires right to left: its last outlet sends the first message.
        patch.connect(fire, box, outlet=len(messages) - 1 - k)
        patch.connect(box, stoky)
    names = sorted({m.split()[1].rstrip(",") for m in messages if m.split()[0] == "table"
                    and len(m.split()) >= 2})
    for name in names:
        patch.obj("table %s 1000" % name)
    return pdharness.quit_after(200, patch)


class HelpTestCase(pdharness.TestCase):
    def assertOnlyBanner(self, run, lines):
        """Pd exited with 0 and printed the banner, the lines and no other."""
        self.assertEqual(run.returncode, 0, run.report())
        rest = pdharness.without_banner(run.console)
        self.assertIsNotNone(rest, "no banner:\n" + "\n".join(run.console))
        self.assertConsole([line for line in rest if line.strip()], lines)


def older_pd_lines(messages=()):
    """What a Pd without multichannel signals says of the help's voices
    beside the banner: the notice of [stoky~ -ch 4], and the error of each
    "redraw K" of a voice beyond the first, which that object does not have
    there."""
    if pdharness.multichannel():
        return []
    lines = [Line.needs_multichannel(REPLAY_VOICES)]
    for m in messages:
        lines += [Line.no_voice(int(k), 1) for k in re.findall(r"redraw (\d+)", m) if int(k) > 1]
    return lines


class Load(HelpTestCase):
    def test_opens_with_nothing_but_the_banner(self):
        work = pdharness.scratch("help-")
        quit = pdharness.quit_after(1000).write(os.path.join(work, "quit-later.pd"))
        self.assertOnlyBanner(pdharness.run([HELP, quit], work, check=False), older_pd_lines())


class Messages(HelpTestCase):
    def test_every_message_box_is_taken(self):
        messages = messages_to_stoky(HELP)
        selectors = [m.split()[0] for m in messages]
        self.assertEqual([s for s in SELECTORS if s not in selectors], [],
                         "messages without a box wired to [stoky~]")
        self.assertEqual([m for m in messages if m.split()[0] not in SELECTORS], [],
                         "message boxes with an unknown selector")
        work = pdharness.scratch("help-")
        sent = [replayable(m) for m in messages]
        replay = replay_patch(sent).write(os.path.join(work, "replay.pd"))
        # In the replay's order, the lines of a Pd without multichannel
        # signals among them.
        expected = older_pd_lines()
        for m in replay_order(sent):
            expected += older_pd_lines([m])[1:]
            expected += [Line.UNIMPLEMENTED] if m.split()[0] in ("spline", "sinc") else []
        self.assertOnlyBanner(pdharness.run([replay], work, check=False), expected)


# The way back of the help and of the quick start: the object as its box
# made it.
WAY_BACK = "defaults"
# Wild settings as a musician types them, each to every voice: the help's
# wildest buttons at once, a ring of 100000 breakpoints on a wild walk, a
# square graph beyond -1..1, and a slow full-scale pulse, mostly +1, whose
# edges the DC blocker swings far past -1..1.
TYPED = ["h_step 10", "v_step 5", "breakpoints 10000", "freq 20000",
         "h_step 10, v_step 5, square, v_pull 0", "breakpoints 100000, h_step 10",
         "square, breakpoints 400, v_step 1, v_pull 0",
         "linear, square, breakpoints 3, v_step 1, v_pull 1, h_step 0, freq 2"]
# The help also binds the array of its [pd table] (as a click on its bang
# does) before a cycle far beyond -1..1; {tag} stands for the copy's names.
TYPED_HELP = ["table {tag}long, square, breakpoints 400, v_step 1, v_pull 0"]
EXAMPLES = os.path.join(pdharness.SOURCE, "examples")
README = os.path.join(pdharness.SOURCE, "README.md")
SETTING_MS, BACK_MS = 3000, 9000
# 250 ms: the first part of a setting, exempt, and the window that is averaged.
QUARTER = pdharness.SR // 4
# What the guard may cost at the defaults, and where the starting volume puts
# the help's sound: quiet, but heard.
GUARD_COST_DB = 1.0
START_DBFS, START_TOLERANCE_DB = -30.0, 3.0
# The opening level: the mean of this many copies as they load, for one
# copy's 2-s window of the default sound varies by about 0.5 dB (one
# standard deviation) from one random walk to the next.
OPENINGS = 6
# How close the way back comes to the opening level from a second after it
# on (BACK_MS - 1 s): over all cases of a patch, and in each one, where a
# window of that length varies by about 0.25 dB (and the opening by 0.15).
HOME_DB, HOME_CASE_DB = 1.0, 1.5


def buttons(canvases):
    """(canvas, box) of every message box that a click sends to a [stoky~]:
    wired to it, or to an [s NAME] whose [r NAME] is; boxes that hold a $
    argument are not buttons but steps of a chain."""
    def is_class(box, *names):
        return box.kind == "obj" and box.atoms[:1] and box.atoms[0] in names

    fed = {c.boxes[src].atoms[1] for c in canvases for src, _, dst, _ in c.connects
           if is_class(c.boxes[src], "r", "receive") and len(c.boxes[src].atoms) == 2
           and is_class(c.boxes[dst], "stoky~")}
    found = []
    for k, c in enumerate(canvases):
        for src in sorted({src for src, _, dst, _ in c.connects
                           if is_class(c.boxes[dst], "stoky~")
                           or (is_class(c.boxes[dst], "s", "send")
                               and c.boxes[dst].atoms[1:2] and c.boxes[dst].atoms[1] in fed)}):
            box = c.boxes[src]
            if box.kind == "msg" and "$" not in pdharness.unescape(box.atoms):
                found.append((k, src))
    return found


def tapped(source, path, frames, tag="0"):
    """The patch source, written to path as a patch to measure, its names
    made its own by tag: its $0 names fixed ("g<tag>-..."), what it sends
    to [dac~] recorded from a bang to [r g<tag>-out] on, each box wired
    into it into an array of its own (frames long; speakers(tag, cords) names
    them), and the outlet of its first [stoky~] into g<tag>-guard-raw, its
    volume slider's [pack] fed by [r g<tag>-volume], every [stoky~] that
    its own messages reach fed by [r g<tag>-stoky] too, and its buttons
    each banged by [r g<tag>-click-N]. Returns the buttons' texts, N in
    order, and the number of boxes wired into [dac~]."""
    canvases = check_layout.read_patch(source)
    top = canvases[0]
    name = "g%s-" % tag

    def boxes(kind):
        return [k for k, b in enumerate(top.boxes) if b.kind == "obj" and b.atoms[:1] == [kind]]

    dac, = boxes("dac~")
    # The cords into [dac~] by inlet, one box that feeds both speakers once.
    outs = []
    for _, src in sorted((inlet, src) for src, _, dst, inlet in top.connects if dst == dac):
        outs += [src] if src not in outs else []
    arrays = speakers(tag, len(outs))
    fed = [k for k in boxes("stoky~") if any(dst == k for _, _, dst, _ in top.connects)]
    volume, = {dst for src, _, dst, _ in top.connects
               if top.boxes[src].atoms[:1] == ["hsl"] and dst in boxes("pack")}
    clicks = buttons(canvases)
    added = {k: [] for k in range(len(canvases))}
    for n, (k, box) in enumerate(clicks):
        added[k].append(("r %sclick-%d" % (name, n), [box]))
    added[0] += [("r %sstoky" % name, fed), ("r %svolume" % name, [volume]),
                 ("r %sout" % name, [])]
    for array in arrays:
        added[0] += [("tabwrite~ " + array, []), ("table %s %d" % (array, frames), [])]
    added[0] += [("tabwrite~ %sguard-raw" % name, []),
                 ("table %sguard-raw %d" % (name, frames), [])]

    def extra(k):
        base = len(canvases[k].boxes)
        text = ["#X obj 0 0 %s" % t for t, _ in added[k]]
        text += ["#X connect %d 0 %d 0" % (base + j, dst)
                 for j, (_, sinks) in enumerate(added[k]) for dst in sinks]
        if k == 0:
            names = [t for t, _ in added[0]]
            raw = base + names.index("tabwrite~ %sguard-raw" % name)
            start = base + names.index("r %sout" % name)
            for array, out in zip(arrays, outs):
                recorder = base + names.index("tabwrite~ " + array)
                text += ["#X connect %d 0 %d 0" % (start, recorder),
                         "#X connect %d 0 %d 0" % (out, recorder)]
            text += ["#X connect %d 0 %d 0" % (start, raw),
                     "#X connect %d 0 %d 0" % (fed[0], raw)]
        return text

    with open(source, encoding="utf-8") as fh:
        records = [r for r in re.split(r"(?<!\\);\s*", fh.read()) if r.strip()]
    text, stack, count = [], [], 0
    for r in records:
        head = r.split()[:2]
        if head == ["#N", "canvas"]:
            stack.append(count)
            count += 1
        elif head == ["#X", "restore"]:
            text += extra(stack.pop())
        text.append(r)
    text += extra(0)
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(";\n".join(text).replace("\\$0-", name) + ";\n")
    return ([re.sub(r" ,", ",", pdharness.unescape(canvases[k].boxes[b].atoms))
             for k, b in clicks], len(outs))


def speakers(tag, cords):
    """The arrays that record the boxes wired into [dac~] of the copy
    tagged tag."""
    return ["g%s-out" % tag] + ["g%s-out-%d" % (tag, k) for k in range(1, cords)]


def measure(samples, settings):
    """Peak of the samples, and the largest mean of a 250-ms window that
    starts 250 ms or more after the setting in force (settings: the first
    sample of each, in order)."""
    peak = max(map(abs, samples))
    sums = list(itertools.accumulate(samples, initial=0.0))
    last = len(samples) - QUARTER + 1  # past the last window's start
    worst = 0.0
    for setting, following in zip(settings, list(settings[1:]) + [last]):
        start, stop = setting + QUARTER, min(following, last)
        if stop > start:
            means = map(operator.sub, sums[start + QUARTER:stop + QUARTER], sums[start:stop])
            worst = max(worst, max(map(abs, means)) / QUARTER)
    return peak, worst


def rms_db(samples):
    power = sum(map(operator.mul, samples, samples)) / len(samples)
    return 10 * math.log10(max(power, 1e-30))


def power_db(windows):
    """The level of the windows together, in dB."""
    total = sum(sum(map(operator.mul, w, w)) for w in windows)
    return 10 * math.log10(max(total / sum(len(w) for w in windows), 1e-30))


def graphs(source):
    """(array name, lowest, highest) of every array that a graph of the
    patch shows, with the range of its graph; $0 stands as in the file."""
    found, pending = [], []
    for r in pdharness.records(source):
        if r[:2] == ["#X", "array"]:
            pending.append(r[2])
        elif r[:2] == ["#X", "coords"] and pending:
            top, bottom = float(r[3]), float(r[5])
            found += [(a, min(top, bottom), max(top, bottom)) for a in pending]
            pending = []
        elif r[:2] == ["#X", "restore"]:
            pending = []
    return found


def starting_volume(source):
    """The value that the volume slider of the patch (the one that feeds a
    [pack]) starts with and sends."""
    top = check_layout.read_patch(source)[0]
    slider, = {src for src, _, dst, _ in top.connects
               if top.boxes[src].atoms[:1] == ["hsl"] and top.boxes[dst].atoms[:1] == ["pack"]}
    atoms = top.boxes[slider].atoms
    width, low, high, position = int(atoms[1]), float(atoms[3]), float(atoms[4]), int(atoms[-2])
    return low + (high - low) * position / (100.0 * (width - 1))


def quick_start(folder):
    """The README's quick-start patch, as a file in folder."""
    with open(README, encoding="utf-8") as fh:
        text = fh.read()
    patch, = [body for lang, body in re.findall(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)
              if not lang and body.startswith("#N canvas")]
    path = os.path.join(folder, "quick.pd")
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(patch)
    return path


class Guard(HelpTestCase):
    """Whatever the help, the quick start or an example is sent, [dac~] gets
    no peak above the volume and, after the first 250 ms of a setting, no
    250-ms window whose mean exceeds a tenth of it; no graph leaves its
    frame. The way back of the help and the quick start brings the opening
    level back within a second; the guard costs little of the object's own
    level, and the starting volume plays it quiet but heard."""

    VOLUME = 1.0

    def render(self, source, cases):
        """What copies of source, one per case (name, setting, way back: a
        click n or a text), all in one Pd at volume 1, send to [dac~] for
        the setting sent at load and the way back SETTING_MS later, BACK_MS
        more. Returns the run; the copy of case k writes out<k>.wav (a
        channel for each box wired into [dac~]) and raw<k>.wav, and each array that its graphs show right before the way
        back and at the end, as before<k>-<n>.wav and end<k>-<n>.wav (n
        counting graphs(source))."""
        work = pdharness.scratch("guard-")
        frames = (SETTING_MS + BACK_MS) * pdharness.SR // 1000
        shown = graphs(source)
        at_load, later, before, write = [], [], [], []
        copies = []
        for k, (_, setting, way_back) in enumerate(cases):
            copy = os.path.join(work, "%d-%s" % (k, os.path.basename(source)))
            _, cords = tapped(source, copy, frames, str(k))
            copies.append(copy)

            def send(what, k=k):
                return ("g%d-click-%d bang" % (k, what) if isinstance(what, int)
                        else "g%d-stoky %s" % (k, what.replace("{tag}", "g%d-" % k)))

            at_load += ["g%d-out bang" % k, "g%d-volume %g" % (k, self.VOLUME)]
            if setting is not None:
                at_load.append(send(setting))
            later.append(send(way_back))
            write += ["write -bytes 4 out%d.wav %s" % (k, " ".join(speakers(k, cords))),
                      "write -bytes 4 raw%d.wav g%d-guard-raw" % (k, k)]
            for n, (array, _, _) in enumerate(shown):
                name = array.replace("\\$0-", "g%d-" % k)
                before.append("write -bytes 4 before%d-%d.wav %s" % (k, n, name))
                write.append("write -bytes 4 end%d-%d.wav %s" % (k, n, name))
        patch = pdharness.Patch()
        delay = patch.obj("delay %d" % SETTING_MS)
        patch.connect(patch.obj("loadbang"), delay)
        # [t b b] fires right to left: the graphs first, then the way back.
        then = patch.obj("t b b")
        patch.connect(delay, then)
        if before:
            files = patch.msg(", ".join(before))
            patch.connect(then, files, outlet=1)
            patch.connect(files, patch.obj("soundfiler"))
        patch.connect(then, patch.msg("; " + "; ".join(later)))
        driver = pdharness.quit_after(SETTING_MS + BACK_MS + 50, patch,
                                      at_load="; ".join(at_load), write=", ".join(write))
        return pdharness.run(copies + [driver.write(os.path.join(work, "drive.pd"))], work,
                             check=False, timeout=300)

    def cases(self, source, has_way_back):
        """(name, setting, way back) for every button of source and every
        typed setting, and source as it loads."""
        texts, _ = tapped(source, os.path.join(pdharness.scratch("guard-"), "probe.pd"), 1)
        back = texts.index(WAY_BACK) if has_way_back else WAY_BACK
        typed = TYPED + (TYPED_HELP if source == HELP else [])
        return ([("as loaded", None, back)] * OPENINGS
                + [("[%s(" % t, n, back) for n, t in enumerate(texts)]
                + [(t, t, back) for t in typed])

    def test_nothing_beyond_the_volume_and_no_dc(self):
        examples = sorted(os.path.join(EXAMPLES, f) for f in os.listdir(EXAMPLES)
                          if f.endswith(".pd"))
        canvases = check_layout.read_patch(HELP)
        in_main = [re.sub(r" ,", ",", pdharness.unescape(canvases[0].boxes[b].atoms))
                   for k, b in buttons(canvases) if k == 0]
        self.assertIn(WAY_BACK, in_main, "the help's main window has no way back")
        quick = quick_start(pdharness.scratch("quick-"))
        second = pdharness.SR
        setting, back = 0, SETTING_MS * pdharness.SR // 1000
        sources = [HELP, quick]
        for example in examples:
            if pdharness.needs_multichannel(example) and not pdharness.multichannel():
                print("%s: plays Pd 0.54's multichannel signals; this Pd is %d.%d"
                      % ((os.path.basename(example),) + pdharness.pd_version()))
            else:
                sources.append(example)
        cases_of = {source: self.cases(source, source in (HELP, quick)) for source in sources}
        # Each patch's copies in a Pd of their own, a few Pds at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            runs = dict(zip(sources, pool.map(lambda s: self.render(s, cases_of[s]), sources)))
        for source in sources:
            homes = source in (HELP, quick)
            cases = cases_of[source]
            shown = graphs(source)
            run = runs[source]
            self.assertEqual(run.returncode, 0, "\n".join(run.console))
            # outs[k][side]: what case k sends to each speaker.
            outs = [run.wav("out%d.wav" % k) for k in range(len(cases))]
            sides = range(len(outs[0]))
            opening = [power_db([out[side][setting + second:back] for out in outs[:OPENINGS]])
                       for side in sides]
            raw = power_db([run.wav("raw%d.wav" % k)[0][setting + second:back]
                            for k in range(OPENINGS)])
            volume_db = 20 * math.log10(starting_volume(source))
            for side in sides:
                label = os.path.basename(source) + (" (%d)" % (side + 1) if side else "")
                start = opening[side] + volume_db
                print("%-44s %.1f dBFS RMS raw, %.1f at [dac~] with the volume at 1, %.1f at"
                      " the starting volume" % (label, raw, opening[side], start))
                with self.subTest(label):
                    self.assertLessEqual(abs(start - START_DBFS), START_TOLERANCE_DB,
                                         "the starting volume")
                    if homes:
                        self.assertGreaterEqual(opening[side], raw - GUARD_COST_DB,
                                                "the guard's cost")
                        home = power_db([out[side][back + second:] for out in outs])
                        print("%-44s %+.1f dB a second after the way back, over all cases"
                              % (label, home - opening[side]))
                        self.assertLessEqual(abs(home - opening[side]), HOME_DB, "the way back")
            for k, (name, _, _) in enumerate(cases):
                label = "%s %s" % (os.path.basename(source), name)
                with self.subTest(label):
                    # Each speaker of a stereo patch on its own line.
                    for side, out in enumerate(outs[k]):
                        peak, worst = measure(out, [setting, back])
                        loud = rms_db(out[setting + second:back])
                        home = rms_db(out[back + second:])
                        print("%-44s peak %.4f  worst 250-ms mean %.4f  %+6.1f dB against the"
                              " opening, %+6.2f dB a second after the way back"
                              % (label + (" (%d)" % (side + 1) if side else ""), peak, worst,
                                 loud - opening[side], home - opening[side]))
                        self.assertLessEqual(peak, self.VOLUME)
                        self.assertLessEqual(worst, self.VOLUME / 10)
                        if homes:
                            self.assertLessEqual(abs(home - opening[side]), HOME_CASE_DB,
                                                 "the way back")
                    for n, (array, low, high) in enumerate(shown):
                        for when in ("before", "end"):
                            drawn, = run.wav("%s%d-%d.wav" % (when, k, n))
                            self.assertTrue(all(low <= v <= high for v in drawn),
                                            "%s leaves its graph (%s the way back)"
                                            % (array, when))

class Found(HelpTestCase):
    def test_beside_the_plug_in_in_the_build(self):
        # A box's Help item sends its canvas "done-popup 2 X Y". Pd says
        # "couldn't find help patch" when there is none, and the help's
        # canvas, pd-stoky~-help.pd, exists only once it is open.
        work = pdharness.scratch("help-")
        patch = pdharness.Patch()
        patch.obj("stoky~", 10, 10)
        patch.connect(patch.obj("loadbang", 10, 60),
                      patch.msg("; pd-open-help.pd done-popup 2 15 15; pd-stoky~-help.pd dirty 0",
                                10, 90))
        opener = pdharness.quit_after(200, patch).write(os.path.join(work, "open-help.pd"))
        self.assertOnlyBanner(pdharness.run([opener], work, check=False), older_pd_lines())


if __name__ == "__main__":
    pdharness.main()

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
Guard: every button of the help and of each example, and wild settings
typed into them, each followed by the help's way back: what they send to
[dac~] stays within the volume, carries no DC, and the help's graph stays
within its frame.
"""

import math
import os
import re

import check_layout
import pdharness
from pdharness import Line

HELP = os.path.join(pdharness.SOURCE, "stoky~-help.pd")
SELECTORS = ["freq", "breakpoints", "h_step", "v_step", "h_pull", "v_pull", "h_dist", "v_dist",
             "seed", "reset",
             "linear", "cubic", "spline", "sinc", "flat", "sine", "square",
             "debug", "table", "redraw"]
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
    beside the banner: the notice of [stoky~ -ch 4], and each "redraw K" of
    a voice beyond the first, which that object does not have there."""
    if pdharness.multichannel():
        return []
    lines = [Line.needs_multichannel(REPLAY_VOICES)]
    for m in messages:
        lines += [Line.no_voice(k, 1) for k in re.findall(r"redraw (\d+)", m) if int(k) > 1]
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
        older = older_pd_lines(replay_order(sent))
        expected = older[:1]
        for m in replay_order(sent):
            expected += older_pd_lines([m])[1:]
            expected += [Line.UNIMPLEMENTED] if m.split()[0] in ("spline", "sinc") else []
        self.assertOnlyBanner(pdharness.run([replay], work, check=False), expected)


# The help's way back: the default walk, then "reset".
WAY_BACK = "h_step 0.1, v_step 0.1, h_pull 0.7, v_pull 0.4, reset"
# Wild settings as a musician types them, each to every voice; and a slow
# full-scale pulse, mostly +1: a clip after the DC blocker would turn its
# blocked DC back into a third of full scale.
TYPED = ["h_step 10", "v_step 5", "breakpoints 10000", "freq 20000",
         "linear, square, breakpoints 3, v_step 1, v_pull 1, h_step 0, freq 2"]
EXAMPLES = os.path.join(pdharness.SOURCE, "examples")
SETTING_MS, BACK_MS = 3000, 2000
# 250 ms: the first part of a setting, exempt, and the window that is averaged.
QUARTER = pdharness.SR // 4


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
    to [dac~] recorded from a bang to [r g<tag>-out] on, each cord into it
    into an array of its own (frames long; speakers(tag, cords) names
    them), its volume slider's [pack] fed by
    [r g<tag>-volume], every [stoky~] that its own messages reach fed by
    [r g<tag>-stoky] too, and its buttons each banged by
    [r g<tag>-click-N]. Returns the buttons' texts, N in order, and the
    number of cords into [dac~]."""
    canvases = check_layout.read_patch(source)
    top = canvases[0]
    name = "g%s-" % tag

    def boxes(kind):
        return [k for k, b in enumerate(top.boxes) if b.kind == "obj" and b.atoms[:1] == [kind]]

    dac, = boxes("dac~")
    outs = sorted({(inlet, src) for src, _, dst, inlet in top.connects if dst == dac})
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

    def extra(k):
        base = len(canvases[k].boxes)
        text = ["#X obj 0 0 %s" % t for t, _ in added[k]]
        text += ["#X connect %d 0 %d 0" % (base + j, dst)
                 for j, (_, sinks) in enumerate(added[k]) for dst in sinks]
        if k == 0:
            names = [t for t, _ in added[0]]
            for array, (_, out) in zip(arrays, outs):
                recorder = base + names.index("tabwrite~ " + array)
                text += ["#X connect %d 0 %d 0" % (base + names.index("r %sout" % name), recorder),
                         "#X connect %d 0 %d 0" % (out, recorder)]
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
    """The arrays that record the cords into [dac~] of the copy tagged tag."""
    return ["g%s-out" % tag] + ["g%s-out-%d" % (tag, k) for k in range(1, cords)]


def measure(samples, settings):
    """Peak of the samples, and the largest mean of a 250-ms window that
    starts 250 ms or more after the setting in force (settings: the first
    sample of each)."""
    peak = max(abs(v) for v in samples)
    sums = [0.0]
    for v in samples:
        sums.append(sums[-1] + v)
    worst = 0.0
    for start in range(len(samples) - QUARTER + 1):
        if any(s <= start < s + QUARTER for s in settings):
            continue
        worst = max(worst, abs(sums[start + QUARTER] - sums[start]) / QUARTER)
    return peak, worst


def rms_db(samples):
    return 10 * math.log10(max(sum(v * v for v in samples) / len(samples), 1e-30))


class Guard(HelpTestCase):
    """Whatever the help or an example is sent, [dac~] gets no peak above the
    volume and, after the first 250 ms of a setting, no 250-ms window whose
    mean exceeds a tenth of it; the help's graph stays within its frame."""

    VOLUME = 1.0

    def render(self, source, cases):
        """What copies of source, one per case (name, setting, way back: a
        click n or a text), all in one Pd at volume 1, send to [dac~] for
        the setting sent at load and the way back 3 s later, 2 s more; and
        the help's graph. Returns the run; the copy of case k writes
        out<k>.wav and graph<k>.wav."""
        work = pdharness.scratch("guard-")
        frames = (SETTING_MS + BACK_MS) * pdharness.SR // 1000
        at_load, later, write = [], [], []
        copies = []
        for k, (_, setting, way_back) in enumerate(cases):
            copy = os.path.join(work, "%d-%s" % (k, os.path.basename(source)))
            _, cords = tapped(source, copy, frames, str(k))
            copies.append(copy)

            def send(what, k=k):
                return ("g%d-click-%d bang" % (k, what) if isinstance(what, int)
                        else "g%d-stoky %s" % (k, what))

            at_load += ["g%d-out bang" % k, "g%d-volume %g" % (k, self.VOLUME)]
            if setting is not None:
                at_load.append(send(setting))
            later.append(send(way_back))
            write.append("write -bytes 4 out%d.wav %s" % (k, " ".join(speakers(k, cords))))
            if source == HELP:
                write.append("write -bytes 4 graph%d.wav g%d-cycle" % (k, k))
        patch = pdharness.Patch()
        delay = patch.obj("delay %d" % SETTING_MS)
        patch.connect(patch.obj("loadbang"), delay)
        patch.connect(delay, patch.msg("; " + "; ".join(later)))
        driver = pdharness.quit_after(SETTING_MS + BACK_MS + 50, patch,
                                      at_load="; ".join(at_load), write=", ".join(write))
        return pdharness.run(copies + [driver.write(os.path.join(work, "drive.pd"))], work,
                             check=False, timeout=300)

    def cases(self, source):
        """(name, setting, way back) for every button of source and every
        typed setting, and source as it loads."""
        texts, _ = tapped(source, os.path.join(pdharness.scratch("guard-"), "probe.pd"), 1)
        back = texts.index(WAY_BACK) if source == HELP else WAY_BACK
        return ([("as loaded", None, back)]
                + [("[%s(" % t, n, back) for n, t in enumerate(texts)]
                + [(t, t, back) for t in TYPED])

    def test_nothing_beyond_the_volume_and_no_dc(self):
        examples = sorted(os.path.join(EXAMPLES, f) for f in os.listdir(EXAMPLES)
                          if f.endswith(".pd"))
        canvases = check_layout.read_patch(HELP)
        in_main = [re.sub(r" ,", ",", pdharness.unescape(canvases[0].boxes[b].atoms))
                   for k, b in buttons(canvases) if k == 0]
        self.assertIn(WAY_BACK, in_main, "the help's main window has no way back")
        settings = [0, SETTING_MS * pdharness.SR // 1000]
        for source in [HELP] + examples:
            if pdharness.needs_multichannel(source) and not pdharness.multichannel():
                print("%s: plays Pd 0.54's multichannel signals; this Pd is %d.%d"
                      % ((os.path.basename(source),) + pdharness.pd_version()))
                continue
            cases = self.cases(source)
            run = self.render(source, cases)
            self.assertEqual(run.returncode, 0, "\n".join(run.console))
            calm = {}
            for k, (name, _, _) in enumerate(cases):
                label = "%s %s" % (os.path.basename(source), name)
                with self.subTest(label):
                    # Each speaker of a stereo patch on its own line.
                    for side, out in enumerate(run.wav("out%d.wav" % k)):
                        peak, worst = measure(out, settings)
                        loud = rms_db(out[pdharness.SR:settings[1]])
                        calm.setdefault(side, loud)
                        print("%-40s peak %.4f  worst 250-ms mean %.4f  %+5.1f dB against as loaded"
                              % (label + (" (%d)" % (side + 1) if side else ""), peak, worst,
                                 loud - calm[side]))
                        self.assertLessEqual(peak, self.VOLUME)
                        self.assertLessEqual(worst, self.VOLUME / 10)
                    if source == HELP:
                        graph, = run.wav("graph%d.wav" % k)
                        self.assertLessEqual(max(abs(v) for v in graph), 1.0, "the graph")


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

"""The help patch in a headless Pd.

Load: opened as it is, with DSP on for a second of Pd's time, the console
holds the banner and nothing else.
Messages: every message box that the help patch sends to a [stoky~], wired
to it or to an [s NAME] whose [r NAME] is, in any of its canvases, is sent
in the patch's order (the bindings to arrays first) to a fresh [stoky~]; the
console holds the banner and one "unimplemented interpolation" line per
"spline" or "sinc" box, nothing else. Every message the object takes has
such a box.
Found: a Pd whose only search path is the plug-in's folder of the build
opens the help of a [stoky~] box as the box's Help does, without a word.
Guard: with the walk far out of its stable range (cubic curves then peak in
the hundreds), what the help and each example send to [dac~] stay within
the volume slider.
"""

import os

import check_layout
import pdharness
from pdharness import Line

HELP = os.path.join(pdharness.SOURCE, "stoky~-help.pd")
SELECTORS = ["freq", "breakpoints", "h_step", "v_step", "h_pull", "v_pull", "reset",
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
    return "table " + REPLAY_ARRAY if message == "table $1" else message


def replay_patch(messages):
    """A patch that sends the messages to a fresh [stoky~] at load, array
    bindings first, with an array for every name bound; then quits."""
    messages = sorted(messages, key=lambda m: m.split()[0] != "table")
    patch = pdharness.Patch()
    load, stoky = patch.obj("loadbang"), patch.obj("stoky~")
    fire = patch.obj("t" + " b" * len(messages))
    patch.connect(load, fire)
    for k, text in enumerate(messages):
        box = patch.msg(text)
        # [t] fires right to left: its last outlet sends the first message.
        patch.connect(fire, box, outlet=len(messages) - 1 - k)
        patch.connect(box, stoky)
    names = sorted({m.split()[1] for m in messages if m.split()[0] == "table"
                    and len(m.split()) == 2})
    for name in names:
        patch.obj("table %s 1000" % name)
    return pdharness.quit_after(200, patch)


class HelpTestCase(pdharness.TestCase):
    def assertOnlyBanner(self, run, lines):
        """Pd exited with 0 and printed the banner, the lines and no other."""
        self.assertEqual(run.returncode, 0, "\n".join(run.console))
        rest = pdharness.without_banner(run.console)
        self.assertIsNotNone(rest, "no banner:\n" + "\n".join(run.console))
        self.assertConsole([line for line in rest if line.strip()], lines)


class Load(HelpTestCase):
    def test_opens_with_nothing_but_the_banner(self):
        work = pdharness.scratch("help-")
        quit = pdharness.quit_after(1000).write(os.path.join(work, "quit-later.pd"))
        self.assertOnlyBanner(pdharness.run([HELP, quit], work, check=False), [])


class Messages(HelpTestCase):
    def test_every_message_box_is_taken(self):
        messages = messages_to_stoky(HELP)
        selectors = [m.split()[0] for m in messages]
        self.assertEqual([s for s in SELECTORS if s not in selectors], [],
                         "messages without a box wired to [stoky~]")
        self.assertEqual([m for m in messages if m.split()[0] not in SELECTORS], [],
                         "message boxes with an unknown selector")
        work = pdharness.scratch("help-")
        replay = replay_patch([replayable(m) for m in messages])
        replay = replay.write(os.path.join(work, "replay.pd"))
        expected = [Line.UNIMPLEMENTED for s in selectors if s in ("spline", "sinc")]
        self.assertOnlyBanner(pdharness.run([replay], work, check=False), expected)


def tapped(source, path, stoky_receiver, recorder, frames):
    """The patch source, written to path, with what it sends to [dac~] written
    into an array named recorder, of that many frames, from a bang to
    [r recorder] on; every [stoky~] its own messages reach fed by
    [r stoky_receiver] too."""
    top = check_layout.read_patch(source)[0]

    def boxes(name):
        return [k for k, b in enumerate(top.boxes) if b.kind == "obj" and b.atoms[:1] == [name]]

    dac, = boxes("dac~")
    out, = {src for src, _, dst, _ in top.connects if dst == dac}
    fed = [k for k in boxes("stoky~") if any(dst == k for _, _, dst, _ in top.connects)]
    k = len(top.boxes)
    with open(source) as fh:
        text = fh.read()
    text += "#X obj 600 700 r %s;\n" % stoky_receiver
    text += "#X obj 700 700 r %s;\n#X obj 700 730 tabwrite~ %s;\n" % (recorder, recorder)
    text += "#X obj 600 760 table %s %d;\n" % (recorder, frames)
    for src, dst in [(k, stoky) for stoky in fed] + [(k + 1, k + 2), (out, k + 2)]:
        text += "#X connect %d 0 %d 0;\n" % (src, dst)
    with open(path, "w") as fh:
        fh.write(text)
    return path


EXAMPLES = os.path.join(pdharness.SOURCE, "examples")


class Guard(HelpTestCase):
    def test_a_wild_walk_stays_within_the_volume(self):
        # (patch, the walk sent to each of its [stoky~] after loading, the
        # stable-range notices it posts). The slider starts at 0.1;
        # h_step 5 is the help's own out-of-range example; cubic curves
        # through a wide walk peak in the hundreds, with several voices
        # summed before the guard.
        cases = [
            (HELP, "h_step 5", ["3.5"]),
            (os.path.join(EXAMPLES, "01-breathing-drone.pd"), "h_step 10", ["9", "9"]),
            (os.path.join(EXAMPLES, "02-noise-texture.pd"), "h_step 10, h_pull 0.5, cubic",
             ["5"]),
            (os.path.join(EXAMPLES, "03-linear-and-cubic.pd"), "h_step 10, cubic", ["5", "5"]),
            (os.path.join(EXAMPLES, "04-freq-sweep.pd"), "h_step 10", ["8"]),
        ]
        self.assertEqual(sorted(os.path.join(EXAMPLES, f) for f in os.listdir(EXAMPLES)
                                if f.endswith(".pd")), [c[0] for c in cases[1:]],
                         "an example without a case")
        frames = 4 * 44100
        for source, walk, notices in cases:
            with self.subTest(os.path.basename(source)):
                work = pdharness.scratch("guard-")
                copy = tapped(source, os.path.join(work, os.path.basename(source)),
                              "guard-stoky", "guard-out", frames)
                driver = pdharness.quit_after(
                    4100, at_load="guard-out bang; guard-stoky " + walk,
                    write="write -bytes 4 out.wav guard-out")
                driver = driver.write(os.path.join(work, "drive.pd"))
                run = pdharness.run([copy, driver], work, check=False)
                self.assertOnlyBanner(run, [Line.unstable_walk(p) for p in notices])
                out, = run.wav("out.wav")
                self.assertEqual(len(out), frames)
                peak = max(abs(v) for v in out)
                print("%s: peak %g" % (os.path.basename(source), peak))
                self.assertLessEqual(peak, 0.1 * (1 + 1e-6))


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
        self.assertOnlyBanner(pdharness.run([opener], work, check=False), [])


if __name__ == "__main__":
    pdharness.main()

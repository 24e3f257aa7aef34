"""The help patch in a headless Pd.

Load: opened as it is, with DSP on for a second of Pd's time, the console
holds the banner and nothing else.
Messages: every message box that the help patch connects to a [stoky~] is
sent, in the patch's order (the bindings to arrays first), to a fresh
[stoky~]; the console holds the banner and one "unimplemented
interpolation" line per "spline" or "sinc" box, nothing else. Every message
the object takes has such a box.
"""

import os

import pdharness
from pdharness import Line

HELP = os.path.join(pdharness.SOURCE, "stoky~-help.pd")
SELECTORS = ["freq", "breakpoints", "h_step", "v_step", "h_pull", "v_pull",
             "linear", "cubic", "spline", "sinc", "flat", "sine", "square",
             "debug", "table", "redraw"]
BOXES = ("obj", "msg", "text", "floatatom", "symbolatom", "listbox", "scalar")


def top_level_boxes(path):
    """Boxes of the top canvas, in the order "#X connect" counts them, and
    its connections."""
    boxes, connects, depth = [], [], 0
    for r in pdharness.records(path):
        if r[0] == "#N" and r[1] == "canvas":
            depth += 1
        elif r[0] == "#X" and r[1] == "restore":
            depth -= 1
            if depth == 1:
                boxes.append(r)
        elif depth == 1 and r[0] == "#X":
            if r[1] in BOXES:
                boxes.append(r)
            elif r[1] == "connect":
                connects.append([int(v) for v in r[2:6]])
    return boxes, connects


def messages_to_stoky(path):
    """The messages, as typed, of the boxes wired to a [stoky~] inlet."""
    boxes, connects = top_level_boxes(path)
    stoky = {i for i, b in enumerate(boxes) if b[1] == "obj" and b[4:5] == ["stoky~"]}
    wired = sorted({src for src, _, dst, _ in connects if dst in stoky})
    return [pdharness.unescape(boxes[i][4:]) for i in wired if boxes[i][1] == "msg"]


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
        replay = replay_patch(messages).write(os.path.join(work, "replay.pd"))
        expected = [Line.UNIMPLEMENTED for s in selectors if s in ("spline", "sinc")]
        self.assertOnlyBanner(pdharness.run([replay], work, check=False), expected)


if __name__ == "__main__":
    pdharness.main()

"""The layout check: its boxes against what Pd 0.53's GUI draws, and the
faults it exists to catch, each in a patch of a few lines.

The sizes below were measured in the Pd GUI under Xvfb (zoom 1, font size
12, DejaVu Sans Mono): the bounding boxes and coordinates of the canvas items
Pd draws for each box, comment, cord and label.
"""
import os
import tempfile
import unittest

import check_layout
import pdharness


def write(directory, lines, window="0 50 400 300"):
    path = os.path.join(directory, "fixture.pd")
    with open(path, "w", encoding="utf-8") as f:
        f.write("#N canvas %s 12;\n" % window)
        f.writelines(line + ";\n" for line in lines)
    return path


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="stoky-layout-")
        self.addCleanup(self.tmp.cleanup)

    def canvases(self, *lines, window="0 50 400 300"):
        return check_layout.read_patch(write(self.tmp.name, lines, window))

    def faults(self, *lines, window="0 50 400 300"):
        return check_layout.patch_faults(write(self.tmp.name, lines, window))


class AsPdDrawsIt(Fixture):
    def test_rectangles(self):
        cases = [
            # (box as written, the rectangle Pd draws: its outline, a message's flag included)
            ("#X obj 27 18 stoky~", (27, 18, 73, 38)),
            ("#X obj 10 10 f", (10, 10, 35, 30)),                      # at least 3 characters
            ("#X obj 10 60 line 33 20", (10, 60, 84, 80)),
            ("#X msg 30 170 freq 55", (30, 170, 88, 190)),
            ("#X msg 120 240 33", (120, 240, 150, 260)),                 # at least 3, and the flag
            ("#X msg 560 170 \\; pd dsp 1", (560, 170, 628, 205)),     # a line break after ';'
            ("#X text 290 170 mean frequency in Hz (default: a 147-sample cycle), f 30",
             (290, 170, 504, 203)),                                    # broken at a space, 30 wide
            ("#X text 10 80 between 0 and 2. Outside 1e3 007",          # as "between 0 and 2 Outside 1000 7"
             (10, 80, 224, 98)),
            ("#X floatatom 10 110 6 0 0 0 - - - 0", (10, 110, 54, 129)),
            ("#X obj 560 304 tgl 19 0 empty empty empty 17 7 0 10 #dfdfdf #000000 #000000 0 1",
             (560, 304, 579, 323)),
            ("#X obj 140 552 hsl 101 19 0 1 0 1 empty empty empty -2 -10 0 12 #dfdfdf #000000 "
             "#000000 1000 1", (137, 552, 243, 571)),
            ("#X obj 8 50 cnv 1 930 1 empty empty empty 8 12 0 13 #000000 #000000 0",
             (8, 50, 938, 51)),
        ]
        for line, rect in cases:
            with self.subTest(line):
                box = self.canvases(line, window="0 50 1000 700")[0].boxes[0]
                self.assertEqual(box.rect, rect)

    def test_wrapping(self):
        cases = [
            # (comment, the lines Pd shows)
            ("A comment without a width of its own wraps at sixty characters \\, at the last "
             "space that fits \\, as Pd does it.",
             ["A comment without a width of its own wraps at sixty",
              "characters, at the last space that fits, as Pd does it."]),
            ("Averyveryverylongwordwithoutanyspacethatrunsbeyondsixtycharactersforsure and more",
             ["Averyveryverylongwordwithoutanyspacethatrunsbeyondsixtychara",
              "ctersforsure and more"]),
        ]
        for text, lines in cases:
            with self.subTest(text[:30]):
                atoms = pdharness.atoms_of(text)
                self.assertEqual(check_layout.wrap(check_layout.display_text(atoms), 60), lines)

    def test_labels_and_graph_names(self):
        c = self.canvases(
            "#X obj 200 110 hsl 128 19 0 1 0 1 empty empty volume 0 -10 0 12 #dfdfdf #000000 "
            "#000000 0 1",
            "#N canvas 0 50 450 250 (subpatch) 0",
            "#X array stoky-help-cycle 1000 float 2",
            "#X coords 0 1 999 -1 360 140 1 0 0",
            "#X restore 20 200 graph",
            window="0 50 600 400")[0]
        self.assertEqual(c.boxes[0].labels, [(200, 93, 244, 108)])
        self.assertEqual(c.boxes[1].rect, (20, 200, 380, 340))
        self.assertEqual(c.boxes[1].labels, [(20, 184, 134, 199)])

    def test_cord_ends(self):
        # A cord runs from 3 pixels right of its outlet's left edge, at the
        # bottom of the box, to 3 right of its inlet's, at the top; ports
        # spread evenly over the width, the last one at the right edge.
        c = self.canvases("#X obj 110 10 t b b b", "#X obj 110 60 metro 100",
                          "#X connect 0 2 1 1", "#X connect 0 1 1 0")[0]
        self.assertEqual(check_layout.cord(c, c.connects[0]), ((159, 30), (173, 60)))
        self.assertEqual(check_layout.cord(c, c.connects[1]), ((136, 30), (113, 60)))


class Faults(Fixture):
    def test_caught(self):
        cases = [
            ("a cord behind a comment",
             ["#X msg 10 10 freq 55", "#X text 10 40 the mean frequency", "#X obj 10 80 stoky~",
              "#X connect 0 0 2 0"], "passes through comment [the mean frequency]"),
            ("a cord behind the box below",
             ["#X obj 20 10 loadbang", "#X msg 20 40 breakpoints 6", "#X msg 20 90 freq 55",
              "#X connect 0 0 2 0"], "passes through msg [breakpoints 6]"),
            ("a cord up through the object it feeds",
             ["#X obj 20 60 stoky~", "#X msg 200 120 breakpoints 1", "#X connect 1 0 0 0"],
             "to obj [stoky~] at 20 60 runs upward"),
            ("a cord up out of the box it leaves, to a box beside it",
             ["#X obj 20 100 t b b", "#X msg 100 100 33", "#X connect 0 1 1 0"],
             "from obj [t b b] at 20 100 to msg [33] at 100 100 runs upward"),
            ("a signal cord across a slider",
             ["#X obj 300 10 *~", "#X obj 100 50 hsl 128 19 0 1 0 1 empty empty empty 0 -10 0 "
              "12 #dfdfdf #000000 #000000 0 1", "#X obj 20 120 *~", "#X connect 0 0 2 0"],
             "passes through gui [hsl]"),
            ("a cord across a slider's label only",
             ["#X msg 20 10 1", "#X obj 40 80 hsl 128 19 0 1 0 1 empty empty volume -30 -10 0 "
              "12 #dfdfdf #000000 #000000 0 1", "#X obj 20 120 print", "#X connect 0 0 2 0"],
             "passes through the label of gui [hsl]"),
            ("a fault in a subpatch's own canvas",
             ["#N canvas 0 50 300 200 inner 0", "#X msg 10 10 freq 55",
              "#X text 10 40 the mean frequency", "#X obj 10 80 stoky~", "#X connect 0 0 2 0",
              "#X restore 10 10 pd inner"], "[pd inner]: the cord"),
            ("a window too large for the screen",
             ["#N canvas 0 50 900 300 big 0", "#X restore 10 10 pd big"],
             "[pd big]: window 900x300 is larger than 800x650"),
            ("a subpatch window opening where its bottom is behind a taskbar",
             ["#N canvas 140 60 700 640 low 0", "#X restore 10 10 pd low"],
             "[pd low]: window at 140 60 reaches x 840, y 756 with its bars"),
            ("a window opening off the right of the screen",
             ["#N canvas 900 40 500 300 wide 0", "#X restore 10 10 pd wide"],
             "[pd wide]: window at 900 40 reaches x 1400"),
            ("a box beyond the window",
             ["#X obj 370 10 stoky~"], "reaches beyond the 400x300 window"),
            ("a canvas line in the window's last pixels: its empty label still scrolls",
             ["#X obj 18 290 cnv 5 300 5 empty empty empty 8 18 0 13 #202020 #000000 0"],
             "reaches beyond the 400x300 window"),
            ("a class whose outlets are not known",
             ["#X obj 10 10 mystery", "#X obj 10 60 print", "#X connect 0 1 1 0"],
             "cannot lay out: obj [mystery] at 10 10: the number of outlets"),
            ("an unescaped semicolon in a comment",
             ["#X text 10 10 first; then the rest"], "cannot lay out: a record that is no Pd"),
        ]
        for what, lines, fault in cases:
            with self.subTest(what):
                faults = self.faults(*lines)
                self.assertTrue(any(fault in f for f in faults), "\n".join(faults) or "no fault")

    def test_tidy_patches_pass(self):
        cases = [
            ("message boxes in a cascade, all into one inlet",
             ["#X msg 20 10 freq 110", "#X msg 32 34 freq 220", "#X msg 44 58 reset",
              "#X text 150 10 comments to the right", "#X obj 20 100 stoky~",
              "#X connect 0 0 4 0", "#X connect 1 0 4 0", "#X connect 2 0 4 0"]),
            ("a volume ramp into the right inlet, from the side and above",
             ["#X obj 20 10 stoky~", "#X obj 100 10 hsl 128 19 0 1 0 1 empty empty empty -2 -10 "
              "0 12 #dfdfdf #000000 #000000 1270 1", "#X obj 100 40 pack 0 50",
              "#X obj 100 66 line~", "#X obj 20 100 *~", "#X obj 20 130 dac~",
              "#X connect 0 0 4 0", "#X connect 1 0 2 0", "#X connect 2 0 3 0",
              "#X connect 3 0 4 1", "#X connect 4 0 5 0", "#X connect 4 0 5 1"]),
            ("a cord along the last pixel of a comment's margin, clear of its text",
             ["#X msg 20 10 redraw", "#X text 6 50 ab", "#X obj 20 100 stoky~",
              "#X connect 0 0 2 0"]),
        ]
        for what, lines in cases:
            with self.subTest(what):
                self.assertEqual(self.faults(*lines), [])


if __name__ == "__main__":
    pdharness.main()

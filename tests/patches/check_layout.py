#!/usr/bin/env python3
"""Checks how a patch reads in Pd's window, from the patch file alone.

  PYTHONPATH=tests/pdharness check_layout.py [--window WxH] PATCH...

Every canvas of a patch (the top one and each subpatch's own) is laid out as
Pd 0.53 draws it at zoom 1 with DejaVu Sans Mono: a rectangle for each box,
comment, GUI object, graph and label, and a segment for each cord, from its
outlet to its inlet. A patch fails when

- two boxes, comments or labels overlap;
- a cord passes through a rectangle other than those of the two boxes it
  connects (or through their labels), or runs upward: then it crosses the
  box it leaves or the box it feeds, or skims past them;
- a canvas window is larger than the limit (--window, 800x650 by default,
  which fits a 1366x768 screen with the menu and title bars);
- a canvas window, where it opens, reaches past the right edge of a
  1366x768 screen or, with its menu and title bars, below y 700, where a
  taskbar begins;
- something lies outside its canvas window, so that the window must scroll.

Text is laid out as Pd does it: the atoms' text, wrapped at 60 characters
(or at the box's own width), a line break after each semicolon, 7 pixels a
character and 15 a line at font size 12, with Pd's margins around it.
"""
import re
import sys

import pdharness

# Pixels per character and per line of DejaVu Sans Mono, as Pd 0.53's GUI
# measures them at zoom 1. Another size can be added once measured.
FONT_METRICS = {8: (5, 10), 10: (6, 13), 12: (7, 15), 13: (8, 17), 14: (8, 17), 16: (10, 19)}
WRAP = 60        # text without a width of its own wraps at 60 characters
IOWIDTH = 7      # width of an inlet or outlet
IOMIDDLE = 3     # a cord starts and ends this far right of its port's left edge
WINDOW = (800, 650)
# The part of a 1366x768 screen that a taskbar leaves free, and what a window
# adds below its canvas: Pd 0.53's menu bar (32 pixels, measured under Xvfb)
# and a window manager's title bar (about 24).
SCREEN = (1366, 700)
FRAME = 56


class LayoutError(Exception):
    """The patch holds something whose size this checker does not know."""


def metrics(size):
    if size not in FONT_METRICS:
        raise LayoutError("font size %s has not been measured" % size)
    return FONT_METRICS[size]


def unescape(atom):
    return pdharness.unescape([atom])


FLOAT = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")


def display_text(atoms):
    """The text Pd shows for a box's atoms: escapes resolved, numbers as Pd
    prints them ("2." as "2"), no space before a comma or a semicolon, a line
    break after a semicolon."""
    text = ""
    for a in atoms:
        if a in ("\\,", "\\;"):
            text = text.rstrip(" ") + a[1] + ("\n" if a == "\\;" else " ")
        elif FLOAT.match(a):
            text += "%g" % float(a) + " "
        else:
            text += unescape(a) + " "
    return text.rstrip(" ")


def wrap(text, limit):
    """The lines of text as Pd breaks them: at the last space within limit + 1
    characters, or after limit characters where there is none."""
    lines = []
    for para in text.split("\n"):
        while len(para) > limit:
            cut = para.rfind(" ", 0, limit + 1)
            if cut < 0:
                lines.append(para[:limit])
                para = para[limit:]
            else:
                lines.append(para[:cut])
                para = para[cut + 1:]
        lines.append(para)
    return lines


def width_spec(atoms):
    """A box's atoms and its own width in characters (", f N" at the end), 0 if none."""
    if len(atoms) >= 3 and atoms[-3] == "," and atoms[-2] == "f":
        return atoms[:-3], int(atoms[-1])
    return atoms, 0


def text_rect(kind, x, y, atoms, width, font):
    """The rectangle of a box's text (obj, msg or comment), without a message's flag."""
    cw, lh = metrics(font)
    lines = wrap(display_text(atoms), width or WRAP)
    cols = width or max(len(line) for line in lines)
    if kind != "text":
        cols = max(cols, 3)   # an object or message box is at least 3 characters wide
    bottom = 3 if kind == "text" else 5
    return (x, y, x + cols * cw + 4, y + len(lines) * lh + bottom)


class Box:
    """A thing on a canvas that "#X connect" counts: its rectangle, the
    rectangles of its labels, its inlets and outlets (None: not known)."""

    def __init__(self, kind, rect, text, ports=(0, 0), atoms=()):
        self.kind, self.rect, self.text = kind, rect, text
        self.atoms = list(atoms)   # as written in the file, escapes kept
        self.labels = []
        self.inlets, self.outlets = ports

    def rects(self):
        return [self.rect] + self.labels

    def __str__(self):
        text = self.text.replace("\n", " ")
        text = text if len(text) <= 30 else text[:27] + "..."
        return "%s [%s] at %d %d" % (self.kind, text, self.rect[0], self.rect[1])


def _count(default):
    return lambda args: len(args) or default


def _more_than_one(one, many):
    return lambda args: one if len(args) <= 1 else many


# Inlets and outlets of the classes the patches use, as their arguments make them.
CLASSES = {
    "stoky~": (1, 1), "loadbang": (0, 1), "metro": (2, 1), "delay": (2, 1), "del": (2, 1),
    "line": (3, 1), "line~": (2, 1), "vline~": (3, 1), "pack": (_count(2), 1),
    "unpack": (1, _count(2)), "t": (1, _count(None)), "trigger": (1, _count(None)),
    "sel": (_more_than_one(2, 1), lambda a: len(a) + 1),
    "select": (_more_than_one(2, 1), lambda a: len(a) + 1),
    "route": (_more_than_one(2, 1), lambda a: len(a) + 1),
    "moses": (2, 2), "spigot": (2, 1), "until": (2, 1), "random": (2, 1),
    "f": (2, 1), "float": (2, 1), "i": (2, 1), "int": (2, 1), "symbol": (2, 1),
    "b": (1, 1), "bang": (1, 1), "makefilename": (1, 1), "mtof": (1, 1), "ftom": (1, 1),
    "print": (1, 0), "s": (lambda a: 1 if a else 2, 0), "send": (lambda a: 1 if a else 2, 0),
    "r": (lambda a: 0 if a else 1, 1), "receive": (lambda a: 0 if a else 1, 1),
    "inlet": (0, 1), "inlet~": (0, 1), "outlet": (1, 0), "outlet~": (1, 0),
    "dac~": (_count(2), 0), "declare": (0, 0), "osc~": (2, 1), "phasor~": (2, 1),
    "noise~": (1, 1), "sig~": (1, 1), "hip~": (2, 1), "lop~": (2, 1), "clip~": (3, 1),
    "snapshot~": (1, 1), "env~": (1, 1), "tabwrite~": (1, 0), "tabread4~": (2, 1),
    "soundfiler": (1, 2), "qlist": (1, 2), "tabread": (1, 1), "tabwrite": (2, 0),
    "clip": (3, 1), "table": (0, 0), "pdcontrol": (1, 1),
    # Pd 0.54's channels in and out of one multichannel cord.
    "snake~": (lambda a: int(a[1]) if a[:1] == ["in"] and len(a) > 1 else 1,
               lambda a: int(a[1]) if a[:1] == ["out"] and len(a) > 1 else 1),
}
for _op in ("+", "-", "*", "/", "mod", "%", "div", "==", "!=", ">", "<", ">=", "<=",
            "max", "min", "+~", "-~", "*~", "/~"):
    CLASSES[_op] = (2, 1)


def object_ports(atoms):
    """(inlets, outlets) of an object box, (None, None) for a class not in the table."""
    if not atoms:
        return (None, None)
    name, args = unescape(atoms[0]), atoms[1:]
    if name in ("array", "text") and args[:1] == ["define"]:
        return (1, 1 if name == "array" else 2)
    if name == "list" and args[:1] in (["prepend"], ["append"]):
        return (2, 1)
    layout = CLASSES.get(name)
    if layout is None:
        return (None, None)
    ports = tuple(v(args) if callable(v) else v for v in layout)
    return (None, None) if None in ports else ports


def _named(atoms, k):
    return len(atoms) > k and atoms[k] not in ("empty", "-")


def _iem(sizes, shape, label_at):
    """An IEM GUI object: its rectangle from the size atoms (indices counting
    the class name as 0) and its label. It keeps its inlet and outlet when it
    has send and receive names; they are only hidden."""
    def make(x, y, atoms, font):
        dims = [int(float(atoms[k])) for k in sizes]
        box = Box("gui", shape(x, y, *dims), atoms[0], (1, 1), atoms)
        if len(atoms) > label_at + 4:
            cw, lh = metrics(int(atoms[label_at + 4]))
            if _named(atoms, label_at):
                text = unescape(atoms[label_at])
                lx, ly = x + int(atoms[label_at + 1]), y + int(atoms[label_at + 2])
            else:
                # Pd still draws an empty label, at the left edge 7 pixels
                # down; it can make a window scroll.
                text, lx, ly = "", x, y + 7
            box.labels.append((lx, ly - lh // 2, lx + len(text) * cw + 2, ly + lh // 2 + 1))
        return box
    return make


# The IEM GUI objects as Pd 0.53 draws them.
IEM = {
    "tgl": _iem([1], lambda x, y, s: (x, y, x + s, y + s), 5),
    "bng": _iem([1], lambda x, y, s: (x, y, x + s, y + s), 7),
    "hsl": _iem([1, 2], lambda x, y, w, h: (x - 3, y, x + w + 2, y + h), 9),
    "vsl": _iem([1, 2], lambda x, y, w, h: (x, y - 2, x + w, y + h + 3), 9),
    "hradio": _iem([1, 4], lambda x, y, s, n: (x, y, x + s * n, y + s), 7),
    "vradio": _iem([1, 4], lambda x, y, s, n: (x, y, x + s, y + s * n), 7),
    "cnv": _iem([2, 3], lambda x, y, w, h: (x, y, x + w, y + h), 6),
}
UNMEASURED_GUIS = ("nbx", "vu", "knob", "hdl", "vdl", "hrd", "vrd", "hslider", "vslider",
                   "toggle", "bang", "my_canvas", "my_numbox")


class Canvas:
    """One canvas window: where and how big, its boxes in "#X connect" order
    and its connections (source, outlet, sink, inlet)."""

    def __init__(self, header, font, parent):
        self.x, self.y, self.width, self.height = (int(v) for v in header[2:6])
        self.name = unescape(header[6]) if parent else ""
        self.font, self.parent = font, parent
        self.boxes, self.connects, self.arrays = [], [], []
        self.coords = None
        self.graph = False   # an array's graph: its window is not a place to lay out

    def title(self):
        return "[pd %s]" % self.name if self.parent else "the top canvas"

    def add_box(self, kind, x, y, atoms):
        font = self.font
        if kind == "text":
            atoms, width = width_spec(atoms)
            self.boxes.append(Box("comment", text_rect("text", x, y, atoms, width, font),
                                  display_text(atoms)))
        elif kind in ("floatatom", "symbolatom"):
            self.boxes.append(self.atom_box(kind, x, y, atoms))
        elif kind == "obj" and atoms and atoms[0] in IEM:
            self.boxes.append(IEM[atoms[0]](x, y, atoms, font))
        elif kind == "obj" and atoms and atoms[0] in UNMEASURED_GUIS:
            raise LayoutError("[%s] has not been measured" % atoms[0])
        elif kind in ("obj", "msg"):
            atoms, width = width_spec(atoms)
            x1, y1, x2, y2 = text_rect(kind, x, y, atoms, width, font)
            if kind == "msg":
                # Inlets and outlets sit on the text's rectangle; the flag
                # on its right is drawn beyond it.
                box = Box("msg", (x1, y1, x2 + (y2 - y1) // 4, y2), display_text(atoms), (1, 1),
                          atoms)
                box.port_width = x2 - x1
            else:
                box = Box("obj", (x1, y1, x2, y2), display_text(atoms), object_ports(atoms),
                          atoms)
            self.boxes.append(box)
        else:
            raise LayoutError("#X %s is not measured" % kind)

    def atom_box(self, kind, x, y, atoms):
        cw, lh = metrics(self.font)
        width = int(atoms[0]) or (5 if kind == "floatatom" else 10)
        label = (atoms[4:5] + ["-"])[0]
        rect = (x, y, x + width * cw + 2, y + lh + 4)
        box = Box(kind, rect, kind, (1, 1), atoms)
        if label != "-":
            w = len(unescape(label)) * cw + 2
            x2, y2 = rect[2], rect[3]
            box.labels.append({"0": (x - w - 3, y, x - 3, y2), "1": (x2 + 3, y, x2 + 3 + w, y2),
                               "2": (x, y - lh - 2, x + w, y - 2)}.get(
                                   atoms[3], (x, y2 + 2, x + w, y2 + lh + 2)))
        return box

    def add_subcanvas(self, sub, x, y, atoms):
        if atoms[:1] == ["graph"]:
            sub.graph = True
            if not sub.coords or len(sub.coords) < 6:
                raise LayoutError("a graph without a size")
            w, h = int(sub.coords[4]), int(sub.coords[5])
            box = Box("graph", (x, y, x + w, y + h), "graph " + " ".join(sub.arrays))
            # The names it shows stand above it, one line each.
            cw, lh = metrics(self.font)
            for k, name in enumerate(reversed(sub.arrays)):
                top = y - (lh + 1) * (k + 1)
                box.labels.append((x, top, x + len(name) * cw + 2, top + lh))
            self.boxes.append(box)
            return
        atoms, width = width_spec(atoms)
        if sub.coords and len(sub.coords) >= 7 and sub.coords[6] != "0":
            rect = (x, y, x + int(sub.coords[4]), y + int(sub.coords[5]))
        else:
            rect = text_rect("obj", x, y, atoms, width, self.font)

        def ports(names):
            return sum(1 for b in sub.boxes if b.kind == "obj" and b.text.split(" ")[0] in names)
        self.boxes.append(Box("obj", rect, display_text(atoms),
                              (ports(("inlet", "inlet~")), ports(("outlet", "outlet~"))),
                              atoms))
        self.boxes[-1].canvas = sub


def read_patch(path):
    """Every canvas of the patch file, the top one first."""
    canvases, stack = [], []
    for r in pdharness.records(path):
        head = r[:2]
        if head == ["#N", "canvas"]:
            c = Canvas(r, int(r[6]) if not stack else stack[0].font, stack[-1] if stack else None)
            stack.append(c)
            canvases.append(c)
        elif not stack:
            continue
        elif head == ["#X", "restore"]:
            sub = stack.pop()
            stack[-1].add_subcanvas(sub, int(r[2]), int(r[3]), r[4:])
        elif head == ["#X", "coords"]:
            stack[-1].coords = r[2:]
        elif head == ["#X", "array"]:
            if not int(r[5]) & 8:   # flag 8 hides the name
                stack[-1].arrays.append(unescape(r[2]))
        elif head == ["#X", "connect"]:
            stack[-1].connects.append(tuple(int(v) for v in r[2:6]))
        elif r[0] == "#X" and r[1] in ("obj", "msg", "text", "floatatom", "symbolatom"):
            stack[-1].add_box(r[1], int(r[2]), int(r[3]), r[4:])
        elif r[0] == "#X" and r[1] in ("listbox", "scalar"):
            raise LayoutError("#X %s is not measured" % r[1])
        elif not r[0].startswith("#"):
            raise LayoutError("a record that is no Pd record (an unescaped ';'?): "
                              + " ".join(r[:6]))
    return canvases


def port_x(box, index, count, what):
    """Where a cord meets the box: IOMIDDLE right of the port's left edge."""
    if count is None:
        if index == 0:
            return box.rect[0] + IOMIDDLE
        raise LayoutError("%s: the number of %ss of its class is not known" % (box, what))
    if index >= count:
        raise LayoutError("%s has no %s %d" % (box, what, index))
    width = getattr(box, "port_width", box.rect[2] - box.rect[0])
    span = width - IOWIDTH
    return box.rect[0] + (span * index // (count - 1) if count > 1 else 0) + IOMIDDLE


def cord(canvas, connect):
    src, outlet, dst, inlet = connect
    a, b = canvas.boxes[src], canvas.boxes[dst]
    return ((port_x(a, outlet, a.outlets, "outlet"), a.rect[3]),
            (port_x(b, inlet, b.inlets, "inlet"), b.rect[1]))


def inside_length(p, q, rect, margin=1.0):
    """Length of the segment pq inside rect shrunk by margin on every side
    (a cord along an edge or grazing a corner does not count)."""
    x1, y1, x2, y2 = rect[0] + margin, rect[1] + margin, rect[2] - margin, rect[3] - margin
    if x1 >= x2 or y1 >= y2:
        return 0.0
    (px, py), (qx, qy) = p, q
    dx, dy = qx - px, qy - py
    t0, t1 = 0.0, 1.0
    for d, lo, hi, v in ((dx, x1, x2, px), (dy, y1, y2, py)):
        if d == 0:
            if not lo < v < hi:
                return 0.0
            continue
        ta, tb = sorted(((lo - v) / d, (hi - v) / d))
        t0, t1 = max(t0, ta), min(t1, tb)
        if t0 >= t1:
            return 0.0
    return (t1 - t0) * (dx * dx + dy * dy) ** 0.5


def overlap(a, b, margin=1):
    """Whether two rectangles share more than a margin's width."""
    return (min(a[2], b[2]) - max(a[0], b[0]) > margin
            and min(a[3], b[3]) - max(a[1], b[1]) > margin)


def canvas_faults(canvas, window=WINDOW):
    where = canvas.title()
    faults = []
    if not canvas.graph:
        if canvas.width > window[0] or canvas.height > window[1]:
            faults.append("%s: window %dx%d is larger than %dx%d"
                          % (where, canvas.width, canvas.height, window[0], window[1]))
        right, bottom = canvas.x + canvas.width, canvas.y + canvas.height + FRAME
        if right > SCREEN[0] or bottom > SCREEN[1]:
            faults.append("%s: window at %d %d reaches x %d, y %d with its bars, beyond %dx%d"
                          % (where, canvas.x, canvas.y, right, bottom, SCREEN[0], SCREEN[1]))
        for box in canvas.boxes:
            for x1, y1, x2, y2 in box.rects():
                if x1 < 0 or y1 < 0 or x2 > canvas.width or y2 > canvas.height:
                    faults.append("%s: %s reaches beyond the %dx%d window"
                                  % (where, box, canvas.width, canvas.height))
                    break
    drawn = [(k, r) for k, box in enumerate(canvas.boxes) for r in box.rects()]
    for n, (k, r) in enumerate(drawn):
        for j, other in drawn[n + 1:]:
            if j != k and overlap(r, other):
                faults.append("%s: %s overlaps %s" % (where, canvas.boxes[k], canvas.boxes[j]))
    for connect in canvas.connects:
        src, _, dst, _ = connect
        p, q = cord(canvas, connect)
        a, b = canvas.boxes[src], canvas.boxes[dst]
        for k, box in enumerate(canvas.boxes):
            if k not in (src, dst) and inside_length(p, q, box.rect) > 0:
                faults.append("%s: the cord from %s to %s passes through %s" % (where, a, b, box))
            elif any(inside_length(p, q, r) > 0 for r in box.labels):
                faults.append("%s: the cord from %s to %s passes through the label of %s"
                              % (where, a, b, box))
        if q[1] < p[1]:
            faults.append("%s: the cord from %s to %s runs upward" % (where, a, b))
    return faults


def patch_faults(path, window=WINDOW):
    try:
        return [f for c in read_patch(path) for f in canvas_faults(c, window)]
    except LayoutError as e:
        return ["cannot lay out: %s" % e]


def main(argv):
    window = WINDOW
    if len(argv) > 2 and argv[1] == "--window":
        window = tuple(int(v) for v in argv[2].split("x"))
        argv = argv[2:]
    failed = False
    for path in argv[1:]:
        for fault in patch_faults(path, window):
            print("%s: %s" % (path, fault))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

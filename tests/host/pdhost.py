"""Runs small patches in batch Pd with the stoky~ plug-in, and the same
message sequences through the reference renderer stoky_ref.

A run is described by events (block, receiver, message): a message sent to
a receiver right before the given block is computed. Block 0 is sent at
load, before the first block; block k >= 1 from [bang~], which lands
between blocks k-1 and k. The stoky~ object number k listens on "s<k>";
its outlet is recorded from the first block on into the array "rec<k>".
"""

import array
import os
import resource
import struct
import subprocess
import tempfile
import unittest

PD = os.environ.get("STOKY_PD", "pd")
PLUGIN = os.environ.get("STOKY_PLUGIN", "")
REF = os.environ.get("STOKY_REF", "")
VERSION = os.environ.get("STOKY_VERSION", "")

TOP_BLOCK = 64

# Every patch, recording and script of this process, removed at exit.
_SCRATCH = tempfile.TemporaryDirectory(prefix="stoky-host-")


def obj(k):
    """Receiver of stoky~ object k."""
    return "s%d" % k


def _escape(text):
    return text.replace(",", " \\,").replace(";", " \\;").replace("$", "\\$")


class _Canvas:
    """Objects and connections of one Pd canvas, in creation order."""

    def __init__(self):
        self.lines = []
        self.count = 0

    def add(self, kind, text):
        self.lines.append("#X %s %d %d %s;" % (kind, 10, 10 + 20 * self.count, text))
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self.add("obj", text)

    def msg(self, text):
        return self.add("msg", text)

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def chain(self, *texts):
        """Objects connected outlet 0 to inlet 0, one after the other."""
        ids = [self.obj(t) for t in texts]
        for a, b in zip(ids, ids[1:]):
            self.connect(a, 0, b, 0)
        return ids


def _sends(events):
    return " ".join("\\; %s %s" % (r, _escape(m)) for r, m in events)


class Run:
    """One batch Pd process and what it left behind."""

    def __init__(self, console, workdir):
        self.console = console
        self.workdir = workdir

    def wav(self, name):
        """Channels of a file written into the run's directory."""
        return read_wav(os.path.join(self.workdir, name))


def write(name, *arrays):
    """Receiver and message that write arrays into the run's directory."""
    return ("wr", "write -bytes 4 {dir}/%s %s" % (name, " ".join(arrays)))


def run_pd(events, objects=1, blocks=16, arrays=None, sub_block=None, extra=(), flags=(),
           address_space=None, timeout=20):
    """Runs a patch with `objects` stoky~ objects for `blocks` top-level blocks.

    events: (block, receiver, message) in sending order; "{dir}" in a
        message stands for the run's directory (see write()).
    arrays: {name: frames} of extra arrays to define.
    sub_block: put the objects and their recorders in a subpatch with this
        [block~] size.
    extra: chains of object texts added at the end of the patch.
    address_space: limit of Pd's virtual memory in bytes.
    The recordings are written after the last block as "rec.wav", one
    channel per object.
    """
    workdir = tempfile.mkdtemp(prefix="pd-", dir=_SCRATCH.name)
    frames = blocks * TOP_BLOCK
    # A subpatch of large blocks computes only every few top-level blocks.
    end = blocks if sub_block is None else blocks + max(1, 2 * sub_block // TOP_BLOCK)
    timeline = {}
    for block, receiver, message in events:
        timeline.setdefault(block, []).append((receiver, message.replace("{dir}", workdir)))
    if timeline and max(timeline) > end:
        raise ValueError("event after the end of the run")
    recorders = ["rec%d" % k for k in range(objects)]
    receiver, message = write("rec.wav", *recorders)
    timeline.setdefault(end, []).append((receiver, message.replace("{dir}", workdir)))
    timeline[end].append(("pd", "quit"))

    top = _Canvas()
    inner = _Canvas() if sub_block else top
    for k in range(objects):
        inner.obj("stoky~")
    for k in range(objects):
        r = inner.obj("r %s" % obj(k))
        w = inner.obj("tabwrite~ rec%d" % k)
        rb = inner.obj("r rec%d-start" % k)
        inner.connect(r, 0, k, 0)
        inner.connect(k, 0, w, 0)
        inner.connect(rb, 0, w, 0)
    if sub_block:
        inner.obj("block~ %d" % sub_block)
        top.lines.append("#N canvas 0 0 400 400 sub 0;")
        top.lines.extend(inner.lines)
        top.lines.append("#X restore 300 10 pd sub;")
        top.count += 1
    for k in range(objects):
        top.obj("array define rec%d %d" % (k, frames))
    for name, size in (arrays or {}).items():
        top.obj("array define %s %d" % (name, size))
    top.chain("r wr", "soundfiler")

    start = [("pd", "dsp 1")] + [("rec%d-start" % k, "bang") for k in range(objects)]
    lb = top.obj("loadbang")
    m0 = top.msg(_sends(start + timeline.pop(0, [])))
    top.connect(lb, 0, m0, 0)
    ticks = sorted(timeline)
    b, f, plus, sel = top.obj("bang~"), top.obj("f 1"), top.obj("+ 1"), top.obj(
        "sel " + " ".join(str(t) for t in ticks))
    top.connect(b, 0, f, 0)
    top.connect(f, 0, plus, 0)
    top.connect(plus, 0, f, 1)
    top.connect(f, 0, sel, 0)
    for i, t in enumerate(ticks):
        m = top.msg(_sends(timeline[t]))
        top.connect(sel, i, m, 0)
    for texts in extra:
        top.chain(*texts)

    patch = os.path.join(workdir, "run.pd")
    with open(patch, "w") as fh:
        fh.write("#N canvas 0 0 800 800 12;\n" + "\n".join(top.lines) + "\n")
    cmd = [PD, "-nrt", "-nogui", "-nosound", "-batch", "-stderr", "-noprefs", "-nostdpath",
           "-path", os.path.dirname(PLUGIN)] + list(flags) + ["-open", patch]
    limit = None
    if address_space is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, preexec_fn=limit)
    if proc.returncode != 0:
        raise RuntimeError("pd exited with %d:\n%s" % (proc.returncode, proc.stderr))
    # [soundfiler] reports the peak of every float file it writes.
    console = [line for line in proc.stderr.splitlines()
               if not (line.startswith(workdir + "/") and ": biggest amplitude = " in line)]
    return Run(console, workdir)


def read_wav(path):
    """Channels of a float WAV file that [soundfiler] wrote, as float arrays."""
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    pos, channels, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if bits != 32 or fmt not in (3, 0xFFFE):
                raise ValueError("%s: not 32-bit float (format %d, %d bits)" % (path, fmt, bits))
        elif tag == b"data":
            samples = array.array("f", body[:size - size % 4])
        pos += 8 + size + (size & 1)
    if channels is None or samples is None:
        raise ValueError("%s: no fmt or data chunk" % path)
    return [samples[c::channels] for c in range(channels)]


class Reference:
    """What the engine itself renders for a script."""

    def __init__(self, samples, cycles):
        self.samples = samples
        self.cycles = cycles


def run_reference(events, objects=1, blocks=16, block=TOP_BLOCK, sr=None, order=None):
    """Renders (block, object, message) events through stoky_ref.

    Returns per-object sample arrays and the snapshots that "cycle F"
    messages asked for, as (object, wavelength, samples) in order.
    """
    workdir = tempfile.mkdtemp(prefix="ref-", dir=_SCRATCH.name)
    script = os.path.join(workdir, "script.txt")
    out = os.path.join(workdir, "out.raw")
    with open(script, "w") as fh:
        for b, k, message in events:
            fh.write("%d %d %s\n" % (b, k, message))
    cmd = [REF, "--objects", str(objects), "--blocks", str(blocks), "--block", str(block)]
    if sr is not None:
        cmd += ["--sr", str(sr)]
    if order is not None:
        cmd += ["--order", ",".join(str(k) for k in order)]
    proc = subprocess.run(cmd + [script, out], capture_output=True, text=True, timeout=20)
    if proc.returncode != 0:
        raise RuntimeError("stoky_ref failed:\n%s" % proc.stderr)
    samples = array.array("f")
    with open(out, "rb") as fh:
        samples.frombytes(fh.read())
    n = blocks * block
    cycles = []
    for line in proc.stdout.splitlines():
        fields = line.split()
        if fields[0] == "cycle":
            values = array.array("f", [float.fromhex(v) for v in fields[4:]])
            cycles.append((int(fields[1]), float.fromhex(fields[2]), values))
    return Reference([samples[k * n:(k + 1) * n] for k in range(objects)], cycles)


def to_pd(events):
    """Host events for (block, object, message) engine events."""
    return [(b, obj(k), m) for b, k, m in events]


class HostTestCase(unittest.TestCase):
    """Assertions on exact float sequences."""

    def assertSamplesEqual(self, got, want, what="samples"):
        got_b, want_b = array.array("f", got).tobytes(), array.array("f", want).tobytes()
        if got_b == want_b:
            return
        if len(got) != len(want):
            self.fail("%s: %d samples, expected %d" % (what, len(got), len(want)))
        first = next(i for i in range(len(got)) if got_b[4 * i:4 * i + 4] != want_b[4 * i:4 * i + 4])
        self.fail("%s differ first at sample %d of %d: %r, expected %r"
                  % (what, first, len(got), got[first], want[first]))

    def assertSamplesDiffer(self, got, want, what="samples"):
        self.assertNotEqual(array.array("f", got).tobytes(), array.array("f", want).tobytes(),
                            "%s unexpectedly equal" % what)


def main():
    if not (PLUGIN and REF):
        raise SystemExit("STOKY_PLUGIN and STOKY_REF must name the plug-in and stoky_ref")
    unittest.main(verbosity=2)

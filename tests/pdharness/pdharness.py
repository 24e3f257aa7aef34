"""Runs the stoky~ plug-in in a real Pd, for every Python test suite and for
the host benchmark.

What is under test comes from the environment (CTest sets it, see
pdharness.cmake), with defaults for a run by hand:

  STOKY_PD            the Pd binary ("pd")
  STOKY_PD_PREFIX     a command put before it, split like a shell does
                      (e.g. "wine" or "qemu-aarch64 -L /srv/arm64"; none)
  STOKY_PLUGIN        the plug-in file built for that Pd
  STOKY_PLUGIN_NAME   the file name that Pd looks for ("stoky~.pd_linux")
  STOKY_REF           the reference renderer stoky_ref
  STOKY_VERSION       the project's version (read from CMakeLists.txt)
  STOKY_DESCRIPTION   the project's description, the object list of the packages
  STOKY_DEKEN_PLATFORMS  the plug-in's platforms as deken names them, separated
                      by commas (e.g. "Linux-amd64-32")
  STOKY_PLATFORM      a name for the platform of that Pd, in the reasons of skips
  STOKY_PD_UNDER      what runs that Pd, where it is not this system's own
                      ("qemu-user", "wine"), for skip_under()
  STOKY_SKIPPED       a file that receives what the suite skipped, and why

It writes patches (boxes and connections by handle, never by a counted
index), runs them in batch Pd, reads the recordings they leave, and holds
the console lines the suites look for (Line).

A score is a run described by events (block, receiver, message): a message
sent to a receiver right before the given block is computed. Block 0 is
sent at load, before the first block; block k >= 1 from [bang~], which
lands between blocks k-1 and k. The stoky~ object number k listens on
obj(k); its outlet is recorded from the first block on into the array
"rec<k>".
"""

import array
import json
import math
import os
import re
import resource
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))


def _project(pattern):
    """What the pattern captures in project() of the top CMakeLists.txt."""
    try:
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as fh:
            found = re.search(r"^project\(\s*\S+\s[^)]*?" + pattern, fh.read(), re.M)
    except OSError:
        found = None
    return found.group(1) if found else ""


PD = os.environ.get("STOKY_PD") or "pd"
PD_PREFIX = shlex.split(os.environ.get("STOKY_PD_PREFIX", ""))
PLUGIN = os.path.abspath(os.environ["STOKY_PLUGIN"]) if os.environ.get("STOKY_PLUGIN") else ""
PLUGIN_NAME = os.environ.get("STOKY_PLUGIN_NAME") or "stoky~.pd_linux"
REF = os.environ.get("STOKY_REF", "")
VERSION = os.environ.get("STOKY_VERSION") or _project(r"\bVERSION\s+([0-9.]+)")
# The project's home address, where its issue tracker lies.
HOMEPAGE = _project(r"\bHOMEPAGE_URL\s+\"([^\"]+)\"")
DESCRIPTION = os.environ.get("STOKY_DESCRIPTION") or _project(r"\bDESCRIPTION\s+\"([^\"]+)\"")
DEKEN_PLATFORMS = [p for p in os.environ.get("STOKY_DEKEN_PLATFORMS", "").split(",") if p]
PLATFORM = os.environ.get("STOKY_PLATFORM") or "native"
PD_UNDER = os.environ.get("STOKY_PD_UNDER", "")

SR = 44100
TOP_BLOCK = 64

# Exit status of a suite that skipped something: CTest shows the test as
# skipped (SKIP_RETURN_CODE), not as passed.
SKIPPED = 77

# Batch Pd, no audio device, no GUI, the console on stderr, no saved settings.
FLAGS = ["-nrt", "-nogui", "-nosound", "-batch", "-stderr", "-noprefs"]

# Every patch, recording and script of this process, removed at exit.
_scratch = []


def scratch(prefix):
    """A new directory below the process's scratch directory."""
    if not _scratch:
        _scratch.append(tempfile.TemporaryDirectory(prefix="stoky-tests-"))
    return tempfile.mkdtemp(prefix=prefix, dir=_scratch[0].name)


# ---------------------------------------------------------------------------
# The console


def float_text(x):
    """The single-precision x as the object prints it: the shortest decimal
    that reads back as the same float, "nan", "inf" or "-inf"."""
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "-inf" if x < 0 else "inf"
    f = struct.unpack("<f", struct.pack("<f", x))[0]
    for digits in range(1, 10):
        text = "%.*g" % (digits, f)
        if struct.unpack("<f", struct.pack("<f", float(text)))[0] == f:
            if "e" in text and digits <= int(text.split("e")[1]) < 9:
                text = "%.*g" % (int(text.split("e")[1]) + 1, f)
            return text
    return "%.9g" % f


class Line:
    """Every console line that a suite looks for: a text, a pattern, or a
    function of the values in it giving one. Suites name them from here.

    The object's errors are Pd's errors, which Pd prints with "error: " in
    front; its notices are lines of the normal level (see run() for how Pd
    0.53 marks those of an object)."""

    ERROR = "error: "
    UNIMPLEMENTED = ERROR + ("stoky~: unimplemented interpolation, defaulting to linear: send "
                             "cubic for curves")
    TOO_FEW = ("stoky~: cannot resize to less than 1, resizing to 1: breakpoints takes 1 to "
               "100000")
    TOO_MANY = ("stoky~: cannot resize to more than 100000, resizing to 100000: breakpoints "
                "takes 1 to 100000")
    MISSING_NAME = ERROR + ("stoky~: missing buffer name: nothing changes; send table with the "
                            "name of an array")
    NOTHING_BOUND = ERROR + ("stoky~: buffer not valid: no array is bound, nothing is drawn; "
                             "send table with the name of an array")
    OUT_OF_MEMORY = ERROR + ("stoky~: out of memory: the message is not taken, or only in part, "
                             "and the object plays on; try fewer breakpoints or a smaller array")

    @staticmethod
    def invalid_name(number):
        """"table" with a number: the number, or the text it prints as."""
        text = number if isinstance(number, str) else float_text(number)
        return Line.ERROR + ("stoky~: invalid buffer name: %s is a number, the binding stays; "
                             "send table with the name of an array" % text)

    @staticmethod
    def no_such_array(name):
        """"table" with a name that no array has: nothing is bound."""
        return Line.ERROR + ("stoky~: buffer not valid: there is no array %s, so none is bound; "
                             "make the array, then send table again" % name)

    @staticmethod
    def array_gone(name):
        """"redraw" while no array has the bound name."""
        return Line.ERROR + ("stoky~: buffer not valid: there is no array %s now, nothing is "
                             "drawn; make it again, or send table with another name" % name)

    @staticmethod
    def invalid_frequency(value, kept=300):
        """A frequency that gives no wavelength, refused; `kept` stays (the
        one in force, or the default an object starts with)."""
        return Line.ERROR + ("stoky~: invalid frequency %s, ignored: the frequency stays %s Hz; "
                             "use one above 0" % (float_text(value), float_text(kept)))

    @staticmethod
    def unstable_walk(product):
        """h_step * h_pull out of [0, 2]: a number, or the text it prints as."""
        text = product if isinstance(product, str) else float_text(product)
        remedy = ("lower h_step or h_pull" if float(text) > 2
                  else "make h_step and h_pull 0 or more")
        return ("stoky~: h_step * h_pull is %s, outside 0 to 2: durations swing further from "
                "their centres every cycle; %s, then reset" % (text, remedy))

    @staticmethod
    def too_high(frequency, breakpoints, sr=SR):
        """freq above the highest pitch of the ring, sr / (2 * breakpoints):
        the frequency a number, or the text it prints as."""
        asked = frequency if isinstance(frequency, str) else float_text(frequency)
        highest = float_text(struct.unpack("<f", struct.pack("<f", sr))[0]
                             / struct.unpack("<f", struct.pack("<f", 2.0 * breakpoints))[0])
        return ("stoky~: freq %s is above the highest pitch of %d breakpoints, %s Hz: every "
                "duration stays at 2 samples; send fewer breakpoints or a lower freq"
                % (asked, breakpoints, highest))

    @staticmethod
    def invalid_count(value):
        """A breakpoints argument below 1, left out."""
        return Line.ERROR + ("stoky~: invalid number of breakpoints %s, ignored: it starts with "
                             "8; use 1 to 100000" % float_text(value))

    @staticmethod
    def ignored_argument(position):
        """A creation argument left out, counted from 1."""
        return Line.ERROR + ("stoky~: creation argument %d ignored: stoky~ takes the flags "
                             "-ch, -h_dist, -v_dist and -seed, then a frequency and a number "
                             "of breakpoints" % position)

    DISTRIBUTIONS = ("gauss", "cauchy", "logistic", "hypcos", "laplace", "arcsine", "uniform")

    @staticmethod
    def unknown_distribution(selector, name, kept="gauss"):
        """h_dist, v_dist or their flag with a word or number that names no
        distribution: `kept` stays."""
        return Line.ERROR + ("stoky~: %s %s unknown, %s kept: the choices are %s"
                             % (selector, name, kept, ", ".join(Line.DISTRIBUTIONS)))

    @staticmethod
    def missing_distribution(selector, kept="gauss"):
        """h_dist, v_dist or their flag without its one name."""
        return Line.ERROR + ("stoky~: %s needs one name, %s kept: the choices are %s"
                             % (selector, kept, ", ".join(Line.DISTRIBUTIONS)))

    SEED_NEEDS_A_NUMBER = ERROR + ("stoky~: seed needs a number, or nothing for the shared "
                                   "stream: unchanged")
    SEED_FLAG_NEEDS_A_NUMBER = ERROR + ("stoky~: -seed needs a number, ignored: the object draws "
                                        "from the shared stream; write -seed and a number, as "
                                        "-seed 7")

    CHANNELS_MISSING = ERROR + ("stoky~: -ch needs a number, ignored: it plays one channel; write "
                                "-ch and a number of channels, 1 to 64")

    @staticmethod
    def invalid_channels(value):
        """A "-ch" count below 1, left out."""
        return Line.ERROR + ("stoky~: invalid number of channels %s, ignored: it plays one "
                             "channel; use -ch 1 to 64" % float_text(value))

    @staticmethod
    def too_many_channels(value):
        """A "-ch" count above 64, made 64."""
        return "stoky~: -ch %s is more than 64 channels, making 64" % float_text(value)

    @staticmethod
    def needs_multichannel(channels):
        """"-ch N" for more than one channel in a Pd without multichannel
        signals."""
        return ("stoky~: -ch %d needs Pd 0.54 or later for multichannel signals: playing one "
                "channel" % channels)

    @staticmethod
    def no_voice(voice, voices):
        """"redraw K" for a voice the object does not have: K a number, or
        the text it prints as."""
        asked = voice if isinstance(voice, str) else float_text(voice)
        return Line.ERROR + ("stoky~: redraw %s: no such voice, nothing is drawn; the voices "
                             "are 1 to %d" % (asked, voices))

    @staticmethod
    def unhandled(args, selector):
        """A message that no method takes, in the words flext has for it."""
        return Line.ERROR + ("stoky~: message unhandled - inlet:0 args:%d symbol:%s: ignored; "
                             "the reference in the help lists what each message takes"
                             % (args, selector))

    @staticmethod
    def of_stoky(line):
        """Whether a console line is one of the object's, error or not."""
        return line.startswith("stoky~") or line.startswith(Line.ERROR + "stoky~")

    # Posted once when the plug-in is loaded.
    BANNER = [
        re.compile(r""),
        re.compile(r"-- stoky~ v%s by .+ --" % re.escape(VERSION)),
        "stoky~: please report bugs at %s/issues" % HOMEPAGE,
    ]

    @staticmethod
    def printed(name, what="bang"):
        """What the chain printer(name) prints when `name` gets `what`."""
        return "%s: %s" % (name, what)

    # Pd's own lines.
    SOUNDFILER_PEAK = re.compile(r".+: biggest amplitude = \S+")
    # Pd for Windows marks every start in the registry and says so when it
    # finds the mark of a start that has not finished: another Pd starting
    # at the same moment, as the tests run them side by side.
    STARTS_AT_ONCE = (
        "skipping loading preferences... Pd seems to have crashed on startup",
        "(re-save preferences to reinstate them)")
    # When DSP starts with a signal cord into a message inlet.
    SIGNAL_INTO_MESSAGE_INLET = re.compile(
        r"(error: )?audio signal outlet connected to nonsignal inlet \(ignored\)")
    COULD_NOT_CREATE = re.compile(r".*couldn't create.*")
    # What wine itself prints beside the Windows Pd's console: its debug
    # channels ("0024:err:module:..."), its loader and its server.
    WRAPPER = re.compile(r"[0-9a-f]{4}:(err|warn|fixme|trace):.*|wine: .*|wine client error.*"
                         r"|wineserver: .*")

    @staticmethod
    def loaded(path=None):
        """The line of "-verbose" that tells where the plug-in was loaded
        from: from the path, or from any folder."""
        where = re.escape(path) if path else r".*/%s" % re.escape(PLUGIN_NAME)
        return re.compile(r"(.* )?tried %s and succeeded" % where)


def matches(line, want):
    """Whether a console line is the text `want`, or matches it whole."""
    return line == want if isinstance(want, str) else want.fullmatch(line) is not None


def banner_at(console, k):
    """Whether the banner stands at line k."""
    return len(console) >= k + len(Line.BANNER) and all(
        matches(line, want) for line, want in zip(console[k:], Line.BANNER))


def without_banner(console):
    """The console without its one banner; None if there is none."""
    starts = [k for k in range(len(console)) if banner_at(console, k)]
    if len(starts) != 1:
        return None
    k = starts[0]
    return console[:k] + console[k + len(Line.BANNER):]


# ---------------------------------------------------------------------------
# Patches


def escape(text):
    """A box's text as typed, in the form of a patch file."""
    return text.replace("$", "\\$").replace(",", " \\,").replace(";", " \\;").strip()


def unescape(atoms):
    """A box's text as typed, from its atoms in a patch file."""
    return " ".join(a.replace("\\,", ",").replace("\\;", ";").replace("\\$", "$")
                    for a in atoms)


def atoms_of(record):
    """The atoms of one record as Pd splits them: at white space, and around
    an unescaped comma or semicolon, which is an atom of its own (", f 30"
    closes a box that has a width); escapes are kept as the file has them."""
    out, cur, k = [], "", 0
    while k < len(record):
        c = record[k]
        if c == "\\" and k + 1 < len(record):
            cur += record[k:k + 2]
            k += 2
            continue
        if c.isspace() or c in ",;":
            if cur:
                out.append(cur)
            cur = ""
            if c in ",;":
                out.append(c)
        else:
            cur += c
        k += 1
    if cur:
        out.append(cur)
    return out


def records(path):
    """A patch file as its records, each a list of atoms as the file has
    them ("#X", "obj", "10", "10", "stoky~"), split at unescaped ";"."""
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    return [atoms_of(r) for r in re.split(r"(?<!\\);", text) if r.strip()]


class Box:
    """A box of a Patch, the handle that connections name."""

    def __init__(self, patch, index):
        self.patch = patch
        self.index = index


class Patch:
    """The boxes and connections of one canvas, written as a file or sent as
    dynamic-patching messages. Boxes are placed down a column unless a
    position is given.

    first: the boxes the canvas already holds, when its boxes are made by
    messages into a canvas that is not empty."""

    def __init__(self, name=None, size=(800, 800), font=12, first=0):
        self.name = name
        self.size = size
        self.font = font
        self.first = first
        self.records = []     # (kind, x, y, text) or (Patch, x, y)
        self.connections = []

    def _add(self, record):
        self.records.append(record)
        return Box(self, self.first + len(self.records) - 1)

    def _at(self, x, y):
        return (10 if x is None else x, 10 + 20 * len(self.records) if y is None else y)

    def obj(self, text, x=None, y=None):
        return self._add(("obj",) + self._at(x, y) + (text,))

    def msg(self, text, x=None, y=None):
        """A message box; text as typed, "; receiver message" included."""
        return self._add(("msg",) + self._at(x, y) + (text,))

    def subpatch(self, name, x=300, y=10, size=(400, 400)):
        """A [pd name] box; returns its canvas, whose box in this one is
        its attribute `box`."""
        inner = Patch(name, size, self.font)
        inner.box = self._add((inner, x, y))
        return inner

    def connect(self, source, sink, outlet=0, inlet=0):
        if source.patch is not self or sink.patch is not self:
            raise ValueError("connection between boxes of another canvas")
        self.connections.append((source.index, outlet, sink.index, inlet))

    def chain(self, *texts):
        """Objects connected outlet 0 to inlet 0, one after the other."""
        boxes = [self.obj(t) for t in texts]
        for a, b in zip(boxes, boxes[1:]):
            self.connect(a, b)
        return boxes

    def __len__(self):
        return self.first + len(self.records)

    def lines(self, top=True):
        width, height = self.size
        if top:
            out = ["#N canvas 0 50 %d %d %d;" % (width, height, self.font)]
        else:
            out = ["#N canvas 0 50 %d %d %s 0;" % (width, height, self.name)]
        for record in self.records:
            if isinstance(record[0], Patch):
                inner, x, y = record
                out += inner.lines(top=False)
                out.append("#X restore %d %d pd %s;" % (x, y, inner.name))
            else:
                kind, x, y, text = record
                out.append("#X %s %d %d %s;" % (kind, x, y, escape(text)))
        out += ["#X connect %d %d %d %d;" % c for c in self.connections]
        return out

    def write(self, path):
        with open(path, "w", encoding="utf-8") as fh:
            fh.write("\n".join(self.lines()) + "\n")
        return path

    def messages(self):
        """The messages that make the same boxes and connections in a canvas
        that holds `first` boxes (objects and message boxes only)."""
        out = []
        for record in self.records:
            if isinstance(record[0], Patch):
                raise ValueError("a subpatch cannot be made by these messages")
            kind, x, y, text = record
            out.append("%s %d %d %s" % (kind, x, y, text))
        out += ["connect %d %d %d %d" % c for c in self.connections]
        return out


def quit_after(ms, patch=None, at_load=None, write=None):
    """A patch (or more boxes in one) that turns DSP on at load, sending the
    message at_load too ("receiver message"), and quits after ms of Pd's
    time, right after sending [soundfiler] the message write, if any."""
    patch = Patch() if patch is None else patch
    load = patch.obj("loadbang")
    patch.connect(load, patch.msg("; pd dsp 1" + ("; " + at_load if at_load else "")))
    delay = patch.obj("delay %g" % ms)
    patch.connect(load, delay)
    end = patch.msg("; pd quit")
    if write:
        # [t b b] fires right to left: the files first, then the quit.
        then = patch.obj("t b b")
        patch.connect(delay, then)
        files = patch.msg(write)
        patch.connect(then, files, outlet=1)
        patch.connect(files, patch.obj("soundfiler"))
        patch.connect(then, end)
    else:
        patch.connect(delay, end)
    return patch


# ---------------------------------------------------------------------------
# Running Pd


class Run:
    """One Pd process and what it left behind: its exit status, its console
    (Pd's lines), everything it and its wrapper printed (output), and the
    command line."""

    def __init__(self, returncode, console, workdir, output=None, cmd=()):
        self.returncode = returncode
        self.console = console
        self.workdir = workdir
        self.output = console if output is None else output
        self.cmd = list(cmd)

    def report(self):
        """The exit status, the command and every line printed, for a
        failure's message."""
        status = "%d" % self.returncode
        if self.returncode < 0:
            status += " (signal %d)" % -self.returncode
        elif self.returncode > 255:
            status += " (0x%08x)" % self.returncode
        printed = "\n".join("  " + line for line in self.output) if self.output else "  (nothing)"
        return "pd exited with %s: %s\nin %s, it and its wrapper printed:\n%s" % (
            status, shlex.join(self.cmd), self.workdir, printed)

    def wav(self, name):
        """Channels of a file written into the run's directory."""
        return read_wav(os.path.join(self.workdir, name))

    @property
    def after_banner(self):
        """The console after the banner, which must open it."""
        if not banner_at(self.console, 0):
            raise AssertionError("the console does not open with the banner:\n"
                                 + "\n".join(self.console[:8]))
        return self.console[len(Line.BANNER):]


# Pd 0.53 prints a line of the normal level that an object posts against
# itself as "verbose(2): ...", Pd 0.55 as it is.
_NORMAL_LEVEL = "verbose(2): "


def normal_level(line):
    """A console line as Pd 0.55 prints it."""
    return line[len(_NORMAL_LEVEL):] if line.startswith(_NORMAL_LEVEL) else line


def command(patches=(), flags=(), path=None, std_path=False, wrapper=(), pd=None):
    """The command line of a batch Pd that opens the patches.

    path: folders to search, the plug-in's by default; std_path: search
    Pd's standard folders too; wrapper: a command run under the platform's
    prefix with Pd and its arguments (valgrind, gdb); pd: another Pd of this
    machine, run without the prefix (e.g. the reference a platform's Pd is
    compared with)."""
    if path is None:
        path = [os.path.dirname(PLUGIN)] if PLUGIN else []
    start = PD_PREFIX + list(wrapper) + [PD] if pd is None else list(wrapper) + [pd]
    cmd = start + FLAGS + ([] if std_path else ["-nostdpath"])
    for folder in path:
        cmd += ["-path", folder]
    cmd += list(flags)
    for patch in patches:
        cmd += ["-open", patch]
    return cmd


def run(patches, workdir=None, flags=(), path=None, std_path=False, wrapper=(), home=None,
        timeout=60, address_space=None, check=True, pd=None):
    """Runs batch Pd on the patches in workdir (a new one by default) and
    returns the Run, console lines of stdout and stderr as they came, but for
    [soundfiler]'s report of every float file it writes, Pd for Windows'
    notice of another Pd starting at the same time and wine's own lines
    (all of them are in the Run's output), and each line of the normal level
    as Pd 0.55 prints it (normal_level).

    home: HOME for Pd; address_space: limit of Pd's virtual memory in bytes;
    check: raise if Pd exits with another status than 0; pd: see command()."""
    workdir = workdir or scratch("pd-")
    env = None if home is None else dict(os.environ, HOME=home)
    limit = None
    if address_space is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    cmd = command(patches, flags, path, std_path, wrapper, pd)
    # The output goes to a file, not a pipe, and the run ends when Pd does:
    # processes that Pd's wrapper starts and leaves running (wine's services,
    # started by the first program of a wine session) keep its output open.
    with tempfile.TemporaryFile() as printed:
        proc = subprocess.Popen(cmd, cwd=workdir, env=env, stdout=printed,
                                stderr=subprocess.STDOUT, preexec_fn=limit)
        try:
            returncode = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            returncode = None
        printed.seek(0)
        output = printed.read().decode("utf-8", "replace").splitlines()
    if returncode is None:
        raise RuntimeError(Run(-9, [], workdir, output, cmd).report().replace(
            "exited with -9 (signal 9)", "stopped after %g s" % timeout))
    console = [normal_level(line) for line in output
               if not matches(line, Line.SOUNDFILER_PEAK) and line not in Line.STARTS_AT_ONCE
               and not matches(line, Line.WRAPPER)]
    result = Run(returncode, console, workdir, output, cmd)
    if check and returncode != 0:
        raise RuntimeError(result.report())
    return result


_version = []


def pd_version():
    """(major, minor) of the Pd under test, from "pd -version"; (0, 0) if it
    does not say."""
    if not _version:
        try:
            proc = subprocess.run(PD_PREFIX + [PD, "-version"], capture_output=True, text=True,
                                  timeout=60)
            found = re.search(r"Pd-(\d+)\.(\d+)", proc.stdout + proc.stderr)
        except (OSError, subprocess.TimeoutExpired):
            found = None
        _version.append((int(found.group(1)), int(found.group(2))) if found else (0, 0))
    return _version[0]


def multichannel():
    """Whether the Pd under test has multichannel signals (0.54 and later):
    there [stoky~ -ch N] has N channels, elsewhere one."""
    return pd_version() >= (0, 54)


# Pd's own classes of multichannel signals, which Pd 0.53 does not have.
MULTICHANNEL_CLASSES = ("snake~",)


def needs_multichannel(path):
    """Whether a patch file makes one of Pd's multichannel classes, and so
    opens whole only in a Pd with multichannel signals."""
    return any(len(r) > 4 and r[:2] == ["#X", "obj"] and r[4] in MULTICHANNEL_CLASSES
               for r in records(path))


def boxes_not_created(console):
    """The texts of the boxes that Pd reports it could not create: Pd prints
    the text, then "... couldn't create" on a line of its own (each with a
    prefix of its level where it has one)."""
    prefix = re.compile(r"^(verbose\(\d+\): |error: )")
    texts = []
    for k, line in enumerate(console):
        if matches(line, Line.COULD_NOT_CREATE):
            text = prefix.sub("", line).split("... couldn't create")[0].strip()
            texts.append(text or (prefix.sub("", console[k - 1]).strip() if k else ""))
    return texts


# ---------------------------------------------------------------------------
# The demo

DEMO = os.path.join(SOURCE, "demo")
DEMO_FILES = ("stoky-demo.wav", "stoky-demo-cycle.wav")


def render_demo(demo_dir, plugin_dir, pd=None, timeout=120):
    """Renders the demo patch of demo_dir at 44.1 kHz with the plug-in of
    plugin_dir; it writes DEMO_FILES into demo_dir/../out/. Returns the Run
    and what went wrong: each console line that is an error, or stoky~'s
    own but for its banner, and each file not written."""
    out = os.path.join(demo_dir, "..", "out")
    os.makedirs(out, exist_ok=True)
    for name in DEMO_FILES:
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    run_ = run([os.path.join(demo_dir, "stoky-demo.pd")], demo_dir, flags=["-r", str(SR)],
               path=[plugin_dir], std_path=True, timeout=timeout, check=False, pd=pd)
    rest = without_banner(run_.console)
    faults = ["no banner"] if rest is None else []
    faults += [line for line in (run_.console if rest is None else rest)
               if re.search(r"error|couldn.t create", line, re.I) or line.startswith("stoky~: ")]
    if run_.returncode != 0:
        faults.append("exit status %d" % run_.returncode)
    written = [os.path.join(out, name) for name in DEMO_FILES]
    faults += ["%s not written" % os.path.basename(f) for f in written
               if not (os.path.exists(f) and os.path.getsize(f))]
    return run_, faults


# ---------------------------------------------------------------------------
# Recordings


def tree(root):
    """{relative path: bytes} of every file below root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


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


# ---------------------------------------------------------------------------
# Scores: messages at block boundaries, against the reference renderer


def obj(k):
    """Receiver of stoky~ object k of a score."""
    return "s%d" % k


def write(name, *arrays):
    """Receiver and message that write arrays into the run's directory."""
    return ("wr", "write -bytes 4 {dir}/%s %s" % (name, " ".join(arrays)))


def printer(name):
    """A chain that prints what is sent to `name` (see Line.printed)."""
    return ["r " + name, "print " + name]


def nan_sender(name, selector, receiver):
    """A chain that sends "selector NaN" to `receiver` when `name` gets a
    bang (a message box cannot hold a NaN)."""
    return ["r " + name, "expr sqrt(-1)", "list prepend " + selector, "list trim",
            "s " + receiver]


def _sends(events):
    return " ".join("; %s %s" % (r, m) for r, m in events)


def recordings(k, channels=1):
    """The arrays that record the channels of object k of a score."""
    return ["rec%d" % k] if channels == 1 else ["rec%d-%d" % (k, c) for c in range(channels)]


def score_patch(timeline, objects, frames, arrays, sub_block, extra, texts=None, channels=None):
    """The patch of a score; timeline: {block: [(receiver, message)]}."""
    top = Patch()
    inner = top.subpatch("sub") if sub_block else top
    channels = channels or [1] * objects
    stoky = [inner.obj(texts[k] if texts else "stoky~") for k in range(objects)]
    for k, s in enumerate(stoky):
        r = inner.obj("r %s" % obj(k))
        # A multichannel signal writes channel c into the c-th array (Pd
        # 0.54 and later; Pd 0.53 writes the one channel into the first).
        w = inner.obj("tabwrite~ " + " ".join(recordings(k, channels[k])))
        start = inner.obj("r rec%d-start" % k)
        inner.connect(r, s)
        inner.connect(s, w)
        inner.connect(start, w)
    if sub_block:
        inner.obj("block~ %d" % sub_block)
    for k in range(objects):
        for name in recordings(k, channels[k]):
            top.obj("array define %s %d" % (name, frames))
    for name, size in (arrays or {}).items():
        top.obj("array define %s %d" % (name, size))
    top.chain("r wr", "soundfiler")

    start = [("pd", "dsp 1")] + [("rec%d-start" % k, "bang") for k in range(objects)]
    load = top.obj("loadbang")
    top.connect(load, top.msg(_sends(start + timeline.pop(0, []))))
    ticks = sorted(timeline)
    bang, count, plus = top.obj("bang~"), top.obj("f 1"), top.obj("+ 1")
    select = top.obj("sel " + " ".join(str(t) for t in ticks))
    top.connect(bang, count)
    top.connect(count, plus)
    top.connect(plus, count, inlet=1)
    top.connect(count, select)
    for i, t in enumerate(ticks):
        top.connect(select, top.msg(_sends(timeline[t])), outlet=i)
    for texts in extra:
        top.chain(*texts)
    return top


def score_subpatch_boxes(objects):
    """How many boxes the subpatch of a score holds before any is made in it
    by messages: per object the object, its receiver, its recorder and the
    recorder's start receiver, then [block~] (see score_patch)."""
    return 4 * objects + 1


def play(events, objects=1, blocks=16, arrays=None, sub_block=None, extra=(), flags=(),
         wrapper=(), address_space=None, timeout=20, texts=None, channels=None):
    """Runs a score with `objects` stoky~ objects for `blocks` top-level
    blocks; Pd must exit with status 0.

    events: (block, receiver, message) in sending order; "{dir}" in a
        message stands for the run's directory (see write()).
    arrays: {name: frames} of extra arrays to define.
    sub_block: put the objects and their recorders in the subpatch "sub"
        with this [block~] size.
    extra: chains of object texts added at the end of the patch.
    texts: the objects' box texts, "stoky~" for each by default.
    channels: the channels recorded of each object (1 each by default).
    The recordings are written after the last block as "rec.wav", one
    channel per object; with channels given, as "rec<k>.wav" for object k,
    one channel per channel of its outlet.
    """
    workdir = scratch("score-")
    # A subpatch of large blocks computes only every few top-level blocks.
    end = blocks if sub_block is None else blocks + max(1, 2 * sub_block // TOP_BLOCK)
    timeline = {}
    for block, receiver, message in events:
        timeline.setdefault(block, []).append((receiver, message.replace("{dir}", workdir)))
    if timeline and max(timeline) > end:
        raise ValueError("event after the end of the run")
    if channels is None:
        files = [write("rec.wav", *["rec%d" % k for k in range(objects)])]
    else:
        files = [write("rec%d.wav" % k, *recordings(k, c)) for k, c in enumerate(channels)]
    for receiver, message in files:
        timeline.setdefault(end, []).append((receiver, message.replace("{dir}", workdir)))
    timeline[end].append(("pd", "quit"))
    patch = score_patch(timeline, objects, blocks * TOP_BLOCK, arrays, sub_block, extra, texts,
                        channels)
    return run([patch.write(os.path.join(workdir, "run.pd"))], workdir, flags=flags,
               wrapper=wrapper, address_space=address_space, timeout=timeout)


class Reference:
    """What the engine itself renders for a script: the samples of each
    engine, the snapshots that "cycle F" asked for, and what "redraw" would
    leave in the arrays that "draw F" named, in order."""

    def __init__(self, samples, cycles, drawn=()):
        self.samples = samples
        self.cycles = cycles
        self.drawn = list(drawn)


def run_reference(events, objects=1, blocks=16, block=TOP_BLOCK, sr=None, order=None,
                  walks=(), arguments=()):
    """Renders (block, object, message) events through stoky_ref; walks
    holds "K:H:V:S" for an engine K built with creation flags (stoky_ref's
    --walk), arguments "K:F:B" for an engine K built as [stoky~ F B].

    Returns per-object sample arrays and the snapshots that "cycle F"
    messages asked for, as (object, wavelength, samples) in order.
    """
    if not REF:
        raise RuntimeError("STOKY_REF must name stoky_ref")
    workdir = scratch("ref-")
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
    for w in walks:
        cmd += ["--walk", w]
    for a in arguments:
        cmd += ["--arguments", a]
    proc = subprocess.run(cmd + [script, out], capture_output=True, text=True, timeout=20)
    if proc.returncode != 0:
        raise RuntimeError("stoky_ref failed:\n%s" % proc.stderr)
    samples = array.array("f")
    with open(out, "rb") as fh:
        samples.frombytes(fh.read())
    n = blocks * block
    cycles, drawn = [], []
    for line in proc.stdout.splitlines():
        fields = line.split()
        if fields[0] == "cycle":
            values = array.array("f", [float.fromhex(v) for v in fields[4:]])
            cycles.append((int(fields[1]), float.fromhex(fields[2]), values))
        elif fields[0] == "drawn":
            drawn.append(array.array("f", [float.fromhex(v) for v in fields[3:]]))
    return Reference([samples[k * n:(k + 1) * n] for k in range(objects)], cycles, drawn)


def to_pd(events):
    """Score events for (block, object, message) engine events."""
    return [(b, obj(k), m) for b, k, m in events]


def drawn(cycle, frames):
    """What "redraw" leaves in an array of `frames` words for a snapshot
    (object, wavelength W, samples) from stoky_ref: the first min(L, frames)
    samples, L being W truncated (0 unless 1 <= W < 2^31), then zeros."""
    _, wavelength, samples = cycle
    length = int(wavelength) if 1 <= wavelength < 2 ** 31 else 0
    copied = min(length, frames)
    assert len(samples) >= copied, "snapshot shorter than the whole wavelength"
    return list(samples[:copied]) + [0.0] * (frames - copied)


# ---------------------------------------------------------------------------
# Tests


def skip_under(runners, reason):
    """Skips a test, with the reason printed, when the Pd under test runs
    under one of the runners ("qemu-user", "wine": STOKY_PD_UNDER)."""
    runners = (runners,) if isinstance(runners, str) else tuple(runners)
    return unittest.skipIf(PD_UNDER in runners, "on %s: %s" % (PLATFORM, reason))


def deken(build, out, cmake="cmake"):
    """Writes the deken packages of the built tree into out, as the build
    target "deken" does; returns the path of the binary package."""
    platforms = [w for p in DEKEN_PLATFORMS for w in ("--platform", p)]
    subprocess.run([sys.executable, "-B", os.path.join(SOURCE, "cmake", "deken.py"),
                    "--version", VERSION, "--description", DESCRIPTION, "--source", SOURCE,
                    "--cmake", cmake] + platforms + [build, out], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(out, "stoky~[v%s](%s).dek" % (VERSION, ")(".join(DEKEN_PLATFORMS)))


def require(tool, name):
    """Skips the running test, with the reason printed, without the tool."""
    if not tool:
        raise unittest.SkipTest("no %s" % name)


class TestCase(unittest.TestCase):
    """Assertions on exact float sequences and on console lines."""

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

    def assertConsole(self, got, want):
        """The lines are the texts, or match the patterns, of want."""
        if len(got) == len(want) and all(matches(g, w) for g, w in zip(got, want)):
            return
        shown = [w if isinstance(w, str) else "/%s/" % w.pattern for w in want]
        self.fail("console:\n  %s\nexpected:\n  %s" % ("\n  ".join(got), "\n  ".join(shown)))


def main():
    """Runs the module's tests; a run that skipped any exits with SKIPPED.
    What was skipped, and why, goes to the file STOKY_SKIPPED names (a list
    of {"test", "reason"}, empty when nothing was)."""
    if not PLUGIN:
        raise SystemExit("STOKY_PLUGIN must name the plug-in (CTest sets it)")
    result = unittest.main(verbosity=2, exit=False).result
    skipped = [{"test": test.id(), "reason": reason} for test, reason in result.skipped]
    report = os.environ.get("STOKY_SKIPPED")
    if report:
        os.makedirs(os.path.dirname(os.path.abspath(report)), exist_ok=True)
        with open(report, "w", encoding="utf-8") as fh:
            json.dump(skipped, fh, indent=1)
    if not result.wasSuccessful():
        sys.exit(1)
    if skipped:
        print("skipped:\n" + "\n".join("  %(test)s: %(reason)s" % s for s in skipped))
        sys.exit(SKIPPED)
    sys.exit(0)


def _render_demo_command(argv):
    """demo PLUGIN_DIR: renders demo/ into out/ beside it (scripts/demo.sh),
    Pd's console on stderr; exit status 1 if the render went wrong."""
    if len(argv) != 1:
        raise SystemExit("usage: pdharness.py demo PLUGIN_DIR")
    done, faults = render_demo(DEMO, os.path.abspath(argv[0]))
    sys.stderr.write("".join(line + "\n" for line in done.output))
    if faults:
        sys.stderr.write("".join("demo: %s\n" % fault for fault in faults))
        sys.exit(1)


if __name__ == "__main__":
    if sys.argv[1:2] != ["demo"]:
        raise SystemExit("usage: pdharness.py demo PLUGIN_DIR")
    _render_demo_command(sys.argv[2:])

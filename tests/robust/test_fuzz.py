"""Seeded random message sequences in the real Pd: every selector the
object knows (every step distribution on either axis, seeds and the shared
stream among them) and some it does not, with huge, tiny, negative, zero,
infinite and NaN numbers, lists of them, symbols where numbers belong and
wrong argument counts, sent between audio blocks, with "redraw" into arrays that get
resized. The driver also works out what each message should do (what
reaches the engine, what the console shows, what the array holds) and
checks the run against that and against the reference renderer; one seed
runs under memcheck as well."""

import math
import random
import struct

import pdharness
import robust
from pdharness import Line

SEEDS = (1, 2, 3)
OBJECTS = 2
MEMCHECK_SEED = 4
INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1
UNTOUCHED = 0.5

ARRAYS = {"fa": 1, "fb": 64, "fc": 700}
RESIZES = (0, 1, 10, 64, 300, 2000)
NAMES = tuple(ARRAYS) + ("nosuch",)
FLOAT_SELECTORS = ("freq", "h_step", "v_step", "h_pull", "v_pull")
COUNT_SELECTORS = ("breakpoints", "debug")
BARE_SELECTORS = ("linear", "cubic", "spline", "sinc", "flat", "sine", "square", "reset",
                  "defaults", "redraw")
# Numbers as typed into a message box; "1e39" reads as infinity.
NUMBERS = ("0", "-0", "1e-30", "-1e-30", "0.1", "0.5", "0.7", "1", "2", "-1", "-5", "2.7",
           "100", "440", "3e7", "1e30", "-1e30", "1e39", "-1e39")
# An extreme step width or pull, or a frequency below a few Hz, lets
# durations reach their ceiling of 2^24 samples, and the ring then holds
# still for minutes. Object 0 gets any number; object 1 gets only values
# that keep its walk moving for those three, so that its cycles go on
# ending between the messages.
TAME = {"freq": (20, 5000), "h_step": (0, 3), "h_pull": (0, 1)}
# Every distribution on either axis, and now and then a name that is none.
DISTRIBUTIONS = Line.DISTRIBUTIONS
NOT_DISTRIBUTIONS = ("normal", "Gauss", "3")
COUNTS = ("-3", "0", "1", "2", "3", "8", "17", "100", "1000", "100000", "100001",
          "100000000", "1e39", "-1e39", "nan")
NAN = "nan"  # stands for "selector NaN" sent from [expr sqrt(-1)]


def f32(x):
    """x rounded to single precision, as Pd stores a number."""
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def as_count(x):
    """The object's count from a float: truncation, saturating outside the
    int range, NaN as the lowest."""
    if math.isnan(x) or x < -2.0 ** 31:
        return INT_MIN
    return INT_MAX if x >= 2.0 ** 31 else int(x)


class Script:
    """One seed's messages, and what they should lead to."""

    def __init__(self, seed, blocks, events_per_second):
        self.rng = random.Random(seed)
        self.blocks = blocks
        self.pd = []         # (block, receiver, message)
        self.engine = []     # (block, reference object, message)
        self.console = []    # the lines expected, in order
        self.looks = []      # (file, array frames): a redraw written to a file
        self.frames = dict(ARRAYS)
        self.bound = [None] * OBJECTS
        self.linear = [[] for _ in range(OBJECTS)]  # (block, whether linear from then on)
        # The duration walk of each object: step width, pull, whether its
        # product lay in [0, 2] when last told; objects whose walk changed in
        # the block under way, in the order of their last change.
        self.walk = [[f32(0.1), f32(0.7), True] for _ in range(OBJECTS)]
        # And its pitch: the frequency asked for, the mean wavelength and the
        # count in force, whether the centre durations lay on or above the
        # 2-sample floor when last told, and the count then.
        self.pitch = [[f32(robust.SR / 147.0), 147.0, 8, True, 8] for _ in range(OBJECTS)]
        # The distributions in force, h_dist's and v_dist's.
        self.dists = [["gauss", "gauss"] for _ in range(OBJECTS)]
        self.walk_changed, self.block = [], None
        # Each seed starts its objects on distributions of their own.
        for k in range(OBJECTS):
            self.k = k
            for axis, selector in enumerate(("h_dist", "v_dist")):
                name = DISTRIBUTIONS[(seed * 3 + k * 2 + axis * 5) % len(DISTRIBUTIONS)]
                if k == 1 and axis == 0 and name == "cauchy":
                    name = "laplace"
                self.send(1, "%s %s" % (selector, name))
                self.apply(1, "%s %s" % (selector, name))
                self.dists[k][axis] = name
        count = int(events_per_second * robust.seconds(blocks))
        for block in sorted(self.rng.randrange(1, blocks) for _ in range(count)):
            if block != self.block:
                self.tell_walks()
                self.block = block
            self.one(block)
        self.tell_walks()

    def tell_walks(self):
        """The notices of a block, posted once all its messages are in: per
        object, in the order of their last change, the walk's, then the
        pitch's."""
        for k in self.walk_changed:
            walk = self.walk[k]
            product = f32(walk[1] * walk[0])
            stable = 0 <= product <= 2
            if walk[2] and not stable:
                self.console.append(Line.unstable_walk(product))
            walk[2] = stable
            pitch = self.pitch[k]
            frequency, wavelength, count, _, told = pitch
            in_range = f32(f32(1.0 / count) * wavelength) >= 2
            # Told as it crosses, and again as a new count moves the limit.
            if not in_range and (pitch[3] or count != told):
                self.console.append(Line.too_high(frequency, count))
            pitch[3], pitch[4] = in_range, count
        self.walk_changed = []

    def limits_changed(self):
        """A message that the object's limits check follows."""
        if self.k in self.walk_changed:
            self.walk_changed.remove(self.k)
        self.walk_changed.append(self.k)

    def linear_blocks(self, k, blocks):
        """Per block, whether object k played it in linear mode."""
        out, linear, changes = [], False, iter(self.linear[k] + [(blocks, None)])
        at, then = next(changes)
        for b in range(blocks):
            while b >= at:
                linear = then
                at, then = next(changes)
            out.append(linear)
        return out

    def send(self, block, message):
        self.pd.append((block, robust.receiver(self.k), message))

    def apply(self, block, message):
        self.engine.append((block, self.k + 1, message))

    def number(self, selector=None):
        r = self.rng.random()
        if self.k == 1 and selector in TAME:
            if r < 0.1:
                # rejected, so harmless
                return self.rng.choice(("0", "-5", NAN, "1e39")) if selector == "freq" else "0"
            return "%.6g" % self.rng.uniform(*TAME[selector])
        if r < 0.25:
            return "%.6g" % self.rng.uniform(-3, 3)
        if r < 0.3:
            return NAN
        return self.rng.choice(NUMBERS)

    def one(self, block):
        rng = self.rng
        self.k = rng.randrange(OBJECTS)
        kind = rng.random()
        if kind < 0.38:
            selector = rng.choice(FLOAT_SELECTORS)
            self.float_message(block, selector, self.number(selector))
        elif kind < 0.45:
            self.walk_choice(block)
        elif kind < 0.55:
            selector = rng.choice(COUNT_SELECTORS)
            self.count_message(block, selector, rng.choice(COUNTS if selector == "breakpoints"
                                                         else NUMBERS))
        elif kind < 0.65:
            self.bare_message(block, rng.choice(BARE_SELECTORS[:-1]))
        elif kind < 0.73:
            self.table(block)
        elif kind < 0.85:
            self.bare_message(block, "redraw")
        elif kind < 0.9:
            name, size = rng.choice(tuple(ARRAYS)), rng.choice(RESIZES)
            self.pd.append((block, name, "resize %d" % size))
            self.frames[name] = max(1, size)
        else:
            self.malformed(block)

    def walk_choice(self, block):
        """A distribution for one axis, or a seed, or the shared stream."""
        rng = self.rng
        form = rng.random()
        if form < 0.8:
            axis = 0 if form < 0.4 else 1
            selector = ("h_dist", "v_dist")[axis]
            # A Cauchy leap can hold a duration at 2^24 samples for minutes:
            # object 1 keeps its cycles ending.
            names = [d for d in DISTRIBUTIONS if not (self.k == 1 and axis == 0
                                                      and d == "cauchy")]
            name = rng.choice(names) if rng.random() < 0.9 else rng.choice(NOT_DISTRIBUTIONS)
            # A list of names sets one voice each: the one voice takes the first.
            more = " " + rng.choice(DISTRIBUTIONS) if rng.random() < 0.2 else ""
            self.send(block, "%s %s%s" % (selector, name, more))
            if name in DISTRIBUTIONS:
                self.dists[self.k][axis] = name
                self.apply(block, "%s %s" % (selector, name))
            else:
                self.console.append(Line.unknown_distribution(selector, name,
                                                              self.dists[self.k][axis]))
        elif form < 0.95:
            text = rng.choice(NUMBERS)
            more = " " + rng.choice(NUMBERS) if rng.random() < 0.2 else ""
            self.send(block, "seed " + text + more)
            self.apply(block, "seed " + text)
        else:
            self.send(block, "seed")
            self.apply(block, "seed")

    def send_number(self, block, selector, text):
        """Sends selector with text, a NaN through [expr]; returns the float.
        A number message is sometimes a list, whose first number is the one
        voice's."""
        if text == NAN:
            self.pd.append((block, "nan-%s-%d" % (selector, self.k), "bang"))
            return math.nan
        more = ""
        if selector != "debug" and self.rng.random() < 0.2:
            more = " " + " ".join(self.rng.choice(NUMBERS) for _ in range(self.rng.randrange(1, 3)))
        self.send(block, "%s %s%s" % (selector, text, more))
        return f32(float(text))

    def float_message(self, block, selector, text):
        value = self.send_number(block, selector, text)
        if selector in ("h_step", "h_pull"):
            self.walk[self.k][0 if selector == "h_step" else 1] = value
            self.limits_changed()
        if selector == "freq":
            self.frequency(block, value, text)
        else:
            self.apply(block, "%s %s" % (selector, "nan" if text == NAN else text))

    def frequency(self, block, value, text):
        """A frequency that has been sent, as "freq" or alone."""
        wavelength = f32(robust.SR / value) if value != 0 else math.inf
        if math.isfinite(wavelength) and wavelength > 0:
            self.apply(block, "freq %s" % ("nan" if text == NAN else text))
            self.pitch[self.k][:2] = [value, wavelength]
            self.limits_changed()
        else:
            self.console.append(Line.invalid_frequency(value, self.pitch[self.k][0]))

    def count_message(self, block, selector, text):
        """"breakpoints" takes a float, "debug" an int."""
        value = self.send_number(block, selector, text)
        if selector == "breakpoints":
            n = as_count(value)
            if n < 1:
                self.console.append(Line.TOO_FEW)
            elif n > 100000:
                self.console.append(Line.TOO_MANY)
            self.pitch[self.k][2] = min(max(n, 1), 100000)
            self.limits_changed()
            # The reference converts its count without saturating; any count
            # above the bound has the same effect.
            self.apply(block, "breakpoints %d" % min(n, 100000000))

    def bare_message(self, block, selector, text=None):
        self.send(block, text or selector)
        if selector in ("spline", "sinc"):
            self.console.append(Line.UNIMPLEMENTED)
        if selector in ("linear", "cubic", "spline", "sinc", "defaults"):
            self.linear[self.k].append((block, selector not in ("cubic", "defaults")))
        if selector == "defaults":
            # A new [stoky~]: the default walk, distributions and pitch, told
            # as they cross what the old one last told.
            self.walk[self.k][:2] = [f32(0.1), f32(0.7)]
            self.pitch[self.k][:3] = [f32(robust.SR / 147.0), 147.0, 8]
            self.dists[self.k] = ["gauss", "gauss"]
            self.limits_changed()
        if selector != "redraw":
            self.apply(block, selector)
        elif self.bound[self.k] is None:
            self.console.append(Line.NOTHING_BOUND)
        else:
            name = self.bound[self.k]
            path = "look%d.wav" % len(self.looks)
            self.pd.append((block,) + pdharness.write(path, name))
            self.apply(block, "cycle %d" % self.frames[name])
            self.looks.append((path, self.frames[name]))

    def table(self, block):
        form = self.rng.random()
        if form < 0.7:
            name = self.rng.choice(NAMES)
            self.send(block, "table " + name)
            if name in ARRAYS:
                self.bound[self.k] = name
            else:
                self.bound[self.k] = None
                self.console.append(Line.no_such_array(name))
        elif form < 0.8:
            self.send(block, "table")
            self.console.append(Line.MISSING_NAME)
        elif form < 0.9:
            text = self.rng.choice(NUMBERS)
            self.send(block, "table " + text)
            self.console.append(Line.invalid_name(f32(float(text))))
        else:
            self.send(block, "table fa fb")

    def malformed(self, block):
        """Symbols for numbers, wrong argument counts, unknown selectors."""
        rng = self.rng
        form = rng.randrange(6)
        if form == 0:
            selector = rng.choice(FLOAT_SELECTORS + COUNT_SELECTORS)
            self.send(block, selector + " foo")
            self.console.append(Line.unhandled(1, selector))
        elif form == 1:
            selector = rng.choice(FLOAT_SELECTORS + COUNT_SELECTORS)
            self.send(block, selector)
            self.console.append(Line.unhandled(0, selector))
        elif form == 2:
            selector = rng.choice(FLOAT_SELECTORS + COUNT_SELECTORS)
            self.send(block, "%s 1 foo" % selector)
            self.console.append(Line.unhandled(2, selector))
        elif form == 3:
            selector = rng.choice(BARE_SELECTORS)
            if selector != "redraw":
                self.send(block, selector + " 1")
                self.console.append(Line.unhandled(1, selector))
            else:
                # "redraw K" draws voice K: 1 is the one voice, another none.
                voice = rng.choice(("1", "1.5", "2", "0", "-1"))
                if as_count(f32(float(voice))) == 1:
                    self.bare_message(block, "redraw", "redraw " + voice)
                else:
                    self.send(block, "redraw " + voice)
                    self.console.append(Line.no_voice(f32(float(voice)), 1))
        elif form == 4 and rng.random() < 0.3:
            # The walk's choices with arguments of the wrong kind or count.
            which = rng.randrange(3)
            if which == 0:
                self.send(block, "seed foo")
                self.console.append(Line.SEED_NEEDS_A_NUMBER)
            else:
                selector = ("h_dist", "v_dist")[which - 1]
                self.send(block, selector)
                self.console.append(Line.missing_distribution(selector,
                                                              self.dists[self.k][which - 1]))
        elif form == 4:
            selector = rng.choice(("foo", "bang", "stop"))
            self.send(block, selector)
            self.console.append(Line.unhandled(0, selector))
        else:
            # A number alone is "freq".
            text = rng.choice(NUMBERS)
            self.send(block, text)
            self.frequency(block, f32(float(text)), text)


def nan_senders():
    return [pdharness.nan_sender("nan-%s-%d" % (s, k), s, robust.receiver(k))
            for s in FLOAT_SELECTORS + COUNT_SELECTORS for k in range(OBJECTS)]


class FuzzCase(robust.RobustTestCase):
    def run_seed(self, seed, blocks, runner, events_per_second=120):
        """Runs a seed's script; checks that Pd got to the end and that the
        console shows what the script expects."""
        script = Script(seed, blocks, events_per_second)
        taps = robust.Taps(OBJECTS, blocks)
        arrays = dict(ARRAYS, **taps.arrays)
        preset = [(0, name, "const %r" % UNTOUCHED) for name in ARRAYS]
        events = (taps.events + preset + [(0, "mark", "bang")] + script.pd
                  + [robust.done(blocks)] + taps.write(blocks))
        run = runner(events, blocks=blocks, arrays=arrays, timeout=90,
                     extra=[taps.chain, robust.DONE, pdharness.printer("mark")] + nan_senders())
        self.assertFinished(run)
        console = run.console[run.console.index(Line.printed("mark")) + 1:-1]
        self.assertConsole(console, script.console)
        return script, taps, run


class Fuzz(FuzzCase):
    def test_seeds(self):
        for seed in SEEDS:
            with self.subTest(seed=seed):
                blocks = 2000
                script, taps, run = self.run_seed(seed, blocks, pdharness.play)
                ref = pdharness.run_reference(script.engine, objects=OBJECTS + 1, blocks=blocks)
                top = pdharness.TOP_BLOCK
                for k, (samples, finite) in enumerate(taps.read(run)):
                    self.assertAllFinite(finite, "outlet %d" % k)
                    self.assertSamplesEqual(samples, robust.as_recorded(ref.samples[k + 1]),
                                            "output %d" % k)
                    # A straight segment never leaves the range of its ends,
                    # a cubic one never leaves [-2, 2].
                    for b, linear in enumerate(script.linear_blocks(k, blocks)):
                        self.assertWithin(samples[b * top:(b + 1) * top], 1.0 if linear else 2.0,
                                          "%s output %d in block %d"
                                          % ("linear" if linear else "cubic", k, b))
                self.assertEqual(len(ref.cycles), len(script.looks))
                for (path, frames), cycle in zip(script.looks, ref.cycles):
                    got = run.wav(path)[0]
                    self.assertFinite(got, path)
                    self.assertWithin(got, 2.0, path)
                    self.assertSamplesEqual(got, pdharness.drawn(cycle, frames), path)


@robust.needs_tools
class FuzzUnderMemcheck(FuzzCase):
    def test_seed(self):
        # Memcheck sees any write outside an array's frames, and any read
        # of memory freed or never written.
        self.run_seed(MEMCHECK_SEED, 1000, robust.run_under_memcheck)


if __name__ == "__main__":
    robust.main()

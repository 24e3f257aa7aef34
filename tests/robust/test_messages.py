"""Extreme and malformed messages in the real Pd: Pd neither crashes nor
hangs, the outlet carries only finite numbers for seconds afterwards, and the
object goes on sounding, or sounds again once sane values follow.

Every case is one stoky~ object of the same patch, which also runs through
the reference renderer with the messages that reach the engine: the host
must hand on exactly those, whatever it was sent."""

import math

import pdharness
import robust
from pdharness import Line

BLOCKS = 2800                # about 4 s
AT = 3                       # block of the message under test
RECOVER = 700                # block of the sane messages that follow it
WINDOW = 345                 # the half second checked for sound

MORE, LESS = Line.TOO_MANY, Line.TOO_FEW


class Case:
    def __init__(self, name, send=None, engine=(), console=(), recover=(), after="sounds"):
        """send: the messages sent (a message text, or ("nan", selector) for
            "selector NaN" from [expr sqrt(-1)]); the name by default.
        engine: what the engine receives of them, as stoky_ref messages.
        console: the lines they print, texts or patterns.
        recover: sane messages sent at RECOVER, to the object and the engine.
        after: "sounds" (before the sane messages and at the end),
            "recovers" (at the end), or "moves" (the output only keeps
            changing: the sane messages cannot end the current segment).
        """
        self.name = name
        self.send = [name] if send is None else send
        self.engine = list(engine)
        self.console = list(console)
        self.recover = list(recover)
        self.after = after


CASES = [
    Case("freq 0", console=[Line.invalid_frequency(0)]),
    Case("freq -5", console=[Line.invalid_frequency(-5)]),
    Case("NaN freq", [("nan", "freq")], console=[Line.invalid_frequency(math.nan)]),
    # A cycle of 4.4e8 samples, the durations stopping at 2^24 each: a
    # slow drift that "freq 440" turns back within a few cycles.
    Case("freq 0.0001", engine=["freq 0.0001"], recover=["freq 440", "h_step 0.1"],
         after="recovers"),
    # The steps jump between the floor of 2 samples and the ceiling of
    # 2^24 (6.3 min): the ring moves again only once those have played.
    Case("h_step 1e30", engine=["h_step 1e30"], recover=["h_step 0.1"], after="moves"),
    Case("NaN h_step", [("nan", "h_step")], engine=["h_step nan"]),
    # Amplitudes fold to 0: silence until the walk is sane again.
    Case("v_step 1e30", engine=["v_step 1e30"], recover=["v_step 0.1"], after="recovers"),
    Case("v_pull 1e39", engine=["v_pull inf"], recover=["v_pull 0.4"], after="recovers"),
    Case("NaN v_pull", [("nan", "v_pull")], engine=["v_pull nan"], recover=["v_pull 0.4"],
         after="recovers"),
    Case("breakpoints 100000000", engine=["breakpoints 100000000"], console=[MORE]),
    # Counts beyond the int range saturate, NaN counts as the lowest. (The
    # reference converts its count as it is, so it is told a count that
    # has the same effect.)
    Case("breakpoints 1e39", engine=["breakpoints 100000000"], console=[MORE]),
    Case("breakpoints -1e39", engine=["breakpoints -2147483648"], console=[LESS]),
    Case("NaN breakpoints", [("nan", "breakpoints")], engine=["breakpoints -2147483648"],
         console=[LESS]),
    Case("freq foo", console=[Line.unhandled(1, "freq")]),
    Case("freq", console=[Line.unhandled(0, "freq")]),
    Case("freq 1 foo", console=[Line.unhandled(2, "freq")]),
    # A list sets one voice each: the one voice here takes the first number.
    Case("freq 500 2", engine=["freq 500"]),
    Case("breakpoints 0 1e39", engine=["breakpoints 0"], console=[LESS]),
    Case("table a b"),
]


class Messages(robust.RobustTestCase):
    def run_cases(self, mode):
        """Case k is tapped object k, object k + 1 of the reference (the
        first, left alone, is the score's own)."""
        taps = robust.Taps(len(CASES), BLOCKS)
        pd_events = taps.events + [(0, "mark", "bang")]
        ref_events, chains = [], [taps.chain, robust.DONE, pdharness.printer("mark")]
        for k, case in enumerate(CASES):
            to = robust.receiver(k)
            pd_events.append((0, to, mode))
            ref_events.append((0, k + 1, mode))
            pd_events.append((AT, "mark", "symbol case%d" % k))
            for m in case.send:
                if isinstance(m, tuple):
                    sender = "nan%d" % k
                    chains.append(pdharness.nan_sender(sender, m[1], to))
                    pd_events.append((AT, sender, "bang"))
                else:
                    pd_events.append((AT, to, m))
            ref_events += [(AT, k + 1, m) for m in case.engine]
            pd_events += [(RECOVER, to, m) for m in case.recover]
            ref_events += [(RECOVER, k + 1, m) for m in case.recover]
        pd_events += [(AT, "mark", "symbol end"), robust.done(BLOCKS)] + taps.write(BLOCKS)
        run = pdharness.play(pd_events, blocks=BLOCKS, arrays=taps.arrays, extra=chains,
                             timeout=60)
        ref = pdharness.run_reference(ref_events, objects=len(CASES) + 1, blocks=BLOCKS)
        return run, taps.read(run), ref.samples[1:]

    def test_every_case_in_both_modes(self):
        for mode in ("linear", "cubic"):
            with self.subTest(mode=mode):
                run, got, want = self.run_cases(mode)
                self.assertFinished(run)
                lines = self.console_by_case(run.console)
                for k, case in enumerate(CASES):
                    with self.subTest(mode=mode, case=case.name):
                        self.assertConsole(lines[k], case.console)
                        self.check_output(case, got[k], want[k])

    def test_largest_rings_come_and_go_at_once(self):
        # Building, switching and undoing a ring of 100000 breakpoints takes
        # milliseconds; a resize that scanned the ring for every breakpoint
        # it adds takes longer than the timeout.
        messages = ["breakpoints 100000000", "linear", "breakpoints 100000000", "cubic",
                    "breakpoints 1", "breakpoints 100000", "breakpoints 99999", "sine",
                    "breakpoints 2"]
        run = pdharness.play([(2, pdharness.obj(0), m) for m in messages] + [robust.done(4)],
                             blocks=4, extra=[robust.DONE], timeout=10)
        self.assertFinished(run)
        self.assertEqual(run.after_banner[:-1], [MORE, MORE])

    def test_segments_shorter_than_a_sample_stay_in_range(self):
        # "breakpoints 1000" splits a cycle of 147 samples into segments of
        # 0.147 samples, 100000 into 0.00147; at 55 Hz, 0.8 and 0.008.
        # Every sample lies on the segment that holds its time: a straight
        # segment stays between its ends, a cubic one overshoots only where
        # neighbouring durations differ.
        setups = [(mode, freq, count) for mode in ("linear", "cubic") for freq in (None, 55)
                  for count in (1000, 100000)]
        objects = [[(0, mode)] + ([(0, "freq %d" % freq)] if freq else [])
                   + [(3, "breakpoints %d" % count)] for mode, freq, count in setups]
        run, out = robust.run_tapped(objects, 1400)
        self.assertFinished(run)
        for (mode, freq, count), samples in zip(setups, out):
            with self.subTest(mode=mode, freq=freq, breakpoints=count):
                self.assertWithin(samples, 1.0 if mode == "linear" else 10.0)

    def test_reset_brings_the_sound_back_within_a_cycle(self):
        # A second of "h_step 10" leaves cubic output at thousands (a DC
        # level) and linear output near silence for minutes after
        # "h_step 0.1"; "reset" puts every breakpoint on its centre, and from
        # the end of that first cycle of 147 samples the object sounds as
        # a fresh one does.
        wild, sane, reset = 3, 3 + 690, 3 + 700
        modes = ("linear", "cubic")
        episode = [(wild, "h_step 10"), (sane, "h_step 0.1")]
        objects = [[(0, mode)] + episode + tail for mode in modes
                   for tail in ([], [(reset, "reset")])]
        run, out = robust.run_tapped(objects, reset + 400)
        self.assertFinished(run)
        start = reset * pdharness.TOP_BLOCK + 147
        window = slice(start, start + robust.SR // 2)
        for k, (mode, with_reset) in enumerate((m, r) for m in modes for r in (False, True)):
            with self.subTest(mode=mode, reset=with_reset):
                samples = out[k][window]
                normal = (max(abs(v) for v in samples) <= 1.5
                          and abs(sum(samples) / len(samples)) < 0.25
                          and robust.turns(samples) >= 10
                          and max(samples) - min(samples) >= 0.01)
                self.assertEqual(normal, with_reset)

    def console_by_case(self, console):
        start = console.index(Line.printed("mark"))
        case = Line.printed("mark", "symbol case")  # and the case's number
        lines, k = {}, None
        for line in console[start + 1:]:
            if line.startswith(case):
                k = int(line[len(case):])
                lines[k] = []
            elif line == Line.printed("mark", "symbol end"):
                break
            else:
                lines[k].append(line)
        return lines

    def check_output(self, case, got, want):
        samples, finite = got
        self.assertAllFinite(finite)
        self.assertSamplesEqual(samples, robust.as_recorded(want), "output")
        top = pdharness.TOP_BLOCK
        before = samples[(RECOVER - WINDOW) * top:RECOVER * top]
        end = robust.tail(samples, WINDOW)
        if case.after == "sounds":
            self.assertSounding(before, "output before the sane messages")
            self.assertSounding(end, "output at the end")
        elif case.after == "recovers":
            self.assertSounding(end, "output after the sane messages")
        else:
            self.assertChanging(end, "output after the sane messages")


if __name__ == "__main__":
    robust.main()

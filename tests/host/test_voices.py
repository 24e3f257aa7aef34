"""[stoky~ -ch N]: N voices on one multichannel outlet, in the real Pd.

Where Pd has multichannel signals (0.54 and later) channel k of the outlet
is, sample for sample, the k-th of N engines that stoky_ref builds and
renders in that order, voice 1 first: every message reaches every voice,
and a list of numbers or names sets voice k to the k-th. With -seed S voice
k draws from a stream of its own seeded S + k - 1, and plays what
[stoky~ -seed S+k-1] plays alone in a patch. In an older Pd the object has
one voice, the first, and says so. The same tests run in both and expect
what that Pd has to give.
"""

import struct

import pdharness
from pdharness import Line, obj, write

MULTICHANNEL = pdharness.multichannel()
VOICES = (1, 2, 16, 64)
BLOCKS = 40


def f32(x):
    """x rounded to single precision, as Pd and the object hold it."""
    return struct.unpack("f", struct.pack("f", x))[0]


def frequencies(n):
    """A list of n frequencies, one for each voice."""
    return " ".join("%g" % (110 + 11 * k) for k in range(n))


def score(n):
    """(block, message) for one object of n voices: lists shorter than the
    voices, as long as them and longer, single numbers, bare messages, and
    a bare list and a bare number, which are "freq"."""
    return [
        (0, "h_step 0.2 0.3 0.15"),
        (3, "freq " + frequencies(n)),
        (5, "v_step 0.3"),
        (8, "breakpoints 4 12 7"),
        (10, "sine"),
        (12, "list 300 450"),
        (14, "linear"),
        (16, "h_pull 0.5 0.9 0.3 0.6 0.4 0.8 0.2 0.7 0.55 0.35 0.45 0.65 0.25 0.75 0.85 0.95 "
             "0.15"),
        (18, "v_pull 0.2"),
        (20, "square"),
        (22, "cubic"),
        (24, "reset"),
        (26, "990"),
        (28, "breakpoints 9 3"),
        (30, "flat"),
        # The walk's distributions, a list of names and one for all.
        (6, "h_dist laplace logistic uniform"),
        (17, "v_dist hypcos"),
        (27, "v_dist arcsine cauchy"),
    ]


def per_voice(events, voices, first=0):
    """stoky_ref's events for (block, message) sent to an object whose
    voices are engines first .. first + voices - 1, in block order: a
    message with a list sets engine k to its k-th, any other reaches every
    engine, but "seed S" seeds voice k with S + k; a bare number or list is
    "freq"."""
    out = []
    for block, message in sorted(events, key=lambda e: e[0]):
        words = message.split()
        if words[0] == "list" or words[0][0].isdigit():
            words = ["freq"] + words[1 if words[0] == "list" else 0:]
        if len(words) > 2:
            out += [(block, first + k, "%s %s" % (words[0], v))
                    for k, v in enumerate(words[1:voices + 1])]
        elif words[0] == "seed" and len(words) == 2:
            out += [(block, first + k, "seed %d" % (int(words[1]) + k)) for k in range(voices)]
        else:
            out += [(block, first + k, " ".join(words)) for k in range(voices)]
    return out


SEED = 11
# The flags of the seeded voices, and stoky_ref's --walk for voice k of them.
SEEDED = "-seed %d -h_dist cauchy -v_dist uniform" % SEED


def seeded_walk(k, seed=SEED):
    return "%d:cauchy:uniform:%d" % (k, seed + k)


def voices_of(n):
    """The voices an object made with "-ch n" has in this Pd."""
    return n if MULTICHANNEL else 1


class Voices(pdharness.TestCase):
    def assertChannels(self, run, k, want, channels):
        """Object k's recording: its voices as the reference engines want
        them, and silence on the channels it does not have here."""
        got = run.wav("rec%d.wav" % k)
        self.assertEqual(len(got), channels)
        for c in range(channels):
            expected = want[c] if c < len(want) else [0.0] * len(got[c])
            self.assertSamplesEqual(got[c], expected, "object %d, channel %d" % (k, c + 1))

    def test_each_channel_is_its_engine_in_order(self):
        # The voices are built and rendered voice 1 first; with lists, single
        # numbers and creation arguments they are what as many engines built
        # and rendered in that order play. An older Pd plays the first.
        for n in VOICES:
            with self.subTest(voices=n):
                events = score(n)
                run = pdharness.play([(b, obj(0), m) for b, m in events], blocks=BLOCKS,
                                     texts=["stoky~ -ch %d 220 12" % n], channels=[n])
                have = voices_of(n)
                want = pdharness.run_reference(
                    per_voice(events, have), objects=have, blocks=BLOCKS, order=range(have),
                    arguments=["%d:220:12" % k for k in range(have)])
                self.assertChannels(run, 0, want.samples, n)
                self.assertEqual(run.after_banner,
                                 [] if have == n else [Line.needs_multichannel(n)])
                if have > 1:
                    self.assertSamplesDiffer(want.samples[0], want.samples[1], "voices 1 and 2")

    def test_seeded_voices_are_their_seeds_alone(self):
        # [stoky~ -ch N -seed S]: voice k is the engine of seed S + k - 1
        # (stoky_ref), and [stoky~ -seed S+k-1] alone in a patch; a "seed"
        # later seeds voice k with T + k - 1, and the lists and
        # distributions of the score reach it as they reach the shared voices.
        for n in VOICES:
            with self.subTest(voices=n):
                events = score(n) + [(19, "seed 500"), (25, "seed 3 4 5")]
                have = voices_of(n)
                run = pdharness.play([(b, obj(0), m) for b, m in events], blocks=BLOCKS,
                                     texts=["stoky~ -ch %d %s 220 12" % (n, SEEDED)],
                                     channels=[n])
                self.assertEqual(run.after_banner,
                                 [] if have == n else [Line.needs_multichannel(n)])
                want = pdharness.run_reference(
                    per_voice(events, have), objects=have, blocks=BLOCKS, order=range(have),
                    arguments=["%d:220:12" % k for k in range(have)],
                    walks=[seeded_walk(k) for k in range(have)])
                self.assertChannels(run, 0, want.samples, n)
                got = run.wav("rec0.wav")
                for k in range(have):
                    # Voice k's own messages, to an object of its own.
                    alone = [(b, obj(0), m) for b, voice, m in per_voice(events, have)
                             if voice == k]
                    one = pdharness.play(alone, blocks=BLOCKS,
                                         texts=["stoky~ -seed %d -h_dist cauchy -v_dist uniform "
                                                "220 12" % (SEED + k)])
                    self.assertSamplesEqual(got[k], one.wav("rec.wav")[0],
                                            "voice %d beside [stoky~ -seed %d] alone"
                                            % (k + 1, SEED + k))

    def test_defaults_build_every_voice_again(self):
        # Wild settings and lists, then "defaults": every voice is built
        # again from the box, -ch, flags and arguments, so each channel plays
        # on as its engine built anew (stoky_ref) and as the channel of a
        # [stoky~ -ch 4 ...] made at that moment (a second run, where the
        # first object is frozen on one 2^24-sample segment and draws nothing
        # more). Seeded voices take S + k - 1 again, voices of the box's
        # shared stream leave the seeds sent later and draw from that stream
        # again, voice 1 first. (box, stoky_ref's --walk for voice k or None.)
        cases = [
            ("stoky~ -ch 4 -seed 7 110 12", lambda k: "%d:gauss:gauss:%d" % (k, 7 + k)),
            ("stoky~ -ch 4 110 12", None),
            ("stoky~ -ch 4 -h_dist cauchy -v_dist arcsine 110 12",
             lambda k: "%d:cauchy:arcsine:-" % k),
        ]
        wild = [(2, "h_step 10 0.5 3"), (2, "v_step 5"), (2, "square"), (3, "v_pull 0 0.9"),
                (3, "freq 3000 55 900 20000"), (4, "breakpoints 40 3 40000"), (4, "linear"),
                (5, "h_dist uniform logistic"), (5, "v_dist laplace"), (6, "seed 3 4 5"),
                (7, "list 200 300"), (8, "h_pull 0.1 0.95")]
        n, blocks, home = 4, 40, 12
        have = voices_of(n)
        tail = (blocks - home) * pdharness.TOP_BLOCK
        for text, walk in cases:
            with self.subTest(box=text):
                events = wild + [(home, "defaults")]
                run = pdharness.play([(b, obj(0), m) for b, m in events], blocks=blocks,
                                     texts=[text], channels=[n])
                want = pdharness.run_reference(
                    per_voice(events, have), objects=have, blocks=blocks, order=range(have),
                    arguments=["%d:110:12" % k for k in range(have)],
                    walks=[walk(k) for k in range(have)] if walk else [])
                self.assertChannels(run, 0, want.samples, n)

                fresh = pdharness.Patch()
                names = ["fresh-%d" % c for c in range(n)]
                recorder = fresh.obj("tabwrite~ " + " ".join(names))
                fresh.connect(fresh.obj(text), recorder)
                fresh.connect(fresh.obj("r fresh-start"), recorder)
                frozen = [(home, m) for m in ("breakpoints 1", "freq 0.0001", "reset")]
                second = ([(b, obj(0), m) for b, m in wild + frozen]
                          + [(home, "pd-fresh", m) for m in fresh.messages()]
                          + [(home, "fresh-start", "bang"),
                             (blocks,) + write("fresh.wav", *names)])
                again = pdharness.play(second, blocks=blocks, texts=[text], channels=[n],
                                       arrays={name: tail for name in names},
                                       extra=[["pd fresh"]])
                got, made = run.wav("rec0.wav"), again.wav("fresh.wav")
                for c in range(have):
                    self.assertSamplesEqual(got[c][home * pdharness.TOP_BLOCK:], made[c],
                                            "channel %d against a new object" % (c + 1))

    def test_blocks_of_a_subpatch(self):
        # In a [block~ 16] subpatch the outlet carries 16 samples a channel,
        # one after the other: the messages of top-level block k land before
        # sub-block 4k.
        n = 4
        events = [(0, "freq 300 450 600 900"), (5, "breakpoints 3 5"), (9, "linear"),
                  (12, "h_step 0.4 0.2 0.3")]
        run = pdharness.play([(b, obj(0), m) for b, m in events], blocks=24, sub_block=16,
                             texts=["stoky~ -ch %d" % n], channels=[n])
        have = voices_of(n)
        want = pdharness.run_reference([(4 * b, k, m) for b, k, m in per_voice(events, have)],
                                       objects=have, block=16, blocks=24 * 4, order=range(have))
        self.assertChannels(run, 0, want.samples, n)

    def test_voices_take_their_turn_among_other_objects(self):
        # Pd computes unconnected objects last created first: the plain
        # object first, then the four voices, voice 1 first, all drawing
        # from one stream.
        events = [(0, "freq 2000 3000 1000 500"), (6, "breakpoints 4"), (9, "linear")]
        single = [(0, obj(1), "freq 700"), (12, obj(1), "h_step 0.4")]
        run = pdharness.play([(b, obj(0), m) for b, m in events] + single, objects=2,
                             blocks=24, texts=["stoky~ -ch 4", "stoky~"], channels=[4, 1])
        have = voices_of(4)
        ref_events = per_voice(events, have) + [(b, have, m) for b, _, m in single]
        want = pdharness.run_reference(sorted(ref_events, key=lambda e: e[0]),
                                       objects=have + 1, blocks=24,
                                       order=[have] + list(range(have)))
        self.assertChannels(run, 0, want.samples[:have], 4)
        self.assertChannels(run, 1, want.samples[have:], 1)

    def test_redraw_draws_the_voice_asked_for(self):
        # "redraw" draws voice 1, "redraw K" voice K (a fraction truncated);
        # a voice the object does not have is refused, the array untouched.
        n = 3
        have = voices_of(n)
        setup = [(0, "freq 300 600 900"), (0, "breakpoints 5 6 7")]
        cases = [("redraw", 1), ("redraw 1", 1), ("redraw 2", 2), ("redraw 3.7", 3),
                 ("redraw 0", None), ("redraw 4", None), ("redraw -1", None)]
        pd_events = [(b, obj(0), m) for b, m in setup] + [(0, "t", "const 0.5")]
        ref_events = per_voice(setup, have)
        lines = []
        for i, (message, voice) in enumerate(cases):
            block = 10 + 2 * i
            pd_events += [(block, obj(0), "table t"), (block, obj(0), message),
                          (block + 1,) + write("t%d.wav" % i, "t"), (block + 1, "t", "const 0.5")]
            if voice is not None and voice <= have:
                ref_events.append((block, voice - 1, "draw 60"))
            else:
                lines.append(Line.no_voice(message.split()[1], have))
        run = pdharness.play(pd_events, blocks=26, arrays={"t": 60},
                             texts=["stoky~ -ch %d" % n], channels=[n])
        want = pdharness.run_reference(ref_events, objects=have, blocks=26, order=range(have))
        drawn = iter(want.drawn)
        for i, (message, voice) in enumerate(cases):
            with self.subTest(message=message):
                expected = next(drawn) if voice is not None and voice <= have else [0.5] * 60
                self.assertSamplesEqual(run.wav("t%d.wav" % i)[0], expected)
        self.assertEqual(run.after_banner,
                         ([] if have == n else [Line.needs_multichannel(n)]) + lines)

    def test_creation_flags(self):
        # (box, channels made where Pd has multichannel signals, console):
        # the flags' lines, the one for an older Pd if it applies, then the
        # lines of the other arguments.
        ignored = Line.ignored_argument
        cases = [
            ("stoky~ -ch 4 110", 4, [], []),
            ("stoky~ -ch 0", 1, [], []),
            ("stoky~ -ch 1", 1, [], []),
            ("stoky~ -ch 2.9", 2, [], []),
            ("stoky~ -ch -3", 1, [Line.invalid_channels(-3)], []),
            ("stoky~ -ch 100", 64, [Line.too_many_channels(100)], []),
            ("stoky~ -ch", 1, [Line.CHANNELS_MISSING], []),
            ("stoky~ -ch foo", 1, [Line.CHANNELS_MISSING], [ignored(2)]),
            ("stoky~ -ch 2 220 12 7", 2, [], [ignored(5)]),
            ("stoky~ -ch 3 -ch 2", 2, [], []),
            # A distribution flag without its name leaves -ch to be read.
            ("stoky~ -h_dist -ch 2", 2, [Line.missing_distribution("-h_dist")], []),
            ("stoky~ 110 -ch 2", 1, [], [ignored(2), ignored(3)]),
        ]
        for text, channels, flags, others in cases:
            with self.subTest(box=text):
                recorded = max(channels, 3)
                run = pdharness.play([(2, obj(0), "h_step 0.3 0.2")], blocks=8, texts=[text],
                                     channels=[recorded])
                have = voices_of(channels)
                older = [Line.needs_multichannel(channels)] if have != channels else []
                self.assertEqual(run.after_banner, flags + older + others)
                got = run.wav("rec0.wav")
                for c in range(recorded):
                    sounding = any(x != 0 for x in got[c])
                    self.assertEqual(sounding, c < have, "channel %d sounds" % (c + 1))

    def test_what_the_voices_say_alike_is_said_once(self):
        # Every voice crosses the same limit: one line. Voices that cross
        # with different values each have their own line.
        n = 16
        have = voices_of(n)

        def walk(h_step):
            return Line.unstable_walk(f32(f32(0.7) * f32(h_step)))

        cases = [
            (["h_step 3"], [walk(3)]),
            (["breakpoints 200000"], [Line.TOO_MANY, Line.too_high(300, 100000)]),
            (["spline"], [Line.UNIMPLEMENTED]),
            (["freq 20000"], [Line.too_high(20000, 8)]),
            (["h_step 3 4"], [walk(3)] + ([walk(4)] if have > 1 else [])),
            (["freq 0"], [Line.invalid_frequency(0)]),
            (["freq 300 0 -5"], ([Line.invalid_frequency(0), Line.invalid_frequency(-5)]
                                 if have > 1 else [])),
        ]
        for messages, lines in cases:
            with self.subTest(messages=messages):
                run = pdharness.play([(2, obj(0), m) for m in messages], blocks=6,
                                     texts=["stoky~ -ch %d" % n], channels=[1])
                self.assertEqual(run.after_banner,
                                 ([] if have == n else [Line.needs_multichannel(n)]) + lines)


if __name__ == "__main__":
    pdharness.main()

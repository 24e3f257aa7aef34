"""What stoky~ sends out of its outlet in Pd, sample for sample, against the
engine's own render of the same messages at the same block boundaries.

The random walk draws from the C library's rand() in its unseeded state,
which a fresh Pd process leaves untouched until the patch loads; the
expected samples therefore hold for this C library only, and stoky_ref
computes them on the spot rather than from stored files.
"""

import array
import os
import subprocess

import pdharness
from pdharness import obj, to_pd, write

# Every message that changes the sound, in both modes, at block boundaries
# spread over a few hundred cycles; "breakpoints 2.7" arrives as 2.
CHANGES = [
    (0, 0, "freq 300"),
    (4, 0, "h_step 0.3"),
    (6, 0, "v_step 0.25"),
    (9, 0, "breakpoints 3"),
    (12, 0, "sine"),
    (15, 0, "linear"),
    (18, 0, "h_pull 0.2"),
    (18, 0, "v_pull 0.9"),
    (21, 0, "freq 1000"),
    (24, 0, "square"),
    (27, 0, "breakpoints 12"),
    (30, 0, "cubic"),
    (33, 0, "breakpoints 2.7"),
    (33, 0, "freq 4410"),
    (36, 0, "flat"),
    (39, 0, "breakpoints 1"),
    (42, 0, "linear"),
    (45, 0, "breakpoints 20"),
    (45, 0, "freq 90"),
    (48, 0, "cubic"),
    (48, 0, "sine"),
]
CHANGE_BLOCKS = 56


def reference_with_arguments(events, arguments, objects, blocks, walks=()):
    """stoky_ref's render of (block, object, message) events, engine K built
    as [stoky~ F B] builds it for each "K:F:B" of arguments, and with the
    flags -h_dist H -v_dist V -seed S for each "K:H:V:S" of walks."""
    work = pdharness.scratch("ref-")
    script, out = os.path.join(work, "script.txt"), os.path.join(work, "out.raw")
    with open(script, "w") as fh:
        fh.writelines("%d %d %s\n" % e for e in events)
    cmd = [pdharness.REF, "--objects", str(objects), "--blocks", str(blocks)]
    for a in arguments:
        cmd += ["--arguments", a]
    for w in walks:
        cmd += ["--walk", w]
    subprocess.run(cmd + [script, out], check=True, timeout=20)
    samples = array.array("f")
    with open(out, "rb") as fh:
        samples.frombytes(fh.read())
    n = blocks * pdharness.TOP_BLOCK
    return [samples[k * n:(k + 1) * n] for k in range(objects)]


class Sound(pdharness.TestCase):
    def assertPdPlays(self, pd_events, ref_events, blocks, objects=1, sub_block=None, flags=(),
                      block=pdharness.TOP_BLOCK, texts=None, **ref_options):
        """Pd's recording of `blocks` top-level blocks equals stoky_ref's
        render in blocks of `block` samples; returns both."""
        run = pdharness.play(pd_events, objects=objects, blocks=blocks, sub_block=sub_block,
                             flags=flags, texts=texts)
        want = pdharness.run_reference(ref_events, objects=objects, block=block,
                                       blocks=blocks * pdharness.TOP_BLOCK // block,
                                       **ref_options)
        got = run.wav("rec.wav")
        self.assertEqual(len(got), objects)
        for k in range(objects):
            self.assertSamplesEqual(got[k], want.samples[k], "object %d" % k)
        return got, want

    def test_default_waveform(self):
        self.assertPdPlays([], [], blocks=40)

    def test_every_message_at_its_block(self):
        self.assertPdPlays(to_pd(CHANGES), CHANGES, blocks=CHANGE_BLOCKS)

    def test_messages_that_change_nothing_or_are_clamped(self):
        # The invalid frequencies are dropped by the object; the engine
        # itself is never asked. Clamped counts and unimplemented modes are
        # the engine's own business and show in its render too.
        host_only = [
            (3, 0, "freq 0"), (3, 0, "freq -5"), (3, 0, "freq 1e39"),
            (5, 0, "debug 0"), (5, 0, "table nosuch"), (5, 0, "redraw"), (5, 0, "debug 1"),
        ]
        engine = [
            (0, 0, "freq 700"),
            (7, 0, "spline"),
            (9, 0, "breakpoints 0"),
            (12, 0, "cubic"),
            (12, 0, "breakpoints -3"),
            (14, 0, "breakpoints 4"),
            (16, 0, "sinc"),
        ]
        pd_events = sorted(to_pd(engine + host_only), key=lambda e: e[0])
        self.assertPdPlays(pd_events, engine, blocks=24)

    def test_arguments_build_the_engine_at_their_frequency_and_count(self):
        # [stoky~ F B] starts on its centres at F with B breakpoints, as the
        # engine built so: no glide from the default. 0 stands for an
        # argument not given, a refused one and a symbol are left out; a
        # number into the inlet is "freq"; "reset" is the engine's own.
        texts = ["stoky~ 110 24", "stoky~ 55", "stoky~ foo 7", "stoky~ 0 0", "stoky~ -5 -3",
                 "stoky~"]
        arguments = ["0:110:24", "1:55:0", "2:0:7", "3:0:0", "4:-5:-3"]
        events = [(6, 0, "600"), (6, 1, "linear"), (9, 0, "h_step 2"), (9, 2, "v_step 0.5"),
                  (14, 0, "reset"), (14, 2, "reset"), (20, 1, "1000"), (24, 1, "reset")]
        ref_events = [(b, k, m if m[0].isalpha() else "freq " + m) for b, k, m in events]
        run = pdharness.play(to_pd(events), objects=len(texts), blocks=40, texts=texts)
        got = run.wav("rec.wav")
        want = reference_with_arguments(ref_events, arguments, objects=len(texts), blocks=40)
        for k, text in enumerate(texts):
            self.assertSamplesEqual(got[k], want[k], text)
        # With zeros, the object is the default one.
        alone = pdharness.play([], blocks=40, texts=["stoky~ 0 0"]).wav("rec.wav")[0]
        self.assertSamplesEqual(alone, pdharness.run_reference([], blocks=40).samples[0],
                                "stoky~ 0 0")

    def test_defaults_build_the_object_again_from_its_arguments(self):
        # Wild settings, then "defaults": the object plays on as a new one of
        # its own box would, created at that block from the same stream
        # state: against the engine built anew, and against such an object
        # made by dynamic patching in a second run, where the first one is
        # frozen on one 2^24-sample segment (it draws nothing more).
        # (box text, its arguments and flags for stoky_ref, messages at
        # block 2): a seed and distributions of the box come back, ones sent
        # later go.
        cases = [
            ("stoky~", "0:0:0", None,
             ["h_step 10", "v_step 5", "square", "v_pull 0", "seed 9", "v_dist arcsine"]),
            ("stoky~ 110 24", "0:110:24", None, ["breakpoints 100000", "h_step 10", "linear"]),
            ("stoky~ 55 200000", "0:55:200000", None, ["sine", "freq 3000", "h_pull -1"]),
            ("stoky~ 20000 3", "0:20000:3", None,
             ["freq 300", "breakpoints 40", "v_step 1", "flat"]),
            ("stoky~ -h_dist cauchy -seed 7 110 24", "0:110:24", "0:cauchy:gauss:7",
             ["h_dist uniform", "seed 3", "v_dist laplace", "h_step 3", "v_step 0.5"]),
        ]
        blocks, home = 40, 12
        tail = (blocks - home) * pdharness.TOP_BLOCK
        for text, arguments, flags, wild in cases:
            with self.subTest(text):
                events = [(2, 0, m) for m in wild] + [(home, 0, "defaults")]
                got = pdharness.play(to_pd(events), blocks=blocks, texts=[text]).wav("rec.wav")[0]
                want = reference_with_arguments(events, [arguments], objects=1, blocks=blocks,
                                                walks=[flags] if flags else [])[0]
                self.assertSamplesEqual(got, want, "against the engine")

                fresh = pdharness.Patch()
                box, recorder = fresh.obj(text), fresh.obj("tabwrite~ fresh")
                fresh.connect(box, recorder)
                fresh.connect(fresh.obj("r fresh-start"), recorder)
                frozen = ["breakpoints 1", "freq 0.0001", "reset"]
                second = ([(2, 0, m) for m in wild] + [(home, 0, m) for m in frozen])
                second = (to_pd(second) + [(home, "pd-fresh", m) for m in fresh.messages()]
                          + [(home, "fresh-start", "bang"),
                             (blocks,) + write("fresh.wav", "fresh")])
                run = pdharness.play(second, blocks=blocks, texts=[text],
                                     arrays={"fresh": tail}, extra=[["pd fresh"]])
                self.assertSamplesEqual(got[home * pdharness.TOP_BLOCK:],
                                        run.wav("fresh.wav")[0], "against a new object")

    @pdharness.skip_under(("qemu-user", "wine"),
                          "a change of the sample rate reopens the audio device, which differs "
                          "there")
    def test_defaults_divide_the_sample_rate_in_force(self):
        # [stoky~ 480 12] made at 44.1 kHz, the rate then 48 kHz: "defaults"
        # builds 100-sample cycles, as a box made at that moment does (the
        # second run makes one, the first object frozen, as above).
        text, blocks, home = "stoky~ 480 12", 40, 12
        rate = (4, "pd", "audio-dialog 0 0 0 0 0 0 0 0 0 0 0 0 2 0 0 0 48000 50 0 64")
        got = pdharness.play([rate, (2, obj(0), "h_step 3"), (home, obj(0), "defaults")],
                             blocks=blocks, texts=[text]).wav("rec.wav")[0]
        fresh = pdharness.Patch()
        box, recorder = fresh.obj(text), fresh.obj("tabwrite~ fresh")
        fresh.connect(box, recorder)
        fresh.connect(fresh.obj("r fresh-start"), recorder)
        frozen = [(home, obj(0), m) for m in ("breakpoints 1", "freq 0.0001", "reset")]
        second = ([rate, (2, obj(0), "h_step 3")] + frozen
                  + [(home, "pd-fresh", m) for m in fresh.messages()]
                  + [(home, "fresh-start", "bang"), (blocks,) + write("fresh.wav", "fresh")])
        tail = (blocks - home) * pdharness.TOP_BLOCK
        run = pdharness.play(second, blocks=blocks, texts=[text], arrays={"fresh": tail},
                             extra=[["pd fresh"]])
        self.assertSamplesEqual(got[home * pdharness.TOP_BLOCK:], run.wav("fresh.wav")[0],
                                "against a new object")

    def test_an_abstraction_opened_without_arguments_builds_the_default(self):
        # Pd passes 0 for the $1 and $2 of [stoky~ $1 $2] in an abstraction
        # opened without arguments: the default object, without a word.
        folder = pdharness.scratch("abstraction-")
        voice = pdharness.Patch()
        voice.chain("inlet", "stoky~ $1 $2", "outlet~")
        voice.write(os.path.join(folder, "voice.pd"))
        run = pdharness.play([], objects=2, blocks=40, texts=["voice", "voice 110 24"],
                             flags=("-path", folder))
        self.assertEqual(run.after_banner, [])
        got = run.wav("rec.wav")
        want = reference_with_arguments([], ["1:110:24"], objects=2, blocks=40)
        self.assertSamplesEqual(got[0], want[0], "voice")
        self.assertSamplesEqual(got[1], want[1], "voice 110 24")

    def test_distributions_and_seeds_by_flag_and_message(self):
        # The flags choose the walk from the first step on; the messages
        # change it at their block: each axis's distribution, a stream of the
        # object's own, and the shared one again. A name that is none
        # changes nothing.
        texts = ["stoky~ -h_dist cauchy -v_dist arcsine 220 12",
                 "stoky~ -seed 3 -v_dist uniform", "stoky~ -v_dist hypcos -seed -1 -h_dist laplace",
                 "stoky~"]
        arguments = ["0:220:12"]
        walks = ["0:cauchy:arcsine:-", "1:gauss:uniform:3", "2:laplace:hypcos:-1"]
        events = [(3, 3, "h_dist logistic"), (5, 3, "v_dist laplace"), (7, 0, "seed 11"),
                  (9, 1, "seed"), (11, 3, "seed 5"), (13, 0, "h_dist gauss"),
                  (15, 1, "v_dist logistic"), (17, 3, "h_dist nosuch"), (19, 2, "seed 0"),
                  (21, 0, "v_dist cauchy"), (21, 0, "h_step 0.5"), (23, 3, "seed"),
                  (25, 2, "reset"), (27, 1, "seed 3"), (27, 1, "reset")]
        run = pdharness.play(to_pd(events), objects=len(texts), blocks=40, texts=texts)
        got = run.wav("rec.wav")
        want = reference_with_arguments(events, arguments, objects=len(texts), blocks=40,
                                        walks=walks)
        for k, text in enumerate(texts):
            self.assertSamplesEqual(got[k], want[k], text)

    def test_a_seeded_object_sounds_the_same_in_any_company(self):
        # [stoky~ -seed 7 110 24] alone, made first beside ten objects on the
        # shared stream (Pd computes the last made first), and made last:
        # the same samples, with a message of its own on the way. Two
        # objects with the same seed and settings give the same samples.
        seeded, blocks = "stoky~ -seed 7 110 24", 60
        mine = [(20, "v_dist laplace"), (35, "h_step 0.4")]
        others = [(4, "freq 1000"), (9, "breakpoints 3"), (30, "h_step 1")]

        def render(texts):
            events = [(b, k, m) for b, m in mine for k, t in enumerate(texts) if t == seeded]
            events += [(b, k, m) for b, m in others for k, t in enumerate(texts)
                       if t != seeded and k % 2]
            got = pdharness.play(to_pd(sorted(events)), objects=len(texts), blocks=blocks,
                                 texts=texts).wav("rec.wav")
            return [got[k] for k, t in enumerate(texts) if t == seeded]

        alone = render([seeded])[0]
        want = reference_with_arguments([(b, 0, m) for b, m in mine], ["0:110:24"], objects=1,
                                        blocks=blocks, walks=["0:gauss:gauss:7"])[0]
        self.assertSamplesEqual(alone, want, "alone")
        for name, texts in (("made first", [seeded] + ["stoky~"] * 10),
                            ("made last", ["stoky~"] * 10 + [seeded]),
                            ("twice", ["stoky~"] * 5 + [seeded] + ["stoky~"] * 5 + [seeded])):
            for k, samples in enumerate(render(texts)):
                self.assertSamplesEqual(samples, alone, "%s, %d" % (name, k))

    def test_frequency_divides_the_sample_rate_in_force(self):
        # At 48 kHz "freq 480" asks for 100 samples; before any "freq" the
        # engine's 147 samples hold at any rate.
        events = [(10, 0, "freq 480"), (20, 0, "linear"), (25, 0, "freq 0.5")]
        self.assertPdPlays(to_pd(events), events, blocks=40, sr=48000, flags=("-r", "48000"))

    def test_block_size_does_not_change_the_samples(self):
        # In a [block~ 16] subpatch the messages of top-level block k land
        # before sub-block 4k; a [block~ 1024] subpatch gets the load-time
        # messages only, and both play what blocks of 64 play.
        sub16 = [(4 * b, k, m) for b, k, m in CHANGES]
        self.assertPdPlays(to_pd(CHANGES), sub16, blocks=CHANGE_BLOCKS, sub_block=16, block=16)
        at_load = [e for e in CHANGES if e[0] == 0] + [(0, 0, "breakpoints 5"), (0, 0, "sine")]
        self.assertPdPlays(to_pd(at_load), at_load, blocks=64, sub_block=1024)

    def test_objects_share_the_random_stream_in_dsp_order(self):
        # Unconnected objects compute last created first; each one's cycle
        # wraps draw from the same rand() state.
        events = [(0, 0, "freq 2000"), (0, 1, "freq 3000"), (8, 1, "breakpoints 4"),
                  (12, 0, "linear")]
        got, want = self.assertPdPlays(to_pd(events), events, blocks=24, objects=2, order=(1, 0))
        other = pdharness.run_reference(events, objects=2, blocks=24, order=(0, 1))
        for k in range(2):
            self.assertSamplesDiffer(got[k], other.samples[k], "object %d in creation order" % k)


if __name__ == "__main__":
    pdharness.main()

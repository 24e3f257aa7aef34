""""table" and "redraw" on real Pd arrays: the array holds the engine's
one-cycle snapshot, cut to the whole wavelength or to the array, then zeros;
drawing never disturbs what the outlet plays."""

import pdharness
from pdharness import Line, drawn, obj, to_pd, write

UNTOUCHED = 0.5  # what every array holds before anything draws into it


class Table(pdharness.TestCase):
    def run_both(self, pd_events, ref_events, arrays, blocks):
        """Runs the patch with every array preset, and the reference; the
        recording must be the reference's whatever was drawn."""
        preset = [(0, name, "const %r" % UNTOUCHED) for name in arrays]
        run = pdharness.play(preset + pd_events, blocks=blocks, arrays=arrays)
        ref = pdharness.run_reference(ref_events, blocks=blocks)
        self.assertSamplesEqual(run.wav("rec.wav")[0], ref.samples[0], "playback")
        return run, ref

    def test_draws_one_cycle_into_arrays_of_any_size(self):
        # The default cycle is about 147 samples: 50 and 100 frames hold its
        # beginning, 400 end in zeros. At "freq 2205" the cycle shrinks
        # below 50 samples (a fraction included) within 20 blocks.
        sizes = {"a50": 50, "a1": 1, "a100": 100, "a400": 400}
        for mode, frequency in (("cubic", None), ("linear", None), ("cubic", "2205"),
                                ("linear", "2205")):
            with self.subTest(mode=mode, freq=frequency):
                setup = [(0, 0, mode)] + ([(0, 0, "freq " + frequency)] if frequency else [])
                draw, snapshots = [], []
                for name, frames in sizes.items():
                    draw += [(20, obj(0), "table " + name), (20, obj(0), "redraw")]
                    snapshots.append((20, 0, "cycle %d" % frames))
                files = [(21,) + write(name + ".wav", name) for name in sizes]
                run, ref = self.run_both(to_pd(setup) + draw + files, setup + snapshots,
                                         sizes, blocks=24)
                for (name, frames), cycle in zip(sizes.items(), ref.cycles):
                    self.assertSamplesEqual(run.wav(name + ".wav")[0], drawn(cycle, frames), name)
                if frequency:
                    self.assertLess(ref.cycles[0][1], 50, "the short cycle did not shrink")

    def test_array_resized_after_table_is_drawn_at_its_new_size(self):
        pd_events = [(2, obj(0), "table r"), (3, "r", "resize 300"), (3, obj(0), "redraw"),
                     (4,) + write("r.wav", "r")]
        run, ref = self.run_both(pd_events, [(3, 0, "cycle 300")], {"r": 50}, blocks=6)
        self.assertSamplesEqual(run.wav("r.wav")[0], drawn(ref.cycles[0], 300))

    def test_redraw_repeats_until_the_ring_moves(self):
        pd_events = [
            (5, obj(0), "table t"), (5, obj(0), "redraw"), (5,) + write("t1.wav", "t"),
            (5, obj(0), "redraw"), (5,) + write("t2.wav", "t"),
            (9, obj(0), "redraw"), (9,) + write("t3.wav", "t"),
        ]
        run, ref = self.run_both(pd_events, [(5, 0, "cycle 200"), (9, 0, "cycle 200")],
                                 {"t": 200}, blocks=12)
        first, later = drawn(ref.cycles[0], 200), drawn(ref.cycles[1], 200)
        self.assertSamplesEqual(run.wav("t1.wav")[0], first, "first redraw")
        self.assertSamplesEqual(run.wav("t2.wav")[0], first, "second redraw")
        self.assertSamplesDiffer(first, later, "cycles four blocks apart")
        self.assertSamplesEqual(run.wav("t3.wav")[0], later, "redraw after four blocks")

    def test_binding_after_each_form_of_table(self):
        # (messages at block 3, array -> drawn or untouched afterwards)
        cases = [
            (["redraw"], {"t": False}),
            (["table t", "table 5", "table a b", "redraw"], {"t": True}),
            (["table t", "table nosuch", "redraw"], {"t": False}),
            (["table u", "table t", "redraw"], {"t": True, "u": False}),
            (["table t", "table t", "redraw"], {"t": True}),
            (["table t", "table", "redraw"], {"t": True}),
        ]
        arrays = {"t": 60, "u": 60}
        for messages, outcome in cases:
            with self.subTest(messages=messages):
                pd_events = [(3, obj(0), m) for m in messages]
                pd_events += [(4,) + write(name + ".wav", name) for name in outcome]
                run, ref = self.run_both(pd_events, [(3, 0, "cycle 60")], arrays, blocks=5)
                for name, is_drawn in outcome.items():
                    want = drawn(ref.cycles[0], 60) if is_drawn else [UNTOUCHED] * 60
                    self.assertSamplesEqual(run.wav(name + ".wav")[0], want, name)

    def test_array_found_by_its_name_at_each_redraw(self):
        # Pd gives no notice of a deleted array: "redraw" looks the bound
        # name up, as Pd's table objects do, so a deleted array is never
        # touched and one made again under the name is drawn into, at its
        # own size, without a new "table".
        pd_events = [
            (1, "pd-arrays", "obj 10 10 array define gone 50"),
            (2, obj(0), "table gone"), (3, "pd-arrays", "clear"), (4, obj(0), "redraw"),
            (5, "pd-arrays", "obj 10 10 array define gone 80"),
            (6, obj(0), "redraw"), (7,) + write("gone.wav", "gone"),
        ]
        run = pdharness.play(pd_events, blocks=8, extra=[["pd arrays"]])
        self.assertEqual(run.after_banner, [Line.array_gone("gone")])
        ref = pdharness.run_reference([(6, 0, "cycle 80")], blocks=8)
        self.assertSamplesEqual(run.wav("gone.wav")[0], drawn(ref.cycles[0], 80))
        self.assertSamplesEqual(run.wav("rec.wav")[0], ref.samples[0], "playback")

    @pdharness.skip_under("qemu-user", "qemu-user's own mappings take the room the limit leaves Pd")
    @pdharness.skip_under("wine", "wine does not start under a limit of its address space")
    def test_redraw_without_memory_for_its_scratch_buffer(self):
        # An array of 2^25 words (256 MiB) under a limit of 256 + 100 MiB of
        # address space: Pd fits in the 100, the scratch buffer's 128 do not.
        # The array keeps its contents; once it is small again it is drawn.
        frames = 2 ** 25
        pd_events = [(0, "big", "const %r" % UNTOUCHED), (2, obj(0), "table big"),
                     (3, obj(0), "redraw"), (4, "big", "resize 10"), (4,) + write("kept.wav", "big"),
                     (5, obj(0), "redraw"), (6,) + write("drawn.wav", "big")]
        run = pdharness.play(pd_events, blocks=7, arrays={"big": frames},
                             address_space=(256 + 100) * 2 ** 20)
        self.assertEqual(run.after_banner, [Line.OUT_OF_MEMORY])
        self.assertSamplesEqual(run.wav("kept.wav")[0], [UNTOUCHED] * 10, "after the failed redraw")
        ref = pdharness.run_reference([(5, 0, "cycle 10")], blocks=7)
        self.assertSamplesEqual(run.wav("drawn.wav")[0], drawn(ref.cycles[0], 10))
        self.assertSamplesEqual(run.wav("rec.wav")[0], ref.samples[0], "playback")


if __name__ == "__main__":
    pdharness.main()

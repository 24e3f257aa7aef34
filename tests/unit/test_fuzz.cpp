// A seeded random driver: any sequence of requests with any values,
// interleaved with audio blocks and snapshots, keeps the engine sound.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support.h"

namespace {

// One call in three draws evenly from -3 to 3; the rest pick from the pool of signed zeros, tiny
// and huge magnitudes, infinities and NaN, so the extreme values come up often.
float any_value(std::mt19937& gen) {
    static const float pool[] = {0.0f,
                                 -0.0f,
                                 1e-30f,
                                 -1e-30f,
                                 1e-45f,
                                 0.1f,
                                 0.5f,
                                 0.7f,
                                 1.0f,
                                 2.0f,
                                 -1.0f,
                                 -5.0f,
                                 100.0f,
                                 3e7f,
                                 1e30f,
                                 -1e30f,
                                 FLT_MAX,
                                 -FLT_MAX,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::nanf("")};
    if (gen() % 3 == 0) return std::uniform_real_distribution<float>(-3, 3)(gen);
    return pool[gen() % (sizeof pool / sizeof pool[0])];
}

int any_count(std::mt19937& gen) {
    static const int pool[] = {-3, 0,   1,    2,      3,         8,
                               17, 100, 1000, 100001, 100000000, std::numeric_limits<int>::min()};
    // A pick above 1000 survives one time in eight and otherwise becomes a count from 0 to 49:
    // 100001 followed by a draw of 3 modulo 8 is replaced. The 1000 itself is not above the limit
    // and always stands. Smaller picks skip the second draw, because the test short-circuits.
    const int n = pool[gen() % (sizeof pool / sizeof pool[0])];
    // The largest rings are slow to walk: ask for them now and then only.
    return (n > 1000 && gen() % 8 != 0) ? static_cast<int>(gen() % 50) : n;
}

class Fuzz : public test::fixture {};

// A straight segment never leaves the range of its two amplitudes, and a
// cubic one never leaves [-2, 2]; mode is the one the samples were made in.
void expect_within_bound(interpolation_t mode, const std::vector<float>& out, unsigned n) {
    // Any mode other than LINEAR gets the wider bound, so callers pass the mode the engine holds,
    // not the one last requested.
    const float bound = mode == LINEAR ? 1.0f : 2.0f;
    for (unsigned i = 0; i < n; ++i) ASSERT_LE(std::fabs(out[i]), bound) << "sample " << i;
}

}  // namespace

TEST_F(Fuzz, AnyRequestsKeepTheEngineSound) {
    // Sized for the largest requests below: a block of 4096 samples and a snapshot of 19999.
    std::vector<float> out(4096), cycle(20000);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 gen(seed);
        // One object lives through all 400 steps of a seed, so each request meets the state that
        // the earlier ones left.
        stoky_waveform w;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // Stays 0 unless this step renders a block. Samples left in out from an earlier step
            // may be cubic and reach 2, which would fail the linear bound after a mode change, so
            // they must not be checked again.
            unsigned n = 0;
            switch (gen() % 14) {
                case 0: w.set_step_width(any_value(gen)); break;
                case 1: w.set_step_height(any_value(gen)); break;
                case 2: w.set_duration_pull(any_value(gen)); break;
                case 3: w.set_amplitude_pull(any_value(gen)); break;
                case 4: w.set_avg_wavelength(any_value(gen)); break;
                case 5: w.set_num_breakpoints(any_count(gen)); break;
                case 6: w.set_interpolation(static_cast<interpolation_t>(gen() % 5)); break;
                case 7: w.set_waveshape(static_cast<waveshape_t>(gen() % 4)); break;
                case 8: {
                    const unsigned m = w.get_cycle(cycle.data(), gen() % 20000);
                    // Only the m samples reported as written are checked; the rest of the buffer
                    // may hold an older snapshot. The wrapper is needed because a fatal assertion
                    // returns only from the helper, not from this test.
                    ASSERT_NO_FATAL_FAILURE(test::expect_finite(cycle.data(), m));
                    ASSERT_NO_FATAL_FAILURE(expect_within_bound(ring::interpolation(w), cycle, m));
                    break;
                }
                case 9: w.reset(); break;
                case 10: w.check_duration_walk(); break;
                // Draws 11, 12 and 13 land here, so about three steps in fourteen render a block,
                // possibly an empty one.
                default:
                    n = gen() % 4097;
                    w.get_block(out.data(), n);
                    break;
            }
            ASSERT_NO_FATAL_FAILURE(test::expect_finite(out.data(), n));
            ASSERT_NO_FATAL_FAILURE(expect_within_bound(ring::interpolation(w), out, n));
            // Runs after every step, so a setter that breaks the object is caught at once, not at
            // the next block.
            ASSERT_NO_FATAL_FAILURE(test::expect_sound(w));
        }
    }
}

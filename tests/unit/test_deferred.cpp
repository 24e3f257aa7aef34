// The renderer's move draws at the end of the cycle and steps each
// breakpoint later, just ahead of playback: when the steps wait and when
// they complete, what a failed resize leaves, and the bulk draws against
// gauss(). (Whole random scripts run both ways in test_scripts.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deviates.h"
#include "rand_stream.h"
#include "reference.h"
#include "support.h"

namespace {

class Deferred : public test::fixture {};

}  // namespace

TEST_F(Deferred, StepsWaitForPlaybackButTheDrawsDoNot) {
    for (const interpolation_t mode : {CUBIC, LINEAR}) {
        SCOPED_TRACE(mode);
        int next_draw[2];
        unsigned pending_after_wrap = 0;
        for (const bool immediate : {false, true}) {
            test::fresh_process();
            stoky_waveform w;
            ring::set_immediate_moves(w, immediate);
            w.set_interpolation(mode);
            w.set_num_breakpoints(1000);
            // The ring's first cycle, a little over 147 samples, ends in the
            // third block.
            std::vector<float> out(64);
            for (int b = 0; b < 3; ++b) w.get_block(out.data(), 64);
            if (!immediate) pending_after_wrap = ring::pending_steps(w);
            next_draw[immediate] = rand();
        }
        // Playback has reached a few breakpoints of the new cycle: only the
        // steps it read are complete, yet every draw has been taken.
        EXPECT_GT(pending_after_wrap, 900u);
        EXPECT_LT(pending_after_wrap, 1000u);
        EXPECT_EQ(next_draw[0], next_draw[1]);
    }
}

TEST_F(Deferred, PlaybackCompletesEveryStepWithinTheCycle) {
    // Each segment played completes one step: the breakpoints up to four
    // ahead of the one playing are complete, and by the last segment of a
    // cycle no step is left. A smaller ring steps at once.
    const long least = ring::min_deferred_steps();
    for (const interpolation_t mode : {CUBIC, LINEAR}) {
        for (const long n : {1L, 4L, least - 1, least, least + 1, 3 * least}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << n << " breakpoints");
            stoky_waveform w;
            w.set_interpolation(mode);
            w.set_num_breakpoints(static_cast<int>(n));
            w.set_avg_wavelength(10.0f * static_cast<float>(n));
            const long post_guards = mode == CUBIC ? 2 : 1;
            std::vector<float> out(1);
            bool deferred = false;
            for (int s = 0; s < 30 * n; ++s) {
                w.get_block(out.data(), 1);
                // Steps are taken by nodes post_guards places after first on.
                const long c = ring::current_index(w);
                const long pending = ring::pending_steps(w);
                const long complete_through = c + 3 - post_guards;  // as a step index
                ASSERT_LE(pending, std::max(0L, n - 1 - complete_through)) << "sample " << s;
                deferred = deferred || pending > 0;
            }
            EXPECT_EQ(deferred, n >= least);
        }
    }
}

TEST_F(Deferred, CentresAndModesChangeWithoutWaitingForTheSteps) {
    // "freq", a shape or a mode right after a cycle end on a large ring: the
    // steps of the move stay pending (the message does not take them), and
    // the ring goes on exactly as with every step taken at once, the
    // centres, the guards and the stream included. Several messages in a
    // row, and messages of each kind in the middle of the cycle.
    struct Case {
        const char* name;
        std::vector<std::function<void(stoky_waveform&)>> messages;
    };
    using M = std::function<void(stoky_waveform&)>;
    const M freq = [](stoky_waveform& w) { w.set_avg_wavelength(5000.0f); };
    const M sine = [](stoky_waveform& w) { w.set_waveshape(SINE); };
    const M square = [](stoky_waveform& w) { w.set_waveshape(SQUARE); };
    const M linear = [](stoky_waveform& w) { w.set_interpolation(LINEAR); };
    const M cubic = [](stoky_waveform& w) { w.set_interpolation(CUBIC); };
    const M reset = [](stoky_waveform& w) { w.reset(); };
    const Case cases[] = {{"freq", {freq}},
                          {"sine", {sine}},
                          {"linear", {linear}},
                          {"linear, then cubic", {linear, cubic}},
                          {"sine, freq, square", {sine, freq, square}},
                          {"cubic mode again, freq, linear", {cubic, freq, linear}},
                          {"sine, then reset", {sine, reset}}};
    for (const interpolation_t mode : {CUBIC, LINEAR}) {
        for (const Case& c : cases) {
            for (const int blocks_in : {0, 40}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.name << ", "
                                                << blocks_in << " blocks into the cycle");
                std::vector<float> outputs[2];
                std::vector<breakpoint> rings[2];
                int next_draw[2];
                for (const bool immediate : {false, true}) {
                    test::fresh_process();
                    stoky_waveform w;
                    ring::set_immediate_moves(w, immediate);
                    w.set_interpolation(mode);
                    w.set_num_breakpoints(3000);
                    std::vector<float> out(64);
                    // The first cycle of 3000 breakpoints lasts about 147
                    // samples; the next about 6000.
                    for (int b = 0; b < 3 + blocks_in; ++b) w.get_block(out.data(), 64);
                    const unsigned pending = ring::pending_steps(w);
                    for (const M& m : c.messages) m(w);
                    if (!immediate) {
                        EXPECT_GT(pending, blocks_in ? 1000u : 2900u);
                        if (c.name != std::string("sine, then reset")) {
                            EXPECT_GE(ring::pending_steps(w) + 3, pending) << "steps were taken";
                        }
                    }
                    for (int b = 0; b < 400; ++b) {
                        w.get_block(out.data(), 64);
                        outputs[immediate].insert(outputs[immediate].end(), out.begin(), out.end());
                    }
                    rings[immediate] = ring::all(w);
                    next_draw[immediate] = rand();
                }
                test::expect_same(outputs[0], outputs[1]);
                test::expect_same(rings[0], rings[1]);
                EXPECT_EQ(next_draw[0], next_draw[1]);
            }
        }
    }
}

TEST_F(Deferred, FailedResizeKeepsTheMovesExact) {
    // Wherever a resize runs out of memory (first the room for the draws),
    // the ring it leaves moves as with immediate moves.
    for (const long after : {0L, 1L, 3L, 40L}) {
        SCOPED_TRACE(after);
        std::vector<float> outputs[2];
        for (const bool immediate : {false, true}) {
            test::fresh_process();
            stoky_waveform w;
            ring::set_immediate_moves(w, immediate);
            test::fail_allocation_after(after);
            EXPECT_THROW(w.set_num_breakpoints(3000), std::bad_alloc);
            test::fail_allocation_after(-1);
            std::vector<float> out(1024);
            for (int b = 0; b < 40; ++b) {
                w.get_block(out.data(), 1024);
                outputs[immediate].insert(outputs[immediate].end(), out.begin(), out.end());
            }
            outputs[immediate].push_back(static_cast<float>(w.get_num_breakpoints()));
        }
        test::expect_same(outputs[0], outputs[1]);
    }
}

// Pairs around the unit circle, where the polar method's test is closest:
// the bulk draws keep exactly the pairs that gauss() keeps.
TEST_F(Deferred, BulkDrawsKeepThePairsGaussKeeps) {
    constexpr double m = 2147483647.0;
    std::mt19937 gen(3);
    for (int trial = 0; trial < 200; ++trial) {
        // First u = -1 and u = 1 exactly, where s = 1 + v * v rounds to 1 for
        // a v near 0: gauss() keeps pairs that lie just outside the circle.
        const int ru =
            trial < 2 ? trial * 2147483647 : std::uniform_int_distribution<int>(0, 2147483647)(gen);
        const double a = 2.0 * ru - m;
        const double rv_circle = (std::sqrt(m * m - a * a) + m) / 2.0;
        for (const int offset :
             {-300, -140, -129, -128, -127, -3, -1, 0, 1, 2, 127, 128, 129, 300}) {
            const long rv_long = static_cast<long>(rv_circle) + offset;
            if (rv_long < 0 || rv_long > 2147483647) continue;
            const int rv = static_cast<int>(rv_long);
            SCOPED_TRACE(testing::Message() << ru << ", " << rv);
            // The pair, then one that is surely kept.
            const std::vector<int> values = {ru, rv, 1 << 30, 1 << 30};
            ref::draws d(values);
            int rejected = 0;
            const double expected = ref::gauss(d, &rejected);

            test::fresh_process();
            test::queue_rand({ru, rv, 1 << 30, 1 << 30});
            polar_draws got;
            draw_polar(&got, 1);
            EXPECT_EQ(polar_deviate(got), expected);
            EXPECT_EQ(test::rand_queue().size(), rejected ? 0u : 2u);
        }
    }
}

// A state array of glibc's TYPE_3 generator whose first 28 values are r
// (at most 28 of them): x[t] = x[t - 3] + x[t - 31] solved backward for the
// 31 words, each value x[t] = 2 r[t].
void craft_type3_state(std::int32_t* words, const std::vector<int>& r) {
    std::uint32_t lin[31 + 28] = {};  // lin[j]: the word j places after the front pointer
    for (std::size_t t = 0; t < r.size(); ++t) {
        const std::uint32_t x = 2u * static_cast<std::uint32_t>(r[t]);
        lin[t] = x - lin[t + 28];
        lin[31 + t] = x;
    }
    words[0] = 3;  // TYPE_3, rear pointer at word 0, front at word 3
    for (int j = 0; j < 31; ++j) words[1 + (3 + j) % 31] = static_cast<std::int32_t>(lin[j]);
}

TEST_F(Deferred, BulkDrawsInABatchKeepThePairsGaussKeeps) {
    // The same pairs around the circle, drawn lock-free from a state that
    // yields them, four pairs to a test.
    constexpr int rand_max = 2147483647;
    constexpr double m = 2147483647.0;
    constexpr int sure = 1 << 30;  // u and v near 0: always kept
    std::vector<std::pair<int, int>> edges;
    for (const int k : {-2, 0, 1, 3}) {
        edges.push_back({0, sure + k});
        edges.push_back({rand_max, sure + k});
        edges.push_back({sure + k, 0});
        edges.push_back({sure + k, rand_max});
    }
    std::mt19937 gen(5);
    for (int trial = 0; trial < 40; ++trial) {
        const int ru = std::uniform_int_distribution<int>(0, rand_max)(gen);
        const double a = 2.0 * ru - m;
        const long rv = static_cast<long>((std::sqrt(m * m - a * a) + m) / 2.0);
        for (const long offset :
             {-3000L, -1100L, -1000L, -900L, -129L, -1L, 0L, 1L, 128L, 900L, 1000L, 1100L, 3000L}) {
            if (rv + offset >= 0 && rv + offset <= rand_max) {
                edges.push_back({ru, static_cast<int>(rv + offset)});
            }
        }
    }
    alignas(8) static std::int32_t words[32];
    for (std::size_t first = 0; first < edges.size(); first += 7) {
        // Seven edge pairs, each followed by a pair that is kept.
        std::vector<int> values;
        for (std::size_t e = first; e < first + 7 && e < edges.size(); ++e) {
            values.insert(values.end(), {edges[e].first, edges[e].second, sure, sure});
        }
        std::vector<double> expected;
        ref::draws d(values);
        for (;;) {
            try {
                expected.push_back(ref::gauss(d));
            } catch (const std::out_of_range&) {
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "edges from " << first);
        craft_type3_state(words, values);
        char* before = setstate(reinterpret_cast<char*>(words));
        std::vector<polar_draws> got(expected.size());
        {
            const rand_batch batch;
            draw_polar(got.data(), static_cast<unsigned>(got.size()));
        }
        setstate(before);
        ASSERT_TRUE(lock_free_rand());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(polar_deviate(got[i]), expected[i]) << "deviate " << i;
        }
    }
}

TEST_F(Deferred, BulkDrawsTakeTheStreamAsGaussDoes) {
    // Counts around the chunks the draws are made in, inside a block's
    // batch (the generator stepped here) and outside (rand() calls).
    for (const bool in_batch : {true, false}) {
        for (const unsigned count : {0u, 1u, 2u, 511u, 512u, 513u, 1500u, 20000u}) {
            SCOPED_TRACE(testing::Message() << count << (in_batch ? " in a batch" : ""));
            const std::vector<int> recorded = test::default_stream(6 * count + 200);
            ref::draws d(recorded);
            std::vector<polar_draws> draws(count);
            {
                const std::unique_ptr<rand_batch> batch(in_batch ? new rand_batch : nullptr);
                draw_polar(draws.data(), count);
            }
            for (unsigned i = 0; i < count; ++i) {
                ASSERT_EQ(polar_deviate(draws[i]), ref::gauss(d)) << "deviate " << i;
            }
            EXPECT_EQ(rand(), recorded[d.taken]) << "drew a different number of values";
        }
    }
}

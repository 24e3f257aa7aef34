// What extreme requests must not do to the engine: hang it, poison its
// output with NaN or infinity, or leave a broken ring behind.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float not_a_number = std::nanf("");

using test::expect_finite;
using test::expect_sound;

class Limits : public test::fixture {};

}  // namespace

TEST_F(Limits, ExtremeWalkParametersKeepTheRingInRange) {
    struct Case {
        const char* name;
        float width, height, duration_pull, amplitude_pull;
    };
    const Case cases[] = {
        {"h_step 1e30", 1e30f, 0.1f, 0.7f, 0.4f},
        {"h_step -1e30", -1e30f, 0.1f, 0.7f, 0.4f},
        {"v_step 1e30", 0.1f, 1e30f, 0.7f, 0.4f},
        {"v_pull inf", 0.1f, 0.1f, 0.7f, inf},
        {"h_pull inf", 0.1f, 0.1f, inf, 0.4f},
        {"h_pull -1e30", 0.1f, 0.1f, -1e30f, 0.4f},
        {"all NaN", not_a_number, not_a_number, not_a_number, not_a_number},
        {"steps inf", inf, inf, 0.7f, 0.4f},
        {"v_step 3e7", 0.1f, 3e7f, 0.7f, 0.4f},
    };
    for (int dist = 0; dist < distribution_count; ++dist) {
        for (const Case& c : cases) {
            for (const interpolation_t mode : {LINEAR, CUBIC}) {
                const auto d = static_cast<distribution_t>(dist);
                SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode << ", "
                                                << distribution_name(d) << " on both axes");
                stoky_waveform w;
                w.set_duration_distribution(d);
                w.set_amplitude_distribution(d);
                w.set_interpolation(mode);
                w.set_step_width(c.width);
                w.set_step_height(c.height);
                w.set_duration_pull(c.duration_pull);
                w.set_amplitude_pull(c.amplitude_pull);
                std::vector<float> out(4096);
                for (int k = 0; k < 50; ++k) {
                    w.move_breakpoints();
                    ASSERT_NO_FATAL_FAILURE(expect_sound(w));
                    w.get_block(out.data(), 4096);
                    ASSERT_NO_FATAL_FAILURE(expect_finite(out));
                    ASSERT_NO_FATAL_FAILURE(expect_finite({w.get_wavelength()}));
                }
                std::vector<float> cycle(1000);
                w.get_cycle(cycle.data(), 1000);
                expect_finite(cycle);
            }
        }
    }
}

TEST_F(Limits, EverySegmentEnds) {
    // A phase that no longer grows (2^24 and above) still ends the segment;
    // one sample short of that the segment ends where its duration says.
    struct Case {
        float duration, phase;
        long samples_to_end;  // one-sample blocks until playback has left the segment
        float next_phase;
    };
    const Case cases[] = {
        {16777215.0f, 16777213.0f, 3, 1.0f},  // plays phase 16777215, ends at 2^24
        {16777216.0f, 16777213.0f, 3, 0.0f},  // would stay at 2^24 for ever
        {5e9f, 16777000.0f, 216, 0.0f},       // as long as merges can make one
        {16777216.0f, 16777216.0f, 1, 1.0f},  // phase already at the limit: ends at once
        // After a split: a phase beyond the end plays nothing of the segment
        // and goes on into the next ones, through the wrap if need be...
        {4.0f, 30.0f, 1, 3.0f},  // 30 - 4 - 20 - 4 leaves 2 in the second
        // ...unless 2^24 or more is carried on: that starts the next at 0.
        {4.0f, 3e7f, 1, 1.0f},
    };
    for (const interpolation_t mode : {LINEAR, CUBIC}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", duration " << c.duration);
            stoky_waveform w;
            w.set_interpolation(mode);
            ring::set_ring(w, {c.duration, 20.0f}, {0.5f, -0.5f});
            ring::phase(w) = c.phase;
            std::vector<float> out(1);
            long played = 0;
            while (ring::current_index(w) == 0 && played < 1000) {
                w.get_block(out.data(), 1);
                ASSERT_TRUE(std::isfinite(out[0]));
                ++played;
            }
            EXPECT_EQ(played, c.samples_to_end);
            EXPECT_EQ(ring::phase(w), c.next_phase);
        }
    }
}

TEST_F(Limits, BreakpointCountIsBounded) {
    stoky_waveform w;
    w.set_num_breakpoints(100000000);
    EXPECT_EQ(w.get_num_breakpoints(), 100000u);
    EXPECT_EQ(test::console(),
              std::vector<std::string>{"stoky~: cannot resize to more than 100000, resizing to "
                                       "100000: breakpoints takes 1 to 100000"});
    expect_sound(w);
    test::console().clear();
    w.set_num_breakpoints(stoky_waveform::max_breakpoints);
    EXPECT_TRUE(test::console().empty());
    w.set_num_breakpoints(8);
    EXPECT_EQ(w.get_num_breakpoints(), 8u);
    std::vector<float> out(64);
    w.get_block(out.data(), 64);
    expect_finite(out);
}

TEST_F(Limits, FastResizeChoosesWhatTheScansChoose) {
    // Random rings, with many equal durations so that ties decide, against
    // one scan per added or removed breakpoint.
    std::mt19937 gen(7);
    const float levels[] = {2, 3, 4, 6, 8, 12, 16, 0.5f, 1e30f, FLT_MAX};
    // The last trials take rings large enough for deep heaps.
    for (int trial = 0; trial < 320; ++trial) {
        const bool large = trial >= 300;
        const int n = std::uniform_int_distribution<int>(1, large ? 3000 : 40)(gen);
        std::vector<float> d(n), a(n);
        const bool tied = trial % 3 != 0;
        for (int i = 0; i < n; ++i) {
            d[i] = tied ? levels[std::uniform_int_distribution<int>(0, trial % 2 ? 9 : 6)(gen)]
                        : std::uniform_real_distribution<float>(2, 100)(gen);
            a[i] = std::uniform_real_distribution<float>(-1, 1)(gen);
        }
        const int target = std::uniform_int_distribution<int>(1, large ? n + 100 : 3 * n + 10)(gen);
        const int cur = std::uniform_int_distribution<int>(0, n - 1)(gen);
        const float phase = std::uniform_real_distribution<float>(0, 20)(gen);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << n << " -> " << target);

        stoky_waveform fast, plain;
        for (stoky_waveform* w : {&fast, &plain}) {
            w->set_interpolation(trial % 4 ? CUBIC : LINEAR);
            ring::set_ring(*w, d, a);
            ring::current(*w) = std::next(ring::first(*w), cur);
            ring::phase(*w) = phase;
        }
        fast.set_num_breakpoints(target);
        const unsigned nodes = static_cast<unsigned>(target) + plain.get_num_guardpoints();
        while (ring::nodes(plain).size() < nodes) ring::add_breakpoint(plain);
        while (ring::nodes(plain).size() > nodes && ring::remove_breakpoint(plain)) {
        }
        ring::center_breakpoints(plain);

        ASSERT_NO_FATAL_FAILURE(test::expect_same(ring::all(fast), ring::all(plain)));
        EXPECT_EQ(ring::current_index(fast), ring::current_index(plain));
        EXPECT_TRUE(test::same_bits(ring::phase(fast), ring::phase(plain)));
    }
}

TEST_F(Limits, FailedAllocationLeavesAValidRing) {
    for (const long after : {0L, 1L, 50L}) {
        SCOPED_TRACE(after);
        test::fresh_process();
        stoky_waveform w;
        test::fail_allocation_after(after);
        EXPECT_THROW(w.set_num_breakpoints(1000), std::bad_alloc);
        test::fail_allocation_after(-1);
        expect_sound(w);
        const float r = 1.0f / static_cast<float>(w.get_num_breakpoints());
        for (const breakpoint& b : ring::real(w)) EXPECT_EQ(b.get_center_duration(), r * 147.0f);
        std::vector<float> out(2048);
        w.get_block(out.data(), 2048);
        expect_finite(out);
    }

    for (const long after : {0L, 1L}) {
        SCOPED_TRACE(after);
        stoky_waveform w;
        w.set_interpolation(LINEAR);
        const auto before = ring::all(w);
        test::fail_allocation_after(after);
        EXPECT_THROW(w.set_interpolation(CUBIC), std::bad_alloc);
        test::fail_allocation_after(-1);
        EXPECT_EQ(ring::interpolation(w), LINEAR);
        expect_sound(w);
        EXPECT_EQ(ring::all(w).size(), before.size());
        std::vector<float> out(512);
        w.get_block(out.data(), 512);
        expect_finite(out);
    }
}

// Resizing the ring: splitting the longest, merging the shortest pair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support.h"

namespace {

std::vector<float> durations(stoky_waveform& w) {
    std::vector<float> d;
    for (const breakpoint& b : ring::real(w)) d.push_back(b.get_duration());
    return d;
}

std::vector<float> amplitudes(stoky_waveform& w) {
    std::vector<float> a;
    for (const breakpoint& b : ring::real(w)) a.push_back(b.get_amplitude());
    return a;
}

class Resize : public test::fixture {};

}  // namespace

TEST_F(Resize, CountsBelowOneBecomeOneWithANotice) {
    for (const int n : {0, -3, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(n);
        test::fresh_process();
        stoky_waveform w;
        w.set_num_breakpoints(n);
        EXPECT_EQ(w.get_num_breakpoints(), 1u);
        EXPECT_EQ(test::console(),
                  std::vector<std::string>{"stoky~: Cannot resize to less than 1, resizing to 1"});
    }
}

TEST_F(Resize, GuardsOfTheModeAreCountedIn) {
    stoky_waveform w;
    w.set_num_breakpoints(4);
    EXPECT_EQ(ring::nodes(w).size(), 7u);
    w.set_interpolation(LINEAR);
    w.set_num_breakpoints(4);
    EXPECT_EQ(ring::nodes(w).size(), 5u);
    w.set_num_breakpoints(13);
    EXPECT_EQ(ring::nodes(w).size(), 14u);
    EXPECT_EQ(w.get_num_breakpoints(), 13u);
    EXPECT_TRUE(test::console().empty());
}

TEST_F(Resize, SameCountOnlyRecentres) {
    stoky_waveform w;
    w.move_breakpoints();  // the post-guards now run ahead
    const auto real = ring::real(w);
    w.set_avg_wavelength(80.0f);
    w.set_num_breakpoints(8);
    const auto after = ring::real(w);
    ASSERT_EQ(after.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(after[i].get_duration(), real[i].get_duration());
        EXPECT_EQ(after[i].get_amplitude(), real[i].get_amplitude());
        EXPECT_EQ(after[i].get_center_duration(), 10.0f);
    }
    const auto all = ring::all(w);
    EXPECT_EQ(all.front().get_amplitude(), after.back().get_amplitude());
    EXPECT_EQ(all[9].get_amplitude(), after[0].get_amplitude());
    EXPECT_EQ(all[10].get_amplitude(), after[1].get_amplitude());
}

TEST_F(Resize, GrowingSplitsTheEarliestOfTheLongest) {
    stoky_waveform w;
    ring::set_ring(w, {147.0f}, {});
    const float h = 147.0f / 2, q = 147.0f / 4, e = 147.0f / 8;
    const std::vector<std::vector<float>> steps{
        {h, h},
        {q, q, h},
        {q, q, q, q},
        {e, e, q, q, q},
        {e, e, e, e, q, q},
        {e, e, e, e, e, e, q},
        {e, e, e, e, e, e, e, e},
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        w.set_num_breakpoints(static_cast<int>(k) + 2);
        EXPECT_EQ(durations(w), steps[k]) << "after " << k + 2;
    }
}

TEST_F(Resize, SplitTakesTheMidpointAmplitude) {
    stoky_waveform w;
    ring::set_ring(w, {5, 9, 9}, {0.1f, 0.3f, 0.7f});
    w.set_num_breakpoints(4);
    EXPECT_EQ(durations(w), (std::vector<float>{5, 4.5f, 4.5f, 9}));
    EXPECT_EQ(amplitudes(w), (std::vector<float>{0.1f, 0.3f, (0.3f + 0.7f) * 0.5f, 0.7f}));
}

TEST_F(Resize, SplittingTheLastTakesPostGuardZeroAndStaysInFrontOfTheGuards) {
    for (const interpolation_t mode : {LINEAR, CUBIC}) {
        SCOPED_TRACE(mode);
        stoky_waveform w;
        w.set_interpolation(mode);
        ring::set_ring(w, {3, 4, 10}, {0.2f, 0.4f, 0.6f});
        // A look-ahead in post-guard 0 that differs from the first breakpoint.
        ring::end(w)->set_amplitude(-0.5f);
        w.set_num_breakpoints(4);
        EXPECT_EQ(durations(w), (std::vector<float>{3, 4, 5, 5}));
        EXPECT_EQ(amplitudes(w), (std::vector<float>{0.2f, 0.4f, 0.6f, (0.6f + -0.5f) * 0.5f}));
        EXPECT_EQ(ring::num_post_guards(w), mode == CUBIC ? 2u : 1u);
    }
}

TEST_F(Resize, ShrinkingMergesTheEarliestShortestPair) {
    struct Case {
        std::vector<float> before, after;
    };
    const std::vector<Case> cases{
        {{10, 40, 20, 20}, {10, 40, 40}},
        {{10, 10, 10}, {20, 10}},
        // The pair across the wrap (last, first) is not a candidate.
        {{1, 50, 50, 1}, {51, 50, 1}},
    };
    for (const Case& c : cases) {
        stoky_waveform w;
        ring::set_ring(w, c.before, {});
        w.set_num_breakpoints(static_cast<int>(c.after.size()));
        EXPECT_EQ(durations(w), c.after);
    }
}

TEST_F(Resize, MergingAwayTheCurrentBreakpointKeepsThePlaybackTime) {
    stoky_waveform w;
    ring::set_ring(w, {30, 10, 4, 40}, {});
    ring::current(w) = std::next(ring::first(w), 2);
    ring::phase(w) = 3.0f;
    w.set_num_breakpoints(3);  // pair (10, 4) is merged
    EXPECT_EQ(durations(w), (std::vector<float>{30, 14, 40}));
    EXPECT_EQ(ring::current_index(w), 1);
    EXPECT_EQ(ring::phase(w), 13.0f);
}

TEST_F(Resize, MergingAnotherBreakpointLeavesThePlaybackPosition) {
    stoky_waveform w;
    ring::set_ring(w, {30, 10, 4, 40}, {});
    ring::current(w) = std::next(ring::first(w), 3);
    ring::phase(w) = 7.0f;
    w.set_num_breakpoints(3);
    EXPECT_EQ(ring::current_index(w), 2);
    EXPECT_EQ(ring::phase(w), 7.0f);
}

TEST_F(Resize, UnmergeableRingStopsAndStaysValid) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const std::vector<float>& d :
         {std::vector<float>{inf, inf, inf}, std::vector<float>{3e38f, 3e38f, 3e38f},
          std::vector<float>{std::nanf(""), 5, std::nanf("")}}) {
        stoky_waveform w;
        ring::set_ring(w, d, {});
        w.set_num_breakpoints(1);
        EXPECT_EQ(w.get_num_breakpoints(), 3u);
        EXPECT_EQ(ring::num_pre_guards(w), 1u);
        EXPECT_EQ(ring::num_post_guards(w), 2u);
        EXPECT_EQ(ring::real(w).front().get_center_duration(), 147.0f / 3);
        EXPECT_TRUE(test::console().empty());
    }
}

TEST_F(Resize, OneBreakpointOnlyCentres) {
    stoky_waveform w;
    ring::set_ring(w, {12.0f}, {0.25f});
    EXPECT_FALSE(ring::remove_breakpoint(w));
    w.set_avg_wavelength(60.0f);
    w.set_num_breakpoints(1);
    ASSERT_EQ(durations(w), std::vector<float>{12.0f});
    EXPECT_EQ(ring::real(w)[0].get_center_duration(), 60.0f);
    const auto all = ring::all(w);
    ASSERT_EQ(all.size(), 4u);
    for (const breakpoint& b : all) EXPECT_EQ(b.get_amplitude(), 0.25f);
}

TEST_F(Resize, GrowAndShrinkKeepLinearWaveformAndWavelength) {
    // Under linear interpolation a split lies on the segment's line, so a
    // snapshot after growing matches the one before.
    stoky_waveform w;
    w.set_interpolation(LINEAR);
    ring::set_ring(w, {16, 8, 32}, {0.5f, -0.5f, 0.25f});
    std::vector<float> before(56), after(56);
    ASSERT_EQ(w.get_cycle(before.data(), 56), 56u);
    w.set_num_breakpoints(7);
    EXPECT_EQ(w.get_wavelength(), 56.0f);
    ASSERT_EQ(w.get_cycle(after.data(), 56), 56u);
    for (int i = 0; i < 56; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
    w.set_num_breakpoints(2);
    EXPECT_EQ(w.get_wavelength(), 56.0f);
}

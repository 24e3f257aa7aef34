// Resizing the ring: splitting the longest, merging the shortest pair.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <random>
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

// A ring as set_ring() makes it, playing at breakpoint `cur` at `phase`.
struct ring_case {
    std::vector<float> durations, amplitudes;
    // Counted from the first real breakpoint, so it runs from 0 to durations.size() - 1; guards do
    // not count.
    int cur;
    float phase;
    interpolation_t mode;
};

// The mode comes first because it decides how many guards surround the breakpoints. The playing
// position comes last, since `cur` can become an iterator only once the breakpoints it counts over
// are in the ring.
void build(stoky_waveform& w, const ring_case& c) {
    w.set_interpolation(c.mode);
    ring::set_ring(w, c.durations, c.amplitudes);
    ring::current(w) = std::next(ring::first(w), c.cur);
    ring::phase(w) = c.phase;
}

// Resizes `fast` to `target` and `plain` by one scan per split or merge;
// both must end bit for bit alike: every node, the playing breakpoint, the
// phase.
void expect_resize_as_scans(stoky_waveform& fast, stoky_waveform& plain, int target) {
    fast.set_num_breakpoints(target);
    const std::size_t nodes = static_cast<unsigned>(target) + plain.get_num_guardpoints();
    while (ring::nodes(plain).size() < nodes) ring::add_breakpoint(plain);
    // The merge happens in the condition, hence the empty body. A false return means that no pair
    // can be merged; the loop then stops above the target, and `fast` must have stopped at the
    // same count.
    while (ring::nodes(plain).size() > nodes && ring::remove_breakpoint(plain)) {
    }
    // set_num_breakpoints() recentres at the end, so the slow ring has to do the same before
    // centres and guards can agree.
    ring::center_breakpoints(plain);
    // An ASSERT inside a called function leaves only that function. The wrapper makes a mismatch
    // end this one too, before positions in two different rings are compared.
    ASSERT_NO_FATAL_FAILURE(test::expect_same(ring::all(fast), ring::all(plain)));
    ASSERT_EQ(ring::current_index(fast), ring::current_index(plain));
    ASSERT_TRUE(test::same_bits(ring::phase(fast), ring::phase(plain)));
}

}  // namespace

TEST_F(Resize, CountsBelowOneBecomeOneWithANotice) {
    for (const int n : {0, -3, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(n);
        // The console is compared whole, so a notice left from the previous count would fail this
        // one.
        test::fresh_process();
        stoky_waveform w;
        w.set_num_breakpoints(n);
        EXPECT_EQ(w.get_num_breakpoints(), 1u);
        EXPECT_EQ(test::console(),
                  std::vector<std::string>{"stoky~: cannot resize to less than 1, resizing to 1: "
                                           "breakpoints takes 1 to 100000"});
    }
}

// A new waveform is cubic, with one guard in front and two behind: 4 + 3 = 7 nodes. Linear has a
// single guard behind: 4 + 1 = 5, then 13 + 1 = 14. The reported count leaves the guards out.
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

// A new waveform already has 8 breakpoints, so asking for 8 splits and merges nothing. Durations
// and amplitudes stay, the centre durations are 80 / 8 = 10, and the guards are copies of real
// breakpoints again, which ends the lead the move gave them.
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

// Each target is one above the last, so each step shows a single split. Of equal durations the
// earliest goes first: {h, h} becomes {q, q, h}, and only then is the second h the longest.
// Halving is exact here, so the floats can be compared for equality.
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

// The two 9s tie and the first is split into 4.5 and 4.5. The left half keeps its amplitude 0.3;
// the new breakpoint after it takes the mean of 0.3 and the next one's 0.7.
TEST_F(Resize, SplitTakesTheMidpointAmplitude) {
    stoky_waveform w;
    ring::set_ring(w, {5, 9, 9}, {0.1f, 0.3f, 0.7f});
    w.set_num_breakpoints(4);
    EXPECT_EQ(durations(w), (std::vector<float>{5, 4.5f, 4.5f, 9}));
    EXPECT_EQ(amplitudes(w), (std::vector<float>{0.1f, 0.3f, (0.3f + 0.7f) * 0.5f, 0.7f}));
}

// The segment of the last breakpoint ends at post-guard 0, so that guard supplies the right-hand
// amplitude: (0.6 - 0.5) / 2 = 0.05. Taking the first breakpoint's 0.2 instead would give 0.4.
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

// Sums of neighbours decide: 10, 40, 20, 20 gives 50, 60 and 40, so the last two merge. Three 10s
// tie at 20 and the first pair goes. In the third case the wrap pair has the least sum, 2, yet the
// first 51 is merged.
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

// Neighbour sums are 40, 14 and 44, so the current breakpoint, the 4, disappears into the 10
// before it. Playback was 3 into the 4, which is 10 + 3 = 13 into the merged 14; a phase left at 3
// would jump back by 10.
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

// The same pair merges, now in front of the current breakpoint. The index falls from 3 to 2
// because one node fewer precedes it, but the breakpoint and its phase are the same.
TEST_F(Resize, MergingAnotherBreakpointLeavesThePlaybackPosition) {
    stoky_waveform w;
    ring::set_ring(w, {30, 10, 4, 40}, {});
    ring::current(w) = std::next(ring::first(w), 3);
    ring::phase(w) = 7.0f;
    w.set_num_breakpoints(3);
    EXPECT_EQ(ring::current_index(w), 2);
    EXPECT_EQ(ring::phase(w), 7.0f);
}

// No neighbouring pair has a finite sum: inf + inf is inf, 3e38 + 3e38 passes the largest float,
// about 3.4e38, and NaN + 5 is NaN. The shrink to 1 therefore ends with 3 breakpoints, and without
// a notice.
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
        // Centring still runs, and divides by the 3 breakpoints left, not by the 1 asked for.
        EXPECT_EQ(ring::real(w).front().get_center_duration(), 147.0f / 3);
        EXPECT_TRUE(test::console().empty());
    }
}

TEST_F(Resize, OneBreakpointOnlyCentres) {
    stoky_waveform w;
    ring::set_ring(w, {12.0f}, {0.25f});
    // False, as a lone breakpoint has no real neighbour; its guards are not candidates for a
    // merge.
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
    // The splits lead from 16, 8, 32 to 16, 8, 16, 16 and on to seven 8s. These halves and their
    // sums are exact in float, so the wavelength stays exactly 56.
    w.set_num_breakpoints(7);
    EXPECT_EQ(w.get_wavelength(), 56.0f);
    ASSERT_EQ(w.get_cycle(after.data(), 56), 56u);
    // The shorter segments reach the same line from other end points, so the last bits may round
    // differently.
    for (int i = 0; i < 56; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
    w.set_num_breakpoints(2);
    EXPECT_EQ(w.get_wavelength(), 56.0f);
}

TEST_F(Resize, FastShrinkMergesWhatTheScansMerge) {
    // Durations from small sets, so that equal sums decide, with the values
    // a ring can be left with: zeros of either sign, sums absorbed by a huge
    // duration (the left neighbour's new sum equal to the merged one), sums
    // at or beyond the largest float, infinities, NaN, and negative values,
    // whose merges make sums smaller. Sizes about the powers of two.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> levels{
        {1, 2, 3, 4},
        {0.0f, -0.0f, 1e-45f, 1, 2},
        {1e30f, 1, 2, 0.001f},
        {FLT_MAX, 2e38f, 3e38f, inf, 5, 7},
        {nan, -nan, inf, 4, 6, 6},
        {-inf, -3, -1, 0, 2, 5, nan},
    };
    const int sizes[] = {2, 3, 4, 5, 8, 9, 16, 17, 31, 33, 64, 65, 300, 1024, 1025};
    std::mt19937 gen(11);
    for (int trial = 0; trial < 600; ++trial) {
        const std::vector<float>& level = levels[trial % levels.size()];
        const int n = sizes[std::uniform_int_distribution<int>(0, std::size(sizes) - 1)(gen)];
        // Braced initialisers are evaluated left to right, so the index is always drawn before the
        // phase and the fixed seed keeps giving the same sequence of draws.
        ring_case c{std::vector<float>(n), std::vector<float>(n),
                    std::uniform_int_distribution<int>(0, n - 1)(gen),
                    std::uniform_real_distribution<float>(0, 20)(gen), trial % 4 ? CUBIC : LINEAR};
        for (int i = 0; i < n; ++i) {
            c.durations[i] = level[std::uniform_int_distribution<int>(0, level.size() - 1)(gen)];
            c.amplitudes[i] = std::uniform_real_distribution<float>(-1, 1)(gen);
        }
        const int target = std::uniform_int_distribution<int>(1, n)(gen);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << n << " -> " << target);
        stoky_waveform fast, plain;
        build(fast, c);
        build(plain, c);
        ASSERT_NO_FATAL_FAILURE(expect_resize_as_scans(fast, plain, target));
    }
}

TEST_F(Resize, GrowingAndShrinkingBackIsWhatTheScansDo) {
    // After growing, the durations take few values, as many times each, so
    // the shrink merges long runs of pairs of equal sums, as the way back
    // from a large ring does.
    struct Case {
        std::vector<float> durations;
        int cur, up, down;
    };
    const std::vector<Case> cases{
        {{18.375f}, 0, 2048, 1},
        {{20, 17.5f, 19, 16, 21, 18, 17, 18.5f}, 5, 2000, 8},
        {{10, 30, 10, 30}, 3, 2049, 3},
        {{4, 4, 4}, 1, 1500, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.durations.size() << " -> " << c.up << " -> " << c.down);
        ring_case start{c.durations, {}, c.cur, 1.5f, CUBIC};
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            // Amplitudes fall by 0.3 from one breakpoint to the next, so a split or merge at the
            // wrong place shows even where the durations are equal.
            start.amplitudes.push_back(0.7f - 0.3f * static_cast<float>(i));
        }
        stoky_waveform fast, plain;
        build(fast, start);
        build(plain, start);
        ASSERT_NO_FATAL_FAILURE(expect_resize_as_scans(fast, plain, c.up));
        // Shrinks the two rings just grown. In the first case 2048 is a power of two, so each
        // duration is 18.375 / 2048 and every pair ties at the start.
        ASSERT_NO_FATAL_FAILURE(expect_resize_as_scans(fast, plain, c.down));
    }
}

TEST_F(Resize, ShrinkOutOfMemoryKeepsTheRing) {
    // The shrink takes all of its memory before it merges anything.
    for (const long after : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE(after);
        stoky_waveform w;
        w.set_num_breakpoints(1000);
        w.move_breakpoints();
        const std::vector<float> before = durations(w);
        test::fail_allocation_after(after);
        EXPECT_THROW(w.set_num_breakpoints(8), std::bad_alloc);
        // Switched off before anything else allocates: durations() fills a vector and could throw
        // as well.
        test::fail_allocation_after(-1);
        EXPECT_EQ(durations(w), before);
        ASSERT_NO_FATAL_FAILURE(test::expect_sound(w));
        w.set_num_breakpoints(8);
        EXPECT_EQ(w.get_num_breakpoints(), 8u);
    }
}

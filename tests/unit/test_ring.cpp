// The breakpoint ring: construction, guards, the per-cycle move, centring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

namespace {

using test::expect_same;

// Every guard is a whole copy of the real breakpoint it stands for.
void expect_guards_copy_real(stoky_waveform& w) {
    // Holds after centring but not after a move, which steps the post-guards away from the
    // breakpoints they stand for. The nodes lie in the order pre-guards, n real breakpoints,
    // post-guards.
    const auto all = ring::all(w);
    const auto real = ring::real(w);
    const unsigned pre = ring::num_pre_guards(w);
    const std::size_t n = real.size();
    for (unsigned i = 1; i <= pre; ++i) expect_same(all[pre - i], real[n - i], "pre-guard");
    // With one breakpoint under cubic interpolation, post-guard 0 is compared with the real
    // breakpoint and post-guard 1 with post-guard 0.
    for (std::size_t j = 0; j < ring::num_post_guards(w); ++j) {
        // Post-guard j stands for the node j places after first; with fewer
        // real breakpoints than guards that is itself a post-guard.
        expect_same(all[pre + n + j], all[pre + j], "post-guard");
    }
}

class Ring : public test::fixture {};

}  // namespace

// The expected steps are worked out first on loose breakpoints, then the random sequence is
// started afresh and the waveform built. All nodes draw from one sequence, so another order of
// steps or an extra one changes the values.
TEST_F(Ring, ConstructionStepsSixRealBreakpointsAndBothPostGuardsOnce) {
    // What construction must give: every node at its centre, then one move,
    // which steps real breakpoints 2..7 and the two post-guards in that order.
    const breakpoint centred(147.0f / 8, 0.0f, 147.0f / 8, 0.0f);
    std::vector<breakpoint> stepped(8, centred);
    for (breakpoint& b : stepped) b.elastic_move(0.1f, 0.1f, 0.7f, 0.4f);
    // The draw that follows the eight steps. If construction takes more or fewer values, rand()
    // after it returns a different place in the sequence.
    const int next_draw = rand();

    test::fresh_process();
    stoky_waveform w;
    EXPECT_EQ(rand(), next_draw) << "construction drew a different number of values";

    ASSERT_EQ(ring::nodes(w).size(), 11u);
    EXPECT_EQ(w.get_num_breakpoints(), 8u);
    EXPECT_EQ(w.get_num_guardpoints(), 3u);
    EXPECT_EQ(ring::num_pre_guards(w), 1u);
    EXPECT_EQ(ring::num_post_guards(w), 2u);
    EXPECT_EQ(ring::interpolation(w), CUBIC);
    EXPECT_EQ(ring::waveshape(w), FLAT);
    EXPECT_EQ(ring::avg_wavelength(w), 147.0f);
    EXPECT_EQ(ring::current_index(w), 0);
    EXPECT_EQ(ring::phase(w), 0.0f);
    EXPECT_EQ(ring::step_width(w), 0.1f);
    EXPECT_EQ(ring::step_height(w), 0.1f);
    EXPECT_EQ(ring::duration_pull(w), 0.7f);
    EXPECT_EQ(ring::amplitude_pull(w), 0.4f);

    // The pre-guard and the first two real breakpoints are still centred, because the move gave
    // them copies of nodes that had not been stepped yet.
    std::vector<breakpoint> expected{centred, centred, centred};
    expected.insert(expected.end(), stepped.begin(), stepped.end());
    expect_same(ring::all(w), expected);

    float sum = 0.0f;
    for (const breakpoint& b : ring::real(w)) sum += b.get_duration();
    EXPECT_TRUE(test::same_bits(w.get_wavelength(), sum));
    EXPECT_TRUE(test::console().empty());
}

// Going to linear drops the outermost node at each end; going back to cubic adds one at each end.
// The iterators taken here must name the same nodes throughout, since the playing position is one
// of them.
TEST_F(Ring, InterpolationChangesOnlyTheGuards) {
    stoky_waveform w;
    const auto before = ring::all(w);
    const auto first = ring::first(w);
    const auto end = ring::end(w);
    const auto current = ring::current(w);

    w.set_interpolation(LINEAR);
    EXPECT_EQ(ring::nodes(w).size(), 9u);
    EXPECT_EQ(ring::num_pre_guards(w), 0u);
    EXPECT_EQ(ring::num_post_guards(w), 1u);
    expect_same(ring::all(w), {before.begin() + 1, before.end() - 1});
    EXPECT_EQ(ring::first(w), first);
    EXPECT_EQ(ring::end(w), end);
    EXPECT_EQ(ring::current(w), current);

    const auto linear = ring::all(w);
    w.set_interpolation(LINEAR);
    expect_same(ring::all(w), linear);

    w.set_interpolation(CUBIC);
    auto all = ring::all(w);
    ASSERT_EQ(all.size(), 11u);
    // In the linear ring nodes 0 to 7 are real and 8 is post-guard 0. The look-ahead dropped with
    // the old post-guard 1 is not restored: the new one copies the second breakpoint.
    expect_same(all.front(), linear[7], "new pre-guard is the last real breakpoint");
    expect_same(all.back(), linear[1], "new post-guard 1 is the second real breakpoint");
    expect_same({all.begin() + 1, all.end() - 1}, linear);
    EXPECT_EQ(ring::first(w), first);
    EXPECT_EQ(ring::end(w), end);
    EXPECT_EQ(ring::current(w), current);

    const auto cubic = ring::all(w);
    w.set_interpolation(CUBIC);
    expect_same(ring::all(w), cubic);
    EXPECT_TRUE(test::console().empty());
}

TEST_F(Ring, UnimplementedInterpolationFallsBackToLinear) {
    for (const int mode : {2, 3, 7, -1}) {
        SCOPED_TRACE(mode);
        test::fresh_process();
        stoky_waveform w;
        w.set_interpolation(static_cast<interpolation_t>(mode));
        EXPECT_EQ(test::console(),
                  std::vector<std::string>{"stoky~: unimplemented interpolation, defaulting to "
                                           "linear: send cubic for curves"});
        // The mode stored has to be LINEAR itself, not the number sent, and the guards have to
        // match it.
        EXPECT_EQ(ring::interpolation(w), LINEAR);
        EXPECT_EQ(ring::num_pre_guards(w), 0u);
        EXPECT_EQ(ring::num_post_guards(w), 1u);
    }
}

// With one real breakpoint the hand-over runs on past it: the pre-guard takes r, the real
// breakpoint takes g0, post-guard 0 takes g1, and only post-guard 1 is stepped. The copies must
// run front to back; in the other direction g1 would spread over all of them.
TEST_F(Ring, SingleBreakpointMoveRunsAlongTheGuards) {
    stoky_waveform w;
    w.set_num_breakpoints(1);
    auto& nodes = ring::nodes(w);
    ASSERT_EQ(nodes.size(), 4u);
    // Distinct values in every node, so each copy can be told apart.
    const breakpoint r(10.0f, 0.1f, 11.0f, 0.2f), g0(20.0f, 0.3f, 21.0f, 0.4f),
        g1(30.0f, 0.5f, 31.0f, 0.6f);
    auto it = nodes.begin();
    *it++ = breakpoint(99.0f, 0.9f, 99.0f, 0.9f);
    *it++ = r;
    *it++ = g0;
    *it++ = g1;

    // The same random sequence is used twice, once for the loose copy of g1 and once for the ring,
    // so the stepped values can agree exactly.
    test::fresh_process();
    breakpoint g1_stepped = g1;
    g1_stepped.elastic_move(0.1f, 0.1f, 0.7f, 0.4f);
    const int next_draw = rand();

    test::fresh_process();
    w.move_breakpoints();
    EXPECT_EQ(rand(), next_draw) << "exactly one step";
    expect_same(ring::all(w), {r, g0, g1, g1_stepped});
}

// Node 0 is the pre-guard, 1 to 8 are real, 9 and 10 are post-guards. The pre-guard must copy node
// 8 before that node is stepped, or it would hold a value that was not played. Five rounds also
// cover guards that already run ahead.
TEST_F(Ring, MoveHandsOverThePostGuardsAndKeepsThePreGuardAsPlayed) {
    stoky_waveform w;
    for (int k = 0; k < 5; ++k) {
        const auto before = ring::all(w);
        w.move_breakpoints();
        const auto after = ring::all(w);
        expect_same(after[0], before[8], "pre-guard holds the last real breakpoint as played");
        expect_same(after[1], before[9], "first real takes post-guard 0");
        expect_same(after[2], before[10], "second real takes post-guard 1");
        // The stepped nodes are 3 to 10, which includes both post-guards: they become the
        // look-ahead for the following move.
        for (int i = 3; i < 11; ++i) {
            EXPECT_NE(after[i].get_amplitude(), before[i].get_amplitude()) << "node " << i;
        }
    }
}

// Centre b of n is the shape at b / n. Square is 1 below one half, so of three breakpoints at 0,
// 1/3 and 2/3 the first two are high. A single breakpoint sits at 0, which gives 1 for square and
// 0 for sine.
TEST_F(Ring, CentresFollowTheShape) {
    struct Case {
        waveshape_t shape;
        int n;
        std::vector<float> amplitudes;
    };
    // The product and the sine are taken in double and rounded to float last. At 0.5 this gives
    // about 1e-16; with pi rounded to float it would be about -9e-8, and the comparison is by
    // bits.
    const auto sine = [](float x) {
        return static_cast<float>(std::sin(static_cast<double>(x) * 6.283185307179586));
    };
    const float third = 1.0f / 3.0f;
    const std::vector<Case> cases{
        {SQUARE, 4, {1, 1, -1, -1}},
        {SQUARE, 3, {1, 1, -1}},
        {SQUARE, 1, {1}},
        {SINE, 4, {0, 1, sine(0.5f), -1}},
        {SINE, 3, {0, sine(third), sine(2.0f * third)}},
        {SINE, 1, {0}},
        {FLAT, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", " << c.n << " breakpoints");
        stoky_waveform w;
        w.set_num_breakpoints(c.n);
        w.set_waveshape(c.shape);
        const auto real = ring::real(w);
        ASSERT_EQ(real.size(), c.amplitudes.size());
        for (std::size_t b = 0; b < real.size(); ++b) {
            EXPECT_TRUE(test::same_bits(real[b].get_center_amplitude(), c.amplitudes[b])) << b;
        }
        expect_guards_copy_real(w);
    }
    EXPECT_GT(sine(0.5f), 0.0f) << "the sine of pi in double precision is not 0";
}

// 100 / 8 = 12.5 and 147 / 3 = 49, both exact in float. The second wavelength has to be divided by
// the count at that time, 3, not by the 8 of a new waveform.
TEST_F(Ring, CentreDurationsShareTheMeanWavelength) {
    stoky_waveform w;
    w.set_avg_wavelength(100.0f);
    for (const breakpoint& b : ring::real(w)) EXPECT_EQ(b.get_center_duration(), 12.5f);
    expect_guards_copy_real(w);

    w.set_num_breakpoints(3);
    w.set_avg_wavelength(147.0f);
    for (const breakpoint& b : ring::real(w)) EXPECT_EQ(b.get_center_duration(), 49.0f);
    expect_guards_copy_real(w);
}

// Centring overwrites the post-guards with copies of the first two breakpoints. The next move
// hands these copies back, so the first two stand still for one cycle while the others step.
TEST_F(Ring, CentringReplacesTheLookAheadAndTheNextMoveStepsTheRest) {
    stoky_waveform w;
    w.move_breakpoints();  // post-guards now run ahead of the real breakpoints
    w.set_waveshape(SINE);
    expect_guards_copy_real(w);
    const auto real = ring::real(w);
    w.move_breakpoints();
    const auto moved = ring::real(w);
    expect_same(moved[0], real[0], "first keeps its own value");
    expect_same(moved[1], real[1], "second keeps its own value");
    for (std::size_t i = 2; i < moved.size(); ++i) {
        EXPECT_NE(moved[i].get_amplitude(), real[i].get_amplitude()) << i;
    }
}

// Shape 9 leaves the centre amplitudes of the square in place. Durations are still shared out: 80
// / 8 = 10, and after the resize 80 / 4 = 20 with the unknown shape still set. Unlike an unknown
// interpolation, it brings no notice.
TEST_F(Ring, UnknownShapeUpdatesDurationsAndKeepsAmplitudes) {
    stoky_waveform w;
    w.set_waveshape(SQUARE);
    w.set_avg_wavelength(80.0f);
    w.set_waveshape(static_cast<waveshape_t>(9));
    const std::vector<float> square{1, 1, 1, 1, -1, -1, -1, -1};
    const auto real = ring::real(w);
    for (std::size_t b = 0; b < real.size(); ++b) {
        EXPECT_EQ(real[b].get_center_amplitude(), square[b]);
        EXPECT_EQ(real[b].get_center_duration(), 10.0f);
    }
    w.set_num_breakpoints(4);
    for (const breakpoint& b : ring::real(w)) EXPECT_EQ(b.get_center_duration(), 20.0f);
    EXPECT_TRUE(test::console().empty());
}

TEST_F(Ring, WalkParametersTakeEffectAtTheNextMove) {
    stoky_waveform w;
    w.set_step_width(0.0f);
    w.set_step_height(0.0f);
    const auto before = ring::all(w);
    w.move_breakpoints();
    const auto after = ring::all(w);
    // With both steps 0 nothing moves: the hand-over copies the look-ahead,
    // which a frozen walk leaves where it is.
    for (std::size_t i = 3; i < after.size(); ++i) expect_same(after[i], before[i], "frozen");
}

// The centre durations here are 100 / 5 = 20, 147 / 3 = 49 and 30. All lie inside the walk's
// range, so each duration can equal its centre; ResetKeepsDurationsWithinTheWalksRange covers
// centres outside it.
TEST_F(Ring, ResetPutsEveryNodeOnItsCentreAndRestartsPlayback) {
    struct Case {
        interpolation_t mode;
        waveshape_t shape;
        int breakpoints;
        float wavelength;
    };
    const Case cases[] = {
        {CUBIC, SINE, 5, 100.0f}, {LINEAR, SQUARE, 3, 147.0f}, {CUBIC, FLAT, 1, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.breakpoints);
        stoky_waveform w;
        w.set_interpolation(c.mode);
        w.set_num_breakpoints(c.breakpoints);
        w.set_avg_wavelength(c.wavelength);
        w.set_waveshape(c.shape);
        w.set_step_width(3.0f);
        w.set_step_height(0.7f);
        w.set_duration_pull(0.2f);
        w.set_amplitude_pull(0.1f);
        std::vector<float> out(1000);
        w.get_block(out.data(), 1000);
        w.get_block(out.data(), 7);
        test::console().clear();
        // Counted after the playing, so that only reset() is measured: it may draw no random
        // number, print nothing and add or remove no node.
        const long draws = test::rand_calls();
        const std::size_t nodes = ring::all(w).size();

        w.reset();
        for (const breakpoint& b : ring::all(w)) {
            EXPECT_EQ(b.get_duration(), b.get_center_duration());
            EXPECT_EQ(b.get_amplitude(), b.get_center_amplitude());
        }
        expect_guards_copy_real(w);
        EXPECT_EQ(ring::all(w).size(), nodes);
        EXPECT_EQ(ring::current_index(w), 0);
        EXPECT_EQ(ring::phase(w), 0.0f);
        EXPECT_EQ(test::rand_calls(), draws);
        EXPECT_TRUE(test::console().empty());
        EXPECT_EQ(ring::interpolation(w), c.mode);
        EXPECT_EQ(ring::waveshape(w), c.shape);
        EXPECT_EQ(ring::avg_wavelength(w), c.wavelength);
        EXPECT_EQ(ring::step_width(w), 3.0f);
        EXPECT_EQ(ring::step_height(w), 0.7f);
        EXPECT_EQ(ring::duration_pull(w), 0.2f);
        EXPECT_EQ(ring::amplitude_pull(w), 0.1f);
    }
}

TEST_F(Ring, ResetKeepsDurationsWithinTheWalksRange) {
    // Centres the engine may hold but the walk does not keep: none positive,
    // short ones, and ones beyond what a phase counts to.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float wavelength, duration;
    };
    const Case cases[] = {
        {-40.0f, 2.0f},
        {0.0f, 2.0f},
        {std::nanf(""), 2.0f},
        {inf, 16777216.0f},
        {1e30f, 16777216.0f},
        {1.6e8f, 16777216.0f},
        // Shorter than the walk's floor, which splits would make shorter.
        {0.5f, 2.0f},
        {std::ldexp(1.0f, -97), 2.0f},
        {20.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavelength);
        for (const interpolation_t mode : {LINEAR, CUBIC}) {
            stoky_waveform w;
            w.set_interpolation(mode);
            w.set_avg_wavelength(c.wavelength);
            w.reset();
            for (const breakpoint& b : ring::all(w)) EXPECT_EQ(b.get_duration(), c.duration);
            std::vector<float> out(4096);
            w.get_block(out.data(), 4096);
            for (const float s : out) {
                ASSERT_TRUE(std::isfinite(s));
                // A straight line stays between its two end points, but a cubic curve may
                // overshoot them, so for cubic the samples only have to be finite.
                if (mode == LINEAR) {
                    ASSERT_LE(std::fabs(s), 1.0f);
                }
            }
        }
    }
}

// One waveform goes through all the steps, as each result depends on the one before: 5 is told, 10
// after it is not, and 2 ends the crossing, so 3 is told again. Minus zero counts as inside; NaN
// lies in no range and is told.
TEST_F(Ring, StableRangeNoticeOncePerCrossing) {
    // Each check tells when h_step * h_pull has left [0, 2] since the last.
    struct Step {
        float width, pull;
        bool told;
    };
    const Step steps[] = {
        {0.1f, 0.7f, false}, {10.0f, 0.5f, true},  {20.0f, 0.5f, false},  // still outside
        {2.0f, 1.0f, false},                                              // 2 is inside
        {2.0f, 1.5f, true},  {0.1f, 0.7f, false},  {-1.0f, 0.7f, true},
        {0.0f, 0.7f, false}, {1.0f, -0.0f, false}, {std::nanf(""), 0.7f, true},
    };
    stoky_waveform w;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << " * " << s.pull);
        test::console().clear();
        // Between the two setters the product can pass through a value that belongs to neither
        // step, such as 10 * 0.7 = 7. Only the check judges it, once both are stored.
        w.set_step_width(s.width);
        w.set_duration_pull(s.pull);
        EXPECT_TRUE(test::console().empty()) << "the setters say nothing";
        w.check_duration_walk();
        EXPECT_EQ(test::console().size(), s.told ? 1u : 0u);
        // Compared by bits because NaN is unequal to itself and -0 equals 0.
        EXPECT_TRUE(test::same_bits(ring::step_width(w), s.width)) << "stored as sent";
        EXPECT_TRUE(test::same_bits(ring::duration_pull(w), s.pull));
    }
    // The first waveform ended outside the range and has told so. A second one must still report
    // its own crossing, so this state belongs to each waveform.
    stoky_waveform v;
    v.set_step_width(10.0f);
    v.set_duration_pull(0.5f);
    test::console().clear();
    v.check_duration_walk();
    EXPECT_EQ(test::console(),
              std::vector<std::string>{"stoky~: h_step * h_pull is 5, outside 0 to 2: durations "
                                       "swing further from their centres every cycle; lower "
                                       "h_step or h_pull, then reset"});
    // The product with the digits that show why it is outside, and what
    // brings it back: a smaller product above 2, no negative factor below 0.
    const char* lower = "; lower h_step or h_pull, then reset";
    const char* positive = "; make h_step and h_pull 0 or more, then reset";
    // The float after 2 is about 2.00000024; printed with fewer digits it would read 2, which is
    // inside the range. NaN is not above 2, so it gets the same remedy as a negative product.
    const struct {
        float width;
        float pull;
        const char* product;
        const char* remedy;
    } texts[] = {{std::nextafter(2.0f, 3.0f), 1.0f, "2.0000002", lower},
                 {std::nanf(""), 1.0f, "nan", positive},
                 {0.1f, -1.0f, "-0.1", positive}};
    for (const auto& t : texts) {
        // A new waveform each time, or the later cases would stay silent as still outside.
        stoky_waveform u;
        u.set_step_width(t.width);
        u.set_duration_pull(t.pull);
        test::console().clear();
        u.check_duration_walk();
        EXPECT_EQ(test::console(),
                  std::vector<std::string>{std::string("stoky~: h_step * h_pull is ") + t.product +
                                           ", outside 0 to 2: durations swing further from their "
                                           "centres every cycle" +
                                           t.remedy});
    }
}

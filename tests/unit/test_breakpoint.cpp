/*
 * Checks a breakpoint's storage, its random step elastic_move() and the reflection
 * fold_amplitude(), largely by comparing them bit for bit with the reference in ref::. The usual
 * path for a step is to derive two deviates and the expected point from known draws, reset the
 * process, queue the same draws for rand(), run the step and compare. The reset has to come before
 * the queueing because it also empties the queue. Extreme input is held against limits worked out
 * by hand.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "breakpoint.h"
#include "reference.h"
#include "support.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Lists the values in the order the four-value constructor takes them, so make() undoes it. The
// order in memory is a different one.
ref::point state_of(const breakpoint& b) {
    return {b.get_duration(), b.get_amplitude(), b.get_center_duration(), b.get_center_amplitude()};
}

breakpoint make(const ref::point& p) {
    return breakpoint(p.duration, p.amplitude, p.center_duration, p.center_amplitude);
}

using test::expect_same;

class Breakpoint : public test::fixture {};
class ElasticMove : public test::fixture {};
class FoldAmplitude : public test::fixture {};

// ---- The value class --------------------------------------------------------

TEST_F(Breakpoint, ConstructorsTakeTheDurationFirstAndPostNothing) {
    const breakpoint none;
    expect_same(state_of(none), {0.0f, 0.0f, 0.0f, 0.0f});

    const breakpoint two(147.5f, -0.25f);
    EXPECT_EQ(two.get_duration(), 147.5f);
    EXPECT_EQ(two.get_amplitude(), -0.25f);

    const breakpoint four(147.5f, -0.25f, 18.375f, 0.75f);
    expect_same(state_of(four), {147.5f, -0.25f, 18.375f, 0.75f});

    // Stored unchecked, whatever the value.
    const breakpoint odd(-3.0f, 7.0f, nan, -inf);
    EXPECT_EQ(odd.get_duration(), -3.0f);
    EXPECT_EQ(odd.get_amplitude(), 7.0f);
    // NaN compares unequal to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(odd.get_center_duration()));
    EXPECT_EQ(odd.get_center_amplitude(), -inf);

    breakpoint set;
    set.set_position(9.0f, 0.5f);
    set.set_center(10.0f, -0.5f);
    expect_same(state_of(set), {9.0f, 0.5f, 10.0f, -0.5f});

    // Every constructor line is a trace line.
    EXPECT_TRUE(test::console().empty());
}

TEST_F(Breakpoint, RecordHoldsAmplitudeDurationThenTheCentres) {
    static_assert(std::is_standard_layout<breakpoint>::value, "");
    static_assert(std::is_trivially_copyable<breakpoint>::value, "");
    // Four floats and no padding, together with the two asserts above, are what make the memcpy()
    // below meaningful: each element of fields is then exactly one member.
    static_assert(sizeof(breakpoint) == 4 * sizeof(float), "");
    const breakpoint b(1.0f, 2.0f, 3.0f, 4.0f);
    float fields[4];
    std::memcpy(fields, &b, sizeof fields);
    EXPECT_EQ(fields[0], 2.0f);  // amplitude
    EXPECT_EQ(fields[1], 1.0f);  // duration
    EXPECT_EQ(fields[2], 4.0f);  // center_amplitude
    EXPECT_EQ(fields[3], 3.0f);  // center_duration
}

TEST_F(Breakpoint, CopiesCarryAllFourValuesSilently) {
    const breakpoint b(147.5f, -0.25f, 18.375f, 0.75f);
    // Clears anything b's constructor may have posted, so the check at the end sees the output of
    // the copies alone.
    test::fresh_process();
    const breakpoint copied(b);
    breakpoint assigned;
    assigned = b;
    expect_same(state_of(copied), state_of(b));
    expect_same(state_of(assigned), state_of(b));
    EXPECT_TRUE(test::console().empty());
}

// ---- The elastic step -------------------------------------------------------

const std::vector<ref::walk_params> walk_cases = {
    {0.1f, 0.1f, 0.7f, 0.4f},  // the ring's defaults
    {0.1f, 0.1f, 0.0f, 0.4f},  // no duration pull
    {0.1f, 0.1f, 1.0f, 0.4f},  // duration pull only
    {0.1f, 0.1f, 0.7f, 0.0f},  // no amplitude pull
    {0.1f, 0.1f, 0.7f, 1.0f},  // amplitude pull only
    {0.0f, 0.0f, 0.7f, 0.4f},  // no step
    {1.0f, 1.0f, 1.0f, 1.0f},  // straight to the centres
    {1.0f, 0.5f, 0.0f, 0.0f},  // large random steps
    {-0.3f, -0.5f, -0.5f, -0.2f},
    {0.5f, 40.0f, 0.3f, 0.2f},  // amplitude candidates far outside [-1, 1]
    {3.0f, 0.1f, 2.0f, 1.5f},   // pulls above 1
};

const std::vector<ref::point> start_cases = {
    {100.0f, 0.3f, 18.375f, 0.5f},    {2.0f, -1.0f, 1000.0f, -0.9f},
    {44100.0f, 0.999f, 147.0f, 0.0f}, {5.5f, 0.0f, 5.5f, 0.0f},
    {18.375f, -0.25f, 18.375f, 1.0f},
};

// Four rand() results that form two accepted pairs.
const std::vector<std::vector<int>> draw_cases = {
    {1500000000, 1000000000, 600000000, 1800000000},
    {600000000, 1800000000, 1500000000, 1000000000},
    {1073741924, 1073742824, 1073741824, 1073741800},  // tiny s: deviates near 7 and -8
    {1900000000, 400000000, 5000, 1073741824},         // s near 1: a deviate near 0
};

// Runs 11 walks by 5 points by 4 sets of draws, 220 single steps. The points have durations above,
// below and equal to their centre; when equal, the ratio is 1 and the duration pull has no effect.
TEST_F(ElasticMove, MatchesThePrescribedArithmeticWithQueuedDraws) {
    for (const auto& w : walk_cases) {
        for (const auto& p : start_cases) {
            for (const auto& r : draw_cases) {
                SCOPED_TRACE(testing::Message()
                             << "walk " << w.step_width << " " << w.step_height << " "
                             << w.duration_pull << " " << w.amplitude_pull << ", point "
                             << p.duration << " " << p.amplitude << " " << p.center_duration << " "
                             << p.center_amplitude << ", draws " << r[0] << " " << r[1] << " "
                             << r[2] << " " << r[3]);
                ref::draws d(r);
                const double g1 = ref::gauss(d);
                const double g2 = ref::gauss(d);
                // Two draws per deviate means that no pair was rejected. Otherwise the step would
                // need more than the four values queued below and go on with the library's own.
                ASSERT_EQ(d.taken, 4u);
                const ref::point expected = ref::elastic_move(p, w, g1, g2);

                test::fresh_process();
                test::queue_rand({r[0], r[1], r[2], r[3]});
                breakpoint b = make(p);
                const long calls = test::rand_calls();
                b.elastic_move(w.step_width, w.step_height, w.duration_pull, w.amplitude_pull);
                EXPECT_EQ(test::rand_calls() - calls, 4);
                expect_same(state_of(b), expected);
                EXPECT_TRUE(test::console().empty());
            }
        }
    }
}

TEST_F(ElasticMove, TheDurationTakesTheFirstDeviate) {
    const ref::walk_params w = {0.1f, 0.1f, 0.7f, 0.4f};
    const ref::point p = {100.0f, 0.3f, 18.375f, 0.5f};
    const std::vector<int> r = draw_cases[0];
    ref::draws d(r);
    const double g1 = ref::gauss(d);
    const double g2 = ref::gauss(d);
    const ref::point in_order = ref::elastic_move(p, w, g1, g2);
    const ref::point swapped = ref::elastic_move(p, w, g2, g1);
    // Shows that swapping the deviates changes both results. Without this, a step that used them
    // in the wrong order could still match.
    ASSERT_NE(in_order.duration, swapped.duration);
    ASSERT_NE(in_order.amplitude, swapped.amplitude);

    test::fresh_process();
    test::queue_rand({r[0], r[1], r[2], r[3]});
    breakpoint b = make(p);
    b.elastic_move(w.step_width, w.step_height, w.duration_pull, w.amplitude_pull);
    expect_same(state_of(b), in_order);
}

// Tied to glibc only through rand(): the draws are this process's own rand()
// after srand(1), replayed through the reference, rejections included.
TEST_F(ElasticMove, MatchesThePrescribedArithmeticOnTheDefaultStream) {
    // Enough for the whole run: 11 walks by 5 points by 20 steps make 1100 steps of two deviates,
    // so 4400 draws plus two for each rejected pair.
    const std::vector<int> recorded = test::default_stream(20000);
    ref::draws d(recorded);
    int rejected = 0;
    const long calls = test::rand_calls();
    for (const auto& w : walk_cases) {
        for (const auto& p : start_cases) {
            breakpoint b = make(p);
            // The reference goes on from its own last result and not from b, so a difference in
            // one step carries into the following ones. The draws run on across all cases without
            // a restart, which ties the result to the order of these loops.
            ref::point expected = p;
            for (int step = 0; step < 20; ++step) {
                SCOPED_TRACE(testing::Message() << "walk " << w.step_width << " " << w.step_height
                                                << ", point " << p.duration << ", step " << step);
                const double g1 = ref::gauss(d, &rejected);
                const double g2 = ref::gauss(d, &rejected);
                expected = ref::elastic_move(expected, w, g1, g2);
                b.elastic_move(w.step_width, w.step_height, w.duration_pull, w.amplitude_pull);
                expect_same(state_of(b), expected);
                ASSERT_GE(b.get_duration(), 2.0f);
                ASSERT_LE(b.get_duration(), ref::longest_duration);
                ASSERT_LE(std::fabs(b.get_amplitude()), 1.0f);
            }
        }
    }
    // Equal totals show that the step rejected as many pairs as the reference did; the check below
    // makes sure that the stream held at least one, or rejection would have gone untested.
    EXPECT_EQ(test::rand_calls() - calls, static_cast<long>(d.taken));
    EXPECT_GT(rejected, 0);
}

// Most regroupings of the double-precision expressions vanish in the rounding
// to single. These two starts were searched for: the prescribed result lies
// so close to a rounding boundary of single precision that a regrouping
// rounds the other way, (D · E) · P for the duration and a step height
// multiplied into both terms for the amplitude.
TEST_F(ElasticMove, DoubleExpressionsAreGroupedAsWritten) {
    const std::vector<int> r = draw_cases[0];
    ref::draws d(r);
    const double g1 = ref::gauss(d);
    const double g2 = ref::gauss(d);
    struct Case {
        ref::walk_params w;
        ref::point p;
    };
    // Hexadecimal literals give the exact single-precision value. A change in the last bit could
    // move the result off the rounding boundary, and the case would no longer tell the groupings
    // apart.
    const Case duration_case = {{0.1f, 0.1f, 0.7f, 0.4f}, {0x1.4088e4p+4f, 0.3f, 7.0f, 0.5f}};
    const Case amplitude_case = {{0.1f, 0x1.b9390ep-1f, 0.7f, 0.4f},
                                 {100.0f, -0.7f, 100.0f, 0.25f}};

    {
        const auto& [w, p] = duration_case;
        // The ratio and the exponent are each worked out in single precision and widened
        // afterwards. Widening the operands first would be another change besides the regrouping.
        const double pull = std::pow(static_cast<double>(p.center_duration / p.duration),
                                     static_cast<double>(w.duration_pull * w.step_width));
        const double e = std::exp((g1 * (1.0 - static_cast<double>(w.duration_pull))) *
                                  (static_cast<double>(w.step_width) * 0.1));
        // Proves that the case can tell the difference: the regrouped product rounds to another
        // float than the reference. If this fails, the start value has lost its use and the
        // comparison at the end says nothing about grouping.
        ASSERT_NE(static_cast<float>((static_cast<double>(p.duration) * e) * pull),
                  ref::elastic_move(p, w, g1, g2).duration);
    }
    {
        const auto& [w, p] = amplitude_case;
        const float q = (p.center_amplitude - p.amplitude) * w.amplitude_pull;
        const double h = static_cast<double>(w.step_height);
        // The regrouped form: h is multiplied into the random term and into the pull separately,
        // instead of once into their sum.
        const double spread =
            (g2 * (1.0 - static_cast<double>(w.amplitude_pull))) * h + static_cast<double>(q) * h;
        ASSERT_NE(static_cast<float>(spread + static_cast<double>(p.amplitude)),
                  ref::elastic_move(p, w, g1, g2).amplitude);
    }

    for (const auto& [w, p] : {duration_case, amplitude_case}) {
        test::fresh_process();
        test::queue_rand({r[0], r[1], r[2], r[3]});
        breakpoint b = make(p);
        b.elastic_move(w.step_width, w.step_height, w.duration_pull, w.amplitude_pull);
        expect_same(state_of(b), ref::elastic_move(p, w, g1, g2));
    }
}

// Picks parameters that cancel the random part, so the result follows by hand. With width 1 and
// full duration pull the random exponent is g1 * (1 - 1) = 0, a factor of 1, and the pull gives
// 100 * (150 / 100) = 150. With height 0.5 and full amplitude pull, 0.5 + (-0.5 - 0.5) * 0.5 = 0.
TEST_F(ElasticMove, LimitingParametersGiveTheirClosedForms) {
    struct Case {
        const char* what;
        ref::walk_params w;
        ref::point p;
        float duration, amplitude;
    };
    const Case cases[] = {
        {"full duration pull reaches the centre",
         {1.0f, 0.0f, 1.0f, 0.0f},
         {100.0f, 0.5f, 150.0f, 0.0f},
         150.0f,
         0.5f},
        {"... floored at 2", {1.0f, 0.0f, 1.0f, 0.0f}, {100.0f, 0.5f, 1.5f, 0.0f}, 2.0f, 0.5f},
        {"full amplitude pull reaches the centre",
         {0.0f, 1.0f, 0.0f, 1.0f},
         {64.0f, 0.25f, 64.0f, -0.5f},
         64.0f,
         -0.5f},
        {"half a step of pure pull",
         {0.0f, 0.5f, 0.0f, 1.0f},
         {64.0f, 0.5f, 64.0f, -0.5f},
         64.0f,
         0.0f},
        {"no steps leave the point alone",
         {0.0f, 0.0f, 0.7f, 0.4f},
         {33.3f, -0.123f, 147.0f, 1.0f},
         33.3f,
         -0.123f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same result for all four sets of draws shows that the deviates really drop out.
        for (const auto& r : draw_cases) {
            test::fresh_process();
            test::queue_rand({r[0], r[1], r[2], r[3]});
            breakpoint b = make(c.p);
            const long calls = test::rand_calls();
            b.elastic_move(c.w.step_width, c.w.step_height, c.w.duration_pull, c.w.amplitude_pull);
            EXPECT_EQ(test::rand_calls() - calls, 4);  // also when the deviates are unused
            EXPECT_PRED2(test::same_bits, b.get_duration(), c.duration);
            EXPECT_PRED2(test::same_bits, b.get_amplitude(), c.amplitude);
        }
    }
}

// Covers both limits, the floats next to them, and input that is not a number. For zero, 0 / 0 is
// NaN, but pow(NaN, 0) is 1, so the duration stays 0 and is raised to 2. A ratio of -1 to the
// power 0.5 is NaN whatever the random factor, and NaN ends at 2 as well, while +infinity ends at
// 2^24.
TEST_F(ElasticMove, DurationStaysBetweenTwoAndTwoToThe24) {
    struct Case {
        const char* what;
        float duration, center_duration, step_width, duration_pull;
        float expected;
    };
    // step_width 0 (or a full pull with width 1) makes the random factor 1.
    const Case cases[] = {
        {"1.5", 1.5f, 1.5f, 0.0f, 0.0f, 2.0f},
        {"exactly 2", 2.0f, 2.0f, 0.0f, 0.0f, 2.0f},
        {"just above 2", std::nextafter(2.0f, 3.0f), 100.0f, 0.0f, 0.0f,
         std::nextafter(2.0f, 3.0f)},
        {"zero", 0.0f, 0.0f, 0.0f, 0.0f, 2.0f},
        {"negative", -5.0f, 10.0f, 0.0f, 0.0f, 2.0f},
        {"pulled to a negative centre", 100.0f, -100.0f, 1.0f, 1.0f, 2.0f},
        {"NaN", nan, 100.0f, 0.0f, 0.0f, 2.0f},
        {"negative ratio to a non-integer power", 100.0f, -100.0f, 1.0f, 0.5f, 2.0f},
        {"just below 2^24", std::nextafter(0x1p24f, 0.0f), 100.0f, 0.0f, 0.0f,
         std::nextafter(0x1p24f, 0.0f)},
        {"exactly 2^24", 0x1p24f, 100.0f, 0.0f, 0.0f, 0x1p24f},
        {"just above 2^24", std::nextafter(0x1p24f, 1e30f), 100.0f, 0.0f, 0.0f, 0x1p24f},
        {"pulled far beyond 2^24", 100.0f, 1e30f, 1.0f, 1.0f, 0x1p24f},
        {"+infinity", inf, 100.0f, 0.0f, 0.0f, 0x1p24f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::fresh_process();
        test::queue_rand({1500000000, 1000000000, 600000000, 1800000000});
        breakpoint b(c.duration, 0.0f, c.center_duration, 0.0f);
        b.elastic_move(c.step_width, 0.1f, c.duration_pull, 0.4f);
        EXPECT_PRED2(test::same_bits, b.get_duration(), c.expected);
    }
}

// ---- The fold ---------------------------------------------------------------

float checked_literal_fold(float a) {
    // A pass takes about 4 off the magnitude, so the largest input used, just above 2^25, needs
    // about 2^23 passes, half of this limit. The check is not fatal: the value is returned even if
    // the limit was hit.
    bool terminated = false;
    const float folded = ref::literal_fold(a, 1L << 24, terminated);
    EXPECT_TRUE(terminated) << a;
    return folded;
}

TEST_F(FoldAmplitude, ReflectsAtPlusAndMinusOne) {
    struct Case {
        float a, expected;
        long passes;  // -1: not checked
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0},
        {-1.0f, -1.0f, 0},
        {0.5f, 0.5f, 0},
        {0.0f, 0.0f, 0},
        {-0.0f, -0.0f, 0},
        {1.25f, 0.75f, 1},
        {-1.25f, -0.75f, 1},
        {3.5f, -0.5f, 1},
        {-3.5f, 0.5f, -1},
        {5.5f, 0.5f, 2},
        {-5.5f, -0.5f, -1},
        {3.0f, -1.0f, -1},
        {-3.0f, 1.0f, -1},
        {5.0f, 1.0f, -1},
        {-5.0f, -1.0f, -1},
        {7.0f, -1.0f, -1},
        {100.0f, 0.0f, 25},
        {-100.0f, 0.0f, -1},
        {0x1.000002p0f, 0x1.fffffcp-1f, 1},  // one ulp above 1
        // Zeros that a pass produces are +0, from either side.
        {2.0f, 0.0f, -1},
        {-2.0f, 0.0f, -1},
        {4.0f, 0.0f, -1},
        {-4.0f, 0.0f, -1},
        {6.0f, 0.0f, -1},
        {-6.0f, 0.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        bool terminated = false;
        long passes = -1;
        // The reference is held to the table first, so a wrong entry shows up here and not as a
        // failure of fold_amplitude(). The limit of 100 passes is ample: the largest input, 100,
        // takes 25.
        const float literal = ref::literal_fold(c.a, 100, terminated, &passes);
        ASSERT_TRUE(terminated);
        ASSERT_PRED2(test::same_bits, literal, c.expected);
        if (c.passes >= 0) {
            ASSERT_EQ(passes, c.passes);
        }
        EXPECT_PRED2(test::same_bits, fold_amplitude(c.a), c.expected);
    }
}

TEST_F(FoldAmplitude, EqualsTheLiteralFoldWhereverThatEnds) {
    // Every quarter from -300 to 300: the reflection points and their neighbours.
    for (int k = -1200; k <= 1200; ++k) {
        // Exact in single precision, as k is a small integer and 0.25 a power of two.
        const float a = static_cast<float>(k) * 0.25f;
        ASSERT_PRED2(test::same_bits, fold_amplitude(a), checked_literal_fold(a)) << a;
    }
    for (int k = -1200; k <= 1200; ++k) {
        // The float next to each integer on the side of zero. Just inside an odd integer, where
        // the folded value turns round, a slip in rounding or in the choice of branch shows in the
        // last bit.
        const float a = std::nextafter(static_cast<float>(k), 0.0f);
        ASSERT_PRED2(test::same_bits, fold_amplitude(a), checked_literal_fold(a)) << a;
    }

    // Random floats of every binade up to 2^24; the literal fold costs |a|/4
    // passes, so the high binades get only a few samples.
    std::mt19937 gen(20240517);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
    for (int e = -40; e <= 24; ++e) {
        // Full count up to 2^10, then halved for each binade: 500 at e = 12, 3 at e = 19, and 2
        // from e = 20 on. Two is the least that still tries both signs, since i % 2 picks the
        // sign.
        const int samples = e <= 10 ? 2000 : std::max(2, 2000 >> (e - 10));
        for (int i = 0; i < samples; ++i) {
            // Reaches each float in [1, 2): the 23 random bits are the whole fraction, and neither
            // the sum nor the scaling by ldexp() rounds.
            const float m = 1.0f + static_cast<float>(mantissa(gen)) * 0x1p-23f;
            const float a = std::ldexp(i % 2 ? -m : m, e);
            ASSERT_PRED2(test::same_bits, fold_amplitude(a), checked_literal_fold(a)) << a;
        }
    }

    // The largest magnitudes where the passes still end: 2^25 and 2^25 + 4
    // (the first pass rounds 2^25 + 4 back onto the exact grid below 2^25).
    for (const float a : {0x1p25f, 0x1p25f + 4.0f, -0x1p25f, -0x1p25f - 4.0f}) {
        // Floats from 2^25 up are 4 apart. 2 - (2^25 + 4) is a tie that rounds to -2^25, and -2 +
        // 2^25 is exact, so from there the passes make progress.
        ASSERT_PRED2(test::same_bits, fold_amplitude(a), checked_literal_fold(a)) << a;
    }
}

// From 2^25 + 8 the passes stand still: 2 - (2^25 + 8) is a tie that rounds back to -(2^25 + 8),
// and the reflection at -1 rounds back to 2^25 + 8. With no literal result to compare with, only
// the range is checked.
TEST_F(FoldAmplitude, ValuesThePassesNeverFoldStillLandInRange) {
    for (const float a :
         {inf, -inf, nan, -nan, 0x1p25f + 8.0f, -0x1p25f - 8.0f, 0x1p26f, -0x1p26f, 1e30f, -1e30f,
          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(a);
        // Starts as true so that the false expected below must have been written by the call.
        bool terminated = true;
        ref::literal_fold(a, 1000, terminated);
        EXPECT_FALSE(terminated);

        const float folded = fold_amplitude(a);
        // NaN fails this comparison and the next, so the pair also rules out a NaN result.
        EXPECT_GE(folded, -1.0f);
        EXPECT_LE(folded, 1.0f);

        // The same through the step: a huge step height makes the candidate.
        test::fresh_process();
        test::queue_rand({1500000000, 1000000000, 600000000, 1800000000});
        // Without amplitude pull the candidate is a plus the second deviate. For an infinite a the
        // pull term is infinity * 0, which is NaN, so the step has to bring that into range too.
        breakpoint b(100.0f, a, 100.0f, 0.0f);
        b.elastic_move(0.1f, 1.0f, 0.7f, 0.0f);
        EXPECT_GE(b.get_amplitude(), -1.0f);
        EXPECT_LE(b.get_amplitude(), 1.0f);
    }
}

}  // namespace

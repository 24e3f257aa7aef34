#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "deviates.h"
#include "rand_stream.h"
#include "reference.h"
#include "support.h"
#include "util.h"

namespace {

static_assert(RAND_MAX == 2147483647, "the reciprocal below is that of glibc's RAND_MAX");

class Randf : public test::fixture {};
class Gauss : public test::fixture {};
class Round : public test::fixture {};

TEST_F(Randf, IsAProductWithTheRoundedReciprocal) {
    ASSERT_EQ(ref::inv_rand_max, 1.0 / RAND_MAX);

    // The first r at which the product and the quotient differ in the last
    // bit (found by an exhaustive search over 0..RAND_MAX).
    constexpr int r = 4194305;
    ASSERT_NE(r * ref::inv_rand_max, r / static_cast<double>(RAND_MAX));

    struct Case {
        int r;
        double expected;
    };
    const Case cases[] = {
        {0, 0.0},
        {RAND_MAX, 1.0},
        {1, ref::inv_rand_max},
        {r, r * ref::inv_rand_max},
        {1073741824, 1073741824 * ref::inv_rand_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        test::fresh_process();
        test::queue_rand({c.r});
        const long calls = test::rand_calls();
        const double got = randf();
        EXPECT_EQ(test::rand_calls() - calls, 1);
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(std::signbit(got));
    }
}

TEST_F(Gauss, AcceptedPairGivesTheDeviateOfItsSecondDraw) {
    constexpr int half_up = 1073741824;  // 2^30: v just above 0
    struct Case {
        int r1, r2;
        bool zero;  // s == 1 exactly: ln(s) is 0
    };
    const Case cases[] = {
        {1500000000, 1000000000, false},
        {1000000000, 1500000000, false},  // the same pair swapped: another deviate
        {600000000, 1800000000, false},
        {1900000000, 400000000, false},
        {half_up, half_up + 700000000, false},
        {1, 1073741823, false},  // u near -1, v just below 0
        {RAND_MAX - 3, half_up, false},
        // u = +-1 and |v| < 1e-8: v*v vanishes beside 1, so s == 1 is accepted
        // and the result is a zero; ln(1) * -2 is -0, so its sign is not v's.
        {RAND_MAX, half_up, true},
        {RAND_MAX, half_up - 11, true},
        {0, half_up + 10, true},
        {0, half_up - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r1 << ", " << c.r2);
        const double u = 2.0 * ref::randf(c.r1) - 1.0;
        const double v = 2.0 * ref::randf(c.r2) - 1.0;
        const double s = u * u + v * v;
        ASSERT_LE(s, 1.0);
        ASSERT_EQ(s == 1.0, c.zero);
        const double expected = v * std::sqrt((std::log(s) * -2.0) / s);

        test::fresh_process();
        test::queue_rand({c.r1, c.r2});
        const long calls = test::rand_calls();
        const double got = gauss();
        EXPECT_EQ(test::rand_calls() - calls, 2);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got == 0.0, c.zero);
        EXPECT_EQ(std::signbit(got), c.zero ? !std::signbit(v) : std::signbit(v));
    }
}

TEST_F(Gauss, RejectedPairsAreThrownAwayWhole) {
    constexpr int half_up = 1073741824;
    const std::vector<int> accepted = {1500000000, 1000000000};
    struct Case {
        const char* why;
        std::vector<int> rejected;
    };
    const std::vector<Case> cases = {
        {"u = v = 1, s = 2", {RAND_MAX, RAND_MAX}},
        {"u = v = -1", {0, 0}},
        {"s = 1.25", {RAND_MAX, 1610612735}},
        {"s one ulp above 1", {RAND_MAX, half_up + 11}},
        {"s one ulp above 1, v < 0", {0, half_up - 12}},
        {"two pairs in a row", {RAND_MAX, 0, 2100000000, 100000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (std::size_t i = 0; i < c.rejected.size(); i += 2) {
            const double u = 2.0 * ref::randf(c.rejected[i]) - 1.0;
            const double v = 2.0 * ref::randf(c.rejected[i + 1]) - 1.0;
            ASSERT_GT(u * u + v * v, 1.0);
        }
        std::vector<int> all = c.rejected;
        all.insert(all.end(), accepted.begin(), accepted.end());
        ref::draws d(accepted);
        const double expected = ref::gauss(d);

        test::fresh_process();
        for (const int r : all) test::queue_rand({r});
        const long calls = test::rand_calls();
        EXPECT_EQ(gauss(), expected);
        EXPECT_EQ(test::rand_calls() - calls, static_cast<long>(all.size()));
    }
    // s == 0 would need u = v = 0, that is randf() == 0.5 exactly, which no
    // int in 0..RAND_MAX yields (2^30 - 1 and 2^30 straddle it), so that
    // rejection cannot be reached through rand().
    EXPECT_LT(ref::randf(1073741823), 0.5);
    EXPECT_GT(ref::randf(1073741824), 0.5);
}

// Tied to glibc only through rand(): the expected values come from the same
// process's own rand() after srand(1), replayed through the reference.
TEST_F(Gauss, DefaultStreamIsReproducible) {
    const std::vector<int> recorded = test::default_stream(2000);
    ref::draws d(recorded);
    int rejected = 0;
    const long calls = test::rand_calls();
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        const double expected = ref::gauss(d, &rejected);
        const double got = gauss();
        ASSERT_EQ(got, expected);
        ASSERT_TRUE(std::isfinite(got));
    }
    EXPECT_EQ(test::rand_calls() - calls, static_cast<long>(d.taken));
    EXPECT_GT(rejected, 0);  // the stream exercised the rejection too
}

TEST_F(Gauss, PairIsTwoCallsInARowInsideABatchAndOut) {
    for (const bool in_batch : {false, true}) {
        SCOPED_TRACE(in_batch ? "in a batch" : "one rand() a draw");
        const std::vector<int> recorded = test::default_stream(4001);
        ref::draws d(recorded);
        {
            const std::unique_ptr<rand_batch> batch(in_batch ? new rand_batch : nullptr);
            for (int i = 0; i < 500; ++i) {
                SCOPED_TRACE(i);
                double first, second;
                gauss_pair(first, second);
                ASSERT_EQ(first, ref::gauss(d));
                ASSERT_EQ(second, ref::gauss(d));
            }
        }
        EXPECT_EQ(rand(), recorded[d.taken]) << "drew a different number of values";
        test::fresh_process();
    }
}

TEST_F(Round, HalvesGoUpInDoublePrecision) {
    // util's, not the C library's round(float), which rounds halves away from 0.
    using util::round;
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {
        {1.5f, 2},
        {-1.5f, -1},
        {-0.5f, 0},
        {0.5f, 1},
        {2.5f, 3},
        {-2.5f, -2},
        {0.0f, 0},
        {-0.0f, 0},
        {1.25f, 1},
        {-1.25f, -1},
        {-1.75f, -2},
        {-3.0f, -3},
        {7.0f, 7},
        // Largest float below 0.5: a single-precision x + 0.5f would round to 1.
        {std::nextafter(0.5f, 0.0f), 0},
        {std::nextafter(-0.5f, -1.0f), -1},
        {std::nextafter(-0.5f, 0.0f), 0},
        {8388609.0f, 8388609},  // 2^23 + 1: odd, no fraction left
        {-8388609.0f, -8388609},
        {1e9f, 1000000000},
        {-2147483648.0f, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const long calls = test::rand_calls();
        EXPECT_EQ(round(c.x), c.expected);
        EXPECT_EQ(test::rand_calls(), calls);
    }
}

}  // namespace

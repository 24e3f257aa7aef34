#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "reference.h"
#include "splines.h"

namespace {

struct window {
    double x[4];
    double y[4];
};

struct coefs {
    double c[4];
};

coefs coefs_of(const window& w) {
    coefs out;
    get_cspline_coefs(w.x, w.y, out.c);
    return out;
}

void expect_coefs(const coefs& got, double c0, double c1, double c2, double c3) {
    EXPECT_EQ(got.c[0], c0);
    EXPECT_EQ(got.c[1], c1);
    EXPECT_EQ(got.c[2], c2);
    EXPECT_EQ(got.c[3], c3);
}

// Random windows: increasing positions with gaps from 0.01 to 1000 samples,
// values in [-1, 1].
std::vector<window> random_windows(unsigned seed, int n) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> log_gap(std::log(0.01), std::log(1000.0));
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> origin(-500.0, 500.0);
    std::vector<window> out(n);
    for (auto& w : out) {
        w.x[0] = origin(gen);
        for (int i = 1; i < 4; ++i) w.x[i] = w.x[i - 1] + std::exp(log_gap(gen));
        for (double& y : w.y) y = value(gen);
    }
    return out;
}

TEST(CsplineCoefs, FollowsThePrescribedStepsBitForBit) {
    for (const auto& w : random_windows(7, 2000)) {
        double expected[4];
        ref::cspline_coefs(w.x, w.y, expected);
        expect_coefs(coefs_of(w), expected[0], expected[1], expected[2], expected[3]);
    }
}

TEST(CsplineCoefs, WorkedExample) {
    const window w = {{-1, 0, 2, 3}, {0, 1, 0, 2}};
    // m1 = 1/2 exactly, m2 = 7/6 rounded; coef[0] and coef[1] carry that
    // rounding: each lies one ulp beyond the double nearest 2/3 and -11/6.
    const double m1 = 0.5;
    const double m2 = 3.5 / 3.0;
    const coefs got = coefs_of(w);
    expect_coefs(got, ((m2 - m1) * 2.0 + 2.0 * 2.0) / 8.0, (2.0 * (m1 - m2) + 3.0 * -2.0) / 4.0,
                 0.5, 1.0);
    EXPECT_EQ(got.c[0], std::nextafter(2.0 / 3.0, 1.0));
    EXPECT_EQ(got.c[1], std::nextafter(-11.0 / 6.0, -2.0));
    EXPECT_EQ(cspline_interp(got.c, 0.0), 1.0);
    EXPECT_EQ(cspline_interp(got.c, 2.0), 0.0);
}

// Values exact in binary at small whole-number positions: no step rounds, so
// the polynomial facts hold exactly.
TEST(CsplineCoefs, ReproducesStraightLinesAndParabolas) {
    struct Case {
        double x[4];
        double a, b, c;  // y = a x^2 + b x + c
    };
    const Case cases[] = {
        {{-3, 0, 1, 5}, 0.0, 0.5, -1.0},     {{-1, 0, 1, 2}, 0.0, -3.0, 0.25},
        {{10, 17, 18, 50}, 0.0, 0.125, 7.0}, {{-3, 0, 1, 4}, 1.0, 0.0, 0.0},
        {{-2, 0, 2, 6}, 2.0, -3.0, 1.0},     {{5, 6, 9, 10}, -0.5, 4.0, -2.0},
        {{-40, -8, -4, 0}, 0.25, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.a << " x^2 + " << c.b << " x + " << c.c << " from " << c.x[0]);
        window w;
        for (int i = 0; i < 4; ++i) {
            w.x[i] = c.x[i];
            w.y[i] = (c.a * c.x[i] + c.b) * c.x[i] + c.c;
        }
        // In t = x - x[1]: a t^2 + (2 a x[1] + b) t + y[1].
        const double x1 = c.x[1];
        expect_coefs(coefs_of(w), 0.0, c.a, 2.0 * c.a * x1 + c.b, w.y[1]);
    }
}

TEST(CsplineCoefs, EqualSpacingGivesCentralDifferences) {
    // Two consecutive windows over five points: the second one's coef[2] is
    // the first one's slope at its point 2.
    struct Case {
        double x0, h;
        double y[5];
    };
    const Case cases[] = {
        {0, 1, {0, 1, 0, 2, -3}},
        {-7, 2, {0.5, -0.25, 1, 0.75, 0}},
        {100, 64, {3, -5, 9, 1, 1}},
        {-1, 0.5, {-1, 1, -1, 1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h);
        window first, second;
        for (int i = 0; i < 4; ++i) {
            first.x[i] = c.x0 + i * c.h;
            second.x[i] = c.x0 + (i + 1) * c.h;
            first.y[i] = c.y[i];
            second.y[i] = c.y[i + 1];
        }
        EXPECT_EQ(coefs_of(first).c[2], (c.y[2] - c.y[0]) / (2 * c.h));
        EXPECT_EQ(coefs_of(second).c[2], (c.y[3] - c.y[1]) / (2 * c.h));
    }
}

TEST(CsplineCoefs, FlatValuesGiveAFlatSegment) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (auto w : random_windows(3, 500)) {
        const double level = value(gen);
        for (double& y : w.y) y = level;
        expect_coefs(coefs_of(w), 0.0, 0.0, 0.0, level);
    }
}

TEST(CsplineCoefs, WholeNumberShiftsChangeNothing) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> gap(1, 2000);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n = 0; n < 500; ++n) {
        window w;
        w.x[0] = -3000 + gap(gen);
        for (int i = 1; i < 4; ++i) w.x[i] = w.x[i - 1] + gap(gen);
        for (double& y : w.y) y = value(gen);
        const coefs base = coefs_of(w);
        for (const double shift : {1.0, -1.0, 441.0, -100000.0, 16777216.0}) {
            window moved = w;
            for (double& x : moved.x) x += shift;
            const coefs got = coefs_of(moved);
            for (int i = 0; i < 4; ++i) ASSERT_EQ(got.c[i], base.c[i]) << shift;
        }
    }
}

TEST(CsplineCoefs, NeighbouringSegmentsMeetWithOneSlope) {
    // Five random points; the window over 0..3 and the one over 1..4.
    std::mt19937 gen(19);
    std::uniform_real_distribution<double> gap(0.01, 1000.0);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const auto& w : random_windows(13, 1000)) {
        window next;
        for (int i = 0; i < 3; ++i) {
            next.x[i] = w.x[i + 1];
            next.y[i] = w.y[i + 1];
        }
        next.x[3] = w.x[3] + gap(gen);
        next.y[3] = value(gen);
        EXPECT_EQ(coefs_of(next).c[2], ref::right_slope(w.x, w.y));
    }
}

TEST(CsplineCoefs, SegmentRunsFromPointOneToPointTwo) {
    // Random windows start exactly at y[1].
    for (const auto& w : random_windows(17, 500)) {
        ASSERT_EQ(cspline_interp(coefs_of(w).c, 0.0), w.y[1]);
    }
    // Windows whose arithmetic is exact also end exactly at y[2], with the
    // parabola slope m2 there.
    const window exact[] = {
        {{-1, 0, 1, 2}, {0.5, -0.25, 1, 0.75}},
        {{-1, 0, 3, 4}, {0, 1, 7, 4}},
        {{-2, 0, 2, 4}, {1, -1, 0.5, 0.5}},
        {{-4, 0, 4, 8}, {0, 0.25, -0.75, 0.5}},
    };
    for (const auto& w : exact) {
        SCOPED_TRACE(w.y[2]);
        const coefs c = coefs_of(w);
        const double h = w.x[2] - w.x[1];
        EXPECT_EQ(cspline_interp(c.c, h), w.y[2]);
        EXPECT_EQ((3.0 * c.c[0] * h + 2.0 * c.c[1]) * h + c.c[2], ref::right_slope(w.x, w.y));
    }
}

TEST(CsplineInterp, IsHornersScheme) {
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> coef(-10.0, 10.0);
    std::uniform_real_distribution<double> position(-50.0, 1000.0);  // extrapolates too
    int differs_from_power_sum = 0;
    for (int n = 0; n < 5000; ++n) {
        const double c[4] = {coef(gen), coef(gen), coef(gen), coef(gen)};
        const double t = position(gen);
        const double horner = ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
        const double power_sum = c[0] * t * t * t + c[1] * t * t + c[2] * t + c[3];
        if (power_sum != horner) ++differs_from_power_sum;
        ASSERT_EQ(cspline_interp(c, t), horner) << t;
    }
    EXPECT_GT(differs_from_power_sum, 0);  // the comparison can tell the two apart
}

}  // namespace

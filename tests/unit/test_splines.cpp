#include <algorithm>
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

// Whether the window's segment is played along its chord.
bool is_chord(const window& w) {
    double hermite[4];
    ref::hermite_coefs(w.x, w.y, hermite);
    return !ref::within_bound(hermite, w.x[2] - w.x[1]);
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

// The largest magnitude among the Bezier control points of a window's
// Hermite cubic: y1, y1 + h m1 / 3, y2 - h m2 / 3, y2. The curve lies within.
double hull(const window& w) {
    double c[4];
    ref::hermite_coefs(w.x, w.y, c);
    const double h = w.x[2] - w.x[1];
    const double m2 = ref::right_slope(w.x, w.y);
    return std::max({std::fabs(w.y[1]), std::fabs(w.y[2]), std::fabs(w.y[1] + h * c[2] / 3),
                     std::fabs(w.y[2] - h * m2 / 3)});
}

TEST(CsplineCoefs, FollowsThePrescribedStepsBitForBit) {
    // Random windows, and the same windows scaled so that their control
    // points reach within 2^-18 of 2 - 2^-20 on either side, where the
    // engine stops taking the hull for an answer and looks for the extrema.
    std::vector<window> windows = random_windows(7, 2000);
    std::mt19937 gen(37);
    std::uniform_real_distribution<double> near(-0x1p-18, 0x1p-18);
    for (int n = 0; n < 2000; ++n) {
        window w = windows[n];
        const double scale = (2.0 - 0x1p-20 + near(gen)) / hull(w);
        for (double& y : w.y) y *= scale;
        windows.push_back(w);
    }
    int chords = 0;
    for (const auto& w : windows) {
        double expected[4];
        ref::cspline_coefs(w.x, w.y, expected);
        expect_coefs(coefs_of(w), expected[0], expected[1], expected[2], expected[3]);
        double hermite[4];
        ref::hermite_coefs(w.x, w.y, hermite);
        if (!ref::within_bound(hermite, w.x[2] - w.x[1])) ++chords;
    }
    // Both kinds of segment are among them.
    EXPECT_GT(chords, 100);
    EXPECT_LT(chords, 1900);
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
// the polynomial facts hold exactly. A line or a parabola that keeps within
// [-2, 2] on the segment is reproduced; one that leaves it there, wherever
// its neighbours lie, is played as its chord.
TEST(CsplineCoefs, ReproducesStraightLinesAndParabolasWithinTheBound) {
    struct Case {
        double x[4];
        double a, b, c;  // y = a x^2 + b x + c
        bool within;     // on [x[1], x[2]]
    };
    const Case cases[] = {
        {{-3, 0, 1, 5}, 0.0, 0.5, -1.0, true},
        {{-1, 0, 1, 2}, 0.0, -1.5, 0.5, true},  // ends on -1, neighbour at -2.5
        {{-1, 0, 1, 2}, 0.0, -3.0, 0.25, false},
        {{10, 17, 18, 50}, 0.0, 0.125, 7.0, false},
        {{-3, 0, 1, 4}, 1.0, 0.0, 0.0, true},     // neighbours at 9 and 16
        {{-1, 0, 2, 3}, -1.0, 2.0, 1.0, true},    // peak of 2 at x = 1, inside
        {{-1, 0, 2, 3}, -1.0, 2.0, 1.5, false},   // peak of 2.5 inside, both ends at 1.5
        {{-2, 0, 2, 6}, -0.5, 1.0, 1.5, true},    // peak of 2 at x = 1
        {{-2, 0, 2, 6}, 2.0, -3.0, 1.0, false},   // ends on 3
        {{5, 6, 9, 10}, -0.5, 4.0, -2.0, false},  // starts on 4
        {{-4, -3, -1, 0}, 0.25, 1.0, 0.0, true},  // the vertex -1 at x = -2
        {{-40, -8, -4, 0}, 0.25, 1.0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.a << " x^2 + " << c.b << " x + " << c.c << " from " << c.x[0]);
        window w;
        for (int i = 0; i < 4; ++i) {
            w.x[i] = c.x[i];
            w.y[i] = (c.a * c.x[i] + c.b) * c.x[i] + c.c;
        }
        const double x1 = c.x[1];
        if (c.within) {
            // In t = x - x[1]: a t^2 + (2 a x[1] + b) t + y[1].
            expect_coefs(coefs_of(w), 0.0, c.a, 2.0 * c.a * x1 + c.b, w.y[1]);
        } else {
            expect_coefs(coefs_of(w), 0.0, 0.0, (w.y[2] - w.y[1]) / (w.x[2] - x1), w.y[1]);
        }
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
        {0, 1, {0, 1, 0, 1, -1}},
        {-7, 2, {0.5, -0.25, 1, 0.75, 0}},
        {100, 64, {0.375, -0.625, 1.125, 0.125, 0.125}},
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
        ASSERT_FALSE(is_chord(first));
        ASSERT_FALSE(is_chord(second));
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
    int cubics = 0;
    for (const auto& w : random_windows(13, 1000)) {
        window next;
        for (int i = 0; i < 3; ++i) {
            next.x[i] = w.x[i + 1];
            next.y[i] = w.y[i + 1];
        }
        next.x[3] = w.x[3] + gap(gen);
        next.y[3] = value(gen);
        // A chord has the slope of its own secant: only two cubics meet so.
        if (is_chord(w) || is_chord(next)) continue;
        ++cubics;
        EXPECT_EQ(coefs_of(next).c[2], ref::right_slope(w.x, w.y));
    }
    EXPECT_GT(cubics, 300);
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
        {{-1, 0, 3, 4}, {0, 0.125, 0.875, 0.5}},
        {{-2, 0, 2, 4}, {1, -1, 0.5, 0.5}},
        {{-4, 0, 4, 8}, {0, 0.25, -0.75, 0.5}},
    };
    for (const auto& w : exact) {
        SCOPED_TRACE(w.y[2]);
        ASSERT_FALSE(is_chord(w));
        const coefs c = coefs_of(w);
        const double h = w.x[2] - w.x[1];
        EXPECT_EQ(cspline_interp(c.c, h), w.y[2]);
        EXPECT_EQ((3.0 * c.c[0] * h + 2.0 * c.c[1]) * h + c.c[2], ref::right_slope(w.x, w.y));
    }
}

// ---------------------------------------------------------------------------
// The bound

TEST(CsplineBound, DecidesByTheValuesOnTheSegment) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double above = 0x1p-51;  // one step of a double beyond 2
    struct Case {
        const char* what;
        double c[4];
        double h;
        bool within;
    };
    const Case cases[] = {
        {"flat on 2", {0, 0, 0, 2}, 1, true},
        {"flat just above 2", {0, 0, 0, 2 + 2 * above}, 1, false},
        {"flat on -2", {0, 0, 0, -2}, 1, true},
        {"line from -2 to 2", {0, 0, 1, -2}, 4, true},
        {"line ending on 2, beyond it after the end", {0, 0, 0.25, 1.5}, 2, true},
        {"line ending past 2", {0, 0, 0.25, 1.5}, 2.5, false},
        {"peak of 2 inside", {0, -1, 2, 1}, 2, true},
        {"peak just above 2 inside", {0, -1, 2, 1 + above}, 2, false},
        {"dip of -2 inside", {0, 1, -2, -1}, 2, true},
        {"dip just below -2 inside", {0, 1, -2, -1 - above}, 2, false},
        {"peak of 2.5 after the end", {0, -0.25, 1.5, 0.25}, 1, true},
        {"peak of 2.5 before the start", {0, -0.25, -1, 1.5}, 1, true},
        {"peak of 2 at the end, -2 at the start", {0, -1, 4, -2}, 2, true},
        // 2 T3(2t - 1): 2 and -2 at both ends and at t = 1/4 and 3/4.
        {"cubic touching the bound four times", {64, -96, 36, -2}, 1, true},
        {"the same, lifted by one step", {64, -96, 36, -2 + above}, 1, false},
        // The naive formula loses the root near t = 1 to cancellation.
        {"near-parabola, peak 2.5 inside", {1e-18, -1, 2, 1.5}, 2, false},
        {"near-parabola, peak 1.5 inside", {1e-18, -1, 2, 0.5}, 2, true},
        {"near-parabola, peak just above 2", {-1e-300, -1, 2, 1 + above}, 2, false},
        {"monotonic cubic ending on 2", {1, 0, 1, 0}, 1, true},
        {"monotonic cubic ending past 2", {1, 0, 1, 0}, 1.01, false},
        {"stationary inflection", {0.5, -1.5, 1.5, 0.5}, 2, true},
        {"derivative too large to square", {0, 1e300, -1e300, 0}, 1, false},
        {"NaN cubic term", {nan, 0, 0, 0}, 1, false},
        {"NaN value", {0, 0, 0, nan}, 1, false},
        {"infinite slope", {0, 0, inf, 0}, 1, false},
        {"infinite terms that cancel at no point", {inf, -inf, 0, 0}, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cspline_within_bound(c.c, c.h), c.within) << c.what;
        EXPECT_EQ(ref::within_bound(c.c, c.h), c.within) << c.what;
    }
}

// The largest |p(t)| for 0 <= t <= h by search alone: 4096 equal steps,
// then golden sections of the two steps beside the largest.
double search_peak(const double* c, double h) {
    const auto f = [&](double t) {
        const long double u = t;
        return std::fabs(static_cast<double>(((c[0] * u + c[1]) * u + c[2]) * u + c[3]));
    };
    const int steps = 4096;
    int best = 0;
    for (int i = 1; i <= steps; ++i) {
        if (f(h * i / steps) > f(h * best / steps)) best = i;
    }
    double peak = f(h * best / steps);
    for (const int side : {-1, 1}) {
        if (best + side < 0 || best + side > steps) continue;
        double lo = h * std::min(best, best + side) / steps, hi = lo + h / steps;
        const double g = (std::sqrt(5.0) - 1) / 2;
        for (int k = 0; k < 100; ++k) {
            const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
            if (f(m1) < f(m2)) {
                lo = m1;
            } else {
                hi = m2;
            }
        }
        peak = std::max(peak, f(lo));
    }
    return peak;
}

TEST(CsplineBound, AgreesWithASearchOfTheSegment) {
    // Random windows with gaps from 0.01 to 100 000 samples, and windows of
    // four points on a parabola whose vertex lies inside the segment near 2,
    // nudged off it by up to 1e-9: cubic terms close to zero.
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<window> windows;
    for (int n = 0; n < 4000; ++n) {
        window w;
        w.x[0] = -std::exp(std::log(0.01) + unit(gen) * std::log(1e7));
        w.x[1] = 0.0;
        for (int i = 2; i < 4; ++i) {
            w.x[i] = w.x[i - 1] + std::exp(std::log(0.01) + unit(gen) * std::log(1e7));
        }
        if (n % 2 == 0) {
            for (double& y : w.y) y = 2.0 * unit(gen) - 1.0;
        } else {
            const double h = w.x[2];
            const double vertex = h * (0.05 + 0.9 * unit(gen));
            const double top = 2.0 + (unit(gen) - 0.5) * 1e-3;
            const double k = (top - 1.0) / std::max(vertex * vertex, (h - vertex) * (h - vertex));
            for (int i = 0; i < 4; ++i) {
                const double d = w.x[i] - vertex;
                w.y[i] = top - k * d * d + (unit(gen) - 0.5) * 2e-9;
            }
        }
        windows.push_back(w);
    }
    int chords = 0, cubics = 0;
    for (const window& w : windows) {
        double c[4];
        ref::hermite_coefs(w.x, w.y, c);
        const double h = w.x[2] - w.x[1];
        const double peak = search_peak(c, h);
        if (std::fabs(peak - 2.0) < 1e-9) continue;  // closer than the search can tell
        SCOPED_TRACE(testing::Message() << "peak " << peak << ", h " << h);
        ASSERT_EQ(cspline_within_bound(c, h), peak <= 2.0);
        ++(peak <= 2.0 ? cubics : chords);
    }
    EXPECT_GT(chords, 1000);
    EXPECT_GT(cubics, 1000);
}

TEST(CsplineCoefs, PlaysTheChordOfACubicBeyondTheBound) {
    // A 2-sample segment beside a long one: the slope at the join is nearly
    // that of the short one's secant, and carried across 10 000 samples it
    // takes the cubic hundreds of times beyond the amplitudes.
    const window steep = {{-2, 0, 10000, 10002}, {-1, 1, -1, 1}};
    double hermite[4];
    ref::hermite_coefs(steep.x, steep.y, hermite);
    EXPECT_GT(search_peak(hermite, 10000), 500.0);
    expect_coefs(coefs_of(steep), 0.0, 0.0, -2.0 / 10000, 1.0);

    // A zero-length neighbouring interval gives a NaN cubic; its chord is finite.
    const window touching = {{0, 0, 4, 6}, {0.5, -0.5, 0.5, 0}};
    expect_coefs(coefs_of(touching), 0.0, 0.0, 0.25, -0.5);

    // Every value of the segment as played keeps within the bound.
    for (const window& w : random_windows(31, 500)) {
        const coefs c = coefs_of(w);
        ASSERT_LE(search_peak(c.c, w.x[2] - w.x[1]), 2.0);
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

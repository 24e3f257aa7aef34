// The step distributions as functions of one stream value: each against its
// distribution function (Kolmogorov-Smirnov over a million values of an
// object's own stream, seeded), its scale (the median absolute value of the standard
// normal), its ends (the stream's extreme values give finite deviates), its
// symmetry, and the names the messages take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "deviates.h"
#include "distributions.h"
#include "rand_stream.h"
#include "reference.h"
#include "support.h"

namespace {

constexpr double median_abs_normal = 0.6744897501960817;
constexpr double pi = 3.14159265358979323846;

// Each distribution's CDF, written from its textbook form with the scale
// that puts its median absolute value at median_abs_normal: x / s is the
// standard variable, whose median absolute value is m.
struct law {
    distribution_t d;
    double (*cdf)(double x);
    double bound;  // the largest |deviate|, or 0 if unbounded
};

double scaled(double x, double m) { return x * m / median_abs_normal; }

const law laws[] = {
    {GAUSS, [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }, 0.0},
    {CAUCHY, [](double x) { return 0.5 + std::atan(scaled(x, 1.0)) / pi; }, 0.0},
    {LOGISTIC, [](double x) { return 1.0 / (1.0 + std::exp(-scaled(x, std::log(3.0)))); }, 0.0},
    // Hyperbolic secant: density sech(pi y / 2) / 2, CDF (2/pi) atan(exp(pi y / 2)),
    // median |y| = (2/pi) ln(1 + sqrt 2).
    {HYPCOS,
     [](double x) {
         const double m = 2.0 / pi * std::log(1.0 + std::sqrt(2.0));
         return 2.0 / pi * std::atan(std::exp(pi / 2.0 * scaled(x, m)));
     },
     0.0},
    {LAPLACE,
     [](double x) {
         const double y = scaled(x, std::log(2.0));
         return y < 0.0 ? 0.5 * std::exp(y) : 1.0 - 0.5 * std::exp(-y);
     },
     0.0},
    {ARCSINE,
     [](double x) {
         const double y = std::clamp(scaled(x, std::sqrt(0.5)), -1.0, 1.0);
         return 0.5 + std::asin(y) / pi;
     },
     median_abs_normal / std::sqrt(0.5)},
    {UNIFORM, [](double x) { return std::clamp((scaled(x, 0.5) + 1.0) / 2.0, 0.0, 1.0); },
     2.0 * median_abs_normal},
};

// A million deviates of d from an object's own stream seeded with `seed`,
// as the walk draws them: through the polar method for GAUSS (a step's two
// deviates at a time), one value each for the others.
std::vector<double> deviates(distribution_t d, unsigned seed, std::size_t n = 1000000) {
    own_stream own(seed);
    std::vector<double> x;
    x.reserve(n);
    while (x.size() < n) {
        if (d == GAUSS) {
            double g1, g2;
            step_deviates(&own, GAUSS, GAUSS, g1, g2);
            x.push_back(g1);
            x.push_back(g2);
        } else {
            x.push_back(single_value_deviate(d, own.next()));
        }
    }
    return x;
}

class Distributions : public test::fixture {};

TEST_F(Distributions, MatchTheirDistributionFunctions) {
    for (const law& l : laws) {
        SCOPED_TRACE(distribution_name(l.d));
        std::vector<double> x = deviates(l.d, 20240 + l.d);
        std::sort(x.begin(), x.end());
        const double n = static_cast<double>(x.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double f = l.cdf(x[i]);
            worst = std::max({worst, f - i / n, (i + 1) / n - f});
        }
        // The 0.1 % critical value of the one-sample test, 1.95 / sqrt(n).
        EXPECT_LT(worst, 1.95 / std::sqrt(n));

        // Scale: half of the deviates lie within the normal's quartile. Its
        // standard error is at most 0.0011 here (Cauchy's, the flattest).
        std::vector<double> size(x.size());
        std::transform(x.begin(), x.end(), size.begin(), [](double v) { return std::fabs(v); });
        std::nth_element(size.begin(), size.begin() + size.size() / 2, size.end());
        EXPECT_NEAR(size[size.size() / 2], median_abs_normal, 0.005);
    }
}

TEST(DistributionScale, TheQuartileValueGivesTheNormalsQuartile) {
    // 1610612735 and 1610612736 stand for 3/4 -+ 2^-32, on either side of
    // the upper quartile, their mirrors for the lower one: the deviates there
    // are the normal's quartiles, to the slope of the formula over 2^-31.
    for (const law& l : laws) {
        if (l.d == GAUSS) continue;
        SCOPED_TRACE(distribution_name(l.d));
        const double below = single_value_deviate(l.d, 1610612735);
        const double above = single_value_deviate(l.d, 1610612736);
        EXPECT_LT(below, median_abs_normal);
        EXPECT_GT(above, median_abs_normal);
        EXPECT_NEAR(below, median_abs_normal, 1e-8);
        EXPECT_NEAR(above, median_abs_normal, 1e-8);
        EXPECT_EQ(single_value_deviate(l.d, rand_max - 1610612735), -below);
    }
}

TEST(DistributionEnds, EveryStreamValueGivesAFiniteDeviateInOrder) {
    // The ends and the middle of the stream's range, and a sweep across it:
    // finite, within the bound, odd about the middle (r and rand_max - r give
    // opposite deviates, so neither axis drifts), rising with r.
    std::vector<int> values = {
        0,       1, 2, 1073741822, 1073741823, 1073741824, 1073741825, rand_max - 2, rand_max - 1,
        rand_max};
    for (int k = 0; k < 4096; ++k) values.push_back(static_cast<int>(k * 524288.0 + k % 7));
    std::sort(values.begin(), values.end());
    for (const law& l : laws) {
        if (l.d == GAUSS) continue;
        SCOPED_TRACE(distribution_name(l.d));
        double last = -HUGE_VAL;
        for (const int r : values) {
            const double x = single_value_deviate(l.d, r);
            ASSERT_TRUE(std::isfinite(x)) << "r = " << r;
            ASSERT_NE(x, 0.0) << "r = " << r;
            if (l.bound > 0.0) {
                ASSERT_LE(std::fabs(x), l.bound * (1.0 + 1e-15)) << "r = " << r;
            }
            ASSERT_EQ(single_value_deviate(l.d, rand_max - r), -x) << "r = " << r;
            ASSERT_GE(x, last) << "r = " << r;
            last = x;
        }
        EXPECT_LT(single_value_deviate(l.d, 0), 0.0);
        EXPECT_GT(single_value_deviate(l.d, rand_max), 0.0);
    }
}

TEST(DistributionEnds, TheTailsReachWhatTheirLawsReach) {
    // The stream's last value stands for p = 1 - 2^-32: there each deviate is
    // its law's quantile, scaled as above (a tail cut off, or bent by a guard
    // against the end of [0, 1], shows here). Near p = 1 the quantiles are
    // written with q = 1 - p, exactly.
    const double q = std::ldexp(1.0, -32);
    struct end {
        distribution_t d;
        double quantile, median;
    };
    const end ends[] = {
        {CAUCHY, 1.0 / std::tan(pi * q), 1.0},
        {LOGISTIC, std::log((1.0 - q) / q), std::log(3.0)},
        {HYPCOS, 2.0 / pi * std::log(1.0 / std::tan(pi * q / 2.0)),
         2.0 / pi * std::log(1.0 + std::sqrt(2.0))},
        {LAPLACE, -std::log(2.0 * q), std::log(2.0)},
        {ARCSINE, std::cos(pi * q), std::sqrt(0.5)},
        {UNIFORM, 1.0 - 2.0 * q, 0.5},
    };
    for (const end& e : ends) {
        SCOPED_TRACE(distribution_name(e.d));
        const double expected = e.quantile * median_abs_normal / e.median;
        EXPECT_NEAR(single_value_deviate(e.d, rand_max), expected, 1e-6 * expected);
    }
}

TEST(DistributionNames, EveryNameFindsItsDistributionAndNoOtherNameDoes) {
    for (int k = 0; k < distribution_count; ++k) {
        const auto d = static_cast<distribution_t>(k);
        distribution_t found = static_cast<distribution_t>((k + 1) % distribution_count);
        ASSERT_TRUE(find_distribution(distribution_name(d), found)) << k;
        EXPECT_EQ(found, d);
        EXPECT_NE(std::string(distribution_choices).find(distribution_name(d)), std::string::npos);
    }
    for (const char* other : {"", "Gauss", "gaussian", "normal", "cauchy ", "unif", "-gauss"}) {
        distribution_t kept = LAPLACE;
        EXPECT_FALSE(find_distribution(other, kept)) << other;
        EXPECT_EQ(kept, LAPLACE);
    }
    EXPECT_EQ(std::string(distribution_choices),
              "gauss, cauchy, logistic, hypcos, laplace, arcsine, uniform");
}

}  // namespace

#include "distributions.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "rand_stream.h"

namespace {

const char* const names[distribution_count] = {"gauss",   "cauchy",  "logistic", "hypcos",
                                               "laplace", "arcsine", "uniform"};

// The double nearest to pi.
constexpr double pi = 3.141592653589793;

// Each magnitude below is a function of a = |t| in (0, 0.5) whose median
// over a uniform a is m: tan(pi/4) = 1, ln 3, asinh 1 = ln(1 + sqrt 2),
// ln 2, sin(pi/4) = sqrt(2)/2 and 1/2. Each scale is the double nearest to
// 0.674489750196081743... / m, the standard normal's median absolute value
// over that median.
constexpr double cauchy_scale = 0.6744897501960817;    // 0x1.5956b87528a49p-1
constexpr double logistic_scale = 0.6139470285862102;  // 0x1.3a5743d2821ffp-1
constexpr double hypcos_scale = 0.7652711178660793;    // 0x1.87d19daf9dc8bp-1
constexpr double laplace_scale = 0.9730830177383228;   // 0x1.f237eff2f54a9p-1
constexpr double arcsine_scale = 0.9538725524089398;   // 0x1.e861fbb24c00ap-1
constexpr double uniform_scale = 1.3489795003921634;   // 0x1.5956b87528a49p+0

}  // namespace

const char distribution_choices[] = "gauss, cauchy, logistic, hypcos, laplace, arcsine, uniform";

const char* distribution_name(distribution_t d) {
    return d >= 0 && d < distribution_count ? names[d] : "";
}

bool find_distribution(const char* name, distribution_t& d) {
    if (name == nullptr) return false;
    for (int k = 0; k < distribution_count; ++k) {
        if (std::strcmp(name, names[k]) == 0) {
            d = static_cast<distribution_t>(k);
            return true;
        }
    }
    return false;
}

double single_value_deviate(distribution_t d, int r) {
    // The value as the midpoint of its 2^-31 wide share of [0, 1], less 1/2:
    // t = (2r - rand_max) * 2^-32, exact, never 0 and never +-1/2, so no
    // formula meets an end of the interval. a = |t| lies in [2^-32,
    // 1/2 - 2^-32] and 1/2 - a is exact too.
    const std::int64_t odd = 2 * static_cast<std::int64_t>(r) - rand_max;
    const double t = static_cast<double>(odd) * 0x1p-32;
    const double a = std::fabs(t);
    double x;
    switch (d) {
        case CAUCHY: x = cauchy_scale * std::tan(pi * a); break;
        case LOGISTIC: x = logistic_scale * std::log((0.5 + a) / (0.5 - a)); break;
        case HYPCOS: {
            const double y = std::tan(pi * a);
            x = hypcos_scale * std::log(y + std::sqrt(y * y + 1.0));
            break;
        }
        case LAPLACE: x = laplace_scale * -std::log((0.5 - a) + (0.5 - a)); break;
        case ARCSINE: x = arcsine_scale * std::sin(pi * a); break;
        case UNIFORM: x = uniform_scale * (a + a); break;
        default: x = 0.0; break;  // GAUSS never comes here
    }
    return t < 0.0 ? -x : x;
}

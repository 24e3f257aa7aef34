// Two polar-method deviates at once, v * sqrt((ln(s) * -2) / s) for each:
// the logarithms one by one from the C library, the products, quotients and
// square roots two at a time where there are vector instructions (simd.h),
// each lane exactly the scalar expression.
#ifndef STOKY_DEVIATE_PAIR_H
#define STOKY_DEVIATE_PAIR_H

#include <cmath>

#include "simd.h"

inline void polar_deviate_pair(double v1, double s1, double v2, double s2, double& first,
                               double& second) {
    const double l1 = std::log(s1);
    const double l2 = std::log(s2);
#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)
    using simd::pair;
    const simd::f64x2 d =
        pair(v1, v2) * simd::sqrt((pair(l1, l2) * simd::both(-2.0)) / pair(s1, s2));
    simd::store(&first, &second, d);
#else
    first = v1 * std::sqrt((l1 * -2.0) / s1);
    second = v2 * std::sqrt((l2 * -2.0) / s2);
#endif
}

#endif

// Two polar-method deviates at once, v * sqrt((ln(s) * -2) / s) for each:
// the logarithms one by one from the C library, the products, quotients and
// square roots two at a time where there are vector instructions (simd.h),
// each lane exactly the scalar expression.
#ifndef STOKY_DEVIATE_PAIR_H
#define STOKY_DEVIATE_PAIR_H

#include <cmath>

#include "simd.h"

// The same with the logarithms l1 = log(s1) and l2 = log(s2) already taken.
inline void polar_deviate_quotients(double v1, double s1, double l1, double v2, double s2,
                                    double l2, double& first, double& second) {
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

inline void polar_deviate_pair(double v1, double s1, double v2, double s2, double& first,
                               double& second) {
    polar_deviate_quotients(v1, s1, std::log(s1), v2, s2, std::log(s2), first, second);
}

#endif

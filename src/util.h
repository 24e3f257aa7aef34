// Random sources of the stochastic walk. Both draw from the C library's
// rand(), whose one process-wide state every object shares; nothing here
// seeds it.
#ifndef STOKY_UTIL_H
#define STOKY_UTIL_H

// <cmath> first: its std::round(float) must be declared before the int
// round(float) below. (<math.h> puts that overload into the global
// namespace, where it would clash: include <cmath> instead.)
#include <cmath>
#include <cstdlib>

// Uniform in [0, 1], both ends included: one rand() call. A product with the
// rounded reciprocal, not a quotient: 0 maps to 0.0 and RAND_MAX to exactly
// 1.0. Inline, as gauss() calls it about two and a half times per deviate.
inline double randf() {
    constexpr double inv_rand_max = 1.0 / RAND_MAX;
    return static_cast<double>(rand()) * inv_rand_max;
}

// Standard normal deviate by the polar method: two rand() calls per attempt.
// Only the deviate made from the second draw is returned; nothing is cached.
double gauss();

// floor(x + 0.5), with the sum taken in double precision.
int round(float x);

#endif

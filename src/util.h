// Utilities: the random sources of the stochastic walk, and the host's rules
// for the numbers of its messages. The random sources draw from the C
// library's rand(), whose one process-wide state every object shares;
// nothing here seeds it.
#ifndef STOKY_UTIL_H
#define STOKY_UTIL_H

// <cmath> first: its std::round(float) must be declared before the int
// round(float) below. (<math.h> puts that overload into the global
// namespace, where it would clash: include <cmath> instead.)
#include <climits>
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

// The host's number rules, shared by the plug-in and the reference renderer
// of its tests.

// The count of "breakpoints", truncated toward zero; outside the int range,
// where a plain conversion is undefined, it saturates, and NaN counts as the
// lowest.
inline int truncate_count(float n) {
    if (n >= 2147483648.0f) return INT_MAX;
    if (n >= -2147483648.0f) return static_cast<int>(n);
    return INT_MIN;
}

// Whether a wavelength asked for by "freq" (the sample rate divided by the
// frequency) is one the engine takes: finite and above 0. Any other leaves
// the engine as it was.
inline bool valid_wavelength(float samples) { return std::isfinite(samples) && samples > 0.0f; }

// The whole samples of a cycle w samples long: w truncated, or 0 when w is
// below 1, not below 2^31, or not a number.
inline int whole_samples(float w) {
    return w >= 1.0f && w < 2147483648.0f ? static_cast<int>(w) : 0;
}

#endif

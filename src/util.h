// Random sources of the stochastic walk. Both draw from the C library's
// rand(), whose one process-wide state every object shares; nothing here
// seeds it.
#ifndef STOKY_UTIL_H
#define STOKY_UTIL_H

// <cmath> first: its std::round(float) must be declared before the int
// round(float) below. (<math.h> puts that overload into the global
// namespace, where it would clash: include <cmath> instead.)
#include <cmath>

// Uniform in [0, 1], both ends included: one rand() call.
double randf();

// Standard normal deviate by the polar method: two rand() calls per attempt.
// Only the deviate made from the second draw is returned; nothing is cached.
double gauss();

// floor(x + 0.5), with the sum taken in double precision.
int round(float x);

#endif

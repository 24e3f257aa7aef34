// The object's rules for the numbers of its messages and creation arguments:
// what the plug-in hands the engine for what a patch sends. Header-only and
// free of Pd and flext, so that the reference renderer of the tests applies
// the very same rules.
#ifndef STOKY_TILDE_RULES_H
#define STOKY_TILDE_RULES_H

#include <climits>
#include <cmath>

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

// Creation arguments, [stoky~ FREQ BREAKPOINTS]: each is taken, absent, or
// refused (then the object says so and builds the default). Pd passes 0 for
// a $1 or $2 that an abstraction was opened without, so 0 is absent.
enum class argument_use { absent, taken, refused };

// The mean wavelength asked for by the frequency argument f, as "freq"
// computes it; set only when taken.
inline argument_use frequency_argument(float sample_rate, float f, float& wavelength) {
    if (f == 0.0f) return argument_use::absent;
    const float samples = sample_rate / f;
    if (!valid_wavelength(samples)) return argument_use::refused;
    wavelength = samples;
    return argument_use::taken;
}

// The number of breakpoints asked for by the argument n, truncated as
// "breakpoints" truncates it (the engine clamps counts above its largest
// ring, with its notice); below 1 it is refused. Set only when taken.
inline argument_use count_argument(float n, int& count) {
    if (n == 0.0f) return argument_use::absent;
    const int whole = truncate_count(n);
    if (whole < 1) return argument_use::refused;
    count = whole;
    return argument_use::taken;
}

#endif

// The rules by which the host object turns the numbers of its messages into
// requests to the engine, and the engine's cycle into an array. The plug-in
// follows them, and so does the reference renderer of the host tests.
#ifndef STOKY_HOST_RULES_H
#define STOKY_HOST_RULES_H

#include <climits>
#include <cmath>

class stoky_waveform;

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

// What "redraw" leaves in an array of `frames` words: the engine's snapshot
// of one cycle cut to the cycle's whole samples (and to what the snapshot
// holds), then zeros. Moves nothing.
void draw_cycle(const stoky_waveform& w, float* out, unsigned frames);

#endif

/*
 * Takes the snapshot first and zeroes the tail second, so a last fractional sample never stays in
 * the array.
 */
#include "host_rules.h"

#include <algorithm>

#include "stoky_waveform.h"

void draw_cycle(const stoky_waveform& w, float* out, unsigned frames) {
    const unsigned written = w.get_cycle(out, frames);
    const unsigned length = static_cast<unsigned>(whole_samples(w.get_wavelength()));
    std::fill(out + std::min(length, written), out + frames, 0.0f);
}

// The centres of a ring's real breakpoints: every one the same duration, a
// share of the mean wavelength, and the amplitude of the ring's shape at its
// place in the cycle.
#ifndef STOKY_RING_CENTRES_H
#define STOKY_RING_CENTRES_H

#include <cmath>

#include "breakpoint.h"

enum waveshape_t : int { FLAT = 0, SINE = 1, SQUARE = 2 };

struct ring_centres {
    float duration;  // 1/N of the mean wavelength
    float share;     // 1/N
    waveshape_t shape;

    ring_centres(float avg_wavelength, unsigned count, waveshape_t s)
        : duration(0.0f), share(1.0f / static_cast<float>(count)), shape(s) {
        duration = share * avg_wavelength;
    }

    // Gives breakpoint b of the ring (0 the first) its centre; a shape
    // unknown leaves the centre amplitude as it was.
    void apply(breakpoint& to, unsigned b) const {
        to.set_center_duration(duration);
        const float x = static_cast<float>(b) * share;
        switch (shape) {
            case FLAT: to.set_center_amplitude(0.0f); break;
            case SINE:
                to.set_center_amplitude(
                    static_cast<float>(std::sin(static_cast<double>(x) * 6.283185307179586)));
                break;
            case SQUARE: to.set_center_amplitude(x < 0.5f ? 1.0f : -1.0f); break;
            default: break;
        }
    }
};

#endif

// The cycle snapshot: one cycle from the first breakpoint at time 0, for
// "redraw"; it moves nothing.
#include "stoky_waveform.h"

#include <iterator>

#include "splines.h"

// The count returned falls short of size when the cycle ends first; draw_cycle zeroes the array
// from there at the latest.
unsigned stoky_waveform::get_cycle(float* out, unsigned size) const {
    return interpolation == CUBIC ? get_cycle_cubic(out, size) : get_cycle_linear(out, size);
}

unsigned stoky_waveform::get_cycle_linear(float* out, unsigned size) const {
    node_list::const_iterator it = first;
    float a0 = it->get_amplitude();
    float d = it->get_duration();
    float t0 = 0.0f;
    unsigned m = 0;

    // Runs on into the post-guard, whose amplitude is where the last segment's line ends; its
    // duration is read but plays nothing.
    for (++it; it != nodes.end(); ++it) {
        const float a1 = it->get_amplitude();
        const float s = (a1 - a0) / d;
        float t = t0;
        for (unsigned k = 0;; ++k) {
            t = static_cast<float>(k) + t0;
            if (!(t < d)) break;
            if (m == size) return m;
            out[m++] = static_cast<float>(static_cast<double>(t) * static_cast<double>(s) +
                                          static_cast<double>(a0));
        }
        // The overshoot carries over: with d = 2.5 the samples fall at 0, 1 and 2, and the next
        // segment starts at 0.5. A segment that t0 already passes writes nothing.
        t0 = t - d;
        d = it->get_duration();
        a0 = a1;
    }
    return m;
}

unsigned stoky_waveform::get_cycle_cubic(float* out, unsigned size) const {
    node_list::const_iterator b = first;
    double x[4], y[4], coef[4];
    build_window(b, x, y, coef);
    node_list::const_iterator look = std::next(b, 2);

    // The loop writes before it compares m with size.
    if (size == 0) return 0;
    double t = 0.0;
    unsigned m = 0;
    for (;;) {
        out[m++] = static_cast<float>(cspline_interp(coef, t));
        const double next_t = t + 1.0;
        if (!(next_t > x[2])) {
            if (m == size) return m;
            t = next_t;
            continue;
        }
        // The segment is over: slide the window on by one point, and on
        // past every segment that the time has already left behind.
        t = next_t;
        // Times are relative to the segment's start: x = {-3, 0, 4, 9} and a next duration of 2
        // give {-4, 0, 5, 7}.
        do {
            const double old_x2 = x[2];
            x[0] = x[1] - x[2];
            x[1] = 0.0;
            x[2] = x[3] - old_x2;
            y[0] = y[1];
            y[1] = y[2];
            y[2] = y[3];
            x[3] = x[2] + static_cast<double>(look->get_duration());
            // Running out of nodes here means that the last real segment has ended.
            if (++look == nodes.end()) return m;
            y[3] = look->get_amplitude();
            t = t - old_x2;
        } while (t > x[2]);
        if (m == size) return m;
        // Solved once, for the segment the time landed in; those skipped need no coefficients.
        get_cspline_coefs(x, y, coef);
    }
}

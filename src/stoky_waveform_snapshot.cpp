// The cycle snapshot: one cycle from the first breakpoint at time 0, and
// what "redraw" draws of it; it moves nothing and draws nothing.
#include "stoky_waveform.h"

#include <algorithm>
#include <iterator>

#include "splines.h"

unsigned stoky_waveform::get_cycle(float* out, unsigned size) {
    in_flight.settle();
    return interpolation == CUBIC ? get_cycle_cubic(out, size) : get_cycle_linear(out, size);
}

unsigned stoky_waveform::get_cycle_linear(float* out, unsigned size) const {
    node_list::const_iterator it = first;
    float a0 = it->get_amplitude();
    float d = it->get_duration();
    float t0 = 0.0f;
    unsigned m = 0;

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
        t0 = t - d;
        d = it->get_duration();
        a0 = a1;
    }
    return m;
}

unsigned stoky_waveform::get_cycle_cubic(float* out, unsigned size) const {
    if (size == 0) return 0;
    // Every window is built around its breakpoint as the streaming renderer
    // builds it, so that each segment is the one it plays.
    const node_list::const_iterator last = end;
    node_list::const_iterator b = first;
    double x[4], y[4], coef[4];
    build_window(b, x, y, coef);

    double t = 0.0;
    unsigned m = 0;
    for (;;) {
        out[m++] = static_cast<float>(cspline_interp(coef, t));
        t = t + 1.0;
        if (!(t > x[2])) {
            if (m == size) return m;
            continue;
        }
        // The segment is over: on to the next, and on past every segment
        // that the time has already left behind.
        double d = x[2];
        do {
            t = t - d;
            if (++b == last) return m;
            d = static_cast<double>(b->get_duration());
        } while (t > d);
        if (m == size) return m;
        build_window(b, x, y, coef);
    }
}

int whole_samples(float w) { return w >= 1.0f && w < 2147483648.0f ? static_cast<int>(w) : 0; }

void draw_cycle(stoky_waveform& w, float* out, unsigned frames) {
    const unsigned written = w.get_cycle(out, frames);
    const unsigned length = static_cast<unsigned>(whole_samples(w.get_wavelength()));
    std::fill(out + std::min(length, written), out + frames, 0.0f);
}

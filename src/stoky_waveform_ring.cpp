// The ring: its layout of guards for the interpolation mode, the centres the
// walk pulls toward, the reset onto them, and what the ring holds.
#include "stoky_waveform.h"

#include <cmath>
#include <iterator>
#include <new>

#include "log.h"

namespace {

// A centre duration brought into the range the walk keeps durations in: a
// reset never leaves a segment the walk would not keep (none shorter than
// the floor, which splitting it would make shorter still, nor one no phase
// can count to).
inline float within_walk(float duration) {
    if (!(duration > breakpoint::min_duration)) return breakpoint::min_duration;  // also NaN
    return duration <= breakpoint::max_duration ? duration : breakpoint::max_duration;
}

}  // namespace

// ---------------------------------------------------------------------------
// Guards

void stoky_waveform::set_interpolation(interpolation_t mode) {
    unsigned pre, post;
    switch (mode) {
        case LINEAR:
            pre = 0;
            post = 1;
            break;
        case CUBIC:
            pre = 1;
            post = 2;
            break;
        default:
            print_log(
                "stoky~: unimplemented interpolation, defaulting to linear: send cubic for curves",
                log_error);
            mode = LINEAR;
            pre = 0;
            post = 1;
            break;
    }
    ring_changed();
    // The steps in flight go on: a guard the new mode adds is a copy, whose
    // breakpoint completes its step for it now, and a guard that goes takes
    // no step.
    if (in_flight.pending()) {
        const unsigned n = count_breakpoints();
        for (unsigned i = num_pre_guards() + 1; i <= pre; ++i) {
            in_flight.complete(std::prev(end, static_cast<long>(i)), n - i);
        }
        for (unsigned j = num_post_guards(); j < post; ++j) {
            in_flight.complete(std::next(first, static_cast<long>(j)), j);
        }
        if (post < num_post_guards()) in_flight.drop_from(n + post);
    }
    // A guard change allocates at most two nodes; if that fails, the ring
    // keeps the mode and the guards it had.
    const interpolation_t before = interpolation;
    try {
        interpolation = mode;
        set_pre_guardpoints(pre);
        set_post_guardpoints(post);
    } catch (const std::bad_alloc&) {
        interpolation = before;
        set_pre_guardpoints(num_pre_guards());
        set_post_guardpoints(num_post_guards());
        throw;
    }
}

void stoky_waveform::set_pre_guardpoints(unsigned n) {
    position guard = first;
    unsigned k = 0;
    while (k < n && guard != nodes.begin()) {
        --guard;
        ++k;
    }
    if (k == n) {
        while (nodes.begin() != guard) nodes.pop_front();
        return;
    }
    for (unsigned i = k + 1; i <= n; ++i) {
        nodes.push_front(*std::prev(end, static_cast<long>(i)));
    }
}

void stoky_waveform::set_post_guardpoints(unsigned n) {
    --end;  // the last real breakpoint, while the guards change
    position guard = end;
    unsigned k = 0;
    while (k < n && std::next(guard) != nodes.end()) {
        ++guard;
        ++k;
    }
    if (k == n) {
        while (std::prev(nodes.end()) != guard) nodes.pop_back();
    } else {
        try {
            for (unsigned j = k; j < n; ++j) {
                nodes.push_back(*std::next(first, static_cast<long>(j)));
            }
        } catch (...) {
            ++end;
            throw;
        }
    }
    ++end;
}

void stoky_waveform::refresh_pre_guards() {
    position guard = first;
    position source = end;
    for (unsigned i = num_pre_guards(); i > 0; --i) *--guard = *--source;
}

// ---------------------------------------------------------------------------
// Centres and reset

void stoky_waveform::center_breakpoints() {
    ring_changed();
    const unsigned n = count_breakpoints();
    // The steps in flight go on with the centres their move found, and each
    // real breakpoint takes its new centre once its step is complete. The
    // guards become copies below: the last real breakpoint completes its
    // step for the pre-guard now, and the post-guards take none.
    if (in_flight.pending()) {
        for (unsigned i = 1; i <= num_pre_guards(); ++i) {
            in_flight.complete(std::prev(end, static_cast<long>(i)), n - i);
        }
        in_flight.drop_from(n);
    }
    in_flight.recentre(first, n, ring_centres(avg_wavelength, n, waveshape));

    // Every guard becomes a whole copy of the breakpoint it stands for.
    refresh_pre_guards();
    position guard = end;
    position source = first;
    for (unsigned j = num_post_guards(); j > 0; --j) *guard++ = *source++;
}

void stoky_waveform::reset_breakpoints() {
    // Every value a pending step would write is overwritten here.
    in_flight.drop();
    ring_changed();
    for (breakpoint& b : nodes) {
        b.set_position(within_walk(b.get_center_duration()), b.get_center_amplitude());
    }
}

void stoky_waveform::reset() {
    reset_breakpoints();
    current = first;
    phase = 0.0f;
}

void stoky_waveform::set_avg_wavelength(float samples) {
    avg_wavelength = samples;
    center_breakpoints();
}

void stoky_waveform::set_waveshape(waveshape_t shape) {
    waveshape = shape;
    center_breakpoints();
}

float stoky_waveform::get_wavelength() {
    in_flight.settle();
    float sum = 0.0f;
    for (auto it = node_list::const_iterator(first); it != node_list::const_iterator(end); ++it) {
        sum += it->get_duration();
    }
    return sum;
}

unsigned stoky_waveform::get_num_breakpoints() const {
    return static_cast<unsigned>(
        std::distance(node_list::const_iterator(first), node_list::const_iterator(end)));
}

unsigned stoky_waveform::get_num_guardpoints() const {
    return static_cast<unsigned>(nodes.size()) - get_num_breakpoints();
}

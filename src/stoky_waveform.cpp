#include "stoky_waveform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <new>

#include "log.h"
#include "util.h"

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

stoky_waveform::stoky_waveform(float initial_wavelength, int initial_breakpoints)
    : phase(0.0f),
      avg_wavelength(initial_wavelength),
      interpolation(LINEAR),
      waveshape(FLAT),
      step_width(0.1f),
      step_height(0.1f),
      duration_pull(0.7f),
      amplitude_pull(0.4f),
      duration_walk_stable(true),
      pending(nodes.end()),
      pending_step(0),
      pending_walk{},
      defer_steps(true) {
    // One real breakpoint and one post-guard: the linear layout.
    nodes.push_back(breakpoint(initial_wavelength, 0.0f, initial_wavelength, 0.0f));
    nodes.push_back(breakpoint(initial_wavelength, 0.0f, initial_wavelength, 0.0f));
    first = nodes.begin();
    current = first;
    end = std::prev(nodes.end());

    set_interpolation(CUBIC);
    set_avg_wavelength(initial_wavelength);
    set_num_breakpoints(initial_breakpoints);
    reset_breakpoints();
    move_breakpoints();
}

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
            print_log("stoky~: unimplemented interpolation. defaulting to linear", log_error);
            mode = LINEAR;
            pre = 0;
            post = 1;
            break;
    }
    complete_steps();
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

// ---------------------------------------------------------------------------
// The walk

void stoky_waveform::refresh_pre_guards() {
    position guard = first;
    position source = end;
    for (unsigned i = num_pre_guards(); i > 0; --i) *--guard = *--source;
}

stoky_waveform::position stoky_waveform::hand_over() {
    // The pre-guard keeps the last breakpoint as it was just played.
    refresh_pre_guards();

    // The post-guards ran one cycle ahead: hand their values over.
    position target = first;
    position source = end;
    for (unsigned j = num_post_guards(); j > 0; --j) *target++ = *source++;
    return target;
}

void stoky_waveform::move_breakpoints() {
    complete_steps();
    const rand_batch batch;  // within a block, the block's own
    // Everything from the hand-over on steps: the remaining real
    // breakpoints, then the post-guards, N nodes in all, in list order.
    for (position it = hand_over(); it != nodes.end(); ++it) {
        it->elastic_move(step_width, step_height, duration_pull, amplitude_pull);
    }
}

void stoky_waveform::move_deferred() {
    const unsigned steps = count_breakpoints();
    // Deferring pays where a cycle's steps take a noticeable part of a
    // block; a smaller ring steps at once, which costs less.
    if (!defer_steps || steps < min_deferred_steps ||
        draws.size() < 2 * static_cast<std::size_t>(steps)) {
        move_breakpoints();
        return;
    }
    // A cycle can end before playback has reached every step of the last
    // move (it never does while the renderer plays the whole cycle).
    complete_steps();
    pending = hand_over();
    pending_step = 0;
    pending_walk = {step_width, step_height, duration_pull, amplitude_pull};
    {
        const rand_batch batch;
        draw_polar(draws.data(), 2 * steps);
    }
    // Playback goes on at first, whose window reaches first + 3.
    for (unsigned k = num_post_guards(); k < 4 && pending != nodes.end(); ++k) complete_step();
}

void stoky_waveform::complete_step() {
    const polar_draws* d = &draws[2 * static_cast<std::size_t>(pending_step)];
    const walk_parameters& p = pending_walk;
    double g1, g2;
    polar_deviates(d, g1, g2);
    pending->elastic_move(p.step_width, p.step_height, p.duration_pull, p.amplitude_pull, g1, g2);
    ++pending;
    ++pending_step;
}

void stoky_waveform::center_breakpoints() {
    complete_steps();
    const unsigned n = count_breakpoints();
    const float r = 1.0f / static_cast<float>(n);
    unsigned b = 0;
    for (position it = first; it != end; ++it, ++b) {
        it->set_center_duration(r * avg_wavelength);
        const float x = static_cast<float>(b) * r;
        switch (waveshape) {
            case FLAT: it->set_center_amplitude(0.0f); break;
            case SINE:
                it->set_center_amplitude(
                    static_cast<float>(std::sin(static_cast<double>(x) * 6.283185307179586)));
                break;
            case SQUARE: it->set_center_amplitude(x < 0.5f ? 1.0f : -1.0f); break;
            default: break;
        }
    }

    // Every guard becomes a whole copy of the breakpoint it stands for.
    refresh_pre_guards();
    position guard = end;
    position source = first;
    for (unsigned j = num_post_guards(); j > 0; --j) *guard++ = *source++;
}

void stoky_waveform::reset_breakpoints() {
    // Every value a pending step would write is overwritten here.
    pending = nodes.end();
    for (breakpoint& b : nodes) {
        b.set_position(within_walk(b.get_center_duration()), b.get_center_amplitude());
    }
}

void stoky_waveform::reset() {
    reset_breakpoints();
    current = first;
    phase = 0.0f;
}

void stoky_waveform::check_duration_walk() {
    // Each move takes a duration's distance from its centre, on a log scale,
    // times 1 - k: the walk settles around the centres only for k in [0, 2].
    const float k = duration_pull * step_width;
    const bool stable = k >= 0.0f && k <= 2.0f;
    if (duration_walk_stable && !stable) {
        char text[float_text_size];
        format_float(k, text);
        print_log(
            "stoky~: h_step * h_pull is %s, outside 0 to 2: durations swing further from "
            "their centres every cycle",
            text, log_notice);
    }
    duration_walk_stable = stable;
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
    complete_steps();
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

// ---------------------------------------------------------------------------
// Table contents

void draw_cycle(stoky_waveform& w, float* out, unsigned frames) {
    const unsigned written = w.get_cycle(out, frames);
    const unsigned length = static_cast<unsigned>(whole_samples(w.get_wavelength()));
    std::fill(out + std::min(length, written), out + frames, 0.0f);
}

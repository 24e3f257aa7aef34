// The streaming renderer: the ring played block by block, moving at the end
// of every cycle.
#include "stoky_waveform.h"

#include <iterator>

#include "rand_stream.h"
#include "render_kernels.h"
#include "spline_pair.h"
#include "splines.h"

namespace {

// A single-precision phase stops growing at 2^24 samples (phase + 1 ==
// phase), so a segment at least that long would never end. Such a segment
// ends once the phase has reached 2^24, and the next starts at phase 0; every
// shorter segment ends exactly where its duration says.
constexpr float longest_phase = 16777215.0f;  // 2^24 - 1: any float above is 2^24 or more

inline float segment_stop(float duration) {
    return duration <= longest_phase ? duration : longest_phase;
}

// The phase carried into the next segment. One of 2^24 or more, which only a
// change of the ring between blocks can leave, no longer counts samples: the
// next segment starts at phase 0, as after a segment that long.
inline float carried(float phase) { return phase <= longest_phase ? phase : 0.0f; }

}  // namespace

unsigned stoky_waveform::get_block(float* out, unsigned n) {
    // Every move of the block draws from one hold of the random stream.
    const rand_batch batch;
    if (interpolation == CUBIC) {
        get_block_cubic(out, n);
    } else {
        get_block_linear(out, n);
    }
    return n;
}

// Every sample lies on the segment that contains its time: before a sample
// is written, each segment that the phase has passed is ended, however many.
template <interpolation_t mode>
inline float stoky_waveform::end_segments(float& ph, position& cur, bool* moved) {
    float stop;
    do {
        const float d = cur->get_duration();
        float left;
        if constexpr (mode == CUBIC) {
            const double t = ph;
            const double x2 = d;  // the window's x2, x1 being exactly 0
            left = t > x2 ? static_cast<float>(t - x2) : 0.0f;
        } else {
            left = ph > d ? ph - d : 0.0f;
        }
        ph = carried(left);
        if (++cur == end) {
            move_deferred();
            cur = first;
            if (moved) *moved = true;
        } else {
            in_flight.step_ahead();
        }
        stop = segment_stop(cur->get_duration());
    } while (ph > stop);
    return stop;
}

void stoky_waveform::get_block_linear(float* out, unsigned n) {
    if (n == 0) return;
    const bool groups = simd_kernels && vector_paths;
    float ph = phase;
    position cur = current;
    float stop = segment_stop(cur->get_duration());
    if (ph > stop) stop = end_segments<LINEAR>(ph, cur);
    // group_last: about the last phase from which four samples fit in the
    // segment. Groups start only there, a shorter segment going faster
    // sample by sample.
    float a0, d0, a1, rise, group_last;
    const auto start_segment = [&] {
        a0 = cur->get_amplitude();
        d0 = cur->get_duration();
        a1 = std::next(cur)->get_amplitude();
        rise = a1 - a0;
        group_last = groups ? stop - 3.0f : -1.0f;
    };
    start_segment();

    float* const out_end = out + n;
    while (out != out_end) {
        const auto room = static_cast<unsigned>(out_end - out);
        if (ph <= group_last && groups_start(ph, room)) {
            // The segment's samples four at a time, while there is room.
            out += linear_groups(a0, a1, d0, ph, stop, out, room);
        } else {
            *out++ = rise * (ph / d0) + a0;
            ph = ph + 1.0f;
        }
        if (ph > stop) {
            stop = end_segments<LINEAR>(ph, cur);
            start_segment();
        }
    }
    phase = ph;
    current = cur;
}

void stoky_waveform::build_windows(position b, unsigned k) {
    kept_window& w = window(k);
    w.at = b;
    const position q = std::next(b);
    if (q == end) {
        double x[4], y[4];
        build_window(b, x, y, w.coef);
        windows_ahead = k;
        return;
    }
    kept_window& v = window(k + 1);
    v.at = q;
    if (vector_paths) {
        build_window_pair(b, w.coef, v.coef);
    } else {
        double x[4], y[4];
        build_window(b, x, y, w.coef);
        build_window(q, x, y, v.coef);
    }
    windows_ahead = k + 1;
}

void stoky_waveform::enter_window(position cur) {
    if (windows_ahead > 0 && window(1).at == cur) {
        next_window();
    } else {
        build_windows(cur, 0);
    }
    // The windows ahead are built while this segment plays, so that their
    // divisions overlap with its samples.
    if (windows_ahead == 0 && std::next(cur) != end) build_windows(std::next(cur), 1);
}

void stoky_waveform::get_block_cubic(float* out, unsigned n) {
    if (n == 0) return;
    const bool groups = simd_kernels && vector_paths;
    float ph = phase;
    position cur = current;
    float stop = segment_stop(cur->get_duration());
    bool moved = false;
    if (ph > stop) stop = end_segments<CUBIC>(ph, cur, &moved);
    // The windows of the last block hold unless the ring has changed since
    // (or moved just now); that of the segment playing is kept or built.
    if (moved || ring_changes != windows_seen) {
        windows_ahead = 0;
        windows_kept = false;
    }
    if (!(windows_kept && window(0).at == cur)) enter_window(cur);
    const double* coef = window(0).coef;
    float group_last = groups ? stop - 3.0f : -1.0f;  // as in get_block_linear
    const auto next_segment = [&] {
        // The windows built ahead hold while the ring has not moved.
        // (Landing on their segments again after a move would take a whole
        // cycle within one sample, and a cycle lasts 2 samples or more.)
        moved = false;
        stop = end_segments<CUBIC>(ph, cur, &moved);
        if (moved) windows_ahead = 0;
        enter_window(cur);
        coef = window(0).coef;
        group_last = groups ? stop - 3.0f : -1.0f;
    };

    float* const out_end = out + n;
    while (out != out_end) {
        const auto room = static_cast<unsigned>(out_end - out);
        if (ph <= group_last && groups_start(ph, room)) {
            out += cubic_groups(coef, ph, stop, out, room);
        } else {
            *out++ = static_cast<float>(cspline_interp(coef, ph));
            ph = ph + 1.0f;
        }
        if (ph > stop) next_segment();
    }
    phase = ph;
    current = cur;
    windows_kept = true;
    windows_seen = ring_changes;
}

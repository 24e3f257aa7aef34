// The streaming renderer: the ring played block by block, moving at the end
// of every cycle.
#include "stoky_waveform.h"

#include <algorithm>
#include <iterator>

#include "rand_stream.h"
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
    float ph = phase;
    position cur = current;
    float stop = segment_stop(cur->get_duration());
    if (ph > stop) stop = end_segments<LINEAR>(ph, cur);
    float a0 = cur->get_amplitude();
    float d0 = cur->get_duration();
    float a1 = std::next(cur)->get_amplitude();

    while (n--) {
        *out++ = (a1 - a0) * (ph / d0) + a0;
        ph = ph + 1.0f;
        if (ph > stop) {
            stop = end_segments<LINEAR>(ph, cur);
            a0 = cur->get_amplitude();
            d0 = cur->get_duration();
            a1 = std::next(cur)->get_amplitude();
        }
    }
    phase = ph;
    current = cur;
}

namespace {

// The window of the segment after b's, built while b's segment plays, so
// that the coefficients' divisions overlap with its samples. Not across the
// end of the cycle: the move changes the next window.
template <typename Position>
struct next_window {
    double x[4], y[4], coef[4];
    Position at;  // the breakpoint whose window it is
    bool built;
};

template <typename Position>
void build_ahead(Position b, Position end, next_window<Position>& w) {
    w.at = std::next(b);
    w.built = w.at != end;
    if (w.built) build_window(w.at, w.x, w.y, w.coef);
}

}  // namespace

void stoky_waveform::get_block_cubic(float* out, unsigned n) {
    if (n == 0) return;
    float ph = phase;
    position cur = current;
    float stop = segment_stop(cur->get_duration());
    if (ph > stop) stop = end_segments<CUBIC>(ph, cur);
    double x[4], y[4], coef[4];
    build_window(cur, x, y, coef);
    next_window<position> ahead;
    build_ahead(cur, end, ahead);

    while (n--) {
        *out++ = static_cast<float>(cspline_interp(coef, ph));
        ph = ph + 1.0f;
        if (ph > stop) {
            // The window built ahead holds while the phase has gone on by one
            // segment and the ring has not moved. (Landing on that segment
            // again after a move would take a whole cycle within one sample,
            // and a cycle lasts 2 samples or more; the test costs nothing.)
            bool moved = false;
            stop = end_segments<CUBIC>(ph, cur, &moved);
            if (ahead.built && !moved && cur == ahead.at) {
                std::copy(ahead.coef, ahead.coef + 4, coef);
            } else {
                build_window(cur, x, y, coef);
            }
            build_ahead(cur, end, ahead);
        }
    }
    phase = ph;
    current = cur;
}

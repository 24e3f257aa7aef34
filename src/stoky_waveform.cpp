#include "stoky_waveform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

#include "log.h"
#include "splines.h"
#include "util.h"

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
      duration_walk_stable(true) {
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

void stoky_waveform::move_breakpoints() {
    const rand_batch batch;  // within a block, the block's own

    // The pre-guard keeps the last breakpoint as it was just played.
    refresh_pre_guards();

    // The post-guards ran one cycle ahead: hand their values over.
    position target = first;
    position source = end;
    for (unsigned j = num_post_guards(); j > 0; --j) *target++ = *source++;

    // Everything from there on steps: the remaining real breakpoints, then
    // the post-guards, N nodes in all, in list order.
    for (position it = target; it != nodes.end(); ++it) {
        it->elastic_move(step_width, step_height, duration_pull, amplitude_pull);
    }
}

void stoky_waveform::center_breakpoints() {
    const unsigned n = get_num_breakpoints();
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

float stoky_waveform::get_wavelength() const {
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
// Resizing

void stoky_waveform::set_num_breakpoints(int n) {
    if (n < 1) {
        print_log("stoky~: Cannot resize to less than 1, resizing to 1", log_notice);
        n = 1;
    }
    static_assert(max_breakpoints == 100000, "the notice below names the bound");
    if (n > max_breakpoints) {
        print_log("stoky~: Cannot resize to more than 100000, resizing to 100000", log_notice);
        n = max_breakpoints;
    }
    const unsigned target = static_cast<unsigned>(n) + get_num_guardpoints();
    try {
        if (static_cast<unsigned>(nodes.size()) < target) grow(target);
        if (static_cast<unsigned>(nodes.size()) > target) shrink(target);
    } catch (const std::bad_alloc&) {
        // Every split and merge is whole, so the ring is valid; centre it.
        center_breakpoints();
        throw;
    }
    center_breakpoints();
}

void stoky_waveform::grow(unsigned target_nodes) {
    // Splitting the longest never lengthens anything, so a heap ordered by
    // duration, then by list position, yields the breakpoints in the order
    // the scans choose them. Positions are keys spaced 2^40 apart; a new
    // breakpoint takes the middle of the gap behind the one it splits.
    struct entry {
        float duration;
        std::uint64_t key;
        std::uint64_t next_key;
        position node;
    };
    const auto later = [](const entry& a, const entry& b) {
        return a.duration < b.duration || (a.duration == b.duration && a.key > b.key);
    };
    constexpr std::uint64_t spacing = std::uint64_t(1) << 40;

    std::vector<entry> heap;
    heap.reserve(target_nodes);
    std::uint64_t key = 0;
    for (position it = first; it != end; ++it, key += spacing) {
        if (it->get_duration() > 0.0f) heap.push_back({it->get_duration(), key, key + spacing, it});
    }
    std::make_heap(heap.begin(), heap.end(), later);

    while (static_cast<unsigned>(nodes.size()) < target_nodes) {
        if (heap.empty()) break;
        std::pop_heap(heap.begin(), heap.end(), later);
        const entry e = heap.back();
        heap.pop_back();
        const std::uint64_t middle = e.key + (e.next_key - e.key) / 2;
        if (middle == e.key) break;  // keys used up: scan for the rest

        const position added = split(e.node);
        const float h = e.node->get_duration();
        if (h > 0.0f) {
            heap.push_back({h, e.key, middle, e.node});
            std::push_heap(heap.begin(), heap.end(), later);
            heap.push_back({h, middle, e.next_key, added});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    while (static_cast<unsigned>(nodes.size()) < target_nodes) add_breakpoint();
}

void stoky_waveform::shrink(unsigned target_nodes) {
    // A heap of the adjacent pairs by sum, then by position; a merge changes
    // only the sums of the pairs on either side of the merged breakpoint, and
    // entries made stale by it are recognised by their version.
    const unsigned n = get_num_breakpoints();
    constexpr unsigned none = ~0u;
    std::vector<position> at;
    std::vector<unsigned> next(n), prev(n), version(n, 0);
    at.reserve(n);
    for (position it = first; it != end; ++it) at.push_back(it);
    for (unsigned i = 0; i < n; ++i) {
        next[i] = i + 1 < n ? i + 1 : none;
        prev[i] = i > 0 ? i - 1 : none;
    }

    struct entry {
        float sum;
        unsigned pair;
        unsigned version;
    };
    const auto later = [](const entry& a, const entry& b) {
        return a.sum > b.sum || (a.sum == b.sum && a.pair > b.pair);
    };
    std::vector<entry> heap;
    heap.reserve(2 * n);
    const auto offer = [&](unsigned i) {
        if (next[i] == none) return;
        const float sum = at[i]->get_duration() + at[next[i]]->get_duration();
        if (!(sum < FLT_MAX)) return;  // never chosen, as by the scan
        heap.push_back({sum, i, version[i]});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    for (unsigned i = 0; i + 1 < n; ++i) offer(i);

    while (static_cast<unsigned>(nodes.size()) > target_nodes) {
        while (!heap.empty() && heap.front().version != version[heap.front().pair]) {
            std::pop_heap(heap.begin(), heap.end(), later);
            heap.pop_back();
        }
        if (heap.empty()) return;
        std::pop_heap(heap.begin(), heap.end(), later);
        const unsigned i = heap.back().pair;
        heap.pop_back();
        const unsigned j = next[i];
        merge(at[i]);

        next[i] = next[j];
        if (next[j] != none) prev[next[j]] = i;
        ++version[j];
        ++version[i];
        offer(i);
        if (prev[i] != none) {
            ++version[prev[i]];
            offer(prev[i]);
        }
    }
}

void stoky_waveform::add_breakpoint() {
    // The earliest of the longest.
    position chosen = first;
    float best = 0.0f;
    for (position it = first; it != end; ++it) {
        if (it->get_duration() > best) {
            best = it->get_duration();
            chosen = it;
        }
    }
    split(chosen);
}

bool stoky_waveform::remove_breakpoint() {
    if (std::next(first) == end) return false;

    // The earliest of the adjacent pairs with the shortest sum.
    position chosen = end;
    float best = FLT_MAX;
    for (position it = first; std::next(it) != end; ++it) {
        const float sum = it->get_duration() + std::next(it)->get_duration();
        if (sum < best) {
            best = sum;
            chosen = it;
        }
    }
    if (chosen == end) return false;
    merge(chosen);
    return true;
}

stoky_waveform::position stoky_waveform::split(position b) {
    const position next = std::next(b);
    const float h = 0.5f * b->get_duration();
    const float a = (b->get_amplitude() + next->get_amplitude()) * 0.5f;
    const position added = nodes.insert(next, breakpoint(h, a));
    b->set_duration(h);
    return added;
}

void stoky_waveform::merge(position b) {
    const position removed = std::next(b);
    const float sum = b->get_duration() + removed->get_duration();
    if (current == removed) {
        // Same point in time, now inside the merged segment.
        current = b;
        phase = phase + b->get_duration();
    }
    nodes.erase(removed);
    b->set_duration(sum);
}

// ---------------------------------------------------------------------------
// Streaming renderer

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
            move_breakpoints();
            cur = first;
            if (moved) *moved = true;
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

// The four points around a real breakpoint, its own at abscissa 0.
template <typename Position>
void build_window(Position b, double* x, double* y, double* coef) {
    const Position p = std::prev(b);
    const Position q = std::next(b);
    const Position r = std::next(q);
    x[0] = -static_cast<double>(p->get_duration());
    x[1] = x[0] + static_cast<double>(p->get_duration());
    x[2] = x[1] + static_cast<double>(b->get_duration());
    x[3] = x[2] + static_cast<double>(q->get_duration());
    y[0] = p->get_amplitude();
    y[1] = b->get_amplitude();
    y[2] = q->get_amplitude();
    y[3] = r->get_amplitude();
    get_cspline_coefs(x, y, coef);
}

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

// ---------------------------------------------------------------------------
// Cycle snapshot

unsigned stoky_waveform::get_cycle(float* out, unsigned size) const {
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
    node_list::const_iterator b = first;
    double x[4], y[4], coef[4];
    build_window(b, x, y, coef);
    node_list::const_iterator look = std::next(b, 2);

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
        do {
            const double old_x2 = x[2];
            x[0] = x[1] - x[2];
            x[1] = 0.0;
            x[2] = x[3] - old_x2;
            y[0] = y[1];
            y[1] = y[2];
            y[2] = y[3];
            x[3] = x[2] + static_cast<double>(look->get_duration());
            if (++look == nodes.end()) return m;
            y[3] = look->get_amplitude();
            t = t - old_x2;
        } while (t > x[2]);
        if (m == size) return m;
        get_cspline_coefs(x, y, coef);
    }
}

// ---------------------------------------------------------------------------
// Table contents

void draw_cycle(const stoky_waveform& w, float* out, unsigned frames) {
    const unsigned written = w.get_cycle(out, frames);
    const unsigned length = static_cast<unsigned>(whole_samples(w.get_wavelength()));
    std::fill(out + std::min(length, written), out + frames, 0.0f);
}

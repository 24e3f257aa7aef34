// Benchmarks of the waveform engine, each beside the floor its arithmetic
// allows: the same library calls and the same per-sample operations, with
// no ring, no list walking and no bookkeeping beyond what a segment needs.
// bench/report.py runs this binary and prints each case as a ratio to its
// floor.
//
// Every render starts from rand()'s default state (srand(1)), so a case and
// its untimed replay (which counts the steps the render made) see the same
// random stream and the same output. The engine draws as in the plug-in: a
// block takes the stream once and steps it without the C library's lock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "breakpoint.h"
#include "deviates.h"
#include "rand_stream.h"
#include "ring_access.h"
#include "spline_pair.h"
#include "splines.h"
#include "stoky_waveform.h"

namespace {

constexpr unsigned block = 64;

// Sum of the samples' bit patterns: exact, independent of how the output is
// cut into blocks, and cheap beside the rendering.
inline std::uint64_t fingerprint(const float* p, unsigned n) {
    std::uint64_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
        sum += bits;
    }
    return sum;
}

// A counter shows a double: keep the fingerprint's low 52 bits, exactly.
double shown(std::uint64_t fp) { return static_cast<double>(fp & ((std::uint64_t(1) << 52) - 1)); }

struct ring_case {
    const char* name;
    float wavelength;
    int breakpoints;
};

// The defaults; "freq 3000" at 44.1 kHz, where the duration floor of 2
// samples gives cycles of about 16 samples; and larger rings, whose centre
// durations (147/N) also lie below the floor.
const ring_case ring_cases[] = {
    {"default", 147.0f, 8},
    {"freq3000", 44100.0f / 3000.0f, 8},
    {"bp100", 147.0f, 100},
    {"bp1000", 147.0f, 1000},
};

const char* mode_name(interpolation_t mode) { return mode == CUBIC ? "cubic" : "linear"; }

void render(stoky_waveform& w, std::uint64_t samples) {
    float out[block];
    while (samples > 0) {
        const unsigned n = samples < block ? static_cast<unsigned>(samples) : block;
        w.get_block(out, n);
        samples -= n;
    }
}

// A fresh engine of the case, from rand()'s default state, run for some
// cycles (200 unless said) so that its durations have settled where the walk
// keeps them.
// A choice of the walk sets its distributions and stream. A stream of its
// own seeded with 1 gives the values the shared stream gives from its
// default state: the same render, drawn without the shared stream.
std::unique_ptr<stoky_waveform> make_engine(interpolation_t mode, const ring_case& rc,
                                            int cycles = 200,
                                            const walk_choice& choice = walk_choice()) {
    srand(1);
    auto w = std::make_unique<stoky_waveform>(stoky_waveform::default_wavelength,
                                              stoky_waveform::default_breakpoints, choice);
    w->set_interpolation(mode);
    w->set_avg_wavelength(rc.wavelength);
    w->set_num_breakpoints(rc.breakpoints);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        render(*w, static_cast<std::uint64_t>(w->get_wavelength()) + 1);
    }
    return w;
}

struct guard_values {
    float values[4];
};

guard_values guards(const stoky_waveform& w) {
    guard_values g{};
    for (unsigned j = 0; j < ring::num_post_guards(w); ++j) {
        g.values[2 * j] = ring::post_guard(w, j).get_duration();
        g.values[2 * j + 1] = ring::post_guard(w, j).get_amplitude();
    }
    return g;
}

struct replay_result {
    std::uint64_t steps;
    std::uint64_t fingerprint;
};

// Renders the case again from the same start and counts its moves. A cycle
// lasts at least 2N samples (every duration is 2 or more, and a segment of
// 2 or more yields two samples or more), so a block of at most 2N samples
// holds at most one move, and a move shows as a change of the post-guards,
// which every move steps (a step that leaves a guard's duration and
// amplitude both bit for bit as they were has a chance of about 1e-8).
replay_result replay(interpolation_t mode, const ring_case& rc, std::uint64_t samples,
                     const walk_choice& choice) {
    auto w = make_engine(mode, rc, 200, choice);
    const unsigned n_bp = w->get_num_breakpoints();
    const unsigned size = 2 * n_bp < block ? 2 * n_bp : block;
    float out[block];
    replay_result r{0, 0};
    while (samples > 0) {
        const unsigned n = samples < size ? static_cast<unsigned>(samples) : size;
        const guard_values before = guards(*w);
        w->get_block(out, n);
        const guard_values after = guards(*w);
        if (std::memcmp(&before, &after, sizeof before) != 0) r.steps += n_bp;
        r.fingerprint += fingerprint(out, n);
        samples -= n;
    }
    return r;
}

// ---------------------------------------------------------------------------
// The engine

void bm_block(benchmark::State& state, interpolation_t mode, ring_case rc, walk_choice choice) {
    auto w = make_engine(mode, rc, 200, choice);
    float out[block];
    std::uint64_t fp = 0;
    for (auto _ : state) {
        w->get_block(out, block);
        benchmark::DoNotOptimize(out);
        fp += fingerprint(out, block);
    }
    const std::uint64_t samples = static_cast<std::uint64_t>(state.iterations()) * block;
    const replay_result r = replay(mode, rc, samples, choice);
    if (r.fingerprint != fp) state.SkipWithError("the replay rendered other samples");
    // Seeded with 1, the own stream gives the shared stream's samples.
    walk_choice shared = choice;
    shared.seeded = false;
    if (choice.seeded && choice.seed == 1 && replay(mode, rc, samples, shared).fingerprint != fp) {
        state.SkipWithError("the own stream seeded with 1 rendered other samples than rand()");
    }
    state.counters["checksum"] = shown(fp);
    state.counters["samples_per_iter"] = block;
    state.counters["breakpoints"] = w->get_num_breakpoints();
    state.counters["steps_per_sample"] =
        samples ? static_cast<double>(r.steps) / static_cast<double>(samples) : 0.0;
    if (!lock_free_rand()) state.SkipWithError("the engine draws through rand()");
}

// The slowest 64-sample block of a cycle, where the whole ring steps at
// once: each iteration renders one cycle's blocks and counts the time of the
// slowest. A ring of N breakpoints at the default wavelength keeps its
// durations on the floor of 2 samples, so a cycle lasts about 2N samples;
// rings that large settle within a few cycles.
void bm_worst_block(benchmark::State& state, interpolation_t mode, int breakpoints) {
    const ring_case rc = {"worst", 147.0f, breakpoints};
    auto w = make_engine(mode, rc, breakpoints > 1000 ? 5 : 200);
    const unsigned blocks = static_cast<unsigned>(w->get_wavelength()) / block + 2;
    float out[block];
    std::uint64_t fp = 0;
    for (auto _ : state) {
        double slowest = 0.0;
        for (unsigned k = 0; k < blocks; ++k) {
            const auto start = std::chrono::steady_clock::now();
            w->get_block(out, block);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(out);
            fp += fingerprint(out, block);
            if (took.count() > slowest) slowest = took.count();
        }
        state.SetIterationTime(slowest);
    }
    state.counters["checksum"] = shown(fp);
    state.counters["blocks_per_iter"] = blocks;
}

// A control message right after a cycle end, on the largest ring: the
// moment when the most steps of the move are pending. Each iteration ends a
// cycle (untimed, and slow: it completes the steps the last one left) and
// times the message; two values alternate, so that every message changes
// the ring.
enum class message_kind { freq, shape, mode };

void bm_message(benchmark::State& state, interpolation_t mode, message_kind kind) {
    const ring_case rc = {"message", 147.0f, stoky_waveform::max_breakpoints};
    auto w = make_engine(mode, rc, 2);
    std::uint64_t pending = 0, iterations = 0;
    bool other = false;
    for (auto _ : state) {
        ring::end_cycle(*w);
        pending += ring::pending_steps(*w);
        other = !other;
        const auto start = std::chrono::steady_clock::now();
        switch (kind) {
            case message_kind::freq: w->set_avg_wavelength(other ? 441.0f : 147.0f); break;
            case message_kind::shape: w->set_waveshape(other ? SINE : SQUARE); break;
            case message_kind::mode:
                w->set_interpolation(other == (mode == CUBIC) ? LINEAR : CUBIC);
                break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ++iterations;
    }
    state.counters["pending_steps"] =
        iterations ? static_cast<double>(pending) / static_cast<double>(iterations) : 0.0;
}

// One step inside a move, which holds the stream.
void bm_elastic_move(benchmark::State& state) {
    srand(1);
    const float d = 147.0f / 8.0f;
    breakpoint b(d, 0.0f, d, 0.0f);
    double checksum = 0;
    const rand_batch batch;
    for (auto _ : state) {
        b.elastic_move(0.1f, 0.1f, 0.7f, 0.4f);
        benchmark::DoNotOptimize(b);
        checksum += b.get_amplitude();
    }
    state.counters["checksum"] = checksum;
}

// The draws of a move of `steps` steps, from a stream of the object's own:
// items are deviates, so items_per_second gives the time of one.
void bm_draw_steps(benchmark::State& state, unsigned steps) {
    own_stream own(7);
    std::vector<polar_draws> out(2 * static_cast<std::size_t>(steps));
    for (auto _ : state) {
        draw_steps(&own, GAUSS, GAUSS, out.data(), steps);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(steps));
}

constexpr unsigned table_frames = 100000;

// One cycle of 100 000 samples or more: the ring at its centres (a sine)
// for a mean wavelength of 100 000, in 8 segments of 12 500 samples or in
// 50 000 of 2.
void bm_cycle(benchmark::State& state, interpolation_t mode, int breakpoints) {
    srand(1);
    stoky_waveform w;
    w.set_interpolation(mode);
    w.set_num_breakpoints(breakpoints);
    w.set_waveshape(SINE);
    w.set_avg_wavelength(static_cast<float>(table_frames));
    ring::reset_breakpoints(w);
    std::vector<float> out(table_frames);
    std::uint64_t fp = 0;
    unsigned frames = 0;
    for (auto _ : state) {
        frames = w.get_cycle(out.data(), table_frames);
        benchmark::DoNotOptimize(out.data());
        fp += fingerprint(out.data(), frames);
    }
    state.counters["checksum"] = shown(fp);
    state.counters["frames"] = frames;
}

void bm_resize_up(benchmark::State& state) {
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<stoky_waveform>();
        state.ResumeTiming();
        w->set_num_breakpoints(stoky_waveform::max_breakpoints);
        state.PauseTiming();
        nodes = w->get_num_breakpoints();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["breakpoints"] = static_cast<double>(nodes);
}

// Back to the default count, straight after growing (the durations of few
// values, the pairs merged in long runs of equal sums) or after one move
// (every duration its own).
void bm_resize_down(benchmark::State& state, bool moved) {
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<stoky_waveform>();
        w->set_num_breakpoints(stoky_waveform::max_breakpoints);
        if (moved) w->move_breakpoints();
        state.ResumeTiming();
        w->set_num_breakpoints(8);
        state.PauseTiming();
        nodes = w->get_num_breakpoints();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["breakpoints"] = static_cast<double>(nodes);
}

// ---------------------------------------------------------------------------
// The floors

// A draw as a block makes it: glibc's additive generator of degree 31,
// separation 3, stepped on an array of its own, without a lock.
struct floor_stream {
    std::uint32_t words[31];
    unsigned front = 3, rear = 0;

    floor_stream() {
        for (std::uint32_t& w : words) w = static_cast<std::uint32_t>(rand()) * 2u + 1u;
    }
    int next() {
        const std::uint32_t v = words[front] + words[rear];
        words[front] = v;
        if (++front == 31) front = 0;
        if (++rear == 31) rear = 0;
        return static_cast<int>(v >> 1);
    }
};

// The library calls of one elastic step and the arithmetic that joins them:
// two polar-method deviates (two draws per attempt, the same rejection test,
// one log and one sqrt each), one pow and one exp.
double polar_deviate(floor_stream& r) {
    constexpr double inv_rand_max = 1.0 / 2147483647;
    double u, v, s;
    do {
        u = 2.0 * (static_cast<double>(r.next()) * inv_rand_max) - 1.0;
        v = 2.0 * (static_cast<double>(r.next()) * inv_rand_max) - 1.0;
        s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
    return v * std::sqrt((std::log(s) * -2.0) / s);
}

__attribute__((noinline)) double floor_step(floor_stream& r, double ratio, double exponent,
                                            double scale) {
    const double pull = std::pow(ratio, exponent);
    const double g1 = polar_deviate(r);
    const double jitter = std::exp(g1 * scale);
    const double g2 = polar_deviate(r);
    return jitter * pull + g2;
}

// What a block that moves adds once, however many steps it makes: taking
// the stream from the C library and handing it back, two setstate() calls.
void bm_floor_swaps(benchmark::State& state) {
    static std::int32_t scratch[32];
    char* live = initstate(1, reinterpret_cast<char*>(scratch), sizeof scratch);
    setstate(live);
    for (auto _ : state) {
        char* out = setstate(reinterpret_cast<char*>(scratch));
        benchmark::DoNotOptimize(out);
        setstate(live);
    }
}

void bm_floor_step(benchmark::State& state) {
    srand(1);
    floor_stream stream;
    // Ratios of centre to duration as the walk keeps them: within 1 %.
    double ratios[64];
    for (int i = 0; i < 64; ++i) ratios[i] = 1.0 + (i - 32) * 3e-4;
    const double exponent = static_cast<double>(0.7f * 0.1f);
    const double scale = (1.0 - static_cast<double>(0.7f)) * (static_cast<double>(0.1f) * 0.1);
    double checksum = 0;
    unsigned i = 0;
    for (auto _ : state) {
        const double r = floor_step(stream, ratios[i++ & 63], exponent, scale);
        benchmark::DoNotOptimize(r);
        checksum += r;
    }
    state.counters["checksum"] = checksum;
}

// The renderers' per-sample arithmetic over a fixed ring taken from the
// engine of the case: the same segments, but held in arrays, never stepped.
struct linear_floor {
    std::vector<float> a;  // N + 1 amplitudes: segment i runs from a[i] to a[i + 1]
    std::vector<float> d;  // N durations
    unsigned i = 0;
    float phase = 0.0f;
};

__attribute__((noinline)) void floor_linear(linear_floor& f, float* out, unsigned n) {
    const float* a = f.a.data();
    const float* d = f.d.data();
    const unsigned size = static_cast<unsigned>(f.d.size());
    unsigned i = f.i;
    float ph = f.phase;
    float a0 = a[i], a1 = a[i + 1], d0 = d[i];
    while (n--) {
        *out++ = (a1 - a0) * (ph / d0) + a0;
        ph = ph + 1.0f;
        if (ph > d0) {
            ph = ph - d0;
            if (++i == size) i = 0;
            a0 = a[i];
            a1 = a[i + 1];
            d0 = d[i];
        }
    }
    f.i = i;
    f.phase = ph;
}

struct cubic_floor {
    std::vector<double> coef;  // four per segment, computed once
    std::vector<double> x2;    // the segments' lengths
    unsigned i = 0;
    float phase = 0.0f;
};

__attribute__((noinline)) void floor_cubic(cubic_floor& f, float* out, unsigned n) {
    const double* coefs = f.coef.data();
    const double* x2s = f.x2.data();
    const unsigned size = static_cast<unsigned>(f.x2.size());
    unsigned i = f.i;
    float ph = f.phase;
    const double* c = coefs + 4 * i;
    double x2 = x2s[i];
    while (n--) {
        *out++ = static_cast<float>(cspline_interp(c, ph));
        ph = ph + 1.0f;
        if (static_cast<double>(ph) > x2) {
            ph = static_cast<float>(static_cast<double>(ph) - x2);
            if (++i == size) i = 0;
            c = coefs + 4 * i;
            x2 = x2s[i];
        }
    }
    f.i = i;
    f.phase = ph;
}

// The windows of the ring's segments: predecessor, breakpoint, successor
// and the one after it, guards included, as the renderer reads them.
struct windows {
    std::vector<float> d, a;  // pre-guard, the N real breakpoints, two post-guards
    unsigned size() const { return static_cast<unsigned>(d.size()) - 3; }
};

windows ring_windows(const stoky_waveform& w) {
    windows win;
    const breakpoint& pre = ring::pre_guard(w);
    win.d.push_back(pre.get_duration());
    win.a.push_back(pre.get_amplitude());
    for (const breakpoint& b : ring::real(w)) {
        win.d.push_back(b.get_duration());
        win.a.push_back(b.get_amplitude());
    }
    for (unsigned j = 0; j < 2; ++j) {
        win.d.push_back(ring::post_guard(w, j).get_duration());
        win.a.push_back(ring::post_guard(w, j).get_amplitude());
    }
    return win;
}

inline void window_coefs(const float* d, const float* a, double* coef) {
    double x[4], y[4];
    x[0] = -static_cast<double>(d[0]);
    x[1] = x[0] + static_cast<double>(d[0]);
    x[2] = x[1] + static_cast<double>(d[1]);
    x[3] = x[2] + static_cast<double>(d[2]);
    for (int k = 0; k < 4; ++k) y[k] = a[k];
    get_cspline_coefs(x, y, coef);
}

void bm_floor_samples(benchmark::State& state, interpolation_t mode, ring_case rc) {
    auto w = make_engine(mode, rc);
    float out[block];
    std::uint64_t fp = 0;
    if (mode == LINEAR) {
        linear_floor f;
        for (const breakpoint& b : ring::real(*w)) {
            f.a.push_back(b.get_amplitude());
            f.d.push_back(b.get_duration());
        }
        f.a.push_back(ring::post_guard(*w, 0).get_amplitude());
        for (auto _ : state) {
            floor_linear(f, out, block);
            benchmark::DoNotOptimize(out);
            fp += fingerprint(out, block);
        }
    } else {
        const windows win = ring_windows(*w);
        cubic_floor f;
        f.coef.resize(4 * win.size());
        for (unsigned i = 0; i < win.size(); ++i) {
            window_coefs(&win.d[i], &win.a[i], &f.coef[4 * i]);
            f.x2.push_back(win.d[i + 1]);
        }
        for (auto _ : state) {
            floor_cubic(f, out, block);
            benchmark::DoNotOptimize(out);
            fp += fingerprint(out, block);
        }
    }
    state.counters["checksum"] = shown(fp);
    state.counters["samples_per_iter"] = block;
}

// What the cubic mode adds once per segment and the per-sample floor leaves
// out: the window and its coefficients (seven divisions), one segment after
// another, each independent of the last.
void bm_floor_coefs(benchmark::State& state, ring_case rc) {
    auto w = make_engine(CUBIC, rc);
    const windows win = ring_windows(*w);
    double coef[4];
    double checksum = 0;
    unsigned i = 0;
    for (auto _ : state) {
        window_coefs(&win.d[i], &win.a[i], coef);
        benchmark::DoNotOptimize(coef);
        checksum += coef[0];
        if (++i == win.size()) i = 0;
    }
    state.counters["checksum"] = checksum;
}

// Two adjacent windows at once, as the renderer builds them where there are
// vector paths: the segments of breakpoints i and i + 1, one pair after
// another, each independent of the last.
void bm_coefs_pair(benchmark::State& state, ring_case rc) {
    auto w = make_engine(CUBIC, rc);
    const windows win = ring_windows(*w);
    const unsigned pairs = win.size() - 1;
    double ca[4], cb[4];
    double checksum = 0;
    unsigned i = 0;
    for (auto _ : state) {
        const float* d = &win.d[i];
        const float* a = &win.a[i];
        double xa[4], ya[4], xb[4], yb[4];
        xa[0] = -static_cast<double>(d[0]);
        xa[1] = xa[0] + static_cast<double>(d[0]);
        xa[2] = xa[1] + static_cast<double>(d[1]);
        xa[3] = xa[2] + static_cast<double>(d[2]);
        xb[0] = -static_cast<double>(d[1]);
        xb[1] = xb[0] + static_cast<double>(d[1]);
        xb[2] = xb[1] + static_cast<double>(d[2]);
        xb[3] = xb[2] + static_cast<double>(d[3]);
        for (int k = 0; k < 4; ++k) {
            ya[k] = a[k];
            yb[k] = a[k + 1];
        }
        get_cspline_coefs_pair(xa, ya, ca, xb, yb, cb);
        benchmark::DoNotOptimize(ca);
        benchmark::DoNotOptimize(cb);
        checksum += ca[0] + cb[0];
        if (++i == pairs) i = 0;
    }
    state.counters["checksum"] = checksum;
}

// The coefficients of segments as a wild duration walk leaves them (say
// "h_step 10"): durations from 2 to 10 000 samples, log-uniform, amplitudes
// anywhere in [-1, 1]. The control points of most of them leave the bound,
// so their extrema are searched, and many play their chord.
void bm_coefs_wild(benchmark::State& state) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> log_d(std::log(2.0), std::log(10000.0));
    std::uniform_real_distribution<double> amp(-1.0, 1.0);
    constexpr unsigned n = 1024;
    std::vector<double> xs(4 * n), ys(4 * n);
    unsigned chords = 0;
    for (unsigned i = 0; i < n; ++i) {
        double* x = &xs[4 * i];
        double* y = &ys[4 * i];
        x[0] = -std::round(std::exp(log_d(gen)));
        x[1] = 0.0;
        x[2] = std::round(std::exp(log_d(gen)));
        x[3] = x[2] + std::round(std::exp(log_d(gen)));
        for (int k = 0; k < 4; ++k) y[k] = amp(gen);
        double c[4];
        get_cspline_coefs(x, y, c);
        if (c[0] == 0.0 && c[1] == 0.0) ++chords;
    }
    double coef[4];
    double checksum = 0;
    unsigned i = 0;
    for (auto _ : state) {
        get_cspline_coefs(&xs[4 * i], &ys[4 * i], coef);
        benchmark::DoNotOptimize(coef);
        checksum += coef[2];
        if (++i == n) i = 0;
    }
    state.counters["checksum"] = checksum;
    state.counters["chords"] = static_cast<double>(chords) / n;
}

// The unavoidable part of a resize to the largest ring: allocating its
// nodes one by one, and freeing them.
void bm_floor_nodes(benchmark::State& state) {
    for (auto _ : state) {
        std::list<breakpoint> nodes;
        for (int i = 0; i < stoky_waveform::max_breakpoints; ++i) {
            nodes.emplace_back(1.0f, 0.0f);
        }
        benchmark::DoNotOptimize(nodes.back());
    }
}

void register_all() {
    using benchmark::RegisterBenchmark;
    for (const ring_case& rc : ring_cases) {
        for (interpolation_t mode : {CUBIC, LINEAR}) {
            const std::string tail = std::string(mode_name(mode)) + "/" + rc.name;
            RegisterBenchmark(("block/" + tail).c_str(), bm_block, mode, rc, walk_choice());
            // The same render from a stream of the engine's own: it must
            // cost no more than the shared one.
            walk_choice own;
            own.seeded = true;
            own.seed = 1;
            RegisterBenchmark(("block/seeded/" + tail).c_str(), bm_block, mode, rc, own);
            RegisterBenchmark(("floor/samples/" + tail).c_str(), bm_floor_samples, mode, rc);
        }
        RegisterBenchmark((std::string("floor/coefs/") + rc.name).c_str(), bm_floor_coefs, rc);
        RegisterBenchmark((std::string("coefs/pair/") + rc.name).c_str(), bm_coefs_pair, rc);
    }
    for (interpolation_t mode : {CUBIC, LINEAR}) {
        for (int n : {1000, 10000, 100000}) {
            RegisterBenchmark(
                ("worst_block/" + std::string(mode_name(mode)) + "/bp" + std::to_string(n)).c_str(),
                bm_worst_block, mode, n)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Each distribution on the amplitudes, where the draws weigh most. (On
    // the durations a Cauchy leap soon holds a segment at 2^24 samples, and
    // the render would time a ring standing still.)
    for (int d = 1; d < distribution_count; ++d) {
        walk_choice c;
        c.amplitude_distribution = static_cast<distribution_t>(d);
        for (const bool seeded : {false, true}) {
            c.seeded = seeded;
            c.seed = 1;
            RegisterBenchmark((std::string("block/") + (seeded ? "seeded/" : "") + "v_dist/" +
                               distribution_name(c.amplitude_distribution) + "/cubic/freq3000")
                                  .c_str(),
                              bm_block, CUBIC, ring_cases[1], c);
        }
    }
    RegisterBenchmark("coefs/wild", bm_coefs_wild);
    RegisterBenchmark("elastic_move", bm_elastic_move);
    for (unsigned steps : {8u, 32u, 64u, 256u}) {
        RegisterBenchmark(("draws/" + std::to_string(2 * steps)).c_str(), bm_draw_steps, steps);
    }
    RegisterBenchmark("floor/step", bm_floor_step);
    RegisterBenchmark("floor/swaps", bm_floor_swaps);
    for (interpolation_t mode : {CUBIC, LINEAR}) {
        for (int n : {8, 50000}) {
            RegisterBenchmark(
                ("cycle/" + std::string(mode_name(mode)) + "/" + std::to_string(n)).c_str(),
                bm_cycle, mode, n)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (interpolation_t mode : {CUBIC, LINEAR}) {
        const std::pair<const char*, message_kind> kinds[] = {{"freq", message_kind::freq},
                                                              {"shape", message_kind::shape},
                                                              {"mode", message_kind::mode}};
        for (const auto& [name, kind] : kinds) {
            RegisterBenchmark(
                ("message/" + std::string(name) + "/" + mode_name(mode) + "/bp100000").c_str(),
                bm_message, mode, kind)
                ->UseManualTime()
                ->Iterations(20)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    RegisterBenchmark("resize/up", bm_resize_up)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("resize/down", bm_resize_down, false)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("resize/down/moved", bm_resize_down, true)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("floor/nodes", bm_floor_nodes)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

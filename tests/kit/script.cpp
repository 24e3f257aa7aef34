/*
 * Turns a seed into a sequence of requests to one or more engines and keeps what they give back as
 * 32-bit patterns. The helpers draw the arguments of a request, from the tame or the wild pools.
 * run() creates the engines, then for each step draws the engine, the request and its arguments
 * from one generator. No draw from that generator depends on what an engine returned, so a script
 * asks the same things whether moves are deferred or immediate. The engines may also use the
 * process's rand(), which run() does not seed: a caller comparing two runs has to restart it
 * before each.
 */
#include "script.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "ring_access.h"

namespace kit {

// Keeping the bits rather than the float lets traces be compared with ==: a NaN equals the same
// NaN, and 0 differs from -0.
void trace::add(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    values.push_back(bits);
}

void trace::add(const float* p, unsigned n) {
    for (unsigned i = 0; i < n; ++i) add(p[i]);
}

namespace {

// Takes one draw from gen. The pool's length N is deduced from the array, and an entry listed more
// than once comes up more often, as 64 does among the tame block sizes.
template <typename T, std::size_t N>
T pick(std::mt19937& gen, const T (&pool)[N]) {
    return pool[gen() % N];
}

constexpr float inf = std::numeric_limits<float>::infinity();

// A walk parameter, or for a wild script any value at all.
float walk_value(std::mt19937& gen, palette p) {
    if (p == palette::tame) {
        static const float pool[] = {0.0f, 0.05f, 0.1f,  0.4f,  0.7f,
                                     1.0f, 2.0f,  30.0f, -0.5f, 1e30f};
        // Half of the tame values lie in the unit range; the other half come from the pool, which
        // also holds a negative value and some far above 1.
        if (gen() % 2) return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
        return pick(gen, pool);
    }
    // Both zeros, values near the smallest and at the largest magnitude of a float, the infinities
    // and NaN: the edges where arithmetic and comparisons behave differently.
    static const float pool[] = {0.0f,  -0.0f,  1e-30f,  -1e-30f,  1e-45f, 0.1f,   0.5f,
                                 0.7f,  1.0f,   2.0f,    -1.0f,    -5.0f,  100.0f, 3e7f,
                                 1e30f, -1e30f, FLT_MAX, -FLT_MAX, inf,    -inf,   std::nanf("")};
    if (gen() % 3 == 0) return std::uniform_real_distribution<float>(-3, 3)(gen);
    return pick(gen, pool);
}

// A wild wavelength comes from the walk's values, so zero, negative and NaN wavelengths reach the
// setter too.
float wavelength(std::mt19937& gen, palette p) {
    if (p == palette::tame) return std::uniform_real_distribution<float>(1.0f, 400.0f)(gen);
    return walk_value(gen, p);
}

int ring_size(std::mt19937& gen, palette p) {
    if (p == palette::tame) {
        static const int pool[] = {1, 2, 3, 4, 5, 8, 13, 40, 300, 2000};
        return pick(gen, pool);
    }
    static const int pool[] = {-3, 0,   1,    2,      3,         8,
                               17, 100, 1000, 100001, 100000000, std::numeric_limits<int>::min()};
    // A pick of up to 1000 stands, negative ones included. A larger one, say 100001, is kept one
    // time in eight and otherwise replaced by 0 to 49.
    const int n = pick(gen, pool);
    // The largest rings are slow to walk: ask for them now and then only.
    return (n > 1000 && gen() % 8 != 0) ? static_cast<int>(gen() % 50) : n;
}

// Blocks from one sample, so that requests land inside cycles, to longer
// than a cycle, so that several moves fall in one block.
unsigned block_size(std::mt19937& gen, palette p) {
    if (p == palette::tame) {
        static const unsigned pool[] = {1, 2, 3, 7, 64, 64, 64, 200, 1024, 5000};
        return pick(gen, pool);
    }
    // From 0 to 4096 samples, so an empty block is among the wild requests.
    return gen() % 4097;
}

// The size of the one output buffer in run(). Every request's length must stay within it: a wild
// snapshot asks for at most 19999 samples, a block for at most 5000.
constexpr unsigned most_samples = 20000;

distribution_t any_distribution(std::mt19937& gen) {
    return static_cast<distribution_t>(gen() % distribution_count);
}

// Every other script makes its second engine with the creation flags'
// choice: distributions, and every other time a seed.
walk_choice made_with(unsigned seed, int k, std::mt19937& gen) {
    // Only the engine with index 1 departs from the defaults, and only for an even seed: script 6
    // gives it distributions, script 8 distributions and the seed 8, script 7 neither. The other
    // engines take no draw from gen here.
    walk_choice c;
    if (k != 1 || seed % 2 != 0) return c;
    c.duration_distribution = any_distribution(gen);
    c.amplitude_distribution = any_distribution(gen);
    c.seeded = seed % 4 == 0;
    c.seed = seed;
    return c;
}

}  // namespace

trace run(const script& s, bool immediate, const observer& check) {
    std::mt19937 gen(s.seed);
    const palette p = s.values;
    trace t;
    std::vector<std::unique_ptr<stoky_waveform>> objects;
    for (int k = 0; k < s.objects; ++k) {
        objects.push_back(std::make_unique<stoky_waveform>(
            stoky_waveform::default_wavelength, stoky_waveform::default_breakpoints,
            s.choices ? made_with(s.seed, k, gen) : walk_choice()));
        ring::set_immediate_moves(*objects.back(), immediate);
    }
    std::vector<float> out(most_samples);
    for (int step = 0; step < s.steps; ++step) {
        // The modulus needs at least one engine, so a script must have objects of 1 or more.
        stoky_waveform& w = *objects[gen() % objects.size()];
        unsigned written = 0;
        switch (gen() % (s.choices ? 27 : 24)) {
            case 0: w.set_step_width(walk_value(gen, p)); break;
            case 1: w.set_step_height(walk_value(gen, p)); break;
            case 2: w.set_duration_pull(walk_value(gen, p)); break;
            case 3: w.set_amplitude_pull(walk_value(gen, p)); break;
            case 4: w.set_avg_wavelength(wavelength(gen, p)); break;
            case 5: w.set_num_breakpoints(ring_size(gen, p)); break;
            case 6:
                w.set_interpolation(p == palette::tame ? (gen() % 3 ? CUBIC : LINEAR)
                                                       : static_cast<interpolation_t>(gen() % 5));
                break;
            case 7:
                w.set_waveshape(static_cast<waveshape_t>(gen() % (p == palette::tame ? 3 : 4)));
                break;
            case 8:
                // The count that get_cycle() returns, not the length asked for, decides how many
                // samples are recorded and shown to the observer.
                written =
                    w.get_cycle(out.data(), gen() % (p == palette::tame ? 3000 : most_samples));
                t.add(out.data(), written);
                break;
            case 9: t.add(w.get_wavelength()); break;
            case 10: w.reset(); break;
            case 11: {
                written = 1 + gen() % 2999;
                draw_cycle(w, out.data(), written);
                // The trace keeps at most the first 300 points of a drawing; the observer still
                // gets them all.
                t.add(out.data(), written < 300 ? written : 300);
                break;
            }
            case 12: w.check_duration_walk(); break;
            case 13: w.check_pitch(walk_value(gen, p), 44100.0f); break;
            case 14: {
                // Other code of the process draws between two blocks.
                const unsigned n = gen() % 4;
                // These values go into the trace, so an engine that took more or fewer values from
                // the shared stream shows up here as well as in its samples.
                for (unsigned k = 0; k < n; ++k) t.values.push_back(static_cast<unsigned>(rand()));
                break;
            }
            case 15: {
                // Two cycle ends in a row, the second before playback has
                // completed the steps of the first.
                ring::end_cycle(w);
                if (gen() % 2) ring::end_cycle(w);
                break;
            }
            // Every distribution on either axis, and either stream.
            case 16: w.set_duration_distribution(any_distribution(gen)); break;
            case 17: w.set_amplitude_distribution(any_distribution(gen)); break;
            case 18:
                if (gen() % 3 == 0) {
                    w.use_shared_stream();
                } else {
                    // Tame seeds are 0 to 3, so two engines of a script can hold the same one.
                    w.set_seed(p == palette::tame ? gen() % 4 : gen());
                }
                break;
            default:
                written = block_size(gen, p);
                w.get_block(out.data(), written);
                t.add(out.data(), written);
                break;
        }
        // Requests that write nothing pass a count of 0, and the buffer then still holds older
        // samples. An observer that reads the ring through its accessors also completes the steps
        // still pending.
        check(w, out.data(), written);
    }
    // Reading through ring::all() settles each ring first, so a deferred run is compared by its
    // completed nodes.
    for (auto& w : objects) {
        for (const breakpoint& b : ring::all(*w)) {
            t.add(b.get_duration());
            t.add(b.get_amplitude());
            t.add(b.get_center_duration());
            t.add(b.get_center_amplitude());
        }
        t.add(ring::phase(*w));
        // An index, unlike an iterator, means the same in two runs.
        t.values.push_back(static_cast<std::uint32_t>(ring::current_index(*w)));
    }
    // Drawn last, so it tells whether two runs left the shared stream at the same place.
    t.next_draw = rand();
    return t;
}

// The text names every field of the script, enough to build the same one again from a failure
// message.
std::string describe(const script& s) {
    std::ostringstream text;
    text << (s.values == palette::tame ? "tame" : "wild") << " script " << s.seed << ", "
         << s.objects << " objects, " << s.steps << " steps"
         << (s.choices ? ", the walk's choices" : "");
    return text.str();
}

}  // namespace kit

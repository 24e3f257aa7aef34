#include "deviates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "deviate_pair.h"
#include "rand_generator.h"
#include "rand_stream.h"

namespace {

// The draws of one polar-method deviate: v and s of the accepted pair, from
// next() (by default the shared stream).
template <typename Next>
inline void accepted_pair(double& v, double& s, Next& next) {
    double u;
    do {
        u = 2.0 * unit_interval(next()) - 1.0;
        v = 2.0 * unit_interval(next()) - 1.0;
        s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
}

inline void accepted_pair(double& v, double& s) {
    auto next = [] { return generator::next(); };
    accepted_pair(v, s, next);
}

inline double deviate(double v, double s) { return v * std::sqrt((std::log(s) * -2.0) / s); }

// The polar method keeps a pair when s = u * u + v * v, computed as
// accepted_pair() computes it, is at most 1 and not 0. With a = 2r - rand_max
// for each draw r, u is a / rand_max up to a few units of 2^-52, and s is
// (a_u^2 + a_v^2) / rand_max^2 to within 2^-45; so wherever that exact sum
// lies further than 2^40 (about 2^-22 of rand_max^2) from rand_max^2, it
// decides as s does, in integers. Nearer (about one pair in five million), s
// itself decides. s is never 0: no draw gives u = 0, since r * (1 / rand_max)
// is never exactly 0.5.
inline bool keeps(int ru, int rv) {
    constexpr std::int64_t m = rand_max;
    constexpr std::uint64_t circle = static_cast<std::uint64_t>(m * m);
    constexpr std::uint64_t margin = std::uint64_t(1) << 40;
    const std::int64_t a = 2 * static_cast<std::int64_t>(ru) - m;
    const std::int64_t b = 2 * static_cast<std::int64_t>(rv) - m;
    const std::uint64_t q = static_cast<std::uint64_t>(a * a) + static_cast<std::uint64_t>(b * b);
    if (__builtin_expect(q - (circle - margin) < 2 * margin, 0)) {
        const double u = 2.0 * unit_interval(ru) - 1.0;
        const double v = 2.0 * unit_interval(rv) - 1.0;
        const double s = u * u + v * v;
        return !(s > 1.0 || s == 0.0);
    }
    return q <= circle;
}

// The accepted pairs of `count` deviates, each attempt's two values from
// next(). Each attempt is written where the next deviate's pair goes and
// kept by moving on: nothing waits for the test but that place.
template <typename Next>
inline void keep_pairs(Next&& next, polar_draws* out, unsigned count) {
    unsigned k = 0;
    while (k < count) {
        const int ru = next();
        const int rv = next();
        out[k] = {ru, rv};
        k += keeps(ru, rv);
    }
}

// glibc's TYPE_3, the generator rand() starts with, gives x[i] = x[i - 3] +
// x[i - 31] (mod 2^32) and returns x[i] >> 1. Substituting the recurrence into
// itself three times, x[i] = x[i - 12] + x[i - 31] + x[i - 34] + x[i - 37] +
// x[i - 40]: four values at a time, one vector each. The values are made in
// chunks on the stack, each chunk no longer than the pairs still needed, so
// the stream goes exactly as far as one draw after another would take it.
constexpr int type3_degree = 31;
constexpr unsigned history = 40;
// The smallest chunk from which the cost of a deviate stops falling: drawing
// 100000 deviates at a time takes 1.63 ns a deviate in chunks of 64 pairs,
// 1.49 in 256, 1.47 in 512 and no less in 1024 or 2048 (x86-64 build
// machine); the chunk's words take 4.3 KB of stack.
constexpr unsigned chunk_pairs = 512;
constexpr float circle_below = 4611686014132420609.0 - 8796093022208.0;  // rand_max^2 - 2^43
constexpr float circle_above = 4611686014132420609.0 + 8796093022208.0;

using words4 = std::uint32_t __attribute__((vector_size(16)));
using signed4 = std::int32_t __attribute__((vector_size(16)));
using floats4 = float __attribute__((vector_size(16)));

inline words4 load4(const std::uint32_t* p) {
    words4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void draw_polar_type3(generator::state& st, polar_draws* out, unsigned count) {
    std::uint32_t x[history + 2 * chunk_pairs];
    // x[history - 31 + j] is the word at the front pointer plus j: the oldest
    // of the last 31 values first. The 9 before them follow from the
    // recurrence backward.
    const int front = static_cast<int>(st.front - st.words);
    for (int j = 0; j < type3_degree; ++j) {
        x[history - type3_degree + j] =
            static_cast<std::uint32_t>(st.words[(front + j) % type3_degree]);
    }
    for (int j = static_cast<int>(history - type3_degree) - 1; j >= 0; --j) {
        x[j] = x[j + 31] - x[j + 28];
    }

    unsigned long made = 0;
    unsigned k = 0;
    while (k < count) {
        const unsigned pairs = count - k < chunk_pairs ? count - k : chunk_pairs;
        const unsigned values = 2 * pairs;
        for (unsigned t = history; t < history + values; t += 4) {
            const words4 v = load4(x + t - 12) + ((load4(x + t - 31) + load4(x + t - 34)) +
                                                  (load4(x + t - 37) + load4(x + t - 40)));
            std::memcpy(x + t, &v, sizeof v);
        }
        const std::uint32_t* fresh = x + history;
        unsigned p = 0;
        for (; p + 4 <= pairs; p += 4) {
            // keeps() for four pairs at once, in single precision: there
            // a_u^2 + a_v^2 lies within 2^-22 of the exact sum, 2^41 at the
            // circle; where it is further than 2^42 from rand_max^2 (the
            // bounds are that and a rounding of a float further), it decides
            // as the exact sum.
            const words4 w0 = load4(fresh + 2 * p);
            const words4 w1 = load4(fresh + 2 * p + 4);
            const words4 a0 = (w0 & ~1u) - static_cast<std::uint32_t>(rand_max);  // 2r - rand_max
            const words4 a1 = (w1 & ~1u) - static_cast<std::uint32_t>(rand_max);
            signed4 s0, s1;
            std::memcpy(&s0, &a0, sizeof s0);
            std::memcpy(&s1, &a1, sizeof s1);
            floats4 f0 = __builtin_convertvector(s0, floats4);
            floats4 f1 = __builtin_convertvector(s1, floats4);
            f0 = f0 * f0;
            f1 = f1 * f1;
            const floats4 q =
                floats4{f0[0], f0[2], f1[0], f1[2]} + floats4{f0[1], f0[3], f1[1], f1[3]};
            const signed4 inside =
                q < floats4{circle_below, circle_below, circle_below, circle_below};
            const signed4 decided =
                inside | (q > floats4{circle_above, circle_above, circle_above, circle_above});
            const words4 r0 = w0 >> 1;
            const words4 r1 = w1 >> 1;
            const int r[8] = {static_cast<int>(r0[0]), static_cast<int>(r0[1]),
                              static_cast<int>(r0[2]), static_cast<int>(r0[3]),
                              static_cast<int>(r1[0]), static_cast<int>(r1[1]),
                              static_cast<int>(r1[2]), static_cast<int>(r1[3])};
            if (__builtin_expect((decided[0] & decided[1] & decided[2] & decided[3]) != 0, 1)) {
                for (int z = 0; z < 4; ++z) {
                    out[k] = {r[2 * z], r[2 * z + 1]};
                    k -= static_cast<unsigned>(inside[z]);  // a mask is -1 or 0
                }
            } else {
                for (int z = 0; z < 4; ++z) {
                    out[k] = {r[2 * z], r[2 * z + 1]};
                    k += keeps(r[2 * z], r[2 * z + 1]);
                }
            }
        }
        for (; p < pairs; ++p) {
            const int ru = static_cast<int>(fresh[2 * p] >> 1);
            const int rv = static_cast<int>(fresh[2 * p + 1] >> 1);
            out[k] = {ru, rv};
            k += keeps(ru, rv);
        }
        made += values;
        std::memmove(x, x + values, sizeof(std::uint32_t) * history);
    }

    const int new_front = static_cast<int>((front + made) % type3_degree);
    for (int j = 0; j < type3_degree; ++j) {
        st.words[(new_front + j) % type3_degree] =
            static_cast<std::int32_t>(x[history - type3_degree + j]);
    }
    st.front = st.words + new_front;
    st.rear = st.words + (new_front + type3_degree - generator::separations[3]) % type3_degree;
}

// The same one value at a time. The rear pointer runs 3 words behind the
// front one, so the word it reads is the value made 3 steps before: kept in
// a register rather than read back from where it was just stored.
void draw_polar_type3_few(generator::state& st, polar_draws* out, unsigned count) {
    std::int32_t* const w = st.words;
    int f = static_cast<int>(st.front - w);
    const auto at = [](int i) { return i < type3_degree ? i : i - type3_degree; };
    std::uint32_t r0 = static_cast<std::uint32_t>(w[at(f + 28)]);  // the rear words of the
    std::uint32_t r1 = static_cast<std::uint32_t>(w[at(f + 29)]);  // next three steps
    std::uint32_t r2 = static_cast<std::uint32_t>(w[at(f + 30)]);
    const auto step = [&] {
        const std::uint32_t v = static_cast<std::uint32_t>(w[f]) + r0;
        w[f] = static_cast<std::int32_t>(v);
        f = f + 1 == type3_degree ? 0 : f + 1;
        r0 = r1;
        r1 = r2;
        r2 = v;
        return static_cast<int>(v >> 1);
    };
    keep_pairs(step, out, count);
    st.front = w + f;
    st.rear = w + at(f + type3_degree - generator::separations[3]);
}

// The accepted pairs of `count` deviates from the generator st, stepped here.
void draw_polar_in(generator::state& st, polar_draws* out, unsigned count) {
    // Making values four at a time pays from about 128 deviates on
    // (engine_bench draws/*, x86-64 build machine): 2.4 against 2.45 ns a
    // deviate one at a time for 128, 1.7 against 2.35 for 512, but 3.2
    // against 2.6 for 64 and 7.7 against 3.35 for 16. A deferred move asks
    // for 128 or more.
    if (st.type == 3) {
        if (count >= 128) {
            draw_polar_type3(st, out, count);
        } else {
            draw_polar_type3_few(st, out, count);
        }
        return;
    }
    generator::state local = st;  // in registers, whatever out aliases
    keep_pairs([&local] { return generator::step(local); }, out, count);
    st.front = local.front;
    st.rear = local.rear;
}

// One deviate's draws: an accepted pair for GAUSS, else one value.
template <typename Next>
inline polar_draws draw_one(Next& next, distribution_t d) {
    if (d != GAUSS) return {next(), 0};
    for (;;) {
        const int ru = next();
        const int rv = next();
        if (keeps(ru, rv)) return {ru, rv};
    }
}

template <typename Next>
void draw_steps_from(Next& next, distribution_t h, distribution_t v, polar_draws* out,
                     unsigned steps) {
    for (unsigned k = 0; k < steps; ++k) {
        out[2 * k] = draw_one(next, h);
        out[2 * k + 1] = draw_one(next, v);
    }
}

inline double deviate_of(const polar_draws& d, distribution_t dist) {
    return dist == GAUSS ? polar_deviate(d) : single_value_deviate(dist, d.u);
}

}  // namespace

void draw_polar(polar_draws* out, unsigned count) {
    if (generator::here()) {
        draw_polar_in(generator::shared, out, count);
        return;
    }
    keep_pairs([] { return rand(); }, out, count);
}

void draw_steps(own_stream* own, distribution_t h, distribution_t v, polar_draws* out,
                unsigned steps) {
    const bool polar = h == GAUSS && v == GAUSS;
    if (own != nullptr) {
        generator::state st = generator::type3(own->words, own->front);
        if (polar) {
            draw_polar_in(st, out, 2 * steps);
        } else {
            auto next = [&st] { return generator::step(st); };
            draw_steps_from(next, h, v, out, steps);
        }
        own->front = static_cast<int>(st.front - st.words);
    } else if (polar) {
        draw_polar(out, 2 * steps);
    } else if (generator::here()) {
        generator::state local = generator::shared;
        auto next = [&local] { return generator::step(local); };
        draw_steps_from(next, h, v, out, steps);
        generator::shared.front = local.front;
        generator::shared.rear = local.rear;
    } else {
        auto next = [] { return rand(); };
        draw_steps_from(next, h, v, out, steps);
    }
}

void steps_deviates(const polar_draws* d, unsigned steps, distribution_t h, distribution_t v,
                    double* g) {
    if (h != GAUSS || v != GAUSS) {
        for (unsigned k = 0; k < steps; ++k) step_deviates(d + 2 * k, h, v, g[2 * k], g[2 * k + 1]);
        return;
    }
    // The logarithms of a run of deviates one after the other, then their
    // square roots and quotients two at a time: neither waits for the other.
    constexpr unsigned run = 16;
    double vs[run], s[run], l[run];
    for (unsigned first = 0; first < 2 * steps; first += run) {
        const unsigned count = 2 * steps - first < run ? 2 * steps - first : run;
        for (unsigned k = 0; k < count; ++k) {
            const double u = 2.0 * unit_interval(d[first + k].u) - 1.0;
            vs[k] = 2.0 * unit_interval(d[first + k].v) - 1.0;
            s[k] = u * u + vs[k] * vs[k];
        }
        for (unsigned k = 0; k < count; ++k) l[k] = std::log(s[k]);
        for (unsigned k = 0; k < count; k += 2) {
            polar_deviate_quotients(vs[k], s[k], l[k], vs[k + 1], s[k + 1], l[k + 1], g[first + k],
                                    g[first + k + 1]);
        }
    }
}

void step_deviates(const polar_draws* d, distribution_t h, distribution_t v, double& g1,
                   double& g2) {
    if (h == GAUSS && v == GAUSS) {
        polar_deviates(d, g1, g2);
        return;
    }
    g1 = deviate_of(d[0], h);
    g2 = deviate_of(d[1], v);
}

namespace {

// A step's two deviates from next(): for GAUSS on both axes both accepted
// pairs first, as gauss_pair() takes them, so that the two logarithms and
// square roots overlap.
template <typename Next>
inline void deviates_from(Next& next, distribution_t h, distribution_t v, double& g1, double& g2) {
    double v1, s1, v2, s2;
    if (h == GAUSS && v == GAUSS) {
        accepted_pair(v1, s1, next);
        accepted_pair(v2, s2, next);
        g1 = deviate(v1, s1);
        g2 = deviate(v2, s2);
        return;
    }
    if (h == GAUSS) {
        accepted_pair(v1, s1, next);
        g1 = deviate(v1, s1);
    } else {
        g1 = single_value_deviate(h, next());
    }
    if (v == GAUSS) {
        accepted_pair(v2, s2, next);
        g2 = deviate(v2, s2);
    } else {
        g2 = single_value_deviate(v, next());
    }
}

}  // namespace

void step_deviates(own_stream* own, distribution_t h, distribution_t v, double& g1, double& g2) {
    if (own == nullptr) {
        auto next = [] { return generator::next(); };
        deviates_from(next, h, v, g1, g2);
        return;
    }
    generator::state st = generator::type3(own->words, own->front);
    auto next = [&st] { return generator::step(st); };
    deviates_from(next, h, v, g1, g2);
    own->front = static_cast<int>(st.front - st.words);
}

void polar_deviates(const polar_draws* d, double& first, double& second) {
    const double u1 = 2.0 * unit_interval(d[0].u) - 1.0;
    const double v1 = 2.0 * unit_interval(d[0].v) - 1.0;
    const double u2 = 2.0 * unit_interval(d[1].u) - 1.0;
    const double v2 = 2.0 * unit_interval(d[1].v) - 1.0;
    first = deviate(v1, u1 * u1 + v1 * v1);
    second = deviate(v2, u2 * u2 + v2 * v2);
}

double polar_deviate(const polar_draws& d) {
    const double u = 2.0 * unit_interval(d.u) - 1.0;
    const double v = 2.0 * unit_interval(d.v) - 1.0;
    return deviate(v, u * u + v * v);
}

double gauss() {
    double v, s;
    accepted_pair(v, s);
    return deviate(v, s);
}

void gauss_pair(double& first, double& second) {
    double v1, s1, v2, s2;
    accepted_pair(v1, s1);
    accepted_pair(v2, s2);
    first = deviate(v1, s1);
    second = deviate(v2, s2);
}

#include "util.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// glibc's generators (stdlib/random_r.c). A state is an array of 32-bit
// words: word 0 says which generator it holds, type + 5 * the index of the
// rear pointer (written when the state is swapped out, read when it is
// swapped in), and the words after it hold the generator. Types 1 to 4 are
// additive feedback generators of the given degree, whose front pointer runs
// `separation` words ahead of the rear one: each value adds the rear word to
// the front word, returns the 32-bit sum shifted right by one, and moves
// both pointers on, around the array. Type 0 (a linear congruence) is left
// to rand(). (The built-in copy steps type 3 alone, whose figures it
// writes out.)
constexpr int max_types = 5;
[[maybe_unused]] constexpr int degrees[max_types] = {0, 7, 15, 31, 63};
[[maybe_unused]] constexpr int separations[max_types] = {0, 3, 1, 3, 1};
[[maybe_unused]] constexpr int largest_degree = 63;

// The generator being stepped here, with pointers as glibc keeps them.
struct stream_state {
    std::int32_t* state;  // first word of the generator; state[-1] is word 0
    std::int32_t* front;
    std::int32_t* rear;
    std::int32_t* end;  // state + degree
    int type;
    bool held;  // these pointers are the stream's: draw through them
};

inline int step(stream_state& s) {
    std::int32_t* f = s.front;
    std::int32_t* r = s.rear;
    const std::uint32_t v = static_cast<std::uint32_t>(*f) + static_cast<std::uint32_t>(*r);
    *f = static_cast<std::int32_t>(v);
    // The pointers are `separation` apart, so they never wrap together.
    if (++f >= s.end) {
        f = s.state;
        ++r;
    } else if (++r >= s.end) {
        r = s.state;
    }
    s.front = f;
    s.rear = r;
    return static_cast<int>(v >> 1);
}

#ifdef STOKY_GLIBC_RAND

// Points s at the generator of the state array `words` (word 0 first), from
// the position its word 0 gives; false if that word names no additive type.
bool attach(stream_state& s, std::int32_t* words) {
    const std::int32_t word = words[0];
    if (word < 0) return false;
    const int type = word % max_types;
    const int rear = word / max_types;
    if (type == 0 || rear >= degrees[type]) return false;
    s.state = words + 1;
    s.rear = s.state + rear;
    s.front = s.state + (rear + separations[type]) % degrees[type];
    s.end = s.state + degrees[type];
    s.type = type;
    return true;
}

// Writes the position back into word 0, as glibc does when it swaps a state out.
void detach(stream_state& s) {
    s.state[-1] = static_cast<std::int32_t>(max_types * (s.rear - s.state) + s.type);
}

stream_state stream{};
unsigned open_batches = 0;
bool declined = false;  // this batch draws through rand()
bool forced_plain = false;
enum class check_result { not_run, passed, failed } check = check_result::not_run;

// What the library runs while the live state is out with us: a state of its
// own type (TYPE_3, 128 bytes), made by the first initstate().
std::int32_t scratch[32];

char* as_state(std::int32_t* words) { return reinterpret_cast<char*>(words); }

}  // namespace

bool generator_matches_rand() {
    // initstate() writes the live position into the live array, makes the
    // scratch state current and returns the live array.
    char* live = initstate(1, as_state(scratch), sizeof scratch);
    if (live == nullptr) return false;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(live);
    stream_state trial{};
    if (!attach(trial, words)) {
        setstate(live);
        return false;
    }
    const int degree = degrees[trial.type];
    std::int32_t saved[largest_degree + 1], copy[largest_degree + 1];
    std::memcpy(saved, words, sizeof(std::int32_t) * (degree + 1));
    std::memcpy(copy, words, sizeof(std::int32_t) * (degree + 1));
    attach(trial, copy);

    // Enough values for both pointers to wrap several times.
    constexpr int count = 4 * largest_degree + 3;
    int expected[count];
    for (int& v : expected) v = step(trial);

    setstate(live);  // back where it was: the scratch state took no values
    bool same = true;
    for (const int v : expected) same = (rand() == v) && same;

    setstate(as_state(scratch));
    std::memcpy(words, saved, sizeof(std::int32_t) * (degree + 1));
    setstate(live);
    return same;
}

namespace {

bool checked_lock_free() {
    if (check == check_result::not_run) {
        check = generator_matches_rand() ? check_result::passed : check_result::failed;
    }
    return check == check_result::passed;
}

// Takes the live state out of the library: two locked calls in all, this
// one and the one of release().
bool acquire() {
    if (forced_plain || !checked_lock_free()) return false;
    char* live = setstate(as_state(scratch));
    if (live == nullptr) return false;
    if (!attach(stream, reinterpret_cast<std::int32_t*>(live))) {
        setstate(live);  // the position word it just wrote takes it back unchanged
        return false;
    }
    stream.held = true;
    return true;
}

void release() {
    detach(stream);
    stream.held = false;
    // setstate() stores the scratch state's position, then loads ours.
    setstate(as_state(stream.state - 1));
}

// Whether draws step the stream here: it is held, or a batch takes it now.
bool stream_here() {
    if (stream.held) return true;
    if (open_batches > 0 && !declined) {
        if (acquire()) return true;
        declined = true;
    }
    return false;
}

[[gnu::noinline]] int draw_unheld();

inline int next() {
    if (stream.held) return step(stream);
    return draw_unheld();
}

int draw_unheld() { return stream_here() ? step(stream) : rand(); }

#else

// The state glibc's srand(1) leaves, which an unseeded process starts from
// (stdlib/random_r.c, srandom_r): word 0, then 31 words from the linear
// congruence 16807 x mod (2^31 - 1) seeded with 1, stepped 310 times.
struct default_words {
    std::int32_t words[32];
};

constexpr default_words glibc_default_state() {
    default_words d{};
    std::int32_t* state = d.words + 1;
    std::int64_t word = 1;
    state[0] = 1;
    for (int i = 1; i < 31; ++i) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state[i] = static_cast<std::int32_t>(word);
    }
    int front = 3, rear = 0;
    for (int k = 0; k < 310; ++k) {
        state[front] = static_cast<std::int32_t>(static_cast<std::uint32_t>(state[front]) +
                                                 static_cast<std::uint32_t>(state[rear]));
        if (++front >= 31) {
            front = 0;
            ++rear;
        } else if (++rear >= 31) {
            rear = 0;
        }
    }
    d.words[0] = 3 + 5 * rear;  // TYPE_3; 310 steps bring rear back to 0
    return d;
}

constexpr default_words own_default = glibc_default_state();
static_assert(own_default.words[0] == 3, "rear pointer at 0, front at 3");
default_words own = own_default;

// One state for every object of the process, never handed anywhere.
stream_state stream = {own.words + 1, own.words + 4, own.words + 1, own.words + 32, 3, true};

inline int next() { return step(stream); }

bool stream_here() { return true; }

#endif

}  // namespace

#ifdef STOKY_GLIBC_RAND

rand_batch::rand_batch() { ++open_batches; }

rand_batch::~rand_batch() {
    if (--open_batches > 0) return;
    if (stream.held) release();
    declined = false;
}

bool lock_free_rand() { return !forced_plain && checked_lock_free(); }

void force_plain_rand(bool on) { forced_plain = on; }

#else

rand_batch::rand_batch() {}
rand_batch::~rand_batch() {}
bool lock_free_rand() { return true; }
void force_plain_rand(bool) {}

#endif

int draw_rand() { return next(); }

namespace {

// The draws of one polar-method deviate: v and s of the accepted pair.
inline void accepted_pair(double& v, double& s) {
    double u;
    do {
        u = 2.0 * unit_interval(next()) - 1.0;
        v = 2.0 * unit_interval(next()) - 1.0;
        s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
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

// glibc's TYPE_3, the generator rand() starts with, gives x[i] = x[i - 3] +
// x[i - 31] (mod 2^32) and returns x[i] >> 1. Substituting the recurrence into
// itself three times, x[i] = x[i - 12] + x[i - 31] + x[i - 34] + x[i - 37] +
// x[i - 40]: four values at a time, one vector each. The values are made in
// chunks on the stack, each chunk no longer than the pairs still needed, so
// the stream goes exactly as far as one draw after another would take it.
constexpr int type3_degree = 31;
constexpr unsigned history = 40;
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

void draw_polar_type3(stream_state& st, polar_draws* out, unsigned count) {
    std::uint32_t x[history + 2 * chunk_pairs];
    // x[history - 31 + j] is the word at the front pointer plus j: the oldest
    // of the last 31 values first. The 9 before them follow from the
    // recurrence backward.
    const int front = static_cast<int>(st.front - st.state);
    for (int j = 0; j < type3_degree; ++j) {
        x[history - type3_degree + j] =
            static_cast<std::uint32_t>(st.state[(front + j) % type3_degree]);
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
        st.state[(new_front + j) % type3_degree] =
            static_cast<std::int32_t>(x[history - type3_degree + j]);
    }
    st.front = st.state + new_front;
    st.rear = st.state + (new_front + type3_degree - separations[3]) % type3_degree;
}

}  // namespace

void draw_polar(polar_draws* out, unsigned count) {
    unsigned k = 0;
    if (stream_here()) {
        // Making values four at a time pays from a few dozen deviates on.
        if (stream.type == 3 && count >= 32) {
            draw_polar_type3(stream, out, count);
            return;
        }
        // Each attempt is written where the next deviate's pair goes and
        // kept by moving on: nothing waits for the test but that place.
        stream_state local = stream;  // in registers, whatever out aliases
        while (k < count) {
            const int ru = step(local);
            const int rv = step(local);
            out[k] = {ru, rv};
            k += keeps(ru, rv);
        }
        stream.front = local.front;
        stream.rear = local.rear;
    } else {
        while (k < count) {
            const int ru = rand();
            const int rv = rand();
            out[k] = {ru, rv};
            k += keeps(ru, rv);
        }
    }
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

int util::round(float x) {
    const double y = static_cast<double>(x) + 0.5;
    int r = static_cast<int>(y);
    if (static_cast<double>(r) > y) r = r - 1;
    return r;
}

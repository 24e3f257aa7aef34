// Utilities: the random sources of the stochastic walk, and the whole
// samples of a cycle. Every random value is the next one of glibc's rand()
// on its one process-wide state, which every object shares with whatever
// else in the process calls rand(); nothing here seeds it.
//
// On glibc the values come from the C library's own state: one by one
// through rand(), or, inside a rand_batch, by stepping that state here
// without the library's lock. Elsewhere (or with STOKY_OWN_RAND defined)
// they come from a copy of glibc's generator kept here, started as glibc
// starts it, so that a patch sounds the same on every C library.
#ifndef STOKY_UTIL_H
#define STOKY_UTIL_H

#include <climits>
#include <cmath>
#include <cstdlib>

#if defined(__GLIBC__) && !defined(STOKY_OWN_RAND)
#define STOKY_GLIBC_RAND 1
#endif

// The largest value a draw yields: RAND_MAX of glibc, whatever the C
// library's own RAND_MAX.
constexpr int rand_max = 2147483647;

// The next value of the shared stream, 0 to rand_max.
int draw_rand();

// A draw in [0, 1], both ends included: a product with the rounded
// reciprocal, not a quotient, so that 0 maps to 0.0 and rand_max to exactly
// 1.0.
inline double unit_interval(int r) {
    constexpr double inv_rand_max = 1.0 / rand_max;
    return static_cast<double>(r) * inv_rand_max;
}

// Uniform in [0, 1], both ends included: one draw.
inline double randf() { return unit_interval(draw_rand()); }

// Standard normal deviate by the polar method: two draws per attempt. Only
// the deviate made from the second draw is returned; nothing is cached.
double gauss();

// Two deviates, as two calls of gauss() in a row would give them: all the
// draws first, so that the two logarithms and square roots overlap.
void gauss_pair(double& first, double& second);

// The draws of one polar-method deviate: the two values of its accepted
// pair, as the stream gave them.
struct polar_draws {
    int u, v;
};

// Draws the pairs of `count` deviates in a row, exactly as `count` calls of
// gauss() would, and keeps the accepted pair of each: the stream is left
// where those calls would leave it.
void draw_polar(polar_draws* out, unsigned count);

// The deviate gauss() makes of those draws.
double polar_deviate(const polar_draws& d);

// The deviates of d[0] and d[1], computed side by side.
void polar_deviates(const polar_draws* d, double& first, double& second);

// While one is alive, draws take glibc's state out of the library at the
// first draw and step it here, lock-free; the outermost batch hands it back
// when it ends. So a batch costs two locked library calls, however many
// values it draws. (Where that cannot be, because the state in force is
// glibc's linear congruence or the check below failed, every value is one
// rand() call, as outside a batch.) Nothing else may use rand() while a
// batch is alive: open one only around code that calls nobody else, such as
// the audio path. A batch allocates nothing and never throws. Batches nest.
class rand_batch {
public:
    rand_batch();
    ~rand_batch();
    rand_batch(const rand_batch&) = delete;
    rand_batch& operator=(const rand_batch&) = delete;
};

// Whether batches draw lock-free: on glibc, once a check of this generator
// against rand() on the live state has passed (the first call runs it and
// leaves the stream where it was); always with the built-in generator.
bool lock_free_rand();

#ifdef STOKY_GLIBC_RAND
// Steps a copy of the live state here and the live state itself through
// rand(), compares the values, and leaves the stream exactly where it was:
// true if this generator gives rand()'s values from that state.
// lock_free_rand() asks once.
bool generator_matches_rand();
#endif

// Makes every draw one rand() call, batch or not, while on is true (tests
// compare the two ways). Without glibc's rand() there is nothing to force.
void force_plain_rand(bool on);

namespace util {

// floor(x + 0.5), with the sum taken in double precision. In a namespace of
// its own: a global int round(float) differs from the C library's float
// round(float) only in its return type, which no C++ library may see beside
// it (libc++ declares that overload in the global namespace too). Call it as
// util::round, or as round where `using util::round;` stands in the scope.
int round(float x);

}  // namespace util

// The rules for the numbers of the object's messages are the host's, in
// stoky~_rules.h.

// The whole samples of a cycle w samples long: w truncated, or 0 when w is
// below 1, not below 2^31, or not a number.
inline int whole_samples(float w) {
    return w >= 1.0f && w < 2147483648.0f ? static_cast<int>(w) : 0;
}

#endif

// The random stream of the stochastic walk. Every value is the next one of
// glibc's rand() on its one process-wide state, which every object shares
// with whatever else in the process calls rand(); nothing here seeds it.
//
// CMake builds one of two sources behind this header. On glibc
// (rand_glibc.cpp) the values come from the C library's own state: one by
// one through rand(), or, inside a rand_batch, by stepping that state here
// without the library's lock. Elsewhere (rand_builtin.cpp) they come from a
// copy of glibc's generator kept here, started as glibc starts it, so that a
// patch sounds the same on every C library.
#ifndef STOKY_RAND_STREAM_H
#define STOKY_RAND_STREAM_H

#include <cstdint>

// The largest value a draw yields: RAND_MAX of glibc, whatever the C
// library's own RAND_MAX.
constexpr int rand_max = 2147483647;

// A draw in [0, 1], both ends included: a product with the rounded
// reciprocal, not a quotient, so that 0 maps to 0.0 and rand_max to exactly
// 1.0.
inline double unit_interval(int r) {
    constexpr double inv_rand_max = 1.0 / rand_max;
    return static_cast<double>(r) * inv_rand_max;
}

// A random stream of one object's own: glibc's rand() generator (the
// additive feedback generator of 31 words that rand() runs by default) as
// srand(seed) leaves it, stepped here and nowhere else. Its values are those
// of srand(seed) followed by rand() calls, on every C library, whatever
// else the process draws. A plain value: a copy goes on from the same place.
class own_stream {
public:
    explicit own_stream(unsigned seed = 1);

    // The next value, 0 to rand_max.
    int next();

    // The generator, for the deviates that draw from it in bulk
    // (deviates.cpp): its 31 words, and the index of the word the front
    // pointer is at; the rear pointer runs 3 words behind it.
    std::int32_t words[31];
    int front;
};

// While one is alive, draws take glibc's state out of the library at the
// first draw and step it here, lock-free; the outermost batch hands it back
// when it ends. So a batch costs two locked library calls, however many
// values it draws. (Where that cannot be, because the state in force is
// glibc's linear congruence or the check of the generator failed, every
// value is one rand() call, as outside a batch.) Nothing else may use rand()
// while a batch is alive: open one only around code that calls nobody else,
// such as the audio path. A batch allocates nothing and never throws.
// Batches nest. With the built-in generator a batch changes nothing.
class rand_batch {
public:
    rand_batch();
    ~rand_batch();
    rand_batch(const rand_batch&) = delete;
    rand_batch& operator=(const rand_batch&) = delete;
};

// For the tests and the benchmarks; the object calls neither:
// Whether batches draw lock-free: on glibc, once a check of this generator
// against rand() on the live state has passed (the first call runs it and
// leaves the stream where it was); always with the built-in generator.
bool lock_free_rand();

// Makes every draw one rand() call, batch or not, while on is true (tests
// compare the two ways). The built-in generator has nothing to force.
void force_plain_rand(bool on);

// Kept as the module's API; the object calls neither (its draws are the
// deviates' own, deviates.h):
// The next value of the shared stream, 0 to rand_max.
int draw_rand();
// Uniform in [0, 1], both ends included: one draw.
inline double randf() { return unit_interval(draw_rand()); }

#endif

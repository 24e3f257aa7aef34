// What the unit tests alone need beside the shared kit (tests/kit): seams of
// the test binary (the C library's rand(), the allocator), the fixture every
// engine test starts from, bit-for-bit comparisons, and the checks of a
// sound engine, all in GoogleTest's terms.
#ifndef STOKY_TEST_SUPPORT_H
#define STOKY_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "breakpoint.h"
#include "console.h"
#include "reference.h"
#include "ring_access.h"
#include "stoky_waveform.h"

namespace test {

// Every line that print_log hands on, from the start of the binary.
using kit::console;

// While values are queued, rand() returns them in order instead of drawing
// from the C library, and every draw of the engine is a rand() call, so that
// they reach the step; rand_calls() counts every call either way.
void queue_rand(std::initializer_list<int> values);
std::deque<int>& rand_queue();
long& rand_calls();

// Calls into the C library's random generator of any kind: rand(), and the
// initstate() and setstate() that a lock-free batch of draws takes the
// stream with. A run of the engine drew values exactly if this changed.
long& library_calls();

// Counts operator new calls made while a guard is alive.
struct allocation_counter {
    allocation_counter();
    ~allocation_counter();
    long count() const;
};

// Makes the allocation after the next `count` ones throw std::bad_alloc,
// once; a negative count turns that off.
void fail_allocation_after(long count);

// Restarts rand() from its default state (the library's own state array,
// seeded with 1), lets the engine draw lock-free again where it can, and
// clears the console, the rand() queue and the counts of calls.
void fresh_process();

// The first n results of rand() from its default state; leaves the process
// fresh, so that the next n calls return them again.
std::vector<int> default_stream(std::size_t n);

// The fixture of every test that touches the process's state: each starts
// as a fresh process would.
class fixture : public ::testing::Test {
protected:
    void SetUp() override { fresh_process(); }
};

// ---- Bit-for-bit comparisons (stop at the first difference) ------------------

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const std::vector<float>& actual, const std::vector<float>& expected);
// All four values of a breakpoint.
void expect_same(const breakpoint& actual, const breakpoint& expected, const char* what);
void expect_same(const std::vector<breakpoint>& actual, const std::vector<breakpoint>& expected);
void expect_same(const ref::point& actual, const ref::point& expected);

// ---- A sound engine (fatal failures: wrap calls in ASSERT_NO_FATAL_FAILURE) --

// No sample is NaN or infinite.
void expect_finite(const float* samples, std::size_t n);
inline void expect_finite(const std::vector<float>& samples) {
    expect_finite(samples.data(), samples.size());
}

// The ring's invariants and the walk's ranges: a mode with its guards, 1 to
// max_breakpoints real breakpoints, current among them at a finite phase,
// every duration finite and above 0, every amplitude in [-1, 1].
void expect_sound(const stoky_waveform& w);

}  // namespace test

#endif

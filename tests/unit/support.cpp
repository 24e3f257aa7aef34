/*
 * Lets the tests watch and steer the process's random generator and allocator, and supplies the
 * comparisons and checks built on that. The definitions of rand(), setstate(), initstate() and
 * operator new at the end stand in for the library's throughout the binary: they update the
 * counters, the queue and the failure countdown kept here, then pass the call on. fresh_process()
 * puts all of that state back, so it has to run before a test relies on a count or on the default
 * stream.
 */
#include "support.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#include "rand_stream.h"

namespace test {

// A static inside the function is built on first use, so a rand() call made while other statics
// are still being initialized finds a working queue.
std::deque<int>& rand_queue() {
    static std::deque<int> queue;
    return queue;
}

long& rand_calls() {
    static long calls = 0;
    return calls;
}

long& library_calls() {
    static long calls = 0;
    return calls;
}

void queue_rand(std::initializer_list<int> values) {
    // Plain rand() stays forced after the queue has run empty, until fresh_process() lifts it.
    force_plain_rand(true);
    rand_queue().insert(rand_queue().end(), values.begin(), values.end());
}

namespace {
int counting_depth = 0;
long allocations = 0;
// Negative means off; otherwise the number of allocations that still succeed before one fails.
long allocations_before_failure = -1;
}  // namespace

void fail_allocation_after(long count) { allocations_before_failure = count; }

allocation_counter::allocation_counter() {
    // Only the outermost counter resets the total. A nested one goes on from it: after 3
    // allocations under the outer counter, one more makes the inner count() 4.
    if (counting_depth++ == 0) allocations = 0;
}
allocation_counter::~allocation_counter() { --counting_depth; }
long allocation_counter::count() const { return allocations; }

namespace {

// The C library's own state array, as an unseeded process draws from it.
char* library_state() {
    // initstate() returns the array in use before the call, which is how the library's own is
    // found; setstate() then puts it back. This runs once, and it must be while that array is
    // still current.
    static char* const state = [] {
        static std::int32_t probe[32];
        char* own = initstate(1, reinterpret_cast<char*>(probe), sizeof probe);
        setstate(own);
        return own;
    }();
    return state;
}

}  // namespace

void fresh_process() {
    // srand() seeds whichever array is current, so the library's own must be back in place first,
    // or a test's array would be seeded instead.
    setstate(library_state());
    srand(1);
    force_plain_rand(false);
    lock_free_rand();  // the engine's one check of its generator, out of the counts
    rand_queue().clear();
    // The counts are cleared after the calls above, because setstate() and the first initstate()
    // go through the counting versions.
    rand_calls() = 0;
    library_calls() = 0;
    allocations_before_failure = -1;
    console().clear();
}

std::vector<int> default_stream(std::size_t n) {
    fresh_process();
    std::vector<int> stream(n);
    for (int& r : stream) r = rand();
    // Restarting again rewinds the generator, so that the next rand() returns stream[0], and drops
    // the n calls just made from the counts.
    fresh_process();
    return stream;
}

// ---- Bit-for-bit comparisons ------------------------------------------------

namespace {

std::string describe(const breakpoint& b) {
    std::ostringstream text;
    // Nine significant digits tell any two different finite floats apart, so a mismatch of one bit
    // is visible in the message.
    text.precision(9);
    text << "(duration " << b.get_duration() << ", amplitude " << b.get_amplitude() << ", centre "
         << b.get_center_duration() << ", " << b.get_center_amplitude() << ")";
    return text.str();
}

::testing::AssertionResult same(const breakpoint& a, const breakpoint& b) {
    if (same_bits(a.get_duration(), b.get_duration()) &&
        same_bits(a.get_amplitude(), b.get_amplitude()) &&
        same_bits(a.get_center_duration(), b.get_center_duration()) &&
        same_bits(a.get_center_amplitude(), b.get_center_amplitude())) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(a) << " != " << describe(b);
}

}  // namespace

void expect_same(const std::vector<float>& actual, const std::vector<float>& expected) {
    // A difference in size returns here, before the loop could index past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(same_bits(actual[i], expected[i]))
            << "sample " << i << ": " << actual[i] << " != " << expected[i];
    }
}

void expect_same(const breakpoint& actual, const breakpoint& expected, const char* what) {
    EXPECT_TRUE(same(actual, expected)) << what;
}

void expect_same(const std::vector<breakpoint>& actual, const std::vector<breakpoint>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(same(actual[i], expected[i])) << "node " << i;
    }
}

// Each field is a separate non-fatal check, so one call reports every value that differs.
void expect_same(const ref::point& actual, const ref::point& expected) {
    EXPECT_PRED2(same_bits, actual.duration, expected.duration);
    EXPECT_PRED2(same_bits, actual.amplitude, expected.amplitude);
    EXPECT_PRED2(same_bits, actual.center_duration, expected.center_duration);
    EXPECT_PRED2(same_bits, actual.center_amplitude, expected.center_amplitude);
}

// ---- A sound engine ---------------------------------------------------------

void expect_finite(const float* samples, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(samples[i])) << "sample " << i << ": " << samples[i];
    }
}

void expect_sound(const stoky_waveform& w) {
    const interpolation_t mode = ring::interpolation(w);
    // The mode comes first because the guard counts below follow from it: 1 before and 2 after for
    // CUBIC, 0 and 1 for LINEAR.
    ASSERT_TRUE(mode == LINEAR || mode == CUBIC) << mode;
    ASSERT_EQ(ring::num_pre_guards(w), mode == CUBIC ? 1u : 0u);
    ASSERT_EQ(ring::num_post_guards(w), mode == CUBIC ? 2u : 1u);
    const unsigned size = w.get_num_breakpoints();
    ASSERT_GE(size, 1u);
    ASSERT_LE(size, static_cast<unsigned>(stoky_waveform::max_breakpoints));
    ASSERT_GE(ring::current_index(w), 0);
    ASSERT_LT(ring::current_index(w), static_cast<long>(size));
    ASSERT_TRUE(std::isfinite(ring::phase(w)));
    // ring::all() completes the pending steps, so the loop also checks values that playback has
    // not reached yet. A NaN amplitude fails both comparisons and is caught without a test of its
    // own.
    for (const breakpoint& b : ring::all(w)) {
        ASSERT_TRUE(std::isfinite(b.get_duration()) && b.get_duration() > 0.0f) << describe(b);
        ASSERT_TRUE(b.get_amplitude() >= -1.0f && b.get_amplitude() <= 1.0f) << describe(b);
    }
}

}  // namespace test

namespace {

// The console of the test binary, from before the first test.
[[maybe_unused]] const bool console_kept = (kit::keep_console(), true);

}  // namespace

// Interposes the C library's rand() for the whole test binary, engine
// included; with nothing queued it is the library's own generator.
extern "C" int rand(void) {
    using rand_fn = int (*)(void);
    // RTLD_NEXT finds the definition after this one in the search order, the library's; calling
    // rand() by name would recurse.
    static const rand_fn library_rand = reinterpret_cast<rand_fn>(dlsym(RTLD_NEXT, "rand"));
    ++test::rand_calls();
    ++test::library_calls();
    auto& queue = test::rand_queue();
    // A queued value counts as a call but leaves the library's generator where it was.
    if (!queue.empty()) {
        const int r = queue.front();
        queue.pop_front();
        return r;
    }
    return library_rand();
}

// Count the state swaps of the engine's lock-free batches; they are the
// library's own otherwise.
extern "C" char* setstate(char* state) noexcept {
    using setstate_fn = char* (*)(char*);
    static const setstate_fn library_setstate =
        reinterpret_cast<setstate_fn>(dlsym(RTLD_NEXT, "setstate"));
    // Only library_calls() rises here, so a batch that swaps states without calling rand() still
    // leaves a mark.
    ++test::library_calls();
    return library_setstate(state);
}

extern "C" char* initstate(unsigned seed, char* state, std::size_t size) noexcept {
    using initstate_fn = char* (*)(unsigned, char*, std::size_t);
    static const initstate_fn library_initstate =
        reinterpret_cast<initstate_fn>(dlsym(RTLD_NEXT, "initstate"));
    ++test::library_calls();
    return library_initstate(seed, state, size);
}

void* operator new(std::size_t size) {
    if (test::counting_depth > 0) ++test::allocations;
    // With a countdown of 1, the first call finds 1 and leaves 0; the second finds 0, leaves -1
    // and throws, which also turns the countdown off. The failed allocation has already been
    // counted above.
    if (test::allocations_before_failure >= 0 && test::allocations_before_failure-- == 0) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc(), so both forms of delete must hand it to free().
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

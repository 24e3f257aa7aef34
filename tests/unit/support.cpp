#include "support.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <new>

namespace test {

std::vector<std::string>& console() {
    static std::vector<std::string> lines;
    return lines;
}

std::deque<int>& rand_queue() {
    static std::deque<int> queue;
    return queue;
}

long& rand_calls() {
    static long calls = 0;
    return calls;
}

void queue_rand(std::initializer_list<int> values) {
    rand_queue().insert(rand_queue().end(), values.begin(), values.end());
}

namespace {
int counting_depth = 0;
long allocations = 0;
long allocations_before_failure = -1;
}  // namespace

void fail_allocation_after(long count) { allocations_before_failure = count; }

allocation_counter::allocation_counter() {
    if (counting_depth++ == 0) allocations = 0;
}
allocation_counter::~allocation_counter() { --counting_depth; }
long allocation_counter::count() const { return allocations; }

void fresh_process() {
    srand(1);
    rand_queue().clear();
    rand_calls() = 0;
    allocations_before_failure = -1;
    console().clear();
}

}  // namespace test

// The host's console function, as Pd's m_pd.h declares it.
extern "C" void post(const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    test::console().emplace_back(line);
}

// Interposes the C library's rand() for the whole test binary, engine
// included; with nothing queued it is the library's own generator.
extern "C" int rand(void) {
    using rand_fn = int (*)(void);
    static const rand_fn library_rand = reinterpret_cast<rand_fn>(dlsym(RTLD_NEXT, "rand"));
    ++test::rand_calls();
    auto& queue = test::rand_queue();
    if (!queue.empty()) {
        const int r = queue.front();
        queue.pop_front();
        return r;
    }
    return library_rand();
}

void* operator new(std::size_t size) {
    if (test::counting_depth > 0) ++test::allocations;
    if (test::allocations_before_failure >= 0 && test::allocations_before_failure-- == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

void stoky_waveform_test_access::set_ring(stoky_waveform& w, const std::vector<float>& durations,
                                          const std::vector<float>& amplitudes) {
    w.set_num_breakpoints(static_cast<int>(durations.size()));
    position it = w.first;
    for (std::size_t i = 0; i < durations.size(); ++i, ++it) {
        it->set_position(durations[i], amplitudes.empty() ? 0.0f : amplitudes[i]);
    }
    w.center_breakpoints();
    w.current = w.first;
    w.phase = 0.0f;
}

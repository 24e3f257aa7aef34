// Seams of the unit-test binary: the console, the C library's rand(), the
// allocator, and a view into the engine's ring.
#ifndef STOKY_TEST_SUPPORT_H
#define STOKY_TEST_SUPPORT_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "breakpoint.h"
#include "stoky_waveform.h"

namespace test {

// Every line that print_log hands to the host's post(), formatted.
std::vector<std::string>& console();

// While values are queued, rand() returns them in order instead of drawing
// from the C library; rand_calls() counts every call either way.
void queue_rand(std::initializer_list<int> values);
std::deque<int>& rand_queue();
long& rand_calls();

// Counts operator new calls made while a guard is alive.
struct allocation_counter {
    allocation_counter();
    ~allocation_counter();
    long count() const;
};

// Makes the allocation after the next `count` ones throw std::bad_alloc,
// once; a negative count turns that off.
void fail_allocation_after(long count);

// Restarts rand() from its default state, clears the console, the rand()
// queue and the count of rand() calls.
void fresh_process();

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace test

// Read and write access to the ring of a stoky_waveform.
class stoky_waveform_test_access {
public:
    using node_list = std::list<breakpoint>;
    using position = node_list::iterator;

    static node_list& nodes(stoky_waveform& w) { return w.nodes; }
    static position first(stoky_waveform& w) { return w.first; }
    static position end(stoky_waveform& w) { return w.end; }
    static position& current(stoky_waveform& w) { return w.current; }
    static float& phase(stoky_waveform& w) { return w.phase; }
    static float avg_wavelength(const stoky_waveform& w) { return w.avg_wavelength; }
    static interpolation_t interpolation(const stoky_waveform& w) { return w.interpolation; }
    static waveshape_t waveshape(const stoky_waveform& w) { return w.waveshape; }
    static float step_width(const stoky_waveform& w) { return w.step_width; }
    static float step_height(const stoky_waveform& w) { return w.step_height; }
    static float duration_pull(const stoky_waveform& w) { return w.duration_pull; }
    static float amplitude_pull(const stoky_waveform& w) { return w.amplitude_pull; }

    static void center_breakpoints(stoky_waveform& w) { w.center_breakpoints(); }
    static void add_breakpoint(stoky_waveform& w) { w.add_breakpoint(); }
    static bool remove_breakpoint(stoky_waveform& w) { return w.remove_breakpoint(); }

    // Index of current among the real breakpoints.
    static long current_index(stoky_waveform& w) { return std::distance(w.first, w.current); }

    // The real breakpoints, in order.
    static std::vector<breakpoint> real(stoky_waveform& w) { return {w.first, w.end}; }
    static std::vector<breakpoint> all(stoky_waveform& w) {
        return {w.nodes.begin(), w.nodes.end()};
    }
    static unsigned num_pre_guards(stoky_waveform& w) {
        return static_cast<unsigned>(std::distance(w.nodes.begin(), w.first));
    }
    static unsigned num_post_guards(stoky_waveform& w) {
        return static_cast<unsigned>(std::distance(w.end, w.nodes.end()));
    }

    // Replaces the real breakpoints by these durations and amplitudes,
    // then centres, so every guard is a copy; current goes to first, phase 0.
    static void set_ring(stoky_waveform& w, const std::vector<float>& durations,
                         const std::vector<float>& amplitudes);
};

#endif

// Read and write access to the ring of a stoky_waveform, for the unit tests
// and the benchmarks. Needs nothing but the engine. Every accessor first
// completes the steps the renderer's last move left pending, so the ring it
// shows is the one every reader of the engine sees.
#ifndef STOKY_RING_ACCESS_H
#define STOKY_RING_ACCESS_H

#include <cstddef>
#include <iterator>
#include <list>
#include <vector>

#include "breakpoint.h"
#include "stoky_waveform.h"

class stoky_waveform_test_access {
public:
    using node_list = std::list<breakpoint>;
    using position = node_list::iterator;

    static node_list& nodes(stoky_waveform& w) { return settled(w).nodes; }
    static position first(stoky_waveform& w) { return settled(w).first; }
    static position end(stoky_waveform& w) { return settled(w).end; }
    static position& current(stoky_waveform& w) { return settled(w).current; }
    static float& phase(stoky_waveform& w) { return settled(w).phase; }
    static float phase(const stoky_waveform& w) { return w.phase; }
    static float avg_wavelength(const stoky_waveform& w) { return w.avg_wavelength; }
    static interpolation_t interpolation(const stoky_waveform& w) { return w.interpolation; }
    static waveshape_t waveshape(const stoky_waveform& w) { return w.waveshape; }
    static float step_width(const stoky_waveform& w) { return w.walk.step_width; }
    static float step_height(const stoky_waveform& w) { return w.walk.step_height; }
    static float duration_pull(const stoky_waveform& w) { return w.walk.duration_pull; }
    static float amplitude_pull(const stoky_waveform& w) { return w.walk.amplitude_pull; }

    static void center_breakpoints(stoky_waveform& w) { w.center_breakpoints(); }
    static void reset_breakpoints(stoky_waveform& w) { w.reset_breakpoints(); }
    static void add_breakpoint(stoky_waveform& w) { settled(w).add_breakpoint(); }
    static bool remove_breakpoint(stoky_waveform& w) { return settled(w).remove_breakpoint(); }

    // Index of current among the real breakpoints.
    static long current_index(const stoky_waveform& w) { return std::distance(w.first, w.current); }

    // The real breakpoints, in order; every node, guards included.
    static std::vector<breakpoint> real(const stoky_waveform& w) {
        settled(w);
        return {w.first, w.end};
    }
    static std::vector<breakpoint> all(const stoky_waveform& w) {
        settled(w);
        return {w.nodes.begin(), w.nodes.end()};
    }
    // The guards as they stand in the list.
    static unsigned num_pre_guards(const stoky_waveform& w) {
        return static_cast<unsigned>(
            std::distance(w.nodes.cbegin(), node_list::const_iterator(w.first)));
    }
    static unsigned num_post_guards(const stoky_waveform& w) {
        return static_cast<unsigned>(
            std::distance(node_list::const_iterator(w.end), w.nodes.cend()));
    }
    static const breakpoint& pre_guard(const stoky_waveform& w) {
        return *std::prev(settled(w).first);
    }
    static const breakpoint& post_guard(const stoky_waveform& w, unsigned j) {
        return *std::next(settled(w).end, j);
    }

    // The deferred steps: how many are pending, and the renderer moving
    // with every step taken at once instead (the plain move it must match).
    static unsigned pending_steps(const stoky_waveform& w) { return w.in_flight.left(); }
    static void set_immediate_moves(stoky_waveform& w, bool on) { w.in_flight.on = !on; }
    // Off, the renderers run their scalar loops and build each window alone.
    static void set_vector_paths(stoky_waveform& w, bool on) { w.vector_paths = on; }
    static long min_deferred_steps() { return deferred_move::min_steps; }
    // The renderer's move with playback going on at the first breakpoint,
    // as at the end of a cycle, leaving whatever the last move left pending.
    static void end_cycle(stoky_waveform& w) {
        w.ring_changed();
        w.move_deferred();
        w.current = w.first;
        w.phase = 0.0f;
    }

    // Completing a step changes nothing a reader could tell from a step taken
    // at the move: a const engine may be completed too. What a test does
    // through these accessors counts as a change of the ring.
    static stoky_waveform& settled(const stoky_waveform& w) {
        stoky_waveform& engine = const_cast<stoky_waveform&>(w);
        engine.in_flight.settle();
        engine.ring_changed();
        return engine;
    }

    // Replaces the real breakpoints by these durations and amplitudes,
    // then centres, so every guard is a copy; current goes to first, phase 0.
    static void set_ring(stoky_waveform& w, const std::vector<float>& durations,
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
};

using ring = stoky_waveform_test_access;

#endif

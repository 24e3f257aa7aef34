// The move in flight: the draws of a move, taken at the end of a cycle, and
// the steps still to take with them, in list order, each before anything
// reads its breakpoint. Only the draws have to happen at the end of the
// cycle, where the order in which every object of the process draws decides
// what each sounds like; each step's arithmetic can wait.
#ifndef STOKY_DEFERRED_MOVE_H
#define STOKY_DEFERRED_MOVE_H

#include <cstddef>
#include <list>
#include <vector>

#include "breakpoint.h"
#include "deviates.h"

// The walk parameters, read at every move.
struct walk_parameters {
    float step_width;                       // h_step
    float step_height;                      // v_step
    float duration_pull;                    // h_pull
    float amplitude_pull;                   // v_pull
    distribution_t duration_distribution;   // h_dist
    distribution_t amplitude_distribution;  // v_dist
};

class deferred_move {
public:
    using position = std::list<breakpoint>::iterator;

    // A move of fewer steps is taken at once. Deferring pays once a cycle's
    // steps are many; for a few, its bookkeeping costs more than it saves.
    // Rendering 64-sample blocks of the default wavelength with every move
    // deferred, against every move at once (this engine with the bound set
    // to 1, on an x86-64 build machine): 4 to 16 breakpoints render 4 to 5 %
    // slower deferred (the default 8: 5.0 against 4.7 ns a sample), 24 and 32
    // alike, 48 4 % and 64 5 % faster. The bound sits where deferring has
    // clearly paid; below it the plain move serves.
    static constexpr unsigned min_steps = 64;

    // Nothing pending. `list_end` is the end of the ring's list, where the
    // steps of a move stop.
    explicit deferred_move(position list_end) : next(list_end), list_end(list_end) {}

    // Room for the draws of a move of `steps` steps, made on the control
    // path so that the audio path allocates nothing; may throw bad_alloc.
    void make_room(std::size_t steps) {
        const std::size_t move_draws = 2 * steps;
        if (draws.size() < move_draws) {
            draws.reserve(move_draws);
            draws.resize(move_draws);
        }
    }

    // Whether the draws of a move of `steps` steps have room.
    bool has_room(unsigned steps) const {
        return draws.size() >= 2 * static_cast<std::size_t>(steps);
    }

    // Whether a move of `steps` steps is deferred: it is long enough to pay,
    // its draws have room, and deferring is on.
    bool takes(unsigned steps) const {
        return on && steps >= min_steps && draws.size() >= 2 * static_cast<std::size_t>(steps);
    }

    // Takes the draws of `steps` steps, from `from` to the end of the list,
    // now, from `own` (the shared stream if null), with the walk parameters
    // given; steps none of them. Nothing may be pending (settle() first).
    void start(position from, unsigned steps, const walk_parameters& walk, own_stream* own);

    bool pending() const { return next != list_end; }
    // The next breakpoint to step, the list's end if none.
    position next_step() const { return next; }

    // Completes the next pending step.
    void step();
    // Completes every pending step.
    void settle();
    // The renderer's, once per segment played.
    void step_ahead() {
        if (pending()) step();
    }
    // Forgets every pending step: the breakpoints are about to be written
    // over whole.
    void drop() { next = list_end; }

    // Off, the renderer moves with every step taken at once (the tests compare).
    bool on = true;

private:
    // Two records per step, the duration deviate's first (deviates.h,
    // draw_steps); room for a move of the ring's size.
    std::vector<polar_draws> draws;
    position next;
    position list_end;
    unsigned taken = 0;  // steps completed since start: the next's draws are at 2 * taken
    unsigned steps = 0;  // of the move
    walk_parameters walk{};
};

#endif

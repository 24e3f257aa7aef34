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
#include "ring_centres.h"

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
    bool takes(unsigned steps) const { return on && steps >= min_steps && has_room(steps); }

    // Takes the draws of `steps` steps now, from `own` (the shared stream if
    // null), with the walk parameters given; steps none of them. The steps
    // are those of the breakpoints from `from` on, in list order; `from` is
    // breakpoint `from_index` of the ring (0 the first real one). Nothing
    // may be pending (settle() first).
    void start(position from, unsigned from_index, unsigned steps, const walk_parameters& walk,
               own_stream* own);

    bool pending() const { return taken < limit; }
    // How many steps are still to take.
    unsigned left() const { return limit - taken - (early >= taken && early < limit ? 1 : 0); }

    // Completes the next pending step.
    void step();
    // Completes every pending step.
    void settle();
    // The renderer's, once per segment played.
    void step_ahead() {
        if (pending()) step();
    }

    // Completes now, out of turn, the step of breakpoint b, number `index`
    // of the ring, if it is pending: something is about to copy it.
    void complete(position b, unsigned index);
    // Takes no step of breakpoint `index` of the ring or after it: those are
    // about to be written over whole (guards replaced or removed).
    void drop_from(unsigned index);
    // The real breakpoints (`count` of them) take the centres c: those whose
    // step is pending as they complete it (a step reads the centres its move
    // found), the others now, from the ring's first breakpoint `first` on.
    void recentre(position first, unsigned count, const ring_centres& c);
    // Forgets every pending step: the breakpoints are about to be written
    // over whole, each from its centre, which it takes now.
    void drop();

    // Off, the renderer moves with every step taken at once (the tests compare).
    bool on = true;

private:
    void take(position b, unsigned k);  // step k of the move, of breakpoint b
    void centre(position b, unsigned index) {
        if (recentring && index < centred) centres.apply(*b, index);
    }

    // Two records per step, the duration deviate's first (deviates.h,
    // draw_steps); room for a move of the ring's size.
    std::vector<polar_draws> draws;
    position next;             // the breakpoint of step `taken`
    unsigned taken = 0;        // steps completed in turn (or skipped) since start
    unsigned limit = 0;        // steps of the move still to be taken: those below
    unsigned early = ~0u;      // the step taken out of turn, if any
    position early_at;         // its breakpoint
    unsigned first_index = 0;  // the ring's number of the first step's breakpoint
    walk_parameters walk{};
    // The centres the real breakpoints of the pending steps take as they
    // complete them: those of breakpoints 0 to centred - 1.
    bool recentring = false;
    unsigned centred = 0;
    ring_centres centres{0.0f, 1, FLAT};
};

#endif

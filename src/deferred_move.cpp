#include "deferred_move.h"

#include "rand_stream.h"

void deferred_move::start(position from, unsigned from_index, unsigned steps,
                          const walk_parameters& w, own_stream* own) {
    next = from;
    taken = 0;
    limit = steps;
    early = ~0u;
    first_index = from_index;
    walk = w;
    recentring = false;
    const rand_batch batch;  // takes the shared stream only if it draws from it
    draw_steps(own, walk.duration_distribution, walk.amplitude_distribution, draws.data(), steps);
}

void deferred_move::take(position b, unsigned k) {
    const polar_draws* d = &draws[2 * static_cast<std::size_t>(k)];
    double g1, g2;
    step_deviates(d, walk.duration_distribution, walk.amplitude_distribution, g1, g2);
    b->elastic_move(walk.step_width, walk.step_height, walk.duration_pull, walk.amplitude_pull, g1,
                    g2);
    centre(b, first_index + k);
}

void deferred_move::step() {
    if (taken != early) take(next, taken);
    ++next;
    ++taken;
}

void deferred_move::settle() {
    // The deviates of several steps at a time, then their steps.
    constexpr unsigned chunk = 16;
    double g[2 * chunk];
    while (pending()) {
        const unsigned count = limit - taken < chunk ? limit - taken : chunk;
        steps_deviates(&draws[2 * static_cast<std::size_t>(taken)], count,
                       walk.duration_distribution, walk.amplitude_distribution, g);
        for (unsigned k = 0; k < count; ++k, ++taken, ++next) {
            if (taken == early) continue;
            next->elastic_move(walk.step_width, walk.step_height, walk.duration_pull,
                               walk.amplitude_pull, g[2 * k], g[2 * k + 1]);
            centre(next, first_index + taken);
        }
    }
}

void deferred_move::complete(position b, unsigned index) {
    if (index < first_index) return;  // handed over, not stepped
    const unsigned k = index - first_index;
    if (k < taken || k >= limit || k == early) return;
    if (early != ~0u) {
        // One step out of turn at a time (only the last real breakpoint is
        // ever asked for).
        settle();
        return;
    }
    take(b, k);
    early = k;
    early_at = b;
}

void deferred_move::drop_from(unsigned index) {
    const unsigned k = index < first_index ? 0 : index - first_index;
    if (k < limit) limit = k < taken ? taken : k;
}

void deferred_move::recentre(position first, unsigned count, const ring_centres& c) {
    centres = c;
    recentring = true;
    centred = count;
    // The breakpoints complete: all of them when nothing is pending, else
    // those before the next step's and the one taken out of turn (steps are
    // dropped from a guard on, or all at once).
    const unsigned complete = pending() ? first_index + taken : count;
    position it = first;
    for (unsigned b = 0; b < count && b < complete; ++b, ++it) c.apply(*it, b);
    if (pending() && early >= taken && early < limit && first_index + early < count) {
        c.apply(*early_at, first_index + early);
    }
}

void deferred_move::drop() {
    if (recentring) {
        position it = next;
        for (unsigned k = taken; k < limit; ++k, ++it) {
            if (k != early) centre(it, first_index + k);
        }
    }
    limit = taken;
    recentring = false;
}

#include "deferred_move.h"

#include "rand_stream.h"

void deferred_move::start(position from, unsigned steps, const walk_parameters& w) {
    next = from;
    taken = 0;
    walk = w;
    const rand_batch batch;
    draw_polar(draws.data(), 2 * steps);
}

void deferred_move::step() {
    const polar_draws* d = &draws[2 * static_cast<std::size_t>(taken)];
    double g1, g2;
    polar_deviates(d, g1, g2);
    next->elastic_move(walk.step_width, walk.step_height, walk.duration_pull, walk.amplitude_pull,
                       g1, g2);
    ++next;
    ++taken;
}

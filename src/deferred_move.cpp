#include "deferred_move.h"

#include "rand_stream.h"

void deferred_move::start(position from, unsigned count, const walk_parameters& w,
                          own_stream* own) {
    next = from;
    taken = 0;
    steps = count;
    walk = w;
    const rand_batch batch;  // takes the shared stream only if it draws from it
    draw_steps(own, walk.duration_distribution, walk.amplitude_distribution, draws.data(), steps);
}

void deferred_move::settle() {
    // The deviates of several steps at a time, then their steps.
    constexpr unsigned chunk = 16;
    double g[2 * chunk];
    while (pending()) {
        const unsigned left = steps - taken;
        const unsigned count = left < chunk ? left : chunk;
        steps_deviates(&draws[2 * static_cast<std::size_t>(taken)], count,
                       walk.duration_distribution, walk.amplitude_distribution, g);
        for (unsigned k = 0; k < count; ++k) {
            next->elastic_move(walk.step_width, walk.step_height, walk.duration_pull,
                               walk.amplitude_pull, g[2 * k], g[2 * k + 1]);
            ++next;
        }
        taken += count;
    }
}

void deferred_move::step() {
    const polar_draws* d = &draws[2 * static_cast<std::size_t>(taken)];
    double g1, g2;
    step_deviates(d, walk.duration_distribution, walk.amplitude_distribution, g1, g2);
    next->elastic_move(walk.step_width, walk.step_height, walk.duration_pull, walk.amplitude_pull,
                       g1, g2);
    ++next;
    ++taken;
}

// The standard normal deviates of the walk, by the polar method, from the
// shared random stream: one at a time, two in a row for a step taken now,
// and the draws of a whole move taken at once for steps taken later.
#ifndef STOKY_DEVIATES_H
#define STOKY_DEVIATES_H

// Two deviates, as two calls of gauss() in a row would give them: all the
// draws first, so that the two logarithms and square roots overlap.
void gauss_pair(double& first, double& second);

// The draws of one polar-method deviate: the two values of its accepted
// pair, as the stream gave them.
struct polar_draws {
    int u, v;
};

// Draws the pairs of `count` deviates in a row, exactly as `count` calls of
// gauss() would, and keeps the accepted pair of each: the stream is left
// where those calls would leave it.
void draw_polar(polar_draws* out, unsigned count);

// The deviates of d[0] and d[1], computed side by side.
void polar_deviates(const polar_draws* d, double& first, double& second);

// Kept as the module's API; the object calls neither (it takes its deviates
// in pairs, above):
// Standard normal deviate by the polar method: two draws per attempt. Only
// the deviate made from the second draw is returned; nothing is cached.
double gauss();
// The deviate gauss() makes of those draws.
double polar_deviate(const polar_draws& d);

#endif

// The deviates of the walk: standard normal ones by the polar method, from
// the shared random stream, one at a time, two in a row for a step taken
// now, and the draws of a whole move taken at once for steps taken later;
// and the steps' deviates of every distribution, from the shared stream or
// an object's own.
#ifndef STOKY_DEVIATES_H
#define STOKY_DEVIATES_H

#include "distributions.h"

class own_stream;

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

// The walk's steps, each with a distribution per axis (distributions.h),
// from an object's own stream `own`, or from the shared stream when own is
// null. A step's draws are its duration deviate's, then its amplitude
// deviate's: an accepted polar pair for GAUSS, one value for any other.

// The two deviates of one step taken now. With the shared stream and GAUSS
// on both axes, exactly gauss_pair().
void step_deviates(own_stream* own, distribution_t h, distribution_t v, double& g1, double& g2);

// The draws of `steps` steps in a row, two records a step, the duration's
// first: the accepted pair of a GAUSS deviate, {value, 0} for another. The
// stream is left where `steps` steps taken now would leave it.
void draw_steps(own_stream* own, distribution_t h, distribution_t v, polar_draws* out,
                unsigned steps);

// The deviates a step taken now gets from those records, d[0] and d[1].
void step_deviates(const polar_draws* d, distribution_t h, distribution_t v, double& g1,
                   double& g2);
// The same for `steps` steps in a row, into g[0] to g[2 * steps - 1].
void steps_deviates(const polar_draws* d, unsigned steps, distribution_t h, distribution_t v,
                    double* g);

// Kept as the module's API; the object calls neither (it takes its deviates
// in pairs, above):
// Standard normal deviate by the polar method: two draws per attempt. Only
// the deviate made from the second draw is returned; nothing is cached.
double gauss();
// The deviate gauss() makes of those draws.
double polar_deviate(const polar_draws& d);

#endif

// The coefficients of two cubic segments at once, each lane of the vector
// arithmetic one window's: what get_cspline_coefs gives for each, bit for
// bit, for about the cost of one where there are vector instructions
// (simd.h). Elsewhere adjacent windows (build_window_pair) share the
// divisions they have in common.
#ifndef STOKY_SPLINE_PAIR_H
#define STOKY_SPLINE_PAIR_H

#include <iterator>

// get_cspline_coefs(xa, ya, ca) and get_cspline_coefs(xb, yb, cb). No array
// may overlap another.
void get_cspline_coefs_pair(const double* xa, const double* ya, double* ca, const double* xb,
                            const double* yb, double* cb);

// build_window for breakpoint b and for the one after it, into coef_b and
// coef_q: the two windows share three of their points.
template <typename Position>
void build_window_pair(Position b, double* coef_b, double* coef_q) {
    const Position p = std::prev(b);
    const Position q = std::next(b);
    const Position r = std::next(q);
    const Position s = std::next(r);
    double xb[4], yb[4], xq[4], yq[4];
    xb[0] = -static_cast<double>(p->get_duration());
    xb[1] = xb[0] + static_cast<double>(p->get_duration());
    xb[2] = xb[1] + static_cast<double>(b->get_duration());
    xb[3] = xb[2] + static_cast<double>(q->get_duration());
    xq[0] = -static_cast<double>(b->get_duration());
    xq[1] = xq[0] + static_cast<double>(b->get_duration());
    xq[2] = xq[1] + static_cast<double>(q->get_duration());
    xq[3] = xq[2] + static_cast<double>(r->get_duration());
    yb[0] = p->get_amplitude();
    yb[1] = yq[0] = b->get_amplitude();
    yb[2] = yq[1] = q->get_amplitude();
    yb[3] = yq[2] = r->get_amplitude();
    yq[3] = s->get_amplitude();
    get_cspline_coefs_pair(xb, yb, coef_b, xq, yq, coef_q);
}

#endif

#include "splines.h"

#include <cfloat>
#include <cmath>

namespace {

inline bool within(double v) { return v >= -cspline_bound && v <= cspline_bound; }  // not NaN

// An extremum at t counts only strictly inside the segment; the ends are
// checked on their own.
inline bool within_at(const double* coef, double t, double h) {
    return !(t > 0.0 && t < h) || within(cspline_interp(coef, t));
}

}  // namespace

bool cspline_within_bound(const double* coef, double h) {
    // A finite value at h also means finite coefficients.
    if (!within(coef[3]) || !within(cspline_interp(coef, h))) return false;

    // The derivative a t^2 + b t + c.
    const double a = 3.0 * coef[0];
    const double b = 2.0 * coef[1];
    const double c = coef[2];
    if (a == 0.0) return b == 0.0 || within_at(coef, -c / b, h);
    const double disc = b * b - 4.0 * a * c;
    if (!(disc <= DBL_MAX)) return false;  // inf or NaN: coefficients far beyond any bound
    if (disc < 0.0) return true;           // monotonic
    // The root of larger magnitude without cancellation, the other from the
    // product of the roots, c / a: exact enough as a -> 0, where the first
    // root runs off and the second tends to the parabola's -c / b.
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    if (q == 0.0) return true;  // b = c = 0: a double root at t = 0, an end
    return within_at(coef, q / a, h) && within_at(coef, c / q, h);
}

void get_cspline_coefs(const double* x, const double* y, double* coef) {
    const double dx0 = x[1] - x[0];
    const double h = x[2] - x[1];
    const double dx2 = x[3] - x[2];

    const double s0 = (y[1] - y[0]) / dx0;
    const double s1 = (y[2] - y[1]) / h;
    const double s2 = (y[3] - y[2]) / dx2;

    // Slopes of the parabolas through P0 P1 P2 (at P1) and P1 P2 P3 (at P2):
    // each secant weighted by the length of the other interval.
    const double m1 = (s1 * dx0 + s0 * h) / (dx0 + h);
    const double m2 = (s1 * dx2 + s2 * h) / (h + dx2);

    cspline_from_slopes(y, h, m1, m2, s1, coef);
}

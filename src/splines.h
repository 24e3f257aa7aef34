// One cubic segment from a window of four points P0..P3: the Hermite cubic
// from P1 to P2 whose end slopes are those of the parabolas through three
// consecutive points, played along its chord instead where it would leave
// [-cspline_bound, cspline_bound]. Double precision throughout.
#ifndef STOKY_SPLINES_H
#define STOKY_SPLINES_H

#include <cmath>
#include <iterator>

// The largest magnitude a cubic segment may reach. Next to a very short
// segment the Hermite slopes are steep, and carried across a long one they
// take the curve thousands of times beyond the amplitudes; such a segment
// is played as the straight line between its two points instead.
constexpr double cspline_bound = 2.0;

// x: strictly increasing positions, y: values; coef receives the segment in
// t = position - x[1], highest power first. The arrays must not overlap.
// That is the Hermite cubic if cspline_within_bound holds for it, and
// otherwise the chord 0, 0, (y[2] - y[1]) / (x[2] - x[1]), y[1].
void get_cspline_coefs(const double* x, const double* y, double* coef);

// The cubic at t, by Horner's scheme; t outside the segment extrapolates.
inline double cspline_interp(const double* coef, double t) {
    return ((coef[0] * t + coef[1]) * t + coef[2]) * t + coef[3];
}

// Whether the cubic stays within [-cspline_bound, cspline_bound], bounds
// included, for 0 <= t <= h: its values at 0, at h and at the roots of its
// derivative that lie between, each by cspline_interp. A NaN or infinite
// value is outside, and so is a derivative too large to square (no cubic
// within the bound on a segment longer than 1e-70 has one).
bool cspline_within_bound(const double* coef, double h);

// The last part of get_cspline_coefs: coef holds the Hermite cubic of the
// window y with segment length h, end slopes m1 and m2 and chord slope s1,
// and becomes the chord where that cubic leaves the bound.
inline void cspline_keep_within_bound(const double* y, double h, double m1, double m2, double s1,
                                      double* coef) {
    // Most segments are answered without a root: the curve lies within the
    // range of its Bezier control points y1, y1 + h m1 / 3, y2 - h m2 / 3,
    // y2. Where those keep 2^-20 inside the bound, so does every value that
    // cspline_within_bound would find (rounding moves them by less than
    // 1e-13), and its answer is the same.
    constexpr double inside = cspline_bound - 0x1p-20;
    const double b1 = y[1] + h * m1 * (1.0 / 3.0);
    const double b2 = y[2] - h * m2 * (1.0 / 3.0);
    if (std::fabs(y[1]) <= inside && std::fabs(b1) <= inside && std::fabs(b2) <= inside &&
        std::fabs(y[2]) <= inside) {
        return;
    }
    if (!cspline_within_bound(coef, h)) {
        coef[0] = 0.0;
        coef[1] = 0.0;
        coef[2] = s1;
        coef[3] = y[1];
    }
}

// The last part of get_cspline_coefs from the window's slopes on: coef
// receives the Hermite cubic of the window y with segment length h, end
// slopes m1 and m2 and chord slope s1, or its chord where the cubic leaves
// the bound.
inline void cspline_from_slopes(const double* y, double h, double m1, double m2, double s1,
                                double* coef) {
    coef[0] = ((m2 - m1) * h + 2.0 * ((y[1] + h * m1) - y[2])) / ((h * h) * h);
    coef[1] = (h * (m1 - m2) + 3.0 * ((y[2] - y[1]) - h * m1)) / (h * h);
    coef[2] = m1;
    coef[3] = y[1];
    cspline_keep_within_bound(y, h, m1, m2, s1, coef);
}

// The window of the segment that starts at breakpoint b of a ring: the
// points of the breakpoints before b, b itself at abscissa 0, and the two
// after it, with the segment's coefficients.
template <typename Position>
void build_window(Position b, double* x, double* y, double* coef) {
    const Position p = std::prev(b);
    const Position q = std::next(b);
    const Position r = std::next(q);
    x[0] = -static_cast<double>(p->get_duration());
    x[1] = x[0] + static_cast<double>(p->get_duration());
    x[2] = x[1] + static_cast<double>(b->get_duration());
    x[3] = x[2] + static_cast<double>(q->get_duration());
    y[0] = p->get_amplitude();
    y[1] = b->get_amplitude();
    y[2] = q->get_amplitude();
    y[3] = r->get_amplitude();
    get_cspline_coefs(x, y, coef);
}

#endif

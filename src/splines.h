// One cubic segment from a window of four points P0..P3: the Hermite cubic
// from P1 to P2 whose end slopes are those of the parabolas through three
// consecutive points. Double precision throughout.
#ifndef STOKY_SPLINES_H
#define STOKY_SPLINES_H

// x: strictly increasing positions, y: values; coef receives the cubic in
// t = position - x[1], highest power first. The arrays must not overlap.
void get_cspline_coefs(const double* x, const double* y, double* coef);

// The cubic at t, by Horner's scheme; t outside the segment extrapolates.
inline double cspline_interp(const double* coef, double t) {
    return ((coef[0] * t + coef[1]) * t + coef[2]) * t + coef[3];
}

#endif

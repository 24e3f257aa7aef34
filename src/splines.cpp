#include "splines.h"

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

    coef[0] = ((m2 - m1) * h + 2.0 * ((y[1] + h * m1) - y[2])) / ((h * h) * h);
    coef[1] = (h * (m1 - m2) + 3.0 * ((y[2] - y[1]) - h * m1)) / (h * h);
    coef[2] = m1;
    coef[3] = y[1];
}

#include "spline_pair.h"

#include "simd.h"
#include "splines.h"

#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)

void get_cspline_coefs_pair(const double* xa, const double* ya, double* ca, const double* xb,
                            const double* yb, double* cb) {
    using simd::f64x2;
    using simd::pair;
    const f64x2 x0 = pair(xa[0], xb[0]), x1 = pair(xa[1], xb[1]);
    const f64x2 x2 = pair(xa[2], xb[2]), x3 = pair(xa[3], xb[3]);
    const f64x2 y0 = pair(ya[0], yb[0]), y1 = pair(ya[1], yb[1]);
    const f64x2 y2 = pair(ya[2], yb[2]), y3 = pair(ya[3], yb[3]);

    // get_cspline_coefs, operation for operation.
    const f64x2 dx0 = x1 - x0;
    const f64x2 h = x2 - x1;
    const f64x2 dx2 = x3 - x2;

    const f64x2 s0 = (y1 - y0) / dx0;
    const f64x2 s1 = (y2 - y1) / h;
    const f64x2 s2 = (y3 - y2) / dx2;

    const f64x2 m1 = (s1 * dx0 + s0 * h) / (dx0 + h);
    const f64x2 m2 = (s1 * dx2 + s2 * h) / (h + dx2);

    const f64x2 c0 = ((m2 - m1) * h + simd::both(2.0) * ((y1 + h * m1) - y2)) / ((h * h) * h);
    const f64x2 c1 = (h * (m1 - m2) + simd::both(3.0) * ((y2 - y1) - h * m1)) / (h * h);
    simd::store(&ca[0], &cb[0], c0);
    simd::store(&ca[1], &cb[1], c1);
    simd::store(&ca[2], &cb[2], m1);
    simd::store(&ca[3], &cb[3], y1);

    double h_a, h_b, m1_a, m1_b, m2_a, m2_b, s1_a, s1_b;
    simd::store(&h_a, &h_b, h);
    simd::store(&m1_a, &m1_b, m1);
    simd::store(&m2_a, &m2_b, m2);
    simd::store(&s1_a, &s1_b, s1);
    cspline_keep_within_bound(ya, h_a, m1_a, m2_a, s1_a, ca);
    cspline_keep_within_bound(yb, h_b, m1_b, m2_b, s1_b, cb);
}

#else

void get_cspline_coefs_pair(const double* xa, const double* ya, double* ca, const double* xb,
                            const double* yb, double* cb) {
    get_cspline_coefs(xa, ya, ca);
    get_cspline_coefs(xb, yb, cb);
}

#endif

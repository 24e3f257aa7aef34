#include "spline_pair.h"

#include <cstdint>
#include <cstring>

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

// Where the second window follows the first, as the windows of breakpoints b
// and q of a ring do, the two share three points, and with them work:
//
// - If the second's differences y1 - y0 and x1 - x0 hold the same bits as the
//   first's y2 - y1 and x2 - x1, and its y2 - y1 and x2 - x1 those of the
//   first's y3 - y2 and x3 - x2, then its secants s0 and s1 are the first's s1
//   and s2: the same division of the same operands. That is checked on every
//   pair. A ring's windows pass wherever their abscissae are exact (x1 = 0 and
//   the double sum of two durations exact, as it is for any two durations
//   within a step's range); they fail for instance where a sum rounds (as it
//   may once one duration is 2^29 times the other) or a duration is NaN or
//   infinite, and then each window is computed on its own.
//
// - Then the second's slope m1 = (s1' dx0' + s0' h') / (dx0' + h') is
//   (s2 h + s1 dx2) / (h + dx2) in the first's terms, and the first's m2 is
//   (s1 dx2 + s2 h) / (h + dx2): the same products and denominator, their sum
//   commuted. An IEEE sum does not depend on the order of its operands, save
//   for which NaN it gives when both are NaN; and a NaN slope makes its
//   window the chord (its control points and its value at h are NaN), which
//   holds no slope. So the first's m2 serves as the second's m1, unchecked.
//
// A shared pair takes four secant divisions and three slope divisions, where
// two windows on their own take six and four. (The vector path above shares
// nothing: its lanes divide together, one vector division fewer gained
// nothing where it was measured, on a Zen 5, and the check cost about 1 ns a
// pair there.)

namespace {

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

void get_cspline_coefs_pair(const double* xa, const double* ya, double* ca, const double* xb,
                            const double* yb, double* cb) {
    // get_cspline_coefs for each window, operation for operation.
    const double dx0_a = xa[1] - xa[0], h_a = xa[2] - xa[1], dx2_a = xa[3] - xa[2];
    const double dx0_b = xb[1] - xb[0], h_b = xb[2] - xb[1], dx2_b = xb[3] - xb[2];
    const double dy0_a = ya[1] - ya[0], dy1_a = ya[2] - ya[1], dy2_a = ya[3] - ya[2];
    const double dy0_b = yb[1] - yb[0], dy1_b = yb[2] - yb[1], dy2_b = yb[3] - yb[2];
    if (((bits(dy0_b) ^ bits(dy1_a)) | (bits(dx0_b) ^ bits(h_a)) | (bits(dy1_b) ^ bits(dy2_a)) |
         (bits(h_b) ^ bits(dx2_a))) != 0) {
        get_cspline_coefs(xa, ya, ca);
        get_cspline_coefs(xb, yb, cb);
        return;
    }
    const double s0_a = dy0_a / dx0_a;
    const double s1_a = dy1_a / h_a;    // the second's s0
    const double s2_a = dy2_a / dx2_a;  // the second's s1
    const double s2_b = dy2_b / dx2_b;
    const double m1_a = (s1_a * dx0_a + s0_a * h_a) / (dx0_a + h_a);
    const double m2_a = (s1_a * dx2_a + s2_a * h_a) / (h_a + dx2_a);  // the second's m1
    const double m2_b = (s2_a * dx2_b + s2_b * h_b) / (h_b + dx2_b);
    cspline_from_slopes(ya, h_a, m1_a, m2_a, s1_a, ca);
    cspline_from_slopes(yb, h_b, m2_a, m2_b, s2_a, cb);
}

#endif

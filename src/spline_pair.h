// The coefficients of two cubic segments at once, each lane of the vector
// arithmetic one window's: what get_cspline_coefs gives for each, bit for
// bit, for about the cost of one where there are vector instructions
// (simd.h), and by two calls of it elsewhere.
#ifndef STOKY_SPLINE_PAIR_H
#define STOKY_SPLINE_PAIR_H

// get_cspline_coefs(xa, ya, ca) and get_cspline_coefs(xb, yb, cb). No array
// may overlap another.
void get_cspline_coefs_pair(const double* xa, const double* ya, double* ca, const double* xb,
                            const double* yb, double* cb);

#endif

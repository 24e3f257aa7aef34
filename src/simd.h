// The vector instructions of the kernels: the baseline of the processor the
// plug-in is built for, nothing chosen at run time. SSE2 on x86-64, NEON
// (Advanced SIMD) on arm64; elsewhere (32-bit ARM, whose NEON has no double
// precision and flushes subnormal floats to zero) only the scalar paths. A
// lane computes exactly the scalar expression it stands for, operation for
// operation in the same precision and order, with no fused multiply-add, so
// both paths give the same bits: the IEEE operations of these instruction
// sets round as the scalar ones do, under the same rounding and subnormal
// modes. STOKY_NO_SIMD builds the scalar paths alone.
#ifndef STOKY_SIMD_H
#define STOKY_SIMD_H

#if !defined(STOKY_NO_SIMD) && defined(__SSE2__)
#define STOKY_SIMD_SSE2 1
#include <emmintrin.h>
#elif !defined(STOKY_NO_SIMD) && defined(__aarch64__) && defined(__ARM_NEON)
#define STOKY_SIMD_NEON 1
#include <arm_neon.h>
#endif

#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)
constexpr bool simd_kernels = true;

// Two doubles side by side, lane 0 and lane 1. GCC and Clang give both
// types the arithmetic operators, each one IEEE operation per lane (addpd,
// fadd and the like); the square root and the moves in and out are here.
namespace simd {

#if defined(STOKY_SIMD_SSE2)
using f64x2 = __m128d;
inline f64x2 pair(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
inline f64x2 both(double v) { return _mm_set1_pd(v); }
inline f64x2 sqrt(f64x2 a) { return _mm_sqrt_pd(a); }
inline void store(double* lane0, double* lane1, f64x2 v) {
    _mm_storel_pd(lane0, v);
    _mm_storeh_pd(lane1, v);
}
#else
using f64x2 = float64x2_t;
inline f64x2 pair(double lane0, double lane1) {
    return vcombine_f64(vdup_n_f64(lane0), vdup_n_f64(lane1));
}
inline f64x2 both(double v) { return vdupq_n_f64(v); }
inline f64x2 sqrt(f64x2 a) { return vsqrtq_f64(a); }
inline void store(double* lane0, double* lane1, f64x2 v) {
    *lane0 = vgetq_lane_f64(v, 0);
    *lane1 = vgetq_lane_f64(v, 1);
}
#endif

}  // namespace simd
#else
constexpr bool simd_kernels = false;
#endif

#endif

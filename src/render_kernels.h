// The streaming renderer's per-sample loops, four samples at a time. Each
// writes groups of four samples of one segment, exactly the samples the
// scalar loop writes there, and leaves the rest (the samples before the
// phase reaches the range below, a segment's last few, the end of a block)
// to the scalar loop. Where there are no vector instructions (simd.h) they
// write nothing.
#ifndef STOKY_RENDER_KERNELS_H
#define STOKY_RENDER_KERNELS_H

#include "simd.h"

// The scalar loop advances the phase by one single-precision addition per
// sample, ph = ph + 1. A group computes its four phases, and the phase after
// it, from its first: ph + 1, ph + 2, ph + 3 and ph + 4, one addition each.
// For every float ph in [1, 2^22) these equal the chain's values (checked
// for every float there; some just below 1 and some near 2^23 do not), so a
// group starts only at a phase in that range: from a segment's second
// sample on, its first phase being below 1 after a segment end.
constexpr float group_phase_min = 1.0f;
constexpr float group_phase_max = 4194304.0f;  // 2^22, not included

// Whether a group of four from phase ph stays within the segment: the
// scalar loop writes a sample at every phase up to stop, the last one
// included.
inline bool group_fits(float ph, float stop) {
    return ph >= group_phase_min && ph < group_phase_max && ph + 3.0f <= stop;
}

// The same for the group after one that fitted: its phase is larger.
inline bool next_group_fits(float ph, float stop) {
    return ph < group_phase_max && ph + 3.0f <= stop;
}

// Samples of the cubic segment coef from phase ph on: each one
// (float)cspline_interp(coef, (double)phase). Writes groups of four while
// they fit in the segment and in the n samples of out; returns the number of
// samples written, and leaves ph at the phase after them.
inline unsigned cubic_groups(const double* coef, float& ph, float stop, float* out, unsigned n) {
    unsigned k = 0;
#if defined(STOKY_SIMD_SSE2)
    if (n < 4 || !group_fits(ph, stop)) return 0;
    const __m128d c0 = _mm_set1_pd(coef[0]);
    const __m128d c1 = _mm_set1_pd(coef[1]);
    const __m128d c2 = _mm_set1_pd(coef[2]);
    const __m128d c3 = _mm_set1_pd(coef[3]);
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    do {
        const __m128 p = _mm_add_ps(_mm_set1_ps(ph), steps);
        const __m128d t01 = _mm_cvtps_pd(p);
        const __m128d t23 = _mm_cvtps_pd(_mm_movehl_ps(p, p));
        // ((c0 t + c1) t + c2) t + c3, as cspline_interp.
        __m128d v01 = _mm_add_pd(_mm_mul_pd(c0, t01), c1);
        __m128d v23 = _mm_add_pd(_mm_mul_pd(c0, t23), c1);
        v01 = _mm_add_pd(_mm_mul_pd(v01, t01), c2);
        v23 = _mm_add_pd(_mm_mul_pd(v23, t23), c2);
        v01 = _mm_add_pd(_mm_mul_pd(v01, t01), c3);
        v23 = _mm_add_pd(_mm_mul_pd(v23, t23), c3);
        _mm_storeu_ps(out + k, _mm_movelh_ps(_mm_cvtpd_ps(v01), _mm_cvtpd_ps(v23)));
        k += 4;
        ph = ph + 4.0f;
    } while (n - k >= 4 && next_group_fits(ph, stop));
#elif defined(STOKY_SIMD_NEON)
    if (n < 4 || !group_fits(ph, stop)) return 0;
    const float64x2_t c0 = vdupq_n_f64(coef[0]);
    const float64x2_t c1 = vdupq_n_f64(coef[1]);
    const float64x2_t c2 = vdupq_n_f64(coef[2]);
    const float64x2_t c3 = vdupq_n_f64(coef[3]);
    const float step_values[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const float32x4_t steps = vld1q_f32(step_values);
    do {
        const float32x4_t p = vaddq_f32(vdupq_n_f32(ph), steps);
        const float64x2_t t01 = vcvt_f64_f32(vget_low_f32(p));
        const float64x2_t t23 = vcvt_high_f64_f32(p);
        float64x2_t v01 = vaddq_f64(vmulq_f64(c0, t01), c1);
        float64x2_t v23 = vaddq_f64(vmulq_f64(c0, t23), c1);
        v01 = vaddq_f64(vmulq_f64(v01, t01), c2);
        v23 = vaddq_f64(vmulq_f64(v23, t23), c2);
        v01 = vaddq_f64(vmulq_f64(v01, t01), c3);
        v23 = vaddq_f64(vmulq_f64(v23, t23), c3);
        vst1q_f32(out + k, vcvt_high_f32_f64(vcvt_f32_f64(v01), v23));
        k += 4;
        ph = ph + 4.0f;
    } while (n - k >= 4 && next_group_fits(ph, stop));
#else
    (void)coef, (void)ph, (void)stop, (void)out, (void)n;
#endif
    return k;
}

// Samples of the linear segment from a0 to a1 over d0 samples from phase ph
// on: each one (a1 - a0) * (phase / d0) + a0 in single precision. Groups and
// result as cubic_groups.
inline unsigned linear_groups(float a0, float a1, float d0, float& ph, float stop, float* out,
                              unsigned n) {
    unsigned k = 0;
#if defined(STOKY_SIMD_SSE2)
    if (n < 4 || !group_fits(ph, stop)) return 0;
    const __m128 rise = _mm_set1_ps(a1 - a0);
    const __m128 length = _mm_set1_ps(d0);
    const __m128 start = _mm_set1_ps(a0);
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    do {
        const __m128 p = _mm_add_ps(_mm_set1_ps(ph), steps);
        _mm_storeu_ps(out + k, _mm_add_ps(_mm_mul_ps(rise, _mm_div_ps(p, length)), start));
        k += 4;
        ph = ph + 4.0f;
    } while (n - k >= 4 && next_group_fits(ph, stop));
#elif defined(STOKY_SIMD_NEON)
    if (n < 4 || !group_fits(ph, stop)) return 0;
    const float32x4_t rise = vdupq_n_f32(a1 - a0);
    const float32x4_t length = vdupq_n_f32(d0);
    const float32x4_t start = vdupq_n_f32(a0);
    const float step_values[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const float32x4_t steps = vld1q_f32(step_values);
    do {
        const float32x4_t p = vaddq_f32(vdupq_n_f32(ph), steps);
        vst1q_f32(out + k, vaddq_f32(vmulq_f32(rise, vdivq_f32(p, length)), start));
        k += 4;
        ph = ph + 4.0f;
    } while (n - k >= 4 && next_group_fits(ph, stop));
#else
    (void)a0, (void)a1, (void)d0, (void)ph, (void)stop, (void)out, (void)n;
#endif
    return k;
}

#endif

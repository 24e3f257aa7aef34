// The streaming renderer's per-sample loops, four samples at a time. Each
// writes the samples of one segment in groups of four, exactly the samples
// the scalar loop writes there, the segment's last group reaching past its
// end, and leaves the rest (phases of 2^22 and more, the last few samples of
// a block) to the scalar loop. Where there are no vector instructions
// (simd.h) they write nothing.
#ifndef STOKY_RENDER_KERNELS_H
#define STOKY_RENDER_KERNELS_H

#include "simd.h"

// The scalar loop advances the phase by one single-precision addition per
// sample, ph = ph + 1. A group computes its four phases, and the phase after
// it, from its first: ph + 1, ph + 2, ph + 3 and ph + 4, one addition each.
// For every float ph in [1, 2^22) these equal the chain's values (checked
// for every float there; some just below 1 and some near 2^23 do not). A
// segment's first group, whose phase is below 1 after a segment end, takes
// its phases from the chain itself, three additions one after the other;
// the groups after it start at 4 or more. No group starts at 2^22 or above.
constexpr float group_phase_min = 1.0f;
constexpr float group_phase_max = 4194304.0f;  // 2^22, not included

// Whether groups can start at phase ph with n samples of room: a group
// writes all four of its samples, those beyond the segment's end included,
// which the samples after them then overwrite.
inline bool groups_start(float ph, unsigned n) { return n >= 4 && ph < group_phase_max; }

#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)

// Four floats side by side. Like simd::f64x2 (simd.h), GCC and Clang give
// the type the arithmetic operators, one IEEE operation a lane; the moves,
// the conversions and the comparison are here.
namespace kernels {

#if defined(STOKY_SIMD_SSE2)
using f32x4 = __m128;
inline f32x4 all(float v) { return _mm_set1_ps(v); }
inline f32x4 lanes(float p0, float p1, float p2, float p3) { return _mm_set_ps(p3, p2, p1, p0); }
inline f32x4 add(f32x4 a, f32x4 b) { return _mm_add_ps(a, b); }
inline f32x4 first_lane(f32x4 a, float lane0) { return _mm_move_ss(a, _mm_set_ss(lane0)); }
inline void store(float* out, f32x4 v) { _mm_storeu_ps(out, v); }
// Lanes 0 and 1, or 2 and 3, in double precision; and back, four lanes.
inline simd::f64x2 widen_low(f32x4 p) { return _mm_cvtps_pd(p); }
inline simd::f64x2 widen_high(f32x4 p) { return _mm_cvtps_pd(_mm_movehl_ps(p, p)); }
inline f32x4 narrow(simd::f64x2 low, simd::f64x2 high) {
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}
// How many of the phases p (rising) are at most stop: 0 to 4.
inline unsigned within(f32x4 p, float stop) {
    const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(p, all(stop))));
    return static_cast<unsigned>(__builtin_ctz(mask + 1u));  // 0, 1, 3, 7 or 15
}
#else
using f32x4 = float32x4_t;
inline f32x4 all(float v) { return vdupq_n_f32(v); }
inline f32x4 lanes(float p0, float p1, float p2, float p3) {
    const float v[4] = {p0, p1, p2, p3};
    return vld1q_f32(v);
}
inline f32x4 add(f32x4 a, f32x4 b) { return vaddq_f32(a, b); }
inline f32x4 first_lane(f32x4 a, float lane0) { return vsetq_lane_f32(lane0, a, 0); }
inline void store(float* out, f32x4 v) { vst1q_f32(out, v); }
inline simd::f64x2 widen_low(f32x4 p) { return vcvt_f64_f32(vget_low_f32(p)); }
inline simd::f64x2 widen_high(f32x4 p) { return vcvt_high_f64_f32(p); }
inline f32x4 narrow(simd::f64x2 low, simd::f64x2 high) {
    return vcvt_high_f32_f64(vcvt_f32_f64(low), high);
}
inline unsigned within(f32x4 p, float stop) {
    // Each lane within is all ones, -1 as a signed integer.
    return static_cast<unsigned>(-vaddvq_s32(vreinterpretq_s32_u32(vcleq_f32(p, all(stop)))));
}
#endif

// Groups of four samples from phase ph (at most stop), sample(p, out)
// writing the four samples of the phases p: groups while the segment lasts
// and there is room for one more, its last group reaching past its end (a
// whole group beyond it, when the one before ended on it). Returns the
// samples of the segment written and leaves ph at the phase after them.
template <typename Sample>
inline unsigned groups(float& ph, float stop, float* out, unsigned n, Sample sample) {
    const f32x4 steps = lanes(0.0f, 1.0f, 2.0f, 3.0f);
    // The first group's phases are ph + steps, but for a phase below 1: ph,
    // then base = ph + 1, base + 1 and base + 2. `base` is the phase of
    // lane 1 or lane 0 of a group (lane 0 after the first).
    float base;
    unsigned in;
    if (ph < group_phase_min) {
        base = ph + 1.0f;
        const f32x4 p = first_lane(add(all(base), lanes(0.0f, 0.0f, 1.0f, 2.0f)), ph);
        sample(p, out);
        in = within(p, stop);  // 1 or more, as ph <= stop
        if (in < 4) {
            ph = base + static_cast<float>(in - 1);
            return in;
        }
        base = base + 3.0f;
    } else {
        base = ph;
        const f32x4 p = add(all(base), steps);
        sample(p, out);
        in = within(p, stop);
        if (in < 4) {
            ph = base + static_cast<float>(in);
            return in;
        }
        base = base + 4.0f;
    }
    unsigned k = 4;
    for (;;) {
        if (n - k < 4 || !(base < group_phase_max)) {
            ph = base;
            return k;
        }
        const f32x4 p = add(all(base), steps);
        sample(p, out + k);
        in = within(p, stop);
        if (in < 4) {
            // The segment ends inside the group, or before it: the phase
            // after its last sample is lane `in`.
            ph = base + static_cast<float>(in);
            return k + in;
        }
        k += 4;
        base = base + 4.0f;
    }
}

}  // namespace kernels

#endif

// Samples of the cubic segment coef from phase ph on: each one
// (float)cspline_interp(coef, (double)phase). Writes groups of four (see
// groups_start) while the segment lasts and n samples of room leave one
// more; returns the number of the segment's samples written, and leaves ph
// at the phase after them.
inline unsigned cubic_groups(const double* coef, float& ph, float stop, float* out, unsigned n) {
#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)
    using simd::f64x2;
    const f64x2 c0 = simd::both(coef[0]), c1 = simd::both(coef[1]);
    const f64x2 c2 = simd::both(coef[2]), c3 = simd::both(coef[3]);
    return kernels::groups(ph, stop, out, n, [&](kernels::f32x4 p, float* at) {
        const f64x2 t01 = kernels::widen_low(p);
        const f64x2 t23 = kernels::widen_high(p);
        // ((c0 t + c1) t + c2) t + c3, as cspline_interp.
        const f64x2 v01 = ((c0 * t01 + c1) * t01 + c2) * t01 + c3;
        const f64x2 v23 = ((c0 * t23 + c1) * t23 + c2) * t23 + c3;
        kernels::store(at, kernels::narrow(v01, v23));
    });
#else
    (void)coef, (void)ph, (void)stop, (void)out, (void)n;
    return 0;
#endif
}

// Samples of the linear segment from a0 to a1 over d0 samples from phase ph
// on: each one (a1 - a0) * (phase / d0) + a0 in single precision. Groups and
// result as cubic_groups.
inline unsigned linear_groups(float a0, float a1, float d0, float& ph, float stop, float* out,
                              unsigned n) {
#if defined(STOKY_SIMD_SSE2) || defined(STOKY_SIMD_NEON)
    using kernels::all;
    const kernels::f32x4 rise = all(a1 - a0), length = all(d0), start = all(a0);
    return kernels::groups(ph, stop, out, n, [&](kernels::f32x4 p, float* at) {
        kernels::store(at, rise * (p / length) + start);
    });
#else
    (void)a0, (void)a1, (void)d0, (void)ph, (void)stop, (void)out, (void)n;
    return 0;
#endif
}

#endif

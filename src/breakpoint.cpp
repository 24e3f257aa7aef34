#include "breakpoint.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "deviates.h"
#include "log.h"

// The constructors' lines are traces: print_log drops them, none ever prints.

breakpoint::breakpoint() {
    print_log("stoky~: New breakpoint with default args", log_trace);
    amplitude = 0.0f;
    duration = 0.0f;
    center_amplitude = 0.0f;
    center_duration = 0.0f;
}

breakpoint::breakpoint(float d, float a) {
    print_log("stoky~: New breakpoint with duration %f", d, log_trace);
    print_log("stoky~: \t\t\tamplitude %f", a, log_trace);
    duration = d;
    amplitude = a;
    // Written by the ring's centring before anything reads them.
    center_amplitude = 0.0f;
    center_duration = 0.0f;
}

breakpoint::breakpoint(float d, float a, float cd, float ca) {
    print_log("stoky~: New breakpoint with duration %f", d, log_trace);
    print_log("stoky~: \t\t\tamplitude %f", a, log_trace);
    print_log("stoky~: \t\t\tcenter_dur %f", cd, log_trace);
    print_log("stoky~: \t\t\tcenter_amp %f", ca, log_trace);
    duration = d;
    amplitude = a;
    center_duration = cd;
    center_amplitude = ca;
}

namespace {

// pow((double)base, (double)exponent), remembering the last answer: pow
// depends on nothing but its arguments, and when the durations sit on their
// floor every step of a move asks the same. Keyed on the bit patterns, so
// that -0 and NaN arguments never match the wrong answer. It saves about 6 %
// of the rendering time at "freq 3000" (44.1 kHz), where the durations sit
// on their floor, and nothing measurable at the defaults.
double memo_pow(float base, float exponent) {
    static std::uint32_t last_base = 0x3f800000;  // 1.0f
    static std::uint32_t last_exponent = 0;       // 0.0f
    static double last = 1.0;
    std::uint32_t b, e;
    std::memcpy(&b, &base, sizeof b);
    std::memcpy(&e, &exponent, sizeof e);
    if (b != last_base || e != last_exponent) {
        last = std::pow(static_cast<double>(base), static_cast<double>(exponent));
        last_base = b;
        last_exponent = e;
    }
    return last;
}

}  // namespace

float fold_amplitude(float a) {
    if (a <= 1.0f && a >= -1.0f) return a;
    if (!std::isfinite(a)) return 0.0f;
    // The reflections trace a triangle wave of period 4. Below 2^25 every
    // pass is exact (a -> a - 4 or a + 4), so the remainder, which fmodf
    // computes exactly, gives the same result; above it the passes either
    // stall or round onto a multiple of 4, where the remainder also gives 0.
    // The last reflection of a pass only ever yields +0, never -0; adding
    // +0 turns a -0 remainder into the same.
    const float r = std::fmod(a, 4.0f);  // exact, sign of a, |r| < 4
    float folded;
    if (r > 1.0f) {
        folded = r <= 3.0f ? 2.0f - r : r - 4.0f;
    } else if (r < -1.0f) {
        folded = r >= -3.0f ? -2.0f - r : r + 4.0f;
    } else {
        folded = r;
    }
    return folded + 0.0f;
}

// The step itself, written once and compiled into both entries.
[[gnu::always_inline]] inline void breakpoint::step(float step_width, float step_height,
                                                    float duration_pull, float amplitude_pull,
                                                    double g1, double g2) {
    // Duration: geometric pull toward the centre times a log-normal factor.
    const float ratio = center_duration / duration;
    const float exponent = duration_pull * step_width;
    const double pull = memo_pow(ratio, exponent);
    const double jitter = std::exp((g1 * (1.0 - static_cast<double>(duration_pull))) *
                                   (static_cast<double>(step_width) * 0.1));
    // A segment of 2^24 samples or more never ends by its duration (a float
    // phase stops growing there), and a duration 2^53 times its neighbour's
    // vanishes from the double-precision cubic window. So a step stops there;
    // below it, the step is exactly as written.
    float d = static_cast<float>(static_cast<double>(duration) * (jitter * pull));
    if (!(d > min_duration)) {
        d = min_duration;  // also catches NaN
    } else if (d > max_duration) {
        d = max_duration;
    }

    // Amplitude: Gaussian step mixed with a linear pull, folded into [-1, 1].
    const float q = (center_amplitude - amplitude) * amplitude_pull;
    const float a = static_cast<float>(
        (g2 * (1.0 - static_cast<double>(amplitude_pull)) + static_cast<double>(q)) *
            static_cast<double>(step_height) +
        static_cast<double>(amplitude));

    duration = d;
    amplitude = (a <= 1.0f && a >= -1.0f) ? a : fold_amplitude(a);  // no call when in range
}

void breakpoint::elastic_move(float step_width, float step_height, float duration_pull,
                              float amplitude_pull) {
    // Both deviates first, the duration's first: the arithmetic below waits
    // on pow and exp, and the draws need none of it.
    double g1, g2;
    gauss_pair(g1, g2);
    step(step_width, step_height, duration_pull, amplitude_pull, g1, g2);
}

void breakpoint::elastic_move(float step_width, float step_height, float duration_pull,
                              float amplitude_pull, double g1, double g2) {
    step(step_width, step_height, duration_pull, amplitude_pull, g1, g2);
}

// Plain restatements of the engine's prescribed arithmetic, written step by
// step and independently of src/, for the tests to compare against bit for
// bit. Single precision where the engine is single, double where it is
// double, in the same order.
#ifndef STOKY_TEST_REFERENCE_H
#define STOKY_TEST_REFERENCE_H

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace ref {

// The double nearest to 1 / 2147483647 (RAND_MAX of glibc).
constexpr double inv_rand_max = 4.656612875245797e-10;

inline double randf(int r) { return static_cast<double>(r) * inv_rand_max; }

// Hands out recorded rand() results in order and counts what was taken.
struct draws {
    const std::vector<int>& values;
    std::size_t taken = 0;

    explicit draws(const std::vector<int>& v) : values(v) {}
    int next() {
        if (taken == values.size()) throw std::out_of_range("ran out of recorded draws");
        return values[taken++];
    }
};

// The polar method. rejected counts the pairs thrown away.
inline double gauss(draws& d, int* rejected = nullptr) {
    for (;;) {
        const double u = 2.0 * randf(d.next()) - 1.0;
        const double v = 2.0 * randf(d.next()) - 1.0;
        const double s = u * u + v * v;
        if (s > 1.0 || s == 0.0) {
            if (rejected) ++*rejected;
            continue;
        }
        return v * std::sqrt((std::log(s) * -2.0) / s);
    }
}

// The deviate of a step distribution other than the normal from one stream
// value r, as docs/reference.md gives it: kind 1 cauchy, 2 logistic, 3
// hypcos, 4 laplace, 5 arcsine, 6 uniform.
inline double one_value_deviate(int kind, int r) {
    const double pi = 3.141592653589793;
    const double t = static_cast<double>(2.0 * r - 2147483647.0) * 0x1p-32;
    const double a = t < 0.0 ? -t : t;
    double x = 0.0;
    if (kind == 1) x = 0.6744897501960817 * std::tan(pi * a);
    if (kind == 2) x = 0.6139470285862102 * std::log((0.5 + a) / (0.5 - a));
    if (kind == 3) {
        const double y = std::tan(pi * a);
        x = 0.7652711178660793 * std::log(y + std::sqrt(y * y + 1.0));
    }
    if (kind == 4) x = 0.9730830177383228 * -std::log((0.5 - a) + (0.5 - a));
    if (kind == 5) x = 0.9538725524089398 * std::sin(pi * a);
    if (kind == 6) x = 1.3489795003921634 * (a + a);
    return t < 0.0 ? -x : x;
}

// A step's deviate of distribution `kind` (0: the normal, by the polar
// method) from the recorded draws.
inline double step_deviate(int kind, draws& d) {
    return kind == 0 ? gauss(d) : one_value_deviate(kind, d.next());
}

// Reflects at +1, then at -1, pass after pass until a lies in [-1, 1].
// Gives up after cap passes and then reports terminated = false. Kept out of
// line: inlined into a caller that calls on afterwards, a stays in memory and
// each pass waits for a store.
[[gnu::noinline]] inline float literal_fold(float a, long cap, bool& terminated,
                                            long* passes = nullptr) {
    long n = 0;
    while (!(a <= 1.0f && a >= -1.0f)) {
        if (n == cap) {
            terminated = false;
            return a;
        }
        if (!(a <= 1.0f)) a = 2.0f - a;
        if (!(a >= -1.0f)) a = -2.0f - a;
        ++n;
    }
    if (passes) *passes = n;
    terminated = true;
    return a;
}

// Durations stop at 2^24 samples: a float phase no longer advances there.
constexpr float longest_duration = 16777216.0f;

struct walk_params {
    float step_width, step_height, duration_pull, amplitude_pull;
};

struct point {
    float duration, amplitude, center_duration, center_amplitude;
};

// One elastic step with the two deviates given, the duration's first.
// The amplitude candidate is returned unfolded in amplitude_candidate.
inline point elastic_move(point p, const walk_params& w, double g1, double g2,
                          float* amplitude_candidate = nullptr) {
    const float ratio = p.center_duration / p.duration;
    const float exponent = w.duration_pull * w.step_width;
    const double pull = std::pow(static_cast<double>(ratio), static_cast<double>(exponent));
    const double e = std::exp((g1 * (1.0 - static_cast<double>(w.duration_pull))) *
                              (static_cast<double>(w.step_width) * 0.1));
    float d = static_cast<float>(static_cast<double>(p.duration) * (e * pull));
    d = d > 2.0f ? d : 2.0f;  // NaN fails the comparison too
    d = d > longest_duration ? longest_duration : d;

    const float q = (p.center_amplitude - p.amplitude) * w.amplitude_pull;
    const double jump = g2 * (1.0 - static_cast<double>(w.amplitude_pull));
    const float a =
        static_cast<float>((jump + static_cast<double>(q)) * static_cast<double>(w.step_height) +
                           static_cast<double>(p.amplitude));
    if (amplitude_candidate) *amplitude_candidate = a;

    point out = p;
    out.duration = d;
    bool terminated = false;
    out.amplitude = literal_fold(a, 1L << 24, terminated);
    if (!terminated) throw std::domain_error("fold of this candidate does not end");
    return out;
}

// The slope at x[2] of the parabola through points 1, 2, 3 of a window.
inline double right_slope(const double* x, const double* y) {
    const double h = x[2] - x[1];
    const double dx2 = x[3] - x[2];
    const double s1 = (y[2] - y[1]) / h;
    const double s2 = (y[3] - y[2]) / dx2;
    return (s1 * dx2 + s2 * h) / (h + dx2);
}

// The Hermite cubic of a window, before the bound.
inline void hermite_coefs(const double* x, const double* y, double* c) {
    const double dx0 = x[1] - x[0];
    const double h = x[2] - x[1];
    const double s0 = (y[1] - y[0]) / dx0;
    const double s1 = (y[2] - y[1]) / h;
    const double m1 = (s1 * dx0 + s0 * h) / (dx0 + h);
    const double m2 = right_slope(x, y);
    c[0] = ((m2 - m1) * h + 2.0 * ((y[1] + h * m1) - y[2])) / ((h * h) * h);
    c[1] = (h * (m1 - m2) + 3.0 * ((y[2] - y[1]) - h * m1)) / (h * h);
    c[2] = m1;
    c[3] = y[1];
}

inline double horner(const double* c, double t) {
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

// Whether the cubic c keeps within [-2, 2] for 0 <= t <= h: its values at
// both ends and at the roots of c'(t) = 3 c0 t^2 + 2 c1 t + c2 strictly
// between them, the roots by the quadratic formula in its stable form.
inline bool within_bound(const double* c, double h) {
    double at[4] = {0.0, h};
    int n = 2;
    const double a = 3.0 * c[0], b = 2.0 * c[1];
    if (a == 0.0) {
        if (b != 0.0) at[n++] = -c[2] / b;
    } else {
        const double disc = b * b - 4.0 * a * c[2];
        if (std::isnan(disc) || disc == HUGE_VAL) return false;
        const double q = disc >= 0.0 ? -0.5 * (b + std::copysign(std::sqrt(disc), b)) : 0.0;
        if (q != 0.0) {
            at[n++] = q / a;
            at[n++] = c[2] / q;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (i >= 2 && !(at[i] > 0.0 && at[i] < h)) continue;
        if (!(std::fabs(horner(c, at[i])) <= 2.0)) return false;
    }
    return true;
}

// The segment as played: the Hermite cubic, or its chord where the cubic
// leaves [-2, 2].
inline void cspline_coefs(const double* x, const double* y, double* c) {
    hermite_coefs(x, y, c);
    if (!within_bound(c, x[2] - x[1])) {
        c[0] = 0.0;
        c[1] = 0.0;
        c[2] = (y[2] - y[1]) / (x[2] - x[1]);
        c[3] = y[1];
    }
}

}  // namespace ref

#endif

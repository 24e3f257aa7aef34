// The vector kernels against the scalar arithmetic they stand for, bit for
// bit: the per-sample groups of both modes, two coefficient windows at once,
// and two deviates at once. Where the build has no vector instructions the
// kernels are the scalar code, and these tests check that too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "deviate_pair.h"
#include "render_kernels.h"
#include "spline_pair.h"
#include "splines.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------
// Per-sample groups

TEST(RenderKernels, GroupPhasesFollowTheChainOfSingleAdditions) {
    // Every float from 1 up to 2^22: the phases a group computes from its
    // first, and the phase after it, are those of ph = ph + 1 repeated.
    std::uint32_t bits, end;
    std::memcpy(&bits, &group_phase_min, sizeof bits);
    std::memcpy(&end, &group_phase_max, sizeof end);
    std::uint32_t wrong = 0, first_wrong = 0;
    for (; bits < end; ++bits) {
        float ph;
        std::memcpy(&ph, &bits, sizeof ph);
        float chain = ph;
        bool same = true;
        for (int k = 1; k <= 4; ++k) {
            chain = chain + 1.0f;
            same = same && chain == ph + static_cast<float>(k);
        }
        if (!same && wrong++ == 0) first_wrong = bits;
    }
    float at;
    std::memcpy(&at, &first_wrong, sizeof at);
    EXPECT_EQ(wrong, 0u) << "first at " << at;
}

struct segment_case {
    const char* name;
    float phase;  // where the samples start
    float stop;   // the last phase of the segment
    unsigned n;   // room in the block
};

// Short and long segments, phases on both sides of the group range's ends,
// stops on a group's last phase and just short of it, blocks that end
// inside a group.
const segment_case segment_cases[] = {
    {"18 samples from 0.25", 0.25f, 18.0f, 64},
    {"from just below 1", std::nextafter(1.0f, 0.0f), 40.0f, 64},
    {"from 1", 1.0f, 40.0f, 64},
    {"from just below 2", std::nextafter(2.0f, 0.0f), 40.0f, 64},
    {"from 2", 2.0f, 40.0f, 64},
    {"last group ends on the stop", 2.0f, 13.0f, 64},
    {"stop just short of a group", 2.0f, std::nextafter(13.0f, 0.0f), 64},
    {"2-sample segment", 2.5f, 4.0f, 64},
    {"2-sample segment from 0.5", 0.5f, 2.25f, 64},
    {"one sample left", 9.5f, 9.75f, 64},
    {"from a tiny phase", 1e-30f, 40.0f, 64},
    {"from 0.123, where the chain rounds", 0.123f, 40.0f, 64},
    {"from 0, stop on a lane", 0.0f, 2.0f, 64},
    {"fractional phases", 2.7182817f, 60.3f, 64},
    {"block ends inside a group", 3.0f, 1000.0f, 27},
    {"block of 3", 3.0f, 1000.0f, 3},
    {"long segment", 5.5f, 100000.0f, 300},
    {"below 2^22", 4194304.0f - 9.5f, 16777215.0f, 64},
    {"at 2^22", 4194304.0f, 16777215.0f, 64},
    {"beyond 2^22", 4194305.0f, 16777215.0f, 64},
    {"near 2^23", 8388600.5f, 16777215.0f, 64},
};

// The scalar loop of one segment: a sample at every phase up to the stop.
template <typename Sample>
std::vector<float> scalar_samples(float& ph, float stop, unsigned n, Sample sample) {
    std::vector<float> out;
    while (out.size() < n && ph <= stop) {
        out.push_back(sample(ph));
        ph = ph + 1.0f;
    }
    return out;
}

template <typename Groups, typename Sample>
void expect_groups_as_scalar(Groups groups, Sample sample) {
    for (const segment_case& c : segment_cases) {
        SCOPED_TRACE(c.name);
        float scalar_ph = c.phase;
        const std::vector<float> expected = scalar_samples(scalar_ph, c.stop, c.n, sample);

        std::vector<float> out(c.n + 4, -7.0f);
        float ph = c.phase;
        const unsigned k = groups_start(ph, c.n) ? groups(ph, c.stop, out.data(), c.n) : 0;
        ASSERT_LE(k, expected.size());
        for (unsigned i = 0; i < k; ++i) {
            ASSERT_TRUE(same_bits(out[i], expected[i])) << "sample " << i;
        }
        // Writes stay in the room given; the phase after the groups is the
        // scalar loop's after as many samples.
        EXPECT_EQ(out[c.n], -7.0f) << "nothing written beyond the room";
        float chain = c.phase;
        for (unsigned i = 0; i < k; ++i) chain = chain + 1.0f;
        EXPECT_TRUE(same_bits(ph, chain));
        if (!simd_kernels) {
            EXPECT_EQ(k, 0u);
        } else if (k < expected.size()) {
            // Groups stop short of the segment's end only for want of room
            // or at 2^22.
            EXPECT_TRUE(c.n - k < 4 || !(ph < group_phase_max)) << k << " samples";
        } else {
            EXPECT_TRUE(ph > c.stop || c.n - k < 4 || !(ph < group_phase_max)) << k << " samples";
        }
        if (simd_kernels && c.phase < group_phase_max && c.n >= 4) {
            EXPECT_GE(k, 1u) << "a group from any phase below 2^22";
        }
    }
}

TEST(RenderKernels, CubicGroupsAreTheScalarSamples) {
    // Flat, steep, and wild cubics; a chord.
    const double cubics[][4] = {{0.0, 0.0, 0.0, 0.25},
                                {2.0 / 3.0, -11.0 / 6.0, 0.5, 1.0},
                                {1.3e-5, -4.1e-3, 0.27, -0.9},
                                {-3.7e-16, 2.2e-11, -1.1e-4, 1.999},
                                {0.0, 0.0, -0.0731, 0.5}};
    for (const auto& coef : cubics) {
        SCOPED_TRACE(coef[0]);
        expect_groups_as_scalar(
            [&](float& ph, float stop, float* out, unsigned n) {
                return cubic_groups(coef, ph, stop, out, n);
            },
            [&](float ph) { return static_cast<float>(cspline_interp(coef, ph)); });
    }
}

TEST(RenderKernels, LinearGroupsAreTheScalarSamples) {
    struct line {
        float a0, a1, d0;
    };
    // Rising, falling, flat; durations short, long and not whole; a segment
    // shorter than its phases (the extension beyond its end).
    const line lines[] = {{0.0f, 1.0f, 18.375f},
                          {0.9f, -0.7f, 3.0f},
                          {-0.25f, -0.25f, 147.0f},
                          {0.123456f, -0.98765f, 16777216.0f},
                          {1.0f, -1.0f, 0.3f}};
    for (const line& l : lines) {
        SCOPED_TRACE(l.d0);
        expect_groups_as_scalar(
            [&](float& ph, float stop, float* out, unsigned n) {
                return linear_groups(l.a0, l.a1, l.d0, ph, stop, out, n);
            },
            [&](float ph) { return (l.a1 - l.a0) * (ph / l.d0) + l.a0; });
    }
}

// ---------------------------------------------------------------------------
// Two coefficient windows

struct window {
    double x[4], y[4];
};

// Windows as the walk leaves them and far beyond: gaps from 1e-7 to 1e7
// samples, values in [-1, 1] and beyond, whole-number and fractional
// positions; with them the degenerate ones (a zero gap, infinite and NaN
// values), whose coefficients are infinite or NaN.
std::vector<window> windows_to_pair() {
    std::mt19937 gen(27);
    std::uniform_real_distribution<double> log_gap(std::log(1e-7), std::log(1e7));
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<window> out;
    for (int i = 0; i < 4000; ++i) {
        window w;
        const bool whole = i % 3 == 0;
        double gaps[3];
        for (double& g : gaps) {
            g = std::exp(log_gap(gen));
            if (whole) g = std::max(2.0, std::round(g));
        }
        // The renderer's window: x1 = 0, built from single-precision durations.
        const float d[3] = {static_cast<float>(gaps[0]), static_cast<float>(gaps[1]),
                            static_cast<float>(gaps[2])};
        w.x[0] = -static_cast<double>(d[0]);
        w.x[1] = w.x[0] + static_cast<double>(d[0]);
        w.x[2] = w.x[1] + static_cast<double>(d[1]);
        w.x[3] = w.x[2] + static_cast<double>(d[2]);
        const double scale = i % 7 == 0 ? 1.9 : (i % 11 == 0 ? 40.0 : 1.0);
        for (double& y : w.y) y = static_cast<float>(scale * value(gen));
        if (i % 13 == 0) w.y[1] = w.y[2] = (unit(gen) < 0.5 ? 1.0 : -1.0);
        out.push_back(w);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out.push_back({{-1, 0, 0, 3}, {0, 1, 0, 2}});
    out.push_back({{-1, 0, 2, 2}, {0, 1, 0, 2}});
    out.push_back({{-1, 0, 2, 3}, {0, inf, 0, 2}});
    out.push_back({{-1, 0, 2, 3}, {0, 1, nan, 2}});
    out.push_back({{-1e-300, 0, 1e-300, 3e-300}, {0, 1, -1, 1}});
    out.push_back({{-1, 0, 2, 3}, {0, 1.9999990463256836, -1.9999990463256836, 0}});
    return out;
}

TEST(SplinePair, EachLaneIsGetCsplineCoefs) {
    const std::vector<window> ws = windows_to_pair();
    int chords = 0;
    for (std::size_t i = 0; i < ws.size(); ++i) {
        // Every window in both lanes, beside windows of every kind.
        const window& a = ws[i];
        const window& b = ws[(i * 7 + 3) % ws.size()];
        double expect_a[4], expect_b[4], ca[4], cb[4];
        get_cspline_coefs(a.x, a.y, expect_a);
        get_cspline_coefs(b.x, b.y, expect_b);
        get_cspline_coefs_pair(a.x, a.y, ca, b.x, b.y, cb);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(same_bits(ca[k], expect_a[k])) << "window " << i << ", coef " << k;
            ASSERT_TRUE(same_bits(cb[k], expect_b[k])) << "window " << i << ", coef " << k;
        }
        if (expect_a[0] == 0.0 && expect_a[1] == 0.0 && expect_a[2] != 0.0) ++chords;
    }
    EXPECT_GT(chords, 100) << "the chords' lane is exercised";
}

// The windows of breakpoints b and q of a ring, which share three points.
struct point {
    float d, a;
    float get_duration() const { return d; }
    float get_amplitude() const { return a; }
};

struct ring5 {
    float d[4], a[5];  // p, b, q, r (and s, whose duration no window reads)
};

float nan_with(std::uint32_t payload) {
    const std::uint32_t b = 0x7fc00000u | payload;
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

TEST(SplinePair, AdjacentWindowsAreTwoBuildWindows) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<ring5> rings = {
        {{5, 5, 5, 5}, {0.1f, -0.4f, 0.9f, 0.2f, -1}},
        {{2, 16777216, 2, 16777216}, {1, -1, 1, -1, 1}},  // a step's range, both ends
        {{16777216, 2, 16777216, 2}, {0.3f, 0.2f, -0.7f, 0.5f, 0}},
        {{3, 1e-10f, 1e10f, 1}, {0, 0.5f, -0.5f, 0.25f, 1}},  // b + q rounds
        {{3, 1e10f, 1e-10f, 1}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{1, 1, 536870912, 7}, {0, 0.5f, -0.5f, 0.25f, 1}},            // 2^29: still exact
        {{1, 1.0000001f, 1073741824, 7}, {0, 0.5f, -0.5f, 0.25f, 1}},  // 2^30: rounds
        {{2, 3, 4, 1e30f}, {0, 0.5f, -0.5f, 0.25f, 1}},                // q + r rounds
        {{2, 0, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, -0.0f, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 4, 0, 5}, {0, 0.5f, 0.5f, 0.25f, 1}},
        {{tiny, tiny, tiny, tiny}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{tiny, 3, tiny, 3}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{big, big, big, big}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{3, big, 3, big}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{-2, 3, -4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{nan, 3, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, nan, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 3, nan, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 3, 4, nan}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{inf, 3, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, inf, 4, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 3, inf, 5}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 3, 4, inf}, {0, 0.5f, -0.5f, 0.25f, 1}},
        {{2, 3, 4, 5}, {inf, 0.5f, -inf, 0.25f, 1}},
        // NaNs of different payloads where both windows' shared slope is a
        // sum of two NaNs, whichever comes first.
        {{2, 3, 4, 5}, {0, 0.5f, nan_with(1), nan_with(2), 1}},
        {{2, 3, 4, 5}, {0.5f, nan_with(3), nan_with(4), nan_with(5), nan_with(6)}},
        {{2, 3, 4, 5}, {0, 0.5f, -0.5f, nan, 1}},
    };
    // Rings as a walk leaves them and far beyond: durations from 1e-7 to 1e7
    // samples, so that some sums of two round, values within [-1, 1] and
    // beyond.
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> log_gap(std::log(1e-7), std::log(1e7));
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < 4000; ++i) {
        ring5 r;
        for (float& d : r.d) {
            d = static_cast<float>(std::exp(log_gap(gen)));
            if (i % 3 == 0) d = std::max(2.0f, std::round(d));
        }
        const double scale = i % 7 == 0 ? 1.9 : (i % 11 == 0 ? 40.0 : 1.0);
        for (float& a : r.a) a = static_cast<float>(scale * value(gen));
        rings.push_back(r);
    }
    int exact = 0, rounded = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const ring5& r = rings[i];
        std::vector<point> ring;
        for (int k = 0; k < 5; ++k) ring.push_back({k < 4 ? r.d[k] : 1.0f, r.a[k]});
        const auto b = std::next(ring.cbegin());
        double x[4], y[4], expect_b[4], expect_q[4], coef_b[4], coef_q[4];
        build_window(b, x, y, expect_b);
        build_window(std::next(b), x, y, expect_q);
        build_window_pair(b, coef_b, coef_q);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(same_bits(coef_b[k], expect_b[k])) << "ring " << i << ", coef " << k;
            ASSERT_TRUE(same_bits(coef_q[k], expect_q[k])) << "ring " << i << ", coef " << k;
        }
        const double db = r.d[1], dq = r.d[2];
        ++((db + dq) - db == dq ? exact : rounded);
    }
    EXPECT_GT(exact, 1000) << "windows whose abscissae agree";
    EXPECT_GT(rounded, 100) << "windows whose abscissae differ";
}

// ---------------------------------------------------------------------------
// Two deviates

TEST(DeviatePair, EachLaneIsTheScalarDeviate) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::pair<double, double>> vs;  // v, s
    for (int i = 0; i < 20000; ++i) {
        double u, v, s;
        do {
            u = unit(gen);
            v = unit(gen);
            s = u * u + v * v;
        } while (s > 1.0 || s == 0.0);
        vs.push_back({v, s});
    }
    // s at the ends of its range; v of either zero.
    const double tiny = 2.168404344971009e-19;  // the smallest s two draws can give
    for (const auto& e : {std::pair{0.5, 1.0}, std::pair{-1.0, 1.0}, std::pair{0.0, 0.25},
                          std::pair{-0.0, 0.25}, std::pair{1e-10, tiny},
                          std::pair{-4.656612873077393e-10, tiny}, std::pair{0.999, 0.9999999}}) {
        vs.push_back(e);
    }
    const auto scalar = [](double v, double s) { return v * std::sqrt((std::log(s) * -2.0) / s); };
    for (std::size_t i = 0; i < vs.size(); ++i) {
        const auto [v1, s1] = vs[i];
        const auto [v2, s2] = vs[(i * 13 + 1) % vs.size()];
        double first, second;
        polar_deviate_pair(v1, s1, v2, s2, first, second);
        ASSERT_TRUE(same_bits(first, scalar(v1, s1))) << "pair " << i;
        ASSERT_TRUE(same_bits(second, scalar(v2, s2))) << "pair " << i;
    }
}

}  // namespace

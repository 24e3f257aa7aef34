// The streaming renderer (get_block) and the cycle snapshot (get_cycle).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference.h"
#include "splines.h"
#include "support.h"

namespace {

using test::expect_same;

struct point {
    float d, a;
};

// A ring that the walk leaves where it is: with both steps 0 every move
// gives each breakpoint back its own amplitude and its own duration, raised
// to the 2-sample floor if shorter.
void freeze(stoky_waveform& w, interpolation_t mode, const std::vector<point>& ring_points) {
    w.set_interpolation(mode);
    std::vector<float> d, a;
    for (const point& p : ring_points) {
        d.push_back(p.d);
        a.push_back(p.a);
    }
    ring::set_ring(w, d, a);
    w.set_step_width(0.0f);
    w.set_step_height(0.0f);
}

// Independent model of the stream from a frozen ring: the nodes as an array
// (pre-guards, the ring, post-guards), a move that hands the post-guards
// over and raises the other durations below 2 to 2, and every sample on the
// segment that contains its time.
std::vector<float> model_stream(interpolation_t mode, const std::vector<point>& p, unsigned n) {
    const std::size_t size = p.size(), pre = mode == CUBIC ? 1 : 0, post = mode == CUBIC ? 2 : 1;
    std::vector<point> nodes;
    if (pre) nodes.push_back(p[size - 1]);
    nodes.insert(nodes.end(), p.begin(), p.end());
    for (std::size_t j = 0; j < post; ++j) nodes.push_back(p[j % size]);
    const auto move = [&] {
        if (pre) nodes[0] = nodes[size];
        for (std::size_t j = 0; j < post; ++j) nodes[pre + j] = nodes[pre + size + j];
        for (std::size_t k = pre + post; k < nodes.size(); ++k) {
            if (!(nodes[k].d > 2.0f)) nodes[k].d = 2.0f;
        }
    };

    std::vector<float> out;
    std::size_t i = pre;
    float phase = 0.0f;
    while (out.size() < n) {
        for (;;) {
            const float d = nodes[i].d;
            if (mode == LINEAR) {
                if (!(phase > d)) break;
                phase = phase - d;
            } else {
                if (!(static_cast<double>(phase) > static_cast<double>(d))) break;
                phase = static_cast<float>(static_cast<double>(phase) - static_cast<double>(d));
            }
            if (++i == pre + size) {
                move();
                i = pre;
            }
        }
        if (mode == LINEAR) {
            const float a0 = nodes[i].a, d0 = nodes[i].d, a1 = nodes[i + 1].a;
            out.push_back((a1 - a0) * (phase / d0) + a0);
        } else {
            double x[4], y[4], c[4];
            x[0] = -static_cast<double>(nodes[i - 1].d);
            x[1] = x[0] + static_cast<double>(nodes[i - 1].d);
            x[2] = x[1] + static_cast<double>(nodes[i].d);
            x[3] = x[2] + static_cast<double>(nodes[i + 1].d);
            for (int k = 0; k < 4; ++k) y[k] = nodes[i - 1 + k].a;
            ref::cspline_coefs(x, y, c);
            out.push_back(
                static_cast<float>(((c[0] * phase + c[1]) * phase + c[2]) * phase + c[3]));
        }
        phase = phase + 1.0f;
    }
    return out;
}

std::vector<float> render(stoky_waveform& w, unsigned n, unsigned block) {
    std::vector<float> out(n);
    for (unsigned i = 0; i < n; i += block) w.get_block(out.data() + i, std::min(block, n - i));
    return out;
}

const std::vector<point> uneven{{4, 0.0f}, {6, 0.8f}, {5, -0.5f}, {3, 0.25f}, {2.5f, -1.0f}};

// Segments shorter than a sample, and shorter than the phase carried into
// them, between longer ones.
const std::vector<point> splintered{{3, 0.0f},     {0.25f, 1.0f}, {0.1f, -1.0f}, {0.3f, 0.5f},
                                    {2.5f, -0.5f}, {0.5f, 0.9f},  {1.5f, -0.9f}, {4, 0.25f}};

// Many segments of 0.147 samples each, amplitudes anywhere in [-1, 1].
std::vector<point> dust(std::size_t count) {
    std::vector<point> p;
    for (std::size_t i = 0; i < count; ++i) {
        p.push_back({0.147f, static_cast<float>(std::sin(static_cast<double>(i) * 0.7))});
    }
    return p;
}

// Two-sample segments beside long ones, amplitudes at both ends of the
// range: the Hermite slopes at the short segments are steep, and several
// long segments would take the cubic far beyond the amplitudes.
const std::vector<point> wild{{2, 1.0f},     {3000, -1.0f}, {2, 1.0f},     {5, -1.0f},
                              {4000, 1.0f},  {2.5f, -1.0f}, {0.3f, 1.0f},  {2, -0.9f},
                              {1500, 0.95f}, {2, -1.0f},    {6.75f, 0.5f}, {2, 1.0f}};

// Segments of 1e-7 samples beside longer ones, lost in their sums, across
// steps of about 1e-7 in amplitude: the cubics after them start on slopes
// near 1, which those lost digits change.
const std::vector<point> absorbed{{1000, 0.5f}, {1e-7f, 0.25f},  {3, 0.2500001f},
                                  {2, -0.25f},  {1e-7f, -0.25f}, {5, -0.2499999f}};

// How many segments of the ring (guards as the renderer reads them) have a
// Hermite cubic beyond [-2, 2], and so play their chord.
int chords(const stoky_waveform& w) {
    const auto all = ring::all(w);
    if (ring::interpolation(w) != CUBIC) return 0;
    int n = 0;
    for (std::size_t i = 1; i + 2 < all.size(); ++i) {
        double x[4], y[4], c[4];
        x[0] = -static_cast<double>(all[i - 1].get_duration());
        x[1] = 0.0;
        x[2] = all[i].get_duration();
        x[3] = x[2] + static_cast<double>(all[i + 1].get_duration());
        for (int k = 0; k < 4; ++k) y[k] = all[i - 1 + k].get_amplitude();
        ref::hermite_coefs(x, y, c);
        if (!ref::within_bound(c, x[2])) ++n;
    }
    return n;
}

void expect_within_bound(const std::vector<float>& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_LE(std::fabs(out[i]), 2.0f) << "sample " << i;
    }
}

class Render : public test::fixture {};

}  // namespace

TEST_F(Render, FrozenRingMatchesTheModelInBothModes) {
    struct Ring {
        const char* name;
        std::vector<point> points;
        unsigned samples;
    };
    const Ring rings[] = {{"uneven", uneven, 2400},
                          {"splintered", splintered, 2400},
                          {"dust", dust(1000), 2400},
                          {"wild", wild, 40000},  // some three cycles
                          {"absorbed", absorbed, 3000}};
    for (const Ring& r : rings) {
        for (const interpolation_t mode : {LINEAR, CUBIC}) {
            SCOPED_TRACE(testing::Message() << r.name << ", mode " << mode);
            stoky_waveform w;
            freeze(w, mode, r.points);
            if (mode == CUBIC && r.name == std::string("wild")) {
                EXPECT_GE(chords(w), 4);
            }
            expect_same(render(w, r.samples, 64), model_stream(mode, r.points, r.samples));
        }
    }
}

TEST_F(Render, VectorAndScalarPathsRenderAlike) {
    // The same rings rendered with the vector paths (four samples at a time,
    // two windows at once) and with the scalar loops alone: walks with short
    // segments and long ones, every block size, and frozen rings whose
    // phases start on both sides of the ends of the range where four
    // samples go at once (2 and 2^22).
    struct Case {
        const char* name;
        float wavelength;
        int breakpoints;
        float h_step, v_step;
        std::vector<point> frozen;  // instead of a walk, from `phase`
        float phase;
        unsigned samples;
    };
    const float top = 4194304.0f;  // 2^22
    const std::vector<point> vast{{4194400.0f, 0.5f}, {3.0f, -0.9f}, {4194500.5f, -0.25f}};
    const std::vector<point> vaster{{8388700.0f, 0.5f}, {3.0f, -0.9f}, {8388800.5f, -0.25f}};
    const Case cases[] = {
        {"defaults", 147.0f, 8, 0.1f, 0.1f, {}, 0.0f, 20000},
        {"freq 3000", 14.7f, 8, 0.1f, 0.1f, {}, 0.0f, 20000},
        {"18-sample segments", 147.0f, 8, 0.0f, 0.0f, {}, 0.0f, 5000},
        {"long segments", 40000.0f, 3, 0.1f, 0.3f, {}, 0.0f, 60000},
        {"h_step 10, v_step 1", 147.0f, 8, 10.0f, 1.0f, {}, 0.0f, 40000},
        {"1000 breakpoints", 147.0f, 1000, 0.1f, 0.1f, {}, 0.0f, 20000},
        {"below 2", 0.0f, 0, 0.0f, 0.0f, uneven, std::nextafter(2.0f, 0.0f), 3000},
        {"on 2", 0.0f, 0, 0.0f, 0.0f, uneven, 2.0f, 3000},
        {"dust", 0.0f, 0, 0.0f, 0.0f, dust(300), 0.0f, 3000},
        {"wild", 0.0f, 0, 0.0f, 0.0f, wild, 1.5f, 20000},
        {"well below 2^22", 0.0f, 0, 0.0f, 0.0f, vast, top - 1000.5f, 2000},
        {"just below 2^22", 0.0f, 0, 0.0f, 0.0f, vast, top - 2.5f, 300},
        {"on 2^22", 0.0f, 0, 0.0f, 0.0f, vast, top, 300},
        {"beyond 2^22", 0.0f, 0, 0.0f, 0.0f, vast, top + 7.0f, 300},
        {"at the end of a vast segment", 0.0f, 0, 0.0f, 0.0f, vast, 4194390.0f, 300},
        {"near 2^23", 0.0f, 0, 0.0f, 0.0f, vaster, 8388590.5f, 100},
    };
    for (const Case& c : cases) {
        for (const interpolation_t mode : {CUBIC, LINEAR}) {
            for (const unsigned block : {64u, 1u, 7u, 300u}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", mode " << mode << ", blocks of " << block);
                std::vector<float> outputs[2];
                std::vector<breakpoint> rings[2];
                int next_draw[2];
                for (const bool vector : {true, false}) {
                    test::fresh_process();
                    stoky_waveform w;
                    ring::set_vector_paths(w, vector);
                    if (c.frozen.empty()) {
                        w.set_interpolation(mode);
                        w.set_num_breakpoints(c.breakpoints);
                        w.set_avg_wavelength(c.wavelength);
                        w.set_step_width(c.h_step);
                        w.set_step_height(c.v_step);
                    } else {
                        freeze(w, mode, c.frozen);
                        ring::phase(w) = c.phase;
                    }
                    outputs[vector] = render(w, c.samples, block);
                    rings[vector] = ring::all(w);
                    next_draw[vector] = rand();
                }
                ASSERT_NO_FATAL_FAILURE(test::expect_same(outputs[1], outputs[0]));
                test::expect_same(rings[1], rings[0]);
                EXPECT_EQ(next_draw[1], next_draw[0]);
            }
        }
    }
}

TEST_F(Render, WholeDurationsGiveOneExtraSampleOnlyInTheFirstSegment) {
    stoky_waveform w;
    freeze(w, LINEAR, {{4, 0.0f}, {6, 1.0f}, {5, 0.5f}});
    std::vector<float> out(1);
    const auto draws_after = [&](int samples) {
        for (int i = 0; i < samples; ++i) w.get_block(out.data(), 1);
        return test::library_calls();
    };
    const long at_start = test::library_calls();
    EXPECT_EQ(draws_after(5), at_start);
    EXPECT_EQ(out[0], 1.0f) << "the first segment ends on the next amplitude";
    EXPECT_EQ(draws_after(10), at_start) << "16 samples in the first cycle";
    const long after_first = draws_after(1);
    EXPECT_GT(after_first, at_start) << "the 16th sample ends the first cycle";
    EXPECT_EQ(draws_after(14), after_first);
    EXPECT_GT(draws_after(1), after_first) << "every later cycle has 15 samples";
}

TEST_F(Render, EmptyBlockChangesNothing) {
    stoky_waveform w;
    const auto before = ring::all(w);
    const float phase = ring::phase(w);
    const long draws = test::library_calls();
    EXPECT_EQ(w.get_block(nullptr, 0), 0u);
    EXPECT_EQ(ring::phase(w), phase);
    EXPECT_EQ(ring::current_index(w), 0);
    EXPECT_EQ(test::library_calls(), draws);
    EXPECT_EQ(ring::all(w).size(), before.size());
}

TEST_F(Render, BlockSizeDoesNotChangeTheStream) {
    struct Setup {
        const char* name;
        interpolation_t mode;
        int breakpoints;
        float wavelength;
    };
    // Short cycles are shorter than most blocks; short segments are shorter
    // than a sample until the walk raises them to 2.
    const Setup setups[] = {
        {"cubic defaults", CUBIC, 8, 147},          {"linear defaults", LINEAR, 8, 147},
        {"cubic short cycles", CUBIC, 1, 3},        {"linear short cycles", LINEAR, 2, 3},
        {"cubic short segments", CUBIC, 1000, 147}, {"linear short segments", LINEAR, 1000, 147}};
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.name);
        const auto stream = [&](unsigned block) {
            test::fresh_process();
            stoky_waveform w;
            w.set_interpolation(s.mode);
            w.set_num_breakpoints(s.breakpoints);
            w.set_avg_wavelength(s.wavelength);
            return render(w, 3000, block);
        };
        const auto whole = stream(3000);
        for (const unsigned block : {1u, 2u, 4u, 7u, 16u, 64u, 300u}) {
            SCOPED_TRACE(block);
            expect_same(stream(block), whole);
        }
    }
}

TEST_F(Render, LinearWrapJoinsWithoutAJump) {
    // At every wrap the first breakpoint takes the amplitude the last segment
    // ran toward, so the first sample of a cycle lies on the line the last
    // segment was heading along.
    stoky_waveform w;
    w.set_interpolation(LINEAR);
    w.set_step_height(0.5f);
    std::vector<float> one(1);
    int wraps = 0;
    for (int i = 0; i < 5000 && wraps < 20; ++i) {
        const bool last = std::next(ring::current(w)) == ring::end(w);
        const float target = ring::end(w)->get_amplitude();
        w.get_block(one.data(), 1);
        if (last && ring::current_index(w) == 0) {
            ++wraps;
            EXPECT_EQ(ring::first(w)->get_amplitude(), target);
        }
    }
    EXPECT_EQ(wraps, 20);
}

TEST_F(Render, CubicWrapSharesThreeWindowPoints) {
    // The last window of a cycle and the first of the next share three
    // points, so value and slope agree where they meet.
    stoky_waveform w;
    std::vector<float> one(1);
    int wraps = 0;
    for (int i = 0; i < 5000 && wraps < 20; ++i) {
        const bool last = std::next(ring::current(w)) == ring::end(w);
        const breakpoint played = *ring::current(w);
        const breakpoint g0 = *ring::end(w);
        const breakpoint g1 = *std::next(ring::end(w));
        w.get_block(one.data(), 1);
        if (last && ring::current_index(w) == 0) {
            ++wraps;
            const auto all = ring::all(w);
            for (const auto& [now, then] :
                 {std::pair{all[0], played}, std::pair{all[1], g0}, std::pair{all[2], g1}}) {
                EXPECT_EQ(now.get_duration(), then.get_duration());
                EXPECT_EQ(now.get_amplitude(), then.get_amplitude());
            }
        }
    }
    EXPECT_EQ(wraps, 20);
}

TEST_F(Render, EverySampleLiesOnTheSegmentOfItsTime) {
    // Time 5 lies 0.75 into the third segment, past the 0.25-sample second.
    stoky_waveform w;
    freeze(w, LINEAR, {{4, 0.0f}, {0.25f, 1.0f}, {4, -1.0f}});
    const auto out = render(w, 7, 7);
    const auto third = [](float t) { return (0.0f - -1.0f) * (t / 4.0f) + -1.0f; };
    expect_same(out, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, third(0.75f), third(1.75f)});

    // A split leaves phase beyond the halved duration: the next block starts
    // on the segment that holds that time.
    for (const interpolation_t mode : {LINEAR, CUBIC}) {
        SCOPED_TRACE(mode);
        stoky_waveform v;
        freeze(v, mode, {{10, 0.0f}, {10, 1.0f}});
        ring::phase(v) = 8.0f;
        v.set_num_breakpoints(3);  // splits the first: 5, 5, 10
        const auto next = render(v, 2, 2);
        EXPECT_EQ(ring::current_index(v), 1);
        EXPECT_EQ(ring::phase(v), 5.0f);
        if (mode == LINEAR) {
            const float mid = (0.0f + 1.0f) * 0.5f;
            expect_same(next,
                        {(1.0f - mid) * (3.0f / 5.0f) + mid, (1.0f - mid) * (4.0f / 5.0f) + mid});
        }
    }
}

TEST_F(Render, ShortSegmentsStayWithinTheirEnds) {
    // "breakpoints 1000" and 100000 at 147 samples a cycle: a linear segment
    // never leaves the range of its two amplitudes, and the cubic keeps
    // within its bound.
    for (const int breakpoints : {1000, 100000}) {
        for (const interpolation_t mode : {LINEAR, CUBIC}) {
            SCOPED_TRACE(testing::Message() << breakpoints << " breakpoints, mode " << mode);
            test::fresh_process();
            stoky_waveform w;
            w.set_interpolation(mode);
            std::vector<float> out(64);
            for (int b = 0; b < 10; ++b) w.get_block(out.data(), 64);
            w.set_num_breakpoints(breakpoints);
            float peak = 0.0f;
            for (int b = 0; b < 200; ++b) {
                w.get_block(out.data(), 64);
                for (const float s : out) peak = std::max(peak, std::fabs(s));
            }
            EXPECT_LE(peak, mode == LINEAR ? 1.0f : 2.0f);
        }
    }
}

TEST_F(Render, WildWalksKeepWithinTheBound) {
    // "h_step 10" once took the raw output to -8722 within seconds: the
    // durations swing to the floor of 2 samples and to thousands, and the
    // cubic across a long segment beside a short one runs far out. Four
    // seconds of each walk, every sample within [-2, 2], and for the wild
    // duration walks segments that needed their chord among those played.
    struct Walk {
        const char* name;
        float h_step, v_step;
        int breakpoints;
    };
    const Walk walks[] = {{"h_step 10", 10.0f, 0.1f, 8},
                          {"h_step 5", 5.0f, 0.1f, 8},
                          {"v_step 5", 0.1f, 5.0f, 8},
                          {"h_step 3, v_step 1", 3.0f, 1.0f, 8},
                          {"h_step 10, v_step 1, breakpoints 20", 10.0f, 1.0f, 20}};
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        test::fresh_process();
        stoky_waveform w;
        w.set_num_breakpoints(walk.breakpoints);
        w.set_step_width(walk.h_step);
        w.set_step_height(walk.v_step);
        std::vector<float> out(64);
        int needed = 0;
        for (int b = 0; b < 4 * 44100 / 64; ++b) {
            needed += chords(w);
            w.get_block(out.data(), 64);
            ASSERT_NO_FATAL_FAILURE(expect_within_bound(out));
        }
        if (walk.h_step > 1.0f) {
            EXPECT_GT(needed, 0);
        }
    }
}

TEST_F(Render, AudioPathAllocatesNothing) {
    for (const interpolation_t mode : {LINEAR, CUBIC}) {
        for (const int breakpoints : {8, 1, 1000}) {
            stoky_waveform w;
            w.set_interpolation(mode);
            w.set_num_breakpoints(breakpoints);
            w.set_avg_wavelength(breakpoints == 1 ? 2.0f : 147.0f);
            std::vector<float> out(64);
            test::allocation_counter counter;
            for (int block = 0; block < 500; ++block) w.get_block(out.data(), 64);
            w.move_breakpoints();
            EXPECT_EQ(counter.count(), 0) << mode << ", " << breakpoints << " breakpoints";
        }
    }
}

// ---------------------------------------------------------------------------
// Snapshot

TEST_F(Render, SnapshotLengths) {
    struct Case {
        interpolation_t mode;
        std::vector<float> durations;
        unsigned expected;
    };
    const float e = 147.0f / 8;
    const std::vector<Case> cases{
        {LINEAR, std::vector<float>(8, 18.0f), 144},
        {CUBIC, std::vector<float>(8, 18.0f), 145},
        {LINEAR, std::vector<float>(8, e), 147},
        {CUBIC, std::vector<float>(8, e), 148},
        {LINEAR, {20.5f}, 21},
        {CUBIC, {20.5f}, 21},
        // 2.5 takes times 0, 1, 2; the 0.25 segment starts past its own end
        // and yields nothing; the last takes 0.25, 1.25, 2.25.
        {LINEAR, {2.5f, 0.25f, 3.0f}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << ", " << c.durations.size() << " breakpoints");
        stoky_waveform w;
        w.set_interpolation(c.mode);
        ring::set_ring(w, c.durations, std::vector<float>(c.durations.size(), 0.5f));
        std::vector<float> out(400, 7.0f);
        EXPECT_EQ(w.get_cycle(out.data(), 400), c.expected);
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[c.expected], 7.0f) << "nothing written past the count";
    }
}

TEST_F(Render, SnapshotLinearValues) {
    stoky_waveform w;
    w.set_interpolation(LINEAR);
    ring::set_ring(w, {2.5f, 0.25f, 3.0f}, {0.2f, -0.6f, 0.9f});
    std::vector<float> out(6);
    ASSERT_EQ(w.get_cycle(out.data(), 6), 6u);
    const auto value = [](float t, float a0, float a1, float d) {
        const float s = (a1 - a0) / d;
        return static_cast<float>(static_cast<double>(t) * s + a0);
    };
    // The post-guard holds the first breakpoint's amplitude.
    expect_same(out, {value(0, 0.2f, -0.6f, 2.5f), value(1, 0.2f, -0.6f, 2.5f),
                      value(2, 0.2f, -0.6f, 2.5f), value(0.25f, 0.9f, 0.2f, 3.0f),
                      value(1.25f, 0.9f, 0.2f, 3.0f), value(2.25f, 0.9f, 0.2f, 3.0f)});
}

TEST_F(Render, SnapshotCubicBuildsEveryWindowAfresh) {
    // Each segment's window is built around its breakpoint, as the stream
    // builds it; a segment that the time has already passed yields no
    // sample. Beside a segment of 1000 samples one of 1e-7 is lost in their
    // sum, so a window slid on from the last (x2 = x3 - x2) would differ.
    const std::pair<std::vector<point>, unsigned> rings[] = {
        {uneven, 21},      // floor(20.5) + 1
        {splintered, 13},  // floor(12.15) + 1
        {absorbed, 1011},
    };
    for (const auto& [points, length] : rings) {
        SCOPED_TRACE(length);
        stoky_waveform w;
        freeze(w, CUBIC, points);
        std::vector<float> snap(2000);
        const unsigned m = w.get_cycle(snap.data(), 2000);
        ASSERT_EQ(m, length);
        std::vector<float> expected;
        const std::size_t n = points.size();
        double t0 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            double x[4], y[4], c[4];
            const point p = points[(i + n - 1) % n], b = points[i], q = points[(i + 1) % n],
                        r = points[(i + 2) % n];
            x[0] = -static_cast<double>(p.d);
            x[1] = x[0] + p.d;
            x[2] = x[1] + b.d;
            x[3] = x[2] + q.d;
            y[0] = p.a, y[1] = b.a, y[2] = q.a, y[3] = r.a;
            get_cspline_coefs(x, y, c);
            double t = t0;
            for (; t <= x[2]; t += 1.0)
                expected.push_back(static_cast<float>(cspline_interp(c, t)));
            t0 = t - x[2];
        }
        expect_same({snap.begin(), snap.begin() + m}, expected);
    }
}

TEST_F(Render, SnapshotIsTheCycleHeard) {
    // The rings of wild walks, their durations put on quarters of a sample
    // (at most 3000) so that the stream's single-precision phase and the
    // snapshot's double time meet the same times: a cycle played from its
    // start at phase 0 is the snapshot, sample for sample, chords included.
    const std::pair<float, float> walks[] = {
        {10.0f, 0.1f}, {3.0f, 1.0f}, {10.0f, 5.0f}, {0.5f, 5.0f}};
    int played_chords = 0;
    for (const auto& [h_step, v_step] : walks) {
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(testing::Message()
                         << "h_step " << h_step << ", v_step " << v_step << ", trial " << trial);
            test::fresh_process();
            stoky_waveform walk;
            walk.set_num_breakpoints(trial % 2 ? 8 : 20);
            walk.set_step_width(h_step);
            walk.set_step_height(v_step);
            render(walk, 4000 + 3000 * trial, 64);
            std::vector<point> points;
            for (const breakpoint& b : ring::real(walk)) {
                const float d = std::round(b.get_duration() * 4.0f) / 4.0f;
                points.push_back({std::min(std::max(d, 0.25f), 3000.0f), b.get_amplitude()});
            }
            stoky_waveform w;
            freeze(w, CUBIC, points);
            played_chords += chords(w);
            std::vector<float> snap(points.size() * 3000 + 2);
            const unsigned m = w.get_cycle(snap.data(), static_cast<unsigned>(snap.size()));
            snap.resize(m);
            expect_same(render(w, m, 64), snap);
        }
    }
    EXPECT_GT(played_chords, 10);
}

TEST_F(Render, SnapshotIsReadOnlyAndTruncates) {
    for (const interpolation_t mode : {LINEAR, CUBIC}) {
        SCOPED_TRACE(mode);
        const auto stream = [&](bool with_snapshots) {
            test::fresh_process();
            stoky_waveform w;
            w.set_interpolation(mode);
            std::vector<float> out(1000), a(300), b(300), small(17);
            for (int i = 0; i < 1000; i += 50) {
                w.get_block(out.data() + i, 50);
                if (!with_snapshots) continue;
                const auto nodes = ring::all(w);
                const long draws = test::library_calls();
                const unsigned m = w.get_cycle(a.data(), 300);
                EXPECT_EQ(w.get_cycle(b.data(), 300), m);
                EXPECT_EQ(a, b);
                EXPECT_GE(m, static_cast<unsigned>(w.get_wavelength()));
                EXPECT_EQ(w.get_cycle(small.data(), 17), 17u);
                EXPECT_TRUE(std::equal(small.begin(), small.end(), a.begin()));
                EXPECT_EQ(w.get_cycle(small.data(), 0), 0u);
                EXPECT_EQ(test::library_calls(), draws);
                EXPECT_EQ(ring::all(w).size(), nodes.size());
            }
            return out;
        };
        expect_same(stream(true), stream(false));
    }
}

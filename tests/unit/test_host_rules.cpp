// The host's number rules: the count of "breakpoints", the wavelength of
// "freq", and what "redraw" draws of a cycle.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "message_rules.h"
#include "stoky_waveform.h"
#include "support.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float not_a_number = std::nanf("");
// The floats on either side of 2^31.
const float below_2_31 = std::nextafter(2147483648.0f, 0.0f);  // 2147483520
const float above_2_31 = std::nextafter(2147483648.0f, inf);

class HostRules : public test::fixture {};

}  // namespace

TEST_F(HostRules, CountTruncatesTowardZeroAndSaturates) {
    struct Case {
        float n;
        int count;
    };
    const Case cases[] = {
        {8.0f, 8},
        {8.9f, 8},
        {-8.9f, -8},
        {0.5f, 0},
        {-0.5f, 0},
        {below_2_31, 2147483520},
        {2147483648.0f, INT_MAX},
        {above_2_31, INT_MAX},
        {inf, INT_MAX},
        {-2147483648.0f, INT_MIN},
        {-above_2_31, INT_MIN},
        {-inf, INT_MIN},
        {not_a_number, INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_count(c.n), c.count) << c.n;
}

TEST_F(HostRules, OnlyFinitePositiveWavelengthsAreTaken) {
    for (const float w : {147.0f, 1e-45f, 3e38f}) EXPECT_TRUE(valid_wavelength(w)) << w;
    for (const float w : {0.0f, -0.0f, -5.0f, inf, -inf, not_a_number}) {
        EXPECT_FALSE(valid_wavelength(w)) << w;
    }
}

TEST_F(HostRules, WholeSamplesOfACycle) {
    struct Case {
        float w;
        int samples;
    };
    const Case cases[] = {
        {147.9f, 147},      {1.0f, 1},  {0.999f, 0},
        {0.0f, 0},          {-3.0f, 0}, {below_2_31, 2147483520},
        {2147483648.0f, 0}, {inf, 0},   {not_a_number, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(whole_samples(c.w), c.samples) << c.w;
}

TEST_F(HostRules, DrawingCutsTheSnapshotToTheWholeCycleThenClears) {
    // A frozen linear ring 4.5 + 6 = 10.5 samples long: the snapshot holds 11
    // samples, the drawing the first 10 of them.
    stoky_waveform w;
    w.set_interpolation(LINEAR);
    ring::set_ring(w, {4.5f, 6.0f}, {0.5f, -0.5f});
    std::vector<float> snapshot(32);
    ASSERT_EQ(w.get_cycle(snapshot.data(), 32), 11u);

    for (const unsigned frames : {0u, 1u, 10u, 11u, 32u}) {
        SCOPED_TRACE(frames);
        std::vector<float> drawn(frames, 7.0f);
        draw_cycle(w, drawn.data(), frames);
        for (unsigned i = 0; i < frames; ++i) {
            EXPECT_PRED2(test::same_bits, drawn[i], i < 10 ? snapshot[i] : 0.0f) << i;
        }
    }

    // A cycle of no whole sample draws nothing but zeros.
    w.set_avg_wavelength(0.5f);
    ring::set_ring(w, {0.25f, 0.25f}, {0.5f, -0.5f});
    std::vector<float> drawn(4, 7.0f);
    draw_cycle(w, drawn.data(), 4);
    EXPECT_EQ(drawn, std::vector<float>(4, 0.0f));
}

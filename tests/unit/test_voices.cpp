// The voices of one object against as many separate engines: built in
// order, voice 0 first, and rendered in that order every block, they draw
// what the separate engines draw from the shared stream, so voice k plays
// what the k-th engine plays, bit for bit; seeded, voice k plays what an
// engine of its own seed plays alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stoky_voices.h"
#include "support.h"

namespace {

class Voices : public test::fixture {};

// A change made to a few voices, or to all (voice -1), before a block.
struct change {
    int block;
    int voice;
    std::function<void(stoky_waveform&)> apply;
};

const std::vector<change>& changes() {
    static const std::vector<change> all = {
        {2, -1, [](stoky_waveform& w) { w.set_step_width(0.4f); }},
        {3, 0, [](stoky_waveform& w) { w.set_avg_wavelength(60.0f); }},
        {3, 1, [](stoky_waveform& w) { w.set_avg_wavelength(90.0f); }},
        {5, 1, [](stoky_waveform& w) { w.set_num_breakpoints(3); }},
        {7, -1, [](stoky_waveform& w) { w.set_interpolation(LINEAR); }},
        {8, 2, [](stoky_waveform& w) { w.set_waveshape(SQUARE); }},
        {10, 0, [](stoky_waveform& w) { w.set_step_height(0.6f); }},
        {12, -1, [](stoky_waveform& w) { w.reset(); }},
        {13, 3, [](stoky_waveform& w) { w.set_num_breakpoints(20); }},
        {15, -1, [](stoky_waveform& w) { w.set_interpolation(CUBIC); }},
    };
    return all;
}

// Runs `blocks` blocks of `n` samples: first the voices, then, from the
// same fresh stream, `count` separate engines; returns both, voice by voice.
void render_both(unsigned count, float wavelength, int breakpoints, unsigned n, int blocks,
                 std::vector<std::vector<float>>& voices_out,
                 std::vector<std::vector<float>>& engines_out) {
    voices_out.assign(count, {});
    engines_out.assign(count, {});
    std::vector<float> block(static_cast<std::size_t>(count) * n);

    test::fresh_process();
    stoky_voices voices(count, wavelength, breakpoints);
    for (int b = 0; b < blocks; ++b) {
        for (const change& c : changes()) {
            if (c.block != b) continue;
            if (c.voice < 0) {
                voices.for_each(voices.all(), [&](stoky_waveform& w, unsigned) { c.apply(w); });
            } else if (static_cast<unsigned>(c.voice) < count) {
                const unsigned k = static_cast<unsigned>(c.voice);
                voices.for_each({k, k + 1}, [&](stoky_waveform& w, unsigned) { c.apply(w); });
            }
        }
        voices.get_blocks(block.data(), n);
        for (unsigned k = 0; k < count; ++k) {
            voices_out[k].insert(voices_out[k].end(), block.begin() + k * n,
                                 block.begin() + (k + 1) * n);
        }
    }

    test::fresh_process();
    std::vector<std::unique_ptr<stoky_waveform>> engines;
    for (unsigned k = 0; k < count; ++k) {
        engines.push_back(std::make_unique<stoky_waveform>(wavelength, breakpoints));
    }
    std::vector<float> one(n);
    for (int b = 0; b < blocks; ++b) {
        for (const change& c : changes()) {
            if (c.block != b) continue;
            for (unsigned k = 0; k < count; ++k) {
                if (c.voice < 0 || static_cast<unsigned>(c.voice) == k) c.apply(*engines[k]);
            }
        }
        for (unsigned k = 0; k < count; ++k) {
            engines[k]->get_block(one.data(), n);
            engines_out[k].insert(engines_out[k].end(), one.begin(), one.end());
        }
    }
}

}  // namespace

TEST_F(Voices, EachVoiceIsItsEngineBuiltAndRenderedInOrder) {
    struct Case {
        unsigned voices;
        float wavelength;
        int breakpoints;
        unsigned block;
    };
    // Short cycles end several times a block; 1-sample blocks let every
    // voice draw between two samples of the next.
    const Case cases[] = {
        {1, 147.0f, 8, 64}, {2, 147.0f, 8, 64},  {4, 40.0f, 5, 64},
        {16, 30.0f, 3, 1},  {16, 147.0f, 8, 37}, {stoky_voices::max_voices, 100.0f, 6, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("voices " + std::to_string(c.voices) + ", block " + std::to_string(c.block));
        std::vector<std::vector<float>> voices, engines;
        render_both(c.voices, c.wavelength, c.breakpoints, c.block, 20, voices, engines);
        for (unsigned k = 0; k < c.voices; ++k) {
            SCOPED_TRACE("voice " + std::to_string(k));
            ASSERT_NO_FATAL_FAILURE(test::expect_same(voices[k], engines[k]));
        }
        if (c.voices > 1) {
            EXPECT_NE(voices[0], voices[1]) << "the voices are copies";
        }
    }
}

TEST_F(Voices, SeededVoicesAreTheirSeedsAlone) {
    // Voice k of a seeded object draws from seed + k (modulo 2^32: the
    // second case runs over), whatever the other voices draw.
    for (const unsigned seed : {11u, 4294967294u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        walk_choice walk;
        walk.duration_distribution = CAUCHY;
        walk.amplitude_distribution = UNIFORM;
        walk.seeded = true;
        walk.seed = seed;
        constexpr unsigned count = 4, n = 64;
        stoky_voices voices(count, 60.0f, 5, walk);
        std::vector<std::vector<float>> played(count);
        std::vector<float> block(count * n);
        for (int b = 0; b < 20; ++b) {
            for (const change& c : changes()) {
                if (c.block != b) continue;
                const stoky_voices::range r =
                    c.voice < 0 ? voices.all()
                                : stoky_voices::range{static_cast<unsigned>(c.voice),
                                                      static_cast<unsigned>(c.voice) + 1};
                voices.for_each(r, [&](stoky_waveform& w, unsigned) { c.apply(w); });
            }
            voices.get_blocks(block.data(), n);
            for (unsigned k = 0; k < count; ++k) {
                played[k].insert(played[k].end(), block.begin() + k * n,
                                 block.begin() + (k + 1) * n);
            }
        }
        for (unsigned k = 0; k < count; ++k) {
            SCOPED_TRACE("voice " + std::to_string(k));
            walk_choice own = walk;
            own.seed = seed + k;
            stoky_waveform alone(60.0f, 5, own);
            std::vector<float> heard, one(n);
            for (int b = 0; b < 20; ++b) {
                for (const change& c : changes()) {
                    if (c.block == b && (c.voice < 0 || static_cast<unsigned>(c.voice) == k)) {
                        c.apply(alone);
                    }
                }
                alone.get_block(one.data(), n);
                heard.insert(heard.end(), one.begin(), one.end());
            }
            ASSERT_NO_FATAL_FAILURE(test::expect_same(played[k], heard));
        }
    }
}

TEST_F(Voices, RenderingAllocatesNothing) {
    stoky_voices voices(stoky_voices::max_voices, 20.0f, 4);
    std::vector<float> block(stoky_voices::max_voices * 64);
    voices.get_blocks(block.data(), 64);
    const test::allocation_counter counter;
    for (int b = 0; b < 50; ++b) voices.get_blocks(block.data(), 64);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_TRUE(test::console().empty());
}

TEST_F(Voices, WhatTheVoicesSayAlikeIsSaidOnce) {
    stoky_voices voices(4, 147.0f, 8);
    voices.for_each(voices.all(), [](stoky_waveform& w, unsigned) { w.set_interpolation(SINC); });
    voices.for_each(voices.all(),
                    [](stoky_waveform& w, unsigned) { w.set_num_breakpoints(200000); });
    EXPECT_EQ(
        test::console(),
        (std::vector<std::string>{
            "stoky~: unimplemented interpolation, defaulting to linear: send cubic for curves",
            "stoky~: cannot resize to more than 100000, resizing to 100000: breakpoints takes 1 to "
            "100000"}));
    test::console().clear();
    // Different lines are each said; a new message says its lines again.
    voices.for_each(voices.all(), [](stoky_waveform& w, unsigned k) {
        w.set_step_width(k < 2 ? 3.0f + static_cast<float>(k) : 0.1f);
        w.check_duration_walk();
    });
    voices.for_each({0, 1}, [](stoky_waveform& w, unsigned) { w.set_interpolation(SPLINE); });
    EXPECT_EQ(test::console().size(), 3u);
}

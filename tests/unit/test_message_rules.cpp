// The rules for the numbers of the object's messages and creation arguments
// (the count of "breakpoints", the wavelength of "freq", what each argument
// builds and the lines of those refused), the pitch limit the engine tells,
// and what "redraw" draws of a cycle.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "log.h"
#include "message_rules.h"
#include "stoky_waveform.h"
#include "support.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float not_a_number = std::nanf("");
// The floats on either side of 2^31.
const float below_2_31 = std::nextafter(2147483648.0f, 0.0f);  // 2147483520
// Floats are 256 apart from 2^31 upwards, so this is 2147483904; below 2^31 they are 128 apart.
const float above_2_31 = std::nextafter(2147483648.0f, inf);

class MessageRules : public test::fixture {};

}  // namespace

// Converting a float outside the int range is undefined in C++, so the limits have to be handled
// before the cast. 2147483520 is the largest float that still fits and must come through exactly,
// while 2^31 itself already saturates. NaN lands on INT_MIN, which puts it below any lowest valid
// count.
TEST_F(MessageRules, CountTruncatesTowardZeroAndSaturates) {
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

// The fraction is cut first and a negative result then wraps modulo 2^32: -7.9 becomes -7, then
// 4294967289. Infinities saturate at the int limits before the wrap, so -inf gives 2147483648. NaN
// gives 0 here, unlike the count rule, where it gives INT_MIN.
TEST_F(MessageRules, SeedsAreWholeNumbersTakenAsSrandTakesThem) {
    struct Case {
        float n;
        unsigned seed;
    };
    const Case cases[] = {
        {7.0f, 7u},
        {7.9f, 7u},
        {0.0f, 0u},
        {-0.5f, 0u},
        {-1.0f, 4294967295u},
        {-7.9f, 4294967289u},
        {16777216.0f, 16777216u},
        {inf, 2147483647u},
        {-inf, 2147483648u},
        {not_a_number, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(seed_number(c.n), c.seed) << c.n;
}

// A known name is written through the last parameter without a line on the console; an unknown one
// returns false and leaves the variable alone.
TEST_F(MessageRules, AnUnknownOrMissingDistributionKeepsTheOneInForce) {
    distribution_t d = LAPLACE;
    EXPECT_TRUE(distribution_request("h_dist", "arcsine", d));
    EXPECT_EQ(d, ARCSINE);
    EXPECT_TRUE(test::console().empty());

    // The variable holds ARCSINE from the call before, so the refusal must name arcsine as the one
    // kept, not the LAPLACE it started with.
    EXPECT_FALSE(distribution_request("v_dist", "normal", d));
    EXPECT_EQ(d, ARCSINE);
    distribution_missing("-h_dist", GAUSS);
    const std::string choices =
        "the choices are gauss, cauchy, logistic, hypcos, laplace, arcsine, uniform";
    EXPECT_EQ(test::console(),
              (std::vector<std::string>{"stoky~: v_dist normal unknown, arcsine kept: " + choices,
                                        "stoky~: -h_dist needs one name, gauss kept: " + choices}));
}

// The smallest subnormal, 1e-45, still counts as positive, while both zeros are refused.
TEST_F(MessageRules, OnlyFinitePositiveWavelengthsAreTaken) {
    for (const float w : {147.0f, 1e-45f, 3e38f}) EXPECT_TRUE(valid_wavelength(w)) << w;
    for (const float w : {0.0f, -0.0f, -5.0f, inf, -inf, not_a_number}) {
        EXPECT_FALSE(valid_wavelength(w)) << w;
    }
}

// The wavelength is the sample rate divided by the frequency, 44100 / 300 = 147, and it is the
// quotient that has to be finite and positive. At 1e-30 Hz it is 4.41e34, which a float holds; at
// 1e-37 Hz it would be 4.41e41, which becomes infinity and is refused.
TEST_F(MessageRules, FrequencyGivesTheWavelengthOrIsRefusedWithItsShortestDigits) {
    struct Case {
        float f;
        float wavelength;  // 0: refused
        const char* text;  // as the refusal prints it
    };
    const Case cases[] = {
        {300.0f, 147.0f, nullptr},
        {-300.0f, 0.0f, "-300"},
        {1e-30f, 44100.0f / 1e-30f, nullptr},
        {1e-37f, 0.0f, "1e-37"},  // the quotient overflows
        {0.0f, 0.0f, "0"},
        {-0.0f, 0.0f, "-0"},
        {-5.0f, 0.0f, "-5"},
        {-2.5e-5f, 0.0f, "-2.5e-05"},
        {inf, 0.0f, "inf"},  // a wavelength of 0
        {-inf, 0.0f, "-inf"},
        {not_a_number, 0.0f, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        test::console().clear();
        // A value no case produces, so that a refusal that writes to the output shows.
        float wavelength = 7.0f;
        // The last argument is the frequency in force; it does not enter the quotient but is the
        // 300 Hz named in the refusal.
        const bool taken = frequency_wavelength(44100.0f, c.f, wavelength, 300.0f);
        EXPECT_EQ(taken, c.text == nullptr);
        if (taken) {
            EXPECT_EQ(wavelength, c.wavelength);
            EXPECT_TRUE(test::console().empty());
        } else {
            EXPECT_EQ(wavelength, 7.0f) << "left as it was";
            EXPECT_EQ(test::console(),
                      std::vector<std::string>{"stoky~: invalid frequency " + std::string(c.text) +
                                               ", ignored: the frequency stays 300 Hz; use one "
                                               "above 0"});
        }
    }
}

// Each value is tried in both positions because the rules differ. 0.5 is a usable frequency, with
// a wavelength of 88200 samples, but truncates to a count of 0. Infinity is the reverse: its
// wavelength would be 0, while as a count it saturates to INT_MAX and is taken.
TEST_F(MessageRules, CreationArgumentsAreTakenAbsentOrRefused) {
    struct Case {
        const char* name;
        float value;
        argument_use frequency;  // as the first argument, at 44.1 kHz
        argument_use count;      // as the second
        int breakpoints;         // the count taken
    };
    const Case cases[] = {
        {"0, as Pd passes for a missing $1", 0.0f, argument_use::absent, argument_use::absent, 8},
        {"-0", -0.0f, argument_use::absent, argument_use::absent, 8},
        {"a whole number", 24.0f, argument_use::taken, argument_use::taken, 24},
        {"a fraction", 8.9f, argument_use::taken, argument_use::taken, 8},
        {"below 1", 0.5f, argument_use::taken, argument_use::refused, 8},
        {"negative", -3.0f, argument_use::refused, argument_use::refused, 8},
        {"beyond the int range", 1e10f, argument_use::taken, argument_use::taken, INT_MAX},
        {"NaN", not_a_number, argument_use::refused, argument_use::refused, 8},
        {"infinity", inf, argument_use::refused, argument_use::taken, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::console().clear();
        float wavelength = 147.0f;
        EXPECT_EQ(frequency_argument(44100.0f, c.value, wavelength), c.frequency);
        // Absent and refused both leave the 147 samples set above; they differ in that a refusal
        // prints a line. 44100 / 147 is the 300 Hz that line gives.
        EXPECT_EQ(wavelength, c.frequency == argument_use::taken ? 44100.0f / c.value : 147.0f);
        if (c.frequency == argument_use::refused) {
            // The object starts at the frequency of the wavelength it had.
            ASSERT_EQ(test::console().size(), 1u);
            EXPECT_NE(test::console()[0].find(", ignored: the frequency stays 300 Hz"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(test::console().empty());
        }

        test::console().clear();
        int count = 8;
        EXPECT_EQ(count_argument(c.value, count), c.count);
        // The count is stored as truncated, with no upper clamp at this stage, hence INT_MAX for
        // 1e10. A refused or absent count leaves the 8.
        EXPECT_EQ(count, c.breakpoints);
        if (c.count == argument_use::refused) {
            char text[float_text_size];
            format_float(c.value, text);
            EXPECT_EQ(test::console(),
                      std::vector<std::string>{"stoky~: invalid number of breakpoints " +
                                               std::string(text) +
                                               ", ignored: it starts with 8; use 1 to 100000"});
        } else {
            EXPECT_TRUE(test::console().empty());
        }
    }
}

// The value is truncated, so 16.9 makes 16 channels, and one that truncates below 1 is refused.
// Too many channels is not a refusal: 65 is reported as taken, with a line and the limit of 64 in
// its place. The line quotes the number as it was given, such as 1e+10, not the clamped one.
TEST_F(MessageRules, ChannelCountsAreTakenClampedAbsentOrRefused) {
    struct Case {
        float value;
        argument_use use;
        int channels;  // from 1
        const char* line;
    };
    const Case cases[] = {
        {0.0f, argument_use::absent, 1, nullptr},
        {1.0f, argument_use::taken, 1, nullptr},
        {16.9f, argument_use::taken, 16, nullptr},
        {64.0f, argument_use::taken, 64, nullptr},
        {65.0f, argument_use::taken, 64, "stoky~: -ch 65 is more than 64 channels, making 64"},
        {1e10f, argument_use::taken, 64, "stoky~: -ch 1e+10 is more than 64 channels, making 64"},
        {inf, argument_use::taken, 64, "stoky~: -ch inf is more than 64 channels, making 64"},
        {0.5f, argument_use::refused, 1,
         "stoky~: invalid number of channels 0.5, ignored: it plays one channel; use -ch 1 to 64"},
        {-3.0f, argument_use::refused, 1,
         "stoky~: invalid number of channels -3, ignored: it plays one channel; use -ch 1 to 64"},
        {not_a_number, argument_use::refused, 1,
         "stoky~: invalid number of channels nan, ignored: it plays one channel; use -ch 1 to 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        test::console().clear();
        int channels = 1;
        // The limit is passed in by the caller and reappears in the lines as the upper end of the
        // range.
        EXPECT_EQ(channels_argument(c.value, 64, channels), c.use);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(test::console(),
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(MessageRules, PitchAboveTheRingsHighestIsToldAsItCrossesAndAsTheCountMovesIt) {
    // The centre durations, the mean wavelength shared among the
    // breakpoints, below the floor of 2 samples: sr / (2 N) is the highest.
    const auto too_high = [](const char* frequency, int breakpoints, const char* highest) {
        return std::vector<std::string>{std::string("stoky~: freq ") + frequency +
                                        " is above the highest pitch of " +
                                        std::to_string(breakpoints) + " breakpoints, " + highest +
                                        " Hz: every duration stays at 2 samples; send fewer "
                                        "breakpoints or a lower freq"};
    };
    // The wavelength is 2.205 samples, about 0.28 for each of the 8 breakpoints, so the pitch is
    // out of reach from the start.
    stoky_waveform w(44100.0f / 20000.0f, 8);
    test::console().clear();
    struct Step {
        float frequency;
        int breakpoints;
        std::vector<std::string> told;
    };
    // The steps share one waveform and depend on what was told before, so their order matters. The
    // highest pitch is 44100 / 16 = 2756.25 Hz for 8 breakpoints, 22050 for 1, 0.2205 for 100000
    // and 2450 for 9. Equality is still in range, and coming back into range makes the next
    // crossing count as new.
    const Step steps[] = {
        {20000.0f, 8, too_high("20000", 8, "2756.25")},  // told when first checked
        {20000.0f, 8, {}},                               // once
        {2756.25f, 8, {}},  // exactly the highest: centres of 2 samples
        {20000.0f, 8, too_high("20000", 8, "2756.25")},  // out again
        {20000.0f, 1, {}},                               // fewer breakpoints play it
        {20000.0f, 8, too_high("20000", 8, "2756.25")},
        // A new count moves the highest pitch: told again, while a new
        // frequency above the same highest is not.
        {20000.0f, 100000, too_high("20000", 100000, "0.2205")},
        {3000.0f, 100000, {}},
        {3000.0f, 9, too_high("3000", 9, "2450")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.frequency << " Hz, " << s.breakpoints);
        w.set_avg_wavelength(44100.0f / s.frequency);
        w.set_num_breakpoints(s.breakpoints);
        // Cleared after the two setters, so that what is compared comes from check_pitch alone.
        // The setters must run first, as the check depends on the count they leave.
        test::console().clear();
        w.check_pitch(s.frequency, 44100.0f);
        EXPECT_EQ(test::console(), s.told);
    }
}

// Fractions are cut, but a size that is not positive or does not fit an int gives 0 instead of
// saturating as a count does: 2^31 draws nothing, where truncate_count would return INT_MAX.
TEST_F(MessageRules, WholeSamplesOfACycle) {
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

TEST_F(MessageRules, DrawingCutsTheSnapshotToTheWholeCycleThenClears) {
    // A frozen linear ring 4.5 + 6 = 10.5 samples long: the snapshot holds 11
    // samples, the drawing the first 10 of them.
    stoky_waveform w;
    w.set_interpolation(LINEAR);
    ring::set_ring(w, {4.5f, 6.0f}, {0.5f, -0.5f});
    std::vector<float> snapshot(32);
    // The half sample at the end takes a place of its own in the snapshot, so 10.5 becomes 11 here
    // and 10 in the drawing.
    ASSERT_EQ(w.get_cycle(snapshot.data(), 32), 11u);

    // The sizes cover an empty array, one shorter than the cycle, an exact fit, one frame more and
    // many more. At 32 frames the last 22 must be cleared. All five drawings are compared with the
    // same snapshot, so drawing must not move the ring.
    for (const unsigned frames : {0u, 1u, 10u, 11u, 32u}) {
        SCOPED_TRACE(frames);
        // Filled with 7 so that a frame left unwritten differs from one cleared to 0.
        std::vector<float> drawn(frames, 7.0f);
        draw_cycle(w, drawn.data(), frames);
        for (unsigned i = 0; i < frames; ++i) {
            // Compared by bits, because == would accept -0 for the cleared frames.
            EXPECT_PRED2(test::same_bits, drawn[i], i < 10 ? snapshot[i] : 0.0f) << i;
        }
    }

    // A cycle of no whole sample draws nothing but zeros.
    w.set_avg_wavelength(0.5f);
    // 0.25 + 0.25 is half a sample, which truncates to 0, so even the first frame has to be
    // cleared.
    ring::set_ring(w, {0.25f, 0.25f}, {0.5f, -0.5f});
    std::vector<float> drawn(4, 7.0f);
    draw_cycle(w, drawn.data(), 4);
    EXPECT_EQ(drawn, std::vector<float>(4, 0.0f));
}

// Flags are read first, then the numbers by position, and whatever is left over gets one line
// each. Every case compares the complete result and the complete console, so an argument taken by
// the wrong reader shows up in a field or in a line.
TEST_F(MessageRules, CreationFlagsAndNumbersAreReadInTheirOrder) {
    using A = creation_atom;
    // An atom carries its kind, a number and a text; number atoms have a null text and words a
    // number of 0, so the kind must be looked at first.
    const A n110{A::number, 110.0f, nullptr}, n24{A::number, 24.0f, nullptr},
        n7{A::number, 7.0f, nullptr}, n4{A::number, 4.0f, nullptr};
    const A ch{A::word, 0.0f, "-ch"}, seed{A::word, 0.0f, "-seed"}, hd{A::word, 0.0f, "-h_dist"},
        vd{A::word, 0.0f, "-v_dist"}, cauchy{A::word, 0.0f, "cauchy"}, foo{A::word, 0.0f, "foo"},
        ptr{A::other, 0.0f, nullptr};
    // k counts from 1 over all atoms, so the pointer after three numbers is argument 4.
    auto ignored = [](int k) {
        return "stoky~: creation argument " + std::to_string(k) +
               " ignored: stoky~ takes the flags -ch, -h_dist, -v_dist and -seed, then a "
               "frequency and a number of breakpoints";
    };
    struct Case {
        const char* name;
        std::vector<A> atoms;
        bool multichannel;
        int voices;
        bool seeded;
        unsigned seed;
        distribution_t h, v;
        float wavelength;
        int breakpoints;
        std::vector<std::string> lines;
    };
    const float sr = 44100.0f;
    // Positions count even when an atom is ignored: after the unknown word, 110 stands second and
    // becomes the number of breakpoints, with the wavelength left at 147. A flag refused by the
    // host still uses up its number, so the 4 after -ch is not read as a frequency. A distribution
    // flag followed by another flag takes no name, and that next flag is still obeyed.
    const Case cases[] = {
        {"none", {}, true, 1, false, 0, GAUSS, GAUSS, 147.0f, 8, {}},
        {"numbers", {n110, n24}, true, 1, false, 0, GAUSS, GAUSS, sr / 110.0f, 24, {}},
        {"every flag, then numbers",
         {ch, n4, seed, n7, hd, cauchy, vd, cauchy, n110, n24},
         true,
         4,
         true,
         7,
         CAUCHY,
         CAUCHY,
         sr / 110.0f,
         24,
         {}},
        {"a flag without its name reads the next flag",
         {hd, seed, n7, n110},
         true,
         1,
         true,
         7,
         GAUSS,
         GAUSS,
         sr / 110.0f,
         8,
         {"stoky~: -h_dist needs one name, gauss kept: the choices are gauss, cauchy, logistic, "
          "hypcos, laplace, arcsine, uniform"}},
        {"-ch in a host without multichannel signals",
         {ch, n4},
         false,
         1,
         false,
         0,
         GAUSS,
         GAUSS,
         147.0f,
         8,
         {"stoky~: -ch 4 needs Pd 0.54 or later for multichannel signals: playing one channel"}},
        {"-seed at the end",
         {seed},
         true,
         1,
         false,
         0,
         GAUSS,
         GAUSS,
         147.0f,
         8,
         {"stoky~: -seed needs a number, ignored: the object draws from the shared stream; write "
          "-seed and a number, as -seed 7"}},
        {"an unknown flag ends the flags and is ignored",
         {foo, n110},
         true,
         1,
         false,
         0,
         GAUSS,
         GAUSS,
         147.0f,
         110,
         {ignored(1)}},
        {"a third number and a pointer",
         {n110, n24, n7, ptr},
         true,
         1,
         false,
         0,
         GAUSS,
         GAUSS,
         sr / 110.0f,
         24,
         {ignored(3), ignored(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::console().clear();
        // 64 is the channel limit. The first case passes a count of 0, where data() of the empty
        // vector may be null.
        const creation at = read_creation_arguments(
            sr, c.atoms.data(), static_cast<unsigned>(c.atoms.size()), c.multichannel, 64);
        EXPECT_EQ(at.voices, c.voices);
        EXPECT_EQ(at.walk.seeded, c.seeded);
        // The seed has a meaning only together with its flag, so it is not compared for objects
        // that draw from the shared stream.
        if (c.seeded) {
            EXPECT_EQ(at.walk.seed, c.seed);
        }
        EXPECT_EQ(at.walk.duration_distribution, c.h);
        EXPECT_EQ(at.walk.amplitude_distribution, c.v);
        EXPECT_EQ(at.wavelength, c.wavelength);
        EXPECT_EQ(at.breakpoints, c.breakpoints);
        EXPECT_EQ(test::console(), c.lines);
    }
}

TEST_F(MessageRules, ArgumentsReadAgainAtAnotherSampleRate) {
    const creation given{44100.0f / 110.0f, 8, 110.0f, {}, true, 1};
    EXPECT_EQ(at_sample_rate(given, 48000.0f).wavelength, 48000.0f / 110.0f);
    EXPECT_EQ(at_sample_rate(given, 48000.0f).frequency, 110.0f);
    const creation absent{147.0f, 8, 44100.0f / 147.0f, {}, false, 1};
    EXPECT_EQ(at_sample_rate(absent, 48000.0f).wavelength, 147.0f);
    EXPECT_EQ(at_sample_rate(absent, 48000.0f).frequency, 48000.0f / 147.0f);
}

// Reading the arguments accepts counts up to INT_MAX, so the clamp happens here: 1000000 comes
// down to max_breakpoints, while 24 passes unchanged.
TEST_F(MessageRules, TheEngineBuildsACountClampedToItsLargestRing) {
    creation at{147.0f, 1000000, 300.0f, {}, false, 1};
    EXPECT_EQ(built_as(at).breakpoints, stoky_waveform::max_breakpoints);
    at.breakpoints = 24;
    EXPECT_EQ(built_as(at).breakpoints, 24);
}

// The walk's choice in the engine: each axis's distribution replaces that
// axis's normal deviate and nothing else, with the stream values it takes;
// the extreme values of the stream give finite steps; an engine's own stream
// is glibc's rand() after srand(seed), touches nothing of the shared one,
// and gives the same samples whatever else the process draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "deviates.h"
#include "rand_stream.h"
#include "reference.h"
#include "support.h"

namespace {

using test::expect_same;

class Walk : public test::fixture {};

constexpr distribution_t every_distribution[] = {GAUSS,   CAUCHY,  LOGISTIC, HYPCOS,
                                                 LAPLACE, ARCSINE, UNIFORM};

// Stream values for one deviate of d: for GAUSS a rejected pair now and then
// (s > 1), then an accepted one; for the others one value, the ends of the
// stream among them.
void queue_deviate(distribution_t d, std::mt19937& gen, std::vector<int>& queued) {
    std::uniform_int_distribution<int> any(0, rand_max);
    if (d != GAUSS) {
        // Cauchy's ends would fold amplitudes from beyond 2^25, where the
        // reference's pass-by-pass fold stalls: its values stay within
        // [-1000, 1000] here (the ends have a test of their own below).
        const int pick = static_cast<int>(gen() % 8);
        if (d == CAUCHY) {
            queued.push_back(
                std::uniform_int_distribution<int>(rand_max / 4000, rand_max / 4000 * 3999)(gen));
        } else {
            queued.push_back(pick == 0 ? 0 : pick == 1 ? rand_max : any(gen));
        }
        return;
    }
    if (gen() % 3 == 0) {
        queued.push_back(0);  // u = -1, v = 1: s = 2, thrown away
        queued.push_back(rand_max);
    }
    std::uniform_int_distribution<int> inner(rand_max / 4, rand_max / 4 * 3);
    queued.push_back(inner(gen));  // |u|, |v| < 1/2: kept
    queued.push_back(inner(gen));
}

std::vector<float> render(stoky_waveform& w, unsigned blocks, unsigned n = 64) {
    std::vector<float> out(static_cast<std::size_t>(blocks) * n);
    for (unsigned b = 0; b < blocks; ++b) w.get_block(out.data() + b * n, n);
    return out;
}

}  // namespace

TEST_F(Walk, EachStepTakesItsAxesDeviatesFromTheirValuesInOrder) {
    // A new engine's one move steps six real breakpoints and two post-guards
    // in list order; each step draws its duration deviate, then its
    // amplitude deviate, each as many values as its distribution takes, and
    // the step's arithmetic is the normal walk's with those deviates.
    struct pair {
        distribution_t h, v;
    };
    const pair pairs[] = {{CAUCHY, UNIFORM},  {GAUSS, LAPLACE},  {ARCSINE, GAUSS},
                          {HYPCOS, LOGISTIC}, {LAPLACE, CAUCHY}, {UNIFORM, ARCSINE},
                          {LOGISTIC, HYPCOS}, {GAUSS, GAUSS}};
    std::mt19937 gen(24);
    for (const pair& p : pairs) {
        SCOPED_TRACE(testing::Message()
                     << distribution_name(p.h) << ", " << distribution_name(p.v));
        test::fresh_process();
        std::vector<int> queued;
        for (int step = 0; step < 8; ++step) {
            queue_deviate(p.h, gen, queued);
            queue_deviate(p.v, gen, queued);
        }
        test::queue_rand({});
        test::rand_queue().assign(queued.begin(), queued.end());

        walk_choice choice;
        choice.duration_distribution = p.h;
        choice.amplitude_distribution = p.v;
        stoky_waveform w(147.0f, 8, choice);
        EXPECT_TRUE(test::rand_queue().empty()) << "values left undrawn";
        EXPECT_EQ(test::rand_calls(), static_cast<long>(queued.size())) << "values drawn";

        const ref::point centred{147.0f / 8, 0.0f, 147.0f / 8, 0.0f};
        const breakpoint at_centre(centred.duration, 0.0f, centred.duration, 0.0f);
        std::vector<breakpoint> expected(3, at_centre);
        ref::draws d(queued);
        for (int step = 0; step < 8; ++step) {
            const double g1 = ref::step_deviate(p.h, d);
            const double g2 = ref::step_deviate(p.v, d);
            const ref::point q = ref::elastic_move(centred, {0.1f, 0.1f, 0.7f, 0.4f}, g1, g2);
            expected.emplace_back(q.duration, q.amplitude, q.center_duration, q.center_amplitude);
        }
        expect_same(ring::all(w), expected);
        EXPECT_EQ(w.get_duration_distribution(), p.h);
        EXPECT_EQ(w.get_amplitude_distribution(), p.v);
    }
}

TEST_F(Walk, TheStreamsEndsGiveFiniteStepsWithinTheWalksRange) {
    // Every distribution on both axes, its deviates from the first and the
    // last stream value only, with walks mild and wild: the durations stay
    // within 2 to 2^24 samples, the amplitudes within [-1, 1], the samples
    // finite and within the modes' bounds.
    struct walk {
        float h_step, v_step, h_pull, v_pull;
    };
    const walk walks[] = {{0.1f, 0.1f, 0.7f, 0.4f},
                          {30.0f, 5.0f, 0.0f, 0.0f},
                          {1.0f, 1.0f, -0.5f, 1.0f},
                          {1e30f, 1e30f, 0.5f, 0.5f}};
    for (const distribution_t d : every_distribution) {
        if (d == GAUSS) continue;
        for (const walk& k : walks) {
            SCOPED_TRACE(testing::Message() << distribution_name(d) << " at h_step " << k.h_step);
            test::fresh_process();
            stoky_waveform w(100.0f, 12);
            w.set_duration_distribution(d);
            w.set_amplitude_distribution(d);
            w.set_step_width(k.h_step);
            w.set_step_height(k.v_step);
            w.set_duration_pull(k.h_pull);
            w.set_amplitude_pull(k.v_pull);
            for (int move = 0; move < 6; ++move) {
                test::queue_rand({});
                for (int v = 0; v < 2 * 12; ++v) test::rand_queue().push_back(v % 3 ? rand_max : 0);
                w.move_breakpoints();
                EXPECT_TRUE(test::rand_queue().empty());
                ASSERT_NO_FATAL_FAILURE(test::expect_sound(w));
                for (const breakpoint& b : ring::all(w)) {
                    ASSERT_GE(b.get_duration(), 2.0f);
                    ASSERT_LE(b.get_duration(), 16777216.0f);
                }
            }
            test::fresh_process();
            std::vector<float> out(4096);
            w.get_block(out.data(), 4096);
            ASSERT_NO_FATAL_FAILURE(test::expect_finite(out));
        }
    }
}

TEST_F(Walk, ASeededEngineDrawsGlibcsRandAfterSrandAndNothingElse) {
    // The engine built with seed S sounds as an engine on the shared stream
    // after srand(S), with any distributions; it makes no call into the C
    // library's generator, and other engines and other code drawing from
    // the shared stream around it change none of its samples.
    struct seeded_case {
        unsigned seed;
        distribution_t h, v;
    };
    const seeded_case cases[] = {{7, GAUSS, GAUSS},
                                 {0, CAUCHY, ARCSINE},
                                 {1, GAUSS, UNIFORM},
                                 {2147483648u, LAPLACE, GAUSS},
                                 {4294967295u, HYPCOS, LOGISTIC}};
    for (const seeded_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        walk_choice shared;
        shared.duration_distribution = c.h;
        shared.amplitude_distribution = c.v;
        walk_choice own = shared;
        own.seeded = true;
        own.seed = c.seed;

        test::fresh_process();
        srand(c.seed);
        stoky_waveform after_srand(110.0f, 90, shared);  // 90: its moves defer
        const std::vector<float> expected = render(after_srand, 600);

        const int first_value = test::default_stream(1)[0];  // and a fresh process
        const long calls = test::library_calls();
        stoky_waveform alone(110.0f, 90, own);
        const std::vector<float> got_alone = render(alone, 600);
        EXPECT_EQ(test::library_calls(), calls) << "the seeded engine called the C library";
        EXPECT_EQ(rand(), first_value) << "the shared stream moved";
        test::expect_same(got_alone, expected);

        // In company: an engine on the shared stream built before and one
        // after, and other code drawing between the blocks.
        test::fresh_process();
        stoky_waveform before(50.0f, 70);
        stoky_waveform seeded(110.0f, 90, own);
        stoky_waveform after(30.0f, 3);
        std::vector<float> got(600 * 64), scratch(64);
        for (unsigned b = 0; b < 600; ++b) {
            after.get_block(scratch.data(), 64);
            seeded.get_block(got.data() + b * 64, 64);
            before.get_block(scratch.data(), 64);
            if (b % 7 == 0) rand();
        }
        test::expect_same(got, expected);
    }
}

TEST_F(Walk, SeedAgainRestartsTheStreamAndSeedAloneLeavesIt) {
    stoky_waveform w(200.0f, 16);
    w.set_amplitude_distribution(CAUCHY);
    w.set_seed(12);
    w.reset();
    const std::vector<float> first = render(w, 300);
    w.set_seed(12);
    w.reset();
    test::expect_same(render(w, 300), first);  // the same walk again

    // Back on the shared stream, the engine draws from it again.
    w.use_shared_stream();
    w.reset();
    const long calls = test::library_calls();
    render(w, 300);
    EXPECT_GT(test::library_calls(), calls) << "the shared stream was not drawn from";

    // A choice made at once: both distributions and the seed, restarted.
    walk_choice c;
    c.duration_distribution = UNIFORM;
    c.seeded = true;
    c.seed = 12;
    w.choose_walk(c);
    w.reset();
    EXPECT_EQ(w.get_duration_distribution(), UNIFORM);
    EXPECT_EQ(w.get_amplitude_distribution(), GAUSS);
    const long before = test::library_calls();
    const std::vector<float> chosen = render(w, 300);
    EXPECT_EQ(test::library_calls(), before);
    w.set_duration_distribution(GAUSS);
    w.set_amplitude_distribution(CAUCHY);
    w.set_seed(12);
    w.reset();
    test::expect_same(render(w, 300), first);
    EXPECT_NE(chosen, first);
}

TEST(OwnStream, CopiesGoOnFromTheSamePlace) {
    own_stream a(99);
    for (int k = 0; k < 40; ++k) a.next();
    own_stream b = a;
    for (int k = 0; k < 100; ++k) ASSERT_EQ(a.next(), b.next()) << k;
}

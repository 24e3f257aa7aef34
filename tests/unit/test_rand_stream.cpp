// The shared random stream as the engine draws it: a block takes glibc's
// state once and steps it without the library's lock, and everything it
// draws, and everything other code of the process draws, reseeds or swaps
// around it, is exactly what plain rand() calls would give. Tied to glibc:
// the states are glibc's initstate() arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rand_glibc.h"
#include "rand_stream.h"
#include "support.h"

namespace {

// State arrays of other code, one per glibc state size (8 bytes: the linear
// congruence, which the engine leaves to rand(); 32 to 256: the additive
// generators of degree 7, 15, 31 and 63).
alignas(8) std::int32_t other_states[5][64];
constexpr std::size_t state_bytes[5] = {8, 32, 64, 128, 256};

// What other code does to the stream between two blocks.
enum class act { none, rand_values, random_values, srand_seed, srandom_seed, own_state, back };

struct other_code {
    act what;
    unsigned n;  // values drawn, seed, or index into other_states (seed n + 1)
};

// A script that walks through every kind of state and back, with draws and
// reseeds in each; it repeats until the render ends.
const std::vector<other_code> script = {
    {act::rand_values, 3},  {act::none, 0},          {act::srand_seed, 5}, {act::random_values, 2},
    {act::own_state, 1},    {act::rand_values, 1},   {act::none, 0},       {act::own_state, 4},
    {act::srandom_seed, 3}, {act::none, 0},          {act::own_state, 0},  {act::rand_values, 2},
    {act::none, 0},         {act::back, 0},          {act::own_state, 2},  {act::random_values, 1},
    {act::back, 0},         {act::back, 0},          {act::own_state, 3},  {act::srand_seed, 0},
    {act::back, 0},         {act::random_values, 4}, {act::back, 0},       {act::srandom_seed, 77},
};

// The library calls of one engine's block.
struct block_calls {
    long swaps;  // initstate() and setstate()
    long rands;
    bool congruence;  // a linear-congruence state was in
};

struct run_result {
    std::vector<std::uint32_t> samples;  // both engines' blocks, in order
    std::vector<long> others;            // what the other code drew
    std::vector<int> after;              // rand() once everything is over
    std::vector<block_calls> blocks;
};

void append_bits(std::vector<std::uint32_t>& to, const float* p, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
        to.push_back(bits);
    }
}

run_result run_script(bool plain, int blocks) {
    test::fresh_process();
    force_plain_rand(plain);
    run_result r;
    std::vector<char*> swapped_out;
    std::vector<unsigned> in_state;  // the other code's states, swapped in

    // Two objects that share the stream: one at the defaults, one whose
    // 16-sample cycles move several times a block.
    stoky_waveform a, b;
    b.set_interpolation(LINEAR);
    b.set_avg_wavelength(44100.0f / 3000.0f);
    float out[64];
    for (int k = 0; k < blocks; ++k) {
        for (stoky_waveform* w : {&a, &b}) {
            const long calls = test::library_calls(), rands = test::rand_calls();
            w->get_block(out, 64);
            const long rand_calls = test::rand_calls() - rands;
            const bool congruence = !swapped_out.empty() && state_bytes[in_state.back()] < 32;
            r.blocks.push_back(
                {test::library_calls() - calls - rand_calls, rand_calls, congruence});
            append_bits(r.samples, out, 64);
        }
        const other_code& o = script[static_cast<std::size_t>(k) % script.size()];
        switch (o.what) {
            case act::none: break;
            case act::rand_values:
                for (unsigned i = 0; i < o.n; ++i) r.others.push_back(rand());
                break;
            case act::random_values:
                for (unsigned i = 0; i < o.n; ++i) r.others.push_back(random());
                break;
            case act::srand_seed: srand(o.n); break;
            case act::srandom_seed: srandom(o.n); break;
            case act::own_state:
                swapped_out.push_back(initstate(o.n + 1, reinterpret_cast<char*>(other_states[o.n]),
                                                state_bytes[o.n]));
                in_state.push_back(o.n);
                break;
            case act::back:
                setstate(swapped_out.back());
                swapped_out.pop_back();
                in_state.pop_back();
                break;
        }
    }
    while (!swapped_out.empty()) {
        setstate(swapped_out.back());
        swapped_out.pop_back();
    }
    for (int i = 0; i < 200; ++i) r.after.push_back(rand());
    test::fresh_process();
    return r;
}

TEST(RandStream, OtherCodeBetweenBlocksSeesWhatPlainRandGives) {
    ASSERT_TRUE(lock_free_rand()) << "glibc's generator failed the check: nothing to compare";
    const int blocks = 3 * static_cast<int>(script.size());
    const run_result lock_free = run_script(false, blocks);
    const run_result plain = run_script(true, blocks);

    EXPECT_EQ(lock_free.samples, plain.samples);
    EXPECT_EQ(lock_free.others, plain.others);
    EXPECT_EQ(lock_free.after, plain.after);

    // The plain run draws every value with a locked call of its own. The
    // lock-free one swaps states at most twice a block and calls rand() only
    // while a linear-congruence state (which it leaves to rand()) is in.
    long plain_rands = 0, congruence_rands = 0;
    for (const block_calls& c : plain.blocks) {
        EXPECT_EQ(c.swaps, 0);
        plain_rands += c.rands;
    }
    EXPECT_GT(plain_rands, 10 * blocks);
    for (const block_calls& c : lock_free.blocks) {
        EXPECT_LE(c.swaps, 2);
        if (!c.congruence) {
            EXPECT_EQ(c.rands, 0);
        }
        congruence_rands += c.rands;
    }
    EXPECT_GT(congruence_rands, 0) << "the script puts a linear-congruence state in";
}

TEST(RandStream, ABlockTakesTheStateOnceWhateverItDraws) {
    struct case_t {
        const char* name;
        interpolation_t mode;
        float wavelength;
        int breakpoints;
    };
    // A move in about every other block; several moves in every block; one
    // move of a thousand steps every few blocks.
    const case_t cases[] = {
        {"defaults", CUBIC, 147.0f, 8},
        {"freq 3000", LINEAR, 44100.0f / 3000.0f, 8},
        {"1000 breakpoints", CUBIC, 2000.0f, 1000},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        test::fresh_process();
        stoky_waveform w;
        w.set_interpolation(c.mode);
        w.set_avg_wavelength(c.wavelength);
        w.set_num_breakpoints(c.breakpoints);
        float out[64];
        int moving = 0, still = 0;
        for (int k = 0; k < 300; ++k) {
            rand();  // a draw of other code, between blocks
            const long calls = test::library_calls(), rands = test::rand_calls();
            w.get_block(out, 64);
            const long taken = test::library_calls() - calls;
            EXPECT_EQ(test::rand_calls(), rands);
            ASSERT_TRUE(taken == 0 || taken == 2) << taken << " calls in block " << k;
            (taken == 2 ? moving : still) += 1;
        }
        EXPECT_GT(moving, 0);
        if (c.wavelength > 64.0f) {
            EXPECT_GT(still, 0);
        }
    }
}

TEST(RandStream, CheckOfTheGeneratorLeavesEveryKindOfStateWhereItWas) {
    // Whatever the live state, the check draws and puts it back; it passes
    // for the additive generators and fails for the linear congruence.
    for (std::size_t kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(state_bytes[kind]);
        const auto live_state = [&] {
            test::fresh_process();
            char* own =
                initstate(9, reinterpret_cast<char*>(other_states[kind]), state_bytes[kind]);
            for (int i = 0; i < 5; ++i) rand();
            return own;
        };
        std::vector<int> expected(300), got(300);
        char* own = live_state();
        for (int& v : expected) v = rand();
        setstate(own);

        own = live_state();
        EXPECT_EQ(generator_matches_rand(), kind != 0);
        for (int& v : got) v = rand();
        setstate(own);
        EXPECT_EQ(got, expected);
    }
    test::fresh_process();
}

}  // namespace

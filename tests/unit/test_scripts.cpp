// Random scripts of requests, each run two ways: with the renderer's moves
// deferred, and with every step taken at once. Both runs keep the engine
// sound after every request, whatever the values (a straight segment never
// leaves its two amplitudes, a cubic one never leaves [-2, 2], no NaN, a
// valid ring), and let out the same samples, snapshots, console, rings and
// random stream, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script.h"
#include "support.h"

namespace {

class Scripts : public test::fixture {};

// The output of a request in the mode it was made in.
void expect_within_bound(const stoky_waveform& w, const float* samples, unsigned n) {
    const float bound = ring::interpolation(w) == LINEAR ? 1.0f : 2.0f;
    for (unsigned i = 0; i < n; ++i) {
        ASSERT_TRUE(std::fabs(samples[i]) <= bound) << "sample " << i << ": " << samples[i];
    }
}

struct run_result {
    kit::trace trace;
    std::vector<std::string> console;
};

// One way of the script. Only the immediate run reads the whole ring after
// each request: reading it completes the deferred steps, which would leave
// the deferred run none pending.
run_result run_checked(const kit::script& s, bool immediate) {
    test::fresh_process();
    run_result r;
    r.trace = kit::run(s, immediate, [&](stoky_waveform& w, const float* samples, unsigned n) {
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(expect_within_bound(w, samples, n));
        if (immediate) {
            ASSERT_NO_FATAL_FAILURE(test::expect_sound(w));
        }
    });
    r.console = test::console();
    return r;
}

}  // namespace

TEST_F(Scripts, DeferredAndImmediateMovesSoundAlikeAndKeepTheEngineSound) {
    std::vector<kit::script> scripts;
    for (unsigned seed = 1; seed <= 40; ++seed)
        scripts.push_back({seed, kit::palette::tame, 2, 700});
    for (unsigned seed = 1; seed <= 12; ++seed)
        scripts.push_back({seed, kit::palette::wild, 2, 400});
    // The same with the walk's choices: distributions and seeds.
    for (unsigned seed = 1; seed <= 40; ++seed)
        scripts.push_back({seed, kit::palette::tame, 2, 700, true});
    for (unsigned seed = 1; seed <= 12; ++seed)
        scripts.push_back({seed, kit::palette::wild, 2, 400, true});
    for (const kit::script& s : scripts) {
        SCOPED_TRACE(kit::describe(s));
        const run_result deferred = run_checked(s, false);
        ASSERT_FALSE(HasFatalFailure()) << "deferred";
        const run_result immediate = run_checked(s, true);
        ASSERT_FALSE(HasFatalFailure()) << "immediate";
        const std::vector<std::uint32_t>& a = deferred.trace.values;
        const std::vector<std::uint32_t>& b = immediate.trace.values;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "value " << i;
        EXPECT_EQ(deferred.console, immediate.console);
        EXPECT_EQ(deferred.trace.next_draw, immediate.trace.next_draw)
            << "the stream went elsewhere";
    }
}

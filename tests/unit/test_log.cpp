/*
 * Checks which levels let a print_log line through and whether its text comes out right, then the
 * digits format_float chooses for a float. One table of overloads serves both level tests: the
 * first compares the console with the line of each case, the second expects an empty console. Each
 * call starts from test::fresh_process(), so a case is judged by its own output. The float test
 * touches no console and uses no fixture.
 */
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log.h"
#include "support.h"

namespace {

class PrintLog : public test::fixture {};

struct overload_case {
    const char* name;
    // The level stays a parameter so that the same call can be run on both sides of the threshold.
    std::function<void(int level)> call;
    std::string line;  // what the console shows when the level passes
};

// One case per overload; the values are chosen so that a value passed in
// the wrong order, truncated or not widened shows in the line.
const std::vector<overload_case>& overload_cases() {
    static const std::vector<overload_case> cases = {
        {"no value",
         [](int level) {
             print_log(
                 "stoky~: unimplemented interpolation, defaulting to linear: send cubic for curves",
                 level);
         },
         "stoky~: unimplemented interpolation, defaulting to linear: send cubic for curves"},
        {"empty text", [](int level) { print_log("", level); }, ""},
        {"int", [](int level) { print_log("set_debug(%d)", -7, level); }, "set_debug(-7)"},
        {"three ints", [](int level) { print_log("v%d.%d.%d", 1, -20, 300, level); }, "v1.-20.300"},
        {"unsigned",
         [](int level) { print_log("stoky~ #%u: Constructor initiated", 4000000000u, level); },
         "stoky~ #4000000000: Constructor initiated"},
        // The float is widened, not rounded to a nicer double: 0.1f prints its own value.
        {"float", [](int level) { print_log("set_h_step(%.17g)", 0.1f, level); },
         "set_h_step(0.10000000149011612)"},
        {"float %f", [](int level) { print_log("set_frequency(%f)", -440.25f, level); },
         "set_frequency(-440.250000)"},
        {"text", [](int level) { print_log("is %s, outside", "2.0000002", level); },
         "is 2.0000002, outside"},
    };
    return cases;
}

TEST_F(PrintLog, PostsEachOverloadExactlyAtLevelsUpToTwo) {
    // The filter is an upper bound, so zero and negative levels down to INT_MIN post as well.
    for (const int level : {1, 2, 0, -1, INT_MIN}) {
        for (const auto& c : overload_cases()) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            test::fresh_process();
            c.call(level);
            // Comparing the whole console also catches a line posted twice. The empty text must
            // still post one empty line, which differs from no line at all.
            EXPECT_EQ(test::console(), std::vector<std::string>{c.line});
        }
    }
}

TEST_F(PrintLog, DropsEveryOverloadFromLevelThreeUp) {
    for (const int level : {3, 4, INT_MAX}) {
        for (const auto& c : overload_cases()) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            test::fresh_process();
            c.call(level);
            EXPECT_TRUE(test::console().empty());
        }
    }
}

}  // namespace

TEST(FormatFloat, ShortestTextThatReadsBackAsTheFloat) {
    const struct {
        float v;
        const char* text;
    } cases[] = {
        {2.0f, "2"},
        {std::nextafter(2.0f, 3.0f), "2.0000002"},
        {std::nextafter(0.0f, -1.0f), "-1e-45"},
        {0.1f * 0.7f, "0.07"},
        {-0.1f, "-0.1"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-5f, "1e-05"},
        {123456792.0f, "123456792"},
        {40.0f, "40"},
        {1e9f, "1e+09"},
        {std::nanf(""), "nan"},
        {-std::nanf(""), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        char text[float_text_size];
        format_float(c.v, text);
        // Digits are added until the text is unambiguous: the float after 2 needs "2.0000002",
        // since "2" would read back as 2 itself. NaN drops its sign, infinity keeps it.
        EXPECT_STREQ(text, c.text);
        // NaN compares unequal even to itself, so the round trip is checked for finite values;
        // their equality is exact, down to the smallest subnormal.
        if (std::isfinite(c.v)) {
            EXPECT_EQ(std::strtof(text, nullptr), c.v) << text;
        }
    }
}

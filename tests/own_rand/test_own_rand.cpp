// The engine built with its own copy of glibc's generator (rand_builtin.cpp,
// as wherever the C library is not glibc) against glibc's rand() from a
// fresh state: the same values, bit for bit, whatever else the process does
// with rand().
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "glibc_rand.h"
#include "rand_stream.h"

namespace {

TEST(OwnRand, DrawsAreGlibcRandFromAFreshStateWhateverElseUsesRand) {
    // Long enough for many turns of the 31-word state.
    const std::vector<int> expected = kit::rand_after_srand_1(100000);

    // Other code reseeds, draws and swaps states of its own all the while:
    // none of it reaches the built-in state.
    alignas(8) static std::int32_t other[64];
    char* library_state = initstate(5, reinterpret_cast<char*>(other), sizeof other);
    std::vector<int> got;
    got.reserve(expected.size());
    for (std::size_t i = 0; got.size() < expected.size(); ++i) {
        switch (i % 4) {
            case 0: srand(static_cast<unsigned>(i)); break;
            case 1: rand(); break;
            case 2: setstate(library_state); break;
            case 3: library_state = setstate(reinterpret_cast<char*>(other)); break;
        }
        const rand_batch batch;  // changes nothing here
        for (std::size_t k = 0; k < i % 7 && got.size() < expected.size(); ++k) {
            got.push_back(draw_rand());
        }
    }
    setstate(library_state);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(lock_free_rand());
}

}  // namespace

// The engine built with its own copy of glibc's generator (rand_builtin.cpp,
// as wherever the C library is not glibc) against glibc's rand() from a
// fresh state: the same values, bit for bit, whatever else the process does
// with rand(); and an object's own stream against rand() after srand().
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

TEST(OwnRand, AnObjectsOwnStreamIsGlibcRandAfterSrand) {
    // Seeds that glibc takes apart: 0 (counted as 1), small ones, the
    // largest int, and those that srand() sees as negative ints. Each stream
    // is its own: another seeded one and rand() itself drawing in between
    // change none of its values.
    const unsigned seeds[] = {0,           1,           2,           7,          12345,
                              2147483647u, 2147483648u, 3000000000u, 4294967295u};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        srand(seed);
        std::vector<int> expected(5000);
        for (int& v : expected) v = rand();
        own_stream own(seed), other(seed + 1);
        srand(99);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (k % 3 == 0) other.next();
            if (k % 5 == 0) rand();
            ASSERT_EQ(own.next(), expected[k]) << "value " << k;
        }
    }
}

}  // namespace

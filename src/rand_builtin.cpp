// The random stream wherever the C library is not glibc: a copy of glibc's
// generator kept here, started where an unseeded glibc process starts, and
// never handed anywhere. Whatever else in the process calls rand() draws
// from its own library's generator, not from this one.
#include <cstdint>

#include "rand_generator.h"
#include "rand_stream.h"

namespace {

// The state glibc's srand(1) leaves, which an unseeded process starts from
// (stdlib/random_r.c, srandom_r): word 0, then 31 words from the linear
// congruence 16807 x mod (2^31 - 1) seeded with 1, stepped 310 times.
struct default_words {
    std::int32_t words[32];
};

constexpr default_words glibc_default_state() {
    default_words d{};
    std::int32_t* state = d.words + 1;
    std::int64_t word = 1;
    state[0] = 1;
    for (int i = 1; i < 31; ++i) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state[i] = static_cast<std::int32_t>(word);
    }
    int front = 3, rear = 0;
    for (int k = 0; k < 310; ++k) {
        state[front] = static_cast<std::int32_t>(static_cast<std::uint32_t>(state[front]) +
                                                 static_cast<std::uint32_t>(state[rear]));
        if (++front >= 31) {
            front = 0;
            ++rear;
        } else if (++rear >= 31) {
            rear = 0;
        }
    }
    d.words[0] = 3 + 5 * rear;  // TYPE_3; 310 steps bring rear back to 0
    return d;
}

constexpr default_words own_default = glibc_default_state();
static_assert(own_default.words[0] == 3, "rear pointer at 0, front at 3");
default_words own = own_default;

}  // namespace

// One state for every object of the process, always held.
generator::state generator::shared = {
    own.words + 1, own.words + 4, own.words + 1, own.words + 32, 3, true};

bool generator::here() { return true; }

int generator::draw_unheld() { return step(shared); }

rand_batch::rand_batch() {}
rand_batch::~rand_batch() {}
bool lock_free_rand() { return true; }
void force_plain_rand(bool) {}

int draw_rand() { return generator::next(); }

// glibc's additive feedback generators as the random stream steps them, and
// the shared stream itself: what the two sources of the stream
// (rand_glibc.cpp, rand_builtin.cpp) and the deviates that draw from it in
// bulk (deviates.cpp) have in common. Not for the rest of the engine: it
// draws through rand_stream.h and deviates.h.
//
// A state of glibc's (stdlib/random_r.c) is an array of 32-bit words: word 0
// says which generator it holds, type + 5 * the index of the rear pointer
// (written when the state is swapped out, read when it is swapped in), and
// the words after it hold the generator. Types 1 to 4 are additive feedback
// generators of the given degree, whose front pointer runs `separation`
// words ahead of the rear one: each value adds the rear word to the front
// word, returns the 32-bit sum shifted right by one, and moves both pointers
// on, around the array. Type 0 (a linear congruence) is left to rand(). (The
// built-in copy steps type 3 alone, whose figures it writes out.)
#ifndef STOKY_RAND_GENERATOR_H
#define STOKY_RAND_GENERATOR_H

#include <cstdint>

namespace generator {

inline constexpr int max_types = 5;
inline constexpr int degrees[max_types] = {0, 7, 15, 31, 63};
inline constexpr int separations[max_types] = {0, 3, 1, 3, 1};
inline constexpr int largest_degree = 63;

// A generator being stepped here, with pointers as glibc keeps them.
struct state {
    std::int32_t* words;  // first word of the generator; words[-1] is word 0
    std::int32_t* front;
    std::int32_t* rear;
    std::int32_t* end;  // words + degree
    int type;
    bool held;  // these pointers are the shared stream's: draw through them
};

inline int step(state& s) {
    std::int32_t* f = s.front;
    std::int32_t* r = s.rear;
    const std::uint32_t v = static_cast<std::uint32_t>(*f) + static_cast<std::uint32_t>(*r);
    *f = static_cast<std::int32_t>(v);
    // The pointers are `separation` apart, so they never wrap together.
    if (++f >= s.end) {
        f = s.words;
        ++r;
    } else if (++r >= s.end) {
        r = s.words;
    }
    s.front = f;
    s.rear = r;
    return static_cast<int>(v >> 1);
}

// A TYPE_3 generator of 31 words with its front pointer at words[front],
// stepped through a state of its own (an object's own stream).
inline state type3(std::int32_t* words, int front) {
    const int degree = degrees[3];
    return {
        words, words + front, words + (front + degree - separations[3]) % degree, words + degree,
        3,     false};
}

// The words of a TYPE_3 state (word 0, then the generator's 31) as glibc's
// srand(seed) leaves them (stdlib/random_r.c, srandom_r): seed 0 counts as
// 1, the 31 words come from the linear congruence 16807 x mod (2^31 - 1)
// started at the seed taken as a signed 32-bit word, and the generator is
// stepped 310 times. 310 steps bring the pointers back: rear at word 0,
// front at word 3. srand(1) gives the state an unseeded process starts from.
struct seeded_words {
    std::int32_t words[32];
};

constexpr seeded_words glibc_seeded(std::uint32_t seed) {
    seeded_words d{};
    std::int32_t* state = d.words + 1;
    if (seed == 0) seed = 1;
    std::int64_t word = static_cast<std::int32_t>(seed);
    state[0] = static_cast<std::int32_t>(word);
    for (int i = 1; i < 31; ++i) {
        // Written as glibc writes it, with C's truncating division: a
        // negative word gives a negative quotient and remainder.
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
    d.words[0] = 3 + 5 * rear;  // TYPE_3, rear pointer at 0
    return d;
}

// The shared stream: where it is held here, every draw steps it.
extern state shared;

// Whether draws step the shared stream here: it is held, or an open batch
// takes it now. Otherwise each value is one rand() call.
bool here();

// A draw while the stream is not held (rand_glibc.cpp: taken now by an open
// batch, or one rand() call). Out of line: the held stream is the common case.
int draw_unheld();

// The next value of the shared stream.
inline int next() {
    if (shared.held) return step(shared);
    return draw_unheld();
}

}  // namespace generator

#endif

// The random stream of an object's own: a copy of glibc's generator,
// seeded as srand() seeds it, that only its object steps.
#include <cstring>

#include "rand_generator.h"
#include "rand_stream.h"

own_stream::own_stream(unsigned seed) {
    const generator::seeded_words seeded = generator::glibc_seeded(seed);
    std::memcpy(words, seeded.words + 1, sizeof words);
    front = generator::separations[3];  // the rear pointer at word 0
}

int own_stream::next() {
    generator::state s = generator::type3(words, front);
    const int value = generator::step(s);
    front = static_cast<int>(s.front - s.words);
    return value;
}

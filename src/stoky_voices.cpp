#include "stoky_voices.h"

#include <cstddef>

#include "rand_stream.h"

stoky_voices::stoky_voices(unsigned count, float wavelength, int breakpoints,
                           const walk_choice& walk) {
    engines.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        engines.push_back(
            std::make_unique<stoky_waveform>(wavelength, breakpoints, walk_of(walk, k)));
    }
}

walk_choice stoky_voices::walk_of(const walk_choice& walk, unsigned k) {
    walk_choice voice = walk;
    if (voice.seeded) voice.seed += k;
    return voice;
}

void stoky_voices::get_blocks(float* out, unsigned n) {
    // One hold of the random stream for the whole block: the voices draw
    // what they would draw one by one, without taking it again each.
    const rand_batch batch;
    for (std::size_t k = 0; k < engines.size(); ++k) engines[k]->get_block(out + k * n, n);
}

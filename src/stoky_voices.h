// The voices of one object: independent engines, each with its own ring
// and walk, built in order (voice 0 first) and rendered in that order every
// block, each into its own channel. Drawing from the shared stream, voice k
// therefore plays what the k-th of as many separate engines, built and
// rendered in that order, plays; drawing from seeds of their own, voice k
// plays what an engine of its seed plays alone.
#ifndef STOKY_VOICES_H
#define STOKY_VOICES_H

#include <memory>
#include <vector>

#include "log.h"
#include "stoky_waveform.h"

class stoky_voices {
public:
    // The most voices one object holds: the most channels Pd's multichannel
    // objects are meant for.
    static constexpr unsigned max_voices = 64;

    // `count` voices (1 to max_voices), voice k built as
    // stoky_waveform(wavelength, breakpoints, walk_of(walk, k)).
    stoky_voices(unsigned count, float wavelength, int breakpoints,
                 const walk_choice& walk = walk_choice());

    // The walk of voice k (from 0) of an object whose flags chose `walk`:
    // the same distributions, and a seeded walk's seed plus k (modulo 2^32),
    // so that the voices of [stoky~ -ch N -seed S] draw from S, S + 1, ...
    static walk_choice walk_of(const walk_choice& walk, unsigned k);

    unsigned size() const { return static_cast<unsigned>(engines.size()); }
    stoky_waveform& operator[](unsigned k) { return *engines[k]; }

    // The voices a message addresses: all of them, or, for the k-th number
    // of a list, voice k alone.
    struct range {
        unsigned begin, end;
    };
    range all() const { return {0, size()}; }

    // Applies step(engine, k) to each voice k of the range in order, voice
    // 0 first. What the voices tell the console alike is told once.
    template <typename Step>
    void for_each(range r, Step step) {
        const log_once once;
        for (unsigned k = r.begin; k < r.end; ++k) step(*engines[k], k);
    }

    // Audio path: n samples of voice k into out + k * n, voice 0 first.
    // Allocates nothing, logs nothing.
    void get_blocks(float* out, unsigned n);

private:
    std::vector<std::unique_ptr<stoky_waveform>> engines;
};

#endif

// Random scripts of requests to engines that share the random stream (or,
// with the walk's choices, draw from streams of their own, with every step
// distribution): what a patch can ask of its objects, in any order and
// between blocks of any size, from a seed. One script can be run two ways, the renderer's moves
// deferred or every step taken at once, and everything the run lets out is
// kept, so that the two runs can be compared bit for bit.
#ifndef STOKY_KIT_SCRIPT_H
#define STOKY_KIT_SCRIPT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stoky_waveform.h"

namespace kit {

// The values a script asks for. tame: walk parameters, wavelengths and
// counts a patch plays with (rings of up to 2000 breakpoints). wild: any
// float, infinities and NaN included, counts of any int, interpolation
// modes and shapes beyond those implemented.
enum class palette { tame, wild };

struct script {
    unsigned seed;
    palette values;
    int objects;  // engines, created in order
    int steps;    // requests, each to one of them
    // Whether the walk's choices come in too: the second engine made with
    // the creation flags' distributions and seed (every other script), and
    // requests for any distribution on either axis, a seed, the shared
    // stream. Off, the engines walk with the defaults throughout.
    bool choices = false;
};

// Everything a run lets out: samples, snapshots, drawings and wavelengths,
// the draws of other code between blocks, and each ring at the end (every
// node's four values, the phase and the playing breakpoint), as bit
// patterns; then the first draw after the run.
struct trace {
    std::vector<std::uint32_t> values;
    int next_draw = 0;

    void add(float v);
    void add(const float* p, unsigned n);
};

// What a request produced, for the caller to check after each one: the
// engine asked, and the samples it wrote (none for most requests).
using observer = std::function<void(stoky_waveform& w, const float* samples, unsigned count)>;

// Runs the script from the random stream as it stands, the engines' moves
// deferred as the renderer defers them or (immediate) every step at once;
// `check` sees each request's result. The console is the caller's to keep.
trace run(const script& s, bool immediate, const observer& check);

std::string describe(const script& s);

}  // namespace kit

#endif

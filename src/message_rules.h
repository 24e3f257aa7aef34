// The rules for the numbers of the object's messages and creation
// arguments: what the engine is asked for what a patch sends, and the error
// lines of the numbers it refuses. Free of Pd, so that the host and the
// reference renderer of the tests apply the very same rules.
#ifndef STOKY_MESSAGE_RULES_H
#define STOKY_MESSAGE_RULES_H

#include "distributions.h"
#include "stoky_waveform.h"

// The count of "breakpoints", truncated toward zero; outside the int range,
// where a plain conversion is undefined, it saturates, and NaN counts as the
// lowest.
int truncate_count(float n);

// Whether a wavelength (the sample rate divided by a frequency) is one the
// engine takes: finite and above 0.
bool valid_wavelength(float samples);

// The mean wavelength that "freq f" asks for, sample_rate / f, into
// `wavelength` when it is valid. Otherwise posts "invalid frequency", with
// the frequency that stays (`in_force`), and leaves `wavelength` as it was:
// the engine keeps its own.
bool frequency_wavelength(float sample_rate, float f, float& wavelength, float in_force);

// Creation arguments, [stoky~ -ch N FREQ BREAKPOINTS]: each is taken, absent, or
// refused (then the object says so and builds the default). Pd passes 0 for
// a $1 or $2 that an abstraction was opened without, so 0 is absent.
enum class argument_use { absent, taken, refused };

// The frequency argument f: the mean wavelength as "freq" computes it, and
// the same error when it is no wavelength (naming the frequency of the
// wavelength the object starts with instead, `wavelength` as passed). Sets
// `wavelength` only when taken.
argument_use frequency_argument(float sample_rate, float f, float& wavelength);

// The number of breakpoints asked for by the argument n, truncated as
// "breakpoints" truncates it (the engine clamps counts above its largest
// ring, with its notice); below 1 it is refused, and said so, with the count
// it starts with instead (`count` as passed). Sets `count` only when taken.
argument_use count_argument(float n, int& count);

// The seed of "seed N" and of the flag "-seed N": N truncated toward zero
// and taken as srand() takes an int, modulo 2^32 (-1 is 4294967295);
// beyond the int range it saturates, and NaN counts as 0.
unsigned seed_number(float n);

// The distribution that "h_dist NAME" or "v_dist NAME" (or the flag
// "-h_dist NAME", "-v_dist NAME"; `selector` is the word as sent) asks for,
// into d when `name` is one. Otherwise posts that it is unknown and that d,
// the distribution in force, stays, naming the choices.
bool distribution_request(const char* selector, const char* name, distribution_t& d);

// Posts that a distribution message or flag came without its one name, and
// that `kept` stays, naming the choices.
void distribution_missing(const char* selector, distribution_t kept);

// The number of voices asked for by "-ch n", truncated as a count: above
// `most` it is made `most`, with a notice; below 1 it is refused, and said
// so. Sets `channels` only when taken.
argument_use channels_argument(float n, int most, int& channels);

// What the creation arguments of [stoky~ -ch N -h_dist NAME -v_dist NAME
// -seed N FREQ BREAKPOINTS] ask for: the voices' starting mean wavelength
// and count, the frequency that wavelength stands for, the walk of the
// flags (for voice 1) and the number of voices.
struct creation {
    float wavelength;
    int breakpoints;
    float frequency;
    walk_choice walk;
    bool frequency_given;  // frequency is the argument, not the default
    int voices;
};

// One creation argument as the host gives it: a number, a word, or neither.
struct creation_atom {
    enum kind_t { number, word, other } kind;
    float value;       // a number's
    const char* text;  // a word's
};

// Reads the arguments: the flags, each with the word after it, in any order
// before the numbers; a flag's value that is another flag was left out, and
// that flag is read in its turn. Posts a line for each argument it leaves
// out or changes. Without multichannel signals in the host, -ch N gives one
// voice, with a notice; above most_voices it gives that many.
creation read_creation_arguments(float sample_rate, const creation_atom* atoms, unsigned count,
                                 bool multichannel, int most_voices);

// The arguments as a box made at `sample_rate` reads them: a frequency
// argument divides that sample rate, and the default wavelength stands for
// the frequency it gives there.
creation at_sample_rate(creation at, float sample_rate);

// The arguments as the engine builds them: the count clamped to its largest
// ring, so that an engine built again from them says nothing more.
creation built_as(creation at);

#endif

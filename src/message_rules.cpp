/*
 * Turns the numbers and words a patch sends into values for the engine, and logs a line for what
 * is refused or changed. The rules that fill a reference parameter write to it only when they take
 * the value, so the caller's earlier one stays in force and can be named in the error.
 * read_creation_arguments starts from the defaults and runs these same rules over the atoms, flags
 * first, then two numbers by position. at_sample_rate and built_as then adjust a copy of its
 * result and post nothing.
 */
#include "message_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "log.h"

int truncate_count(float n) {
    // The bound is 2^31 because a float holds it exactly, which it can't do for INT_MAX. NaN fails
    // both comparisons and falls through to INT_MIN; 3.9 gives 3 and -0.5 gives 0.
    if (n >= 2147483648.0f) return INT_MAX;
    if (n >= -2147483648.0f) return static_cast<int>(n);
    return INT_MIN;
}

bool valid_wavelength(float samples) { return std::isfinite(samples) && samples > 0.0f; }

bool frequency_wavelength(float sample_rate, float f, float& wavelength, float in_force) {
    // The quotient is checked, not f: a zero or tiny f gives an infinity, an infinite f gives 0
    // and a negative f a negative length, and all are refused. 44100 / 440 gives about 100.23
    // samples.
    const float samples = sample_rate / f;
    if (!valid_wavelength(samples)) {
        char text[float_text_size], kept[float_text_size], line[160];
        format_float(f, text);
        format_float(in_force, kept);
        std::snprintf(line, sizeof line,
                      "stoky~: invalid frequency %s, ignored: the frequency stays %s Hz; use one "
                      "above 0",
                      text, kept);
        print_log("%s", line, log_error);
        return false;
    }
    wavelength = samples;
    return true;
}

argument_use frequency_argument(float sample_rate, float f, float& wavelength) {
    // Tested before the division, which would make an absent argument an error. NaN is not equal
    // to 0, so it goes on and is refused.
    if (f == 0.0f) return argument_use::absent;
    // The frequency in force is worked out from the old wavelength and passed by value, before the
    // call can overwrite it.
    return frequency_wavelength(sample_rate, f, wavelength, sample_rate / wavelength)
               ? argument_use::taken
               : argument_use::refused;
}

argument_use count_argument(float n, int& count) {
    if (n == 0.0f) return argument_use::absent;
    const int whole = truncate_count(n);
    // 0.5 is not absent, yet truncates to 0 and is refused here, as NaN is through INT_MIN. There
    // is no upper limit at this point: 3e9 passes as INT_MAX.
    if (whole < 1) {
        char text[float_text_size];
        format_float(n, text);
        char line[160];
        std::snprintf(line, sizeof line,
                      "stoky~: invalid number of breakpoints %s, ignored: it starts with %d; use 1 "
                      "to 100000",
                      text, count);
        print_log("%s", line, log_error);
        return argument_use::refused;
    }
    count = whole;
    return argument_use::taken;
}

unsigned seed_number(float n) {
    // Without this test NaN would become INT_MIN and so the seed 2147483648.
    if (std::isnan(n)) return 0;
    return static_cast<unsigned>(truncate_count(n));
}

bool distribution_request(const char* selector, const char* name, distribution_t& d) {
    // A failed search leaves d alone, so the line below can name it as the one kept.
    if (find_distribution(name, d)) return true;
    char line[256];
    std::snprintf(line, sizeof line, "stoky~: %s %s unknown, %s kept: the choices are %s", selector,
                  name, distribution_name(d), distribution_choices);
    print_log("%s", line, log_error);
    return false;
}

void distribution_missing(const char* selector, distribution_t kept) {
    char line[256];
    std::snprintf(line, sizeof line, "stoky~: %s needs one name, %s kept: the choices are %s",
                  selector, distribution_name(kept), distribution_choices);
    print_log("%s", line, log_error);
}

argument_use channels_argument(float n, int most, int& channels) {
    if (n == 0.0f) return argument_use::absent;
    const int whole = truncate_count(n);
    char text[float_text_size];
    format_float(n, text);
    if (whole < 1) {
        print_log(
            "stoky~: invalid number of channels %s, ignored: it plays one channel; use -ch 1 to 64",
            text, log_error);
        return argument_use::refused;
    }
    channels = whole;
    // The notice quotes the number as it was sent, so the clamp works on the output and leaves the
    // text alone.
    if (whole > most) {
        char line[log_line_size];
        std::snprintf(line, sizeof line, "stoky~: -ch %s is more than %d channels, making %d", text,
                      most, most);
        print_log("%s", line, log_notice);
        channels = most;
    }
    return argument_use::taken;
}

namespace {

// Whether a word is one of the creation flags.
bool is_flag(const char* word) {
    // These must match the flags read_creation_arguments handles: one left out here would be
    // swallowed as the name of a distribution when it follows -h_dist or -v_dist.
    return std::strcmp(word, "-ch") == 0 || std::strcmp(word, "-seed") == 0 ||
           std::strcmp(word, "-h_dist") == 0 || std::strcmp(word, "-v_dist") == 0;
}

}  // namespace

creation read_creation_arguments(float sample_rate, const creation_atom* atoms, unsigned count,
                                 bool multichannel, int most_voices) {
    // The values follow the order of creation's fields. The frequency of 0 is only a placeholder,
    // replaced on either path before the return.
    creation at{stoky_waveform::default_wavelength,
                stoky_waveform::default_breakpoints,
                0.0f,
                {},
                false,
                1};
    // The flags, each with the word after it, until the first other atom.
    unsigned i = 0;
    while (i < count && atoms[i].kind == creation_atom::word) {
        const char* flag = atoms[i].text;
        // Null when the flag is the last atom, so each branch tests it before looking at its kind.
        const creation_atom* value = i + 1 < count ? &atoms[i + 1] : nullptr;
        if (std::strcmp(flag, "-ch") == 0) {
            if (value && value->kind == creation_atom::number) {
                channels_argument(value->value, most_voices, at.voices);
                // The number is used up even when it was refused; otherwise it would be read next
                // as the frequency.
                i += 2;
            } else {
                print_log(
                    "stoky~: -ch needs a number, ignored: it plays one channel; write -ch and a "
                    "number of channels, 1 to %d",
                    most_voices, log_error);
                // Only the flag is skipped, so the atom after it is read in its own right.
                i += 1;
            }
        } else if (std::strcmp(flag, "-seed") == 0) {
            if (value && value->kind == creation_atom::number) {
                at.walk.seeded = true;
                at.walk.seed = seed_number(value->value);
                i += 2;
            } else {
                print_log(
                    "stoky~: -seed needs a number, ignored: the object draws from the "
                    "shared stream; write -seed and a number, as -seed 7",
                    log_error);
                i += 1;
            }
        } else if (std::strcmp(flag, "-h_dist") == 0 || std::strcmp(flag, "-v_dist") == 0) {
            // The second character tells the two flags apart, and the reference lets the request
            // write straight into the walk.
            distribution_t& d =
                flag[1] == 'h' ? at.walk.duration_distribution : at.walk.amplitude_distribution;
            // In "-h_dist -seed 7" the name is missing: that is posted, and -seed is read on the
            // next turn with its 7.
            if (value && value->kind == creation_atom::word && !is_flag(value->text)) {
                distribution_request(flag, value->text, d);
                i += 2;
            } else {
                distribution_missing(flag, d);
                i += 1;
            }
        } else {
            // An unknown word ends the flags for good and is left for the loop below to report. In
            // "foo -ch 2" all three atoms are reported as ignored.
            break;
        }
    }
    if (at.voices > 1 && !multichannel) {
        print_log(
            "stoky~: -ch %d needs Pd 0.54 or later for multichannel signals: playing one "
            "channel",
            at.voices, log_notice);
        at.voices = 1;
    }
    // The frequency and the count.
    const unsigned numbers = i;
    bool frequency_taken = false;
    for (; i < count; ++i) {
        // An atom of the wrong kind still uses up its place, so a word where the frequency belongs
        // does not shift the count forward.
        if (i - numbers > 1 || atoms[i].kind != creation_atom::number) {
            print_log(
                "stoky~: creation argument %d ignored: stoky~ takes the flags -ch, -h_dist, "
                "-v_dist and -seed, then a frequency and a number of breakpoints",
                static_cast<int>(i + 1), log_error);
            continue;
        }
        const float value = atoms[i].value;
        if (i == numbers) {
            frequency_taken =
                frequency_argument(sample_rate, value, at.wavelength) == argument_use::taken;
            // Keeps the number as given, not a value divided back from the wavelength, so
            // at_sample_rate can divide by it again without added rounding.
            if (frequency_taken) at.frequency = value;
            at.frequency_given = frequency_taken;
        } else {
            // The result can be dropped: absent or refused, the default count stays.
            count_argument(value, at.breakpoints);
        }
    }
    if (!frequency_taken) at.frequency = sample_rate / at.wavelength;
    return at;
}

creation at_sample_rate(creation at, float sample_rate) {
    // A given frequency is held and the wavelength follows the rate: 440 Hz at 48000 becomes about
    // 109.09 samples. Otherwise the wavelength is held and the frequency follows: 100 samples at
    // 48000 stand for 480 Hz.
    if (at.frequency_given) {
        const float samples = sample_rate / at.frequency;
        if (valid_wavelength(samples)) at.wavelength = samples;
    } else {
        at.frequency = sample_rate / at.wavelength;
    }
    return at;
}

creation built_as(creation at) {
    // Only the top needs a limit, as count_argument lets no count below 1 through.
    at.breakpoints = std::min(at.breakpoints, stoky_waveform::max_breakpoints);
    return at;
}

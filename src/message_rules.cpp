#include "message_rules.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "log.h"

int truncate_count(float n) {
    if (n >= 2147483648.0f) return INT_MAX;
    if (n >= -2147483648.0f) return static_cast<int>(n);
    return INT_MIN;
}

bool valid_wavelength(float samples) { return std::isfinite(samples) && samples > 0.0f; }

bool frequency_wavelength(float sample_rate, float f, float& wavelength, float in_force) {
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
    if (f == 0.0f) return argument_use::absent;
    return frequency_wavelength(sample_rate, f, wavelength, sample_rate / wavelength)
               ? argument_use::taken
               : argument_use::refused;
}

argument_use count_argument(float n, int& count) {
    if (n == 0.0f) return argument_use::absent;
    const int whole = truncate_count(n);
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
    if (std::isnan(n)) return 0;
    return static_cast<unsigned>(truncate_count(n));
}

bool distribution_request(const char* selector, const char* name, distribution_t& d) {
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
    if (whole > most) {
        char line[log_line_size];
        std::snprintf(line, sizeof line, "stoky~: -ch %s is more than %d channels, making %d", text,
                      most, most);
        print_log("%s", line, log_notice);
        channels = most;
    }
    return argument_use::taken;
}

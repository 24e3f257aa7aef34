/*
 * Filters messages by level before they reach Pd's console, and spells floats as short text. A
 * line whose level exceeds log_threshold returns before post formats anything, so a silenced trace
 * costs little more than its call.
 */
#include "log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <m_pd.h>

namespace {

// Lines above this level are traces and never reach the console.
constexpr int log_threshold = log_notice;

}  // namespace

// A literal percent sign must be doubled here too, since post still reads format as a format
// string.
void print_log(const char* format, int level) {
    if (level > log_threshold) return;
    post(format);
}

void print_log(const char* format, int value, int level) {
    if (level > log_threshold) return;
    post(format, value);
}

void print_log(const char* format, int value1, int value2, int value3, int level) {
    if (level > log_threshold) return;
    post(format, value1, value2, value3);
}

void print_log(const char* format, unsigned int value, int level) {
    if (level > log_threshold) return;
    post(format, value);
}

void print_log(const char* format, float value, int level) {
    if (level > log_threshold) return;
    post(format, static_cast<double>(value));
}

void print_log(const char* format, const char* text, int level) {
    if (level > log_threshold) return;
    post(format, text);
}

void print_log(const char* format, const char* text1, const char* text2, const char* text3,
               int level) {
    if (level > log_threshold) return;
    post(format, text1, text2, text3);
}

// The caller's buffer must hold float_text_size characters.
void format_float(float v, char* out) {
    // Spelt alike by every C library.
    if (std::isnan(v)) {
        std::snprintf(out, float_text_size, "nan");
        return;
    }
    if (std::isinf(v)) {
        std::snprintf(out, float_text_size, v < 0.0f ? "-inf" : "inf");
        return;
    }
    // Nine significant digits tell every float apart. A whole number below
    // 10^9 is written out ("40", not "4e+01").
    const double d = static_cast<double>(v);
    // Tries the shortest spelling first and stops once the text reads back as the same float: 0.1f
    // already passes at one digit.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(out, float_text_size, "%.*g", digits, d);
        if (std::strtof(out, nullptr) != v) continue;
        const char* e = std::strchr(out, 'e');
        if (e) {
            const int exponent = std::atoi(e + 1);
            // %g switches to an exponent when it reaches the precision, so exponent + 1 digits
            // force plain notation: 40 first gives "4e+01", then "40" at two digits. 1e9 and
            // negative exponents keep theirs.
            if (exponent >= digits && exponent < 9) {
                std::snprintf(out, float_text_size, "%.*g", exponent + 1, d);
            }
        }
        return;
    }
}

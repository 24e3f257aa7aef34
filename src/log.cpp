#include "log.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lines above this level are traces and never reach the sink.
constexpr int log_threshold = log_notice;

void to_stderr(int, const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

log_sink sink = to_stderr;

// The lines handed on while a log_once scope is open, to drop their
// repeats. Lines longer than a slot, and lines beyond the last slot, are
// handed on every time.
constexpr unsigned once_slots = 16;
constexpr unsigned once_line = 256;
unsigned once_depth = 0;
unsigned once_count = 0;
char once_seen[once_slots][once_line];

// Whether the line is to be handed on: outside a scope always; inside,
// unless it was handed on already in the scope.
bool first_time(const char* line) {
    if (once_depth == 0) return true;
    const std::size_t length = std::strlen(line);
    if (length >= once_line) return true;
    for (unsigned k = 0; k < once_count; ++k) {
        if (std::strcmp(once_seen[k], line) == 0) return false;
    }
    if (once_count < once_slots) std::memcpy(once_seen[once_count++], line, length + 1);
    return true;
}

void deliver(int level, const char* line) {
    if (first_time(line)) sink(level, line);
}

// Formats the line in place and hands it on; the caller has checked the level.
template <typename... Values>
void emit(int level, const char* format, Values... values) {
    char line[log_line_size];
    std::snprintf(line, sizeof line, format, values...);
    deliver(level, line);
}

}  // namespace

void set_log_sink(log_sink s) { sink = s ? s : to_stderr; }

log_once::log_once() { ++once_depth; }

log_once::~log_once() {
    if (--once_depth == 0) once_count = 0;
}

void print_log(const char* format, int level) {
    if (level > log_threshold) return;
    deliver(level, format);
}

void print_log(const char* format, int value, int level) {
    if (level > log_threshold) return;
    emit(level, format, value);
}

void print_log(const char* format, int value1, int value2, int value3, int level) {
    if (level > log_threshold) return;
    emit(level, format, value1, value2, value3);
}

void print_log(const char* format, unsigned int value, int level) {
    if (level > log_threshold) return;
    emit(level, format, value);
}

void print_log(const char* format, float value, int level) {
    if (level > log_threshold) return;
    emit(level, format, static_cast<double>(value));
}

void print_log(const char* format, const char* text, int level) {
    if (level > log_threshold) return;
    emit(level, format, text);
}

void print_log(const char* format, const char* text1, const char* text2, const char* text3,
               int level) {
    if (level > log_threshold) return;
    emit(level, format, text1, text2, text3);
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

#include "log.h"

#include <cmath>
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

// Formats the line in place and hands it on; the caller has checked the level.
template <typename... Values>
void emit(int level, const char* format, Values... values) {
    char line[log_line_size];
    std::snprintf(line, sizeof line, format, values...);
    sink(level, line);
}

}  // namespace

void set_log_sink(log_sink s) { sink = s ? s : to_stderr; }

void print_log(const char* format, int level) {
    if (level > log_threshold) return;
    sink(level, format);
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
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(out, float_text_size, "%.*g", digits, d);
        if (std::strtof(out, nullptr) != v) continue;
        const char* e = std::strchr(out, 'e');
        if (e) {
            const int exponent = std::atoi(e + 1);
            if (exponent >= digits && exponent < 9) {
                std::snprintf(out, float_text_size, "%.*g", exponent + 1, d);
            }
        }
        return;
    }
}

#include "log.h"

#include <m_pd.h>

namespace {

// Lines above this level are traces and never reach the console.
constexpr int log_threshold = log_notice;

}  // namespace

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

// The host's console for a program that runs the engine without Pd (the
// reference renderer of the host tests, the benchmarks): every line that
// print_log posts goes to stderr. Defines post(); include it in one source
// file of such a program, never in the plug-in.
#ifndef STOKY_STDERR_CONSOLE_H
#define STOKY_STDERR_CONSOLE_H

#include <cstdarg>
#include <cstdio>

extern "C" void post(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

#endif

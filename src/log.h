// The levelled console log. print_log formats one of the system's lines into
// a buffer on the stack and hands it, with its level, to the sink that the
// host installs: errors (level 1) and notices (2) pass, traces (3) are
// dropped before any formatting. Also the shortest spelling of a float that
// the lines print numbers in.
#ifndef STOKY_LOG_H
#define STOKY_LOG_H

// The levels the system logs at; print_log takes the level as an int.
enum log_level : int { log_error = 1, log_notice = 2, log_trace = 3 };

// Where the lines go: one call per line, formatted and without a line end,
// with its level (2 or less). A sink must not call print_log. Until one is
// installed, and after set_log_sink(nullptr), lines go to stderr.
using log_sink = void (*)(int level, const char* line);
void set_log_sink(log_sink sink);

// The room a line has, its terminating zero included: that of a line of Pd's
// console (MAXPDSTRING), which cuts longer lines there too.
constexpr unsigned log_line_size = 1000;

// A line without values is handed on as it is; the others are formatted
// printf-style, a float widened to double.
void print_log(const char* format, int level);
void print_log(const char* format, int value, int level);
void print_log(const char* format, int value1, int value2, int value3, int level);
void print_log(const char* format, unsigned int value, int level);
void print_log(const char* format, float value, int level);
void print_log(const char* format, const char* text, int level);
void print_log(const char* format, const char* text1, const char* text2, const char* text3,
               int level);

// While one is alive, a line the same as one handed on since the outermost
// one opened is not handed on again: a message to many voices says each
// thing once. Scopes nest. Not for the audio path, which logs nothing.
class log_once {
public:
    log_once();
    ~log_once();
    log_once(const log_once&) = delete;
    log_once& operator=(const log_once&) = delete;
};

// The shortest decimal that reads back as v ("2.0000002", where %g gives
// "2"), "nan" for any NaN and "inf" or "-inf"; out holds at least
// float_text_size characters.
constexpr unsigned float_text_size = 32;
void format_float(float v, char* out);

#endif

// Levelled console log. Errors (level 1) and notices (2) reach the host
// console through post(); traces (3) are dropped before any formatting.
#ifndef STOKY_LOG_H
#define STOKY_LOG_H

// The levels the system logs at; print_log takes the level as an int.
enum log_level : int { log_error = 1, log_notice = 2, log_trace = 3 };

void print_log(const char* format, int level);
void print_log(const char* format, int value, int level);
void print_log(const char* format, int value1, int value2, int value3, int level);
void print_log(const char* format, unsigned int value, int level);
void print_log(const char* format, float value, int level);
void print_log(const char* format, const char* text, int level);
void print_log(const char* format, const char* text1, const char* text2, const char* text3,
               int level);

// The shortest decimal that reads back as v ("2.0000002", where %g gives
// "2"), "nan" for any NaN and "inf" or "-inf"; out holds at least
// float_text_size characters.
constexpr unsigned float_text_size = 32;
void format_float(float v, char* out);

#endif

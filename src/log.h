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

#endif

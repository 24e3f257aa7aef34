// Levelled console log. Levels 1 (error) and 2 (notice) reach the host
// console through post(); level 3 (trace) is dropped before any formatting.
#ifndef STOKY_LOG_H
#define STOKY_LOG_H

void print_log(const char* format, int level);
void print_log(const char* format, int value, int level);
void print_log(const char* format, int value1, int value2, int value3, int level);
void print_log(const char* format, unsigned int value, int level);
void print_log(const char* format, float value, int level);

#endif

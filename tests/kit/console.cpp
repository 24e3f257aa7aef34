/*
 * The log sink appends a copy of each line to one shared vector.
 */
#include "console.h"

#include "log.h"

namespace kit {

std::vector<std::string>& console() {
    // Built on first use, so static initialization order cannot matter.
    static std::vector<std::string> lines;
    return lines;
}

namespace {
void keep_line(int, const char* line) { console().emplace_back(line); }
}  // namespace

void keep_console() { set_log_sink(keep_line); }

}  // namespace kit

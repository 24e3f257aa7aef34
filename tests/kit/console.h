// The engine's console as the tests see it: every line that print_log hands
// on, kept in order, once keep_console() has installed the sink.
#ifndef STOKY_KIT_CONSOLE_H
#define STOKY_KIT_CONSOLE_H

#include <string>
#include <vector>

namespace kit {

// Installs the sink that keeps every line; call it before the engine logs.
void keep_console();
// The lines kept so far; a test clears it as it likes.
std::vector<std::string>& console();

}  // namespace kit

#endif

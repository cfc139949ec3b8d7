// The built-in command names in dispatch order, and the ones that have no handler yet.
#pragma once

#include <cstddef>

extern const char* const kBuiltinCommandNames[];
extern const size_t kBuiltinCommandCount;

// Built-in commands whose bodies are not built yet: dispatch finds them and does nothing.
extern const char* const kCommandsWithoutHandler[];
extern const size_t kCommandsWithoutHandlerCount;

// The handled command names (for tests).
bool HasCommandHandler(const char* name);

// A long script module of generated text, as a host's big modules look:
// one global, an assignment to it per line and a procedure every tenth
// line.  The compile benchmarks of both the interpreter and its compiled
// module files read it.
#pragma once

#include <cstdint>
#include <string>

// The module of n lines in the script language, or the same program in Lua.
std::string generatedModule(int64_t n, bool lua = false);

// Loading a module by name.  A module already in the state's module list
// is the answer; no other source is searched yet: any other name is
// reported as error 27 (with the position of its import, set before) and
// answers false.
#pragma once

#include <cstdint>

struct ScriptThreadState;

inline constexpr int32_t kMsgImportTrace = 173;

// Data of message 173 (an import while the trace option 2 is on): all
// words zero but 1 (the import name), 11 (the importing module's file
// name) and 12 (the line of the name).
struct KtlImportTrace {
  intptr_t words[23];
};

// The position error 27 of the next load names.
void ktlSetImportPos(int32_t line, int32_t column);
bool ktlLoadModule(ScriptThreadState* state, const char* name);

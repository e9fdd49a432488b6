// The error table, inside the interpreter.
#pragma once

#include "ktl/ktlerror.h"

// The entry of a code; a code outside 0 to 82 gets the entry of code 1.
const ScriptErrEntry& ktlErrorEntry(int32_t code);

// The console reports of record-manager statuses.
//
// btErrorMessage (status, name, operation): a status above 0 shows the
// message box "BTRV(<op>): <text> in <name>" ("BTRV(<op>): <text>" without
// a name, null or empty); -1 shows the out-of-memory message; any other
// status shows nothing.
// btLockRetryPrompt (name, fallback): asks "Файл заблокирован. Повторить?"
// with the name on a second line (a blank without one), starting on yes.
// While the question is open a key-wait hook of its own answers Enter once
// more than 3000 ms have passed since it opened; the hook before is put
// back afterwards.  Answers 0 (retry) for any answer other than no, -1 for
// no; when the text cannot be built, shows the out-of-memory message and
// answers the fallback.
// The prompt reads the time from a replaceable millisecond clock (null puts
// the steady clock back).
#pragma once

#include <cstdint>

void btErrorMessage(int32_t status, const char* name, int32_t op);
int32_t btLockRetryPrompt(const char* name, int32_t fallback);

typedef uint64_t (*BtMsClockFn)();
BtMsClockFn btLockPromptSetClock(BtMsClockFn clock);

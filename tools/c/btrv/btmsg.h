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
// btDictMismatchMessage (mismatch): a message box by kind: 1 "Несоответствие
// длины буфера в словаре и файле|<name>", 5 the same of the key buffer,
// 2-4 and 6-8 "Неверный ключ <n> в|<name>"; other kinds show nothing.
// btConsoleErrorProc: the console's error procedure of a database: event
// 0 shows btErrorMessage of the last status, table and operation (answers
// the status); 1 asks btLockRetryPrompt (0 retry, -1 give up); 2 sleeps the
// milliseconds data points to (500 for null); 3 the out-of-memory message
// (-1); 4 btDictMismatchMessage; 6 "Bad type used for bind field <data>";
// 7 "Field <data> not found"; others nothing (0).
// The prompt reads the time from a replaceable millisecond clock (null puts
// the steady clock back).
#pragma once

#include <cstdint>

struct BtDatabase;
struct BtMismatch;

void btErrorMessage(int32_t status, const char* name, int32_t op);
int32_t btLockRetryPrompt(const char* name, int32_t fallback);
void btDictMismatchMessage(const BtMismatch* mismatch);
int32_t btConsoleErrorProc(BtDatabase* db, int32_t event, void* data);

typedef uint64_t (*BtMsClockFn)();
BtMsClockFn btLockPromptSetClock(BtMsClockFn clock);

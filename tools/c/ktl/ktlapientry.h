// Formatted output and errors for extensions.  ktlPrintf, ktlMessagef and
// ktlErrorf format into the state's work buffer, ktlHostMsgf into 260
// bytes of its own; a text longer than its buffer is cut to fit.
#pragma once

#include <cstdint>

#include "btrv/core/btapi.h"

// To the state's output; the characters written, 0 without a work buffer.
int32_t ktlPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As host message 26 (the status line); 0 without a work buffer.
int32_t ktlMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As host message 44 (a message box, '|' between lines).
int32_t ktlHostMsgf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Runtime error 42 with the text (an empty text without a work buffer).
void ktlErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr int32_t kHostMsgfBytes = 260;

// Walks a settings file found from the script home directory (none when it
// is empty): iniWalk's answer.
using KtlIniKeyFn = int (*)(const char* key, const char* value, void* user);
int ktlSettingsWalk(const char* fileName, KtlIniKeyFn callback, void* user);

// Database opens for extensions, with the state's record-manager client
// slot and identifier; the name is "SQL$" while the state is in SQL mode.
BtDatabase* ktlOpenDataBase(const char* name, const char* dataDir, const char* owner,
                            int32_t report);
BtDatabase* ktlOpenDataBaseEx(const char* name, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report);
BtDatabase* ktlOpenDataBaseSimple(const char* name, const char* dataDir, int32_t readOnly,
                                  BtErrorInfo* info);

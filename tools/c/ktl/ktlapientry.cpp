/*
 * Three of the printf-style entries format through toWorkBuf into the current state's work buffer,
 * so each call overwrites the text before it; ktlHostMsgf uses a local array and needs no state
 * for its formatting. The finished text then goes to the output callback, the host or a runtime
 * error. The database opens take their name, slot and identifier from dbClient, which reads the
 * same state.
 */
#include "ktl/ktlapientry.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "config/iniwalk.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsysfiles.h"

namespace {

constexpr int32_t kErrRuntime = 42;

// The name a database open passes on, and the state's client.
struct DbClient {
  const char* name;
  int32_t slot;
  const BtrvClientId* id;
};
// Without a state the caller's name passes unchanged, with slot 0 and a null identifier.
DbClient dbClient(const char* name) {
  const ScriptThreadState* st = ktlThreadState();
  if (!st) return {name, 0, nullptr};
  return {st->sqlMode ? "SQL$" : name, int32_t(st->btrvClientSlot),
          reinterpret_cast<const BtrvClientId*>(st->hostClientId)};
}

// Formats into the work buffer, cut to its capacity: the characters
// written, -1 without a work buffer.
int32_t toWorkBuf(const char* format, va_list args) {
  ScriptThreadState* st = ktlThreadState();
  // A null format also answers -1, so callers treat it like a missing buffer.
  if (!st || !st->workBuf || st->workBufCapacity <= 0 || !format) return -1;
  const int n = std::vsnprintf(st->workBuf, size_t(st->workBufCapacity), format, args);
  // After a formatting failure the buffer's content can't be relied on, so it becomes an empty
  // text of length 0.
  if (n < 0) {
    st->workBuf[0] = '\0';
    return 0;
  }
  // vsnprintf answers the full length the text needed: with capacity 10, a text of 25 characters
  // stores 9 and a null, and the answer is 9.
  return n < st->workBufCapacity ? n : st->workBufCapacity - 1;
}

}  // namespace

int32_t ktlPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = toWorkBuf(format, args);
  va_end(args);
  if (n < 0) return 0;
  // A count of 0 or more proves that the state and its buffer exist, hence no null check here.
  ScriptThreadState* st = ktlThreadState();
  if (st->output) st->output(st->workBuf);
  return n;
}

int32_t ktlMessagef(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = toWorkBuf(format, args);
  va_end(args);
  if (n < 0) return 0;
  ktlHostMsg(kMsgMessage, ktlThreadState()->workBuf);
  return n;
}

int32_t ktlHostMsgf(const char* format, ...) {
  char text[kHostMsgfBytes];
  va_list args;
  va_start(args, format);
  const int n = format ? std::vsnprintf(text, sizeof text, format, args) : 0;
  va_end(args);
  // A null format or a failed one still shows the message box, with an empty text.
  if (n <= 0) text[0] = '\0';
  ktlHostMsg(kMsgMsgBox, text);
  return n <= 0 ? 0 : n < kHostMsgfBytes ? n : kHostMsgfBytes - 1;
}

void ktlErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = toWorkBuf(format, args);
  va_end(args);
  // The error is raised even when nothing could be formatted.
  ktlRaiseError(kErrRuntime, n < 0 ? "" : ktlThreadState()->workBuf);
}

int ktlSettingsWalk(const char* fileName, KtlIniKeyFn callback, void* user) {
  // The local string keeps the path's characters alive until iniWalk returns.
  const std::string home = ktlHomeDir();
  return iniWalk(fileName, callback, user, home.empty() ? nullptr : home.c_str());
}

BtDatabase* ktlOpenDataBase(const char* name, const char* dataDir, const char* owner,
                            int32_t report) {
  const DbClient c = dbClient(name);
  // The three nulls stand where ktlOpenDataBaseEx passes its error procedure, allocator and
  // release function.
  return BtOpenDataBaseEx3(c.name, dataDir, nullptr, nullptr, nullptr, owner, report, 0, nullptr,
                           c.slot, c.id);
}

BtDatabase* ktlOpenDataBaseEx(const char* name, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report) {
  const DbClient c = dbClient(name);
  return BtOpenDataBaseEx3(c.name, dataDir, proc, alloc, release, owner, report, 0, nullptr,
                           c.slot, c.id);
}

BtDatabase* ktlOpenDataBaseSimple(const char* name, const char* dataDir, int32_t readOnly,
                                  BtErrorInfo* info) {
  const DbClient c = dbClient(name);
  return BtOpenDataBaseSimpleClntID(c.name, dataDir, readOnly, info, c.slot, c.id);
}

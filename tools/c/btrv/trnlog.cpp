/*
 * Turns finished operations and transaction boundaries into trace lines and sends them through two
 * shared channel pointers. Opening and closing swap these pointers atomically; the public writers
 * load a pointer, and give up when it is null, so calls made before opening or after closing do
 * nothing. trnLogOpEx picks the channel and derives group, level and text from the record, while
 * trnLogOp and the boundary calls keep to the record-manager channel.
 */
#include "btrv/trnlog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>

#include "btrv/btrvstatus.h"
#include "trace/kttrace.h"

namespace {

const char kUnit[] = "trnlog";
const char kUnknown[] = "Unknown";
const char kInTransaction[] = "InTransaction";

std::atomic<TraceObj*> rmChannel{nullptr};
std::atomic<TraceObj*> mdbChannel{nullptr};

// A status in none of the three tables gets level 3 from levelOf: 0 gives 4, 22 gives 2, 5 gives
// 3.
constexpr int32_t kLevel4[] = {0, 4, 9};
constexpr int32_t kLevel2[] = {6, 7, 8, 21, 22, 23, 24, 58, 61, 82};
constexpr int32_t kLevel1[] = {1,  2,  3,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 30,
                               35, 38, 44, 46, 54, 56, 59, 78, 80, 81, 84, 85, 94, 95};

template <size_t N>
bool among(const int32_t (&codes)[N], int32_t status) {
  return std::find(std::begin(codes), std::end(codes), status) != std::end(codes);
}

int levelOf(int32_t status) {
  if (among(kLevel4, status)) return 4;
  if (among(kLevel2, status)) return 2;
  if (among(kLevel1, status)) return 1;
  return 3;
}

void note(TraceObj* t, const char* group, const char* op, const char* text) {
  // The text is passed as an argument of "%s", so a percent sign in it is not read as a format.
  if (t) t->trace(t, kUnit, 0, group, op, 4, "%s", text);
}

void open(std::atomic<TraceObj*>& channel, const char* source, const char* text) {
  // The old object leaves the slot before it is released, and the new one enters it only after its
  // Init line, so that line precedes the operation lines of the new object. Operations logged in
  // between find null and are dropped.
  KTTraceRelease(channel.exchange(nullptr));
  TraceObj* t = KTTraceInit(source);
  note(t, source, "Init", text);
  channel.store(t);
}

void close(std::atomic<TraceObj*>& channel, const char* group) {
  // The exchange gives the object to one caller, so a second close gets null and writes no Release
  // line.
  TraceObj* t = channel.exchange(nullptr);
  note(t, group, "Release", "CloseTrnLog()");
  KTTraceRelease(t);
}

void boundary(const char* op, const char* text) {
  if (TraceObj* t = rmChannel.load()) t->trace(t, kUnknown, 0, kInTransaction, op, 1, "%s", text);
}

}  // namespace

void InitTrnLog(const char* source) { open(rmChannel, source, "InitTrnLog()"); }

void InitTrnLogEx(const char* source, const char* mdbSource) {
  open(rmChannel, source, "InitTrnLogEx()");
  open(mdbChannel, mdbSource, "InitTrnLogEx()");
}

void CloseTrnLog() {
  close(rmChannel, "BtrieveSource");
  close(mdbChannel, "MdbSource");
}

void trnLogOpEx(const TrnLogRec* rec, int memoryChannel) {
  TraceObj* rm = rmChannel.load();
  if (!rec || !rm) return;
  TraceObj* t = memoryChannel ? mdbChannel.load() : rm;
  if (!t) return;
  // The longest 32-bit status, "$-2147483648", takes 12 characters and a terminator, which fits.
  char opName[16];
  std::snprintf(opName, sizeof opName, "$%d", rec->status);
  const char* text = rec->status == 0 ? "No description" : btrvStatusText(rec->status);
  const char* file = rec->file ? rec->file : kUnknown;
  const char* source = rec->source ? rec->source : kUnknown;
  const char* group = rec->inTransaction ? kInTransaction : "OutTransaction";
  const char* suffix = rec->userAbort ? ", User abort" : "";
  const int level = levelOf(rec->status);
  if (rec->count != 0)
    t->trace(t, source, rec->line, group, opName, level,
             "Count=%d,Op=%d,Error=%d,Mode=%d,File=%s,ErrText=%s%s", rec->count, rec->op,
             rec->status, rec->mode, file, text, suffix);
  else
    t->trace(t, source, rec->line, group, opName, level,
             "Op=%d,Error=%d,Mode=%d,File=%s,ErrText=%s%s", rec->op, rec->status, rec->mode, file,
             text, suffix);
}

void trnLogOp(const TrnLogRec* rec) { trnLogOpEx(rec, 0); }

void trnLogBeginTransaction() { boundary("BeginTransaction", "Begin Transaction"); }

void trnLogEndTransaction(int abort) {
  if (abort)
    boundary("AbortTransaction", "Abort Transaction");
  else
    boundary("EndTransaction", "End Transaction");
}

/*
 * Shares one trace channel among counted users and formats the records written to it. One mutex
 * covers opening, writing and releasing, so no record can go to a channel that is being released.
 */
#include "ktdtrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "trace/kttrace.h"

namespace {

std::atomic<int32_t> users{0};
std::mutex traceLock;
TraceObj* channel = nullptr;

}  // namespace

void ktdTraceAcquire() {
  std::lock_guard<std::mutex> hold(traceLock);
  if (users++ == 0) channel = KTTraceInit("KTDRecordset");
}

void ktdTraceRelease() {
  std::lock_guard<std::mutex> hold(traceLock);
  // A release without a matching acquire stops here instead of making the count negative.
  if (users == 0 || --users != 0) return;
  KTTraceRelease(channel);
  channel = nullptr;
}

int32_t ktdTraceUsers() { return users; }

void ktdTrace(const char* file, int line, const char* group, const char* op, int level,
              const char* format, ...) {
  std::lock_guard<std::mutex> hold(traceLock);
  if (channel == nullptr) return;
  // The trace call takes C varargs, so the record is formatted here first.
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The "%s" keeps percent signs in the text from being read as a format. Text beyond 2047
  // characters has been cut.
  channel->trace(channel, file, line, group, op, level, "%s", text);
}

void ktdTraceException(const char* file, int line, int32_t code, int32_t messageId) {
  ktdTrace(file, line, "KTDEngine", "Exception", 1, "Exception: code=%d, resId=%d", code,
           messageId);
}

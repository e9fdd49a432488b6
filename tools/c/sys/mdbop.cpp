/*
 * Counts references under a mutex, so that only the first open and the last close touch the trace
 * library, while readers fetch the atomic pointer without the lock.
 */
#include "sys/mdbop.h"

#include <atomic>
#include <mutex>

#include "trace/kttrace.h"

namespace {

std::atomic<TraceObj*> channel{nullptr};
std::mutex openLock;
int references = 0;

}  // namespace

TraceObj* rtMdbOpChannel() { return channel.load(); }

void rtMdbOpOpen() {
  const std::lock_guard<std::mutex> hold(openLock);
  if (references++ == 0) channel.store(KTTraceInit("MdbOp"));
}

void rtMdbOpClose() {
  const std::lock_guard<std::mutex> hold(openLock);
  if (references == 0 || --references > 0) return;
  if (TraceObj* t = channel.exchange(nullptr)) KTTraceRelease(t);
}

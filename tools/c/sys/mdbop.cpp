#include "sys/mdbop.h"

#include <atomic>

#include "trace/kttrace.h"

namespace {

std::atomic<TraceObj*> channel{nullptr};

}  // namespace

TraceObj* rtMdbOpChannel() { return channel.load(); }

void rtMdbOpOpen() {
  if (!channel.load()) channel.store(KTTraceInit("MdbOp"));
}

void rtMdbOpClose() {
  if (TraceObj* t = channel.exchange(nullptr)) KTTraceRelease(t);
}

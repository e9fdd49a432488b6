#include "btrv/btrvrequester.h"

#include <atomic>
#include <cstdlib>

#include "os/osmodule.h"

namespace {

const char kDefaultRequester[] = "libktbtrv.so";

// The binding is present once callFn is set; callIdFn is stored first, so
// whoever sees callFn sees its partner too.
std::atomic<BtrCallFn> callFn{nullptr};
std::atomic<BtrCallIdFn> callIdFn{nullptr};

const char* requesterName() {
  const char* name = std::getenv("KT_BTRV_REQUESTER");
  return name && *name ? name : kDefaultRequester;
}

// Loads the library and takes both entries, or releases it again.  The
// handle is never kept: a bound requester is never unloaded.
void bind() {
  void* module = osModuleLoad(requesterName());
  if (!module) return;
  auto call = reinterpret_cast<BtrCallFn>(osModuleSymbol(module, "BTRCALL"));
  auto callId = reinterpret_cast<BtrCallIdFn>(osModuleSymbol(module, "BTRCALLID"));
  if (!call || !callId) {
    osModuleFree(module);
    return;
  }
  callIdFn.store(callId, std::memory_order_release);
  callFn.store(call, std::memory_order_release);
}

}  // namespace

BtrvRequester btrvRequesterIfBound() {
  BtrCallFn call = callFn.load(std::memory_order_acquire);
  return {call, call ? callIdFn.load(std::memory_order_acquire) : nullptr};
}

BtrvRequester btrvRequester() {
  if (!btrvRequesterIfBound().call) bind();
  return btrvRequesterIfBound();
}

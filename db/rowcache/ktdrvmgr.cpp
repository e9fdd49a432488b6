#include "ktdrvmgr.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace ktd {
namespace {

constexpr int kSlots = 10;

// The registry and the current driver change when drivers are built and
// destroyed and when a request names another driver.
std::mutex registryLock;
KTDDrv* registry[kSlots] = {};
KTDDrv* current = nullptr;

struct InterfaceRecord {
  const char* name;
  const void* table;
  tagKTDModuleInterface record;
};

InterfaceRecord records[] = {
    {"IKTRecordSet", &ktdRecordSetTable, {}},
    {"IKTMultiRecordSet", &ktdMultiRecordSetTable, {}},
    {nullptr, nullptr, {}},  // a served interface without a table of its own
};

// Resolves the driver that answers a request and makes it current.
KTDDrv* answeringDriver(const char* driverName) {
  if (current != nullptr && strcasecmp(current->Name().c_str(), driverName) == 0) return current;
  for (KTDDrv* d : registry) {
    if (d == nullptr) return nullptr;
    if (strcasecmp(d->Name().c_str(), driverName) == 0) return current = d;
  }
  return nullptr;
}

}  // namespace

KTDDrv::KTDDrv(const char* name, int32_t value1, int32_t value2, int32_t threadMode)
    : KTDBaseDrv(nullptr, threadMode),
      name_(name),
      handle_(reinterpret_cast<KTDDRV__*>(this)),
      value1_(value1),
      value2_(value2) {
  std::lock_guard<std::mutex> hold(registryLock);
  for (KTDDrv*& slot : registry) {
    if (slot == nullptr) {
      slot = this;
      current = this;
      return;
    }
  }
  // All slots taken: the driver exists but no request can reach it.
}

KTDDrv::~KTDDrv() {
  // A destroyed driver must not stay reachable: later slots move up, since
  // an empty slot ends every search.
  std::lock_guard<std::mutex> hold(registryLock);
  int at = 0;
  for (KTDDrv* d : registry)
    if (d != this) registry[at++] = d;
  while (at < kSlots) registry[at++] = nullptr;
  if (current == this) current = registry[0];
}

void* KTDDrv::GetModule() {
  Dl_info info;
  return dladdr(reinterpret_cast<void*>(&ktdCurrentDriver), &info) != 0 ? info.dli_fbase : nullptr;
}

const tagKTDModuleInterface* KTDDrv::GetModuleInterface(const char* interfaceName,
                                                        const char* driverName) {
  if (interfaceName == nullptr || driverName == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(registryLock);
  KTDDrv* answering = answeringDriver(driverName);
  if (answering == nullptr || !answering->SupportsInterface(interfaceName)) return nullptr;
  InterfaceRecord* r = records;
  while (r->name != nullptr && std::strcmp(r->name, interfaceName) != 0) ++r;
  r->record = {interfaceName, driverName, value1_, value2_, r->table};
  return &r->record;
}

KTDDrv* ktdCurrentDriver() {
  std::lock_guard<std::mutex> hold(registryLock);
  return current;
}

}  // namespace ktd

// Named drivers and the process-wide registry behind KTDGetModuleInterface.
//
// A driver enters the registry (ten slots) when it is constructed and
// becomes the current driver.  A request names a driver (letter case
// ignored) and an interface (letter case counts); the named driver becomes
// current and, when it serves the interface, the answer is a static record
// pointing to the interface's table.  Each interface has a record of its
// own, so concurrent requests for different interfaces never share one.
#pragma once

#include <cstdint>
#include <string>

#include "ktdproto.h"
#include "ktdrecordset.h"

namespace ktd {

struct KTDDRV__;

class KTDDrv : public KTDBaseDrv {
 public:
  KTDDrv(const char* name, int32_t value1, int32_t value2, int32_t threadMode);
  ~KTDDrv() override;

  void* GetSelf() override { return this; }
  virtual void* GetModule();
  virtual KTDDRV__** GetHandle() { return &handle_; }
  // Factories of the objects below the driver; null when no object could be
  // made.  The second argument is reserved and not read.
  virtual KTDMultiRecordSet* NewMultiRecordSet(KTDDRV__* parent, int32_t reserved) = 0;
  virtual KTDRecordSet* NewRecordSet(KTDDRV__* parent, int32_t reserved) = 0;
  virtual bool SupportsInterface(const char* interfaceName) = 0;
  virtual const tagKTDModuleInterface* GetModuleInterface(const char* interfaceName,
                                                          const char* driverName);

  const std::string& Name() const { return name_; }
  static KTDDrv* FromHandle(KTDDRV__* handle) { return reinterpret_cast<KTDDrv*>(handle); }

 private:
  std::string name_;
  KTDDRV__* handle_;
  int32_t value1_, value2_;
};

// The driver that answers the next request; null before any driver exists.
KTDDrv* ktdCurrentDriver();

// The module's two tables.
extern const tagIKTRecordSet ktdRecordSetTable;
extern const tagIKTMultiRecordSet ktdMultiRecordSetTable;

}  // namespace ktd

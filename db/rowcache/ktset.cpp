// KTSet, the module's one driver "rowcache": it serves the two recordset
// interfaces and is the parent of every recordset the module makes.
#include <cstring>
#include <new>

#include "ktdrecordsetimpl.h"
#include "ktdrvmgr.h"
#include "ktmset.h"

namespace {

class KTSet : public ktd::KTDDrv {
 public:
  KTSet() : KTDDrv("rowcache", 1, 0, 1) {}

  ktd::KTDMultiRecordSet* NewMultiRecordSet(ktd::KTDDRV__* parent, int32_t) override {
    return new (std::nothrow) KTDMultiRecordSetImpl(FromHandle(parent));
  }
  ktd::KTDRecordSet* NewRecordSet(ktd::KTDDRV__* parent, int32_t) override {
    return new (std::nothrow) KTDRecordSetImpl(FromHandle(parent));
  }

  bool SupportsInterface(const char* name) override {
    return std::strcmp(name, "IKTRecordSet") == 0 || std::strcmp(name, "IKTMultiRecordSet") == 0;
  }
};

KTSet theDriver;

}  // namespace

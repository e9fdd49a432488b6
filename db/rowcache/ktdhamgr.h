// Handle managers: how an entry function holds the object behind a handle
// for the length of one call.
//
// Created (mode 0): made by the current driver's factory, destroyed at the
// end unless committed.  Borrowed (mode 1): left alone.  Borrowed and owned
// (mode 2): destroyed at the end, unless it still has children, which End
// refuses with 128 / "Handle has a child!" and leaves the object alive.
#pragma once

#include <cstdint>
#include <type_traits>

#include "ktdmessages.h"
#include "ktdrecordset.h"
#include "ktdrvmgr.h"

namespace ktd {

template <class Object>
class haMgr {
 public:
  enum Mode : int32_t { Created = 0, Borrowed = 1, Owned = 2 };

  // Makes a new object below the driver and writes its handle at once.
  haMgr(KTDHRS__** out, KTDDrv* driver) : mode_(Created) {
    KTDDRV__* parent = driver != nullptr ? *driver->GetHandle() : nullptr;
    if (parent != nullptr) {
      if constexpr (std::is_same_v<Object, KTDMultiRecordSet>)
        object_ = driver->NewMultiRecordSet(parent, 0);
      else
        object_ = driver->NewRecordSet(parent, 0);
    }
    if (object_ == nullptr) KTD_RAISE(-2, KTDMSG_NO_MEMORY, 2, 1, 0, nullptr);
    *out = ktdHandleOf(object_);
  }

  haMgr(KTDHRS__* handle, bool own)
      : object_(static_cast<Object*>(ktdRecordSetOf(handle))), mode_(own ? Owned : Borrowed) {}

  haMgr(const haMgr&) = delete;
  haMgr& operator=(const haMgr&) = delete;

  // Left by an exception before End: the same end, without raising.
  ~haMgr() {
    if (object_ != nullptr && mode_ != Borrowed && object_->ChildRef(0) == 0) delete object_;
  }

  Object* get() const { return object_; }
  void Commit() {
    if (mode_ == Created) object_ = nullptr;
  }

  void End() {
    Object* held = object_;
    object_ = nullptr;
    if (held == nullptr || mode_ == Borrowed) return;
    if (mode_ == Owned && held->ChildRef(0) > 0)
      KTD_RAISE(128, KTDMSG_HANDLE_HAS_CHILD, 2, 1, 0, nullptr);
    delete held;
  }

 private:
  Object* object_ = nullptr;
  Mode mode_;
};

}  // namespace ktd

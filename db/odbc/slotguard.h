// The guard around every slot function: nothing thrown inside the module
// leaves a slot.  A module error goes to the ReportError of the handle that
// raised it; any other failure becomes the module's own error of the
// nearest kind ("Resource de/allocation error" for memory, "Conversion
// error" for a number type), reported through the handle the slot was
// called on.  The slot returns the error's code.
#pragma once

#include <new>

#include "core/ktexception.h"
#include "handles.h"

// Reports err through its handle, or straight to sink when there is none.
int32_t ktdReport(KTDErrBase& err, tagKTDErrorSink* sink) noexcept;

template <class Op>
int32_t ktdGuard(KTDHndBase* handle, tagKTDErrorSink* sink, Op&& op) noexcept {
  KTDErrKind kind;
  try {
    return op();
  } catch (KTDErrBase& err) {
    return ktdReport(err, sink);
  } catch (const std::bad_alloc&) {
    kind = KTDErrKind::ResourceError;
  } catch (const KTException&) {
    kind = KTDErrKind::Conversion;
  } catch (...) {
    kind = KTDErrKind::GeneralFault;
  }
  KTDErrBase err = ktdError(handle, kind);
  return ktdReport(err, sink);
}

// Sets up a new child handle; when that fails, the child (which the caller
// never gets) reports the error while its ODBC handle still holds the
// diagnostics, and is freed.  Returns 3 or the error's code.
template <class Child, class Setup>
int32_t ktdSetUpChild(Child* child, Setup&& setup) {
  try {
    setup(child);
  } catch (KTDErrBase& err) {
    int32_t code = ktdReport(err, child->sink());
    child->Free(false);
    return code;
  }
  return KTD_RC_SUCCESS;
}

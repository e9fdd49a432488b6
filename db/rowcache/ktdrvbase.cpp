/*
 * Errors are built here as XKTDrv exceptions, traced before they are thrown, and turned into a
 * record for the client's sink when reported. A report climbs the parent chain through Query(1)
 * until a KTDErrorHandler answers. The same chain leads to the root, whose thread mode a child can
 * inherit, and each child is counted in its parent while it lives.
 */
#include "ktdrvbase.h"

#include <cstring>

#include "ktdmessages.h"
#include "ktdtrace.h"

namespace ktd {

XKTDrv::XKTDrv(int32_t code, int32_t messageId, int32_t number3, int32_t number1, int32_t number2,
               void* handle, bool notify)
    : std::runtime_error(ktdLoadMessage(messageId)),
      notify_(notify),
      code_(code),
      number1_(number1),
      number2_(number2),
      number3_(number3),
      handle_(handle) {}

XKTDrv::XKTDrv(int32_t code, const std::string& message, void* handle, bool notify)
    : std::runtime_error(message),
      notify_(notify),
      code_(code),
      number1_(2),
      number2_(1),
      number3_(0),
      handle_(handle) {}

void ktdRaise(const char* file, int line, int32_t code, int32_t messageId, int32_t number1,
              int32_t number2, int32_t number3, void* handle) {
  ktdTraceException(file, line, code, messageId);
  // The constructor takes number 3 first: numbers 2, 1, 0 travel as 0, 2, 1 and read back from
  // Number1() to Number3() as 2, 1, 0.
  throw XKTDrv(code, messageId, number3, number1, number2, handle, true);
}

void ktdRaiseQuiet(const char* file, int line, int32_t code, int32_t messageId, int32_t number1,
                   int32_t number2, int32_t number3, void* handle) {
  ktdTraceException(file, line, code, messageId);
  throw XKTDrv(code, messageId, number3, number1, number2, handle, false);
}

KTDBaseDrv::KTDBaseDrv(KTDBaseDrv* parent, int32_t threadMode)
    : parent_(parent), threadMode_(ResolveThreadMode(threadMode)) {
  // Counted last, because ResolveThreadMode can throw and the destructor that uncounts does not
  // run for an object whose constructor failed.
  if (parent_ != nullptr) parent_->ChildRef(1);
}

KTDBaseDrv::~KTDBaseDrv() {
  if (parent_ != nullptr) parent_->ChildRef(2);
}

KTDBaseDrv* KTDBaseDrv::Query(int32_t kind) {
  if (kind == 0) return parent_ != nullptr ? parent_->Query(0) : this;
  if (kind == 2) return parent_;
  return parent_ != nullptr ? parent_->Query(kind) : nullptr;
}

int32_t KTDBaseDrv::ReportError(const XKTDrv& error) {
  KTDBaseDrv* handler = Query(1);
  // Without a handler the report itself raises, so the caller gets an exception instead of a
  // returned code.
  if (handler == nullptr) KTD_RAISE(4, KTDMSG_NO_HANDLER, 2, 1, 0, GetSelf());
  return handler->ReportError(error);
}

int32_t KTDBaseDrv::ChildRef(int32_t operation) {
  switch (operation) {
    case 0:
      return children_;
    case 1:
      return ++children_;
    case 2:
      return --children_;
    default:
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 0, 0, GetSelf());
  }
}

// Modes 0 and 1 stand as given. Any other, such as 2, takes the root's mode, so an object without
// a parent needs 0 or 1.
int32_t KTDBaseDrv::ResolveThreadMode(int32_t mode) {
  if (mode == 0 || mode == 1) return mode;
  // The base is still being built, so the object is named by its address.
  if (parent_ == nullptr) KTD_RAISE(4, KTDMSG_THREAD_MODE, 2, 0, 0, this);
  return parent_->Query(0)->ThreadMode();
}

KTDBaseDrv* KTDErrorHandler::Query(int32_t kind) {
  return kind == 1 ? this : KTDBaseDrv::Query(kind);
}

int32_t KTDErrorHandler::ReportError(const XKTDrv& error) {
  tagKTDErrorSink* sink = ErrorSink();
  if (sink != nullptr && error.Notify()) {
    tagKTDErrorInfo record;
    // Zeroing first and copying one byte less than the buffer keeps a long message terminated,
    // since strncpy adds no terminator when it cuts.
    std::memset(&record, 0, sizeof record);
    record.code = error.Code();
    record.status1 = error.Number1();
    record.status2 = error.Number2();
    record.status3 = error.Number3();
    std::strncpy(record.message, error.what(), sizeof record.message - 1);
    record.raisingObject = error.Handle();
    record.notify = 1;
    sink->methods->pAddError(sink, &record);
  }
  return error.Code();
}

}  // namespace ktd

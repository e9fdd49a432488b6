// The object family of the module: a two-level tree (the driver at the root,
// recordsets below it), error handlers that deliver to the client's error
// sink, and the one exception type, ktd::XKTDrv, whose code is the result the
// client sees.
//
// Every raise goes through KTD_RAISE, which first writes the trace record
// "Exception: code=%d, resId=%d" when the module's trace channel is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ktdproto.h"

namespace ktd {

class XKTDrv : public std::runtime_error {
 public:
  // A message of the module's table; the numbers are given in the order the
  // table of errors lists them last: number 3, then 1, then 2.
  XKTDrv(int32_t code, int32_t messageId, int32_t number3, int32_t number1, int32_t number2,
         void* handle, bool notify);
  // A message of its own; the classification numbers are 2, 1 and 0.
  XKTDrv(int32_t code, const std::string& message, void* handle, bool notify);

  bool Notify() const { return notify_; }
  int32_t Code() const { return code_; }
  int32_t Number1() const { return number1_; }
  int32_t Number2() const { return number2_; }
  int32_t Number3() const { return number3_; }
  void* Handle() const { return handle_; }

 private:
  bool notify_;
  int32_t code_;
  int32_t number1_, number2_, number3_;
  void* handle_;
};

[[noreturn]] void ktdRaise(const char* file, int line, int32_t code, int32_t messageId,
                           int32_t number1, int32_t number2, int32_t number3, void* handle);

// The same error kept from the error sink: only its code reaches the client.
[[noreturn]] void ktdRaiseQuiet(const char* file, int line, int32_t code, int32_t messageId,
                                int32_t number1, int32_t number2, int32_t number3, void* handle);

#define KTD_RAISE(code, messageId, n1, n2, n3, handle) \
  ::ktd::ktdRaise(__FILE__, __LINE__, code, messageId, n1, n2, n3, handle)
#define KTD_RAISE_QUIET(code, messageId, n1, n2, n3, handle) \
  ::ktd::ktdRaiseQuiet(__FILE__, __LINE__, code, messageId, n1, n2, n3, handle)

class KTDBaseDrv {
 public:
  KTDBaseDrv(KTDBaseDrv* parent, int32_t threadMode);
  KTDBaseDrv(const KTDBaseDrv&) = delete;
  KTDBaseDrv& operator=(const KTDBaseDrv&) = delete;
  virtual ~KTDBaseDrv();

  // 0 the root, 1 the nearest error handler, 2 the parent; other kinds are
  // asked of the parent.  Null where a parent would be needed and is missing.
  virtual KTDBaseDrv* Query(int32_t kind);
  // Hands the error to the nearest handler; its code comes back.
  virtual int32_t ReportError(const XKTDrv& error);
  virtual void* GetSelf() = 0;

  // 0 reads the child count, 1 adds a child, 2 removes one.
  int32_t ChildRef(int32_t operation);
  int32_t ResolveThreadMode(int32_t mode);

  tagKTDErrorSink* ErrorSink() const { return sink_; }
  void SetErrorSink(tagKTDErrorSink* sink) { sink_ = sink; }
  KTDBaseDrv* Parent() const { return parent_; }
  int32_t ThreadMode() const { return threadMode_; }

 private:
  tagKTDErrorSink* sink_ = nullptr;
  KTDBaseDrv* parent_;
  // Recordsets may be created and closed on several client threads.
  std::atomic<int32_t> children_{0};
  int32_t threadMode_;
};

// An object that reports errors itself: to its sink, when it has one.
class KTDErrorHandler : public KTDBaseDrv {
 public:
  using KTDBaseDrv::KTDBaseDrv;
  KTDBaseDrv* Query(int32_t kind) override;
  int32_t ReportError(const XKTDrv& error) override;
};

}  // namespace ktd

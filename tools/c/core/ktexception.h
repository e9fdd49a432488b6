// KTException: the base exception of the runtime and of every deliverable
// built on it.  It holds a message of at most 255 characters in a 256-byte
// buffer; a longer text is cut, a null text reads "NULL exception".  Thrown by
// value, caught by reference.  It has default visibility so that a catch in
// one library matches a throw in another.
#pragma once

#include <cstdint>

class __attribute__((visibility("default"))) KTException {
 public:
  explicit KTException(const char* text = nullptr) noexcept;
  KTException(const KTException& other) noexcept;
  KTException& operator=(const KTException& other) noexcept;
  virtual ~KTException();
  virtual const char* what() const noexcept;

 protected:
  char text_[256];
};

// The exception of object-model (KTCOM) calls: "KTCom exception", the
// object of the failed call and the call's result code.  The KTCOM
// factories answer its code; the console main wrapper shows the object's
// error list.
class __attribute__((visibility("default"))) XKTComError : public KTException {
 public:
  XKTComError(void* object, int32_t code, const char* text = "KTCom exception") noexcept
      : KTException(text), object_(object), code_(code) {}
  ~XKTComError() override;
  void* object() const { return object_; }
  int32_t code() const { return code_; }

 private:
  void* object_;
  int32_t code_;
};

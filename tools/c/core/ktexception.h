// KTException: the base exception of the runtime and of every deliverable
// built on it.  It holds a message of at most 255 characters in a 256-byte
// buffer; a longer text is cut, a null text reads "NULL exception".  Thrown by
// value, caught by reference.  It has default visibility so that a catch in
// one library matches a throw in another.
#pragma once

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

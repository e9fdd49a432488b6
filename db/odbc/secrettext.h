// A text that may hold a secret (a password, a connection string, a
// driver's out-string): its bytes are wiped before the memory is given back,
// and it is never copied.
#pragma once

#include <cstddef>
#include <memory>

class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { clear(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // Takes a copy of a terminated text (null gives no text).
  void assign(const char* text);
  // A zeroed buffer of size bytes, for the driver to write into.
  void reserve(size_t size);
  void clear();

  bool given() const { return bytes_ != nullptr; }
  char* data() { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;  // bytes held, the terminator included
};

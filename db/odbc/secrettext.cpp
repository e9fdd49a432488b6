/*
 * Both filling calls wipe the old bytes before taking new memory, and clear() zeroes size_ last
 * because the wipe needs it.
 */
#include "secrettext.h"

#include <cstring>

void SecretText::assign(const char* text) {
  clear();
  if (!text) return;
  size_ = std::strlen(text) + 1;
  bytes_.reset(new char[size_]);
  std::memcpy(bytes_.get(), text, size_);
}

void SecretText::reserve(size_t size) {
  clear();
  size_ = size;
  bytes_.reset(new char[size_]());
}

void SecretText::clear() {
  if (bytes_) explicit_bzero(bytes_.get(), size_);
  bytes_.reset();
  size_ = 0;
}

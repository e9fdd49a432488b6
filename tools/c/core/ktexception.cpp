/*
 * Keeps the message inside the exception object itself, so creating, copying and reading it needs
 * no heap memory and can stay noexcept.
 */
#include "core/ktexception.h"

#include <cstring>

KTException::KTException(const char* text) noexcept {
  if (!text) text = "NULL exception";
  std::strncpy(text_, text, sizeof text_);
  // strncpy writes no terminator when the text fills the buffer.
  text_[sizeof text_ - 1] = '\0';
}

KTException::KTException(const KTException& other) noexcept {
  std::memcpy(text_, other.text_, sizeof text_);
}

KTException& KTException::operator=(const KTException& other) noexcept {
  if (this != &other) std::memcpy(text_, other.text_, sizeof text_);
  return *this;
}

KTException::~KTException() = default;

const char* KTException::what() const noexcept { return text_; }

XKTComError::~XKTComError() = default;

// Inside the terminal file services: a request whose body is zeroed before
// it is filled, little-endian field writers and readers, and the name
// conversions of the requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/files/termfiles.h"
#include "dates/dates.h"

// A request to the module "KTEXTT".  Without a terminal, or when the channel
// gives no buffer, it is false, has set the last error (-3 or -1) and holds
// no buffer.
class TermRequest {
 public:
  TermRequest(int32_t procedure, std::size_t size, const char* name);
  ~TermRequest();
  TermRequest(const TermRequest&) = delete;
  TermRequest& operator=(const TermRequest&) = delete;

  explicit operator bool() const { return body_ != nullptr; }
  unsigned char* body() { return body_; }
  std::size_t size() const { return size_; }

  void putU8(std::size_t at, uint8_t v) { body_[at] = v; }
  void putU16(std::size_t at, uint16_t v) {
    body_[at] = static_cast<unsigned char>(v);
    body_[at + 1] = static_cast<unsigned char>(v >> 8);
  }
  void putU32(std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) body_[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void putText(std::size_t at, const std::string& text) {
    std::memcpy(body_ + at, text.c_str(), text.size() + 1);
  }
  void putBytes(std::size_t at, const void* bytes, std::size_t n) {
    if (n) std::memcpy(body_ + at, bytes, n);
  }

  // The reply when it holds at least `least` bytes; else null with the last
  // error -3 on the request's name.
  const unsigned char* call(std::size_t least, int32_t* replySize = nullptr);
  // Sends without waiting for an answer (an abort).
  void post();

 private:
  unsigned char* body_ = nullptr;
  std::size_t size_ = 0;
  std::string name_;
};

inline uint32_t termGetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t termGetU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The request form of a name: a leading "$" dropped, ANSI made OEM when the
// ANSI code page is current.  False, with ENAMETOOLONG, past 259 bytes.
bool termNameOut(const char* name, std::string* out);
// termNameOut after the check that a terminal is attached (else -3).
bool termRequestName(const char* name, std::string* out);
// A name or text of a reply (at most length bytes) in the current code page.
std::string termNameIn(const char* oem, std::size_t length);
// The time broken down in local time; zero date and time when it cannot be.
void termBreakDown(int64_t when, DateRec* date, TimeRec* time);
// The convenience forms of file information: the record from get, its
// parts handed to the outputs given (each may be null; outName holds
// kTermNameField bytes), get's answer returned.
int32_t fileInfoVia(int32_t (*get)(const char*, FileInfo*), const char* name, DateRec* date,
                    TimeRec* time, uint32_t* size, int64_t* mtime, char* outName);

// The file requests to the terminal's extension module: bodies built
// zeroed, replies checked for their length before they are read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "files/fsname.h"
#include "ui/term/conterm.h"

namespace {

constexpr const char* kModule = "KTEXTT";

}  // namespace

// Either sign is enough: a terminal application, or the attached mark in the terminal information.
// The record starts zeroed, so if nothing fills it the answer is no.
bool termAttached() {
  if (conGetTermApp()) return true;
  TermInfo info{};
  conGetTermInfo(&info);
  return info.attached != 0;
}

namespace {

// With the ANSI code page current, names cross between it and OEM (one
// byte for one); otherwise they pass unchanged.
std::string crossCodePage(std::string text, CodePageId to, CodePageId from) {
  const CodePageId cp = cpGetCurrent();
  if ((cp != cpKtAnsi && cp != cpLcAnsi) || text.empty()) return text;
  // The conversion keeps the length, so the extra byte is just for the closing zero.
  std::vector<char> out(text.size() + 1);
  cpConvert(to, out.data(), static_cast<int>(out.size()), from, text.c_str(), -1);
  return out.data();
}

}  // namespace

bool termNameOut(const char* name, std::string* out) {
  std::string text = name ? name : "";
  if (!text.empty() && text[0] == '$') text.erase(0, 1);
  // Measured after the "$" is dropped: "$" with 259 characters passes, with 260 it fails. Checking
  // before the conversion is enough because that does not change the length.
  if (text.size() >= kTermNameField) {
    termSetError(ENAMETOOLONG, name);
    return false;
  }
  *out = crossCodePage(text, cpKtOem, cpKtAnsi);
  return true;
}

// The terminal check comes first, so without a terminal even a name that is too long gives -3 and
// not ENAMETOOLONG.
bool termRequestName(const char* name, std::string* out) {
  if (!termAttached()) {
    termSetError(kTermErrNoTerminal, name);
    return false;
  }
  return termNameOut(name, out);
}

std::string termNameIn(const char* oem, std::size_t length) {
  // strnlen stops at the first zero or at length, so a reply whose name lacks a closing zero is
  // not read past its end.
  return crossCodePage(std::string(oem, strnlen(oem, length)), cpKtAnsi, cpKtOem);
}

// On either failure body_ stays null and size_ 0, so callers must test the request before using
// the put functions, which write without checking.
TermRequest::TermRequest(int32_t procedure, std::size_t size, const char* name)
    : name_(name ? name : "") {
  if (!termAttached()) {
    termSetError(kTermErrNoTerminal, name);
    return;
  }
  body_ = static_cast<unsigned char*>(conTermAllocRequest(size, kModule, procedure));
  if (!body_) {
    termSetError(kTermErrNoMemory, name);
    return;
  }
  // Request builders leave out fields that are to be zero, such as the first four bytes in
  // termIsDirectory, and depend on this.
  std::memset(body_, 0, size);
  size_ = size;
}

TermRequest::~TermRequest() {
  // Callers finish reading the reply while the request still lives, copying out what they keep.
  if (body_) conTermFreeRequest(body_);
}

// The size variable goes in as the request's length and comes back as the reply's. Whatever the
// cause, a missing or short reply is recorded as kTermErrNoTerminal.
const unsigned char* TermRequest::call(std::size_t least, int32_t* replySize) {
  int32_t size = static_cast<int32_t>(size_);
  const auto* reply = static_cast<const unsigned char*>(conTermCall(body_, &size));
  // The sign is tested before the cast: as a size_t, a negative size would be huge and pass the
  // length check.
  if (!reply || size < 0 || static_cast<std::size_t>(size) < least) {
    termSetError(kTermErrNoTerminal, name_.c_str());
    return nullptr;
  }
  if (replySize) *replySize = size;
  return reply;
}

void TermRequest::post() {
  int32_t size = static_cast<int32_t>(size_);
  // The answer is dropped and the last error left as it was, so a failure recorded earlier stays
  // visible.
  conTermCall(body_, &size);
}

void termBreakDown(int64_t when, DateRec* date, TimeRec* time) {
  *date = {};
  *time = {};
  const time_t t = static_cast<time_t>(when);
  struct tm parts;
  // Both records are already zero, so leaving here gives the zero date and time. Otherwise tm
  // counts months from 0 and years from 1900: month 6 and year 100 become 7 and 2000.
  if (when < 0 || !localtime_r(&t, &parts)) return;
  *date = {static_cast<uint8_t>(parts.tm_mday), static_cast<uint8_t>(parts.tm_mon + 1),
           static_cast<uint16_t>(parts.tm_year + 1900)};
  *time = {0, static_cast<uint8_t>(parts.tm_sec), static_cast<uint8_t>(parts.tm_min),
           static_cast<uint8_t>(parts.tm_hour)};
}

namespace {

// The names of a two-name request (103, 104): both lengths, then the first
// name, then the second.
int32_t twoNames(int32_t procedure, const char* first, const char* second, std::size_t least) {
  std::string a, b;
  // The terminal check is made once, with the first name; the second name needs just the
  // conversion and the length check.
  if (!termRequestName(first, &a) || !termNameOut(second, &b)) return -1;
  // Two 4-byte lengths, then both names with their zeros: "A.TXT" and "B.TXT" make 8 + 6 + 6 = 20
  // bytes, with the second name at 14.
  TermRequest request(procedure, 8 + a.size() + 1 + b.size() + 1, first);
  if (!request) return -1;
  request.putU32(0, static_cast<uint32_t>(b.size() + 1));
  request.putU32(4, static_cast<uint32_t>(a.size() + 1));
  request.putText(8, a);
  request.putText(8 + a.size() + 1, b);
  const unsigned char* reply = request.call(least);
  if (!reply) return -1;
  const int32_t result = static_cast<int32_t>(termGetU32(reply));
  // -1 is the terminal's own failure and becomes kTermErrIo; any other value is passed on, and
  // termRenameFile reduces it to 0.
  if (result == -1) {
    termSetError(kTermErrIo, first);
    return -1;
  }
  return result;
}

// One procedure, 105, serves three operations chosen by the 16-bit field at byte 4: 0 makes a
// folder, 1 removes one, 2 removes a file. The length at byte 0 counts the closing zero.
int dirRequest(const char* name, uint16_t operation) {
  std::string text;
  if (!termRequestName(name, &text)) return -1;
  TermRequest request(105, 6 + text.size() + 1, name);
  if (!request) return -1;
  request.putU32(0, static_cast<uint32_t>(text.size() + 1));
  request.putU16(4, operation);
  request.putText(6, text);
  const unsigned char* reply = request.call(4);
  if (!reply) return -1;
  if (static_cast<int32_t>(termGetU32(reply)) == -1) {
    termSetError(kTermErrIo, name);
    return -1;
  }
  return 0;
}

}  // namespace

int32_t termCopyOnTerminal(const char* source, const char* target) {
  // The target's length comes first, the source's name first.
  return twoNames(103, source, target, 8);
}

int termRenameFile(const char* oldName, const char* newName) {
  return twoNames(104, oldName, newName, 4) == -1 ? -1 : 0;
}

int termMakeDir(const char* name) { return dirRequest(name, 0); }
int termRemoveDir(const char* name) { return dirRequest(name, 1); }
int termRemoveFile(const char* name) { return dirRequest(name, 2); }

// With a null buffer or size 0 the request is still made, and 0 then just says that the terminal
// answered.
int termGetCurDir(char* buffer, std::size_t size) {
  TermRequest request(106, 2, nullptr);
  if (!request) return -1;
  int32_t replySize = 0;
  const unsigned char* reply = request.call(8, &replySize);
  if (!reply) return -1;
  if (static_cast<int32_t>(termGetU32(reply)) == -1) {
    termSetError(kTermErrIo, nullptr);
    return -1;
  }
  // Call has ensured at least 8 bytes, so the length passed here is 0 or more.
  const std::string dir = termNameIn(reinterpret_cast<const char*>(reply + 8), replySize - 8);
  if (buffer && size > 0) {
    // The closing zero needs room too: a folder of 10 characters needs a buffer of 11. A name that
    // does not fit leaves the buffer unchanged.
    if (dir.size() >= size) {
      termSetError(ENAMETOOLONG, dir.c_str());
      return -1;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  }
  return 0;
}

// 0 stands for any failure. A missing or short reply does not set the last error, since the
// request goes out without TermRequest::call.
uint32_t termGetDrives() {
  TermRequest request(209, 4, nullptr);
  if (!request) return 0;
  int32_t size = 4;
  const auto* reply = static_cast<const unsigned char*>(conTermCall(request.body(), &size));
  return reply && size >= 4 ? termGetU32(reply) : 0;
}

// False covers a failed request as well as a name that is not a folder, so it does not prove that
// the name is something else.
bool termIsDirectory(const char* name) {
  std::string text;
  if (!termRequestName(name, &text)) return false;
  TermRequest request(211, 4 + text.size() + 1, name);
  if (!request) return false;
  request.putText(4, text);
  int32_t size = static_cast<int32_t>(request.size());
  const auto* reply = static_cast<const unsigned char*>(conTermCall(request.body(), &size));
  return reply && size >= 4 && termGetU32(reply) != 0;
}

char* termFullPath(const char* name, char* out, int32_t* flag) {
  std::string text;
  const std::string given = name ? name : "";
  if (given.size() >= kTermNameField) {
    termSetError(ENAMETOOLONG, name);
    return nullptr;
  }
  // The given name is put in out before anything is asked, so after a later failure out still
  // holds it although the result is null. A name too long for the field leaves out untouched.
  std::memcpy(out, given.c_str(), given.size() + 1);
  if (!termRequestName(name, &text)) return nullptr;
  TermRequest request(210, 4 + text.size() + 1, name);
  if (!request) return nullptr;
  // The terminal is told whether the caller wants the flag; just the lowest bit of the reply's
  // first field is handed back.
  request.putU32(0, flag ? 1 : 0);
  request.putText(4, text);
  int32_t size = static_cast<int32_t>(request.size());
  const auto* reply = static_cast<const unsigned char*>(conTermCall(request.body(), &size));
  if (!reply || size < 4) return nullptr;
  if (flag) *flag = static_cast<int32_t>(termGetU32(reply) & 1);
  const std::string full = termNameIn(reinterpret_cast<const char*>(reply + 4), size - 4);
  if (full.size() >= kTermNameField) {
    termSetError(ENAMETOOLONG, full.c_str());
    return nullptr;
  }
  std::memcpy(out, full.c_str(), full.size() + 1);
  return out;
}

// The reply has 35 fixed bytes, then the full name if there is one. The outputs are written only
// once the whole record is ready, so a failed request leaves them as they were; termGetFileInfo
// relies on that.
int32_t termFileInfo(FileInfoEx* out, const char* name, FileInfoEx* second) {
  std::string text;
  if (!termRequestName(name, &text)) return -1;
  TermRequest request(110, 1 + text.size() + 1, name);
  if (!request) return -1;
  request.putText(1, text);
  int32_t size = 0;
  const unsigned char* reply = request.call(35, &size);
  if (!reply) return -1;
  FileInfoEx info{};
  const int32_t result = static_cast<int32_t>(termGetU32(reply));
  info.date = {reply[4], reply[5], static_cast<uint16_t>(reply[6] | reply[7] << 8)};
  // The reply has hours, minutes and seconds at 8, 9 and 10, while TimeRec begins with hundredths
  // and seconds, hence the falling indexes.
  info.time = {0, reply[10], reply[9], reply[8]};
  // The sign is kept through int32_t, so 0xFFFFFFFF arrives as -1, the mark for a time that is not
  // available.
  info.atime = static_cast<int32_t>(termGetU32(reply + 15));
  info.mtime = static_cast<int32_t>(termGetU32(reply + 19));
  info.ctime = static_cast<int32_t>(termGetU32(reply + 23));
  info.size = termGetU32(reply + 27);
  info.attrib = termGetU32(reply + 31);
  // Names go back to callers with the "$" in front. From 36 bytes on the reply carries a name;
  // otherwise the requested one is used, its own "$" dropped first so that it is not doubled.
  std::string full =
      "$" + (size >= 36 ? termNameIn(reinterpret_cast<const char*>(reply + 35), size - 35)
                        : std::string(name && name[0] == '$' ? name + 1 : name));
  if (full.size() >= kTermNameField) {
    termSetError(ENAMETOOLONG, full.c_str());
    return -1;
  }
  std::memcpy(info.name, full.c_str(), full.size() + 1);
  if (out) *out = info;
  if (second) *second = info;
  return result;
}

int32_t termGetFileInfo(const char* name, FileInfo* out) {
  FileInfoEx ex{};
  const int32_t result = termFileInfo(&ex, name, nullptr);
  *out = {};
  out->atime = out->mtime = out->ctime = -1;
  // The empty name tells the two kinds of -1 apart: without a name the request failed and the
  // times stay -1; with one, -1 is the terminal's own result and the record is still handed over.
  if (result == -1 && ex.name[0] == '\0') return -1;
  std::memcpy(out->name, ex.name, sizeof out->name);
  out->date = ex.date;
  out->time = ex.time;
  out->size = ex.size;
  out->atime = ex.atime;
  out->mtime = ex.mtime;
  out->ctime = ex.ctime;
  return result;
}

int32_t termGetFileInfo(const char* name, DateRec* date, TimeRec* time, uint32_t* size,
                        char* outName) {
  return fileInfoVia(termGetFileInfo, name, date, time, size, nullptr, outName);
}

int32_t termGetFileInfo(const char* name, DateRec* date, TimeRec* time, int64_t* mtime,
                        char* outName) {
  return fileInfoVia(termGetFileInfo, name, date, time, nullptr, mtime, outName);
}

// The name starts at byte 6, and bytes 4 and 5 stay zero. The result is not written when the
// request fails, but it does hold -1 when the terminal itself reports failure.
int termDirExists(const char* name, int32_t* result) {
  std::string text;
  if (!termRequestName(name, &text)) return -1;
  TermRequest request(111, 6 + text.size() + 1, name);
  if (!request) return -1;
  request.putU32(0, static_cast<uint32_t>(text.size() + 1));
  request.putText(6, text);
  const unsigned char* reply = request.call(4);
  if (!reply) return -1;
  *result = static_cast<int32_t>(termGetU32(reply));
  if (*result == -1) {
    termSetError(kTermErrIo, name);
    return -1;
  }
  return 0;
}

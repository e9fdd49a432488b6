// A terminal whose disk is one local folder, for the fake channel: it
// answers the requests a synchronisation sends (110 file information, 100
// copy to the terminal, 107 dates of a batch, 108 the settings' time) the
// way the terminal's extension module does by the layouts in termfiles.h
// and termsync.h.  A terminal name's drive ("c:") is dropped and the rest
// taken under the folder; 108 writes its body to "term.syn" there.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "fakelink.h"

class FolderTerminal {
 public:
  explicit FolderTerminal(std::string root) : root_(std::move(root)) {}
  ~FolderTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  FolderTerminal(const FolderTerminal&) = delete;
  FolderTerminal& operator=(const FolderTerminal&) = delete;

  // Blocks of file data received so far.
  int blocks = 0;

  std::optional<std::string> operator()(const SentRequest& request) {
    const std::string& b = request.body;
    switch (request.procedure) {
      case 110:
        return fileInfo(text(b, 1));
      case 100:
        return b.size() > 29 && u32(b, 0) == 0 ? openTarget(b) : block(b);
      case 107:
        return dates(b);
      case 108:
        return saveState(b);
      default:
        return std::nullopt;
    }
  }

 private:
  static uint32_t u32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  }
  static std::string text(const std::string& b, std::size_t at) {
    return at < b.size() ? std::string(b.c_str() + at) : std::string();
  }
  std::string path(std::string name) const {
    for (char& c : name)
      if (c == '\\') c = '/';
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    return root_ + "/" + name;
  }
  static std::string dateAndTime(time_t when) {
    struct tm t;
    localtime_r(&when, &t);
    return std::string{static_cast<char>(t.tm_mday), static_cast<char>(t.tm_mon + 1)} +
           le16(static_cast<uint16_t>(t.tm_year + 1900)) +
           std::string{static_cast<char>(t.tm_hour), static_cast<char>(t.tm_min),
                       static_cast<char>(t.tm_sec)};
  }
  // The 27-byte record of request 107 (and the head of request 110's reply).
  static std::string record(const std::string& file, uint32_t* attrib) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
      *attrib = 0;
      return le32(0xFFFFFFFF) + std::string(7, '\0') + le32(0) + le32(0xFFFFFFFF) +
             le32(0xFFFFFFFF) + le32(0xFFFFFFFF);
    }
    *attrib = S_ISDIR(st.st_mode) ? 16 : 0;
    return le32(0) + dateAndTime(st.st_mtime) + le32(static_cast<uint32_t>(st.st_size)) +
           le32(static_cast<uint32_t>(st.st_atime)) + le32(static_cast<uint32_t>(st.st_mtime)) +
           le32(static_cast<uint32_t>(st.st_ctime));
  }
  std::string fileInfo(const std::string& name) const {
    uint32_t attrib = 0;
    const std::string r = record(path(name), &attrib);
    // 110 has the size after the times: 0-10 as the record, 15-26 the times.
    return r.substr(0, 11) + std::string(4, '\0') + r.substr(15, 12) + r.substr(11, 4) +
           le32(attrib) + name + '\0';
  }
  std::string openTarget(const std::string& b) {
    if (fd_ >= 0) close(fd_);
    target_ = path(text(b, 29));
    times_[0] = {static_cast<time_t>(u32(b, 16)), 0};
    times_[1] = {static_cast<time_t>(u32(b, 20)), 0};
    fd_ = open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return le32(fd_ >= 0 ? 1 : 0) + le16(fd_ >= 0 ? 0 : 1);
  }
  std::optional<std::string> block(const std::string& b) {
    if (fd_ < 0 || b.size() < 9) return le32(0) + le16(1);
    const uint32_t count = u32(b, 4);
    const int code = static_cast<unsigned char>(b[8]);
    if (code == 3) {
      close(fd_);
      fd_ = -1;
      unlink(target_.c_str());
      return std::nullopt;
    }
    ++blocks;
    const bool written = 9 + count <= b.size() && write(fd_, b.data() + 9, count) == ssize_t(count);
    if (code == 2) {
      futimens(fd_, times_);
      close(fd_);
      fd_ = -1;
    }
    return le32(0) + le16(written ? 0 : 1);
  }
  std::string dates(const std::string& b) const {
    std::size_t at = 1;
    const std::string folder = text(b, at);
    at += folder.size() + 1;
    std::string reply;
    while (at < b.size() && b[at]) {
      const std::string name = text(b, at);
      at += name.size() + 1;
      uint32_t attrib = 0;
      reply += record(path(folder + "/" + name), &attrib) + name + '\0';
    }
    return reply;
  }
  std::string saveState(const std::string& b) const {
    const int fd =
        open((root_ + "/term.syn").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, b.data(), b.size()) == ssize_t(b.size());
    if (fd >= 0) close(fd);
    return le32(ok ? 0 : 0xFFFFFFFF);
  }

  std::string root_;
  std::string target_;
  int fd_ = -1;
  struct timespec times_[2] = {};
};

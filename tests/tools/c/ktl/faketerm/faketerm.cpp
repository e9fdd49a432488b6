/*
 * Serves terminal requests against a local directory. A caller gets a buffer from allocRequest,
 * fills it and hands it to call, which picks debugger or answer by module name and keeps the reply
 * in reply_ until the next call. File copies run over several calls, with their descriptors held
 * in files_. A debugger stop is only queued when its request arrives; idle later sends its words
 * to the registered handler, ahead of the asynchronous bodies.
 */
#include "faketerm.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Reads the low byte first. A field past the end reads as 0, so a short request looks like one
// with zero fields. Bytes 01 02 00 00 give 513.
uint32_t u32At(const std::vector<unsigned char>& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint16_t u16At(const std::vector<unsigned char>& b, std::size_t at) {
  return at + 2 > b.size() ? 0 : uint16_t(b[at] | b[at + 1] << 8);
}
// Stops at the first NUL or at the end of the body, so an unterminated tail still gives its bytes,
// and an offset past the end gives an empty string.
std::string textAt(const std::vector<unsigned char>& b, std::size_t at) {
  if (at >= b.size()) return {};
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, b.size() - at));
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}
void put16(std::string& out, uint16_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}
std::string hex(const void* p, std::size_t n) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<const unsigned char*>(p)[i]);
    out += two;
  }
  return out;
}

// The bytes one packed value takes, 0 when it does not fit.
std::size_t packedSize(const unsigned char* p, std::size_t n) {
  if (n == 0) return 0;
  // Counts the tag byte alone; a tag not listed below keeps this size and so carries no data.
  std::size_t size = 1;
  switch (p[0]) {
    case 1:
    case 9:
    case 10:
      size = 5;
      break;
    case 2:
    case 3:
    case 23:
    case 29:
      size = 9;
      break;
    case 4:
    case 5:
      size = 11;
      break;
    case 7:
      size = 2;
      break;
    case 28:
      size = 17;
      break;
    // Tag 6 runs up to and including its NUL: 06 'a' 'b' 00 takes 4 bytes. Without a NUL in the
    // remaining bytes the value is refused.
    case 6: {
      const void* end = std::memchr(p + 1, 0, n - 1);
      if (!end) return 0;
      size = std::size_t(static_cast<const unsigned char*>(end) - p) + 1;
      break;
    }
    default:
      break;
  }
  // A value cut off by the end of the body gives 0: tag 1 needs 5 bytes, so 3 remaining bytes are
  // not enough.
  return size <= n ? size : 0;
}

std::string fail32() {
  std::string out;
  put32(out, uint32_t(-1));
  return out;
}

}  // namespace

FakeTerminal::FakeTerminal(std::string root, const std::string& asyncFile,
                           const std::string& debugScript)
    : root_(std::move(root)) {
  if (!asyncFile.empty()) {
    std::ifstream in(asyncFile, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at + 4 <= all.size()) {
      const auto* p = reinterpret_cast<const unsigned char*>(all.data() + at);
      const uint32_t n =
          uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      at += 4;
      // Compares with the bytes left instead of adding to the position, so a huge length cannot
      // wrap. A truncated body ends the list; those before it are kept.
      if (n > all.size() - at) break;
      asyncBodies_.push_back(all.substr(at, n));
      at += n;
    }
  }
  std::stringstream stops(debugScript);
  // An empty script gives no stops, and a trailing ';' adds none. "a;;b" gives three, the middle
  // one empty, which debugger later turns into a plain resume.
  for (std::string stop; std::getline(stops, stop, ';');) stops_.push_back(stop);
}

// Closes the descriptors of copies that were never finished; their files stay on disk as far as
// they were written.
FakeTerminal::~FakeTerminal() {
  for (auto& [h, f] : files_) close(f.fd);
}

std::string FakeTerminal::path(const std::string& name) const {
  std::string rel = name;
  // Backslashes are turned first, so that the checks below see the parts of either spelling:
  // "\sub\x.txt" ends up as sub/x.txt under the root.
  for (char& c : rel)
    if (c == '\\') c = '/';
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  // Compares whole parts, so "a..b" passes while "a/../b" is refused.
  std::stringstream parts(rel);
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") return {};
  return rel.empty() ? root_ : root_ + "/" + rel;
}

// The buffer's address is the key by which call and freeRequest find the request again. The buffer
// starts zeroed, so fields the caller leaves alone read as 0; the stored body is filled only in
// call.
void* FakeTerminal::allocRequest(std::size_t size, const char* module, int32_t procedure) {
  auto* buffer = new unsigned char[size ? size : 1]();
  open_[buffer] = {module ? module : "", procedure, std::vector<unsigned char>(size)};
  return buffer;
}

// Deletes only an address still registered in open_, so null or an unknown pointer does nothing.
void FakeTerminal::freeRequest(void* request) {
  if (open_.erase(request)) delete[] static_cast<unsigned char*>(request);
}

void* FakeTerminal::call(void* request, int32_t* size) {
  auto it = open_.find(request);
  if (it == open_.end()) return nullptr;
  // Works on a copy, so the request stays registered and may be sent again until freeRequest.
  Request r = it->second;
  std::memcpy(r.body.data(), request, r.body.size());
  if (r.module == "$KTEXTT") {
    std::fprintf(stderr, "TERM %d %s\n", int(r.procedure),
                 hex(r.body.data(), r.body.size()).c_str());
    reply_ = debugger(r);
  } else {
    reply_ = answer(r);
  }
  // An empty reply means the procedure is not served: the caller gets null and size is left
  // untouched.
  if (reply_.empty()) return nullptr;
  *size = int32_t(reply_.size());
  return reply_.data();
}

std::string FakeTerminal::answer(const Request& r) {
  const auto& b = r.body;
  std::string out;
  switch (r.procedure) {
    case 1: {
      // Both lengths must count the closing NUL, because textAt finds the end of a name by it.
      // With "abc" (4) and "fail" (5), the procedure starts at 14 and the first parameter at 19.
      const uint16_t moduleLen = u16At(b, 0), procLen = u16At(b, 2), count = u16At(b, 4);
      const std::string module = textAt(b, 10);
      const std::string proc = procLen ? textAt(b, 10 + moduleLen) : "";
      if (module == "missing") return std::string(2, '\0');
      put16(out, proc == "fail" ? 1 : 0);
      put16(out, u16At(b, 8));
      const std::size_t at = 10 + moduleLen + procLen;
      const std::size_t n = count && at < b.size() ? packedSize(b.data() + at, b.size() - at) : 0;
      if (n) {
        out.append(reinterpret_cast<const char*>(b.data() + at), n);
      } else {
        out += char(6);
        out += module;
        out += '\0';
      }
      return out;
    }
    case 100:
      return copyTo(r);
    case 101:
      return copyFrom(r);
    case 103:
    case 104: {
      const uint32_t lenB = u32At(b, 0), lenA = u32At(b, 4);
      // The second name starts right after the first, at 8 plus the length stored at 4. The other
      // length is not needed, since textAt stops at the NUL.
      const std::string from = path(textAt(b, 8)), to = path(textAt(b, 8 + lenA));
      (void)lenB;
      // A copy answers two words and a rename one, so a failure must have the same size as the
      // matching success.
      if (from.empty() || to.empty()) return r.procedure == 103 ? fail32() + fail32() : fail32();
      if (r.procedure == 104)
        return std::rename(from.c_str(), to.c_str()) == 0 ? std::string(4, '\0') : fail32();
      std::ifstream in(from, std::ios::binary);
      if (!in) return fail32() + fail32();
      // The whole source is read before the target is opened and truncated, so copying a file onto
      // itself keeps its content.
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(to, std::ios::binary) << bytes;
      put32(out, uint32_t(bytes.size()));
      put32(out, 0);
      return out;
    }
    case 105: {
      const std::string p = path(textAt(b, 6));
      int rc = -1;
      if (!p.empty()) {
        // Code 0 makes a folder, 1 removes an empty one and 2 deletes a file; any other code
        // leaves rc at -1 and fails.
        switch (u16At(b, 4)) {
          case 0:
            rc = mkdir(p.c_str(), 0755);
            break;
          case 1:
            rc = rmdir(p.c_str());
            break;
          case 2:
            rc = unlink(p.c_str());
            break;
          default:
            break;
        }
      }
      return rc == 0 ? std::string(4, '\0') : fail32();
    }
    case 106:
      put32(out, 0);
      put32(out, 2);
      // The length is passed outright because a string built from the plain literal would stop
      // before the NUL that the count of 2 includes.
      return out + std::string("/\0", 2);
    case 110: {
      const std::string name = textAt(b, 1);
      const std::string p = path(name);
      struct stat st;
      out.assign(35, '\0');
      // The name follows 35 fixed bytes in both cases: here four FF bytes and 31 zeros, below the
      // filled record.
      if (p.empty() || stat(p.c_str(), &st) != 0) return fail32() + out.substr(4) + name + '\0';
      struct tm parts;
      const time_t t = st.st_mtime;
      localtime_r(&t, &parts);
      std::string rec;
      put32(rec, 0);
      rec += char(parts.tm_mday);
      // The C library counts months from 0 and years from 1900, hence the two corrections.
      rec += char(parts.tm_mon + 1);
      put16(rec, uint16_t(parts.tm_year + 1900));
      rec += char(parts.tm_hour);
      rec += char(parts.tm_min);
      rec += char(parts.tm_sec);
      rec.append(4, '\0');
      put32(rec, uint32_t(st.st_atime));
      put32(rec, uint32_t(st.st_mtime));
      put32(rec, uint32_t(st.st_ctime));
      put32(rec, uint32_t(st.st_size));
      put32(rec, S_ISDIR(st.st_mode) ? 0x10 : 0x20);
      return rec + name + '\0';
    }
    case 111: {
      const std::string p = path(textAt(b, 6));
      struct stat st;
      uint32_t result = 2;
      if (!p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        result = access(p.c_str(), W_OK) == 0 ? 0 : 1;
      else if (errno == EACCES)
        result = 1;
      put32(out, result);
      return out;
    }
    case 112: {
      const std::string text = textAt(b, 6);
      if (u16At(b, 4) == 1) {
        // Splits at the first '=', so "A=b=c" stores "b=c" under A. "A=" stores an empty value,
        // while a text without '=' removes the variable.
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos)
          vars_.erase(text);
        else
          vars_[text.substr(0, eq)] = text.substr(eq + 1);
        put32(out, 0);
        put32(out, 0);
        return out;
      }
      const auto it = vars_.find(text);
      // The size leaves out the NUL. An unknown name answers 0 and 1 with no text, which sets it
      // apart from an empty value: 0, 0 and a NUL.
      put32(out, it == vars_.end() ? 0 : uint32_t(it->second.size()));
      put32(out, it == vars_.end() ? 1 : 0);
      if (it != vars_.end()) out += it->second + '\0';
      return out;
    }
    case 113: {
      put32(out, 0);
      // Selector 1 picks the date and any other value the time. Both are four words, so the reply
      // is 20 bytes either way.
      const bool date = u32At(b, 0) == 1;
      for (uint32_t v :
           date ? std::vector<uint32_t>{2024, 2, 29, 4} : std::vector<uint32_t>{13, 45, 30, 120})
        put32(out, v);
      return out;
    }
    case 60:
      // Version 3.70.50.0: plain lists (102).
      for (uint16_t part : {3, 70, 50, 0}) put16(out, part);
      return out;
    case 102: {
      // All in one reply: the mask's folder, every entry matching its name.
      if (u32At(b, 0) != 0) return std::string(6, '\0');
      const std::string mask = textAt(b, 15);
      const std::size_t slash = mask.find_last_of('/');
      const std::string folder = path(slash == std::string::npos ? "" : mask.substr(0, slash));
      const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
      // Bit 1 asks for files and bit 2 for folders, so 3 gives both.
      const uint32_t what = u32At(b, 5);
      // Gathered apart from the reply because the count goes in front of the entries and is known
      // only after the loop.
      std::string entries;
      uint16_t count = 0;
      if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        // "." and ".." come through here too and are listed as folders when the pattern fits. The
        // order is the directory's own, not sorted.
        while (const dirent* d = readdir(dir)) {
          struct stat st;
          // An entry that cannot be examined, such as a dangling link, is left out and not
          // counted.
          if (stat((folder + "/" + d->d_name).c_str(), &st) != 0) continue;
          const bool isDir = S_ISDIR(st.st_mode);
          if (!(what & (isDir ? 2u : 1u)) || fnmatch(pattern.c_str(), d->d_name, FNM_CASEFOLD) != 0)
            continue;
          struct tm parts;
          const time_t t = st.st_mtime;
          localtime_r(&t, &parts);
          // Each entry is 15 fixed bytes and then the name without a NUL, so "a.txt" takes 20; the
          // reader needs the length word to find the next entry.
          put32(entries, uint32_t(st.st_size));
          entries += char(parts.tm_mday);
          entries += char(parts.tm_mon + 1);
          put16(entries, uint16_t(parts.tm_year + 1900));
          entries += char(parts.tm_hour);
          entries += char(parts.tm_min);
          entries += char(parts.tm_sec);
          entries += char(isDir ? 1 : 0);
          entries += char(0);
          put16(entries, uint16_t(std::strlen(d->d_name)));
          entries += d->d_name;
          ++count;
        }
        closedir(dir);
      }
      put32(out, 0);
      put16(out, count);
      return out + entries;
    }
    case 211: {
      struct stat st;
      const std::string p = path(textAt(b, 4));
      put32(out, !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0);
      return out;
    }
    case 206: {
      const std::string text =
          "loc " + std::to_string(u32At(b, 0)) + " " + std::to_string(u32At(b, 4));
      // The length leaves out the closing NUL: 7 and 3 give "loc 7 3", length 7, followed by 8
      // bytes.
      put32(out, uint32_t(text.size()));
      return out + text + '\0';
    }
    case 207:
      put32(out, u32At(b, 0));
      return out;
    default:
      return {};
  }
}

// Handle 0 opens the file named at offset 29 and answers a new handle. Later requests carry that
// handle, a length at 4, a mode at 8 and data from 9. Mode 2 writes and closes, 3 drops the copy,
// and other modes write and leave it open.
std::string FakeTerminal::copyTo(const Request& r) {
  const auto& b = r.body;
  std::string out;
  const uint32_t handle = u32At(b, 0);
  if (handle == 0) {
    const std::string p = path(textAt(b, 29));
    // An existing target is emptied at once, so a copy dropped later cannot bring its old content
    // back.
    const int fd = p.empty() ? -1 : open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      put32(out, 0);
      put16(out, 1);
      return out;
    }
    files_[nextFile_] = {fd, p};
    // Numbering starts at 1, which keeps 0 free to mean "open a file".
    put32(out, nextFile_++);
    put16(out, 0);
    return out;
  }
  auto it = files_.find(handle);
  if (it == files_.end()) {
    put32(out, handle);
    put16(out, 1);
    return out;
  }
  // A request too short to hold a mode is taken as a dropped copy.
  const uint8_t mode = b.size() > 8 ? b[8] : 3;
  const uint32_t n = u32At(b, 4);
  bool ok = true;
  if (mode == 3) {
    close(it->second.fd);
    unlink(it->second.path.c_str());
    files_.erase(it);
  } else {
    // Any mode but 3 implies at least 9 bytes, so the subtraction cannot wrap. A length beyond the
    // data sent, or a short write, answers 1.
    ok = n <= b.size() - 9 && write(it->second.fd, b.data() + 9, n) == ssize_t(n);
    if (mode == 2) {
      close(it->second.fd);
      files_.erase(it);
    }
  }
  put32(out, handle);
  put16(out, ok ? 0 : 1);
  return out;
}

std::string FakeTerminal::copyFrom(const Request& r) {
  const auto& b = r.body;
  std::string out;
  const uint32_t handle = u32At(b, 0);
  if (handle == 0) {
    const std::string p = path(textAt(b, 9));
    struct stat st;
    const int fd = p.empty() ? -1 : open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      // Handle 0 and the error word 1, padded to the same 30 bytes as a successful open.
      out.assign(30, '\0');
      out[4] = 1;
      return out;
    }
    files_[nextFile_] = {fd, p};
    put32(out, nextFile_++);
    put16(out, 0);
    put32(out, uint32_t(st.st_size));
    out.append(6, '\0');
    out += char(255);
    put32(out, uint32_t(st.st_mtime));
    // 21 bytes are written by now; nine zeros fill the reply up to 30.
    out.append(30 - out.size(), '\0');
    return out;
  }
  auto it = files_.find(handle);
  if (it == files_.end() || (b.size() > 8 && b[8] == 3)) {
    if (it != files_.end()) {
      close(it->second.fd);
      files_.erase(it);
    }
    put32(out, 0);
    put16(out, it == files_.end() ? 1 : 0);
    put32(out, 0);
    return out;
  }
  // Blocks are capped at 4096 bytes. The end test below uses the capped size, so a full block for
  // a request of 10000 is not taken for the last one.
  std::string bytes(std::min<uint32_t>(u32At(b, 4), 4096), '\0');
  const ssize_t n = read(it->second.fd, bytes.data(), bytes.size());
  // A short read ends the copy, and so does an error. A 4096-byte file read in blocks of 4096
  // first gives a full block with the handle still open, then an empty one that closes it.
  const bool last = n < ssize_t(bytes.size());
  if (last) {
    close(it->second.fd);
    files_.erase(it);
  }
  // Handle 0 tells the caller that the file is already closed here and needs no closing request.
  put32(out, last ? 0 : handle);
  put16(out, n < 0 ? 1 : 0);
  put32(out, uint32_t(n < 0 ? 0 : n));
  if (n > 0) out.append(bytes.data(), std::size_t(n));
  return out;
}

std::string FakeTerminal::debugger(const Request& r) {
  const auto& b = r.body;
  std::string out;
  switch (r.procedure) {
    case 10:
      // "refuse" as the whole script: the create answers a count of 0.
      put32(out, stops_.size() == 1 && stops_[0] == "refuse" ? 0 : 1);
      put32(out, 1000 + u32At(b, 0));
      return out;
    case 12: {
      const bool take = nextStop_ < stops_.size();
      if (take) {
        std::stringstream words(stops_[nextStop_++]);
        // Words left over from an earlier stop are dropped. The new ones are only queued;
        // serveStop sends them at a later idle turn.
        pendingWords_.clear();
        for (std::string word; words >> word;) pendingWords_.push_back(word);
        // Every stop ends in a resume: 3 (run on) unless the script gives one.
        if (pendingWords_.empty() ||
            pendingWords_.back().find_first_not_of("0123456789") != std::string::npos)
          pendingWords_.push_back("3");
        // Takes off the 1000 that procedure 10 added, so the handler sees its own number again: 5
        // is answered as 1005 and comes back as 5.
        debugSession_ = u32At(b, 0) - 1000;
      }
      put32(out, take ? 1 : 0);
      put32(out, 0);
      return out;
    }
    case 13:
      std::fprintf(stderr, "TRACE %s\n", textAt(b, 8).c_str());
      [[fallthrough]];
    case 11:
    case 14:
      return std::string(8, '\0');
    default:
      return {};
  }
}

void FakeTerminal::serveStop() {
  std::vector<unsigned char> reply(65536);
  // Stays 0 until a "frame" word has been answered, so "locals" needs "frame" before it in the
  // same stop to ask about that frame.
  uint32_t frame = 0;
  while (!pendingWords_.empty()) {
    // A copy, because the erase below destroys the queue's front element.
    const std::string word = pendingWords_.front();
    pendingWords_.erase(pendingWords_.begin());
    std::string record;
    put32(record, debugSession_);
    // The default is the resume: a word matching no branch below is sent as its code, read by
    // atoi.
    int32_t request = 21;
    if (word == "version") {
      request = 24;
    } else if (word == "frame") {
      request = 0;
      put32(record, 0);
      put16(record, 64);
      put16(record, 64);
    } else if (word == "source") {
      // Each module of the list (request 1), its source's time and name (25).
      uint32_t module = 0;
      // Walks the modules as a chain: 0 asks for the first, each reply starts with the next one's
      // number, and 0 or a short reply ends it. At most eight are visited.
      for (int i = 0; i < 8; ++i) {
        std::string list;
        put32(list, debugSession_);
        put32(list, module);
        put16(list, 64);
        const int32_t n = debug_(1, reinterpret_cast<const unsigned char*>(list.data()),
                                 int32_t(list.size()), reply.data(), int32_t(reply.size()));
        module = n >= 4 ? uint32_t(reply[0] | reply[1] << 8 | reply[2] << 16 | reply[3] << 24) : 0;
        if (!module) break;
        std::string stamp;
        put32(stamp, debugSession_);
        put32(stamp, module);
        put32(stamp, 64);
        const int32_t m = debug_(25, reinterpret_cast<const unsigned char*>(stamp.data()),
                                 int32_t(stamp.size()), reply.data(), int32_t(reply.size()));
        std::fprintf(stderr, "DBG 25 %s\n", hex(reply.data(), std::size_t(m > 0 ? m : 0)).c_str());
      }
      // This word has sent its requests already, so the common call below is skipped.
      continue;
    } else if (word == "locals") {
      request = 10;
      put32(record, frame);
      for (int i = 0; i < 3; ++i) put32(record, 64);
    } else {
      put32(record, uint32_t(std::atoi(word.c_str())));
    }
    const int32_t n = debug_(request, reinterpret_cast<const unsigned char*>(record.data()),
                             int32_t(record.size()), reply.data(), int32_t(reply.size()));
    std::fprintf(stderr, "DBG %d %s\n", int(request),
                 hex(reply.data(), std::size_t(n > 0 ? n : 0)).c_str());
    if (request == 0 && n >= 4)
      frame = uint32_t(reply[0] | reply[1] << 8 | reply[2] << 16 | reply[3] << 24);
    // The resume ends the stop. Words behind it stay queued for the next idle turn, unless a new
    // stop clears them first.
    if (request == 21) break;
  }
}

// Does one piece of work per call and returns 1, or 0 when there is nothing to do. A queued stop
// goes before the asynchronous bodies, and both wait until their handler is registered.
int FakeTerminal::idle() {
  if (debug_ && !pendingWords_.empty()) {
    serveStop();
    return 1;
  }
  if (vcs_ && asyncNext_ < asyncBodies_.size()) {
    // The index moves on before the handler runs, so each body is delivered once whatever the
    // handler answers.
    const std::string& body = asyncBodies_[asyncNext_++];
    std::vector<unsigned char> reply(4096);
    const int32_t n = vcs_(203, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                           reply.data(), reply.size());
    std::fprintf(stderr, "REPLY 203 %s\n", hex(reply.data(), std::size_t(n > 0 ? n : 0)).c_str());
    return 1;
  }
  return 0;
}

// Returns the flags as they were before the change. With 0x21 set, switching 0x20 off leaves 0x01
// and returns 0x21.
int FakeTerminal::inputState(int32_t bits, int on) {
  if (bits & 0x20) std::fprintf(stderr, "MODE 20 %d\n", on ? 1 : 0);
  const int32_t before = inputState_;
  inputState_ = on ? inputState_ | bits : inputState_ & ~bits;
  return before;
}

// Does nothing: the bodies go only to a handler set by registerAsyncReply, which can answer them.
void FakeTerminal::registerAsync(const char*, TermAsyncFn) {}

// The position in the bodies is kept, so a handler registered later continues with the next
// undelivered one.
void FakeTerminal::unregisterAsync(const char* table) {
  if (table && std::strcmp(table, "VCS_ASYNC_TABLE") == 0) vcs_ = nullptr;
}

void FakeTerminal::registerAsyncReply(const char* table, TermAsyncReplyFn handler) {
  if (table && std::strcmp(table, "VCS_ASYNC_TABLE") == 0) vcs_ = handler;
}

void FakeTerminal::registerDispatch(const char* name, TermDispatchFn handler) {
  if (name && std::strcmp(name, "KtlDebug") == 0) debug_ = handler;
}

// Queued words survive this, but idle does not serve them until a handler is registered again.
void FakeTerminal::unregisterDispatch(const char* name) {
  if (name && std::strcmp(name, "KtlDebug") == 0) debug_ = nullptr;
}

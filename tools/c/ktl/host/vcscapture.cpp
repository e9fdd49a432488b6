// The capture table of macro files and the terminal's request 203.
#include "ktl/host/vcscapture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <string>

#include "console/msgbox.h"
#include "core/codepage.h"
#include "data/files/termfiles.h"
#include "data/files/termsync.h"
#include "files/fsapi.h"
#include "files/fsname.h"
#include "ktl/host/ktlmainhost.h"
#include "ui/term/conterm.h"
#include "money/cp866lit.h"

namespace {

constexpr auto kCannotCapture = cp866Lit("Не могу захватить файл");
constexpr auto kCannotSend = cp866Lit("Не могу переслать файл");
constexpr std::size_t kNameField = 260;
// Registration and removal must pass this same name, since vcsAsyncDetachTable names the entry it
// removes by it.
constexpr const char* kAsyncTable = "VCS_ASYNC_TABLE";

// A terminal counts as present when it is attached or when bit 4 of its flags is set; either one
// is enough.
bool termPresent() {
  TermInfo info{};
  conGetTermInfo(&info);
  return info.attached != 0 || (info.flags & 4) != 0;
}

// An fd of -1 means the entry holds no handle, and a time of -1 means none is pending. The struct
// has no destructor, so copying or dropping one closes nothing; freeElement does that.
struct CapturedFile {
  std::string name;  // full, lower case: what the table compares
  std::string path;  // full, as given: what the times go to
  int fd = -1;
  int64_t accessTime = -1, modifyTime = -1;
};
// The list is built on first use, so a call made during static initialization still finds it
// constructed.
std::list<CapturedFile>& table() {
  static std::list<CapturedFile> files;
  return files;
}

// The lower-case full name; false when it cannot be formed.
bool fullName(const char* name, std::string* out) {
  char buffer[kNameField];
  if (!fsFullPath(buffer, name, sizeof buffer)) return false;
  out->assign(buffer);
  // The cast matters for national letters: tolower is undefined for a negative char, which bytes
  // above 127 are where char is signed.
  for (char& c : *out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

// The terminal's names are OEM; here they are names in the current file
// code page, so they cross only while an ANSI one is current.
bool crossesLayouts() {
  const CodePageId cp = cpGetCurrent();
  return cp == cpKtAnsi || cp == cpLcAnsi;
}
std::string toAnsi(std::string text) {
  // The conversion runs in place over the same bytes, so the text keeps its length.
  if (crossesLayouts()) cpOemToAnsiBuf(text.data(), text.data(), text.size());
  return text;
}
std::string toOem(std::string text) {
  if (crossesLayouts()) cpAnsiToOemBuf(text.data(), text.data(), text.size());
  return text;
}

// The argument must already have gone through fullName, because the comparison is exact; no match
// gives table().end().
std::list<CapturedFile>::iterator find(const std::string& full) {
  auto it = table().begin();
  while (it != table().end() && it->name != full) ++it;
  return it;
}

void applyTimes(const char* path, int64_t accessTime, int64_t modifyTime) {
  // utimensat takes the access time first and the modification time second; both are whole seconds
  // here.
  const timespec times[2] = {{time_t(accessTime), 0}, {time_t(modifyTime), 0}};
  utimensat(AT_FDCWD, path, times, 0);
}

// Closing the descriptor also gives up its lock. The times are applied when both are set, and the
// iterator is invalid after the erase.
void freeElement(std::list<CapturedFile>::iterator it) {
  if (it->fd >= 0) close(it->fd);
  if (it->accessTime != -1 && it->modifyTime != -1)
    applyTimes(it->path.c_str(), it->accessTime, it->modifyTime);
  table().erase(it);
}

// memcpy writes the host's byte order and does not need p to be aligned.
void putU32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Builds a reply behind four bytes kept for the status. With room 20, "a.mac" moves length from 4
// to 10 and "/m/a.mac" moves it to 19. With room 18 the second text needs 9 bytes where 8 remain,
// so ok drops and done() answers the bare 4-byte failure.
struct Reply {
  unsigned char* p;
  std::size_t room;
  std::size_t length = 4;
  bool ok = true;
  void text(const std::string& given) {
    const std::string t = toOem(given);
    // The unsigned subtraction cannot wrap: the handler guarantees a room of at least 4, and
    // length grows after this check has passed.
    if (!ok || room - length < t.size() + 1) {
      ok = false;
      return;
    }
    std::memcpy(p + length, t.c_str(), t.size() + 1);
    length += t.size() + 1;
  }
  int32_t done() {
    if (!ok) return failed();
    putU32(p, 0);
    return int32_t(length);
  }
  int32_t failed() {
    putU32(p, uint32_t(-1));
    return 4;
  }
};

// A server name a request may name: a base name, ".mac" added when it
// has no extension; false for anything else.
bool serverName(const std::string& name, std::string* out) {
  // "report" becomes "report.mac" and "report.MAC" passes unchanged, while "report.txt", "a/b.mac"
  // and "a..mac" are refused.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos)
    return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    *out = name + ".mac";
    return true;
  }
  if (strcasecmp(name.c_str() + dot, ".mac") != 0) return false;
  *out = name;
  return true;
}

// Both separators count, so "C:\m\a.mac" gives "a.mac". A name ending in a separator gives an
// empty text, which serverName refuses.
std::string baseOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string findMacro(const std::string& name) {
  char path[kNameField];
  return hostFindMacroFile(name.c_str(), ".mac", path, sizeof path) ? std::string(path) : "";
}

// "/a;/b" gives "/a". No path, or one starting with ';', gives an empty text, which the callers
// turn into a failure.
std::string firstMacroDir() {
  const char* list = hostGetMacroPath();
  std::string all = list ? list : "";
  const std::size_t semi = all.find(';');
  return semi == std::string::npos ? all : all.substr(0, semi);
}

void reportTransfer() {
  const int32_t error = termLastError();
  // A transfer that was declined or broken off ends without a message.
  if (error == kTermErrDeclined || error == kTermErrBreak) return;
  const char* text = termErrorText(error);
  msgBoxf(0, "%s|%s", kCannotSend.data(), text ? text : "");
}

// The rule callback decides how the copy goes. A failure has been reported by the time this
// returns false, so callers just pass it on.
bool sync(const std::string& server, const std::string& terminal, SyncRuleFn rule) {
  if (termSyncFile(server.c_str(), terminal.c_str(), nullptr, ".mac", rule, nullptr) >= 0)
    return true;
  reportTransfer();
  return false;
}

}  // namespace

bool vcsFileAdd(const char* name) {
  std::string full;
  if (!name || !*name || !fullName(name, &full) || find(full) != table().end()) return false;
  CapturedFile file;
  file.name = full;
  char buffer[kNameField];
  file.path = fsFullPath(buffer, name, sizeof buffer) ? buffer : name;
  file.fd = open(name, O_RDWR | O_CLOEXEC);
  // Writes by others are denied while the capture holds the file.
  if (file.fd >= 0 && flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    close(file.fd);
    file.fd = -1;
  }
  // A file that could not be opened or locked is entered too, with fd at -1, and counts as
  // captured for vcsFileRelease.
  table().push_back(file);
  return true;
}

bool vcsFileRelease(const char* name) {
  std::string full;
  if (!name || !*name || !fullName(name, &full)) return false;
  const auto it = find(full);
  if (it == table().end()) return false;
  freeElement(it);
  return true;
}

int vcsFileState(const char* name) {
  if (!name || !*name) return -1;
  std::string full;
  if (!fullName(name, &full)) return 0;
  const auto it = find(full);
  // The handle stays the table's property; freeElement closes it.
  return it == table().end() ? -1 : it->fd;
}

int vcsFileSet(const char* name, const int64_t* accessTime, const int64_t* modifyTime) {
  if (!name || !*name) return -1;
  const int64_t now = int64_t(std::time(nullptr));
  const int64_t a = accessTime ? *accessTime : now, m = modifyTime ? *modifyTime : now;
  std::string full;
  // A name without a full form is treated like one not captured, so its times go straight to the
  // name as given.
  const auto it = fullName(name, &full) ? find(full) : table().end();
  if (it != table().end()) {
    it->accessTime = a;
    it->modifyTime = m;
  } else {
    applyTimes(name, a, m);
  }
  return 0;
}

int32_t vcsCaptureHandler(const unsigned char* body, std::size_t size, unsigned char* reply,
                          std::size_t replySize) {
  // Without room for the status word no reply can be formed, hence length 0 instead of a failure
  // status.
  if (!reply || replySize < 4) return 0;
  Reply out{reply, replySize};
  if (!body || size < 5) return out.failed();
  const uint8_t operation = body[0];
  uint32_t mode;
  // The mode starts at odd offset 1, so it is copied out rather than read through a pointer.
  std::memcpy(&mode, body + 1, 4);
  const char* p = reinterpret_cast<const char*>(body + 5);
  const std::size_t left = size - 5;
  // The zero must be found within the body before p is read as a C string. For "a.mac", its zero
  // and an empty server name, left is 7 and afterFirst 6, leaving one byte to search for the
  // second zero.
  const void* zero1 = std::memchr(p, 0, left);
  if (!zero1) return out.failed();
  const std::string terminal = toAnsi(p);
  const std::size_t afterFirst = std::strlen(p) + 1;
  const void* zero2 = std::memchr(p + afterFirst, 0, left - afterFirst);
  if (!zero2) return out.failed();
  const std::string serverGiven = toAnsi(p + afterFirst);
  std::string server;
  const std::string wanted = serverGiven.empty() ? baseOf(terminal) : serverGiven;
  // Operation 3 is exempt because it chooses below which of the two names to check.
  if (operation != 3 && !serverName(wanted, &server)) return out.failed();
  switch (operation) {
    case 0: {
      std::string path = findMacro(server);
      if (path.empty()) {
        const std::string dir = firstMacroDir();
        if (dir.empty()) return out.failed();
        path = fsMakePath(dir.c_str(), server.c_str(), nullptr);
        // O_EXCL makes the creation fail if the file has appeared meanwhile. The descriptor is
        // closed at once, as vcsFileAdd opens its own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return out.failed();
        close(fd);
      }
      if (!vcsFileAdd(path.c_str())) {
        msgBoxf(0, "%s", kCannotCapture.data());
        return out.failed();
      }
      if (!sync(path, terminal, termSyncIfChangedCb)) {
        // Without this release the entry would stay, and the next capture of the file would be
        // refused as a duplicate.
        vcsFileRelease(path.c_str());
        return out.failed();
      }
      out.text(terminal);
      out.text(path);
      return out.done();
    }
    case 1: {
      const std::string path = findMacro(server);
      if (path.empty()) return out.failed();
      if (!sync(path, terminal, termSyncCopyFromCb)) return out.failed();
      // The copy comes first, so a failed transfer leaves the capture in place. The release result
      // is ignored: a file that was not captured is also answered as done.
      if (!(mode & 0x100)) vcsFileRelease(path.c_str());
      return out.done();
    }
    case 2: {
      const std::string path = findMacro(server);
      // Here the release comes first and must succeed; a copy that fails afterwards leaves the
      // file released.
      if (path.empty() || !vcsFileRelease(path.c_str())) return out.failed();
      if (!(mode & 0x10000) && !sync(path, terminal, termSyncCopyToCb)) return out.failed();
      return out.done();
    }
    case 3: {
      // A terminal name is looked up by its base name along the macro path; without one, the
      // server name is asked of termFileInfo and the name it fills in is returned.
      if (!terminal.empty()) {
        std::string base;
        if (!serverName(baseOf(terminal), &base)) return out.failed();
        const std::string path = findMacro(base);
        if (path.empty()) return out.failed();
        out.text(path);
        return out.done();
      }
      if (!serverName(serverGiven, &server)) return out.failed();
      FileInfoEx info{};
      if (termFileInfo(&info, server.c_str(), nullptr) < 0) return out.failed();
      out.text(info.name);
      return out.done();
    }
    // Transfers leave the capture table alone. Towards the terminal the macro must exist; towards
    // the server a missing one gets a path in the first macro folder, and any mode but 0 and 1
    // fails.
    case 100: {
      if (mode == 1) {
        const std::string path = findMacro(server);
        if (path.empty() || !sync(path, terminal, termSyncToTerminalCb)) return out.failed();
        out.text(terminal);
        return out.done();
      }
      if (mode != 0) return out.failed();
      std::string path = findMacro(server);
      if (path.empty()) {
        const std::string dir = firstMacroDir();
        if (dir.empty()) return out.failed();
        path = fsMakePath(dir.c_str(), server.c_str(), nullptr);
      }
      if (!sync(path, terminal, termSyncToServerCb)) return out.failed();
      out.text(path);
      return out.done();
    }
    default:
      return out.failed();
  }
}

namespace {
// Two attaches and two detaches register at the first step, when this reaches 1, and unregister at
// the fourth, when it is back to 0.
int asyncLevel = 0;
}  // namespace

bool vcsAsyncAttachTable() {
  // The level rises even with no terminal present, which keeps later detaches paired.
  if (++asyncLevel == 1 && termPresent()) conTermRegisterAsyncReply(kAsyncTable, vcsAsyncProc);
  return true;
}

void vcsAsyncDetachTable() {
  if (asyncLevel <= 0) return;
  if (--asyncLevel == 0 && termPresent()) conTermUnregisterAsync(kAsyncTable);
}

int32_t vcsAsyncProc(int32_t code, const unsigned char* body, std::size_t size,
                     unsigned char* reply, std::size_t replySize) {
  // Other codes get length 0 and leave the reply buffer untouched.
  return code == 203 ? vcsCaptureHandler(body, size, reply, replySize) : 0;
}

// Files, environment, settings, locale, properties, system information,
// programs and the work buffer.
#include "ktl/ktlsysfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/iniwalk.h"
#include "core/codepage.h"
#include "files/fsapi.h"
#include "files/fsname.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "process/process.h"
#include "sys/ktlhost.h"
#include "sys/sysservices.h"

namespace {

// Answers script calls about files, paths, the environment, settings, locale and the machine. The
// built-ins fetch their arguments by position with the ktlArg calls and leave the answer through
// ktlRet or ktlSetRetVal, so neither appears in a C++ signature. Directory lists and the work
// buffer's capacity are read from the thread state, which may be null. What the process does not
// answer itself goes to the host as a request record sent with ktlHostMsg, whose fields or return
// value are read afterwards. ktlBiRun is a thin layer over ktlStartProgram, which C++ callers can
// use too.
constexpr int32_t kFileNameLimit = 260;
constexpr int32_t kPartLimit = 256;
constexpr int32_t kVersion = 1307;
constexpr int32_t kMinWorkBuf = 2048;

// Host settings 2 to 5 (the state keeps settings 1 to 7 from index 0).
enum : int { kRecordFiles = 1, kMacros = 2, kTextFiles = 3, kDbfFiles = 4 };

// The index is one less than the setting's number: the text-file list, setting 4, is read at index
// 3. Without a thread state the answer is null, which callers pass straight on.
const char* directoryList(int index) {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->hostSettings[index] : nullptr;
}

// The name with its slashes in this system's form.
std::string normalised(const char* name) {
  // The name must not be null, since std::string cannot be built from a null pointer; callers test
  // it first.
  std::string n = name;
  fsNormSlashes(n);
  return n;
}

// A name starting with '$', or one fsIsBtrvName accepts, counts as existing without a look at the
// disk.
bool existsAsIs(const char* name) {
  return name[0] == '$' || fsIsBtrvName(name) || fsExists(normalised(name).c_str());
}

// A program procFindInPath found: a bare name only along PATH, and only a
// regular file this process may run.
bool isProgram(const char* found, const char* asked) {
  // A bare name that comes back still bare would mean the current directory, so it is refused:
  // "tool" found as "tool" fails, found as "/usr/bin/tool" goes on to the checks below.
  if (!found || (!std::strchr(asked, '/') && !std::strchr(found, '/'))) return false;
  FsStat info{};
  // The mode test is needed beside X_OK, because access alone also succeeds on a directory that
  // may be searched.
  return fsStat(found, &info) == 0 && (info.mode & 0x8000) && fsAccess(found, X_OK) == 0;
}

// Travels through iniWalk's user pointer. The key is borrowed from the script's argument, while
// the value is a copy that stays valid after the callback returns.
struct IniSearch {
  const char* key;
  std::string value;
  bool found;
};

// Returns 1 on a match and 0 for other keys. A null value is kept as empty text, as a std::string
// cannot take null.
int matchKey(const char* key, const char* value, void* user) {
  auto* search = static_cast<IniSearch*>(user);
  if (ktlStrICmp(key, search->key) != 0) return 0;
  search->value = value ? value : "";
  search->found = true;
  return 1;
}

// Gives the bytes as a script array of integers from index 0: bytes 10, 0, 0, 7 become four
// elements with those values. If no array can be made, no result is set.
void retArrayOf(const uint8_t* bytes, int32_t n) {
  TArray* array = ktlArrayNewDefault();
  if (!array) return;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = bytes[i];
    ScriptValue cell;
    ktlValInit(&cell);
    ktlValSet(&cell, kValInteger, &v);
    ktlArraySetElem(array, i, &cell);
  }
  ktlSetRetVal(kValObject, array);
}

// A fixed text field of the station record, never read past its size.
std::string fieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

std::string ktlHomeDir() {
  KtlKtcomEnvReq env{};
  ktlHostMsg(kMsgKtcomEnvironment, &env);
  const char* home = fsGetEnv("KTHOME");
  return home ? home : "";
}

void ktlBiExistFile() {
  const char* name = ktlArgText(0);
  ktlCheckArgLength("name", name, kFileNameLimit);
  if (!name) {
    ktlRetBool(false);
    return;
  }
  std::string found;
  // Kinds 0 to 2 pick a directory list and a default extension. A missing kind becomes -1 and
  // tests the name as it stands. The path found is dropped; only success counts.
  switch (ktlArgInt(1, -1)) {
    case 0:
      ktlRetBool(ktlFindFile(found, name, directoryList(kTextFiles), ".txt", false) != 0);
      return;
    case 1:
      ktlRetBool(ktlFindFileHost(found, name, directoryList(kRecordFiles), ".dbt", false) != 0);
      return;
    case 2:
      ktlRetBool(ktlFindFile(found, name, directoryList(kDbfFiles), ".dbf", false) != 0);
      return;
    default:
      ktlRetBool(existsAsIs(name));
  }
}

void ktlBiDelFile() {
  const char* name = ktlArgText(0);
  ktlCheckArgLength("name", name, kFileNameLimit);
  ktlRetBool(name && fsUnlink(normalised(name).c_str()) == 0);
}

void ktlBiSplitFile() {
  const char* path = ktlArgText(0);
  ktlCheckArgLength("pathName", path, kFileNameLimit);
  if (!path) {
    ktlRetText("");
    return;
  }
  std::string dir, base, ext;
  fsSplitPath(path, &dir, &base, &ext);
  // Base name and extension go back through arguments 1 and 2, because the call's one result is
  // the directory. A null path returns earlier and leaves both arguments alone.
  ktlSetParmVal(1, kValString, base.c_str());
  ktlSetParmVal(2, kValString, ext.c_str());
  ktlRetText(dir.c_str());
}

void ktlBiMergeFile() {
  const char* dir = ktlArgText(0, "");
  const char* name = ktlArgText(1);
  const char* ext = ktlArgText(2, "");
  ktlCheckArgLength("dirName", dir, kPartLimit);
  ktlCheckArgLength("name", name, kPartLimit);
  ktlCheckArgLength("ext", ext, kPartLimit);
  const std::string path = fsMakePath(dir, name, ext);
  // The parts can pass their own limits and still join into too long a path: a directory of 200
  // and a name of 100 characters exceed 260 together.
  ktlCheckArgLength("ret", path.c_str(), kFileNameLimit);
  ktlRetText(path.c_str());
}

void ktlBiFindPath() {
  const char* name = ktlArgText(0);
  const char* ext = ktlArgText(2, ".mac");
  ktlCheckArgLength("name", name, kPartLimit);
  ktlCheckArgLength("defExt", ext, kPartLimit);
  std::string found;
  if (name &&
      ktlFindFile(found, name, ktlArgText(1, directoryList(kMacros)), ext, ktlArgBool(3, true)))
    ktlRetText(found.c_str());
  else
    ktlRetText("");
}

void ktlBiGetSysDir() {
  switch (ktlArgInt(0, 3)) {
    case 0:
      ktlRetText(directoryList(kTextFiles));
      return;
    case 1:
      ktlRetText(directoryList(kRecordFiles));
      return;
    case 2:
      ktlRetText(directoryList(kDbfFiles));
      return;
    case 3:
      ktlRetText(directoryList(kMacros));
      return;
    case 4:
      ktlRetText(ktlHomeDir().c_str());
      return;
    case 5: {
      // The full path comes back in heap memory owned here, so the pointer frees it with free on
      // leaving the case.
      std::unique_ptr<char, decltype(&std::free)> cwd(fsFullPath(nullptr, nullptr, 0), std::free);
      ktlRetText(cwd.get());
      return;
    }
    default:
      ktlRetText("");
  }
}

void ktlBiGetEnv() {
  const char* name = ktlArgText(0);
  if (!name) {
    ktlRetText("");
    return;
  }
  const char* value = fsGetEnv(name);
  if (!value) {
    // The exact spelling is tried first, then upper case, so "path" can find PATH. The conversion
    // works in place and therefore on a copy, not on the argument.
    std::string upper = name;
    ktlStrUpr(upper.data());
    value = fsGetEnv(upper.c_str());
  }
  ktlRetText(value);
}

void ktlBiGetIniFileValue() {
  const char* file = ktlArgText(0);
  IniSearch search{ktlArgText(1), {}, false};
  if (file && search.key) {
    const std::string home = ktlHomeDir();
    iniWalk(file, matchKey, &search, home.empty() ? nullptr : home.c_str());
  }
  ktlRetText(search.found ? search.value.c_str() : "");
}

void ktlBiGetUserName() {
  KtlKtcomEnvReq env{};
  ktlHostMsg(kMsgKtcomEnvironment, &env);
  ktlRetText("");
}

void ktlBiGetLocaleInfo() {
  if (!ktlArgIsInt(0) || !ktlArgIsInt(1)) {
    ktlRetText("");
    return;
  }
  const int32_t which = ktlArgInt(0, 0), item = ktlArgInt(1, 0);
  char text[256] = "";
  bool answered = false;
  // The host is asked only when argument 2 is a boolean false; a missing argument goes straight to
  // the system, as does a request the host leaves unanswered.
  if (ktlArgIsBool(2) && !ktlArgBool(2, true)) {
    KtlLocaleReq req{which, item, text, int32_t(sizeof text)};
    answered = ktlHostMsg(kMsgLocaleInfo, &req) != 0;
    text[sizeof text - 1] = 0;
  }
  if (!answered && !sysGetLocaleInfo(which, item, text, int(sizeof text))) {
    ktlRetText("");
    return;
  }
  const ScriptThreadState* st = ktlThreadState();
  // Converts in place unless the state says the source is ANSI; a missing state counts as not
  // ANSI.
  if (!st || !st->ansiSource) cpAnsiToOem(text, text);
  ktlRetText(text);
}

void ktlBiGetLangId() {
  int32_t which = ktlArgInt(0, -1);
  if (ktlArgIsBool(1) && !ktlArgBool(1, true)) {
    // An answer of 0 means the host has none, and the system's value is used instead.
    if (const int32_t answer = ktlHostMsg(kMsgLangId, &which)) {
      ktlRetInt(answer);
      return;
    }
  }
  ktlRetInt(sysGetLangId(which));
}

void ktlBiSysGetProperty() {
  const char* name = ktlArgText(0);
  if (!name) return;
  // For a null name or an unknown property no result is set at all.
  if (const char* value = ktlHostSetting(name)) ktlRetText(value);
}

void ktlBiSysPutProperty() {
  const char* name = ktlArgText(0);
  KtlPropertyRec rec{1, name, ktlArgText(1), nullptr};
  if (name) ktlHostMsg(kMsgSetting, &rec);
  ktlRetBool(rec.done != nullptr);
}

void ktlBiGetSystemInfo() {
  const int32_t kind = ktlArgInt(0, 0);
  if (kind == 15) {
    ktlRetInt(int32_t(getpid()));
    return;
  }
  if (kind == 16) {
    ktlRetInt(int32_t(gettid()));
    return;
  }
  if (kind < 10 || kind > 14) return;
  // make_unique value-initialises the request, so the station record starts zeroed as its
  // declaration demands.
  auto req = std::make_unique<KtlSystemInfoReq>();
  req->kind = kind;
  req->flag = ktlArgBool(1, false) ? 1 : 0;
  if (ktlHostMsg(kMsgSystemInfo, req.get()) <= 0) return;
  const KtlStationInfo& s = req->station;
  switch (kind) {
    case 10:
      retArrayOf(s.mac, int32_t(sizeof s.mac));
      return;
    case 11:
      retArrayOf(s.ip4, int32_t(sizeof s.ip4));
      return;
    case 12: {
      std::string name = fieldText(s.computer, sizeof s.computer);
      // Kind 12 cuts the name at its first dot, so "pc7.office" gives "pc7"; with no dot find
      // returns npos and the whole name stays. Kind 14 returns it uncut.
      ktlRetText(name.substr(0, name.find('.')).c_str());
      return;
    }
    case 13:
      ktlRetText(fieldText(s.user, sizeof s.user).c_str());
      return;
    default:
      ktlRetText(fieldText(s.computer, sizeof s.computer).c_str());
  }
}

void ktlBiRun() {
  const char* program = ktlArgText(0);
  ktlCheckArgLength("prog", program, kFileNameLimit);
  ktlRetInt(ktlStartProgram(program, ktlArgText(1, ""), ktlArgText(2), ktlArgText(3)));
}

int32_t ktlStartProgram(const char* program, const char* args, const char* dir,
                        const char* show) {
  char found[procPathMax];
  if (!program || !*program || !isProgram(procFindInPath(found, program), program)) return -1;
  // The result is preset to -1, so a host that stores nothing reads as a failed start. The request
  // points into the local buffer and is valid only during the message.
  KtlRunReq req{found, args ? args : "", dir, show, -1};
  ktlHostMsg(kMsgRunProgram, &req);
  return req.result;
}

void ktlBiVersion() { ktlRetInt(kVersion); }
void ktlBiMemSize() { ktlRetInt(0); }

void ktlBiGetBuffSize() {
  const ScriptThreadState* st = ktlThreadState();
  ktlRetInt(st ? st->workBufCapacity : 0);
}

void ktlBiSetBuffSize() {
  const int32_t n = ktlArgInt(0, 0);
  // Sizes under 2048 are ignored. The answer is the capacity now in force, not the number asked
  // for: a request for 1000 returns the old capacity.
  if (n >= kMinWorkBuf) ktlSetWorkBufSize(n);
  ktlBiGetBuffSize();
}

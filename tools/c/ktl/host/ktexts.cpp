// The built-in extension module "ktexts".
#include "ktl/host/ktexts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/ktexception.h"
#include "data/files/copyask.h"
#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "dates/dates.h"
#include "files/fsname.h"
#include "files/fssysname.h"
#include "ktl/host/hostdirlist.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextlib.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "money/cp866lit.h"
#include "term/conterm.h"

namespace {

// Gives scripts file, folder and clock procedures that work on this machine or on the terminal,
// and a call of a script module on the terminal. A leading "$" in a file name asks for the
// terminal; onTerminal strips it and decides. The procedures read their arguments by position,
// treat a mistyped one as absent and answer through the interpreter's return value. Terminal work
// fills a TermRequest, calls it and decodes the reply, with ktextsPack and ktextsUnpack carrying
// script values. ktextsRegister announces the module, whose procedures are added by
// addModuleProcs.
constexpr int32_t kErrRuntime = 42;
constexpr int kMsgDebugBreakMode = 76;
constexpr int kMsgStepMode = 79;
constexpr int kMsgSetStepMode = 80;
// The limit counts the closing zero, so the longest accepted name has 259 characters.
constexpr std::size_t kNameLimit = 260;
// The run's error texts are OEM, as every text of the interpreter.
constexpr auto kCannotLoad = cp866Lit("невозможно загрузить ktextt.d32");
constexpr auto kCannotRun = cp866Lit("невозможно выполнить макропроцедуру");

TermInfo termInfo() {
  TermInfo info{};
  conGetTermInfo(&info);
  return info;
}
// Wider than remotePresent: the flag bit 4 is enough even when nothing is attached. File work and
// remote calls go by this test, while clock, locale and language requests need a real attachment.
bool terminalPresent() {
  const TermInfo info = termInfo();
  return info.attached != 0 || (info.flags & 4) != 0;
}
bool remotePresent() { return termInfo().attached != 0; }

// Nothing is converted: an integer where a string is wanted gives null, the same as a parameter
// that is not there.
ScriptValue* parm(int32_t i, int type) {
  ScriptValue* cell = nullptr;
  return ktlGetParm(i, &cell) && cell->type == type ? cell : nullptr;
}
const char* textParm(int32_t i) {
  const ScriptValue* cell = parm(i, kValString);
  return cell ? ktlValTextOf(cell) : nullptr;
}
bool boolParm(int32_t i) {
  const ScriptValue* cell = parm(i, kValBool);
  return cell && cell->bytes[0] != 0;
}

void retBool(bool v) {
  const uint8_t b = v;
  ktlSetRetVal(kValBool, &b);
}
void retInt(int32_t v) { ktlSetRetVal(kValInteger, &v); }

// The name without its "$", and whether it goes to the terminal.
bool onTerminal(const char* name, std::string* out) {
  // The "$" is stripped even when no terminal is present, so "$A.TXT" then means the local
  // "A.TXT". The name must not be null.
  const bool dollar = name[0] == '$';
  out->assign(dollar ? name + 1 : name);
  return dollar && terminalPresent();
}

const char* fileDirs() { return hostFileCtx(); }

// The local file the name finds along the file folder ("" when none).
std::string localFound(const std::string& name) {
  std::string found;
  if (!fsSearchExisting(found, name.c_str(), fileDirs(), nullptr, true)) return "";
  return found;
}

bool fitsField(const std::string& name) { return name.size() < kNameLimit; }

void biCopyFile() {
  const char* source = textParm(0);
  const char* target = textParm(1);
  if (!source || !target) return retBool(false);
  // The replace flag is optional and recognised by its type. With a number at index 2, progress
  // and label are read at 3 and 4; otherwise they are read at 2 and 3 and replacing is allowed. A
  // call with true as its third argument therefore turns on progress.
  bool replace = true;
  int32_t progressAt = 2;
  if (const ScriptValue* flag = parm(2, kValInteger)) {
    replace = flag->i != 0;
    progressAt = 3;
  } else if (const ScriptValue* big = parm(2, kValBigInt)) {
    replace = big->i64 != 0;
    progressAt = 3;
  }
  const bool progress = boolParm(progressAt);
  const char* label = textParm(progressAt + 1);
  FileProgressFn report = progress ? fileCopyProgress : nullptr;
  void* user = const_cast<char*>(label ? label : "");
  std::string from, to;
  const bool fromTerm = onTerminal(source, &from);
  const bool toTerm = onTerminal(target, &to);
  if (fromTerm && toTerm) return retBool(termCopyOnTerminal(from.c_str(), to.c_str()) >= 0);
  if (fromTerm)
    return retBool(termCopyFromTerminal(from.c_str(), to.c_str(), fileDirs(), report, user) >= 0);
  if (toTerm)
    return retBool(termCopyToTerminal(from.c_str(), to.c_str(), fileDirs(), report, user) >= 0);
  // The target is completed with the file folder before the test, and an existing file ends the
  // call before anything is copied.
  if (!replace && fsExists(fsQualify(to.c_str(), fileDirs(), nullptr).c_str()))
    return retBool(false);
  retBool(fileCopyLocal(from.c_str(), to.c_str(), fileDirs(), report, user) >= 0);
}

void biRenameFile() {
  const char* oldName = textParm(0);
  const char* newName = textParm(1);
  if (!oldName || !newName) return retBool(false);
  std::string from, to;
  // The old name alone decides where the rename happens. With a terminal present, "$a" to "b" is
  // done there, and "a" to "$b" is a local rename to "b".
  const bool remote = onTerminal(oldName, &from);
  onTerminal(newName, &to);
  if (remote) return retBool(termRenameFile(from.c_str(), to.c_str()) == 0);
  retBool(fitsField(from) && fitsField(to) && std::rename(from.c_str(), to.c_str()) == 0);
}

// The directory procedures: the terminal request, else the local call.
void dirProc(int (*remote)(const char*), bool (*local)(const std::string&)) {
  const char* name = textParm(0);
  if (!name) return retBool(false);
  std::string path;
  // The two sides report success differently: the terminal call by 0, the local one by true.
  if (onTerminal(name, &path)) return retBool(remote(path.c_str()) == 0);
  retBool(fitsField(path) && local(path));
}
void biMakeDir() {
  dirProc(termMakeDir, [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; });
}
void biRemoveDir() {
  dirProc(termRemoveDir, [](const std::string& p) { return rmdir(p.c_str()) == 0; });
}
void biRemoveFile() {
  dirProc(termRemoveFile, [](const std::string& p) {
    // A file, unlike a folder, is first searched for along the file folder, and the path that was
    // found is the one deleted.
    const std::string found = localFound(p);
    return !found.empty() && unlink(found.c_str()) == 0;
  });
}

void biGetCurDir() {
  char buffer[kNameLimit] = "";
  if (boolParm(0) && terminalPresent()) {
    // A failed request may leave part of an answer in the buffer, so it is emptied before it
    // becomes the result.
    if (termGetCurDir(buffer, sizeof buffer) < 0) buffer[0] = '\0';
    ktlSetRetVal(kValString, buffer);
    return;
  }
  // The system's UTF-8 folder in the current file code page; empty when
  // it cannot be held there or is longer than a name may be.
  std::string local;
  // With a null buffer getcwd allocates the text itself, whatever its length, and the block has to
  // be freed here.
  if (char* cwd = getcwd(nullptr, 0)) {
    try {
      local = fsFromSysText(cwd);
    } catch (const KTException&) {
      local.clear();
    }
    std::free(cwd);
  }
  if (local.size() >= kNameLimit) local.clear();
  ktlSetRetVal(kValString, local.c_str());
}

void biGetFileInfo() {
  const char* name = textParm(0);
  if (!name) return retBool(false);
  std::string path;
  FileInfo info{};
  int64_t size = 0;
  bool ok;
  if (onTerminal(name, &path)) {
    // A year of 0 counts as no file even when the request itself succeeded.
    ok = termGetFileInfo(path.c_str(), &info) >= 0 && info.date.year != 0;
    size = info.size;
  } else {
    const std::string found = localFound(path);
    FsStat64 status{};
    ok = !found.empty() && fileInfoLocal64(found.c_str(), &info, &status) >= 0;
    size = status.size;
  }
  if (!ok) return retBool(false);
  // Parameters 1 to 4 are outputs and are written only on success, so after false the script's
  // variables keep their values.
  ktlSetParmVal(1, kValDate, &info.date);
  ktlSetParmVal(2, kValTime, &info.time);
  ktlSetParmVal(3, kValBigInt, &size);
  ktlSetParmVal(4, kValString, info.name);
  retBool(true);
}

// Answers 0 for a folder that can be written, 1 when access is denied and 2 for everything else:
// no name, no such path, a plain file or a failed terminal request.
void biExistDir() {
  const char* name = textParm(0);
  if (!name || !*name) return retInt(2);
  std::string path;
  if (onTerminal(name, &path)) {
    int32_t result = 2;
    return retInt(termDirExists(path.c_str(), &result) < 0 ? 2 : result);
  }
  struct stat st {};
  // Here EACCES means that a folder on the way cannot be searched, so whether the path exists is
  // unknown and the answer is 1.
  if (stat(path.c_str(), &st) != 0) return retInt(errno == EACCES ? 1 : 2);
  if (!S_ISDIR(st.st_mode)) return retInt(2);
  if (access(path.c_str(), W_OK) != 0) return retInt(errno == EACCES || errno == EROFS ? 1 : 2);
  retInt(0);
}

// The 20-byte clock record: failed flag, then four words.
struct ClockRecord {
  uint32_t failed;
  // For kind 1 these are year, month, day and weekday; for the other kind hour, minute, second and
  // millisecond.
  uint32_t part[4];
};

bool remoteClock(uint32_t kind, ClockRecord* out) {
  if (!remotePresent()) return false;
  TermRequest request(113, 4, "");
  if (!request) return false;
  request.putU32(0, kind);
  const unsigned char* reply = request.call(sizeof(ClockRecord));
  if (!reply) return false;
  out->failed = termGetU32(reply);
  // Part i starts at byte 4 + 4 * i, after the failed flag, so the last one fills bytes 16 to 19.
  for (int i = 0; i < 4; ++i) out->part[i] = termGetU32(reply + 4 + 4 * i);
  return true;
}

void localClock(uint32_t kind, ClockRecord* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  const time_t seconds = now.tv_sec;
  *out = ClockRecord{};
  if (!localtime_r(&seconds, &parts)) {
    out->failed = 1;
    return;
  }
  if (kind == 1) {
    // The C library counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    out->part[0] = uint32_t(parts.tm_year + 1900);
    out->part[1] = uint32_t(parts.tm_mon + 1);
    out->part[2] = uint32_t(parts.tm_mday);
    out->part[3] = uint32_t(parts.tm_wday);
  } else {
    out->part[0] = uint32_t(parts.tm_hour);
    out->part[1] = uint32_t(parts.tm_min);
    out->part[2] = uint32_t(parts.tm_sec);
    out->part[3] = uint32_t(now.tv_nsec / 1000000);
  }
}

uint32_t dateWord(const ClockRecord& r) {
  // The record is day, month and a 16-bit year, copied as four bytes into a word. 15 March 2024 is
  // the bytes 0F 03 E8 07 on a little-endian machine.
  DateRec d{uint8_t(r.part[2]), uint8_t(r.part[1]), uint16_t(r.part[0])};
  uint32_t word;
  std::memcpy(&word, &d, sizeof word);
  return word;
}
uint32_t timeWord(const ClockRecord& r) {
  // Milliseconds shrink to hundredths to fit a byte: 12:30:05.987 is stored as 98, 5, 30, 12.
  TimeRec t{uint8_t(r.part[3] / 10), uint8_t(r.part[2]), uint8_t(r.part[1]), uint8_t(r.part[0])};
  uint32_t word;
  std::memcpy(&word, &t, sizeof word);
  return word;
}

// The clock procedures: false when no record came (terminal only asked).
bool clockWord(uint32_t kind, bool terminalOnly, uint32_t* word) {
  ClockRecord r{};
  if (!remoteClock(kind, &r)) {
    if (terminalOnly) return false;
    localClock(kind, &r);
  }
  // A terminal that answers with its failed flag ends the search here; the local clock stands in
  // only when no reply came. The word stays untouched on false, so the null date or time set by
  // the caller becomes the script's answer.
  if (r.failed) return false;
  *word = kind == 1 ? dateWord(r) : timeWord(r);
  return true;
}

void biGetRemoteDate() {
  uint32_t word = nullDateValue();
  clockWord(1, boolParm(0), &word);
  ktlSetRetVal(kValDate, &word);
}
void biGetRemoteTime() {
  uint32_t word = nullTimeValue();
  clockWord(2, boolParm(0), &word);
  ktlSetRetVal(kValTime, &word);
}

void putU16(std::string& out, uint16_t v) {
  // Low byte first on every machine: 0x0102 goes out as 02 01.
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

void biCallRemoteKTL() {
  const char* module = textParm(0);
  if (!module || !terminalPresent()) return;
  const char* procedure = textParm(1);
  std::string packed;
  uint16_t count = 0;
  if (procedure) {
    for (int32_t i = 2; i < ktlParmCount(); ++i, ++count) {
      ScriptValue* cell = nullptr;
      // The cell stays null when the parameter cannot be fetched. It is then packed as an
      // undefined value, which keeps the count equal to the values sent.
      ktlGetParm(i, &cell);
      ktextsPack(packed, cell);
    }
  }
  const std::string moduleName = module;
  const std::string procName = procedure ? procedure : "";
  std::string body;
  // The body starts with five 16-bit words, then come the names with their closing zeros and the
  // packed values. Module "abc" and procedure "run" without parameters give lengths 4 and 4 and a
  // body of 10 + 4 + 4 = 18 bytes. A procedure length of 0 says that none was named.
  putU16(body, uint16_t(moduleName.size() + 1));
  putU16(body, procedure ? uint16_t(procName.size() + 1) : 0);
  putU16(body, count);
  putU16(body, uint16_t(ktlHostMsg(kMsgDebugBreakMode, nullptr)));
  putU16(body, uint16_t(ktlHostMsg(kMsgStepMode, nullptr)));
  body.append(moduleName).push_back('\0');
  if (procedure) body.append(procName).push_back('\0');
  body += packed;
  TermRequest request(1, body.size(), module);
  int32_t size = 0;
  const unsigned char* reply = nullptr;
  if (request) {
    request.putBytes(0, body.data(), body.size());
    reply = request.call(4, &size);
  }
  if (!reply) {
    ktlRaiseError(kErrRuntime, kCannotLoad.data());
    return;
  }
  // The reply holds a status word, a step mode word and, from byte 4, the packed result. No reply
  // at all was reported above as a load error; a non-zero status is an error of the run.
  if (termGetU16(reply) != 0) {
    ktlRaiseError(kErrRuntime, kCannotRun.data());
    return;
  }
  ScriptValue result;
  ktlValInit(&result);
  if (ktextsUnpack(reply + 4, std::size_t(size) - 4, &result)) ktlSetRetCell(&result);
  ktlValClear(&result);
  int32_t step = termGetU16(reply + 2);
  // Only 0 and 3 pass unchanged; another value, such as 1, becomes 2 before the host gets it.
  if (step != 0 && step != 3) step = 2;
  ktlHostMsg(kMsgSetStepMode, &step);
}

void addModuleProcs() {
  // The result type is left undefined because it depends on the value the terminal sends back.
  ktlAddProc(kValUndefined, "CallRemoteKTL", biCallRemoteKTL, 0);
  ktlAddProc(kValBool, "CopyFile", biCopyFile, 0);
  ktlAddProc(kValBool, "RenameFile", biRenameFile, 0);
  ktlAddProc(kValBool, "RemoveFile", biRemoveFile, 0);
  ktlAddProc(kValBool, "MakeDir", biMakeDir, 0);
  ktlAddProc(kValBool, "RemoveDir", biRemoveDir, 0);
  ktlAddProc(kValString, "GetCurDir", biGetCurDir, 0);
  ktlAddProc(kValBool, "GetFileInfo", biGetFileInfo, 0);
  ktlAddProc(kValInteger, "ExistDir", biExistDir, 0);
  ktlAddProc(kValDate, "GetRemoteDate", biGetRemoteDate, 0);
  ktlAddProc(kValTime, "GetRemoteTime", biGetRemoteTime, 0);
  hostDirListRegister();
}

template <typename T>
void putRaw(std::string& out, const T& v) {
  // The bytes go out as they lie in memory, so the reader must share this machine's byte order and
  // the type's layout.
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

// Writes a type byte and then the bare value, with no length or padding: an integer takes 5 bytes,
// the string "ab" takes 4. A type without a case sends its type byte alone. ktextsUnpack must
// follow each change made here, since nothing in the data marks where a value ends.
void ktextsPack(std::string& out, const ScriptValue* cell) {
  const uint8_t type = cell ? cell->type : uint8_t(kValUndefined);
  out.push_back(char(type));
  switch (type) {
    case kValInteger:
    case kValDate:
    case kValTime:
      putRaw(out, cell->w.a);
      break;
    case kValMoney:
    case kValBigInt:
      putRaw(out, cell->i64);
      break;
    case kValDouble:
      putRaw(out, cell->d);
      break;
    case kValMoneyL:
      out.append(10, '\0');
      break;
    case kValDoubleL:
      out.append(reinterpret_cast<const char*>(cell->bytes), 10);
      break;
    case kValString:
      out.append(ktlValTextOf(cell)).push_back('\0');
      break;
    case kValBool:
      out.push_back(char(cell->bytes[0]));
      break;
    case kValDateTime:
      putRaw(out, cell->w.a);
      putRaw(out, cell->w.b);
      break;
    case kValNumeric:
      if (cell->n)
        putRaw(out, *cell->n);
      else
        out.append(sizeof(Numeric96_t), '\0');
      break;
    default:
      break;
  }
}

// Answers the number of bytes taken, or 0 when the data is cut short, in which case the cell is
// left as it was. An unlisted type takes 1 byte and also leaves the cell alone.
std::size_t ktextsUnpack(const unsigned char* data, std::size_t size, ScriptValue* cell) {
  if (!data || size < 1) return 0;
  const uint8_t type = data[0];
  const unsigned char* p = data + 1;
  const std::size_t room = size - 1;
  auto need = [room](std::size_t n) { return room >= n; };
  auto set = [cell](int t, const void* native) {
    ktlValClear(cell);
    ktlValSet(cell, t, native);
  };
  switch (type) {
    case kValInteger:
    case kValDate:
    case kValTime: {
      if (!need(4)) return 0;
      uint32_t w;
      std::memcpy(&w, p, 4);
      set(type, &w);
      return 5;
    }
    case kValMoney: {
      if (!need(8)) return 0;
      int64_t raw;
      std::memcpy(&raw, p, 8);
      ktlValSetMoneyRaw(cell, kValMoney, FDecimal_t{raw});
      return 9;
    }
    case kValDouble:
    case kValBigInt: {
      if (!need(8)) return 0;
      unsigned char raw[8];
      std::memcpy(raw, p, 8);
      set(type, raw);
      return 9;
    }
    case kValMoneyL:
      return need(10) ? 11 : 0;
    case kValDoubleL: {
      if (!need(10)) return 0;
      Ext80 e;
      std::memcpy(&e, p, 10);
      set(type, &e);
      return 11;
    }
    case kValString: {
      // The closing zero must lie inside the received bytes; without this test the text would be
      // read past their end.
      const void* zero = std::memchr(p, 0, room);
      if (!zero) return 0;
      set(type, p);
      // The type byte and the zero both count: for "ab" the zero is at offset 3 and the answer is
      // 4.
      return static_cast<const unsigned char*>(zero) - data + 1;
    }
    case kValBool: {
      if (!need(1)) return 0;
      const uint8_t b = p[0] != 0;
      set(type, &b);
      return 2;
    }
    case kValDateTime: {
      if (!need(8)) return 0;
      uint32_t words[2];
      std::memcpy(words, p, 8);
      set(type, words);
      return 9;
    }
    case kValNumeric: {
      if (!need(sizeof(Numeric96_t))) return 0;
      Numeric96_t n;
      std::memcpy(&n, p, sizeof n);
      set(type, &n);
      return 1 + sizeof n;
    }
    default:
      return 1;
  }
}

// Date and time are two separate requests, and either pointer may be null. A part that fails keeps
// the caller's value, and true means that at least one was written, not both.
bool termDateTime(uint32_t* date, uint32_t* time) {
  bool any = false;
  ClockRecord r{};
  if (date && remoteClock(1, &r) && !r.failed) *date = dateWord(r), any = true;
  if (time && remoteClock(2, &r) && !r.failed) *time = timeWord(r), any = true;
  return any;
}

void localDateTime(uint32_t* date, uint32_t* time) {
  ClockRecord r{};
  if (date) localClock(1, &r), *date = dateWord(r);
  if (time) localClock(2, &r), *time = timeWord(r);
}

// A null value sends the name alone, without "=". The answer is -1 for an empty name, -2 when no
// request or reply could be had, and otherwise the terminal's own result word.
int32_t termSetVar(const char* name, const char* value) {
  if (!name || !*name) return -1;
  const std::string text = value ? std::string(name) + "=" + value : std::string(name);
  TermRequest request(112, 6 + text.size() + 1, name);
  if (!request) return -2;
  // The length counts the closing zero: "A=1" gives 4 here and a request of 10 bytes. The word at
  // 4 selects the operation, 1 here and 2 in termGetVar.
  request.putU32(0, uint32_t(text.size() + 1));
  request.putU16(4, 1);
  request.putText(6, text);
  const unsigned char* reply = request.call(8);
  return reply ? int32_t(termGetU32(reply + 4)) : -2;
}

int32_t termGetVar(const char* name, char* buffer, std::size_t size) {
  if (!name || !*name || !buffer || size == 0) return 0;
  const std::string text = name;
  TermRequest request(112, 6 + text.size() + 1, name);
  if (!request) return 0;
  request.putU32(0, uint32_t(text.size() + 1));
  request.putU16(4, 2);
  request.putText(6, text);
  int32_t replySize = 0;
  const unsigned char* reply = request.call(8, &replySize);
  if (!reply || termGetU32(reply + 4) != 0) return 0;
  // The value as long as the reply says, within what came and the buffer.
  std::size_t length = std::min<std::size_t>(termGetU32(reply), std::size_t(replySize) - 8);
  length = strnlen(reinterpret_cast<const char*>(reply + 8), length);
  if (length == 0) return 0;
  // One byte is kept for the closing zero: a value of 10 characters in a buffer of 8 is cut to 7,
  // and 7 is the answer.
  length = std::min(length, size - 1);
  std::memcpy(buffer, reply + 8, length);
  buffer[length] = '\0';
  return int32_t(length);
}

int32_t ktextsLocaleInfo(int32_t locale, int32_t item, char* buffer, int32_t size) {
  if (!remotePresent() || !buffer || size <= 0) return 0;
  TermRequest request(206, 8, "");
  if (!request) return 0;
  request.putU32(0, uint32_t(locale));
  request.putU32(4, uint32_t(item));
  int32_t replySize = 0;
  const unsigned char* reply = request.call(4, &replySize);
  if (!reply || int32_t(termGetU32(reply)) <= 0) return 0;
  // Takes the smallest of the declared length, the bytes that came after the length word and the
  // buffer less its closing zero. With 20 declared, 16 received and a buffer of 64 that is 12.
  const std::size_t length =
      std::min({std::size_t(termGetU32(reply)), std::size_t(replySize) - 4, std::size_t(size) - 1});
  const std::size_t text = strnlen(reinterpret_cast<const char*>(reply + 4), length);
  std::memcpy(buffer, reply + 4, text);
  buffer[text] = '\0';
  // Success is 1 and not a length as in termGetVar, even when the text turned out empty.
  return 1;
}

int32_t ktextsLangId(int32_t language) {
  if (!remotePresent()) return 0;
  TermRequest request(207, 8, "");
  if (!request) return 0;
  request.putU32(0, uint32_t(language));
  const unsigned char* reply = request.call(4);
  const int32_t result = reply ? int32_t(termGetU32(reply)) : 0;
  // Negative replies are folded into 0, so callers have one value to test for failure.
  return result > 0 ? result : 0;
}

// Only the hook is handed over here; the procedures are added when addModuleProcs is called
// through it.
void ktextsRegister() { ktlExtLibBuiltinAdd("ktexts", {addModuleProcs, nullptr, nullptr}); }

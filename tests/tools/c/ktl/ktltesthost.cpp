/*
 * Plays the host of an interpreter on a plain terminal: prints go to stdout or a chosen file,
 * errors and status lines to stderr, and input comes from stdin. ktlTestHostSetup stores the
 * options and resets the state kept at file level, so it has to run before the messages that
 * depend on them. Each message is then logged, offered to the optional hook, next to the library
 * list when enabled, and last to the switch. Text is converted between the OEM code page and UTF-8
 * on the way unless the raw option is set.
 */
#include "ktltesthost.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "console/msgbox.h"
#include "files/fssysname.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlstate.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/media/ktimghost.h"
#include "ktl/media/ktlmedia.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlsysfiles.h"
#include "ktllbrlist.h"
#include "os/osmodule.h"
#include "process/extapp.h"
#include "sys/ktlhost.h"

namespace {

KtlTestHostOptions hostOptions;
std::vector<int> messages;
std::string macroPath;
// Holds bare pointers into hostOptions and macroPath; changing either of those strings means
// setting these pointers again.
KtlHostSettings settings{};
// The file SetOutput switched the print output to (null: stdout).
FILE* output = nullptr;
std::string outputName;

// realpath fails for a path that does not exist; the name is then passed on as given.
std::string absolute(const std::string& dir) {
  char resolved[PATH_MAX];
  return realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

// "a/b.mac" gives "a", "b.mac" gives "." and "/b.mac" gives "/".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string utf8(const std::string& text) {
  return hostOptions.raw ? text : fsCpToUtf8(text, cpKtOem);
}

void printText(const char* text) {
  const std::string out = utf8(text ? text : "");
  std::fwrite(out.data(), 1, out.size(), output ? output : stdout);
}

// 36: the output goes to the named file (created, or appended to), or
// back to stdout; the name before goes to the record.
int switchOutput(KtlOutputSwitch* rec) {
  // The new file is opened before the old one is closed, so a failed open reports errno and leaves
  // the present output in force.
  FILE* next = nullptr;
  if (rec->name) {
    next = std::fopen(fsCpToUtf8(rec->name, cpKtOem).c_str(), rec->append ? "ab" : "wb");
    if (!next) {
      rec->error = errno;
      return 0;
    }
  }
  // Has to come before outputName is overwritten below; a name longer than the caller's buffer is
  // cut to fit.
  if (rec->previous && rec->previousSize > 0)
    std::snprintf(rec->previous, size_t(rec->previousSize), "%s", outputName.c_str());
  if (output) std::fclose(output);
  output = next;
  outputName = rec->name ? rec->name : "";
  rec->file = output;
  return 1;
}

// stdout is flushed first so that earlier prints appear ahead of this line when both streams share
// a terminal.
void errLine(const char* head, const void* data) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s %s\n", head, utf8(data ? static_cast<const char*>(data) : "").c_str());
}

// The error record as one stderr line; a run's printed lines come first.
void errorLine(const ScriptErrRec* rec) {
  const std::string detail = rec->text ? rec->text : "";
  std::string line = ktlErrorText(rec->code) + (detail.empty() ? "" : " " + detail);
  char head[64];
  if (rec->line == -1) {
    std::snprintf(head, sizeof head, "error %d: ", rec->code);
    line = head + line;
  } else if (rec->column == -1) {
    std::snprintf(head, sizeof head, "(%d): ERROR %d: ", rec->line, rec->code);
    line = std::string(rec->module ? rec->module : "") + head + line;
  } else {
    std::snprintf(head, sizeof head, "(%d,%d): ERROR %d: ", rec->line, rec->column, rec->code);
    line = std::string(rec->module ? rec->module : "") + head + line;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", utf8(line).c_str());
}

// One line of standard input as the requested value: into the edited cell
// (length 0) or the native buffer.  False at the end of the input or when
// the line does not convert.
bool readValue(HostInputReq* req) {
  std::string line;
  // Shows a prompt that is still buffered before the read blocks.
  std::fflush(stdout);
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!hostOptions.raw) line = fsUtf8ToCp(line, cpKtOem);
  if (req->type == kValString) {
    // One byte is kept for the terminator: a length of 10 takes at most 9 bytes of the line.
    const size_t n = std::min(line.size(), size_t(req->length > 0 ? req->length - 1 : 0));
    std::memcpy(req->buffer, line.data(), n);
    static_cast<char*>(req->buffer)[n] = 0;
    return true;
  }
  ScriptValue cell;
  ktlValInit(&cell);
  ktlValSet(&cell, kValString, line.c_str());
  // A money text goes through NUMERIC, which converts in either money mode.
  const int type = req->type == kValMoney ? int(kValNumeric) : int(req->type);
  const bool converted = ktlValCast(&cell, type) && cell.type == type;
  // Tested first because the cell holds a NUMERIC here; the raw copy further down would put
  // NUMERIC bytes into a money buffer.
  if (converted && req->type == kValMoney && req->length != 0) {
    ktlCellMoney(&cell, static_cast<FDecimal_t*>(req->buffer));
  } else if (converted && req->length == 0) {
    auto* target = static_cast<ScriptValue*>(req->buffer);
    // The edited cell's old value is released before the new one is copied in.
    ktlValClear(target);
    ktlValCopy(&cell, target);
  } else if (converted) {
    // Bounded on both sides: neither the caller's buffer nor the cell's own bytes are overrun.
    std::memcpy(req->buffer, cell.bytes, std::min(size_t(req->length), sizeof cell.bytes));
  }
  ktlValClear(&cell);
  return converted;
}

// 0 with `handled` at -1 reports a stored value; 1 means that input ended or the line did not
// convert.
int answerInput(HostInputReq* req) {
  if (!readValue(req)) return 1;
  req->handled = -1;
  return 0;
}

// The program from its argument vector, on this terminal; its exit code.
int runProgram(KtlRunReq* req) {
  // Buffered output must be written before the child starts, or its text would appear ahead of
  // ours.
  std::fflush(stdout);
  const intptr_t child = extAppRunLocal(-1, -1, req->program, req->args, false, 1);
  // A program that cannot be started gives -1 without a wait. The message still counts as
  // answered, so the caller has to look at `result`.
  req->result = child == -1 ? -1 : extAppWait(child, kExtAppInfinite, false);
  return 1;
}

}  // namespace

// Can be called again for another run: the message log is emptied and an output file left open is
// closed.
void ktlTestHostSetup(const KtlTestHostOptions& options, const std::string& scriptPath) {
  hostOptions = options;
  messages.clear();
  macroPath = options.macroPath;
  if (macroPath.empty()) {
    macroPath = absolute(folderOf(scriptPath));
    // The address of a function in this code identifies the binary that contains it. A script
    // /w/s/t.mac with the program in /w/bin gives the search path "/w/s;/w/bin".
    const std::string programDir = osModuleDirOf(reinterpret_cast<const void*>(&ktlTestHost));
    if (!programDir.empty()) macroPath += ";" + absolute(programDir);
  }
  if (output) std::fclose(output);
  output = nullptr;
  outputName.clear();
  settings = KtlHostSettings{};
  // The pointers are taken from the stored copy, not from the caller's `options`, which may be
  // gone when the settings are asked for. Empty entries stay null.
  for (int i = 0; i < 7; ++i)
    if (!hostOptions.settings[i].empty()) settings.settings[i] = hostOptions.settings[i].c_str();
  // Set after the loop, so the macro path computed above wins over a general setting given for the
  // same slot.
  settings.settings[kHostSettingMacroPath] = macroPath.c_str();
  if (!hostOptions.ktmDir.empty())
    settings.settings[kHostSettingKtmDir] = hostOptions.ktmDir.c_str();
}

// Includes codes that the hook or the library list answered. The reference shows the live log,
// which the next set-up clears.
const std::vector<int>& ktlTestHostMessages() { return messages; }

int ktlTestHost(int code, void* data, void*) {
  messages.push_back(code);
  if (hostOptions.traceMsgs) std::fprintf(stderr, "MSG %d\n", code);
  if (hostOptions.hook) {
    // Only a non-zero answer ends the handling here; a hook that returns 0 lets the message go on.
    if (const int answer = hostOptions.hook(code, data)) return answer;
  }
  // Here 0 is an answer too, and only a negative result passes the message on to the switch.
  if (hostOptions.lbrList)
    if (const int answer = ktlLbrListAnswer(code, data); answer >= 0) return answer;
  switch (code) {
    case kMsgBuiltinModules:
      // The host's own built-in modules join an instance as it starts.
      ktlSysDbModule(ktlThreadState());
      ktcomRcwModule(ktlThreadState());
      ktlMediaModule(ktlThreadState());
      return 0;
    case kMsgHostImage:
      return imageHostAnswer(static_cast<HostImageReq*>(data));
    // Copies pointers, not texts, so the receiver depends on the strings held at file level.
    case kMsgHostSettings:
      *static_cast<KtlHostSettings*>(data) = settings;
      return 1;
    case kMsgValueModes: {
      auto* modes = static_cast<KtlValueModes*>(data);
      modes->moneyMode = uint8_t(hostOptions.moneyMode);
      modes->moneyToDouble = hostOptions.moneyDouble ? 1 : 0;
      return 0;
    }
    case kMsgBreakCheck:
      return hostOptions.breakCheck ? 0 : 1;
    case kMsgRunOptions: {
      auto* options = static_cast<KtlRunOptions*>(data);
      *options = KtlRunOptions{{0, 1, 1, 1}};
      return 0;
    }
    case kMsgStackCells:
      return hostOptions.stackCells;
    case kMsgPcodeMode:
      // The mode is given both through `data` and as the result, so a call without data still
      // learns it.
      if (data) *static_cast<int32_t*>(data) = hostOptions.pcodeMode;
      return hostOptions.pcodeMode;
    case kMsgPrintSetup:
      if (data) static_cast<KtlPrintSetup*>(data)->output = printText;
      return 0;
    case kMsgSetOutput:
      return data ? switchOutput(static_cast<KtlOutputSwitch*>(data)) : 0;
    case kMsgPrint:
      printText(static_cast<const char*>(data));
      return 0;
    case kMsgCompileErrorList:
    case kMsgErrorPrinted:
      // Without a record there is nothing to print, and 0 leaves the message unanswered.
      if (!data) return 0;
      errorLine(static_cast<const ScriptErrRec*>(data));
      return 1;
    case kMsgMsgBox:
      // The text goes in as an argument of "%s", so percent signs in it are shown as they are.
      msgBoxf(0, "%s", data ? static_cast<const char*>(data) : "");
      return 0;
    case kMsgOutOfMemory:
      uiOutOfMemory();
      return 0;
    case kMsgPcodeNote:
      errLine("NOTE:", data);
      return 0;
    case kMsgMessage:
      errLine("STATUS:", data);
      return 0;
    case kMsgMessage2:
      errLine("STATUS2:", data);
      return 0;
    case kMsgErrPrint:
      errLine("ERRPRINT:", data);
      return 0;
    case kMsgInput:
      return answerInput(static_cast<HostInputReq*>(data));
    case kMsgRunProgram:
      return runProgram(static_cast<KtlRunReq*>(data));
    case kKtlMsgHostError:
      // Nobody is asked whether to go on waiting for a locked record: the
      // conflict is given up, as a run without a terminal would.
      return data && static_cast<KtlHostError*>(data)->event == kBtEventLockConflict ? 1 : 0;
    default:
      return 0;
  }
}

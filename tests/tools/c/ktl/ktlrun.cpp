// ktlrun: tries the interpreter's value cells from the command line.
//
//   ktlrun [OPTIONS] --text TYPE VALUE [WIDTH [PREC [FLAGS]]]
//   ktlrun [OPTIONS] --cast TYPE VALUE TOTYPE
//   ktlrun [OPTIONS] --op OP TYPE VALUE [TYPE VALUE]
//   ktlrun [OPTIONS] --error-text CODE
//   ktlrun [OPTIONS] --tokens FILE
//   ktlrun [OPTIONS] --check FILE
//   ktlrun [OPTIONS] --tree FILE
//   ktlrun [OPTIONS] FILE
//   ktlrun [OPTIONS] --ext-status LIBRARY
//   OPTIONS: [--raw] [--money 1|2] [--money-double] [--stack CELLS]
//            [--trace-msgs] [--break-check] [--path MACROPATH]
//            [--ktm-dir DIR] [--pcode MODE] [--console] [--ui-mode N] [--set N=VALUE]
//            [--ktcom-test]
//            [--ktcom-set KEY=VALUE]... [--lbr LIST]
//            [--host [--debug-break] [--out FILE] [--instance NAME] [--flags N] [--repeat N]
//             [--entry PROC] [--no-file] [--genpcode] [--pcode-mode N] [--scroll-file FILE]
//             [--fake-terminal DIR [--term-async FILE] [--term-debug SCRIPT]]]
//            [--break LINE]... [--watch EXPR]... [--step]
//
// The state is attached to the test host (ktltesthost.h), which the
// options set up: --trace-msgs writes "MSG <code>" to stderr before each
// message, --break-check answers 0 to 156 (16 comes before each
// statement), --path and --ktm-dir give host settings 3 and 7, --set host
// setting N (1 the dictionary, 2 the data directories, 4, 5, 6), --pcode the
// answer to 72 (1000, or 1004 for a FILE ending in ".ktm").  --ext-status
// loads LIBRARY as an extension (ktlExtLibLoad), prints the status and
// unloads it.  --console opens the console (conOpen(-1)) for the run of a
// FILE: message boxes show on it and messages 26 and 185 set its status
// line; without it they are stderr lines.  --ui-mode sets the program-kind
// word appUiMode (0 the one kind the image viewer opens in, 1 console
// screens; the runner is otherwise 2, a command line).  --ktcom-test answers 121 with
// the test KTCOM runtime's environment and RCW host object (ktcomtest.h)
// and, after the run of a FILE, writes the runtime's channel calls and
// "KTCOM: lock ENTERS/LEAVES, objects alive N" to stderr, then one line per
// message 129 the run sent: "SHOWN CODE", each recorded error
// " [CODE:LEVEL:TEXT]" and " lock N" with the locks held while it was
// shown; --ktcom-set configures its channels (ktcomTestChannelSet).  The
// channel classes of "RCW" come with --ktcom-test.
//
// --host runs FILE under the console script host (ktl/host), the console
// open: a run object handler in front of the host writes what the script
// prints to --out FILE and errors to its log (the name with '!' first,
// beside it).  Without --out both are files in a private temporary folder,
// copied to stdout and stderr (CP866 to UTF-8 unless --raw) and removed.
// Programs that Run starts take no shell.  The run goes through the host's
// report runner in the instance --instance names ("Default" without it;
// an instance the host keeps between the --repeat runs of one process)
// with the run flags --flags (1 reload, 2 hidden definitions, 4 no keeping,
// 8 printing, 0x10 keep a pending break); --entry calls that procedure
// after the module's bodies ran (else message 22 runs it); --no-file runs
// without a FILE (the host's box); --genpcode generates the compiled files
// instead, in the host's P-code mode --pcode-mode (0-4, 2 by default).  The host
// finds panel libraries along the macro path; --set 6 names its default
// structure library.  --scroll-file makes the record-manager FILE (its
// dictionary the ".def" of its name beside it) the data source of every
// script scroll, opened anew for each.
//
// Each runs in a state with the defaults of an initialised interpreter
// (precisions 4 and 2, money mode 1 unless --money, the money-to-double
// flag set by --money-double), inside a run.  --text prints a cell's text
// form (DATE d.m.y, TIME h:m:s.hh); --cast converts the cell and prints
// "TYPENAME text", or "no rule" (exit 1) when no conversion applies; --op
// applies OP (+ - * / == != < > <= >= && ||, or with one operand - and
// NOT) and prints the result the same way; --error-text prints the text
// of an error code (above 82: the text of code 1); --tokens lexes FILE in
// a compiler session and prints "LINE:COLUMN CODE" and, for constants, the
// value's type and text form, for identifiers the upper text, else the
// token's text (exit 2 after a reported error); --check compiles FILE as a
// module (exit 1 after a compile error); --tree compiles it and prints one
// line per statement of the module's statement index, "LINE KIND" and, for
// expressions, RETURN and blocks, the tree (exit 1 after a compile
// error).  With --pcode 1002 or 1003 a source that --check or --tree
// compiles also gets its compiled file FILE.ktm (beside it, or in the
// --ktm-dir folder); a FILE ending in ".ktm" is read instead of compiled
// (exit 1 when the read fails).  FILE alone runs the script in a shared
// instance on the test host: its module is loaded by its name along the
// macro path with its imports (compiled files as the --pcode mode chooses:
// 1003 writes each compiled source's file at once, 1004 reads compiled
// files only) and the bodies of the modules loaded run: the printed lines
// go to stdout (exit 1 after a compile or load error, 2 after a runtime
// error); --stack gives the run's value stack that many cells.
// Types go by the type
// table's names in every money mode.  A reported error goes to stderr as
// "MODULE(LINE,COLUMN): ERROR CODE: TEXT DETAIL", or "error CODE: TEXT
// DETAIL" without a line, and a runtime error exits 2.  Texts are printed
// in UTF-8 unless --raw.  A usage error exits 3.  Array, TxtFile and
// DbfFile variables work (text files and tables in the current directory);
// File and Record variables are not supported.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/dict/dict.h"
#include "ktllbrlist.h"
#include "dates/dates.h"
#include "files/fsapi.h"
#include "os/osmodule.h"
#include "files/fssysname.h"
#include "ktcomtest.h"
#include "ktl/ktcom/ktcomerr.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktldata.h"
#include "ktl/ktldebug.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextlib.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinst.h"
#include "ktl/ktllex.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlops.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "ktl/ktlvalue.h"
#include "ktl/host/conobjhandler.h"
#include "ktl/host/hostchanel.h"
#include "ktl/host/hostdialog.h"
#include "ktl/host/hostrun.h"
#include "ktl/host/ktlmainhost.h"
#include "ui/edit/front/errlist.h"
#include "faketerm.h"
#include "ktl/host/vcscapture.h"
#include "ui/term/conterm.h"
#include "ktltesthost.h"
#include "money/ktlmoney.h"
#include "numeric/numericformat.h"
#include "sys/rtinit.h"
#include "ui/app/appexit.h"
#include "ui/app/conmainrun.h"
#include "ui/con/conopen.h"
#include "ui/engine/statline.h"

TRuntimeInit runtimeInit;

namespace {

constexpr int kUsageExit = 3;

// --console: the run opens the console, which shows the message boxes.
bool useConsole = false;
bool useHost = false;  // --host
bool hostOnly = false;  // an option that needs --host
// --ktcom-test: the host gives the test KTCOM environment.
bool useKtcomTest = false;
std::vector<std::string> shownBridgeErrors;

int usage(const char* why) {
  if (why) std::fprintf(stderr, "ktlrun: %s\n", why);
  std::fprintf(stderr,
               "usage: ktlrun [OPTIONS] --text TYPE VALUE [WIDTH [PREC [FLAGS]]]\n"
               "       ktlrun [OPTIONS] --cast TYPE VALUE TOTYPE\n"
               "       ktlrun [OPTIONS] --op OP TYPE VALUE [TYPE VALUE]\n"
               "       ktlrun [OPTIONS] --error-text CODE\n"
               "       ktlrun [OPTIONS] --tokens FILE\n"
               "       ktlrun [OPTIONS] --check FILE\n"
               "       ktlrun [OPTIONS] --tree FILE\n"
               "       ktlrun [OPTIONS] FILE\n"
               "       ktlrun [OPTIONS] --ext-status LIBRARY\n"
               "OPTIONS: [--raw] [--money 1|2] [--money-double] [--stack CELLS]\n"
               "         [--trace-msgs] [--break-check] [--path MACROPATH] [--ktm-dir DIR]\n"
               "         [--pcode MODE] [--console] [--ui-mode N] [--set N=VALUE] [--ktcom-test]\n"
               "         [--ktcom-set KEY=VALUE]...\n"
               "         [--lbr LIST]\n"
               "         [--host [--debug-break] [--out FILE] [--instance NAME] [--flags N] [--repeat N] [--entry PROC]\n"
               "                 [--no-file] [--genpcode] [--pcode-mode N] [--scroll-file FILE]\n"
               "                 [--fake-terminal DIR [--term-async FILE] [--term-debug SCRIPT]]]\n"
               "         [--break LINE]... [--watch EXPR]... [--step]\n");
  return kUsageExit;
}

bool readLong(const char* text, long long* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoll(text, &end, 0);
  return errno == 0 && end && *end == '\0';
}

bool readInt(const char* text, int32_t* out) {
  long long v;
  if (!readLong(text, &v) || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = int32_t(uint32_t(v));
  return true;
}

// A line of CP866 text, as it is with --raw, else in UTF-8.
void print(const std::string& text, bool raw) {
  const std::string out = raw ? text : fsCpToUtf8(text, cpKtOem);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

// An optional sign, digits and an optional fraction, nothing else.
bool isDecimalText(const char* text) {
  const char* p = text + (*text == '-' || *text == '+');
  size_t digits = std::strspn(p, "0123456789");
  p += digits;
  if (*p == '.') {
    const size_t fraction = std::strspn(p + 1, "0123456789");
    digits += fraction;
    p += 1 + fraction;
  }
  return digits > 0 && *p == '\0';
}

// The value text into the cell; false when it does not read as the type.
bool setCell(ScriptValue* cell, int type, const char* text) {
  switch (type) {
    case kValInteger:
    case kValSpecVal: {
      int32_t v;
      if (!readInt(text, &v)) return false;
      ktlValSet(cell, type, &v);
      return true;
    }
    case kValBigInt: {
      long long v;
      if (!readLong(text, &v)) return false;
      const int64_t v64 = v;
      ktlValSet(cell, type, &v64);
      return true;
    }
    case kValDouble:
    case kValDoubleL: {
      char* end = nullptr;
      const double d = std::strtod(text, &end);
      if (!*text || *end) return false;
      if (type == kValDouble) {
        ktlValSet(cell, type, &d);
      } else {
        Ext80 e;
        ext80FromDouble(d, &e);
        ktlValSet(cell, type, &e);
      }
      return true;
    }
    case kValMoney:
    case kValMoneyL:
    case kValDecimal: {
      // The raw amount, whatever the money mode.
      FDecimal_t v;
      if (!isDecimalText(text) || !ktlMoneyFromStr(text, 4, int(std::strlen(text)), &v))
        return false;
      ktlValInitAs(cell, type);
      cell->i64 = v.value;
      return true;
    }
    case kValNumeric: {
      Numeric96_t n;
      numericParse(&n, text);
      if (n.state != kNumericNormal) return false;
      ktlValSet(cell, type, &n);
      return true;
    }
    case kValString: {
      const std::string oem = fsUtf8ToCp(text, cpKtOem);
      ktlValSet(cell, type, oem.c_str());
      return true;
    }
    case kValBool: {
      uint8_t b;
      if (std::strcmp(text, "1") == 0 || std::strcmp(text, "True") == 0)
        b = 1;
      else if (std::strcmp(text, "0") == 0 || std::strcmp(text, "False") == 0)
        b = 0;
      else
        return false;
      ktlValSet(cell, type, &b);
      return true;
    }
    case kValDate: {
      DateRec d{};
      if (dateParseRaw(text, &d, '.') != 0) return false;
      ktlValSet(cell, type, &d);
      return true;
    }
    case kValTime: {
      int h = 0, m = 0, s = 0, hh = 0, used = 0;
      if (std::sscanf(text, "%d:%d:%d%n.%d%n", &h, &m, &s, &used, &hh, &used) < 3 ||
          text[used] != '\0' || h < 0 || h > 255 || m < 0 || m > 255 || s < 0 || s > 255 ||
          hh < 0 || hh > 255)
        return false;
      const TimeRec t{uint8_t(hh), uint8_t(s), uint8_t(m), uint8_t(h)};
      ktlValSet(cell, type, &t);
      return true;
    }
    case kValUndefined:
    case kValBang:
      ktlValSet(cell, type, nullptr);
      return true;
    default:
      return false;
  }
}

// The type of a name of the type table, whatever the money mode; -1 for
// a name that is none.
int typeByTableName(const char* name) {
  for (int code = 0; code < kValTypeCount; ++code)
    if (std::strcmp(name, ktlTypeInfoOf(code)->name) == 0) return code;
  return -1;
}

int operatorCode(const char* name) {
  static const struct {
    const char* name;
    int code;
  } ops[] = {{"+", kOpAdd},  {"-", kOpSub}, {"*", kOpMul},  {"/", kOpDiv}, {"==", kOpEq},
             {"!=", kOpNe},  {"<", kOpLt},  {">", kOpGt},   {"<=", kOpLe}, {">=", kOpGe},
             {"&&", kOpAnd}, {"||", kOpOr}, {"NOT", kOpNot}};
  for (const auto& op : ops)
    if (std::strcmp(name, op.name) == 0) return op.code;
  return 0;
}

// The source for the lexer: a line end (CR LF or a lone CR) as one LF.
struct Source {
  std::string bytes;
  size_t at = 0;
};
int readSource(intptr_t data) {
  auto* src = reinterpret_cast<Source*>(data);
  if (src->at >= src->bytes.size()) return -1;
  const unsigned char c = static_cast<unsigned char>(src->bytes[src->at++]);
  if (c != '\r') return c;
  if (src->at < src->bytes.size() && src->bytes[src->at] == '\n') ++src->at;
  return '\n';
}
Source* lexSource = nullptr;

bool rawOutput = false;
KtlTestHostOptions hostOptions;
// --debug-break: the console host runs the script under a debugger.
bool debugBreak = false;
// --fake-terminal DIR [--term-async FILE] [--term-debug SCRIPT]: the run
// has a remote terminal, the test double of faketerm.h over DIR.
struct {
  std::string dir, async, debug;
} fakeTerminal;

// The runner as a debugger (--break, --watch, --step): breakpoints at the
// first non-blank offset of each line asked for, set through the debugger
// table when the script's module body starts; at each stop the line, the
// innermost frame's elements and the watches, evaluated in that frame.
struct Debugging {
  std::vector<int32_t> lines;
  std::vector<std::string> watches;
  bool step = false;
  std::string path;
  bool on() const { return !lines.empty() || !watches.empty() || step; }
} debugging;

using DebugFrames = ScriptFrame* (*)(ScriptThreadState*, ScriptFrame*, ScriptSymbol**,
                                     ScriptModule**, ScriptStmt**, int32_t*, int32_t*, char*,
                                     int32_t, char*, int32_t);
using DebugStmtAt = ScriptStmt* (*)(ScriptThreadState*, ScriptModule*, int32_t, int32_t,
                                    int32_t*, int32_t*, int32_t*);
using DebugBpSetAt = int32_t (*)(ScriptThreadState*, ScriptModule*, int32_t, KtlBpEntry*);
using DebugWatchNew = KtlWatch* (*)(ScriptThreadState*, ScriptSymbol*, const char*, int32_t*);
using DebugWatchFree = void (*)(ScriptThreadState*, KtlWatch*);
using DebugWatchEval = ScriptValue* (*)(ScriptThreadState*, KtlWatch*, ScriptFrame*, int32_t*,
                                        char*, intptr_t, char*, int32_t);
using DebugView = KtlView* (*)(ScriptThreadState*, void*, ScriptValue**, int32_t*, char*, int32_t,
                               char*, int32_t, char*, int32_t);
using DebugViewFree = void (*)(ScriptThreadState*, KtlView*);

template <class F>
F debugEntry(int n) {
  return reinterpret_cast<F>(ktlGetDebugApi(0)->entry[n - 1]);
}

// The lexer's offset of each line's first non-blank character: a LF
// alone counts as CR LF.
std::vector<int32_t> lineOffsets(const std::string& text) {
  std::vector<int32_t> starts{0};
  int32_t offset = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    offset += text[i] == '\n' && (i == 0 || text[i - 1] != '\r') ? 2 : 1;
    if (text[i] == '\n') starts.push_back(offset);
  }
  std::vector<int32_t> firsts;
  size_t at = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    firsts.push_back(starts[k] + int32_t(i - at));
    while (at < text.size() && text[at] != '\n') ++at;
    ++at;
  }
  return firsts;
}

void setBreakpoints(const char* moduleName) {
  ScriptModule* m = ktlFindModule(moduleName);
  std::string text;
  std::FILE* f = std::fopen(debugging.path.c_str(), "rb");
  if (!m || !f) {
    if (f) std::fclose(f);
    return;
  }
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  const std::vector<int32_t> firsts = lineOffsets(text);
  std::vector<KtlBpEntry> entries;
  for (int32_t line : debugging.lines)
    if (line >= 1 && size_t(line) <= firsts.size())
      entries.push_back({nullptr, line, firsts[size_t(line) - 1], 0, 0});
  if (!entries.empty())
    debugEntry<DebugBpSetAt>(6)(ktlThreadState(), m, int32_t(entries.size()), entries.data());
}

int debugStop() {
  ScriptThreadState* st = ktlThreadState();
  ScriptSymbol* scope = nullptr;
  ScriptModule* module = nullptr;
  ScriptStmt* statement = nullptr;
  int32_t position = 0, length = 0, line = 0;
  char name[80], moduleName[80];
  ScriptFrame* frame = debugEntry<DebugFrames>(1)(st, nullptr, &scope, &module, &statement,
                                                  &position, &length, name, sizeof name,
                                                  moduleName, sizeof moduleName);
  debugEntry<DebugStmtAt>(3)(st, module, position, 0, &position, &length, &line);
  print("STOP " + std::to_string(line), rawOutput);
  char element[80], value[256], type[80];
  ScriptValue* cell = nullptr;
  int32_t object = 0;
  for (KtlView* v = debugEntry<DebugView>(12)(st, frame, &cell, &object, element, sizeof element,
                                              value, sizeof value, type, sizeof type);
       v;) {
    print(std::string(element) + "=" + value, rawOutput);
    KtlView* next = debugEntry<DebugView>(14)(st, v, &cell, &object, element, sizeof element,
                                              value, sizeof value, type, sizeof type);
    debugEntry<DebugViewFree>(16)(st, v);
    v = next;
  }
  for (const std::string& expr : debugging.watches) {
    int32_t target = 0;
    KtlWatch* w = debugEntry<DebugWatchNew>(8)(st, scope, expr.c_str(), &target);
    if (w) debugEntry<DebugWatchEval>(10)(st, w, frame, &object, type, 0, value, sizeof value);
    print("WATCH " + expr + "=" + (w ? value : ""), rawOutput);
    debugEntry<DebugWatchFree>(9)(st, w);
  }
  return debugging.step ? 2 : 0;
}

// The runner's own part of the host: the lexer reads the file's source.
int sourceHook(int code, void* data) {
  if (debugging.on()) {
    if (code == kMsgStatementEvents) return 1;
    if (code == kMsgModuleBodyStart && data) setBreakpoints(static_cast<const char*>(data));
    if (code == kMsgDebugStop) return debugStop();
  }
  if (code == kMsgBridgeError && useKtcomTest && data) {
    const auto* req = static_cast<const KtlBridgeErrorReq*>(data);
    std::string line = "SHOWN " + std::to_string(req->code);
    for (const std::string& e : ktcomTestErrors()) line += " [" + e + "]";
    const KtComTestStats& k = ktcomTestStats();
    line += " lock " + std::to_string(k.lockEnters - k.lockLeaves);
    shownBridgeErrors.push_back(line);
    return 0;
  }
  if (code == kMsgKtcomEnvironment && useKtcomTest && data) {
    auto* req = static_cast<KtlKtcomEnvReq*>(data);
    req->environment = ktcomTestEnv();
    req->rcwHost = ktcomTestRcwHost();
    return 1;
  }
  if (code == kMsgLexSource && lexSource && data) {
    auto* source = static_cast<ScriptLexSource*>(data);
    source->reader = readSource;
    source->readerData = reinterpret_cast<intptr_t>(lexSource);
  }
  // On the console the status line shows the messages.
  if (useConsole && (code == kMsgMessage || code == kMsgMessage2)) {
    const char* text = data ? static_cast<const char*>(data) : "";
    if (code == kMsgMessage)
      statLineSet(text);
    else
      statLineSetText(text);
    return 1;
  }
  return 0;
}

// "TYPENAME text" of the cell: DATE and TIME in the forms the runner reads
// ("dd.mm.yyyy", "hh:mm:ss.hh"), the others by their text form (the name
// taken first: the text form turns DOUBLEL into DOUBLE).
void printTyped(ScriptValue* cell) {
  const std::string name = ktlTypeInfo(cell)->name;
  char fixed[32];
  const char* text = fixed;
  if (cell->type == kValDate && cell->w.a != 0) {
    DateRec d;
    std::memcpy(&d, cell->bytes, sizeof d);
    std::snprintf(fixed, sizeof fixed, "%02d.%02d.%04d", d.day, d.month, d.year);
  } else if (cell->type == kValTime) {
    TimeRec t;
    std::memcpy(&t, cell->bytes, sizeof t);
    std::snprintf(fixed, sizeof fixed, "%02d:%02d:%02d.%02d", t.hour, t.min, t.sec, t.hund);
  } else {
    ScriptTextFormat format{0, 0, 0, -1, 0, 0};
    ktlValToText(cell, &format);
    text = ktlWorkBuf() ? ktlWorkBuf() : "";
  }
  print(name + " " + text, rawOutput);
}

// The TYPE VALUE pair into the cell; false after a usage message.
bool readCell(ScriptValue* cell, const char* typeName, const char* valueText, int* status) {
  const int type = typeByTableName(typeName);
  if (type < 0) {
    *status = usage("unknown type");
    return false;
  }
  if (!setCell(cell, type, valueText)) {
    *status = usage("the value does not read as that type");
    return false;
  }
  return true;
}

// A current state with the defaults of an initialised interpreter and the
// runner's host.
ScriptThreadState* newState(const char* scriptPath) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return nullptr;
  ktlSwitchState(st);
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  hostOptions.raw = rawOutput;
  hostOptions.hook = sourceHook;
  ktlTestHostSetup(hostOptions, scriptPath ? scriptPath : "");
  ktlSetHostProc(st, ktlTestHost);
  if (!ktlHostAttach(st)) {
    ktlSetHostProc(st, nullptr);
    ktlStateDestroy(st);
    return nullptr;
  }
  ktlSystemModule(st);
  ktlSysDbModule(st);
  ktcomRcwModule(st);
  return st;
}

// Closes a state newState made.
void dropState(ScriptThreadState* st) {
  ktlHostDetach(st);
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
}

bool readFile(const char* path, Source* source) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) source->bytes.append(chunk, n);
  std::fclose(f);
  return true;
}

enum class FileMode { Check, Tree };

bool endsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// After a run over the test KTCOM runtime: whether every lock entered was
// left and how many of its objects are still alive.
void printKtcomBalance() {
  if (!useKtcomTest) return;
  const KtComTestStats& k = ktcomTestStats();
  ktcomTestChannelReport(stderr);
  std::fprintf(stderr, "KTCOM: lock %d/%d, objects alive %d\n", k.lockEnters, k.lockLeaves,
               k.liveObjects);
  for (const std::string& line : shownBridgeErrors) std::fprintf(stderr, "%s\n", line.c_str());
}

// Reads a compiled module file into the state (1 after a failure).
int readCompiled(const char* path, ScriptModule** m) {
  PcodeRequest request{path, nullptr, nullptr, nullptr, nullptr};
  auto* ctx = static_cast<PcodeCtx*>(ktlPcodeTarget());
  bool read = false;
  const int32_t trap = ktlGuarded([&] { read = ktlPcodeRead(ctx, path, nullptr, &request); });
  ktlPcodeRequestClose(&request);
  *m = read && trap == 0 ? request.module : nullptr;
  return *m ? 0 : 1;
}

// Compiles the file as a module in a compiler session of a fresh state,
// or reads it when it is a compiled file; with the mode 1002 or 1003 a
// compiled source gets its compiled file.  Tree prints the module's
// statement index.
int compileFile(const char* path, FileMode mode) {
  const bool compiled = endsWith(path, ".ktm");
  Source source;
  if (!compiled && !readFile(path, &source)) return usage("cannot read the FILE");
  lexSource = &source;
  ScriptThreadState* st = newState(path);
  if (!st) return usage("the host refused the state");
  const bool tree = mode == FileMode::Tree;
  int status = 0;
  ScriptModule* m = nullptr;
  if (compiled) {
    status = readCompiled(path, &m);
  } else if (!ktlLexBegin()) {
    status = usage("the host refused the lexer");
  } else {
    if (!ktlCompileModuleSource(path, tree, &m)) status = 1;
    ktlLexEnd();
    const int pcode = ktlPcodeMode();
    if (status == 0 && m && (pcode == kPcodeModeWrite || pcode == kPcodeModeWriteQuiet)) {
      m->head.flags |= kSymWriteCompiled;
      ktlPcodeWriteGuarded(static_cast<PcodeCtx*>(ktlPcodeTarget()), m);
    }
  }
  for (auto* s = m && tree ? static_cast<ScriptStmt*>(ringFirst(&m->statements)) : nullptr; s;
       s = static_cast<ScriptStmt*>(ringNext(&m->statements, s))) {
    print(ktlStmtLine(s), rawOutput);
  }
  dropState(st);
  lexSource = nullptr;
  printKtcomBalance();
  return status;
}

// The test host as the handler of the runner's instance.
int instanceHandler(tagTKTLMsgHandler*, void*, int code, void* data) {
  return ktlTestHost(code, data, nullptr);
}

// Runs the script in a shared instance on the test host: its module is
// loaded by name along the macro path (slot 20, its imports with it) and
// the bodies of the modules loaded run (slot 19).
int runFile(const char* path) {
  hostOptions.raw = rawOutput;
  hostOptions.hook = sourceHook;
  ktlTestHostSetup(hostOptions, path);
  tagTKTLMsgHandler handler;
  ktlMsgHandlerInit(&handler, instanceHandler);
  const KtlInstApi* api = ktlGetInstApi();
  tagTKTLInstance* inst = api->createShared("ktlrun", nullptr, &handler);
  if (!inst) return usage("the host refused the instance");
  const std::string base = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  int status = 0;
  if (!inst->table->keepOnDemand(inst, base.c_str(), 0)) {
    status = 1;
  } else {
    if (useConsole) conOpen(-1);
    if (!inst->table->initOnDemand(inst)) status = 2;
    std::fflush(stdout);
    if (useConsole) conClose();
  }
  api->destroy(inst);
  printKtcomBalance();
  return status;
}

std::string hostOut;  // --out

std::string folderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string absoluteDir(const std::string& dir) {
  char resolved[PATH_MAX];
  return realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

// A file's bytes to the stream, CP866 to UTF-8 unless --raw.
void copyOut(const std::string& name, FILE* to) {
  Source bytes;
  if (!readFile(name.c_str(), &bytes)) return;
  const std::string text = rawOutput ? bytes.bytes : fsCpToUtf8(bytes.bytes, cpKtOem);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// --scroll-file: the file of every scroll, with its dictionary.
std::string scrollFile;
BtrvFile* scrollFileSource(void*) {
  const size_t slash = scrollFile.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : scrollFile.substr(0, slash);
  std::string stem = scrollFile.substr(slash == std::string::npos ? 0 : slash + 1);
  stem = stem.substr(0, stem.rfind('.'));
  dictSetDirs(dir.c_str());
  dictSetPath(stem.c_str());
  BtrvFile* file = nullptr;
  return btrvOpen(&file, scrollFile.c_str(), 0, 4096, 255, 0, nullptr, nullptr, nullptr, nullptr) == 0
             ? file
             : nullptr;
}

// The --host run's options.
struct HostRunOptions {
  std::string instance;
  int32_t flags = 0;
  int32_t repeat = 1;
  std::string entry;
  bool noFile = false;
  bool genPcode = false;
  int32_t pcodeMode = -1;
};
HostRunOptions hostRun;

// --entry: the procedure called in the instance; 1 when it ran.
int callEntry(HostRunRecord*, void* argument) {
  return ktlCallProcByNameV(static_cast<std::string*>(argument)->c_str(), kCallArgsEnd) ? 1 : 0;
}

// Runs the script under the console host (hostRunMacroFileIn, or
// hostGenPcode with --genpcode) as many times as --repeat says, in one
// process: its module by name along the macro path (the script's folder
// first), in the instance --instance names ("Default" without it).
// Without --out the output is a file in a private temporary folder,
// copied to stdout after each run (the log to stderr at the end) and
// removed.  Exit 0 when the last
// run's result is nonzero, else 2.
int runHostFile(const char* path) {
  std::string macroPath = hostOptions.macroPath;
  if (macroPath.empty()) {
    macroPath = absoluteDir(path ? folderOfPath(path) : ".");
    const std::string programDir = osModuleDirOf(reinterpret_cast<const void*>(&runHostFile));
    if (!programDir.empty()) macroPath += ";" + absoluteDir(programDir);
  }
  hostSetMacroPath(macroPath.c_str());
  // Panel libraries are looked for beside the macros; --set 6 names the default one.
  hostSetLibraryPath(macroPath.c_str());
  if (!hostOptions.settings[5].empty())
    hostSetStrucLibName(hostOptions.settings[5].c_str());
  if (debugBreak) mainHost().debugBreakMode = 1;
  // The terminal's asynchronous requests arrive once their table is there.
  if (!fakeTerminal.dir.empty()) {
    vcsAsyncAttachTable();
    while (conTermIdle()) {
    }
  }
  if (!hostOptions.ktmDir.empty()) hostSetPcodeDir(hostOptions.ktmDir.c_str());
  if (hostRun.pcodeMode >= 0) hostSetPcodeMode(hostRun.pcodeMode);
  std::string privateDir;
  std::string out = hostOut;
  if (out.empty()) {
    std::string pattern = fsTempFolder();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "ktlrunXXXXXX";
    if (!mkdtemp(pattern.data())) return usage("cannot make a temporary folder");
    privateDir = pattern;
    out = privateDir + "/out.txt";
  }
  const std::string outCp = fsUtf8ToCp(out, cpKtOem);
  std::string logName = outCp;
  hostOutputFileName(logName);
  const std::string base = !path ? "" : std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  const char* module = hostRun.noFile ? nullptr : base.c_str();
  const char* file = hostRun.noFile ? nullptr : outCp.c_str();
  const char* instance = hostRun.instance.empty() ? nullptr : hostRun.instance.c_str();
  HostEntry entry;
  if (!hostRun.entry.empty()) entry = HostEntry{callEntry, &hostRun.entry};
  conOpen(-1);
  uint8_t result = 0;
  for (int32_t i = 0; i < hostRun.repeat; ++i) {
    HostRunRecord run;
    result = hostRun.genPcode ? hostGenPcode(module, file, instance, nullptr, &run, hostRun.flags)
                              : hostRunMacroFileIn(module, instance, file, nullptr, entry, &run,
                                                   hostRun.flags);
    // Each run writes its output anew: what it wrote goes out at once.
    if (!privateDir.empty()) copyOut(out, stdout);
  }
  hostDoneCacheNow();
  if (!fakeTerminal.dir.empty()) vcsAsyncDetachTable();
  std::fflush(stdout);
  conClose();
  if (!privateDir.empty()) {
    const std::string log = fsCpToUtf8(logName, cpKtOem);
    copyOut(log, stderr);
    unlink(out.c_str());
    unlink(log.c_str());
    rmdir(privateDir.c_str());
  }
  return result != 0 ? 0 : 2;
}

// Lexes the file in a compiler session of a fresh state and prints its
// tokens.
int printTokens(const char* path) {
  Source source;
  if (!readFile(path, &source)) return usage("cannot read the FILE");
  lexSource = &source;
  ScriptThreadState* st = newState(path);
  if (!st) return usage("the host refused the state");
  ScriptModule module{};
  const std::string base = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  module.head.name = module.fileName = base.c_str();
  ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, &module};
  st->compilerSession = &pos;
  st->compiling = 1;
  int status = 0;
  if (!ktlLexBegin()) {
    status = usage("the host refused the lexer");
  } else {
    const int32_t trap = ktlGuarded([&] {
      ScriptLexer* lx = ktlLexer();
      for (int32_t token = ktlLexStart();; token = ktlLexNext()) {
        std::string line = std::to_string(lx->pos.tokenLine) + ":" +
                           std::to_string(lx->pos.tokenColumn) + " " + std::to_string(token);
        if (token == kTokNumber || token == kTokString) {
          line += std::string(" ") + ktlTypeInfo(&lx->value)->name + " ";
          ScriptValue copy;
          ktlValInit(&copy);
          ktlValCopy(&lx->value, &copy);
          ScriptTextFormat format{0, 0, 0, -1, 0, 0};
          ktlValToText(&copy, &format);
          line += ktlWorkBuf() ? ktlWorkBuf() : "";
          ktlValClear(&copy);
        } else if (token == kTokIdent) {
          line += std::string(" ") + lx->upper;
        } else if (lx->text[0]) {
          line += std::string(" ") + lx->text;
        }
        print(line, rawOutput);
        if (token == kTokEnd) break;
        if (token == kTokLBracket) ktlLexNextChar();
      }
    });
    if (trap != 0 || st->errorCount != 0) status = 2;
    ktlLexEnd();
  }
  st->compilerSession = nullptr;
  dropState(st);
  lexSource = nullptr;
  printKtcomBalance();
  return status;
}

// Loads the library as an extension, prints the status and unloads it.
int extStatus(const char* path) {
  void* handle = nullptr;
  const int32_t status = ktlExtLibLoad(&handle, path);
  std::printf("%d\n", status);
  if (handle) ktlExtLibUnload(handle);
  return 0;
}

int runnerMain(int argc, char** argv) {
  ktlInstallDataBindings();
  // The record-access settings a program reads at its start (ktreq.ini).
  btrvLoadReqSettings(nullptr);
  int i = 1;
  bool pcodeGiven = false;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      rawOutput = true;
    } else if (std::strcmp(argv[i], "--console") == 0) {
      useConsole = true;
    } else if (std::strcmp(argv[i], "--host") == 0) {
      useHost = useConsole = true;
    } else if (std::strcmp(argv[i], "--debug-break") == 0) {
      debugBreak = true;
      hostOnly = true;
    } else if (std::strcmp(argv[i], "--fake-terminal") == 0 ||
               std::strcmp(argv[i], "--term-async") == 0 ||
               std::strcmp(argv[i], "--term-debug") == 0) {
      if (i + 1 >= argc) return usage("--fake-terminal, --term-async and --term-debug take a value");
      (argv[i][7] == 't' ? fakeTerminal.dir : argv[i][7] == 'a' ? fakeTerminal.async : fakeTerminal.debug) =
          argv[i + 1];
      hostOnly = true;
      ++i;
    } else if (std::strcmp(argv[i], "--out") == 0 || std::strcmp(argv[i], "--instance") == 0 ||
               std::strcmp(argv[i], "--entry") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) return usage("--out, --instance and --entry take a name");
      (argv[i][2] == 'o' ? hostOut : argv[i][2] == 'i' ? hostRun.instance : hostRun.entry) = argv[i + 1];
      hostOnly = true;
      ++i;
    } else if (std::strcmp(argv[i], "--flags") == 0 || std::strcmp(argv[i], "--repeat") == 0 ||
               std::strcmp(argv[i], "--pcode-mode") == 0) {
      int32_t n;
      if (i + 1 >= argc || !readInt(argv[i + 1], &n)) return usage("--flags, --repeat and --pcode-mode take a number");
      if (argv[i][2] == 'r' && n < 1) return usage("--repeat takes a count of 1 or more");
      if (argv[i][2] == 'p' && (n < 0 || n > 4)) return usage("--pcode-mode takes 0 to 4");
      (argv[i][2] == 'f' ? hostRun.flags : argv[i][2] == 'r' ? hostRun.repeat : hostRun.pcodeMode) = n;
      hostOnly = true;
      ++i;
    } else if (std::strcmp(argv[i], "--scroll-file") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) return usage("--scroll-file takes a FILE");
      scrollFile = argv[++i];
      dialogSetScrollSource(scrollFileSource);
      hostOnly = true;
    } else if (std::strcmp(argv[i], "--no-file") == 0 || std::strcmp(argv[i], "--genpcode") == 0) {
      (argv[i][2] == 'n' ? hostRun.noFile : hostRun.genPcode) = true;
      hostOnly = true;
    } else if (std::strcmp(argv[i], "--ui-mode") == 0) {
      int32_t mode;
      if (i + 1 >= argc || !readInt(argv[i + 1], &mode) || mode < 0 || mode > 2)
        return usage("--ui-mode takes 0, 1 or 2");
      appUiMode = mode;
      ++i;
    } else if (std::strcmp(argv[i], "--ktcom-test") == 0) {
      useKtcomTest = true;
      hostInstallChannels();
    } else if (std::strcmp(argv[i], "--ktcom-set") == 0) {
      if (i + 1 >= argc || !ktcomTestChannelSet(argv[i + 1]))
        return usage("--ktcom-set takes KEY=VALUE");
      ++i;
    } else if (std::strcmp(argv[i], "--break") == 0) {
      int32_t line = 0;
      if (i + 1 >= argc || !readInt(argv[i + 1], &line) || line < 1)
        return usage("--break takes a LINE");
      debugging.lines.push_back(line);
      ++i;
    } else if (std::strcmp(argv[i], "--watch") == 0) {
      if (i + 1 >= argc) return usage("--watch takes an EXPR");
      debugging.watches.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--step") == 0) {
      debugging.step = true;
    } else if (std::strcmp(argv[i], "--money-double") == 0) {
      hostOptions.moneyDouble = true;
    } else if (std::strcmp(argv[i], "--money") == 0) {
      int32_t mode;
      if (i + 1 >= argc || !readInt(argv[i + 1], &mode) || mode < 1 || mode > 2)
        return usage("--money takes 1 or 2");
      hostOptions.moneyMode = mode;
      ++i;
    } else if (std::strcmp(argv[i], "--stack") == 0) {
      int32_t cells;
      if (i + 1 >= argc || !readInt(argv[i + 1], &cells) || cells < 1)
        return usage("--stack takes a number of cells");
      hostOptions.stackCells = cells;
      ++i;
    } else if (std::strcmp(argv[i], "--trace-msgs") == 0) {
      hostOptions.traceMsgs = true;
    } else if (std::strcmp(argv[i], "--break-check") == 0) {
      hostOptions.breakCheck = true;
    } else if (std::strcmp(argv[i], "--path") == 0 || std::strcmp(argv[i], "--ktm-dir") == 0) {
      if (i + 1 >= argc) return usage("--path and --ktm-dir take a directory");
      (argv[i][2] == 'p' ? hostOptions.macroPath : hostOptions.ktmDir) = argv[i + 1];
      ++i;
    } else if (std::strcmp(argv[i], "--lbr") == 0) {
      if (i + 1 >= argc) return usage("--lbr takes a library list");
      if (!ktlLbrListLoad(argv[++i])) return kUsageExit;
      hostOptions.lbrList = true;
    } else if (std::strcmp(argv[i], "--set") == 0) {
      const char* eq = i + 1 < argc ? std::strchr(argv[i + 1], '=') : nullptr;
      const int n = eq && eq - argv[i + 1] == 1 ? argv[i + 1][0] - '0' : 0;
      if (n != 1 && n != 2 && (n < 4 || n > 6))
        return usage("--set takes N=VALUE, N 1, 2, 4, 5 or 6");
      hostOptions.settings[n - 1] = eq + 1;
      ++i;
    } else if (std::strcmp(argv[i], "--pcode") == 0) {
      int32_t mode;
      if (i + 1 >= argc || !readInt(argv[i + 1], &mode)) return usage("--pcode takes a mode");
      hostOptions.pcodeMode = mode;
      pcodeGiven = true;
      ++i;
    } else {
      break;
    }
  }
  if (hostOnly && !useHost) return usage("--out, --instance, --flags, --repeat, --entry, --no-file, --genpcode, --pcode-mode and --scroll-file need --host");
  if (!fakeTerminal.dir.empty()) {
    // Lives to the program's end: the exit steps still talk to the terminal.
    termLinkInstall(new FakeTerminal(fakeTerminal.dir, fakeTerminal.async, fakeTerminal.debug));
  } else if (!fakeTerminal.async.empty() || !fakeTerminal.debug.empty()) {
    return usage("--term-async and --term-debug need --fake-terminal");
  }
  if (hostRun.noFile) return i < argc ? usage("--no-file takes no FILE") : runHostFile(nullptr);
  if (i >= argc) return usage(nullptr);
  const std::string command = argv[i++];
  const int rest = argc - i;
  if (command == "--ext-status") {
    if (rest != 1) return usage("--ext-status takes a FILE");
    return extStatus(argv[i]);
  }
  if (command == "--error-text") {
    int32_t code;
    if (rest != 1 || !readInt(argv[i], &code)) return usage("--error-text takes a CODE");
    print(ktlErrorText(code), rawOutput);
    return 0;
  }
  if (command == "--tokens") {
    if (rest != 1) return usage("--tokens takes a FILE");
    return printTokens(argv[i]);
  }
  if (command == "--check" || command == "--tree") {
    if (rest != 1) return usage("--check and --tree take a FILE");
    return compileFile(argv[i], command == "--tree" ? FileMode::Tree : FileMode::Check);
  }
  int32_t numbers[3] = {0, -1, 0};
  int op = 0;
  if (command == "--text") {
    if (rest < 2 || rest > 5) return usage("--text takes TYPE VALUE [WIDTH [PREC [FLAGS]]]");
    for (int k = 0; k < 3 && i + 2 + k < argc; ++k)
      if (!readInt(argv[i + 2 + k], &numbers[k])) return usage("WIDTH, PREC and FLAGS are numbers");
  } else if (command == "--cast") {
    if (rest != 3) return usage("--cast takes TYPE VALUE TOTYPE");
    if (typeByTableName(argv[i + 2]) < 0) return usage("unknown type");
  } else if (command == "--op") {
    if (rest != 3 && rest != 5) return usage("--op takes OP TYPE VALUE [TYPE VALUE]");
    op = operatorCode(argv[i]);
    if (op == 0 || (rest == 3 && op != kOpNot && op != kOpSub) || (rest == 5 && op == kOpNot))
      return usage(rest == 3 ? "a unary OP is - or NOT" : "NOT takes one operand");
    ++i;
  } else if (rest == 0 && command.rfind("--", 0) != 0) {
    if (!pcodeGiven && command.size() > 4 && command.compare(command.size() - 4, 4, ".ktm") == 0)
      hostOptions.pcodeMode = 1004;
    debugging.path = command;
    return useHost ? runHostFile(command.c_str()) : runFile(command.c_str());
  } else {
    return usage(nullptr);
  }

  ScriptThreadState* st = newState(nullptr);
  if (!st) return usage("the host refused the state");
  int status = 0;
  if (!ktlRunBegin()) {
    status = usage("the run does not begin");
  } else {
    ScriptValue* cells = st->stackTop;
    const int operands = command == "--op" ? (rest - 1) / 2 : 1;
    bool ok = true;
    for (int k = 0; k < operands && ok; ++k) {
      ktlValInit(&cells[k]);
      ok = readCell(&cells[k], argv[i + 2 * k], argv[i + 2 * k + 1], &status);
      st->stackTop = cells + k + 1;
    }
    if (ok) {
      const int32_t trap = ktlGuarded([&] {
        if (command == "--text") {
          ScriptTextFormat format{0, 0, numbers[0], numbers[1], numbers[2], 0};
          ktlValToText(cells, &format);
          print(ktlWorkBuf() ? ktlWorkBuf() : "", rawOutput);
        } else if (command == "--cast") {
          if (ktlValCastIn(cells, typeByTableName(argv[i + 2]), st)) {
            printTyped(cells);
          } else {
            print("no rule", rawOutput);
            status = 1;
          }
        } else {
          const bool done = operands == 1 ? ktlStackUnaryOp(op, st) : ktlStackBinaryOp(op, st);
          if (done) printTyped(cells);
        }
      });
      if (trap != 0) status = 2;
    }
    ktlRunEnd();
  }
  dropState(st);
  return status;
}

}  // namespace

// The runtime starts first; its catch handlers are the last resort.
int main(int argc, char** argv) { return conMainRun(argc, argv, runnerMain, 0); }

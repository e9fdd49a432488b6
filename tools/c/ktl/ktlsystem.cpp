// The internal module "system" and its output built-ins.
#include "ktl/ktlsystem.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "ktl/ktlarray.h"
#include "ktl/ktlbicall.h"
#include "ktl/ktlbicp.h"
#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcall.h"
#include "ktl/ktleval.h"
#include "ktl/ktlgc.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinwords.h"
#include "ktl/ktlload.h"
#include "ktl/ktllisting.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsysfiles.h"
#include "ktl/ktlsysservice.h"
#include "ktl/ktltimer.h"
#include "ktl/ktlvalue.h"
#include "ktl/ktlweakref.h"

namespace {

// An INTEGER argument's value for a deferred width or precision, else
// the default; the argument is consumed either way.
int32_t takeInt(int32_t* next, int32_t fallback) {
  ScriptValue* cell = nullptr;
  ktlGetParm((*next)++, &cell);
  return cell && cell->type == kValInteger ? cell->i : fallback;
}

// Formats every argument of the current call, handing each text to sink.
template <class Sink>
void formatArgs(Sink sink) {
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlParmCount();
  for (int32_t i = 0; i < count;) {
    // Must be read before the index moves on, since it describes the same argument as the cell
    // below. When it is null, the default format stays in force.
    const ScriptArg* a = ktlWrittenArg(i);
    ScriptValue* cell = nullptr;
    ktlGetParm(i++, &cell);
    ScriptTextFormat format{0, 0, 0, 4, 0, 0};
    if (a) {
      format.width = a->width;
      format.precision = a->precision;
      // kArgFlagsFromNext only tells this loop to fetch another argument, so it is removed before
      // the flags reach the formatter.
      format.flags = int32_t(a->flags & ~kArgFlagsFromNext);
      // Deferred settings consume the following arguments in a fixed order: width, precision,
      // flags. If argument 0 defers all three, they come from arguments 1, 2 and 3, and the next
      // value to print is argument 4. Changing the order of these steps would assign the wrong
      // argument to each setting.
      if (format.width == kArgFromNext) format.width = takeInt(&i, 0);
      if (format.precision == kArgFromNext) format.precision = takeInt(&i, 4);
      if (a->flags & kArgFlagsFromNext) {
        ScriptValue* flagsText = nullptr;
        ktlGetParm(i++, &flagsText);
        if (flagsText && flagsText->type == kValString && flagsText->s)
          format.flags = ktlFmtFlags(format.flags, flagsText->s);
      }
    }
    // The text form goes to the work buffer; a copy keeps the argument.
    ScriptValue value;
    ktlValInit(&value);
    ktlValCopy(cell, &value);
    ktlValToText(&value, &format);
    ktlValClear(&value);
    // The sink receives a pointer into the thread's shared work buffer, which the next argument
    // overwrites. It must use or copy the text before returning, as FormatBuffer::append does.
    sink(st->workBuf ? st->workBuf : "");
  }
}

void printOut(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  // The output routine is looked up for each piece, so a change of output made between two pieces
  // applies from the next one. With no output set the text is dropped.
  if (st && st->output) st->output(text);
}

void biPrint() { formatArgs(printOut); }

void biPrintLn() {
  // Each argument reaches the output as a separate call and the line end follows as one more, so
  // PrintLn with three arguments calls an output handler four times.
  formatArgs(printOut);
  printOut("\r\n");
  // Counts PrintLn calls, not line breaks: breaks inside an argument add nothing, and Print does
  // not touch the counter. CurrentLine reads and sets the same field.
  if (ScriptThreadState* st = ktlThreadState()) ++st->printedLines;
}

// The formatting buffer of String and the messages: no text before the
// first piece; a piece that does not fit (the first one always) grows it
// to at least its length + the piece + 50 bytes, doubling past that so
// that many pieces cost linear time.  When the allocation fails the piece
// is cut to what still fits, and without a buffer nothing is kept.  An
// error raised while formatting frees the text with the buffer.
class FormatBuffer {
 public:
  FormatBuffer() = default;
  // The object owns text_ and frees it in the destructor, so a copy would free the same block
  // twice.
  FormatBuffer(const FormatBuffer&) = delete;
  FormatBuffer& operator=(const FormatBuffer&) = delete;
  ~FormatBuffer() { ktlFree(text_); }

  void append(const char* piece) {
    size_t n = std::strlen(piece);
    // The comparison is >= because one byte must remain for the terminator. With capacity 55 and
    // length 5, a piece of 49 bytes fits exactly, while one of 50 forces a larger buffer.
    if (!text_ || length_ + n >= capacity_) {
      // A first piece of 5 bytes asks for max(0 + 5 + 50, 0) = 55. If 50 more bytes follow, the
      // request is max(5 + 50 + 50, 110) = 110, so the doubling wins.
      const size_t want = std::max(length_ + n + kSlack, capacity_ * 2);
      auto* fresh = static_cast<char*>(ktlAlloc(want));
      if (fresh) {
        // The extra byte carries the terminator along, and the old block is released only after
        // its text has been copied.
        if (text_) std::memcpy(fresh, text_, length_ + 1);
        ktlFree(text_);
        text_ = fresh;
        capacity_ = want;
      } else if (!text_) {
        return;
      } else {
        // The old buffer stays in use and the piece is shortened to the free space less the
        // terminator: capacity 55 and length 5 leave 49 bytes. The subtraction cannot wrap,
        // because length_ stays below capacity_ once a buffer exists.
        n = capacity_ - length_ - 1;
      }
    }
    std::memcpy(text_ + length_, piece, n);
    length_ += n;
    text_[length_] = '\0';
  }
  // Null while no piece was kept.
  const char* text() const { return text_; }
  // Not the same as a null text(): an empty first piece still allocates, so text() is then ""
  // while empty() is true. Callers that must not send blank text test both.
  bool empty() const { return length_ == 0; }

 private:
  static constexpr size_t kSlack = 50;
  char* text_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// The concatenated text of the arguments; false when no buffer came to
// exist (no arguments, or the first allocation failed).
bool formatted(FormatBuffer* out) {
  formatArgs([out](const char* text) { out->append(text); });
  return out->text() != nullptr;
}

void biString() {
  FormatBuffer text;
  // "Error" appears only when no buffer exists, so String() without arguments returns it, while a
  // single argument with empty text returns an empty string.
  ktlSetRetVal(kValString, formatted(&text) ? text.text() : "Error");
}

template <int Code>
void biSend() {
  FormatBuffer text;
  if (formatted(&text) && !text.empty()) ktlHostMsg(Code, const_cast<char*>(text.text()));
}

void biCurrentLine() {
  ScriptThreadState* st = ktlThreadState();
  // Saved before the assignment, so a call that sets the counter returns the old value. Without an
  // INTEGER argument the call only reads it, and without a thread state it returns 0.
  const int32_t before = st ? st->printedLines : 0;
  ScriptValue* cell = nullptr;
  if (ktlGetParm(0, &cell) && cell->type == kValInteger && st) st->printedLines = cell->i;
  ktlSetRetVal(kValInteger, &before);
}

void biSetColumn() {
  ScriptValue* cell = nullptr;
  // A missing argument or one of another type leaves the column as it was, with no error.
  if (ktlGetParm(0, &cell) && cell->type == kValInteger) ktlSetColumn(cell->i);
}

void biFlushColumn() { ktlFlushColumns(); }
void biClearColumn() { ktlClearColumns(); }

// Only an attached debugger hears Trace.
void biTrace() {
  ScriptThreadState* st = ktlThreadState();
  // Tested before formatting, so without a debugger no text is built for the message.
  if (!st || !st->debuggerActive) return;
  FormatBuffer text;
  if (formatted(&text) && !text.empty())
    ktlHostMsg(kMsgDebuggerQuery, const_cast<char*>(text.text()));
}

void biToKTTrace() {
  ScriptThreadState* st = ktlThreadState();
  // Needs both an open trace and bit 1 of its options; otherwise the arguments are not formatted.
  if (!st || !st->trace || !(st->traceOptions & 1)) return;
  FormatBuffer text;
  // Unlike Trace, empty text is still written here; only the absence of a buffer stops the call.
  if (!formatted(&text)) return;
  int32_t line = -1;
  const char* file = ktlCurSourceFile(st, &line);
  ktlTraceWrite(st, file, line, "MAC", "TRACE", 1, text.text());
}

// The print output of SetOutHandler: the procedure gets the text.  What
// the procedure prints itself goes to the output it replaced.
void handlerOutput(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  // While the handler runs, its own Print calls arrive here again. Sending them to the replaced
  // output keeps the handler from calling itself without end. The same path serves when no handler
  // is set.
  if (st->inOutputHandler || !st->outputHandler) {
    if (st->previousOutput) st->previousOutput(text);
    return;
  }
  // The flag must cover the whole call, because the test above relies on it to recognise output
  // produced by the handler itself.
  st->inOutputHandler = 1;
  ktlCallProcV(static_cast<ScriptSymbol*>(st->outputHandler), kValString, text, kCallArgsEnd);
  st->inOutputHandler = 0;
}

void biSetOutHandler() {
  ScriptThreadState* st = ktlThreadState();
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  uint8_t done = 0;
  ScriptSymbol* proc = nullptr;
  // The handler may be given by name or as a procedure reference. A null string, an unknown name
  // or another type leaves proc null.
  if (cell->type == kValString && cell->s)
    proc = ktlFindProc(cell->s);
  else if (cell->type == kValProcRef)
    proc = static_cast<ScriptSymbol*>(cell->p);
  // The symbol must be an ordinary procedure; any other kind of symbol changes nothing and the
  // result is FALSE.
  if (st && proc && proc->kind == kSymProcedure) {
    // Replacing one handler by another must not save handlerOutput as the previous output, or text
    // passed on to the previous output would come straight back to this routine.
    if (st->output != handlerOutput) st->previousOutput = st->output;
    // Only one earlier handler is remembered. After setting A and then B, the first UNDEFINED call
    // brings back A and the second returns to the original output. After A, B and C, only B can be
    // brought back.
    st->previousHandler = st->outputHandler;
    st->outputHandler = proc;
    st->output = handlerOutput;
    done = 1;
  } else if (st && cell->type == kValUndefined && st->output == handlerOutput) {
    st->outputHandler = st->previousHandler;
    st->previousHandler = nullptr;
    // The saved output returns only when no earlier handler remains; otherwise handlerOutput stays
    // installed and serves the restored handler.
    if (!st->outputHandler) st->output = st->previousOutput;
    done = 1;
  }
  ktlSetRetVal(kValBool, &done);
}

// SetOutput(name, append, @error): the host switches the print output
// (36) and the previous output's name is the result; a refusal stores the
// host's error code in argument 2.  An empty name asks nothing.
void biSetOutput() {
  ScriptThreadState* st = ktlThreadState();
  ScriptValue* name = nullptr;
  ktlGetParm(0, &name);
  const bool isText = name->type == kValString;
  char* previous = ktlWorkBuf();
  // Only a string that is null or empty ends the call here. A name of another type goes on to the
  // host as a null name.
  if (!st || !previous || (isText && (!name->s || !*name->s))) {
    ktlSetRetVal(kValString, "");
    return;
  }
  ScriptValue* append = nullptr;
  ktlGetParm(1, &append);
  // The work buffer may still hold text from earlier formatting. Clearing it makes the result
  // empty if the host accepts the switch but writes no previous name.
  previous[0] = '\0';
  // The host gets the work buffer together with its capacity as the place for the previous name.
  // The append flag is set only by a BOOL argument that is true, so an INTEGER 1 does not count.
  KtlOutputSwitch rec{isText ? name->s : nullptr,
                      previous,
                      st->workBufCapacity,
                      nullptr,
                      uint8_t(append->type == kValBool && append->bytes[0]),
                      0};
  if (ktlHostMsg(kMsgSetOutput, &rec)) {
    // The name is taken out of the shared work buffer first, so the result does not depend on that
    // buffer while it is being set.
    const std::string before = previous;
    ktlSetRetVal(kValString, before.c_str());
    return;
  }
  // Index 2 is the third argument. It is written only on refusal, so after a success the script's
  // variable keeps its earlier value and cannot serve as a success flag.
  ktlSetParmVal(2, kValInteger, &rec.error);
  ktlSetRetVal(kValString, "");
}

void intConst(const char* name, int32_t v) {
  ScriptValue cell;
  ktlValInit(&cell);
  ktlValSet(&cell, kValInteger, &v);
  ktlAddConst(kValInteger, name, &cell);
}

void boolConst(const char* name, uint8_t v) {
  ScriptValue cell;
  ktlValInit(&cell);
  ktlValSet(&cell, kValBool, &v);
  ktlAddConst(kValBool, name, &cell);
}

// A name of the library: its result type, its routine (none yet: not
// registered) and whether only a state that is not standalone has it.
constexpr bool kHostOnly = true;
// Rows omit hostOnly to get false, so a routine that needs a host has to be marked explicitly in
// the table.
struct SystemName {
  int result;
  const char* name;
  KtlNativeProc routine;
  bool hostOnly = false;
};

// A native procedure's declared parameter: a call that leaves it out
// passes it UNDEFINED.
void declareParam(ScriptSymbol* proc, const char* name) {
  // The variable goes into the scope that is current, so the procedure's scope is pushed first and
  // popped straight after. Without the push the parameter would be declared outside the procedure.
  ktlPushScope(proc, 0);
  ktlNewVar(0, name, kWhereParams, nullptr, false, false, false, name);
  ktlPopScope();
  // The count is set by hand and has to match the number of variables declared above.
  ktlScopePart(proc)->paramCount = 1;
}

}  // namespace

void ktlSystemRegister() {
  ScriptThreadState* st = ktlThreadState();
  // The library in its order, each name with the result type a script
  // sees; a name registers once its routine is given here.
  static const SystemName kNames[] = {
      {kValUndefined, "Print", biPrint},
      {kValUndefined, "PrintLn", biPrintLn},
      {kValUndefined, "DateSplit", ktlBiDateSplit},
      {kValUndefined, "TimeSplit", ktlBiTimeSplit},
      {kValUndefined, "RunError", ktlBiRunError},
      {kValUndefined, "ExecMacro2", ktlBiExecMacro2},
      {kValUndefined, "SetDelim", ktlBiSetDelim},
      {kValUndefined, "Message", biSend<kMsgMessage>},
      {kValUndefined, "Message2", biSend<kMsgMessage2>},
      {kValUndefined, "Exit", ktlBiExit},
      {kValUndefined, "SetExitFlag", ktlBiSetExitFlag},
      {kValUndefined, "StrSet", ktlBiStrSet},
      {kValUndefined, "InitProgress", ktlBiInitProgress},
      {kValUndefined, "UseProgress", ktlBiUseProgress},
      {kValUndefined, "RemProgress", ktlBiRemProgress},
      {kValUndefined, "MsgBox", biSend<kMsgMsgBox>},
      {kValUndefined, "SetColumn", biSetColumn},
      {kValUndefined, "FlushColumn", biFlushColumn},
      {kValUndefined, "ClearColumn", biClearColumn},
      {kValUndefined, "Exp", ktlBiExp},
      {kValUndefined, "Log", ktlBiLog},
      {kValUndefined, "Log10", ktlBiLog10},
      {kValUndefined, "Sqrt", ktlBiSqrt},
      {kValUndefined, "Pow", ktlBiPow},
      {kValUndefined, "floor", ktlBiFloor},
      {kValUndefined, "Abs", ktlBiAbs},
      {kValUndefined, "Min", ktlBiMin},
      {kValUndefined, "Max", ktlBiMax},
      {kValUndefined, "Mod", ktlBiMod},
      {kValUndefined, "GenSetProp", ktlBiGenSetProp},
      {kValUndefined, "GenGetProp", ktlBiGenGetProp},
      {kValUndefined, "GenRun", ktlBiGenRun},
      {kValUndefined, "System", ktlBiSystem},
      {kValUndefined, "KtlWait", ktlBiKtlWait},
      {kValUndefined, "GenEnum", ktlBiGenEnum},
      {kValUndefined, "PrintProps", ktlBiPrintProps},
      {kValUndefined, "PrintLocs", ktlBiPrintLocs},
      {kValUndefined, "PrintGlobs", ktlBiPrintGlobs},
      {kValUndefined, "PrintStack", ktlBiPrintStack},
      {kValUndefined, "ExecExp", ktlBiExecExp},
      {kValUndefined, "Round", ktlBiRound},
      {kValUndefined, "DtTmSplit", ktlBiDtTmSplit},
      {kValUndefined, "DebugBreak", ktlBiDebugBreak},
      {kValUndefined, "Trace", biTrace},
      {kValUndefined, "ErrPrint", biSend<kMsgErrPrint>},
      {kValUndefined, "PrintFiles", ktlBiPrintFiles},
      {kValUndefined, "SetPRNinfo", ktlBiSetPRNinfo},
      {kValUndefined, "CallR2M", ktlBiCallR2M},
      {kValUndefined, "BegAction", ktlBiBegAction},
      {kValUndefined, "EndAction", ktlBiEndAction},
      {kValUndefined, "ChangeAction", ktlBiChangeAction},
      {kValUndefined, "PrintRefs", ktlBiPrintRefs},
      {kValUndefined, "ZeroValue", ktlBiZeroValue},
      {kValUndefined, "KtlOpenConsole", ktlBiKtlOpenConsole},
      {kValUndefined, "KtlCloseConsole", ktlBiKtlCloseConsole},
      {kValUndefined, "ToKTTrace", biToKTTrace},
      {kValUndefined, "GetSystemInfo", ktlBiGetSystemInfo},
      {kValUndefined, "GetKtlInfo", ktlBiGetKtlInfo},
      {kValInteger, "ValType", ktlBiValType},
      {kValInteger, "StrLen", ktlBiStrLen},
      {kValInteger, "Index", ktlBiIndex},
      {kValInteger, "StrBrk", ktlBiStrBrk},
      {kValInteger, "Int", ktlBiInt},
      {kValInteger, "IsOutParm", ktlBiIsOutParm},
      {kValInteger, "ParmCount", ktlBiParmCount},
      {kValInteger, "Run", ktlBiRun, kHostOnly},
      {kValInteger, "ASize", ktlBiASize},
      {kValInteger, "StrSplit", ktlBiStrSplit},
      {kValInteger, "MemSize", ktlBiMemSize},
      {kValInteger, "Menu", ktlBiMenu},
      {kValInteger, "CurrentLine", biCurrentLine},
      {kValInteger, "UserNumber", ktlBiUserNumber},
      {kValInteger, "CodeFor", ktlBiCodeFor},
      {kValInteger, "SetDefPrec", ktlBiSetDefPrec},
      {kValInteger, "SetDefMoneyPrec", ktlBiSetDefMoneyPrec},
      {kValInteger, "Random", ktlBiRandom},
      {kValInteger, "GenPropID", ktlBiGenPropID},
      {kValInteger, "GenNumProps", ktlBiGenNumProps},
      {kValInteger, "TestEvent", ktlBiTestEvent},
      {kValInteger, "AddEvent", ktlBiAddEvent},
      {kValInteger, "SetBuffSize", ktlBiSetBuffSize},
      {kValInteger, "GetBuffSize", ktlBiGetBuffSize},
      {kValInteger, "ErrBox", ktlBiErrBox},
      {kValInteger, "GetLangId", ktlBiGetLangId},
      {kValInteger, "GCollect", ktlBiGCollect},
      {kValInteger, "GetUIMode", ktlBiGetUIMode},
      {kValInteger, "CheckBits", ktlBiAndBits},
      {kValInteger, "TestBits", ktlBiTestBits},
      {kValInteger, "ShiftBits", ktlBiShiftBits},
      {kValInteger, "AndBits", ktlBiAndBits},
      {kValInteger, "OrBits", ktlBiOrBits},
      {kValInteger, "NotBits", ktlBiNotBits},
      {kValInteger, "XorBits", ktlBiXorBits},
      {kValInteger, "ClassKind", ktlBiClassKind},
      {kValInteger, "SendNotify", ktlBiSendNotify},
      {kValMoney, "Money", ktlBiMoney},
      {kValMoney, "MoneyL", ktlBiMoneyL},
      {kValDouble, "Double", ktlBiDouble},
      {kValDouble, "DoubleL", ktlBiDoubleL},
      {kValString, "SubStr", ktlBiSubStr},
      {kValString, "Trim", ktlBiTrim},
      {kValString, "StrUpr", ktlBiStrUpr},
      {kValString, "StrLwr", ktlBiStrLwr},
      {kValString, "MkStr", ktlBiMkStr},
      {kValString, "String", biString},
      {kValString, "GetEnv", ktlBiGetEnv},
      {kValString, "MonName", ktlBiMonName},
      {kValString, "Version", ktlBiVersion},
      {kValString, "SetOutput", biSetOutput},
      {kValString, "StrFor", ktlBiStrFor},
      {kValString, "CmdArgs", ktlBiCmdArgs},
      {kValString, "StrSubst", ktlBiStrSubst},
      {kValString, "ModuleFileName", ktlBiModuleFileName},
      {kValString, "ModuleName", ktlBiModuleName},
      {kValString, "SplitFile", ktlBiSplitFile},
      {kValString, "MergeFile", ktlBiMergeFile},
      {kValString, "FindPath", ktlBiFindPath},
      {kValString, "GetSysDir", ktlBiGetSysDir},
      {kValString, "GetPRNinfo", ktlBiGetPRNinfo},
      {kValString, "GetUserName", ktlBiGetUserName},
      {kValString, "GenClassName", ktlBiGenClassName},
      {kValString, "SysGetProperty", ktlBiSysGetProperty},
      {kValString, "ansi_to_oem", ktlBiAnsiToOem},
      {kValString, "oem_to_ansi", ktlBiOemToAnsi},
      {kValString, "ansi_to_utf8", ktlBiAnsiToUtf8},
      {kValString, "oem_to_utf8", ktlBiOemToUtf8},
      {kValString, "utf8_to_oem", ktlBiUtf8ToOem},
      {kValString, "utf8_to_ansi", ktlBiUtf8ToAnsi},
      {kValString, "ToOEM", ktlBiAnsiToOem},
      {kValString, "ToANSI", ktlBiOemToAnsi},
      {kValBool, "StrIsNumber", ktlBiStrIsNumber},
      {kValBool, "GetParm", ktlBiGetParm},
      {kValBool, "SetParm", ktlBiSetParm},
      {kValBool, "Getint", ktlBiGetint},
      {kValBool, "GetBigInt", ktlBiGetBigInt},
      {kValBool, "GetDouble", ktlBiGetDouble},
      {kValBool, "GetMoney", ktlBiGetMoney},
      {kValBool, "GetString", ktlBiGetString},
      {kValBool, "GetStringR", ktlBiGetStringR},
      {kValBool, "GetDate", ktlBiGetDate},
      {kValBool, "GetTime", ktlBiGetTime},
      {kValBool, "GetTrue", ktlBiGetTrue},
      {kValBool, "GetNumeric", ktlBiGetNumeric},
      {kValBool, "ExecMacro", ktlBiExecMacro},
      {kValBool, "ReplaceMacro", ktlBiReplaceMacro},
      {kValBool, "ExecMacroFile", ktlBiExecMacroFile},
      {kValBool, "ExistFile", ktlBiExistFile, kHostOnly},
      {kValBool, "DelFile", ktlBiDelFile, kHostOnly},
      {kValBool, "GenAttach", ktlBiGenAttach},
      {kValBool, "IsStandAlone", ktlBiIsStandAlone},
      {kValBool, "SetOutHandler", biSetOutHandler},
      {kValBool, "IsGUI", ktlBiIsGUI},
      {kValBool, "IsEqClass", ktlBiIsEqClass},
      {kValBool, "PrintModule", ktlBiPrintModule},
      {kValBool, "GetIniFileValue", ktlBiGetIniFileValue},
      {kValBool, "ExecMacroModule", ktlBiExecMacroModule},
      {kValBool, "SetAutoMoneyFloor", ktlBiSetAutoMoneyFloor},
      {kValBool, "UnderRCWHost", ktlBiUnderRCWHost},
      {kValBool, "GetLocaleInfo", ktlBiGetLocaleInfo},
      {kValBool, "InstLoadModule", ktlBiInstLoadModule},
      {kValBool, "PrintSymModule", ktlBiPrintSymModule},
      {kValBool, "SysPutProperty", ktlBiSysPutProperty},
      {kValBool, "GetCallStack", ktlBiGetCallStack},
      {kValDate, "Date", ktlBiDate},
      {kValDate, "DateShift", ktlBiDateShift},
      {kValTime, "Time", ktlBiTime},
      {kValDateTime, "DtTm", ktlBiDtTm},
      {kValObject, "GenObject", ktlBiGenObject},
      {kValObject, "TArray", ktlArrayBuiltin},
      {kValObject, "StrSplit2", ktlBiStrSplit2},
      {kValObject, "WeakRef", ktlBiWeakRef},
      {kValObject, "IsWeakRef", ktlBiIsWeakRef},
      {kValObject, "StrongRef", ktlBiStrongRef},
      {kValMethodRef, "R2M", ktlBiR2M},
      {kValSpecVal, "OptVal", ktlBiOptVal},
      {kValSpecVal, "NullVal", ktlBiNullVal},
      {kValSpecVal, "NullObj", ktlBiNullObj},
      {kValBigInt, "BigInt", ktlBiBigInt},
      {kValDecimal, "Decimal", ktlBiDecimal},
      {kValNumeric, "Numeric", ktlBiNumeric},
  };
  // Names are registered in table order. Two names may share one routine, as CheckBits and AndBits
  // do, and each still gets its own procedure symbol.
  for (const SystemName& n : kNames) {
    // In a standalone state this leaves out Run, ExistFile and DelFile, so scripts there do not
    // get these names from the table. Without a thread state nothing is filtered by host.
    if (!n.routine || (n.hostOnly && st && st->standalone)) continue;
    ScriptSymbol* proc = ktlAddProc(n.result, n.name, n.routine, 0);
    // Matched by routine, not by name, so another row using biPrint would get the parameter too.
    // PrintLn declares none: called without arguments it formats nothing and prints just the line
    // end.
    if (n.routine == biPrint) declareParam(proc, "PAR1");
  }
  ktlInWordsRegister();

  boolConst("true", 1);
  boolConst("false", 0);
  // "null" is a constant of the UNDEFINED type with no value cell, so it is added directly and not
  // through the helpers above.
  ktlAddConst(kValUndefined, "null", nullptr);
  // The values are neither consecutive nor sorted, so a new entry needs its number chosen
  // explicitly. The decimal and money names are kept out of this list because their numbers depend
  // on the thread state and are worked out below.
  static const struct {
    const char* name;
    int32_t value;
  } kTypes[] = {{"V_UNDEF", 0},   {"V_INTEGER", 1},  {"V_BIGINT", 29},  {"V_DOUBLE", 3},
                {"V_DOUBLEL", 5}, {"V_STRING", 6},   {"V_BOOL", 7},     {"V_DATE", 9},
                {"V_TIME", 10},   {"V_GENOBJ", 19},  {"V_FILE", 11},    {"V_STRUC", 13},
                {"V_ARRAY", 15},  {"V_TXTFILE", 17}, {"V_DBFFILE", 21}, {"V_PROC", 20},
                {"V_DTTM", 23},   {"V_MEMADDR", 24}, {"V_R2M", 25},     {"V_NUMERIC", 28}};
  for (const auto& t : kTypes) intConst(t.name, t.value);
  // In money mode 2 the three names below all become 28, the same number as V_NUMERIC; otherwise
  // V_DECIMAL is 27 and both money names are 2. The mode is read at registration, so it has to be
  // set before the module is created for the constants to follow it.
  const bool numericMoney = st && st->moneyMode == 2;
  intConst("V_DECIMAL", numericMoney ? 28 : 27);
  intConst("V_MONEY", numericMoney ? 28 : 2);
  intConst("V_MONEYL", numericMoney ? 28 : 2);
  // The LOCALE_ numbers equal the Windows locale constants of the same names, for example
  // LOCALE_SDECIMAL is 0x0E = 14 and LOCALE_STIMEFORMAT is 0x1003 = 4099. They must not be
  // renumbered to close gaps.
  static const struct {
    const char* name;
    int32_t value;
  } kOthers[] = {{"LOCALE_SDECIMAL", 14},      {"LOCALE_SMONDECIMALSEP", 22},
                 {"LOCALE_SDATE", 29},         {"LOCALE_STIME", 30},
                 {"LOCALE_SLONGDATE", 32},     {"LOCALE_SSHORTDATE", 31},
                 {"LOCALE_STIMEFORMAT", 4099}, {"LOCALE_SENGLANGUAGE", 4097},
                 {"KTL_SI_MAC", 10},           {"KTL_SI_IP4", 11},
                 {"KTL_SI_COMPNAME", 12},      {"KTL_SI_COMPNAME2", 14},
                 {"KTL_SI_USERNAME", 13},      {"KTL_SI_PID", 15},
                 {"KTL_SI_TID", 16},           {"KTL_RI_ROL_SIZE", 1},
                 {"KTL_RI_AOL_SIZE", 2},       {"KTL_RI_UOL_SIZE", 3},
                 {"KTL_RI_ADD_SIZE", 4},       {"KTL_RI_AR_SIZE", 5},
                 {"KTL_RI_UCL_SIZE", 6},       {"KTL_RI_IOL_SIZE", 7},
                 {"KTL_RI_WRL_SIZE", 8},       {"KTL_RI_BOL_SIZE", 9},
                 {"KTL_RI_CAPACITY", 10}};
  for (const auto& c : kOthers) intConst(c.name, c.value);
  // The message names no module; the table goes to the one that is current, so the caller must
  // have made the new module current first. The cast only satisfies the parameter type, as the
  // table itself is constant.
  ktlHostMsg(kMsgRegisterProvider, const_cast<void**>(ktlSystemServices()));
  ktlRegisterArrayClass();
  ktlRegisterTimerClass();
}

// Finds the state's "system" module or creates and fills it, so repeated calls give the same
// module once it has been added. The result is null for a null state or when creation fails.
ScriptModule* ktlSystemModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  // The search and the registration work on the current thread state, so st has to be current
  // throughout, even if the caller runs under another state.
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("system");
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "system");
    // A failed creation leaves m null; registration is skipped, and the caller's state is still
    // restored below.
    if (m) {
      // The module being set up takes the service table (message 83).
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kModuleNative;
      // While the names are registered, the import chain starts at the new module. The exchange
      // hands back the old chain, which has to be put back afterwards or the state would lose its
      // earlier imports.
      ScriptModule* chain = std::exchange(st->importChain, m);
      ktlSystemRegister();
      st->importChain = chain;
      ktlSetCurModule(cur);
      // The module is added only after its names, constants and classes are registered and the
      // previous current module is back in place.
      ktlAddModule(m);
    }
  }
  // Reached whether the module was found, created or could not be created, so the caller's own
  // state is current again on return.
  ktlSwitchState(before);
  return m;
}

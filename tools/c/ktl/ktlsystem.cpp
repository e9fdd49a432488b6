// The internal module "system" and its output built-ins.
#include "ktl/ktlsystem.h"

#include <cstring>
#include <string>

#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcall.h"
#include "ktl/ktleval.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinwords.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsysfiles.h"
#include "ktl/ktlvalue.h"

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
    const ScriptArg* a = ktlWrittenArg(i);
    ScriptValue* cell = nullptr;
    ktlGetParm(i++, &cell);
    ScriptTextFormat format{0, 0, 0, 4, 0, 0};
    if (a) {
      format.width = a->width;
      format.precision = a->precision;
      format.flags = int32_t(a->flags & ~kArgFlagsFromNext);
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
    sink(st->workBuf ? st->workBuf : "");
  }
}

void printOut(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  if (st && st->output) st->output(text);
}

void biPrint() { formatArgs(printOut); }

void biPrintLn() {
  formatArgs(printOut);
  printOut("\r\n");
  if (ScriptThreadState* st = ktlThreadState()) ++st->printedLines;
}

// The concatenated text of the arguments; false when there are none.
bool formatted(std::string* out) {
  if (ktlParmCount() == 0) return false;
  formatArgs([out](const char* text) { out->append(text); });
  return true;
}

void biString() {
  std::string text;
  ktlSetRetVal(kValString, formatted(&text) ? text.c_str() : "Error");
}

template <int Code>
void biSend() {
  std::string text;
  if (formatted(&text) && !text.empty()) ktlHostMsg(Code, const_cast<char*>(text.c_str()));
}

void biCurrentLine() {
  ScriptThreadState* st = ktlThreadState();
  const int32_t before = st ? st->printedLines : 0;
  ScriptValue* cell = nullptr;
  if (ktlGetParm(0, &cell) && cell->type == kValInteger && st) st->printedLines = cell->i;
  ktlSetRetVal(kValInteger, &before);
}

void biSetColumn() {
  ScriptValue* cell = nullptr;
  if (ktlGetParm(0, &cell) && cell->type == kValInteger) ktlSetColumn(cell->i);
}

void biFlushColumn() { ktlFlushColumns(); }
void biClearColumn() { ktlClearColumns(); }

// Only an attached debugger hears Trace.
void biTrace() {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->debuggerActive) return;
  std::string text;
  if (formatted(&text) && !text.empty())
    ktlHostMsg(kMsgDebuggerQuery, const_cast<char*>(text.c_str()));
}

void biToKTTrace() {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->trace || !(st->traceOptions & 1)) return;
  std::string text;
  if (!formatted(&text)) return;
  int32_t line = -1;
  const char* file = ktlCurSourceFile(st, &line);
  ktlTraceWrite(st, file, line, "MAC", "TRACE", 1, text.c_str());
}

// The print output of SetOutHandler: the procedure gets the text.  What
// the procedure prints itself goes to the output it replaced.
void handlerOutput(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  if (st->inOutputHandler || !st->outputHandler) {
    if (st->previousOutput) st->previousOutput(text);
    return;
  }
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
  if (cell->type == kValString && cell->s)
    proc = ktlFindProc(cell->s);
  else if (cell->type == kValProcRef)
    proc = static_cast<ScriptSymbol*>(cell->p);
  if (st && proc && proc->kind == kSymProcedure) {
    if (st->output != handlerOutput) st->previousOutput = st->output;
    st->previousHandler = st->outputHandler;
    st->outputHandler = proc;
    st->output = handlerOutput;
    done = 1;
  } else if (st && cell->type == kValUndefined && st->output == handlerOutput) {
    st->outputHandler = st->previousHandler;
    st->previousHandler = nullptr;
    if (!st->outputHandler) st->output = st->previousOutput;
    done = 1;
  }
  ktlSetRetVal(kValBool, &done);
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

}  // namespace

void ktlSystemRegister() {
  ScriptThreadState* st = ktlThreadState();
  ktlAddProc(kValUndefined, "Print", biPrint, 0);
  ktlAddProc(kValUndefined, "PrintLn", biPrintLn, 0);
  ktlAddProc(kValUndefined, "Message", biSend<kMsgMessage>, 0);
  ktlAddProc(kValUndefined, "Message2", biSend<kMsgMessage2>, 0);
  ktlAddProc(kValUndefined, "MsgBox", biSend<kMsgMsgBox>, 0);
  ktlAddProc(kValUndefined, "ErrPrint", biSend<kMsgErrPrint>, 0);
  ktlAddProc(kValInteger, "CurrentLine", biCurrentLine, 0);
  ktlAddProc(kValString, "String", biString, 0);
  ktlAddProc(kValUndefined, "SetColumn", biSetColumn, 0);
  ktlAddProc(kValUndefined, "FlushColumn", biFlushColumn, 0);
  ktlAddProc(kValUndefined, "ClearColumn", biClearColumn, 0);
  ktlAddProc(kValUndefined, "Trace", biTrace, 0);
  ktlAddProc(kValUndefined, "ToKTTrace", biToKTTrace, 0);
  ktlAddProc(kValBool, "SetOutHandler", biSetOutHandler, 0);
  ktlAddProc(kValUndefined, "DateSplit", ktlBiDateSplit, 0);
  ktlAddProc(kValUndefined, "TimeSplit", ktlBiTimeSplit, 0);
  ktlAddProc(kValUndefined, "SetDelim", ktlBiSetDelim, 0);
  ktlAddProc(kValUndefined, "StrSet", ktlBiStrSet, 0);
  ktlAddProc(kValUndefined, "Exp", ktlBiExp, 0);
  ktlAddProc(kValUndefined, "Log", ktlBiLog, 0);
  ktlAddProc(kValUndefined, "Log10", ktlBiLog10, 0);
  ktlAddProc(kValUndefined, "Sqrt", ktlBiSqrt, 0);
  ktlAddProc(kValUndefined, "Pow", ktlBiPow, 0);
  ktlAddProc(kValUndefined, "floor", ktlBiFloor, 0);
  ktlAddProc(kValUndefined, "Abs", ktlBiAbs, 0);
  ktlAddProc(kValUndefined, "Min", ktlBiMin, 0);
  ktlAddProc(kValUndefined, "Max", ktlBiMax, 0);
  ktlAddProc(kValUndefined, "Mod", ktlBiMod, 0);
  ktlAddProc(kValUndefined, "Round", ktlBiRound, 0);
  ktlAddProc(kValUndefined, "DtTmSplit", ktlBiDtTmSplit, 0);
  ktlAddProc(kValUndefined, "ZeroValue", ktlBiZeroValue, 0);
  ktlAddProc(kValInteger, "ValType", ktlBiValType, 0);
  ktlAddProc(kValInteger, "StrLen", ktlBiStrLen, 0);
  ktlAddProc(kValInteger, "Index", ktlBiIndex, 0);
  ktlAddProc(kValInteger, "StrBrk", ktlBiStrBrk, 0);
  ktlAddProc(kValInteger, "Int", ktlBiInt, 0);
  ktlAddProc(kValInteger, "ASize", ktlBiASize, 0);
  ktlAddProc(kValInteger, "StrSplit", ktlBiStrSplit, 0);
  ktlAddProc(kValInteger, "CodeFor", ktlBiCodeFor, 0);
  ktlAddProc(kValInteger, "SetDefPrec", ktlBiSetDefPrec, 0);
  ktlAddProc(kValInteger, "SetDefMoneyPrec", ktlBiSetDefMoneyPrec, 0);
  ktlAddProc(kValInteger, "Random", ktlBiRandom, 0);
  ktlAddProc(kValInteger, "CheckBits", ktlBiAndBits, 0);
  ktlAddProc(kValInteger, "TestBits", ktlBiTestBits, 0);
  ktlAddProc(kValInteger, "ShiftBits", ktlBiShiftBits, 0);
  ktlAddProc(kValInteger, "AndBits", ktlBiAndBits, 0);
  ktlAddProc(kValInteger, "OrBits", ktlBiOrBits, 0);
  ktlAddProc(kValInteger, "NotBits", ktlBiNotBits, 0);
  ktlAddProc(kValInteger, "XorBits", ktlBiXorBits, 0);
  ktlAddProc(kValMoney, "Money", ktlBiMoney, 0);
  ktlAddProc(kValMoney, "MoneyL", ktlBiMoneyL, 0);
  ktlAddProc(kValDouble, "Double", ktlBiDouble, 0);
  ktlAddProc(kValDouble, "DoubleL", ktlBiDoubleL, 0);
  ktlAddProc(kValString, "SubStr", ktlBiSubStr, 0);
  ktlAddProc(kValString, "Trim", ktlBiTrim, 0);
  ktlAddProc(kValString, "StrUpr", ktlBiStrUpr, 0);
  ktlAddProc(kValString, "StrLwr", ktlBiStrLwr, 0);
  ktlAddProc(kValString, "MkStr", ktlBiMkStr, 0);
  ktlAddProc(kValString, "MonName", ktlBiMonName, 0);
  ktlAddProc(kValString, "StrFor", ktlBiStrFor, 0);
  ktlAddProc(kValString, "StrSubst", ktlBiStrSubst, 0);
  ktlAddProc(kValBool, "StrIsNumber", ktlBiStrIsNumber, 0);
  ktlAddProc(kValBool, "SetAutoMoneyFloor", ktlBiSetAutoMoneyFloor, 0);
  ktlAddProc(kValDate, "Date", ktlBiDate, 0);
  ktlAddProc(kValDate, "DateShift", ktlBiDateShift, 0);
  ktlAddProc(kValTime, "Time", ktlBiTime, 0);
  ktlAddProc(kValDateTime, "DtTm", ktlBiDtTm, 0);
  ktlAddProc(kValObject, "StrSplit2", ktlBiStrSplit2, 0);
  ktlAddProc(kValSpecVal, "OptVal", ktlBiOptVal, 0);
  ktlAddProc(kValSpecVal, "NullVal", ktlBiNullVal, 0);
  ktlAddProc(kValSpecVal, "NullObj", ktlBiNullObj, 0);
  ktlAddProc(kValBigInt, "BigInt", ktlBiBigInt, 0);
  ktlAddProc(kValDecimal, "Decimal", ktlBiDecimal, 0);
  ktlAddProc(kValNumeric, "Numeric", ktlBiNumeric, 0);
  ktlAddProc(kValUndefined, "InitProgress", ktlBiInitProgress, 0);
  ktlAddProc(kValUndefined, "UseProgress", ktlBiUseProgress, 0);
  ktlAddProc(kValUndefined, "RemProgress", ktlBiRemProgress, 0);
  ktlAddProc(kValUndefined, "System", ktlBiSystem, 0);
  ktlAddProc(kValUndefined, "KtlWait", ktlBiKtlWait, 0);
  ktlAddProc(kValUndefined, "SetPRNinfo", ktlBiSetPRNinfo, 0);
  ktlAddProc(kValUndefined, "BegAction", ktlBiBegAction, 0);
  ktlAddProc(kValUndefined, "EndAction", ktlBiEndAction, 0);
  ktlAddProc(kValUndefined, "ChangeAction", ktlBiChangeAction, 0);
  ktlAddProc(kValUndefined, "KtlOpenConsole", ktlBiKtlOpenConsole, 0);
  ktlAddProc(kValUndefined, "KtlCloseConsole", ktlBiKtlCloseConsole, 0);
  ktlAddProc(kValUndefined, "GetSystemInfo", ktlBiGetSystemInfo, 0);
  ktlAddProc(kValInteger, "Run", ktlBiRun, 0);
  ktlAddProc(kValInteger, "MemSize", ktlBiMemSize, 0);
  ktlAddProc(kValInteger, "Menu", ktlBiMenu, 0);
  ktlAddProc(kValInteger, "UserNumber", ktlBiUserNumber, 0);
  ktlAddProc(kValInteger, "TestEvent", ktlBiTestEvent, 0);
  ktlAddProc(kValInteger, "AddEvent", ktlBiAddEvent, 0);
  ktlAddProc(kValInteger, "SetBuffSize", ktlBiSetBuffSize, 0);
  ktlAddProc(kValInteger, "GetBuffSize", ktlBiGetBuffSize, 0);
  ktlAddProc(kValInteger, "ErrBox", ktlBiErrBox, 0);
  ktlAddProc(kValInteger, "GetLangId", ktlBiGetLangId, 0);
  ktlAddProc(kValInteger, "GetUIMode", ktlBiGetUIMode, 0);
  ktlAddProc(kValInteger, "SendNotify", ktlBiSendNotify, 0);
  ktlAddProc(kValString, "GetEnv", ktlBiGetEnv, 0);
  ktlAddProc(kValString, "Version", ktlBiVersion, 0);
  ktlAddProc(kValString, "CmdArgs", ktlBiCmdArgs, 0);
  ktlAddProc(kValString, "SplitFile", ktlBiSplitFile, 0);
  ktlAddProc(kValString, "MergeFile", ktlBiMergeFile, 0);
  ktlAddProc(kValString, "FindPath", ktlBiFindPath, 0);
  ktlAddProc(kValString, "GetSysDir", ktlBiGetSysDir, 0);
  ktlAddProc(kValString, "GetPRNinfo", ktlBiGetPRNinfo, 0);
  ktlAddProc(kValString, "GetUserName", ktlBiGetUserName, 0);
  ktlAddProc(kValString, "SysGetProperty", ktlBiSysGetProperty, 0);
  ktlAddProc(kValBool, "Getint", ktlBiGetint, 0);
  ktlAddProc(kValBool, "GetBigInt", ktlBiGetBigInt, 0);
  ktlAddProc(kValBool, "GetDouble", ktlBiGetDouble, 0);
  ktlAddProc(kValBool, "GetMoney", ktlBiGetMoney, 0);
  ktlAddProc(kValBool, "GetString", ktlBiGetString, 0);
  ktlAddProc(kValBool, "GetStringR", ktlBiGetStringR, 0);
  ktlAddProc(kValBool, "GetDate", ktlBiGetDate, 0);
  ktlAddProc(kValBool, "GetTime", ktlBiGetTime, 0);
  ktlAddProc(kValBool, "GetTrue", ktlBiGetTrue, 0);
  ktlAddProc(kValBool, "GetNumeric", ktlBiGetNumeric, 0);
  ktlAddProc(kValBool, "ExistFile", ktlBiExistFile, 0);
  ktlAddProc(kValBool, "DelFile", ktlBiDelFile, 0);
  ktlAddProc(kValBool, "IsStandAlone", ktlBiIsStandAlone, 0);
  ktlAddProc(kValBool, "IsGUI", ktlBiIsGUI, 0);
  ktlAddProc(kValBool, "GetIniFileValue", ktlBiGetIniFileValue, 0);
  ktlAddProc(kValBool, "UnderRCWHost", ktlBiUnderRCWHost, 0);
  ktlAddProc(kValBool, "GetLocaleInfo", ktlBiGetLocaleInfo, 0);
  ktlAddProc(kValBool, "SysPutProperty", ktlBiSysPutProperty, 0);
  ktlInWordsRegister();

  boolConst("true", 1);
  boolConst("false", 0);
  ktlAddConst(kValUndefined, "null", nullptr);
  static const struct {
    const char* name;
    int32_t value;
  } kTypes[] = {{"V_UNDEF", 0},   {"V_INTEGER", 1},  {"V_BIGINT", 29},  {"V_DOUBLE", 3},
                {"V_DOUBLEL", 5}, {"V_STRING", 6},   {"V_BOOL", 7},     {"V_DATE", 9},
                {"V_TIME", 10},   {"V_GENOBJ", 19},  {"V_FILE", 11},    {"V_STRUC", 13},
                {"V_ARRAY", 15},  {"V_TXTFILE", 17}, {"V_DBFFILE", 21}, {"V_PROC", 20},
                {"V_DTTM", 23},   {"V_MEMADDR", 24}, {"V_R2M", 25},     {"V_NUMERIC", 28}};
  for (const auto& t : kTypes) intConst(t.name, t.value);
  const bool numericMoney = st && st->moneyMode == 2;
  intConst("V_DECIMAL", numericMoney ? 28 : 27);
  intConst("V_MONEY", numericMoney ? 28 : 2);
  intConst("V_MONEYL", numericMoney ? 28 : 2);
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
}

ScriptModule* ktlSystemModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("system");
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "system");
    if (m) {
      ScriptModule* cur = ktlSetCurModule(m);
      ktlSystemRegister();
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  ktlSwitchState(before);
  return m;
}

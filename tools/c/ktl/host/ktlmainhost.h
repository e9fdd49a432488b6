// The console script host: one process-wide TKTLMainHost at the end of the
// handler chain of every interpreter instance the console program makes.
//
// TKTLObjMsgHandler is a handler object over a tagTKTLMsgHandler record:
// its plain handler function stores instance, code and data in the record
// and calls handle; the chain walk (ktlMsgChainSend) passes a zero answer
// on to the next record.  fromRecord finds the object of a record.
//
// TKTLMainHost answers the host messages with console behaviour: status
// texts for compiling (0, 2), running (5) and generating (96), the result
// boxes (1, 6), the saved bottom rows (8 and 105 push, 9 and 106 pop), the
// break check (3, 16: a confirmed break sends 91 and answers 1), value
// input (155, and 10 through a copy of the short record), the settings
// (111, 127, 151, 157, 169), the P-code permission (72: 1000 + mode for
// modes 0, 1, 3 and 4, else 1002), message boxes, progress and wait
// indications, events, the console screen (1001 opens it once, 1002 closes
// it), the host timer (170) and the rest of the console column of the
// message table; every other code answers 0.  With the debugger disabled
// 60 answers 3 and 76 answers 0; a debugger stop answers 3.
//
// The host object is static: its construction sets the console's seams
// (ui/hostseam.h) to the host: appServerMode, hostTermAttached,
// hostPublishScreenApi (hostFillExtSlots), hostSiteWord, hostMacroPath,
// hostFindMacro, hostSetDebugBreakMode and hostPcodeMode, the add-in
// seams addinsLoadFsrv, hostAddinRecord and termDirectCallMode
// (hostaddins.h), and the channel classes of "RCW" (hostchanel.h).
#pragma once

#include <cstdint>
#include <string>

#include "ktl/ktlhostmsg.h"
#include "ui/notify/notify.h"

class TKTLObjMsgHandler;

// The record with the object it belongs to after it.
struct KtlObjHandlerRecord {
  tagTKTLMsgHandler record;
  TKTLObjMsgHandler* owner;
};

class TKTLObjMsgHandler {
 public:
  TKTLObjMsgHandler();
  virtual ~TKTLObjMsgHandler() = default;
  TKTLObjMsgHandler(const TKTLObjMsgHandler&) = delete;
  TKTLObjMsgHandler& operator=(const TKTLObjMsgHandler&) = delete;
  virtual int handle(void* instance, int code, void* data);
  virtual tagTKTLMsgHandler* nextHandler() { return rec_.record.next; }
  tagTKTLMsgHandler* record() { return &rec_.record; }
  static TKTLObjMsgHandler* fromRecord(tagTKTLMsgHandler* record);
  static int entry(tagTKTLMsgHandler* record, void* instance, int code, void* data);

 private:
  KtlObjHandlerRecord rec_;
};

class TKTLHostBase {};

// Data of 127: the seven settings of 111, a word asking for the library
// path (above 0) and the ".lbr" search path.
struct KtlHostSettingsLib {
  const char* settings[kHostSettingCount];
  intptr_t askLibrary;
  const char* libraryPath;
};

// 170 carries the script timers' record (KtlHostTimerMsg, ktl/ktltimer.h):
// a host timer is a registry timer of its period that fires the record's
// routine while the console waits for input.

// Codes the host answers that have no sender's header.
inline constexpr int kMsgStatementCheck = 16;
inline constexpr int kMsgDebuggerStop = 60;
inline constexpr int kMsgHostHandler = 87;
inline constexpr int kMsgHostSettingsLib = 127;
inline constexpr int kMsgSwapDebugBreak = 131;
inline constexpr int kMsgActionWait = 142;

// The P-code modes of the host (answered to 72 as 1000 + mode).
inline constexpr int kHostPcodeDefault = 2;

class TKTLMainHost : public TKTLHostBase, public TKTLObjMsgHandler {
 public:
  TKTLMainHost();
  ~TKTLMainHost() override;
  int handle(void* instance, int code, void* data) override;

  int32_t attachCount = 0;
  int32_t debugBreakMode = 0;
  int32_t debuggerEnabled = 1;
  int32_t debugInHandlers = -1;
  int32_t debuggerAttached = 0;
  int32_t pcodeMode = kHostPcodeDefault;
  uint8_t initialised = 0;
  uint8_t debuggerKind = 1;
  int32_t runViaEditor = 0;
};

TKTLMainHost& mainHost();
tagTKTLMsgHandler* mainHostRecord();

// Accessors: a "swap" answers the value before.  hostSetDebugBreakMode and
// hostPcodeMode are the console's seams (ui/hostseam.h), which lead here.
int hostDebugBreakMode();
int hostSetDebuggerEnabled(int value);
int hostSetDebugInHandlers(int value);
int hostSetPcodeMode(int value);
void hostMarkDebuggerAttached();
int hostSwapDebuggerAttached(int value);
int hostToggleRunViaEditor();
int hostSetRunViaEditor(int value);
int hostRunViaEditor();
using HostHookFn = int (*)(void* data);
int hostAddHook(HostHookFn hook);
int hostRemoveHook(HostHookFn hook);
using HostTraceHookFn = void (*)(int code, void* data, void* runRecord);
HostTraceHookFn hostSetTraceHook(HostTraceHookFn hook);
int32_t hostSwapTraceMode(int32_t mode);
int hostSetKtcomEnabled(int value);
int hostSetBreakReset(int value);
int hostBreakReset();
void hostSetValueModes(int moneyMode, int moneyToDouble);
void hostSetMacroPath(const char* path);
const char* hostGetMacroPath();
// Searches the name along the macro path (".mac" by default): 1 with the
// full name in path (size bytes), else 0.
int hostFindMacroFile(const char* name, const char* ext, char* path, std::size_t size);
const char* hostSwapFileCtx(const char* dir);
const char* hostFileCtx();
void hostSetTextDir(const char* dir);
const char* hostTextDir();
void hostSetDictName(const char* name);
const char* hostDictName();
void hostSetDbfDir(const char* dir);
void hostSetStrucLibName(const char* name);
void hostSetPcodeDir(const char* dir);
const char* hostPcodeDir();
void hostSetLibraryPath(const char* path);
void hostSetSiteWord(intptr_t word);
intptr_t hostGetSiteWord();
std::string hostSwapOutputDir(const std::string& dir);
const std::string& hostOutputDir();
// Points the console's seams at the host (its construction does).
void hostInstallSeams();
int hostServerMode();
// The server-mode marker the console reads through appServerMode.
int hostSetServerMode(int mode);
// The report file's output name: the first character of the file name
// becomes '!' and, with an output directory set, name and extension move
// into it; slashes normalised.
void hostOutputFileName(std::string& name);
// The saved bottom rows: push, pop (an empty stack is left alone), clear.
void hostPushRow();
void hostPopRow();
void hostClearRows();
// Forgets the console openings of 1001.
void hostCloseConsoleCount();
// The extension callback slots the host serves (111-148, 197-199, 217).
void hostFillExtSlots();
// The screen size extensions draw on (slots 111 and 138).
void extScreenSize(int32_t* cols, int32_t* rows);
// Forgets the size slot 111 took from the settings before the console
// started (for a program that starts it again).
void extScreenSizeReset();

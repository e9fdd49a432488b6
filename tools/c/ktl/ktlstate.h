// The interpreter's thread state, its traps and the host link.
//
// Everything an interpreter keeps between calls lives in one heap record,
// ScriptThreadState.  The record current on a thread sits in the runtime's
// thread slot (sysSetThreadState); entries make their state current with
// ktlSwitchState and switch back when they return, so one thread can drive
// several interpreters in turn and several threads their own.
//
// The host is a ScriptHostProc called with a message code, its data and the
// state's host handle; ktlHostMsg answers a few codes itself (77, 83, 84,
// 122).  The first state created installs the runtime's host hook, through
// which the record-access library's messages (70, 112 to 115, 181) reach
// the current state's host.
//
// Traps: runtime errors and exits unwind as an XScriptTrap exception to the
// innermost ScriptTrap, a guard pushed on the state's trap list for the
// life of a protected region.  ktlGuarded runs a body under a trap and
// answers the trap code, so that no exception reaches a native caller: a
// KTException becomes a runtime error, std::bad_alloc host message 15 and
// trap 1.  The library never ends the process.
//
// The run bracket: ktlRunBegin allocates the value stack and the work
// buffer and sets the floating-point environment for a run; ktlRunEnd
// undoes it; ktlRunFinish and ktlExitNow end a run for the host.
#pragma once

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

#include "core/ktexception.h"
#include "ktl/ktlvalue.h"
#include "lists/ringlist.h"
#include "trace/kttrace.h"

struct ScriptThreadState;

using ScriptHostProc = int (*)(int code, void* data, void* hostHandle);

// Trap codes.
inline constexpr int32_t kTrapOutOfMemory = 1;
inline constexpr int32_t kTrapModuleFile = 2;
inline constexpr int32_t kTrapRuntimeError = 4;
inline constexpr int32_t kTrapEnd = 5;
inline constexpr int32_t kTrapExit = 6;
inline constexpr int32_t kTrapDebuggerStop = 8;
inline constexpr int32_t kTrapEnd2 = 9;

// Host messages the state sends or answers.
inline constexpr int kMsgRunFinished = 9;
inline constexpr int kMsgPrintSetup = 8;
inline constexpr int kMsgOutOfMemory = 15;
inline constexpr int kMsgTextFinish = 43;
inline constexpr int kMsgStateDestroyed = 50;
inline constexpr int kMsgStatementEvents = 76;
inline constexpr int kMsgDebuggerQuery = 77;
inline constexpr int kMsgRegisterProvider = 83;
inline constexpr int kMsgFindProvider = 84;
inline constexpr int kMsgMoneyWords = 109;
inline constexpr int kMsgDateWordsAlt = 110;
inline constexpr int kMsgRuntimeWrapper = 122;
inline constexpr int kMsgDateWords = 130;
inline constexpr int kMsgYearPivot = 136;
inline constexpr int kMsgExtraDays = 147;
inline constexpr int kMsgStackCells = 162;
inline constexpr int kMsgFileQuery = 181;
inline constexpr int kMsgRunFinishing = 1002;

// A protected region's guard: pushed on the state's trap list when made,
// popped when it goes (or by pop, once).
struct ScriptTrap {
  ScriptTrap();
  explicit ScriptTrap(ScriptThreadState* state);
  ~ScriptTrap();
  ScriptTrap(const ScriptTrap&) = delete;
  ScriptTrap& operator=(const ScriptTrap&) = delete;
  void pop();

  RingLink link;
  ScriptThreadState* state;
};

// What ktlThrow throws to the innermost trap.
struct XScriptTrap {
  int32_t code;
};

// A module (ktlmodule.h): a kind-3 symbol with its scope part and the
// module's own lists; the state keeps its modules in a list by the
// module's link.
struct ScriptModule;
struct KtlModuleDictionary;
struct KtlStrucLibs;
using KtlProviderNameFn = const char* (*)(const char* name);

// Data of message 181 (does this file exist?), 84 (find a provider) and 8
// (print set-up).
struct KtlFileQuery {
  const char* name;
  int32_t option;
};
struct KtlProviderQuery {
  const char* name;
  void* result;
};
struct KtlPrintSetup {
  FILE* stream;
  void (*output)(const char* text);
  int32_t extraDays;  // the answer to message 147
};
// Data of message 43: the host may rewrite the text and answer nonzero.
struct KtlTextMsg {
  char* buffer;
  int32_t unused;
  int32_t type;
  int32_t width;
  int32_t flags;
  ScriptValue* cell;
};

struct ScriptThreadState {
  void* hostHandle;
  void* compilerSession;
  RingList modules;
  RingList zombieModules;
  RingList cleanups;
  uint8_t initialised;
  uint8_t compiling;
  uint8_t running;
  void (*output)(const char* text);
  int32_t defaultPrecision;
  void* currentStatement;
  ScriptValue spareCell;
  ScriptHostProc hostProc;
  int32_t errorCount;
  RingList errors;
  void* errorCursor;
  int32_t printedLines;
  void (*deferred)();
  ScriptValue* stackBase;
  uint32_t stackCapacity;
  void* currentFrame;
  ScriptValue* stackTop;
  char* workBuf;
  FILE* printStream;
  void* innermostFrame;
  uint8_t runCompleted;
  int32_t exitKind;
  fenv_t savedFpEnv;
  void* dictionary;
  void* dbWords[3];
  RingList traps;
  uint8_t trapsReady;
  uint8_t arenaFlag;
  int32_t arenaBlockSize;
  RingList columns[2];
  void* currentColumn;
  char delimiters[10];
  void* structureLibrary;
  void* dictionarySession;
  uint8_t madeOnDemand;
  ScriptThreadState* owner;
  int32_t lastTrapCode;
  void* outputHandler;  // the procedure SetOutHandler installed
  void (*previousOutput)(const char* text);
  void* previousHandler;  // the procedure before it, if any
  uint8_t inOutputHandler;
  int32_t errorHandlerDepth;
  void* errorObjectData;
  int32_t refCount;
  int32_t lexerWord;
  uint8_t importOption;
  int32_t breakRequest;
  int32_t stepMode;
  void* stepFrame;
  uint8_t debuggerActive;
  RingList watches;
  RingList views;
  uint8_t statementEvents;
  int32_t shutdownWord;
  void* dbBindingWord;
  void* globalNames;
  int32_t workBufCapacity;
  void* pcodeContext;
  uint8_t pcodeWriting;
  char* pcodeNameBuf;
  void* debugger;
  void* stepTargetModule;
  ScriptModule* importChain;
  int32_t silentErrorDepth;
  void* instance;
  uint8_t hiddenDefs;
  void* lookupModule;
  void* objectContext;
  uint8_t transactionFlag;
  uint8_t arenaSaveOpen;
  uint8_t savedArenaFlag;
  int32_t spareWord;
  char* hostSettings[7];
  uint8_t nameCaseOption;
  uint16_t btrvClientSlot;
  uint8_t databaseOption;
  uint8_t bridgeOption;
  RingList spareList;
  void* runtimeWrapper;
  uint16_t lastTextFlags;
  RingList weakRefs;
  TraceObj* trace;
  uint8_t dbSessionOpen;
  uint8_t moneyAutoFloor;
  uint8_t sqlMode;
  uint8_t dropDbSessions;
  int16_t databaseWord;
  uint8_t hostClientId[16];
  int32_t lexerWord2;
  void* debuggerResult;
  uint8_t standalone;
  uint8_t moneyToDouble;
  uint8_t moneyMode;
  Numeric96_t* numericFree;  // the pool: each free block's first word links the next
  ScriptModule* currentModule;
  int32_t moneyPrecision;
  uint8_t statementMessages;
  uint8_t registrationKept;
  uint8_t reportLengthMismatch;
  uint8_t debuggerInHandlers;
  uint16_t objectMark;
  void* moduleLoaderWord;
  void* hostBuffer;
  uint8_t delimiterOptions[2];
  char* silentErrorText;
  int32_t silentErrorCode;
  uint16_t debuggerBreakReason;
  uint8_t noForcedCpConversion;
  uint32_t traceOptions;
  int32_t fileSearchOption;
  // Switches of later parts of the interpreter, without host setters.
  uint8_t minimal;
  uint8_t extensionLibrary;
  uint8_t generationRun;
  uint8_t ansiSource;
  // The module dictionary found when the instance started (ktlddf.h), or null.
  KtlModuleDictionary* moduleDictionary;
  // The structure libraries the thread opened (ktlstruclib.h), or null.
  KtlStrucLibs* strucLibs;
  uint8_t declarationsRequired;
  int32_t printStackNesting;
  // Whether OBJECT cells release their object when cleared (ktlSetObjRelease).
  uint8_t objRelease;
  // Kept by run begin for its end: the answers to messages 136 and 147.
  int32_t yearPivotAnswer;
  int32_t extraDaysAnswer;
  // The compiler session's lexer (ktllex.h), or null.
  void* lexer;
  // The compile context of the module being compiled (ktlmodule.h), or null.
  void* compileScope;
  // The named values of ktlNamedSet (ktlmodule.h), or null.
  void* namedValues;
  // The compiler's arena (ktlservices.h): its first block, or null.
  void* arena;
  // Where the name of the import being loaded stands (ktlload.h).
  int32_t importLine;
  int32_t importColumn;
  // The host took the break-check subscription of message 156.
  uint8_t breakSubscribed;
  // The host runs SQL itself (its answer to message 138).
  uint8_t hostRunsSql;
  // The native classes and instances of the state (ktlextclass.h), and its
  // script class instances (ktlclassinst.h), or null.
  void* extClasses;
  void* classInstances;
  // The import chain and module providers of the load running now
  // (KtlChainRoot, ktlload.h), or null between loads.
  void* chainRoot;
  // The innermost load group (KtlLoadGroup, ktlgroup.h), or null.
  void* loadGroup;
};

inline constexpr uint32_t kDefaultStackCells = 2000;
inline constexpr int32_t kRunWorkBufSize = 2048;

ScriptThreadState* ktlStateCreate(ScriptThreadState* owner);
void ktlStateDestroy(ScriptThreadState* state);
void ktlStateAddRef(ScriptThreadState* state);
void ktlStateRelease(ScriptThreadState* state);
// The handle states made on demand get; set by the process's host.
void ktlSetDefaultHostHandle(void* handle);
bool ktlEnsureState();
void ktlDropEnsuredState();
ScriptThreadState* ktlThreadState();
ScriptThreadState* ktlSwitchState(ScriptThreadState* state);

// Sends a message to the current state's host (0 without state or host).
int ktlHostMsg(int code, void* data);
ScriptHostProc ktlSetHostProc(ScriptThreadState* state, ScriptHostProc proc);

void ktlPushTrap(ScriptTrap* trap);
void ktlPushTrapIn(ScriptTrap* trap, ScriptThreadState* state);
void ktlPopTrap(ScriptTrap* trap);
void ktlPopTrapIn(ScriptTrap* trap, ScriptThreadState* state);
ScriptTrap* ktlTopTrap(int32_t code);
// Records a nonzero code and throws to the innermost trap; returns when
// there is none.
void ktlThrow(int32_t code);
int32_t ktlTrapCode();
void ktlClearTrapCode();
void ktlSetTrapCode(int32_t code);

// What ktlGuarded does with an exception of native code: a KTException
// becomes a runtime error with its text, std::bad_alloc message 15; both
// answer the trap code.
int32_t ktlTrapNativeError(const KTException& e);
int32_t ktlTrapOutOfMemory();

// Runs body under a trap of the current state and answers 0 when it
// returned, else the code it was trapped with.
template <class Body>
int32_t ktlGuarded(Body&& body) {
  ScriptTrap trap;
  try {
    body();
    return 0;
  } catch (const XScriptTrap& t) {
    trap.pop();
    return t.code;
  } catch (const KTException& e) {
    trap.pop();
    return ktlTrapNativeError(e);
  } catch (const std::bad_alloc&) {
    trap.pop();
    return ktlTrapOutOfMemory();
  }
}

char* ktlWorkBuf();
// Replace the work buffer by one of n bytes (keeping the first keep bytes);
// false, the old buffer kept, when the allocation fails.
bool ktlSetWorkBufSize(int32_t n);
bool ktlSetWorkBufSizeKeep(int32_t n, int32_t keep);
ScriptValue* ktlSpareCell();

uint8_t ktlSetHiddenDefs(uint8_t on);
void* ktlSwapLookupModule(void* module);
int32_t ktlSwapPrintedLines(int32_t n);
void ktlSetPcodeWriting(uint8_t on);
void* ktlPcodeTarget();
void* ktlSetDebugger(void* session);
void* ktlGetDebugger();
int ktlKeepArenaFlag(int open);
uint32_t ktlSetTraceFlags(uint32_t flags, ScriptThreadState* state);
int32_t ktlModuleCount(ScriptThreadState* state);
RingList* ktlModuleList(ScriptThreadState* state);

bool ktlRunBegin();
void ktlRunEnd();
void ktlRunFinish(int32_t flag);
void ktlExitNow();

// The host message protocol: the codes the interpreter sends, the records
// that travel with them, the handler chain behind an instance, and the
// attachment of a thread state to its host.
//
// A message is a code, a code-specific record (or a text, or null) and one
// integer answer.  Answer 0 always means "nothing to add, the default
// applies".  Codes whose senders live with their own parts are declared
// there (ktlstate.h, ktlerror.h, ktlcall.h, ktlmodule.h, ktllex.h,
// ktleval.h); this header holds the rest of the protocol.
//
// The handler chain: every host object embeds a tagTKTLMsgHandler as its
// first member.  ktlMsgChainSend walks a chain from its head; the first
// handler answering nonzero ends the walk, and 0 from the whole chain is
// the answer.  ktlMsgHandlerInit sets a record up with lastCode -1.
//
// ktlHostAttach (state) attaches the state to its host: 17 and 24 (either
// refuses: false), 111 (the seven settings copied into the state), 76,
// 157, 138 (answers kept as switches), 151 (money mode, money-to-double),
// 156 with subscribe flag 1 (0: the statement messages go before every
// statement).  ktlHostDetach sends 156 with flag 0 when the host took the
// subscription.  ktlPcodeMode is the host's answer to 72.
#pragma once

#include <cstdint>

struct ScriptThreadState;

// Compilation and module loading.
inline constexpr int kMsgCompileBegin = 0;
inline constexpr int kMsgCompiled = 1;
inline constexpr int kMsgModuleFromFile = 2;
inline constexpr int kMsgChainRoot = 11;
inline constexpr int kMsgLoadRoot = 39;
inline constexpr int kMsgHostRecord = 40;
inline constexpr int kMsgBuiltinModules = 47;
inline constexpr int kMsgModuleSource = 55;
inline constexpr int kMsgGroupModuleDropped = 61;
inline constexpr int kMsgImportedModule = 62;
inline constexpr int kMsgImportBegin = 64;
inline constexpr int kMsgImportEnd = 65;
inline constexpr int kMsgStartupDone = 71;
inline constexpr int kMsgPcodeMode = 72;
inline constexpr int kMsgPcodeNote = 73;
inline constexpr int kMsgImportDropped = 81;
inline constexpr int kMsgPcodeFile = 96;
inline constexpr int kMsgPcodeDone = 97;
inline constexpr int kMsgDictionaryModule = 132;
inline constexpr int kMsgExistMode = 180;

// Running.
inline constexpr int kMsgAttach = 17;
inline constexpr int kMsgAttachCheck = 24;
inline constexpr int kMsgHostSettings = 111;
inline constexpr int kMsgHostRunsSql = 138;
inline constexpr int kMsgDebugInHandlers = 157;
inline constexpr int kMsgValueModes = 151;
inline constexpr int kMsgBreakCheck = 156;
inline constexpr int kMsgStopState = 18;
inline constexpr int kMsgStopStateDone = 25;
inline constexpr int kMsgInstanceRun = 98;
inline constexpr int kMsgInstanceDone = 99;
inline constexpr int kMsgTraceFlags = 183;
inline constexpr int kMsgDecimalOption = 184;
inline constexpr int kMsgBreakConfirmed = 91;
inline constexpr int kMsgUnhandledExit = 21;
inline constexpr int kMsgMemoryUse = 23;
inline constexpr int kMsgRunOptions = 116;

// Output, user interface and errors.
inline constexpr int kMsgMessage = 26;
inline constexpr int kMsgMessage2 = 185;
inline constexpr int kMsgMsgBox = 44;
inline constexpr int kMsgPrint = 82;
inline constexpr int kMsgErrPrint = 101;
inline constexpr int kMsgInput = 155;
inline constexpr int kMsgInputShort = 10;
inline constexpr int kMsgUserNumber = 37;
inline constexpr int kMsgSetting = 169;
inline constexpr int kMsgSetOutput = 36;

// Data of 36 (switch the print output): the new file's name (null: back
// to the run's own output), a buffer of previousSize bytes for the name
// of the output before, the new file (the host's), the append flag, and
// the error code the host reports when it refuses.
struct KtlOutputSwitch {
  const char* name;
  char* previous;
  int32_t previousSize;
  void* file;
  uint8_t append;
  int32_t error;
};

inline constexpr int kPcodeModeBase = 1000;

struct tagTKTLMsgHandler;
using KtlMsgHandlerFn = int (*)(tagTKTLMsgHandler* record, void* instance, int code, void* data);

struct tagTKTLMsgHandler {
  tagTKTLMsgHandler* next;
  int32_t reserved;
  KtlMsgHandlerFn handler;
  void* lastInstance;
  int32_t lastCode;
  void* lastData;
};

void ktlMsgHandlerInit(tagTKTLMsgHandler* record, KtlMsgHandlerFn handler);
int ktlMsgChainSend(tagTKTLMsgHandler* head, void* instance, int code, void* data);

// Data of 111: data dictionary, record-file directory, ".mac" search path,
// ".txt" directory, ".dbf" directory, structure library, ".ktm" directory.
inline constexpr int kHostSettingCount = 7;
inline constexpr int kHostSettingMacroPath = 2;
inline constexpr int kHostSettingKtmDir = 6;
struct KtlHostSettings {
  const char* settings[kHostSettingCount];
};

// Data of 151: bytes 1 and 2, preset to 1 and 0.
struct KtlValueModes {
  uint8_t unused;
  uint8_t moneyMode;
  uint8_t moneyToDouble;
};

// Data of 156.
struct KtlBreakCheck {
  void (*arm)(ScriptThreadState* state);
  ScriptThreadState* state;
  int32_t subscribe;
};

// Data of 116: four option bytes.
struct KtlRunOptions {
  uint8_t option[4];
};

// Data of 133: a begin (19, the lock mode as argument), commit (20) or
// abort (21) of a script transaction run by the host's transaction
// manager.  A host that runs it answers nonzero with the manager's status
// in result (preset to -1).
inline constexpr int kMsgTrnManager = 133;
inline constexpr int32_t kTrnMgrBegin = 19;
inline constexpr int32_t kTrnMgrCommit = 20;
inline constexpr int32_t kTrnMgrAbort = 21;
struct KtlTrnMgrReq {
  int32_t operation;
  int32_t argument;
  int32_t result;
};

// Data of 155 and 10, natural words in the record's order; a host serving
// the short form 10 reads the fields up to decimals only.
struct HostInputReq {
  uint8_t type;
  void* buffer;
  int32_t length;
  const char* prompt;
  int32_t width;
  uint8_t rightAligned;
  int32_t style;
  int32_t decimals;
  int32_t reserved;
  int32_t handled;
  const char* title;
  const char* text2;
  uint8_t result;
};

inline constexpr int kMsgClientId = 141;
// The record-manager client slot the host owns (its answer to 141).
inline constexpr uint16_t kHostClientSlot = 0xFFFE;

bool ktlHostAttach(ScriptThreadState* state);
// Asks the host for its run options (116, option bytes preset to 1) and,
// outside SQL mode, for a record-manager client identifier (141); without
// either a client slot "KTL" is allocated when the first option asks for
// one.  ktlReleaseHostResources frees a slot of the state's own.
void ktlHostOptions(ScriptThreadState* state, bool apply);
void ktlReleaseHostResources(ScriptThreadState* state);
// Asks 116 again: an own client slot is freed when the state drops its
// database sessions or the host cleared both first options.
void ktlApplyHostOptions(ScriptThreadState* state);
// Forgets the client slot and the database binding word; the database
// session flag set again, the database word -2.
void ktlResetHostOptions(ScriptThreadState* state);
// The record-manager client identifier of the current state (16 bytes):
// the host's copy, else built from the own slot; -14 without one.
int32_t ktlClientId(void* out);
void ktlHostDetach(ScriptThreadState* state);
int ktlPcodeMode();

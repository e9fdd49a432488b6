// What a debugger works with: statement breakpoints, procedure frames,
// user modules, watch expressions and views of a frame's variables, and
// the table of entries a debugger calls (ktlGetDebugApi).
//
// A statement covers the offsets from its start offset up to, not
// including, its end offset (the lexer's offsets: a LF counts two).  Its
// reported span is its token offset, end - token - 1 as its length, and
// its line.  Procedure frames are the frames running a body.  Watches and
// views live in the state's lists until freed, or until the state ends.
//
// Every table entry makes the given state current for the call and the
// previous one current again, except 26, 52, 53, 54 and the identifier
// conversions 27 to 43 (which answer their argument).  Null handles give
// null, 0 or nothing; output buffers are always terminated.
#pragma once

#include <cstdint>

struct ScriptFrame;
struct ScriptModule;
struct ScriptNode;
struct ScriptStmt;
struct ScriptSymbol;
struct ScriptThreadState;
struct ScriptValue;
struct KtlWatch;
struct KtlView;
struct KtlSource;

// A stop before a statement: the host's answer is the new stepping mode.
inline constexpr int kMsgDebugStop = 60;

// One breakpoint exchanged with a debugger.
struct KtlBpEntry {
  ScriptStmt* statement;  // output; cleared on input
  int32_t value;          // input
  int32_t offset;         // input; on output the statement's token offset
  uint16_t length;        // output
  uint16_t line;          // output
};

int32_t ktlBpSetAt(ScriptModule* module, int32_t count, KtlBpEntry* entries);
void ktlBpClearAt(ScriptModule* module, int32_t count, KtlBpEntry* entries);
ScriptStmt* ktlBpSet(ScriptStmt* statement, int32_t value);
ScriptStmt* ktlBpClear(ScriptStmt* statement);
ScriptStmt* ktlStmtAt(ScriptModule* module, int32_t offset, int32_t length);
void ktlStmtSpan(const ScriptStmt* statement, int32_t* offset, int32_t* length, int32_t* line);
void ktlStmtOffsets(const ScriptStmt* statement, int32_t* offset, int32_t* length);

ScriptFrame* ktlFirstProcFrame();
ScriptFrame* ktlNextProcFrame(ScriptFrame* frame);
ScriptModule* ktlFirstUserModule();
ScriptModule* ktlNextUserModule(ScriptModule* module);
ScriptStmt* ktlFrameStmt(ScriptFrame* frame);
ScriptSymbol* ktlFrameScope(ScriptFrame* frame);
ScriptModule* ktlFrameModule(ScriptFrame* frame);
const char* ktlFrameProcName(ScriptFrame* frame);

// A watch compiled in the scope (a module or procedure), null when the
// text does not compile (no message is shown); target tells whether the
// expression is a plain name that can be assigned.
KtlWatch* ktlWatchNew(ScriptSymbol* scope, const char* text, int32_t* target);
KtlWatch* ktlWatchCompile(ScriptSymbol* scope, const char* text);
// The watch's value in the frame, or null: the frame is not of the
// watch's procedure, the evaluation raised an error (the frames are as
// before), or the watch's scope is gone (unloaded becomes 1).
ScriptValue* ktlWatchEval(KtlWatch* watch, ScriptFrame* frame, int32_t* unloaded);
void ktlWatchFree(KtlWatch* watch);
// Under a trap: the value stored into the tree's target; false on an
// error.
bool ktlAssignTarget(const ScriptNode* tree, ScriptValue* value);
// The text's value in the frame assigned to the watch (a plain name only)
// or stored into the viewed element (a frame variable or global).
bool ktlWatchAssignText(KtlWatch* watch, ScriptFrame* frame, const char* text);
bool ktlVarAssignText(KtlView* view, ScriptFrame* frame, const char* text);
// Every watch using a symbol the scope owns loses its tree and value.
void ktlWatchesForget(ScriptSymbol* scope);
void ktlWatchesFree(ScriptThreadState* state);

// Views of a frame's variables, element by element.
KtlView* ktlViewFrame(ScriptFrame* frame);
// Views of an OBJECT's members by its type information, or through its
// createEnum sequence; null for other values.
KtlView* ktlViewObject(ScriptValue* cell);
KtlView* ktlViewObjectEnum(ScriptValue* cell);
KtlView* ktlViewNext(KtlView* view);
void ktlViewFree(KtlView* view);
void ktlViewsFree();
// Every view of the module gives up its walk and the module.
void ktlViewsForget(ScriptModule* module);
// The viewed element: its name ("Parm %d" for a parameter without one),
// its cell and its type name.
const char* ktlViewName(const KtlView* view);
ScriptValue* ktlViewCell(const KtlView* view);
const char* ktlViewTypeName(const KtlView* view);

// The evaluation a debugger asks for by answering 9 to a stop: the text
// is evaluated in the innermost procedure frame; the break reason becomes
// 2 (no value), 3 (a value of no type) or 4 (its text, which replaces the
// silent error text).
bool ktlEvalErrorText(const char* text);

int32_t ktlSetStepMode(int32_t mode);
int32_t ktlSwapBreakRequest(int32_t value);
uint8_t ktlSetDebugActive(ScriptThreadState* state, uint8_t flag);
ScriptThreadState* ktlDebugRunTo(ScriptModule* target);

// The table: word 0 the version 8, then the 54 entries.
inline constexpr int32_t kKtlDebugApiVersion = 8;
inline constexpr int kKtlDebugApiEntries = 54;
struct KtlDebugApi {
  intptr_t version;
  void* entry[kKtlDebugApiEntries];  // entry n at index n - 1
};
const KtlDebugApi* ktlGetDebugApi(int32_t kind);

// The call engine: procedures and module bodies run on the state's value
// stack.  A call pushes its return cell, UNDEFINED cells for parameters
// the caller left out, the arguments (the first on top), the procedure's
// locals and a frame record (kFrameCells cells of the stack's memory);
// parameter i is the cell i + 1 below the frame's argument top, local j
// the cell j above it.  Leaving writes by-reference parameters back, clears
// every cell above the return cell and leaves it on top as the call's value.
//
// Every push that does not fit raises runtime error 35 and changes nothing;
// so does a call nested so deep that the native stack would not hold it.
// Errors unwind as traps (ktlstate.h); ktlUnwindTo clears what a failed
// call left on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

// Frame flags.
inline constexpr uint8_t kFrameObjectPassed = 0x1;
inline constexpr uint8_t kFrameNativeArgs = 0x2;
inline constexpr uint8_t kFrameBodyRunning = 0x4;
// A member call from a script: args holds the written arguments, argument
// 0 of the frame being the object.
inline constexpr uint8_t kFrameMemberArgs = 0x8;

struct ScriptFrame {
  ScriptFrame* parent;
  ScriptFrame* staticLink;  // the nearest frame running the procedure's owner
  ScriptSymbol* procedure;  // null in a module's base frame
  RingList args;            // a script call's argument items, last written first
  ScriptValue* argTop;
  ScriptValue* returnCell;
  void* savedStatement;  // the statement the frame runs
  int16_t level;
  int16_t hiddenOffset;
  uint8_t flags;
  uint8_t droppedArgs;  // written arguments a native entry dropped in front
};
inline constexpr ptrdiff_t kFrameCells =
    (sizeof(ScriptFrame) + sizeof(ScriptValue) - 1) / sizeof(ScriptValue);

// A call from the evaluator: the procedure and its argument items.
struct ScriptCallDesc {
  ScriptSymbol* procedure;
  RingList args;
};

inline constexpr int32_t kErrStackFull = 35;

// File, Record, Array, TxtFile and DbfFile variables go through the
// binding table (ktlbind.h); ktlBindingNotSupported is what its defaults
// do: runtime error 42 "<kind text> variable not supported".
bool ktlIsBindingKind(int kind);
[[noreturn]] void ktlBindingNotSupported(const ScriptSymbol* symbol);

// Whether the object is of the class (any object when there is none): its
// table's class name is the class's name, in any case.
bool ktlObjOfClass(void* object, const ScriptSymbol* cls);
// Asks for the end of the run: the exit kind (1, 2 or 4) is set and host
// message 27 sent with its address; the host's answer.
inline constexpr int kMsgExitRequest = 27;
int ktlRequestExit(int32_t mode);

// Stack primitives of the current run.
ScriptValue* ktlStackReserve(ptrdiff_t n, ScriptThreadState* state);
// A new UNDEFINED top cell holding a copy of cell when it is given.
inline ScriptValue* ktlPushCopyIn(const ScriptValue* cell, ScriptThreadState* state);
ScriptValue* ktlPushCopy(const ScriptValue* cell);
inline void ktlPopIn(ScriptThreadState* state);
void ktlPop();

inline ScriptFrame* ktlCurFrame(ScriptThreadState* state) {
  return state ? static_cast<ScriptFrame*>(state->currentFrame) : nullptr;
}

// ktlPushCopyIn's other cases: a cell that owns something, a full stack.
ScriptValue* ktlPushCopyOut(const ScriptValue* cell, ScriptThreadState* state);

inline ScriptValue* ktlPushCopyIn(const ScriptValue* cell, ScriptThreadState* state) {
  if (!state || !state->stackBase || (cell && !ktlValIsPlain(cell->type)) ||
      state->stackTop >= state->stackBase + state->stackCapacity)
    return ktlPushCopyOut(cell, state);
  ScriptValue* top = state->stackTop++;
  if (cell)
    *top = *cell;
  else
    top->type = kValUndefined;
  return top;
}

inline void ktlPopIn(ScriptThreadState* state) {
  if (!state || state->stackTop <= state->stackBase) return;
  ScriptValue* top = --state->stackTop;
  if (ktlValIsPlain(top->type))
    top->type = kValUndefined;
  else
    ktlValClear(top);
}
// The cell of a local variable or parameter in the nearest frame running
// its owner (through the static links), or null.
ScriptValue* ktlVarCell(const ScriptSymbol* local, ScriptThreadState* state);

// Calls the procedure with the argument items: its result on top.
void ktlCallScript(ScriptCallDesc* call, ScriptThreadState* state);

// The object of the method being run: from the current frame along the
// static links, the first frame of level 0 or running a statement of a
// class body; its top argument when that is an OBJECT, else null.
void* ktlThisObject(ScriptThreadState* state);
// Runs a script class's body as a constructor with the call's arguments
// and an object as the implicit first argument (the top argument cell):
// with creating clear the current method's object (an inherited
// constructor); its result on top.  Making a new instance (creating set),
// or an inherited constructor without a current object, raises error 56
// with the class's name.
void ktlNewObject(ScriptCallDesc* call, bool creating, ScriptThreadState* state);

// Native calls.  A frame without procedure over the cells pushed above
// ret, its arguments (argument 0 the top cell); leaving it clears them and
// leaves ret on top.
void ktlEnterArgsFrame(ScriptValue* ret, ScriptThreadState* state);
void ktlLeaveFrame(ScriptThreadState* state);
// The arguments of the current frame: their number, argument i (null past
// the last).
int32_t ktlFrameArgCount(ScriptThreadState* state);
ScriptValue* ktlFrameArg(int32_t i, ScriptThreadState* state);
// Calls a script procedure with copies of the cells, pushed in the order
// given (the last becomes argument 0): its result on top.
void ktlCallWithCells(ScriptSymbol* procedure, const ScriptValue* const* cells, int32_t n,
                      ScriptThreadState* state);

// Calls from native code, under a trap: true when the procedure ran (also
// when it ended the run, trap codes 6 and 9), false when a runtime error
// unwound it (every frame and cell it left is gone) or there is nothing to
// call; the result is in the spare cell.  A script procedure is announced
// with message 172 {501, procedure, 0} before and {503, procedure, 0}
// after; a class raises error 56 (its objects are not built).
inline constexpr int kMsgCallNotice = 172;
inline constexpr int32_t kCallStarting = 501;
inline constexpr int32_t kCallDone = 503;
struct KtlCallNotice {
  int32_t event;
  ScriptSymbol* procedure;
  int32_t zero;
};
// Pairs (type, pointer to the native value, as ktlValSet takes them)
// ended by the type 100, the first pair argument 0.
inline constexpr int kCallArgsEnd = 100;
bool ktlCallProcV(ScriptSymbol* procedure, ...);
bool ktlCallProcByNameV(const char* name, ...);
// The cells are copied in array order: the array holds the last argument
// first.
bool ktlCallProcCells(ScriptSymbol* procedure, const ScriptValue* cells, int32_t n);
// The same; with byRef (one byte a cell, bit 0 by reference) the cells of
// by-reference arguments take the parameters' values back after the body.
bool ktlCallProcCellsRef(ScriptSymbol* procedure, ScriptValue* cells, int32_t n,
                         const uint8_t* byRef);
// Access to a global symbol from native code.  A global variable: kSymGet
// and kSymGetCall copy it into cell, kSymPut assigns cell to it (refused
// for a constant; a typed variable takes a value that is not UNDEFINED
// only when it converts to its declared type, an OBJECT only of its
// class).  A procedure, class or external class: kSymCall and kSymGetCall
// call it with the cells (as ktlCallProcCellsRef) and copy the result into
// cell.  Refused operations answer false; a symbol of another kind answers
// true and nothing happens.  The spare cell is cleared at the end.
inline constexpr int32_t kSymCall = 0;
inline constexpr int32_t kSymGet = 1;
inline constexpr int32_t kSymPut = 2;
inline constexpr int32_t kSymGetCall = 3;
bool ktlSymAccess(ScriptSymbol* symbol, int32_t op, ScriptValue* cells, int32_t count,
                  ScriptValue* cell, const uint8_t* byRef);
// The procedure of that name (any case) in the lookup scope, or null.
ScriptSymbol* ktlFindProc(const char* name);
// The procedure of the name as the calling script sees it: first in the
// module of the statement being run (its LOCAL and PRIVATE procedures
// too), then among the globals of all modules; null for none.
ScriptSymbol* ktlFindCallerProc(const char* name);

// Runs the procedure with the arguments of the current frame (a native
// entry's or a member call's) in its place: the frame's locals and
// temporaries go, then extra argument cells from the top (argument 0
// first); parameters left out are UNDEFINED cells below the rest.  The new
// frame keeps the old return cell, argument items, flags and hidden
// offset; its caller leaves it as it would have left the old one.
void ktlRecall(ScriptSymbol* procedure, int32_t extra, ScriptThreadState* state);
// ktlRecall under a trap: true when the procedure ran, also when it ended
// the run (trap codes 6 and 9).  After a runtime error the frames it left
// are gone, its return cell and the spare cell are cleared, the exit kind
// and the last trap code forgotten, and a frame without procedure over the
// same return cell stands in the old frame's place: false.  False too
// without a current frame or procedure.
bool ktlRecallGuarded(ScriptSymbol* procedure, int32_t extra);
// Runs a script class method as a member call does: over the cells pushed
// above ret (the arguments, the object on top), the written argument
// items in args; the frame is the one ktlRecall makes from a member call's
// (flags kFrameNativeArgs and kFrameMemberArgs), and leaving it leaves ret
// on top.
void ktlRunMember(ScriptSymbol* method, const RingList* args, ScriptValue* ret,
                  ScriptThreadState* state);
// ktlRecallGuarded of the procedure of that name in the lookup scope.
bool ktlRunProcByName(const char* name);
// For a native entry called with (anything, text): the first argument
// leaves the current call, so that the text is argument 0, and function
// runs with value and a copy of the text (null when argument 1 is no
// STRING) under a trap; its answer is returned.  The copy lives for the
// call; an error frees it and passes on to the enclosing trap.  0 without
// a current frame or function.
using KtlTextArgFn = intptr_t (*)(void* value, const char* text);
intptr_t ktlCallWithTextArg(KtlTextArgFn function, void* value);
// A frame without procedure over one UNDEFINED return cell.
void ktlPushBaseFrame(ScriptThreadState* state);
// Leaves frames until frame is current again (no frame at all: clears the
// cells above cell, or every cell when it is null).
void ktlUnwindTo(ScriptFrame* frame, ScriptValue* cell, ScriptThreadState* state);

// A module's globals as its body starts: binding variables get their
// instances, class globals their objects from their converters.
void ktlInitGlobals(ScriptModule* module);

// Host messages of module bodies.
inline constexpr int kMsgModuleBodyStart = 5;
inline constexpr int kMsgModuleBodyEnd = 6;
inline constexpr int kMsgModuleResult = 19;
// Runs a module's body once per run, under a trap: 0 when it ran to its
// end or was ended by an exit (trap 6), 1 otherwise (also when the host
// skips it with message 5).
int ktlRunModuleBody(ScriptModule* module, ScriptThreadState* state);
inline constexpr int kMsgModulesStart = 105;
inline constexpr int kMsgModulesEnd = 106;
// While the state runs: message 105, each loaded module's body in list
// order until one answers 1, message 106, then with finish ktlRunFinish
// (flag 1 when every body answered 0).  True when every body answered 0.
bool ktlRunModules(bool finish, ScriptThreadState* state);

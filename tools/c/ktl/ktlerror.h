// Runtime and compile errors of the interpreter, the error list and the
// current error object.
//
// Every error goes through one raiser with a table of 83 numbered errors
// (codes 0 to 82, texts in CP866; a code above 82 is raised as 1).  The
// error's kind says which arguments follow the code, how the detail text
// is made and where the position comes from; the raiser counts the error,
// fills the thread's error object (TKtlError), tells and prints through the
// host, then returns (compile errors: compiling goes on) or throws to the
// innermost trap with the kind's trap code.  Without a trap the raise is
// logged and the raiser returns that code.  While the thread's silent-error
// depth is above 0 an error only leaves its text in the state and the
// result is always 4.
//
// Arguments by kind (after the code): 3 for code 51 a text and a number;
// 4, 10, 11, 13 a text; 5 a line and a column; 7 a token code; 8 an
// operator token and a cell; 9 an operator token and two cells; 12 and 16
// a text and a number; 14 a text, a line and a column; others none.
// Detail texts are cut to 511 characters, object buffers to 79.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktlobject.h"
#include "ktl/ktlvalue.h"
#include "lists/ringlist.h"

struct ScriptThreadState;
struct ScriptModule;

inline constexpr int kKtlErrorCount = 83;

// Host messages of errors.
inline constexpr int kMsgCompileErrorList = 4;
inline constexpr int kMsgErrorPrinted = 14;
inline constexpr int kMsgCompileError = 49;
inline constexpr int kMsgExtraInfo = 52;
inline constexpr int kMsgDebugError = 88;
inline constexpr int kMsgErrorSource = 121;
inline constexpr int kMsgBridgeError = 129;
inline constexpr int kMsgShowError = 139;
inline constexpr int kMsgErrText = 171;

struct ScriptErrEntry {
  int32_t kind;
  const char* text;
};

// The record handed to the host and copied into the list and the object.
struct ScriptErrRec {
  int32_t code;
  int32_t line;    // -1 unknown
  int32_t column;  // -1 unknown
  const char* module;
  const char* text;
  uint8_t flag;  // 0 when the module is a temporary one
};

// An element of the error list: text and module name follow it in the
// same allocation.
struct ScriptErrItem {
  int32_t code;
  int32_t line;
  int32_t column;
  const char* module;
  const char* text;
  uint8_t flag;
  RingLink link;
};

// Where the compiler stands, kept at the start of its session record: the
// current token, the token before it, the start of the statement, the
// current token's text and the module being compiled.
struct ScriptCompilePos {
  int32_t line, column;
  int32_t prevLine, prevColumn;
  int32_t stmtLine, stmtColumn;
  const char* tokenText;
  ScriptModule* module;
};

inline constexpr int kKtlErrBufSize = 80;

// The current error object of a thread state.
struct TKtlError {
  const ExtObjTable* table;
  int32_t refCount;
  int32_t code;
  int32_t line;
  int32_t column;
  char* module;
  char* text;
  uint8_t flag;
  char* extra;
  int32_t extraCode1;
  int32_t extraCode2;
  ScriptValue err;
  int32_t rethrow;
  char moduleBuf[kKtlErrBufSize];
  char textBuf[kKtlErrBufSize];
  char extraBuf[kKtlErrBufSize];
};

// The extra information of the show record.
struct ScriptErrExtra {
  const char* text;
  int32_t code1;
  int32_t code2;
};

// Data of message 139.
struct ScriptErrShow {
  int32_t kind;  // 2
  uint8_t bridgeError;
  uint8_t errText;
  uint8_t extraInfo;
  void* source;
  int32_t bridgeCode;
  const char* errValueText;
  const ScriptErrExtra* extra;
  const ScriptErrRec* record;
  const ScriptValue* errValue;
};

int32_t ktlRaiseError(int32_t code, ...);
int32_t ktlRaiseErrorAt(int32_t depth, int32_t code, ...);
// A compile error at the lexer's position, whatever the code's kind: for
// what a declaration needs at compile time (a dictionary, a structure).
void ktlReportCompileError(int32_t code, const char* detail);
const char* ktlErrorText(int32_t code);
// An operator's text in messages ("<-" for the assignment, "&&", "||"); ""
// for a code that is none.
const char* ktlOperatorText(int32_t op);
int32_t ktlErrorKind(int32_t code);

// Copies a record into the thread's (or the given state's) error list:
// nothing for a record without a module name.
void ktlAddErrorToList(const ScriptErrRec* record);
void ktlAddErrorToListIn(ScriptThreadState* state, const ScriptErrRec* record);
void ktlClearErrors();
void ktlClearErrorsIn(ScriptThreadState* state);
int32_t ktlErrorCount();
int32_t ktlErrorListCount();
ScriptErrItem* ktlErrorAt(int32_t i);
// 0 to go on; answers the first nonzero answer.
int ktlErrorForEach(int (*visit)(ScriptErrItem* item, void* data), void* data);
void ktlSetErrorCursor(ScriptErrItem* item);
ScriptErrItem* ktlGetErrorCursor();
ScriptErrItem* ktlErrorFirst();
ScriptErrItem* ktlErrorLast();
ScriptErrItem* ktlErrorNext();
ScriptErrItem* ktlErrorPrev();

// The error object of a state, made and freed with it.
TKtlError* ktlErrObjCreate();
void ktlErrObjFree(TKtlError* error);
TKtlError* ktlErrObj();
void ktlErrObjReset();
// The Err value becomes the OBJECT (its reference handed over), or a copy
// of the cell.
void ktlErrObjSetErr(void* object);
void ktlErrObjSetErrValue(const ScriptValue* cell);
ScriptValue* ktlErrObjErrCell();
void ktlErrObjSetRethrow(int32_t code);
int32_t ktlErrObjRethrow();
int32_t ktlSetAxError(const char* text, int32_t code1, int32_t code2);

// The main line of the current error as ktlShowError writes it to the
// host's error source: "error %d: %s %s" without a line, else
// "%s(%d,%d): ERROR %d: %s %s".
void ktlErrorLine(char* buffer, size_t size);
// -1: the host offers no error source.
int32_t ktlShowError();
void ktcomSetError(int32_t code);
int32_t ktcomRaise(int32_t code, const char* text, int32_t bridgeCode);

// Prints an error record through the host (messages 121, 139 and on).
void ktlPrintError(const ScriptErrRec* record);

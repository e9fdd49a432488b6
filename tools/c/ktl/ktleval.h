// The evaluator: expression trees leave exactly one cell on the value
// stack, statements answer a result word, output templates print through
// the state's output procedure.  Names resolve by their symbol's kind:
// globals in their symbol, locals and parameters in their frame,
// procedures are called with the argument selectors that follow.  A
// member of an object, with the argument selectors that follow it, goes
// through the object's ExtObjTable inside a call frame whose argument 0 is
// the object (slots 5 and 6 to read, the id cached in the selector while
// the object's identity stays; 3 to write; 8 for a member the table calls
// a method, which leaves its result in the frame's return cell); argument
// selectors applied directly to an object are its member "def".  File,
// Record, Array, TxtFile and DbfFile variables go through the binding
// table (ktlbind.h).  A class initialiser runs the base class's body on
// the current object (ktlNewObject); a class itself, external classes,
// methods and properties raise error 56 (no new instances are made yet).
//
// Templates: each run of '#' takes the next argument, a run of two or
// more as the field's width, a single '#' as a free field aligned at it;
// lines lose their trailing blanks, are cut at 2045 characters and end in
// "\r\n".  A template that produces a text collects its lines in a text
// that grows as needed.  Every error unwinds through the traps: the cells
// the failed statement pushed are cleared by ktlUnwindTo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktl/ktlparse.h"
#include "ktl/ktlstate.h"

// Statement results besides 0 (go on): BREAK, CONTINUE; RETURN answers 1,
// an expression statement the state's exit kind.
inline constexpr int32_t kExecBreak = -4001;
inline constexpr int32_t kExecContinue = -4002;
inline constexpr int32_t kExecReturn = 1;

// The trace hook: while the state's trace options are set, a leaf naming a
// variable, procedure or class initialiser sends message 174 (a variable
// whose name starts with "{", option bit 2), 175 (another variable, bit
// 3), 176 (a procedure, bit 4) or 179 (an initialiser, bit 7) with this
// record before it is evaluated.  The module fields are null for a symbol
// of no module.
inline constexpr int kMsgTraceSpecial = 174;
inline constexpr int kMsgTraceVariable = 175;
inline constexpr int kMsgTraceProcedure = 176;
inline constexpr int kMsgTraceInit = 179;
struct ScriptTraceRec {
  const char* name;
  int32_t kind;
  uint32_t flags;
  const char* moduleName;
  const char* fileName;
  int32_t moduleKind;
  uint32_t moduleFlags;
};
// Sends the message with the trace record of the symbol.
void ktlTraceSymbol(int msg, const ScriptSymbol* symbol);

// Template flags of the evaluator: w wraps a STRING into its field's
// width, i inserts a free field's text (not with the flags of 0x4800).
inline constexpr int32_t kTxtWrap = 0x80;
inline constexpr int32_t kTxtInsert = 0x400;
inline constexpr int32_t kTxtNoInsert = 0x4800;

// The line splitter: lines of at most first characters (the first line)
// and next (the others); a line feed ends a line (and is dropped), else a
// line that would cut a word ends at the window's last blank (dropped), or
// at the full width without one; blanks that start a line are skipped.
// Answers the number of lines.
int32_t ktlSplitText(const char* text, int32_t first, int32_t next,
                     std::vector<std::string>* lines);

// Column output: while a column is selected, template lines go to it
// instead of the output.  ktlSetColumn finds or makes column n (columns are
// kept in number order) and selects it; ktlFlushColumns sends one line per
// row of the highest column, the columns side by side (each but the last
// padded to its longest line), each ended by "\r\n" and counted as printed,
// then drops the columns and the selection; ktlClearColumns drops them
// without output.  Run begin, run end and the state's end clear them.
void ktlSetColumn(int32_t n);
void ktlFlushColumns();
void ktlClearColumns();
// The text of a line sent to the selected column; false when none is.
bool ktlColumnAddLine(const char* text);

// A null node pushes UNDEFINED.
void ktlEvalExpr(const ScriptNode* node, ScriptThreadState* state);
// Stores value into the place leaf names; with strict a leaf that names
// none raises error 42 "Lvalue needed".
void ktlAssign(const ScriptNode* leaf, ScriptValue* value, bool strict, ScriptThreadState* state);
int32_t ktlExecStmt(ScriptStmt* stmt, ScriptThreadState* state);
int32_t ktlExecList(RingList* list, ScriptThreadState* state);

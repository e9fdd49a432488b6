// Object marks, the collection of objects kept alive only by reference
// cycles, and the report of who holds references to an object.
//
// A mark is a 16-bit pass number, never 0 (after 65535 comes 1).  Message
// 116 with the mark goes to an object; arrays and script class instances
// store it and pass it on to the objects they hold unless they already
// hold it.  A collection marks everything reachable from the call stack
// and the globals, then breaks the unmarked instances and arrays by
// clearing their OBJECT cells.
#pragma once

#include <cstdint>

struct ScriptFrame;
struct ScriptThreadState;

inline constexpr int32_t kObjMsgMark = 116;
inline constexpr int32_t kObjMsgMarkWord = 117;

// Message 116 with the code to the object's handler: its answer, 0 without
// one.  Deep inside a chain of objects the notice waits for the outermost
// one, which sends it before it returns (and answers 0 for it).
int32_t ktlObjNotify(void* object, uint16_t code);
// The live instances and arrays (those their lists hold) that took a new
// mark word since a collection reset it: their mark functions count them,
// so that a collection finding every one marked needs no walk of the
// lists.
extern thread_local uint32_t ktlNewlyMarked;
// The state's next mark, stored as its current one.
uint16_t ktlNextMark(ScriptThreadState* state);
// Marks every OBJECT in the cells of the call frames and in the globals.
void ktlMarkRoots(ScriptThreadState* state);
// The number of instances and arrays the marking pass did not reach;
// those are broken (each reported first with report set) and remaining,
// when given, receives the number of unmarked ones left after.
int32_t ktlCollectCycles(ScriptThreadState* state, int32_t* remaining, bool report);
// Prints the holders of the object: the frames from frame outwards (none
// for a null frame; with a frame the count leaves out the caller's own
// argument), the
// globals, the instances' properties and the arrays' elements, following
// holders of holders one level of three blanks deeper.
void ktlRefReport(ScriptThreadState* state, ScriptFrame* frame, void* object);

// The built-ins GCollect(count variable) and PrintRefs(object).
void ktlBiGCollect();
void ktlBiPrintRefs();

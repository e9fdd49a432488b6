// Enumerators: walk a set of named values one item at a time, for a
// viewer or a report.  Kinds: 1 an object's members (through its message
// handler), 2 the global symbols of all modules, 3 the variables of a call
// frame, 4 a text item, 5 the elements an object's "createEnum" method
// produces; 0 released.  Items are asked for with the type-information
// message codes: 102 and 103 a variable or property by position, 104 a
// procedure or method by position.  A ScriptEnum is copied with
// ktlEnumCopy only, and released with ktlEnumFree.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"

struct ScriptFrame;
struct ScriptSymbol;

inline constexpr uint8_t kEnumReleased = 0;
inline constexpr uint8_t kEnumObject = 1;
inline constexpr uint8_t kEnumGlobals = 2;
inline constexpr uint8_t kEnumFrame = 3;
inline constexpr uint8_t kEnumText = 4;
inline constexpr uint8_t kEnumSequence = 5;

// Item codes.
inline constexpr uint8_t kEnumItemProc = 1;
inline constexpr uint8_t kEnumItemVar = 8;
inline constexpr uint8_t kEnumItemConst = 10;
inline constexpr uint8_t kEnumItemGlobal = 14;

struct ScriptEnum {
  uint8_t kind;
  // Kind 1.
  void* object;
  int32_t counts[3];
  // Kinds 1, 4 and 5: the current value.
  ScriptValue cell;
  // Kind 2.
  int32_t globals;
  int32_t procedures;
  // Kind 3.
  int32_t locals;
  int32_t params;
  int32_t moduleGlobals;
  ScriptFrame* frame;
  // Kind 4 (owned).
  char* text;
  // Kind 5.
  int32_t nextId;
  int32_t itemId;
  int32_t createId;
  int32_t delivered;
  void* enumerator;
};

struct ScriptEnumItem {
  int32_t position;
  intptr_t reference;  // the symbol, or the position (kind 5), or a member id (kind 1)
  const char* name;    // upper-cased, "" without a symbol
  intptr_t type;       // declared or result type; kind 5 the current value cell
  uint8_t zero[8];
  uint8_t code;
  uint8_t constant;
};

// Kind 1: the total of the three counts of message 100 (0 without a
// handler; the third count as it was when the object answers -1).
int32_t ktlEnumInitObject(ScriptEnum* e, void* object);
// Kind 2: the number of global variables, hidden ones left out.
int32_t ktlEnumInitGlobals(ScriptEnum* e);
// Kind 3: the frame's local variables plus its argument cells.
int32_t ktlEnumInitModule(ScriptEnum* e, ScriptFrame* frame);
// Kind 4 over a copy of the text; 1 (0 when out of memory).
int32_t ktlEnumInitText(ScriptEnum* e, const char* text);
// Kind 5: always 0; without "createEnum", an OBJECT result or its "next"
// and "item" every request fails.
int32_t ktlEnumInitCreateEnum(ScriptEnum* e, void* object);
// 0 when answered, -1 otherwise (the item unchanged).
int32_t ktlEnumGet(ScriptEnum* e, int32_t position, int32_t message, ScriptEnumItem* item);
int32_t ktlEnumGetByRef(ScriptEnum* e, intptr_t reference, ScriptEnumItem* item);
void ktlEnumFree(ScriptEnum* e);
// Copies src into dst (the cell and the enumerator object as values);
// *cell receives the copy's cell when given.
void ktlEnumCopy(ScriptEnum* dst, const ScriptEnum* src, ScriptValue** cell);
void ktlEnumClearName(char* text);

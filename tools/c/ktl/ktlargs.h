// Typed readers of the current native call's arguments: each answers the
// value when argument i has the type, else the fallback (a missing
// argument reads as UNDEFINED, so it always takes the fallback).
#pragma once

#include <cstdint>

#include "ktl/ktlparm.h"
#include "ktl/ktlvalue.h"

inline ScriptValue* ktlArg(int32_t i) {
  ScriptValue* cell = nullptr;
  ktlGetParm(i, &cell);
  return cell;
}

inline const char* ktlArgText(int32_t i, const char* fallback = nullptr) {
  const ScriptValue* cell = ktlArg(i);
  return cell->type == kValString && cell->s ? cell->s : fallback;
}

// A STRING argument that is not empty, else the fallback.
inline const char* ktlArgFilled(int32_t i, const char* fallback = nullptr) {
  const char* text = ktlArgText(i);
  return text && *text ? text : fallback;
}

inline int32_t ktlArgInt(int32_t i, int32_t fallback) {
  const ScriptValue* cell = ktlArg(i);
  return cell->type == kValInteger ? cell->i : fallback;
}

inline bool ktlArgIsInt(int32_t i) { return ktlArg(i)->type == kValInteger; }

// INTEGER or BIGINT (cut to 32 bits).
inline int32_t ktlArgWhole(int32_t i, int32_t fallback) {
  const ScriptValue* cell = ktlArg(i);
  if (cell->type == kValInteger) return cell->i;
  if (cell->type == kValBigInt) return int32_t(cell->i64);
  return fallback;
}

inline bool ktlArgIsBool(int32_t i) { return ktlArg(i)->type == kValBool; }

// A BOOL argument's value, else the fallback.
inline bool ktlArgBool(int32_t i, bool fallback) {
  const ScriptValue* cell = ktlArg(i);
  return cell->type == kValBool ? cell->bytes[0] != 0 : fallback;
}

// Sets the result from a text, "" for null.
inline void ktlRetText(const char* text) { ktlSetRetVal(kValString, text ? text : ""); }
inline void ktlRetInt(int32_t v) { ktlSetRetVal(kValInteger, &v); }
inline void ktlRetBool(bool v) {
  const uint8_t b = v ? 1 : 0;
  ktlSetRetVal(kValBool, &b);
}

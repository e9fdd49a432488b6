// The records the SQL builders read, made in one line each: a named column
// of a key or order list, a bound parameter and a creation property.
#pragma once

#include <cstdio>

#include "ktdproto.h"

namespace sqltest {

inline tagKTDRSNAMEBINDING column(const char* name, uint32_t type = KTDLONG, int32_t length = 4,
                                  int32_t direction = 1, int32_t notEmpty = 0, int32_t offset = 0,
                                  uint32_t ordinal = 1000) {
  tagKTDRSNAMEBINDING b{};
  b.ordinal = ordinal;
  b.valueType = type;
  b.length = length;
  b.offset = offset;
  b.keyDesc = notEmpty;
  b.direction = direction;
  std::snprintf(b.name, sizeof b.name, "%s", name);
  return b;
}

inline tagKTDBINDING parameter(uint32_t type, const void* value, int32_t length,
                               int32_t* indicator = nullptr, uint32_t ordinal = 1) {
  tagKTDBINDING b{};
  b.ordinal = ordinal;
  b.direction = KTDPARAM_INPUT;
  b.valueType = type;
  b.data = const_cast<void*>(value);
  b.indicator = indicator;
  b.bufferLength = length;
  return b;
}

// Creation properties: a pointer and a text.
inline tagKTDPROPERTY pointerProp(int32_t id, const void* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDBINARY, const_cast<void*>(value)};
}
inline tagKTDPROPERTY textProp(int32_t id, const char* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, const_cast<char*>(value)};
}

}  // namespace sqltest

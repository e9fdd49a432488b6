// Property records the client builds for module calls.  A long travels by
// the address of the caller's value, a text by its pointer, a pointer
// value as itself; every record is given and required.
#pragma once

#include "ktdproto.h"

inline tagKTDPROPERTY ktdLongProp(int32_t id, int32_t* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLONG, value};
}

inline tagKTDPROPERTY ktdTextProp(int32_t id, const char* text) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, const_cast<char*>(text)};
}

inline tagKTDPROPERTY ktdPointerProp(int32_t id, const void* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDBINARY, const_cast<void*>(value)};
}

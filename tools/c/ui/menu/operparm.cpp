/*
 * Keeps one number and text per process; the length is checked before either changes.
 */
#include "ui/menu/operparm.h"

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kOperParmTextRoom = 512;

int32_t parmNumber = 0;
std::string& parmText() {
  static std::string text;
  return text;
}

}  // namespace

int operSetParm(int32_t number, const char* text) {
  if (text && std::strlen(text) >= kOperParmTextRoom) return -1;
  parmNumber = number;
  parmText() = text ? text : "";
  return 0;
}

int32_t operParmNumber() { return parmNumber; }
// The pointer is good until the next successful operSetParm.
const char* operParmText() { return parmText().c_str(); }

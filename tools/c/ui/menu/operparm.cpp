#include "ui/menu/operparm.h"

#include <string>

namespace {

int32_t parmNumber = 0;
std::string& parmText() {
  static std::string text;
  return text;
}

}  // namespace

void operSetParm(int32_t number, const char* text) {
  parmNumber = number;
  parmText() = text ? text : "";
}

int32_t operParmNumber() { return parmNumber; }
const char* operParmText() { return parmText().c_str(); }

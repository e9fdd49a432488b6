#include "ktltest.h"

#include <algorithm>

#include "sys/rtinit.h"

// The runtime's start block: the thread slot the states live in.
TRuntimeInit runtimeInit;

namespace ktltest {

std::vector<int> Recorder::sent(std::initializer_list<int> only) const {
  std::vector<int> out;
  for (int c : codes)
    if (only.size() ? std::find(only.begin(), only.end(), c) != only.end()
                    : c != kMsgTextFinish && c != kMsgMoneyWords && c != kMsgDateWords &&
                          c != kMsgDateWordsAlt)
      out.push_back(c);
  return out;
}

ScriptThreadState* makeState(Recorder* host) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return nullptr;
  ktlSwitchState(st);
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  st->moneyMode = 1;
  st->hostHandle = host;
  ktlSetHostProc(st, Recorder::proc);
  return st;
}

void StateTest::SetUp() {
  st = makeState(&host);
  ASSERT_NE(st, nullptr);
}

void StateTest::TearDown() {
  if (st) {
    ktlSetHostProc(st, nullptr);
    ktlStateDestroy(st);
  }
  ktlSwitchState(nullptr);
}

std::string StateTest::text(ScriptValue* cell, int32_t width, int32_t precision, int32_t flags) {
  ScriptTextFormat format{0, 0, width, precision, flags, 0};
  ktlValToText(cell, &format);
  return ktlWorkBuf() ? ktlWorkBuf() : "";
}

ScriptValue cellOf(int type, const void* native) {
  ScriptValue c;
  ktlValInit(&c);
  ktlValSet(&c, type, native);
  return c;
}

ScriptValue intCell(int32_t v) { return cellOf(kValInteger, &v); }
ScriptValue bigCell(int64_t v) { return cellOf(kValBigInt, &v); }
ScriptValue doubleCell(double v) { return cellOf(kValDouble, &v); }
ScriptValue moneyCell(int type, int64_t raw) { return cellOf(type, &raw); }
ScriptValue stringCell(const char* text) { return cellOf(kValString, text); }

ScriptValue numericCell(const char* text) {
  Numeric96_t n;
  numericParse(&n, text);
  return cellOf(kValNumeric, &n);
}

}  // namespace ktltest

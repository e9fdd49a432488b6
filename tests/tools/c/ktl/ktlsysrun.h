// Fixture of the "system" module's host-service tests: scripts compiled and
// run with the module, a module "sysprobe" (NewArray(...) makes a TArray of its
// arguments, Item(a, i) reads element i), the printed text captured, and a
// host hook that sees every message first.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"

namespace ktltest {

inline std::string systemRunPrinted;

class SystemRunTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgPrintSetup)
        static_cast<KtlPrintSetup*>(data)->output = [](const char* t) { systemRunPrinted += t; };
      if (code == kMsgErrorPrinted) errorText = static_cast<ScriptErrRec*>(data)->text;
      if (hook) {
        if (const int answer = hook(code, data)) return answer;
      }
      return inner ? inner(code, data) : 0;
    };
    ktlSystemModule(st);
    ktlNewNativeModule(st, "sysprobe", arrayProbes, nullptr, nullptr, nullptr);
  }

  // The printed text of the script's run (the error text in errorText).
  std::string run(const std::string& text) {
    systemRunPrinted.clear();
    errorText.clear();
    host.codes.clear();
    EXPECT_EQ(compile(text), 1) << text;
    if (!module) return "";
    EXPECT_TRUE(ktlRunBegin());
    ktlRunModules(false, st);
    EXPECT_EQ(st->stackTop, st->stackBase) << text;
    ktlRunEnd();
    return systemRunPrinted;
  }

  // Host setting n (1 to 7) of the state.
  void setSetting(int n, const char* value) {
    char*& slot = st->hostSettings[n - 1];
    ktlFree(slot);
    slot = nullptr;
    if (!value) return;
    slot = static_cast<char*>(ktlAlloc(std::strlen(value) + 1));
    std::strcpy(slot, value);
  }

  std::function<int(int code, void* data)> hook;
  std::string errorText;

 private:
  static void newArray() {
    TArray* array = ktlArrayNewDefault();
    for (int32_t i = 0; i < ktlParmCount(); ++i) {
      ScriptValue* cell = nullptr;
      ktlGetParm(i, &cell);
      ktlArraySetElem(array, i, cell);
    }
    ktlSetRetVal(kValObject, array);
  }
  static void item() {
    ScriptValue *a = nullptr, *i = nullptr;
    ktlGetParm(0, &a);
    ktlGetParm(1, &i);
    if (a->type != kValObject || i->type != kValInteger || !ktlAsArray(a->p)) return;
    ktlSetRetCell(ktlArrayElem(a->p, i->i));
  }
  static void arrayProbes(ScriptModule*) {
    ktlAddProc(kValObject, "NewArray", newArray, 0);
    ktlAddProc(kValUndefined, "Item", item, 0);
  }
};

}  // namespace ktltest

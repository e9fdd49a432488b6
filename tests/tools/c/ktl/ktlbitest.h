// Fixture of the built-in tests: a state with the "system" module whose
// scripts print into a string; a runtime error ends the run and is kept.
#pragma once

#include <string>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"

namespace ktltest {

class BuiltinTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgPrintSetup) static_cast<KtlPrintSetup*>(data)->output = capture;
      if (code == kMsgErrorPrinted) {
        const auto* rec = static_cast<ScriptErrRec*>(data);
        errorCode = rec->code;
        errorText = rec->text ? rec->text : "";
      }
      return inner ? inner(code, data) : 0;
    };
    ktlSystemModule(st);
  }

  // What the module's body prints; after a runtime error "!CODE" and the
  // error's text after the runtime-error words, if any.
  std::string run(const std::string& text) {
    printed().clear();
    errorCode = 0;
    errorText.clear();
    EXPECT_EQ(compile(text), 1) << text;
    if (!module) return "";
    EXPECT_TRUE(ktlRunBegin());
    ktlRunModules(false, st);
    ktlRunEnd();
    if (errorCode == 0) return printed();
    const std::string prefix = std::string(ktlErrorText(errorCode)) + " ";
    const std::string detail = errorText.compare(0, prefix.size(), prefix) == 0
                                   ? errorText.substr(prefix.size())
                                   : errorText;
    return printed() + "!" + std::to_string(errorCode) + " " + detail;
  }

  static std::string& printed() {
    static std::string text;
    return text;
  }
  static void capture(const char* text) { printed() += text; }

  int32_t errorCode = 0;
  std::string errorText;
};

// Rows of a script table: the source and what it prints.
struct ScriptRow {
  const char* source;
  std::string out;
};

}  // namespace ktltest

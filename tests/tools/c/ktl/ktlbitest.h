// Fixture of the built-in tests: a state with the "system" module whose
// scripts print into a string; a runtime error ends the run and is kept.
#pragma once

#include <string>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"
#include "kttest.h"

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

// Runs a Python judge over the cases (one a line) and the script's output:
// the judge's code sees the lists cases (lines) and got (the output text)
// and prints every disagreement; answers what it printed (or its failure).
inline std::string pythonJudge(const std::string& cases, const std::string& out,
                               const std::string& judge) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("cases.txt"), cases);
  kttest::writeFile(dir.file("out.txt"), out);
  kttest::writeFile(
      dir.file("judge.py"),
      "import sys\n"
      "cases = open(sys.argv[1]).read().splitlines()\n"
      "got = open(sys.argv[2], newline='').read()\n" +
          judge + "\nif len(got) != len(cases): print('lines', len(got), 'cases', len(cases))\n");
  std::string judged;
  const int status = kttest::runProgram(
      {KT_PYTHON, dir.file("judge.py"), dir.file("cases.txt"), dir.file("out.txt")}, &judged);
  return status == 0 ? judged : judged + "exit " + std::to_string(status);
}

// Rows of a script table: the source and what it prints.
struct ScriptRow {
  const char* source;
  std::string out;
};

}  // namespace ktltest

// Shared fixture of the interpreter tests: a fresh thread state made
// current, with the defaults an initialised interpreter has, and a host that
// records every message and answers from a table or a callback.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kttest.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace ktltest {

struct Recorder {
  std::vector<int> codes;
  std::map<int, int> answers;
  std::function<int(int code, void* data)> onMessage;

  static int proc(int code, void* data, void* handle) {
    auto* self = static_cast<Recorder*>(handle);
    self->codes.push_back(code);
    if (self->onMessage) {
      const int answer = self->onMessage(code, data);
      if (answer != 0) return answer;
    }
    const auto it = self->answers.find(code);
    return it == self->answers.end() ? 0 : it->second;
  }
  // The codes recorded, without those the state sends on its own at every
  // text (43, 109, 130, 110) unless asked for.
  std::vector<int> sent(std::initializer_list<int> only = {}) const;
};

// A state with the defaults of an initialised interpreter, current on the
// calling thread, with the recorder as its host.
ScriptThreadState* makeState(Recorder* host);

class StateTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The text form of the cell with the given format words.
  std::string text(ScriptValue* cell, int32_t width = 0, int32_t precision = -1, int32_t flags = 0);
  // Replaces host setting i of the state.
  void setHostSetting(int i, const std::string& value);

  Recorder host;
  ScriptThreadState* st = nullptr;
};

// A state inside a run (ktlRunBegin in set-up, ktlRunEnd in tear-down).
class RunTest : public StateTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A cell set from its native form; cells of the common types.
ScriptValue cellOf(int type, const void* native);
ScriptValue intCell(int32_t v);
ScriptValue bigCell(int64_t v);
ScriptValue doubleCell(double v);
ScriptValue moneyCell(int type, int64_t raw);
ScriptValue stringCell(const char* text);
ScriptValue numericCell(const char* text);
ScriptValue doubleLCell(double v);
ScriptValue dateCell(int day, int month, int year);
ScriptValue timeCell(int hours, int minutes, int seconds, int hundredths);

// The type and value of a cell, exact enough to compare: "INTEGER -7",
// "DOUBLE %.17g", "MONEY R=raw", "NUMERIC 12.50", "STRING text",
// "BOOL True", "DATE dd.mm.yyyy", "TIME hh:mm:ss.hh", "DATETIME %08x %08x"
// (date and time words), else the type's name.
std::string describe(const ScriptValue& cell);
// The code of a type by its table name (a failure for a name that is none).
int typeNamed(const std::string& name);

// A state with a compiler session whose lexer reads a text, and the
// compile errors it reported.
struct CompileError {
  int32_t code, line, column;
  std::string detail;
  bool operator==(const CompileError& o) const {
    return code == o.code && line == o.line && column == o.column;
  }
};

class CompileTest : public StateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Compiles the text as the module "t.mac": 1 when no error was recorded.
  // The module stays listed (also a failed one with keepFailed).
  int compile(const std::string& text, bool keepFailed = true);
  // One line per statement of the module's index: "LINE KIND" and the
  // tree of expressions, RETURN and blocks.
  std::vector<std::string> statements() const;
  // The tree of the module's only expression statement.
  std::string tree(const std::string& text);
  // The module's symbol of the upper-cased name (its own lists first).
  ScriptSymbol* symbol(const char* upperName) const;
  // Each source fails to compile with the given first error.
  struct ErrorRow {
    const char* source;
    CompileError error;
  };
  void expectFirstErrors(const std::vector<ErrorRow>& rows);

 public:
  // The text the reader delivers and where it stands.
  std::string source;
  size_t at = 0;

 protected:
  std::vector<CompileError> errors;
  ScriptModule* module = nullptr;
};

// A module record on the stack, named as a loaded one, in no list.
inline ScriptModule stackModule(const char* name, const char* fileName) {
  ScriptModule m{};
  m.head.name = name;
  m.head.kind = kSymModule;
  m.fileName = fileName;
  return m;
}

// The record manager of this build, for this process and the programs it
// starts.
void useRecordManager();
// The dictionary NAME.dbt of a description, written by mkdict.
std::string writeDictionary(const kttest::TempDir& dir, const std::string& name,
                            const std::string& description);

}  // namespace ktltest

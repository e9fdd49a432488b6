/*
 * Makes interpreter thread states for tests, compiles script text in them, and builds cells or
 * renders them as strings to compare. A Recorder is the host of each state: it logs a message's
 * code first, then lets its callback or answer table reply. The compile fixture uses that callback
 * both to feed the lexer from `source` and to collect reported errors. Set-up makes the state
 * before the run or lexer session opens, and tear-down closes the session before the state goes.
 */
#include "ktltest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dates/dates.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "numeric/ext80.h"
#include "sys/rtinit.h"

// The runtime's start block: the thread slot the states live in.
TRuntimeInit runtimeInit;

namespace ktltest {

// Order and repeats are kept. A non-empty list keeps just the codes it names, even one of the four
// that an empty list drops.
std::vector<int> Recorder::sent(std::initializer_list<int> only) const {
  std::vector<int> out;
  for (int c : codes)
    if (only.size() ? std::find(only.begin(), only.end(), c) != only.end()
                    : c != kMsgTextFinish && c != kMsgMoneyWords && c != kMsgDateWords &&
                          c != kMsgDateWordsAlt)
      out.push_back(c);
  return out;
}

// Answers null when no state can be created. The handle is stored before the proc is installed,
// because Recorder::proc dereferences its handle without a check.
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

// The index counts from 0. The old text is released with ktlFree, so a slot must hold ktlAlloc
// memory or null; an empty value stores an empty text, not null.
void StateTest::setHostSetting(int i, const std::string& value) {
  ktlFree(st->hostSettings[i]);
  st->hostSettings[i] = static_cast<char*>(ktlAlloc(value.size() + 1));
  std::memcpy(st->hostSettings[i], value.c_str(), value.size() + 1);
}

// gtest calls this even after a fatal failure in SetUp, hence the test of `st`. The proc is
// detached first, so destroying the state sends the recorder nothing.
void StateTest::TearDown() {
  if (st) {
    ktlSetHostProc(st, nullptr);
    ktlStateDestroy(st);
  }
  ktlSwitchState(nullptr);
}

void RunTest::SetUp() {
  StateTest::SetUp();
  ASSERT_TRUE(ktlRunBegin());
}

void RunTest::TearDown() {
  ktlRunEnd();
  StateTest::TearDown();
}

void CompileTest::SetUp() {
  StateTest::SetUp();
  // The reader is a plain function pointer and cannot capture, so the fixture travels as an
  // integer in readerData.
  host.onMessage = [this](int code, void* data) {
    if (code == kMsgLexSource) {
      auto* src = static_cast<ScriptLexSource*>(data);
      src->reader = [](intptr_t self) {
        auto* t = reinterpret_cast<CompileTest*>(self);
        if (t->at >= t->source.size()) return -1;
        // The unsigned cast keeps byte 0xFF as 255; as a signed char it would come out as -1, the
        // end mark.
        return int(static_cast<unsigned char>(t->source[t->at++]));
      };
      src->readerData = reinterpret_cast<intptr_t>(this);
    } else if (code == kMsgCompileError) {
      const auto* rec = static_cast<const ScriptErrRec*>(data);
      errors.push_back({rec->code, rec->line, rec->column, rec->text ? rec->text : ""});
    }
    return 0;
  };
  ASSERT_TRUE(ktlLexBegin());
}

void CompileTest::TearDown() {
  ktlLexEnd();
  StateTest::TearDown();
}

// Drops the module of the previous call, so symbols and statements taken from it must not be used
// afterwards. The text and its position are set before the compiler runs because the reader pulls
// from them during the call.
int CompileTest::compile(const std::string& text, bool keepFailed) {
  if (module) ktlDropModule(module, true);
  module = nullptr;
  source = text;
  at = 0;
  errors.clear();
  st->errorCount = 0;
  return ktlCompileModuleSource("t.mac", keepFailed, &module);
}

std::vector<std::string> CompileTest::statements() const {
  std::vector<std::string> out;
  if (!module) return out;
  RingList* index = &module->statements;
  for (auto* s = static_cast<ScriptStmt*>(ringFirst(index)); s;
       s = static_cast<ScriptStmt*>(ringNext(index, s))) {
    out.push_back(ktlStmtLine(s));
  }
  return out;
}

// Looks at the first statement of the body alone. The compile result is ignored, so a kept failed
// module can still yield a tree; the kind is tested before the cast, which holds for expression
// statements only.
std::string CompileTest::tree(const std::string& text) {
  compile(text);
  if (!module) return "no module";
  auto* s = static_cast<ScriptStmt*>(ringFirst(&module->scope.body));
  if (!s || s->kind != kStmtExpr) return "no expression";
  return ktlTreeText(reinterpret_cast<ScriptExprStmt*>(s)->tree);
}

ScriptSymbol* CompileTest::symbol(const char* upperName) const {
  return module ? ktlFindInScope(&module->head, upperName, false) : nullptr;
}

// Compares code, line and column of the first error; the detail text takes no part in the
// comparison.
void CompileTest::expectFirstErrors(const std::vector<ErrorRow>& rows) {
  for (const ErrorRow& r : rows) {
    EXPECT_EQ(compile(r.source), 0) << r.source;
    if (errors.empty()) {
      ADD_FAILURE() << r.source << ": no error";
      continue;
    }
    EXPECT_EQ(errors[0], r.error) << r.source << ": got " << errors[0].code << " at "
                                  << errors[0].line << "," << errors[0].column;
  }
}

// The conversion leaves its text in the interpreter's work buffer; the returned string is a copy,
// so a later conversion cannot change it.
std::string StateTest::text(ScriptValue* cell, int32_t width, int32_t precision, int32_t flags) {
  ScriptTextFormat format{0, 0, width, precision, flags, 0};
  ktlValToText(cell, &format);
  return ktlWorkBuf() ? ktlWorkBuf() : "";
}

// `native` must point to the form that belongs to `type`: the address of the number or record, but
// for a string the characters themselves.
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

std::string describe(const ScriptValue& c) {
  char buf[128];
  switch (c.type) {
    case kValInteger:
      return "INTEGER " + std::to_string(c.i);
    case kValBigInt:
      return "BIGINT " + std::to_string(c.i64);
    case kValDouble:
      std::snprintf(buf, sizeof buf, "DOUBLE %.17g", c.d);
      return buf;
    // The value is narrowed to double for printing, so two extended values that differ only beyond
    // double precision read the same.
    case kValDoubleL: {
      Ext80 e;
      std::memcpy(e.bytes, c.bytes, sizeof e.bytes);
      std::snprintf(buf, sizeof buf, "DOUBLEL %.17g", ext80ToDouble(&e));
      return buf;
    }
    case kValMoney:
    case kValMoneyL:
    case kValDecimal:
      return std::string(ktlTypeInfoOf(c.type)->name) + " R=" + std::to_string(c.i64);
    case kValNumeric:
      return "NUMERIC " + numericToString(c.n);
    case kValString:
      return std::string("STRING ") + (c.s ? c.s : "");
    case kValBool:
      return c.bytes[0] ? "BOOL True" : "BOOL False";
    // Day, month, then the year with its low byte first: 2024 is stored as E8 07, and 0xE8 | 0x07
    // << 8 gives 2024 again.
    case kValDate:
      std::snprintf(buf, sizeof buf, "DATE %02d.%02d.%04d", c.bytes[0], c.bytes[1],
                    c.bytes[2] | c.bytes[3] << 8);
      return buf;
    // The bytes run from hundredths up to hours, so 23:59:58.07 is stored as 7, 58, 59, 23 and
    // read from the back.
    case kValTime:
      std::snprintf(buf, sizeof buf, "TIME %02d:%02d:%02d.%02d", c.bytes[3], c.bytes[2], c.bytes[1],
                    c.bytes[0]);
      return buf;
    case kValDateTime:
      std::snprintf(buf, sizeof buf, "DATETIME %08x %08x", c.w.a, c.w.b);
      return buf;
    default:
      return std::string(ktlTypeInfoOf(c.type)->name);
  }
}

ScriptValue dateCell(int d, int m, int y) {
  const DateRec rec{uint8_t(d), uint8_t(m), uint16_t(y)};
  return ktltest::cellOf(kValDate, &rec);
}
ScriptValue timeCell(int h, int m, int s, int hh) {
  const TimeRec rec{uint8_t(hh), uint8_t(s), uint8_t(m), uint8_t(h)};
  return ktltest::cellOf(kValTime, &rec);
}
ScriptValue doubleLCell(double v) {
  Ext80 e;
  ext80FromDouble(v, &e);
  return ktltest::cellOf(kValDoubleL, &e);
}

// The match is case-sensitive. An unknown name records a test failure and still returns 0, which
// is itself a code in the table's range.
int typeNamed(const std::string& name) {
  for (int t = 0; t < kValTypeCount; ++t)
    if (name == ktlTypeInfoOf(t)->name) return t;
  ADD_FAILURE() << "no type " << name;
  return 0;
}

void useRecordManager() {
  setenv("KT_BTRV_REQUESTER", (kttest::binDir() + "/libktbtrv.so").c_str(), 1);
}

// The shell is there for the input redirection, and the quotes hold paths with blanks together. A
// failing mkdict fails the test with its output shown, yet the path is still returned.
std::string writeDictionary(const kttest::TempDir& dir, const std::string& name,
                            const std::string& description) {
  const std::string path = dir.file(name + ".dbt");
  const std::string desc = dir.file(name + ".txt");
  kttest::writeFile(desc, description);
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/bin/sh", "-c",
                                "'" + kttest::testBinDir() + "/mkdict' '" + path + "' < '" +
                                    desc + "'"},
                               &out),
            0)
      << out;
  return path;
}

}  // namespace ktltest

// The evaluator and the call engine in one run: members of native objects
// through their method table, the statement message, the module walk and
// the value stack after errors.
#include "ktl/ktleval.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktlapi.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlobject.h"
#include "ktltest.h"

namespace {

// An object with a settable property "Name" (id 1), a read-only "Size"
// (id 2) and a method "Go" (id 3); it counts what the evaluator asks of it.
struct Probe {
  const ExtObjTable* table;
  std::string name = "first";
  int byName = 0, byId = 0, calls = 0, refs = 0;
};

Probe* probeOf(void* o) { return static_cast<Probe*>(o); }

int32_t idOf(const char* name) {
  if (strcasecmp(name, "Name") == 0) return 1;
  if (strcasecmp(name, "Size") == 0) return 2;
  if (strcasecmp(name, "Go") == 0) return 3;
  if (strcasecmp(name, "createEnum") == 0) return 4;
  return -1;
}

// The enumerator the probe's createEnum makes: "next" (a method) counts
// up to limit, "item" (a property, hidden when asked) is the count.
struct Counter {
  const ExtObjTable* table;
  int n = 0, limit = 3, refs = 0;
  bool noItem = false;
};
Counter counter;

int32_t counterId(void*, const char* name) {
  if (strcasecmp(name, "next") == 0) return 1;
  if (strcasecmp(name, "item") == 0 && !counter.noItem) return 2;
  return -1;
}

int32_t counterGet(void* o, int32_t id, ScriptValue* out) {
  if (id != 2) return id == 1 ? 1 : -1;
  ktlValSet(out, kValInteger, &static_cast<Counter*>(o)->n);
  return 0;
}

const ExtObjTable counterTable = {
    kExtObjTableSize,
    [](void* o) { return ++static_cast<Counter*>(o)->refs; },
    [](void* o) { return --static_cast<Counter*>(o)->refs; },
    nullptr,
    nullptr,
    [](void* o, const char* name, ScriptValue* out, int32_t* id) {
      *id = counterId(o, name);
      return *id == -1 ? -1 : counterGet(o, *id, out);
    },
    counterGet,
    nullptr,
    [](void* o, int32_t id) {
      if (id != 1) return -1;
      auto* c = static_cast<Counter*>(o);
      const uint8_t more = ++c->n <= c->limit ? 1 : 0;
      ScriptValue* ret = ktlCurFrame(ktlThreadState())->returnCell;
      ktlValClear(ret);
      ktlValSet(ret, kValBool, &more);
      return 0;
    },
    nullptr,
    nullptr,
    [](void*) { return "TCounter"; },
    nullptr,
    [](void*) { return uint32_t(78); },
    nullptr,
    counterId,
    nullptr,
    nullptr,
    nullptr,
};

int32_t getById(void* o, int32_t id, ScriptValue* out) {
  Probe* p = probeOf(o);
  ++p->byId;
  if (id == 1) {
    ktlValSet(out, kValString, p->name.c_str());
    return 0;
  }
  if (id == 2) {
    const int32_t size = int32_t(p->name.size());
    ktlValSet(out, kValInteger, &size);
    return 0;
  }
  return id == 3 || id == 4 ? 1 : -1;
}

int32_t getByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  ++probeOf(o)->byName;
  *id = idOf(name);
  if (*id < 0) return -1;
  --probeOf(o)->byId;
  return getById(o, *id, out);
}

int32_t setByName(void* o, const char* name, ScriptValue* value, int32_t* id) {
  *id = idOf(name);
  if (*id == 3) return 1;
  if (*id != 1 || value->type != kValString) return -1;
  probeOf(o)->name = value->s;
  return 0;
}

// A hook of the probe's method "Go".
std::function<int32_t()> onGo;

int32_t callById(void* o, int32_t id) {
  if (id == 4) {
    counter.table = &counterTable;
    counter.n = 0;
    ScriptValue* ret = ktlCurFrame(ktlThreadState())->returnCell;
    ktlValClear(ret);
    ktlValSet(ret, kValObject, &counter);
    ++counter.refs;
    return 0;
  }
  if (id != 3) return -1;
  ++probeOf(o)->calls;
  return onGo ? onGo() : 0;
}

const ExtObjTable probeTable = {
    kExtObjTableSize,
    [](void* o) { return ++probeOf(o)->refs; },
    [](void* o) { return --probeOf(o)->refs; },
    setByName,
    nullptr,
    getByName,
    getById,
    nullptr,
    callById,
    nullptr,
    nullptr,
    [](void*) { return "TProbe"; },
    nullptr,
    [](void*) { return uint32_t(77); },
    nullptr,
    [](void*, const char* name) { return idOf(name); },
    nullptr,
    nullptr,
    nullptr,
};

std::string printed;
void capture(const char* text) { printed += text; }

class EvalTest : public ktltest::CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    compileHost = host.onMessage;
    SetUpHost();
    ktlSetObjRelease(true);
    printed.clear();
  }

  // The compile host of the fixture with the run's messages.
  void SetUpHost() {
    host.onMessage = [this](int code, void* data) {
      if (code == kMsgPrintSetup) static_cast<KtlPrintSetup*>(data)->output = capture;
      if (code == kMsgErrorPrinted) {
        const auto* rec = static_cast<ScriptErrRec*>(data);
        runErrors.push_back(rec->code);
        lastErrorText = rec->text ? rec->text : "";
      }
      if (code == 16 && statementAnswer) return statementAnswer(data);
      if (code >= kMsgTraceSpecial && code <= kMsgTraceInit) {
        const auto* rec = static_cast<const ScriptTraceRec*>(data);
        traced.push_back(std::to_string(code) + " " + rec->name + " " +
                         (rec->moduleName ? rec->moduleName : "-"));
      }
      return compileHost(code, data);
    };
  }

  // Compiles the text with the probe in its global O and runs the module:
  // true when every body answered 0.  The value stack is empty after it.
  bool run(const std::string& text) {
    EXPECT_EQ(compile("VAR o, a;\n" + text), 1) << text;
    if (!module) return false;
    runErrors.clear();
    host.codes.clear();
    EXPECT_TRUE(ktlRunBegin());
    st->statementMessages = statementAnswer ? 1 : 0;
    st->traceOptions = traceOptions;
    if (debugging) {
      st->debuggerActive = 1;
      st->stepMode = 2;
    }
    ScriptValue* o = ktlGlobalCell(symbol("O"));
    ktlValSet(o, kValObject, &probe);
    ++probe.refs;
    ScriptValue* a = ktlGlobalCell(symbol("A"));
    TArray* array = ktlArrayNewDefault();
    ktlValSet(a, kValObject, array);
    if (keepArray) keepArray(array);
    const bool ok = ktlRunModules(false, st);
    EXPECT_EQ(st->stackTop, st->stackBase) << text;
    EXPECT_EQ(st->currentFrame, nullptr) << text;
    ktlValClear(o);
    ktlValClear(a);
    ktlRunEnd();
    EXPECT_EQ(probe.refs, 0) << text;
    return ok;
  }

  Probe probe{&probeTable};
  std::vector<int32_t> runErrors;
  std::function<int(void*)> statementAnswer;
  std::string lastErrorText;
  bool debugging = false;
  std::function<int(int, void*)> compileHost;
  uint32_t traceOptions = 0;
  std::vector<std::string> traced;
  // Sees the run's array A before the run.
  std::function<void(TArray*)> keepArray;
};

TEST_F(EvalTest, MembersReadAndWriteThroughTheTable) {
  ASSERT_TRUE(run("VAR v = o.Name;\no.Name = v + \"!\";\n[######## ##](o.Name, o.Size);\n"));
  EXPECT_EQ(printed, " first!    6\r\n");
  EXPECT_EQ(probe.name, "first!");
}

TEST_F(EvalTest, AMemberIdIsLookedUpOnce) {
  ASSERT_TRUE(run("VAR s;\nFOR (VAR i, 1, 3) s = o.Size; END;\n"));
  EXPECT_EQ(probe.byName, 1);
  EXPECT_EQ(probe.byId, 2);
  // A member the table calls a method is called at once, every time.
  ASSERT_TRUE(run("FOR (VAR i, 1, 2) o.Go; END;\n"));
  EXPECT_EQ(probe.calls, 2);
}

TEST_F(EvalTest, MemberErrorsUnwindEveryCell) {
  struct Row {
    const char* source;
    int32_t error;
  };
  const Row rows[] = {
      {"VAR v = o.Nope;\n", 40},
      {"o.Go = 1;\n", 61},
      {"o.Size = 1;\n", 40},
      {"MACRO F(x) RETURN x.Nope; END;\nVAR v = \"s\" + F(o);\n", 40},
      {"MACRO F(x) VAR t = x; RETURN t + 1; END;\nVAR v = F(o);\n", 37},
      {"VAR v = o.Name.Size;\n", 77},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(run(r.source)) << r.source;
    EXPECT_EQ(runErrors, std::vector<int32_t>{r.error}) << r.source;
  }
}

TEST_F(EvalTest, TheStatementMessageStopsTheRun) {
  int seen = 0;
  // 1000 ends the run as an exit after the first statement.
  statementAnswer = [&](void*) { return ++seen == 2 ? 1000 : 0; };
  EXPECT_TRUE(run("[one];\n[two];\n"));
  EXPECT_EQ(printed, " one\r\n");
  EXPECT_EQ(host.sent({kMsgExitRequest}), std::vector<int>{kMsgExitRequest});
  // Any other answer is the user's break.
  seen = 0;
  printed.clear();
  statementAnswer = [&](void*) { return ++seen == 2 ? 5 : 0; };
  EXPECT_FALSE(run("[one];\n[two];\n"));
  EXPECT_EQ(runErrors, std::vector<int32_t>{17});
  EXPECT_EQ(printed, " one\r\n");
}

TEST_F(EvalTest, ForEnumeratesAnObject) {
  ASSERT_TRUE(
      run("FOR (VAR x, o) [#](x); END;\nFOR (VAR y, o) IF (y == 2) BREAK END; [#](y); END;\n"));
  EXPECT_EQ(printed, " 1\r\n 2\r\n 3\r\n 1\r\n");
  EXPECT_EQ(counter.refs, 0);
  struct Row {
    const char* source;
    bool noItem;
    const char* error;
  };
  const Row rows[] = {
      {"MACRO F() VAR c = o.createEnum; FOR (VAR x, c) END; END;\nF();\n", false,
       "createEnum not defined"},
      {"FOR (VAR x, o) END;\n", true, "Next or Item not defined"},
      {"FOR (VAR x, o) x = x.nope; END;\n", false, nullptr},
  };
  for (const Row& r : rows) {
    counter.noItem = r.noItem;
    EXPECT_FALSE(run(r.source)) << r.source;
    EXPECT_EQ(runErrors, std::vector<int32_t>{r.error ? 42 : 44}) << r.source;
    EXPECT_EQ(lastErrorText, r.error ? r.error : "x") << r.source;
    EXPECT_EQ(counter.refs, 0) << r.source;
  }
  counter.noItem = false;
}

TEST_F(EvalTest, TheDebuggerStopsWhereItsStepModeSays) {
  host.answers[kMsgStatementEvents] = 1;
  debugging = true;
  const char* source = "VAR x = 1;\nx = x + 1;\nIF (x == 2) [#](x); END;\n";
  struct Row {
    std::vector<int> answers;  // to message 60, in turn; 0 after the last
    int stops;
    bool ok;
    std::string printed;
  };
  const Row rows[] = {
      // Step into stops at every statement and at the IF's condition.
      {{2, 2, 2, 2}, 4, true, " 2\r\n"},
      // Going on without stepping stops no more.
      {{0}, 1, true, " 2\r\n"},
      // 9 asks again at the same statement.
      {{9, 9, 0}, 3, true, " 2\r\n"},
      // 4 is the user's break.
      {{2, 4}, 2, false, ""},
  };
  for (const Row& r : rows) {
    size_t next = 0;
    int stops = 0;
    host.onMessage = [&, inner = host.onMessage](int code, void* data) {
      if (code != 60) return inner(code, data);
      ++stops;
      return next < r.answers.size() ? r.answers[next++] : 0;
    };
    printed.clear();
    EXPECT_EQ(run(source), r.ok);
    EXPECT_EQ(stops, r.stops);
    EXPECT_EQ(printed, r.printed);
    EXPECT_EQ(runErrors, r.ok ? std::vector<int32_t>{} : std::vector<int32_t>{17});
    host.onMessage = nullptr;
    SetUpHost();
  }
}

TEST_F(EvalTest, TheTraceHookNamesWhatTheOptionsSelect) {
  const char* source =
      "VAR {braced} = 1;\nMACRO P(n) RETURN n; END;\nVAR x = {braced} + P(2);\nx = x + 1;\n";
  traceOptions = (1u << 2) | (1u << 4);
  ASSERT_TRUE(run(source));
  EXPECT_EQ(traced, (std::vector<std::string>{"174 {BRACED} T", "176 P T"}));
  traced.clear();
  traceOptions = 1u << 3;
  ASSERT_TRUE(run(source));
  EXPECT_EQ(traced, (std::vector<std::string>{"175 N T", "175 X T"}));
}

TEST_F(EvalTest, TemplateLinesGoToTheSelectedColumn) {
  int seen = 0;
  // The host selects the columns and flushes them between statements.
  statementAnswer = [&](void*) {
    ++seen;
    if (seen == 1) ktlSetColumn(2);
    if (seen == 2) ktlSetColumn(1);
    if (seen == 4) ktlSetColumn(2);
    if (seen == 5) ktlFlushColumns();
    return 0;
  };
  ASSERT_TRUE(run("[b1];\n[a1\na22];\n[a3];\n[b2];\n[end];\n"));
  EXPECT_EQ(printed, " a1 b1\r\na22 b2\r\n a3\r\n end\r\n");
  EXPECT_EQ(st->printedLines, 4);
  // A run's end drops what was not flushed.
  seen = 0;
  printed.clear();
  statementAnswer = [&](void*) { return ++seen == 1 ? (ktlSetColumn(1), 0) : 0; };
  ASSERT_TRUE(run("[kept in the column];\n"));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(ringCount(&st->columns[0]), 0);
}

TEST_F(EvalTest, ModulesRunOnceBetweenTheirMessages) {
  ASSERT_TRUE(run("[body];\n"));
  EXPECT_EQ(printed, " body\r\n");
  const std::vector<int> order = host.sent({105, 5, 6, 106});
  EXPECT_EQ(order, (std::vector<int>{105, 5, 6, 106}));
  // A host that answers 5 skips the body.
  host.answers[5] = 1;
  printed.clear();
  EXPECT_FALSE(run("[body];\n"));
  EXPECT_EQ(printed, "");
}

TEST_F(EvalTest, ArraysTakeElementsThroughIndexesAndValue) {
  ASSERT_TRUE(
      run("FOR (VAR i, 0, 99999) a[i] = i * 2; END;\n"
          "VAR same = 0;\nFOR (VAR j, 0, 99999) IF (a[j] == j * 2) same = same + 1 END; END;\n"
          "[###### ######](a.Size, same);\n"));
  EXPECT_EQ(printed, " 100000 100000\r\n");
  printed.clear();
  // Reading past the end extends; Size cuts; Value takes its index.
  ASSERT_TRUE(
      run("VAR x = a(4);\n[#](a.Size);\na.Size = 2;\n[#](a.Size);\n"
          "a.Value(1) = \"one\";\n[### ###############](a[1], a.Value);\n[#](a.Value(1));\n"));
  EXPECT_EQ(printed, " 5\r\n 2\r\n one Value container\r\n one\r\n");
}

TEST_F(EvalTest, ArraysSortWithAScriptComparator) {
  ASSERT_TRUE(run(
      "MACRO Cmp(x, y, extra) RETURN (x - y) * extra; END;\n"
      "a[0] = 3; a[1] = 1; a[2] = 2;\nVAR r = a.sort(\"Cmp\", 1);\n[##### # # #](r, a[0], a[1], "
      "a[2]);\n"
      "VAR p = @Cmp;\nr = a.sort(p, -1);\n[# # #](a[0], a[1], a[2]);\n"
      "a.Size = 1;\nr = a.sort(\"Cmp\", 1);\n[#####](r);\n"));
  EXPECT_EQ(printed, " True  1 2 3\r\n 3 2 1\r\n False\r\n");
  EXPECT_EQ(runErrors, std::vector<int32_t>{});
}

TEST_F(EvalTest, TheArrayProviderMakesArraysAndTheirEnumerators) {
  keepArray = [this](TArray*) {
    ASSERT_TRUE(ktlRegisterArrayClass());
    ScriptProvider* p = ktlFindProvider("TArray", nullptr);
    ASSERT_NE(p, nullptr);
    void* made = p->createByName(p->data, "tarray");
    ASSERT_NE(ktlAsArray(made), nullptr);
    ktlArrayTable()->release(made);
    // One array and one enumerator stay: the provider's clean-up destroys
    // them with the module.
    ktlArrayElem(p->createByName(p->data, "TArray"), 3);
    EXPECT_NE(p->createByName(p->data, "$tenumarray"), nullptr);
    // The run's A is an array of the provider: its enumerators are too.
    void* own = p->createByName(p->data, "TArray");
    ScriptValue* a = ktlGlobalCell(symbol("A"));
    ktlValClear(a);
    ktlValSet(a, kValObject, own);
  };
  ASSERT_TRUE(
      run("a[0] = 1; a[1] = \"two\";\nFOR (VAR x, a) [#](x); END;\n"
          "VAR e = a.createEnum;\n[#](e.next);\n"));
  EXPECT_EQ(printed, " 1\r\n two\r\n True\r\n");
  keepArray = nullptr;
}

TEST_F(EvalTest, ForEnumeratesAnArray) {
  struct Row {
    const char* source;
    const char* printed;
  };
  const Row rows[] = {
      {"a[0] = 1; a[1] = \"two\"; a[3] = 4;\nFOR (VAR x, a) [#](x); END;\n",
       " 1\r\n two\r\n Undefined\r\n 4\r\n"},
      // An empty array runs no iteration; BREAK and CONTINUE work as in
      // every loop.
      {"FOR (VAR x, a) [never]; END;\n[done]\n", " done\r\n"},
      {"FOR (VAR i, 0, 4) a[i] = i; END;\n"
       "FOR (VAR x, a) IF (x == 1) CONTINUE END; IF (x == 3) BREAK END; [#](x); END;\n",
       " 0\r\n 2\r\n"},
      // The enumerator walks the array as it is: elements added on the way
      // are reached, a shrunk array ends the walk.
      {"a[0] = 1;\nFOR (VAR x, a) [#](x); IF (x < 3) a[x] = x + 1 END; END;\n",
       " 1\r\n 2\r\n 3\r\n"},
      {"FOR (VAR i, 0, 4) a[i] = i; END;\nFOR (VAR x, a) [#](x); a.Size = 2; END;\n",
       " 0\r\n 1\r\n"},
      // Its members by hand: item is UNDEFINED before the first next and
      // after the last.
      {"a[0] = 5;\nVAR e = a.createEnum;\n[#](e.item);\n[#](e.next);\n[#](e.item);\n"
       "[#](e.next);\n[#](e.item);\n",
       " Undefined\r\n True\r\n 5\r\n False\r\n Undefined\r\n"},
  };
  for (const Row& r : rows) {
    printed.clear();
    ASSERT_TRUE(run(r.source)) << r.source;
    EXPECT_EQ(printed, r.printed) << r.source;
  }
  // An enumerator's unknown member is error 40 like any other object's.
  EXPECT_FALSE(run("VAR e = a.createEnum;\n[#](e.Nope);\n"));
  EXPECT_EQ(runErrors, std::vector<int32_t>{40});
}

TEST_F(EvalTest, ArrayErrorsLeaveNoCellBehind) {
  struct Row {
    const char* source;
    int32_t error;
  };
  const Row rows[] = {
      {"a.CheckBounds = 1 == 1;\na[0] = 1;\n", 82},
      {"VAR x = a.Nope;\n", 40},
      {"a.Size = \"big\";\n", 40},
      {"a.sort = 1;\n", 61},
      {"MACRO Cmp(x, y, e) RETURN x.y; END;\na[0] = 1; a[1] = 2;\nVAR r = a.sort(\"Cmp\");\n", 44},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(run(r.source)) << r.source;
    EXPECT_EQ(runErrors, std::vector<int32_t>{r.error}) << r.source;
  }
}

TEST_F(EvalTest, NativeCallsRunProceduresUnderATrap) {
  ASSERT_EQ(compile("MACRO Sub(a, b) RETURN a - b; END;\nMACRO Boom(x) RETURN x / 0; END;\n"), 1);
  std::vector<std::pair<int32_t, std::string>> notices;
  host.onMessage = [&, inner = host.onMessage](int code, void* data) {
    if (code == kMsgCallNotice) {
      const auto* n = static_cast<const KtlCallNotice*>(data);
      notices.push_back({n->event, n->procedure->name});
    }
    return inner(code, data);
  };
  ASSERT_TRUE(ktlRunBegin());
  const int32_t ten = 10, three = 3;
  ASSERT_TRUE(
      ktlCallProcV(ktlFindProc("sub"), kValInteger, &ten, kValInteger, &three, kCallArgsEnd));
  EXPECT_EQ(ktltest::describe(st->spareCell), "INTEGER 7");
  // The array holds the last argument first.
  const ScriptValue cells[] = {ktltest::intCell(3), ktltest::intCell(10)};
  ASSERT_TRUE(ktlCallProcCells(ktlFindProc("SUB"), cells, 2));
  EXPECT_EQ(ktltest::describe(st->spareCell), "INTEGER 7");
  // Sub(3): a missing argument is UNDEFINED, and 3 - UNDEFINED an error.
  EXPECT_FALSE(ktlCallProcByNameV("Sub", kValInteger, &three, kCallArgsEnd));
  EXPECT_EQ(notices, (std::vector<std::pair<int32_t, std::string>>{
                         {501, "SUB"}, {503, "SUB"}, {501, "SUB"}, {503, "SUB"}, {501, "SUB"}}));
  EXPECT_EQ(runErrors, std::vector<int32_t>{37});
  EXPECT_EQ(ktltest::describe(st->spareCell), "UNDEFINED");
  runErrors.clear();
  EXPECT_FALSE(ktlCallProcV(ktlFindProc("Boom"), kValInteger, &ten, kCallArgsEnd));
  EXPECT_EQ(runErrors, std::vector<int32_t>{48});
  EXPECT_FALSE(ktlCallProcV(nullptr, kCallArgsEnd));
  EXPECT_EQ(ktlFindProc("nosuch"), nullptr);
  EXPECT_EQ(st->stackTop, st->stackBase);
  EXPECT_EQ(st->currentFrame, nullptr);
  ktlRunEnd();
}

TEST_F(EvalTest, SymbolAccessReadsWritesAndCallsGlobals) {
  ASSERT_EQ(
      compile("CLASS TProbe() END;\nVAR g = 1, n : INTEGER, d : DATE, p : TProbe;\nCONST k = 2;\n"
              "MACRO Sub(a, b) RETURN a - b; END;\nMACRO Swap(a, b) VAR t = a; a = b; b = t; "
              "RETURN 0; END;\nMACRO Boom() RETURN 1 / 0; END;\n"),
      1);
  ASSERT_TRUE(ktlRunBegin());
  ScriptValue cell = ktltest::intCell(5);
  // Variables: get and get-or-call copy, put assigns; a call is refused.
  EXPECT_TRUE(ktlSymAccess(symbol("G"), kSymPut, nullptr, 0, &cell, nullptr));
  ScriptValue out;
  ktlValInit(&out);
  EXPECT_TRUE(ktlSymAccess(symbol("G"), kSymGet, nullptr, 0, &out, nullptr));
  EXPECT_EQ(ktltest::describe(out), "INTEGER 5");
  ktlValClear(&out);
  EXPECT_TRUE(ktlSymAccess(symbol("G"), kSymGetCall, nullptr, 0, &out, nullptr));
  EXPECT_EQ(ktltest::describe(out), "INTEGER 5");
  EXPECT_FALSE(ktlSymAccess(symbol("G"), kSymCall, nullptr, 0, &out, nullptr));
  // The extensions' slot 175 is the same access without by-reference flags.
  using SymAccessSlot = int (*)(ScriptSymbol*, int32_t, ScriptValue*, int32_t, ScriptValue*);
  const auto slot = reinterpret_cast<SymAccessSlot>(ktlApiTable()[175]);
  ScriptValue seven = ktltest::intCell(7);
  EXPECT_EQ(slot(symbol("G"), kSymPut, nullptr, 0, &seven), 1);
  ktlValClear(&out);
  EXPECT_EQ(slot(symbol("G"), kSymGet, nullptr, 0, &out), 1);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 7");
  EXPECT_EQ(slot(symbol("K"), kSymPut, nullptr, 0, &seven), 0);
  EXPECT_TRUE(ktlSymAccess(symbol("G"), kSymPut, nullptr, 0, &cell, nullptr));
  // A constant, a value that does not convert and an object of another
  // class are refused and change nothing.
  EXPECT_FALSE(ktlSymAccess(symbol("K"), kSymPut, nullptr, 0, &cell, nullptr));
  ScriptValue text;
  ktlValInit(&text);
  ktlValSet(&text, kValString, "42");
  EXPECT_TRUE(ktlSymAccess(symbol("N"), kSymPut, nullptr, 0, &text, nullptr));
  EXPECT_EQ(ktltest::describe(*ktlGlobalCell(symbol("N"))), "INTEGER 42");
  ktlValClear(&text);
  ktlValSet(&text, kValString, "zz");
  EXPECT_FALSE(ktlSymAccess(symbol("D"), kSymPut, nullptr, 0, &text, nullptr));
  EXPECT_EQ(ktltest::describe(*ktlGlobalCell(symbol("D"))), "UNDEFINED");
  ktlValClear(&text);
  ScriptValue object;
  ktlValInit(&object);
  ktlValSet(&object, kValObject, ktlArrayNewDefault());
  EXPECT_FALSE(ktlSymAccess(symbol("P"), kSymPut, nullptr, 0, &object, nullptr));
  ktlValClear(&object);
  ktlValSet(&object, kValObject, &probe);
  ++probe.refs;
  EXPECT_TRUE(ktlSymAccess(symbol("P"), kSymPut, nullptr, 0, &object, nullptr));
  ktlValClear(&object);
  ktlValClear(ktlGlobalCell(symbol("P")));
  EXPECT_EQ(probe.refs, 0);
  // Procedures: call and get-or-call; get is refused.  The cells hold the
  // last argument first; by-reference cells take their parameters back.
  ScriptValue cells[] = {ktltest::intCell(3), ktltest::intCell(10)};
  EXPECT_TRUE(ktlSymAccess(symbol("SUB"), kSymCall, cells, 2, &out, nullptr));
  EXPECT_EQ(ktltest::describe(out), "INTEGER 7");
  EXPECT_FALSE(ktlSymAccess(symbol("SUB"), kSymGet, cells, 2, &out, nullptr));
  const uint8_t byRef[] = {1, 0};
  EXPECT_TRUE(ktlSymAccess(symbol("SWAP"), kSymGetCall, cells, 2, nullptr, byRef));
  EXPECT_EQ(ktltest::describe(cells[0]), "INTEGER 10");
  EXPECT_EQ(ktltest::describe(cells[1]), "INTEGER 10");
  // A failed call is refused; the spare cell is clear after every access;
  // a symbol of another kind answers true.
  // Refusals report nothing.
  EXPECT_EQ(runErrors, std::vector<int32_t>{}) << lastErrorText;
  EXPECT_FALSE(ktlSymAccess(symbol("BOOM"), kSymCall, nullptr, 0, &out, nullptr));
  EXPECT_EQ(runErrors, std::vector<int32_t>{48});
  EXPECT_EQ(ktltest::describe(st->spareCell), "UNDEFINED");
  EXPECT_FALSE(ktlSymAccess(symbol("TPROBE"), kSymCall, nullptr, 0, &out, nullptr));
  EXPECT_TRUE(ktlSymAccess(module ? &module->head : nullptr, kSymGet, nullptr, 0, &out, nullptr));
  EXPECT_FALSE(ktlSymAccess(nullptr, kSymGet, nullptr, 0, &out, nullptr));
  ktlValClear(&out);
  EXPECT_EQ(st->stackTop, st->stackBase);
  EXPECT_EQ(st->currentFrame, nullptr);
  ktlRunEnd();
}

TEST_F(EvalTest, ANativeMemberRunsAProcedureWithItsArguments) {
  bool answer = false;
  onGo = [&] {
    answer = ktlRecallGuarded(ktlFindProc("Show"), 1);
    return 0;
  };
  // The object (argument 0) is dropped: Show takes the call's arguments,
  // the missing third UNDEFINED, and its result is the member's.
  ASSERT_TRUE(
      run("MACRO Show(x, y, z) [# # #](x, y, z); RETURN x + y; END;\n"
          "VAR r = o.Go(1, 2);\n[#](r);\n"));
  EXPECT_EQ(printed, " 1 2 Undefined\r\n 3\r\n");
  EXPECT_TRUE(answer);
  // An error inside: false, and the member call returns UNDEFINED with
  // every cell cleared; an exit inside is true.
  printed.clear();
  EXPECT_TRUE(run("MACRO Show(x) RETURN x / 0; END;\nVAR r = o.Go(1);\n[#](r);\n"));
  EXPECT_FALSE(answer);
  EXPECT_EQ(runErrors, std::vector<int32_t>{48});
  EXPECT_EQ(printed, " Undefined\r\n");
  onGo = [&] {
    answer = ktlRunProcByName("nosuch");
    return 0;
  };
  EXPECT_TRUE(run("o.Go(1);\n"));
  EXPECT_FALSE(answer);
  onGo = nullptr;
}

// A native entry finds procedures as its calling script sees them: the
// module's LOCAL ones too, which the global search does not find.
TEST_F(EvalTest, ANativeEntryFindsTheCallersProcedures) {
  std::vector<std::string> found;
  onGo = [&] {
    for (const char* name : {"helper", "Visible", "nosuch", "g"}) {
      ScriptSymbol* caller = ktlFindCallerProc(name);
      ScriptSymbol* global = ktlFindProc(name);
      found.push_back(std::string(name) + (caller ? " caller" : "") + (global ? " global" : ""));
    }
    return 0;
  };
  ASSERT_TRUE(run("LOCAL MACRO Helper() END; MACRO Visible() END; VAR g = 1;\n"
                  "MACRO P() o.Go(); END; P();\n"));
  EXPECT_EQ(found, (std::vector<std::string>{"helper caller", "Visible caller global", "nosuch",
                                              "g"}));
  onGo = nullptr;
  EXPECT_EQ(ktlFindCallerProc(nullptr), nullptr);
}

TEST_F(EvalTest, AnInheritedConstructorRunsOnTheCurrentObject) {
  void* seen = nullptr;
  onGo = [&] {
    // The member's object is the current object; the class body runs on
    // it with the call's arguments and leaves its result on top.
    seen = ktlThisObject(st);
    ScriptCallDesc call{symbol("BASE"), {}};
    ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
    ktlNewObject(&call, false, st);
    EXPECT_EQ(ktltest::describe(st->stackTop[-1]), "INTEGER 7");
    ktlPopIn(st);
    return 0;
  };
  ASSERT_TRUE(run("CLASS Base(x) [base #](x); RETURN 7; END;\no.Go;\n[#](o.Size);\n"));
  EXPECT_EQ(seen, &probe);
  EXPECT_EQ(printed, " base Undefined\r\n 5\r\n");
  onGo = nullptr;
  // A new instance has no member the class does not declare; outside a
  // method there is no object.
  EXPECT_TRUE(run("CLASS Base() END;\nVAR b = Base();\n"));
  EXPECT_FALSE(run("CLASS Base() END;\nVAR b = Base;\n[#](b.x);\n"));
  EXPECT_EQ(runErrors, std::vector<int32_t>{40});
  EXPECT_EQ(ktlThisObject(st), nullptr);
}

TEST(KtlObjects, AClassMatchesItsObjectsByTheTablesClassName) {
  Probe probe{&probeTable};
  ScriptSymbol cls{};
  cls.name = "TPROBE";
  EXPECT_TRUE(ktlObjOfClass(&probe, &cls));
  EXPECT_TRUE(ktlObjOfClass(&probe, nullptr));
  cls.name = "TARRAY";
  EXPECT_FALSE(ktlObjOfClass(&probe, &cls));
  counter.table = &counterTable;
  cls.name = "TCOUNTER";
  EXPECT_TRUE(ktlObjOfClass(&counter, &cls));
}

// A binding table that records what the evaluator asks of it.
std::vector<std::string> bindingCalls;

std::string selText(ScriptSelector* sel) {
  if (!sel) return "whole";
  return sel->kind == kSelMember ? ktlSelectorName(sel) : "#";
}

const KtlBindingTable recordingBindings = {
    [](ScriptSymbol* s, ScriptValue*) { bindingCalls.push_back(std::string("enter ") + s->name); },
    [](ScriptSymbol* s, ScriptValue*) { bindingCalls.push_back(std::string("start ") + s->name); },
    [](ScriptSymbol* s, ScriptValue*, ScriptSelector* sel, ScriptValue* out) {
      bindingCalls.push_back(std::string("read ") + s->name + " " + selText(sel));
      ktlValSet(out, kValString, "v");
    },
    [](ScriptSymbol* s, ScriptValue*, ScriptSelector* sel, ScriptValue* value) {
      bindingCalls.push_back(std::string("write ") + s->name + " " + selText(sel) + " " +
                             ktltest::describe(*value));
    },
};

TEST_F(EvalTest, BindingVariablesGoThroughTheBindingTable) {
  ktlSetBindings(&recordingBindings);
  bindingCalls.clear();
  const bool ok =
      run("FILE f(accounts);\n[# #](f.Name, f(2));\nf.Name = 5;\nf = 1;\n"
          "MACRO P() FILE g(x); VAR t = g; RETURN g.A.B; END;\nVAR r = P();\n");
  ktlSetBindings(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed, " v v\r\n");
  // A template evaluates its last argument first.
  EXPECT_EQ(bindingCalls, (std::vector<std::string>{
                              "start F", "read F #", "read F Name", "write F Name INTEGER 5",
                              "write F whole INTEGER 1", "enter G", "read G whole", "read G A"}));
  // The member of the field's value: a STRING has none.
  EXPECT_EQ(runErrors, std::vector<int32_t>{77});
}

TEST(KtlSplit, CutsAtBlanksLineFeedsOrTheWidth) {
  struct Row {
    const char* text;
    int32_t first, next;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"abc defgh", 5, 5, {"abc", "defgh"}},
      {"abcdefgh", 5, 5, {"abcde", "fgh"}},
      {"ab\ncd ef", 5, 5, {"ab", "cd ef"}},
      {"one two three", 3, 7, {"one", "two", "three"}},
      // A window followed by a blank is a whole line, its own blanks kept.
      {"a   b", 2, 2, {"a ", "b"}},
      {"", 5, 5, {}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> lines;
    EXPECT_EQ(ktlSplitText(r.text, r.first, r.next, &lines), int32_t(r.lines.size())) << r.text;
    EXPECT_EQ(lines, r.lines) << r.text;
  }
}

class ArrayTest : public ktltest::RunTest {};

TEST_F(ArrayTest, GrowsByChunksAndCountsReads) {
  TArray* a = ktlArrayNewDefault();
  EXPECT_EQ(ktlArraySize(a), 0);
  ScriptValue* five = ktlArrayElem(a, 5);
  EXPECT_EQ(ktlArraySize(a), 6);
  EXPECT_EQ(ktlArrayAllocated(a), 50);
  ASSERT_NE(ktlArrayElem(a, 60), nullptr);
  EXPECT_EQ(ktlArraySize(a), 61);
  EXPECT_EQ(ktlArrayAllocated(a), 61);
  EXPECT_EQ(ktlArrayChunkCount(a), 2);
  ktlArrayElem(a, 61);
  EXPECT_EQ(ktlArrayAllocated(a), 71);
  // Cells never move.
  EXPECT_EQ(ktlArrayElem(a, 5), five);
  EXPECT_EQ(ktlArrayElem(a, -1), nullptr);
  EXPECT_EQ(ktlArraySize(&st), -1);
  ktlArrayTable()->release(a);
}

TEST_F(ArrayTest, BoundsAndTheCellLimitAreErrors) {
  TArray* a = ktlArrayNewDefault();
  ktlArrayElem(a, 2);
  ktlArraySetCheck(a, 1);
  EXPECT_EQ(ktlGuarded([&] { ktlArrayElem(a, 3); }), kTrapRuntimeError);
  EXPECT_EQ(ktlErrObj()->code, 82);
  EXPECT_STREQ(ktlErrObj()->text, "[3]");
  ktlArraySetCheck(a, 0);
  host.codes.clear();
  EXPECT_EQ(ktlGuarded([&] { ktlArrayElem(a, kArrayMaxCells); }), kTrapOutOfMemory);
  EXPECT_EQ(host.sent({kMsgOutOfMemory}), std::vector<int>{kMsgOutOfMemory});
  EXPECT_EQ(ktlArraySize(a), 3);
  ktlArrayTable()->release(a);
}

TEST_F(ArrayTest, TheReferenceCountHasThirtyTwoBits) {
  TArray* a = ktlArrayNewDefault();
  const ExtObjTable* t = ktlArrayTable();
  for (int i = 0; i < 70000; ++i) t->addRef(a);
  for (int i = 0; i < 70000; ++i) t->release(a);
  ScriptValue v = ktltest::stringCell("kept");
  ktlArraySetElem(a, 0, &v);
  ktlValClear(&v);
  ScriptValue out;
  ktlValInit(&out);
  EXPECT_EQ(t->getPropById(a, 0, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "STRING kept");
  ktlValClear(&out);
  EXPECT_EQ(t->release(a), 0);
}

}  // namespace

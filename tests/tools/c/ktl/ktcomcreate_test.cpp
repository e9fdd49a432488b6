// CreateObject's where rule and the host's own class "TRcwHost", in
// process over the test KTCOM runtime: local or remote creation, and what
// element 0 of the block hands the new object.
#include <gtest/gtest.h>
#include <strings.h>

#include <string>

#include "ktcomtest.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktlbitest.h"

namespace {

int32_t hostClass(KtComEnv*, const char* module, const char* cls, IKtObj** out) {
  if (strcasecmp(module, "host") != 0 || strcasecmp(cls, "TRcwHost") != 0) return kKtRefused;
  *out = ktcomTestNewObj();
  return 0;
}

int handlerRecord = 0;  // stands for the host's handler record

class CreateRule : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ktcomTestReset();
    ktcomTestSetFactory(hostClass);
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      switch (code) {
        case kMsgKtcomEnvironment:
          static_cast<KtlKtcomEnvReq*>(data)->environment = ktcomTestEnv();
          return 1;
        case 87:
          static_cast<void**>(data)[0] = &handlerRecord;
          return 1;
        case kMsgStandAlone:
          return terminal;
        case kMsgGui:
          return gui;
        case 138:
          return sql;
        default:
          return inner ? inner(code, data) : 0;
      }
    };
    ktcomRcwModule(st);
  }
  void TearDown() override {
    ktcomTestSetFactory(nullptr);
    BuiltinTest::TearDown();
  }
  int terminal = 0, gui = 0, sql = 0;
};

TEST_F(CreateRule, WhereFalseMakesARemoteObjectOnlyWithATerminal) {
  struct Case {
    int terminal;
    const char* where;
    int32_t local;
  };
  const Case cases[] = {
      {0, "", 1}, {0, ", \"\", false", 1}, {1, ", \"\", false", 0}, {1, ", \"\", true", 1},
      {1, "", 1}, {1, ", \"\", 0", 1},
  };
  for (const Case& c : cases) {
    terminal = c.terminal;
    ktcomTestStats().creates.clear();
    const std::string text =
        std::string("VAR o = CreateObject(\"ktcomtest\", \"TTestObj\"") + c.where + ");\n";
    EXPECT_EQ(run(text), "") << text;
    ASSERT_EQ(ktcomTestStats().creates.size(), 1u) << text;
    EXPECT_EQ(ktcomTestStats().creates[0].local, c.local) << text;
    EXPECT_EQ(ktcomTestStats().creates[0].type0, -1) << "no block without arguments";
  }
}

TEST_F(CreateRule, TheHostClassGetsTheHandlerRecordOrTheHostsFlags) {
  gui = 1;
  sql = 1;
  EXPECT_EQ(run("VAR o = CreateObject(\"host\", \"trcwhost\");\nPrintLn(o.Twice(2));\n"), "4\r\n");
  ASSERT_EQ(ktcomTestStats().creates.size(), 1u);
  KtComTestCreate c = ktcomTestStats().creates[0];
  EXPECT_EQ(c.local, 1);
  EXPECT_EQ(c.type0, kKtArgHostObject);
  EXPECT_EQ(c.value0, reinterpret_cast<intptr_t>(&handlerRecord));
  EXPECT_EQ(c.flags0, 0) << "a value given, not a result";
  // Remotely a word: 2 for the graphical host, 4 for its own SQL; flags 0.
  terminal = 1;
  ktcomTestStats().creates.clear();
  EXPECT_EQ(run("VAR o = CreateObject(\"host\", \"TRcwHost\", \"\", false);\n"), "");
  ASSERT_EQ(ktcomTestStats().creates.size(), 1u);
  c = ktcomTestStats().creates[0];
  EXPECT_EQ(c.local, 0);
  EXPECT_EQ(c.type0, kKtArgI32);
  EXPECT_EQ(c.value0, 6);
  EXPECT_EQ(c.flags0, 0);
  // With arguments the block carries them and element 0 all the same.
  ktcomTestStats().creates.clear();
  EXPECT_EQ(run("VAR o = CreateObject(\"host\", \"TRcwHost\", \"\", true, 5);\n"), "");
  ASSERT_EQ(ktcomTestStats().creates.size(), 1u);
  EXPECT_EQ(ktcomTestStats().creates[0].type0, kKtArgHostObject);
}

// A wrapper's class test (its table slot 9) takes the script class named
// by its class name, and that class's bases.
TEST_F(CreateRule, AWrapperIsOfTheScriptClassOfItsNameAndItsBases) {
  EXPECT_EQ(run("CLASS TBase\nEND;\nCLASS (TBase) TTestObj\nEND;\nCLASS Other\nEND;\n"
                "VAR o = CreateObject(\"ktcomtest\", \"TTestObj\");\n"),
            "");
  ScriptSymbol* o = ktlFindGlobal("o");
  ASSERT_NE(o, nullptr);
  ScriptValue* cell = ktlGlobalCell(o);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->type, kValObject);
  const ExtObjTable* t = ktlObjTable(cell->p);
  ASSERT_NE(t->optional9, nullptr);
  const struct {
    const char* cls;
    int32_t yes;
  } rows[] = {{"TTestObj", 1}, {"TBase", 1}, {"Other", 0}};
  for (const auto& r : rows)
    EXPECT_EQ(t->optional9(cell->p, reinterpret_cast<intptr_t>(ktlFindGlobal(r.cls))), r.yes)
        << r.cls;
  EXPECT_EQ(t->optional9(cell->p, 0), 0);
}

}  // namespace

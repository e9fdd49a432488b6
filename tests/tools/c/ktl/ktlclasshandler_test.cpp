// Handlers bound to the methods of script class instances, and inherited
// calls: calling a member again inside an override or a handler reaches
// the next element of the slot's chain and at last the base method.
#include <gtest/gtest.h>

#include <string>

#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlsystem.h"
#include "ktl/ktlweakref.h"
#include "ktltest.h"

namespace ktlclasshandler_test {

std::string printed;
void capture(const char* text) { printed += text; }

// x is a C, derived from B, derived from A; each F adds its letter and
// calls F again; the procedures H and Once are handlers: they get the
// object first, then the call's arguments.
constexpr const char* kSource =
    "CLASS A MACRO F(n) RETURN \"A\" + n; END; MACRO K() RETURN \"k\"; END; END;\n"
    "CLASS (A) B MACRO F(n) RETURN \"B\" + F(n); END; END;\n"
    "CLASS (B) C MACRO F(n) RETURN \"C\" + F(n); END; MACRO G() RETURN F(\"g\"); END; END;\n"
    "VAR x = C(), w = WeakRef(x), fail = FALSE;\n"
    "MACRO H(o, n) RETURN \"H\" + o.F(n); END;\n"
    "MACRO Once(o, n) IF (fail) fail = FALSE; RETURN 1 / 0; END; RETURN \"O\" + o.F(n); END;\n"
    "MACRO Show() PrintLn(x.F(\"1\"), \" \", x.G()); END;\n"
    "MACRO Try() Show(); ONERROR PrintLn(\"caught\"); END;\n";

class ClassHandlerTest : public ktltest::CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    host.onMessage = [](int code, void* data) {
      if (code == kMsgPrintSetup) static_cast<KtlPrintSetup*>(data)->output = capture;
      return 0;
    };
    ktlSystemModule(st);
    ASSERT_EQ(compile(kSource), 1);
    ASSERT_TRUE(ktlRunBegin());
    ASSERT_TRUE(ktlRunModules(false, st));
    x = symbol("X")->value.p;
    ASSERT_NE(x, nullptr);
    printed.clear();
  }
  void TearDown() override {
    ktlRunEnd();
    CompileTest::TearDown();
  }

  int32_t bind(void* object, const char* method, const char* handler) {
    const ExtObjTable* t = ktlObjTable(object);
    return t->bindHandler(object, method, handler ? symbol(handler) : nullptr);
  }
  std::string call(const char* proc) {
    printed.clear();
    ktlCallProcCells(symbol(proc), nullptr, 0);
    EXPECT_EQ(st->stackTop, st->stackBase) << proc;
    return printed;
  }

  void* x = nullptr;
};

TEST_F(ClassHandlerTest, OverridesCallTheirBasesAndHandlersComeFirst) {
  // Without handlers the overrides run most derived first.
  EXPECT_EQ(call("SHOW"), "CBA1 CBAg\r\n");
  ASSERT_EQ(bind(x, "f", "H"), 0);
  EXPECT_EQ(call("SHOW"), "HCBA1 HCBAg\r\n");
  // A second handler is put at the head; the cursor was put back after
  // every call, so each call starts at the head again.
  ASSERT_EQ(bind(x, "F", "H"), 0);
  EXPECT_EQ(call("SHOW"), "HHCBA1 HHCBAg\r\n");
  // A handler of K: it runs instead of K and calls F, whose chain starts at
  // its head.
  ASSERT_EQ(bind(x, "K", "H"), 0);
  ScriptValue out;
  ktlValInit(&out);
  const int32_t k = ktlObjTable(x)->memberId(x, "K");
  ScriptValue arg = ktltest::stringCell("-");
  ASSERT_EQ(extObjInvoke(x, k, 4, 1, &arg, &out, nullptr), 0);
  EXPECT_EQ(ktltest::describe(out), "STRING HHHCBA-");
  ktlValClear(&arg);
  ktlValClear(&out);
}

TEST_F(ClassHandlerTest, AnErrorInsideAChainPutsTheCursorBack) {
  ASSERT_EQ(bind(x, "F", "ONCE"), 0);
  symbol("FAIL")->value = ktltest::cellOf(kValBool, "\1");
  EXPECT_EQ(call("TRY"), "caught\r\n");
  EXPECT_EQ(call("SHOW"), "OCBA1 OCBAg\r\n");
}

TEST_F(ClassHandlerTest, BindingRefusesWhatIsNoMethodOrNoProcedure) {
  struct Row {
    const char* method;
    const char* handler;
    int32_t answer;
  };
  const Row rows[] = {
      {"None", "H", -1},  // no such method
      {"F", nullptr, -1},  // no handler
      {"F", "X", -1},      // a variable
      {"F", "C", -1},      // a class
      {nullptr, "H", -1},
      {"G", "H", 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(bind(x, r.method, r.handler), r.answer)
        << (r.method ? r.method : "null") << " " << (r.handler ? r.handler : "null");
  // A method of a class is no handler.
  ScriptSymbol* cls = symbol("A");
  ScriptSymbol* k = classFindMemberQuiet(cls, "K", true, true);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(ktlObjTable(x)->bindHandler(x, "F", k), -1);
  // The built-in classes bind none.
  void* array = ktlArrayNewDefault();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(ktlObjTable(array)->bindHandler(array, "F", symbol("H")), -1);
  ktlObjTable(array)->release(array);
}

TEST_F(ClassHandlerTest, AHandlerKeepsItsModuleUntilTheInstanceEnds) {
  const int32_t before = module->objectsInUse;
  ASSERT_EQ(bind(x, "F", "H"), 0);
  EXPECT_EQ(module->objectsInUse, before + 1);
  // The instance and its handler go together.
  ktlValClear(&symbol("X")->value);
  EXPECT_EQ(module->objectsInUse, before - 1);
}

TEST_F(ClassHandlerTest, MessagesShowTheMostDerivedMethodOfASlot) {
  const ExtObjTable* t = ktlObjTable(x);
  KtlMemberInfo rec{};
  rec.id = t->memberId(x, "F");
  ASSERT_EQ(t->message(x, kObjMsgMemberById, &rec), 0);
  EXPECT_STREQ(rec.name, "F");
  // C's own F, its base's slot: one slot for the three.
  EXPECT_EQ(classFindMemberQuiet(symbol("C"), "F", true, true)->slot,
            classFindMemberQuiet(symbol("A"), "F", true, true)->slot);
  KtlMemberCounts c{};
  ASSERT_EQ(t->message(x, kObjMsgCounts, &c), 0);
  EXPECT_EQ(c.methods, 3);  // F, K and G
}

// Invoke and binding through a weak reference act on its target; once the
// target is gone invoke answers -1.
TEST_F(ClassHandlerTest, AWeakReferenceActsOnItsTarget) {
  void* w = symbol("W")->value.p;
  ASSERT_TRUE(ktlIsWeakRef(w));
  ASSERT_EQ(bind(w, "F", "H"), 0);
  const int32_t f = ktlObjTable(x)->memberId(x, "F");
  const int32_t k = ktlObjTable(x)->memberId(x, "K");
  ScriptValue out;
  ktlValInit(&out);
  ScriptValue arg = ktltest::stringCell("w");
  struct Row {
    int32_t member, op, answer;
    const char* result;
  };
  const Row rows[] = {
      {f, 4, 0, "STRING HCBAw"},  // call
      {k, 3, 2, "STRING k"},      // get, and as it is a method a call
      {k, 9, 0, "STRING k"},      // no such operation: nothing done
  };
  for (const Row& r : rows) {
    EXPECT_EQ(extObjInvoke(w, r.member, r.op, 1, &arg, &out, nullptr), r.answer) << r.op;
    EXPECT_EQ(ktltest::describe(out), r.result) << r.op;
  }
  EXPECT_EQ(ktlInstanceRefs(x), 1);  // invoke's own reference went again
  ktlValClear(&symbol("X")->value);
  EXPECT_EQ(extObjInvoke(w, f, 4, 1, &arg, &out, nullptr), -1);
  EXPECT_EQ(st->stackTop, st->stackBase);
  EXPECT_EQ(ktlObjTable(w)->bindHandler(w, "F", symbol("H")), -1);
  ktlValClear(&arg);
  ktlValClear(&out);
}

}  // namespace ktlclasshandler_test

// Weak references to script class instances through WeakRef, IsWeakRef and
// StrongRef, and a weak reference's own table once its target is gone.
#include "ktl/ktlweakref.h"

#include <string>

#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"

namespace {

using WeakRefs = ktltest::BuiltinTest;

constexpr const char* kClass = "CLASS N\n  VAR v = 5;\nEND;\n";

TEST_F(WeakRefs, AnswerForTheirTargetWhileItLivesAndAsGoneAfter) {
  struct WeakRow {
    const char* body;
    const char* printed;
  } rows[] = {
      {"VAR o = N(), w = WeakRef(o);\nPrintLn(IsWeakRef(w), \" \", IsWeakRef(o), \" \", w.v);\n"
       "w.v = 6;\nPrintLn(o.v);\n",
       "True False 5\r\n6\r\n"},
      // A weak reference of a weak reference is the same one.
      {"VAR o = N(), w = WeakRef(o), w2 = WeakRef(w);\nPrintLn(w2 == w, \" \", IsWeakRef(w2));\n",
       "True True\r\n"},
      {"VAR o = N(), w = WeakRef(o), s = StrongRef(w);\no = null;\nPrintLn(s.v);\n", "5\r\n"},
      // The weak reference does not keep its target alive.
      {"VAR o = N(), w = WeakRef(o), s;\no = null;\nPrintLn(IsWeakRef(w));\n"
       "s = StrongRef(w);\nPrintLn(ValType(s));\nPrintLn(w.v);\n",
       "True\r\n0\r\n!40 v"},
      {"VAR w = WeakRef(TArray());\n", "!42 The class does not support WeakRef"},
      {"VAR w = WeakRef(3);\n", "!42 Bad params"},
      {"PrintLn(IsWeakRef(3), \" \", ValType(StrongRef(4)));\n", "False 0\r\n"},
  };
  for (const WeakRow& row : rows)
    EXPECT_EQ(run(std::string(kClass) + row.body), row.printed) << row.body;
}

std::string& seen() {
  static std::string text;
  return text;
}

// Probe(w): the weak reference's own table, 70,000 more references and
// back, then its target through ktlWeakRefTarget.
void probe() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  void* w = cell->p;
  const ExtObjTable* t = ktlObjTable(w);
  seen() += std::string(t->className(w)) + " ";
  for (int i = 0; i < 70000; ++i) t->addRef(w);
  for (int i = 0; i < 70000; ++i) t->release(w);
  ScriptValue out;
  ktlValInit(&out);
  seen() += std::string(t->className(w)) + " " + std::to_string(t->getPropById(w, 0, &out)) +
            " " + std::to_string(t->optional18(w, 1)) + " " +
            std::to_string(t->identity(w) == uint32_t(reinterpret_cast<uintptr_t>(ktlWeakRefTable()))) +
            "\n";
  ktlValClear(&out);
  ktlWeakRefTarget(w);
  seen() += "target\n";
}

TEST_F(WeakRefs, TheTableOfAGoneTargetAnswersNullWeakRefAndCountsHave32Bits) {
  seen().clear();
  ktlNewNativeModule(
      st, "probe", [](ScriptModule*) { ktlAddProc(kValUndefined, "Probe", probe, 0); }, nullptr,
      nullptr, nullptr);
  EXPECT_EQ(run(std::string(kClass) +
                "VAR o = N(), w = WeakRef(o);\nProbe(w);\nPrintLn(w.v);\no = null;\nProbe(w);\n"),
            "5\r\n!42 Null WeakRef used!");
  EXPECT_EQ(seen(), "N N 0 0 1\ntarget\nNull WeakRef Null WeakRef -1 0 1\n");
  EXPECT_EQ(ktlWeakRefCount(), 1);  // the global w still holds it
}

}  // namespace

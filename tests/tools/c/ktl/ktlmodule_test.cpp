// Modules and symbols: module names, the module list and the current
// module, globals and the name index, hidden globals, literal constants,
// lookups through scopes, providers and release with zombies.
#include "ktl/ktlmodule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ktl/ktlnameindex.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "os/osmodule.h"

namespace {

// Shared by the tests because the callbacks below are plain functions and cannot capture a
// fixture. SetUp empties it, and tests clear it again before the part they want to watch.
std::vector<std::string> events;

// Fixture whose host writes released and attached modules into events under the codes 78 and 38.
// Callbacks of modules and providers write into the same list, so a single comparison checks their
// order relative to the messages.
class Modules : public ktltest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    events.clear();
    host.onMessage = [](int code, void* data) {
      if (code == kMsgModuleReleased)
        events.push_back("78 " + std::string(static_cast<char*>(data)));
      if (code == kMsgModuleAttached)
        events.push_back("38 " + std::string(static_cast<ScriptModule*>(data)->head.name));
      return 0;
    };
  }

  // Makes a module and puts it at the end of the list. Unless another module is chosen, the last
  // one is the current module, so globals made after this call go into it. The host's answer is
  // dropped here.
  ScriptModule* module(const char* file) {
    ScriptModule* m = nullptr;
    ktlNewModuleListed(st, file, &m, false, nullptr, nullptr);
    return m;
  }

  GlobalNameIndex* index() { return static_cast<GlobalNameIndex*>(st->globalNames); }

  // Collects the display names from front to back. These keep the spelling of the source, while
  // the name field is upper-cased.
  std::vector<std::string> names(RingList* list) {
    std::vector<std::string> out;
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s)))
      out.push_back(s->displayName);
    return out;
  }
};

TEST(ModuleNames, BaseNameUpperCasedWithoutExtension) {
  // The name is what follows the last slash or backslash, cut at its last dot and upper-cased. A
  // dot in first place is kept, so ".profile" does not become empty, and "report.v2.mac" loses
  // just ".mac". Where nothing remains, as for null, "" and "dir/", the name is "$".
  const struct {
    const char* file;
    const char* name;
  } rows[] = {
      {"Calc.mac", "CALC"},
      {"/srv/macros/Calc.mac", "CALC"},
      {"C:\\bank\\lib\\Ledger.mac", "LEDGER"},
      {"dir/report.v2.mac", "REPORT.V2"},
      {"noext", "NOEXT"},
      {".profile", ".PROFILE"},
      {"", "$"},
      {nullptr, "$"},
      {"dir/", "$"},
  };
  for (const auto& r : rows) {
    char out[kModuleNameMax + 1];
    ktlModuleNameOf(r.file, out);
    EXPECT_STREQ(out, r.name) << (r.file ? r.file : "(null)");
  }
  // 120 letters are more than fit, so the name is cut to kModuleNameMax characters; the buffer has
  // one more for the closing zero.
  const std::string longName(120, 'a');
  char out[kModuleNameMax + 1];
  ktlModuleNameOf((longName + ".mac").c_str(), out);
  EXPECT_EQ(std::string(out), std::string(kModuleNameMax, 'A'));
}

TEST_F(Modules, ListedModulesAreFoundAndTheCurrentOneIsChosen) {
  ScriptModule* calc = module("/srv/Calc.mac");
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(host.sent({kMsgModuleCreated}), std::vector<int>{kMsgModuleCreated});
  EXPECT_EQ(calc->head.kind, kSymModule);
  EXPECT_EQ(calc->head.owner, &calc->head);
  EXPECT_STREQ(calc->fileName, "/srv/Calc.mac");
  EXPECT_EQ(calc->fileId, -1);
  EXPECT_EQ(calc->previous, nullptr);
  ScriptModule* text = module(nullptr);
  EXPECT_STREQ(text->head.name, "$");
  // previous links a module to the one listed before it; the first module of the list has null
  // there.
  EXPECT_EQ(text->previous, calc);

  EXPECT_EQ(ktlFindModule("other/dir/calc.MAC"), calc);  // by the upper-cased base name
  EXPECT_EQ(ktlFindModule("Calc"), calc);
  EXPECT_EQ(ktlFindModule("Calculator.mac"), nullptr);
  EXPECT_TRUE(ktlModuleExists("CALC"));
  EXPECT_FALSE(ktlModuleExists("LEDGER"));
  EXPECT_TRUE(ktlSetModuleId("Calc.mac", 77));
  EXPECT_FALSE(ktlSetModuleId("Ledger.mac", 1));
  EXPECT_EQ(ktlFindModuleById(77), calc);
  // The id -1 stands for "not set". calc was given 77 above, so the module without a file name is
  // the one still found under -1.
  EXPECT_EQ(ktlFindModuleById(-1), text);

  EXPECT_EQ(ktlCurModule(), text);  // the last of the list
  // Returns the module that was chosen before. That is null here, although ktlCurModule gave an
  // answer: being last in the list is a fallback, not a choice.
  EXPECT_EQ(ktlSetCurModule(calc), nullptr);
  EXPECT_EQ(ktlCurModule(), calc);
  // The order of precedence is the import chain, then the module chosen by ktlSetCurModule, then
  // the last of the list. Clearing the chain brings the chosen module back, which is why the next
  // call still returns calc.
  st->importChain = text;  // the module being compiled comes first
  EXPECT_EQ(ktlCurModule(), text);
  st->importChain = nullptr;
  EXPECT_EQ(ktlSetCurModule(nullptr), calc);

  // Both of the state's module pointers are aimed at calc before it is dropped. The drop has to
  // reset them, or the calls that follow would reach freed memory.
  ktlSetCurModule(calc);
  ktlSwapLookupModule(calc);
  EXPECT_TRUE(ktlDropModuleByName("Calc.mac", false));
  EXPECT_FALSE(ktlModuleExists("CALC"));
  EXPECT_EQ(ktlCurModule(), text);  // the state names no freed module
  EXPECT_EQ(ktlSwapLookupModule(nullptr), nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"78 CALC"});
}

TEST_F(Modules, TheHostsAnswerToANewModuleIsReturned) {
  host.answers[kMsgModuleCreated] = 5;
  ScriptModule* m = nullptr;
  // The module is made even though the host answers 5; the caller gets both. The full path becomes
  // fileName, the file as given becomes fileDisplayName, and the last argument becomes the display
  // name of the symbol.
  EXPECT_EQ(ktlNewModuleListed(st, "a.mac", &m, false, "/full/a.mac", "A.mac"), 5);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->fileName, "/full/a.mac");
  EXPECT_STREQ(m->fileDisplayName, "a.mac");
  EXPECT_STREQ(m->head.displayName, "A.mac");
}

TEST_F(Modules, GlobalsGoInFrontSpecialOnesLastAndAreIndexed) {
  ScriptModule* m = module("g.mac");
  ScriptSymbol* a = ktlNewGlobal(0, "Alpha", false, false, false, nullptr);
  ScriptSymbol* special = ktlNewGlobal(0, "{Clock}", false, false, false, nullptr);
  ScriptSymbol* b = ktlNewGlobal(kValInteger, "beta", false, false, false, "Beta");
  // An ordinary global goes to the front, so the later beta precedes Alpha. A name in braces goes
  // to the end and stays there when beta is added.
  EXPECT_EQ(names(&m->globals), (std::vector<std::string>{"Beta", "Alpha", "{Clock}"}));
  EXPECT_STREQ(a->name, "ALPHA");
  EXPECT_STREQ(special->name, "{CLOCK}");
  EXPECT_EQ(a->flags, 0u);
  // A declared type sets kSymTyped, and the type 0 used for Alpha leaves the flags empty.
  // Declaring a type does not give a value: the cell is still undefined.
  EXPECT_EQ(b->flags, kSymTyped);
  EXPECT_EQ(b->declaredType, kValInteger);
  EXPECT_EQ(b->value.type, kValUndefined);
  EXPECT_EQ(a->owner, &m->head);
  EXPECT_EQ(ktlNameIndexFind(index(), "BETA", false), b);
  // The last of the three switches keeps the name as written instead of upper-casing it.
  ScriptSymbol* kept = ktlNewGlobal(0, "MixedCase", false, false, true, nullptr);
  EXPECT_STREQ(kept->name, "MixedCase");

  const ScriptValue pi = ktltest::doubleCell(3.25);
  ScriptSymbol* c = ktlAddConst(kValDouble, "Pi", &pi);
  EXPECT_EQ(c->flags, 0x803u);
  EXPECT_EQ(ktltest::describe(c->value), ktltest::describe(pi));

  // Dropping the module takes its globals out of the index.
  ktlDropModule(m, false);
  // Nothing is in use, so the unforced drop frees the module at once. Its symbols have to leave
  // the state's index as well, or a later lookup would return a freed one.
  EXPECT_EQ(ktlNameIndexFind(index(), "BETA", false), nullptr);
  EXPECT_EQ(ktlNameIndexFind(index(), "PI", false), nullptr);
}

TEST_F(Modules, HiddenGlobalsAreFoundOnlyInTheirOwnModule) {
  ScriptModule* lib = module("lib.mac");
  ScriptSymbol* shown = ktlNewGlobal(0, "Shown", false, false, false, nullptr);
  // There are two ways to hide a global: this switch hides those defined until it is set back to
  // 0, and the second of the three flags of ktlNewGlobal hides a single one, as for Asked.
  ktlSetHiddenDefs(1);
  ScriptSymbol* secret = ktlNewGlobal(0, "Secret", false, false, false, nullptr);
  ktlSetHiddenDefs(0);
  ScriptSymbol* asked = ktlNewGlobal(0, "Asked", false, true, false, nullptr);
  // A lookup that starts in the symbol's own module finds it even though hidden ones are otherwise
  // left out. In the state's index a hidden symbol has no entry at all.
  EXPECT_EQ(ktlFindSymbolEx("secret", &lib->head, true, nullptr), secret);  // from its own scope
  EXPECT_EQ(secret->flags, kSymHidden);
  EXPECT_EQ(asked->flags, kSymHidden);
  EXPECT_EQ(ktlNameIndexFind(index(), "SECRET", false), nullptr);
  module("main.mac");

  EXPECT_EQ(ktlFindSymbol("shown", nullptr), shown);
  EXPECT_EQ(ktlFindSymbol("secret", nullptr), nullptr);
  // Naming the owning module opens its hidden symbols to a lookup that has no scope. With the
  // third argument true they stay closed, and naming a module that does not own the symbol does
  // not help either.
  EXPECT_EQ(ktlFindSymbolEx("secret", nullptr, false, "lib.mac"), secret);
  EXPECT_EQ(ktlFindSymbolEx("secret", nullptr, true, "lib.mac"), nullptr);
  EXPECT_EQ(ktlFindSymbolEx("asked", nullptr, false, "main.mac"), nullptr);
  // The lookup module takes the place of a module name given in the call. It is reset afterwards
  // so that the last lookup runs under the ordinary rules.
  ktlSwapLookupModule(lib);
  EXPECT_EQ(ktlFindSymbolEx("asked", nullptr, false, nullptr), asked);
  ktlSwapLookupModule(nullptr);
  EXPECT_EQ(ktlFindSymbol("missing", nullptr), nullptr);
}

TEST_F(Modules, EqualLiteralsShareOneConstant) {
  ScriptModule* m = module("c.mac");
  ScriptValue five = ktltest::intCell(5), fiveAgain = ktltest::intCell(5);
  ScriptValue fiveDouble = ktltest::doubleCell(5.0), six = ktltest::intCell(6);
  ScriptSymbol* k5 = ktlConstSymbolOf(m, &five);
  EXPECT_EQ(ktlConstSymbolOf(m, &fiveAgain), k5);
  ScriptSymbol* k5d = ktlConstSymbolOf(m, &fiveDouble);
  // The type is part of a constant's identity: integer 5 and double 5.0 get separate symbols. With
  // 6 that makes the three constants counted below.
  EXPECT_NE(k5d, k5);
  EXPECT_NE(ktlConstSymbolOf(m, &six), k5);
  EXPECT_EQ(ringCount(&m->constants), 3);
  EXPECT_EQ(k5->flags, 0x801u);
  // Literal constants carry an empty name and live in a list of their own, so they do not show up
  // among the globals.
  EXPECT_STREQ(k5->name, "");
  EXPECT_EQ(ringCount(&m->globals), 0);

  ScriptValue text = ktltest::stringCell("ab");
  ScriptSymbol* kText = ktlConstSymbolOf(m, &text);
  // The constant has its own text with a reference count of 1. Clearing both of the caller's cells
  // below therefore leaves "ab" in the constant intact.
  EXPECT_NE(kText->value.s, text.s);  // a text of its own
  EXPECT_EQ(ktlStrRefCount(kText->value.s), 1);
  ScriptValue same = ktltest::stringCell("ab");
  EXPECT_EQ(ktlConstSymbolOf(m, &same), kText);
  ktlValClear(&text);
  ktlValClear(&same);
  EXPECT_EQ(ktltest::describe(kText->value), "STRING ab");
}

// Many constants, values that only look alike, and symbols another part
// put in the list or took out: each value keeps the one symbol it has.
TEST_F(Modules, ConstantSymbolsStayOnePerValueAmongMany) {
  ScriptModule* m = module("k.mac");
  std::vector<ScriptSymbol*> ints;
  for (int32_t i = 0; i < 3000; ++i) {
    const ScriptValue v = ktltest::intCell(i);
    ints.push_back(ktlConstSymbolOf(m, &v));
  }
  struct Row {
    ScriptValue a, b;
    bool same;
  };
  // Equality is stricter than a numeric comparison in some rows: 0.0 and -0.0 compare equal but
  // get two symbols, and so do 7 as a big integer and 7 as an integer. Numerics go by value, so
  // "1.50" and "1.5" share one.
  const Row rows[] = {
      {ktltest::doubleCell(0.0), ktltest::doubleCell(-0.0), false},
      {ktltest::doubleCell(2.5), ktltest::doubleCell(2.5), true},
      {ktltest::moneyCell(kValMoney, 100), ktltest::moneyCell(kValMoney, 101), false},
      {ktltest::moneyCell(kValMoney, 100), ktltest::moneyCell(kValMoney, 100), true},
      {ktltest::bigCell(7), ktltest::intCell(7), false},
      {ktltest::numericCell("1.50"), ktltest::numericCell("1.5"), true},
      {ktltest::dateCell(1, 2, 2024), ktltest::dateCell(1, 2, 2024), true},
  };
  for (const Row& r : rows) {
    ScriptSymbol* a = ktlConstSymbolOf(m, &r.a);
    EXPECT_EQ(ktlConstSymbolOf(m, &r.b) == a, r.same) << ktltest::describe(r.a);
  }
  // Asks again from the end in steps of 7, that is for 2999, 2992 and so on down to 3. This comes
  // after the other types were added, so the earlier answers must have survived the growth of the
  // list.
  for (int32_t i = 2999; i >= 0; i -= 7) {
    const ScriptValue v = ktltest::intCell(i);
    EXPECT_EQ(ktlConstSymbolOf(m, &v), ints[size_t(i)]) << i;
  }
  // A symbol put in the list by another part is found; one dropped is not
  // answered any more.
  ScriptSymbol* put = ktlNewSymbol("", kSymGlobalVar, 0, true, nullptr);
  // 1 << 20 is 1048576, well above the integers 0 to 2999 made before, so the symbol appended by
  // hand is the only one with this value.
  const ScriptValue big = ktltest::intCell(1 << 20);
  ktlValCopy(&big, &put->value);
  ringAppend(&m->constants, put);
  EXPECT_EQ(ktlConstSymbolOf(m, &big), put);
  // After the drop a request for 5 has to make a fresh symbol, which goes to the end of the list;
  // the second request must then return that same one.
  ktlDropSymbol(ints[5], kWhereConstants);
  const ScriptValue five = ktltest::intCell(5);
  ScriptSymbol* again = ktlConstSymbolOf(m, &five);
  EXPECT_EQ(ringLast(&m->constants), again);
  EXPECT_EQ(ktlConstSymbolOf(m, &five), again);
  // One another part takes out of the middle of the list is not answered
  // either, nor one it moves behind a later value.
  ringRemove(&m->constants, ints[9]);
  const ScriptValue nine = ktltest::intCell(9);
  ScriptSymbol* nineAgain = ktlConstSymbolOf(m, &nine);
  // ints[9] still exists, it is merely out of the list. Being in the list decides whether a symbol
  // may be answered, not whether it is still allocated.
  EXPECT_NE(nineAgain, ints[9]);
  EXPECT_EQ(ringLast(&m->constants), nineAgain);
  ringRemove(&m->constants, ints[11]);
  // The symbol was taken out and is put back behind its neighbour, so it is in the list again, and
  // 11 must be answered with it and not with a second symbol.
  ringInsertAfter(&m->constants, ints[11], ints[12]);
  const ScriptValue eleven = ktltest::intCell(11);
  EXPECT_EQ(ktlConstSymbolOf(m, &eleven), ints[11]);
  // This symbol was taken out of the list and belongs to no module any more, so the test has to
  // release it itself.
  ktlReleaseSymbol(ints[9]);
  for (const Row& r : rows) {
    // The rows are const, so the cells are released through copies. Each row's two cells were made
    // separately and are cleared separately.
    ScriptValue a = r.a, b = r.b;
    ktlValClear(&a);
    ktlValClear(&b);
  }
}

TEST_F(Modules, TheSpareCellAnswersForSymbolsWithoutValue) {
  module("p.mac");
  ScriptSymbol* proc = ktlNewSymbol("Proc", kSymProcedure, 0, false, nullptr);
  ringInsertAt(&ktlCurModule()->globals, proc, 0);
  ScriptValue* spare = ktlSpareCell();
  const ScriptValue seven = ktltest::intCell(7);
  // A 7 is planted in the spare cell first. That ktlGlobalCell returns the cell as undefined shows
  // that it is emptied before it is handed out for a symbol without a value.
  ktlValCopy(&seven, spare);
  EXPECT_EQ(ktlGlobalCell(proc), spare);
  EXPECT_EQ(spare->type, kValUndefined);
  ScriptSymbol* g = ktlNewGlobal(0, "G", false, false, false, nullptr);
  const int32_t v = 12;
  // The native value is passed by address and its type separately. A variable has a cell of its
  // own, so it is read back from there and not from the spare cell.
  ktlSetGlobal(g, kValInteger, &v);
  EXPECT_EQ(ktltest::describe(*ktlGlobalCell(g)), "INTEGER 12");
}

TEST_F(Modules, RunTimeLookupWalksLocalsParametersAndTheClassOfAMethod) {
  ScriptModule* m = module("s.mac");
  // ktlNewSymbol returns the common head. For a class or a method the object behind it is a
  // ScriptScopeSymbol, which is what makes this cast and the use of scope below possible.
  auto* cls =
      reinterpret_cast<ScriptScopeSymbol*>(ktlNewSymbol("Account", kSymClass, 0, false, nullptr));
  ringInsertAt(&m->globals, &cls->head, 0);
  auto* method =
      reinterpret_cast<ScriptScopeSymbol*>(ktlNewSymbol("Deposit", kSymMethod, 0, false, nullptr));
  // The lookup goes from a method to its class over this link. Putting the method into the class's
  // list alone would not lead from the method to Owner or Balance.
  method->scope.outer = &cls->head;
  ringInsertAt(&cls->scope.locals, &method->head, 0);
  auto add = [](RingList* list, const char* name, int kind) {
    ScriptSymbol* s = ktlNewSymbol(name, kind, 0, false, nullptr);
    ringAppend(list, s);
    return s;
  };
  ScriptSymbol* local = add(&method->scope.locals, "Sum", kSymLocalVar);
  ScriptSymbol* param = add(&method->scope.parameters, "Amount", kSymLocalVar);
  // Balance exists twice, as a parameter of the method and as a property of the class. From the
  // method the parameter answers, from the class the property.
  ScriptSymbol* shadow = add(&method->scope.parameters, "Balance", kSymLocalVar);
  ScriptSymbol* member = add(&cls->scope.locals, "Balance", kSymProperty);
  ScriptSymbol* owner = add(&cls->scope.locals, "Owner", kSymProperty);
  ScriptSymbol* global = ktlNewGlobal(0, "Rate", false, false, false, nullptr);
  const struct {
    const char* name;
    ScriptSymbol* scope;
    ScriptSymbol* found;
  } rows[] = {
      {"sum", &method->head, local},          {"AMOUNT", &method->head, param},
      {"balance", &method->head, shadow},     {"Owner", &method->head, owner},
      {"balance", &cls->head, member},        {"rate", &method->head, global},
      {"account", &method->head, &cls->head}, {"sum", &cls->head, nullptr},
      {"nothing", &method->head, nullptr},
  };
  // The walk goes outward: locals, parameters, the class, then the globals. It does not go inward,
  // so Sum, a local of Deposit, is not found when the lookup starts at the class.
  for (const auto& r : rows)
    EXPECT_EQ(ktlFindSymbolEx(r.name, r.scope, true, nullptr), r.found) << r.name;
}

// Indexed by the argument of the callback: [0] counts detaching, [1] attaching again.
int attachCalls[2];
void recordAttach(int attach) {
  ++attachCalls[attach];
  events.push_back("attach " + std::to_string(attach));
}
void recordDone() { events.push_back("done"); }
// Stores the address of a static word, so a test can see from a non-null data pointer that the
// init function ran and that its result was kept.
void providerInit(void** data) {
  static int word;
  *data = &word;
  events.push_back("init");
}
void providerCleanup(void*) { events.push_back("cleanup"); }

struct Info {
  const char* className;
};
Info infos[] = {{"Ledger"}, {"Report"}};
// Describes two classes under the numbers 0 and 1 and answers null for other names, which is how a
// provider shows that it has no further class.
void* twoClasses(void*, const char* name) {
  for (int i = 0; i < 2; ++i)
    if (std::string(name) == "$KtlSelfInfo" + std::to_string(i)) return &infos[i];
  return nullptr;
}
int asked;
// Gives an answer for whatever name it is asked, so the enumeration can end only at the caller's
// own limit; asked counts how far it gets.
void* everyClass(void*, const char*) {
  ++asked;
  return &infos[0];
}

TEST_F(Modules, ProvidersMakeOneExtClassPerSelfDescription) {
  ScriptModule* m = module("ext.mac");
  ScriptProvider* p = ktlAddProvider(providerInit, providerCleanup, nullptr, twoClasses);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->data, nullptr);
  EXPECT_EQ(p->initialised, 1);
  // Ledger is described first and Report second, and each class goes to the front of the globals,
  // so Report stands first.
  EXPECT_EQ(names(&m->globals), (std::vector<std::string>{"Report", "Ledger"}));
  ScriptSymbol* ledger = ktlNameIndexFind(index(), "LEDGER", true);
  ASSERT_NE(ledger, nullptr);
  EXPECT_EQ(ledger->kind, kSymExtClass);
  // The extra data of an external class begins with a pointer. For a self-described class it leads
  // to the description, for a class known through a create function to the provider.
  EXPECT_EQ(*static_cast<void**>(ktlSymbolExtra(ledger)), &infos[0]);

  asked = 0;
  ktlAddProvider(nullptr, nullptr, nullptr, everyClass);
  EXPECT_EQ(asked, 1000);  // "$KtlSelfInfo0" to "$KtlSelfInfo999"
  // The 2 classes from before plus 1000 new ones. The new ones have the same name as an existing
  // class, and they are added all the same.
  EXPECT_EQ(ringCount(&m->globals), 1002);
  ktlDropModule(m, true);
  EXPECT_EQ(ktlNameIndexFind(index(), "LEDGER", true), nullptr);
}

TEST_F(Modules, AModuleInUseBecomesAZombieUntilForcedOrReattached) {
  ScriptModule* m = module("Ext.mac");
  m->attach = recordAttach;
  m->done = recordDone;
  m->initialised = 1;
  ktlAddProvider(providerInit, providerCleanup, nullptr, nullptr);
  attachCalls[0] = attachCalls[1] = 0;
  events.clear();

  // Not forced, so the module is only detached: it leaves the module list for the zombies and its
  // attach callback gets 0. Message 78, the provider's cleanup and done do not come yet.
  ktlDropModule(m, false);
  EXPECT_FALSE(ktlModuleExists("EXT"));
  EXPECT_EQ(ringFirst(&st->zombieModules), m);
  EXPECT_EQ(events, std::vector<std::string>{"attach 0"});

  // A module is listed in between, so that the end of the list is a new place for the one that
  // returns: its previous link must now point to Other.
  ScriptModule* other = module("Other.mac");
  EXPECT_EQ(ktlReattachModule("nothing.mac"), nullptr);
  EXPECT_EQ(ktlReattachModule("lib/ext.mac"), m);
  EXPECT_EQ(ringLast(&st->modules), m);
  EXPECT_EQ(m->previous, other);
  EXPECT_EQ(m->objectsActive, 1);
  EXPECT_EQ(ringFirst(&st->zombieModules), nullptr);

  events.clear();
  ktlDropModule(m, true);
  // The forced drop has a fixed order: first the host is told, then the provider cleans up, and
  // done comes last. The attach callback is not called again, so both counters stay at 1.
  EXPECT_EQ(events, (std::vector<std::string>{"78 EXT", "cleanup", "done"}));
  EXPECT_EQ(attachCalls[0], 1);
  EXPECT_EQ(attachCalls[1], 1);
}

TEST_F(Modules, ObjectsInUseKeepAModuleAndADestroyedStateFreesItsZombies) {
  ScriptModule* m = module("Objects.mac");
  // An object in use is enough to keep the module; it has neither an attach callback nor a
  // provider here.
  m->objectsInUse = 1;
  ktlNewGlobal(0, "Kept", false, false, false, nullptr);
  ktlDropModule(m, false);
  EXPECT_EQ(ringFirst(&st->zombieModules), m);
  EXPECT_EQ(ktlNameIndexFind(index(), "KEPT", false), nullptr) << "a zombie is no module to find";
  EXPECT_EQ(ktlReattachModule("Objects.mac"), m);
  // Returning to the module list has to put the globals back into the name index, because becoming
  // a zombie took them out.
  EXPECT_NE(ktlNameIndexFind(index(), "KEPT", false), nullptr);
  ktlDropModule(m, false);
  events.clear();
  ktlDropModule(module("Plain.mac"), false);
  // The module with nothing in use is released straight away. The zombie stays silent: its own
  // release would have added "78 OBJECTS".
  EXPECT_EQ(events, std::vector<std::string>{"78 PLAIN"});
  module("Left.mac");
  // TearDown destroys the state with a listed module and a zombie still in
  // use; the sanitizer build sees that both are freed.
}

}  // namespace

namespace {

// Adds one listed module, which is then the current one, so that variables, procedures and classes
// made by the tests have a place to go.
class Scopes : public Modules {
 protected:
  void SetUp() override {
    Modules::SetUp();
    m = module("Scopes.mac");
  }
  ScriptModule* m = nullptr;
};

TEST_F(Scopes, NewVariablesTakeTheirKindsListsAndSlots) {
  ScriptSymbol* owner = nullptr;
  // No scope has been pushed yet, so kWhereAuto makes a module global. The owner comes back
  // through the third parameter's neighbour, the pointer argument, which may also be null.
  ScriptSymbol* g =
      ktlNewVar(kValInteger, "Total", kWhereAuto, &owner, false, false, false, nullptr);
  EXPECT_EQ(g->kind, kSymGlobalVar);
  EXPECT_EQ(owner, &m->head);
  EXPECT_EQ(ktlNameIndexFind(index(), "TOTAL", false), g);

  ScriptScopeSymbol* proc = ktlNewProc("Post", false, nullptr);
  EXPECT_EQ(proc->head.kind, kSymProcedure);
  // Makes the procedure the innermost scope under the id 1. From here on kWhereAuto means a local
  // of Post, and new symbols take over the scope id.
  ktlPushScope(&proc->head, 1);
  EXPECT_EQ(ktlCurScope(), &proc->head);
  ScriptSymbol* a = ktlNewVar(0, "A", kWhereParams, &owner, false, false, false, nullptr);
  ScriptSymbol* b = ktlNewVar(0, "B", kWhereParams, nullptr, false, false, false, nullptr);
  ScriptSymbol* x = ktlNewVar(0, "X", kWhereAuto, nullptr, false, false, false, nullptr);
  ScriptSymbol* y = ktlNewVar(0, "Y", kWhereLocalsToo, nullptr, false, false, false, nullptr);
  EXPECT_EQ(owner, &proc->head);
  const struct {
    ScriptSymbol* s;
    int kind;
    int32_t slot;
  } rows[] = {
      {a, kSymLocalVar, -1}, {b, kSymLocalVar, -2}, {x, kSymLocalVar, 0}, {y, kSymLocalVar, 1}};
  // Parameters are numbered downward from -1 and locals upward from 0, so the sign of a slot tells
  // the two apart: A and B get -1 and -2, X and Y get 0 and 1.
  for (const auto& r : rows) {
    EXPECT_EQ(r.s->kind, r.kind) << r.s->name;
    EXPECT_EQ(r.s->slot, r.slot) << r.s->name;
    EXPECT_EQ(r.s->scopeId, 1) << r.s->name;
    EXPECT_EQ(r.s->owner, &proc->head) << r.s->name;
  }
  // Parameters are appended and keep the order of their declaration, whereas a new local goes to
  // the front, so Y precedes X although its slot is the higher one.
  EXPECT_EQ(names(&proc->scope.parameters), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(names(&proc->scope.locals), (std::vector<std::string>{"Y", "X"}));
  EXPECT_EQ(ktlNameIndexFind(index(), "X", false), nullptr);
  ktlDropSymbol(y, kWhereLocals);
  EXPECT_EQ(names(&proc->scope.locals), (std::vector<std::string>{"X"}));
  ktlPopScope();
  // Popping leaves the module's own level, which has depth 1 and scope id 0.
  EXPECT_EQ(ktlScope()->depth, 1);
  EXPECT_EQ(ktlScope()->scopeId, 0);

  ScriptScopeSymbol* cls = ktlNewClass("Account", nullptr, false, nullptr);
  ktlPushScope(&cls->head, 2);
  // Inside a class the same calls give members: variables become properties with slots from 0, and
  // procedures become methods numbered from 0 on a separate count.
  ScriptSymbol* p1 = ktlNewVar(0, "Balance", kWhereLocals, nullptr, false, false, false, nullptr);
  ScriptSymbol* p2 = ktlNewVar(0, "Owner", kWhereAuto, nullptr, false, false, false, nullptr);
  ScriptScopeSymbol* m1 = ktlNewProc("Deposit", false, nullptr);
  ScriptScopeSymbol* m2 = ktlNewProc("Withdraw", false, nullptr);
  EXPECT_EQ(p1->kind, kSymProperty);
  EXPECT_EQ(p1->slot, 0);
  EXPECT_EQ(p2->slot, 1);
  EXPECT_EQ(m1->head.kind, kSymMethod);
  EXPECT_EQ(m1->scope.methodNumber, 0);
  EXPECT_EQ(m2->scope.methodNumber, 1);
  EXPECT_EQ(m2->scope.outer, &cls->head);
  ktlPopScope();
  EXPECT_EQ(ktlFindClass("account"), &cls->head);
  // Post exists, but it is a procedure, and a class lookup does not accept other kinds of symbol.
  EXPECT_EQ(ktlFindClass("Post"), nullptr);
}

TEST_F(Scopes, CompileTimeLookupWalksOutwardByTheRules) {
  ScriptSymbol* rate = ktlNewVar(0, "Rate", kWhereAuto, nullptr, false, false, false, nullptr);
  ScriptSymbol* modX = ktlNewVar(0, "X", kWhereAuto, nullptr, false, false, false, nullptr);
  ScriptScopeSymbol* base = ktlNewClass("Base", nullptr, false, nullptr);
  // Put into the base's list by hand as a plain local variable, next to the property Limit. The
  // derived class inherits the property but does not see this one.
  ScriptSymbol* baseLocal = ktlNewSymbol("Tmp", kSymLocalVar, 0, false, nullptr);
  ringAppend(&base->scope.locals, baseLocal);
  ScriptSymbol* limit = ktlNewSymbol("Limit", kSymProperty, 0, false, nullptr);
  ringAppend(&base->scope.locals, limit);
  ScriptScopeSymbol* cls = ktlNewClass("Account", &base->head, false, nullptr);
  ktlPushScope(&cls->head, 1);
  ScriptSymbol* balance =
      ktlNewVar(0, "Balance", kWhereLocals, nullptr, false, false, false, nullptr);
  ScriptSymbol* classParam =
      ktlNewVar(0, "Start", kWhereParams, nullptr, false, false, false, nullptr);
  ScriptScopeSymbol* method = ktlNewProc("Deposit", false, nullptr);
  ktlPushScope(&method->head, 2);
  ScriptSymbol* amount =
      ktlNewVar(0, "Amount", kWhereParams, nullptr, false, false, false, nullptr);
  ScriptSymbol* self = ktlNewVar(0, "This", kWhereLocals, nullptr, false, false, false, nullptr);
  ScriptSymbol* shadowX = ktlNewVar(0, "X", kWhereLocals, nullptr, false, false, false, nullptr);

  // The owner is the scope through which a name was reached, not always the list that holds it.
  // Limit lies in Base but is reported for Account, and This is a local of the method but is
  // reported for the class.
  const struct {
    const char* name;
    bool declaring;
    ScriptSymbol* found;
    ScriptSymbol* owner;
  } rows[] = {
      {"AMOUNT", false, amount, &method->head},
      {"THIS", false, self, &cls->head},
      {"X", false, shadowX, &method->head},
      {"BALANCE", false, balance, &cls->head},
      {"DEPOSIT", false, &method->head, &cls->head},
      {"LIMIT", false, limit, &cls->head},
      {"TMP", false, nullptr, nullptr},    // a base's kind-2 symbol does not count
      {"START", false, nullptr, nullptr},  // class parameters are not members
      {"RATE", false, rate, &m->head},
      {"ACCOUNT", false, &cls->head, &m->head},
      {"MISSING", false, nullptr, nullptr},
      {"AMOUNT", true, amount, &method->head},
      {"BALANCE", true, nullptr, nullptr},  // declaring looks only at the innermost
      {"RATE", true, nullptr, nullptr},
  };
  for (const auto& r : rows) {
    ScriptSymbol* owner = nullptr;
    EXPECT_EQ(ktlLookupName(r.name, &owner, r.declaring, false, false), r.found)
        << r.name << (r.declaring ? " declaring" : "");
    EXPECT_EQ(owner, r.owner) << r.name;
  }
  ktlPopScope();
  ScriptSymbol* owner = nullptr;
  // With the method popped, the class is the innermost scope and its parameter Start is visible.
  // From inside the method the same name gave nothing.
  EXPECT_EQ(ktlLookupName("START", &owner, false, false, false), classParam);
  EXPECT_EQ(ktlLookupName("LIMIT", &owner, false, false, false), limit);
  // When declaring, a class still counts its inherited properties as its own, so Limit is found
  // here, while a method that declares does not look as far as its class.
  EXPECT_EQ(ktlLookupName("LIMIT", &owner, true, false, false), limit);
  ktlPopScope();
  // The X of the method is out of reach once its scope is popped, and the module's X answers
  // again, whether declaring or not.
  EXPECT_EQ(ktlLookupName("X", &owner, true, false, false), modX);
  EXPECT_EQ(ktlLookupName("X", &owner, false, false, false), modX);
}

// The module-level symbol of a name as the lists hold it: the module's
// own locals, its parameters, then its globals, each from the front.
ScriptSymbol* walkedSymbol(ScriptModule* m, const char* upper, bool noHidden) {
  for (RingList* list : {&m->scope.locals, &m->scope.parameters, &m->globals})
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s)))
      if (std::string(s->name) == upper && !(noHidden && (s->flags & kSymHidden))) return s;
  return nullptr;
}

TEST_F(Scopes, ModuleLevelNamesAreFoundAsTheListsStandAfterEveryKindOfChange) {
  // Includes a name that is never defined and one in braces that is defined later, so misses and
  // special names are checked after each step too.
  std::vector<std::string> asked = {"MISSING", "{CLOCK}"};
  for (int i = 0; i < 60; ++i) {
    const std::string name = "G" + std::to_string(i);
    ktlNewVar(0, name.c_str(), kWhereGlobals, nullptr, false, false, false, nullptr);
    asked.push_back(name);
  }
  ktlNewGlobal(0, "{Clock}", false, false, false, nullptr);
  // Declared as local to the module, so it goes into the module's own list and not among the
  // globals.
  ScriptScopeSymbol* own = ktlNewProc("Own", false, nullptr, kDeclModeLocal);
  asked.push_back("OWN");
  RingList* globals = ktlSymbolList(kWhereGlobals, nullptr, nullptr);
  ASSERT_EQ(globals, &m->globals);
  // Picks a symbol by the present state of the lists. After a second G7 was added in front,
  // g("G7") gives that newer one, and once it is taken out the older one answers.
  auto g = [&](const char* upper) { return walkedSymbol(m, upper, false); };
  // Symbols the steps take out of the lists without releasing them.
  std::vector<ScriptSymbol*> loose;
  // Takes a symbol out through the ring alone, without telling the lookup code. The symbol stays
  // allocated and is kept in loose, because the module no longer reaches it to free it.
  auto takeOut = [&](ScriptSymbol* s) {
    ringRemove(globals, s);
    loose.push_back(s);
  };
  // Each step changes the lists; every name is then looked up by each
  // path and must come out as a walk of the lists finds it.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"nothing", [] {}},
      {"a second symbol of a name in front",
       [&] { ktlNewGlobal(0, "G7", false, false, false, nullptr); }},
      {"a second one at the end, as an extension appends it",
       [&] { ringAppend(globals, ktlNewSymbol("G8", kSymGlobalVar, 0, false, nullptr)); }},
      {"a symbol taken out by the list itself", [&] { takeOut(g("G20")); }},
      {"a symbol dropped", [&] { ktlDropSymbol(g("G21"), kWhereGlobals); }},
      {"the first of two taken out, the second answers", [&] { takeOut(g("G7")); }},
      {"a hidden one in front", [&] { ktlNewGlobal(0, "G30", false, true, false, nullptr); }},
      {"the module's own local",
       [&] { ktlNewVar(0, "G40", kWhereLocals, nullptr, false, false, false, nullptr); }},
      {"a rotated list", [&] { ringSetLast(globals, g("G50")); }},
      {"an emptied list",
       [&] {
         // The symbols are gathered before the clear because afterwards the list no longer leads
         // to them. They live on until the loop at the end of the test.
         for (auto* s = static_cast<ScriptSymbol*>(ringFirst(globals)); s;
              s = static_cast<ScriptSymbol*>(ringNext(globals, s)))
           loose.push_back(s);
         ringClear(globals, nullptr);
       }},
      {"a list filled again",
       [&] {
         // Each is put in front, so the list reads G1, G2, G1, and the one inserted last has to
         // answer for G1.
         for (const char* n : {"G1", "G2", "G1"})
           ringInsertAt(globals, ktlNewSymbol(n, kSymGlobalVar, 0, false, nullptr), 0);
       }},
  };
  // The steps build on each other: each one changes the lists as the earlier ones left them, so
  // their order matters. All 63 names are asked after each step, so that an answer remembered from
  // before the change would be noticed.
  for (const auto& step : steps) {
    step.change();
    for (const std::string& name : asked) {
      const char* n = name.c_str();
      for (bool noHidden : {false, true})
        EXPECT_EQ(ktlFindInScope(&m->head, n, noHidden), walkedSymbol(m, n, noHidden))
            << step.what << ": " << n;
      // Beyond the module's lists both look in the state's name index.
      ScriptSymbol* inLists = g(n);
      ScriptSymbol* owner = nullptr;
      EXPECT_EQ(ktlLookupName(n, &owner, false, false, true),
                inLists ? inLists : ktlNameIndexFind(index(), n, false))
          << step.what << ": " << n;
      // Asked just for names the lists hold, since otherwise the comparison would be with the
      // walk's null.
      if (inLists) {
        EXPECT_EQ(ktlFindSymbolEx(n, &m->head, true, nullptr), inLists) << step.what << ": " << n;
      }
    }
  }
  EXPECT_EQ(ktlLookupName("OWN", nullptr, false, false, false), &own->head);
  EXPECT_EQ(ktlLookupName("G1", nullptr, false, false, false), g("G1"));
  // These symbols were taken out of the module's lists, so dropping the module does not free them.
  for (ScriptSymbol* s : loose) ktlReleaseSymbol(s);
}

TEST_F(Scopes, APlainProcedureSeesGlobalsButNoOtherProceduresLocals) {
  ScriptScopeSymbol* outer = ktlNewProc("Outer", false, nullptr);
  ktlPushScope(&outer->head, 1);
  ktlNewVar(0, "Hidden", kWhereLocals, nullptr, false, false, false, nullptr);
  // Inner is created while Outer is the innermost scope, and yet it gets no link to it. Its lookup
  // therefore goes straight to the globals, where it finds Outer itself but not Outer's local.
  ScriptScopeSymbol* inner = ktlNewProc("Inner", false, nullptr);  // no outer link
  ktlPushScope(&inner->head, 2);
  ScriptSymbol* owner = nullptr;
  EXPECT_EQ(ktlLookupName("HIDDEN", &owner, false, false, false), nullptr);
  EXPECT_EQ(ktlLookupName("OUTER", &owner, false, false, false), &outer->head);
}

TEST_F(Scopes, AnExtClassAnswersOnlyWhenNoOtherSymbolHasItsName) {
  ktlAddProvider(nullptr, nullptr, nullptr, twoClasses);  // Ledger and Report
  ScriptSymbol* owner = nullptr;
  ScriptSymbol* ext = ktlLookupName("LEDGER", &owner, false, false, false);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->kind, kSymExtClass);
  ScriptScopeSymbol* proc = ktlNewProc("Post", false, nullptr);
  ktlPushScope(&proc->head, 1);
  // A local variable takes precedence over the external class, which answered for the same name a
  // moment ago.
  ScriptSymbol* var = ktlNewVar(0, "Ledger", kWhereLocals, nullptr, false, false, false, nullptr);
  EXPECT_EQ(ktlLookupName("LEDGER", &owner, false, false, false), var);
  ktlPopScope();
  module("Other.mac");
  // The variable Report is in a newer module than the external class and wins the name lookup.
  // ktlFindClass wants a class, so it passes over the variable and still reaches the external
  // class.
  ScriptSymbol* global = ktlNewVar(0, "Report", kWhereAuto, nullptr, false, false, false, nullptr);
  EXPECT_EQ(ktlLookupName("REPORT", &owner, false, false, false), global);
  EXPECT_EQ(ktlFindClass("report")->kind, kSymExtClass);
}

TEST_F(Scopes, SpecialIdentifiersAndImplicitVariablesAreGlobal) {
  ScriptScopeSymbol* proc = ktlNewProc("Post", false, nullptr);
  ktlPushScope(&proc->head, 1);
  // The procedure is the innermost scope, yet kWhereGlobals puts the symbol into the module, and
  // the braces put it at the end of the list.
  ScriptSymbol* special =
      ktlNewVar(0, "{Clock}", kWhereGlobals, nullptr, false, false, false, nullptr);
  EXPECT_EQ(special->kind, kSymGlobalVar);
  EXPECT_EQ(ringLast(&m->globals), special);
  ScriptSymbol* owner = nullptr;
  // When declaring, the lookup stays in the innermost scope and does not see this global. The last
  // argument lifts that limit, which makes the difference between this call and the next.
  EXPECT_EQ(ktlLookupName("{CLOCK}", &owner, true, false, true), special);
  EXPECT_EQ(ktlLookupName("{CLOCK}", &owner, true, false, false), nullptr);
}

}  // namespace

namespace {

// Records the module's name when it is initialised, so a test can see that this happens before the
// host hears of the module through 38.
void nativeInit(ScriptModule* m) { events.push_back("init " + std::string(m->head.name)); }

TEST_F(Modules, NativeModulesAreMadeOnceAndTheHostMayRefuseThem) {
  bool created = false;
  ScriptModule* ext =
      ktlNewNativeModule(st, "libledger.so", nativeInit, recordDone, &created, nullptr);
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(ext->moduleType, 3);
  EXPECT_EQ(ext->scope.native, 1);
  EXPECT_TRUE(ktlModuleExists("LIBLEDGER"));
  EXPECT_EQ(events, (std::vector<std::string>{"init LIBLEDGER", "38 LIBLEDGER"}));
  // The path differs but the base name is the same, so the module already exists: the answer is
  // null and created is reset to false, which it was not before the call.
  EXPECT_EQ(ktlNewNativeModule(st, "other/libledger.so", nativeInit, nullptr, &created, nullptr),
            nullptr);
  EXPECT_FALSE(created);

  // A nonzero answer to the attach message refuses the module. Its init function has already run
  // by then, so the module is taken back and released, as the closing 78 shows.
  host.answers[kMsgModuleAttached] = 1;
  events.clear();
  EXPECT_EQ(ktlNewNativeModule(st, "librefused.so", nativeInit, nullptr, &created, nullptr),
            nullptr);
  EXPECT_FALSE(created);
  EXPECT_FALSE(ktlModuleExists("LIBREFUSED"));
  EXPECT_EQ(events,
            (std::vector<std::string>{"init LIBREFUSED", "38 LIBREFUSED", "78 LIBREFUSED"}));
}

void* createAudit(void*, const char* name) {
  static int object;
  return std::string(name) == "Audit" ? &object : nullptr;
}

TEST_F(Modules, ProvidersAreFoundGlobalFirstAndGlobalOnesAreFreed) {
  module("p.mac");
  ScriptProvider* moduleOwn = ktlAddProvider(nullptr, nullptr, createAudit, nullptr);
  ScriptProvider* described = ktlAddProvider(nullptr, nullptr, nullptr, twoClasses);
  bool isObject = true;
  EXPECT_EQ(ktlFindProvider("Audit", &isObject), moduleOwn);
  // The flag tells how the provider knows the name: false for one whose create function made an
  // object, true for one that described the class itself.
  EXPECT_FALSE(isObject);
  EXPECT_EQ(ktlFindProvider("report", &isObject), described);
  EXPECT_TRUE(isObject);
  ScriptProvider* global = ktlAddGlobalProvider(nullptr, providerCleanup, createAudit, nullptr);
  // The global provider was added last and still wins over the module's own one for the same name.
  EXPECT_EQ(ktlFindProvider("Audit", &isObject), global);
  EXPECT_EQ(ktlFindProvider("Nobody", &isObject), nullptr);
  events.clear();
  ktlFreeProviders();
  EXPECT_EQ(events, std::vector<std::string>{"cleanup"});
  EXPECT_EQ(ringFirst(&st->cleanups), nullptr);
}

TEST_F(Modules, GlobalsAreOfferedToTheHostByKind) {
  ScriptModule* first = module("first.mac");
  ktlNewGlobal(0, "Var", false, false, false, nullptr);
  ktlNewGlobal(0, "{Special}", false, false, false, nullptr);
  const ScriptValue one = ktltest::intCell(1);
  ktlAddConst(kValInteger, "Const", &one);
  ktlNewProc("Proc", false, nullptr);
  // Symbols of the less common kinds are put into the list directly. Each goes to the front, so
  // the offers below come in the reverse of this order.
  ringInsertAt(&first->globals, ktlNewSymbol("File", kSymFile, 0, false, nullptr), 0);
  ringInsertAt(&first->globals, ktlNewSymbol("Rec", kSymRecord, 0, false, nullptr), 0);
  ringInsertAt(&first->globals, ktlNewSymbol("Arr", kSymArray, 0, false, nullptr), 0);
  ringInsertAt(&first->globals, ktlNewSymbol("Txt", kSymTxtFile, 0, false, nullptr), 0);
  module("second.mac");
  ktlNewGlobal(0, "Other", false, false, false, nullptr);
  std::vector<std::string> offered;
  int stopAfter = 0;
  host.onMessage = [&](int code, void* data) {
    if (code != kMsgOfferGlobal) return 0;
    auto* o = static_cast<KtlGlobalOffer*>(data);
    offered.push_back(std::string(o->module->head.name) + ":" + o->symbol->name);
    // The counter decides when the host stops the round with 1. Starting at 0 it goes to -1 and
    // below and does not hit 0, so all are offered; starting at 1 it stops after the first.
    return --stopAfter == 0 ? 1 : 0;
  };
  // Without 0x40 just the current module is offered; with it, all modules are. Of the remaining
  // bits 0x2 selects variables, 0x1 adds the names in braces and 0x80 the constants. 0x7C gives
  // arrays, records, files and procedures but no variables, and 0x40 alone selects nothing. While
  // the state is not running, nothing is offered.
  const struct {
    uint32_t filter;
    bool running;
    std::vector<std::string> names;
  } rows[] = {
      {0x2, true, {"SECOND:OTHER"}},
      {0x42, true, {"FIRST:VAR", "SECOND:OTHER"}},
      {0x42, false, {}},
      {0x43, true, {"FIRST:VAR", "FIRST:{SPECIAL}", "SECOND:OTHER"}},
      {0xC2, true, {"FIRST:CONST", "FIRST:VAR", "SECOND:OTHER"}},
      {0x7C, true, {"FIRST:ARR", "FIRST:REC", "FIRST:FILE", "FIRST:PROC"}},
      {0x40, true, {}},
  };
  for (const auto& r : rows) {
    offered.clear();
    stopAfter = 0;
    st->running = r.running;
    ktlNotifyGlobals(nullptr, r.filter);
    EXPECT_EQ(offered, r.names) << std::hex << r.filter;
  }
  offered.clear();
  stopAfter = 1;
  ktlNotifyGlobals(nullptr, 0x42);
  EXPECT_EQ(offered, std::vector<std::string>{"FIRST:VAR"});
  st->running = 0;
}

TEST_F(Modules, ClearingGlobalsKeepsTheFlaggedOnesAndRunDoneEndsEachModuleOnce) {
  ScriptModule* a = module("a.mac");
  ScriptSymbol* text = ktlNewGlobal(0, "Text", false, false, false, nullptr);
  ScriptSymbol* kept = ktlNewGlobal(0, "Kept", false, false, false, nullptr);
  // The flag 0x20 exempts a global from clearing, so Kept still has its 4 afterwards while Text
  // becomes undefined.
  kept->flags |= 0x20;
  const ScriptValue s = ktltest::stringCell("ledger"), n = ktltest::intCell(4);
  ktlValCopy(&s, &text->value);
  ktlValCopy(&n, &kept->value);
  a->done = recordDone;
  a->initialised = 1;
  ScriptModule* b = module("b.mac");
  // This module has a done function but was not marked as initialised, so done is not called for
  // it.
  b->done = recordDone;
  ktlClearGlobals();
  EXPECT_EQ(text->value.type, kValUndefined);
  EXPECT_EQ(ktltest::describe(kept->value), "INTEGER 4");
  events.clear();
  ktlRunDone();
  // The first call resets initialised to 0 on the first module, so the second finds nothing to
  // end; in total a single "done" is recorded.
  ktlRunDone();
  EXPECT_EQ(events, std::vector<std::string>{"done"});
  EXPECT_EQ(a->initialised, 0);
  ScriptValue copy = s;
  ktlValClear(&copy);
}

}  // namespace

namespace {

TEST_F(Modules, AnExtensionLibraryHearsKtlAttachAndIsUnloadedWithItsModule) {
  ScriptModule* m = module("libext.mac");
  m->library = osModuleLoad(KT_ATTACH_EXT);
  ASSERT_NE(m->library, nullptr) << osModuleError();
  // The counters live inside the library and are read through its symbol table; index 0 counts
  // detaching and index 1 attaching.
  auto* calls = static_cast<int*>(osModuleSymbol(m->library, "ktlAttachCalls"));
  ASSERT_NE(calls, nullptr);
  // Opening the library a second time keeps it in memory after the module closes its own handle.
  // Without it, calls would point into an unmapped library at the check after the forced drop.
  void* keep = osModuleLoad(KT_ATTACH_EXT);  // so that the counters outlive the module
  m->objectsInUse = 1;
  ktlDropModule(m, false);
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 0);
  EXPECT_EQ(ktlReattachModule("libext"), m);
  EXPECT_EQ(calls[1], 1);
  ktlDropModule(m, true);
  // The module was attached at this point, but a forced drop does not announce a further detach,
  // so the count stays at 1.
  EXPECT_EQ(calls[0], 1);
  osModuleFree(keep);
}

}  // namespace

namespace {

TEST_F(Modules, NamedValuesIgnoreCaseAndKeepTheirOwnCopies) {
  ScriptValue text = ktltest::stringCell("branch 7");
  ktlNamedSet("Branch", &text);
  // The caller's text is released before the value is read back, so what is found must be the
  // named value's own copy.
  ktlValClear(&text);
  ASSERT_NE(ktlNamedGet("BRANCH"), nullptr);
  EXPECT_EQ(ktltest::describe(*ktlNamedGet("branch")), "STRING branch 7");
  const ScriptValue n = ktltest::intCell(3);
  ktlNamedSet("BRANCH", &n);
  EXPECT_EQ(ktltest::describe(*ktlNamedGet("Branch")), "INTEGER 3");
  EXPECT_EQ(ktlNamedGet("other"), nullptr);
  // Setting a name to null removes it, again without regard to case.
  ktlNamedSet("branch", nullptr);
  EXPECT_EQ(ktlNamedGet("Branch"), nullptr);
  ktlNamedSet("Left", &n);  // freed with the state
}

TEST_F(Modules, AClassAProviderKnowsBecomesAnExtClassOnce) {
  ScriptModule* m = module("c.mac");
  ScriptProvider* p = ktlAddProvider(nullptr, nullptr, createAudit, nullptr);
  EXPECT_EQ(ktlFindClass("Nobody"), nullptr);
  // No class symbol exists yet. The lookup asks the provider, whose create function answers for
  // "Audit", and makes the symbol in the current module.
  ScriptSymbol* audit = ktlFindClass("Audit");
  ASSERT_NE(audit, nullptr);
  EXPECT_EQ(audit->kind, kSymExtClass);
  EXPECT_STREQ(audit->name, "AUDIT");
  EXPECT_EQ(*static_cast<void**>(ktlSymbolExtra(audit)), p);
  // The second request has to return the symbol made by the first; the count of one global
  // confirms that no second one was added.
  EXPECT_EQ(ktlFindClass("AUDIT"), audit);
  EXPECT_EQ(ringCount(&m->globals), 1);
}

}  // namespace

namespace {

TEST_F(Modules, StartingTheProvidersLetsTheHostRegisterAndInitialisesEachOnce) {
  ktlAddGlobalProvider(providerInit, providerCleanup, nullptr, nullptr);  // dropped unheard
  host.onMessage = [](int code, void*) {
    // The host registers its provider while it handles this message. The list is emptied before
    // that and initialised after it, so "41" comes before the one "init", and the provider added
    // earlier leaves no event at all.
    if (code == kMsgProvidersStart) {
      events.push_back("41");
      ktlAddGlobalProvider(providerInit, providerCleanup, createAudit, nullptr);
    }
    return 0;
  };
  ktlInitProviders();
  EXPECT_EQ(events, (std::vector<std::string>{"41", "init"}));
  // The host's provider, then the ones of the native classes and of the
  // weak references.
  ASSERT_EQ(ringCount(&st->cleanups), 3);
  auto* p = static_cast<ScriptProvider*>(ringFirst(&st->cleanups));
  EXPECT_EQ(p->initialised, 1);
  EXPECT_NE(p->data, nullptr);
  EXPECT_EQ(ktlFindProvider("Audit", nullptr), p);
  events.clear();
  ktlFreeProviders();
  // One cleanup is recorded, from the host's provider; the other two in the list do not write into
  // events.
  EXPECT_EQ(events, std::vector<std::string>{"cleanup"});
}

}  // namespace

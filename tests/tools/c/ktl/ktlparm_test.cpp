// Native procedures of the "system" module and the argument access they
// use, run from compiled scripts.
#include "ktl/ktlparm.h"

#include <gtest/gtest.h>

#include <string>

#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlsysservice.h"
#include "ktl/ktlsystem.h"
#include "ktlsysrun.h"
#include "kttest.h"

namespace {

// Test natives: SetArg(x, v) sets what its caller wrote as x to v,
// SetRefArg(x) to 99 only when written by reference; SetOuter(n, i, v)
// sets argument i of the call n levels up; Flags(i, ...) answers the
// by-reference bits of argument i; CountOuter(n) the argument count n
// levels up; Missing() what reading past the arguments gives.
void setArg() {
  ScriptValue* value = nullptr;
  ktlGetParm(1, &value);
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(value, &copy);
  const int32_t done = ktlSetParm(0, &copy);
  ktlValClear(&copy);
  ktlSetRetVal(kValInteger, &done);
}

void setRefArg() {
  const int32_t v = 99;
  ScriptValue cell;
  ktlValInit(&cell);
  ktlValSet(&cell, kValInteger, &v);
  const int32_t done = ktlSetParmRef(0, &cell);
  ktlSetRetVal(kValInteger, &done);
}

int32_t intArg(int32_t i) {
  ScriptValue* cell = nullptr;
  return ktlGetParm(i, &cell) && cell->type == kValInteger ? cell->i : -1;
}

void flags() {
  const int32_t f = ktlIsOutParm(intArg(0)) & (1024 | 8192);
  ktlSetRetVal(kValInteger, &f);
}

// Flags through callback slot 151, as an extension reads them.
void flagsViaTable() {
  const auto isOut = reinterpret_cast<int32_t (*)(int32_t)>(ktlApiTable()[151]);
  const int32_t f = isOut(intArg(0)) & (1024 | 8192);
  ktlSetRetVal(kValInteger, &f);
}

void countOuter() {
  const int32_t n = ktlParmCountOuter(intArg(0));
  ktlSetRetVal(kValInteger, &n);
}

void setOuter() {
  const int32_t v = intArg(2);
  const int32_t done = ktlSetParmValOuter(intArg(0), intArg(1), kValInteger, &v);
  ktlSetRetVal(kValInteger, &done);
}

void missing() {
  ScriptValue* cell = nullptr;
  const int32_t got = ktlGetParm(ktlParmCount(), &cell) * 10 + (cell == ktlSpareCell()) +
                      (cell->type == kValUndefined) * 100;
  ktlSetRetVal(kValInteger, &got);
}

// Through the callback table, as an extension reaches them: answers its
// argument count plus its argument 0.
void viaTable() {
  void* const* t = ktlApiTable();
  const int32_t count = reinterpret_cast<int32_t (*)()>(t[5])();
  ScriptValue* cell = nullptr;
  reinterpret_cast<int (*)(int32_t, ScriptValue**)>(t[3])(0, &cell);
  const int32_t v = count + (cell->type == kValInteger ? cell->i : 0);
  reinterpret_cast<void (*)(int, const void*)>(t[6])(kValInteger, &v);
}

// Guard(text): the text must fit a buffer of 5 bytes.
void guard() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  ktlCheckArgLength("Name", cell->type == kValString ? cell->s : "", 5);
  const int32_t ok = 1;
  ktlSetRetVal(kValInteger, &ok);
}

void setting() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  const char* v = ktlHostSetting(cell->type == kValString ? cell->s : nullptr);
  ktlSetRetVal(kValString, v ? v : "(null)");
}

// A native object of the class its name says; it answers message 115
// with 0 for "Alias".
struct Probe {
  const ExtObjTable* table;
  const char* name;
};
const char* probeClass(void* o) { return static_cast<Probe*>(o)->name; }
int32_t probeMessage(void*, int32_t code, void* data) {
  return code == 115 && data && std::string(static_cast<const char*>(data)) == "Alias" ? 0 : -1;
}
const ExtObjTable probeTable = {kExtObjTableSize, nullptr,    nullptr,      nullptr, nullptr,
                                nullptr,          nullptr,    nullptr,      nullptr, nullptr,
                                nullptr,          probeClass, probeClass,   nullptr, nullptr,
                                nullptr,          nullptr,    probeMessage, nullptr};

// IsClass(objectClass, name): the class test of an object of that class.
void isClass() {
  ScriptValue* own = nullptr;
  ScriptValue* wanted = nullptr;
  ktlGetParm(0, &own);
  ktlGetParm(1, &wanted);
  Probe probe{&probeTable, own->type == kValString ? own->s : ""};
  const uint8_t yes = ktlIsObjOfClass(wanted->type == kValString ? wanted->s : nullptr, &probe);
  ktlSetRetVal(kValBool, &yes);
}

// Through the "system" module's service table, as an extension reaches it.
void* const* services() {
  KtlProviderQuery query{"SYSTEM", nullptr};
  return ktlHostMsg(kMsgFindProvider, &query) == 1 ? static_cast<void* const*>(query.result)
                                                   : nullptr;
}

// RefVar(i, ...): entry 6 on argument i; Outer(n): entry 10 on the frame
// n levels up; Slot(): entry 16 as "slot/sqlmode".
void refVar() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  const int32_t v = reinterpret_cast<int32_t (*)(int32_t)>(services()[kSvcIsRefVar])(cell->i);
  ktlSetRetVal(kValInteger, &v);
}
void outer() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  const int32_t v = reinterpret_cast<int32_t (*)(int32_t)>(services()[kSvcParmCountOuter])(cell->i);
  ktlSetRetVal(kValInteger, &v);
}
void slot() {
  uint8_t sql = 9;
  const uint16_t n = reinterpret_cast<uint16_t (*)(uint8_t*)>(services()[kSvcBtrvSlot])(&sql);
  const std::string text = std::to_string(n) + "/" + std::to_string(sql);
  ktlSetRetVal(kValString, text.c_str());
}
// Fail(n): entry 15 raises runtime error 42 with the formatted text.
void fail() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  reinterpret_cast<void (*)(const char*, ...)>(services()[kSvcRaise])("bad value %d", cell->i);
}

// Props(): an object with two properties through messages 100 and 102,
// "Long" a text of 310 characters; Bare(): one that answers no message.
struct Props {
  const ExtObjTable* table;
  int32_t refs;
};
int32_t propsAddRef(void* o) { return ++static_cast<Props*>(o)->refs; }
int32_t propsRelease(void* o) { return --static_cast<Props*>(o)->refs; }
const char* propsClass(void*) { return "Ledger"; }
int32_t propsMessage(void*, int32_t code, void* data) {
  if (code == kObjMsgMemberCounts) {
    static_cast<KtlMemberCounts*>(data)->propertyGroup = 2;
    return 0;
  }
  if (code != kObjMsgPropertyInfo) return -1;
  auto* info = static_cast<KtlMemberInfo*>(data);
  if (info->index > 1) return -1;
  info->id = 10 + info->index;
  info->name = info->index == 0 ? "Total" : "Long";
  return 0;
}
int32_t propsGet(void*, int32_t id, ScriptValue* out) {
  if (id == 10) {
    const int32_t v = 42;
    ktlValSet(out, kValInteger, &v);
  } else {
    ktlValSet(out, kValString, std::string(310, 'x').c_str());
  }
  return 0;
}
const ExtObjTable propsTable = {kExtObjTableSize, propsAddRef, propsRelease, nullptr, nullptr,
                                nullptr,          propsGet,    nullptr,      nullptr, nullptr,
                                nullptr,          propsClass,  propsClass,   nullptr, nullptr,
                                nullptr,          nullptr,     propsMessage, nullptr};
const ExtObjTable bareTable = {kExtObjTableSize, propsAddRef, propsRelease, nullptr, nullptr,
                               nullptr,          nullptr,     nullptr,      nullptr, nullptr,
                               nullptr,          propsClass,  propsClass,   nullptr, nullptr,
                               nullptr,          nullptr,     nullptr,      nullptr};
Props propsObject{&propsTable, 1}, bareObject{&bareTable, 1};
void props() { ktlSetRetVal(kValObject, &propsObject), propsAddRef(&propsObject); }
void bare() { ktlSetRetVal(kValObject, &bareObject), propsAddRef(&bareObject); }

void probeInit(ScriptModule*) {
  ktlAddProc(kValObject, "Props", props, 0);
  ktlAddProc(kValObject, "Bare", bare, 0);
  ktlAddProc(kValBool, "IsClass", isClass, 0);
  ktlAddProc(kValInteger, "RefVar", refVar, 0);
  ktlAddProc(kValInteger, "Outer", outer, 0);
  ktlAddProc(kValString, "Slot", slot, 0);
  ktlAddProc(kValUndefined, "Fail", fail, 0);
  ktlAddProc(kValInteger, "Guard", guard, 0);
  ktlAddProc(kValString, "Setting", setting, 0);
  using AddProc = ScriptSymbol* (*)(int, const char*, KtlNativeProc, uint32_t);
  reinterpret_cast<AddProc>(ktlApiTable()[11])(kValInteger, "ViaTable", viaTable, 0);
  ktlAddProc(kValInteger, "SetArg", setArg, 0);
  ktlAddProc(kValInteger, "SetRefArg", setRefArg, 0);
  ktlAddProc(kValInteger, "Flags", flags, 0);
  ktlAddProc(kValInteger, "FlagsViaTable", flagsViaTable, 0);
  ktlAddProc(kValInteger, "CountOuter", countOuter, 0);
  ktlAddProc(kValInteger, "SetOuter", setOuter, 0);
  ktlAddProc(kValInteger, "Missing", missing, 0);
}

class ParmTest : public ktltest::SystemRunTest {
 protected:
  void SetUp() override {
    SystemRunTest::SetUp();
    hook = [](int code, void* data) {
      if (code == kMsgSetting) {
        auto* rec = static_cast<KtlSettingRec*>(data);
        if (rec->op == 0 && std::string(rec->name) == "TXT_ENCODE_OUT") rec->result = "utf-8";
      }
      return 0;
    };
    ktlNewNativeModule(st, "probe", probeInit, nullptr, nullptr, nullptr);
  }
};

TEST_F(ParmTest, NativesSetTheVariablesTheCallerWrote) {
  struct Row {
    const char* source;
    const char* out;
  };
  const Row rows[] = {
      // A plain variable takes the value; an expression or a constant does
      // not, and the call answers 0.
      {"VAR x = 1; VAR r = SetArg(x, \"new\"); PrintLn(r, \" \", x);", "1 new\r\n"},
      {"VAR x = 1; VAR r = SetArg(x + 0, 5); PrintLn(r, \" \", x);", "0 1\r\n"},
      {"VAR r = SetArg(7, 5); PrintLn(r);", "0\r\n"},
      {"VAR r = SetArg(); PrintLn(r);", "0\r\n"},
      // A typed variable refuses what does not convert: 0, the run goes on.
      {"VAR d : DATE; VAR r = SetArg(d, \"abc\"); PrintLn(r, \" \", d);", "0 Undefined\r\n"},
      {"VAR n : INTEGER = 1; VAR r = SetArg(n, \"12\"); PrintLn(r, \" \", n + 1);", "1 13\r\n"},
      // A local of the calling procedure.
      {"MACRO F() VAR y = 1; SetArg(y, 4); RETURN y; END; PrintLn(F());", "4\r\n"},
      // The by-reference variant takes only arguments written with @.
      {"VAR x = 1; VAR r = SetRefArg(x); PrintLn(r, \" \", x); r = SetRefArg(@x); "
       "PrintLn(r, \" \", x);",
       "0 1\r\n1 99\r\n"},
      {"VAR x = 1; PrintLn(Flags(0, x), \" \", Flags(1, @x), \" \", Flags(5));", "0 8192 0\r\n"},
      {"VAR x = 1; PrintLn(FlagsViaTable(1, @x), \" \", FlagsViaTable(1, x));", "8192 0\r\n"},
      // An index past the arguments reads the cleared spare cell.
      {"PrintLn(Missing(), \" \", Missing(1, 2));", "101 101\r\n"},
      {"PrintLn(ViaTable(40, 1, 1), \" \", ViaTable());", "43 0\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.source), r.out) << r.source;
}

TEST_F(ParmTest, OuterFramesStopAtTheOutermost) {
  struct Row {
    const char* source;
    const char* out;
  };
  const Row rows[] = {
      // Level 1 is the procedure that called the native.
      {"MACRO F(a, b, c) RETURN CountOuter(1); END; PrintLn(F(1, 2, 3), \" \", CountOuter(0, 9));",
       "3 2\r\n"},
      // More levels than frames: the module's frame, which has none.
      {"MACRO F(a) RETURN CountOuter(50); END; PrintLn(F(1));", "0\r\n"},
      // Level 1 sets what the procedure's caller wrote, not the parameter.
      {"MACRO G(v) VAR r = SetOuter(1, 0, 42); RETURN String(r, v); END; VAR x = 1;\n"
       "PrintLn(G(x)); PrintLn(x);",
       "11\r\n42\r\n"},
      {"MACRO G(v) RETURN SetOuter(50, 0, 42); END; PrintLn(G(1));", "0\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.source), r.out) << r.source;
}

TEST_F(ParmTest, TooLongArgumentsStopTheRunWithTheGuardText) {
  EXPECT_EQ(run("PrintLn(Guard(\"abcd\"));"), "1\r\n");
  EXPECT_EQ(run("PrintLn(Guard(\"abcde\")); PrintLn(\"after\");"), "");
  EXPECT_EQ(errorText,
            kttest::iconvFromUtf8("CP866", "Длина параметра 'Name' (5) превышает допустимую (4)"));
}

TEST_F(ParmTest, HostSettingsAreAskedByName) {
  EXPECT_EQ(run("PrintLn(Setting(\"TXT_ENCODE_OUT\"), \" \", Setting(\"TXT_ENCODE_IN\"));"),
            "utf-8 (null)\r\n");
}

TEST_F(ParmTest, TheSystemModuleAnswersThroughItsServiceTable) {
  void* const* t = services();
  ASSERT_NE(t, nullptr) << "message 84 finds the table by its name entry";
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(t[kSvcVersion])(), 7);
  EXPECT_STREQ(reinterpret_cast<const char* (*)(const char*)>(t[kSvcName])(nullptr), "system");
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(t[kSvcZero])(), 0);
  EXPECT_EQ(reinterpret_cast<void* (*)(void*, void*)>(t[kSvcAttachExternal])(nullptr, nullptr),
            nullptr);
  EXPECT_EQ(ktlFindModule("system")->providerTable, t);

  st->btrvClientSlot = 65534;
  st->sqlMode = 1;
  struct Row {
    const char* source;
    const char* out;
  };
  const Row rows[] = {
      // Entry 2 prints; entry 16 answers the client slot and the SQL mode.
      {"PrintLn(Slot());", "65534/1\r\n"},
      // Entry 6: a variable written by reference holding INTEGER, MONEY
      // or a structure reference.
      {"VAR i = 1, s = \"t\", m = $1.5; PrintLn(RefVar(1, @i), RefVar(1, i), RefVar(1, @s), "
       "RefVar(1, @m), RefVar(3));",
       "10010\r\n"},
      {"MACRO F(a, b) RETURN Outer(1); END; PrintLn(F(1, 2), Outer(40));", "20\r\n"},
      {"Fail(7); PrintLn(\"after\");", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.source), r.out) << r.source;
  EXPECT_EQ(errorText, "bad value 7");
}

TEST_F(ParmTest, PrintPropsListsWhatTheObjectReports) {
  EXPECT_EQ(run("PrintProps(Props()); PrintProps(Bare()); PrintProps(5); PrintProps();"),
            "-- Props for Ledger,  Number 2\r\n"
            "  Total                    : INTEGER   : 42\r\n"
            "  Long                     : STRING    : " +
                std::string(300, 'x') +
                "\r\n"
                "-- Props for Ledger,  Number 0\r\n");
  EXPECT_EQ(propsObject.refs, 1);
  EXPECT_EQ(bareObject.refs, 1);
}

// A standalone interpreter has no Run, ExistFile or DelFile; the rest of
// the library is the same.
TEST(SystemModule, AStandaloneStateLeavesOutTheHostOnlyNames) {
  ktltest::Recorder host;
  ScriptThreadState* st = ktltest::makeState(&host);
  ASSERT_NE(st, nullptr);
  st->standalone = 1;
  ASSERT_NE(ktlSystemModule(st), nullptr);
  for (const char* name : {"Run", "ExistFile", "DelFile"})
    EXPECT_EQ(ktlFindProc(name), nullptr) << name;
  for (const char* name : {"Print", "String", "TArray", "PrintModule"})
    EXPECT_NE(ktlFindProc(name), nullptr) << name;
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(nullptr);
}

TEST_F(ParmTest, ObjectsAreOfTheirClassesAndTheBasesOfThem) {
  const std::string source =
      "CLASS Base() END; CLASS (Base) Mid() END; CLASS (Mid) Leaf() END; CLASS Other() END;\n"
      "PrintLn(IsClass(\"Leaf\", \"leaf\"), IsClass(\"Leaf\", \"Base\"), "
      "IsClass(\"Mid\", \"Leaf\"),\n"
      "  IsClass(\"Leaf\", \"Other\"), IsClass(\"Free\", \"FREE\"), IsClass(\"Free\", "
      "\"Base\"),\n"
      "  IsClass(\"Free\", \"Alias\"), IsClass(\"Leaf\", \"NoSuch\"));";
  EXPECT_EQ(run(source), "TrueTrueFalseFalseTrueFalseTrueFalse\r\n");
}

}  // namespace

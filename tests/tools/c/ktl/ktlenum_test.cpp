// Enumerators over call frames, globals, objects and createEnum sequences,
// driven from native procedures called by the scripts.
#include "ktl/ktlenum.h"

#include <string>

#include "ktl/ktlarray.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"

namespace {

// The probes are plain functions that the script engine calls, so they can't reach a fixture
// member; this static string carries their output to the tests.
std::string& seen() {
  static std::string text;
  return text;
}

// Gives "position name code", with " const" added for a constant. An unnamed variable leaves two
// spaces, as in "2  8".
void line(const ScriptEnumItem& item) {
  seen() += std::to_string(item.position) + " " + item.name + " " + std::to_string(item.code) +
            (item.constant ? " const" : "") + "\n";
}

// Frame(): lists the caller's frame variables, then answers the count.
void frameProbe() {
  // The current frame belongs to the native call itself, so the variables of the calling macro are
  // one step up, in parent.
  ScriptFrame* f = ktlCurFrame(ktlThreadState())->parent;
  ScriptEnum e;
  const int32_t n = ktlEnumInitModule(&e, f);
  seen() += "n=" + std::to_string(n) + "\n";
  ScriptEnumItem item{};
  for (int32_t i = 0; ktlEnumGet(&e, i, kObjMsgProperty, &item) == 0; ++i) line(item);
  // 77 is a marker: a refused request must leave the caller's item untouched. The frame enumerator
  // refuses the method kind even at position 0.
  item.position = 77;
  EXPECT_EQ(ktlEnumGet(&e, 0, kObjMsgMethod, &item), -1);
  EXPECT_EQ(item.position, 77);
  ktlEnumFree(&e);
  EXPECT_EQ(e.kind, kEnumReleased);
  EXPECT_EQ(ktlEnumGet(&e, 0, kObjMsgProperty, &item), -1);
}

// Answers null unless the first argument is an object. The cell pointer starts as null and is
// tested before use, so an unset cell gives null too.
void* objectArg() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  return cell && cell->type == kValObject ? cell->p : nullptr;
}

// A cell that is not an integer becomes "?" and its type number, so a wrong type shows up in the
// compared text.
std::string cellText(const ScriptValue* cell) {
  return cell->type == kValInteger ? std::to_string(cell->i) : "?" + std::to_string(cell->type);
}

// Seq(object): the createEnum sequence, asked out of order first; a copy
// walks on from where the original stands.
void seqProbe() {
  ScriptEnum e;
  EXPECT_EQ(ktlEnumInitCreateEnum(&e, objectArg()), 0);
  ScriptEnumItem item{};
  // Asking for position 1 first must give -1 without using up an element: the loop below still
  // gets position 0.
  seen() += std::to_string(ktlEnumGet(&e, 1, kObjMsgProperty, &item)) + "\n";
  // The bound is tested before the call, so the third element is not fetched here and stays for
  // the copy. For a sequence, item.type carries the address of the value cell, hence the cast.
  for (int32_t i = 0; i < 2 && ktlEnumGet(&e, i, kObjMsgProperty, &item) == 0; ++i)
    seen() += std::to_string(item.position) + "=" +
              cellText(reinterpret_cast<ScriptValue*>(item.type)) + "\n";
  ScriptEnum copy;
  ScriptValue* cell = nullptr;
  // The third argument receives the address of the copy's own cell, which already holds the value
  // the original stands on.
  ktlEnumCopy(&copy, &e, &cell);
  EXPECT_EQ(cell, &copy.cell);
  EXPECT_EQ(cellText(cell), cellText(&e.cell));
  for (int32_t i = 2; ktlEnumGet(&copy, i, kObjMsgProperty, &item) == 0; ++i)
    seen() += std::to_string(item.position) + "=" + cellText(&copy.cell) + "\n";
  ktlEnumFree(&copy);
  ktlEnumFree(&e);
}

// Members(object): the counts and items of an object's members.
void membersProbe() {
  ScriptEnum e;
  const int32_t n = ktlEnumInitObject(&e, objectArg());
  seen() += "n=" + std::to_string(n) + "\n";
  ScriptEnumItem item{};
  for (int32_t i = 0; ktlEnumGet(&e, i, kObjMsgProperty, &item) == 0; ++i) line(item);
  ktlEnumFree(&e);
}

class Enumerators : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The text is static and outlives a test, so leftovers of the previous one have to go.
    seen().clear();
    ktlNewNativeModule(
        st, "probe",
        [](ScriptModule*) {
          ktlAddProc(kValUndefined, "Frame", frameProbe, 0);
          ktlAddProc(kValUndefined, "Seq", seqProbe, 0);
          ktlAddProc(kValUndefined, "Members", membersProbe, 0);
        },
        nullptr, nullptr, nullptr);
  }
};

TEST_F(Enumerators, FrameVariablesAreParametersExtraArgumentsThenLocals) {
  // P(1, 2, 3) has one argument more than parameters: A and B come first, the extra 3 at position
  // 2 without a name, then the locals X and Y, which makes 5.
  EXPECT_EQ(run("MACRO P(a, b)\n  VAR x = 1, y;\n  Frame();\nEND;\nP(1, 2, 3);\n"), "");
  EXPECT_EQ(seen(), "n=5\n0 A 8\n1 B 8\n2  8\n3 X 8\n4 Y 8\n");
}

TEST_F(Enumerators, ModuleCodeFramesReachTheModuleGlobalsHiddenOnesIncluded) {
  EXPECT_EQ(run("VAR g = 1;\nCONST k = 2;\nFrame();\n"), "");
  EXPECT_NE(seen().find("G 8\n"), std::string::npos) << seen();
}

TEST_F(Enumerators, GlobalsLeaveOutHiddenSymbolsAndNameProceduresByPosition) {
  ASSERT_EQ(compile("VAR gOne = 1, gTwo;\nCONST kc = 3;\nMACRO M() END;\n"), 1);
  // Builds a new enumerator on each call, so the second listing sees the flag changed in between.
  auto list = [] {
    std::string out;
    ScriptEnum e;
    const int32_t vars = ktlEnumInitGlobals(&e);
    ScriptEnumItem item{};
    int32_t i = 0;
    for (; ktlEnumGet(&e, i, kObjMsgProperty, &item) == 0; ++i)
      out += std::string(item.name) + ":" + std::to_string(item.code) + " ";
    EXPECT_EQ(i, vars);
    EXPECT_EQ(ktlEnumGet(&e, vars, kObjMsgDataMember, &item), -1);
    // Procedures have their own positions from 0, and their number is in e.procedures, not in the
    // count that the init call answered.
    for (i = 0; ktlEnumGet(&e, i, kObjMsgMethod, &item) == 0; ++i)
      if (std::string(item.name) == "M") out += "M:" + std::to_string(item.code);
    EXPECT_EQ(i, e.procedures);
    ktlEnumFree(&e);
    return out;
  };
  const std::string all = list();
  EXPECT_NE(all.find("GONE:14 "), std::string::npos) << all;
  EXPECT_NE(all.find("KC:10 "), std::string::npos) << all;
  EXPECT_NE(all.find("M:1"), std::string::npos) << all;
  symbol("GONE")->flags |= kSymHidden;
  const std::string shown = list();
  EXPECT_EQ(shown.find("GONE:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("GTWO:14 "), std::string::npos) << shown;
}

TEST_F(Enumerators, SequencesAnswerOnlyTheNextPositionAndCopiesHoldTheirOwnReference) {
  EXPECT_EQ(run("VAR a = TArray();\na[0] = 10; a[1] = 20; a[2] = 30;\nSeq(a);\n"
                "PrintLn(\"done\");\n"),
            "done\r\n");
  // -1 is the early request for position 1; 10 and 20 come from the original, 30 from the copy.
  EXPECT_EQ(seen(), "-1\n0=10\n1=20\n2=30\n");
}

TEST_F(Enumerators, ObjectsWithoutAHandlerHaveNoMembers) {
  EXPECT_EQ(run("Members(TArray());\n"), "");
  EXPECT_EQ(seen(), "n=0\n");
  ScriptEnum e;
  // A null object is accepted and counts as one without members.
  EXPECT_EQ(ktlEnumInitObject(&e, nullptr), 0);
  ScriptEnumItem item{};
  EXPECT_EQ(ktlEnumGet(&e, 0, kObjMsgProperty, &item), -1);
  ktlEnumFree(&e);
}

TEST_F(Enumerators, ScriptInstancesListTheirProperties) {
  EXPECT_EQ(run("CLASS Acc\n  VAR owner = \"x\", sum = 2;\nEND;\nVAR o = Acc();\nMembers(o);\n"),
            "");
  // Property names keep the case of the declaration, unlike the upper-case names of frame
  // variables and globals.
  EXPECT_EQ(seen(), "n=2\n0 owner 8\n1 sum 8\n");
}

TEST_F(Enumerators, TextItemsOwnTheirCopy) {
  ScriptEnum e;
  // The count is 1, yet neither ktlEnumGet nor ktlEnumGetByRef answers an item at position 0.
  EXPECT_EQ(ktlEnumInitText(&e, "abc"), 1);
  ScriptEnum copy;
  ktlEnumCopy(&copy, &e, nullptr);
  EXPECT_NE(copy.text, e.text);
  EXPECT_STREQ(copy.text, "abc");
  ScriptEnumItem item{};
  EXPECT_EQ(ktlEnumGet(&e, 0, kObjMsgProperty, &item), -1);
  EXPECT_EQ(ktlEnumGetByRef(&e, 0, &item), -1);
  // Empties the name in place; the buffer stays readable until the enumerator is freed.
  ktlEnumClearName(copy.text);
  EXPECT_STREQ(copy.text, "");
  ktlEnumFree(&copy);
  ktlEnumFree(&e);
}

}  // namespace

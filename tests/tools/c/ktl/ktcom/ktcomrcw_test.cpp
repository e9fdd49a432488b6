// The KTCOM built-ins and wrapper objects as a script sees them, through
// ktlrun over the test KTCOM runtime: what a run prints, its errors, and
// the runtime's lock and object counts after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktcomscript.h"

namespace {

const char kMake[] = "VAR o = CreateObject(\"ktcomtest\", \"TTestObj\");\n";

std::string made(const char* rest) { return std::string(kMake) + rest; }

TEST(KtcomRcw, MembersOfACreatedObjectGetPutAndCall) {
  const std::vector<std::string> sources = {
      made("o.Name = \"x\"; PrintLn(o.Name, \" \", o.Twice(21));\n"),
      // Names ignore case; Count counts the calls of Twice.
      made("o.twice(1); o.TWICE(2); PrintLn(o.count);\n"),
      made("PrintLn(o.Make());\n"),
  };
  expectRuns({{sources[0].c_str(), "x 42\r\n"},
              {sources[1].c_str(), "2\r\n"},
              {sources[2].c_str(), "made\r\n"}});
}

TEST(KtcomRcw, FailedMemberAccessIsTheInterpretersAccessError) {
  const std::vector<std::string> sources = {
      made("o.Nope = 1;\n"),
      made("PrintLn(o.Nope);\n"),
      // The object refuses the put of a read-only property.
      made("o.Count = 5;\n"),
      // Twice without its argument is refused by the object.
      made("PrintLn(o.Twice());\n"),
  };
  const std::string e = "@(2): ERROR 40: доступ к свойству или методу ";
  expectRuns({{sources[0].c_str(), e + "Nope\n", 2},
              {sources[1].c_str(), e + "Nope\n", 2},
              {sources[2].c_str(), e + "Count\n", 2},
              {sources[3].c_str(), e + "Twice\n", 2}});
}

// Each script value goes to the object as its argument type and comes back
// as the same script value.
TEST(KtcomRcw, ValuesCrossAsTheirArgumentTypesAndBack) {
  struct Case {
    const char* value;
    int argType;
    const char* back;
  };
  const Case cases[] = {
      {"5", 5, "5"},           {"-7", 5, "-7"},
      {"1.5", 7, "1.5000"},    {"DoubleL(2)", 7, "2.0000"},  // DOUBLEL goes as a double
      {"\"text\"", 8, "text"}, {"true", 10, "True"},
      {"BigInt(9)", 22, "9"},  {"Date(1, 2, 2020)", 11, " 1.02.2020"},
  };
  std::vector<std::string> sources;
  std::vector<Row> rows;
  for (const Case& c : cases) {
    sources.push_back(made("PrintLn(o.TypeOf(") + c.value + "), \" \", o.Echo(" + c.value +
                      "));\n");
    rows.push_back({nullptr, std::to_string(c.argType) + " " + c.back + "\r\n"});
  }
  for (size_t k = 0; k < rows.size(); ++k) rows[k].source = sources[k].c_str();
  expectRuns(rows);
}

// The money types cross as money, decimal and numeric elements and come
// back equal.
TEST(KtcomRcw, MoneyDecimalAndNumericCrossUnchanged) {
  std::vector<std::string> sources;
  std::vector<Row> rows;
  const struct {
    const char* value;
    int argType;
  } cases[] = {{"Money(125)", 14}, {"Decimal(2.5)", 15}, {"Numeric(\"3.75\")", 20}};
  for (const auto& c : cases) {
    sources.push_back(made("VAR v = ") + c.value +
                      "; PrintLn(o.TypeOf(v), \" \", o.Echo(v) == v);\n");
    rows.push_back({nullptr, std::to_string(c.argType) + " True\r\n"});
  }
  for (size_t k = 0; k < rows.size(); ++k) rows[k].source = sources[k].c_str();
  expectRuns(rows);
}

// Results of every integer-like type read back as INTEGER or BIGINT; an
// empty result is UNDEFINED; types with no script form are refused.
TEST(KtcomRcw, ResultTypesReadBackOrAreRefused) {
  std::vector<std::string> sources;
  std::vector<Row> rows;
  for (int t : {1, 2, 3, 4, 5, 6, 19, 22, 23}) {
    sources.push_back(made("PrintLn(o.Typed(") + std::to_string(t) + "));\n");
    rows.push_back({nullptr, "7\r\n"});
  }
  sources.push_back(made("PrintLn(o.Typed(0));\n"));
  rows.push_back({nullptr, "Undefined\r\n"});
  for (int t : {17, 21, 24, 31}) {
    sources.push_back(made("PrintLn(o.Typed(") + std::to_string(t) + "));\n");
    rows.push_back({nullptr, "@(2): ERROR 40: доступ к свойству или методу Typed\n", 2});
  }
  for (size_t k = 0; k < rows.size(); ++k) rows[k].source = sources[k].c_str();
  expectRuns(rows);
}

TEST(KtcomRcw, TheSameObjectComesBackAsTheSameWrapper) {
  const std::string source = made(
      "PrintLn(o.Self == o, \" \", o.Echo(o) == o, \" \", o.TypeOf(o));\n"
      "VAR p = CreateObject(\"ktcomtest\", \"TTestObj\"); PrintLn(p == o);\n");
  expectRuns({{source.c_str(), "True True 9\r\nFalse\r\n"}});
}

TEST(KtcomRcw, ClassKindOfAWrapperIsWhatItsObjectIs) {
  const std::string source =
      made("PrintLn(ClassKind(o), \" \", ClassKind(o, 6), \" \", ClassKind(TArray()));\n");
  expectRuns({{source.c_str(), "4 4 1\r\n"}});
}

TEST(KtcomRcw, CreateObjectFailuresNameTheClass) {
  expectRuns({{"VAR o = CreateObject(\"ktcomtest\", \"None\");\n",
               "@(1): ERROR 56: создание объекта None\n", 2},
              {"VAR o = CreateObject(\"\", \"TTestObj\");\n",
               "@(1): ERROR 56: создание объекта TTestObj\n", 2},
              {"VAR o = CreateObject(\"ktcomtest\", \"\");\n",
               "@(1): ERROR 56: создание объекта KTCOM class\n", 2}});
}

TEST(KtcomRcw, PrintObjectListsPropertiesMethodsAndEvents) {
  const std::string plain = made("PrintObject(o);\n"), alt = made("PrintObject(o, true);\n");
  const std::string members =
      "  Count                    : Property (Read Only)\r\n"
      "  Self                     : Property (Read Only)\r\n"
      "  Twice                    : Method\r\n"
      "  Make                     : Static Method\r\n"
      "  Echo                     : Method\r\n"
      "  TypeOf                   : Method\r\n"
      "  Typed                    : Method\r\n"
      "  Changed                  : Event (id=10,level=1)\r\n";
  expectRuns(
      {{plain.c_str(), "-- Class TTestObj\r\n  Name                     : Property \r\n" + members},
       {alt.c_str(),
        "-- Class TTestObject\r\n  Title                    : Property \r\n" + members},
       {"PrintObject(5);\n", "@(1): ERROR 42: Ошибка выполнения PrintObject\n", 2}});
}

// The interpreter's own listing reads a wrapper's properties through its
// object messages: the names from the metadata, the values by their ids.
TEST(KtcomRcw, PrintPropsListsAWrappersProperties) {
  const std::string source = made("o.Name = \"n1\"; PrintProps(o);\n");
  expectRuns({{source.c_str(),
               "-- Props for RCW\\TTestObj,  Number 3\r\n"
               "  Name                     : STRING    : n1\r\n"
               "  Count                    : INTEGER   : 0\r\n"
               "  Self                     : OBJECT    : Object RCW\\TTestObj\r\n"}});
}

TEST(KtcomRcw, GetObjPropsAndMethodsFillArrays) {
  const std::string source = made(
      "VAR p = GetObjProps(o); PrintLn(p.size, \" \", p[0], \" \", p[2]);\n"
      "VAR m = GetObjMethods(o); PrintLn(m.size, \" \", m[0], \" \", m[4]);\n"
      "PrintLn(GetObjProps(o, true)[0]);\n");
  expectRuns({{source.c_str(), "3 Name Self\r\n5 Twice Typed\r\nTitle\r\n"},
              {"GetObjMethods(\"x\");\n", "@(1): ERROR 42: Ошибка выполнения GetObjMethods\n", 2},
              {"GetObjProps();\n", "@(1): ERROR 42: Ошибка выполнения GetObjProps\n", 2}});
}

TEST(KtcomRcw, HostLockAndReleaseNotification) {
  const std::string source = made(
      "LockRCWHost(); UnLockRCWHost(); ClrRmtStubs();\n"
      "PrintLn(ClrRmtOnRelease(o), \" \", ClrRmtOnRelease(5));\n");
  expectRuns({{source.c_str(), "False False\r\n"}});
}

}  // namespace

namespace {

const char kProcs[] =
    "MACRO OnClear(w) PrintLn(\"clear \", w); END;\n"
    "MACRO Once(w) PrintLn(\"once \", w); END;\n"
    "MACRO Add(x, y) x = x + 100; RETURN x + y; END;\n"
    "MACRO Bad(x, y) RunError(\"boom\"); END;\n"
    "VAR p = @OnClear, q = @Once, a = @Add, b = @Bad;\n";

std::string withProcs(const char* rest) { return made(kProcs) + rest; }

TEST(KtcomRcw, ClearHandlersRunWithTheWordAndOneShotsRunOnce) {
  const std::vector<std::string> sources = {
      withProcs("AddClearHandler(p); AddClearHandler(q, TRUE);\n"
                "o.FireClear(5); o.FireClear(6);\nRemClearHandler(p); o.FireClear(7);\n"),
      // The same procedure twice is one stub; removing an unknown one is nothing.
      withProcs("AddClearHandler(p); RemClearHandler(q); RemClearHandler(5); AddClearHandler(7);\n"
                "o.FireClear(1);\n"),
  };
  expectRuns({{sources[0].c_str(), "clear 5\r\nonce 5\r\nclear 6\r\n"},
              {sources[1].c_str(), "clear 1\r\n"}});
}

TEST(KtcomRcw, ProceduresPassedToKtcomAreCalledThroughTheirStubs) {
  const std::vector<std::string> sources = {
      // By-reference arguments and the result come back to the caller.
      withProcs("PrintLn(o.CallBack(a, 4));\nPrintLn(o.CallBack(a, -100));\n"),
      // A runtime error inside is the KTCOM call's failure.
      withProcs("PrintLn(o.CallBack(b, 1));\n"),
      withProcs("PrintLn(o.TypeOf(a));\n"),
  };
  expectRuns({{sources[0].c_str(), "104/112\r\n0/-200\r\n"},
              {sources[1].c_str(),
               "@(5): ERROR 42: Ошибка выполнения boom\n"
               "@(7): ERROR 40: доступ к свойству или методу CallBack\n",
               2},
              {sources[2].c_str(), "9\r\n"}});
}

}  // namespace

namespace {

TEST(KtcomRcw, ArraysCrossAsNestedBlocksAndComeBackAsArrays) {
  const std::vector<std::string> sources = {
      made("VAR a = TArray(); a[0] = 1; a[1] = \"two\"; VAR b = TArray(); b[0] = 3.5; a[2] = b;\n"
           "PrintLn(o.TypeOf(a));\nVAR c = o.Echo(a);\n"
           "PrintLn(c.Size, \" \", c[0], \" \", c[1], \" \", c[2][0], \" \", ValType(c[2]));\n"
           "PrintLn(o.Echo(TArray()).Size);\n"),
      // Nested arrays, dates and wrapped objects go inside.
      made("VAR a = TArray(); a[0] = 1; a[1] = TArray(); a[1][0] = Date(1, 1, 2000);\n"
           "a[2] = o; PrintLn(o.TypeOf(a));\n"),
  };
  expectRuns(
      {{sources[0].c_str(), "16\r\n3 1 two 3.5000 19\r\n0\r\n"}, {sources[1].c_str(), "16\r\n"}});
}

}  // namespace

namespace {

const char kClass[] =
    "CLASS P\n  VAR z = 4;\n  MACRO M(k) return z + k; END;\nEND;\n"
    "MACRO Glob(x) return x * 10; END;\n"
    "MACRO Fails(x) RunError(\"inside\"); END;\n"
    "VAR q = P();\n";

std::string withClass(const char* rest) { return made(kClass) + rest; }

TEST(KtcomRcw, ScriptObjectsReachKtcomThroughWrapperStubs) {
  const std::vector<std::string> sources = {
      withClass("PrintLn(o.Ask(q, \"M\", 1, 3));\nPrintLn(o.Ask(q, \"z\", 2));\n"
                "o.Ask(q, \"Z\", 4, 9);\nPrintLn(q.z);\n"),
      // The same script object comes back as itself, one stub for it.
      withClass("VAR e = o.Echo(q);\ne.z = 11;\nPrintLn(q.z, \" \", o.TypeOf(q));\n"),
      withClass("PrintLn(o.Describe(q));\nPrintLn(o.Describe(TStream()));\n"),
  };
  expectRuns({{sources[0].c_str(), "7\r\n4\r\n9\r\n"},
              {sources[1].c_str(), "11 9\r\n"},
              {sources[2].c_str(), "P:1:1:z\r\nTStream:2:18:name\r\n"}});
}

TEST(KtcomRcw, WrapperStubsAnswerUnknownNamesAndHostCalls) {
  const std::vector<std::string> sources = {
      withClass("PrintLn(o.Ask(q, \"nope\", 1));\n"),
      withClass("PrintLn(o.Ask(q, \"_callHost\", 1, \"Glob\", 5));\n"),
      withClass("PrintLn(o.Ask(q, \"_callHost\", 1, \"NoSuch\"));\n"),
      withClass("PrintLn(o.Ask(q, \"_callHost\", 1, 7));\n"),
      // A script error inside is the KTCOM error: its code and its line.
      made("CLASS B\n  MACRO Bad() RunError(\"inside\"); END;\nEND;\n"
           "PrintLn(o.Ask(B(), \"Bad\", 1));\n"),
  };
  expectRuns({{sources[0].c_str(), "error 4\r\n"},
              {sources[1].c_str(), "50\r\n"},
              {sources[2].c_str(), "error 1 KTL symbol NoSuch not found\r\n"},
              {sources[3].c_str(), "error 4\r\n"},
              {sources[4].c_str(),
               "@(3): ERROR 42: Ошибка выполнения inside\n"
               "error 42 @(3,-1): ERROR 42: Ошибка выполнения inside\r\n"}});
}

// A failed call leaves its errors in a TKtComErr as the Err value;
// ShowKTCOMError hands them back to the runtime under its lock and shows
// them (message 129); anything else it leaves alone.  The printer shows
// the bridge error of an error nobody handled.
TEST(KtcomRcw, FailedCallsLeaveATKtComErrThatShowKTCOMErrorShows) {
  const std::string handled = made(
      "MACRO T()\n  o.Count = 5;\nONERROR (e)\n  VAR k = e.Err;\n"
      "  PrintLn(k.Count(), \" \", k.Code(0), \" \", k.Level(0), \" \", k.Message(0));\n"
      "  PrintLn(k.Code(1), \" \", k.Level(1), \" \", k.Message(1));\n"
      "  PrintLn(\"[\", k.Message(\"x\"), \"] \", k.Code(\"x\"), \" \", k.Code(2));\n"
      "  ShowKTCOMError(k); ShowKTCOMError(e); ShowKTCOMError(1); ShowKTCOMError();\n"
      "END;\nT();\n");
  const std::string unhandled = made("o.Count = 5;\n");
  Row a{handled.c_str(), "2 1 2 test error 1\r\n4 10 Count is read-only\r\n[] 0 0\r\n"};
  a.shown = "SHOWN 1 [4:10:Count is read-only] lock 1\n";
  Row b{unhandled.c_str(), "@(2): ERROR 40: доступ к свойству или методу Count\n", 2};
  b.shown = "SHOWN 1 [4:10:Count is read-only] lock 0\n";
  // An outside error object coming back from a call is a TKtComErr too.
  const std::string outside = made(
      "VAR x = o.MakeError(7, \"bad\", 8, \"worse\");\n"
      "PrintLn(x.Count(), \" \", x.Code(0), \" \", x.Message(0), \" \", x.Message(1), \" \",\n"
      "        x.Code(2), \" \", x.Level(2));\n"
      "VAR y = o.MakeError(); PrintLn(y.Count(), \" \", y.Code(0));\n"
      "ShowKTCOMError(x);\n");
  Row c{outside.c_str(), "3 7 test error 7 bad 8 10\r\n1 1\r\n"};
  c.shown = "SHOWN 7 [7:10:bad] [8:10:worse] lock 1\n";
  expectRuns({a, b, c});
}

// A stream of the runtime itself: bytes one by one, then as a TStream
// (native and typed forms) and as the source of a copy.
TEST(KtcomRcw, AnOutsideStreamIsReadAndWrittenThroughItsInterface) {
  const std::string source = made(
      "VAR s = o.MakeStream(\"AB\");\nVAR b = 0;\nVAR r = ReadByte(s, b);\n"
      "PrintLn(r, \" \", b);\nr = WriteByte(s, 67);\nPrintLn(r, \" \", o.StreamText(s));\n"
      "VAR t = TStream(s);\nt.SetPos(0, 0);\nVAR x; t.Read(x, V_INTEGER, 2); PrintLn(x);\n"
      "t.WriteVal(7);\nPrintLn(o.StreamText(s));\n"
      "t.SetPos(1, 0);\nVAR m = TStream(); r = m.Copy(s);\nPrintLn(r, \" \", m.GetSize());\n");
  expectRuns({{source.c_str(), "True 65\r\nTrue 4143\r\n17217\r\n41430107000000\r\nTrue 6\r\n"}});
}

}  // namespace

// The built-ins acting on the interpreter: the caller's arguments, calls by
// name and reference, RunError, Exit and the late-bound object access.
#include "ktl/ktlbicall.h"

#include <cstring>

#include "ktlbitest.h"
#include "kttest.h"

namespace {

using CallBuiltins = ktltest::BuiltinTest;

// Most tests here hold a table of CallRow pairs, a small script and the exact text it must print,
// and feed each script to the fixture's run(). That text ends in "!code text" when an error leaves
// the script uncaught, so output and failure are checked by one comparison. Two tests also wrap
// host.onMessage to watch what the interpreter tells its host, and hand other messages on to the
// handler that was there. ModuleBuiltins works differently: it writes modules to a temporary
// directory and starts the ktlrun program there, so its expected text also carries the exit
// status.
struct CallRow {
  const char* script;
  const char* printed;
};


// Parameter indexes count from 0. ParmCount is the larger of the declared and the passed number:
// A(1, 2, 3) on two parameters gives 3, A(1) still gives 2. SetParm(0, 9) changes the caller's q
// although q was passed without "@"; IsOutParm is True only for the argument marked with it.
TEST_F(CallBuiltins, TheCallersArgumentsAreReadAndWritten) {
  const std::vector<CallRow> rows = {
      // A parameter left out still has its cell; extra arguments count.
      {"MACRO A(x, y)\n  PrintLn(ParmCount());\nEND;\nA(1, 2, 3);\nA(1);\n", "3\r\n2\r\n"},
      // An index equal to ParmCount is out of range.
      {"MACRO A(x, y)\n  VAR v, ok;\n  ok = GetParm(1, v);\n  PrintLn(ok, \" \", v);\n"
       "  ok = GetParm(2, v);\n  PrintLn(ok);\nEND;\nA(1, 5);\n",
       "True 5\r\nFalse\r\n"},
      {"MACRO A(x)\n  SetParm(0, 9);\nEND;\nVAR q = 1;\nA(q);\nPrintLn(q);\n", "9\r\n"},
      {"MACRO A(x, y)\n  PrintLn(IsOutParm(0), \" \", IsOutParm(1));\nEND;\nVAR q = 1;\n"
       "A(@q, 2);\n",
       "True False\r\n"},
  };
  // EXPECT lets the remaining rows run after a failure, and the streamed script tells which row it
  // was.
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// ExecMacro answers whether the call was made, ExecMacro2 what the macro returned: the same A
// prints its line in both, then True follows for one and 3 + 4 = 7 for the other. Names match
// without regard to case. An unknown name is no error but False, or a value of type 0. A reference
// from R2M keeps its object, so M adds to that object's z: 4 + 1 = 5 and 4 + 2 = 6.
TEST_F(CallBuiltins, ExecMacroCallsByNameOrReference) {
  const std::vector<CallRow> rows = {
      {"MACRO A(x, y) PrintLn(\"A \", x, y); return x + y; END;\n"
       "PrintLn(ExecMacro(\"a\", 1, 2));\nPrintLn(ExecMacro2(\"A\", 3, 4));\n",
       "A 12\r\nTrue\r\nA 34\r\n7\r\n"},
      {"PrintLn(ExecMacro(\"Nope\"), \" \", ValType(ExecMacro2(\"Nope\")));\n", "False 0\r\n"},
      {"CLASS P\n  VAR z = 4;\n  MACRO M(k) return z + k; END;\nEND;\nVAR o = P(), r = R2M(o, \"M\");\n"
       "PrintLn(CallR2M(r, 1), \" \", ExecMacro2(r, 2));\nPrintLn(ValType(R2M(o, \"none\")));\n",
       "5 6\r\n0\r\n"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// A handler sees code 42 and a message with a prefix before the script's own text, while an error
// that gets out is shown here with the text alone. Exit called in F ends G and the main script
// too, hence nothing after "in".
TEST_F(CallBuiltins, RunErrorRaisesTheTextAndExitEndsFromNestedCalls) {
  const std::vector<CallRow> rows = {
      {"MACRO G()\n  RunError(\"boom\");\nONERROR (e)\n  PrintLn(e.Code, \" \", e.Message);\nEND;\n"
       "G();\n",
       "42 Error: \x8E\xE8\xA8\xA1\xAA\xA0 \xA2\xEB\xAF\xAE\xAB\xAD\xA5\xAD\xA8\xEF boom\r\n"},
      {"RunError(\"plain\");\n", "!42 plain"},
      {"MACRO F() PrintLn(\"in\"); Exit(); PrintLn(\"after\"); END;\nMACRO G() F(); PrintLn(\"g\"); END;\n"
       "G();\nPrintLn(\"not reached\");\n",
       "in\r\n"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// An expression text runs in the caller's module; a broken one is error
// 42, and an error inside it reaches the caller's own handler.
TEST_F(CallBuiltins, ExecExpEvaluatesInTheCallersModule) {
  // The first row reads the module's global from inside a procedure: 5 * 2 + 1 = 11. In the last
  // one the division by zero happens inside the evaluated text, yet H's ONERROR catches it as 48
  // and the script goes on to "after".
  const std::vector<CallRow> rows = {
      {"VAR g = 5;\nMACRO F() RETURN ExecExp(\"g * 2 + 1\"); END;\n"
       "PrintLn(F(), \" \", ExecExp(\"1 + 2\"));\n",
       "11 3\r\n"},
      {"PrintLn(ExecExp(\"1 +\"));\n", "!42 Expression syntax"},
      {"MACRO H() ExecExp(\"1 / 0\"); PrintLn(\"not reached\");\n"
       "ONERROR (e) PrintLn(\"caught \", e.Code); END;\nH();\nPrintLn(\"after\");\n",
       "caught 48\r\nafter\r\n"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// A module's file and kind by its name (directory and extension dropped)
// or the caller's own; an object's enumerator through its createEnum.
TEST_F(CallBuiltins, ModuleFileNameAndGenEnum) {
  // The second argument receives the kind: 4 with an empty file name for System, 0 for a name that
  // is not found, 1 for the running module itself. The enumerator row adds the items up, 5 + 7 =
  // 12, so a skipped or repeated element would show.
  const std::vector<CallRow> rows = {
      {"VAR k, f;\nf = ModuleFileName(\"c:\\\\lib\\\\System.mac\", k);\n"
       "PrintLn(\"[\", f, \"] \", k);\n"
       "f = ModuleFileName(\"nosuch\", k);\nPrintLn(\"[\", f, \"] \", k);\n"
       "f = ModuleFileName(ModuleName(), k);\nPrintLn(f == ModuleFileName(), \" \", k);\n",
       "[] 4\r\n[] 0\r\nTrue 1\r\n"},
      {"VAR a = TArray(); a[0] = 5; a[1] = 7;\nVAR e = GenEnum(a), n = 0;\n"
       "WHILE (e.Next()) n = n + e.Item; END;\nPrintLn(n);\n",
       "12\r\n"},
      {"GenEnum(1);\n", "!42 GenEnum"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// The host hears 1 for no argument, 2 for argument 1 and 4 for argument 2; argument 7 sends
// nothing. SetExitFlag lets the script go on, so "on" is printed, while Exit(1) reports its 2 and
// stops before "off". That gives the four kinds expected.
TEST_F(CallBuiltins, ExitAndSetExitFlagTellTheHostOnlySettledKinds) {
  std::vector<int32_t> kinds;
  // The earlier handler is copied before being replaced, since the new one must still call it for
  // its answers. It may be empty, hence the test before the call.
  auto inner = host.onMessage;
  host.onMessage = [&, inner](int code, void* data) {
    // The message's data points to the kind as an int32_t; the value is copied out during the
    // call, as the pointer need not outlive it.
    if (code == kMsgExitRequest) kinds.push_back(*static_cast<int32_t*>(data));
    return inner ? inner(code, data) : 0;
  };
  EXPECT_EQ(run("SetExitFlag();\nSetExitFlag(1);\nSetExitFlag(2);\nSetExitFlag(7);\n"
                "PrintLn(\"on\");\nExit(1);\nPrintLn(\"off\");\n"),
            "on\r\n");
  EXPECT_EQ(kinds, (std::vector<int32_t>{1, 2, 4, 2}));
}

// A first argument that is no object gives error 42 with the operation's name, whereas a member
// the object lacks gives 58 for a property and 59 for a method, with the member's name. GenPropID
// answers -1 instead of raising. IsEqClass accepts a descendant, so a D counts as "b", but not the
// reverse: a B is no "D".
TEST_F(CallBuiltins, ObjectsAreReachedByMemberName) {
  const std::vector<CallRow> rows = {
      {"CLASS P\n  VAR z = 4;\n  MACRO M(k) return z + k; END;\nEND;\nVAR o = P();\n"
       "PrintLn(GenGetProp(o, \"z\"), \" \", GenRun(o, \"M\", 3), \" \", GenPropID(o, \"zz\"));\n"
       "GenSetProp(o, \"z\", 10);\nPrintLn(o.z, \" \", GenClassName(o), \" \", GenClassName(1));\n",
       "4 7 -1\r\n10 P INTEGER\r\n"},
      {"GenGetProp(1, \"z\");\n", "!42 GetProp"},
      {"GenSetProp(1, \"z\", 2);\n", "!42 SetProp"},
      {"GenRun(1, \"z\");\n", "!42 GenRun"},
      {"CLASS P\n  VAR z;\nEND;\nGenGetProp(P(), \"w\");\n", "!58 w"},
      {"CLASS P\n  VAR z;\nEND;\nGenRun(P(), \"w\");\n", "!59 w"},
      {"CLASS B\nEND;\nCLASS (B) D\nEND;\nVAR obj = D();\n"
       "PrintLn(IsEqClass(\"b\", obj), \" \", IsEqClass(\"D\", B()), \" \", IsEqClass(\"D\", 3));\n",
       "True False False\r\n"},
      {"IsEqClass(1, TArray());\n", "!42 IsEqClass"},
      {"PrintLn(ClassKind(TArray()), \" \", ClassKind(TArray(), 2), \" \", GetKtlInfo(10));\n",
       "1 0 32\r\n"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

TEST_F(CallBuiltins, TheCallStackNamesTheScriptFramesInnermostFirst) {
  // GetCallStack is called in Inner itself, so index 0 must be Inner and index 1 its caller.
  EXPECT_EQ(run("MACRO Inner() VAR s = GetCallStack(); PrintLn(s[0], \" \", s[1]); END;\n"
                "MACRO Outer() Inner(); END;\nOuter();\n"),
            "Inner Outer\r\n");
}

// Replacements of one procedure form a stack. After B and then C are put on A, a call prints c;
// ReplaceMacro with one argument takes C off and b is printed, the next takes B off and a is back,
// and a third finds nothing and answers False. If either name is unknown the answer is False and A
// stays as it was.
TEST_F(CallBuiltins, ReplaceMacroStacksReplacementsOfGlobalProcedures) {
  // Put before every row, so each script declares its own A, B and C and the names exist when
  // ReplaceMacro looks them up.
  const char* procs =
      "MACRO A() PrintLn(\"a\"); END;\nMACRO B() PrintLn(\"b\"); END;\n"
      "MACRO C() PrintLn(\"c\"); END;\n";
  const std::vector<CallRow> rows = {
      // Twice, then one pop: calls (by name too) go to the first.
      {"ReplaceMacro(\"A\", \"B\");\nReplaceMacro(\"a\", \"c\");\nA();\nPrintLn(ReplaceMacro(\"A\"));\n"
       "A();\nExecMacro(\"A\");\nReplaceMacro(\"A\");\nA();\nPrintLn(ReplaceMacro(\"A\"));\n",
       "c\r\nTrue\r\nb\r\nb\r\na\r\nFalse\r\n"},
      {"PrintLn(ReplaceMacro(\"A\", \"nope\"), \" \", ReplaceMacro(\"nope\", \"A\"));\nA();\n",
       "False False\r\na\r\n"},
  };
  for (const CallRow& row : rows)
    EXPECT_EQ(run(std::string(procs) + row.script), row.printed) << row.script;
}

// Creating the object runs the class body, hence "init" before anything else is printed. A name
// that is unknown or belongs to a macro gives error 56. GenAttach answers False for a binding it
// refuses, but raises 42 when its first argument is no object. In the last row o.M("1") enters H,
// whose own o.M(n) reaches the class's method and returns "m1", making "hm1".
TEST_F(CallBuiltins, GenObjectMakesAnObjectOfAClassByName) {
  const std::vector<CallRow> rows = {
      {"CLASS P\n  VAR z = 4;\n  PrintLn(\"init\");\nEND;\nVAR o = GenObject(\"p\");\n"
       "PrintLn(o.z, \" \", GenClassName(o), \" \", GenAttach(o, \"x\", \"P\"));\n",
       "init\r\n4 P False\r\n"},
      // An error of the initialisation reaches the caller's handler.
      {"CLASS Q\n  RunError(\"q\");\nEND;\nMACRO T()\n  GenObject(\"Q\");\n  PrintLn(\"no\");\n"
       "ONERROR (e)\n  PrintLn(e.Code);\nEND;\nT();\n",
       "42\r\n"},
      {"GenObject(\"Nope\");\n", "!56 Nope"},
      {"MACRO Nope() END;\nGenObject(\"Nope\");\n", "!56 Nope"},
      {"GenObject(1);\n", "!42 Create Object"},
      {"GenAttach(1, \"x\", \"P\");\n", "!42 GenAttach"},
      // A procedure bound to a method runs first and reaches the method by
      // calling it again; what no method takes is refused.
      {"CLASS C MACRO M(n) RETURN \"m\" + n; END; END;\nMACRO H(o, n) RETURN \"h\" + o.M(n); END;\n"
       "VAR o = C();\nPrintLn(GenAttach(o, \"M\", \"H\"));\nPrintLn(o.M(\"1\"));\n"
       "PrintLn(GenAttach(o, \"nope\", \"H\"), \" \", GenAttach(o, \"M\", \"C\"), \" \","
       " GenAttach(TArray(), \"M\", \"H\"));\n",
       "True\r\nhm1\r\nFalse False False\r\n"},
  };
  for (const CallRow& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

// DebugBreak asks for a stop at the next statement only while a debugger
// hears the statements.
TEST_F(CallBuiltins, DebugBreakStopsAtTheNextStatementUnderADebugger) {
  constexpr int kDebugStop = 60;
  int stops = 0;
  bool debugger = false;
  auto inner = host.onMessage;
  // Both counters and flags are captured by reference, so the loop below can switch the debugger
  // on and off without installing the handler again. The statement-event question is answered here
  // and not passed on; a stop is counted and then still goes to the earlier handler.
  host.onMessage = [&, inner](int code, void* data) {
    if (code == kDebugStop) ++stops;
    if (code == kMsgStatementEvents) return debugger ? 1 : 0;
    return inner ? inner(code, data) : 0;
  };
  // No argument means the same as TRUE. Two statements follow DebugBreak, so a count of 1 also
  // shows that the request is used up by the first.
  const struct {
    bool debugger;
    const char* script;
    int stops;
  } rows[] = {
      {true, "DebugBreak();\nPrintLn(1);\nPrintLn(2);\n", 1},
      {true, "DebugBreak(true);\nPrintLn(1);\nPrintLn(2);\n", 1},
      {true, "DebugBreak(false);\nPrintLn(1);\nPrintLn(2);\n", 0},
      {false, "DebugBreak();\nPrintLn(1);\nPrintLn(2);\n", 0},
  };
  for (const auto& row : rows) {
    stops = 0;
    debugger = row.debugger;
    // Clears any stepping left by the row before, which could otherwise add stops to this one's
    // count.
    st->stepMode = 0;
    // The output has to be the same in each row: a stop may interrupt the script but not change
    // what it does.
    EXPECT_EQ(run(row.script), "1\r\n2\r\n") << row.script;
    EXPECT_EQ(stops, row.stops) << row.script;
  }
}

// Module runs and loads, through the runner, beside modules written here.
class ModuleBuiltins : public testing::Test {
 protected:
  void SetUp() override {
    kttest::writeFile(dir.file("lib.mac"),
                      "VAR g = 5;\nMACRO Hello() PrintLn(\"hello \", g); END;\n"
                      "MACRO Bad() RunError(\"inner\"); END;\nPrintLn(\"body\");\n");
    kttest::writeFile(dir.file("badinit.mac"), "VAR h = 1;\nRunError(\"init\");\n");
  }
  // What the run of the script prints, and its exit status after "=".
  std::string run(const std::string& script) {
    // The script is saved beside the modules and the program is started in that directory, so
    // "lib" is found by its bare name. Each call is a new process, so no module loaded by one row
    // is still there for the next.
    kttest::writeFile(dir.file("m.mac"), script);
    std::string out;
    const int status =
        kttest::runProgram({kttest::testBinDir() + "/ktlrun", "m.mac"}, &out, dir.path());
    return out + "=" + std::to_string(status);
  }
  kttest::TempDir dir;
};

// In the first row "body" appears three times: for each of the two ExecMacroFile runs, which
// unload lib afterwards, and for InstLoadModule, which keeps it. The last Hello therefore prints
// no "body". A missing file is reported as error 76 but only makes InstLoadModule answer False,
// and the status stays 0. An uncaught error ends the program with status 2 and names the module
// and line where it arose.
TEST_F(ModuleBuiltins, ModulesRunAndLoadInAGroupAndPassTheirErrorsOn) {
  const std::vector<CallRow> rows = {
      // A run leaves nothing loaded; a load keeps a module with globals.
      {"VAR k;\nExecMacroFile(\"lib\", \"Hello\");\nPrintLn(\"[\", ModuleFileName(\"lib\"), \"]\");\n"
       "ExecMacroFile(\"lib\");\nPrintLn(InstLoadModule(\"lib\"));\nModuleFileName(\"lib\", k);\n"
       "PrintLn(k);\nExecMacroFile(\"lib\", \"Hello\");\nPrintLn(InstLoadModule(\"missing\"));\n",
       "body\r\nhello 5\r\n[]\r\nbody\r\nbody\r\nTrue\r\n1\r\nhello 5\r\n"
       "@/m.mac(9): ERROR 76: невозможно открыть файл missing (ercode 2)\nFalse\r\n=0"},
      {"ExecMacroModule(\"MACRO Q() PrintLn(\\\"q\\\"); END;\", \"Q\");\n"
       "PrintLn(\"[\", ModuleFileName(\"$KTLTMP$\"), \"]\");\n",
       "q\r\n[]\r\n=0"},
      // An error of the procedure run or of the module's own body reaches
      // the caller's handler, after the group unloaded what it brought in.
      {"MACRO T(f, p)\n  ExecMacroFile(f, p);\n  PrintLn(\"not reached\");\nONERROR (e)\n"
       "  PrintLn(e.Code, \" \", e.Message, \" [\", ModuleFileName(f), \"]\");\nEND;\n"
       "T(\"lib\", \"Bad\");\nT(\"badinit\");\nT(\"lib\", \"Nothing\");\n",
       "body\r\n42 Error: Ошибка выполнения inner []\r\n42 Error: Ошибка выполнения init []\r\n"
       "body\r\n42 Error: Ошибка выполнения Nothing []\r\n=0"},
      {"InstLoadModule(\"badinit\");\nPrintLn(\"not reached\");\n",
       "@/badinit.mac(2): ERROR 42: Ошибка выполнения init\n=2"},
      {"ExecMacroModule(\"MACRO Q() RunError(\\\"q\\\"); END;\", \"Q\");\n",
       "$KTLTMP$(1): ERROR 42: Ошибка выполнения q\n=2"},
      {"ExecMacroFile(5);\n", "@/m.mac(1): ERROR 42: Ошибка выполнения ExecMacroFile\n=2"},
      {"InstLoadModule();\n", "@/m.mac(1): ERROR 42: Ошибка выполнения InstLoadModule\n=2"},
  };
  for (const CallRow& row : rows) {
    std::string expected = row.printed;
    // "@" in a row stands for the temporary directory, whose path is known only at run time. The
    // search starts from the beginning after each replacement, so the path must not contain "@"
    // itself.
    for (size_t at; (at = expected.find('@')) != std::string::npos;)
      expected.replace(at, 1, dir.path());
    EXPECT_EQ(run(row.script), expected) << row.script;
  }
}

}  // namespace

// The runner as a user calls it.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

int ktlrun(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out);
}

TEST(KtlRun, PrintsTextForms) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const Row rows[] = {
      {{"--text", "INTEGER", "-1", "0", "-1", "0x800"}, "FFFFFFFF\n"},
      {{"--text", "INTEGER", "7", "5", "-1", "0x100"}, "    7\n"},
      {{"--text", "DOUBLE", "1.5"}, "1.5000\n"},
      {{"--text", "MONEY", "12.34", "0", "-1", "0x200"}, "12-34\n"},
      {{"--text", "DATE", "1.2.2024", "0", "-1", "0x40"}, " 1 февраля 2024 г.\n"},
      {{"--text", "TIME", "13:05:09.07", "0", "-1", "0x40"}, "13:05:09.07\n"},
      {{"--text", "STRING", "счёт", "6", "-1", "2"}, "  счёт\n"},
      {{"--text", "NUMERIC", "-1234.5", "0", "1", "4"}, "-1'234.5\n"},
      {{"--text", "BIGINT", "-2", "0", "-1", "0x800"}, "FFFFFFFFFFFFFFFE\n"},
      {{"--text", "BOOL", "1"}, "True\n"},
      {{"--text", "UNDEFINED", "-"}, "Undefined\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(ktlrun(r.args, &out), 0) << r.args[1];
    EXPECT_EQ(out, r.out) << r.args[1];
  }
}

TEST(KtlRun, RawPrintsTheOemBytes) {
  std::string out;
  ASSERT_EQ(ktlrun({"--raw", "--text", "STRING", "Счёт"}, &out), 0);
  EXPECT_EQ(out, kttest::iconvFromUtf8("CP866", "Счёт\n"));
}

TEST(KtlRun, CastsAndOperatorsPrintTypedResultsAndReportErrors) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Row rows[] = {
      {{"--op", "+", "DATE", "31.12.2020", "INTEGER", "1"}, 0, "DATE 01.01.2021\n"},
      {{"--cast", "INTEGER", "5", "MONEY"}, 0, "MONEY 0.05\n"},
      {{"--money-double", "--cast", "INTEGER", "5", "MONEY"}, 0, "MONEY 5.00\n"},
      {{"--money", "2", "--cast", "INTEGER", "5", "MONEY"}, 1, "no rule\n"},
      {{"--money", "2", "--cast", "INTEGER", "5", "NUMERIC"}, 0, "NUMERIC 5.00\n"},
      {{"--cast", "STRING", "5", "MONEY"}, 0, "MONEY 5.00\n"},
      {{"--cast", "DOUBLE", "2.5", "DOUBLEL"}, 0, "DOUBLEL 2.5000\n"},
      {{"--cast", "TIME", "01:02:03.04", "INTEGER"}, 0, "INTEGER 372304\n"},
      {{"--cast", "BOOL", "1", "INTEGER"}, 1, "no rule\n"},
      {{"--op", "/", "INTEGER", "-2147483648", "INTEGER", "-1"}, 0, "INTEGER -2147483648\n"},
      {{"--op", "/", "INTEGER", "1", "INTEGER", "0"}, 2, "error 48: деление на нуль\n"},
      {{"--op", "/", "DOUBLE", "1", "DOUBLE", "0"},
       2,
       "error 42: Ошибка выполнения Floating point error : divide by zero\n"},
      {{"--op", "-", "TIME", "01:00:00", "TIME", "02:00:00"}, 0, "TIME 23:00:00.00\n"},
      {{"--op", "==", "UNDEFINED", "-", "INTEGER", "0"}, 0, "BOOL False\n"},
      {{"--op", "<", "STRING", "B", "STRING", "a"}, 0, "BOOL True\n"},
      {{"--op", "-", "STRING", "x"}, 2, "error 36: операция не определена (- STRING)\n"},
      {{"--op", "NOT", "INTEGER", "5"}, 0, "BOOL False\n"},
      {{"--money", "2", "--op", "+", "MONEY", "1", "MONEY", "2"},
       2,
       "error 37: операция не определена (OLDMON + OLDMON)\n"},
      {{"--cast", "STRING", "31.02.2024", "DATE"},
       2,
       "error 42: Ошибка выполнения Bad string for convert to date\n"},
      {{"--cast", "STRING", "$12.50", "NUMERIC"}, 0, "NUMERIC 12.50\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(ktlrun(r.args, &out), r.status) << r.args[1] << " " << r.args[2];
    EXPECT_EQ(out, r.out) << r.args[1] << " " << r.args[2];
  }
}

TEST(KtlRun, TokensOfAFile) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("t.mac"),
                    "2147483647 2147483648 #7FFFFFFF #FFFFFFFF 1.5 $12.50 \"a\" /* x /* y */ z */ "
                    "\"b\" <= < =");
  std::string out;
  EXPECT_EQ(ktlrun({"--tokens", dir.file("t.mac")}, &out), 0);
  EXPECT_EQ(out,
            "1:0 3 INTEGER 2147483647\n1:11 3 BIGINT 2147483648\n1:22 3 INTEGER 2147483647\n"
            "1:32 3 BIGINT 4294967295\n1:42 3 DOUBLE 1.5000\n1:46 3 MONEY 12.50\n"
            "1:53 4 STRING ab\n1:79 29 <=\n1:82 27 <\n1:84 17 =\n1:85 64\n");
  kttest::writeFile(dir.file("c.mac"), "a\r\n/* open\r\n");
  EXPECT_EQ(ktlrun({"--tokens", dir.file("c.mac")}, &out), 2);
  // Lines come in the order they were written.
  EXPECT_EQ(out, "1:0 2 A\nc.mac(2,0): ERROR 2: комментарий не закрыт\n3:0 64\n");
  EXPECT_EQ(ktlrun({"--tokens", dir.file("none.mac")}, &out), 3);
}

TEST(KtlRun, TreeAndCheckOfAFile) {
  kttest::TempDir dir;
  struct Row {
    const char* source;
    std::vector<std::string> args;
    int status;
    std::string out;  // "@" stands for the file's path
  };
  const Row rows[] = {
      {"a = b = -c * d + e OR f;\n", {"--tree"}, 0, "1 0 (<- A (<- B (|| (+ (- (* C D)) E) F)))\n"},
      {"IF (x) RETURN f(x, @y)[1].z ELSE [n ##](x) END;\nMACRO P() END",
       {"--tree"},
       0,
       "1 7 X\n1 3 F(X,@Y)[1].z\n1 7\n1 4\n2 6\n"},
      {"x = \"счёт\"", {"--tree"}, 0, "1 0 (<- X \"счёт\")\n"},
      {"VAR x = ;\n", {"--check"}, 1, "@(1,0): ERROR 14: неверное выражение\n"},
      {"MACRO P() END;\nMACRO P() END;\nIF (1) ELSE ELSE END;\n",
       {"--check"},
       1,
       "@(2,6): ERROR 16: переопределение идентификатора P\n"
       "@(3,12): ERROR 29: неожидаемая конструкция else\n"},
      {"CLASS A()\n CLASS B() END;\nEND;\n",
       {"--check"},
       1,
       "@(2,1): ERROR 80: Вложенные классы не поддерживаются\n"},
      {"x = (1;\n", {"--tree"}, 1, "@(1,6): ERROR 8: пропущена лексема )\n1 0 (<- X 1)\n"},
      {"x = 1", {"--check"}, 0, ""},
  };
  for (const Row& r : rows) {
    const std::string path = dir.file("t.mac");
    kttest::writeFile(path, kttest::iconvFromUtf8("CP866", r.source));
    std::vector<std::string> args = r.args;
    args.push_back(path);
    std::string out, want = r.out;
    for (size_t at; (at = want.find('@')) != std::string::npos && want.compare(at, 2, "@Y");)
      want.replace(at, 1, path);
    EXPECT_EQ(ktlrun(args, &out), r.status) << r.source;
    EXPECT_EQ(out, want) << r.source;
  }
  std::string out;
  EXPECT_EQ(ktlrun({"--check", dir.file("none.mac")}, &out), 3);
  EXPECT_EQ(ktlrun({"--tree"}, &out), 3);
}

// A module's body run by the runner: what it prints, then its errors, and
// the exit status.
struct RunCase {
  const char* source;
  std::string out;  // "@" stands for the file's path
  int status = 0;
  std::vector<std::string> options = {};
};

void expectRuns(const RunCase* rows, size_t n) {
  kttest::TempDir dir;
  const std::string path = dir.file("t.mac");
  for (size_t k = 0; k < n; ++k) {
    const RunCase& r = rows[k];
    kttest::writeFile(path, kttest::iconvFromUtf8("CP866", r.source));
    std::vector<std::string> args = r.options;
    args.push_back(path);
    std::string out, want = r.out;
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, path);
    EXPECT_EQ(ktlrun(args, &out), r.status) << r.source;
    EXPECT_EQ(out, want) << r.source;
  }
}

TEST(KtlRun, ModuleBodiesRunCallsAndStatements) {
  const RunCase rows[] = {
      {"VAR n = 6 * 7;\n[Answer: ####](n);\n", " Answer:   42\r\n"},
      {"MACRO F(n) IF (n <= 1) RETURN 1 END; RETURN n * F(n - 1); END;\n[f ##########](F(10));\n",
       " f    3628800\r\n"},
      // By-reference parameters are written back when the call returns.
      {"MACRO Inc(x @) x = x + 1; END;\nVAR a = 5;\nInc(a); Inc(a);\n[a=##](a);\n", " a= 7\r\n"},
      // Parameters the caller leaves out are UNDEFINED.
      {"MACRO F(a, b) RETURN b; END;\n[#](F(1));\n", " Undefined\r\n"},
      // A typed result converts what RETURN gives.
      {"MACRO F(a) : INTEGER RETURN a; END;\n[ #](F(\"12\") + 1);\n", " 13\r\n"},
      // AND and OR stop at the first operand that decides.
      {"VAR c = 0;\nMACRO T() c = c + 1; RETURN 1 == 1; END;\n"
       "VAR r = (1 == 0) AND T();\nr = (1 == 1) OR T();\n[c=#](c);\n"
       "r = (1 == 1) AND T();\n[c=# #](c, r);\n",
       " c=0\r\n c=1 True\r\n"},
      // The deeper operand is evaluated first; equal depths left first.
      {"VAR trail = \"\";\nMACRO A() trail = trail + \"a\"; RETURN 1; END;\n"
       "MACRO B(v) trail = trail + \"b\"; RETURN v; END;\n"
       "VAR r = A() + (B(1) + 0);\n[#](trail);\ntrail = \"\";\nr = A() + B(B(1));\n[#](trail);\n",
       " ba\r\n abb\r\n"},
      {"VAR x = 2;\nIF (x == 1) [one] ELIF (x == 2) [two] ELSE [other] END;\n"
       "IF (x == 3) [three] END;\nIF (x == 1) [one] ELSE [else] END;\n",
       " two\r\n else\r\n"},
      {"VAR i = 0;\nWHILE (i < 10) i = i + 1; IF (i == 2) CONTINUE END;\n"
       "  IF (i == 4) BREAK END; [i #](i); END;\n",
       " i 1\r\n i 3\r\n"},
      // FOR counts up or down; the body's assignments do not change the count.
      {"FOR (VAR i, 1, 3) [i #](i); i = 10; END;\nFOR (VAR j, 3, 1) [j #](j); END;\n"
       "FOR (VAR k, 1, 7, 3) [k #](k); END;\n",
       " i 1\r\n i 2\r\n i 3\r\n j 3\r\n j 2\r\n j 1\r\n k 1\r\n k 4\r\n k 7\r\n"},
      // Leaving the INTEGER range ends the loop.
      {"FOR (VAR i, 2147483646) [##########](i); END;\n"
       "FOR (VAR j, -2147483647, -2147483648, -1) [###########](j); END;\n",
       " 2147483646\r\n 2147483647\r\n -2147483647\r\n -2147483648\r\n"},
      {"VAR n = 0;\nFOR n = n + 1; IF (n == 3) BREAK END; END;\n[#](n);\n", " 3\r\n"},
      {"MACRO F() FOR (VAR i, 1, 5) IF (i == 2) RETURN i END; END; RETURN 0; END;\n[#](F());\n",
       " 2\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

TEST(KtlRun, AssignmentsConvertToTheDeclaredTypeAndKeepConstantsAndTexts) {
  const RunCase rows[] = {
      // Typed variables convert what they are given, in a procedure and
      // at module level; untyped ones take it as it is.
      {"MACRO F() VAR i : INTEGER, d : DOUBLE, u; i = 7.9; d = 2; u = 2.5; u = 3;\n"
       "  PrintLn(i, \" \", d, \" \", u); END;\nF();\n",
       "7 2.0000 3\r\n"},
      {"VAR g : MONEY;\ng = 5;\nVAR t = g;\nt = 1.5;\nPrintLn(g, \" \", t);\n", "0.05 1.5000\r\n"},
      // A text overwritten by a number and a number by a text.
      {"MACRO F() VAR s = \"a\" + \"b\", n = 1; s = 2; n = \"x\" + \"y\"; s = n;\n"
       "  PrintLn(s, \" \", n); END;\nF();\n",
       "xy xy\r\n"},
      // A procedure's constant stays as it was.
      {"MACRO F() CONST k = 1; k = 2; [never]; END;\nF();\n",
       "@(1): ERROR 21: модификация константы k\n", 2},
      // By-reference parameters still receive plain values.
      {"MACRO Set(x @) x = 41; x = x + 1; END;\nVAR a = \"old\";\nSet(a);\nPrintLn(a);\n",
       "42\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

TEST(KtlRun, ScriptClassesMakeObjectsAndOverrideMethods) {
  const RunCase rows[] = {
      // A method calls the slot: the derived class's override runs.
      {"CLASS A MACRO F() RETURN 1; END; MACRO G() RETURN F(); END; END;\n"
       "CLASS (A) B MACRO F() RETURN 2; END; END;\n"
       "VAR x = B(); PrintLn(x.G());\n",
       "2\r\n"},
      // Calling the member again inside an override reaches the method it
      // overrides, level by level; the next call starts at the top again.
      {"CLASS A MACRO F(n) RETURN \"A\" + n; END; END;\n"
       "CLASS (A) B MACRO F(n) RETURN \"B\" + F(n); END; END;\n"
       "CLASS (B) C MACRO F(n) RETURN \"C\" + F(n); END; MACRO G() RETURN F(\"g\"); END; END;\n"
       "VAR x = C(); PrintLn(x.F(\"1\"), \" \", x.G(), \" \", x.F(\"2\"));\n"
       "VAR y = B(); PrintLn(y.F(\"3\"));\n",
       "CBA1 CBAg CBA2\r\nBA3\r\n"},
      // WITH names the members of a variable declared with a class, before
      // the module's own names; after END they are plain names again.
      {"CLASS Kls VAR n = 1; MACRO Twice() RETURN n * 2; END; END;\n"
       "VAR obj : Kls, n = 0; obj = Kls();\n"
       "WITH (obj) n = 3; PrintLn(Twice()); END; n = 7; PrintLn(obj.n, \" \", n);\n",
       "6\r\n3 7\r\n"},
      // The class body is the constructor, with the class's parameters.
      {"CLASS P(a, b) VAR sum = a + b; MACRO Twice() RETURN sum * 2; END; END;\n"
       "VAR q = P(2, 3); PrintLn(q.sum, \" \", q.Twice());\n",
       "5 10\r\n"},
      // A property declared as a B refuses an A and keeps its value.
      {"CLASS A END; CLASS B VAR tag = \"b\"; END; CLASS H VAR p : B; END;\n"
       "VAR h2 = H(); h2.p = B(); h2.p.tag = \"kept\";\n"
       "MACRO Try() h2.p = A(); ONERROR PrintLn(h2.p.tag); END;\nTry();\nh2.p = A();\n",
       "kept\r\n@(5): ERROR 42: Ошибка выполнения Bad class type used\n", 2},
      // A typed property converts what it is given.
      {"CLASS H VAR n : INTEGER; END; VAR h2 = H(); h2.n = \"12\"; PrintLn(h2.n + 1);\n", "13\r\n"},
      {"CLASS D MACRO Destructor() PrintLn(\"gone\"); END; END;\n"
       "VAR d2 = D(); d2 = 0; PrintLn(\"after\");\n",
       "gone\r\nafter\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

// A member call written once meets objects of several classes: each call
// runs what the object's own class has under the name, however the call
// ran before.
TEST(KtlRun, AMemberCallSiteFollowsTheClassOfEveryObject) {
  const char* classes =
      "CLASS A MACRO M() RETURN \"a\"; END; END;\n"
      "CLASS B MACRO X() RETURN \"x\"; END; MACRO M() RETURN \"b\"; END; END;\n"
      "CLASS C VAR M = \"c\"; END;\n"
      "CLASS (A) D MACRO M() RETURN \"d\" + M(); END; END;\n";
  const std::string mixed = std::string(classes) +
                            "VAR l = TArray(); l[0] = A(); l[1] = B(); l[2] = C(); l[3] = D();\n"
                            "l[4] = A(); l[5] = B(); l[6] = TArray();\n"
                            "MACRO Show(n) VAR t = \"\"; FOR (VAR i, 0, n) t = t + l[i].M; END;\n"
                            "PrintLn(t); END;\nShow(5); Show(5); Show(6);\n";
  const RunCase rows[] = {
      // The method in another slot, a property, an override chain; at last
      // an array, which has no such member.
      {mixed.c_str(), "abcdaab\r\nabcdaab\r\n@(7): ERROR 40: доступ к свойству или методу M\n", 2},
      // A handler bound after the call ran comes first from then on.
      {"CLASS A MACRO M() RETURN \"a\"; END; END;\n"
       "MACRO H(o) RETURN \"h\" + o.M(); END;\nVAR x = A();\nMACRO Call() PrintLn(x.M()); END;\n"
       "Call(); GenAttach(x, \"M\", \"H\"); Call(); Call();\n",
       "a\r\nha\r\nha\r\n"},
      // Arguments left out are UNDEFINED, more than declared are dropped.
      {"CLASS P MACRO M(p, q) RETURN String(p) + \",\" + String(q); END; END;\nVAR y = P();\n"
       "MACRO Args() PrintLn(y.M(1), \" \", y.M(1, 2), \" \", y.M(1, 2, 3)); END;\n"
       "Args(); Args();\n",
       "1,Undefined 1,2 1,2\r\n1,Undefined 1,2 1,2\r\n"},
      // Errors inside a method reach the caller's handler every time;
      // recursion without end is error 35; Exit ends the run from a method.
      {"VAR obj;\nCLASS R MACRO M(n) RETURN obj.M(n + 1); END; MACRO E() RunError(\"in\"); END;\n"
       "MACRO X() Exit(); END; END;\nobj = R();\n"
       "MACRO Deep() obj.M(0); ONERROR (e) PrintLn(\"deep \", e.Code); END;\nDeep(); Deep();\n"
       "MACRO Err() obj.E(); PrintLn(\"not here\"); ONERROR (e) PrintLn(e.Message); END;\n"
       "Err(); Err();\nobj.X();\nPrintLn(\"not reached\");\n",
       "deep 35\r\ndeep 35\r\nError: Ошибка выполнения in\r\nError: Ошибка выполнения in\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

// Without a KTCOM environment every built-in of "RCW" stops the run with
// error 42 and returns nothing; the listing ones before reading their
// arguments (a missing object is no different).
TEST(KtlRun, KtcomBuiltInsWithoutAnEnvironmentRaiseNotSupported) {
  const char* calls[] = {"CreateObject(\"m\", \"c\")",
                         "LockRCWHost()",
                         "UnLockRCWHost()",
                         "AddClearHandler(0, true)",
                         "RemClearHandler(0)",
                         "PrintObject()",
                         "PrintObject(1, true)",
                         "GetNamedChanel(\"x\")",
                         "ClrRmtStubs()",
                         "ClrRmtOnRelease(1)",
                         "ShowKTCOMError()",
                         "ReadByte(1, 0)",
                         "WriteByte(1, 2)",
                         "CreateMarkObj(1, 2)",
                         "ReadMarkObj(1)",
                         "GetObjProps()",
                         "GetObjMethods(\"no object\")",
                         "GenObject(\"TKtlChanel\").Connect()",
                         "GenObject(\"TKtlChanel\").LoadConfig(\"x\")"};
  std::vector<std::string> sources;
  for (const char* call : calls)
    sources.push_back(std::string("PrintLn(\"before\");\nVAR r = ") + call +
                      ";\nPrintLn(\"after\");\n");
  std::vector<RunCase> rows;
  for (const std::string& source : sources)
    rows.push_back(
        {source.c_str(), "before\r\n@(2): ERROR 42: Ошибка выполнения KTCOM not supported\n", 2});
  expectRuns(rows.data(), rows.size());
}

TEST(KtlRun, OutputBuiltInsFormatTheirArguments) {
  const RunCase rows[] = {
      {"PrintLn(\"total=\", 1 + 2 * 3);\n", "total=7\r\n"},
      // PrintLn alone ends a line; Print ends none.
      {"PrintLn(); Print(\"a\", 1); Print(\"b\");\n", "\r\na1b"},
      {"PrintLn(String(), \"/\", String(1, \"x\"), \"/\", String(\"\"));\n", "Error/1x/\r\n"},
      // The buffer grows past its first piece as often as the pieces need.
      {"PrintLn(String(\"\", \"a\", \"0123456789012345678901234567890123456789012345678901234\", "
       "\"b\", 1234567890, \"0123456789012345678901234567890123456789012345678901234\", \"c\"));\n",
       "a0123456789012345678901234567890123456789012345678901234b1234567890"
       "0123456789012345678901234567890123456789012345678901234c\r\n"},
      // Options of each argument; "*" takes the next INTEGER, or STRING
      // for the letters.
      {"PrintLn(5:4, \"|\", 5:*, 3, \"|\", 1.5:0:*, 2, \"|\", 7:*, \"w\", \"|\", 7:3:0:*, \"l\", "
       "\"|\");\n",
       "   5|  5|1.50|7|7  |\r\n"},
      // Messages go to the host; nothing is sent for no text.
      {"Message(\"st \", 5); Message(); Message(\"\"); Message2(\"two\"); ErrPrint(\"bad\");\n"
       "ErrPrint(); MsgBox();\n",
       "STATUS: st 5\nSTATUS2: two\nERRPRINT: bad\n"},
      // CurrentLine answers the count before the call; an INTEGER sets it.
      {"PrintLn(\"a\"); PrintLn(\"b\"); VAR n = CurrentLine(); PrintLn(n);\n"
       "CurrentLine(10); PrintLn(CurrentLine()); n = CurrentLine(\"x\"); PrintLn(n);\n",
       "a\r\nb\r\n2\r\n10\r\n11\r\n"},
      {"PrintLn(V_NUMERIC, \" \", V_MONEY, \" \", V_MONEYL, \" \", V_DECIMAL, \" \", V_BIGINT, \" "
       "\",\n"
       "  KTL_RI_CAPACITY, \" \", LOCALE_STIMEFORMAT, \" \", true, \" \", false, \" \", null);\n",
       "28 2 2 27 29 10 4099 True False Undefined\r\n"},
      {"PrintLn(V_NUMERIC, \" \", V_MONEY, \" \", V_MONEYL, \" \", V_DECIMAL);\n",
       "28 28 28 28\r\n",
       0,
       {"--money", "2"}},
      // SetOutHandler hands each piece to the procedure (what it prints
      // goes to the output it replaced); with nothing it restores the
      // handler before, then the first output; a name that is no
      // procedure answers FALSE.
      {"MACRO A(t) Print(\"A<\", t, \">\"); END;\nMACRO B(t) Print(\"B<\", t, \">\"); END;\n"
       "Print(SetOutHandler(\"A\")); Print(SetOutHandler(\"B\"));\n"
       "Print(SetOutHandler()); Print(SetOutHandler()); Print(\"|\", SetOutHandler(\"NoSuch\"));\n",
       "A<True>B<True>A<True>True|False"},
      // Columns collect template lines and print them side by side; Trace
      // without a debugger and ToKTTrace without a trace write nothing.
      {"SetColumn(1); [left]; SetColumn(2); [right]; FlushColumn();\n"
       "SetColumn(1); [gone]; ClearColumn(); Trace(\"t\"); ToKTTrace(\"t\"); "
       "PrintLn(CurrentLine());\n",
       " left right\r\n1\r\n"},
      // Print declares one parameter: a call without arguments prints it
      // UNDEFINED.
      {"Print(); Print(\"|\"); PrintLn();\n", "Undefined|\r\n"},
      // TArray() takes method -3's arguments from argument 0: a copy of
      // another array, or the marshal flag, chunk sizes and check-bounds.
      {"VAR a = TArray(); a[3] = 5; VAR b = TArray(a); b[0] = 1;\n"
       "PrintLn(a.Size, \" \", b.Size, \" \", b[3], \" \", a[0], \" \", a);\n"
       "VAR c = TArray(2, TRUE); PrintLn(c.CheckBounds, \" \", c.Size);\n",
       "4 4 5 Undefined Object TArray\r\nTrue 0\r\n"},
      // A built-in called from a procedure prints through the same output.
      {"MACRO P(x) PrintLn(\"in \", x); END; P(1); P();\n", "in 1\r\nin Undefined\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

// On the headless console the message box and the status line show in the
// screen dump; a box waiting for a key that no script gives ends with 97.
TEST(KtlRun, ConsoleShowsMessageBoxesAndTheStatusLine) {
  kttest::TempDir dir;
  const std::string path = dir.file("t.mac"), dump = dir.file("screen");
  struct Row {
    const char* source;
    int status;
    const char* shown;
  };
  const Row rows[] = {
      {"MsgBox(\"Hello|World\");\n", 97, "│ Hello │"},
      {"Message2(\"posted \", 3);\n", 0, "posted 3"},
  };
  for (const Row& r : rows) {
    kttest::writeFile(path, r.source);
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string out;
    EXPECT_EQ(ktlrun({"--console", path}, &out), r.status) << r.source;
    EXPECT_NE(kttest::readFile(dump).find(r.shown), std::string::npos) << r.source;
  }
}

// SetOutput switches the print output through the host (36) and answers
// the name of the output before; a refusal stores the host's error code.
TEST(KtlRun, SetOutputSwitchesThePrintOutput) {
  kttest::TempDir dir;
  const std::string path = dir.file("t.mac"), file = dir.file("out.txt");
  kttest::writeFile(path, "PrintLn(\"before\"); VAR was = SetOutput(\"" + file +
                              "\");\nPrintLn(\"[\", was, \"]\");\n"
                              "was = SetOutput(\"" +
                              file +
                              "\", TRUE); PrintLn(\"appended\");\n"
                              "was = SetOutput(); PrintLn(was == \"" +
                              file +
                              "\");\n"
                              "VAR e = 0; was = SetOutput(\"" +
                              dir.file("no/such") +
                              "\", FALSE, e); PrintLn(\"[\", was, \"] \", e);\n"
                              "PrintLn(\"[\", SetOutput(\"\", FALSE, e), \"]\");\n");
  std::string out;
  EXPECT_EQ(ktlrun({"--trace-msgs", path}, &out), 0);
  EXPECT_EQ(kttest::readFile(file), "[]\r\nappended\r\n");
  EXPECT_NE(out.find("before\r\nTrue\r\n[] 2\r\n[]\r\n"), std::string::npos) << out;
  // Three switches and one refusal ask the host; the empty name does not.
  size_t asked = 0;
  for (size_t at = 0; (at = out.find("MSG 36\n", at)) != std::string::npos; ++at) ++asked;
  EXPECT_EQ(asked, 4u) << out;
}

// The listings, byte for byte: PrintLocs and PrintStack go to the host as
// message 82 (the runner prints them), the others to the print output.
TEST(KtlRun, ListingsShowFramesGlobalsAndModules) {
  const std::string dash(69, '-');
  const std::string header = "Module name          | Type       | File name\r\n";
  const std::string moduleLine = "T                    | MAC        | @ \r\n";
  const std::string innerBlock =
      "==> Inner                 Locals Number 4\r\n"
      "  a                        : INTEGER   : 7\r\n"
      "  b                        : STRING    : two\r\n"
      "  x                        : INTEGER   : 1\r\n"
      "  y                        : UNDEFINED : Undefined\r\n";
  const RunCase rows[] = {
      {"MACRO Inner(a, b) VAR x = 1, y; PrintLocs(); PrintStack(); END;\n"
       "MACRO Outer(p) VAR z = \"0123456789012345678901234567890123456789more\"; Inner(p, "
       "\"two\"); END;\n"
       "Outer(7);\n",
       innerBlock + "****** Begin Call Stack Report ******\r\n" + innerBlock +
           "==> Outer                 Locals Number 2\r\n"
           "  p                        : INTEGER   : 7\r\n"
           "  z                        : STRING    : 0123456789012345678901234567890123456789\r\n"
           "==> T                     Locals Number 0\r\n"
           "****** End Call Stack Report ******\r\n"},
      {"VAR g1 = 5, g2 = \"text\";\nCONST k = 3;\nPrintGlobs();\n",
       "-- Globals,  Number 3\r\n"
       "  k                        : T                   : INTEGER   : 3\r\n"
       "  g2                       : T                   : STRING    : text\r\n"
       "  g1                       : T                   : INTEGER   : 5\r\n"},
      {"PrintFiles();\n", dash + "\r\n" + header + dash +
                              "\r\nSYSTEM               | Internal   |  \r\n"
                              "SYSDBA               | Internal   |  \r\n" +
                              "RCW                  | Internal   |  \r\n" +
                              "KTMEDIA              | Internal   |  \r\n" + moduleLine + dash +
                              "\r\n"},
      // Upper-cased names, or with the alias flag as written; FALSE for a
      // module or symbol that is not there.
      {"VAR g1;\nCONST k = 3;\nMACRO Proc() END;\nCLASS Acc() END;\n"
       "PrintLn(PrintModule(\"t\", FALSE));\nPrintLn(PrintModule(\"T\", TRUE));\n"
       "PrintLn(PrintModule(\"nosuch\"));\n",
       header + moduleLine + dash +
           "\r\nModule contents:\r\nClass:     ACC\r\nProcedure: PROC\r\n"
           "Constant:  K\r\nVariable:  G1\r\n" +
           dash + "\r\nTrue\r\n" + header + moduleLine + dash +
           "\r\nModule contents:\r\nClass:     Acc\r\nProcedure: Proc\r\n"
           "Constant:  k\r\nVariable:  g1\r\n" +
           dash + "\r\nTrue\r\nFalse\r\n"},
      {"MACRO Inner() "
       "END;\nPrintLn(PrintSymModule(\"inner\"));\nPrintLn(PrintSymModule(\"Print\"));"
       "\nPrintLn(PrintSymModule(\"NoSuch\"));\n",
       dash + "\r\nSymbol name:  INNER\r\nSymbol type:  Procudure\r\nModule information:\r\n" +
           header + moduleLine + dash + "\r\nTrue\r\n" + dash +
           "\r\nSymbol name:  PRINT\r\nSymbol type:  Procudure\r\nModule information:\r\n" +
           header + "SYSTEM               | Internal   |  \r\n" + dash + "\r\nTrue\r\nFalse\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

TEST(KtlRun, TemplatesFillTheirFields) {
  const RunCase rows[] = {
      // A run of '#' is the field's width: a longer value is starred.
      {"[##|#|###|](12345, 7, \"ab\");\n", " **|7|ab |\r\n"},
      // A single '#' is a free field aligned at it (a number ends there, a
      // text starts there) over what follows; text left of the line is
      // starred.
      {"[a # b](123456);\n[x#|](\"long text\");\n[   #|](12);\n",
       "**** b\r\n xlong text\r\n   12|\r\n"},
      // Every line of a template takes the next arguments; trailing blanks
      // go, past the last argument the field is UNDEFINED.
      {"[line1 #\n line2 #   \n line3 #########](1, 2);\n",
       " line1 1\r\n line2 2\r\n line3 Undefined\r\n"},
      {"[no fields];\n", " no fields\r\n"},
      // w wraps a text in its field on continuation lines, which blank the
      // other fields.
      {"VAR s = \"one two three\";\n[<#####> |](s:w);\n[#####|###](s:w, 42);\n",
       " <one  > |\r\n <two  > |\r\n <three> |\r\n one  | 42\r\n two  |\r\n three|\r\n"},
      // i inserts a free field's text, moving the rest of the line.
      {"[a#b](123:i);\n[a#b#c](12:i, \"xy\":i);\n", " a123b\r\n a12bxyc\r\n"},
      // A free field's text covers the template's text after it, never a
      // later field: that field and the rest of the line move right to one
      // column past it.
      {"[# #](\"first!\", 6);\n[#,#|](\"ab\", 5);\n[#,#|](\"abc\", 5);\n",
       " first! 6\r\n ab5|\r\n abc 5|\r\n"},
      {"[# ## x](\"long\", 7);\n[#:##|](\"wide text\", 12345);\n",
       " long  7 x\r\n wide text **|\r\n"},
      // A right-aligned field does not reach back into an earlier text; a
      // wrapped field's continuation lines keep the move.
      {"[# #](\"abcdef\", 123456);\n", " abcdef 123456\r\n"},
      {"VAR s = \"one two\";\n[# ###|](\"name\", s:w);\n", " name one|\r\n      two|\r\n"},
      // Continuation lines keep the columns an inserted text moved.
      {"VAR s = \"one two\";\n[#|#####|](123:i, s:w);\n", " 123|one  |\r\n    |two  |\r\n"},
  };
  expectRuns(rows, std::size(rows));
}

TEST(KtlRun, RuntimeErrorsUnwindAndExitTwo) {
  const RunCase rows[] = {
      {"MACRO R(n) RETURN R(n + 1); END;\nR(1);\n",
       "@(1): ERROR 35: переполнен стек интерпретации\n", 2},
      // A stack of millions of cells: the native depth ends the recursion.
      {"MACRO R(n) RETURN R(n + 1); END;\nR(1);\n",
       "@(1): ERROR 35: переполнен стек интерпретации\n",
       2,
       {"--stack", "5000000"}},
      {"MACRO F()\n  VAR a = 1 / 0;\nONERROR (e)\n  [caught ###](e.Code);\nEND;\nF();\n[after]\n",
       " caught  48\r\n after\r\n"},
      {"MACRO F()\n  VAR a = 1 / 0;\nONERROR (e)\n  [#](e.Nope);\nEND;\nF();\n[after]\n",
       "@(4): ERROR 40: доступ к свойству или методу Nope\n", 2},
      {"CONST k = 1;\n[#](k);\nk = 2;\n[never]\n",
       " 1\r\n@(3): ERROR 21: модификация константы k\n", 2},
      {"MACRO F() RETURN 1; END;\nF() = 2;\n", "@(2): ERROR 42: Ошибка выполнения Lvalue needed\n",
       2},
      {"VAR x = 1;\n[#](x.foo);\n",
       "@(2): ERROR 44: нет свойств или методов у необъектной переменной x\n", 2},
      {"MACRO F() RETURN 1; END;\n[#](F().x);\n",
       "@(2): ERROR 77: временное необъектное значение не может содержать свойство или метод x\n",
       2},
      // A File variable without a dictionary fails at its first use.
      {"MACRO P() FILE f(accounts); [#](f.CODE); END;\n[before];\nP();\n",
       " before\r\n@(1): ERROR 45: невозможно подключиться к словарю  (ercode 0)\n", 2},
      {"FILE f(accounts);\n[first];\n[#](f.CODE);\n",
       " first\r\n@(3): ERROR 45: невозможно подключиться к словарю  (ercode 0)\n", 2},
      {"VAR v : DATE;\nv = \"zz\";\n",
       "@(2): ERROR 42: Ошибка выполнения Bad string for convert to date\n", 2},
      // An error deep in calls leaves every frame.
      {"MACRO G(s) RETURN s / 0; END;\nMACRO F(s) RETURN G(s + \"x\") + 1; END;\n[#](F(\"a\"));\n",
       "@(1): ERROR 37: операция не определена (STRING / STRING)\n", 2},
      {"VAR x = ;\n", "@(1,0): ERROR 14: неверное выражение\n", 1},
  };
  expectRuns(rows, std::size(rows));
}

TEST(KtlRun, UsageErrorsExitThree) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--text"},
      {"--text", "INTEGER"},
      {"--text", "NOSUCH", "1"},
      {"--text", "INTEGER", "12x"},
      {"--text", "INTEGER", "99999999999"},
      {"--text", "DATE", "31-12-2024"},
      {"--text", "TIME", "25:61"},
      {"--text", "MONEY", "1e400"},
      {"--text", "INTEGER", "1", "wide"},
      {"--text", "INTEGER", "1", "0", "-1", "0", "extra"},
      {"--text", "OBJECT", "1"},
      {"--cast", "INTEGER", "1"},
      {"--cast", "INTEGER", "1", "NOSUCH"},
      {"--op", "%", "INTEGER", "1", "INTEGER", "2"},
      {"--op", "+", "INTEGER", "1"},
      {"--op", "NOT", "BOOL", "1", "BOOL", "0"},
      {"--money", "3", "--cast", "INTEGER", "1", "MONEY"},
      {"--money"},
      {"--stack", "0", "t.mac"},
      {"--stack"},
  };
  for (const auto& args : cases) {
    std::string out;
    EXPECT_EQ(ktlrun(args, &out), 3) << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(out.find("usage: ktlrun"), std::string::npos) << out;
  }
}

// Two modules, an IMPORT, a FOR, a procedure and a template: the same
// output whether the imported module is a source or an extension library.
TEST(KtlRunLoad, TheSameRunFromASourceAndFromAnExtension) {
  kttest::TempDir w;
  kttest::writeFile(w.file("main.mac"),
                    "IMPORT twicelib;\r\nMACRO Line(n) [Row ##: ####](n, Twice(n)); END;\r\n"
                    "VAR i;\r\nFOR (i, 1, 3)\r\n  Line(i);\r\nEND;\r\n");
  const std::string expected = " Row  1:    2\r\n Row  2:    4\r\n Row  3:    6\r\n";
  kttest::writeFile(w.file("twicelib.mac"), "MACRO Twice(x) RETURN x * 2; END;\n");
  std::string out;
  EXPECT_EQ(ktlrun({"--path", w.path(), w.file("main.mac")}, &out), 0) << out;
  EXPECT_EQ(out, expected);

  ASSERT_EQ(std::remove(w.file("twicelib.mac").c_str()), 0);
  ASSERT_EQ(
      std::system(("cp " + kttest::testBinDir() + "/libtwicelib.so " + w.path() + "/").c_str()), 0);
  EXPECT_EQ(ktlrun({"--path", w.path(), w.file("main.mac")}, &out), 0) << out;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ktlrun({"--trace-msgs", "--path", w.path(), w.file("main.mac")}, &out), 0);
  const size_t init = out.find("MSG 950\n"), done = out.find("MSG 951\n");
  EXPECT_NE(init, std::string::npos) << "InitExec ran as the module's body";
  EXPECT_NE(done, std::string::npos) << "DoneExec ran when the module was released";
  EXPECT_LT(init, done);
}

// The same run from compiled files: 1003 writes them as the sources
// compile, 1004 reads them without the sources.
TEST(KtlRunLoad, TheSameRunFromCompiledFiles) {
  kttest::TempDir w;
  kttest::writeFile(w.file("main.mac"),
                    "IMPORT twicelib;\nMACRO Line(n) [Row ##: ####](n, Twice(n)); END;\n"
                    "VAR i;\nFOR (i, 1, 3)\n  Line(i);\nEND;\n");
  kttest::writeFile(w.file("twicelib.mac"), "MACRO Twice(x) RETURN x * 2; END;\n");
  const std::string expected = " Row  1:    2\r\n Row  2:    4\r\n Row  3:    6\r\n";
  std::string out;
  EXPECT_EQ(ktlrun({"--pcode", "1004", "--path", w.path(), w.file("main.mac")}, &out), 1);
  EXPECT_NE(out.find("error 27: "), std::string::npos) << "1004 never falls back: " << out;
  EXPECT_NE(out.find(w.file("main.ktm")), std::string::npos) << out;
  ASSERT_EQ(ktlrun({"--pcode", "1003", "--path", w.path(), w.file("main.mac")}, &out), 0) << out;
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  ASSERT_EQ(std::rename(w.file("main.mac").c_str(), w.file("main.txt").c_str()), 0);
  ASSERT_EQ(std::rename(w.file("twicelib.mac").c_str(), w.file("twicelib.txt").c_str()), 0);
  EXPECT_EQ(ktlrun({"--pcode", "1004", "--path", w.path(), w.file("main.mac")}, &out), 0) << out;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ktlrun({"--path", w.path(), w.file("main.ktm")}, &out), 0) << out;
  EXPECT_EQ(out, expected) << "a .ktm name is read in 1004";

  // A compiled file older than its source: the source runs, with the note.
  ASSERT_EQ(std::rename(w.file("twicelib.txt").c_str(), w.file("twicelib.mac").c_str()), 0);
  ASSERT_EQ(std::rename(w.file("main.txt").c_str(), w.file("main.mac").c_str()), 0);
  struct utimbuf old {
    1000000000, 1000000000
  };
  ASSERT_EQ(utime(w.file("main.ktm").c_str(), &old), 0);
  EXPECT_EQ(ktlrun({"--pcode", "1001", "--path", w.path(), w.file("main.mac")}, &out), 0) << out;
  EXPECT_NE(out.find("NOTE: (P-Code) Обнаружена неактуальная версия файла " + w.file("main.ktm")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST(KtlRunLoad, ACyclicImportIsErrorSeventyFour) {
  kttest::TempDir w;
  kttest::writeFile(w.file("a.mac"), "IMPORT b;\n");
  kttest::writeFile(w.file("b.mac"), "IMPORT a;\n");
  std::string out;
  EXPECT_EQ(ktlrun({w.file("a.mac")}, &out), 1);
  EXPECT_NE(out.find("b.mac(1,7): ERROR 74: "), std::string::npos) << out;
}

}  // namespace

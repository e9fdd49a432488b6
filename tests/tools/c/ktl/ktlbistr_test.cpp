// The string built-ins of the "system" module, run from scripts.
#include <gtest/gtest.h>

#include <string>

#include "ktl/ktlarray.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"
#include "kttest.h"

namespace {

using ktltest::ScriptRow;

// An empty TArray.
const std::string kNewArray = "MACRO NewArray() RETURN StrSplit2(\"\", \",\"); END;\n";

class StrBuiltins : public ktltest::BuiltinTest {
 protected:
  // Sources and outputs written in UTF-8, run in CP866.
  void expectRows(std::initializer_list<ScriptRow> rows) {
    // kNewArray goes in front of every row, so each script can call NewArray(). CP866 holds a
    // Cyrillic letter in one byte, which the expected numbers depend on: StrLen("абв") is 3 and
    // CodeFor("я") is 239.
    for (const ScriptRow& r : rows)
      EXPECT_EQ(run(kttest::iconvFromUtf8("CP866", kNewArray + r.source)),
                kttest::iconvFromUtf8("CP866", r.out))
          << r.source;
  }
};

// A count past the end is clipped. A start outside the text gives an empty result from SubStr but
// makes Index search from the beginning: starts 0 and 6 in "abcb" both find the "b" at 2. Wrong
// types raise no error: the subject 5 answers an empty text or 0, and a count of "x" counts as
// omitted.
TEST_F(StrBuiltins, PositionsAreOneBased) {
  expectRows({
      {"PrintLn(SubStr(\"abc\", 3, 5), \"|\", SubStr(\"abc\", 4), \"|\", SubStr(\"abc\", 0), "
       "\"|\");",
       "c|||\r\n"},
      {"PrintLn(SubStr(\"abcdef\", 2), \"|\", SubStr(\"abcdef\", 2, 3), \"|\", SubStr(\"abc\", 1, "
       "-1), "
       "\"|\", SubStr(\"abc\", 2, \"x\"), \"|\", SubStr(5, 1), \"|\");",
       "bcdef|bcd||bc||\r\n"},
      {"PrintLn(Index(\"abcb\", \"b\", 3), \" \", Index(\"abcb\", \"b\", 0), \" \", "
       "Index(\"abcb\", \"b\"), "
       "\" \", Index(\"abcb\", \"b\", 6), \" \", Index(\"abcb\", \"x\"), \" \", Index(5, \"5\"));",
       "4 2 2 2 0 0\r\n"},
      {"PrintLn(StrBrk(\"hello, world\", \" ,\"), \" \", StrBrk(\"abc\", \"xyz\"), \" \", "
       "StrBrk(1, \"1\"));",
       "6 0 0\r\n"},
      {"PrintLn(StrLen(\"\"), \" \", StrLen(\"абв\"), \" \", StrLen(12));", "0 3 0\r\n"},
      {"PrintLn(CodeFor(\"A\"), \" \", CodeFor(\"я\"), \" \", CodeFor(\"\"), \" \", CodeFor(65), "
       "\"|\", "
       "StrFor(66), StrFor(BigInt(67)), StrFor(\"D\"), \"|\");",
       "65 239 0 0|BC|\r\n"},
  });
}

// Trim's flag picks one side, TRUE the left and FALSE the right; line ends go only on the right.
// StrSubst continues after each match, so "aaa" loses its first two letters to "b" and keeps the
// third, giving "ba". MonName with TRUE answers the genitive.
TEST_F(StrBuiltins, TrimCaseAndTests) {
  expectRows({
      {"PrintLn(\"[\", Trim(\" \\t a b \\t\\r\\n\"), \"][\", Trim(\"  a  \", TRUE), \"][\", "
       "Trim(\"  a  \", FALSE), \"][\", Trim(\"\\r\\na\"), \"][\", Trim(7), \"]\");",
       "[a b][a  ][  a][\r\na][]\r\n"},
      {"PrintLn(StrUpr(\"abc абв ёж\"), \" \", StrLwr(\"ABC АБВ ЁЖ\"), \" \", StrUpr(\"abcd\", 2), "
       "\" \", "
       "StrLwr(\"ABCD\", 0));",
       "ABC АБВ ЁЖ abc абв ёж ABcd abcd\r\n"},
      {"PrintLn(StrIsNumber(\"\"), StrIsNumber(\"12a\"), StrIsNumber(\"0123\"), "
       "StrIsNumber(\"-1\"), "
       "StrIsNumber(12));",
       "FalseFalseTrueFalseFalse\r\n"},
      {"PrintLn(\"[\", MkStr(\"xy\", 3), \"][\", MkStr(65, 2), \"][\", MkStr(1.5, 2), \"][\", "
       "MkStr(\"x\", -1), "
       "\"][\", MkStr(\"x\", \"3\"), \"]\");",
       "[xxx][AA][  ][][]\r\n"},
      {"PrintLn(StrSubst(\"aaa\", \"aa\", \"b\"), \" \", StrSubst(\"a.b.c\", \".\", \"::\"), \" "
       "\", "
       "StrSubst(\"abc\", \"\", \"x\"), \"|\", StrSubst(\"abc\", \"b\", 1), \"|\");",
       "ba a::b::c abc||\r\n"},
      {"PrintLn(MonName(1), \" \", MonName(12, TRUE), \" \", MonName(5, FALSE), \"|\", MonName(0), "
       "MonName(13), MonName(\"1\"), \"|\");",
       "Январь Декабря Май||\r\n"},
  });
}

// StrSet drops what would pass the end: "XYZ" at position 2 of "abc" gives "aXY". A number is a
// character code, so 90 writes "Z"; code 0, a fraction or a position outside the text changes
// nothing.
TEST_F(StrBuiltins, StrSetKeepsTheLength) {
  expectRows({
      {"VAR s = \"abc\"; StrSet(s, 2, \"XYZ\"); PrintLn(s);", "aXY\r\n"},
      {"VAR s = \"abc\"; StrSet(s, 1, 90); PrintLn(s);", "Zbc\r\n"},
      {"VAR s = \"abc\"; StrSet(s, 4, \"x\"); StrSet(s, 0, \"x\"); PrintLn(s);", "abc\r\n"},
      {"VAR s = \"abc\"; StrSet(s, 2, 0); StrSet(s, 2, 1.5); PrintLn(s, \" \", StrLen(s));",
       "abc 3\r\n"},
      {"VAR s = \"\"; StrSet(s, 1, \"x\"); PrintLn(\"[\", s, \"]\");", "[]\r\n"},
      // A constant is no variable: nothing to assign.
      {"StrSet(\"abc\", 1, \"x\"); PrintLn(\"done\");", "done\r\n"},
  });
}

// A line breaks at a space, which is dropped; a word longer than the width is cut, so "abcdefgh"
// at 5 gives 5 and 3 characters. A width given as the text "3" is refused and leaves the array
// alone.
TEST_F(StrBuiltins, TheLineSplitterFillsAnArray) {
  expectRows({
      {"VAR a = NewArray(); VAR n = StrSplit(\"abc defgh\", a, 5); PrintLn(n, \" [\", a[0], "
       "\"][\", a[1], "
       "\"]\");",
       "2 [abc][defgh]\r\n"},
      {"VAR a = NewArray(); VAR n = StrSplit(\"abcdefgh\", a, 5); PrintLn(n, \" [\", a[0], \"][\", "
       "a[1], \"]\");",
       "2 [abcde][fgh]\r\n"},
      // A first width of its own; a minimum pads with empty texts.
      {"VAR a = NewArray(); VAR n = StrSplit(\"ab cd ef\", a, 5, 2, 4); PrintLn(n, \" \", a.Size, "
       "\" [\", "
       "a[0], \"][\", a[1], \"][\", a[2], \"][\", ValType(a[3]), \"]\");",
       "4 4 [ab][cd ef][][6]\r\n"},
      {"VAR a = NewArray(); VAR n = StrSplit(\"one\\ntwo\", a, 10); PrintLn(n, \" [\", a[0], "
       "\"][\", a[1], \"]\");",
       "2 [one][two]\r\n"},
      // Old cells go.
      {"VAR a = NewArray(); a[5] = 1; StrSplit(\"x\", a, 3); PrintLn(a.Size);", "1\r\n"},
      {"VAR a = NewArray(); PrintLn(StrSplit(5, a, 3), StrSplit(\"x\", 5, 3), StrSplit(\"x\", a, "
       "\"3\"), "
       "a.Size);",
       "0000\r\n"},
  });
}

// Writing a[2] makes the size 3, which ASize answers before it resizes. Resizing also empties the
// cells: a[2] held 1 and has type 0 afterwards. A size of 10001 is refused without an error, so
// that row prints 3 three times.
TEST_F(StrBuiltins, ASizeAnswersTheCountBeforeAndResizes) {
  expectRows({
      {"VAR a = NewArray(); a[2] = 1; VAR n = ASize(a, 5); PrintLn(n, \" \", a.Size, \" \", "
       "ValType(a[2]));",
       "3 5 0\r\n"},
      {"VAR a = NewArray(); a[2] = 1; VAR n = ASize(a); VAR m = ASize(a, 10001); PrintLn(n, m, "
       "a.Size);",
       "333\r\n"},
      {"VAR a = NewArray(); a[2] = 1; VAR n = ASize(a, 0); PrintLn(n, a.Size, ASize(5));",
       "300\r\n"},
  });
}

TEST_F(StrBuiltins, StrSplit2CutsByWidthOrDelimiters) {
  const char* show =
      "MACRO Show(a) VAR i = 0; Print(a.Size, \":\"); WHILE (i < a.Size) Print(\"[\", a[i], "
      "\"]\"); "
      "i = i + 1; END; PrintLn(); END;\n";
  // The type of the second argument chooses the mode: a text is a set of single-character
  // delimiters, a number is a line width. With delimiters, TRUE drops the empty pieces, at the end
  // too. With a width, a number in third place is the first line's width and the fourth argument
  // the minimum count; width 0 cuts like width 1.
  const ScriptRow rows[] = {
      {"Show(StrSplit2(\"a,,b\", \",\"));", "3:[a][][b]\r\n"},
      {"Show(StrSplit2(\"a,,b\", \",\", TRUE));", "2:[a][b]\r\n"},
      {"Show(StrSplit2(\",a;b,\", \",;\"));", "4:[][a][b][]\r\n"},
      {"Show(StrSplit2(\"a,b,,\", \",\", TRUE));", "2:[a][b]\r\n"},
      {"Show(StrSplit2(\"abc\", \",\"));", "1:[abc]\r\n"},
      {"Show(StrSplit2(\"abcdefg\", 3, TRUE));", "3:[abc][def][g]\r\n"},
      {"Show(StrSplit2(\"abcdefg\", 0, TRUE, 5));", "7:[a][b][c][d][e][f][g]\r\n"},
      {"Show(StrSplit2(\"abc defgh\", 5));", "2:[abc][defgh]\r\n"},
      {"Show(StrSplit2(\"ab cd ef\", 5, 2, 4));", "4:[ab][cd ef][][]\r\n"},
      {"Show(StrSplit2(\"\", 5, FALSE, 2));", "2:[][]\r\n"},
      {"Show(StrSplit2(\"\", \",\"));", "0:\r\n"},
      {"Show(StrSplit2(\"a,b\", \"\"));", "0:\r\n"},
      {"Show(StrSplit2(5, 5));", "0:\r\n"},
  };
  for (const ScriptRow& r : rows) EXPECT_EQ(run(std::string(show) + r.source), r.out) << r.source;
}

// Twelve doublings of "x" give 4096 characters. The width 100000 is brought down to 2047, one less
// than the buffer, so the pieces are 2047, 2047 and 2 long.
TEST_F(StrBuiltins, ResultsAreCutAtTheWorkBuffer) {
  // Texts longer than the work buffer grow it first.
  EXPECT_EQ(
      run("VAR s = MkStr(\"x\", 5000); PrintLn(StrLen(s), \" \", StrLen(SubStr(s, 2)), \" \", "
          "StrLen(StrUpr(s)));"),
      "5000 4999 5000\r\n");
  // The line splitter's widths stay within the work buffer (2048 bytes at
  // the start of a run).
  EXPECT_EQ(
      run(kNewArray +
          "VAR a = NewArray(); VAR s = \"x\"; VAR i = 0; WHILE (i < 12) s = s + s; i = i + 1; "
          "END; StrSplit(s, a, 100000); PrintLn(StrLen(s), \" \", a.Size, \" \", StrLen(a[0]), "
          "\" \", StrLen(a[2]));"),
      "4096 3 2047 2\r\n");
}

TEST_F(StrBuiltins, SetDelimKeepsNineCharactersAndTheFlags) {
  EXPECT_EQ(run("PrintLn(\"[\", SetDelim(), \"]\");"), "[ \t,]\r\n");
  EXPECT_EQ(run("SetDelim(\";:abcdefghijk\", TRUE); PrintLn(SetDelim());"), ";:abcdefg\r\n");
  EXPECT_EQ(st->delimiterOptions[0], 1);
  EXPECT_EQ(st->delimiterOptions[1], 0);
  // The integer 1 is not taken for TRUE, and the call rewrites both flags, so the first falls from
  // 1 back to 0.
  EXPECT_EQ(run("SetDelim(\";\", 1, TRUE); PrintLn(SetDelim());"), ";\r\n");
  EXPECT_EQ(st->delimiterOptions[0], 0);
  EXPECT_EQ(st->delimiterOptions[1], 1);
}

// An Array variable of the data bindings: ArrayVar() answers a reference
// to it; the bindings, when installed, keep what is written in one cell.
ScriptSymbol arraySymbol{};
ScriptValue arrayStore{};

void arrayVar() {
  arraySymbol.name = "AV";
  arraySymbol.kind = kSymArray;
  // The reference points at the symbol and its value, so both live at file scope; locals would be
  // gone when the script uses it.
  const KtlRefPair ref{&arraySymbol, &arraySymbol.value};
  ktlSetRetVal(kValArrayRef, &ref);
}

void storeRead(ScriptSymbol*, ScriptValue*, ScriptSelector*, ScriptValue* out) {
  ktlValCopy(&arrayStore, out);
}
void storeWrite(ScriptSymbol*, ScriptValue*, ScriptSelector*, ScriptValue* value) {
  ktlValCopy(value, &arrayStore);
}
const KtlBindingTable storeBindings = {nullptr, nullptr, storeRead, storeWrite};

class ArrayVarBuiltins : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ktlValInit(&arrayStore);
    ktlNewNativeModule(
        st, "probe", [](ScriptModule*) { ktlAddProc(kValArrayRef, "ArrayVar", arrayVar, 0); },
        nullptr, nullptr, nullptr);
  }
  // The bindings are installed outside the test's state, so they are taken out here; the test
  // counts on starting without them.
  void TearDown() override {
    ktlSetBindings(nullptr);
    ktlValClear(&arrayStore);
    BuiltinTest::TearDown();
  }
};

TEST_F(ArrayVarBuiltins, ArrayVariablesGoThroughTheBindings) {
  // The "a" printed first shows that the script compiles and fails only when the call runs.
  EXPECT_EQ(run("PrintLn(\"a\"); VAR n = StrSplit(\"a b\", ArrayVar(), 5);"),
            "a\r\n!42 Array variable not supported");
  EXPECT_EQ(run("VAR n = ASize(ArrayVar(), 3);"), "!42 Array variable not supported");
  ktlSetBindings(&storeBindings);
  // The text makes two pieces, and the minimum of 3 adds an empty one. ASize answers that 3 before
  // it resizes to 4, which the last call reads back.
  EXPECT_EQ(run("VAR n = StrSplit(\"abc defgh\", ArrayVar(), 5, 5, 3); PrintLn(n);\n"
                "PrintLn(ASize(ArrayVar(), 4)); PrintLn(ASize(ArrayVar()));"),
            "3\r\n3\r\n4\r\n");
  ASSERT_EQ(arrayStore.type, kValObject);
  EXPECT_EQ(ktlArraySize(arrayStore.p), 4);
  // Cell 0 held "abc" until the resize emptied it.
  EXPECT_EQ(ktlArrayElem(arrayStore.p, 0)->type, kValUndefined);
}

}  // namespace

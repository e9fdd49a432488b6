// Structures from script arrays, and DIALOG records over structure
// libraries the runner's test host serves from a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btrv/core/btstruct.h"
#include "kttest.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlstruclib.h"
#include "ktl/ktlvalue.h"
#include "ktltest.h"

namespace {

using List = std::vector<std::string>;

// Builds structures directly from arrays made in C++. No script owns those arrays, so the fixture
// records each one and releases it at the end.
class StrucArrayTest : public ktltest::RunTest {
 protected:
  void TearDown() override {
    // The arrays go back to the table before the base class takes down its run state.
    for (TArray* a : arrays) ktlArrayTable()->release(a);
    RunTest::TearDown();
  }
  // An array of five-element descriptors; an element left Undefined when
  // its cell is.
  TArray* arrayOf(const std::vector<ScriptValue>& cells) {
    TArray* a = ktlArrayNewDefault();
    for (size_t i = 0; i < cells.size(); ++i) ktlArraySetElem(a, int32_t(i), &cells[i]);
    arrays.push_back(a);
    return a;
  }
  static ScriptValue none() {
    ScriptValue v;
    ktlValInit(&v);
    return v;
  }
  std::vector<TArray*> arrays;
};

// type, length, offset of each field and the names.
std::string layoutOf(const BtStruct* s) {
  // The names lie one after another, each ended by a zero byte, in the order of the fields.
  // Stepping by strlen plus one therefore keeps name and field i together. A 4-byte integer F at
  // the start reads "F:1/4@0".
  std::string out;
  const char* name = s->names;
  for (int32_t i = 0; i < s->fieldCount; ++i) {
    out += std::string(i ? " " : "") + name + ":" + std::to_string(s->fields[i].type) + "/" +
           std::to_string(s->fields[i].size) + "@" + std::to_string(s->fields[i].offset);
    name += std::strlen(name) + 1;
  }
  return out;
}

TEST_F(StrucArrayTest, FieldTypesAndLengthsFromValueTypes) {
  using ktltest::intCell;
  using ktltest::stringCell;
  // Each row gives a value type, a requested length and the resulting field. Lengths a type cannot
  // have are replaced: INTEGER 3 becomes 2 bytes, DOUBLE 6 becomes 8 and STRING 0 becomes 1.
  // MONEY, DATE and TIME keep a fixed size whatever is asked.
  struct Case {
    int32_t type, length;
    const char* field;
  } cases[] = {
      {kValInteger, 1, "F:13/1@0"},  {kValInteger, 2, "F:0/2@0"},   {kValInteger, 4, "F:1/4@0"},
      {kValInteger, 8, "F:26/8@0"},  {kValInteger, 3, "F:0/2@0"},   {kValMoney, 3, "F:6/8@0"},
      {kValDouble, 4, "F:2/4@0"},    {kValDouble, 6, "F:4/8@0"},    {kValString, 10, "F:7/10@0"},
      {kValString, 0, "F:7/1@0"},    {kValDate, 9, "F:9/4@0"},      {kValTime, 1, "F:10/4@0"},
      {kValNumeric, 1, "F:25/15@0"}, {kValBigInt, 2, "F:26/8@0"},   {kValBool, 5, "F:0/2@0"},
  };
  for (const Case& c : cases) {
    // The five elements are name, type, length, decimals and width. Seven decimals are given in
    // every row, so the scale check below can tell the types that drop them from the one that
    // keeps them.
    BtStruct* s = strucFromArray(
        arrayOf({stringCell("F"), intCell(c.type), intCell(c.length), intCell(7), intCell(0)}),
        "T", false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(layoutOf(s), c.field) << c.type << " " << c.length;
    EXPECT_EQ(s->views[0].scale, c.type == kValNumeric ? 7 : 0) << "decimals only for NUMERIC";
  }
  // Set after the loop, because the table above expects the 15-byte NUMERIC used without this
  // flag.
  st->hostRunsSql = 1;
  BtStruct* sql = strucFromArray(
      arrayOf({stringCell("N"), intCell(kValNumeric), intCell(1), none(), intCell(-1)}), "T",
      false);
  EXPECT_EQ(layoutOf(sql), "N:25/16@0") << "the host's SQL numbers are 16 bytes";
  EXPECT_EQ(sql->views[0].scale, 4) << "decimals default to 4";
  // The -1 in the fifth element marks the field hidden; a positive number there is a display
  // width, as the 40 in the next test.
  EXPECT_EQ(sql->views[0].hidden, 1);
}

TEST_F(StrucArrayTest, OffsetsRunAndOddDescriptorsStaySane) {
  using ktltest::intCell;
  using ktltest::stringCell;
  // The issue's own example: an INTEGER of length 3 takes 2 bytes.
  BtStruct* s = strucFromArray(arrayOf({stringCell("ID"), intCell(1), intCell(3), intCell(0),
                                        intCell(0), stringCell("NM"), intCell(6), intCell(10),
                                        intCell(0), intCell(40), intCell(99)}),
                               "X", false);
  ASSERT_NE(s, nullptr);
  // Eleven elements hold two whole groups of five with one left over. ID takes 2 bytes at 0, so NM
  // starts at 2, and 2 + 10 gives the record length of 12.
  EXPECT_EQ(layoutOf(s), "ID:0/2@0 NM:7/10@2") << "the eleventh element makes no field";
  EXPECT_EQ(StrucRecordLength(s), 12);
  EXPECT_EQ(s->views[1].width, 40);
  // A name that is no STRING is empty; a type that is no INTEGER is one.
  BtStruct* odd =
      strucFromArray(arrayOf({intCell(5), stringCell("x"), intCell(4), none(), none()}), "Y", false);
  EXPECT_EQ(layoutOf(odd), ":1/4@0");
  // An empty array still yields a structure, one with no fields; layoutOf reads through the
  // pointer, so it must not be null.
  EXPECT_EQ(layoutOf(strucFromArray(arrayOf({}), "E", false)), "");
}

TEST_F(StrucArrayTest, OnlyReusedStructuresAreFoundByName) {
  using ktltest::intCell;
  using ktltest::stringCell;
  const std::vector<ScriptValue> one = {stringCell("A"), intCell(kValInteger), intCell(4),
                                        intCell(0), intCell(0)};
  // The last argument asks for reuse. Without it a structure is neither entered under its name nor
  // looked up, so the search for "R" below finds nothing even after two builds.
  BtStruct* first = strucFromArray(arrayOf(one), "R", false);
  EXPECT_NE(strucFromArray(arrayOf(one), "R", false), first) << "every call builds anew";
  EXPECT_EQ(StrucFind(first->db, "R"), nullptr);
  // The first call with reuse finds no "R", builds one and keeps it; the second returns that same
  // pointer.
  BtStruct* kept = strucFromArray(arrayOf(one), "R", true);
  EXPECT_EQ(strucFromArray(arrayOf(one), "R", true), kept);
  EXPECT_NE(strucFromArray(arrayOf(one), "R", false), kept) << "without reuse never looked up";
}

// DIALOG records through the runner: the libraries of a list.
class LbrRunTest : public testing::Test {
 protected:
  // The fields of client take 4, 12 and 16 bytes, which gives the record size of 32 expected
  // further down. SUM alone has decimals, 2.
  void SetUp() override {
    kttest::writeFile(w.file("libs.txt"),
                      "# two panel libraries\n"
                      "LIB forms\nSTRUCT client\nFIELD ID 1 4\nFIELD NAME 7 12\nFIELD SUM 25 16 2\n"
                      "STRUCT plain\nFIELD CODE 0 2\n"
                      "LIB other\nSTRUCT extra\nFIELD X 0 2\n");
  }
  // Runs the script in the runner as a separate process and returns its exit code. The options go
  // before the script's path.
  int run(const List& options, const std::string& script, std::string* out) {
    kttest::writeFile(w.file("d.mac"), script);
    List argv = {kttest::testBinDir() + "/ktlrun", "--lbr", w.file("libs.txt")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(w.file("d.mac"));
    return kttest::runProgram(argv, out, w.path());
  }
  // Callers pass the text with "MSG " in front and the line end behind, so a count of 66 does not
  // also take in 166.
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  kttest::TempDir w;
};

TEST_F(LbrRunTest, DialogRecordsTakeLibraryStructures) {
  std::string out;
  // Three records draw on two libraries. "forms" and "forms.lbr" name the same one, hence two
  // opens and two closes, while the structures are fetched three times.
  ASSERT_EQ(run({"--trace-msgs"},
                "RECORD r (client, forms) DIALOG;\n"
                "r.ID = 7; r.NAME = \"Ann\"; PrintLn(r.ID, \"|\", r.NAME, \"|\", r(2));\n"
                "RECORD p (plain, \"forms.lbr\") DIALOG;\np.CODE = 3; PrintLn(p.CODE);\n"
                "RECORD x (extra, other) DIALOG;\nx.X = 4; PrintLn(x.X);\n",
                &out),
            0)
      << out;
  // r(2) is SUM, counted from zero. It was never assigned and prints as 0.00 with its two
  // decimals.
  EXPECT_NE(out.find("7|Ann|0.00\r\n3\r\n4\r\n"), std::string::npos) << out;
  EXPECT_EQ(count(out, "MSG 66\n"), 2u) << "forms opens once: " << out;
  EXPECT_EQ(count(out, "MSG 67\n"), 2u) << "each library is closed at the end";
  EXPECT_EQ(count(out, "MSG 166\n"), 3u);
  EXPECT_EQ(count(out, "MSG 167\n"), 1u) << "only client's list has decimals";
  EXPECT_EQ(count(out, "MSG 68\n"), 2u);
  EXPECT_EQ(count(out, "MSG 69\n"), 2u);
}

TEST_F(LbrRunTest, RecordHandlersOverLibraryAndArrayStructures) {
  std::string out;
  ASSERT_EQ(run({},
                "VAR h = TRecHandler(\"client\", \"forms\", TRUE);\n"
                "PrintLn(h.FldNumber(), \" \", h.FldName(1), \" \", h.RecSize());\n"
                "VAR a = TArray(); a(0)=\"ID\"; a(1)=1; a(2)=3; a(3)=0; a(4)=0;\n"
                "a(5)=\"NM\"; a(6)=6; a(7)=10; a(8)=0; a(9)=0;\n"
                "VAR r = TRecHandler(\"X\", a);\n"
                "PrintLn(r.FldNumber(), \" \", r.FldOffset(1), \" \", r.RecSize());\n",
                &out),
            0)
      << out;
  // The first line comes from the library structure, the second from the array: two fields, the
  // second at offset 2, 12 bytes in all.
  EXPECT_EQ(out, "3 NAME 32\r\n2 2 12\r\n");
  // The library opens but has no such structure; the script error ends the runner with exit code
  // 2.
  EXPECT_EQ(run({}, "VAR h = TRecHandler(\"nosuch\", \"forms\", TRUE);\n", &out), 2);
  EXPECT_NE(out.find("ERROR 46: "), std::string::npos) << out;
}

TEST_F(LbrRunTest, LibrariesThatCannotBeOpened) {
  std::string out;
  // A missing library gives error 51, unlike a missing structure in a library that opens, which
  // gives 46 at the end of this test.
  EXPECT_EQ(run({}, "RECORD r (client, nosuch) DIALOG;\nPrintLn(r.ID);\n", &out), 2);
  EXPECT_NE(out.find("ERROR 51: невозможно открыть библиотеку ресурсов 'nosuch' (ercode 12)"),
            std::string::npos)
      << out;
  EXPECT_EQ(run({}, "RECORD r (client) DIALOG;\nPrintLn(r.ID);\n", &out), 2);
  EXPECT_NE(out.find("ERROR 51: невозможно открыть библиотеку ресурсов '' (ercode 0)"),
            std::string::npos)
      << "no name and no default library: " << out;
  // Setting 6 supplies the default library, so the same one-name declaration that failed above now
  // works.
  EXPECT_EQ(run({"--set", "6=forms"}, "RECORD r (client) DIALOG;\nr.ID = 9; PrintLn(r.ID);\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "9\r\n");
  EXPECT_EQ(run({}, "RECORD r (missing, forms) DIALOG;\nPrintLn(r.ID);\n", &out), 2);
  EXPECT_NE(out.find("ERROR 46: "), std::string::npos) << out;
}

}  // namespace

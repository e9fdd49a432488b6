// Array, TxtFile and DbfFile variables as scripts use them, with real
// files: text files read back and converted by iconv, tables made by the
// DBF engine and read by python3-dbfread.  The record procedures are
// stood in for by a probe module calling the bindings' ground directly.
#include "ktl/ktldata.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "btrv/core/btstruct.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"
#include "kttest.h"

namespace {

// Callers use the returned cell without a null test, so they rely on ktlGetParm setting one even
// for an argument the script left out, such as the second of TxtNext(t).
ScriptValue* dataArg(int i) {
  ScriptValue* cell = nullptr;
  ktlGetParm(i, &cell);
  return cell;
}

// A file variable arrives as a pair of pointers in one cell: ref.a is its symbol, ref.b the cell
// of its instance. The casts check nothing, so scripts must pass a file variable here.
ScriptSymbol* dataSymbol(int i) { return static_cast<ScriptSymbol*>(dataArg(i)->ref.a); }
ScriptValue* dataInstance(int i) { return static_cast<ScriptValue*>(dataArg(i)->ref.b); }

// A BOOL result is handed over by address as one byte, hence the uint8_t instead of the bool
// itself.
void dataRetBool(bool b) {
  const uint8_t v = b ? 1 : 0;
  ktlSetRetVal(kValBool, &v);
}

// A cell of another type than INTEGER counts as not given, so TxtPut(w, "abcdef", 3, 1) yields 3
// and 1 while TxtPut(w) yields the fallback for both.
int32_t dataIntArg(int i, int32_t otherwise) {
  const ScriptValue* c = dataArg(i);
  return c->type == kValInteger ? c->i : otherwise;
}

// TxtNext(t [, n]), TxtPut(t [, text [, n [, flush]]]), TxtRewind(t),
// TxtClose(t); DbfNext(d), DbfPrev(d), DbfDirect(d, n), DbfInsert(d),
// DbfUpdate(d), DbfDelete(d), DbfClear(d), DbfClose(d).
void dataProbeInit(ScriptModule*) {
  // Without n the length passed is 0, which reads a whole line. The binding's answer goes to the
  // script unchanged: 0 for a line read, -1 at the end of the file.
  ktlAddProc(
      kValInteger, "TxtNext",
      [] {
        const int32_t r =
            itxtReadLine(dataSymbol(0), itxtInstance(dataInstance(0)), dataIntArg(1, 0));
        ktlSetRetVal(kValInteger, &r);
      },
      0);
  ktlAddProc(
      kValInteger, "TxtPut",
      [] {
        const ScriptValue* text = dataArg(1);
        // A text that is no string becomes null, which makes itxtWriteLine write the variable's
        // current line. TxtPut(w) and TxtPut(w, UNDEFINED) both depend on this.
        const int32_t r = itxtWriteLine(dataSymbol(0), itxtInstance(dataInstance(0)),
                                        text->type == kValString ? text->s : nullptr,
                                        dataIntArg(2, 0), dataIntArg(3, 0) != 0);
        ktlSetRetVal(kValInteger, &r);
      },
      0);
  ktlAddProc(
      kValBool, "TxtRewind", [] { dataRetBool(itxtRewind(itxtInstance(dataInstance(0)))); }, 0);
  ktlAddProc(
      kValUndefined, "TxtClose", [] { itxtClose(itxtInstance(dataInstance(0))); }, 0);
  // The Dbf procedures that go through this open the table first, so scripts need no open call of
  // their own. idbfOpen's answer is not looked at here; a missing table shows as a script error.
  auto dbf = [](int i) {
    DbfVarInstance* d = idbfInstance(dataInstance(i));
    idbfOpen(dataSymbol(i), d, nullptr, true);
    return d;
  };
  // The procedures are lambdas without captures, and such a lambda can name a static but not use
  // an automatic local, so the helper is kept in a static copy.
  static decltype(dbf) open = dbf;
  ktlAddProc(
      kValBool, "DbfNext", [] { dataRetBool(idbfNext(open(0))); }, 0);
  ktlAddProc(
      kValBool, "DbfPrev", [] { dataRetBool(idbfPrev(open(0))); }, 0);
  // The record number is cast to unsigned, and a missing one becomes 0. The tests show that 0
  // lands on the last record.
  ktlAddProc(
      kValBool, "DbfDirect",
      [] { dataRetBool(idbfGetDirect(open(0), uint32_t(dataIntArg(1, 0)))); }, 0);
  ktlAddProc(
      kValBool, "DbfInsert", [] { dataRetBool(idbfInsert(open(0))); }, 0);
  ktlAddProc(
      kValBool, "DbfUpdate", [] { dataRetBool(idbfUpdate(open(0))); }, 0);
  ktlAddProc(
      kValBool, "DbfDelete", [] { dataRetBool(idbfDelete(open(0))); }, 0);
  ktlAddProc(
      kValUndefined, "DbfClear", [] { idbfClearRecord(open(0)); }, 0);
  // The position is unsigned in the binding and narrowed to the signed integer a script cell
  // holds.
  ktlAddProc(
      kValInteger, "DbfGetPos",
      [] {
        const int32_t n = int32_t(idbfGetPos(open(0)));
        ktlSetRetVal(kValInteger, &n);
      },
      0);
  ktlAddProc(
      kValUndefined, "DbfRewind", [] { idbfRewind(open(0)); }, 0);
  ktlAddProc(
      kValInteger, "DbfRecords",
      [] {
        const int32_t n = int32_t(idbfRecords(open(0)));
        ktlSetRetVal(kValInteger, &n);
      },
      0);
  // The destination comes first and the source second: DbfCopy(o, d) fills o from d. Both tables
  // are opened before idbfCopy runs.
  ktlAddProc(
      kValUndefined, "DbfCopy", [] { idbfCopy(dataSymbol(0), open(0), dataSymbol(1), open(1)); },
      0);
  // The instance is taken without the open helper, so idbfClone can meet a variable whose table
  // has not been opened yet, as in the clone test.
  ktlAddProc(
      kValBool, "DbfClone",
      [] {
        const ScriptValue* name = dataArg(1);
        dataRetBool(idbfClone(dataSymbol(0), idbfInstance(dataInstance(0)),
                              name->type == kValString ? name->s : nullptr, true));
      },
      0);
  // This one also skips the open helper, since opening a table just to close it would be
  // pointless. The instance outlives the close, so its lastResult can be read afterwards to form
  // the answer.
  ktlAddProc(
      kValBool, "DbfClose",
      [] {
        DbfVarInstance* d = idbfInstance(dataInstance(0));
        idbfClose(d);
        dataRetBool(d->lastResult == 0);
      },
      0);
}

// Runs scripts against real files in a temporary folder of its own. The host's message handler is
// wrapped so that a test can answer setting queries through the settings map.
class DataBindings : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The base SetUp must have run by now, because its handler is copied here and called from the
    // new one. Replacing it outright would lose the messages it serves.
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgSetting) {
        auto* rec = static_cast<KtlSettingRec*>(data);
        const auto it = settings.find(rec->name ? rec->name : "");
        // The result points into the string held by the map, so an entry must not change while a
        // script is using it. A name not in the map leaves the record as it was.
        if (it != settings.end()) rec->result = it->second.c_str();
      }
      return inner ? inner(code, data) : 0;
    };
    ktlInstallDataBindings();
    // Both folders are the same one, so a file that a script writes by its bare name is found
    // there by the test and by later scripts.
    ktlSetDataDirs(dir.path().c_str(), dir.path().c_str());
    ktlNewNativeModule(st, "probe", dataProbeInit, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    BuiltinTest::TearDown();
    // The bindings and folders are set through free functions, not held by the fixture, so they
    // are reset here to keep them from reaching the next test.
    ktlSetBindings(nullptr);
    ktlSetDataDirs(nullptr, nullptr);
  }

  // Setting name to answer. Tests fill it between runs, and a missing name is different from one
  // with an empty value.
  std::map<std::string, std::string> settings;
  kttest::TempDir dir;
};

TEST_F(DataBindings, ArrayVariablesGrowOnWritesOnly) {
  // In out, a leading "!" marks a script error by number and text. Output printed before the error
  // is kept in front of it, as in the case of the negative index.
  struct {
    const char* source;
    const char* out;
  } cases[] = {
      {"ARRAY a; a(2) = 5; PrintLn(ASize(a), \" \", a(2), \" \", a(0));", "3 5 Undefined\r\n"},
      {"ARRAY a; a(2) = 5; PrintLn(a(10), \" \", ASize(a)); a(10) = 1; PrintLn(ASize(a));",
       "Undefined 3\r\n11\r\n"},
      {"ARRAY a; a[1] = \"x\"; PrintLn(a(1), a[1]);", "xx\r\n"},
      // A negative index reads UNDEFINED and cannot be written.
      {"ARRAY a; a(0) = 1; PrintLn(a(-1), \" \", ASize(a)); a(-1) = 2; PrintLn(\"no\");",
       "Undefined 1\r\n!43 "},
      // Assigning copies: the copies change apart.
      {"ARRAY a, b; a(0) = 1; a(1) = 2; b = a; b(0) = 7; a(1) = 9;"
       " PrintLn(a(0), b(0), a(1), b(1), ASize(b));",
       "17922\r\n"},
      {"ARRAY a; a = a; a(0) = 1; a = a; PrintLn(ASize(a), a(0));", "11\r\n"},
      {"ARRAY a; a = 5;", "!38 (ARRAYREF <- INTEGER)"},
      {"ARRAY a; VAR n = StrSplit(\"abc defgh\", a, 5); PrintLn(n, a(0), \"|\", a(1));",
       "2abc|defgh\r\n"},
      {"ARRAY a; a(5) = 1; VAR n = ASize(a, 2); PrintLn(n, \" \", ASize(a), \" \", a(5));",
       "6 2 Undefined\r\n"},
      // Each call has its own array, freed when it returns.
      {"MACRO F(n) ARRAY c; VAR i = 0; WHILE (i < n) c(i) = i * 2; i = i + 1; END;"
       " IF (n > 1) F(n - 1); END; RETURN c(n - 1) + ASize(c); END;"
       " PrintLn(F(20));",
       "58\r\n"},
  };
  // In the copy case 17922 reads as a(0)=1, b(0)=7, a(1)=9, b(1)=2, size 2. In the recursive case
  // F(20) stores c(19)=38 and adds the size 20, giving 58; the inner F(19) would spoil this if the
  // calls shared one array.
  for (const auto& c : cases) EXPECT_EQ(run(c.source), c.out) << c.source;
}

TEST_F(DataBindings, TextFilesWriteReadAndSplitLines) {
  // The second line starts with blanks and the last has no line end, so both edge cases are
  // covered by one file.
  kttest::writeFile(dir.file("in.txt"), "a;;b\n  x   y\nlast");
  // Index -1 is the whole line and 0 upwards its pieces; a piece past the last is empty. With ";"
  // the doubled separator gives an empty t(1), but with a blank the leading and repeated ones are
  // skipped, leaving x and y. The unended last line still answers 0, and the read after it answers
  // -1 with an empty line.
  EXPECT_EQ(
      run("FILE t(\"in\") TXT;\n"
          "SetDelim(\";\");\n"
          "TxtNext(t); PrintLn(t(-1), \"|\", t(0), \"|\", t(1), \"|\", t(2), \"|\", t(3), \"|\");\n"
          "SetDelim(\" \");\n"
          "TxtNext(t); PrintLn(t(0), \"|\", t(1), \"|\", t(2), \"|\");\n"
          "VAR n = TxtNext(t); PrintLn(n, t(-1)); n = TxtNext(t); PrintLn(n, \"|\", t(-1), "
          "\"|\");\n"
          "TxtRewind(t); TxtNext(t); PrintLn(t(-1));\n"),
      "a;;b|a||b||\r\n"
      "x|y||\r\n"
      "0last\r\n"
      "-1||\r\n"
      "a;;b\r\n");
  // Separators kept: with the keep flag a run of them is one.
  kttest::writeFile(dir.file("k.txt"), "a;;b\n");
  // The same "a;;b" gave an empty t(1) above; here t(1) is already "b".
  EXPECT_EQ(run("FILE t(\"k\") TXT; SetDelim(\";\", FALSE, TRUE); TxtNext(t);"
                " PrintLn(t(0), \"|\", t(1));"),
            "a|b\r\n");
  // Writing: whole lines, the current line replaced, a piece without a line
  // end, a flush.
  EXPECT_EQ(run("FILE w(\"out\") TXT WRITE;\n"
                "TxtPut(w, \"first\"); w(0) = \"second\"; TxtPut(w); w(-1) = 12;"
                " TxtPut(w, UNDEFINED); w(3) = \"ignored\"; TxtPut(w, \"abcdef\", 3, 1);\n"
                "TxtClose(w);\n"),
            "");
  // Writing to index 0 or -1 replaced the current line, and the number 12 became text. The write
  // to index 3 left no trace. Length 3 cut "abcdef" to "abc" and left out the line end.
  EXPECT_EQ(kttest::readFile(dir.file("out.txt")), "first\r\nsecond\r\n12\r\nabc");
  // Appending keeps what is there.
  EXPECT_EQ(run("FILE w(\"out\") TXT APPEND; TxtPut(w, \"more\"); TxtClose(w);"), "");
  // As "abc" had no line end, the appended text continues on the same line.
  EXPECT_EQ(kttest::readFile(dir.file("out.txt")), "first\r\nsecond\r\n12\r\nabcmore\r\n");
}

TEST_F(DataBindings, ALineReadByLengthIsCutToTheDeclaredLength) {
  kttest::writeFile(dir.file("fixed.txt"), "abcdefghij");
  // A declared length of 5 yields at most 4 characters, so asking for 100 gives "abcd". The next
  // read goes on where that one stopped: 2 gives "ef", 9 gives the remaining "ghij" with answer 0,
  // and then -1 reports the end.
  EXPECT_EQ(run("FILE t(\"fixed\") TXT 5; TxtNext(t, 100); PrintLn(t(-1));"
                " TxtNext(t, 2); PrintLn(t(-1)); VAR n = TxtNext(t, 9); PrintLn(n, t(-1));"
                " n = TxtNext(t, 9); PrintLn(n, \"|\", t(-1));"),
            "abcd\r\nef\r\n0ghij\r\n-1|\r\n");
}

TEST_F(DataBindings, AMissingTextFileRaisesWithItsPath) {
  const std::string out = run("FILE t(\"nothere\") TXT; PrintLn(t(-1));");
  // The bare name was completed with the data folder and the extension .txt, and the error comes
  // from the first use of the variable.
  EXPECT_EQ(out, "!47 " + dir.file("nothere.txt") + " (ercode 2)");
  // A name with its own extension and directory is taken as given.
  kttest::TempDir other;
  kttest::writeFile(other.file("data.lst"), "z\n");
  EXPECT_EQ(run("FILE t(\"" + other.file("data.lst") + "\") TXT; TxtNext(t); PrintLn(t(-1));"),
            "z\r\n");
}

TEST_F(DataBindings, TextEncodingsComeFromTheSettings) {
  const std::string utf8 = "Привет, мир";
  // Script texts are in CP866, so the sample is converted before it is pasted into the script
  // source as a literal.
  const std::string oem = kttest::iconvFromUtf8("CP866", utf8);
  struct {
    const char* setting;
    const char* iconvName;
  } cases[] = {{"utf8", "UTF-8"}, {"ktansi", "CP1251"}, {"", "CP866"}};
  for (const auto& c : cases) {
    settings["TXT_ENCODE_OUT"] = c.setting;
    settings["TXT_ENCODE_IN"] = "";
    EXPECT_EQ(run("FILE w(\"enc\") TXT WRITE; TxtPut(w, \"" + oem + "\"); TxtClose(w);"), "");
    std::string bytes = kttest::readFile(dir.file("enc.txt"));
    // A UTF-8 byte order mark is dropped before comparing, so the check holds with or without one.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    EXPECT_EQ(bytes, kttest::iconvFromUtf8(c.iconvName, utf8) + "\r\n") << c.setting;
    // Read back in the same encoding: the module's texts again.
    settings["TXT_ENCODE_IN"] = c.setting;
    // A different output encoding is set during the read; had reading used it, the comparison in
    // the script would fail.
    settings["TXT_ENCODE_OUT"] = "koi8";  // only for writing
    EXPECT_EQ(run("FILE r(\"enc\") TXT; TxtNext(r); PrintLn(r(-1) == \"" + oem + "\");"),
              "True\r\n")
        << c.setting;
  }
}

// Adds a table of three records whose second, Petrov, is marked deleted. The tests count on that
// gap when they step, count and address records.
class DbfBindings : public DataBindings {
 protected:
  void SetUp() override {
    DataBindings::SetUp();
    table = dir.file("acct.dbf");
    // The descriptors start zeroed, and DAY and OK get no length: the engine supplies 8 and 1 for
    // these types, as the clone test confirms.
    DbfFieldDesc f[4] = {};
    std::strcpy(f[0].name, "NAME");
    f[0].type = 'C', f[0].length = 12;
    std::strcpy(f[1].name, "AMT");
    f[1].type = 'N', f[1].length = 10, f[1].decimals = 2;
    std::strcpy(f[2].name, "DAY");
    f[2].type = 'D';
    std::strcpy(f[3].name, "OK");
    f[3].type = 'L';
    ASSERT_EQ(dbfCreate(table.c_str(), 4, f), 0);
    for (const auto& r : {std::vector<std::string>{"Ivanov", "12.5", "20240229", "T"},
                          {"Petrov", "-3", "19991231", "F"},
                          {"Sidorov", "1000", "20000101", "Y"}}) {
      // Values follow the field order of the table. The records come from the separate dbfprobe
      // program, not from the script bindings under test.
      std::vector<std::string> argv{kttest::testBinDir() + "/dbfprobe", "append", table};
      argv.insert(argv.end(), r.begin(), r.end());
      ASSERT_EQ(kttest::runProgram(argv), 0);
    }
    // Deleting only marks the record: it keeps its number, still counts in DbfRecords and can be
    // read with DbfDirect(d, 2).
    ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/dbfprobe", "delete", "2", table}), 0);
  }
  std::string table;
};

TEST_F(DbfBindings, ScriptsWalkTablesAndConvertFields) {
  // Field names match in any case and character fields keep their padding to 12. Numbers show four
  // decimals whatever the field declares, and a stored Y reads as True just like T. DbfNext passes
  // over the deleted Petrov; once it has run off the end, DbfPrev starts from the last record.
  EXPECT_EQ(
      run("FILE d(\"acct\") DBF;\n"
          "WHILE (DbfNext(d)) PrintLn(d.NAME, \"|\", d.Amt, \"|\", d.DAY, \"|\", d.ok); END;\n"
          "WHILE (DbfPrev(d)) PrintLn(d(0)); END;\n"
          "DbfDirect(d, 2); PrintLn(d.name);\n"),
      "Ivanov      |12.5000|29.02.2024|True\r\n"
      "Sidorov     |1000.0000| 1.01.2000|True\r\n"
      "Sidorov     \r\n"
      "Ivanov      \r\n"
      "Petrov      \r\n");
  struct {
    const char* source;
    const char* out;
  } errors[] = {
      {"FILE d(\"acct\") DBF; PrintLn(d.NOPE);", "!39 NOPE"},
      {"FILE d(\"acct\") DBF; PrintLn(d(4));", "!43 "},
      {"FILE d(\"acct\") DBF; d = 1;", "!38 (DBFFILEREF <- INTEGER)"},
      {"FILE d(\"acct\") DBF; d.DAY = \"x\";", "!42 Bad string for convert to date"},
      {"FILE d(\"gone\") DBF; PrintLn(d.NAME);", nullptr},
      // Without WRITE nothing is written.
      {"FILE d(\"acct\") DBF; DbfNext(d); PrintLn(DbfInsert(d), DbfUpdate(d), DbfDelete(d));",
       "FalseFalseFalse\r\n"},
  };
  // A null out stands for the missing table, whose expected text holds the temporary path and so
  // can only be built at run time.
  for (const auto& e : errors) {
    const std::string out = run(e.source);
    if (e.out)
      EXPECT_EQ(out, e.out) << e.source;
    else
      EXPECT_EQ(out, "!47 " + dir.file("gone.dbf") + " (ercode 1)") << e.source;
  }
}

TEST_F(DbfBindings, ScriptsAppendUpdateAndDeleteRecords) {
  // Add declares its own file variable, so the two calls work on separate instances. Later w steps
  // to Ivanov and changes only AMT, which must leave the other fields as they were; the next step
  // skips Petrov and deletes Sidorov.
  EXPECT_EQ(
      run("MACRO Add(name, amt) FILE d(\"acct\") DBF WRITE;\n"
          "  d.NAME = name; d.AMT = amt; d.DAY = Date(5, 6, 2025); d.OK = amt > 0;\n"
          "  RETURN DbfInsert(d);\n"
          "END;\n"
          "VAR k = Add(\"Kuznetsov\", 7.126); PrintLn(k, Add(\"Big\", 123456789));\n"
          "FILE w(\"acct\") DBF WRITE;\n"
          "DbfNext(w); w.AMT = 99; PrintLn(DbfUpdate(w)); DbfNext(w); PrintLn(DbfDelete(w));\n"
          "DbfClose(w);\n"),
      "TrueTrue\r\nTrue\r\nTrue\r\n");
  // An independent reader checks the file, so a mistake shared by the engine's writing and reading
  // would still show.
  kttest::writeFile(dir.file("judge.py"),
                    "import dbfread\n"
                    "t = dbfread.DBF('" +
                        table +
                        "')\n"
                        "for r in t: print(r['NAME'], r['AMT'], r['DAY'], r['OK'])\n"
                        "print(len(t.deleted))\n");
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", dir.file("judge.py")}, &out), 0) << out;
  // 7.126 is rounded to the field's two decimals. 123456789 with two decimals needs 12 characters
  // and the field has 10, so the insert succeeds but the amount reads as None. The final 2 counts
  // Petrov and Sidorov as deleted.
  EXPECT_EQ(out,
            "Ivanov 99.0 2024-02-29 True\n"
            "Kuznetsov 7.13 2025-06-05 True\n"
            "Big None 2025-06-05 True\n"
            "2\n");
}

TEST_F(DbfBindings, PositionsRewindAndCopiesByFieldName) {
  // The target differs from acct on purpose: OK is text here, amt is in lower case and has no
  // decimals, and EXTRA has no counterpart.
  DbfFieldDesc f[3] = {};
  std::strcpy(f[0].name, "OK");
  f[0].type = 'C', f[0].length = 5;
  std::strcpy(f[1].name, "amt");
  f[1].type = 'N', f[1].length = 4;
  std::strcpy(f[2].name, "EXTRA");
  f[2].type = 'C', f[2].length = 3;
  ASSERT_EQ(dbfCreate(dir.file("other.dbf").c_str(), 3, f), 0);
  // Three records are counted although one is deleted, and two steps from the start reach position
  // 3. DbfDirect(d, 0) makes Sidorov current, so the copy takes the amount 1000. EXTRA held "zz"
  // before the copy and is blank after it: fields without a match do not keep their old value.
  EXPECT_EQ(run("FILE d(\"acct\") DBF; FILE o(\"other\") DBF WRITE;\n"
                "PrintLn(DbfRecords(d));\n"
                "DbfNext(d); DbfNext(d); PrintLn(DbfGetPos(d), d.NAME);\n"
                "DbfRewind(d); DbfNext(d); PrintLn(d.NAME);\n"
                "DbfDirect(d, 0); PrintLn(d.NAME);\n"
                "o.EXTRA = \"zz\"; DbfCopy(o, d);\n"
                "PrintLn(\"[\", o.OK, \"][\", o.AMT, \"][\", o.EXTRA, \"]\");\n"
                "VAR ins = DbfInsert(o); PrintLn(ins, DbfRecords(o)); DbfClose(o);\n"),
            "3\r\n"
            "3Sidorov     \r\n"
            "Ivanov      \r\n"
            "Sidorov     \r\n"
            // A BOOL has no text form for a C field: that field stays blank.
            "[     ][1000.0000][   ]\r\n"
            "True1\r\n");
}

TEST_F(DbfBindings, ACloneIsAnEmptyTableOfTheSameFieldsThatTheVariableOpens) {
  // After the clone d stands on the new table, so DbfNext finds no record and the insert goes to
  // copy.dbf instead of acct.dbf.
  EXPECT_EQ(run("FILE d(\"acct\") DBF WRITE;\n"
                "VAR c = DbfClone(d, \"copy\"); PrintLn(c, DbfNext(d));\n"
                "d.NAME = \"New\"; d.AMT = 1.5; PrintLn(DbfInsert(d)); DbfClose(d);\n"),
            "TrueFalse\r\n"
            "True\r\n");
  kttest::writeFile(dir.file("judge.py"),
                    "import dbfread\n"
                    "t = dbfread.DBF('" +
                        dir.file("copy.dbf") +
                        "')\n"
                        "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
                        "print([(r['NAME'], r['AMT']) for r in t])\n");
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", dir.file("judge.py")}, &out), 0) << out;
  // The single record proves that no rows were copied from acct.
  EXPECT_EQ(out,
            "[('NAME', 'C', 12, 0), ('AMT', 'N', 10, 2), ('DAY', 'D', 8, 0), ('OK', 'L', 1, 0)]\n"
            "[('New', 1.5)]\n");
  // The error names the path with .dbf already added.
  EXPECT_EQ(run("FILE d(\"acct\") DBF; DbfClone(d, \"" + dir.file("no/such/x") + "\");"),
            "!49 " + dir.file("no/such/x.dbf"));
}

// ktlrun installs the bindings: tables and text files in the current
// folder, File variables still refused.
TEST(KtlDataRunner, KtlrunRunsArrayAndDbfFileVariables) {
  kttest::TempDir dir;
  ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/dbfprobe", "create", dir.file("t.dbf"),
                                "NAME:C:8", "AMT:N:9:3"}),
            0);
  // The record is filled and read back without an insert, so the values come from the variable's
  // record buffer. "x" is padded to the 8 characters of NAME, and d(1) reaches AMT by its index.
  kttest::writeFile(dir.file("s.mac"),
                    "ARRAY a; a(3) = \"x\";\n"
                    "FILE d(\"t\") DBF WRITE; d.AMT = 2.5; d.Name = a(3);\n"
                    "PrintLn(ASize(a), \"|\", d.name, \"|\", d.amt, \"|\", d(1));\n");
  kttest::writeFile(dir.file("f.mac"), "FILE f(accounts);\nPrintLn(f.x);\n");
  const std::string runner = kttest::testBinDir() + "/ktlrun";
  std::string out;
  // The last argument makes the temporary folder the current one, which is where ktlrun looks for
  // the table "t".
  EXPECT_EQ(kttest::runProgram({runner, dir.file("s.mac")}, &out, dir.path()), 0) << out;
  EXPECT_EQ(out, "4|x       |2.5000|2.5000\r\n");
  EXPECT_EQ(kttest::runProgram({runner, dir.file("f.mac")}, &out, dir.path()), 2) << out;
  // The File variable goes to the record-access layer: no dictionary here.
  EXPECT_NE(out.find("ERROR 45:"), std::string::npos) << out;
}

// Names are put in upper case and cut to 10 characters. The string types 7, 8 and 18 lose one from
// their size, so 21 becomes 20, while a type outside the known ones, such as 19 or 40, becomes a C
// field of 10.
TEST(KtlDataStruct, DictionaryTypesMapToDbfFields) {
  struct {
    int32_t type, size;
    const char* name;
    const char* want;
  } rows[] = {
      {0, 2, "short", "SHORT N 5 0"},
      {1, 4, "Long", "LONG N 9 0"},
      {2, 4, "f", "F N 15 4"},
      {3, 8, "d", "D N 15 4"},
      {4, 8, "money", "MONEY N 20 4"},
      {5, 10, "m5", "M5 N 20 4"},
      {6, 8, "m6", "M6 N 20 4"},
      {14, 8, "m14", "M14 N 20 4"},
      {17, 16, "m17", "M17 N 20 4"},
      {7, 21, "text", "TEXT C 20 0"},
      {8, 301, "longtext", "LONGTEXT C 300 0"},
      {18, 5, "t18", "T18 C 4 0"},
      {9, 4, "day", "DAY D 8 0"},
      {10, 4, "tm", "TM N 6 0"},
      {11, 4, "t11", "T11 N 6 0"},
      {12, 1, "ch", "CH C 1 0"},
      {13, 1, "byte", "BYTE N 3 0"},
      {19, 9, "other", "OTHER C 10 0"},
      {40, 9, "averyverylongname", "AVERYVERYL C 10 0"},
  };
  std::string names;
  std::vector<BtStrucField> fields;
  for (const auto& r : rows) {
    // The names lie one after another, each closed by a zero byte, in the same order as the
    // fields.
    names.append(r.name).push_back('\0');
    fields.push_back(BtStrucField{r.type, r.size, 0});
  }
  BtStruct s{};
  s.fieldCount = int32_t(fields.size());
  // The pointers are taken only after both containers are full, since growth could move their
  // storage; the containers must also outlive the use of s.
  s.fields = fields.data();
  s.names = names.data();
  const std::vector<DbfFieldDesc> got = idbfFieldsOf(&s);
  ASSERT_EQ(got.size(), fields.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Length and decimals are asked through the engine's functions, as the raw members may not
    // hold the effective values: SetUp above leaves the length of a D field at 0.
    const std::string text = std::string(got[i].name) + " " + got[i].type + " " +
                             std::to_string(dbfFieldLength(got[i])) + " " +
                             std::to_string(dbfFieldDecimals(got[i]));
    EXPECT_EQ(text, rows[i].want) << i;
  }
  // The list makes a table that opens with these lengths.
  kttest::TempDir dir;
  const std::string f = dir.file("s.dbf");
  ASSERT_EQ(dbfCreate(f.c_str(), int(got.size()), got.data()), 0);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  // The leading 1 is the deletion mark in front of every DBF record, and 20 * 5 covers the five
  // money rows; the sum is 513. The 300 does not fit in one byte, so this also shows that a wide C
  // field survives creating and reopening.
  EXPECT_EQ(t->recLength,
            1 + 5 + 9 + 15 + 15 + 20 * 5 + 20 + 300 + 4 + 8 + 6 + 6 + 1 + 3 + 10 + 10);
  EXPECT_EQ(dbfClose(t), 0);
}

}  // namespace

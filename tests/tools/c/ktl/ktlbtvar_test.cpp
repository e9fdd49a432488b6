// Record fields through the script's cells, over a dictionary written by
// mkdict and tables of the record manager; File and Record variables as a
// user runs them with ktlrun.
#include "ktl/ktlbtvar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/core/btapi.h"
#include "btrv/core/btdatabase.h"
#include "ktl/ktlhostmsg.h"
#include "ktlbitest.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

using ktltest::describe;
using ktltest::useRecordManager;
using ktltest::writeDictionary;

// One structure of every field type 0-27, and a packed NUMERIC of 15 bytes.
const char kAllTypes[] =
    "struct all\n"
    "field I16 0 2\nfield I32 1 4\nfield FLT 2 4\nfield FLTG 3 4\nfield DBL 4 8\n"
    "field DBLG 5 8\nfield DBLM 6 8\nfield STR 7 6\nfield SNR 8 6\nfield DAT 9 4\n"
    "field TIM 10 4\nfield SHT 11 4\nfield CHR 12 1\nfield UCH 13 1\nfield LDM 14 10\n"
    "field LDMR 15 10\nfield DBLR 16 8\nfield LDBL 17 10\nfield NST 18 6\nfield DEC 19 8\n"
    "field MO 20 8\nfield LMO 21 8\nfield MOR 22 8\nfield LMOR 23 8\nfield BIN 24 8\n"
    "field NUM 25 16\nfield I64 26 8\nfield OBJ 27 4\nfield NUMP 25 15 scale=2\n"
    "segment I32 INTEGER\n";

std::string fieldHex(const uint8_t* p, int32_t n) {
  std::string s;
  char b[3];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string makeDictionary(const kttest::TempDir& dir, int version) {
  return writeDictionary(dir, "all",
                         std::string(kAllTypes) + "version " + std::to_string(version) + "\n");
}

class KtlBtField : public ktltest::RunTest {
 protected:
  void open(int version) {
    close();
    useRecordManager();
    dict = makeDictionary(dir, version);
    BtErrorInfo err{};
    db = bshLoginEx4(dict.c_str(), nullptr, nullptr, nullptr, nullptr, 1, 1, &err,
                     dir.path().c_str(), -1, nullptr);
    ASSERT_NE(db, nullptr) << err.code;
    s = StrucGet(db, "all", false, false);
    ASSERT_NE(s, nullptr);
    record.assign(size_t(StrucRecordLength(s)), 0xAA);
  }
  void close() {
    if (s) StrucRelease(s);
    if (db) btCloseDatabase(db);
    s = nullptr;
    db = nullptr;
  }
  void TearDown() override {
    close();
    ktltest::RunTest::TearDown();
  }
  std::string field(int32_t i) {
    return fieldHex(record.data() + s->fields[i].offset, s->fields[i].size);
  }

  kttest::TempDir dir;
  std::string dict;
  BtDatabase* db = nullptr;
  BtStruct* s = nullptr;
  std::vector<uint8_t> record;
};

// Each row writes a value into one field of a record filled with 0xAA and
// reads it back: the field's bytes and the cell read.
TEST_F(KtlBtField, EveryTypeByVersionAndMoneyMode) {
  struct Row {
    int version, moneyMode, index;
    ScriptValue value;
    const char* bytes;  // the field after the write
    const char* read;   // describe() of the cell read back
  };
  const Row rows[] = {
      {0, 1, 0, ktltest::intCell(-2), "feff", "INTEGER -2"},
      {0, 1, 0, ktltest::intCell(70000), "7011", "INTEGER 4464"},
      {0, 1, 1, ktltest::stringCell("-5"), "fbffffff", "INTEGER -5"},
      {0, 1, 2, ktltest::doubleCell(1.5), "0000c03f", "DOUBLE 1.5"},
      {0, 1, 3, ktltest::intCell(2), "00000040", "DOUBLE 2"},
      {0, 1, 4, ktltest::doubleCell(1.5), "000000000000f83f", "DOUBLE 1.5"},
      {0, 1, 5, ktltest::doubleCell(-0.25), "000000000000d0bf", "DOUBLE -0.25"},
      // Money fields: a double with version 0, the 8-byte money form above.
      {0, 1, 6, ktltest::moneyCell(kValMoney, 127500), "0000000000802940", "MONEY R=127500"},
      {1, 1, 6, ktltest::moneyCell(kValMoney, 127500), "0cf2010000000000", "MONEY R=127500"},
      {0, 2, 6, ktltest::numericCell("12.75"), "0000000000802940", "NUMERIC 12.75"},
      {1, 2, 6, ktltest::numericCell("12.75"), "0cf2010000000000", "NUMERIC 12.7500"},
      {0, 1, 16, ktltest::moneyCell(kValMoney, 5000), "000000000000e03f", "MONEY R=5000"},
      {1, 1, 16, ktltest::moneyCell(kValMoney, 5000), "8813000000000000", "MONEY R=5000"},
      // Texts: at most the length, zero-padded, the last byte 0.
      {0, 1, 7, ktltest::stringCell("abcdefgh"), "616263646500", "STRING abcde"},
      {0, 1, 7, ktltest::stringCell("ab"), "616200000000", "STRING ab"},
      {0, 1, 8, ktltest::intCell(12), "313200000000", "STRING 12"},
      {0, 1, 18, ktltest::intCell(42), "202020343200", "STRING    42"},
      {0, 1, 18, ktltest::stringCell("1234567"), "313233343500", "STRING 12345"},
      {0, 1, 9, ktltest::dateCell(1, 2, 2024), nullptr, "DATE 01.02.2024"},
      {0, 1, 10, ktltest::timeCell(13, 5, 9, 7), nullptr, "TIME 13:05:09.07"},
      {0, 1, 11, ktltest::timeCell(1, 2, 3, 4), nullptr, "TIME 01:02:03.04"},
      {0, 1, 12, ktltest::stringCell("xyz"), "78", "STRING x"},
      {0, 1, 13, ktltest::intCell(300), "2c", "INTEGER 44"},
      // The 10-byte extended form with version 0 (12.75 = 1.59375 * 2^3).
      {0, 1, 14, ktltest::moneyCell(kValMoney, 127500), "00000000000000cc0240", "MONEY R=127500"},
      {1, 1, 14, ktltest::moneyCell(kValMoney, 127500), "0cf2010000000000aaaa", "MONEY R=127500"},
      // Money mode 2 reads only the whole units of a version-0 field.
      {0, 2, 15, ktltest::numericCell("12.75"), "00000000000000cc0240", "NUMERIC 12"},
      {1, 2, 15, ktltest::numericCell("12.75"), "0cf2010000000000aaaa", "NUMERIC 12.7500"},
      {0, 1, 17, ktltest::doubleCell(12.75), "00000000000000cc0240", "DOUBLE 12.75"},
      // Decimals, old money forms and binaries are left as they are.
      {0, 1, 19, ktltest::intCell(5), "aaaaaaaaaaaaaaaa", "UNDEFINED"},
      {0, 1, 20, ktltest::intCell(5), "aaaaaaaaaaaaaaaa", "UNDEFINED"},
      {0, 1, 23, ktltest::intCell(5), "aaaaaaaaaaaaaaaa", "UNDEFINED"},
      {0, 1, 24, ktltest::stringCell("z"), "aaaaaaaaaaaaaaaa", "UNDEFINED"},
      {0, 1, 25, ktltest::numericCell("-3.5"), nullptr, "NUMERIC -3.5"},
      {0, 1, 28, ktltest::numericCell("7.25"), nullptr, "NUMERIC 7.25"},
      {0, 1, 26, ktltest::bigCell(-2), "feffffffffffffff", "BIGINT -2"},
      // No object: the field stays, and reads as no value.
      {0, 1, 27, ktltest::intCell(1), "aaaaaaaa", "UNDEFINED"},
  };
  int version = -1;
  for (const Row& r : rows) {
    if (r.version != version) {
      ASSERT_NO_FATAL_FAILURE(open(version = r.version));
    }
    st->moneyMode = uint8_t(r.moneyMode);
    const std::string label = std::to_string(r.index) + " v" + std::to_string(r.version) + " m" +
                              std::to_string(r.moneyMode) + " " + describe(r.value);
    std::fill(record.begin(), record.end(), 0xAA);
    const std::vector<uint8_t> before = record;
    ScriptValue v = r.value;
    ASSERT_EQ(ibfFieldPut(record.data(), s, &v, r.index, 1, 0), 0) << label;
    ktlValClear(&v);
    if (r.bytes) {
      EXPECT_EQ(field(r.index), r.bytes) << label;
    }
    // Nothing outside the field changes.
    const BtStrucField& f = s->fields[r.index];
    for (size_t i = 0; i < record.size(); ++i)
      if (int32_t(i) < f.offset || int32_t(i) >= f.offset + f.size) {
        ASSERT_EQ(record[i], before[i]) << label << " byte " << i;
      }
    ScriptValue out;
    ktlValInit(&out);
    EXPECT_EQ(recFieldToValue(record.data(), s, &out, r.index, 0), 0) << label;
    EXPECT_EQ(describe(out), r.read) << label;
    ktlValClear(&out);
  }
  st->moneyMode = 1;
}

TEST_F(KtlBtField, BadIndexesAndFailedCasts) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  ScriptValue v = ktltest::intCell(1);
  ScriptValue out = ktltest::intCell(9);
  for (int32_t i : {-1, s->fieldCount, 1000}) {
    EXPECT_EQ(ibfFieldPut(record.data(), s, &v, i, 1, 0), -1);
    EXPECT_EQ(recFieldToValue(record.data(), s, &out, i, 0), -1);
    EXPECT_EQ(out.type, kValUndefined);
  }
  EXPECT_EQ(std::count(record.begin(), record.end(), 0xAA), ptrdiff_t(record.size()));
  // Without the raise flag a value that does not cast leaves the field.
  ScriptValue text = ktltest::stringCell("not a date");
  EXPECT_EQ(ibfFieldPut(record.data(), s, &text, 9, 0, 0), 0);
  ktlValClear(&text);
  EXPECT_EQ(field(9), "aaaaaaaa");
}

// The text conversion touches one byte of an FT_CHR field only.
TEST_F(KtlBtField, CharConversionKeepsTheNextField) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  ScriptValue v = ktltest::stringCell("\xE0");  // CP1251 'а'
  ASSERT_EQ(ibfFieldPut(record.data(), s, &v, 12, 1, 2), 0);
  ktlValClear(&v);
  EXPECT_EQ(field(12), "a0");  // CP866 'а'
  EXPECT_EQ(field(13), "aa");
  ScriptValue out;
  ktlValInit(&out);
  recFieldToValue(record.data(), s, &out, 12, 1);
  EXPECT_EQ(describe(out), "STRING \xE0");
  ktlValClear(&out);
}

// Scripts over a dictionary bank.dbt (acct: CODE NUMSTR 6, NAME STRING 10).
class KtlBtVarRun : public testing::Test {
 protected:
  void SetUp() override {
    useRecordManager();
    writeDictionary(dir, "bank",
                    "struct acct\nfield CODE NUMSTR 6\nfield NAME STRING 10\n"
                    "field N 1 4\nsegment N INTEGER\n");
  }
  int run(const std::string& script, std::string* out, bool withDict = true) {
    kttest::writeFile(dir.file("t.mac"), script);
    std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
    argv.insert(argv.end(), runOptions.begin(), runOptions.end());
    if (withDict) argv.insert(argv.end(), {"--set", "1=bank", "--set", "2=" + dir.path()});
    argv.push_back(dir.file("t.mac"));
    return kttest::runProgram(argv, out, dir.path());
  }
  // Each script exits with its status and prints its text.
  struct ScriptRow {
    std::string script, out;
    int status;
  };
  void expectRuns(const ScriptRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      std::string out;
      EXPECT_EQ(run(rows[i].script, &out), rows[i].status) << rows[i].script << "\n" << out;
      EXPECT_NE(out.find(rows[i].out), std::string::npos) << rows[i].script << "\n" << out;
    }
  }
  // The empty table acct.dbt, made from the dictionary.
  void createAcct() {
    BtErrorInfo err{};
    BtDatabase* db = bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr,
                                 1, 0, &err, dir.path().c_str(), -1, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(bshCreateFile(db, "acct", nullptr), 0);
    btCloseDatabase(db);
  }
  kttest::TempDir dir;
  // Options given to ktlrun before the script.
  std::vector<std::string> runOptions;
};

TEST_F(KtlBtVarRun, RecordFieldsByNameAndNumber) {
  const ScriptRow rows[] = {
      {"RECORD r (\"acct\"); r.CODE = 1234567; r.NAME = \"xy\"; PrintLn(r.CODE, \"|\", r.NAME, "
       "\"|\");",
       "12345|xy|\r\n", 0},
      // Fields by number; one outside the structure reads no value.
      {"RECORD r (acct); r(1) = \"ab\"; PrintLn(r.NAME, \"|\", r(1), \"|\", r(7));",
       "ab|ab|Undefined\r\n", 0},
      {"RECORD r (acct); r.N = r;", "(1): ERROR 38", 2},
      {"RECORD r (acct); PrintLn(r.NOPE);", "ERROR 39: не найдено поле NOPE", 2},
      {"RECORD r (acct, bank); r.N = 3; PrintLn(r.N + 1);", "4\r\n", 0},
      // A missing structure, a missing dictionary.
      {"RECORD r (nosuch); PrintLn(r.X);", "ERROR 46: не найдена структура таблицы nosuch.dbt", 2},
      {"RECORD r (acct, nodict); PrintLn(r.N);",
       "ERROR 45: невозможно подключиться к словарю nodict (ercode 12)", 2},
      // Each call has its own buffer; the structure outlives the inner calls.
      {"MACRO P(n) RECORD r (acct); r.N = n; IF (n < 3) P(n + 1); END; PrintLn(n, \" \", r.N); "
       "END; P(1);",
       "3 3\r\n2 2\r\n1 1\r\n", 0},
  };
  expectRuns(rows, std::size(rows));
}

// Inside WITH (r) the fields of r's structure are named directly; names
// that are no field, and those declared around the block, stay variables.
TEST_F(KtlBtVarRun, WithNamesTheFieldsOfARecord) {
  const ScriptRow rows[] = {
      {"RECORD r (acct); WITH (r) code = 7; Name = \"w\"; END; PrintLn(r.CODE, \"|\", r.NAME);",
       "7|w\r\n", 0},
      // A field hides a module's variable of its name; a procedure's own
      // names come first.
      {"RECORD r (acct); VAR n = 5, other; WITH (r) n = 6; other = 8; END;\n"
       "PrintLn(n, \" \", other, \" \", r.N);",
       "5 8 6\r\n", 0},
      {"RECORD r (acct); MACRO P() VAR n = 1; WITH (r) n = 2; END; RETURN n; END;\n"
       "PrintLn(P(), \" \", r.N);",
       "2 0\r\n", 0},
      {"RECORD r (acct); WITH (r) N = 1; extra = 2; END; PrintLn(extra, r.N);", "21\r\n", 0},
      {"MACRO P() RECORD r (acct); WITH (r) N = 3; RETURN N + 1; END; END; PrintLn(P());",
       "4\r\n", 0},
      // After END the field names are names again.
      {"RECORD r (acct); WITH (r) N = 2; END; N = 9; PrintLn(r.N, \" \", N);", "2 9\r\n", 0},
      // The structure must be there when the block is compiled.
      {"RECORD r (nosuch); WITH (r) X = 1; Y = 2; END;",
       "t.mac(1,28): ERROR 46: не найдена структура таблицы nosuch.dbt\n", 1},
  };
  expectRuns(rows, std::size(rows));
}

TEST_F(KtlBtVarRun, AFileWithoutItsTableFailsAndMakesNone) {
  std::string out;
  EXPECT_EQ(run("FILE f (\"acct\") NORMAL; PrintLn(f.CODE);", &out), 2);
  EXPECT_NE(out.find("ERROR 47: файл данных или таблица не открыты acct.dbt (ercode 12)"),
            std::string::npos)
      << out;
  EXPECT_NE(access(dir.file("acct.dbt").c_str(), F_OK), 0);
  EXPECT_EQ(run("FILE f (acct); PrintLn(f.CODE);", &out, false), 2);
  EXPECT_NE(out.find("ERROR 45"), std::string::npos) << out;
}

// A table made from the dictionary: the variable opens it on first use,
// reads its cleared record, and the file is the record manager's.
TEST_F(KtlBtVarRun, AFileOpensItsTableLazily) {
  ASSERT_NO_FATAL_FAILURE(createAcct());
  std::string out;
  EXPECT_EQ(run("MACRO P() FILE f (acct) NORMAL; f.N = 5; RETURN f.N; END;\n"
                "FILE g (acct); PrintLn(P(), \"|\", g.N, \"|\", g.CODE, \"|\");\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "5|0||\r\n");
  // Each call of a recursive procedure has its own table and record.
  EXPECT_EQ(run("MACRO P(n) FILE f (acct) NORMAL; f.N = n; IF (n < 3) P(n + 1); END; "
                "PrintLn(n, \" \", f.N); END;\nP(1);\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "3 3\r\n2 2\r\n1 1\r\n");
  EXPECT_EQ(kttest::runProgram(
                {"/usr/bin/sqlite3", dir.file("acct.dbt"), "select count(*) from rec"}, &out),
            0);
  EXPECT_EQ(out, "0\n");
}

}  // namespace

namespace {

// The "sysdba" procedures as a script calls them.
TEST_F(KtlBtVarRun, TransactionsRunTheirProcedure) {
  const ScriptRow rows[] = {
      {"IMPORT sysdba;\nMACRO W() PrintLn(\"in\"); END;\nVAR p = @W;\n"
       "PrintLn(ProcessTrn(7, \"W\"), ProcessConTrn(0, p));\n",
       "in\r\nin\r\nTrueTrue\r\n", 0},
      // AbortTrn ends the attempt: the transaction is aborted, the result false.
      {"IMPORT sysdba;\nMACRO A() AbortTrn(); PrintLn(\"never\"); END;\n"
       "PrintLn(ProcessTrn(1, \"A\"));\nAbortTrn(); PrintLn(\"outside\");\n",
       "False\r\noutside\r\n", 0},
      // An error inside reaches the caller's trap after the abort.
      {"IMPORT sysdba;\nMACRO F() VAR x = 1 / 0; END;\nMACRO W() PrintLn(\"again\"); END;\n"
       "MACRO G() ProcessTrn(1, \"F\"); ONERROR (e) PrintLn(\"caught \", e.Code); END;\n"
       "G(); PrintLn(ProcessTrn(1, \"W\"));\n",
       "caught 48\r\nagain\r\nTrue\r\n", 0},
      {"IMPORT sysdba;\nProcessTrn(1, \"Nope\");\n",
       "ERROR 42: Ошибка выполнения Неверный параметр TrnProc", 2},
      {"IMPORT sysdba;\nVAR t = \"x\";\nVAR n = Status(t);\nPrintLn(n, \"[\", t, \"]\", "
       "IsSQL());\n",
       "0[Неизвестный статус]False\r\n", 0},
      {"IMPORT sysdba;\nVAR a = ShowDictError(true);\nPrintLn(a, ShowDictError(), "
       "ShowDictError(false), ShowDictError());\n",
       "FalseFalseTrueTrue\r\n", 0},
      {"IMPORT sysdba;\nFILE g (acct);\nMACRO W() PrintLn(KtlInTrn(g)); END;\n"
       "VAR a = KtlInTrn(g);\nVAR b = ProcessTrn(0, \"W\", g);\nPrintLn(a, b, KtlInTrn(g), "
       "KtlInTrn());\n",
       "True\r\nFalseTrueFalseFalse\r\n", 0},
      {"IMPORT sysdba;\nRECORD r (acct);\nr.N = "
       "1;\nClearStructs();\nNeedFreeDB();\nPrintLn(r.N);\n",
       "1\r\n", 0},
      // DropTable deletes a table file found along the data directories.
      {"IMPORT sysdba;\nVAR a = DropTable(\"nosuch\");\nVAR b = DropTable(\"acct\");\n"
       "VAR c = DropTable(\"acct\");\nPrintLn(a, b, c);\n",
       "FalseTrueFalse\r\n", 0},
  };
  ASSERT_NO_FATAL_FAILURE(createAcct());
  expectRuns(rows, std::size(rows));
}

// "BtrError" sees a failed operation (the login to a dictionary that is no
// record-manager file, status 30): 1 ignores it, 2 forwards it to the host
// (message 70), 3 forwards it and raises error 42.
TEST_F(KtlBtVarRun, BtrErrorAnswers) {
  struct Row {
    int answer;
    std::string out;
    int host70;
  };
  const Row rows[] = {
      {0, "ERROR 45: невозможно подключиться к словарю bad", 0},
      {1, "ERROR 45: невозможно подключиться к словарю bad", 0},
      {2, "ERROR 45: невозможно подключиться к словарю bad", 1},
      {3, "ERROR 42: Ошибка выполнения Ошибка СУБД", 1},
  };
  kttest::writeFile(dir.file("bad.dbt"), "not a record-manager file\n");
  for (const Row& r : rows) {
    const std::string script =
        "IMPORT sysdba;\nMACRO BtrError(st, name) PrintLn(\"BtrError \", st, \" \", name); "
        "RETURN " +
        std::to_string(r.answer) + "; END;\nRECORD r (acct, bad);\nPrintLn(r.N);\n";
    kttest::writeFile(dir.file("t.mac"), script);
    std::string out;
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--trace-msgs", "--set",
                                  "1=bank", "--set", "2=" + dir.path(), dir.file("t.mac")},
                                 &out),
              2);
    EXPECT_NE(out.find("BtrError 30 " + dir.file("bad.dbt")), std::string::npos) << r.answer << out;
    EXPECT_NE(out.find(r.out), std::string::npos) << r.answer << out;
    EXPECT_EQ(out.find("MSG 70\n") != std::string::npos, r.host70 == 1) << r.answer << out;
  }
}

// A failed operation stays readable after the error it led to: the error
// object's Err value is a TDbError with the status and the table's file.
TEST_F(KtlBtVarRun, AFailedOperationIsTheErrorsDatabaseError) {
  kttest::writeFile(dir.file("bad.dbt"), "not a record-manager file\n");
  kttest::writeFile(dir.file("t.mac"),
                    "IMPORT sysdba;\nMACRO Show() RECORD r (acct, bad); PrintLn(r.N);\n"
                    "ONERROR (e) PrintLn(\"Err \", e.Err.Stat, \" \", e.Err.Table);\nEND;\n"
                    "Show();\n");
  std::string out;
  EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--set", "1=bank", "--set",
                                "2=" + dir.path(), dir.file("t.mac")},
                               &out),
            0)
      << out;
  EXPECT_NE(out.find("Err 30 " + dir.file("bad.dbt")), std::string::npos) << out;
}

}  // namespace

namespace {

// A script that ends itself inside a transaction (here the host ends the
// run at the first statement of the procedure) passes the end on without
// ending the transaction; the end of the run aborts it.
class KtlTrnExit : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    useRecordManager();
    BuiltinTest::SetUp();
    ktlSysDbModule(st);
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == 34) inTrn = true;
      if (code == 16 && inTrn) return 1000;
      return inner ? inner(code, data) : 0;
    };
  }
  bool inTrn = false;
};

TEST_F(KtlTrnExit, TheRunsEndAbortsTheOpenTransaction) {
  st->statementMessages = 1;
  EXPECT_EQ(run("IMPORT sysdba;\nMACRO W() PrintLn(\"never\"); END;\n"
                "ProcessTrn(0, \"W\");\nPrintLn(\"never\");\n"),
            "");
  const auto sent = host.codes;
  const auto at = [&](int code) { return std::find(sent.begin(), sent.end(), code); };
  ASSERT_NE(at(113), sent.end());  // begun
  EXPECT_EQ(at(114), sent.end());  // never ended
  EXPECT_NE(at(115), sent.end());  // aborted by the run's end
  EXPECT_LT(at(113), at(115));
}

}  // namespace

namespace {

// A host with a transaction manager: it runs the begin, commit and abort
// of message 133 when it answers at all, each with the status the case
// gives it; the record manager's own transaction then never starts.
// Flush without a target flushes the run's output file; with a target of
// another kind it does nothing.
class KtlFlushOutput : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ktlSysDbModule(st);
    file = open_memstream(&bytes, &size);
    ASSERT_NE(file, nullptr);
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      const int answer = inner ? inner(code, data) : 0;
      if (code == kMsgPrintSetup) static_cast<KtlPrintSetup*>(data)->stream = file;
      return answer;
    };
  }
  void TearDown() override {
    std::fclose(file);
    std::free(bytes);
    BuiltinTest::TearDown();
  }
  FILE* file = nullptr;
  char* bytes = nullptr;
  size_t size = 0;
};

TEST_F(KtlFlushOutput, WithoutATargetTheRunsOutputFileIsFlushed) {
  const struct {
    const char* script;
    size_t visible;  // bytes the stream shows after the run
  } rows[] = {{"Flush(5);", 0}, {"Flush(\"x\");", 0}, {"Flush();", 9}};
  for (const auto& r : rows) {
    ASSERT_GE(std::fputs("abc", file), 0);
    EXPECT_EQ(run(r.script), "") << r.script;
    EXPECT_EQ(size, r.visible) << r.script;
  }
}

class KtlTrnManager : public ktltest::BuiltinTest {
 protected:
  struct Row {
    const char* script;
    bool answers;
    int32_t beginStatus, endStatus;
    std::string out, operations;
    bool recordManager;  // the record manager's begin (message 113) was sent
  };
  void SetUp() override {
    useRecordManager();
    BuiltinTest::SetUp();
    ktlSysDbModule(st);
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code != kMsgTrnManager) return inner ? inner(code, data) : 0;
      auto* req = static_cast<KtlTrnMgrReq*>(data);
      operations += std::to_string(req->operation) + ":" + std::to_string(req->argument) + ":" +
                    std::to_string(req->result) + " ";
      if (!row->answers) return 0;
      req->result = req->operation == kTrnMgrBegin ? row->beginStatus : row->endStatus;
      return 1;
    };
  }
  const Row* row = nullptr;
  std::string operations;
};

TEST_F(KtlTrnManager, TheHostsManagerRunsTheTransaction) {
  const char* kWork = "IMPORT sysdba;\nMACRO W() PrintLn(\"in\"); END;\nPrintLn(ProcessTrn(0, \"W\"));\n";
  const Row rows[] = {
      {kWork, true, 0, 0, "in\r\nTrue\r\n", "19:400:-1 20:0:-1 ", false},
      // A failed commit is a failed transaction.
      {kWork, true, 0, 36, "in\r\nFalse\r\n", "19:400:-1 20:0:-1 ", false},
      // An error inside aborts through the manager and reaches the trap.
      {"IMPORT sysdba;\nMACRO F() VAR x = 1 / 0; END;\n"
       "MACRO G() ProcessTrn(1, \"F\"); ONERROR (e) PrintLn(\"caught \", e.Code); END;\nG();\n",
       true, 0, 0, "caught 48\r\n", "19:400:-1 21:0:-1 ", false},
      // A refused begin is a status error; the procedure never runs.
      {kWork, true, 37, 0, "!55", "19:400:-1 ", false},
      // The concurrent form passes its lock mode.
      {"IMPORT sysdba;\nMACRO W() PrintLn(\"in\"); END;\nPrintLn(ProcessConTrn(0, \"W\"));\n",
       true, 0, 0, "in\r\nTrue\r\n", "19:1400:-1 20:0:-1 ", false},
      // A host that does not answer leaves it to the record manager.
      {kWork, false, 0, 0, "in\r\nTrue\r\n", "19:400:-1 ", true},
  };
  for (const Row& r : rows) {
    row = &r;
    operations.clear();
    host.codes.clear();
    const std::string out = run(r.script);
    EXPECT_EQ(out.substr(0, r.out.size()), r.out) << r.script << out;
    EXPECT_EQ(operations, r.operations) << r.script;
    const bool begun = std::find(host.codes.begin(), host.codes.end(), 113) != host.codes.end();
    EXPECT_EQ(begun, r.recordManager) << r.script;
  }
}

// A thread with a record-manager client of its own never asks the host.
TEST_F(KtlTrnManager, AThreadWithItsOwnClientUsesTheRecordManager) {
  const Row r{nullptr, true, 0, 0, "", "", true};
  row = &r;
  int32_t code = 0;
  const uint16_t slot = btrvAllocClient("KTL", &code);
  ASSERT_EQ(code, 0);
  st->btrvClientSlot = slot;
  EXPECT_EQ(run("IMPORT sysdba;\nMACRO W() PrintLn(\"in\"); END;\nPrintLn(ProcessTrn(0, \"W\"));\n"),
            "in\r\nTrue\r\n");
  EXPECT_EQ(operations, "");
  EXPECT_NE(std::find(host.codes.begin(), host.codes.end(), 113), host.codes.end());
  st->btrvClientSlot = 0;
  btrvFreeClient(slot);
}

}  // namespace

namespace {

// Tables made from the dictionary in the first data directory; a structure
// the dictionary lacks fails with error 49 and makes no file.
class KtlDbtCreate : public ktltest::RunTest {
 protected:
  void SetUp() override {
    useRecordManager();
    RunTest::SetUp();
    writeDictionary(dir, "bank", "struct acct\nfield N 1 4\nsegment N INTEGER\n");
    dirs = dir.path() + ";/nonexistent";
    dict = "bank";
    st->hostSettings[0] = dict.data();
    st->hostSettings[1] = dirs.data();
  }
  void TearDown() override {
    altDbListClear();
    st->hostSettings[0] = st->hostSettings[1] = nullptr;
    RunTest::TearDown();
  }
  kttest::TempDir dir;
  std::string dirs, dict;
};

TEST_F(KtlDbtCreate, MakesTheTableInTheFirstDataDirectory) {
  int32_t made = -1;
  ASSERT_EQ(ktlGuarded([&] { made = ibfDbtCreate("acct", altDbGet(nullptr), "copy", true); }), 0);
  EXPECT_EQ(made, 1);
  std::string out;
  EXPECT_EQ(kttest::runProgram(
                {"/usr/bin/sqlite3", dir.file("copy.dbt"), "select count(*) from rec"}, &out),
            0);
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(ibfDbtCreate("nosuch", altDbGet(nullptr), nullptr, false), 0);
  EXPECT_EQ(ktlGuarded([&] { ibfDbtCreate("nosuch", altDbGet(nullptr), nullptr, true); }),
            kTrapRuntimeError);
  EXPECT_NE(access(dir.file("nosuch.dbt").c_str(), F_OK), 0);
}

}  // namespace

namespace {

// The record procedures over a table acct.dbt of three records (N 1, 2, 3
// named a, b, c), written through the record-access library.
class KtlRecProcs : public KtlBtVarRun {
 protected:
  void SetUp() override {
    KtlBtVarRun::SetUp();
    ASSERT_NO_FATAL_FAILURE(createAcct());
    db = login();
    ASSERT_NE(db, nullptr);
    t = tblOpen(db, "acct", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    for (int32_t n = 1; n <= 3; ++n) {
      auto* rec = static_cast<char*>(t->table.record);
      std::memset(rec, 0, 20);
      rec[6] = char('a' + n - 1);
      std::memcpy(rec + 16, &n, 4);
      ASSERT_EQ(tblWrite(t, 2, 0), 0);
    }
  }
  void TearDown() override {
    if (t) tblClose(t);
    if (db) btCloseDatabase(db);
  }
  BtDatabase* login() {
    BtErrorInfo err{};
    return bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr, 1, 0, &err,
                       dir.path().c_str(), -1, nullptr);
  }
  std::string sql(const std::string& file, const std::string& query) {
    std::string out;
    EXPECT_EQ(kttest::runProgram({"/usr/bin/sqlite3", dir.file(file), query}, &out), 0);
    return out;
  }
  BtDatabase* db = nullptr;
  BtStrucTable* t = nullptr;
};

TEST_F(KtlRecProcs, AsANewUserRunsThem) {
  const ScriptRow rows[] = {
      {"FILE f (\"acct\"); VAR n = 0; WHILE (Next(f)) n = n + 1; END; PrintLn(n);", "3\r\n", 0},
      {"FILE f (acct) NORMAL; f.N = 2; PrintLn(Insert(f));", "False\r\n", 0},
      {"FILE f (acct) NORMAL; f.N = 2; Insert(f, 0, TRUE);",
       "ERROR 55: операция СУБД Значение ключа дублируется", 2},
      {"VAR h = TRecHandler(\"acct\"); PrintLn(h.fldnumber(), \" \", h.FLDNAME(1), \" \", "
       "h.item);",
       "3 NAME Container of fields\r\n", 0},
  };
  expectRuns(rows, std::size(rows));
}

// Each script prints one line per step (arguments are evaluated from the
// last, so each step is a statement of its own).
TEST_F(KtlRecProcs, NavigateSearchAndDescribe) {
  const ScriptRow rows[] = {
      // Next and Prev move along the key; the end is false without error,
      // and a move without a current record starts from the first or last.
      {"FILE f (acct); Next(f); Next(f); PrintLn(f.N); Prev(f); PrintLn(f.N);\n"
       "PrintLn(Prev(f)); PrintLn(Prev(f)); PrintLn(f.N); WHILE (Next(f)) END; "
       "PrintLn(\"end \", f.N);",
       "2\r\n1\r\nFalse\r\nTrue\r\n3\r\nend 3\r\n", 0},
      // Keyed reads store their arguments into the key's fields first.
      {"FILE f (acct); PrintLn(GetEQ(f, 2)); PrintLn(f.NAME); PrintLn(GetEQ(f, 7));\n"
       "PrintLn(GetGT(f, 2)); PrintLn(f.N); PrintLn(GetLT(f, 2)); PrintLn(f.N);\n"
       "PrintLn(GetLE(f, 0)); PrintLn(GetGE(f, 0)); PrintLn(f.N);\n"
       "f.N = 3; PrintLn(GetEQ(f)); PrintLn(f.NAME);",
       "True\r\nb\r\nFalse\r\nTrue\r\n3\r\nTrue\r\n1\r\nFalse\r\nTrue\r\n1\r\nTrue\r\nc\r\n", 0},
      // A position read back; a position without a record is false.
      {"FILE f (acct); Next(f); Next(f); VAR p = GetPos(f); Rewind(f); Next(f); PrintLn(f.N);\n"
       "PrintLn(GetDirect(f, p)); PrintLn(f.N); PrintLn(GetDirect(f, 99999));",
       "1\r\nTrue\r\n2\r\nFalse\r\n", 0},
      {"FILE f (acct); PrintLn(NRecords(f), \" \", FldNumber(f), \" \", GetRecordSize(f));\n"
       "PrintLn(FldName(f, 1), \" \", FldName(f, 7), \" \", FldIndex(f, \"name\"), \" \", "
       "FldIndex(f, \"x\"));\n"
       "PrintLn(FldOffset(f, \"N\"), \" \", FldOffset(f, 2), \" \", FldOffset(f, 9));\n"
       "PrintLn(KeyNum(f, 0), \" \", GetVarSize(f));",
       "3 3 20\r\nNAME Нет_имени 1 -1\r\n16 16 0\r\n0 0\r\n", 0},
      // Record variables: copied from a File, cleared, named.
      {"FILE f (acct); RECORD r (acct); GetEQ(f, 3); PrintLn(Copy(r, f)); PrintLn(r.NAME, r.N);\n"
       "ClearRecord(r); PrintLn(r.N, \"|\", r.NAME, \"|\", FileName(r), \"|\", FldNumber(r));",
       "True\r\nc3\r\n0||acct.dbt|3\r\n", 0},
      // A target of another kind answers the default, without error.
      {"PrintLn(Next(5), \" \", GetPos(\"x\"), \" \", FldNumber(1), \" \", Insert(), \" \", "
       "FileName(2), \"|\");",
       "False -1 0 False |\r\n", 0},
  };
  expectRuns(rows, std::size(rows));
}

// Writes and deletions reach the file (read back with the sqlite3 CLI);
// new files are made from the dictionary or the open table.
TEST_F(KtlRecProcs, WriteDeleteCreateAndClone) {
  tblClose(t);
  t = nullptr;
  std::string out;
  ASSERT_EQ(run("FILE f (acct) NORMAL; GetEQ(f, 2); f.NAME = \"zz\"; PrintLn(Update(f));\n"
                "GetEQ(f, 1); PrintLn(Delete(f)); PrintLn(NRecords(f));\n"
                "f.N = 9; f.NAME = \"new\"; PrintLn(Insert(f));\n"
                "PrintLn(Clone(f, \"copy\"));\nFILE g (acct);\nPrintLn(Create(g, \"fresh\"));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "True\r\nTrue\r\n2\r\nTrue\r\nTrue\r\nTrue\r\n");
  EXPECT_EQ(sql("acct.dbt", "select count(*) from rec"), "3\n");
  EXPECT_EQ(sql("copy.dbt", "select count(*) from rec"), "0\n");
  EXPECT_EQ(sql("fresh.dbt", "select count(*) from rec"), "0\n");
  ASSERT_EQ(run("FILE f (acct); WHILE (Next(f)) PrintLn(f.N, f.NAME); END;\n"
                "PrintLn(Open(f, \"copy\", 5)); PrintLn(NRecords(f), \" \", FileName(f));\n"
                "PrintLn(Clone(f, \"\"));\nClone(f, \"\", TRUE);\n",
                &out),
            2);
  EXPECT_NE(out.find("2zz\r\n3c\r\n9new\r\nTrue\r\n0 " + dir.file("copy.dbt") + "\r\nFalse\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR 49"), std::string::npos) << out;
}

// Another client holds record 1 locked: an update or a deletion of it
// answers false, or with the strict flag raises error 55; record 2 is free.
TEST_F(KtlRecProcs, ASecondClientsLock) {
  ASSERT_EQ(btGet(&t->table, 12, 200), 0);  // the first record, single lock
  const ScriptRow rows[] = {
      {"FILE f (acct) NORMAL; GetEQ(f, 1); PrintLn(Update(f)); PrintLn(Delete(f));\n"
       "GetEQ(f, 2); PrintLn(Update(f));",
       "False\r\nFalse\r\nTrue\r\n", 0},
      {"FILE f (acct) NORMAL; GetEQ(f, 1); Update(f, 0, TRUE);", "ERROR 55: операция СУБД", 2},
      {"FILE f (acct) NORMAL; GetEQ(f, 1); Delete(f, TRUE);", "ERROR 55: операция СУБД", 2},
  };
  expectRuns(rows, std::size(rows));
  EXPECT_EQ(sql("acct.dbt", "select count(*) from rec"), "3\n");
}

}  // namespace

namespace {

// Blobs and variable parts: doc keeps a blob, pk a variable part in the
// record.  Each run starts from the made tables with one record N = 1.
class KtlRecBlobs : public KtlBtVarRun {
 protected:
  void SetUp() override {
    useRecordManager();
    writeDictionary(dir, "bank",
                    "struct doc flags=1 varlen=4096 blob=1\nfield N 1 4\nsegment N INTEGER\n"
                    "struct pk flags=1 varlen=2000\nfield N 1 4\nsegment N INTEGER\n");
    std::string out;
    ASSERT_EQ(run("FILE f (doc) NORMAL BLOB; Create(f); f.N = 1; Insert(f);\n"
                  "FILE g (pk) NORMAL; Create(g); g.N = 1; Insert(g);\n",
                  &out),
              0)
        << out;
  }
  // The blob of record N = 1 as the record-access library reads it.
  std::string blobBytes() {
    BtErrorInfo err{};
    BtDatabase* db = bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr,
                                 1, 0, &err, dir.path().c_str(), -1, nullptr);
    EXPECT_NE(db, nullptr);
    if (!db) return "";
    btSetBlobTypeRaw(db, 1);
    BtStrucTable* t = tblOpen(db, "doc", 0, 0, nullptr);
    std::string bytes;
    if (t && tblFetch(t, 6) == 0 && BtOpenBlob(&t->table, 0) == 0) {
      char piece[4096];
      for (int32_t n; (n = BtReadBlob(&t->table, piece, sizeof piece)) > 0;) bytes.append(piece, n);
      BtCloseBlob(&t->table);
    }
    if (t) tblClose(t);
    btCloseDatabase(db);
    return bytes;
  }
};

uint32_t le(const std::string& b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t(uint8_t(b.at(at + i))) << (8 * i);
  return v;
}

// Texts keep a 16-bit length below 32767, else the mark 32767 and a 32-bit
// length; each reads back whole.
TEST_F(KtlRecBlobs, TypedValuesAndLongTexts) {
  std::string out;
  ASSERT_EQ(run("FILE f (doc) NORMAL BLOB; Next(f);\n"
                "WriteBlob(f, MkStr(\"a\", 40000)); WriteBlob(f, MkStr(\"b\", 32766));\n"
                "WriteBlob(f, MkStr(\"c\", 32765)); WriteBlob(f, 42); WriteBlob(f, TRUE);\n"
                "VAR a = TArray(); a(0) = 7; a(1) = \"x\"; WriteBlob(f, a); PrintLn(Update(f));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "True\r\n");
  const std::string b = blobBytes();
  size_t at = 0;
  ASSERT_GT(b.size(), 40000u + 32766 + 32765);
  EXPECT_EQ(le(b, at, 1), 6u);
  EXPECT_EQ(le(b, at + 1, 2), 32767u);
  EXPECT_EQ(le(b, at + 3, 4), 40001u);
  at += 7 + 40001;
  EXPECT_EQ(le(b, at, 1), 6u);
  EXPECT_EQ(le(b, at + 1, 2), 32767u);
  EXPECT_EQ(le(b, at + 3, 4), 32767u);
  at += 7 + 32767;
  EXPECT_EQ(le(b, at, 1), 6u);
  EXPECT_EQ(le(b, at + 1, 2), 32766u);
  EXPECT_EQ(b.at(at + 3), 'c');
  at += 3 + 32766;
  EXPECT_EQ(b.substr(at, 7), std::string("\x01\x2a\0\0\0\x07\x01", 7));
  at += 7;
  // The array: its count, then each element.
  EXPECT_EQ(le(b, at, 4), 2u);
  EXPECT_EQ(b.substr(at + 4), std::string("\x01\x07\0\0\0\x06\x02\0x\0", 10));
  ASSERT_EQ(run("FILE f (doc) BLOB; Next(f); VAR s; VAR t; VAR u; VAR n; VAR k;\n"
                "ReadBlob(f, s); ReadBlob(f, t); ReadBlob(f, u); ReadBlob(f, n); ReadBlob(f, k);\n"
                "VAR a = TArray(); PrintLn(ReadBlob(f, a));\n"
                "PrintLn(StrLen(s), \" \", StrLen(t), \" \", StrLen(u), \" \", n, \" \", k, \" \", "
                "ASize(a), \" \", a(1));\n"
                "VAR e = 5; PrintLn(ReadBlob(f, e)); PrintLn(e);\n"
                "PrintLn(RewindBlob(f)); PrintLn(ReadBlob(f, e)); PrintLn(StrLen(e));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(
      out,
      "True\r\n40000 32766 32765 42 True 2 x\r\nFalse\r\nUndefined\r\nTrue\r\nTrue\r\n40000\r\n");
}

// A record object's whole record goes to the blob and comes back;
// ClearBlob empties the blob (a stream open for reading is not cut); a
// table without a blob answers false.
TEST_F(KtlRecBlobs, RecordsAndClearing) {
  std::string out;
  ASSERT_EQ(
      run("FILE f (doc) NORMAL BLOB; Next(f);\nVAR h = TRecHandler(\"doc\"); VAR r = h.rec; "
          "r.N = 77;\nPrintLn(WriteBlob(f, h)); PrintLn(Update(f));\n"
          "VAR k = TRecHandler(\"doc\"); PrintLn(ReadBlob(f, k)); PrintLn(k.rec.N);\n"
          "PrintLn(ClearBlob(f));\nRewind(f); Next(f); PrintLn(ClearBlob(f)); PrintLn(Update(f)); "
          "VAR v = 1; PrintLn(ReadBlob(f, v));\n"
          "FILE g (pk) NORMAL; Next(g); PrintLn(WriteBlob(g, 1), ReadBlob(g, v), ClearBlob(g), "
          "RewindBlob(g));\n",
          &out),
      0)
      << out;
  EXPECT_EQ(
      out,
      "True\r\nTrue\r\nTrue\r\n77\r\nFalse\r\nTrue\r\nTrue\r\nFalse\r\nFalseFalseFalseFalse\r\n");
  EXPECT_EQ(blobBytes(), "");
}

// Writes raw bytes as the blob of record N = 1 through the record-access
// library.
void putBlob(const kttest::TempDir& dir, const std::string& bytes) {
  BtErrorInfo err{};
  BtDatabase* db = bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr, 1,
                               0, &err, dir.path().c_str(), -1, nullptr);
  ASSERT_NE(db, nullptr);
  btSetBlobTypeRaw(db, 1);
  BtStrucTable* t = tblOpen(db, "doc", 0, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(tblFetch(t, 6), 0);
  ASSERT_EQ(BtOpenBlob(&t->table, 1), 0);
  ASSERT_EQ(BtWriteBlob(&t->table, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
  ASSERT_EQ(BtCloseBlob(&t->table), 0);
  ASSERT_EQ(tblWrite(t, 3, 0), 0);
  tblClose(t);
  btCloseDatabase(db);
}

// A blob whose lengths promise more than it holds reads false and grows
// nothing: a text of 2^32 - 1 bytes, an array of a billion elements.
TEST_F(KtlRecBlobs, LengthsBeyondTheBlobReadFalse) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* target;
  };
  const Row rows[] = {
      {"text", std::string("\x06\xff\x7f\xff\xff\xff\xff", 7) + "abc", "VAR v = 1"},
      {"short text",
       std::string("\x06\x10\x00"
                   "ab",
                   5),
       "VAR v = 1"},
      {"array", std::string("\x00\xca\x9a\x3b\x01\x01\x00\x00\x00", 9), "VAR v = TArray()"},
      {"type", std::string("\x13\x00", 2), "VAR v = 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    putBlob(dir, r.bytes);
    std::string out;
    ASSERT_EQ(
        run(std::string("FILE f (doc) BLOB; Next(f); ") + r.target + "; PrintLn(ReadBlob(f, v));",
            &out),
        0)
        << out;
    EXPECT_EQ(out, "False\r\n");
  }
}

// Byte streams, a script TStream and a KTCOM object's stream, go to the
// blob as a 32-bit size and their bytes (from the stream's start) and come
// back into streams resized to them.
TEST_F(KtlRecBlobs, ByteStreamsGoAsTheirSizeAndBytes) {
  runOptions = {"--ktcom-test"};
  std::string out;
  // The runtime's report after the run is left out.
  auto printed = [&out] { return out.substr(0, out.find("KTCOM:")); };
  ASSERT_EQ(run("FILE f (doc) NORMAL BLOB; Next(f);\n"
                "VAR m = TStream(); m.Write(\"hello\", V_STRING, 5); PrintLn(WriteBlob(f, m));\n"
                "VAR o = CreateObject(\"ktcomtest\", \"TTestObj\");\n"
                "PrintLn(WriteBlob(f, o.MakeStream(\"AB\"))); PrintLn(Update(f));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(printed(), "True\r\nTrue\r\nTrue\r\n");
  EXPECT_EQ(blobBytes(), std::string("\x05\0\0\0hello\x02\0\0\0AB", 15));
  ASSERT_EQ(
      run("FILE f (doc) BLOB; Next(f);\n"
          "VAR n = TStream(); n.Write(\"zzzzzzzz\", V_STRING, 8);\n"
          "PrintLn(ReadBlob(f, n)); PrintLn(n.GetSize());\n"
          "n.SetPos(0); VAR s; n.Read(s, V_STRING, 8); PrintLn(s);\n"
          "VAR o = CreateObject(\"ktcomtest\", \"TTestObj\"); VAR k = o.MakeStream(\"xyz\");\n"
          "PrintLn(ReadBlob(f, k)); PrintLn(o.StreamText(k));\n"
          "PrintLn(ReadBlob(f, n)); PrintLn(n.GetSize());\n",
          &out),
      0)
      << out;
  // A memory stream cannot be resized: the bytes go over its start.
  EXPECT_EQ(printed(), "True\r\n8\r\nhellozzz\r\nTrue\r\n4142\r\nFalse\r\n8\r\n");
  // A size past what the blob holds reads false and leaves the stream.
  const std::string rows[] = {std::string("\xff\xff\xff\x7f"
                                          "ab",
                                          6),
                              std::string("\x03\0\0\0"
                                          "ab",
                                          6),
                              std::string("\x03\0", 2)};
  for (const std::string& bytes : rows) {
    putBlob(dir, bytes);
    ASSERT_EQ(run("FILE f (doc) BLOB; Next(f); VAR n = TStream(); n.Write(\"zz\", V_STRING, 2);\n"
                  "PrintLn(ReadBlob(f, n)); PrintLn(n.GetSize());\n",
                  &out),
              0)
        << out;
    EXPECT_EQ(printed(), "False\r\n2\r\n");
  }
}

// Pictures and lists go to the blob in their stored form through the
// host's image requests, and come back whole; a blob whose header breaks
// the limits, names another kind or holds less than it claims reads false
// and leaves the object as it was.
TEST_F(KtlRecBlobs, PicturesGoInTheirStoredForm) {
  runOptions = {"--ktcom-test"};
  kttest::writeFile(dir.file("pic.bmp"), "hello");
  std::string out;
  auto printed = [&out] { return out.substr(0, out.find("KTCOM:")); };
  ASSERT_EQ(run("IMPORT ktmedia; FILE f (doc) NORMAL BLOB; Next(f);\n"
                "VAR i = TImage(\"pic.bmp\"); PrintLn(WriteBlob(f, i));\n"
                "VAR l = TImageList(); l.Add(\"pic.bmp\"); l.Add(i); PrintLn(WriteBlob(f, l));\n"
                "PrintLn(WriteBlob(f, TImage())); PrintLn(Update(f));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(printed(), "True\r\nTrue\r\nTrue\r\nTrue\r\n");
  const std::string b = blobBytes();
  ASSERT_EQ(b.size(), 305u + 16 + 2 * 305 + 300);
  EXPECT_EQ(le(b, 0, 4), 1u);
  EXPECT_EQ(le(b, 4, 2), 100u);
  EXPECT_EQ(le(b, 6, 2), 300u);
  EXPECT_EQ(le(b, 8, 4), 5u);
  EXPECT_EQ(b.substr(12, 8), std::string("pic.bmp\0", 8));
  EXPECT_EQ(b.substr(300, 5), "hello");
  // The list: count 2, current 1, total 610, then both pictures.
  EXPECT_EQ(b.substr(305, 16), std::string("\x01\0\0\0\xc8\0\x10\0\x02\0\x01\0\x62\x02\0\0", 16));
  EXPECT_EQ(b.substr(321 + 300, 5), "hello");
  EXPECT_EQ(b.substr(321 + 305 + 300, 5), "hello");
  EXPECT_EQ(le(b, 321 + 610 + 8, 4), 0u);
  ASSERT_EQ(
      run("IMPORT ktmedia; FILE f (doc) BLOB; Next(f);\n"
          "VAR j = TImage(); PrintLn(ReadBlob(f, j)); PrintLn(j.Name, \" \", j.Size);\n"
          "VAR m = TImageList(); PrintLn(ReadBlob(f, m)); PrintLn(m.Count); PrintLn(m.Pos());\n"
          "VAR e = TImage(\"pic.bmp\"); PrintLn(ReadBlob(f, e)); PrintLn(e.Size);\n"
          "PrintLn(ReadBlob(f, e)); PrintLn(e.Size);\n",
          &out),
      0)
      << out;
  EXPECT_EQ(printed(), "True\r\npic.bmp 5\r\nTrue\r\n2\r\n1\r\nTrue\r\n0\r\nFalse\r\n0\r\n");
  // Damaged blobs, each read into a picture and into a list holding one.
  auto picture = [](uint32_t dataSize, const std::string& data) {
    std::string h("\x01\0\0\0\x64\0\x2c\x01", 8);
    for (int i = 0; i < 4; ++i) h += char(dataSize >> (8 * i));
    return h + std::string(288, '\0') + data;
  };
  struct Row {
    const char* what;
    std::string bytes;
    const char* listRead;  // the list's ReadBlob and Count
  };
  const Row rows[] = {
      {"2,000,000,000 data bytes", picture(2000000000u, "hello"), "False\r\n1"},
      {"more than the blob holds", picture(6, "hello"), "False\r\n1"},
      {"short of a header", picture(5, "hello").substr(0, 100), "False\r\n1"},
      {"a list, not a picture",
       std::string("\x01\0\0\0\xc8\0\x10\0\x01\0\0\0\x31\x01\0\0", 16) + picture(5, "hello"),
       "True\r\n1"},
      {"a list of 60000 pictures",
       std::string("\x01\0\0\0\xc8\0\x10\0\x60\xea\0\0\x31\x01\0\0", 16), "False\r\n1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    putBlob(dir, r.bytes);
    ASSERT_EQ(run("IMPORT ktmedia; FILE f (doc) BLOB; Next(f);\n"
                  "VAR i = TImage(\"pic.bmp\"); PrintLn(ReadBlob(f, i)); PrintLn(i.Size);\n"
                  "RewindBlob(f); VAR l = TImageList(); l.Add(i); PrintLn(ReadBlob(f, l));\n"
                  "PrintLn(l.Count);\n",
                  &out),
              0)
        << out;
    EXPECT_EQ(printed(), std::string("False\r\n5\r\n") + r.listRead + "\r\n");
  }
}

// Every move and write starts the blob stream's window at one byte (the
// record buffer keeps its size) and closes the stream, writing what it
// held pending.
class KtlRecBlobWindow : public ktltest::RunTest {
 public:
  void setN(int32_t n) { std::memcpy(t->table.record, &n, 4); }
  BtStrucTable* t = nullptr;

 protected:
  void SetUp() override {
    RunTest::SetUp();
    useRecordManager();
    writeDictionary(dir, "bank",
                    "struct doc flags=1 varlen=4096 blob=1\nfield N 1 4\nsegment N INTEGER\n");
    BtErrorInfo err{};
    db = bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr, 1, 0, &err,
                     dir.path().c_str(), -1, nullptr);
    ASSERT_NE(db, nullptr);
    btSetBlobTypeRaw(db, 1);
    ASSERT_EQ(bshCreateFile(db, "doc", nullptr), 0);
    t = tblOpen(db, "doc", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->table.blob, nullptr);
    for (int32_t n : {1, 2, 3}) {
      std::memcpy(t->table.record, &n, 4);
      ASSERT_EQ(tblWrite(t, 2, 0), 0);
    }
  }
  void TearDown() override {
    if (t) tblClose(t);
    if (db) btCloseDatabase(db);
    RunTest::TearDown();
  }
  kttest::TempDir dir;
  BtDatabase* db = nullptr;
};

TEST_F(KtlRecBlobWindow, MovesAndWritesStartAtAOneByteWindow) {
  const int32_t room = t->table.recordSize - t->table.fixedLen;
  struct Row {
    const char* what;
    bool (*op)(KtlRecBlobWindow*);
  };
  const Row rows[] = {
      {"prev", [](KtlRecBlobWindow* f) { return ibfRecNext(f->t, true); }},
      {"next", [](KtlRecBlobWindow* f) { return ibfRecNext(f->t, false); }},
      {"direct", [](KtlRecBlobWindow* f) { return ibfRecGetDirect(f->t, ibfRecGetPos(f->t)); }},
      {"equal",
       [](KtlRecBlobWindow* f) {
         f->setN(2);
         return ibfRecGetByKey(f->t, 5, 99);
       }},
      {"update", [](KtlRecBlobWindow* f) { return ibfRecWrite(f->t, true, 0, true); }},
      {"insert",
       [](KtlRecBlobWindow* f) {
         f->setN(7);
         return ibfRecWrite(f->t, false, 0, true);
       }},
      {"delete", [](KtlRecBlobWindow* f) { return ibfRecDelete(f->t, true); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(btBlobSetBuffSize(&t->table, 0), 0);
    ASSERT_EQ(blobStreamWindow(t->table.blob), room);
    EXPECT_TRUE(r.op(this));
    EXPECT_EQ(blobStreamWindow(t->table.blob), 1);
    EXPECT_EQ(t->table.recordSize, t->table.fixedLen + room);
    EXPECT_EQ(t->table.blob->mode, kBtrvBlobClosed);
  }
  // Bytes pending in an open stream reach the record before the move.
  setN(1);
  ASSERT_TRUE(ibfRecGetByKey(t, 5, 99));
  ASSERT_EQ(btBlobSetBuffSize(&t->table, 0), 0);
  ASSERT_EQ(btBlobOpen(&t->table, kBtrvBlobWrite), 0);
  ASSERT_EQ(btBlobWrite(&t->table, "pending", 7), 7);
  ASSERT_TRUE(ibfRecNext(t, false));
  setN(1);
  ASSERT_TRUE(ibfRecGetByKey(t, 5, 99));
  ASSERT_EQ(btBlobOpen(&t->table, kBtrvBlobRead), 0);
  char back[16] = {};
  EXPECT_EQ(btBlobRead(&t->table, back, sizeof back), 7);
  EXPECT_STREQ(back, "pending");
}

// The variable part packed and unpacked in place: zeros pack short and
// come back whole, three bytes are stored behind a 0 marker, a length past
// the room is refused.
TEST_F(KtlRecBlobs, PackingTheVariablePart) {
  std::string out;
  ASSERT_EQ(run("FILE f (pk) NORMAL; Next(f); ClearRecord(f);\n"
                "VAR n = PackVarBuff(f, 1000); PrintLn(n < 100, \" \", GetVarSize(f));\n"
                "PrintLn(UnPackVarBuff(f));\nPrintLn(GetVarSize(f));\n"
                "VAR m = PackVarBuff(f, 3); PrintLn(m);\nPrintLn(UnPackVarBuff(f));\n"
                "PrintLn(PackVarBuff(f, 99999), \" \", PackVarBuff(f, -1));\n"
                "PrintLn(PackVarBuff(5), UnPackVarBuff(\"x\"));\n",
                &out),
            0)
      << out;
  const size_t at = out.find(' ');
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, at), "True") << out;
  EXPECT_NE(out.find("1000\r\n1000\r\n4\r\n3\r\n-1 -1\r\n-1-1\r\n"), std::string::npos) << out;
}

// Against the table's own buffer: the marker bytes, and a part that would
// not fit its room packed (2000 bytes that do not compress) left alone.
TEST_F(KtlRecBlobs, PackedBytesAndAnIncompressiblePart) {
  BtErrorInfo err{};
  BtDatabase* db = bshLoginEx4(dir.file("bank.dbt").c_str(), nullptr, nullptr, nullptr, nullptr, 1,
                               0, &err, dir.path().c_str(), -1, nullptr);
  ASSERT_NE(db, nullptr);
  BtStrucTable* t = tblOpen(db, "pk", 0, 0, nullptr);
  ASSERT_NE(t, nullptr);
  BtTable& b = t->table;
  ASSERT_EQ(b.recordSize - b.fixedLen, 2000);
  auto* part = static_cast<uint8_t*>(b.record) + b.fixedLen;
  std::memset(part, 0, 1000);
  const int32_t packed = ktlPackVarBuff(&b, 1000);
  EXPECT_GT(packed, 1);
  EXPECT_LT(packed, 100);
  EXPECT_EQ(part[0], 0xFF);
  EXPECT_EQ(int32_t(b.dataLen), b.fixedLen + packed);
  EXPECT_EQ(ktlUnpackVarBuff(&b), 1000);
  EXPECT_EQ(std::count(part, part + 1000, 0), 1000);
  const uint8_t three[] = {0x5a, 0x17, 0xc3};
  std::memcpy(part, three, 3);
  EXPECT_EQ(ktlPackVarBuff(&b, 3), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 4), std::string("\0\x5a\x17\xc3", 4));
  uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    part[i] = uint8_t(x >> 16);
  }
  const std::vector<uint8_t> before(part, part + 2000);
  b.dataLen = uint32_t(b.fixedLen + 2000);
  EXPECT_EQ(ktlPackVarBuff(&b, 2000), -1);
  EXPECT_EQ(std::vector<uint8_t>(part, part + 2000), before);
  EXPECT_EQ(int32_t(b.dataLen), b.fixedLen + 2000);
  tblClose(t);
  btCloseDatabase(db);
}

}  // namespace

namespace {

// TBFile and TRecHandler objects over the acct table of KtlRecProcs.
class KtlRecObjects : public KtlRecProcs {
 protected:
  void SetUp() override {
    KtlRecProcs::SetUp();
    tblClose(t);
    t = nullptr;
  }
};

TEST_F(KtlRecObjects, MembersInAnyCaseAndTheirRecord) {
  const ScriptRow rows[] = {
      {"VAR b = TBFile(\"acct\"); PrintLn(b.nrecords(), \" \", b.OpenMode, \" \", b.KeyNum, \" \", "
       "b.TblName, \" \", b.DicName, \" \", b.RecSize(), \" \", b.FldSize(\"NAME\"));\n"
       "VAR r = b.rec; VAR s = 0; WHILE (b.Next()) s = s + r.N; END; PrintLn(s);\n"
       "b.GetEQ(2); PrintLn(r.name); PrintLn(b.item(2), b.ITEM(\"name\"), b.item(9));\n"
       "PrintLn(b.GetPos() > 0); PrintLn(Next(b)); PrintLn(r.N);",
       "3 -2 0 acct.dbt bank 20 10\r\n6\r\nb\r\n2bContainer of fields\r\nTrue\r\nTrue\r\n3\r\n", 0},
      // Writes through the record; a read-only object refuses them.
      {"VAR b = TBFile(\"acct\", \"w\"); VAR r = b.rec; b.GetEQ(3); r.NAME = \"zz\"; "
       "PrintLn(b.Update());\nr.N = 4; PrintLn(b.Insert()); PrintLn(b.Insert());\n"
       "VAR k = TBFile(\"acct\", \"R\"); k.GetEQ(4); PrintLn(k.rec.NAME);",
       "True\r\nTrue\r\nFalse\r\nzz\r\n", 0},
      {"VAR b = TBFile(\"acct\", \"R\"); b.GetEQ(1); b.Delete(TRUE);", "ERROR 55", 2},
      // A handler's buffer: its own, a window into a table's record, copied.
      {"VAR h = TRecHandler(\"acct\"); VAR r = h.rec; r.N = 5; PrintLn(r.N); h.Clear(); "
       "PrintLn(r.N);\n"
       "VAR b = TBFile(\"acct\"); b.GetEQ(2); PrintLn(Copy(h, b)); PrintLn(r.NAME);\n"
       "PrintLn(h.SetRecordAddr(b, 0, 0, TRUE)); PrintLn(r.NAME); b.GetEQ(3); PrintLn(r.NAME);\n"
       "VAR i = h.GetFldInfo(); PrintLn(ASize(i), \" \", i(5), i(6), i(7), i(8));\n"
       "VAR k = h.GetKeyInfo(); PrintLn(ASize(k), \" \", k(0), k(1), k(2), k(3), k(4));",
       "5\r\n0\r\nTrue\r\nb\r\nTrue\r\nb\r\nzz\r\n15 NAME6100\r\n5 00210\r\n", 0},
      {"VAR h = TRecHandler(\"acct\"); VAR b = TBFile(\"acct\"); h.SetRecordAddr(b, 1, 0, TRUE);",
       "ERROR 50: обращение за границу записи acct", 2},
      {"VAR h = TRecHandler(\"nosuch\");", "ERROR 46", 2},
      {"VAR b = TBFile(\"acct\", \"R\", 0, \"absent\");", "ERROR 47", 2},
  };
  expectRuns(rows, std::size(rows));
}

// Open with another file: false, or with the raise flag (argument 3) the
// open error; a File opened under another name reads that table.
TEST_F(KtlRecObjects, OpenOtherFiles) {
  const ScriptRow rows[] = {
      {"FILE d (\"x\") DBF; PrintLn(Open(d, \"absent\"));", "False\r\n", 0},
      {"FILE d (\"x\") DBF; Open(d, \"absent\", 0, TRUE);", "ERROR 47", 2},
      {"FILE t (\"x\") TXT; PrintLn(Open(t, \"absent\"));", "False\r\n", 0},
      {"FILE f (acct); PrintLn(Open(f, \"absent\"));", "False\r\n", 0},
      {"FILE f (acct); Open(f, \"absent\", 0, TRUE);",
       "ERROR 47: файл данных или таблица не открыты absent", 2},
  };
  expectRuns(rows, std::size(rows));
}

// C makes a missing file from the dictionary; O empties a file by making
// it again from its own specification, under a new name when one is given
// (the object takes it); a file still open elsewhere cannot be made again.
TEST_F(KtlRecObjects, CreateAndEmptyFiles) {
  const ScriptRow rows[] = {
      {"VAR b = TBFile(\"acct\", \"O\", 0, \"\", \"\", \"empty\"); PrintLn(b.NRecords(), \" \", "
       "FileName(b));",
       "0 " + dir.file("empty.dbt") + "\r\n", 0},
      {"VAR b = TBFile(\"made\", \"CW\", 0, \"made\"); PrintLn(b.NRecords());", "ERROR 46", 2},
      {"VAR k = TBFile(\"acct\"); VAR b = TBFile(\"acct\", \"O\");", "ERROR 49", 2},
      {"MACRO E() VAR b = TBFile(\"acct\", \"OW\"); PrintLn(b.NRecords()); END; E();\n"
       "VAR k = TBFile(\"acct\"); PrintLn(k.NRecords());",
       "0\r\n0\r\n", 0},
  };
  expectRuns(rows, std::size(rows));
  EXPECT_EQ(sql("empty.dbt", "select count(*) from rec"), "0\n");
  std::string out;
  kttest::writeFile(dir.file("bank2.txt"), "");
  ASSERT_EQ(run("VAR b = TBFile(\"acct\", \"C+W\", 0, \"again\"); PrintLn(b.NRecords());", &out), 0)
      << out;
  EXPECT_EQ(out, "0\r\n");
  EXPECT_EQ(sql("again.dbt", "select count(*) from rec"), "0\n");
}

// The record procedures over DBF tables and text files: a DBF table made
// from the dictionary, filled from a File variable (read by dbfread), read
// back into a Record variable; lines written and read.
TEST_F(KtlRecObjects, DbfAndTextTargets) {
  std::string out;
  ASSERT_EQ(run("FILE f (acct);\nFILE d (\"acct\") DBF NORMAL;\nPrintLn(Create(d));\n"
                "WHILE (Next(f)) Copy(d, f); Insert(d); END;\n"
                "PrintLn(NRecords(d), \" \", FldNumber(d), \" \", FldName(d, 1), \" \", "
                "FldIndex(d, \"n\"));\n"
                "RECORD r (acct);\nRewind(d); Next(d); Next(d); PrintLn(Copy(r, d)); "
                "PrintLn(r.N, r.NAME);\nPrintLn(Close(d));\n"
                "FILE t (\"lines\") TXT WRITE;\nPrintLn(Insert(t, \"first\"));\n"
                "PrintLn(Insert(t, \"second\"));\nPrintLn(Close(t));\n"
                "FILE u (\"lines\") TXT;\nPrintLn(Next(u)); PrintLn(u(-1)); PrintLn(Prev(u)); "
                "PrintLn(Next(u)); PrintLn(u(-1)); PrintLn(Next(u));\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out,
            "True\r\n3 3 NAME 2\r\nTrue\r\n2b        \r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\n"
            "True\r\nfirst\r\nFalse\r\n"
            "True\r\nsecond\r\nFalse\r\n");
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c",
                                "import dbfread;print([(r['N'],r['NAME']) for r in dbfread.DBF('" +
                                    dir.file("acct.dbf") + "')])"},
                               &out),
            0)
      << out;
  EXPECT_EQ(out, "[(1, 'a'), (2, 'b'), (3, 'c')]\n");
}

}  // namespace

namespace {

// A transaction meeting a record another client holds is tried again while
// LoopInTrn is on: REPCOUNT attempts (each logged with message 112 from
// the script bindings' source line), then the lock conflict goes to the
// error procedure and the result is false.
TEST_F(KtlRecProcs, TransactionsRetryAgainstAHeldLock) {
  kttest::writeFile(dir.file("ktreq.ini"), "[Request]\nREPCOUNT=3\nSLEEPTIME=0\nRANDOMTIME=0\n");
  ASSERT_EQ(btGet(&t->table, 12, 200), 0);  // record 1, single lock
  const std::string script =
      "IMPORT sysdba;\nFILE f (acct) NORMAL;\nVAR n = 0;\n"
      "MACRO W() n = n + 1; GetEQ(f, 1); f.NAME = \"x\"; Update(f); END;\n";
  struct Row {
    std::string body, out;
    int attempts;
  };
  const Row rows[] = {
      {"LoopInTrn(TRUE);\nVAR r = ProcessTrn(0, \"W\", f);\nPrintLn(r, \" \", n);\n", "False 3\r\n",
       3},
      {"VAR r = ProcessTrn(0, \"W\", f);\nPrintLn(r, \" \", n);\n", "False 1\r\n", 1},
  };
  for (const Row& r : rows) {
    kttest::writeFile(dir.file("t.mac"), script + r.body);
    std::string out;
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--trace-msgs", "--set",
                                  "1=bank", "--set", "2=" + dir.path(), dir.file("t.mac")},
                                 &out, dir.path()),
              0)
        << out;
    EXPECT_NE(out.find(r.out), std::string::npos) << out;
    size_t leaves = 0;
    for (size_t at = 0; (at = out.find("MSG 58\n", at)) != std::string::npos; ++at) ++leaves;
    EXPECT_EQ(leaves, size_t(r.attempts)) << out;
  }
  EXPECT_EQ(sql("acct.dbt", "select count(*) from rec"), "3\n");
}

// What a failed transaction wrote is rolled back: the tables of the
// script's databases belong to the transaction's client.
TEST_F(KtlRecProcs, AFailedTransactionLeavesNothing) {
  std::string out;
  EXPECT_EQ(
      run("IMPORT sysdba;\nFILE f (acct) NORMAL;\n"
          "MACRO W() f.N = 7; Insert(f); VAR x = 1 / 0; END;\n"
          "MACRO G() ProcessTrn(0, \"W\", f); ONERROR (e) PrintLn(\"caught \", e.Code); END;\n"
          "G();\nMACRO C() f.N = 8; Insert(f); END;\nPrintLn(ProcessTrn(0, \"C\", f));\n",
          &out),
      0)
      << out;
  EXPECT_EQ(out, "caught 48\r\nTrue\r\n");
  EXPECT_EQ(sql("acct.dbt", "select count(*) from rec"), "4\n");
  // An object's method by reference runs as the procedure.
  EXPECT_EQ(run("IMPORT sysdba;\nFILE f (acct) NORMAL;\nCLASS P\n  VAR z = 5;\n"
                "  MACRO M() f.N = z; Insert(f); END;\n"
                "  MACRO Bad() f.N = 6; Insert(f); VAR x = 1 / 0; END;\nEND;\nVAR o = P();\n"
                "PrintLn(ProcessTrn(0, R2M(o, \"M\"), f));\n"
                "MACRO G() ProcessTrn(0, R2M(o, \"Bad\"), f); ONERROR (e) PrintLn(\"caught \", "
                "e.Code); END;\nG();\n",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "True\r\ncaught 48\r\n");
  EXPECT_EQ(sql("acct.dbt", "select count(*) from rec"), "5\n");
}

}  // namespace

namespace {

// ViewFile asks the host (message 35) to show a table of a dictionary or
// a text file; other targets ask nothing.
class KtlViewFile : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    useRecordManager();
    BuiltinTest::SetUp();
    ktlSysDbModule(st);
    writeDictionary(dir, "bank", "struct acct\nfield N 1 4\nsegment N INTEGER\n");
    dirs = dir.path();
    dict = "bank";
    st->hostSettings[0] = dict.data();
    st->hostSettings[1] = dirs.data();
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgViewFile) {
        const auto* r = static_cast<const HostViewFileReq*>(data);
        shown.push_back(std::string(r->dictionary) + "|" + r->fileName + "|" +
                        std::to_string(r->edit) + "|" + std::to_string(r->kind));
      }
      return inner ? inner(code, data) : 0;
    };
  }
  void TearDown() override {
    altDbListClear();
    st->hostSettings[0] = st->hostSettings[1] = nullptr;
    BuiltinTest::TearDown();
  }
  kttest::TempDir dir;
  std::string dirs, dict;
  std::vector<std::string> shown;
};

TEST_F(KtlViewFile, TablesAndTextFiles) {
  EXPECT_EQ(run("IMPORT sysdba;\nFILE f (acct);\nFILE g (acct, other);\nViewFile(f, TRUE);\n"
                "ViewFile(g);\nViewFile(\"notes.txt\", TRUE);\nViewFile(5);\n"
                "VAR h = TRecHandler(\"acct\");\nViewFile(h, TRUE);\n"),
            "");
  const std::vector<std::string> expected = {dirs + "|acct.dbt|1|0", "other|acct.dbt|0|0",
                                             "|notes.txt|0|1", "bank|acct.dbt|1|0"};
  EXPECT_EQ(shown, expected);
}

}  // namespace

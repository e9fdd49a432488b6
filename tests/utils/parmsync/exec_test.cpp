// The database layer on SQLite files: connecting, the client character set,
// what a query's rows hold, and the error entries of failed statements.
#include <algorithm>
#include <cstring>

#include "parmdb.h"
#include "parmfixture.h"
#include "protocol.h"

// The SQLite driver keeps the settings it read through odbcinst from a data
// source entry past disconnect; the leak checker of the sanitizer build must
// not count them.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by name, hence the C linkage and default visibility. Each
  // line of the returned text is one suppression, matched against the modules and functions in a
  // leak's stack.
  return "leak:libsqlite3odbc.so\n";
}

using kttest::ScopedEnv;
using parmtest::ansi;
using parmtest::Connection;
using parmtest::protocolOf;

namespace {

class ParmExec : public ::testing::Test {
 protected:
  // The tables are made before a test opens its own connection. T has one row with a text, an
  // integer, a real and a blob; E starts empty and serves the tests of empty results and NULLs.
  void SetUp() override {
    conn_ = kttest::sqliteConnString(dir_);
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(conn_,
                                  "CREATE TABLE T(S varchar(30), N int, R real, B blob);"
                                  "INSERT INTO T VALUES('abc', 42, 2.5, x'0102');"
                                  "CREATE TABLE E(S varchar(30))",
                                  &out),
              0)
        << out;
  }
  kttest::TempDir dir_;
  std::string conn_;
};

TEST_F(ParmExec, AQueryFetchesTypedValuesWithTextsOfTheirOwnLength) {
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  std::string text =
      protocolOf([&] { EXPECT_EQ(ExecSql("SELECT S, N, R, B FROM T", &rows, true), 1); });
  EXPECT_EQ(text, "");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 4u);
  const CDBRecord& row = rows[0];
  EXPECT_EQ(row[0].type, 5);
  // The length counts the closing zero: "abc" gives 3 + 1 = 4, although the column is declared
  // with 30 characters.
  EXPECT_EQ(row[0].length, 4);
  EXPECT_STREQ(row[0].data.get(), "abc");
  EXPECT_EQ(row[1].type, 3);
  EXPECT_EQ(row[1].length, 4);
  // CellInt and CellText count columns from 1 while the record counts from 0, so column 2 here is
  // row[1].
  EXPECT_EQ(CellInt(row, 2), 42);
  EXPECT_EQ(row[2].type, 4);
  EXPECT_EQ(row[2].length, 8);
  EXPECT_EQ(CellText(row, 3), "2.5");
  EXPECT_EQ(row[3].type, 23);
  // The blob's length has just a lower bound, so a driver that reports more than the two stored
  // bytes passes as well.
  ASSERT_GE(row[3].length, 2);
  EXPECT_EQ(std::memcmp(row[3].data.get(), "\x01\x02", 2), 0);
}

TEST_F(ParmExec, AQueryWithoutRowsEmptiesTheResultSet) {
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  ASSERT_EQ(ExecSql("SELECT S FROM T", &rows, false), 1);
  ASSERT_EQ(rows.size(), 1u);
  // The set still holds the row of the first query, so this shows that a result without rows
  // clears it and still counts as success.
  EXPECT_EQ(ExecSql("SELECT S FROM E", &rows, false), 1);
  EXPECT_TRUE(rows.empty());
}

TEST_F(ParmExec, AStatementWithoutColumnsIntoAResultSetFailsWithoutAnEntry) {
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  std::string text = protocolOf([&] {
    EXPECT_EQ(ExecSql("INSERT INTO E VALUES('x')", &rows, true), 0);
    // No row of E matches, and the result is still 1: it says that the statement ran, not how many
    // rows it changed. Passing null for the rows is what lets a statement without columns succeed.
    EXPECT_EQ(ExecSql("UPDATE E SET S = 'y' WHERE S = 'none'", nullptr, true), 1);
    EXPECT_EQ(ExecSql("DELETE FROM E", nullptr, true), 1);
  });
  EXPECT_EQ(text, "");
}

TEST_F(ParmExec, AFailedStatementWritesItsEntryWithTheHeadingOnlyWhenReported) {
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  const std::string plain =
      protocolOf([] { EXPECT_EQ(ExecSql("DROP TABLE NOPE", nullptr, false), 0); });
  const std::string reported =
      protocolOf([] { EXPECT_EQ(ExecSql("DROP TABLE NOPE", nullptr, true), 0); });
  ASSERT_TRUE(plain.starts_with("DROP TABLE NOPE\n    ")) << plain;
  // The literal is an entry with an empty driver text, 15 + 1 + 4 + 1 = 21 bytes, so a longer
  // entry proves that the driver's text is there.
  EXPECT_GT(plain.size(), std::strlen("DROP TABLE NOPE\n    \n"));
  // One newline ends the statement and one ends the driver's text, which therefore takes a single
  // line.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 2) << plain;
  EXPECT_TRUE(plain.ends_with("\n"));
  EXPECT_EQ(reported, ansi("Ошибка при выполнении SQL-запроса:\n") + plain);
}

TEST_F(ParmExec, ANullValueEndsTheFetchWithAnEntry) {
  std::string out;
  ASSERT_EQ(kttest::sqliteShell(conn_, "INSERT INTO E VALUES(NULL)", &out), 0) << out;
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  std::string text = protocolOf([&] { EXPECT_EQ(ExecSql("SELECT S FROM E", &rows, true), 0); });
  // The query itself is valid and the failure comes from its value, yet the entry has the same
  // form as that of a rejected statement: heading, statement, indented text.
  EXPECT_TRUE(text.starts_with(ansi("Ошибка при выполнении SQL-запроса:\nSELECT S FROM E\n    ")))
      << text;
}

TEST_F(ParmExec, ABadConnectStringGivesTheDriverManagersText) {
  const struct {
    const char* connect;
    const char* text;
  } cases[] = {
      {"NoSuchDataSource", "Data source name not found"},
      {"Driver=No Such Driver;Database=x", "Can't open lib"},
  };
  for (const auto& c : cases) {
    Connection db(c.connect, "someone", "Pass}word-9");
    EXPECT_FALSE(db.ok()) << c.connect;
    EXPECT_NE(db.message().find(c.text), std::string::npos) << db.message();
    EXPECT_LE(db.message().size(), 999u);
    // The search is for the part before the brace, so a password cut off at its brace would be
    // found too.
    EXPECT_EQ(db.message().find("Pass"), std::string::npos) << db.message();
  }
}

// The connect string names no database; a user or password that smuggled
// one in would open the test database, where T exists.
TEST_F(ParmExec, AUserOrPasswordCannotAddKeywordsToTheConnectString) {
  const std::string smuggled = "x;Database=" + dir_.file("test.db");
  // The cases try a plain keyword in the user and in the password, a password already in braces,
  // and one whose brace would close a quoted value early.
  for (const auto& [user, password] : {std::pair<std::string, std::string>{smuggled, "p"},
                                       {"u", smuggled},
                                       {"u", "{" + smuggled + "}"},
                                       {" u ", "p}" + smuggled}}) {
    Connection db("Driver=SQLite3", user, password);
    // The connection has to open: after a refused one the query would fail as well and prove
    // nothing about the keywords. The first password is the letter p, so that entry must not
    // contain this letter at all.
    ASSERT_TRUE(db.ok()) << db.message();
    CDBResultSet rows;
    EXPECT_EQ(
        protocolOf([&] { EXPECT_EQ(ExecSql("SELECT N FROM T", &rows, false), 0); }).find(password),
        std::string::npos);
  }
}

TEST_F(ParmExec, ADataSourceNameIsLookedUpAsADsn) {
  kttest::writeFile(dir_.file("odbc.ini"),
                    "[ParmProbe]\nDriver=SQLite3\nDatabase=" + dir_.file("test.db") + "\n");
  // The driver manager finds its data sources through ODBCINI, so the variable has to be set
  // before the connection is made.
  ScopedEnv ini("ODBCINI", dir_.file("odbc.ini").c_str());
  Connection db("ParmProbe");
  ASSERT_TRUE(db.ok()) << db.message();
  kttest::pinLoaded("sqlite3odbc");
  kttest::pinLoaded("libodbcinst");
  CDBResultSet rows;
  EXPECT_EQ(ExecSql("SELECT N FROM T", &rows, false), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(CellInt(rows[0], 1), 42);
}

TEST_F(ParmExec, TheClientCharacterSetComesFromNlsLang) {
  // What follows the dot decides, in capitals or small letters. A name without a dot, an empty
  // name and a name followed by a further part all give 0.
  const struct {
    const char* nlsLang;  // null: unset
    int oem;
  } cases[] = {
      {nullptr, 0},
      {"AMERICAN_CIS.RU8PC866", 1},
      {"russian_cis.ru8pc866", 1},
      {"RUSSIAN_CIS.CL8MSWIN1251", 0},
      {"X.RU8PC866.AL32UTF8", 0},
      {"RU8PC866", 0},
      {"AMERICAN_CIS.", 0},
  };
  for (const auto& c : cases) {
    // The variable is set first because the constructor of Connection already calls IsOemCharset.
    ScopedEnv nls("NLS_LANG", c.nlsLang);
    Connection db(conn_);
    ASSERT_TRUE(db.ok()) << db.message();
    EXPECT_EQ(IsOemCharset(), c.oem) << (c.nlsLang ? c.nlsLang : "(unset)");
  }
}

TEST_F(ParmExec, ACharacterSetNameTooLongForItsBufferIsReported) {
  const std::string nls = "AMERICAN_CIS." + std::string(120, 'X');
  ScopedEnv env("NLS_LANG", nls.c_str());
  Connection db(conn_);
  ASSERT_TRUE(db.ok()) << db.message();
  // The constructor's own call came before this protocol was opened, so the function is called
  // again to catch its text.
  std::string text = protocolOf([] { EXPECT_EQ(IsOemCharset(), 0); });
  EXPECT_EQ(text, "    character set name too long\n");
}

TEST_F(ParmExec, StatusesWithoutADiagnosticHaveFixedTexts) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {-2, "OCI_INVALID_HANDLE"}, {-3123, "OCI_STILL_EXECUTE"}, {-24200, "OCI_CONTINUE"},
      {99, "OCI_NEED_DATA"},      {100, "OCI_NODATA"},
  };
  for (const auto& c : cases) {
    std::string into;
    // With a string to fill, the text goes there and the protocol gets just heading and statement.
    EXPECT_EQ(protocolOf([&] { EXPECT_EQ(ReportSqlError(&into, "S", c.status, true), 1); }),
              ansi("Ошибка при выполнении SQL-запроса:\nS\n"));
    EXPECT_EQ(into, c.text);
    // Without a string the text goes into the protocol, indented by four blanks; a null statement
    // leaves out its line.
    EXPECT_EQ(protocolOf([&] { ReportSqlError(nullptr, nullptr, c.status, false); }),
              std::string("    ") + c.text + "\n");
  }
  // Status 0 is no error: the result is 0 and nothing is written, even when a report is asked for.
  EXPECT_EQ(protocolOf([] { EXPECT_EQ(ReportSqlError(nullptr, "S", 0, true), 0); }), "");
  // A status outside the table still counts as an error, but its entry holds the statement alone.
  EXPECT_EQ(protocolOf([] { EXPECT_EQ(ReportSqlError(nullptr, "S", 7, false), 1); }), "S\n");
}

}  // namespace

// The database layer through the Oracle test shim on the test PostgreSQL:
// error entries and warnings as the driver reports them, numbers, NULLs and
// the OEM client character set.  The shim's statement log and the server's
// own log are the records of what was sent.
#include <cstdlib>
#include <regex>

#include "odbcplain.h"
#include "orafixture.h"
#include "parmdb.h"
#include "parmfixture.h"
#include "reports.h"
#include "settings.h"

using kttest::ScopedEnv;
using parmtest::ansi;
using parmtest::Connection;
using parmtest::protocolOf;

namespace {

class ParmOracle : public ::testing::Test {
 protected:
  // Without a server this returns early and db_ stays null, which the delete in TearDownTestSuite
  // accepts. The tables are shared by the whole suite and are made over the plain connection, not
  // through the shim.
  static void SetUpTestSuite() {
    if (kttest::pgServerConnString().empty()) return;
    db_ = new oratest::OraDatabase("parmsync", false);
    kttest::OdbcPlain plain(db_->plainConnString());
    plain.exec("CREATE TABLE NUMS(N numeric(10), S varchar(30), F double precision)");
    plain.exec("INSERT INTO NUMS VALUES(7, 'seven', 0.5)");
    plain.exec("CREATE TABLE NULLS(S varchar(30))");
    plain.exec("INSERT INTO NULLS VALUES(NULL)");
    plain.exec("CREATE TABLE INSERT_PARM_LOG(T_NAME varchar(60), T_CNT numeric(10))");
    plain.exec("INSERT INTO INSERT_PARM_LOG VALUES('Банк.Параметр', 3)");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // Options and counters are global and the shim's log outlives a test, so all three are reset
  // here. Tests that compare the whole log depend on this.
  void SetUp() override {
    KT_REQUIRE_PG();
    oratest::clearShimLog();
    Options() = {};
    Counters() = {};
  }
  static oratest::OraDatabase* db_;
};

oratest::OraDatabase* ParmOracle::db_ = nullptr;

TEST_F(ParmOracle, ADropOfAMissingTableWritesItsEntryWithTheHeadingOnlyWhenReported) {
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  // The size is taken before the statements run, so that just the part of the server's log written
  // after it is counted.
  const std::streamoff logStart = oratest::serverLogSize();
  const std::string plain =
      protocolOf([] { EXPECT_EQ(ExecSql("DROP TABLE NOPE", nullptr, false), 0); });
  const std::string reported =
      protocolOf([] { EXPECT_EQ(ExecSql("DROP TABLE NOPE", nullptr, true), 0); });
  // PostgreSQL folds unquoted names to small letters, so NOPE comes back as "nope". The pattern
  // allows further lines because the server's text may have more than one.
  EXPECT_TRUE(std::regex_match(plain, std::regex("DROP TABLE NOPE\n    [^\n]*\"nope\"[\\s\\S]*\n")))
      << plain;
  EXPECT_EQ(reported, ansi("Ошибка при выполнении SQL-запроса:\n") + plain);
  // Two calls leave two lines, so a failed statement is sent once and not tried again.
  EXPECT_EQ(oratest::shimLog(), "DROP TABLE NOPE\nDROP TABLE NOPE\n");
  if (std::getenv("KT_TEST_PG_LOG")) {
    EXPECT_EQ(oratest::countOf(oratest::serverLogSince(logStart), "STATEMENT:  DROP TABLE NOPE"),
              2u);
  }
}

TEST_F(ParmOracle, AWarningWritesStatementAndTextAndGoesOn) {
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  // The marker sits in an SQL comment: the server ignores it, and the shim adds the ORA-01403
  // warning to a statement that succeeds.
  const char* statement = "SELECT 1 /*shim-native:1403*/";
  std::string text = protocolOf([&] { EXPECT_EQ(ExecSql(statement, &rows, true), 1); });
  // Unlike an error entry, a warning has no heading even when a report is asked for, and its text
  // is not indented. Three newlines follow the text.
  EXPECT_EQ(text, std::string(statement) + "\n[orashim]ORA-01403: no data found\n\n\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(CellInt(rows[0], 1), 1);
}

TEST_F(ParmOracle, AWarningTextIsCutAt999Characters) {
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  const char* statement = "SELECT 1 /*shim-native:20000:1500*/";
  std::string text = protocolOf([&] { EXPECT_EQ(ExecSql(statement, nullptr, false), 1); });
  const size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_TRUE(text.substr(first + 1).starts_with("[orashim]ORA-20000")) << text;
  // The statement has 35 characters, so first is 35 and the entry has 35 + 1 + 999 + 3 = 1038:
  // statement, newline, cut text and the three closing newlines.
  EXPECT_EQ(text.size(), first + 1 + 999 + 3) << text;
}

TEST_F(ParmOracle, ANumberArrivesAsAnIntegerAndATextAsItsOwnLength) {
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  ASSERT_EQ(ExecSql("SELECT N, S, F FROM NUMS", &rows, true), 1);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0].type, 3);
  // The numeric(10) column arrives as a four-byte integer, not as text.
  EXPECT_EQ(rows[0][0].length, 4);
  EXPECT_EQ(CellInt(rows[0], 1), 7);
  EXPECT_EQ(rows[0][1].type, 5);
  // Five letters and the closing zero make 6, whatever the declared width.
  EXPECT_EQ(rows[0][1].length, 6);
  EXPECT_EQ(CellText(rows[0], 2), "seven");
  EXPECT_EQ(rows[0][2].type, 4);
  EXPECT_EQ(CellText(rows[0], 3), "0.5");
}

TEST_F(ParmOracle, ANullValueFailsTheFetch) {
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  CDBResultSet rows;
  std::string text =
      protocolOf([&] { EXPECT_EQ(ExecSql("SELECT S FROM NULLS", &rows, false), 0); });
  EXPECT_TRUE(text.starts_with("SELECT S FROM NULLS\n    ")) << text;
}

TEST_F(ParmOracle, OemRowsAndErrorsArriveInTheAnsiCodePage) {
  // Both variables must be set before the connection: NLS_LANG makes its constructor turn the OEM
  // flag on, and PGCLIENTENCODING makes the server's texts really arrive in CP866.
  ScopedEnv nls("NLS_LANG", "AMERICAN_CIS.RU8PC866");
  ScopedEnv client("PGCLIENTENCODING", "WIN866");
  Connection db(db_->shimConnString());
  ASSERT_TRUE(db.ok()) << db.message();
  ASSERT_TRUE(OemFlag());
  Options().valueDetails = Options().add = true;
  // The name in the table's row travels in CP866, so finding it in CP1251 shows that fetched rows
  // are converted.
  EXPECT_EQ(protocolOf([] { ReportParmList("INSERT_PARM_LOG"); }),
            ansi("\nДобавлены следующие параметры:\n\n"
                 " Наименование параметра    |  Количество значений |\n"
                 " Банк.Параметр             |                    3 |\n"
                 "\n"));
  const std::string drop = kttest::iconvFromUtf8("CP866", "DROP TABLE НЕТ");
  const std::string text = protocolOf([&] { ExecSql(drop.c_str(), nullptr, false); });
  // One entry mixes two code pages: the statement is repeated with the bytes it was given, in
  // CP866, while the driver's text after it is converted to CP1251.
  EXPECT_TRUE(text.starts_with(drop + "\n    ")) << text;
  EXPECT_NE(text.find(ansi("\"НЕТ\"")), std::string::npos) << text;
}

TEST_F(ParmOracle, TheUserGoesToTheDriverAndThePasswordNowhereElse) {
  // The shim's connect string may name a user of its own; with that removed, the user can come
  // just from the argument.
  static const std::regex uid(";?UID=[^;]*", std::regex::icase);
  const std::string connect = std::regex_replace(db_->shimConnString(), uid, "");
  {
    // The block ends this connection before the next one opens, since ConnectDb and DisconnectDb
    // work on one connection shared by the process.
    Connection db(connect, "postgres", "Secret}1");
    ASSERT_TRUE(db.ok()) << db.message();
    CDBResultSet rows;
    ASSERT_EQ(ExecSql("SELECT current_user", &rows, false), 1);
    // The server itself says who is logged on, which proves that the user reached it.
    EXPECT_EQ(CellText(rows.at(0), 1), "postgres");
  }
  Connection db(connect, "nobody", "Secret}1");
  EXPECT_FALSE(db.ok());
  // The refusal names the user, so the text is about this logon; the password's part before the
  // brace must not appear in it.
  EXPECT_NE(db.message().find("\"nobody\""), std::string::npos) << db.message();
  EXPECT_EQ(db.message().find("Secret"), std::string::npos) << db.message();
}

}  // namespace

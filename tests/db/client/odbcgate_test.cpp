// CKtdEnvironment and CKtdConnection over the real odbcgate, through the
// unixODBC driver manager, with SQLite and PostgreSQL.  Statements run on
// the connection's own native handle, so transactions are seen from inside
// the connection and checked from a second, independent one.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "kttest.h"
#include "odbcplain.h"

// The SQLite driver keeps the settings it read through odbcinst from a data
// source entry past disconnect; the leak checker of the sanitizer build must
// not count them.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libsqlite3odbc.so\n";
}

namespace {

// Runs one statement on the connection's native ODBC handle.
bool execNative(CKtdConnection& con, const std::string& sql) {
  SQLHDBC hdbc = reinterpret_cast<SQLHDBC>(con.getOdbcHandle(nullptr));
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &stmt))) return false;
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return SQL_SUCCEEDED(rc);
}

// The whole error list, one description a line.
std::string errorList(const CKtdEnvironment& env) {
  std::string text;
  for (int32_t i = 0; i < env.getErrorCount(); ++i)
    text += std::string(env.getErrorWithoutDelete(i).getDescr()) + "\n";
  return text;
}

class OdbcgateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.SetOdbcInterface(nullptr);
    env_.open();
  }
  // Opens con on a full driver string.
  void connect(CKtdConnection& con, const std::string& driverString) {
    con.setEnvironment(&env_);
    con.setCustomConString(driverString.c_str());
    con.open();
  }
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  kttest::TempDir dir_;
};

TEST_F(OdbcgateTest, SqliteByDriverString) {
  std::string cs = kttest::sqliteConnString(dir_);
  CKtdConnection con;
  connect(con, cs);
  EXPECT_EQ(con.getDbmsName(), "SQLite");
  intptr_t henv = 0;
  EXPECT_NE(con.getOdbcHandle(&henv), 0);
  EXPECT_NE(henv, 0);
  EXPECT_FALSE(con.TestTable("ACCT"));
  ASSERT_TRUE(execNative(con, "CREATE TABLE ACCT (ID INTEGER)"));
  EXPECT_TRUE(con.TestTable("ACCT"));

  con.beginTrans();
  EXPECT_TRUE(con.isInTrans());
  ASSERT_TRUE(execNative(con, "INSERT INTO ACCT VALUES (1)"));
  con.rollbackTrans();
  con.beginTrans();
  ASSERT_TRUE(execNative(con, "INSERT INTO ACCT VALUES (2)"));
  con.commitTrans();
  EXPECT_FALSE(con.isInTrans());
  con.close();
  EXPECT_EQ(kttest::OdbcPlain(cs).scalar("SELECT group_concat(ID) FROM ACCT"), "2");
}

// The data source comes from an odbc.ini of the test's own.  The driver and
// odbcinst stay loaded, so that the leak checker can name them.
TEST_F(OdbcgateTest, SqliteByDataSourceName) {
  std::string ini = dir_.file("odbc.ini");
  kttest::writeFile(ini, "[ktdclient]\nDriver = SQLite3\nDatabase = " + dir_.file("dsn.db") + "\n");
  ::setenv("ODBCINI", ini.c_str(), 1);
  CKtdConnection con(env_, "ktdclient", nullptr, nullptr, 0);
  con.open();
  kttest::pinLoaded("sqlite3odbc");
  kttest::pinLoaded("libodbcinst");
  EXPECT_EQ(con.getDbmsName(), "SQLite");
  ::unsetenv("ODBCINI");
}

TEST_F(OdbcgateTest, UnknownDriverLibraryIsReported) {
  CKtdConnection con(env_, nullptr, nullptr, nullptr, 0);
  con.setCustomConString(("Driver=" + dir_.file("libnosuch.so") + ";Database=x").c_str());
  auto error = ktdErrorOf([&] { con.open(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "SQL Errors occured. ");
  EXPECT_TRUE(error->IsSQL());
  EXPECT_EQ(error->GetSource(), XKtdError::srcConnection);
  EXPECT_NE(errorList(env_).find("Can't open lib"), std::string::npos) << errorList(env_);
  EXPECT_FALSE(con.IsOpened());
}

// Objects attached to handles made elsewhere use them but leave them alone.
TEST_F(OdbcgateTest, AttachedObjectsDoNotFreeForeignHandles) {
  std::string cs = kttest::sqliteConnString(dir_);
  CKtdConnection con;
  connect(con, cs);
  {
    CKtdEnvironment attachedEnv(env_.GetHandle(), env_.getErrSink());
    EXPECT_TRUE(attachedEnv.IsOpened());
    EXPECT_EQ(attachedEnv.getErrSink(), env_.getErrSink());
    CKtdConnection attached(attachedEnv, con.GetHandle());
    EXPECT_EQ(attached.getDbmsName(), "SQLite");
  }
  EXPECT_EQ(con.getDbmsName(), "SQLite");
}

TEST_F(OdbcgateTest, PostgresTransactionsAndTables) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("dbclient_con");
  kttest::OdbcPlain(db.connString()).exec("CREATE TABLE acct (id INTEGER)");
  CKtdConnection con;
  connect(con, db.connString());
  EXPECT_EQ(con.getDbmsName(), "PostgreSQL");
  EXPECT_TRUE(con.TestTable("acct"));
  EXPECT_FALSE(con.TestTable("absent"));
  con.beginTrans();
  ASSERT_TRUE(execNative(con, "INSERT INTO acct VALUES (1)"));
  kttest::OdbcPlain other(db.connString());
  EXPECT_EQ(other.scalar("SELECT count(*) FROM acct"), "0");
  con.commitTrans();
  EXPECT_EQ(other.scalar("SELECT count(*) FROM acct"), "1");
}

// A commit that the server refuses ends the transaction on both sides: the
// next write is committed at once, not lost at disconnect.
TEST_F(OdbcgateTest, PostgresFailedCommitReturnsToAutocommit) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("dbclient_commit");
  kttest::OdbcPlain other(db.connString());
  other.exec("CREATE TABLE acct (id INTEGER PRIMARY KEY DEFERRABLE INITIALLY DEFERRED)");
  CKtdConnection con;
  connect(con, db.connString());
  con.beginTrans();
  ASSERT_TRUE(execNative(con, "INSERT INTO acct VALUES (1)"));
  ASSERT_TRUE(execNative(con, "INSERT INTO acct VALUES (1)"));
  EXPECT_THROW(con.commitTrans(), XKtdError);
  EXPECT_FALSE(con.isInTrans());
  EXPECT_NE(errorList(env_).find("duplicate key"), std::string::npos) << errorList(env_);
  ASSERT_TRUE(execNative(con, "INSERT INTO acct VALUES (7)"));
  EXPECT_EQ(other.scalar("SELECT string_agg(id::text, ',') FROM acct"), "7");
}

// A statement that would run for half a minute is cancelled from a second
// thread: its execute fails with the server's "canceled" state.  The cancel
// is repeated until the execute returns, since it may come before the
// statement has started.
TEST_F(OdbcgateTest, PostgresCancelFromAnotherThread) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("dbclient_cancel");
  CKtdConnection con;
  connect(con, db.connString());
  auto* cmds = static_cast<const tagIKTCmd*>(env_.GetDriverInterface("IKTCmd"));
  char sql[] = "select pg_sleep(30)";
  tagKTDPROPERTY create[] = {{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, sql}};
  KTDHCM__* cmd = nullptr;
  env_.check(cmds->KTDCmd_Create(con.GetHandle(), &cmd, 1, create), XKtdError::srcCommand);
  int32_t direct = KTDEXEC_DIRECT;
  tagKTDPROPERTY exec[] = {{KTDPROP_EXEC_MODE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &direct}};
  std::atomic<bool> done{false};
  int32_t rc = 0;
  std::thread runner([&] {
    rc = cmds->KTDCmd_Execute(cmd, 1, exec, 0);
    done = true;
  });
  while (!done) {
    con.cancelCurrentQuery();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  runner.join();
  EXPECT_KTD_ERROR(env_.check(rc, XKtdError::srcCommand), "SQL Errors occured. ", srcCommand);
  bool cancelled = false;
  for (int32_t i = 0; i < env_.getErrorCount(); ++i)
    cancelled |= std::string(env_.getErrorWithoutDelete(i).getSQLState()) == "57014";
  EXPECT_TRUE(cancelled) << errorList(env_);
  cmds->KTDCmd_Free(cmd);
}

}  // namespace

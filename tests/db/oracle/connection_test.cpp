// The Oracle connection paths of odbcgate through the client's
// CKtdConnection, the real driver manager and the shim over PostgreSQL:
// what the session is told, which driver versions are refused, and how a
// table is looked up.  The shim's log and the server's own statement log
// are the records of what was sent.
#include <cstdlib>
#include <sstream>

#include "ktdclient.h"
#include "odbcplain.h"
#include "orafixture.h"

using namespace oratest;

namespace {

constexpr const char* kNoServerLog =
    "KT_TEST_PG_LOG does not name the server's log (scripts/pg-server sets it)";

// How many lines of the server log came from the backend process pid and
// hold "[pid] " followed by rest.  Other tests' connections write to the
// same log meanwhile.
size_t serverLinesOf(const std::string& log, const std::string& pid, const std::string& rest) {
  const std::string needle = "[" + pid + "] " + rest;
  size_t n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

// How many statements beginning with text the backend pid received.  A
// statement that parses is logged as "LOG:  statement: text"; one the
// server cannot parse (the Oracle session settings) only as the
// "STATEMENT:  text" line of its error.
size_t serverStatementsOf(const std::string& log, const std::string& pid, const std::string& text) {
  return serverLinesOf(log, pid, "LOG:  statement: " + text) +
         serverLinesOf(log, pid, "STATEMENT:  " + text);
}

// The server's process number for the connection.
std::string backendPid(CKtdConnection& con) {
  CKtdCommand cmd(con, "SELECT pg_backend_pid()");
  CKtdRecordset rs(cmd);
  EXPECT_TRUE(rs.moveNext());
  return std::to_string(rs.getFld(0).AsKTDLONG());
}

class OracleConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    db_ = std::make_unique<OraDatabase>("oracon", true);
    env_.SetOdbcInterface(nullptr);
    env_.open();
    clearShimLog();
  }
  void connect(CKtdConnection& con, const std::string& connString) {
    con.setEnvironment(&env_);
    con.setCustomConString(connString.c_str());
    con.open();
  }
  std::unique_ptr<OraDatabase> db_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
};

TEST_F(OracleConnection, SessionIsSetOnceAndSeenByTheServer) {
  const std::streamoff before = serverLogSize();
  CKtdConnection con;
  connect(con, db_->shimConnString());
  std::string log = shimLog();
  EXPECT_EQ(countOf(log, kSessionText), 1u) << log;
  EXPECT_EQ(countOf(log,
                    "select * from V$NLS_PARAMETERS where parameter = 'NLS_CHARACTERSET' "
                    "and VALUE = 'AL32UTF8'"),
            1u)
      << log;
  EXPECT_EQ(con.getDbmsName(), "Oracle");
  if (!std::getenv("KT_TEST_PG_LOG")) GTEST_SKIP() << kNoServerLog;
  const std::string pid = backendPid(con);
  const std::string server = serverLogSince(before);
  EXPECT_EQ(serverStatementsOf(server, pid, kSessionText), 1u) << "backend " << pid;
  EXPECT_EQ(serverStatementsOf(server, pid, "select * from V$NLS_PARAMETERS"), 1u)
      << "backend " << pid;
}

TEST_F(OracleConnection, PlainDriverGetsNoOracleSession) {
  ScopedEnv plain("KT_ORASHIM_DRIVER_NAME", "psqlodbca.so");
  const std::streamoff before = serverLogSize();
  CKtdConnection con;
  connect(con, db_->shimConnString());
  EXPECT_EQ(countOf(shimLog(), "ALTER SESSION"), 0u);
  EXPECT_EQ(countOf(shimLog(), "V$NLS_PARAMETERS"), 0u);
  if (!std::getenv("KT_TEST_PG_LOG")) GTEST_SKIP() << kNoServerLog;
  const std::string pid = backendPid(con);
  EXPECT_EQ(serverStatementsOf(serverLogSince(before), pid, "SELECT pg_backend_pid()"), 1u)
      << "backend " << pid;
  EXPECT_EQ(serverStatementsOf(serverLogSince(before), pid, "ALTER SESSION"), 0u)
      << "backend " << pid;
}

TEST_F(OracleConnection, DriverVersionBelowTheLeastIsRefused) {
  struct Case {
    const char* version;
    bool accepted;
  };
  const Case cases[] = {
      {"9.2.6", true},  {"09.02.0006", true}, {"10.02.0001", true},  {"9.3", true},
      {"11", true},     {"9.2.5", false},     {"09.02.0005", false}, {"8.1.7", false},
      {"9.1.9", false}, {"9.2", false},       {"", false},           {"beta", false},
  };
  for (const Case& c : cases) {
    ScopedEnv version("KT_ORASHIM_DRIVER_VER", c.version);
    clearShimLog();
    CKtdConnection con;
    if (c.accepted) {
      EXPECT_NO_THROW(connect(con, db_->shimConnString())) << c.version;
      continue;
    }
    try {
      connect(con, db_->shimConnString());
      ADD_FAILURE() << c.version << " was accepted";
    } catch (const XKtdError&) {
      ASSERT_GT(env_.getErrorCount(), 0) << c.version;
      const CKtdError& record = env_.getErrorWithoutDelete(env_.getErrorCount() - 1);
      EXPECT_STREQ(record.getDescr(), "ODBC driver version is not supported") << c.version;
      EXPECT_EQ(record.getCode(), -4) << c.version;
    }
    EXPECT_EQ(countOf(shimLog(), "ALTER SESSION"), 0u) << c.version;
  }
}

// The name is compared as given: Oracle keeps unquoted names in capitals,
// so the caller passes them so, and a lower-case name finds nothing.
TEST_F(OracleConnection, TestTableBindsTheName) {
  kttest::OdbcPlain(db_->plainConnString()).exec("CREATE TABLE acct (id INTEGER)");
  const std::streamoff before = serverLogSize();
  CKtdConnection con;
  connect(con, db_->shimConnString());
  const std::string pid = backendPid(con);
  clearShimLog();
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"ACCT", true}, {"acct", false}, {"AC_T", false}, {"NOPE", false}, {"X' OR '1'='1", false}};
  for (const Case& c : cases) EXPECT_EQ(con.TestTable(c.name), c.found) << c.name;
  std::string log = shimLog();
  EXPECT_EQ(countOf(log, "select table_name from user_tables where table_name = ?"),
            std::size(cases))
      << log;
  for (const Case& c : cases) EXPECT_EQ(log.find(c.name), std::string::npos) << c.name;

  // The server received each name as the value of the statement's one
  // parameter.
  if (!std::getenv("KT_TEST_PG_LOG")) GTEST_SKIP() << kNoServerLog;
  const std::string server = serverLogSince(before);
  for (const Case& c : cases) {
    std::string literal;  // as the server quotes it
    for (const char* p = c.name; *p; ++p) literal += *p == '\'' ? "''" : std::string(1, *p);
    EXPECT_EQ(serverLinesOf(server, pid, "DETAIL:  parameters: $1 = '" + literal + "'"), 1u)
        << c.name << " backend " << pid;
  }
}

}  // namespace

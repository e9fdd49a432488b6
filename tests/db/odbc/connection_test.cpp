// Connecting through the driver manager, the connection's properties,
// attributes and table test, on SQLite and PostgreSQL.
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "gatefixture.h"
#include "odbcplain.h"

using namespace gatetest;

namespace {

TEST(Connect, UnknownDriverReportsTheDriverManagersDiagnostic) {
  Env env;
  // Neither null nor a real handle, so that even a null written on failure would be noticed.
  KTDHCN__* con = reinterpret_cast<KTDHCN__*>(0x1);
  EXPECT_EQ(env.connect("Driver=/nonexistent/libnodriver.so;Database=x", &con), 4);
  EXPECT_EQ(con, reinterpret_cast<KTDHCN__*>(0x1)) << "the out handle must stay unwritten";
  // At least one record from the driver manager and the module's own after it.
  ASSERT_GE(env.sink.errors.size(), 2u);
  const tagKTDErrorInfo& diag = env.sink.errors.front();
  std::string text = diag.message;
  // Found at position 0, so the text must begin with these words.
  EXPECT_EQ(text.rfind("ODBC error. SQLState: ", 0), 0u) << text;
  EXPECT_NE(text.find("Can't open lib"), std::string::npos) << text;
  EXPECT_NE(text.find("  Message: "), std::string::npos) << text;
  EXPECT_NE(text.find("  Native Error: "), std::string::npos) << text;
  EXPECT_EQ(diag.code, 4);
  // Puts the three status digits into one number, so 1, 1, 1 reads as 111; the module's own record
  // is checked the same way below.
  EXPECT_EQ(diag.status1 * 100 + diag.status2 * 10 + diag.status3, 111);
  EXPECT_EQ(std::string(diag.sqlState).size(), 5u);
  // The module's own record comes after the driver's.
  EXPECT_STREQ(env.sink.errors.back().message, "General fault.");
  EXPECT_EQ(env.sink.errors.back().status1 * 100 + env.sink.errors.back().status2 * 10 +
                env.sink.errors.back().status3,
            212);
}

// Property records of the connection: each bad one is reported and the
// connect goes on with the rest.
TEST(Connect, ReadsEachPropertyAndConnectsAnyway) {
  // Shared by all the cases, which open the same database file one after the other.
  kttest::TempDir dir;
  std::string cs = kttest::sqliteConnString(dir);
  int32_t v = 5;
  // A null in reported means that the property must pass without any message.
  struct Case {
    const char* what;
    tagKTDPROPERTY prop;
    const char* reported;
  } cases[] = {
      {"login timeout default",
       {KTDPROP_LOGIN_TIMEOUT, KTDMODE_DEFAULT, 0, {}, KTDLONG, nullptr},
       nullptr},
      {"login timeout in the value word",
       {KTDPROP_LOGIN_TIMEOUT, KTDMODE_REQUIRED, 0, {}, KTDLONG, reinterpret_cast<void*>(3)},
       nullptr},
      {"login timeout as text", textProp(KTDPROP_LOGIN_TIMEOUT, "3"), "Invalid parameters."},
      {"id 5", longProp(5, &v), "Invalid parameters."},
      {"user given beside the string", textProp(KTDPROP_USER, "nobody"), nullptr},
      {"password as long", longProp(KTDPROP_PASSWORD, &v), "Invalid parameters."},
      {"null data source", textProp(KTDPROP_DSN, nullptr), "Invalid parameters."},
      {"defaulted data source", textProp(KTDPROP_DSN, nullptr, KTDMODE_DEFAULT), nullptr},
  };
  for (auto& c : cases) {
    // A new environment for each case keeps its messages apart from those of the others.
    Env env;
    // The property under test stands before the connection string, so the string is reached only
    // if reading goes on past a bad one.
    tagKTDPROPERTY props[] = {c.prop, textProp(KTDPROP_CONNECT_STRING, cs.c_str())};
    KTDHCN__* con = nullptr;
    EXPECT_EQ(module().con->KTDCon_Create(env.handle, &con, 2, props), KTD_RC_SUCCESS) << c.what;
    EXPECT_NE(con, nullptr);
    // The mark is set in the caller's own record, and only on the property at fault.
    EXPECT_EQ(props[0].failed, c.reported ? 1 : 0) << c.what;
    EXPECT_EQ(props[1].failed, 0) << c.what;
    if (c.reported) {
      // Compares the whole list: the message must come once and alone.
      EXPECT_EQ(env.sink.messages(), std::vector<std::string>{c.reported}) << c.what;
    } else {
      EXPECT_TRUE(env.sink.errors.empty())
          << c.what << ::testing::PrintToString(env.sink.messages());
    }
  }
}

// Connection texts arrive in the suite's OEM page and reach the driver in
// the ANSI page: the database file gets the ANSI bytes of its name.
TEST(Connect, ConnectionTextsGoFromOemToAnsi) {
  kttest::TempDir dir;
  const std::string oemName = "\xE1\xE7\xA5\xE2.db";   // "счет.db" in CP866
  const std::string ansiName = "\xF1\xF7\xE5\xF2.db";  // the same in CP1251
  Env env;
  KTDHCN__* con = nullptr;
  ASSERT_EQ(env.connect("Driver=SQLite3;Database=" + dir.file(oemName), &con), KTD_RC_SUCCESS)
      << ::testing::PrintToString(env.sink.messages());
  // SQLite creates the file under the name it is given, so the directory shows which bytes reached
  // the driver.
  EXPECT_TRUE(std::filesystem::exists(dir.file(ansiName)));
  EXPECT_FALSE(std::filesystem::exists(dir.file(oemName)));
}

// Without a connection string the data source, user and password go to
// SQLConnect; the data source comes from a user settings file.  (The SQLite
// driver leaks inside SQLConnect, so the server's driver serves here.)
std::string keyOf(const std::string& cs, const std::string& key) {
  // Takes the text after "key=" up to the next semicolon, in any letter case, or an empty string
  // if there is none: "Port=5432;Database=x" gives "5432" for "port". The key goes into the
  // expression as it is, so it must not hold characters special to a regex.
  std::smatch m;
  return std::regex_search(cs, m, std::regex(key + "=([^;]*)", std::regex::icase)) ? m[1].str()
                                                                                   : "";
}

TEST(Connect, DataSourceNameThroughSQLConnect) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatedsn");
  kttest::TempDir dir;
  // Host and port are taken from the test database's own connection string, so the data source
  // leads to the same server.
  kttest::writeFile(
      dir.file("odbc.ini"),
      "[ktgate_dsn]\nDriver=PostgreSQL ANSI\nServername=" + keyOf(db.connString(), "Servername") +
          "\nPort=" + keyOf(db.connString(), "Port") + "\nDatabase=" + db.name() + "\n");
  const char* before = std::getenv("ODBCINI");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards that pointer is
  // only compared with null.
  std::string saved = before ? before : "";
  // Must be set before connecting, since the driver manager looks the data source up through it.
  setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
  {
    Env env;
    tagKTDPROPERTY props[] = {textProp(KTDPROP_DSN, "ktgate_dsn"),
                              textProp(KTDPROP_USER, "postgres")};
    KTDHCN__* con = nullptr;
    EXPECT_EQ(module().con->KTDCon_Create(env.handle, &con, 2, props), KTD_RC_SUCCESS)
        << ::testing::PrintToString(env.sink.messages());
    char name[1024] = {};
    EXPECT_EQ(module().con->KTDCon_GetAttribute(con, KTDPROP_DBMS_NAME, KTDLPSTR, name),
              KTD_RC_SUCCESS);
    EXPECT_STREQ(name, "PostgreSQL");
    // The same environment, but a name the settings file does not have: the driver manager's
    // message must reach the sink.
    tagKTDPROPERTY missing = textProp(KTDPROP_DSN, "ktgate_no_such_dsn");
    KTDHCN__* none = nullptr;
    EXPECT_EQ(module().con->KTDCon_Create(env.handle, &none, 1, &missing), 4);
    EXPECT_TRUE(env.sink.has("Data source name not found"))
        << ::testing::PrintToString(env.sink.messages());
  }
  // The variable belongs to the whole process, so later tests must find it as it was, and unset
  // rather than empty if it was not there.
  if (before)
    setenv("ODBCINI", saved.c_str(), 1);
  else
    unsetenv("ODBCINI");
}

// What a connection answers, per database.
class ConnectionOn : public OnDatabase {};

TEST_P(ConnectionOn, AnswersItsAttributes) {
  Conn c(cs_);
  char name[1024] = {};
  EXPECT_EQ(module().con->KTDCon_GetAttribute(c.handle, KTDPROP_DBMS_NAME, KTDLPSTR, name),
            KTD_RC_SUCCESS);
  // The test parameter is the very name the database gives itself.
  EXPECT_STREQ(name, GetParam());

  // Wide enough for a pointer, as these attributes hand out whole handles although they are asked
  // for as KTDLONG.
  intptr_t hdbc = 0, hstmt = 0, henv = 0;
  for (auto [id, out] : {std::pair{KTDPROP_ODBC_HDBC, &hdbc}, std::pair{KTDPROP_ODBC_HSTMT, &hstmt},
                         std::pair{KTDPROP_ODBC_HENV, &henv}})
    EXPECT_EQ(module().con->KTDCon_GetAttribute(c.handle, id, KTDLONG, out), KTD_RC_SUCCESS);
  // The handles are live ODBC handles of the right kinds.
  SQLULEN autocommit = 0;
  // Each handle is passed to the ODBC call for its own kind, which refuses a handle of another
  // kind.
  EXPECT_EQ(SQLGetConnectAttr(reinterpret_cast<SQLHDBC>(hdbc), SQL_ATTR_AUTOCOMMIT, &autocommit, 0,
                              nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
  SQLINTEGER version = 0;
  EXPECT_EQ(
      SQLGetEnvAttr(reinterpret_cast<SQLHENV>(henv), SQL_ATTR_ODBC_VERSION, &version, 0, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(version, SQL_OV_ODBC3);
  SQLULEN cursor = 0;
  EXPECT_EQ(
      SQLGetStmtAttr(reinterpret_cast<SQLHSTMT>(hstmt), SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr),
      SQL_SUCCESS)
      << "attribute 28 is a statement handle";

  // An unknown attribute is answered with success and no value, so the variable must keep what it
  // held.
  intptr_t untouched = 12345;
  EXPECT_EQ(module().con->KTDCon_GetAttribute(c.handle, 99, KTDLONG, &untouched), KTD_RC_SUCCESS);
  EXPECT_EQ(untouched, 12345);
  // Setting an unknown one succeeds as well, even with a null value, and reports nothing.
  EXPECT_EQ(module().con->KTDCon_SetAttribute(c.handle, 99, KTDLONG, nullptr), KTD_RC_SUCCESS);
  EXPECT_TRUE(c.env.sink.errors.empty());
}

TEST(ConnectionAttribute, RefusedDistributedTransactionIsAGeneralFault) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatedtc");
  Conn c(db.connString());
  int32_t on = 1;
  EXPECT_EQ(module().con->KTDCon_SetAttribute(c.handle, KTDPROP_ENLIST_DTC, KTDLONG, &on), 4);
  // Stops here if nothing was reported, as back() must not be called on an empty list.
  ASSERT_FALSE(c.env.sink.errors.empty());
  EXPECT_STREQ(c.env.sink.errors.back().message, "General fault.");
}

TEST_P(ConnectionOn, TestsTablesByTheirExactName) {
  Conn c(cs_);
  c.exec("CREATE TABLE acct_main (id INTEGER)");
  // Read as a pattern, "acct_main" would match this table too, since "_" stands for any character.
  c.exec("CREATE TABLE acctxmain (id INTEGER)");
  // "acct%" would find both tables if it were taken as a pattern, and an empty name must not mean
  // every table. Both have to answer 0.
  struct Case {
    const char* name;
    int32_t found;
  } cases[] = {{"acct_main", 1}, {"acctxmain", 1},     {"acctymain", 0},
               {"acct%", 0},     {"no_such_table", 0}, {"", 0}};
  for (const auto& t : cases) {
    // Starts at -1, so that a 0 for a missing table must have been written by the call.
    int32_t found = -1;
    EXPECT_EQ(module().con->KTDCon_TestTable(c.handle, t.name, &found), KTD_RC_SUCCESS) << t.name;
    EXPECT_EQ(found, t.found) << t.name;
  }
}

TEST_P(ConnectionOn, CancelWithNothingExecutingSucceeds) {
  Conn c(cs_);
  // A cancel may come when the statement has already ended, so finding nothing to stop is no
  // error.
  EXPECT_EQ(module().con->KTDCon_Cancel(c.handle), KTD_RC_SUCCESS);
  EXPECT_TRUE(c.env.sink.errors.empty());
}

GATE_ON_BOTH_DATABASES(ConnectionOn);

}  // namespace

// Commands and recordsets end to end: dbclient -> odbcgate -> unixODBC on
// SQLite and PostgreSQL, rows read through rowcache.  What the library wrote
// is checked through a plain ODBC connection of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends.h"
#include "ktdclient.h"
#include "ktderrorexpect.h"

namespace {

class QueryTest : public BackendTest {
 protected:
  void SetUp() override {
    openDatabase("dbcmd");
    if (IsSkipped()) return;
    plain_->exec("create table fmt_names (t_id integer, t_name varchar(20))");
    // The suite's programs declare their code page to PostgreSQL this way;
    // the plain connection above keeps the server's UTF-8, as a judge.
    encoding_ = std::make_unique<kttest::ScopedEnv>("PGCLIENTENCODING", "WIN866");
    env_.open();
    con_.setEnvironment(&env_);
    con_.setCustomConString(connString_.c_str());
    con_.open();
  }

  // Inserts (id, name) rows through one command with two bound parameters.
  void insert(std::initializer_list<std::pair<int32_t, const char*>> rows) {
    CKtdCommand cmd(con_, "insert into fmt_names (t_id, t_name) values (?, ?)");
    CKtdParameter* id = cmd.addParam("id", KTDLONG, nullptr, nullptr, 0);
    CKtdParameter* name = cmd.addParam("name", KTDLPSTR, nullptr, nullptr, 21);
    for (const auto& [i, n] : rows) {
      id->setVal(i);
      name->setVal(n);
      cmd.execute();
      EXPECT_EQ(cmd.getRecsAffected(), 1);
    }
  }

  std::unique_ptr<kttest::ScopedEnv> encoding_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

TEST_P(QueryTest, BoundInsertsReachTheDatabase) {
  insert({{12, "acct"}, {3, "bank"}});
  const std::string sql = "select t_id, t_name from fmt_names order by t_id";
  EXPECT_EQ(plain_->query(sql),
            (std::vector<std::vector<std::string>>{{"3", "bank"}, {"12", "acct"}}));
  // The database's own shell, which shares no code with ODBC, reads the same.
  std::string shell;
  const int rc = GetParam() == Backend::sqlite ? kttest::sqliteShell(connString_, sql, &shell)
                                               : psqlQuery(connString_, sql, &shell);
  ASSERT_EQ(rc, 0) << shell;
  EXPECT_EQ(shell, "3|bank\n12|acct\n");
}

TEST_P(QueryTest, RecordsetReadsEveryRowThroughTheGetters) {
  insert({{12, "acct"}, {3, "bank"}, {40, ""}});
  CKtdCommand cmd(con_, "select t_id, t_name from fmt_names order by t_id");
  CKtdRecordset rs(cmd);
  std::string seen;
  while (rs.moveNext())
    seen += std::to_string(rs.getFld(0).AsKTDLONG()) + " " + rs.getFld(1).AsKTDLPSTR() + ";";
  EXPECT_EQ(seen, "3 bank;12 acct;40 ;");
  ASSERT_EQ(rs.getFldCount(), 2);
  EXPECT_EQ(rs.getFldIndex("T_NAME"), 1);
  EXPECT_KTD_ERROR(rs.getFld(2), "Invalid field index. ", srcRecordset);
  EXPECT_KTD_ERROR(rs.getFld(-1), "Invalid field index. ", srcRecordset);
  EXPECT_KTD_ERROR(rs.getFld("absent"), "Invalid field name. ", srcRecordset);
}

// The recordset names its statement's table, and its all-records tail
// counts the table's rows.
TEST_P(QueryTest, RecordsetNamesItsTableAndItsAllRecordsTail) {
  insert({{12, "acct"}, {3, "bank"}});
  CKtdCommand cmd(con_, "select t_id, t_name from fmt_names where t_id > 5 order by t_id");
  CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_STATIC, 10, -1);
  ASSERT_TRUE(rs.moveNext());
  char table[1024];
  EXPECT_STREQ(rs.getTableName(table), "fmt_names");
  char tail[10240];
  EXPECT_STREQ(rs.getAllRecordsSql(tail), " FROM fmt_names t");
  EXPECT_EQ(plain_->scalar(std::string("SELECT count(*)") + tail), "2");

  CKtdCommand joined(con_, "select a.t_id from fmt_names a, fmt_names b where a.t_id = b.t_id");
  CKtdRecordset none(joined, KTDLOCATION_CLIENT, KTDCURSOR_STATIC, 10, -1);
  ASSERT_TRUE(none.moveNext());
  EXPECT_STREQ(none.getTableName(table), "");
  env_.clearErrors();
  EXPECT_KTD_ERROR(none.getAllRecordsSql(tail), "SQL Errors occured. ", srcRecordsetModule);
}

// A client-cache cursor keeps the rows it fetched: it moves both ways, and
// a move past the end starts again at the first row.
TEST_P(QueryTest, ClientCacheMovesBothWays) {
  insert({{1, "a"}, {2, "b"}, {3, "c"}});
  CKtdCommand cmd(con_, "select t_id from fmt_names order by t_id");
  CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
  std::string seen;
  auto id = [&] { seen += std::to_string(rs.getFld(0).AsKTDLONG()); };
  while (rs.moveNext()) id();
  EXPECT_TRUE(rs.getEOF());
  EXPECT_EQ(rs.getRecCount(), 3u);
  ASSERT_TRUE(rs.moveNext());
  id();
  ASSERT_TRUE(rs.moveLast());
  id();
  ASSERT_TRUE(rs.movePrev());
  id();
  ASSERT_TRUE(rs.moveFirst());
  id();
  EXPECT_EQ(seen, "1231321");
}

// A forward-only server cursor refuses every move but the next one.
TEST_P(QueryTest, ForwardOnlyServerCursorMovesOnlyForward) {
  insert({{1, "a"}, {2, "b"}});
  CKtdCommand cmd(con_, "select t_id from fmt_names order by t_id");
  CKtdRecordset rs(cmd, KTDLOCATION_SERVER, KTDCURSOR_FORWARD_ONLY);
  ASSERT_TRUE(rs.moveNext());
  EXPECT_KTD_ERROR(rs.moveFirst(), "Can't move forward-only cursor", srcRecordset);
  EXPECT_KTD_ERROR(rs.movePrev(), "Can't move forward-only cursor", srcRecordset);
  ASSERT_TRUE(rs.moveNext());
  EXPECT_EQ(rs.getFld(0).AsKTDLONG(), 2);
  EXPECT_FALSE(rs.moveNext());
}

TEST_P(QueryTest, MaxOfIdsAboveNineReadsAsTheNumber) {
  insert({{12, "acct"}, {9, "bank"}});
  CKtdCommand cmd(con_, "select max(t_id) from fmt_names");
  CKtdRecordset rs(cmd);
  ASSERT_TRUE(rs.moveNext());
  EXPECT_EQ(rs.getFld(0).AsKTDLONG(), 12);
}

TEST_P(QueryTest, EmptyResultStillHasItsFields) {
  CKtdCommand cmd(con_, "select t_id, t_name from fmt_names where t_id < 0");
  CKtdRecordset rs(cmd);
  EXPECT_FALSE(rs.moveNext());
  EXPECT_EQ(rs.getFldCount(), 2);
  EXPECT_TRUE(rs.getFld(0).isNull());
}

// Table commands over fmt_names; two comparisons on one column (a range)
// bind a value each.
TEST_P(QueryTest, TableCommandWithWhereAndOrder) {
  insert({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
  auto names = [&](const CKtdNameAccessor& where, const CKtdNameAccessor& order) {
    CKtdNameAccessor w = where, o = order;
    CKtdCommand cmd(con_, "fmt_names");
    cmd.setCmdType(KTDCMD_TABLE);
    cmd.setWhereAccessor(&w);
    cmd.setOrderAccessor(&o);
    CKtdRecordset rs(cmd);
    std::string seen;
    while (rs.moveNext()) seen += rs.getFld("T_NAME").AsKTDLPSTR();
    return seen;
  };
  int32_t low = 2, high = 3;
  CKtdNameAccessor atLeast, range, descending, ascending;
  atLeast.add("t_id", &low, KTDLONG, 4 | 1, 4);
  range.add("t_id", &low, KTDLONG, 4 | 1, 4);
  range.add("t_id", &high, KTDLONG, 2 | 1, 4);
  descending.add("t_id", nullptr, KTDLONG, 4, 0);
  ascending.add("t_id", nullptr, KTDLONG, 2, 0);
  EXPECT_EQ(names(atLeast, descending), "dcb");
  EXPECT_EQ(names(range, ascending), "bc");
}

TEST_P(QueryTest, CyrillicTextRoundTripsInCp866) {
  const std::string text = kttest::iconvFromUtf8("CP866", "Счёт в рублях");
  insert({{1, text.c_str()}});
  // SQLite keeps the client's bytes; PostgreSQL holds the text itself.
  EXPECT_EQ(plain_->scalar("select t_name from fmt_names"),
            GetParam() == Backend::sqlite ? text : "Счёт в рублях");
  CKtdCommand cmd(con_, "select t_name from fmt_names");
  CKtdRecordset rs(cmd);
  ASSERT_TRUE(rs.moveNext());
  EXPECT_EQ(std::string(rs.getFld(0).AsKTDLPSTR()), text);
}

// One row of every value type the suite reads, and a row of NULLs, each
// read through the getter of its own type.
TEST_P(QueryTest, EveryValueTypeArrivesThroughItsGetter) {
  plain_->exec(
      "create table vals (i integer, s smallint, b bigint, f double precision,"
      " d numeric(12,4), n numeric(16,6), dt date, tm time, ts timestamp, t varchar(20),"
      " c char(1))");
  plain_->exec(
      "insert into vals values (7, -3, 9000000000, 2.5, 1234.5678, 1234567.125,"
      " '2026-12-16', '13:45:30', '2026-12-16 13:45:30', 'acct', 'Y')");
  plain_->exec(
      "insert into vals values (null, null, null, null, null, null, null, null, null, null,"
      " null)");
  CKtdCommand cmd(con_, "select i, s, b, f, d, n, dt, tm, ts, t, c from vals order by i");
  CKtdRecordset rs(cmd);
  ASSERT_TRUE(rs.moveNext());
  ASSERT_EQ(rs.getFldCount(), 11);
  // Both databases sort NULL to one end of the order: find the valued row.
  if (rs.getFld("i").isNull()) {
    ASSERT_TRUE(rs.moveNext());
  }
  EXPECT_EQ(rs.getFld("i").AsKTDLONG(), 7);
  EXPECT_EQ(rs.getFld("s").AsKTDSHORT(), -3);
  EXPECT_EQ(rs.getFld("b").AsKTDBIGINT(), 9000000000LL);
  EXPECT_EQ(rs.getFld("f").AsKTDDOUBLE(), 2.5);
  EXPECT_EQ(rs.getFld("d").AsKTDDECIMAL().value, 12345678);
  EXPECT_EQ(rs.getFld("n").AsKTDDOUBLE(), 1234567.125);
  const bdate date = rs.getFld("dt").AsKTDDATE();
  EXPECT_EQ(date.day * 1000000 + date.month * 10000 + date.year, 16122026);
  const btime time = rs.getFld("tm").AsKTDTIME();
  EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second, 134530);
  const btimestamp stamp = rs.getFld("ts").AsKTDTIMESTAMP();
  EXPECT_EQ(stamp.date.day * 1000000 + stamp.date.month * 10000 + stamp.date.year, 16122026);
  EXPECT_EQ(stamp.time.hour * 10000 + stamp.time.minute * 100 + stamp.time.second, 134530);
  EXPECT_STREQ(rs.getFld("t").AsKTDLPSTR(), "acct");
  EXPECT_EQ(rs.getFld("c").AsKTDCHAR(), 'Y');

  rs.refresh();
  ASSERT_TRUE(rs.moveNext());
  if (!rs.getFld("i").isNull()) {
    ASSERT_TRUE(rs.moveNext());
  }
  for (int32_t i = 0; i < rs.getFldCount(); ++i) EXPECT_TRUE(rs.getFld(i).isNull()) << i;
  EXPECT_EQ(rs.getFld("i").AsKTDLONG(), 0);
  EXPECT_STREQ(rs.getFld("t").AsKTDLPSTR(), "");
}

// The module's catalogue describes over the statement text that names the
// table: primary-key columns by their position in the table, and the
// column count.
TEST_P(QueryTest, CatalogueDescribesOfATable) {
  plain_->exec(
      "create table pkt (a integer, b integer not null, c varchar(5), d integer,"
      " e integer not null, primary key (b, e))");
  CKtdCommand cmd(con_, "pkt");
  cmd.makeopen();
  const tagIKTCmd* t = cmd.GetIntf();
  std::string name = "pkt";
  tagKTDPROPERTY props[2] = {
      {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, name.data()},
      {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDBINARY, nullptr},
  };
  ASSERT_EQ(t->KTDCmd_Execute(cmd.GetHandle(), 2, props, cmd.getBindingId()), KTD_RC_SUCCESS);
  tagKTDDESCRIBEITEM items[4] = {};
  int32_t count = 4;
  ASSERT_EQ(t->KTDCmd_Describe(cmd.GetHandle(), 4, &count, items), KTD_RC_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(items[0].ordinal + items[1].ordinal, 7);
  EXPECT_EQ(std::string(items[0].name) + items[1].name, items[0].ordinal == 2 ? "be" : "eb");
  count = 0;
  ASSERT_EQ(t->KTDCmd_Describe(cmd.GetHandle(), 11, &count, nullptr), KTD_RC_SUCCESS);
  EXPECT_EQ(count, 5);
}

// One prepared command runs parameter arrays of changing sizes, the
// buffers always holding three rows: each execution inserts exactly as
// many rows as its array size says, also after going back to one.
TEST_P(QueryTest, ParameterArraySizeFollowsEveryChange) {
  CKtdCommand cmd(con_, "insert into fmt_names (t_id, t_name) values (?, 'x')",
                  KTDCURSOR_FORWARD_ONLY, 0, true, 0);
  int32_t ids[3] = {}, lengths[3] = {};
  cmd.addParam("id", KTDLONG, ids, lengths, 4);
  const struct {
    uint32_t size;
    int32_t first;  // the rows' ids count up from here
  } runs[] = {{3, 10}, {1, 20}, {2, 30}, {1, 40}, {1, 50}, {3, 60}};
  std::vector<std::vector<std::string>> expected;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    for (int32_t r = 0; r < 3; ++r) ids[r] = run.first + r;
    for (uint32_t r = 0; r < run.size; ++r) expected.push_back({std::to_string(run.first + r)});
    cmd.setParamArraySize(run.size);
    cmd.execute();
    EXPECT_EQ(plain_->query("select t_id from fmt_names order by t_id"), expected);
  }
}

KT_INSTANTIATE_BACKENDS(QueryTest);

// PostgreSQL functions called as procedures, over a database of their own
// that holds the functions the tests call.
class PostgresProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    pg_ = std::make_unique<kttest::PgDatabase>("dbcmdproc");
    kttest::OdbcPlain plain(pg_->connString());
    plain.exec("create function add_one(x integer) returns integer as 'select x + 1' language sql");
    plain.exec(
        "create function add_two(x integer, y integer) returns integer as 'select x + y' "
        "language sql");
    plain.exec(
        "create function greet(who varchar) returns varchar as 'select ''hi '' || who' "
        "language sql");
    plain.exec("create table calls (x integer)");
    plain.exec(
        "create function log_call(x integer) returns void as 'insert into calls values (x)' "
        "language sql");
    con_.setEnvironment(&env_);
    con_.setCustomConString(pg_->connString().c_str());
  }

  // A procedure command over the named function.
  std::unique_ptr<CKtdCommand> procedure(const char* name) {
    auto cmd = std::make_unique<CKtdCommand>(con_, name);
    cmd->setCmdType(KTDCMD_STORED_PROC);
    return cmd;
  }

  std::unique_ptr<kttest::PgDatabase> pg_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

TEST_F(PostgresProcedureTest, FunctionCalledThroughTheProcedureText) {
  auto cmd = procedure("add_one");
  CKtdParameter* result = cmd->addParam("r", KTDLONG, nullptr, nullptr, 0, KTDPARAM_RETURN_VALUE);
  CKtdParameter* x = cmd->addParam("x", KTDLONG, nullptr, nullptr, 0);
  x->setVal(int32_t(41));
  cmd->execute();
  EXPECT_EQ(result->AsKTDLONG(), 42);
}

// Without a return-value parameter the text is the plain call escape, which
// psqlODBC runs as well.
TEST_F(PostgresProcedureTest, FunctionCalledWithoutReturnValue) {
  auto cmd = procedure("log_call");
  cmd->addParam("x", KTDLONG, nullptr, nullptr, 0)->setVal(int32_t(5));
  cmd->execute();
  std::string out;
  ASSERT_EQ(psqlQuery(pg_->connString(), "select x from calls", &out), 0) << out;
  EXPECT_EQ(out, "5\n");
}

TEST_F(PostgresProcedureTest, RefreshedParametersCallTheFunction) {
  auto cmd = procedure("add_two");
  cmd->refreshParams();
  ASSERT_EQ(cmd->getParamCount(), 3);
  cmd->getParam(1).setVal(int32_t(40));
  cmd->getParam(2).setVal(int32_t(2));
  cmd->execute();
  EXPECT_EQ(cmd->getParam(0).AsKTDLONG(), 42);
}

TEST_F(PostgresProcedureTest, RefreshedTextParametersCallTheFunction) {
  auto cmd = procedure("greet");
  cmd->refreshParams();
  ASSERT_EQ(cmd->getParamCount(), 2);
  EXPECT_EQ(cmd->getParam(0).getType(), KTDLPSTR);
  cmd->getParam(1).setVal("acct");
  cmd->execute();
  EXPECT_STREQ(cmd->getParam(0).AsKTDLPSTR(), "hi acct");
}

}  // namespace

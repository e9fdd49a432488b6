// The recordset module's own statements on an Oracle connection, through
// the shim: the texts it writes are the Oracle ones, as the shim's log
// shows, and PostgreSQL behind the shim runs them.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "gatefixture.h"
#include "odbcplain.h"
#include "orafixture.h"
#include "os/osmodule.h"

using namespace gatetest;
using namespace oratest;

namespace {

const tagIKTRecordSet& recordsets() {
  static void* lib = osModuleLoad((kttest::binDir() + "/librowcache.so").c_str());
  auto entry =
      reinterpret_cast<KTDGetModuleInterface_t>(osModuleSymbol(lib, "KTDGetModuleInterface"));
  return *static_cast<const tagIKTRecordSet*>(entry("IKTRecordSet", "rowcache")->table);
}

tagKTDPROPERTY pointer(int32_t id, void* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDBINARY, value};
}

class OracleRecordsetSql : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    db_ = std::make_unique<OraDatabase>("orarsql", true);
    kttest::OdbcPlain plain(db_->plainConnString());
    plain.exec("CREATE TABLE accts (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    plain.exec("INSERT INTO accts VALUES (1, 'O''Brien'), (2, 'Petrov')");
    conn_ = std::make_unique<Conn>(db_->shimConnString());
    cmd_ = std::make_unique<Cmd>(*conn_);
    ASSERT_EQ(cmd_->exec("select id, name from accts order by id"), 3);
  }
  void TearDown() override {
    if (h_ != nullptr) recordsets().rs.KTDRSet_Close(h_);
  }
  void open(std::vector<tagKTDPROPERTY> extra) {
    std::vector<tagKTDPROPERTY> props = {
        pointer(KTDRSOPT_CMD_INTERFACE, const_cast<tagIKTCmd*>(module().cmd)),
        pointer(KTDRSOPT_CMD_HANDLE, cmd_->handle), longProp(KTDPROP_CACHE_MODE, &six_)};
    props.insert(props.end(), extra.begin(), extra.end());
    ASSERT_EQ(recordsets().rs.KTDRSet_Create(&h_, int32_t(props.size()), props.data(), &sink_), 3);
  }
  // A table-mode recordset over accts by the keys.
  void openTable(tagKTDRSNAMEBINDING* keys, int32_t pageSize, int32_t maxPages,
                 std::vector<tagKTDPROPERTY> extra = {}) {
    pageSize_ = pageSize;
    maxPages_ = maxPages;
    std::vector<tagKTDPROPERTY> props = {
        pointer(KTDRSOPT_CMD_INTERFACE, const_cast<tagIKTCmd*>(module().cmd)),
        pointer(KTDRSOPT_CON_HANDLE, conn_->handle),
        pointer(KTDRSOPT_CON_INTERFACE, const_cast<tagIKTCon*>(module().con)),
        textProp(KTDRSOPT_TABLE_NAME, table_),
        pointer(KTDRSOPT_PK_COLUMNS, keys),
        longProp(KTDRSOPT_PAGE_SIZE, &pageSize_),
        longProp(KTDRSOPT_MAX_PAGES, &maxPages_)};
    props.insert(props.end(), extra.begin(), extra.end());
    ASSERT_EQ(recordsets().rs.KTDRSet_Create(&h_, int32_t(props.size()), props.data(), &sink_), 3);
  }
  // An accessor of both columns over row_.
  int32_t accessor() {
    tagKTDRSETBINDING b[2] = {{1, KTDLONG, 4, offsetof(Row, id), offsetof(Row, idInd)},
                              {2, KTDLPSTR, 21, offsetof(Row, name), offsetof(Row, nameInd)}};
    int32_t id = 0;
    EXPECT_EQ(recordsets().rs.KTDRSet_AddAccessor(h_, 2, b, &row_, &id), 3);
    return id;
  }
  struct Row {
    int32_t id, idInd;
    char name[21];
    int32_t nameInd;
  } row_{};
  std::unique_ptr<OraDatabase> db_;
  std::unique_ptr<Conn> conn_;
  std::unique_ptr<Cmd> cmd_;
  Sink sink_;
  int32_t six_ = 6, pageSize_ = 0, maxPages_ = 0;
  char table_[6] = "accts";
  KTDHRS__* h_ = nullptr;
};

TEST_F(OracleRecordsetSql, RefreshAndTailAreOracleTexts) {
  tagKTDRSNAMEBINDING keys[2] = {{1, KTDLONG, 4, 0, 0, 1, "id"}, {}};
  int32_t on = 1;
  char where[] = "t.name = ? OR t.name = ?";
  static char quoted[] = "O'Brien", empty[] = "";
  tagKTDBINDING params[2] = {{1, KTDPARAM_INPUT, {}, KTDLPSTR, quoted, nullptr, 0, 8, nullptr, 0},
                             {2, KTDPARAM_INPUT, {}, KTDLPSTR, empty, nullptr, 0, 1, nullptr, 0}};
  open({pointer(KTDRSOPT_PK_COLUMNS, keys), longProp(KTDRSOPT_AUTO_REFRESH, &on),
        textProp(KTDRSOPT_WHERE_COND, where), pointer(KTDRSOPT_ADDITIONAL_PARAMS, &params[0]),
        pointer(KTDRSOPT_ADDITIONAL_PARAMS, &params[1])});
  char tail[10240] = {};
  ASSERT_EQ(recordsets().rs.KTDRSet_GetOption(h_, KTDRSOPT_ALL_RECORDS_SQL, KTDLPSTR, tail), 3);
  // The empty text is chr(1) on Oracle, where '' is NULL.
  EXPECT_STREQ(tail, " FROM accts t WHERE  (t.name = 'O''Brien' OR t.name = chr(1))");

  ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
  clearShimLog();
  ASSERT_EQ(recordsets().KTDRSet_RefreshRecord(h_), 3);
  EXPECT_EQ(countOf(shimLog(), "SELECT * FROM accts WHERE id = ?\n"), 1u) << shimLog();

  Cmd count(*conn_);
  clearShimLog();
  ASSERT_EQ(count.exec(std::string("SELECT count(*)") + tail), 3);
  EXPECT_EQ(countOf(shimLog(), std::string("SELECT count(*)") + tail + "\n"), 1u) << shimLog();
}

// The page statements of table mode: first, next, previous and last
// pages, written as Oracle reads them and run by PostgreSQL behind the shim
// with the keys bound (odbcgate hands Oracle a bound text as to_char(?)).
TEST_F(OracleRecordsetSql, PageStatementsAreOracleTexts) {
  kttest::OdbcPlain plain(db_->plainConnString());
  plain.exec("INSERT INTO accts VALUES (3, 'Sidorov'), (4, 'Ivanov'), (5, 'Petrov')");
  tagKTDRSNAMEBINDING keys[3] = {
      {2, KTDLPSTR, 21, 0, 0, 2, "name"}, {1, KTDLONG, 4, 0, 0, 1, "id"}, {}};
  openTable(keys, 2, 1);
  clearShimLog();
  std::vector<int32_t> ids;
  while (recordsets().rs.KTDRSet_MoveNext(h_) == 3) {
    int32_t id = 0, ind = 0;
    ASSERT_EQ(recordsets().rs.KTDRSet_GetFieldValue(h_, 1, KTDLONG, &id, 4, &ind), 3);
    ids.push_back(id);
  }
  // Names descending, ties by id: Sidorov 3, Petrov 2 and 5, O'Brien 1, Ivanov 4.
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 2, 5, 1, 4}));
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveLast(h_), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_MovePrev(h_), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_MovePrev(h_), 3);
  const std::string log = shimLog();
  EXPECT_EQ(countOf(log, "SELECT /*+FIRST_ROWS */ t.* FROM accts t ORDER BY t.name DESC, t.id\n"),
            1u)
      << log;
  EXPECT_EQ(countOf(log,
                    "SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  (t.name < to_char(?) OR "
                    "t.name = to_char(?) AND (t.id > ?)) ORDER BY t.name DESC, t.id\n"),
            4u)
      << log;
  EXPECT_EQ(countOf(log, "SELECT /*+FIRST_ROWS */ t.* FROM accts t ORDER BY t.name, t.id DESC\n"),
            1u)
      << log;
  EXPECT_EQ(countOf(log,
                    "SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  (t.name > to_char(?) OR "
                    "t.name = to_char(?) AND (t.id < ?)) ORDER BY t.name, t.id DESC\n"),
            1u)
      << log;
}

// With lock type 0 the row lock writes Oracle's FOR UPDATE itself; the
// table lock is Oracle's LOCK TABLE, which PostgreSQL behind the shim
// refuses outside a transaction.
TEST_F(OracleRecordsetSql, LockStatementsAreOracleTexts) {
  tagKTDRSNAMEBINDING keys[2] = {{1, KTDLONG, 4, 0, 0, 1, "id"}, {}};
  int32_t lockType = 0;
  openTable(keys, 10, 1, {longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
  clearShimLog();
  ASSERT_EQ(module().con->KTDCon_BeginTrans(conn_->handle), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_Lock(h_, 1), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveNext(h_), 3) << testing::PrintToString(sink_.messages());
  ASSERT_EQ(module().con->KTDCon_CommitTrans(conn_->handle), 3);
  EXPECT_EQ(recordsets().rs.KTDRSet_Lock(h_, KTDLOCK_TABLE), 512);
  const std::string log = shimLog();
  EXPECT_EQ(countOf(log,
                    "SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  ( t.id = ? ) FOR UPDATE "
                    "NOWAIT\n"),
            1u)
      << log;
  EXPECT_EQ(countOf(log, "LOCK TABLE accts IN EXCLUSIVE MODE\n"), 1u) << log;
}

// Lock type 2: before a page statement runs, the first row of its page is
// read under FOR UPDATE, written as Oracle reads it (the driver adds no
// second FOR UPDATE).  PostgreSQL behind the shim knows no ROWNUM and
// refuses the read: the lock is not had, the move answers 512 and the
// recordset stays where it was.
TEST_F(OracleRecordsetSql, LockingReadOfAPageIsTheOracleText) {
  tagKTDRSNAMEBINDING keys[2] = {{1, KTDLONG, 4, 0, 0, 1, "id"}, {}};
  int32_t lockType = 2;
  openTable(keys, 1, 2, {longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
  ASSERT_EQ(module().con->KTDCon_BeginTrans(conn_->handle), 3);
  clearShimLog();
  ASSERT_EQ(recordsets().rs.KTDRSet_Lock(h_, 1), 3);
  EXPECT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 512);
  EXPECT_EQ(recordsets().rs.KTDRSet_IsEOF(h_), 3);
  ASSERT_EQ(module().con->KTDCon_RollbackTrans(conn_->handle), 3);
  // The request is used up.
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(module().con->KTDCon_BeginTrans(conn_->handle), 3);
  // The window holds rows 1 and 2: the next move shifts it.
  ASSERT_EQ(recordsets().rs.KTDRSet_Lock(h_, 0), 3);
  EXPECT_EQ(recordsets().rs.KTDRSet_MoveNext(h_), 512);
  int32_t id = 0, ind = 0;
  ASSERT_EQ(recordsets().rs.KTDRSet_GetFieldValue(h_, 1, KTDLONG, &id, 4, &ind), 3);
  EXPECT_EQ(id, 2);
  ASSERT_EQ(module().con->KTDCon_RollbackTrans(conn_->handle), 3);
  const std::string log = shimLog();
  EXPECT_EQ(countOf(log,
                    "SELECT * FROM (SELECT /*+FIRST_ROWS */ t.* FROM accts t ORDER BY t.id) "
                    "WHERE ROWNUM < 2 FOR UPDATE\n"),
            1u)
      << log;
  EXPECT_EQ(countOf(log,
                    "SELECT * FROM (SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  (t.id > ?) "
                    "ORDER BY t.id) WHERE ROWNUM < 2 FOR UPDATE\n"),
            1u)
      << log;
}

// KeyFind prepares its statement once and executes it again while its
// inputs stay; a new tools condition makes a new text.
TEST_F(OracleRecordsetSql, KeyFindPreparesItsStatementOnce) {
  kttest::OdbcPlain plain(db_->plainConnString());
  plain.exec("INSERT INTO accts VALUES (3, 'Sidorov'), (4, 'Ivanov'), (5, 'Petrov')");
  tagKTDRSNAMEBINDING keys[2] = {{1, KTDLONG, 4, 0, 0, 1, "id"}, {}};
  openTable(keys, 1, 2);
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
  clearShimLog();
  auto keyFind = [this](int32_t key) {
    EXPECT_EQ(recordsets().rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER, &key), 3)
        << testing::PrintToString(sink_.messages());
    int32_t id = 0, ind = 0;
    EXPECT_EQ(recordsets().rs.KTDRSet_GetFieldValue(h_, 1, KTDLONG, &id, 4, &ind), 3);
    return id;
  };
  // Each key lies beyond the window the search before it left.
  EXPECT_EQ(keyFind(2), 3);
  EXPECT_EQ(keyFind(4), 5);
  EXPECT_EQ(keyFind(1), 2);
  char tools[] = "t.id <> 5";
  recordsets().rs.KTDRSet_SetOption(h_, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, tools);
  EXPECT_EQ(keyFind(1), 2);
  int32_t four = 4;
  EXPECT_EQ(recordsets().rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER, &four), 256);
  const std::string log = shimLog();
  EXPECT_EQ(
      countOf(log, "SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  (t.id > ?) ORDER BY t.id\n"),
      1u)
      << log;
  EXPECT_EQ(countOf(log,
                    "SELECT /*+FIRST_ROWS */ t.* FROM accts t WHERE  (t.id > ?) AND  (t.id <> 5) "
                    "ORDER BY t.id\n"),
            1u)
      << log;
}

// The generated changes of a query recordset as Oracle reads them: the
// WHERE names the whole row as read.  A sequence name that is not a plain
// name is refused before anything runs.
TEST_F(OracleRecordsetSql, ChangesAreOracleTexts) {
  int32_t client = 1, keyColumn = 0;
  char sequence[] = "accts_seq; drop table accts";
  open({longProp(KTDPROP_CURSOR_LOCATION, &client), longProp(KTDPROP_AUTOINC_FIELD, &keyColumn),
        textProp(KTDPROP_SEQUENCE_NAME, sequence)});
  const int32_t id = accessor();
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
  clearShimLog();
  ASSERT_EQ(recordsets().rs.KTDRSet_Edit(h_, id), 3);
  row_ = {1, 4, "Smith", 5};
  ASSERT_EQ(recordsets().rs.KTDRSet_Update(h_, id, nullptr), 3)
      << testing::PrintToString(sink_.messages());
  ASSERT_EQ(recordsets().rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(recordsets().rs.KTDRSet_Delete(h_), 3) << testing::PrintToString(sink_.messages());
  ASSERT_EQ(recordsets().rs.KTDRSet_AddNew(h_, id), 3);
  row_ = {3, 4, "Kuznetsov", 9};
  EXPECT_EQ(recordsets().rs.KTDRSet_Update(h_, id, nullptr), 4);
  const std::string log = shimLog();
  // odbcgate hands Oracle a bound text as to_char(?).
  EXPECT_EQ(countOf(log, "UPDATE accts SET name=to_char(?) WHERE id=? AND name=to_char(?)\n"), 1u)
      << log;
  EXPECT_EQ(countOf(log, "DELETE FROM accts WHERE id=? AND name=to_char(?)\n"), 1u) << log;
  EXPECT_EQ(countOf(log, "INSERT INTO"), 0u) << log;
  kttest::OdbcPlain plain(db_->plainConnString());
  EXPECT_EQ(plain.scalar("select string_agg(name, ',' order by id) from accts"), "Smith");
}

// The key of a row added on Oracle is its sequence's CURRVAL, read on the
// recordset's own connection after the INSERT (PostgreSQL behind the shim
// knows no DUAL and refuses it); without a sequence name nothing is read.
TEST_F(OracleRecordsetSql, IdentityIsTheSequencesCurrval) {
  const struct {
    const char* sequence;
    int32_t result;
    size_t currvals;
  } cases[] = {{"accts_seq", 4, 1}, {"", 3, 0}};
  int32_t id = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.sequence ? c.sequence : "no sequence");
    int32_t client = 1, keyColumn = 0;
    std::string sequence = c.sequence;
    open({longProp(KTDPROP_CURSOR_LOCATION, &client), longProp(KTDPROP_AUTOINC_FIELD, &keyColumn),
          textProp(KTDPROP_SEQUENCE_NAME, sequence.c_str())});
    const int32_t added = accessor();
    ASSERT_EQ(recordsets().rs.KTDRSet_MoveFirst(h_), 3);
    clearShimLog();
    ASSERT_EQ(recordsets().rs.KTDRSet_AddNew(h_, added), 3);
    row_ = {id, 4, "Kuznetsov", 9};
    EXPECT_EQ(recordsets().rs.KTDRSet_Update(h_, added, nullptr), c.result)
        << testing::PrintToString(sink_.messages());
    const std::string log = shimLog();
    EXPECT_EQ(countOf(log, "INSERT INTO accts (id,name) VALUES (?,to_char(?))\n"), 1u) << log;
    EXPECT_EQ(countOf(log, "select accts_seq.CURRVAL FROM DUAL\n"), c.currvals) << log;
    EXPECT_EQ(countOf(log, "CURRVAL"), c.currvals) << log;
    kttest::OdbcPlain plain(db_->plainConnString());
    EXPECT_EQ(plain.scalar("select name from accts where id = " + std::to_string(id)), "Kuznetsov");
    recordsets().rs.KTDRSet_Close(h_);
    h_ = nullptr;
    cmd_ = std::make_unique<Cmd>(*conn_);
    ASSERT_EQ(cmd_->exec("select id, name from accts order by id"), 3);
    ++id;
  }
}

}  // namespace

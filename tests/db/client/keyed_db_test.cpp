// Keyed cursors and table-mode recordsets end to end, through odbcgate and
// rowcache on SQLite and PostgreSQL: every row forward and back in the
// order plain ODBC reads with "... order by k", through the plain function
// table and through CKtdRecordset, the key sets of a table-mode recordset
// switched by SwitchRecordset, and its searches and locks.
#include <cstring>
#include <string>
#include <vector>

#include "backends.h"
#include "ktdclient.h"
#include "ktintf.h"

namespace {

tagKTDRSNAMEBINDING keyColumn(const char* name, uint32_t ordinal, uint32_t type, int32_t length,
                              int32_t offset = 0, int32_t direction = 1) {
  tagKTDRSNAMEBINDING b{};
  b.ordinal = ordinal;
  b.valueType = type;
  b.length = length;
  b.offset = offset;
  b.direction = direction;
  std::strncpy(b.name, name, sizeof b.name - 1);
  return b;
}

class KeyedTest : public BackendTest {
 protected:
  void SetUp() override {
    openDatabase("dbkeyed");
    if (IsSkipped()) return;
    plain_->exec("create table t (k integer primary key, grp integer, name varchar(20))");
    plain_->exec(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 65) "
        "insert into t select x, x % 4, 'n' || x from c");
    env_.open();
    con_.setEnvironment(&env_);
    con_.setCustomConString(connString_.c_str());
    con_.open();
  }
  std::vector<int32_t> reference(const std::string& sql) {
    std::vector<int32_t> keys;
    for (const auto& row : plain_->query(sql)) keys.push_back(std::stoi(row[0]));
    return keys;
  }
  // Every key moveNext gives, then every key movePrev gives from there.
  static std::pair<std::vector<int32_t>, std::vector<int32_t>> both(CKtdRecordset& rs) {
    std::vector<int32_t> forward, back;
    while (rs.moveNext()) forward.push_back(rs.getFld("k").AsKTDLONG());
    while (rs.movePrev()) back.push_back(rs.getFld("k").AsKTDLONG());
    return {forward, back};
  }

  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

// The plain function table's keyed cursor names its table by its text.
TEST_P(KeyedTest, PlainTableKeyedCursorReadsByKey) {
  const tagKTINTF* t = GetKtIntf();
  HKTINTF c = t->ktIntfCreate("t", nullptr, connString_.c_str(), 0, 10, KTDCURSOR_DYNAMIC,
                              KTDLOCATION_CLIENT);
  ASSERT_NE(c, nullptr);
  const char* error = nullptr;
  ASSERT_EQ(t->ktIntfOpen(c), 1) << (t->ktIntfGetLastError(c, &error), error);
  std::vector<int32_t> keys;
  bool moved = false;
  for (int i = 0; i < 65; ++i) {
    ASSERT_EQ(t->ktIntfNext(c, &moved), 0) << (t->ktIntfGetLastError(c, &error), error);
    ASSERT_TRUE(moved);
    int32_t k = 0, length = 0;
    ASSERT_EQ(t->ktIntfGetFieldValue(c, 0, 0, &k, 4, &length, 0), 0);
    keys.push_back(k);
  }
  EXPECT_EQ(keys, reference("select k from t order by k"));
  ASSERT_EQ(t->ktIntfNext(c, &moved), 0);
  EXPECT_FALSE(moved);
  ASSERT_EQ(t->ktIntfPrev(c, &moved), 0);
  EXPECT_TRUE(moved);
  int32_t k = 0, length = 0;
  ASSERT_EQ(t->ktIntfGetFieldValue(c, 0, 0, &k, 4, &length, 0), 0);
  EXPECT_EQ(k, 65);
  t->ktIntfFree(c);
}

TEST_P(KeyedTest, RecordsetKeyedCursorForwardAndBack) {
  CKtdCommand cmd(con_, "t");
  CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC, 4);
  const auto [forward, back] = both(rs);
  EXPECT_EQ(forward, reference("select k from t order by k"));
  EXPECT_EQ(back, reference("select k from t order by k desc"));
}

// A table-mode recordset over its definition: key k, key sets by grp and
// by name descending, switched one after the other.
TEST_P(KeyedTest, TableModeRecordsetSwitchesKeySets) {
  char table[] = "t";
  tagKTDRSNAMEBINDING primary[] = {keyColumn("k", 1, KTDLONG, 4), {}};
  tagKTDRSNAMEBINDING byGroup[] = {keyColumn("grp", 2, KTDLONG, 4), {}};
  tagKTDRSNAMEBINDING byName[] = {keyColumn("name", 3, KTDLPSTR, 21, 0, 2), {}};
  tagKTDRSNAMEBINDING* sets[] = {byGroup, byName, nullptr};
  tagKTDRSNAMEBINDING record[] = {keyColumn("k", 1, KTDLONG, 4),
                                  keyColumn("grp", 2, KTDLONG, 4),
                                  keyColumn("name", 3, KTDLPSTR, 21),
                                  {}};
  CKtdRecordset rs(con_, table, primary, sets, record, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, 3, false, 5, nullptr);
  const auto [forward, back] = both(rs);
  EXPECT_EQ(forward, reference("select k from t order by k"));
  EXPECT_EQ(back, reference("select k from t order by k desc"));

  rs.SwitchRecordset(0, false);
  EXPECT_EQ(both(rs).first, reference("select k from t order by grp, k"));
  rs.SwitchRecordset(1, false);
  EXPECT_EQ(both(rs).first, reference("select k from t order by name desc, k"));
  // A number no key set was registered for.
  EXPECT_THROW(rs.SwitchRecordset(7, false), XKtdError);
  rs.SwitchRecordset(-1, false);
  EXPECT_EQ(both(rs).first, reference("select k from t order by k"));
}

// Whether a statement runs on a connection.
bool runs(CKtdConnection& connection, const char* text) {
  try {
    CKtdCommand command(connection, text);
    return (command.execute() & 3) != 0;
  } catch (const XKtdError&) {
    return false;
  }
}

// PKFind, KeyFind and Find by columns land where plain SQL says; a row
// another connection holds refuses Lock(1) and the move, which stays on
// its row; a lock held keeps the other connection out until commit.
TEST_P(KeyedTest, TableModeRecordsetSearchesAndLocks) {
  const bool pg = GetParam() == Backend::postgres;
  char table[] = "t";
  tagKTDRSNAMEBINDING primary[] = {keyColumn("k", 1, KTDLONG, 4), {}};
  tagKTDRSNAMEBINDING record[] = {keyColumn("k", 1, KTDLONG, 4),
                                  keyColumn("grp", 2, KTDLONG, 4),
                                  keyColumn("name", 3, KTDLPSTR, 21),
                                  {}};
  CKtdRecordset rs(con_, table, primary, nullptr, record, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, 3, false, 5, nullptr);
  ASSERT_TRUE(rs.moveFirst());
  int32_t key = 40;
  ASSERT_TRUE(rs.PKFind(&key, true));
  EXPECT_EQ(rs.getFld("k").AsKTDLONG(), 40);
  key = 50;
  ASSERT_TRUE(rs.KeyFind(&key, KTDFIND_GREATER));
  EXPECT_EQ(rs.getFld("k").AsKTDLONG(), 51);
  key = 1000;
  EXPECT_FALSE(rs.PKFind(&key, true));
  EXPECT_EQ(rs.getFld("k").AsKTDLONG(), 51);

  CKtdConnection other;
  other.setEnvironment(&env_);
  const std::string otherString = pg ? connString_ : connString_ + ";Timeout=1";
  other.setCustomConString(otherString.c_str());
  other.open();
  if (pg) {
    other.beginTrans();
    ASSERT_TRUE(runs(other, "select * from t where k = 52 for update"));
    con_.beginTrans();
    rs.Lock(1);
    EXPECT_FALSE(rs.moveNext());
    EXPECT_EQ(rs.getFld("k").AsKTDLONG(), 51);
    con_.rollbackTrans();
    other.commitTrans();
  }
  con_.beginTrans();
  rs.Lock(0);
  ASSERT_TRUE(rs.moveNext());
  EXPECT_EQ(rs.getFld("k").AsKTDLONG(), 52);
  const char* write =
      pg ? "select * from t where k = 52 for update nowait" : "insert into t values (100, 0, 'x')";
  EXPECT_FALSE(runs(other, write));
  con_.commitTrans();
  EXPECT_TRUE(runs(other, write));
}

KT_INSTANTIATE_BACKENDS(KeyedTest);

}  // namespace

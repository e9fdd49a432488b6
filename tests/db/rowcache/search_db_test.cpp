// Searches of table mode on real databases: PKFind, Find and KeyFind
// answer from the window when it holds the row and by a search statement
// otherwise, checked against plain SQL; a search that finds nothing leaves
// the recordset where it was, and a pending lock is carried out on the row
// found.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "windowfixture.h"

namespace {

using namespace windowtest;

class Searches : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    fill(100);
    openOnK(10, 3);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  }
  int32_t pkFind(int32_t key, bool tryCache) { return rs_->rs.KTDRSet_PKFind(h_, &key, tryCache); }
  int32_t find(int32_t cond, int32_t key) {
    const tagKTDSEARCHREC r{1, KTDLONG, 4, &key, 0};
    return rs_->rs.KTDRSet_Find(h_, 1, &r, 0, cond);
  }
  void begin() { ASSERT_EQ(module().con->KTDCon_BeginTrans(conn_->handle), 3); }
  std::string searchText() { return impl().StatementText(KTDRecordSetImpl::kFirstLast); }
};

TEST_P(Searches, PKFindInTheWindowAndInTheTable) {
  // In the window: no statement, the window stays.
  const std::string before = searchText();
  ASSERT_EQ(pkFind(5, true), 3);
  EXPECT_EQ(intField(1), 5);
  EXPECT_EQ(impl().WindowStart(), 0);
  EXPECT_EQ(impl().WindowEnd(), 29);
  EXPECT_EQ(searchText(), before);
  // Without trying the window the table is asked.
  ASSERT_EQ(pkFind(6, false), 3);
  EXPECT_EQ(intField(1), 6);
  EXPECT_EQ(impl().WindowStart(), impl().WindowEnd());
  EXPECT_EQ(searchText(), "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? ) ORDER BY t.k");
  // Beyond the window; navigation goes on from the found row.
  ASSERT_EQ(pkFind(77, true), 3);
  EXPECT_EQ(intField(1), 77);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 78);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 76);
  // Nothing found: the recordset stays on its row.
  EXPECT_EQ(pkFind(1000, true), 256);
  EXPECT_EQ(intField(1), 76);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 77);
}

TEST_P(Searches, FindByEveryConditionAgainstPlainSql) {
  struct Case {
    int32_t cond;
    const char* op;
    int32_t key;
  };
  // From row 1 with the window at 1..30: a key beyond it goes to the
  // table, a match at or after the current row is taken from the window.
  const Case cases[] = {
      {KTDFIND_EQUAL, "=", 50},      {KTDFIND_EQUAL, "=", 20},          {KTDFIND_GREATER, ">", 50},
      {KTDFIND_GREATER, ">", 10},    {KTDFIND_GREATER_EQUAL, ">=", 90}, {KTDFIND_LESS, "<", 50},
      {KTDFIND_LESS_EQUAL, "<=", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.key);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(find(c.cond, c.key), 3) << testing::PrintToString(sink_.messages());
    EXPECT_EQ(std::to_string(intField(1)),
              plain_->scalar("select min(k) from t where k " + std::string(c.op) + " " +
                             std::to_string(c.key)));
  }
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(find(KTDFIND_EQUAL, 1000), 256);
  EXPECT_EQ(intField(1), 2);
  EXPECT_EQ(find(KTDFIND_GREATER, 100), 256);
  EXPECT_EQ(intField(1), 2);
}

TEST_P(Searches, KeyFindByEveryConditionAgainstPlainSql) {
  struct Case {
    int32_t cond;
    const char* op;
    int32_t key;
    bool fromWindow;
  };
  // From row 1 with the window at 1..30.  A hit on the edge the scan came
  // from, or an edge row that rules the window out, goes to the table.
  const Case cases[] = {
      {KTDFIND_EQUAL, "=", 20, true},   {KTDFIND_EQUAL, "=", 50, false},
      {KTDFIND_EQUAL, "=", 1, false},   {KTDFIND_GREATER, ">", 10, true},
      {KTDFIND_GREATER, ">", 0, false}, {KTDFIND_GREATER_EQUAL, ">=", 95, false},
      {KTDFIND_LESS, "<", 50, false},   {KTDFIND_LESS_EQUAL, "<=", 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.key);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    // The window keeps the names it read; the table now has others.
    plain_->exec("update t set name = 'new'");
    int32_t key = c.key;
    ASSERT_EQ(rs_->rs.KTDRSet_KeyFind(h_, c.cond, &key), 3)
        << testing::PrintToString(sink_.messages());
    const bool backward = (c.cond & 0x12) != 0;
    EXPECT_EQ(std::to_string(intField(1)),
              plain_->scalar(std::string(backward ? "select max(k)" : "select min(k)") +
                             " from t where k " + c.op + " " + std::to_string(c.key)));
    EXPECT_EQ(textField(2) != "new", c.fromWindow);
    plain_->exec("update t set name = 'n' || k");
    // Navigation goes on from the row found.
    const int32_t found = intField(1);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), found + 1);
  }
  int32_t missing = 1000;
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_EQUAL, &missing), 256);
  EXPECT_EQ(intField(1), 1);
  EXPECT_EQ(rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER_EQUAL, &missing), 256);
  EXPECT_EQ(intField(1), 1);
}

TEST_P(Searches, FoundRowIsLockedWhenALockIsPending) {
  begin();
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  ASSERT_EQ(pkFind(60, true), 3);
  EXPECT_EQ(intField(1), 60);
  const std::string lock = impl().StatementText(KTDRecordSetImpl::kLock);
  EXPECT_EQ(lock.rfind("SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? )", 0), 0u) << lock;
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  ASSERT_EQ(find(KTDFIND_EQUAL, 95), 3);
  EXPECT_EQ(intField(1), 95);
  // The lock was had on the row found, so the request is used up.
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(module().con->KTDCon_CommitTrans(conn_->handle), 3);
}

// The key search runs its statement again with new values, a new text
// for another condition, and a text built anew when what it was built from
// changes: every answer is the table's.
TEST_P(Searches, KeyFindFollowsItsChangingInputs) {
  auto keyFind = [this](int32_t cond, int32_t key) {
    EXPECT_EQ(rs_->rs.KTDRSet_KeyFind(h_, cond, &key), 3)
        << testing::PrintToString(sink_.messages());
    return intField(1);
  };
  // Keys beyond the window go to the table.
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 60), 61);
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 80), 81);
  const std::string greater = impl().StatementText(KTDRecordSetImpl::kKeySearch);
  EXPECT_EQ(keyFind(KTDFIND_LESS, 50), 49);
  EXPECT_NE(impl().StatementText(KTDRecordSetImpl::kKeySearch), greater);
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 70), 71);
  EXPECT_EQ(impl().StatementText(KTDRecordSetImpl::kKeySearch), greater);
  EXPECT_EQ(keyFind(KTDFIND_EQUAL, 90), 90);
  EXPECT_EQ(keyFind(KTDFIND_EQUAL, 45), 45);
  // A tools condition changes the answer of the same search.
  char odd[] = "t.k - (t.k / 2) * 2 = 0";
  rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, odd);
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 70), 72);
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 60), 62);
  char none[] = "";
  rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, none);
  EXPECT_EQ(keyFind(KTDFIND_GREATER, 60), 61);
}

TEST_P(Searches, KeyFindOfLockTypeZeroFollowsThePendingLock) {
  int32_t lockType = 0;
  openOnK(10, 3, {gatetest::longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  int32_t key = 60;
  ASSERT_EQ(rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER, &key), 3);
  const std::string plain = impl().StatementText(KTDRecordSetImpl::kKeySearch);
  begin();
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  // Beyond the window of rows 61 to 90.
  key = 95;
  ASSERT_EQ(rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER, &key), 3);
  EXPECT_EQ(intField(1), 96);
  const std::string locking = impl().StatementText(KTDRecordSetImpl::kKeySearch);
  // SQLite takes its write lock after the read.
  EXPECT_EQ(locking, pg() ? plain + " FOR UPDATE" : plain);
  EXPECT_EQ(module().con->KTDCon_CommitTrans(conn_->handle), 3);
}

// Caching find: the found row is held apart, the window stays, the row is
// read from the buffer and navigation goes on after it.
TEST_P(Searches, CachingFindHoldsTheFoundRowApart) {
  int32_t on = 1;
  rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_CACHING_FIND, KTDLONG, &on);
  struct Case {
    const char* name;
    bool byPrimaryKey;
    int32_t key, found;
  };
  const Case cases[] = {{"PKFind", true, 77, 77}, {"KeyFind", false, 77, 78}};
  auto search = [this](const Case& c, int32_t key) {
    return c.byPrimaryKey ? pkFind(key, false) : rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_GREATER, &key);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(search(c, c.key), 3) << testing::PrintToString(sink_.messages());
    EXPECT_EQ(impl().WindowStart(), 0);
    EXPECT_EQ(impl().WindowEnd(), 29);
    EXPECT_EQ(impl().Position(), 1);
    EXPECT_EQ(intField(1), c.found);
    EXPECT_EQ(textField(2), "n" + std::to_string(c.found));
    EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 4);
    int32_t k = 0, ind = 0;
    tagKTDRSETBINDING b{1, KTDLONG, 4, 0, 4};
    char buffer[8] = {};
    int32_t accessor = 0;
    rs_->rs.KTDRSet_AddAccessor(h_, 1, &b, buffer, &accessor);
    ASSERT_EQ(rs_->rs.KTDRSet_GetData(h_, accessor), 3);
    std::memcpy(&k, buffer, 4);
    std::memcpy(&ind, buffer + 4, 4);
    EXPECT_EQ(k, c.found);
    // Nothing found: the held row stays.
    EXPECT_EQ(search(c, 1000), 256);
    EXPECT_EQ(intField(1), c.found);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), c.found + 1);
  }
}

GATE_ON_BOTH_DATABASES(Searches);

// The prefix of a large value kept in the row (BLOB caching) comes with a
// found row.
class LargeValueSearches : public Window {};

TEST_P(LargeValueSearches, FoundRowCarriesThePrefixOfItsLargeValue) {
  // SQLite's driver describes a long value only by that declared type.
  plain_->exec(std::string("create table b (k integer primary key, data ") +
               (pg() ? "bytea" : "longvarbinary") + ")");
  plain_->exec(pg() ? "insert into b values (1, 'abcdefghijkl'::bytea), (2, 'mnopqrstuvwx'::bytea)"
                    : "insert into b values (1, cast('abcdefghijkl' as blob)), "
                      "(2, cast('mnopqrstuvwx' as blob))");
  int32_t limit = 8, cache = 1;
  open("b", {column("k", KTDLONG, 4, 1, 0, 0, 1)}, 10, 1,
       {gatetest::longProp(KTDRSOPT_BLOB_LIMIT, &limit),
        gatetest::longProp(KTDRSOPT_BLOB_CACHE, &cache)});
  auto prefix = [this] {
    char data[16] = {};
    int32_t length = 0;
    rs_->rs.KTDRSet_GetFieldValue(h_, 2, KTDBLOB, data, sizeof data, &length);
    return std::string(data, size_t(std::clamp(length, 0, 16)));
  };
  int32_t key = 2;
  ASSERT_EQ(rs_->rs.KTDRSet_PKFind(h_, &key, false), 3) << testing::PrintToString(sink_.messages());
  EXPECT_EQ(prefix(), "mnopqrst");
  key = 1;
  ASSERT_EQ(rs_->rs.KTDRSet_KeyFind(h_, KTDFIND_EQUAL, &key), 3);
  EXPECT_EQ(prefix(), "abcdefgh");
  // The row held apart carries it too.
  int32_t on = 1;
  rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_CACHING_FIND, KTDLONG, &on);
  key = 2;
  ASSERT_EQ(rs_->rs.KTDRSet_PKFind(h_, &key, false), 3);
  EXPECT_EQ(prefix(), "mnopqrst");
}

GATE_ON_BOTH_DATABASES(LargeValueSearches);

}  // namespace

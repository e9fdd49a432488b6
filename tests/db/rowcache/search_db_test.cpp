// Searches of table mode on real databases: PKFind, Find and KeyFind
// answer from the window when it holds the row and by a search statement
// otherwise, checked against plain SQL; a search that finds nothing leaves
// the recordset where it was, and a pending lock is carried out on the row
// found.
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

GATE_ON_BOTH_DATABASES(Searches);

}  // namespace

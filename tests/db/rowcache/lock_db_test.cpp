// Row and table locks of table mode on real databases: a row or a table
// another connection holds refuses a lock asked for without waiting (the
// move answers 512 and the recordset stays on its row), a lock the
// recordset holds keeps the other connection out until the transaction
// ends, and the locking texts each database is sent.  Nothing waits on
// the clock: the other side asks with NOWAIT (PostgreSQL) or a busy timeout
// of 0 (SQLite), and a lock that waits is seen waiting by the server.
#include <sqlext.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "windowfixture.h"

namespace {

using namespace windowtest;

class Locks : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    fill(4);
    other_ = std::make_unique<gatetest::Conn>(noWait(cs_));
  }
  void TearDown() override {
    Window::TearDown();
    if (other_ != nullptr) module().con->KTDCon_RollbackTrans(other_->handle);
  }
  // A connection string whose SQLite connection gives up at once on a
  // database another connection writes.
  std::string noWait(const std::string& cs) const { return pg() ? cs : cs + ";Timeout=1"; }
  static void begin(const gatetest::Conn& c) {
    ASSERT_EQ(module().con->KTDCon_BeginTrans(c.handle), 3);
  }
  static void commit(const gatetest::Conn& c) {
    ASSERT_EQ(module().con->KTDCon_CommitTrans(c.handle), 3);
  }
  // Holds row k on the other connection, in its transaction.
  void holdRow(int k) {
    begin(*other_);
    const std::string sql = pg() ? "select * from t where k = " + std::to_string(k) + " for update"
                                 : "insert into t values (100, 'held')";
    ASSERT_EQ(gatetest::Cmd(*other_).exec(sql), 3);
  }
  // Whether the other connection can change row k now.
  bool otherCanWrite(int k) {
    const std::string sql =
        pg() ? "select * from t where k = " + std::to_string(k) + " for update nowait"
             : "update t set name = name where k = " + std::to_string(k);
    return gatetest::Cmd(*other_).exec(sql) == 3;
  }
  // Whether the other connection can write the table now (a row lock of
  // PostgreSQL's with NOWAIT still waits for the table).
  bool otherCanWriteTable() {
    if (!pg()) return otherCanWrite(1);
    begin(*other_);
    const bool can = gatetest::Cmd(*other_).exec("lock table t in row exclusive mode nowait") == 3;
    rollback(*other_);
    return can;
  }
  std::string lockText() { return impl().StatementText(KTDRecordSetImpl::kLock); }
  // The recordsets opened from now on use a connection of their own that
  // does not wait on SQLite either.
  gatetest::Conn& mine() {
    mine_ = std::make_unique<gatetest::Conn>(noWait(cs_));
    on_ = mine_.get();
    return *mine_;
  }
  // A refused lock has aborted PostgreSQL's transaction.
  static void rollback(const gatetest::Conn& c) {
    ASSERT_EQ(module().con->KTDCon_RollbackTrans(c.handle), 3);
  }

  // The session's lock_timeout on a connection, as SHOW gives it.
  static std::string lockTimeout(const gatetest::Conn& c) {
    SQLHSTMT st = nullptr;
    char value[64] = {};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.hdbc(), &st)) &&
        SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"show lock_timeout", SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(st)))
      SQLGetData(st, 1, SQL_C_CHAR, value, sizeof value, &length);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return value;
  }

  std::unique_ptr<gatetest::Conn> other_, mine_;
};

// Where the move lands: inside the window, or across its edge by a shift.
struct Landing {
  const char* name;
  int32_t pageSize, maxPages, lockType;
};
const Landing kLandings[] = {
    {"inside the window", 10, 3, 1},
    {"inside the window, lock type 0", 10, 3, 0},
    {"by a shift", 1, 2, 1},
    {"by a shift, lock type 0", 1, 2, 0},
    // Off Oracle lock type 2 locks the row after the read, as 1 does.
    {"inside the window, lock type 2", 10, 3, 2},
    {"by a shift, lock type 2", 1, 2, 2},
};

TEST_P(Locks, HeldRowRefusesANoWaitMoveAndKeepsThePreviousRow) {
  gatetest::Conn& own = mine();
  for (const Landing& l : kLandings) {
    SCOPED_TRACE(l.name);
    int32_t lockType = l.lockType;
    openOnK(l.pageSize, l.maxPages, {gatetest::longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
    holdRow(3);
    begin(own);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 1), 3);
    EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 512) << testing::PrintToString(sink_.messages());
    EXPECT_EQ(intField(1), 2);
    EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 4);
    rollback(own);
    // The request is used up: the next move does not lock.
    EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), 3);
    commit(*other_);
    plain_->exec("delete from t where k = 100");
  }
}

TEST_P(Locks, LockedRowKeepsTheOtherConnectionOutUntilCommit) {
  for (int32_t lockType : {0, 1}) {
    SCOPED_TRACE(lockType);
    openOnK(10, 3, {gatetest::longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
    begin(*conn_);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), 2);
    EXPECT_FALSE(otherCanWrite(2));
    // SQLite locks the database, PostgreSQL only the row.
    EXPECT_EQ(otherCanWrite(3), pg());
    commit(*conn_);
    EXPECT_TRUE(otherCanWrite(2));
  }
}

TEST_P(Locks, LockedRowIsReadAgainUnderTheLock) {
  openOnK(10, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  plain_->exec("update t set name = 'changed' where k = 2");
  plain_->exec("delete from t where k = 3");
  begin(*conn_);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(textField(2), "changed");
  // A row the database no longer returns still counts as locked.
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 3);
  commit(*conn_);
}

TEST_P(Locks, LockingTextsOfEachDatabase) {
  struct Case {
    int32_t lockType, flags;
    const char *sqlite, *postgres;
  };
  const Case cases[] = {
      {1, 0, "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? )",
       "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? ) FOR UPDATE"},
      {1, 1, "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? )",
       "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? ) FOR UPDATE NOWAIT"},
      {0, 1, "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? )",
       "SELECT /*+FIRST_ROWS */ t.* FROM t t WHERE  ( t.k = ? ) FOR UPDATE NOWAIT"},
      {1, KTDLOCK_TABLE, "DELETE FROM t WHERE 1=0", "LOCK TABLE t IN EXCLUSIVE MODE"},
      {0, KTDLOCK_TABLE | 1, "DELETE FROM t WHERE 1=0", "LOCK TABLE t IN EXCLUSIVE MODE NOWAIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lock type " << c.lockType << " flags " << c.flags);
    int32_t lockType = c.lockType;
    openOnK(10, 3, {gatetest::longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
    begin(*conn_);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, c.flags), 3) << testing::PrintToString(sink_.messages());
    if ((c.flags & KTDLOCK_TABLE) == 0) {
      ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    }
    EXPECT_EQ(lockText(), pg() ? c.postgres : c.sqlite);
    commit(*conn_);
  }
}

TEST_P(Locks, TableLock) {
  openOnK(10, 3);
  begin(*conn_);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, KTDLOCK_TABLE | 1), 3)
      << testing::PrintToString(sink_.messages());
  EXPECT_FALSE(otherCanWriteTable());
  // The table lock takes no row: the recordset has none yet.
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  commit(*conn_);
  EXPECT_TRUE(otherCanWriteTable());

  // A table the other connection holds is refused without waiting.
  gatetest::Conn& own = mine();
  openOnK(10, 3);
  holdRow(1);
  begin(own);
  EXPECT_EQ(rs_->rs.KTDRSet_Lock(h_, KTDLOCK_TABLE | 1), 512);
  rollback(own);
  commit(*other_);
  // Outside a transaction PostgreSQL refuses LOCK TABLE.
  if (pg()) {
    EXPECT_EQ(rs_->rs.KTDRSet_Lock(h_, KTDLOCK_TABLE | 1), 512);
  }
}

TEST_P(Locks, NullKeyOfTheRowToLock) {
  plain_->exec("create table n (k varchar(10), v integer)");
  plain_->exec("insert into n values (null, 1), ('a', 2)");
  open("n", {column("k", KTDLPSTR, 11, 1, 0, 0, 1)}, 10, 1);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  // The NULL row is the first row on SQLite and the last on PostgreSQL.
  EXPECT_EQ(pg() ? rs_->rs.KTDRSet_MoveLast(h_) : rs_->rs.KTDRSet_MoveFirst(h_), 4);
  EXPECT_TRUE(sink_.has("Null in key")) << testing::PrintToString(sink_.messages());
}

TEST_P(Locks, TableLockOfAQueryRecordset) {
  begin(*conn_);
  gatetest::Cmd query(*conn_);
  ASSERT_EQ(query.exec("select k, name from t"), 3);
  int32_t six = 6;
  std::vector<tagKTDPROPERTY> props = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
                                       pointer(KTDRSOPT_CMD_HANDLE, query.handle),
                                       gatetest::longProp(KTDPROP_CACHE_MODE, &six)};
  ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props.size()), props.data(), &sink_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, KTDLOCK_TABLE | 1), 3)
      << testing::PrintToString(sink_.messages());
  EXPECT_EQ(lockText(), pg() ? "LOCK TABLE t IN EXCLUSIVE MODE NOWAIT" : "DELETE FROM t WHERE 1=0");
  EXPECT_FALSE(otherCanWriteTable());
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(intField(1), 1);
  commit(*conn_);
  EXPECT_TRUE(otherCanWriteTable());
}

// Caching find: the lock is taken on the held-apart row by its key; a lock
// not had puts back the row held before.
TEST_P(Locks, HeldApartFoundRowIsLockedByItsKey) {
  gatetest::Conn& own = mine();
  openOnK(10, 3);
  int32_t on = 1, key = 2;
  rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_CACHING_FIND, KTDLONG, &on);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_PKFind(h_, &key, false), 3);
  holdRow(3);
  begin(own);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 1), 3);
  key = 3;
  EXPECT_EQ(rs_->rs.KTDRSet_PKFind(h_, &key, false), 512);
  EXPECT_EQ(intField(1), 2);
  rollback(own);
  commit(*other_);
  plain_->exec("delete from t where k = 100");

  begin(own);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  key = 3;
  ASSERT_EQ(rs_->rs.KTDRSet_PKFind(h_, &key, false), 3);
  EXPECT_EQ(intField(1), 3);
  EXPECT_FALSE(otherCanWrite(3));
  // SQLite locks the database, PostgreSQL only the row.
  EXPECT_EQ(otherCanWrite(1), pg());
  rollback(own);
  // Navigation goes on from the held row.
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 4);
}

GATE_ON_BOTH_DATABASES(Locks);

// A lock asked for with waiting waits for the other connection's commit:
// the move runs on a thread of its own, the server shows its backend
// waiting for a lock, and then the other connection commits.
class LockWaits : public Locks {};

TEST_P(LockWaits, WaitingLockIsHadOnceTheOtherConnectionCommits) {
  gatetest::Conn& own = mine();
  openOnK(10, 3);
  holdRow(2);
  begin(own);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, 0), 3);
  std::atomic<bool> moved{false};
  int32_t rc = 0;
  std::thread mover([&] {
    rc = rs_->rs.KTDRSet_MoveNext(h_);
    moved = true;
  });
  const std::string waiting =
      "select count(*) from pg_stat_activity where wait_event_type = 'Lock' "
      "and datname = current_database()";
  while (!moved && plain_->scalar(waiting) != "1") {
  }
  EXPECT_FALSE(moved) << "the move did not wait";
  commit(*other_);
  mover.join();
  EXPECT_EQ(rc, 3) << testing::PrintToString(sink_.messages());
  EXPECT_EQ(intField(1), 2);
  EXPECT_FALSE(otherCanWrite(2));
  rollback(own);
  EXPECT_TRUE(otherCanWrite(2));
}

// A lock without waiting behind the other connection's table lock (the
// kind a table lock of the recordset's takes) is refused by its own lock
// timeout, not by the connection's statement timeout it would otherwise
// wait for; the caller's transaction goes on, with its own lock_timeout,
// and keeps a lock it did get.  Without the other's lock the same locks
// are had.
TEST_P(LockWaits, NoWaitLockBehindATableLockIsRefusedAndTheTransactionGoesOn) {
  gatetest::Conn& own = mine();
  // A row lock is taken by the next move, a table lock at once.
  const struct {
    const char* name;
    int32_t flags, lockRc, moveRc;
  } locks[] = {{"row", 1, 3, 512}, {"table", KTDLOCK_TABLE | 1, 512, 3}};
  for (const auto& l : locks) {
    SCOPED_TRACE(l.name);
    openOnK(10, 3);
    begin(*other_);
    ASSERT_EQ(gatetest::Cmd(*other_).exec("lock table t in exclusive mode"), 3);
    begin(own);
    // A wait would end only here, with another reason.
    ASSERT_EQ(gatetest::Cmd(own).exec("set local statement_timeout = 30000"), 3);
    ASSERT_EQ(gatetest::Cmd(own).exec("set local lock_timeout = 40000"), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    own.env.sink.errors.clear();
    EXPECT_EQ(rs_->rs.KTDRSet_Lock(h_, l.flags), l.lockRc);
    EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), l.moveRc);
    const auto messages = testing::PrintToString(own.env.sink.messages());
    EXPECT_TRUE(own.env.sink.has("55P03")) << messages;   // lock not available
    EXPECT_FALSE(own.env.sink.has("57014")) << messages;  // cancelled by the timeout
    // The transaction goes on: its next statement runs, its setting is back.
    EXPECT_EQ(gatetest::Cmd(own).exec("select count(*) from t"), 3)
        << testing::PrintToString(own.env.sink.messages());
    EXPECT_EQ(lockTimeout(own), "40s");
    commit(*other_);
    // Now had, and kept after the savepoint: the other connection cannot write.
    ASSERT_EQ(rs_->rs.KTDRSet_Lock(h_, l.flags), 3);
    EXPECT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3) << testing::PrintToString(sink_.messages());
    EXPECT_FALSE(otherCanWriteTable() && otherCanWrite(1));
    EXPECT_EQ(lockTimeout(own), "40s");
    rollback(own);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, LockWaits, ::testing::Values("PostgreSQL"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

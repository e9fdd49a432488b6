// Transactions of a module connection, seen from an independent connection.
#include <sqlext.h>

#include "gatefixture.h"
#include "odbcplain.h"

using namespace gatetest;

namespace {

// Gives each test an empty ledger table and two independent views of a transaction: the rows
// another connection can see, and the commit mode the driver reports for the module's own handle.
class Transactions : public OnDatabase {
 protected:
  void SetUp() override {
    OnDatabase::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before the database is used.
    if (!IsSkipped()) kttest::OdbcPlain(cs_).exec("CREATE TABLE ledger (id INTEGER)");
  }
  // Opens a new connection for each call, so rows the module has not committed are not counted.
  std::string count() { return kttest::OdbcPlain(cs_).scalar("SELECT COUNT(*) FROM ledger"); }
  bool autocommit(const Conn& c) {
    // Zero is also the value of SQL_AUTOCOMMIT_OFF, so a failed query reads as manual commit.
    SQLULEN mode = 0;
    SQLGetConnectAttr(c.hdbc(), SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
    return mode == SQL_AUTOCOMMIT_ON;
  }
};

TEST_P(Transactions, CommitKeepsAndRollbackDropsTheWrites) {
  Conn c(cs_);
  const tagIKTCon& t = *module().con;
  ASSERT_EQ(t.KTDCon_BeginTrans(c.handle), KTD_RC_SUCCESS);
  EXPECT_FALSE(autocommit(c));
  c.exec("INSERT INTO ledger VALUES (1)");
  ASSERT_EQ(t.KTDCon_RollbackTrans(c.handle), KTD_RC_SUCCESS);
  EXPECT_TRUE(autocommit(c));
  EXPECT_EQ(count(), "0");

  ASSERT_EQ(t.KTDCon_BeginTrans(c.handle), KTD_RC_SUCCESS);
  c.exec("INSERT INTO ledger VALUES (2)");
  ASSERT_EQ(t.KTDCon_CommitTrans(c.handle), KTD_RC_SUCCESS);
  EXPECT_TRUE(autocommit(c));
  // Only row 2 remains. A count of 2 would mean that the rollback had kept row 1.
  EXPECT_EQ(count(), "1");
  EXPECT_TRUE(c.env.sink.errors.empty()) << ::testing::PrintToString(c.env.sink.messages());
}

TEST_P(Transactions, RefusesToEndWhatWasNotBegunOrBeginTwice) {
  Conn c(cs_);
  const tagIKTCon& t = *module().con;
  struct Case {
    const char* what;
    int32_t (*slot)(KTDHCN__*);
    const char* message;
  } outside[] = {{"commit", t.KTDCon_CommitTrans, "Not in transaction"},
                 {"rollback", t.KTDCon_RollbackTrans, "Not in transaction"}};
  for (const auto& k : outside) {
    // The sink accumulates errors, and the comparison below wants exactly one message.
    c.env.sink.errors.clear();
    EXPECT_EQ(k.slot(c.handle), 4) << k.what;
    EXPECT_EQ(c.env.sink.messages(), std::vector<std::string>{k.message}) << k.what;
  }
  ASSERT_EQ(t.KTDCon_BeginTrans(c.handle), KTD_RC_SUCCESS);
  c.env.sink.errors.clear();
  EXPECT_EQ(t.KTDCon_BeginTrans(c.handle), 4);
  EXPECT_EQ(c.env.sink.messages(), std::vector<std::string>{"Just in transaction"});
  // The refused second begin must leave the first transaction open, which this successful rollback
  // shows.
  EXPECT_EQ(t.KTDCon_RollbackTrans(c.handle), KTD_RC_SUCCESS);
}

GATE_ON_BOTH_DATABASES(Transactions);

// A commit that the server refuses must not leave the connection in
// manual-commit mode: the caller believes the transaction over, and every
// later write would be lost at disconnect.
TEST(FailedCommit, RollsBackAndReturnsToAutocommit) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatecommit");
  kttest::OdbcPlain plain(db.connString());
  // A deferred constraint is checked at commit, so both inserts of 1 succeed and the commit is
  // what fails.
  plain.exec("CREATE TABLE ledger (id INTEGER UNIQUE DEFERRABLE INITIALLY DEFERRED)");
  Conn c(db.connString());
  const tagIKTCon& t = *module().con;
  ASSERT_EQ(t.KTDCon_BeginTrans(c.handle), KTD_RC_SUCCESS);
  c.exec("INSERT INTO ledger VALUES (1)");
  c.exec("INSERT INTO ledger VALUES (1)");
  EXPECT_EQ(t.KTDCon_CommitTrans(c.handle), 4);

  // The server's reason comes first, then the module's own record.
  ASSERT_GE(c.env.sink.errors.size(), 2u);
  // 23505 is PostgreSQL's code for a unique violation.
  EXPECT_STREQ(c.env.sink.errors.front().sqlState, "23505")
      << ::testing::PrintToString(c.env.sink.messages());
  EXPECT_STREQ(c.env.sink.errors.back().message, "General fault.");

  SQLULEN mode = 0;
  SQLGetConnectAttr(c.hdbc(), SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
  EXPECT_EQ(mode, SQL_AUTOCOMMIT_ON);
  EXPECT_EQ(plain.scalar("SELECT COUNT(*) FROM ledger"), "0");
  // No transaction is begun here, so the other connection sees this row only if autocommit is
  // really back.
  c.exec("INSERT INTO ledger VALUES (2)");
  EXPECT_EQ(plain.scalar("SELECT COUNT(*) FROM ledger"), "1") << "a later write is committed";
  c.env.sink.errors.clear();
  // The module's own record of the transaction must be cleared too, not just the driver's mode:
  // another commit is refused as outside a transaction.
  EXPECT_EQ(t.KTDCon_CommitTrans(c.handle), 4);
  EXPECT_EQ(c.env.sink.messages(), std::vector<std::string>{"Not in transaction"});
}

}  // namespace

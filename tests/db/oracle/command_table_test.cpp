// The Oracle statement paths that only the module's command table reaches:
// the client's commands send neither a lock mode (the recordset module
// does) nor an execution mode, so row locks in the text and prepared
// execution are driven through the table here, over the shim.
#include <memory>

#include "gatefixture.h"
#include "odbcplain.h"
#include "orafixture.h"

using namespace gatetest;
using namespace oratest;

namespace {

class OracleCommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    db_ = std::make_unique<OraDatabase>("oractab", true);
    kttest::OdbcPlain(db_->plainConnString()).exec("CREATE TABLE acct (id INTEGER)");
  }
  std::unique_ptr<Conn> connect() const {
    auto conn = std::make_unique<Conn>(db_->shimConnString());
    clearShimLog();
    return conn;
  }
  std::unique_ptr<OraDatabase> db_;
};

// Oracle locks the rows it selects by the statement's own words; a plain
// driver gets the text unchanged and waits for a lock no longer than the
// lock mode's seconds.  Either way a locking statement asks for locking
// concurrency; without a lock mode it stays read-only and has no timeout.
TEST_F(OracleCommandTable, LockModeEndsTheTextWithForUpdate) {
  const std::string readOnly = "concurrency 1\n", locking = readOnly + "concurrency 2\n";
  struct Case {
    const char* driverName;  // null: the Oracle persona
    int32_t lockMode;
    const char* suffix;
    std::string settings;
  };
  const Case cases[] = {
      {nullptr, -1, "", readOnly},
      {nullptr, 0, " FOR UPDATE", locking},
      {nullptr, 1, " FOR UPDATE NOWAIT", locking},
      {nullptr, 1 | 0x100000, "", locking},
      {nullptr, 0 | 0x100000, "", locking},
      {"psqlodbca.so", -1, "", readOnly},
      {"psqlodbca.so", 0, "", "timeout 0\n" + locking},
      {"psqlodbca.so", 1, "", "timeout 1\n" + locking},
  };
  for (const Case& c : cases) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", c.driverName);
    auto conn = connect();
    const std::string label =
        std::string(c.driverName ? c.driverName : "Oracle") + " " + std::to_string(c.lockMode);
    int32_t mode = c.lockMode;
    Cmd cmd(*conn, {longProp(KTDPROP_LOCK_MODE, &mode)});
    EXPECT_EQ(shimAttrLog(), c.settings) << label;
    clearShimLog();
    EXPECT_EQ(cmd.exec("SELECT id FROM acct"), KTD_RC_SUCCESS)
        << label << ::testing::PrintToString(conn->env.sink.messages());
    EXPECT_EQ(shimLog(), std::string("SELECT id FROM acct") + c.suffix + "\n") << label;
  }
}

// The "no data found" rule holds for a prepared execution as for a direct
// one, on the Oracle persona and on a plain driver.
TEST_F(OracleCommandTable, NoDataFoundWarningFailsAPreparedStatement) {
  for (const char* driverName : {static_cast<const char*>(nullptr), "psqlodbca.so"}) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", driverName);
    auto conn = connect();
    const char* label = driverName ? driverName : "Oracle";
    Cmd marked(*conn);
    EXPECT_EQ(marked.exec("SELECT 1 /*shim-native:1403*/", -1, nullptr, KTDEXEC_PREPARE_EXECUTE), 4)
        << label;
    EXPECT_TRUE(conn->env.sink.has("ORA-01403")) << label;
    EXPECT_TRUE(conn->env.sink.has("General fault.")) << label;
    conn->env.sink.errors.clear();
    Cmd other(*conn);
    EXPECT_EQ(other.exec("SELECT 1 /*shim-native:1404*/", -1, nullptr, KTDEXEC_PREPARE_EXECUTE),
              KTD_RC_SUCCESS)
        << label << ::testing::PrintToString(conn->env.sink.messages());
  }
}

}  // namespace

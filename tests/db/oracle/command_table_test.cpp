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
// driver gets the text unchanged.
TEST_F(OracleCommandTable, LockModeEndsTheTextWithForUpdate) {
  struct Case {
    const char* driverName;  // null: the Oracle persona
    int32_t lockMode;
    const char* suffix;
  };
  const Case cases[] = {
      {nullptr, -1, ""},           {nullptr, 0, " FOR UPDATE"}, {nullptr, 1, " FOR UPDATE NOWAIT"},
      {nullptr, 1 | 0x100000, ""}, {nullptr, 0 | 0x100000, ""}, {"psqlodbca.so", 0, ""},
      {"psqlodbca.so", 1, ""}};
  for (const Case& c : cases) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", c.driverName);
    auto conn = connect();
    const std::string label =
        std::string(c.driverName ? c.driverName : "Oracle") + " " + std::to_string(c.lockMode);
    int32_t mode = c.lockMode;
    Cmd cmd(*conn, {longProp(KTDPROP_LOCK_MODE, &mode)});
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

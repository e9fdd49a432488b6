// Catalogue names on the Oracle persona, through a client command that
// names the object the way the recordset does before it asks for keys.
// Oracle keeps unquoted table names in capitals, so a table named in lower
// case is asked for in capitals there and as written elsewhere; procedure
// names go as written everywhere.  Two PostgreSQL tables, "ACCT" and acct,
// and two functions, "ACCT_TOTAL" and acct_total, tell which name the driver
// was asked for.
#include <memory>
#include <string>
#include <vector>

#include "ktdclient.h"
#include "odbcplain.h"
#include "orafixture.h"

using namespace oratest;

namespace {

class OracleCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    db_ = std::make_unique<OraDatabase>("oracat", true);
    kttest::OdbcPlain plain(db_->plainConnString());
    plain.exec(R"(CREATE TABLE "ACCT" ("A_ID" INTEGER PRIMARY KEY, "X" INTEGER, "Y" INTEGER))");
    plain.exec(R"(CREATE UNIQUE INDEX acct_x ON "ACCT" ("X"))");
    plain.exec("CREATE TABLE acct (id INTEGER PRIMARY KEY, n INTEGER)");
    plain.exec(
        "CREATE FUNCTION acct_total(a integer, b integer) RETURNS integer AS 'SELECT a + b' "
        "LANGUAGE sql");
    plain.exec(
        R"(CREATE FUNCTION "ACCT_TOTAL"(a integer) RETURNS integer AS 'SELECT a' LANGUAGE sql)");
    con_.setEnvironment(&env_);
    con_.setCustomConString(db_->shimConnString().c_str());
  }
  void connectAs(const char* driverName) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", driverName);
    con_.close();
    con_.open();
  }

  std::unique_ptr<OraDatabase> db_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

// A command whose statement text names an object: stored, neither prepared
// nor executed.
class NamingCommand {
 public:
  NamingCommand(CKtdConnection& con, const char* name) : cmd_(con, name) {
    cmd_.makeopen();
    std::string text = name;
    tagKTDPROPERTY props[2] = {
        {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()},
        {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDBINARY, nullptr},
    };
    cmd_.check(cmd_.GetIntf()->KTDCmd_Execute(cmd_.GetHandle(), 2, props, cmd_.getBindingId()),
               XKtdError::srcCommand);
  }
  // The describe of that kind; count is the capacity of items on entry.
  int32_t describe(int32_t kind, int32_t count = 0, tagKTDDESCRIBEITEM* items = nullptr) {
    cmd_.check(cmd_.GetIntf()->KTDCmd_Describe(cmd_.GetHandle(), kind, &count, items),
               XKtdError::srcCommand);
    return count;
  }
  std::vector<std::string> primaryKey() {
    std::vector<tagKTDDESCRIBEITEM> items(describe(4));
    describe(4, static_cast<int32_t>(items.size()), items.data());
    std::vector<std::string> names;
    for (const tagKTDDESCRIBEITEM& item : items) names.emplace_back(item.name);
    return names;
  }
  int32_t indexCount() {
    describe(5);
    return describe(7);
  }

 private:
  CKtdCommand cmd_;
};

TEST_F(OracleCatalog, TableNamesAreAskedInCapitalsOnOracleOnly) {
  struct Case {
    const char* driverName;  // null: the Oracle persona
    const char* table;
    std::vector<std::string> primaryKey;
    int32_t columns;
    int32_t indexes;
  };
  const Case cases[] = {
      {nullptr, "acct", {"A_ID"}, 3, 2},
      {nullptr, "ACCT", {"A_ID"}, 3, 2},
      {"psqlodbca.so", "acct", {"id"}, 2, 1},
      {"psqlodbca.so", "ACCT", {"A_ID"}, 3, 2},
  };
  for (const Case& c : cases) {
    connectAs(c.driverName);
    const std::string label = std::string(c.driverName ? c.driverName : "Oracle") + " " + c.table;
    NamingCommand cmd(con_, c.table);
    EXPECT_EQ(cmd.primaryKey(), c.primaryKey) << label;
    EXPECT_EQ(cmd.describe(11), c.columns) << label;
    EXPECT_EQ(cmd.indexCount(), c.indexes) << label;
  }
}

TEST_F(OracleCatalog, ProcedureNamesGoAsWritten) {
  for (const char* driverName : {static_cast<const char*>(nullptr), "psqlodbca.so"}) {
    connectAs(driverName);
    CKtdCommand cmd(con_, "acct_total");
    cmd.setCmdType(KTDCMD_STORED_PROC);
    cmd.refreshParams();
    const char* label = driverName ? driverName : "Oracle";
    ASSERT_EQ(cmd.getParamCount(), 3) << label;
    EXPECT_EQ(cmd.getParam(0).getDirection(), KTDPARAM_RETURN_VALUE) << label;
    EXPECT_EQ(cmd.getParam(1).getDirection(), KTDPARAM_INPUT) << label;
  }
}

}  // namespace

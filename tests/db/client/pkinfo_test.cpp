// The primary-key description of a recordset's table, asked of the real
// driver's catalogue through odbcgate on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <string>

#include "backends.h"
#include "ktdclient.h"

namespace {

class PkInfoTest : public BackendTest {
 protected:
  void SetUp() override {
    openDatabase("dbpkinfo");
    if (IsSkipped()) return;
    con_.setEnvironment(&env_);
    con_.setCustomConString(connString_.c_str());
  }
  // The names of a key list up to its zero record, and whether it has one.
  static std::string names(const std::vector<tagKTDRSNAMEBINDING>& list) {
    std::string out;
    for (const tagKTDRSNAMEBINDING& b : list) out += b.ordinal ? std::string(b.name) + "," : "|";
    return out;
  }

  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

TEST_P(PkInfoTest, PrimaryKeyColumnsWithTheirImageOffsets) {
  plain_->exec(
      "create table acc (a integer, b integer not null, c varchar(5), primary key (b, c))");
  CKtdCommand cmd(con_, "acc");
  CKtdRecordset rs(cmd);
  std::vector<tagKTDRSNAMEBINDING> key, keys;
  rs.GetPKInfo(key, keys);
  ASSERT_EQ(names(key), "b,c,|");
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(key[0].offset, 0);
  EXPECT_EQ(key[1].offset, key[0].length);
  EXPECT_EQ(key[0].direction, 1);
}

// SQLite names its row id as the best row identifier, a pseudo column that
// goes to the keys; PostgreSQL has none for such a table, which leaves the
// outputs as they were.
TEST_P(PkInfoTest, TableWithoutPrimaryKeyFallsBackToTheBestRowIdentifier) {
  plain_->exec("create table plainrows (a integer, b varchar(5))");
  CKtdCommand cmd(con_, "plainrows");
  CKtdRecordset rs(cmd);
  std::vector<tagKTDRSNAMEBINDING> key{{}}, keys{{}};
  rs.GetPKInfo(key, keys);
  EXPECT_EQ(names(key) + "/" + names(keys), GetParam() == Backend::sqlite ? "/_ROWID_,|" : "|/|");
}

KT_INSTANTIATE_BACKENDS(PkInfoTest);

}  // namespace

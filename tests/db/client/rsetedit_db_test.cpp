// Editing through the class library end to end: a client-cache recordset's
// AddNew, Edit, Update, Delete and CancelEdit, and user commands installed
// with setUserCmd, through odbcgate and rowcache on SQLite and PostgreSQL;
// the table read back with the database's own shell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "backends.h"
#include "ktdclient.h"

namespace {

class RsetEditDbTest : public BackendTest {
 protected:
  void SetUp() override {
    openDatabase("dbedit");
    if (IsSkipped()) return;
    plain_->exec("create table accts (id integer primary key, name varchar(20))");
    plain_->exec("insert into accts values (1, 'Petrov'), (2, 'Ivanov'), (3, 'Orlov')");
    env_.open();
    con_.setEnvironment(&env_);
    con_.setCustomConString(connString_.c_str());
    con_.open();
  }
  std::string rows() { return shell("select id, name from accts order by id"); }

  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

// Each change on the second row of the query; only that row changes.
TEST_P(RsetEditDbTest, ChangesOfTheSecondRow) {
  const struct {
    const char* name;
    std::function<void(CKtdRecordset&)> change;
    const char* rows;
    const char* field;  // the name the recordset shows afterwards
  } cases[] = {
      {"edit",
       [](CKtdRecordset& rs) {
         rs.Edit();
         rs.getFld(1).setVal("Sidorov");
         EXPECT_EQ(rs.Update(), 3);
       },
       "1|Petrov\n2|Sidorov\n3|Orlov\n", "Sidorov"},
      {"add",
       [](CKtdRecordset& rs) {
         rs.AddNew();
         rs.getFld(0).setVal(int32_t(9));
         rs.getFld(1).setVal("Kuznetsov");
         EXPECT_EQ(rs.Update(), 3);
       },
       "1|Petrov\n2|Ivanov\n3|Orlov\n9|Kuznetsov\n", "Kuznetsov"},
      {"delete", [](CKtdRecordset& rs) { EXPECT_EQ(rs.Delete(), 3); }, "1|Petrov\n3|Orlov\n",
       nullptr},
      {"cancelled edit",
       [](CKtdRecordset& rs) {
         rs.Edit();
         rs.getFld(1).setVal("Sidorov");
         rs.CancelEdit();
       },
       "1|Petrov\n2|Ivanov\n3|Orlov\n", "Ivanov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plain_->exec("delete from accts");
    plain_->exec("insert into accts values (1, 'Petrov'), (2, 'Ivanov'), (3, 'Orlov')");
    CKtdCommand cmd(con_, "select id, name from accts order by id");
    CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
    ASSERT_TRUE(rs.moveNext());
    ASSERT_TRUE(rs.moveNext());
    c.change(rs);
    EXPECT_EQ(rows(), c.rows);
    if (c.field != nullptr) {
      EXPECT_STREQ(rs.getFld(1).AsKTDLPSTR(), c.field);
    }
  }
}

// A user command installed with setUserCmd writes the change in place of
// the generated statement: its parameters name the new (2) and the old (1)
// values of the columns.
TEST_P(RsetEditDbTest, UserCommandsWriteTheChange) {
  CKtdCommand update(con_, "update accts set name = ? || '!' where id = ?");
  CKtdParameter* name = update.addParam("name", KTDLPSTR, nullptr, nullptr, 21);
  name->setValName("name");
  name->setVersion(2);
  CKtdParameter* id = update.addParam("id", KTDLONG, nullptr, nullptr, 4);
  id->setValName("id");
  id->setVersion(1);
  CKtdCommand remove(con_, "delete from accts where id = ? + 1");
  CKtdParameter* key = remove.addParam("id", KTDLONG, nullptr, nullptr, 4);
  key->setValName("id");
  key->setVersion(1);

  CKtdCommand cmd(con_, "select id, name from accts order by id");
  CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
  rs.setUserCmd(&update, KTDRSCMD_UPDATE);
  rs.setUserCmd(&remove, KTDRSCMD_DELETE);
  ASSERT_TRUE(rs.moveNext());
  rs.Edit();
  rs.getFld(1).setVal("Smith");
  EXPECT_EQ(rs.Update(), 3);
  EXPECT_EQ(rows(), "1|Smith!\n2|Ivanov\n3|Orlov\n");
  // The delete command takes the row after the current one.
  EXPECT_EQ(rs.Delete(), 3);
  EXPECT_EQ(rows(), "1|Smith!\n3|Orlov\n");
}

KT_INSTANTIATE_BACKENDS(RsetEditDbTest);

}  // namespace

// The catalogue describes against the real drivers: a procedure's
// parameters, a table's key columns and column count, and its indexes
// handed out index by index.  The object is named by a stored statement
// text, as the client names it.
#include <algorithm>
#include <string>
#include <vector>

#include "gatefixture.h"

using namespace gatetest;

namespace {

class Catalogue : public OnConnection {
 protected:
  void SetUp() override {
    OnConnection::SetUp();
    if (IsSkipped()) return;
    cmd_ = std::make_unique<Cmd>(*conn_);
  }

  // Names the object the next describes ask about.
  void name(std::string text) {
    tagKTDPROPERTY props[2] = {textProp(KTDPROP_SQL_TEXT, text.c_str()),
                               {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDBINARY, nullptr}};
    ASSERT_EQ(t().KTDCmd_Execute(cmd_->handle, 2, props, -1), KTD_RC_SUCCESS);
  }
  int32_t describe(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items = nullptr) {
    return t().KTDCmd_Describe(cmd_->handle, kind, count, items);
  }
  // Collects (kind 5 all, 6 unique) or drops (10) the index description,
  // then counts it (kind 7) into a count that starts at start.
  int32_t indexCount(int32_t kind, int32_t start) {
    int32_t count = start;
    EXPECT_EQ(describe(kind, &count), KTD_RC_SUCCESS);
    EXPECT_EQ(describe(7, &count), KTD_RC_SUCCESS);
    return count;
  }

  std::unique_ptr<Cmd> cmd_;
};

TEST_P(Catalogue, IndexesComeOutOneByOne) {
  conn_->exec("CREATE TABLE ix (a INTEGER, b INTEGER, c INTEGER, d INTEGER)");
  conn_->exec("CREATE UNIQUE INDEX ix_ab ON ix (a, b)");
  conn_->exec("CREATE INDEX ix_c ON ix (c)");
  name("ix");
  ASSERT_EQ(indexCount(5, 0), 2);
  // Kind 8 numbers the indexes from 0, kind 9 from 1; the order is the
  // driver's.
  std::vector<std::string> indexes;
  for (int32_t i = 1; i <= 2; ++i) {
    int32_t columns = i - 1;
    ASSERT_EQ(describe(8, &columns), KTD_RC_SUCCESS);
    std::vector<tagKTDDESCRIBEITEM> items(columns);
    int32_t index = i;
    ASSERT_EQ(describe(9, &index, items.data()), KTD_RC_SUCCESS);
    std::string names;
    for (const tagKTDDESCRIBEITEM& item : items) {
      names += item.name;
      EXPECT_EQ(item.ordinal, -1);
    }
    indexes.push_back(names);
  }
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<std::string>{"ab", "c"}));

  // Unique ones only; then dropped, so that counting leaves the count alone.
  EXPECT_EQ(indexCount(6, 0), 1);
  EXPECT_EQ(indexCount(10, 42), 42);
}

TEST_P(Catalogue, ATableWithoutIndexesHasNoDescription) {
  conn_->exec("CREATE TABLE plain_t (a INTEGER)");
  name("plain_t");
  EXPECT_EQ(indexCount(5, 7), 7);
}

// Key columns are found by their exact names: a column whose name differs
// from a key column's only where the catalogue's patterns would match ("_"
// is any character) must not be taken for it, nor the column of the same
// name in a table whose name the table's name matches as a pattern (made
// first and sorting first, so that it comes first in the listing).
TEST_P(Catalogue, PrimaryKeyColumnsByExactName) {
  conn_->exec("CREATE TABLE \"pkAt\" (a_b INTEGER)");
  conn_->exec(
      "CREATE TABLE pk_t (axb VARCHAR(3), a_b INTEGER NOT NULL, c INTEGER, PRIMARY KEY (a_b))");
  name("pk_t");
  tagKTDDESCRIBEITEM item = {};
  int32_t count = 1;
  ASSERT_EQ(describe(4, &count, &item), KTD_RC_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(item.name, "a_b");
  EXPECT_EQ(item.ordinal, 2);
  EXPECT_EQ(item.valueType, KTDLONG);
}

// A caller's array shorter than the answer takes the first items and learns
// the whole count; each item carries the parameter's direction.
TEST_P(Catalogue, ProcedureParametersWithTheirDirections) {
  if (!pg()) GTEST_SKIP() << "SQLite has no stored procedures";
  conn_->exec(
      "CREATE FUNCTION pc(a INTEGER, INOUT b INTEGER, OUT c VARCHAR) AS "
      "$$ SELECT a + b, 'x'::varchar $$ LANGUAGE sql");
  name("pc");
  tagKTDDESCRIBEITEM items[3] = {};
  int32_t count = 2;
  ASSERT_EQ(describe(2, &count, items), KTD_RC_SUCCESS);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(items[2].ordinal, 0) << "beyond the caller's count";
  count = 3;
  ASSERT_EQ(describe(2, &count, items), KTD_RC_SUCCESS);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(items[0].name, "a");
  EXPECT_EQ(items[0].kind, KTDPARAM_INPUT);
  EXPECT_EQ(items[0].valueType, KTDLONG);
  EXPECT_EQ(items[1].kind, KTDPARAM_INPUT_OUTPUT);
  EXPECT_EQ(items[2].kind, KTDPARAM_OUTPUT);
  EXPECT_EQ(items[2].valueType, KTDLPSTR);
}

TEST_P(Catalogue, FunctionResultIsTheReturnValue) {
  if (!pg()) GTEST_SKIP() << "SQLite has no stored procedures";
  conn_->exec("CREATE FUNCTION rv(x INTEGER) RETURNS INTEGER AS 'SELECT x' LANGUAGE sql");
  name("rv");
  tagKTDDESCRIBEITEM items[2] = {};
  int32_t count = 2;
  ASSERT_EQ(describe(2, &count, items), KTD_RC_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(items[0].kind, KTDPARAM_RETURN_VALUE);
  EXPECT_EQ(items[1].kind, KTDPARAM_INPUT);
}

// A name that is no procedure, as every name is on SQLite (it has no stored
// procedures), has no parameters and is no error.
TEST_P(Catalogue, NoSuchProcedureHasNoParameters) {
  name("no_such_proc");
  tagKTDDESCRIBEITEM items[2] = {};
  int32_t count = 2;
  ASSERT_EQ(describe(2, &count, items), KTD_RC_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(items[0].ordinal, 0);
}

// Only the table's own columns count, not those of a table whose name the
// table's name matches as a pattern.
TEST_P(Catalogue, TableColumnCount) {
  conn_->exec("CREATE TABLE five0c (a INTEGER)");
  conn_->exec("CREATE TABLE five_c (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER)");
  name("five_c");
  int32_t count = 0;
  ASSERT_EQ(describe(11, &count), KTD_RC_SUCCESS);
  EXPECT_EQ(count, 5);
}

GATE_ON_BOTH_DATABASES(Catalogue);

}  // namespace

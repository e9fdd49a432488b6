// The multi-recordset on real databases: created with the properties the
// client library sends, it pages by the keys of property 111, switches to
// the key sets of property 112, refuses what it does not take without
// stopping, and closes its inner recordset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gatefixture.h"
#include "ktdrvmgr.h"
#include "odbcplain.h"
#include "sqlinputs.h"

namespace {

using gatetest::module;
using sqltest::column;
// Opens a multi-recordset over table m on a live connection and checks the order of the keys it
// reads. SetUp fills the table and gets both interface tables, create sends a fixed list of
// properties plus a test's own, and keys reads from the current position to the end. The key
// lists, page settings and property records are fixture members because the records point into
// them. TearDown closes the handle that create filled in.
constexpr auto pointer = sqltest::pointerProp;
constexpr auto text = sqltest::textProp;

class MultiRecordset : public gatetest::OnConnection {
 protected:
  void SetUp() override {
    OnConnection::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it has to be tested here
    // before the connection is used.
    if (IsSkipped()) return;
    kttest::OdbcPlain plain(cs_);
    plain.exec("create table m (k integer primary key, grp integer, name varchar(20))");
    // Rows 2 and 4 share grp 1, so ordering by grp alone leaves a tie that the key must settle.
    plain.exec("insert into m values (1, 3, 'c'), (2, 1, 'a'), (3, 2, 'b'), (4, 1, 'd')");
    multi_ = static_cast<const tagIKTMultiRecordSet*>(
        KTDGetModuleInterface("IKTMultiRecordSet", "rowcache")->table);
    plainSlots_ = static_cast<const tagIKTRecordSet*>(
        KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
  }
  // This also runs after a skipped SetUp, when multi_ is still null. The test of h_ keeps it from
  // being used.
  void TearDown() override {
    if (h_ != nullptr) multi_->KTDMRSet_CloseMulti(h_);
  }

  // The properties of a table-mode opening, plus extra ones.
  int32_t create(std::vector<tagKTDPROPERTY> extra = {}) {
    // The eight fixed records take indexes 0 to 7, so a test finds its own extras from index 8 on.
    props_ = {pointer(KTDRSOPT_CON_HANDLE, conn_->handle),
              gatetest::textProp(KTDRSOPT_TABLE_NAME, "m"),
              pointer(KTDRSOPT_CON_INTERFACE, module().con),
              pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
              pointer(KTDRSOPT_PRIMARY_KEY, primary_.data()),
              pointer(KTDRSOPT_KEY_DEFS, sets_.data()),
              gatetest::longProp(KTDRSOPT_MAX_PAGES, &maxPages_),
              gatetest::longProp(KTDRSOPT_PAGE_SIZE, &pageSize_)};
    props_.insert(props_.end(), extra.begin(), extra.end());
    return multi_->KTDMRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_);
  }
  // Any result other than 3 ends the loop, so a failed move shows up as a list that is too short.
  std::vector<int32_t> keys(int32_t column = 1) {
    std::vector<int32_t> out;
    while (multi_->rs.KTDRSet_MoveNext(h_) == 3) {
      int32_t v = 0, ind = 0;
      EXPECT_EQ(multi_->rs.KTDRSet_GetFieldValue(h_, column, KTDLONG, &v, 4, &ind), 3);
      out.push_back(v);
    }
    return out;
  }

  const tagIKTMultiRecordSet* multi_ = nullptr;
  const tagIKTRecordSet* plainSlots_ = nullptr;
  gatetest::Sink sink_;
  std::vector<tagKTDRSNAMEBINDING> primary_ = {column("k", KTDLONG, 4, 1, 0, 0, 1), {}};
  std::vector<tagKTDRSNAMEBINDING> byGroup_ = {column("grp", KTDLONG, 4, 1, 0, 0, 2), {}};
  // The 2 in fourth place, where the other lists have 1, makes this order descending: d, c, b, a,
  // which is keys 4, 1, 3, 2.
  std::vector<tagKTDRSNAMEBINDING> byName_ = {column("name", KTDLPSTR, 21, 2, 0, 0, 3), {}};
  // Holds pointers into the three lists above, so it must be declared after them. A later change
  // to primary_ is therefore visible through entry 2. The null ends the list.
  std::vector<tagKTDRSNAMEBINDING*> sets_ = {byGroup_.data(), byName_.data(), primary_.data(),
                                             nullptr};
  std::vector<tagKTDPROPERTY> props_;
  // Four rows at two a page make every full read cross a page boundary.
  int32_t maxPages_ = -1, pageSize_ = 2;
  KTDHRS__* h_ = nullptr;
};

TEST_P(MultiRecordset, PagesByTheKeysAndSwitchesResultSets) {
  ASSERT_EQ(create(), 3) << testing::PrintToString(sink_.messages());
  EXPECT_TRUE(sink_.errors.empty()) << testing::PrintToString(sink_.messages());
  int32_t columns = -1;
  ASSERT_EQ(multi_->rs.KTDRSet_GetFieldCount(h_, &columns), 3);
  // The column count is 0 until the first move and 3 after the rows have been read.
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(keys(), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_EQ(multi_->rs.KTDRSet_GetFieldCount(h_, &columns), 3);
  EXPECT_EQ(columns, 3);

  // Result set 0 orders by grp, then the key; 1 by name descending.
  int32_t on = 0;
  ASSERT_EQ(multi_->rs.KTDRSet_SetOption(h_, KTDRSOPT_SWITCH_RESULT, KTDLONG, &on), 3);
  ASSERT_EQ(multi_->KTDMRSet_SwitchRecordset(h_, 0), 3);
  // Group 1 gives rows 2 and 4 in key order, then group 2 gives row 3 and group 3 gives row 1.
  EXPECT_EQ(keys(), (std::vector<int32_t>{2, 4, 3, 1}));
  ASSERT_EQ(multi_->KTDMRSet_SwitchRecordset(h_, 1), 3);
  EXPECT_EQ(keys(), (std::vector<int32_t>{4, 1, 3, 2}));
  // -1 is the copy of the keys of property 111.
  primary_[0].direction = 2;
  ASSERT_EQ(multi_->KTDMRSet_SwitchRecordset(h_, -1), 3);
  EXPECT_EQ(keys(), (std::vector<int32_t>{1, 2, 3, 4}));
  // Set 2 points at the test's own primary_ list, so it follows the changed direction, while -1
  // above did not.
  ASSERT_EQ(multi_->KTDMRSet_SwitchRecordset(h_, 2), 3);
  EXPECT_EQ(keys(), (std::vector<int32_t>{4, 3, 2, 1}));

  sink_.errors.clear();
  // The sets are numbered 0 to 2, so 3 is the first number past the end.
  EXPECT_EQ(multi_->KTDMRSet_SwitchRecordset(h_, 3), 4);
  EXPECT_TRUE(sink_.has("General fault. "));
}

// A property the multi-recordset does not take costs one "Invalid
// parameters." and creation goes on.
TEST_P(MultiRecordset, RefusedPropertiesDoNotStopCreation) {
  char text[] = "not a number";
  void* something = this;
  ASSERT_EQ(create({{KTDRSOPT_CMD_HANDLE, KTDMODE_REQUIRED, 0, {}, KTDBINARY, something},
                    {KTDRSOPT_MAX_PAGES, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text}}),
            3);
  ASSERT_EQ(sink_.errors.size(), 2u) << testing::PrintToString(sink_.messages());
  for (const tagKTDErrorInfo& e : sink_.errors) {
    EXPECT_EQ(e.code, 64);
    EXPECT_STREQ(e.message, "Invalid parameters.");
  }
  // Index 8 is an option the multi-recordset does not know, marked 2. Index 9 is a known option
  // with a value of the wrong type, marked 1.
  EXPECT_EQ(props_[8].failed, 2);
  EXPECT_EQ(props_[9].failed, 1);
  EXPECT_EQ(keys(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_P(MultiRecordset, SlotsThatDoNothingOrAreNotAvailable) {
  ASSERT_EQ(create(), 3);
  // The plain table's slots are called here with a multi-recordset handle, since both tables take
  // the same handle type.
  EXPECT_EQ(plainSlots_->KTDRSet_FindText(h_, "k = 1"), 8);
  EXPECT_EQ(plainSlots_->KTDRSet_RefreshRecord(h_), 3);
  EXPECT_EQ(plainSlots_->KTDRSet_SetUserCmd(h_, 1, nullptr, nullptr), 3);
  // A strict operation the inner recordset refuses is "General fault. ".
  sink_.errors.clear();
  int32_t out = 0;
  // One refused option leaves two messages, "Invalid parameters." and the general one, and the
  // result is 4 instead of 64.
  EXPECT_EQ(multi_->rs.KTDRSet_GetOption(h_, 9999, KTDLONG, &out), 4);
  EXPECT_TRUE(sink_.has("Invalid parameters."));
  EXPECT_TRUE(sink_.has("General fault. "));
  // A passed one brings the inner result back as it is.
  EXPECT_EQ(multi_->rs.KTDRSet_Move(h_, 1, 9), 64);
}

TEST_P(MultiRecordset, InnerCreationThatFailsFailsTheCreation) {
  // A local handle keeps h_ null, so TearDown does not try to close a recordset whose creation
  // failed.
  KTDHRS__* h = nullptr;
  std::vector<tagKTDPROPERTY> props = {pointer(KTDRSOPT_CON_HANDLE, conn_->handle),
                                       pointer(KTDRSOPT_CMD_INTERFACE, module().cmd)};
  EXPECT_EQ(multi_->KTDMRSet_Create(&h, int32_t(props.size()), props.data(), &sink_), 4);
  EXPECT_TRUE(sink_.has("General fault. "));
}

GATE_ON_BOTH_DATABASES(MultiRecordset);

}  // namespace

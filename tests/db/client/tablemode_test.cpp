// Table-mode recordsets over a connection against the fake multi-recordset
// table: the definition texts, the 24 creation properties, navigation and
// the operations that table mode leaves out.
#include <cstring>

#include "rsettest.h"

namespace {

using fakerset::lines;
using fakerset::state;

// The zeroed binding keeps the name terminated, since strncpy copies at most one byte less than
// the array holds. Direction 2 comes out as DESC in the order text, the default 1 adds no word.
tagKTDRSNAMEBINDING column(uint32_t ordinal, const char* name, int32_t direction = 1) {
  tagKTDRSNAMEBINDING b{};
  b.ordinal = ordinal;
  b.direction = direction;
  std::strncpy(b.name, name, sizeof b.name - 1);
  return b;
}

class TableModeTest : public RsetTest {
 protected:
  // The recordset comes back unopened, so a test can still change its properties. Its 3 and 10
  // show up in the creation log as 116=3 and 102=10. Being local to a test body, it is gone before
  // TearDown closes the connection and frees the module.
  std::unique_ptr<CKtdRecordset> make(tagKTDRSNAMEBINDING* orderBy = nullptr) {
    return std::make_unique<CKtdRecordset>(con_, table_, key_, keyDefs_, recDef_, nullptr, nullptr,
                                           "d.NAME", "DEPS d", "d.ID = t.ID", nullptr, 3, false, 10,
                                           orderBy);
  }
  char table_[16] = "ACCOUNTS";
  char otherTable_[16] = "OTHER";
  // The zeroed last binding ends a list, as no element count is passed along; keyDefs_ ends with a
  // null pointer instead.
  tagKTDRSNAMEBINDING key_[3] = {column(1, "A"), column(2, "C"), {}};
  tagKTDRSNAMEBINDING recDef_[3] = {column(1, "ID"), column(2, "NAME"), {}};
  tagKTDRSNAMEBINDING* keyDefs_[2] = {key_, nullptr};
};

TEST_F(TableModeTest, OrderByTextAddsTheKeyColumnsTheOrderLacks) {
  tagKTDRSNAMEBINDING order[3] = {column(1, "A"), column(5, "B", 2), {}};
  // The key is A, C and the order names A and B, so only C is appended. B is no key column and
  // gets no "t." in front.
  EXPECT_EQ(make(order)->getSortStringEx(), " t.A,B DESC , t.C");
  tagKTDRSNAMEBINDING keyFirst[2] = {column(2, "C", 2), {}};
  EXPECT_EQ(make(keyFirst)->getSortStringEx(), " t.C DESC , t.A");
  EXPECT_EQ(make()->getSortStringEx(), "");
}

// The log is compared as one string, so a changed property, value or position fails. 103=-1 is
// what goes out when setMaxPages was not called, and 138 carries the order as given, without the
// key columns that getSortStringEx appends.
TEST_F(TableModeTest, CreationSendsTheDefinitionInItsOrder) {
  tagKTDRSNAMEBINDING order[2] = {column(2, "NAME", 2), {}};
  auto rs = make(order);
  rs->open();
  EXPECT_EQ(state().log,
            "mcreate 107=ptr 110='ACCOUNTS' 109=ptr 100=ptr 111=[ 1:A:0:0:0:1 2:C:0:0:0:1 ]"
            " 112=ptr 103=-1 114=null 118='d.NAME' 115='DEPS d' 117='d.ID = t.ID' 119=''"
            " 116=3 121=null 138=[ 2:NAME:0:0:0:2 ] 124=-2 125=0 127='' 128='t.ID, t.NAME'"
            " 129=0 130=0 131=0 140=0 102=10\n");
  // The fields wait for the first positioning.
  EXPECT_EQ(rs->getFldCount(), 0);
  EXPECT_TRUE(rs->moveFirst());
  EXPECT_EQ(rs->getFldCount(), 3);
}

TEST_F(TableModeTest, MaxPagesSetBeforeOpeningIsSent) {
  auto rs = make();
  rs->setMaxPages(4);
  rs->open();
  // The blanks on both sides keep a longer number such as 103=40 from matching.
  EXPECT_NE(state().log.find(" 103=4 "), std::string::npos) << state().log;
}

TEST_F(TableModeTest, DefinitionIsReadOnlyWhileOpen) {
  auto rs = make();
  rs->open();
  EXPECT_KTD_ERROR(rs->setTableName(otherTable_), "Property is read-only while object is opened. ",
                   srcTableRecordset);
  EXPECT_KTD_ERROR(rs->setRecDef(nullptr), "Property is read-only while object is opened. ",
                   srcTableRecordset);
  rs->close();
  // Without this the text of the first opening would satisfy the search below. The second one
  // shows that the refused setter left the old name in place.
  state().log.clear();
  rs->open();
  EXPECT_NE(state().log.find(" 110='ACCOUNTS' "), std::string::npos) << state().log;
}

TEST_F(TableModeTest, NavigationGoesThroughTheMultiRecordsetTable) {
  auto rs = make();
  EXPECT_FALSE(rs->move(1, KTDMOVE_RELATIVE));
  EXPECT_EQ(lines("move "), "");
  // Results are set per module call. A failed lock gives false and a lock state instead of an
  // error, and the successful moveNext further down resets that state.
  state().results["movelast"] = KTD_RC_LOCK_FAILED;
  EXPECT_FALSE(rs->moveLast());
  EXPECT_EQ(rs->getLockState(), CKtdRecordset::lockFailed);
  state().results["movefirst"] = KTD_RC_INVALID_PARAMS;
  EXPECT_FALSE(rs->moveFirst());  // reported by the result alone
  EXPECT_TRUE(rs->moveNext());
  EXPECT_EQ(rs->getLockState(), CKtdRecordset::lockNone);
  state().results["moveprev"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs->movePrev());
  // The same code that moveFirst turned into a plain false raises an error here, while
  // KTD_RC_NO_DATA just above only ends the movement.
  state().results["moveprev"] = KTD_RC_INVALID_PARAMS;
  EXPECT_KTD_ERROR(rs->movePrev(), "SQL Errors occured. ", srcRecordset);
}

TEST_F(TableModeTest, SwitchingTheResultSet) {
  auto rs = make();
  rs->SwitchRecordset(2, true);
  // The two extracts are joined after filtering, so this checks that both calls were made, not
  // which came first.
  EXPECT_EQ(lines("setoption") + lines("switch"), "setoption 136=1\nswitch 2\n");
  EXPECT_EQ(rs->getCurResult(), 2);
  state().results["switch"] = KTD_RC_INVALID_PARAMS;
  EXPECT_KTD_ERROR(rs->SwitchRecordset(3, false), "SQL Errors occured. ", srcTableRecordset);
  // A failed switch keeps the number of the last result set that was reached, 2 and not 3.
  EXPECT_EQ(rs->getCurResult(), 2);
}

TEST_F(TableModeTest, OperationsTableModeLeavesOut) {
  auto rs = make();
  CKtdCommand user(con_, "update x");
  // Setting a user command or a cursor type raises no error in table mode; the getters show that
  // neither took effect.
  rs->setUserCmd(&user, KTDRSCMD_UPDATE);
  EXPECT_EQ(rs->getUserCmd(KTDRSCMD_UPDATE), nullptr);
  rs->setCursorType(KTDCURSOR_STATIC);
  EXPECT_EQ(rs->getCursorType(), KTDCURSOR_FORWARD_ONLY);
  EXPECT_TRUE(rs->moveNext());
  // The multi-recordset table has no text search and no record refresh.
  EXPECT_KTD_ERROR(rs->Find("x"), "Not implemented with current cursor type.", srcRecordset);
  EXPECT_KTD_ERROR(rs->refreshRecord(), "Not implemented with current cursor type.",
                   srcTableRecordset);
  // The key list goes in with one zeroed binding and must come back with the same single entry.
  std::vector<tagKTDRSNAMEBINDING> key{{}}, keys;
  rs->GetPKInfo(key, keys);
  EXPECT_EQ(key.size(), 1u);
  // refresh() must not close the table: the closemulti line appears only after the explicit
  // close().
  rs->refresh();
  EXPECT_EQ(lines("closemulti") + lines("findtext") + lines("refreshrecord"), "");
  rs->close();
  EXPECT_EQ(lines("closemulti"), "closemulti\n");
}

TEST_F(TableModeTest, OpeningNeedsTheDriversEntry) {
  // With the connection already open, the interface is all that is lacking when the recordset
  // opens. The error comes before the module is called, hence the empty log.
  con_.open();
  env_.SetOdbcInterface(nullptr);
  auto rs = make();
  EXPECT_KTD_ERROR(rs->open(), "Cannot find KTDGetModuleInterface in library. ", srcTableRecordset);
  EXPECT_EQ(state().log, "");
  EXPECT_FALSE(rs->IsOpened());
}

TEST_F(TableModeTest, FailedCreationLeavesItClosed) {
  state().results["mcreate"] = KTD_RC_INVALID_PARAMS;
  auto rs = make();
  EXPECT_KTD_ERROR(rs->open(), "Error creating MultiRecordset. ", srcTableRecordset);
  EXPECT_FALSE(rs->IsOpened());
  EXPECT_EQ(rs->GetHandle(), nullptr);
}

}  // namespace

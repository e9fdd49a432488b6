// Editing the current row through CKtdRecordset and its accessors, and the
// user commands installed before each edit, against the fake recordset
// module.
#include <functional>

#include "rsettest.h"

namespace {

using fakerset::lines;
using fakerset::state;

// AddNew without an argument clears the fields along with their modified marks, so the "old" put
// into field 1 beforehand is not sent. Update then lists ordinal 3 alone: the module counts
// columns from one, and the field set after AddNew has index 2.
TEST_F(RsetTest, UpdateAfterAddNewSendsOnlyTheFieldsThatWereSet) {
  CKtdRecordset& rs = positioned();
  rs.getFld(1).setVal("old");
  rs.AddNew();
  EXPECT_FALSE(rs.getFld(1).getModified());
  EXPECT_STREQ(rs.getFld(1).AsKTDLPSTR(), "");
  rs.getFld(2).setVal(2.5);
  EXPECT_EQ(rs.Update(), KTD_RC_SUCCESS);
  EXPECT_EQ(lines("addnew") + lines("update"), "addnew 1\nupdate 1 [ 3 ]\n");
  EXPECT_EQ(rs.getFld(0).getStatus(), 0);  // cleared, not NULL
}

// After Edit the list for the module does not depend on modified marks: no value is set here, and
// ordinals 1 and 3 are still sent. Ordinal 2 is left out because field 1 was made read-only before
// the edit.
TEST_F(RsetTest, UpdateAfterEditSendsEveryWritableField) {
  CKtdRecordset& rs = positioned();
  rs.getFld(1).setReadOnly(true);
  rs.Edit();
  EXPECT_EQ(rs.Update(), KTD_RC_SUCCESS);
  EXPECT_EQ(lines("edit") + lines("update"), "edit 1\nupdate 1 [ 1 3 ]\n");
  // The accessors see the row as written.
  EXPECT_EQ(lines("getdata"), "getdata 1\n");
}

// AddNew(true) keeps the modified marks as well as the values. Field 1 was set before the call and
// nothing after it, yet Update sends ordinal 2.
TEST_F(RsetTest, AddNewKeepingValuesLeavesThePreviousRow) {
  CKtdRecordset& rs = positioned();
  rs.getFld(1).setVal("kept");
  rs.AddNew(true);
  EXPECT_STREQ(rs.getFld(1).AsKTDLPSTR(), "kept");
  EXPECT_EQ(rs.Update(), KTD_RC_SUCCESS);
  EXPECT_EQ(lines("update"), "update 1 [ 2 ]\n");
}

// With no row to stand on, AddNew first turns on option 126, the one setEmptyQuery sets, moves to
// get a row, and turns the option off again before addnew. The order matters: left on, the option
// would also apply to later moves.
TEST_F(RsetTest, AddNewOnAnEmptyResultPositionsOnAnEmptyRowFirst) {
  state().recCount = 0;
  CKtdRecordset& rs = positioned();
  rs.AddNew();
  // The accessor being added to does not take the empty row.
  EXPECT_EQ(state().log, "setoption 126=1\nmovenext\nsetoption 126=0\naddnew 1\n");

  // A failing move is passed over; the accessor gets its auto fetch back.
  state().log.clear();
  // The result stays installed in the fake until it is replaced or erased, so the move inside
  // AddNew fails. AddNew must neither throw nor skip the step that puts option 126 back to 0.
  state().results["movenext"] = KTD_RC_INVALID_PARAMS;
  rs.AddNew();
  EXPECT_EQ(state().log, "setoption 126=1\nmovenext\nsetoption 126=0\naddnew 1\n");
  // A second automatic accessor gives the next move two accessors to refresh. If the failed move
  // had left the first one's auto fetch off, the log would show "getdata 2" alone.
  CKtdDynAccessor mine(true);
  rs.addAccessor(&mine);
  state().log.clear();
  state().results.erase("movenext");
  state().recCount = 3;
  rs.moveNext();
  EXPECT_EQ(lines("getdata"), "getdata 1\ngetdata 2\n");
}

// KTD_RC_NO_DATA is an ordinary answer here and comes back as the return value, so callers have to
// check it. KTD_RC_INVALID_PARAMS from the same module call becomes an XKtdError marked as an SQL
// error.
TEST_F(RsetTest, UpdateAndDeleteAnswerNoDataWithoutThrowing) {
  CKtdRecordset& rs = positioned();
  state().results["update"] = KTD_RC_NO_DATA;
  state().results["delete"] = KTD_RC_NO_DATA;
  EXPECT_EQ(rs.Update(), KTD_RC_NO_DATA);
  EXPECT_EQ(rs.Delete(), KTD_RC_NO_DATA);
  state().results["update"] = KTD_RC_INVALID_PARAMS;
  auto error = ktdErrorOf([&] { rs.Update(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "SQL Errors occured. ");
  EXPECT_EQ(error->GetSource(), XKtdError::srcRecordsetModule);
  EXPECT_TRUE(error->IsSQL());
}

// Pointers to the fake's two flags let one body test both ends; KTD_RC_SUCCESS in a flag means the
// cursor stands there. The flag goes back to KTD_RC_FALSE after each pass, so the second pass
// depends on bof alone. The refusal comes before any module call, hence no edit or delete lines.
TEST_F(RsetTest, EditAndDeleteRefuseAnUnpositionedCursor) {
  for (int32_t* end : {&state().eof, &state().bof}) {
    SCOPED_TRACE(end == &state().eof ? "after the last row" : "before the first row");
    CKtdRecordset& rs = positioned();
    *end = KTD_RC_SUCCESS;
    EXPECT_KTD_ERROR(rs.Edit(), "Can't update unpositioned cursor", srcRecordsetModule);
    EXPECT_KTD_ERROR(rs.Delete(), "Can't update unpositioned cursor", srcRecordsetModule);
    EXPECT_EQ(lines("edit") + lines("delete"), "");
    *end = KTD_RC_FALSE;
  }
}

// With eofAfterDelete set, the fake reports the end of the rows once the delete is done. The
// second Delete must then succeed without a getdata, since there is no current row to read.
TEST_F(RsetTest, DeleteRefreshesTheAccessorsUnlessNoRowIsLeft) {
  CKtdRecordset& rs = positioned();
  EXPECT_EQ(rs.Delete(), KTD_RC_SUCCESS);
  EXPECT_EQ(state().log, "delete\ngetdata 1\n");
  state().log.clear();
  state().eofAfterDelete = KTD_RC_SUCCESS;
  EXPECT_EQ(rs.Delete(), KTD_RC_SUCCESS);
  EXPECT_EQ(state().log, "delete\n");
}

// Update still reaches the module after the cancel and lists all three ordinals, although no field
// was set. The limit to modified fields belongs to AddNew.
TEST_F(RsetTest, CancelEditEndsTheEdit) {
  CKtdRecordset& rs = positioned();
  rs.Edit();
  rs.CancelEdit();
  EXPECT_EQ(lines("canceledit"), "canceledit 1\n");
  EXPECT_EQ(rs.Update(), KTD_RC_SUCCESS);
  EXPECT_EQ(lines("update"), "update 1 [ 1 2 3 ]\n");
}

// The calls are wrapped in functions so that one loop can run them all against a closed recordset.
// The error source must be srcRecordset, not srcRecordsetModule: the class refuses by itself, and
// the module's log stays empty.
TEST_F(RsetTest, OperationsOfAnOpenRecordsetRefuseAClosedOne) {
  const std::pair<const char*, std::function<void(CKtdRecordset&)>> cases[] = {
      {"AddNew", [](CKtdRecordset& rs) { rs.AddNew(); }},
      {"Edit", [](CKtdRecordset& rs) { rs.Edit(); }},
      {"Update", [](CKtdRecordset& rs) { rs.Update(); }},
      {"CancelEdit", [](CKtdRecordset& rs) { rs.CancelEdit(); }},
      {"Delete", [](CKtdRecordset& rs) { rs.Delete(); }},
      {"Lock", [](CKtdRecordset& rs) { rs.Lock(0); }},
      {"setLockType", [](CKtdRecordset& rs) { rs.setLockType(2); }},
      {"setCachingFind", [](CKtdRecordset& rs) { rs.setCachingFind(true); }},
      {"setEmptyQuery", [](CKtdRecordset& rs) { rs.setEmptyQuery(true); }},
      {"setFullShiftMode", [](CKtdRecordset& rs) { rs.setFullShiftMode(1); }},
      {"EnablePassiveControl", [](CKtdRecordset& rs) { rs.EnablePassiveControl(true); }},
      {"beginBatch", [](CKtdRecordset& rs) { rs.beginBatch(); }},
      {"endBatch", [](CKtdRecordset& rs) { rs.endBatch(); }},
      {"getCurPos", [](CKtdRecordset& rs) { rs.getCurPos(); }},
      {"applyToolsWhereCond", [](CKtdRecordset& rs) { rs.applyToolsWhereCond(true); }},
      {"resetAdditionalParams", [](CKtdRecordset& rs) { rs.resetAdditionalParams(); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    CKtdRecordset& rs = closed();
    EXPECT_KTD_ERROR(call(rs), "Object is not opened.", srcRecordset);
  }
  EXPECT_EQ(state().log, "");
  // The lock type is kept for the caller even so.
  EXPECT_EQ(rs_->getLockType(), 0);
  // setLockType stores its value before it checks that the recordset is open, so the getter goes
  // from 0 to 2 although the call throws. The 0 just before also shows that closed() gives a new
  // recordset, as an earlier case had already set 2.
  EXPECT_KTD_ERROR(rs_->setLockType(2), "Object is not opened.", srcRecordset);
  EXPECT_EQ(rs_->getLockType(), 2);
}

// ---- User commands ----------------------------------------------------------

class UserCmdTest : public RsetTest {
 protected:
  // The loop index serves as array position, command text and KTDCmdType_RSet_t value alike, so
  // "cmd 4" in a log is the command of kind 4. The parameter's value name and version are there to
  // be recognised in the usercmd lines.
  void SetUp() override {
    RsetTest::SetUp();
    for (int kind = 0; kind < 5; ++kind) {
      cmds_[kind] = std::make_unique<CKtdCommand>(con_, ("cmd " + std::to_string(kind)).c_str());
      CKtdParameter* p = cmds_[kind]->addParam("p", KTDLONG, nullptr, nullptr, 4);
      p->setValName("ID");
      p->setVersion(3);
    }
  }
  // The recordset receives plain pointers; cmds_ keeps the ownership.
  void install(CKtdRecordset& rs) {
    for (int kind = 0; kind < 5; ++kind)
      rs.setUserCmd(cmds_[kind].get(), static_cast<KTDCmdType_RSet_t>(kind));
  }
  // The kinds the log shows installed, in order.
  static std::string kinds() {
    // "usercmd " is eight characters long, so the character at offset 8 of a line is the kind,
    // which must be a single digit. The step relies on every line ending in a newline: after the
    // last one, at equals the size and the loop stops, while a missing one would turn npos + 1
    // into 0 and start over.
    std::string out, all = lines("usercmd");
    for (size_t at = 0; at < all.size(); at = all.find('\n', at) + 1) out += all[at + 8];
    return out;
  }
  std::unique_ptr<CKtdCommand> cmds_[5];
};

// The kinds are sent anew before each operation, not once per recordset: AddNew and Edit on the
// same recordset each send 0, 1, 3 and 4, which gives "01340134".
TEST_F(UserCmdTest, EachEditInstallsItsKinds) {
  const std::pair<const char*, std::function<void(CKtdRecordset&)>> cases[] = {
      {"01340134",
       [](CKtdRecordset& rs) {
         rs.AddNew();
         rs.Edit();
       }},
      {"24", [](CKtdRecordset& rs) { rs.Delete(); }},
      {"4", [](CKtdRecordset& rs) { rs.refreshRecord(); }},
  };
  for (const auto& [expected, call] : cases) {
    SCOPED_TRACE(expected);
    CKtdRecordset& rs = positioned();
    install(rs);
    call(rs);
    EXPECT_EQ(kinds(), expected);
  }
}

TEST_F(UserCmdTest, CommandIsCreatedWithItsTextAndItsParametersGoToTheModule) {
  CKtdRecordset& rs = positioned();
  install(rs);
  // The log of the fake command module is emptied after install(), so the create line found below
  // must come from refreshRecord: storing a user command does not create it, its first use does.
  reinterpret_cast<void (*)()>(osModuleSymbol(module_, "ktdFakeCmdReset"))();
  rs.refreshRecord();
  EXPECT_EQ(lines("usercmd"), "usercmd 4 [1 dir 1 0x40 len 4 'ID' v3] cmd\n");
  EXPECT_EQ(lines("refreshrecord") + lines("getdata"), "refreshrecord\ngetdata 1\n");
  const std::string log = cmdLog();
  EXPECT_NE(log.find("create 13=0 18=0 33=1 14=1 11='cmd 4'\n"), std::string::npos) << log;
  // The parameter travels inside the usercmd line, as 'ID' v3, and is not bound on the command
  // itself.
  EXPECT_EQ(log.find("bind"), std::string::npos) << log;
}

// Valid kinds run from 0 to 4. The setter passes over kind 5 and a null command without an error,
// and the getter answers null for a kind that is out of range or unset. User commands can be
// stored before the recordset is opened.
TEST_F(UserCmdTest, KindsOutOfRangeAndNullCommandsAreNotStored) {
  CKtdRecordset& rs = closed();
  rs.setUserCmd(nullptr, KTDRSCMD_UPDATE);
  rs.setUserCmd(cmds_[0].get(), static_cast<KTDCmdType_RSet_t>(5));
  EXPECT_EQ(rs.getUserCmd(KTDRSCMD_UPDATE), nullptr);
  EXPECT_EQ(rs.getUserCmd(static_cast<KTDCmdType_RSet_t>(5)), nullptr);
  rs.setUserCmd(cmds_[2].get(), KTDRSCMD_DELETE);
  EXPECT_EQ(rs.getUserCmd(KTDRSCMD_DELETE), cmds_[2].get());
}

TEST_F(UserCmdTest, CloseClosesAndForgetsTheUserCommands) {
  CKtdRecordset& rs = positioned();
  install(rs);
  rs.refreshRecord();
  // refreshRecord uses kind 4 alone, so this is the command that is known to be open before
  // close(). The recordset closes it and drops its pointer, but the object still belongs to cmds_
  // and can be queried afterwards.
  ASSERT_TRUE(cmds_[4]->IsOpened());
  rs.close();
  EXPECT_FALSE(cmds_[4]->IsOpened());
  EXPECT_EQ(rs.getUserCmd(KTDRSCMD_REFRESH), nullptr);
}

}  // namespace

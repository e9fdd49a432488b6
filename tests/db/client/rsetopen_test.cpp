// Opening a CKtdRecordset over a command, its moves, fields and accessors,
// against the fake recordset module.
#include <cstring>
#include <functional>
#include <string>

#include "rsettest.h"

namespace {

using fakerset::lines;
using fakerset::state;

// The whole create line is compared, so the order of the properties counts too. Against the
// forward cursor, the static one appends 8=6, a limit of 100 inserts 130=100 131=1 after 105, and
// the ANSI server turns 18=0 into 18=2.
TEST_F(RsetTest, CreationPropertiesOfPlainCursors) {
  struct Case {
    const char* what;
    KTDCursorType_t type;
    int32_t blobLimit;
    KTDEncoding_t server, client;
    const char* expected;
  } cases[] = {
      {"forward", KTDCURSOR_FORWARD_ONLY, 0, KTDENC_OEM, KTDENC_OEM,
       "create 100=ptr 101=ptr 104/1=1 102=10 103=-1 148=0 17=1 105=0 18=0 33=1 29=0\n"},
      {"client cache", KTDCURSOR_STATIC, 0, KTDENC_OEM, KTDENC_OEM,
       "create 100=ptr 101=ptr 104/1=1 102=10 103=-1 148=0 17=1 105=0 18=0 33=1 29=0 8=6\n"},
      {"cached large values", KTDCURSOR_FORWARD_ONLY, 100, KTDENC_OEM, KTDENC_OEM,
       "create 100=ptr 101=ptr 104/1=1 102=10 103=-1 148=0 17=1 105=0 130=100 131=1 18=0 33=1"
       " 29=0\n"},
      // The server's encoding is named only when it differs from the client's.
      {"ANSI server", KTDCURSOR_FORWARD_ONLY, 0, KTDENC_ANSI, KTDENC_OEM,
       "create 100=ptr 101=ptr 104/1=1 102=10 103=-1 148=0 17=1 105=0 18=2 33=1 29=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset drops the create line of the previous case, which lines("create") would otherwise
    // return together with the new one.
    fakerset::reset();
    cmd_.close();
    cmd_.setServerEncoding(c.server);
    cmd_.setClientEncoding(c.client);
    CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, c.type);
    rs.setBlobLimitSize(c.blobLimit);
    rs.open();
    EXPECT_EQ(lines("create"), c.expected);
    EXPECT_EQ(rs.getMaxPages(), -1);
  }
}

// The request shows as 143=1, between 29 and 8. Once the recordset is open the setter throws even
// for switching the fetch off, so the choice has to be made before open().
TEST_F(RsetTest, BackgroundFetchIsAskedForAtCreationOnly) {
  CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
  rs.setBackgroundFetch(true);
  rs.open();
  EXPECT_EQ(lines("create"),
            "create 100=ptr 101=ptr 104/1=1 102=10 103=-1 148=0 17=1 105=0 18=0 33=1 29=0 143=1"
            " 8=6\n");
  EXPECT_KTD_ERROR(rs.setBackgroundFetch(false), "Property is read-only while object is opened. ",
                   srcRecordset);
}

// After a failed create the handle must be null and IsOpened() false, so that the object does not
// look usable. A recordset without a command fails with a message of its own.
TEST_F(RsetTest, FailedCreationLeavesTheRecordsetClosed) {
  state().results["create"] = KTD_RC_INVALID_PARAMS;
  CKtdRecordset rs(cmd_);
  EXPECT_KTD_ERROR(rs.open(), "Error creating recordset. ", srcRecordset);
  EXPECT_FALSE(rs.IsOpened());
  EXPECT_EQ(rs.GetHandle(), nullptr);
  EXPECT_KTD_ERROR(CKtdRecordset().open(), "Invalid command. ", srcRecordset);
}

// Two groups of setters are told apart. Page size and automatic timestamp are fixed at creation,
// and a refused value is not stored: the page size remains 10. The others may change while the
// recordset is open and go to the module at once as options.
TEST_F(RsetTest, CursorOptionsAreReadOnlyWhileOpen) {
  CKtdRecordset& rs = positioned();
  EXPECT_KTD_ERROR(rs.setPageSize(20), "Property is read-only while object is opened. ",
                   srcRecordset);
  EXPECT_EQ(rs.getPageSize(), 10);
  EXPECT_KTD_ERROR(rs.setAutoTimestamp(true), "Property is read-only while object is opened. ",
                   srcRecordset);
  rs.setMaxPages(3);
  rs.setAutoRefresh(true);
  // The fake answers getoption from longOptions, so the value is planted there. The getter asks
  // the module instead of remembering what was set, which is why the log ends with "getoption 37".
  state().longOptions[KTDPROP_REPAIR_NULL_DATA] = 1;
  rs.setRepairUpdatedCacheFieldsNullData(true);
  EXPECT_TRUE(rs.getRepairUpdatedCacheFieldsNullData());
  EXPECT_EQ(state().log, "setoption 103=3\nsetoption 148=1\nsetoption 37=1\ngetoption 37\n");
}

// The fields stand over a row buffer with zeroed data and NULL indicators
// until the module fills it; large values get room only under a limit.
TEST_F(RsetTest, DefaultAccessorBindsEveryFieldOfTheRow) {
  // DOC is a large value column added to the three the fake starts with, and it becomes the field
  // with index 3.
  state().columns.push_back({"DOC", KTDBLOB, 0});
  for (int32_t limit : {0, 100}) {
    SCOPED_TRACE(limit);
    state().log.clear();
    CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
    rs.setBlobLimitSize(limit);
    rs.open();
    // Without a limit DOC is left out of the accessor, which binds 3 columns, but it still has a
    // field object, with a buffer length of 0. With a limit of 100 it is bound as the fourth
    // column and gets 100 bytes.
    EXPECT_EQ(lines("addaccessor"), limit ? "addaccessor 1 count 4\n" : "addaccessor 1 count 3\n");
    ASSERT_EQ(rs.getFldCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      CKtdField& f = rs.getFld(i);
      EXPECT_TRUE(f.isNull()) << i;
      const auto* data = static_cast<const char*>(f.getValPtr());
      EXPECT_EQ(std::string(data, size_t(f.getBufferLen())), std::string(f.getBufferLen(), '\0'))
          << i;
    }
    // Addresses are compared: lookup by name and by index must lead to the same field object, not
    // to equal copies.
    EXPECT_EQ(&rs.getFld("amount"), &rs.getFld(2));
    EXPECT_EQ(rs.getFld(3).getBufferLen(), limit);
    // The reset also puts the fake's columns back to its own three, so DOC has to be added again
    // for the next pass.
    fakerset::reset();
    state().columns.push_back({"DOC", KTDBLOB, 0});
  }
}

// A result without columns at open gets its fields at the first moveNext,
// also when there is no row; the other moves build them only on a row.
TEST_F(RsetTest, FirstMoveBuildsTheFieldsOfAnEmptyResult) {
  // The columns are hidden during open() and put back afterwards, so that the fields can only come
  // from a later move.
  const auto columns = state().columns;
  state().columns.clear();
  CKtdRecordset rs(cmd_);
  rs.open();
  EXPECT_EQ(rs.getFldCount(), 0);
  EXPECT_FALSE(rs.ifWasFirstMove());
  state().columns = columns;
  // movePrev is tried first, while there are still no fields. After moveNext has built the three
  // fields, nothing would show whether movePrev builds them without a row.
  state().results["moveprev"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.movePrev());
  EXPECT_EQ(rs.getFldCount(), 0);
  state().results["movenext"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.moveNext());
  EXPECT_EQ(rs.getFldCount(), 3);
  EXPECT_TRUE(rs.ifWasFirstMove());
}

// A failed lock makes the move answer false, without an exception, and sets lockFailed. The next
// successful move brings the state back to lockNone, so the state describes the last move alone.
// One getdata line for two moves shows that the failed one does not refresh the accessors.
TEST_F(RsetTest, MovesSetTheLockState) {
  struct Case {
    const char* slot;
    std::function<bool(CKtdRecordset&)> move;
  } cases[] = {
      {"movenext", [](CKtdRecordset& rs) { return rs.moveNext(); }},
      {"moveprev", [](CKtdRecordset& rs) { return rs.movePrev(); }},
      {"movefirst", [](CKtdRecordset& rs) { return rs.moveFirst(); }},
      {"movelast", [](CKtdRecordset& rs) { return rs.moveLast(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    fakerset::reset();
    CKtdRecordset& rs = positioned();
    EXPECT_EQ(rs.getLockState(), CKtdRecordset::lockNone);
    state().results[c.slot] = KTD_RC_LOCK_FAILED;
    EXPECT_FALSE(c.move(rs));
    EXPECT_EQ(rs.getLockState(), CKtdRecordset::lockFailed);
    state().results.erase(c.slot);
    EXPECT_TRUE(c.move(rs));
    EXPECT_EQ(rs.getLockState(), CKtdRecordset::lockNone);
    EXPECT_EQ(lines("getdata"), "getdata 1\n");
  }
  // A failure of the module's own reached the error list already.
  CKtdRecordset& rs = positioned();
  state().results["movenext"] = KTD_RC_FALSE;
  EXPECT_KTD_ERROR(rs.moveNext(), "SQL Errors occured. ", srcRecordset);
  // The general move() has a result slot of its own, "move". KTD_RC_NO_DATA there gives false and
  // leaves the accessors as they were.
  state().results["move"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.move(2, KTDMOVE_RELATIVE));
  EXPECT_EQ(lines("getdata"), "");
}

// A caller's accessors: registered with the module, refreshed after each
// move when they fetch automatically, on request otherwise.
TEST_F(RsetTest, AccessorsOfTheCaller) {
  CKtdRecordset& rs = positioned();
  int32_t id = 0, idInd = 0, amountInd = 0;
  double amount = 0;
  CKtdDynAccessor automatic, manual(false), empty;
  automatic.AddBinding(1, KTDLONG, &id, 4, &idInd);
  manual.AddBinding(1, KTDLONG, &id, 4, &idInd);
  manual.AddBinding(2, KTDLPSTR, nullptr, 0, nullptr);
  manual.AddBinding(3, KTDDOUBLE, &amount, 8, &amountInd);
  // RemoveBinding takes a position counted from zero, not an ordinal: 1 removes the second entry,
  // the one for column 2, and leaves columns 1 and 3. An entry with ordinal 0 ends the list, also
  // when it is empty.
  manual.RemoveBinding(1);
  const tagKTDRSETBINDING* b = manual.getBindings();
  EXPECT_EQ(b[0].ordinal, 1u);
  EXPECT_EQ(b[1].ordinal, 3u);
  // A bound variable is described by its distance from the accessor object, so the accessor must
  // not be moved or copied while its bindings are in use.
  EXPECT_EQ(b[1].valueOffset, reinterpret_cast<char*>(&amount) - reinterpret_cast<char*>(&manual));
  EXPECT_EQ(b[2].ordinal, 0u);
  EXPECT_EQ(empty.getBindings()[0].ordinal, 0u);

  EXPECT_KTD_ERROR(rs.updateAccessor(&automatic), "Accessor is not added to this recordset",
                   srcRecordsetModule);
  rs.addAccessor(&automatic);
  rs.addAccessor(&manual);
  rs.addAccessor(&empty);
  // The default accessor already holds number 1, so the caller's get 2, 3 and 4 in the order they
  // are added. An accessor without bindings is registered too, with count 0.
  EXPECT_EQ(state().log, "addaccessor 2 count 1\naddaccessor 3 count 2\naddaccessor 4 count 0\n");
  EXPECT_EQ(manual.getOwner(), &rs);
  state().log.clear();
  ASSERT_TRUE(rs.moveNext());
  // Number 3 is missing because it was built with false and does not fetch on a move;
  // updateAccessors(true) below includes it.
  EXPECT_EQ(state().log, "movenext\ngetdata 1\ngetdata 2\ngetdata 4\n");
  state().log.clear();
  rs.updateAccessors(true);
  EXPECT_EQ(state().log, "getdata 1\ngetdata 2\ngetdata 3\ngetdata 4\n");
  state().results["getdata"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.updateAccessor(&manual));

  // Taken off the list, an accessor is no longer refreshed; the module
  // keeps its registration.
  state().results.erase("getdata");
  rs.delAccessor(&automatic);
  state().log.clear();
  ASSERT_TRUE(rs.moveNext());
  EXPECT_EQ(state().log, "movenext\ngetdata 1\ngetdata 4\n");
  // The accessors belong to the caller and remain after close(), so the recordset has to clear
  // their owner pointers.
  rs.close();
  EXPECT_EQ(manual.getOwner(), nullptr);
}

// The old default accessor is deleted before the one for the new columns is added, and the new one
// takes the next number, 2. When there is no further result, the call answers false and the fields
// of the last result stay in place.
TEST_F(RsetTest, MoreResultsRebuildsTheDefaultAccessor) {
  CKtdRecordset& rs = positioned();
  state().columns = {{"N", KTDDOUBLE, 8}};
  EXPECT_TRUE(rs.moreResults());
  EXPECT_EQ(state().log, "moreresults\ndeleteaccessor 1\naddaccessor 2 count 1\n");
  ASSERT_EQ(rs.getFldCount(), 1);
  EXPECT_STREQ(rs.getFld(0).getName(), "N");
  state().results["moreresults"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.moreResults());
  EXPECT_EQ(rs.getFldCount(), 1);
}

}  // namespace

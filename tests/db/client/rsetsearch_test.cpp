// Searching, bookmarks, locks and the options of an open CKtdRecordset, and
// the creation properties of a keyed cursor, against the fake recordset
// module.
#include <cstring>
#include <functional>

#include "rsettest.h"

namespace {

using fakerset::lines;
using fakerset::state;

TEST_F(RsetTest, OptionsOfAnOpenRecordsetReachTheModule) {
  int32_t value = 0;
  // Most calls pass their argument on, but setCachingFind inverts it: true sends 0 and false sends
  // 1. beginBatch and endBatch are the two values of one option, 137, and a filter uses option 145
  // for a number and a text alike.
  const std::pair<std::string, std::function<void(CKtdRecordset&)>> cases[] = {
      {"setoption 120=0\n", [](CKtdRecordset& rs) { rs.setCachingFind(true); }},
      {"setoption 120=1\n", [](CKtdRecordset& rs) { rs.setCachingFind(false); }},
      {"setoption 126=1\n", [](CKtdRecordset& rs) { rs.setEmptyQuery(true); }},
      {"setoption 134=3\n", [](CKtdRecordset& rs) { rs.setFullShiftMode(3); }},
      {"setoption 135=1\n", [](CKtdRecordset& rs) { rs.EnablePassiveControl(true); }},
      {"setoption 137=1\n", [](CKtdRecordset& rs) { rs.beginBatch(); }},
      {"setoption 137=0\n", [](CKtdRecordset& rs) { rs.endBatch(); }},
      {"setoption 132=2\n", [](CKtdRecordset& rs) { rs.setLockType(2); }},
      {"setoption 145=5\n", [](CKtdRecordset& rs) { rs.setFilter(5); }},
      {"setoption 145='AMOUNT > 1'\n", [](CKtdRecordset& rs) { rs.setFilter("AMOUNT > 1"); }},
      {"setoption 146='NAME DESC'\n", [](CKtdRecordset& rs) { rs.setSort("NAME DESC"); }},
      {"setoption 35='ACC_SEQ'\n", [](CKtdRecordset& rs) { rs.setSequenceName("ACC_SEQ"); }},
      {"setoption 139 [dir 1 type 0x40 len 4]\n",
       [&](CKtdRecordset& rs) { rs.addAdditionalParam(KTDLONG, &value, 4); }},
      {"setoption 142 type 1 null\n", [](CKtdRecordset& rs) { rs.resetAdditionalParams(); }},
  };
  // The whole log must equal the one expected line, so a setter that sent a second option or
  // refreshed the accessors would fail here.
  for (const auto& [expected, call] : cases) {
    SCOPED_TRACE(expected);
    CKtdRecordset& rs = positioned();
    call(rs);
    EXPECT_EQ(state().log, expected);
  }
}

TEST_F(RsetTest, FilterSortAndSequenceKeepTheirTexts) {
  CKtdRecordset& rs = positioned();
  rs.setFilter("AMOUNT > 1");
  rs.setSort("NAME");
  EXPECT_STREQ(rs.getFilter(), "AMOUNT > 1");
  EXPECT_STREQ(rs.getSortString(), "NAME");
  rs.setSequenceName("ACC_SEQ");
  // A key of the form "setoption 35" makes this one option fail and leaves the others working. The
  // name is stored only after the module has accepted it, so the getter still answers "ACC_SEQ"
  // and not "S".
  state().results["setoption 35"] = KTD_RC_INVALID_PARAMS;
  EXPECT_KTD_ERROR(rs.setSequenceName("S"), "SQL Errors occured. ", srcRecordsetModule);
  EXPECT_STREQ(rs.getSequenceName(), "ACC_SEQ");
}

// Setting the condition only stores it; nothing is sent until applyToolsWhereCond. Passing false
// sends an empty text to take the condition off. A null pointer is stored as an empty text, so the
// getter gives back a string and not null.
TEST_F(RsetTest, ToolsConditionIsAppliedOrCleared) {
  CKtdRecordset& rs = positioned();
  rs.setToolsWhereCond("t.BRANCH = 1");
  rs.applyToolsWhereCond(true);
  rs.applyToolsWhereCond(false);
  EXPECT_EQ(state().log, "setoption 127='t.BRANCH = 1'\nsetoption 127=''\n");
  rs.setToolsWhereCond(nullptr);
  EXPECT_STREQ(rs.getToolsWhereCond(), "");

  // The module's result code decides the kind of error: 5 gives a plain one with IsSQL() false,
  // while KTD_RC_INVALID_PARAMS gives an SQL error.
  state().results["setoption 127"] = 5;
  auto plain = ktdErrorOf([&] { rs.applyToolsWhereCond(true); });
  ASSERT_TRUE(plain);
  EXPECT_STREQ(plain->what(), "Plain error. ");
  EXPECT_FALSE(plain->IsSQL());
  EXPECT_EQ(plain->GetSource(), XKtdError::srcRecordsetModule);
  state().results["setoption 127"] = KTD_RC_INVALID_PARAMS;
  auto sql = ktdErrorOf([&] { rs.applyToolsWhereCond(true); });
  ASSERT_TRUE(sql);
  EXPECT_STREQ(sql->what(), "SQL Errors occured. ");
  EXPECT_TRUE(sql->IsSQL());
}

// The module counts rows from one and getCurPos subtracts one, so the module's 1 becomes 0. When
// the fake has no value for the option the answer is -1, which callers can tell from the first
// row.
TEST_F(RsetTest, CurrentPositionIsZeroBased) {
  CKtdRecordset& rs = positioned();
  state().longOptions[KTDRSOPT_CUR_POS] = 1;
  EXPECT_EQ(rs.getCurPos(), 0);
  state().longOptions.erase(KTDRSOPT_CUR_POS);
  EXPECT_EQ(rs.getCurPos(), -1);
}

// With three columns the valid indexes are 0 to 2. An index outside them or an unknown name is
// answered with false before the module is called, and the stored field stays -1. A name is turned
// into its index, so "amount" is sent as 34=2, counted from zero.
TEST_F(RsetTest, AutoIncrementFieldMustBeAColumn) {
  CKtdRecordset& rs = positioned();
  EXPECT_FALSE(rs.setAutoincField(3));
  EXPECT_FALSE(rs.setAutoincField(-1));
  EXPECT_FALSE(rs.setAutoincField("absent"));
  EXPECT_EQ(state().log, "");
  EXPECT_EQ(rs.getAutoincField(), -1);
  EXPECT_TRUE(rs.setAutoincField("amount"));
  EXPECT_EQ(state().log, "setoption 34=2\n");
  EXPECT_EQ(rs.getAutoincField(), 2);
}

// Two checks come before the module is asked: the cursor has to be the client cache one, and the
// kind has to be 1. Either refusal is a plain false, not an exception.
TEST_F(RsetTest, SpecialFieldOnlyOnTheClientCacheCursorAndOnlyOfKindOne) {
  CKtdRecordset& forward = positioned(KTDLOCATION_CLIENT, KTDCURSOR_FORWARD_ONLY);
  EXPECT_FALSE(forward.setSpecField(1, 1));
  EXPECT_EQ(forward.getSpecField(1), 0);
  CKtdRecordset& rs = positioned();
  EXPECT_FALSE(rs.setSpecField(1, 2));
  EXPECT_EQ(state().log, "");
  EXPECT_TRUE(rs.setSpecField(1, 1));
  EXPECT_EQ(rs.getSpecField(1), 1);
  // The module answers with the column it took, which may not be the one asked.
  state().results["specfield"] = 0;
  // The fake answers column 0 to a request for column 2, and this mismatch alone makes the result
  // false.
  EXPECT_FALSE(rs.setSpecField(2, 1));
}

// The new field comes after the three columns of the result, at index 3. On a forward-only cursor
// addField does nothing and raises no error, so the caller cannot tell from the call that no field
// was added.
TEST_F(RsetTest, AddedFieldGetsItsOwnFieldObject) {
  CKtdRecordset& rs = positioned();
  rs.addField("MARK", KTDLONG, 4, 9);
  EXPECT_EQ(lines("addfield"), "addfield MARK 0 0x40 4 9\n");
  ASSERT_EQ(rs.getFldCount(), 4);
  EXPECT_STREQ(rs.getFld(3).getName(), "MARK");
  CKtdRecordset& forward = positioned(KTDLOCATION_CLIENT, KTDCURSOR_FORWARD_ONLY);
  forward.addField("MARK", KTDLONG, 4, 9);
  EXPECT_EQ(state().log, "");
}

TEST_F(RsetTest, TableNameAndAllRecordsStatementAreReadFromTheModule) {
  // The old content shows that getTableName writes an empty string into the caller's buffer even
  // when the recordset is closed, and does not leave the buffer untouched.
  char buffer[1024] = "junk";
  EXPECT_STREQ(closed().getTableName(buffer), "");
  EXPECT_EQ(state().log, "");
  state().tableName = "ACCOUNTS";
  CKtdRecordset& rs = positioned();
  EXPECT_STREQ(rs.getTableName(buffer), "ACCOUNTS");
  // Without a table name getTableName still answers, with an empty text, whereas getAllRecordsSql
  // throws.
  state().tableName.clear();
  EXPECT_STREQ(rs.getTableName(buffer), "");
  EXPECT_KTD_ERROR(rs.getAllRecordsSql(buffer), "SQL Errors occured. ", srcRecordsetModule);
}

// ---- Searching ----------------------------------------------------------

TEST_F(RsetTest, FindByTextNeedsTheClientCacheCursor) {
  CKtdRecordset& rs = positioned();
  EXPECT_TRUE(rs.Find("acc"));
  EXPECT_EQ(state().log, "findtext 'acc'\ngetdata 1\n");
  state().log.clear();
  state().results["findtext"] = KTD_RC_NO_DATA;
  EXPECT_FALSE(rs.Find("acc"));
  state().results.erase("findtext");
  // findtext succeeds again here, but the cursor is reported past the last row. Find must then
  // answer false and leave the accessors alone, since there is no row to read.
  state().eof = KTD_RC_SUCCESS;
  EXPECT_FALSE(rs.Find("acc"));
  EXPECT_EQ(lines("getdata"), "");
  // Each pair breaks one half of the condition: a static cursor on the server, and a client cursor
  // that is forward-only. The refusal comes before the module is called.
  for (auto [location, type] : {std::pair{KTDLOCATION_SERVER, KTDCURSOR_STATIC},
                                {KTDLOCATION_CLIENT, KTDCURSOR_FORWARD_ONLY}}) {
    CKtdRecordset& other = positioned(location, type);
    EXPECT_KTD_ERROR(other.Find("acc"), "Not implemented with current cursor type.", srcRecordset);
    EXPECT_EQ(state().log, "");
  }
}

TEST_F(RsetTest, FindByNamesMarksTheCommandsOrderColumns) {
  CKtdNameAccessor order;
  order.add("NAME", nullptr, KTDLPSTR, 2, 0);
  order.add("ID", nullptr, KTDLONG, 2, 0);
  cmd_.setOrderAccessor(&order);
  char name[21] = "acc";
  int32_t id = 7;
  CKtdNameAccessor names;
  names.add("NAME", name, KTDLPSTR, KTDFIND_EQUAL, 21);
  names.add("id", &id, KTDLONG, KTDFIND_GREATER_EQUAL, 4);  // the order's "ID" differs in case
  CKtdRecordset& rs = positioned();
  EXPECT_TRUE(rs.Find(names, KTDFIND_EQUAL));
  // Columns are sent by ordinal, NAME as 2 and ID as 1. NAME is also an order column, so its
  // condition 0x1 gains 0x20 and becomes 0x21. The name "id" finds its column whatever the case,
  // but the comparison with the order's "ID" is exact, so its condition stays 0x8.
  EXPECT_EQ(state().log, "find 2 [2 0x200 21 0x21] [1 0x40 4 0x8] 0 cond 1\ngetdata 1\n");

  state().log.clear();
  state().eof = KTD_RC_SUCCESS;
  EXPECT_FALSE(rs.Find(names, KTDFIND_EQUAL));
  EXPECT_EQ(lines("getdata"), "");

  // A name that is not a field of the recordset stops the search with an exception, unlike a
  // search that finds nothing.
  names.add("absent", &id, KTDLONG, KTDFIND_EQUAL, 4);
  EXPECT_KTD_ERROR(rs.Find(names, KTDFIND_EQUAL), "Invalid field index", srcRecordset);
}

// Key finds answer false for every failure, even KTD_RC_INVALID_PARAMS, and do not throw. The lock
// state tells the reasons apart: lockFailed when the row could not be locked, lockMoving for the
// other failures. The accessors are refreshed once per successful find, which gives two getdata
// lines.
TEST_F(RsetTest, KeyFindsSetTheLockState) {
  struct Case {
    int32_t result;
    bool found;
    CKtdRecordset::LockState_t lock;
  };
  for (const Case& c : {Case{KTD_RC_SUCCESS, true, CKtdRecordset::lockNone},
                        Case{KTD_RC_LOCK_FAILED, false, CKtdRecordset::lockFailed},
                        Case{KTD_RC_NO_DATA, false, CKtdRecordset::lockMoving},
                        Case{KTD_RC_INVALID_PARAMS, false, CKtdRecordset::lockMoving}}) {
    SCOPED_TRACE(c.result);
    CKtdRecordset& rs = positioned();
    state().results["pkfind"] = state().results["keyfind"] = c.result;
    int32_t key = 7;
    EXPECT_EQ(rs.PKFind(&key, true), c.found);
    EXPECT_EQ(rs.getLockState(), c.lock);
    EXPECT_EQ(rs.KeyFind(&key, KTDFIND_GREATER), c.found);
    EXPECT_EQ(rs.getLockState(), c.lock);
    EXPECT_EQ(lines("pkfind") + lines("keyfind") + lines("getdata"),
              c.found ? "pkfind 1\nkeyfind 4\ngetdata 1\ngetdata 1\n" : "pkfind 1\nkeyfind 4\n");
  }
}

// ---- Bookmarks and locks ------------------------------------------------

TEST_F(RsetTest, BookmarksAreTheModulesValues) {
  // The address of a local serves as the bookmark, since the recordset only has to hand the
  // pointer through unchanged.
  int marker = 0;
  state().bookmark = &marker;
  EXPECT_EQ(closed().getBookmark(), nullptr);
  CKtdRecordset& rs = positioned();
  EXPECT_EQ(rs.getBookmark(), &marker);
  EXPECT_TRUE(rs.AddRefBookmark(&marker));
  EXPECT_TRUE(rs.moveToBookmark(&marker));
  EXPECT_EQ(state().log, "addrefbookmark\nmovetobookmark\ngetdata 1\n");
  state().log.clear();
  // Both failures come back as false, even KTD_RC_INVALID_PARAMS, and a move that failed does not
  // refresh the accessors.
  state().results["movetobookmark"] = KTD_RC_NO_DATA;
  state().results["releasebookmark"] = KTD_RC_INVALID_PARAMS;
  EXPECT_FALSE(rs.moveToBookmark(&marker));
  EXPECT_FALSE(rs.ReleaseBookmark(&marker));
  EXPECT_EQ(lines("getdata"), "");
}

// A lock asked for explicitly throws when it fails. This differs from the moves and key finds,
// which answer false for the same result code and set lockFailed.
TEST_F(RsetTest, FailedLockIsAnSqlError) {
  CKtdRecordset& rs = positioned();
  rs.Lock(KTDLOCK_TABLE);
  EXPECT_EQ(state().log, "lock 0x100000\n");
  state().results["lock"] = KTD_RC_LOCK_FAILED;
  EXPECT_KTD_ERROR(rs.Lock(0), "SQL Errors occured. ", srcRecordsetModule);
}

// Unlike most operations of an open recordset, refreshRecord on a closed one returns without an
// error.
TEST_F(RsetTest, RefreshRecordOnAClosedRecordsetDoesNothing) {
  closed().refreshRecord();
  EXPECT_EQ(state().log, "");
  CKtdRecordset& rs = positioned();
  rs.refreshRecord();
  EXPECT_EQ(state().log, "refreshrecord\ngetdata 1\n");
}

// ---- Keyed cursor ---------------------------------------------------------

class KeyedTest : public RsetTest {
 protected:
  // The command text is a bare table name here, not a statement. The order's fourth arguments, 2
  // for NAME and 4 for ID, reappear as 2 and 1 at the end of the entries sent to the module.
  void SetUp() override {
    RsetTest::SetUp();
    cmd_.setCmdText("ACCOUNTS");
    order_.add("NAME", nullptr, KTDLPSTR, 2, 0);
    order_.add("ID", nullptr, KTDLONG, 4, 0);
    cmd_.setOrderAccessor(&order_);
  }
  // A member, because the command is given its address and the tests open their recordsets after
  // SetUp has returned.
  CKtdNameAccessor order_;
};

TEST_F(KeyedTest, CreationNamesTheTableAndItsKeys) {
  // The catalogue of the fake driver: two key columns p1, p2; two columns.
  setKeyColumns(2);
  // The array is zeroed, so its second entry has ordinal 0 and ends the list.
  tagKTDRSNAMEBINDING extra[2] = {};
  extra[0].ordinal = 9;
  extra[0].direction = 1;
  std::strcpy(extra[0].name, "EXTRA");
  CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC, 10, 5);
  rs.setPrimaryKey(extra);
  rs.setWhereCond("t.ID > 0");
  EXPECT_TRUE(rs.moveNext());
  // The caller's extra column is appended to the two key columns in list 113, while 116 still
  // counts 2. The offset of p2 is 4, the length of p1 before it. List 106 has the order columns by
  // name only, with type and length 0. Both 103 values are 1, although the last constructor
  // argument was 5.
  EXPECT_EQ(lines("create"),
            "create 100=ptr 107=ptr 109=ptr 110='ACCOUNTS' 116=2"
            " 106=[ 1000:NAME:0:0:0:2 1000:ID:0:0:0:1 ]"
            " 113=[ 1:p1:0x40:4:0:1 2:p2:0x40:4:4:1 9:EXTRA:0:0:0:1 ] 103=1"
            " 118='' 115='' 117='' 119='t.ID > 0'"
            " 102=10 103=1 148=0 17=1 105=0 18=0 33=1 29=0 8=6\n");
  EXPECT_EQ(rs.getMaxPages(), 1);
  // The table is named to the driver's catalogue, never executed.
  EXPECT_EQ(cmdLog().find("execute 40 11='ACCOUNTS'\n"), std::string::npos) << cmdLog();

  std::vector<tagKTDRSNAMEBINDING> key, keys;
  rs.GetPKInfo(key, keys);
  // Two key columns and a closing entry with ordinal 0 make three. EXTRA is not among them:
  // GetPKInfo reports the catalogue's key, not the columns added with setPrimaryKey.
  ASSERT_EQ(key.size(), 3u);
  EXPECT_STREQ(key[1].name, "p2");
  EXPECT_EQ(key[2].ordinal, 0u);
  EXPECT_TRUE(keys.empty());
}

// A table without a primary key is identified by the driver's best row
// identifier; columns the driver does not mark as pseudo are its key.
TEST_F(RsetTest, PrimaryKeyFallsBackToTheBestRowIdentifier) {
  // The fake is told to answer with key columns for kind 3 alone, so the first request, for kind
  // 4, finds nothing and the fallback has to run.
  setKeyColumns(1);
  reinterpret_cast<void (*)(int32_t)>(osModuleSymbol(module_, "ktdFakeCmdOnlyKeyKind"))(3);
  CKtdRecordset& rs = positioned();
  std::vector<tagKTDRSNAMEBINDING> key, keys;
  rs.GetPKInfo(key, keys);
  ASSERT_EQ(key.size(), 2u);
  EXPECT_STREQ(key[0].name, "p1");
  EXPECT_EQ(key[1].ordinal, 0u);
  EXPECT_TRUE(keys.empty());
  // Kind 3 is asked twice: first with no room, then with room for the one row there is.
  EXPECT_EQ(kttest::linesStartingWith(cmdLog(), "describe"),
            "describe 4 room 0\ndescribe 3 room 0\ndescribe 3 room 1\ndescribe 11 room 0\n");

  // Asked once: the cache answers until the recordset closes.
  rs.GetPKInfo(key, keys);
  EXPECT_EQ(kttest::linesStartingWith(cmdLog(), "describe 4"), "describe 4 room 0\n");
}

// setKeyColumns is not called, so the catalogue has no key for the table. Property 113 is then
// left out altogether instead of being sent as an empty list, and 116 says 0.
TEST_F(KeyedTest, TableWithoutKeysSendsNoKeyColumns) {
  CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC);
  rs.open();
  const std::string create = lines("create");
  EXPECT_EQ(create.find(" 113="), std::string::npos) << create;
  EXPECT_NE(create.find(" 116=0 "), std::string::npos) << create;
}

// Once the fields are built, a keyed cursor sends the command's ORDER BY
// columns as its key image: each column's number, type and length, at the
// running offset; then it goes back to the row it stood on.
TEST_F(KeyedTest, OrderColumnsBecomeTheModulesOrder) {
  // A bookmark the fake can give out, for the recordset to take before the reset and return to
  // after it.
  int marker = 0;
  state().bookmark = &marker;
  CKtdRecordset rs(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC);
  rs.open();
  // The offsets add up the lengths before them: NAME starts at 0 with 21 bytes, so ID starts at
  // 21. The ordinals 2 and 1 are those of the result's columns, known only now that the fields
  // exist.
  EXPECT_EQ(lines("reset"), "reset [ 2:NAME:0x200:21:0:2 1:ID:0x40:4:21:1 ]\n");
  EXPECT_EQ(lines("movetobookmark"), "movetobookmark\n");

  state().log.clear();
  // The same command with its order accessor, but on a static cursor: the order is not sent, so it
  // is the cursor type that decides.
  CKtdRecordset plain(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
  plain.open();
  EXPECT_EQ(lines("reset"), "");
}

}  // namespace

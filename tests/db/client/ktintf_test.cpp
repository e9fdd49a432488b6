// The plain function table over a host's recordset, against the fake
// recordset module and the fake command driver: entry order and results,
// the texts of the generated statements and their bound values, the
// identifier checks, and exceptions kept inside the entries.
#include "ktintf.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>

#include "ktintfcursor.h"
#include "rsettest.h"

namespace {

using fakerset::lines;
using fakerset::state;

// Calls the function table as a host would and checks return codes, error texts and what the fake
// module and fake driver logged. The fixture makes a recordset on the fake command, puts a cursor
// over it with open() and lends its value records to the statement entries. What the fakes answer
// or throw is steered through state(), which a test sets before the call it is meant to affect.
// Two tests stand outside the fixture: one checks the table's layout, the other cursors that make
// their own recordset.
class KtIntfTest : public RsetTest {
 protected:
  void SetUp() override {
    RsetTest::SetUp();
    // Generated statements name this table; a test that wants them refused clears or replaces it
    // before open().
    state().tableName = "T";
  }
  void TearDown() override {
    // The cursor goes while the recordset it was made over still stands. It may be null here, in a
    // test that never opened one, and freeing null is allowed.
    t_->ktIntfFree(c_);
    RsetTest::TearDown();
  }
  // A cursor over a host's recordset of the given cursor type, opened.
  void open(KTDCursorType_t type = KTDCURSOR_STATIC) {
    // Assigning destroys the previous recordset, so a test that opens twice frees its first cursor
    // before the second open().
    rs_ = std::make_unique<CKtdRecordset>(cmd_, KTDLOCATION_CLIENT, type);
    c_ = t_->ktIntfCreate(nullptr, rs_.get(), nullptr, 0, 10, 0, 0);
    ASSERT_NE(c_, nullptr);
    // Open answers 1 for success, the reverse of the entries that answer 0.
    ASSERT_EQ(t_->ktIntfOpen(c_), 1) << error();
  }
  // Reads the text of c_ only, so a failure on a second cursor does not show here. A null text
  // gives "(none)", which keeps it apart from an empty one.
  std::string error() {
    const char* text = nullptr;
    t_->ktIntfGetLastError(c_, &text);
    return text ? text : "(none)";
  }
  // What the fake driver executed and bound for generated statements (the
  // recordset's own commands bind nothing).
  std::string statements() {
    std::string out;
    // The output is grouped by prefix and not by time: inserts, updates, deletes, then binds. An
    // expected text therefore puts the execute line before its bind line whatever the order of the
    // calls.
    for (const std::string prefix : {"execute 40 11='INSERT", "execute 40 11='UPDATE",
                                     "execute 40 11='DELETE", "bind 1", "bind 2", "bind 3"})
      out += kttest::linesStartingWith(cmdLog(), prefix);
    return out;
  }

  const tagKTINTF* t_ = GetKtIntf();
  HKTINTF c_ = nullptr;
  int32_t id_ = 7, idLen_ = 4;
  char name_[21] = "Ivanov";
  // NAME starts out null although its buffer holds text. A test that wants it as a value sets 7,
  // six letters and the terminator.
  int32_t nameLen_ = KTD_IND_NULL;
  double amount_ = 2.5;
  int32_t amountLen_ = 8;
  // The records point at the members above, so a later change to nameLen_ is seen through values_
  // and through copies of its records.
  tagKTINTFVALUE values_[3] = {{0, KTDLONG, 4, &id_, &idLen_},
                               {0, KTDLPSTR, 21, name_, &nameLen_},
                               {0, KTDDOUBLE, 8, &amount_, &amountLen_}};
};

// Hosts reach the entries by their place in the table.
#define KT_SLOT(name) offsetof(tagKTINTF, ktIntf##name)
TEST(KtIntfTableTest, EntriesKeepTheirPlaces) {
  // Listed in table order, so the index is the expected slot: Next is the 14th entry, index 13,
  // and lies at byte 104 where pointers take 8 bytes.
  const size_t places[] = {
      KT_SLOT(GetVersion),     KT_SLOT(Create),
      KT_SLOT(Open),           KT_SLOT(Free),
      KT_SLOT(GetFieldInfo),   KT_SLOT(GetFieldCount),
      KT_SLOT(GetRecCount),    KT_SLOT(GetRecIndex),
      KT_SLOT(GetProperty),    KT_SLOT(SetProperty),
      KT_SLOT(GetFieldValue),  KT_SLOT(First),
      KT_SLOT(Last),           KT_SLOT(Next),
      KT_SLOT(Prev),           KT_SLOT(GetBOF),
      KT_SLOT(GetEOF),         KT_SLOT(GetBookmark),
      KT_SLOT(AddRefBookmark), KT_SLOT(ReleaseBookmark),
      KT_SLOT(MoveToBookmark), KT_SLOT(SetFieldValue),
      KT_SLOT(SetFieldNull),   KT_SLOT(AddNew),
      KT_SLOT(Delete),         KT_SLOT(Edit),
      KT_SLOT(CancelEdit),     KT_SLOT(Update),
      KT_SLOT(ReadBlob),       KT_SLOT(WriteBlob),
      KT_SLOT(GetKeyFields),   KT_SLOT(GetLastError),
      KT_SLOT(GetRecord),      KT_SLOT(InsertRecord),
      KT_SLOT(DeleteRecord),   KT_SLOT(UpdateRecord),
      KT_SLOT(Refresh),        KT_SLOT(SetSort),
      KT_SLOT(SetFilter),      KT_SLOT(Stub39),
      KT_SLOT(Stub40),         KT_SLOT(SetFieldAlias),
      KT_SLOT(GetCmdText),     KT_SLOT(GetDbmsName),
      KT_SLOT(RefreshRecord),  KT_SLOT(GetBlobSize),
  };
  // Slots 0 to 45. An entry inserted in the middle would move those after it, and a host calling
  // by position would reach the wrong function.
  static_assert(std::size(places) == 46);
  for (size_t i = 0; i < std::size(places); ++i) EXPECT_EQ(places[i], i * sizeof(void*)) << i;
}
#undef KT_SLOT

TEST_F(KtIntfTest, TableAnswersItsVersionAndItsStubs) {
  EXPECT_EQ(t_->ktIntfGetVersion(nullptr), 2);
  EXPECT_EQ(t_->ktIntfStub39(nullptr), 3);
  EXPECT_EQ(t_->ktIntfStub40(nullptr), 3);
  // Reads the last slot as a bare array of pointers, the way a host without the header does.
  EXPECT_EQ(reinterpret_cast<void* const*>(t_)[45], reinterpret_cast<void*>(t_->ktIntfGetBlobSize));
  // A null cursor is refused by every entry, and freeing it is allowed.
  bool moved = true;
  EXPECT_EQ(t_->ktIntfNext(nullptr, &moved), 1);
  EXPECT_EQ(t_->ktIntfInsertRecord(nullptr, values_), 1);
  // The refusal is 0 here because Open's success is 1; the command text of a null cursor is an
  // empty string and not a null pointer.
  EXPECT_EQ(t_->ktIntfOpen(nullptr), 0);
  EXPECT_STREQ(t_->ktIntfGetCmdText(nullptr), "");
  EXPECT_EQ(t_->ktIntfFree(nullptr), 0);
}

// A cursor of its own: a keyed cursor names its table and keeps one page
// of the asked size; any other keeps the library's paging.
TEST(KtIntfCreateTest, OwnCursorIsMadeOverTheDriverModule) {
  const tagKTINTF* t = GetKtIntf();
  // The first two fields go into the call, the other four are what the cursor must show
  // afterwards.
  struct Case {
    int32_t encodingFlag, type;
    CmdType_t cmdType;
    int32_t pageSize, maxPages;
    KTDEncoding_t client;
  };
  // Both cases ask for pages of 25. The keyed cursor takes 25 and keeps 1 page; the static one
  // stays at 10 and -1. The flag changes the client encoding alone, the server's is OEM in both.
  for (const Case& c : {Case{1, KTDCURSOR_DYNAMIC, KTDCMD_TABLE, 25, 1, KTDENC_ANSI},
                        Case{0, KTDCURSOR_STATIC, KTDCMD_TEXT, 10, -1, KTDENC_OEM}}) {
    SCOPED_TRACE(c.type);
    HKTINTF cursor = t->ktIntfCreate("ACCTS", nullptr, "DSN=none", c.encodingFlag, 25, c.type,
                                     KTDLOCATION_CLIENT);
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->owns);
    EXPECT_STREQ(cursor->environment->getDriver(), "odbcgate");
    EXPECT_EQ(cursor->command->getCmdType(), c.cmdType);
    const CKtdRecordset& rs = *cursor->recordset;
    EXPECT_EQ(rs.getCursorType(), c.type);
    EXPECT_EQ(rs.getPageSize(), c.pageSize);
    EXPECT_EQ(rs.getMaxPages(), c.maxPages);
    EXPECT_EQ(rs.getClientEncoding(), c.client);
    EXPECT_EQ(rs.getServerEncoding(), KTDENC_OEM);
    EXPECT_EQ(t->ktIntfFree(cursor), 0);
  }
}

TEST_F(KtIntfTest, OpenAnswersOneOrZero) {
  // The failure is set before the first Open, and open() is not used because it asserts success.
  state().results["create"] = KTD_RC_INVALID_PARAMS;
  rs_ = std::make_unique<CKtdRecordset>(cmd_, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
  c_ = t_->ktIntfCreate(nullptr, rs_.get(), nullptr, 0, 10, 0, 0);
  EXPECT_EQ(t_->ktIntfOpen(c_), 0);
  EXPECT_NE(error(), "");
  // Not the library's exception: a failure too, with its text.
  state().results.erase("create");
  // Now the module throws instead of answering a code; the text names the entry and then carries
  // the exception's own words.
  state().throwIn = "create";
  EXPECT_EQ(t_->ktIntfOpen(c_), 0);
  EXPECT_EQ(error(), "Ktd error in call: Open: module fault");
  state().throwIn.clear();
  // The same cursor opens after two failures, so a failed Open leaves it usable.
  EXPECT_EQ(t_->ktIntfOpen(c_), 1) << error();
}

TEST_F(KtIntfTest, InsertBindsEveryValueButTheNullOnes) {
  open();
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values_), 0) << error();
  // Parameters are numbered by bound value and not by column: NAME is written as NULL and takes no
  // number, so AMOUNT, the third column, is parameter 2.
  EXPECT_EQ(statements(),
            "execute 40 11='INSERT INTO T (ID,NAME,AMOUNT)VALUES (?,NULL,?)'\n"
            "bind 2 [1 dir 1 type 0x40 len 4] [2 dir 1 type 0x100 len 8]\n");
}

TEST_F(KtIntfTest, DeleteNamesTheKeyOrEveryColumn) {
  open();
  // With no key known, every column goes into the condition. The null NAME needs IS NULL, since in
  // SQL "= NULL" matches no row.
  EXPECT_EQ(t_->ktIntfDeleteRecord(c_, values_), 0) << error();
  setKeyColumns(1);  // the key column "p1", which the host names ID
  // A second cursor over the same recordset, with aliases of its own; c_ stays as it was for
  // TearDown.
  HKTINTF keyed = t_->ktIntfCreate(nullptr, rs_.get(), nullptr, 0, 10, 0, 0);
  ASSERT_EQ(t_->ktIntfOpen(keyed), 1);
  rs_->close();  // the key is asked of the driver anew
  rs_->open();
  // The alias joins the two names: the driver calls the key p1, the recordset calls the column ID,
  // and the key's value is found through this pair.
  EXPECT_EQ(t_->ktIntfSetFieldAlias(keyed, "ID", "p1"), 0);
  EXPECT_EQ(t_->ktIntfDeleteRecord(keyed, values_), 0);
  t_->ktIntfFree(keyed);
  // Both deletes are in this log, so each is searched for instead of comparing the whole text.
  const std::string log = statements();
  EXPECT_NE(log.find("11='DELETE FROM T WHERE ID = ? AND NAME IS NULL AND AMOUNT = ?'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("11='DELETE FROM T WHERE p1 = ?'"), std::string::npos) << log;
}

// Nonzero means unchanged. It compares the declared width, 21 bytes for NAME, and not just the
// text, so both buffers must be that large and bytes after the terminator count; the arrays here
// are zero-filled there.
int32_t sameBytes(const tagKTINTFVALUE* v, const void* old, int32_t) {
  return std::memcmp(v->value, old, v->length) == 0;
}

TEST_F(KtIntfTest, UpdateWritesOnlyTheChangedColumns) {
  setKeyColumns(1);
  open();
  ASSERT_EQ(t_->ktIntfSetFieldAlias(c_, "ID", "p1"), 0);
  // The same records as new and old: nothing differs, so the answer is success and no statement is
  // sent.
  EXPECT_EQ(t_->ktIntfUpdateRecord(c_, values_, values_, sameBytes), 0);
  EXPECT_EQ(statements(), "");

  char oldName[21] = "Petrov";
  int32_t oldNameLen = 7;
  double newAmount = 0;
  int32_t newAmountLen = KTD_IND_NULL;
  // Against these records NAME goes from Petrov to Ivanov, AMOUNT from 2.5 to null, and ID stays
  // the same.
  tagKTINTFVALUE old[3] = {values_[0], {0, KTDLPSTR, 21, oldName, &oldNameLen}, values_[2]};
  tagKTINTFVALUE now[3] = {values_[0], values_[1], {0, KTDDOUBLE, 8, &newAmount, &newAmountLen}};
  // Reaches now[1] through its pointer, so NAME is bound as a value and not written as NULL.
  nameLen_ = 7;
  EXPECT_EQ(t_->ktIntfUpdateRecord(c_, now, old, sameBytes), 0) << error();
  // ID is unchanged and missing from SET. The parameters follow the text: NAME with its width of
  // 21 first, then the key's 4 bytes. AMOUNT's NULL takes none.
  EXPECT_EQ(statements(),
            "execute 40 11='UPDATE T SET NAME =  ? , AMOUNT =  NULL WHERE p1 = ?'\n"
            "bind 2 [1 dir 1 type 0x200 len 21] [2 dir 1 type 0x40 len 4]\n");
}

// The driver numbers key columns by their place in the table; the select
// list may put them elsewhere, so they are found by name.
TEST_F(KtIntfTest, KeyFieldsAreFoundByNameAndEndWithMinusOne) {
  // By position NAME is 0, p2 is 1 and p1 is 2, so the key p1, p2 must come out as 2, 1.
  state().columns = {{"NAME", KTDLPSTR, 21}, {"p2", KTDLONG, 4}, {"p1", KTDLONG, 4}};
  setKeyColumns(2);
  open();
  int32_t keys[31];
  // Filled with a value that is no answer, so that an element written after the closing -1 would
  // show.
  std::fill(std::begin(keys), std::end(keys), 99);
  EXPECT_EQ(t_->ktIntfGetKeyFields(c_, keys), 0) << error();
  EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t>{2, 1, -1, 99}));
  nameLen_ = 7;
  EXPECT_EQ(t_->ktIntfDeleteRecord(c_, values_), 0) << error();
  // Values are taken by position in the record array: p1 at index 2 binds the 8-byte double, p2 at
  // index 1 the 21-byte text. The names in values_ play no part.
  EXPECT_EQ(statements(),
            "execute 40 11='DELETE FROM T WHERE p1 = ? AND p2 = ?'\n"
            "bind 2 [1 dir 1 type 0x100 len 8] [2 dir 1 type 0x200 len 21]\n");
}

TEST_F(KtIntfTest, KeyColumnTheRecordsetLacksRefusesTheStatements) {
  state().columns = {{"p1", KTDLONG, 4}, {"NAME", KTDLPSTR, 21}, {"AMOUNT", KTDDOUBLE, 8}};
  // The key is p1 and p2, but the columns above hold only p1.
  setKeyColumns(2);
  open();
  int32_t keys[31] = {};
  EXPECT_EQ(t_->ktIntfGetKeyFields(c_, keys), 1);
  EXPECT_EQ(error(), "Key column p2 is not in the recordset");
  char oldName[21] = "Petrov";
  int32_t oldNameLen = 7;
  // NAME differs from values_, so the update has something to write; with no change it would
  // answer 0 without a statement.
  tagKTINTFVALUE old[3] = {values_[0], {0, KTDLPSTR, 21, oldName, &oldNameLen}, values_[2]};
  for (auto call : std::initializer_list<std::function<int32_t()>>{
           [&] { return t_->ktIntfDeleteRecord(c_, values_); },
           [&] { return t_->ktIntfUpdateRecord(c_, values_, old, sameBytes); }}) {
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(error(), "Key column p2 is not in the recordset");
  }
  // Nothing may be sent: a condition on p1 alone could match several rows that differ in p2.
  EXPECT_EQ(statements(), "");
}

TEST_F(KtIntfTest, NamesInStatementsMustBePlainIdentifiers) {
  struct Case {
    const char* alias;
    bool plain;
  };
  // Letters, digits, _, $ and # pass, and so does one dot between two non-empty parts. "S.NAME" is
  // accepted; "a.b.c", ".a" and "a." are not.
  for (const Case& c :
       {Case{"ACC_NAME", true}, Case{"acc$1#", true}, Case{"S.NAME", true}, Case{"", false},
        Case{"a b", false}, Case{"x;drop table t", false}, Case{"a.b.c", false}, Case{".a", false},
        Case{"a.", false}, Case{"\"q\"", false}}) {
    SCOPED_TRACE(c.alias);
    // Each alias needs a new cursor, because a column keeps the first alias it was given.
    open();
    EXPECT_EQ(t_->ktIntfSetFieldAlias(c_, "NAME", c.alias), c.plain ? 0 : 1);
    if (!c.plain) {
      EXPECT_EQ(error(), std::string("Not a plain identifier: ") + c.alias);
    }
    t_->ktIntfFree(c_);
    // Cleared so that TearDown does not free the same cursor again if the next open() fails early.
    c_ = nullptr;
  }
  // The table name comes from the module and passes the same check, but only when a statement is
  // built: Open succeeds and the insert refuses.
  state().tableName = "T; DELETE FROM U";
  open();
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values_), 1);
  EXPECT_EQ(error(), "Not a plain identifier: T; DELETE FROM U");
  EXPECT_EQ(statements(), "");
}

TEST_F(KtIntfTest, AliasReplacesTheNameAndTheFirstOneStays) {
  open();
  // The column is found without regard to case. The second call also answers 0, yet the statement
  // below still uses ACC_NAME.
  EXPECT_EQ(t_->ktIntfSetFieldAlias(c_, "name", "ACC_NAME"), 0);
  EXPECT_EQ(t_->ktIntfSetFieldAlias(c_, "NAME", "OTHER"), 0);
  nameLen_ = 7;
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values_), 0);
  EXPECT_NE(statements().find("(ID,ACC_NAME,AMOUNT)VALUES (?,?,?)"), std::string::npos);
}

TEST_F(KtIntfTest, StatementsNeedTheTableName) {
  state().tableName.clear();
  open();
  // The update may pass no comparison function here, as the missing table name stops it first.
  for (auto call : std::initializer_list<std::function<int32_t()>>{
           [&] { return t_->ktIntfInsertRecord(c_, values_); },
           [&] { return t_->ktIntfDeleteRecord(c_, values_); },
           [&] { return t_->ktIntfUpdateRecord(c_, values_, values_, nullptr); }}) {
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(error(), "Cannot get table name");
  }
  // A failed look-up is not repeated.
  EXPECT_EQ(lines("getoption 110"), "getoption 110\n");
}

TEST_F(KtIntfTest, ExecutionResultsOfGeneratedStatements) {
  open();
  // The fake driver is a loaded module, so its setter is looked up by symbol in the module.
  auto setResult =
      reinterpret_cast<void (*)(int32_t)>(osModuleSymbol(module_, "ktdFakeCmdExecuteResult"));
  // No rows affected counts as a failure, and the text speaks of updating even for an insert.
  setResult(KTD_RC_NO_DATA);
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values_), 1);
  EXPECT_EQ(error(), "No data to update");
  setResult(KTD_RC_FALSE);
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values_), 1);
  EXPECT_EQ(error(), "Ktd error. SQL Errors occured. ");
}

TEST_F(KtIntfTest, PropertiesByIdAndType) {
  open();
  // Starts at a value that neither successful read returns, so an entry that stored nothing would
  // be noticed.
  int32_t value = -1;
  EXPECT_EQ(t_->ktIntfGetProperty(c_, 0, KTDLONG, &value), 0);
  EXPECT_EQ(value, 1);
  // The id alone is not enough: property 0 is a KTDLONG, and asking for it as a string is refused.
  EXPECT_EQ(t_->ktIntfGetProperty(c_, 0, KTDLPSTR, &value), 1);
  EXPECT_EQ(t_->ktIntfGetProperty(c_, 3, KTDLONG, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(t_->ktIntfGetProperty(c_, 5, KTDLONG, &value), 1);
  EXPECT_EQ(error(), "Invalid property Id");

  // A known id with the wrong type and an unknown id fail with different texts.
  EXPECT_EQ(t_->ktIntfSetProperty(c_, 6, KTDLONG, "x"), 1);
  EXPECT_EQ(error(), "Invalid property type");
  EXPECT_EQ(t_->ktIntfSetProperty(c_, 9, KTDLPSTR, "x"), 1);
  EXPECT_EQ(error(), "Unknown property");
  EXPECT_EQ(t_->ktIntfSetProperty(c_, 6, KTDLPSTR, "AMOUNT > 1"), 0);
  EXPECT_EQ(t_->ktIntfSetProperty(c_, 7, KTDLPSTR, "NAME"), 0);
  // Properties 6 and 7 reach the module as options 145 and 146; the refused calls above leave no
  // line.
  EXPECT_EQ(lines("setoption 14"), "setoption 145='AMOUNT > 1'\nsetoption 146='NAME'\n");
}

TEST_F(KtIntfTest, RecordCountOnlyOnTheClientCacheCursor) {
  open(KTDCURSOR_FORWARD_ONLY);
  int32_t count = -1;
  EXPECT_EQ(t_->ktIntfGetRecCount(c_, &count), 1);
  // The refusal carries an empty text, so a host learns of it from the return code alone.
  EXPECT_EQ(error(), "");
  t_->ktIntfFree(c_);
  open();
  EXPECT_EQ(t_->ktIntfGetRecCount(c_, &count), 0);
  EXPECT_EQ(count, 5);
}

TEST_F(KtIntfTest, ForwardCursorEndsWithoutAskingTheModuleAgain) {
  open(KTDCURSOR_FORWARD_ONLY);
  bool moved = false;
  EXPECT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_TRUE(moved);
  // The end of the rows is no error: Next still answers 0 and reports it through moved.
  state().results["movenext"] = KTD_RC_NO_DATA;
  EXPECT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_FALSE(moved);
  // Cleared so that a movenext line could only come from the third call; moved goes back to true
  // for the same reason, to show that this call writes it.
  state().log.clear();
  moved = true;
  EXPECT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_FALSE(moved);
  EXPECT_EQ(lines("movenext"), "");
  // Past the end there is no current row to read.
  EXPECT_EQ(t_->ktIntfGetRecord(c_, values_), 1);
  // The statement was freed, with the module's recordset before it.
  EXPECT_FALSE(cmd_.IsOpened());
  EXPECT_FALSE(rs_->IsOpened());
}

TEST_F(KtIntfTest, FieldValuesInAndOut) {
  open();
  bool moved = false;
  ASSERT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_EQ(t_->ktIntfSetFieldValue(c_, 1, KTDLPSTR, "Sidorov", 0), 0);
  int32_t amount = 3;
  // A KTDLONG goes into a double column and is converted; the record read at the end of the test
  // finds 3.0.
  EXPECT_EQ(t_->ktIntfSetFieldValue(c_, 2, KTDLONG, &amount, 0), 0);
  EXPECT_EQ(t_->ktIntfSetFieldValue(c_, 1, KTDBLOB, "x", 0), 1);
  EXPECT_EQ(t_->ktIntfSetFieldNull(c_, 0), 0);
  // The log counts columns from 1, so indexes 1 and 2 appear as 2 and 3. Neither the refused blob
  // nor the null leaves a setdata line.
  EXPECT_EQ(lines("setdata"), "setdata 1 [ 2 ]\nsetdata 1 [ 3 ]\n");

  char text[4] = {};
  int32_t length = 0;
  EXPECT_EQ(t_->ktIntfGetFieldValue(c_, 1, 0, text, sizeof text, &length, 0), 0);
  // The four bytes are filled with no terminator, while the length tells the full size: 7 letters
  // and the terminator make 8. A host compares it with its buffer to see the cut.
  EXPECT_EQ(std::string(text, 4), "Sido");
  EXPECT_EQ(length, 8);
  EXPECT_EQ(t_->ktIntfGetFieldValue(c_, 0, 0, text, sizeof text, &length, 0), 0);
  EXPECT_EQ(length, KTD_IND_NULL);

  tagKTINTFFIELDINFO info;
  EXPECT_EQ(t_->ktIntfGetFieldInfo(c_, 2, &info), 0);
  // The entry takes an index from 0 but reports the column from 1, so index 2 is column 3 and
  // index 3 is already past the end.
  EXPECT_EQ(info.column, 3);
  EXPECT_EQ(info.type, KTDDOUBLE);
  EXPECT_STREQ(info.name2, "AMOUNT");
  EXPECT_EQ(t_->ktIntfGetFieldInfo(c_, 3, &info), 1);
  EXPECT_EQ(error(), "Ktd error. Invalid field index. ");

  // The host's buffer bounds what a record read copies.
  char shortName[3] = {};
  tagKTINTFVALUE record[3] = {values_[0], {0, KTDLPSTR, 3, shortName, &nameLen_}, values_[2]};
  EXPECT_EQ(t_->ktIntfGetRecord(c_, record), 0);
  EXPECT_EQ(idLen_, KTD_IND_NULL);
  EXPECT_EQ(std::string(shortName, 3), "Sid");
  // The length here is what was copied, 3, where GetFieldValue above gave the full 8.
  EXPECT_EQ(nameLen_, 3);
  EXPECT_EQ(amount_, 3.0);
}

TEST_F(KtIntfTest, EditingEntriesAnswerNoDataWithTheirTexts) {
  open();
  bool moved = false;
  ASSERT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_EQ(t_->ktIntfEdit(c_), 0);
  EXPECT_EQ(t_->ktIntfUpdate(c_), 0);
  // Where Next takes no data as a normal end, Update and Delete turn it into a failure, each with
  // its own text.
  state().results["update"] = state().results["delete"] = KTD_RC_NO_DATA;
  EXPECT_EQ(t_->ktIntfUpdate(c_), 1);
  EXPECT_EQ(error(), "No data to update");
  EXPECT_EQ(t_->ktIntfDelete(c_), 1);
  EXPECT_EQ(error(), "No data to delete");
}

TEST_F(KtIntfTest, ForeignExceptionsStayInsideTheEntries) {
  open();
  // The caller may be a C program that cannot catch a C++ exception, so the entry must turn it
  // into a return code and a text.
  state().throwIn = "movenext";
  bool moved = true;
  EXPECT_EQ(t_->ktIntfNext(c_, &moved), 1);
  EXPECT_EQ(error(), "Ktd error in call: Next: module fault");
  // One name is held at a time, so movenext works again. First fails on getdata, which shows that
  // it also fetches the row.
  state().throwIn = "getdata";
  EXPECT_EQ(t_->ktIntfFirst(c_, &moved), 1);
  EXPECT_EQ(error(), "Ktd error in call: First: module fault");
}

TEST_F(KtIntfTest, CommandTextAndBookmarks) {
  open();
  EXPECT_STREQ(t_->ktIntfGetCmdText(c_), "select * from accounts");
  void* bookmark = nullptr;
  // Having no bookmark is -1, apart from the 1 of a failure.
  EXPECT_EQ(t_->ktIntfGetBookmark(c_, &bookmark), -1);
  int marker = 0;
  // The fake only hands the pointer back, so any address will do.
  state().bookmark = &marker;
  EXPECT_EQ(t_->ktIntfGetBookmark(c_, &bookmark), 0);
  EXPECT_EQ(bookmark, &marker);
  EXPECT_EQ(t_->ktIntfMoveToBookmark(c_, nullptr), 1);
  EXPECT_EQ(t_->ktIntfMoveToBookmark(c_, bookmark), 0);
  // Only a keyed cursor counts references of bookmarks.
  EXPECT_EQ(t_->ktIntfAddRefBookmark(c_, bookmark), 0);
  EXPECT_EQ(lines("addrefbookmark"), "");
}

TEST_F(KtIntfTest, LargeValuesGoThroughTheFieldsStreams) {
  // Added before open() as the fourth column, index 3, which the blob calls below use.
  state().columns.push_back({"DOC", KTDBLOB, 0});
  state().blobData = "abcdef";
  open();
  bool moved = false;
  ASSERT_EQ(t_->ktIntfNext(c_, &moved), 0);
  char piece[4];
  std::string read;
  // The length goes in as the room in the buffer and comes out as the bytes read. "abcdef" arrives
  // as 4, 2 and then 0, which ends the loop; the initial 4 only lets it start.
  for (int32_t length = 4; length != 0; read.append(piece, length)) {
    length = sizeof piece;
    ASSERT_EQ(t_->ktIntfReadBlob(c_, 3, piece, &length), 0) << error();
  }
  EXPECT_EQ(read, "abcdef");
  int32_t length = 3;
  EXPECT_EQ(t_->ktIntfWriteBlob(c_, 3, "xyz", &length), 0) << error();
  EXPECT_EQ(length, 3);
  EXPECT_EQ(state().blobWritten, "xyz");
  length = 4;
  // Column 0 is a KTDLONG, and the stream entries refuse any column that is not a blob.
  EXPECT_EQ(t_->ktIntfReadBlob(c_, 0, piece, &length), 1);
  EXPECT_EQ(error(), "Ktd error. Stream operations work on BLOB fields only");

  kttest::TempDir dir;
  kttest::writeFile(dir.file("doc"), "12345");
  state().blobFile = dir.file("doc");
  int32_t size = 0;
  // The size is that of the file the module names, 5 bytes here; when that file is absent the
  // entry fails.
  EXPECT_EQ(t_->ktIntfGetBlobSize(c_, 3, &size), 0) << error();
  EXPECT_EQ(size, 5);
  state().blobFile = dir.file("absent");
  EXPECT_EQ(t_->ktIntfGetBlobSize(c_, 3, &size), 1);
}

}  // namespace

// The Bt functions as callers see them: opens and what they set, SQL mode,
// the results the API gives for edge cases and null handles, and the error
// procedure of databases opened for the script host.
#include "btrv/core/btapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "btapifixture.h"
#include "btrv/btrvstatus.h"
#include "money/ktlmoney.h"
#include "sys/ktlhost.h"

namespace {

using BtApiCalls = BtApi;

TEST(BtExports, TheIsamgateListNames64FunctionsInAlphabeticalOrder) {
// The export list is a macro that applies its argument to each function. Here it yields the names
// as strings, and further down the addresses of the same functions.
#define BT_NAME(f) #f,
  const std::vector<std::string> names = {BT_ISAMGATE_EXPORTS(BT_NAME)};
#undef BT_NAME
// Taking the address needs a definition, so a listed function that does not exist stops the test
// from linking.
#define BT_ADDRESS(f) reinterpret_cast<const void*>(&f),
  const std::vector<const void*> addresses = {BT_ISAMGATE_EXPORTS(BT_ADDRESS)};
#undef BT_ADDRESS
  EXPECT_EQ(names.size(), 64u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const void* a : addresses) EXPECT_NE(a, nullptr);
}

TEST_F(BtApiCalls, EveryOpenSetsBlobType1AndTheDataDirectory) {
  writeBank();
  const std::string dataDir = dir.path();
  // The order matters: the checks after the loop pick entries by index, 0 and 1 for the simple
  // opens and 5 for the host one.
  BtDatabase* opened[] = {
      BtOpenDataBaseSimple("bank", dataDir.c_str(), 1, nullptr),
      BtOpenDataBaseSimpleClntID("bank", dataDir.c_str(), 1, nullptr, 0, nullptr),
      BtOpenDataBaseEx2("bank", dataDir.c_str(), recordingProc, nullptr, nullptr, nullptr, 1, 1,
                        nullptr, 0),
      BtOpenDataBaseEx3("bank", dataDir.c_str(), recordingProc, nullptr, nullptr, nullptr, 1, 1,
                        nullptr, -1, nullptr),
      BtOpenDataBaseEx("bank", dataDir.c_str(), recordingProc, nullptr, nullptr, nullptr, 1, 0),
      BtOpenDataBaseHost("bank", dataDir.c_str(), nullptr, 1),
  };
  for (BtDatabase* db : opened) {
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->blobType, 1);
    EXPECT_EQ(db->dataDir, dataDir.c_str());
    EXPECT_EQ(db->dictVersion, 1);
  }
  EXPECT_EQ(opened[0]->reportErrors, 0);
  // The plain simple open takes a client slot of its own, while the next entry works on slot 0,
  // which it was given.
  EXPECT_EQ(opened[0]->ownSlot, 1);
  EXPECT_EQ(opened[1]->slot, 0);
  EXPECT_EQ(opened[5]->errorProc, btHostErrorProc);
  for (BtDatabase* db : opened) BtCloseDataBase(db);
}

TEST_F(BtApiCalls, AFailedOpenCopiesThe93ByteErrorInfo) {
  BtErrorInfo info;
  // The fill pattern reveals bytes the failed open leaves alone. The expected block is zeroed
  // apart from code and text, so the comparison also demands zeros behind "nosuch".
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(BtOpenDataBaseEx3("nosuch", dir.path().c_str(), recordingProc, nullptr, nullptr,
                              "owner", 1, 1, &info, -1, nullptr),
            nullptr);
  BtErrorInfo expected{};
  expected.code = 2;
  std::strcpy(expected.text, "nosuch");
  EXPECT_EQ(hexOf(&info, sizeof info), hexOf(&expected, sizeof expected));
}

TEST_F(BtApiCalls, SqlModeOpensTheNamedFileItself) {
  ASSERT_EQ(createIntFile(dir.file("plain.dbt"), 8), 0);
  // The name "SQL$" stands for no dictionary: dictTable stays null, and tables are found by file
  // name in the data directory.
  BtDatabase* db = BtOpenDataBaseSimple("SQL$", dir.path().c_str(), 0, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->dictTable, nullptr);
  BtTable* t = BtOpenTable(db, "plain", 0, 0, nullptr);
  ASSERT_NE(t, nullptr);
  int32_t length = 0;
  auto* record = static_cast<char*>(BtGetRecBuffer(t, &length));
  ASSERT_EQ(length, 8);
  // The first four bytes of the record are its integer key, stored low byte first.
  std::memcpy(record, le32(41).data(), 4);
  EXPECT_EQ(btWrite(t, 2, 0), 0);
  // Counted by a separate program while the table is still open, so the row must already be in the
  // file and not just in this process.
  EXPECT_EQ(shell(dir.file("plain.dbt"), "select count(*) from rec"), "1\n");
  int32_t v = 0;
  // Fields are located through the structure from a dictionary; without one, reading a field and
  // creating a table answer -1, and asking for the structure gives null.
  EXPECT_EQ(BtGetField(t, 0, &v, 1, 4), -1);  // no structure
  EXPECT_EQ(BtGetStructure(db, "plain"), nullptr);
  EXPECT_EQ(BtCreateTable(db, "plain", nullptr), -1);
  BtCloseTable(t);
  // Closing the current table must clear this pointer, or the database would keep referring to a
  // closed table.
  EXPECT_EQ(db->current, nullptr);
  BtCloseDataBase(db);
}

TEST_F(BtApiCalls, KeyPathsErrorDialogsPositionsAndStructuresAsTheTablesSay) {
  writeBank();
  BtDatabase* db = BtOpenDataBaseSimple("bank", dir.path().c_str(), 0, nullptr);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(BtCreateTable(db, "acct", nullptr), 0);
  // Asked for before the table loads it without comments.
  BtStruct* s = BtGetStructure(db, "acct");
  ASSERT_NE(s, nullptr);
  BtTable* t = BtOpenTable(db, "acct", 0, 1, nullptr);
  ASSERT_NE(t, nullptr);
  const struct {
    // The rows build on one another, starting from key 1. An accepted change answers the key that
    // was active before: -1 answers 1, then 118 answers -1. A refused one answers 0 and keeps the
    // key, as 119 leaves 118. Since 0 is also the answer when leaving key 0, the answer alone does
    // not tell success from refusal.
    int32_t asked, answer, keyAfter;
  } paths[] = {{256, 0, 1},   {-1, 1, -1},  {118, -1, 118}, {119, 0, 118},
               {128, 0, 118}, {-2, 0, 118}, {0, 118, 0}};
  for (const auto& c : paths) {
    EXPECT_EQ(BtChangeKeyPath(t, c.asked), c.answer) << c.asked;
    EXPECT_EQ(t->keyNum, c.keyAfter) << c.asked;
  }
  // Status 250 is accepted by the call but must not alter the mask, hence the copy for a
  // comparison byte by byte.
  const BtStatusMask before = db->mask;
  EXPECT_TRUE(BtErrorDialog(db, 250, 1));
  EXPECT_TRUE(BtErrorDialog(db, 250, 0));
  EXPECT_EQ(std::memcmp(&before, &db->mask, sizeof before), 0);
  // A flag of 1 takes status 4 out of the mask and 0 puts it back.
  EXPECT_TRUE(BtErrorDialog(db, 4, 1));
  EXPECT_FALSE(btMaskTestDb(db, 4));
  EXPECT_TRUE(BtErrorDialog(db, 4, 0));
  EXPECT_TRUE(btMaskTestDb(db, 4));
  EXPECT_FALSE(BtErrorDialog(nullptr, 4, 0));
  EXPECT_EQ(BtReleasePos(t, 5), 0);
  EXPECT_EQ(BtReleasePos(nullptr, 0), 0);
  EXPECT_STREQ(BtStrGetFileComment(s), "accounts");
  EXPECT_STREQ(BtStrGetComment(s, 1), "holder");
  EXPECT_STREQ(BtStrGetKeyComment(s, 0), "by number");
  EXPECT_STREQ(BtStrGetFieldName(s, 2), "Opened");
  EXPECT_STREQ(BtStrGetFileComment(nullptr), "");
  // The lookup ignores case and hands out the same structure with one more reference.
  ASSERT_EQ(BtGetStructure(db, "ACCT"), s);
  // At this point there are three references: two from the lookups and one from the open table.
  // Freeing answers the pointer while references remain, so both calls give s back, and closing
  // the table drops the last one. From then on s must not be used.
  EXPECT_EQ(BtFreeStructure(s), s);
  EXPECT_EQ(BtFreeStructure(s), s);  // the table still holds it
  BtCloseTable(t);
  EXPECT_EQ(BtFreeStructure(nullptr), nullptr);
  BtStruct* again = BtGetStructure(db, "acct");
  BtStruct* twice = BtGetStructure(db, "acct");
  EXPECT_EQ(again, twice);
  EXPECT_EQ(BtFreeStructure(twice), again);
  // With two lookups and no table the second free drops the last reference, and the answer is
  // null.
  EXPECT_EQ(BtFreeStructure(again), nullptr);
  BtCloseDataBase(db);
}

TEST_F(BtApiCalls, VariablePartsOfPlainAndBlobTables) {
  // The fixed part is a single 4-byte key, so the variable part starts at offset 4 of the record;
  // the file flag and the maximum of 100 give it room.
  DictFile var{8, "var", {{801, "k", 1, 4}}, {{801, 4, 0x100, 1}}};
  var.fileFlags = 1;
  var.maxVarLen = 100;
  writeBank({var});
  BtDatabase* db = BtOpenDataBaseSimple("bank", dir.path().c_str(), 0, nullptr);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(BtCreateTable(db, "var", nullptr), 0);
  BtTable* blob = BtOpenTable(db, "var", 0, 0, nullptr);
  ASSERT_NE(blob, nullptr);
  // An odd start value, to show that the call on a blob table leaves the size untouched when it
  // answers null.
  int32_t size = -7;
  EXPECT_EQ(BtGetVarlenInfo(blob, &size), nullptr);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(BtGetVarlenSize(blob), 0);
  // Answers the previous type, the 1 set by the open. The table opened next has no blob stream,
  // and its variable part is used directly.
  EXPECT_EQ(BtSetBlobType(db, 0), 1);
  BtTable* plain = BtOpenTable(db, "var", 0, 0, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->blob, nullptr);
  // The pointer leads into the record buffer itself, right behind the key, and the size is the
  // room of 100 bytes, not a length in use.
  EXPECT_EQ(BtGetVarlenInfo(plain, &size), static_cast<char*>(plain->record) + 4);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(BtSetVarlenSize(plain, 30), plain);
  EXPECT_EQ(BtGetVarlenSize(plain), 30);
  EXPECT_EQ(BtSetVarlenSize(plain, 101), plain);  // beyond the buffer: unchanged
  EXPECT_EQ(BtGetVarlenSize(plain), 30);
  EXPECT_EQ(BtSetVarlenSize(nullptr, 3), nullptr);
  BtCloseDataBase(db);
}

// The neutral answer differs by function: 0, -1 or a null pointer. Callers depend on these values,
// so they are pinned one by one.
TEST_F(BtApiCalls, NullHandlesAnswerTheirTablesValues) {
  int32_t n = 0;
  EXPECT_EQ(BtGetLastError(nullptr), 0);
  EXPECT_EQ(BtGetErrorInfo(nullptr, &n), nullptr);
  EXPECT_EQ(BtSetBlobType(nullptr, 1), -1);
  EXPECT_EQ(BtSetBlobBuffSize(nullptr, 1), nullptr);
  EXPECT_EQ(BtSetLockFlag(nullptr, 1), nullptr);
  EXPECT_EQ(BtSetNoCurChangeFlag(nullptr, 1), nullptr);
  EXPECT_EQ(BtSetCnvMode(nullptr, 1), 0);
  EXPECT_EQ(BtBeginTransaction(nullptr, 0), -1);
  EXPECT_EQ(BtEndTransaction(nullptr), -1);
  EXPECT_EQ(BtAbortTransaction(nullptr), -1);
  EXPECT_EQ(BtOpenTable(nullptr, "acct", 0, 0, nullptr), nullptr);
  EXPECT_EQ(BtGetRecBuffer(nullptr, &n), nullptr);
  EXPECT_EQ(BtGetVarlenInfo(nullptr, &n), nullptr);
  EXPECT_EQ(BtGetVarlenSize(nullptr), 0);
  EXPECT_EQ(BtChangeKeyPath(nullptr, 1), 0);
  EXPECT_EQ(BtGetStructure(nullptr, "acct"), nullptr);
  EXPECT_EQ(BtStrGetFieldName(nullptr, 0), nullptr);
  EXPECT_EQ(BtBindField(nullptr, "a", &n, 1, 4), nullptr);
  EXPECT_EQ(BtUnbindField(nullptr, nullptr), 0);
  EXPECT_EQ(BtUnbindAll(nullptr), 0);
  EXPECT_EQ(BtOpenBlob(nullptr, 0), -1);
  EXPECT_EQ(BtReadBlob(nullptr, &n, 4), 0);
  EXPECT_EQ(BtGetBlobSize(nullptr, &n), -1);
  EXPECT_EQ(BtCreateTable(nullptr, "acct", nullptr), -1);
  EXPECT_EQ(BtCreateTableEx(nullptr, "x", &n, 4), -1);
  EXPECT_EQ(BtLoopTables(nullptr, nullptr, 0), -1);
  // These four return nothing; getting past them with a null handle is the whole check.
  BtCloseTable(nullptr);
  BtReset(nullptr);
  BtClearRecordBuff(nullptr);
  BtCloseDataBase(nullptr);
  EXPECT_STREQ(BtErrorText(0), btrvStatusTextEx(0, 0));
}

std::vector<KtlHostError> hostErrors;
// Copies the message, so it can be examined after the sender has returned. The 42 is a value a
// test can recognise as the host's own answer passed back.
intptr_t hostAnswers(int32_t code, void* data) {
  if (code == kKtlMsgHostError) hostErrors.push_back(*static_cast<KtlHostError*>(data));
  return code == kKtlMsgHostError ? 42 : 0;
}

TEST_F(BtApiCalls, TheHostErrorProcedureSendsMessage70AndMismatchesOnlyWhenAsked) {
  hostErrors.clear();
  ktlSetHostMessageHook(hostAnswers);
  // Initialised in place without a login, which is enough because the procedure is called
  // directly.
  BtDatabase db;
  btInitDatabase(&db);
  int payload = 0;
  EXPECT_EQ(btHostErrorProc(&db, 3, &payload), 42);
  // Event 4 is a mismatch, and with reporting off it answers 0 without sending anything. That is
  // why three calls leave two messages.
  EXPECT_EQ(btHostErrorProc(&db, 4, &payload), 0);
  // Answers the previous setting, so the later call that turns reporting off again sees true.
  EXPECT_FALSE(ktlSetMismatchReport(true));
  EXPECT_EQ(btHostErrorProc(&db, 4, &payload), 42);
  EXPECT_TRUE(ktlSetMismatchReport(false));
  ktlSetHostMessageHook(nullptr);
  ASSERT_EQ(hostErrors.size(), 2u);
  EXPECT_EQ(hostErrors[0].db, &db);
  EXPECT_EQ(hostErrors[0].event, 3);
  EXPECT_EQ(hostErrors[0].data, &payload);
  EXPECT_EQ(hostErrors[1].event, 4);
}

TEST(KtlMoney, TextsDoublesAndFieldsOfMoneyValues) {
  const struct {
    int64_t raw;
    int width, decimals;
    const char* text;
  } out[] = {{12345678, 0, 2, "1234.57"},
             {-50, 0, 2, "-0.01"},
             {10000, 6, 2, "  1.00"},
             {5, 0, 4, "0.0005"},
             {INT64_MIN, 0, 0, ""}};
  for (const auto& c : out) {
    char text[32];
    const FDecimal_t v{c.raw};
    ktlMoneyToStr(&v, text, c.width, c.decimals, 0);
    EXPECT_STREQ(text, c.text) << c.raw;
  }
  const struct {
    const char* text;
    int64_t raw;
    bool ok;
  } in[] = {{"1234.567", 12345700, true},
            {"  -3.5", -35000, true},
            {"99999999999999999999", 0, false},
            {"", 0, true}};
  for (const auto& c : in) {
    // The 7 must be overwritten in every row: text too large for the type fails and leaves 0,
    // while empty text succeeds with 0.
    FDecimal_t v{7};
    EXPECT_EQ(ktlMoneyFromStr(c.text, 2, 80, &v), c.ok) << c.text;
    EXPECT_EQ(v.value, c.raw) << c.text;
  }
  FDecimal_t v{};
  EXPECT_TRUE(ktlMoneyFromDouble(12.7, &v));
  EXPECT_EQ(v.value, 127000);
  EXPECT_EQ(ktlMoneyToDouble(&v), 12.7);
  // Out of range: the call fails and replaces the earlier 127000 with 0.
  EXPECT_FALSE(ktlMoneyFromDouble(1e300, &v));
  EXPECT_EQ(v.value, 0);
  // One byte longer than the value, so that store and load work at offset 1 and cannot rely on an
  // aligned field. The low byte comes first, which turns 0x01..08 into 08..01.
  unsigned char field[9] = {};
  const FDecimal_t stored{0x0102030405060708};
  ktlMoneyStore(&stored, field + 1);
  EXPECT_EQ(hexOf(field + 1, 8), "0807060504030201");
  FDecimal_t back{};
  ktlMoneyLoad(field + 1, &back);
  EXPECT_EQ(back.value, stored.value);
}

}  // namespace

// Login and close of record-access databases over libktbtrv.so: client
// slots, SQL mode, the dictionary version, the caller's error record, the
// owner name, allocation, and the dictionary reads and walks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btapifixture.h"

namespace {

using BtLogin = BtApi;

TEST_F(BtLogin, DictionaryVersionIsTheValueAtOffset18OfTheVersionRecordElse0) {
  // No value means a dictionary without a version record. Only the low 16 bits of a stored value
  // count: 0x12345 gives 0x2345.
  const struct {
    std::optional<int32_t> stored;
    uint16_t version;
  } cases[] = {{std::nullopt, 0}, {1, 1}, {7, 7}, {0x12345, 0x2345}};
  for (const auto& c : cases) {
    removeFile(dictPath());
    writeBank({acctFile()}, c.stored);
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->dictVersion, c.version);
    EXPECT_TRUE(seenEvents.empty());  // status 4 of a missing record is masked
    btCloseDatabase(db);
  }
}

TEST_F(BtLogin, SetsTheDefaultsMasksAndZeroesTheHostFlags) {
  writeBank();
  // An allocator that does not zero: the record must start zero-filled.
  static const auto dirty = [](size_t n) {
    void* p = std::malloc(n);
    // With 0xA5 in every byte, a member that login neither zeroes nor sets fails one of the
    // comparisons below.
    std::memset(p, 0xA5, n);
    return p;
  };
  BtDatabase* db = bshLoginEx4("bank", nullptr, dirty, std::free, "", 0, 0, nullptr,
                               dir.path().c_str(), 0, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->hostFlags, 0);
  EXPECT_EQ(db->trnDepth, 0);
  EXPECT_EQ(db->trnLockBias, 0);
  EXPECT_EQ(db->blobType, 0);
  EXPECT_EQ(db->lockOverride, 0);
  EXPECT_EQ(db->ownSlot, 0);
  EXPECT_EQ(db->slot, 0);
  // The login was given a null error procedure, for which the default one is put in.
  EXPECT_EQ(db->errorProc, btDefaultErrorProc);
  EXPECT_EQ(db->collate, btCollateNoCase);
  EXPECT_EQ(db->dataDir, dir.path().c_str());
  EXPECT_EQ(db->reportErrors, 0);
  EXPECT_EQ(db->owner[0], '\0');
  // The whole range is tested so that a stray mask shows up too. Only key not found (4), duplicate
  // key (5) and end of file (9) are masked.
  for (int32_t s = 0; s <= 200; ++s)
    EXPECT_EQ(btMaskTestDb(db, s), s == 4 || s == 5 || s == 9) << s;
  EXPECT_NE(db->dictTable, nullptr);
  btCloseDatabase(db);
}

TEST_F(BtLogin, ClientSlotsByTheSlotArgument) {
  writeBank();
  BtrvClientId id{};
  // The client id is given a recognisable pattern, so that its copy in the database record can be
  // told from an empty one.
  std::memset(&id, 0x5C, sizeof id);
  // A slot of -1 asks for an own slot, yet a null name and "SQL$" get none and stay on 0. The
  // value -2 is kept as it is, 0xFFFE in 16 bits, and brings the caller's client id with it.
  const struct {
    const char* name;
    int16_t slot;
    uint16_t expected;  // 1 stands for "an own slot"
    uint8_t own;
  } cases[] = {{"bank", -1, 1, 1},
               {nullptr, -1, 0, 0},
               {"SQL$", -1, 0, 0},
               {"bank", 0, 0, 0},
               {"bank", -2, 0xFFFE, 0}};
  for (const auto& c : cases) {
    BtDatabase* db = bshLoginEx4(c.name, recordingProc, nullptr, nullptr, nullptr, 1, 0, nullptr,
                                 dir.path().c_str(), c.slot, &id);
    ASSERT_NE(db, nullptr) << c.slot;
    EXPECT_EQ(db->slot, c.expected) << c.slot;
    EXPECT_EQ(db->ownSlot, c.own) << c.slot;
    if (c.slot == -2) {
      EXPECT_EQ(std::memcmp(&db->clientId, &id, sizeof id), 0);
    }
    btCloseDatabase(db);
  }
}

TEST_F(BtLogin, CloseGivesTheOwnSlotBackAndOnlyThat) {
  writeBank();
  BtDatabase* a = login();
  ASSERT_NE(a, nullptr);
  // The slot number is read before the close, since the record is not to be used after it.
  const uint16_t slot = a->slot;
  btCloseDatabase(a);
  const uint16_t again = btrvAllocClient("probe", nullptr);
  // The allocator hands out the same number again, which shows that the close gave it back.
  EXPECT_EQ(again, slot);
  // A database on a slot it did not take leaves the slot allocated.
  BtDatabase* b = login("bank", int16_t(again));
  ASSERT_NE(b, nullptr);
  btCloseDatabase(b);
  // The slot is freed here by the test itself. Status 0 shows that closing b had left it
  // allocated.
  EXPECT_EQ(btrvFreeClient(again), 0);
  btCloseDatabase(nullptr);
}

TEST_F(BtLogin, SqlModeOpensNoDictionaryAndRefusesCreation) {
  BtDatabase* db = login("SQL$");
  ASSERT_NE(db, nullptr);
  // The name "SQL$" selects this mode. With no dictionary table open, both ways of creating a file
  // answer -1 and both lookups answer null.
  EXPECT_EQ(db->sqlMode, 1);
  EXPECT_EQ(db->dictTable, nullptr);
  EXPECT_EQ(db->slot, 0);
  EXPECT_EQ(bshCreateFile(db, "acct", nullptr), -1);
  char fileDef[32] = {};
  EXPECT_EQ(btCreateTableFile(db, dir.file("x.dbt").c_str(), fileDef, sizeof fileDef), -1);
  EXPECT_EQ(bshGetStruct(db, "acct"), nullptr);
  EXPECT_EQ(StrucGetByName(db, "acct"), nullptr);
  btCloseDatabase(db);
}

TEST_F(BtLogin, AMissingDictionaryGivesCode2AndItsNameButNeverTheOwner) {
  BtErrorInfo info;
  // The 0x77 filling makes sure that every member compared below was written by the failed login.
  std::memset(&info, 0x77, sizeof info);
  EXPECT_EQ(login("nosuch", -1, "s3cret", &info), nullptr);
  EXPECT_EQ(info.kind, 0);
  EXPECT_EQ(info.code, 2);
  EXPECT_STREQ(info.text, "nosuch");
  EXPECT_EQ(info.sqlMode, 0);
  // The record is searched as raw bytes over its full size, so the owner would be found in any
  // member, also behind a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&info), sizeof info).find("s3cret"),
            std::string::npos);
  // The own slot went back.
  const uint16_t slot = btrvAllocClient("probe", nullptr);
  // Slot 1 is the first one handed out, so getting it here means that the failed login holds none.
  EXPECT_EQ(slot, 1);
  btrvFreeClient(slot);
}

TEST_F(BtLogin, ASuccessfulLoginClearsTheCallersErrorRecord) {
  writeBank();
  BtErrorInfo info;
  std::memset(&info, 0x77, sizeof info);
  BtDatabase* db = login("bank", -1, nullptr, &info);
  ASSERT_NE(db, nullptr);
  const BtErrorInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  btCloseDatabase(db);
}

TEST_F(BtLogin, AFailedAllocationFillsKind0Code1) {
  BtErrorInfo info;
  std::memset(&info, 0x77, sizeof info);
  // The very first allocation fails, so the caller's record is the one place left to report to. It
  // gets the function's name as its text.
  static const auto none = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(
      bshLoginEx4("bank", nullptr, none, std::free, nullptr, 1, 0, &info, nullptr, -1, nullptr),
      nullptr);
  EXPECT_EQ(info.kind, 0);
  EXPECT_EQ(info.code, 1);
  EXPECT_STREQ(info.text, "bshLoginEx4");
  EXPECT_EQ(info.sqlMode, 0);
}

TEST_F(BtLogin, TheOwnerIsCutTo8AndGoesToTheRecordManagerOnly) {
  writeBank();
  BtDatabase* db = login("bank", -1, "longerthan8");
  ASSERT_NE(db, nullptr);
  // Of the 11 characters the first 8 are kept, followed by a terminator.
  EXPECT_STREQ(db->owner, "longerth");
  btCloseDatabase(db);
  // The log is searched for the shortened form, which would also match the full name.
  for (const auto& line : scope->log()) EXPECT_EQ(line.find("longerth"), std::string::npos);
}

TEST_F(BtLogin, ReadOnlyOpensTheDictionaryWithMinus2) {
  writeBank();
  std::vector<int32_t> modes;
  // The hook below is a lambda without captures, so it reaches the vector through this static
  // pointer.
  static std::vector<int32_t>* seen = &modes;
  btrvSetPreHook(
      [](BtrvOp op, void*, void*, uint32_t*, void*, int32_t, int32_t keyNum, const BtrvClientId*) {
        // Operation 0 is the open, and its key number carries the open mode. Returning 0 lets the
        // call go on as usual.
        if (op == 0) seen->push_back(keyNum);
        return 0;
      });
  for (uint8_t readOnly : {1, 0}) {
    BtDatabase* db = bshLoginEx4("bank", nullptr, nullptr, nullptr, nullptr, 1, readOnly, nullptr,
                                 dir.path().c_str(), 0, nullptr);
    ASSERT_NE(db, nullptr);
    btCloseDatabase(db);
  }
  // The hook holds for later calls as well, so it is taken out before the vector it writes to goes
  // away.
  btrvSetPreHook(nullptr);
  EXPECT_EQ(modes, (std::vector<int32_t>{-2, 0}));
}

TEST_F(BtLogin, SettersAnswerTheOldValuesAndMinus1ForNull) {
  writeBank();
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  // Each setter answers the value it replaces, so the second call returns the 1 that the first one
  // stored.
  EXPECT_EQ(btSetBlobTypeRaw(db, 1), 0);
  EXPECT_EQ(btSetBlobTypeRaw(db, 0), 1);
  EXPECT_EQ(btSetBlobTypeRaw(nullptr, 1), -1);
  EXPECT_EQ(btSetSqlMode(db, 0), 0);
  EXPECT_EQ(btSetSqlMode(nullptr, 1), -1);
  // The answer is the procedure that login installed. The word 5 is stored next to it, as the
  // following line shows.
  EXPECT_EQ(btSetAltColProc(db, nullptr, 5), btCollateNoCase);
  EXPECT_EQ(db->collateWord, 5);
  EXPECT_EQ(btSetAltColProc(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(btSetLockFlag(db, 200), 0);
  EXPECT_EQ(db->lockBias, 200);
  int32_t count = 0;
  // The answer is the address of the database's own record and not a copy, so later errors change
  // what the caller sees.
  EXPECT_EQ(btGetErrorInfo(db, &count), &db->errorInfo);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(btGetErrorInfo(nullptr, &count), nullptr);
  EXPECT_EQ(btDictionaryTable(db), db->dictTable);
  EXPECT_EQ(btStopClient(), 0);
  btCloseDatabase(db);
}

// Records of a second structure and a VERSION record must stay out.
std::vector<DictFile> twoFiles() {
  // The ids 201 and 202 follow those of acct, so a read that runs past the records of its own file
  // would pick them up.
  DictFile other{2, "bank", {{201, "Code", 1, 4}, {202, "Title", 7, 30}}, {{201, 4, 0x100, 1}}};
  other.comment = "banks";
  other.fileFlags = 0x0101;
  other.maxVarLen = 500;
  return {acctFile(), other};
}

std::vector<std::string> namesIn(RingList* list, size_t at, size_t n) {
  std::vector<std::string> out;
  // The records hang in a ring list, and at and n give the place and width of the name column in
  // each. strnlen stops at the column's end, because a name that fills it has no terminator.
  for (void* r = ringFirst(list); r; r = ringNext(list, r))
    out.emplace_back(reinterpret_cast<char*>(static_cast<BshRec*>(r)->bytes + at),
                     strnlen(reinterpret_cast<char*>(static_cast<BshRec*>(r)->bytes + at), n));
  return out;
}

TEST_F(BtLogin, GetStructReadsTheFileRecordThenItsFieldsAndKeysInNumberOrder) {
  writeBank(twoFiles());
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BshStructRecs* recs = bshGetStruct(db, "acct");
  ASSERT_NE(recs, nullptr);
  EXPECT_EQ(recs->file[4], 'f');
  EXPECT_STREQ(reinterpret_cast<char*>(recs->file + 5), "acct");
  EXPECT_EQ(namesIn(&recs->fields, 11, 24),
            (std::vector<std::string>{"Num", "Name", "Opened", "Sum"}));
  // There are three key records for two keys, since the second key has two segments and each has
  // its own record.
  EXPECT_EQ(namesIn(&recs->keys, 17, 22), (std::vector<std::string>{"by number", "by name", ""}));
  EXPECT_EQ(db->lastStatus, 0);
  bshFreeStructRecs(recs, db);
  recs = bshGetStruct(db, "bank");
  ASSERT_NE(recs, nullptr);
  EXPECT_EQ(namesIn(&recs->fields, 11, 24), (std::vector<std::string>{"Code", "Title"}));
  // Without the end at its own file id, the ring would not stop at this single key.
  EXPECT_EQ(ringCount(&recs->keys), 1);
  bshFreeStructRecs(recs, db);
  EXPECT_TRUE(seenEvents.empty());
  btCloseDatabase(db);
}

TEST_F(BtLogin, AStructureTheDictionaryLacksIsNullWithStatus4ReportedUnlessMasked) {
  writeBank();
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(bshGetStruct(db, "nosuch"), nullptr);
  EXPECT_EQ(db->lastStatus, 4);
  // Status 4 is masked from login on, so the failure is seen in lastStatus but raises no event.
  EXPECT_TRUE(seenEvents.empty());
  // This takes the mask off status 4, and the same failure now reaches the error procedure and
  // errorInfo.
  btErrorDialogOn(db, 4);
  EXPECT_EQ(StrucLoad_x(db, "nosuch", true, false), nullptr);
  ASSERT_EQ(seenEvents.size(), 1u);
  EXPECT_EQ(seenEvents[0].event, 0);
  EXPECT_EQ(seenEvents[0].status, 4);
  EXPECT_EQ(db->errorInfo.code, 4);
  btCloseDatabase(db);
}

struct Walk {
  std::vector<std::string> names;
  std::vector<BshTableInfo> infos;
  BtDatabase* db;
  // walkOne answers nonzero once it has seen this many tables, which ends the walk.
  size_t stopAfter;
};

int32_t walkOne(const BshTableInfo* info, intptr_t word) {
  // The walk hands its caller's word through unchanged; here it is the address of the Walk on the
  // test's stack.
  auto* w = reinterpret_cast<Walk*>(word);
  w->names.emplace_back(info->name);
  w->infos.push_back(*info);
  // Moves the dictionary table, as a procedure may.
  BshStructRecs* recs = bshGetStruct(w->db, "acct");
  // The records are freed on each visit; the call is made for its effect on the dictionary table's
  // position.
  bshFreeStructRecs(recs, w->db);
  return w->names.size() >= w->stopAfter;
}

TEST_F(BtLogin, LoopTablesWalksTheFileRecordsInNameOrderEvenWhenTheProcedureMovesTheTable) {
  std::vector<DictFile> files = twoFiles();
  files.push_back({3, "zeta", {{301, "Z", 1, 4}}, {}});
  writeBank(files);
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  // A limit of 99 is never reached with three tables, so the walk ends by itself.
  Walk all{{}, {}, db, 99};
  EXPECT_EQ(bshLoopTables(db, walkOne, reinterpret_cast<intptr_t>(&all)), 0);
  EXPECT_EQ(all.names, (std::vector<std::string>{"acct", "bank", "zeta"}));
  const BshTableInfo& bank = all.infos[1];
  // Packed fields are read into values before the comparisons bind them.
  EXPECT_EQ(int32_t(bank.id), 2);
  EXPECT_EQ(int32_t(bank.flags), 0x0101);
  EXPECT_EQ(uint16_t(bank.maxVarLen), 500);
  EXPECT_STREQ(bank.contents, "banks");
  // The procedure stops this walk at the second table. The result is 0 all the same, so a caller
  // cannot tell a stopped walk from a complete one by it.
  Walk two{{}, {}, db, 2};
  EXPECT_EQ(bshLoopTables(db, walkOne, reinterpret_cast<intptr_t>(&two)), 0);
  EXPECT_EQ(two.names.size(), 2u);
  EXPECT_EQ(bshCountTables(db), 3);
  EXPECT_EQ(db->lastStatus, 0);
  btCloseDatabase(db);
}

TEST_F(BtLogin, LoopTablesSignExtendsTheFileFlags) {
  DictFile f{5, "neg", {{501, "A", 1, 4}}, {}};
  f.fileFlags = 0x8001;
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  Walk w{{}, {}, db, 99};
  EXPECT_EQ(bshLoopTables(db, walkOne, reinterpret_cast<intptr_t>(&w)), 0);
  ASSERT_EQ(w.infos.size(), 1u);
  // As a signed 16-bit number 0x8001 is -32767. A plain widening would give 32769.
  EXPECT_EQ(int32_t(w.infos[0].flags), int32_t(int16_t(0x8001)));
  btCloseDatabase(db);
}

}  // namespace

// Structures loaded from dictionaries over libktbtrv.so: segment numbering,
// primary keys, names, comments, references; the checks against the file
// at open and on request; dictionary-mode tables reading and writing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btapifixture.h"

namespace {

using BtStructs = BtApi;

std::vector<std::string> segsOf(const BtStruct* s) {
  std::vector<std::string> out;
  // An entry reads key number, segment number within the key, and field index: "1,1:2" is the
  // second segment of key 1, on field 2.
  for (int32_t i = 0; i < s->segCount; ++i)
    out.push_back(std::to_string(s->segs[i].keyNum) + "," + std::to_string(s->segs[i].segNum) +
                  ":" + std::to_string(s->segs[i].field));
  return out;
}

TEST_F(BtStructs, SegmentsAreNumberedByKeyAndByte53FixesAKeysNumber) {
  DictFile f = acctFile();
  f.segs.push_back({777, 4, 0x100, 1, 5});  // a third key numbered 5, its field unknown
  f.segs.push_back({103, 4, 0x100, 3});     // and the next one 6
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BtStruct* s = StrucLoad_x(db, "acct", true, false);
  ASSERT_NE(s, nullptr);
  // The numbering goes on from a fixed number, so the key after 5 is 6. The segment with the
  // unknown field id 777 stays in the list with field -1.
  EXPECT_EQ(segsOf(s), (std::vector<std::string>{"0,0:0", "1,0:1", "1,1:2", "5,0:-1", "6,0:2"}));
  // keyAttrs runs parallel to segs, one entry per segment: entry 2 is the date segment of key 1,
  // not the third key.
  EXPECT_EQ(s->keyAttrs[1].flags, 0x113);
  EXPECT_EQ(s->keyAttrs[2].type, 3);
  // The lengths 4 + 20 + 4 + 16 give 44. The longest key is 20 + 4 = 24, and the last field starts
  // at 28.
  EXPECT_EQ(StrucRecordLength(s), 44);
  EXPECT_EQ(StrucMaxKeyLength(s), 24);
  EXPECT_EQ(s->fields[3].offset, 28);
  EXPECT_EQ(uint16_t(s->views[3].scale), 2);  // a packed field, read by value
  btCloseDatabase(db);
}

TEST_F(BtStructs, Byte53OnALaterSegmentOfAKeyIsIgnored) {
  DictFile f = acctFile();
  // Segment 2 is the second one of key 1. Only the first segment of a key can fix its number, so
  // this key stays 1.
  f.segs[2].number = 9;
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BtStruct* s = StrucGetByName(db, "acct");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(segsOf(s), (std::vector<std::string>{"0,0:0", "1,0:1", "1,1:2"}));
  btCloseDatabase(db);
}

TEST_F(BtStructs, ThePrimaryKeyIsTheMarkedOneElseTheFirstPlainSegmentsElseNone) {
  // In a segment the fifth value is the key number and the sixth the primary mark. The last case
  // shows that a mark outweighs the duplicates flag, which rules out key 0 in the first case.
  const struct {
    std::vector<DictSeg> segs;
    int16_t primary;
  } cases[] = {
      {{{101, 4, 0x101, 1}, {102, 20, 0x100, 0}}, 1},              // key 0 allows duplicates
      {{{101, 4, 0x100, 1}, {102, 20, 0x100, 0, 0, 1}}, 1},        // key 1 marked
      {{{101, 4, 0x108, 1}, {102, 20, 0x300, 0}}, -1},             // null flags everywhere
      {{{101, 4, 0x100, 1, 4}, {102, 20, 0x100, 0}}, 4},           // numbered by byte 53
      {{{101, 4, 0x101, 1, 0, 1}, {102, 20, 0x100, 0, 0, 1}}, 0},  // the first marked wins
  };
  for (const auto& c : cases) {
    removeFile(dictPath());
    DictFile f = acctFile();
    f.segs = c.segs;
    writeBank({f});
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    BtStruct* s = StrucGetByName(db, "acct");
    ASSERT_NE(s, nullptr);
    // The result is a key number and not a position in the list: the fourth case gives 4 for the
    // first key.
    EXPECT_EQ(s->primaryKey, c.primary) << c.segs[0].flags;
    btCloseDatabase(db);
  }
}

TEST_F(BtStructs, VariableRoomAndBlobKindFromTheFileRecord) {
  // Without bit 0x1 in the file flags, the length and the blob setting have no effect. With it,
  // useBlob chooses between kind 1 and kind 2, and the length 0xFFFF gives a room of 61440 instead
  // of 65535.
  const struct {
    uint16_t flags, maxVarLen;
    uint8_t useBlob, kind;
    int32_t room;
  } cases[] = {{0, 500, 1, 0, 0}, {1, 500, 0, 1, 500}, {1, 0xFFFF, 1, 2, 61440}};
  for (const auto& c : cases) {
    removeFile(dictPath());
    DictFile f = acctFile();
    f.fileFlags = c.flags;
    f.maxVarLen = c.maxVarLen;
    f.useBlob = c.useBlob;
    f.owner = "own";
    writeBank({f});
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    BtStruct* s = StrucGetByName(db, "acct");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->blobKind, c.kind);
    EXPECT_EQ(s->varRoom, c.room);
    EXPECT_STREQ(s->owner, "own");
    btCloseDatabase(db);
  }
}

TEST_F(BtStructs, NamesCommentsAndTheirLimits) {
  DictFile f = acctFile();
  // "Сумма" in code page 1251 and in 866.
  f.fields[3].name = kttest::iconvFromUtf8("CP1251", "Сумма");
  f.fields[2].scrol = ' ';
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BtStruct* plain = StrucLoad_x(db, "acct", false, false);
  ASSERT_NE(plain, nullptr);
  // Loaded without comments, the structure answers an empty text for a valid index. Null is kept
  // for an index out of range, as the checks further down show.
  EXPECT_STREQ(StrucFieldComment(plain, 0), "");
  EXPECT_STREQ(StrucKeyComment(plain, 0), "");
  EXPECT_EQ(plain->fileComment, nullptr);
  StrucRelease(plain);
  BtStruct* s = StrucGet(db, "acct", true, false);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(StrucFieldName(s, 1), "Name");
  EXPECT_EQ(StrucFieldName(s, 4), nullptr);
  EXPECT_EQ(StrucFieldName(s, -1), nullptr);
  EXPECT_STREQ(StrucFieldComment(s, 2), "opened on");
  EXPECT_EQ(StrucFieldComment(s, 4), nullptr);
  EXPECT_STREQ(StrucKeyComment(s, 1), "by name");
  EXPECT_EQ(StrucKeyComment(s, 3), nullptr);
  EXPECT_STREQ(s->fileComment, "accounts");
  EXPECT_STREQ(StrucFieldComment(nullptr, 0), "");
  // The blank put into scrol above is what hides field 2; its neighbour without it stays visible.
  EXPECT_EQ(s->views[2].hidden, 1);
  EXPECT_EQ(s->views[1].hidden, 0);
  EXPECT_EQ(StrucFieldIndex(s, "NAME", false), 1);
  EXPECT_EQ(StrucFieldIndex(s, nullptr, false), -1);
  EXPECT_EQ(StrucFieldIndex(s, "nosuch", true), -1);
  // The stored name begins with a capital, so this match needs case folding for code page 1251 and
  // not just for ASCII letters.
  EXPECT_EQ(StrucFieldIndexAnsi(s, kttest::iconvFromUtf8("CP1251", "сумма").c_str()), 3);
  btCloseDatabase(db);
}

TEST_F(BtStructs, StructuresAreFoundWithoutCaseInCodePage0AndCounted) {
  DictFile f = acctFile();
  f.name = kttest::iconvFromUtf8("CP866", "Счёт");
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BtStruct* s = StrucGet(db, f.name.c_str(), false, true);
  ASSERT_NE(s, nullptr);
  // One reference belongs to the caller, the other to the database, which was asked to keep the
  // structure.
  EXPECT_EQ(s->refCount, 2);
  EXPECT_EQ(StrucFind(db, kttest::iconvFromUtf8("CP866", "СЧЁТ").c_str()), s);
  // A successful find takes a reference of its own, so each one must be matched by a release.
  EXPECT_EQ(s->refCount, 3);
  // A release answers the structure as long as references remain. Two releases pay for the get and
  // the find.
  EXPECT_EQ(StrucRelease(s), s);
  EXPECT_EQ(StrucRelease(s), s);
  StrucDropKept(db);  // the last reference was the kept one
  EXPECT_EQ(ringCount(&db->structs), 0);
  EXPECT_EQ(StrucFind(db, f.name.c_str()), nullptr);
  btCloseDatabase(db);
}

TEST_F(BtStructs, KeySegmentIterators) {
  writeBank();
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  BtStruct* s = StrucGetByName(db, "acct");
  ASSERT_NE(s, nullptr);
  BtKeySegIter it;
  // The first call just sets the iterator up and answers 0 or -1. The segments come from
  // StrucKeySegNext, which ends with null after the last one of the key.
  ASSERT_EQ(StrucKeySegFirst(&it, s, 1), 0);
  EXPECT_EQ(StrucKeySegNext(&it), &s->segs[1]);
  EXPECT_EQ(StrucKeySegNext(&it), &s->segs[2]);
  EXPECT_EQ(StrucKeySegNext(&it), nullptr);
  EXPECT_EQ(StrucKeySegFirst(&it, s, 7), -1);
  ASSERT_EQ(StrucKeySegFrom(&it, s, nullptr), 0);
  EXPECT_EQ(it.keyNum, 0);
  EXPECT_EQ(StrucKeySegNext(&it), &s->segs[0]);
  // The walk stays within key 0, although more segments follow in the array.
  EXPECT_EQ(StrucKeySegNext(&it), nullptr);
  // The structure has three segments, so this pointer is one past the last and is refused.
  EXPECT_EQ(StrucKeySegFrom(&it, s, s->segs + 3), -1);
  btCloseDatabase(db);
}

// The file of acct with one thing changed, made by hand through the gate.
struct FileChange {
  const char* what;
  uint16_t recordLength;
  // These describe the single segment of key 0. Positions count from 1.
  uint16_t numPos, numLen;
  uint8_t numType;
  uint16_t nameFlags;
  // The name is the first segment of key 1. A length of 19 or 21 makes that key 23 or 25 bytes
  // long instead of 24.
  uint16_t nameLen = 20;
};

int32_t createAcct(const std::string& path, const FileChange& c) {
  const auto segment = [](uint16_t pos, uint16_t len, uint16_t flags, uint8_t type, uint8_t num) {
    // The same 16 bytes per segment as a stat returns, with the key number in byte 14.
    return le16(pos) + le16(len) + le16(flags) + le32(0) + char(type) + char(0) + le16(0) +
           char(num) + char(0);
  };
  std::string layout = le16(c.recordLength) + le16(1024) + le16(2) + le32(0) + le16(0x400) +
                       le16(0) + le16(0) + segment(c.numPos, c.numLen, 0x100, c.numType, 0) +
                       segment(5, c.nameLen, c.nameFlags, 0, 1) + segment(25, 4, 0x103, 3, 1);
  uint8_t pos[128] = {};
  uint32_t len = uint32_t(layout.size());
  // Operation 14 creates the file. The gate takes a writable key buffer, hence the cast, and the
  // length counts the terminator.
  return btrvCall(14, pos, layout.data(), &len, const_cast<char*>(path.c_str()),
                  int32_t(path.size() + 1), 0, 0);
}

TEST_F(BtStructs, LightAndFullChecksAgainstFilesDifferingByOneByte) {
  // The light check at open refuses a file that is too short, in its record (43 for 44) or in its
  // key (23 for 24), and lets longer ones pass. The full check reports every difference, but not
  // each one fails it: kind 4 alone and kind 6 leave the result at 0.
  const struct {
    FileChange file;
    bool lightOpens;
    std::vector<int32_t> fullKinds;  // the mismatch kinds of the full check
    int32_t full;
  } cases[] = {
      {{"same", 44, 1, 4, 1, 0x113}, true, {}, 0},
      {{"file longer", 45, 1, 4, 1, 0x113}, true, {1}, -1},
      {{"file shorter", 43, 1, 4, 1, 0x113}, false, {1}, -1},
      {{"key position", 44, 2, 4, 1, 0x113}, true, {3}, -1},
      {{"key segment length", 44, 1, 2, 1, 0x113}, true, {3}, -1},
      {{"file key shorter", 44, 1, 4, 1, 0x113, 19}, false, {5}, -1},
      {{"file key longer", 44, 1, 4, 1, 0x113, 21}, true, {5, 3}, -1},
      {{"key type not allowed", 44, 1, 4, 2, 0x113}, true, {4, 8}, -1},
      {{"key type allowed", 44, 1, 4, 14, 0x113}, true, {4}, 0},
      {{"key flags", 44, 1, 4, 1, 0x117}, true, {6}, 0},
  };
  writeBank();
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own path, because the files differ while the dictionary stays the same.
    const std::string path = dir.file("case" + std::to_string(++n) + ".dbt");
    ASSERT_EQ(createAcct(path, c.file), 0) << c.file.what;
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    seenEvents.clear();
    BtStrucTable* t = tblOpen(db, "acct", 0, 0, path.c_str());
    EXPECT_EQ(t != nullptr, c.lightOpens) << c.file.what;
    if (!c.lightOpens) {
      // The structure was loaded before the file was refused. An empty ring shows that the failed
      // open released it.
      EXPECT_EQ(ringCount(&db->structs), 0) << c.file.what;  // the reference went back
      ASSERT_FALSE(seenEvents.empty());
      // The light check stops the open with the same kind that the full check would report, 1 for
      // the record and 5 for the key.
      EXPECT_EQ(seenEvents.back().kind, c.fullKinds.back()) << c.file.what;
      btCloseDatabase(db);
      continue;
    }
    void* stat = nullptr;
    ASSERT_EQ(BtStatus(&t->table, &stat), 0);
    // Events from the open and the stat are dropped, so the list below holds those of the full
    // check alone.
    seenEvents.clear();
    BtMismatch m;
    EXPECT_EQ(StrucCheckFileFull(&m, &t->table, t->strucP, stat), c.full) << c.file.what;
    std::vector<int32_t> kinds;
    for (const auto& e : seenEvents) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.fullKinds) << c.file.what;
    // BtStatus allocated the buffer, so it goes back through the database's own release function,
    // before the close ends the database.
    db->release(stat);
    btCloseDatabase(db);
  }
}

TEST_F(BtStructs, MoneyKeysByDictionaryVersion) {
  // With version 1, money keys may be integer (1) or currency (19), but not float (2). With
  // version 0 it is the other way round for 1 and 2, since money is a double there.
  const struct {
    int32_t version;
    uint8_t keyType;
    int32_t full;
  } cases[] = {{1, 1, 0}, {1, 19, 0}, {1, 2, -1}, {0, 2, 0}, {0, 1, -1}};
  for (const auto& c : cases) {
    removeFile(dictPath());
    // The data file is removed along with the dictionary, since each case creates it again with
    // its own key type.
    removeFile(dir.file("cash.dbt"));
    DictFile f{6, "cash", {{601, "Amount", 6, 8}}, {{601, 8, 0x100, c.keyType}}};
    writeBank({f}, c.version);
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    // The file is created from the same dictionary it is checked against, so the two agree and the
    // result depends on whether the key type suits a money field.
    createFile(db, "cash");
    BtStrucTable* t = tblOpen(db, "cash", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    void* stat = nullptr;
    ASSERT_EQ(BtStatus(&t->table, &stat), 0);
    BtMismatch m;
    EXPECT_EQ(StrucCheckFileFull(&m, &t->table, t->strucP, stat), c.full)
        << c.version << " " << int(c.keyType);
    db->release(stat);
    btCloseDatabase(db);
  }
}

// Each test starts with an open table acct that holds the keys 20, 10 and 30. The helpers work on
// the table's record buffer, so an insert or a read replaces what the buffer held before.
class BtTables : public BtApi {
 protected:
  void SetUp() override {
    BtApi::SetUp();
    writeBank();
    db = login();
    ASSERT_NE(db, nullptr);
    createFile(db);
    t = tblOpen(db, "acct", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The values go in out of order, so that reading them as 10, 20, 30 proves the key order.
    for (int32_t v : {20, 10, 30}) ASSERT_EQ(insert(v, "holder" + std::to_string(v)), 0);
  }
  void TearDown() override {
    // Closing the database also closes the table, so t needs no close of its own.
    btCloseDatabase(db);
    BtApi::TearDown();
  }
  int32_t insert(int32_t v, const std::string& name) {
    auto* r = static_cast<char*>(t->table.record);
    // Num is at 0, Name at 4, Opened at 24 and Sum at 28. The zeros pad the name, which must not
    // exceed 20 bytes or it would run into Opened.
    std::memset(r, 0, 44);
    std::memcpy(r, le32(uint32_t(v)).data(), 4);
    std::memcpy(r + 4, name.data(), name.size());
    // Opened gets three times the number, 60 for 20, which gives the second segment of key 1 a
    // value the tests can predict.
    std::memcpy(r + 24, le32(uint32_t(v * 3)).data(), 4);
    // Operation 2 inserts; the update further down passes 3.
    return tblWrite(t, 2, -1);
  }
  int32_t current() const {
    int32_t v;
    std::memcpy(&v, t->table.record, 4);
    return v;
  }

  BtDatabase* db = nullptr;
  BtStrucTable* t = nullptr;
};

TEST_F(BtTables, AFetchWithoutACurrentRecordStartsAtTheFirstOrLast) {
  ASSERT_EQ(tblReset(t), 0);
  // Operation 7 steps back and 6 steps on. With no current record, a step back begins at the last
  // one, 30.
  EXPECT_EQ(tblFetch(t, 7), 0);
  EXPECT_EQ(current(), 30);
  EXPECT_EQ(tblFetch(t, 7), 0);
  EXPECT_EQ(current(), 20);
  tblReset(t);
  std::vector<int32_t> seen;
  while (tblFetch(t, 6) == 0) seen.push_back(current());
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
  // Status 9 is the end of the file. It clears hasCurrent, and for that reason the next fetch
  // starts over at 10 instead of failing again.
  EXPECT_EQ(db->lastStatus, 9);
  EXPECT_EQ(t->hasCurrent, 0);
  EXPECT_EQ(tblFetch(t, 6), 0);  // starts again
  EXPECT_EQ(current(), 10);
}

TEST_F(BtTables, GetByKeyBuildsTheKeyFromTheRecordSkippingUnmatchedSegments) {
  // The record is cleared first, so the name found afterwards must have been read from the file.
  StrucClearRecord(t->strucP, t->table.record, t->table.recordSize);
  std::memcpy(t->table.record, le32(20).data(), 4);
  EXPECT_EQ(tblGetByKey(t, 5), 0);
  EXPECT_EQ(std::string(static_cast<char*>(t->table.record) + 4), "holder20");
  EXPECT_EQ(t->hasCurrent, 1);
  // Key 1 of Name and Opened: 24 bytes built from both fields.
  t->table.keyNum = 1;
  // The 0x55 filling shows any key byte that the build leaves unwritten, such as the padding of
  // the name.
  std::memset(t->table.key, 0x55, size_t(t->table.keyLen));
  tblBuildKey(t);
  // The name takes 8 bytes and 12 of padding, followed by the 4 bytes of Opened, 20 * 3 = 60.
  std::string expected = "holder20" + std::string(12, '\0') + le32(60);
  EXPECT_EQ(std::string(static_cast<char*>(t->table.key), 24), expected);
  // A segment without a field adds nothing and moves nothing.
  t->strucP->segs[1].field = -1;
  std::memset(t->table.key, 0x55, size_t(t->table.keyLen));
  tblBuildKey(t);
  // The date now stands at the start of the key and not at offset 20.
  EXPECT_EQ(std::string(static_cast<char*>(t->table.key), 4), le32(60));
  // The field is put back before the read, because tblGetByKey builds the key again from the
  // segments.
  t->strucP->segs[1].field = 1;
  EXPECT_EQ(tblGetByKey(t, 5), 0);
  EXPECT_EQ(current(), 20);
}

TEST_F(BtTables, PositionsUpdatesAndDeletes) {
  std::memcpy(t->table.record, le32(10).data(), 4);
  ASSERT_EQ(tblGetByKey(t, 5), 0);
  int32_t position = 0;
  // The position identifies the record itself, so it can be found again after the reset without a
  // key.
  ASSERT_EQ(tblGetPos(t, &position), 0);
  // The 8 bytes cover "holder10" completely, and their last one is the terminator that ends the
  // text when it is read back.
  std::memcpy(static_cast<char*>(t->table.record) + 4, "renamed\0", 8);
  ASSERT_EQ(tblWrite(t, 3, -1), 0);
  tblReset(t);
  ASSERT_EQ(tblGetDirect(t, position), 0);
  EXPECT_EQ(std::string(static_cast<char*>(t->table.record) + 4), "renamed");
  EXPECT_EQ(tblDelete(t), 0);
  EXPECT_EQ(shell(dir.file("acct.dbt"), "select count(*) from rec"), "2\n");
  // Operation 12 gets the first record in key order. It is 20 now, because 10 was the one deleted.
  EXPECT_EQ(tblGetOp(t, 12), 0);
  EXPECT_EQ(current(), 20);
}

TEST_F(BtTables, NullTablesAnswerMinus1) {
  EXPECT_EQ(tblFetch(nullptr, 6), -1);
  EXPECT_EQ(tblGetByKey(nullptr, 5), -1);
  EXPECT_EQ(tblGetOp(nullptr, 5), -1);
  EXPECT_EQ(tblGetDirect(nullptr, 1), -1);
  EXPECT_EQ(tblGetPos(nullptr, nullptr), -1);
  EXPECT_EQ(tblWrite(nullptr, 2, -1), -1);
  EXPECT_EQ(tblDelete(nullptr), -1);
  EXPECT_EQ(tblReset(nullptr), -1);
  EXPECT_EQ(tblClose(nullptr), -1);
  // The database is valid here; it is the unknown name that gives null.
  EXPECT_EQ(tblOpen(db, "nosuch", 0, 0, nullptr), nullptr);
}

TEST_F(BtTables, ClosingReleasesTheStructureAndAStructuresEndClosesItsTables) {
  BtStruct* s = t->strucP;
  // The second table shares the loaded structure instead of loading it again, and each open table
  // holds one reference to it.
  BtStrucTable* second = tblOpen(db, "acct", 0, 1, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->strucP, s);
  EXPECT_EQ(s->refCount, 2);
  EXPECT_EQ(ringCount(&s->tables), 2);
  EXPECT_EQ(tblClose(second), 0);
  EXPECT_EQ(s->refCount, 1);
  EXPECT_EQ(ringCount(&s->tables), 1);
  ASSERT_NE(StrucFind(db, "acct"), nullptr);
  // Detaching closes the table but leaves its reference behind, so the count stays 2: one from the
  // find above and one from t.
  EXPECT_EQ(tblDetach(t), 0);  // the structure stays
  EXPECT_EQ(s->refCount, 2);
  StrucRelease(s);
  // The last release frees the structure and answers null, so s must not be used from here on.
  EXPECT_EQ(StrucRelease(s), nullptr);
  t = tblOpen(db, "acct", 0, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // btCloseDatabase in TearDown frees the structure and closes t.
}

TEST_F(BtTables, InSqlModeANumericFieldOf16BytesClearsToZeroWith4Decimals) {
  // The 0xEE filling shows every byte that the clearing leaves out.
  std::vector<unsigned char> record(44, 0xEE);
  StrucClearRecord(t->strucP, record.data(), 44);
  EXPECT_EQ(hexOf(record.data(), 44), std::string(88, '0'));
  // The mode is switched by hand for this one call and set back at once, so that the close in
  // TearDown runs in the normal mode.
  db->sqlMode = 1;
  StrucClearRecord(t->strucP, record.data(), 44);
  db->sqlMode = 0;
  // Sum starts at offset 28. Its packed zero has the sign nibble F in byte 14, with a zero byte
  // after it, while the 28 bytes before it are plain zeros as in the other mode.
  EXPECT_EQ(hexOf(record.data() + 28, 16), std::string(28, '0') + "0F00");
  EXPECT_EQ(hexOf(record.data(), 28), std::string(56, '0'));
}

}  // namespace

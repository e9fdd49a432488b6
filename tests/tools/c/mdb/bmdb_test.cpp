// Memory files and the file cache over real record-manager files: the
// file layer served from memory as from the file, precache with merge and
// callbacks, synchronisation with its conflicts and stages, confirm, and
// the "MdbOp" trace.
#include "mdb/bmdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "dictfixture.h"
#include "sys/mdbop.h"
#include "tracelines.h"

namespace {

// Records of 24 bytes: Id (AUTOINC, unique), Name (12, duplicates,
// modifiable), Sum.
const char kAcct[] =
    "struct acct.btr\n"
    "field Id LONG 4\n"
    "field Name STRING 12\n"
    "field Sum MONEY 8\n"
    "segment Id AUTOINC flags=0x100\n"
    "segment Name STRING flags=0x103\n";

// An id of 0 asks the insert to assign the autoincrement value; any other id is stored as given.
// The rows SetUp writes thus become 1, 2 and 3 in the order of writing, and later tests name them
// by those numbers.
struct Row {
  int32_t id;
  std::string name;
  int64_t sum;
};

std::string recordOf(const Row& r) {
  std::string rec(24, '\0');
  std::memcpy(rec.data(), &r.id, 4);
  // At most 11 characters are copied, so the twelfth byte of Name stays zero and the field stays
  // terminated.
  std::memcpy(rec.data() + 4, r.name.data(), std::min<size_t>(r.name.size(), 11));
  std::memcpy(rec.data() + 16, &r.sum, 8);
  return rec;
}

// Gives Id, Name and Sum as "2:Bob:200". The name is cut at its first zero byte or after 12 bytes,
// whichever comes first, so a full field without a terminator is not overrun.
std::string rowText(const BtrvFile* f) {
  const auto* p = static_cast<const char*>(f->data);
  int32_t id;
  int64_t sum;
  std::memcpy(&id, p, 4);
  std::memcpy(&sum, p + 16, 8);
  return std::to_string(id) + ":" + std::string(p + 4, strnlen(p + 4, 12)) + ":" +
         std::to_string(sum);
}

// Replaces the whole record buffer before the operation, Id included. An update (operation 3) must
// therefore repeat the id of the record, and that record must be current beforehand, through a get
// or an insert.
int32_t write(BtrvFile* f, BtrvOp op, const Row& r) {
  const std::string rec = recordOf(r);
  std::memcpy(f->data, rec.data(), rec.size());
  f->dataLen = 24;
  return btrvDoOp(f, op);
}

// Each record by the file layer in the order of the key, read from the
// buffers of the file that serves it (the alias target while the alias is
// set).
std::string walk(BtrvFile* f, int32_t key = 0) {
  // The call still goes to f, but with the alias set the key number and the record buffer that
  // count are those of the target.
  BtrvFile* served = f->aliasFlag ? f->aliasTarget : f;
  served->keyNum = key;
  std::string out;
  // The walk starts with get first (12) and goes on with get next (6). Any nonzero status ends it,
  // so an error shows up as a shorter string in the comparison.
  for (int32_t s = btrvGet(f, 12); s == 0; s = btrvGet(f, 6)) out += rowText(served) + " ";
  return out;
}

// Shared by both recording callbacks. SetUp empties it, and a test that looks at two runs
// separately has to clear it in between.
std::vector<int32_t> events;
// The caller's extra value comes back as the answer to the before-insert event alone, so one
// function serves to accept (0), skip (kBmdbSkip) or abort with a code of the test's choice.
int32_t recordEvent(int32_t event, void*, intptr_t answer) {
  events.push_back(event);
  return event == BMDB_PRECACHE_BEFORE_INS ? static_cast<int32_t>(answer) : 0;
}
// Answers 0 throughout, so the synchronisation runs as it would without a handler and the order of
// its events can be compared.
int32_t recordSyncEvent(int32_t event, void*, intptr_t) {
  events.push_back(event);
  return 0;
}

// Gives a test a real file with three records and an empty memory file already bound to it.
// Nothing is loaded here: a test that needs the records in memory calls precache itself, and
// changes to memory reach the file only through a synchronisation.
class Cache : public DictFixture {
 protected:
  void SetUp() override {
    DictFixture::SetUp();
    rtMdbOpOpen();
    events.clear();
    // The structure has to be in the dictionary before the file and the memory file can be created
    // from it by name.
    ASSERT_EQ(dictAddFile(mkdict("bank.def", kAcct).c_str()), 0);
    path = dir.file("acct.btr");
    ASSERT_EQ(btrvCreateFromDict("acct.btr", nullptr, path.c_str()), 0);
    file = open(0);
    ASSERT_NE(file, nullptr);
    // Positions as well as ids come out as 1, 2 and 3, which the tests using savedPos and "order
    // by pos" count on.
    for (const Row& r : {Row{0, "Ann", 100}, Row{0, "Bob", 200}, Row{0, "Cid", 300}})
      ASSERT_EQ(write(file, 2, r), 0);
    ASSERT_EQ(btrvCreateMemFileFromDict(&mem, "acct.btr", nullptr, 0), 0);
    ASSERT_EQ(btrvAssignMemFile(mem, file), 0);
  }
  void TearDown() override {
    // The memory file is closed while the file it is bound to is still open. Tests that close
    // handles early leave null behind, and peer is null unless other() was called, so these calls
    // also run on null handles.
    btrvClose(&mem);
    btrvClose(&peer);
    btrvClose(&file);
    rtMdbOpClose();
    DictFixture::TearDown();
  }
  BtrvFile* open(uint16_t slot) {
    BtrvFile* f = nullptr;
    EXPECT_EQ(btrvOpenEx(&f, slot, path.c_str(), 0, 24, 12, 0, nullptr, nullptr, nullptr, nullptr),
              0);
    return f;
  }
  // The file as another client of this process uses it.
  BtrvFile* other() {
    // Opened at the first request under a client slot of its own, so that its writes count as
    // somebody else's and not as those of slot 0. Later calls return the same handle, with its
    // position kept.
    if (!peer) peer = open(btrvAllocClient("peer", nullptr));
    return peer;
  }
  // Reads the stored table directly, past the file layer and the cache, so a test sees what was
  // really written.
  std::string sqlite(const std::string& sql) { return shell(path, sql); }
  // One line for each record, such as "01000000|Ann": the Id as its four bytes in little-endian
  // order, then the first three characters of Name. The substr offsets count from 1.
  std::string fileRows() {
    return sqlite("select hex(substr(fixed, 1, 4)), substr(fixed, 5, 3) from rec order by pos");
  }
  // Memory record getting the value through key 1 (Name).
  int32_t findByName(const char* name) {
    mem->keyNum = 1;
    // The key buffer is cleared over its full 12 bytes first, because stored names are padded with
    // zeros and leftovers of a longer name would spoil the equal match. On success the record is
    // current, ready for the update or delete that follows.
    std::memset(mem->key, 0, 12);
    std::memcpy(mem->key, name, std::strlen(name));
    return btrvGet(mem, 5);
  }

  std::string path;
  BtrvFile* file = nullptr;
  BtrvFile* mem = nullptr;
  BtrvFile* peer = nullptr;
};

TEST_F(Cache, AMemoryFileAnswersAsTheFileDoes) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  EXPECT_EQ(mem->kind, BTRV_KIND_MEMORY);
  EXPECT_EQ(mem->bufLen, 24u);
  EXPECT_EQ(mem->keyLen, 12u);
  EXPECT_EQ(btrvMemFileBinding(mem), file);
  // The same operations on both, with the same answers and records.
  for (int32_t key : {0, 1}) EXPECT_EQ(walk(mem, key), walk(file, key)) << key;
  // Covers hits, misses and both ends. "Bz" with operation 9 lies between Bob and Cid, and "Ab"
  // with 11 lies before Ann. On key 0 the single byte 2, followed by the zeros of the cleared
  // buffer, reads as the integer 2.
  const struct {
    BtrvOp op;
    int32_t key;
    std::string value;
  } gets[] = {
      {5, 1, "Bob"}, {5, 1, "Zed"}, {8, 1, "Bob"}, {9, 1, "Bz"},   {10, 1, "Bob"},
      {11, 1, "Ab"}, {13, 1, ""},   {12, 0, ""},   {5, 0, "\x02"}, {8, 0, "\x03"},
  };
  for (const auto& g : gets) {
    SCOPED_TRACE(std::to_string(g.op) + " " + g.value);
    std::string out[2];
    int32_t status[2];
    BtrvFile* both[] = {file, mem};
    for (int i = 0; i < 2; ++i) {
      both[i]->keyNum = g.key;
      std::memset(both[i]->key, 0, 12);
      std::memcpy(both[i]->key, g.value.data(), g.value.size());
      status[i] = btrvGet(both[i], g.op);
      out[i] = status[i] == 0 ? rowText(both[i]) : "";
      // Stepping on from the record found compares the position as well as the record: two files
      // could return the same record and still disagree about what comes next.
      if (status[i] == 0 && btrvGet(both[i], 6) == 0) out[i] += " then " + rowText(both[i]);
    }
    EXPECT_EQ(status[1], status[0]);
    EXPECT_EQ(out[1], out[0]);
  }
  // A duplicate on the unique key, by the file layer.
  EXPECT_EQ(write(mem, 2, {2, "Dup", 0}), 5);
  EXPECT_EQ(btrvStatus()->lastStatus, 5);
  EXPECT_STREQ(btrvFailNameBuf(), "acct.btr");
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(btrvGetPos(mem), 0);
  EXPECT_EQ(mem->savedPos, 2);
  // btrvGetPos stores the position in savedPos and btrvGetDirect reads it from there, so
  // overwriting the field moves to another record, here from Bob at 2 to Cid at 3.
  mem->savedPos = 3;
  ASSERT_EQ(btrvGetDirect(mem), 0);
  EXPECT_EQ(rowText(mem), "3:Cid:300");
  EXPECT_EQ(btrvRecordCount(mem, nullptr), 0);
}

TEST_F(Cache, PrecacheWithMergeAddsOnlyNewRecords) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(write(other(), 2, {0, "Dan", 400}), 0);
  EXPECT_EQ(btrvPrecacheMemFile(mem, false), 5) << "the file's records are held already";
  // Of the four records in the file three are held already, and those raise no event. Dan alone
  // gives the one pair of insert events between begin and end.
  ASSERT_EQ(btrvPrecacheMemFile(mem, true, recordEvent, 0), 0);
  EXPECT_EQ(btrvStatus()->lastStatus, 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 4u);
  EXPECT_EQ(events, (std::vector<int32_t>{BMDB_PRECACHE_BEGIN, BMDB_PRECACHE_BEFORE_INS,
                                          BMDB_PRECACHE_AFTER_INS, BMDB_PRECACHE_END}));
  EXPECT_EQ(walk(mem), "1:Ann:100 2:Bob:200 3:Cid:300 4:Dan:400 ");
}

TEST_F(Cache, APrecacheCallbackSkippingEveryRecordLeavesMemoryEmpty) {
  // Five events are the begin, one before-insert for each of the three records and the end. A
  // skipped record gets no after-insert event.
  EXPECT_EQ(btrvPrecacheMemFile(mem, false, recordEvent, kBmdbSkip), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 0u);
  EXPECT_EQ(events.size(), 5u);
  events.clear();
  // An answer other than 0 or skip ends the precache at once and becomes its result. The fail
  // event then takes the place of the end event, and the second and third records are not offered.
  EXPECT_EQ(btrvPrecacheMemFile(mem, false, recordEvent, 77), 77);
  EXPECT_EQ(events, (std::vector<int32_t>{BMDB_PRECACHE_BEGIN, BMDB_PRECACHE_BEFORE_INS,
                                          BMDB_PRECACHE_FAIL}));
}

TEST_F(Cache, ASyncAfterAnotherClientChangedACachedRecordStopsAtStage7) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(findByName("Ann"), 0);
  ASSERT_EQ(write(mem, 3, {1, "Ann", 111}), 0);
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(write(mem, 3, {2, "Bob", 222}), 0);
  // The other client reads Bob by Id and changes him after memory took its copy, so the file no
  // longer matches what the cache read.
  BtrvFile* p = other();
  p->keyNum = 0;
  std::memcpy(p->key, "\2\0\0\0", 4);
  ASSERT_EQ(btrvGet(p, 5), 0);
  ASSERT_EQ(write(p, 3, {2, "Bob", 999}), 0);
  EXPECT_EQ(btrvSyncMemFile(mem, false), kBmdbConflict);
  int32_t status = 0;
  EXPECT_EQ(bmdbGetSyncError(&status), 7);
  EXPECT_EQ(status, kBmdbConflict);
  // The record before the conflict is written; the other client's stays.
  EXPECT_EQ(sqlite("select hex(substr(fixed, 17, 8)) from rec order by pos"),
            "6F00000000000000\nE703000000000000\n2C01000000000000\n");
  // A repeated run skips what was written and meets the conflict again.
  EXPECT_EQ(btrvSyncMemFile(mem, false, recordSyncEvent), kBmdbConflict);
  // Ann was written by the first run and passes without an event. Bob's conflict is found before
  // the before-update handler would be asked, so nothing stands between begin and fail.
  EXPECT_EQ(events, (std::vector<int32_t>{BMDB_SYNC_BEGIN, BMDB_SYNC_FAIL}));
  std::string trace;
  for (const std::string& line : scope->log()) trace += line + "\n";
  EXPECT_NE(trace.find("EndSync|1|bmdbSyncEx2: struct=acct.btr"), std::string::npos) << trace;
  EXPECT_NE(trace.find("result=-101"), std::string::npos);
}

TEST_F(Cache, InsertedAndDeletedInMemoryTouchesNothingInTheFile) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  const std::string before = fileRows();
  ASSERT_EQ(write(mem, 2, {0, "Tmp", 5}), 0);
  EXPECT_EQ(rowText(mem), "-1:Tmp:5") << "the memory's autoincrement counts down";
  // The insert left the new record current, so the delete needs no get. The file has not seen this
  // record and needs no deletion, which is why it can vanish at once instead of staying flagged.
  ASSERT_EQ(btrvDoOp(mem, 4), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 3u) << "never in the file: freed";
  ASSERT_EQ(btrvSyncMemFile(mem, false, recordSyncEvent), 0);
  EXPECT_EQ(fileRows(), before);
  // One no-action event for each of the three records read from the file, and none for the record
  // that came and went.
  EXPECT_EQ(std::count(events.begin(), events.end(), BMDB_SYNC_NO_ACTION), 3);
}

TEST_F(Cache, TheRecordManagerAssignsTheAutoincrementAtSync) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(write(mem, 2, {0, "New", 7}), 0);
  EXPECT_EQ(rowText(mem), "-1:New:7");
  ASSERT_EQ(write(mem, 2, {0, "Two", 8}), 0);
  EXPECT_EQ(rowText(mem), "-2:Two:8");
  ASSERT_EQ(btrvSyncMemFile(mem, false), 0);
  // Synchronisation follows key 0, where -2 comes before -1. Two is therefore inserted first and
  // gets 4, New gets 5, and the assigned ids replace the temporary ones in memory.
  EXPECT_EQ(walk(mem), "1:Ann:100 2:Bob:200 3:Cid:300 4:Two:8 5:New:7 ");
  EXPECT_EQ(
      sqlite("select pos, hex(substr(fixed, 1, 4)), substr(fixed, 5, 3) from rec where pos > 3"),
      "4|04000000|Two\n5|05000000|New\n");
  ASSERT_EQ(btrvConfirmMemFile(mem), 0);
  ASSERT_EQ(findByName("New"), 0);
  ASSERT_EQ(btrvGetPos(mem), 0);
  MdbCursor* c = btrvMemFileCursor(mem);
  // The whole flag word is compared, so after the confirm the record counts as one of the file's,
  // with an image to compare against, and carries no changed or deleted flag.
  EXPECT_EQ(mdbRecordFlags(mdbGetPos(c)), kMdbInFile | kMdbHasBefore | kMdbAutoGiven);
}

TEST_F(Cache, ConfirmDropsDeletedRecordsAndASecondSyncHasNothingToDo) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(btrvDoOp(mem, 4), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 3u) << "flagged until confirmed";
  EXPECT_EQ(walk(mem), "1:Ann:100 3:Cid:300 ");
  ASSERT_EQ(findByName("Cid"), 0);
  ASSERT_EQ(write(mem, 3, {3, "Cyd", 333}), 0);
  ASSERT_EQ(btrvSyncMemFile(mem, false, recordSyncEvent), 0);
  // Bob's deletion comes first although Ann has the lower Id: deletions are handled before the
  // remaining records, which then follow in key order, Ann unchanged and Cid updated.
  EXPECT_EQ(events,
            (std::vector<int32_t>{BMDB_SYNC_BEGIN, BMDB_SYNC_BEFORE_DEL, BMDB_SYNC_AFTER_DEL,
                                  BMDB_SYNC_NO_ACTION, BMDB_SYNC_BEFORE_UPD, BMDB_SYNC_AFTER_UPD,
                                  BMDB_SYNC_END}));
  EXPECT_EQ(fileRows(), "01000000|Ann\n03000000|Cyd\n");
  // Confirming makes the written state the new starting point. Bob's flagged record goes, leaving
  // two, and Cyd no longer counts as changed.
  ASSERT_EQ(btrvConfirmMemFile(mem), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 2u);
  events.clear();
  ASSERT_EQ(btrvSyncMemFile(mem, false, recordSyncEvent), 0);
  EXPECT_EQ(events, (std::vector<int32_t>{BMDB_SYNC_BEGIN, BMDB_SYNC_NO_ACTION, BMDB_SYNC_NO_ACTION,
                                          BMDB_SYNC_END}));
}

TEST_F(Cache, AnotherClientsInsertionFailsTheCheckAtStage20) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(write(other(), 2, {0, "Eve", 1}), 0);
  // No cached record was touched and memory has nothing to write, yet the extra record in the file
  // is enough to fail the check.
  EXPECT_EQ(btrvSyncMemFile(mem, false), kBmdbConflict);
  int32_t status = 0;
  EXPECT_EQ(bmdbGetSyncError(&status), 20);
  // This run does not bring Eve into memory; it only leaves out the comparison. Its success also
  // resets the stored stage and status to 0.
  EXPECT_EQ(btrvSyncMemFile(mem, true), 0) << "without the check";
  EXPECT_EQ(bmdbGetSyncError(&status), 0);
  EXPECT_EQ(status, 0);
}

TEST_F(Cache, BindingsAliasClearAndPurge) {
  // SetUp has bound the pair already. Binding records the memory file as alias target at once, but
  // operations are redirected only while the alias flag is set.
  EXPECT_EQ(file->bindings, 1);
  EXPECT_EQ(file->aliasTarget, mem);
  EXPECT_EQ(btrvAssignMemFile(mem, file), kBmdbBound);
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  // With the alias set the file's own operations are served from memory.
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(write(mem, 3, {2, "Bob", 5}), 0);
  btrvSetAlias(file, 1);
  EXPECT_EQ(walk(file), "1:Ann:100 2:Bob:5 3:Cid:300 ");
  // With the alias off the file shows 200 again: the change to 5 was made in memory and has not
  // been synchronised.
  btrvSetAlias(file, 0);
  EXPECT_EQ(walk(file), "1:Ann:100 2:Bob:200 3:Cid:300 ");
  ASSERT_EQ(findByName("Ann"), 0);
  ASSERT_EQ(btrvDoOp(mem, 4), 0);
  // Purging drops Ann's flagged record along with the live ones. The precache that follows runs
  // without merge, so it would meet duplicates if anything were left.
  ASSERT_EQ(btrvPurgeMemFile(mem), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 0u);
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(btrvClearMemFile(mem), 0);
  EXPECT_EQ(mdbRecordCount(btrvMemFileRecordset(mem)), 0u);
  EXPECT_EQ(mem->savedPos, 0);
  ASSERT_EQ(btrvUnassignMemFile(mem), 0);
  EXPECT_EQ(file->bindings, 0);
  EXPECT_EQ(file->aliasTarget, nullptr);
  // Once unbound, each operation that needs the file is refused with the same code, and the
  // synchronisation reports it as stage 1.
  EXPECT_EQ(btrvUnassignMemFile(mem), kBmdbUnbound);
  EXPECT_EQ(btrvPrecacheMemFile(mem, false), kBmdbUnbound);
  EXPECT_EQ(btrvSyncMemFile(mem, false), kBmdbUnbound);
  int32_t status = 0;
  EXPECT_EQ(bmdbGetSyncError(&status), 1);
  // A thread status already there is the answer (the dictionary's 4 here);
  // else -201.
  EXPECT_EQ(btrvCreateMemFileFromDict(&peer, "nothing", nullptr, 0), 4);
  EXPECT_EQ(peer, nullptr);
  EXPECT_STREQ(btrvFailNameBuf(), "nothing");
  // Cleared by hand because the 4 from the failed call above would otherwise be returned again in
  // place of the memory file's own code.
  btrvStatus()->lastStatus = 0;
  EXPECT_EQ(btrvCreateMemFile(&peer, nullptr, "empty"), kBmdbMemFileFailed);
  EXPECT_EQ(btrvStatus()->lastStatus, kBmdbMemFileFailed);
  EXPECT_STREQ(btrvFailNameBuf(), "empty");
}

TEST_F(Cache, TheBoundFileMayCloseBeforeItsMemoryFile) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  // The binding must not keep the memory file from closing after its file has gone. Both handles
  // end up null, and TearDown then passes them to btrvClose again.
  ASSERT_EQ(btrvClose(&file), 0);
  EXPECT_EQ(btrvClose(&mem), 0);
  EXPECT_EQ(mem, nullptr);
}

TEST_F(Cache, TheTraceDumpsThePrimaryKeyAfterEachChange) {
  // There is no precache here, so memory is empty and the record with Id 0 gets -1, the value the
  // dump has to show.
  ASSERT_EQ(write(mem, 2, {0, "Ann", 1}), 0);
  std::vector<std::string> mdb;
  for (const std::string& line : scope->log())
    if (line.rfind("MdbOp|", 0) == 0) mdb.push_back(line);
  // Has to hold before the lines are picked from the end: with fewer than three, n - 3 would wrap
  // around.
  ASSERT_GE(mdb.size(), 3u);
  const size_t n = mdb.size();
  // The operation's own line comes first and the dump of the key follows it. This line is matched
  // in pieces, while the two dump lines are compared whole.
  EXPECT_NE(mdb[n - 3].find("|mdb|0|Modify|$0|1|mdbInsertEx: struct=acct.btr rs="),
            std::string::npos)
      << mdb[n - 3];
  EXPECT_NE(mdb[n - 3].find("result=0"), std::string::npos);
  EXPECT_EQ(mdb[n - 2], "MdbOp|bmdb|0|DumpPrimaryKey|$0|1|Primary key 0 fields:");
  EXPECT_EQ(mdb[n - 1], "MdbOp|bmdb|0|DumpPrimaryKey|$0|1|Id                             =-1");
}

}  // namespace

namespace {

// A handler that answers one event with a given answer, and 0 otherwise.
struct Refusal {
  int32_t event;
  int32_t answer;
  int32_t stage;  // the stage the synchronisation stops at, 0 when it goes on
};

// refuseOne reads this global and ignores its own extra argument, so it has to be set before the
// synchronisation starts.
Refusal refusal;
int32_t refuseOne(int32_t event, void*, intptr_t) {
  return event == refusal.event ? refusal.answer : 0;
}

// A precache callback that changes each record's Sum after its insert.
int32_t raiseSums(int32_t event, void* data, intptr_t) {
  if (event != BMDB_PRECACHE_AFTER_INS) return 0;
  int64_t sum;
  std::memcpy(&sum, static_cast<char*>(data) + 16, 8);
  sum += 1;
  std::memcpy(static_cast<char*>(data) + 16, &sum, 8);
  return kBmdbChangedBuffer;
}

// One refusal for each run, on the fixture's fresh file, so no run sees what an earlier one has
// written.
class CacheStages : public Cache, public testing::WithParamInterface<Refusal> {};

// Memory holds one record of each kind: Ann deleted, Bob changed, Cid as
// read, and a new one (-1, first in key 0).
TEST_P(CacheStages, EachHandlerStopsAtItsStage) {
  refusal = GetParam();
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(findByName("Ann"), 0);
  ASSERT_EQ(btrvDoOp(mem, 4), 0);
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(write(mem, 3, {2, "Bob", 222}), 0);
  ASSERT_EQ(write(mem, 2, {0, "New", 9}), 0);
  const int32_t result = btrvSyncMemFile(mem, false, refuseOne);
  int32_t status = 0;
  const int32_t stage = bmdbGetSyncError(&status);
  // A stopping answer must come back three ways: as the result of the call, as the stored status,
  // and with the stage that tells where it stopped.
  if (refusal.stage != 0) {
    EXPECT_EQ(result, refusal.answer);
    EXPECT_EQ(stage, refusal.stage);
    EXPECT_EQ(status, refusal.answer);
  } else {
    // The end handler's answer is the result, with no stage.
    EXPECT_EQ(result, refusal.event == BMDB_SYNC_END ? refusal.answer : 0);
    EXPECT_EQ(stage, 0);
  }
}

// The number names the step, not its turn: a delete stops at 11 or 13 and an update at 8 or 10,
// although deletions run first. The last two cases carry stage 0, because a skip lets the run go
// on and the end event comes after the work.
INSTANTIATE_TEST_SUITE_P(
    Stages, CacheStages,
    testing::Values(Refusal{BMDB_SYNC_BEGIN, 55, 2}, Refusal{BMDB_SYNC_BEFORE_DEL, 55, 11},
                    Refusal{BMDB_SYNC_AFTER_DEL, 55, 13}, Refusal{BMDB_SYNC_BEFORE_INS, 55, 15},
                    Refusal{BMDB_SYNC_AFTER_INS, 55, 18}, Refusal{BMDB_SYNC_BEFORE_UPD, 55, 8},
                    Refusal{BMDB_SYNC_AFTER_UPD, 55, 10}, Refusal{BMDB_SYNC_NO_ACTION, 55, 14},
                    Refusal{BMDB_SYNC_BEFORE_UPD, kBmdbSkip, 0}, Refusal{BMDB_SYNC_END, 55, 0}));

TEST_F(Cache, SkippedRecordsStayUnwrittenAndAChangedBufferIsKept) {
  refusal = {BMDB_SYNC_BEFORE_UPD, kBmdbSkip, 0};
  ASSERT_EQ(btrvPrecacheMemFile(mem, false, raiseSums, 0), 0);
  EXPECT_EQ(walk(mem), "1:Ann:101 2:Bob:201 3:Cid:301 ");
  // The raised sums count as changes, which the handler skips.
  ASSERT_EQ(btrvSyncMemFile(mem, false, refuseOne), 0);
  // These are the low bytes of 100, 200 and 300 (0x12C), so the skipped updates have left the file
  // as it was.
  EXPECT_EQ(sqlite("select hex(substr(fixed, 17, 1)) from rec order by pos"), "64\nC8\n2C\n");
  // With this setting refuseOne answers 0 to whatever it is asked. The second run writes the three
  // sums skipped before, which shows that skipping keeps a change pending.
  refusal = {0, 0, 0};
  ASSERT_EQ(btrvSyncMemFile(mem, false, refuseOne), 0);
  EXPECT_EQ(sqlite("select hex(substr(fixed, 17, 1)) from rec order by pos"), "65\nC9\n2D\n");
}

// Only the records the memory file's filter accepts take part.
int rejectBob(BtrvFile* f) { return std::memcmp(static_cast<char*>(f->data) + 4, "Bob", 3) == 0; }

TEST_F(Cache, AFilteredSyncAndConfirmLeaveRejectedRecordsAlone) {
  ASSERT_EQ(btrvPrecacheMemFile(mem, false), 0);
  ASSERT_EQ(findByName("Ann"), 0);
  ASSERT_EQ(write(mem, 3, {1, "Ann", 1}), 0);
  ASSERT_EQ(findByName("Bob"), 0);
  ASSERT_EQ(write(mem, 3, {2, "Bob", 2}), 0);
  mem->filter = rejectBob;
  // The last argument turns the filter on. Ann's 1 reaches the file, while Bob keeps his old 200
  // (C8).
  ASSERT_EQ(btrvSyncMemFile(mem, false, nullptr, 0, true), 0);
  EXPECT_EQ(sqlite("select hex(substr(fixed, 17, 1)) from rec order by pos"), "01\nC8\n2C\n");
  ASSERT_EQ(btrvConfirmMemFile(mem, true), 0);
  mem->filter = nullptr;
  // Bob's 2 is written now because the filtered confirm passed him by. Had it confirmed him too,
  // his change would no longer be pending and C8 would remain.
  ASSERT_EQ(btrvSyncMemFile(mem, false), 0);
  EXPECT_EQ(sqlite("select hex(substr(fixed, 17, 1)) from rec order by pos"), "01\n02\n2C\n");
}

}  // namespace

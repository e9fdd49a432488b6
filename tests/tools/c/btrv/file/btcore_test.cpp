// The record-access core over libktbtrv.so with real files: the open that
// finds a table in the data directory, the operations read back by the
// sqlite3 shell, lock retries while a second client slot holds the lock,
// transactions between two slots, and creation with and without a
// database.
#include "btrv/core/btcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "btrv/btrvreq.h"
#include "intfile.h"
#include "kttest.h"
#include "layerscope.h"

namespace {

// Runs the table layer against real files in a temporary directory and checks results both through
// the returned status and record buffer and through SQL on the file itself. Every test starts from
// a fresh file of eight-byte records and a database whose error procedure logs its events in this
// vector, which shows what was reported and how often a call was retried. The two-slot fixture
// opens the same file through a second database, each on its own client, so that the locks of one
// get in the way of the other.
std::vector<int32_t> events;

// Handing back the last status leaves the outcome of the failed call unchanged, and since nothing
// here waits, retries run without a pause.
int32_t countingProc(BtDatabase* db, int32_t event, void*) {
  events.push_back(event);
  return db->lastStatus;
}

class BtCore : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    scope.emplace(dir.file("trace.log"));
    events.clear();
    initDb(db);
    ASSERT_EQ(createIntFile(dir.file("Acct.DBT"), 8), 0);
  }
  void TearDown() override {
    btrvStopAllClients();
    scope.reset();
  }
  void initDb(BtDatabase& d) {
    btInitDatabase(&d);
    d.errorProc = countingProc;
    d.dataDir = dir.path().c_str();
  }
  // A database on a client slot of its own.
  void onOwnSlot(BtDatabase& d) {
    initDb(d);
    d.slot = btrvAllocClient("t", nullptr);
    ASSERT_EQ(btrvMakeClientId(&d.clientId, d.slot), 0);
  }
  // Fills the eight fixed bytes, a little-endian integer key and four payload bytes, then inserts
  // with operation 2. The payload must have four readable bytes; a longer one is cut.
  static int32_t insert(BtTable* t, int32_t v, const char* payload) {
    std::memcpy(t->record, le32(uint32_t(v)).data(), 4);
    std::memcpy(static_cast<char*>(t->record) + 4, payload, 4);
    return btWrite(t, 2, 0);
  }
  static int32_t valueIn(const BtTable* t) {
    int32_t v;
    std::memcpy(&v, t->record, 4);
    return v;
  }
  // Operation 5 looks for an equal key in the table's current key order; a bias of 200 also asks
  // for a single lock that does not wait.
  static int32_t getEqual(BtTable* t, int32_t v, int32_t bias = 0) {
    std::memcpy(t->key, le32(uint32_t(v)).data(), 4);
    return btGet(t, 5, bias);
  }

  kttest::TempDir dir;
  std::optional<LayerScope> scope;
  BtDatabase db;
};

TEST_F(BtCore, OpenOfAMissingNameGivesCode2AndTheNameInTheErrorInfo) {
  EXPECT_EQ(btOpenTableFile(&db, "nosuch", nullptr, 0), nullptr);
  EXPECT_EQ(db.lastStatus, 12);
  EXPECT_EQ(db.errorInfo.kind, 0);
  EXPECT_EQ(db.errorInfo.code, 2);
  EXPECT_STREQ(db.errorInfo.text, "nosuch");
  EXPECT_EQ(events, (std::vector<int32_t>{5}));
  std::printf("missing table: status %d, error info code %d, text \"%s\"\n", db.lastStatus,
              db.errorInfo.code, db.errorInfo.text);
  // The default procedure answers 12 as well.
  db.errorProc = btDefaultErrorProc;
  EXPECT_EQ(btOpenTableFile(&db, "nosuch.dbt", nullptr, 0), nullptr);
  EXPECT_EQ(db.lastStatus, 12);
  EXPECT_STREQ(db.errorInfo.text, "nosuch.dbt");
  // A name that does not fit the table's name field.
  const std::string deep = dir.path() + "/" + std::string(250, 'd');
  std::string path = deep;
  while (path.size() < PATH_MAX) path += "/" + std::string(250, 'e');
  EXPECT_EQ(btOpenTableFile(&db, path.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(db.lastStatus, 12);
}

TEST_F(BtCore, ATableIsFoundInAnyCaseOpenedStatedAndSized) {
  BtTable* t = btOpenTableFile(&db, "acct", nullptr, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->name), dir.file("Acct.DBT"));  // the case the disk holds
  EXPECT_EQ(t->fixedLen, 8);
  EXPECT_EQ(t->recordSize, 8);
  EXPECT_EQ(t->keyLen, 4);
  EXPECT_EQ(t->blob, nullptr);
  for (int32_t v : {30, 10, 20}) ASSERT_EQ(insert(t, v, "okay"), 0);
  EXPECT_EQ(shell(t->name, "select count(*) from rec"), "3\n");
  // Operations 12, 6 and 13 fetch the first, next and last record in key order: of the inserted
  // 30, 10 and 20 they give 10, 20 and 30.
  EXPECT_EQ(btGet(t, 12, 0), 0);
  EXPECT_EQ(valueIn(t), 10);
  EXPECT_EQ(btGet(t, 6, 0), 0);
  EXPECT_EQ(valueIn(t), 20);
  int32_t at = 0;
  ASSERT_EQ(btGetPosition(t, &at), 0);
  EXPECT_EQ(at, t->savedPos);
  EXPECT_EQ(valueIn(t), 20);
  std::memcpy(static_cast<char*>(t->record) + 4, "NEW!", 4);
  // The update hits the current record, whose key bytes are unchanged: 20 is 14000000 in
  // little-endian hex, and NEW! is 4E455721.
  EXPECT_EQ(btWrite(t, 3, 0), 0);
  EXPECT_EQ(shell(t->name, "select hex(fixed) from rec where pos = " + std::to_string(at)),
            "140000004E455721\n");
  EXPECT_EQ(btGet(t, 13, 0), 0);
  EXPECT_EQ(valueIn(t), 30);
  EXPECT_EQ(btGetDirect(t, at, 0), 0);
  EXPECT_EQ(valueIn(t), 20);
  // Physical order: insertion order.
  t->keyNum = -1;
  EXPECT_EQ(btGet(t, 12, 0), 0);
  EXPECT_EQ(valueIn(t), 30);
  EXPECT_EQ(btGet(t, 6, 0), 0);
  EXPECT_EQ(valueIn(t), 10);
  // Deletes the record that the last physical step reached, 10, which is why the lookup of 10
  // below gives status 4.
  EXPECT_EQ(btDelete(t), 0);
  EXPECT_EQ(shell(t->name, "select count(*) from rec"), "2\n");
  // A key must be chosen again before the equal lookup, as the physical order set above has no key
  // to search.
  t->keyNum = 0;
  EXPECT_EQ(getEqual(t, 10), 4);
  EXPECT_EQ(db.lastOp, 5);
  EXPECT_EQ(btCloseTableFile(t), 0);
  EXPECT_EQ(db.lastStatus, 4);
  EXPECT_EQ(events, (std::vector<int32_t>{0}));
}

TEST_F(BtCore, VariableLengthFilesGetTheRoomAndATailState) {
  ASSERT_EQ(createIntFile(dir.file("var.dbt"), 8, 1), 0);
  const struct {
    int32_t room;
    bool blob;
    // The size is the eight fixed bytes plus the room, where a room of 0 gives 1024; 8 + 70000
    // would be 70008 and is held at 65535.
    int32_t size;
  } cases[] = {{0, false, 8 + 1024}, {0, true, 8 + 1024}, {100, true, 108}, {70000, false, 65535}};
  int32_t key = 0;
  for (const auto& c : cases) {
    db.blobRoom = c.room;
    void* stat = nullptr;
    BtTable* t = BtOpenFileEx(&db, sizeof(BtTable) + 16, "var", nullptr, 0, c.blob, &stat);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->recordSize, c.size) << c.room;
    EXPECT_EQ(t->record, reinterpret_cast<char*>(t) + sizeof(BtTable) + 16);
    EXPECT_EQ(t->blob != nullptr, c.blob);
    EXPECT_EQ(db.blobRoom, c.room);
    ASSERT_NE(stat, nullptr);
    // Offset 10 of the status block holds the file flags, where bit 0 marks variable-length
    // records. The block belongs to the caller, who frees it with the database's release function.
    EXPECT_EQ(static_cast<unsigned char*>(stat)[10] & 1, 1);
    db.release(stat);
    if (c.blob) {
      // The file lives on from case to case, so each insert takes a new key and the query looks at
      // the highest position.
      std::memcpy(t->record, le32(uint32_t(++key)).data(), 4);
      std::memcpy(static_cast<char*>(t->record) + 4, "tail", 4);
      EXPECT_EQ(btWrite(t, 2, 0), 0);
      EXPECT_EQ(
          shell(t->name, "select length(tail) from rec where pos = (select max(pos) from rec)"),
          "14\n");
      EXPECT_EQ(btGet(t, 12, 0), 0);
    }
    EXPECT_EQ(btCloseTableFile(t), 0);
  }
}

TEST_F(BtCore, RecordLengthsOf32KOrMoreStayPositive) {
  ASSERT_EQ(createIntFile(dir.file("wide.dbt"), 40000), 0);
  BtTable* t = btOpenTableFile(&db, "wide", nullptr, 0);
  ASSERT_NE(t, nullptr);
  // As a signed 16-bit value 40000 would be -25536, which these two checks rule out.
  EXPECT_EQ(t->fixedLen, 40000);
  EXPECT_EQ(t->recordSize, 40000);
  std::memset(t->record, 'w', 40000);
  std::memcpy(t->record, le32(7).data(), 4);
  EXPECT_EQ(btWrite(t, 2, 0), 0);
  EXPECT_EQ(shell(t->name, "select length(fixed) from rec"), "40000\n");
  EXPECT_EQ(btCloseTableFile(t), 0);
}

// The file open in two databases, each on a client slot of its own.
class BtCoreTwoSlots : public BtCore {
 protected:
  void SetUp() override {
    BtCore::SetUp();
    onOwnSlot(other);
    onOwnSlot(db);
    o = btOpenTableFile(&other, "acct", nullptr, 0);
    t = btOpenTableFile(&db, "acct", nullptr, 0);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override {
    // The tables are closed while their client slots still exist, before the base stops all
    // clients.
    EXPECT_EQ(btCloseTableFile(t), 0);
    EXPECT_EQ(btCloseTableFile(o), 0);
    BtCore::TearDown();
  }

  BtDatabase other;
  BtTable* o = nullptr;
  BtTable* t = nullptr;
};

TEST_F(BtCoreTwoSlots, ALockedRecordIsTriedAgainWhileAnotherSlotHoldsIt) {
  BtTable* holder = o;
  ASSERT_EQ(insert(holder, 300, "held"), 0);
  ASSERT_EQ(getEqual(holder, 300, 200), 0);  // single lock, no wait
  // Three tries make two retry events (2) and one final failure event (0); the two tries further
  // down leave room for a single pause of 15.
  btrvReqSettings()->opRepCount = 3;
  btrvReqSettings()->opSleepTime = 15;
  events.clear();
  EXPECT_EQ(getEqual(t, 300, 200), 84);
  EXPECT_EQ(events, (std::vector<int32_t>{2, 2, 0}));
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{}));  // the counting procedure does not sleep
  db.errorProc = btDefaultErrorProc;
  btrvReqSettings()->opRepCount = 2;
  EXPECT_EQ(getEqual(t, 300, 200), 84);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{15}));
  ASSERT_EQ(btUnlock(holder, 0, 0), 0);  // its single lock
  EXPECT_EQ(getEqual(t, 300, 200), 0);
}

TEST_F(BtCoreTwoSlots, AConcurrentTransactionLocksWhatItReads) {
  ASSERT_EQ(insert(t, 5, "five"), 0);
  btrvReqSettings()->opRepCount = 1;
  for (int32_t noConcurrent : {0, 1}) {
    btrvReqSettings()->noConcurrentTrn = noConcurrent;
    ASSERT_EQ(btBeginTransaction(&db, 1200), 0) << noConcurrent;
    EXPECT_EQ(db.trnDepth, 1);
    // The 200 in 1200 becomes the lock bias of reads inside the transaction. With concurrent
    // transactions switched off it is 0, and the read leaves the record free for the other slot.
    EXPECT_EQ(db.trnLockBias, noConcurrent ? 0 : 200);
    EXPECT_EQ(getEqual(t, 5), 0);
    events.clear();
    // Locked by the transaction's read only when it is concurrent.
    EXPECT_EQ(getEqual(o, 5, 200), noConcurrent ? 0 : 84);
    EXPECT_EQ(btEndTransaction(&db), 0);
    EXPECT_EQ(db.trnDepth, 0);
    EXPECT_EQ(getEqual(o, 5, 200), 0);
    ASSERT_EQ(btUnlock(o, 0, 0), 0);
  }
  // Both aborts run with no transaction open; each still lowers the depth by one, from 0 to -2,
  // and they agree on the status.
  EXPECT_EQ(btAbortTransaction(&db), btAbortTransaction(&db));
  EXPECT_EQ(db.trnDepth, -2);
}

TEST_F(BtCore, FilesAreCreatedWithAndWithoutADatabase) {
  // Sixteen header bytes and one key segment of sixteen: records of 8 bytes, pages of 1024 and a
  // four-byte integer key at position 1.
  std::string fileDef = le16(8) + le16(1024) + le16(1) + le32(0) + le16(0) + le16(0) + le16(0) +
                     le16(1) + le16(4) + le16(0x102) + le32(0) + char(1) + char(0) + le16(0) +
                     char(0) + char(0);
  const std::string withDb = dir.file("made.dbt");
  EXPECT_EQ(btCreateTableFile(&db, withDb.c_str(), fileDef.data(), uint32_t(fileDef.size())), 0);
  EXPECT_EQ(shell(withDb, "select count(*) from rec"), "0\n");
  EXPECT_EQ(shell(withDb, "select count(*) from sqlite_master where name = 'k0'"), "1\n");
  BtTable shaped{};
  const std::string alone = dir.file("alone.dbt");
  std::strcpy(shaped.name, alone.c_str());
  uint32_t len = uint32_t(fileDef.size());
  EXPECT_EQ(btCreateFileStandalone(&shaped, fileDef.data(), &len), 0);
  EXPECT_EQ(shell(alone, "select count(*) from sqlite_master where name = 'k0'"), "1\n");
  BtTable* t = btOpenTableFile(&db, "made", nullptr, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fixedLen, 8);
  EXPECT_EQ(btCloseTableFile(t), 0);
  // A create that fails reports its status as event 0.
  EXPECT_NE(
      btCreateTableFile(&db, dir.file("none/x.dbt").c_str(), fileDef.data(), uint32_t(fileDef.size())),
      0);
  // The single event also shows that the creates and the open before it reported nothing.
  EXPECT_EQ(events, (std::vector<int32_t>{0}));
  EXPECT_EQ(db.errorInfo.op, 14);
}

}  // namespace

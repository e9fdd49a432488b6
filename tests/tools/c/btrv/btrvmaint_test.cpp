// File maintenance over the recording requester: what unlock, set owner,
// create and the existence tests send.
#include "btrv/btrvmaint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "btrv/btrvblob.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "filelayer.h"

namespace {

using BtrvMaintenance = BtrvFileLayer;

// Key number -1 unlocks one record and sends its position as 4 bytes of data; -2 sends no data,
// and the position passed to it is ignored.
TEST_F(BtrvMaintenance, UnlockSendsThePositionOnlyForOneRecord) {
  BtrvFile* file = open();
  EXPECT_EQ(btrvUnlock(file, -1, 0x0102), 0);
  EXPECT_EQ(sent().back(), "op=27 keynum=-1");
  EXPECT_NE(lastCall().find("datalen=4"), std::string::npos) << lastCall();
  EXPECT_EQ(btrvUnlock(file, -2, 0x0102), 0);
  EXPECT_EQ(sent().back(), "op=27 keynum=-2");
  EXPECT_NE(lastCall().find("datalen=0"), std::string::npos) << lastCall();
  // A failing status is handed back as it is, and the name of the file concerned can still be read
  // afterwards.
  answer("81");
  EXPECT_EQ(btrvUnlock(file, -1, 5), 81);
  EXPECT_STREQ(btrvLastFileName(), "acct.btr");
}

TEST_F(BtrvMaintenance, SetOwnerSendsItAsBothBuffersAndNeverLogsIt) {
  BtrvFile* file = open("owned.btr", -2);
  // The 11 characters are cut to 8, "topsecre", and a terminator is added, which gives 9 for both
  // lengths. The hex key ends in 00 for that reason.
  EXPECT_EQ(btrvSetOwner(file, "topsecretXX", 1), 0);
  EXPECT_EQ(sent().back(), "op=29 keynum=1");
  EXPECT_NE(lastCall().find("keylen=9 key=746f70736563726500 datalen=9"), std::string::npos)
      << lastCall();
  // The open mode -2 appears as 254, its value as an unsigned byte.
  EXPECT_NE(log().back().find("Op=29,Error=0,Mode=254,File=owned.btr"), std::string::npos)
      << log().back();
  // Searches for the cut form, which is also the start of the full owner name, so either one in
  // the log would be found.
  for (const std::string& line : log()) EXPECT_EQ(line.find("topsecre"), std::string::npos);
  // From here the same record counts as a memory file: owner, unlock and record count answer 0
  // without reaching the requester, and the count is set to 0 rather than left at 7.
  file->kind = BTRV_KIND_MEMORY;
  const size_t before = calls().size();
  EXPECT_EQ(btrvSetOwner(file, "x", 0), 0);
  EXPECT_EQ(btrvUnlock(file, -2, 0), 0);
  uint32_t count = 7;
  EXPECT_EQ(btrvRecordCount(file, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(calls().size(), before);
}

TEST_F(BtrvMaintenance, CreateNamesTheFileAndAnAbsentNameCallsNothing) {
  char spec[32] = {};
  uint32_t len = sizeof spec;
  // A null name is refused with 11 before any call, yet the operation is already recorded as the
  // last one, so a caller can tell which operation failed.
  EXPECT_EQ(btrvCreate(nullptr, spec, &len, 0), 11);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(*btrvLastOpPtr(), 14);
  answer("25");
  // The key number argument goes to the requester unchanged, and a failed create is logged and
  // remembered by name just like a successful one.
  EXPECT_EQ(btrvCreate("new.btr", spec, &len, -1), 25);
  EXPECT_EQ(sent().back(), "op=14 keynum=-1");
  EXPECT_STREQ(btrvLastFileName(), "new.btr");
  EXPECT_NE(log().back().find("Op=14,Error=25,Mode=0,File=new.btr"), std::string::npos);
  answer("0");
  EXPECT_EQ(btrvCreate("new.btr", spec, &len, 0), 0);
  EXPECT_STREQ(btrvLastFileName(), "new.btr");
}

TEST_F(BtrvMaintenance, ARequesterNameExistsWhenItOpens) {
  // The prefix selects the requester in either case of letters. The name has 16 characters, sent
  // with length 17, and a successful open is followed at once by a close (op 1) so that the test
  // leaves nothing open.
  EXPECT_EQ(btrvPathExists("BTRV:remote/acct"), 1);
  EXPECT_NE(calls()[0].find("op=0 keynum=-2 keylen=17 key=\"BTRV:remote/acct\""), std::string::npos)
      << calls()[0];
  EXPECT_NE(calls()[1].find("op=1 "), std::string::npos) << calls()[1];
  answer("12");
  EXPECT_EQ(btrvPathExists("btrv:remote/acct"), 0);
  EXPECT_EQ(btrvCanOpen("acct.btr"), 0);
  EXPECT_EQ(btrvCanOpen(""), 0);
  EXPECT_EQ(btrvCanOpen(nullptr), 0);
  // Other names ask the file system only.
  const size_t before = calls().size();
  EXPECT_EQ(btrvPathExists(dir.file("calls.log").c_str()), 1);
  EXPECT_EQ(btrvPathExists(dir.file("none").c_str()), 0);
  EXPECT_EQ(btrvPathExists(nullptr), 0);
  EXPECT_EQ(calls().size(), before);
}

TEST_F(BtrvMaintenance, TheSqlBackEndIsAbsent) {
  BtrvFile* file = open();
  EXPECT_EQ(btrvIsSqlFile(file), 0);
  // Starts as a non-null pointer, so the null found afterwards must have been stored by the call.
  void* order = &order;
  EXPECT_EQ(btrvGetSqlOrder(file, &order), 0);
  EXPECT_EQ(order, nullptr);
  // The pointer is null by now, so freeing must accept that.
  btrvFreeSqlOrder(order);
  EXPECT_EQ(btrvSwitchClient(3), 0);
  EXPECT_EQ(btrvSqlKind(file), 0);
  EXPECT_EQ(btrvHasSqlBackEnd(file), 0);
  EXPECT_EQ(btrvSqlConnection(), nullptr);
  EXPECT_EQ(btrvSqlEnvironment(), nullptr);
  EXPECT_EQ(btrvScriptRecordset(&order), nullptr);
  EXPECT_EQ(btrvAttachScriptRecordset(&order, nullptr), 1);
  const size_t before = calls().size();
  // Mass operations are bracketed by this pair. Without an SQL back end both halves must leave the
  // requester alone.
  EXPECT_EQ(btrvPrepareMassOp(file), 0);
  btrvFinishMassOp(file);
  EXPECT_EQ(calls().size(), before);
}

// Every form of the count sends key number 0, whatever key it is given or
// GETRECCOUNT names.
TEST_F(BtrvMaintenance, EveryRecordCountStatsWithKeyZero) {
  BtrvFile* file = open();
  // The settings record is shared by the whole process, so the old value is put back below. The
  // checks in between are EXPECTs, which do not end the test before that happens.
  const int32_t saved = btrvReqSettings()->getRecCount;
  btrvReqSettings()->getRecCount = 3;
  uint32_t count = 7;
  EXPECT_EQ(btrvRecordCount(file, &count, 2), 0);
  EXPECT_EQ(sent().back(), "op=15 keynum=0");
  EXPECT_EQ(btrvRecordCountBySetting(file, &count), 0);
  EXPECT_EQ(sent().back(), "op=15 keynum=0");
  btrvReqSettings()->getRecCount = saved;
  // When the stat fails its status is returned, and the count reads 0.
  answer("3");
  EXPECT_EQ(btrvRecordCountBySetting(file, &count), 3);
  EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

TEST_F(BtrvMaintenance, AFileWithAStreamWritesItsFixedPartAndStartsEmptyBlobs) {
  BtrvFile* file = open();
  BtrvBlobState state{};
  state.mode = kBtrvBlobClosed;
  file->blob = &state;
  // With 8 fixed bytes, the insert sends 8 + 14 = 22. Those 14 bytes are one byte of value 1 at
  // offset 8 and 13 zeros at offsets 9 to 21. Offset 22 keeps its 'x', which shows that nothing is
  // written past the sent length.
  file->fixedLen = 8;
  std::memset(file->data, 'x', 30);
  EXPECT_EQ(btrvDoOp(file, 2), 0);
  EXPECT_EQ(sent().back(), "op=2 keynum=0");
  EXPECT_NE(lastCall().find("datalen=22"), std::string::npos) << lastCall();
  const auto* data = static_cast<const unsigned char*>(file->data);
  EXPECT_EQ(data[8], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + 9, 13), std::string(13, '\0'));
  EXPECT_EQ(data[22], 'x');
  // The update goes out as op 53 instead of op 3, with key number 0 although the file's own is -1.
  file->keyNum = -1;
  EXPECT_EQ(btrvDoOp(file, 3), 0);
  EXPECT_EQ(sent().back(), "op=53 keynum=0");  // a chunk of the fixed part
  EXPECT_NE(lastCall().find("datalen=24"), std::string::npos) << lastCall();
  // state is a local of this test, so the file record must not keep its address after the return.
  file->blob = nullptr;
}

}  // namespace

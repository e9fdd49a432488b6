// The record-access layer in a program that never starts the runtime: the
// call lock can be entered (and entered again) from the first call, and
// the calls that would reach the record manager answer status 20.
#include <gtest/gtest.h>

#include <cstdint>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvmaint.h"
#include "btrv/core/btapi.h"
#include "kttest.h"

namespace {

TEST(Unstarted, TheCallLockIsRecursiveBeforeAnyStart) {
  ASSERT_EQ(btrvCallLockRefs(), 0);
  btrvCallLockEnter();
  btrvCallLockEnter();
  btrvCallLockLeave();
  btrvCallLockLeave();
  // Still usable once a start and an end have come and gone.
  btrvCallLockInit();
  btrvCallLockDone();
  btrvCallLockDone();
  EXPECT_EQ(btrvCallLockRefs(), 0);
  btrvCallLockEnter();
  btrvCallLockEnter();
  btrvCallLockLeave();
  btrvCallLockLeave();
}

TEST(Unstarted, RecordAccessCallsAnswerTwentyAndCloseReturns) {
  kttest::TempDir dir;
  const std::string lib = kttest::binDir() + "/libktbtrv.so";
  kttest::ScopedEnv requester("KT_BTRV_REQUESTER", lib.c_str());
  std::string path = dir.file("t.btr");
  EXPECT_EQ(btrvRecreateFile(path.c_str(), nullptr, nullptr), 20);
  BtErrorInfo info{};
  BtDatabase* db = BtOpenDataBaseSimple("SQL$", dir.path().c_str(), 0, &info);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(BtOpenTable(db, nullptr, 0, 0, path.c_str()), nullptr);
  EXPECT_EQ(BtBeginTransaction(db, 0), 20);
  BtCloseDataBase(db);
  EXPECT_EQ(BtStopClient(0), 0);
}

}  // namespace

/*
 * Checks the requester settings and the lock around calls, both of which are state of the whole
 * process. Settings are tested at three levels: the values present at load, the parsing of one key
 * and value into a record, and setters that return the old value. Tests that parse use records of
 * their own, and the setter test restores the shared one, because the load values are only right
 * while nobody has changed them. The lock test follows its reference count from zero and back.
 */
#include "btrv/btrvreq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "btrv/btrvcalllock.h"

namespace {

TEST(BtrvReqSettings, LoadValues) {
  const BtrvReqSettings& s = *btrvReqSettings();
  EXPECT_EQ(s.repCount, 100);
  EXPECT_EQ(s.sleepTime, 500);
  EXPECT_EQ(s.randomTime, 200);
  EXPECT_EQ(s.port, 78);
  EXPECT_EQ(s.bufSize, 16384);
  EXPECT_EQ(s.lockBias, 400);
  EXPECT_EQ(s.opRepCount, 1);
  EXPECT_EQ(s.optLock, 0);
  EXPECT_EQ(s.joinOptimization, 1);
  EXPECT_EQ(s.cacheSize, 200);
  EXPECT_EQ(s.getRecCount, 1);
  EXPECT_STREQ(s.host, "");
  EXPECT_STREQ(s.btrmacOwner, "9051");
}

// One key applied to one field. The member pointer lets a single table cover different fields, and
// a key that sets two, such as LOCKTYPE, simply takes two rows.
struct IntCase {
  const char* key;
  const char* value;
  int32_t BtrvReqSettings::*field;
  int32_t start;
  int32_t want;
};

TEST(BtrvReqIniKey, ValuesAsStored) {
  // Numbers are read from leading digits: "250ms" gives 250, "x7" gives 0, a negative value gives
  // 0, and one too large stops at 2147483647. Flags differ from key to key: USENULLS takes "00" as
  // on and "0" as off, while JOINOPTIMIZATION is switched on by "0" and off by "no".
  const IntCase cases[] = {
      {"REPCOUNT", "7", &BtrvReqSettings::repCount, 100, 7},
      {"REPCOUNT", "x7", &BtrvReqSettings::repCount, 100, 0},
      {"REPCOUNT", "-3", &BtrvReqSettings::repCount, 100, 0},
      {"SLEEPTIME", "250ms", &BtrvReqSettings::sleepTime, 500, 250},
      {"REQTYPE", "4", &BtrvReqSettings::reqType, 0, 4},
      {"TRACEMODE", "99999999999", &BtrvReqSettings::traceMode, 0, 2147483647},
      {"LOCKTYPE", "wait", &BtrvReqSettings::lockBias, 400, 300},
      {"LOCKTYPE", "wait", &BtrvReqSettings::waitLock, 0, 1},
      {"LOCKTYPE", "Nowait", &BtrvReqSettings::lockBias, 300, 400},
      {"LOCKTYPE", "Nowait", &BtrvReqSettings::waitLock, 1, 0},
      {"LOCKTYPE", "X", &BtrvReqSettings::lockBias, 400, 400},
      {"LOCKTYPE", "X", &BtrvReqSettings::waitLock, 0, 0},
      {"JOINOPTIMIZATION", "no", &BtrvReqSettings::joinOptimization, 1, 0},
      {"JOINOPTIMIZATION", "0", &BtrvReqSettings::joinOptimization, 0, 1},
      {"USETRNMGR", "3", &BtrvReqSettings::useTrnMgr, 1, 1},
      {"USETRNMGR", "MSDTC", &BtrvReqSettings::useTrnMgr, 0, 2},
      {"USETRNMGR", "KTMGR", &BtrvReqSettings::useTrnMgr, 0, 1},
      {"USETRNMGR", "2", &BtrvReqSettings::useTrnMgr, 0, 2},
      {"USENULLS", "00", &BtrvReqSettings::useNulls, 0, 1},
      {"USENULLS", "0", &BtrvReqSettings::useNulls, 1, 0},
      {"DBGBRK", "yes", &BtrvReqSettings::dbgBrk, 0, 1},
      {"DBGBRK", "no", &BtrvReqSettings::dbgBrk, 0, 0},
      {"MINIDUMP", "2", &BtrvReqSettings::miniDump, 0, 2},
      {"repcount", "7", &BtrvReqSettings::repCount, 100, 100},  // keys arrive upper-cased
      {"UNKNOWN", "7", &BtrvReqSettings::repCount, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
    BtrvReqSettings s{};
    // Where start equals want for an unknown key or value, the row shows that the field is left
    // alone.
    s.*c.field = c.start;
    EXPECT_EQ(btrvReqIniKey(c.key, c.value, &s), 0);
    EXPECT_EQ(s.*c.field, c.want);
  }
}

TEST(BtrvReqIniKey, TextsAreCutAndTerminated) {
  BtrvReqSettings s{};
  // Filled with 'z' so that a text stored without its terminator would run on and fail the
  // comparison.
  std::memset(&s, 'z', sizeof s);
  btrvReqIniKey("HOST", "server-01.bank", &s);
  EXPECT_STREQ(s.host, "SERVER-01.BANK");
  // Stored lengths stop one short of the buffer's end for the terminator. HOST is also
  // upper-cased, whereas CONNSTRING below keeps its case.
  btrvReqIniKey("HOST", std::string(40, 'h').c_str(), &s);
  EXPECT_EQ(std::string(s.host), std::string(27, 'H'));
  btrvReqIniKey("NLS_LANG", std::string(100, 'n').c_str(), &s);
  EXPECT_EQ(std::string(s.nlsLang), std::string(79, 'n'));
  btrvReqIniKey("TRNLOG", std::string(100, 't').c_str(), &s);
  EXPECT_EQ(std::string(s.trnLog), std::string(79, 't'));
  btrvReqIniKey("CONNSTRING", std::string(300, 'c').c_str(), &s);
  EXPECT_EQ(std::string(s.connString), std::string(255, 'c'));
  btrvReqIniKey("CONNSTRING", "DSN=x;UID=u", &s);
  EXPECT_STREQ(s.connString, "DSN=x;UID=u");
  // Only the first 8 characters are kept.
  btrvReqIniKey("BTRMACOWNER", "owner-of-modules", &s);
  EXPECT_STREQ(s.btrmacOwner, "owner-of");
  btrvReqIniKey("MINIDUMP", "1", &s);
  EXPECT_EQ(s.miniDumpGiven, 1);
}

TEST(BtrvReqSettings, SettersAnswerTheValueBefore) {
  BtrvReqSettings& s = *btrvReqSettings();
  // A full copy, put back at the end, since the setters work on the process record.
  const BtrvReqSettings saved = s;
  s.noConcurrentTrn = 0;
  s.optLock = 1;
  EXPECT_EQ(btrvSetNoConcurrentTrn(1), 0);
  EXPECT_EQ(btrvSetNoConcurrentTrn(5), 1);
  EXPECT_EQ(s.noConcurrentTrn, 5);
  EXPECT_EQ(btrvSetOptLock(0), 1);
  EXPECT_EQ(btrvSetOptLock(0), 0);
  EXPECT_EQ(s.optLock, 0);
  s = saved;
}

TEST(BtrvCallLock, CountedAndRecursive) {
  // The later counts assume a start at zero, so the test stops here if a reference is already
  // held.
  ASSERT_EQ(btrvCallLockRefs(), 0);
  btrvCallLockInit();
  btrvCallLockInit();
  EXPECT_EQ(btrvCallLockRefs(), 2);
  btrvCallLockDone();
  // One reference left: the lock still works, re-entered by its owner and
  // held against another thread.
  btrvCallLockEnter();
  btrvCallLockEnter();
  // A plain bool is enough: the other thread writes it under the lock, and this thread reads it
  // while holding the lock or after the join.
  bool entered = false;
  std::thread other([&] {
    btrvCallLockEnter();
    entered = true;
    btrvCallLockLeave();
  });
  // Entered twice, so one leave does not release the lock and the other thread must still be
  // waiting. If that thread has not started yet, the check holds as well.
  btrvCallLockLeave();
  EXPECT_FALSE(entered);
  btrvCallLockLeave();
  other.join();
  EXPECT_TRUE(entered);
  btrvCallLockDone();
  EXPECT_EQ(btrvCallLockRefs(), 0);
  btrvCallLockDone();  // an extra release does not go below zero
  EXPECT_EQ(btrvCallLockRefs(), 0);
}

}  // namespace

// The registry inside one process over the real record manager: a dead
// record of an earlier process with this process's id is not taken for
// its own, a second registration counts and the first leave only lowers
// the count, the mode texts, OPREPCOUNT kept; the station records' two
// forms; the text forms of MAC and IP addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "console/rtluser.h"
#include "intfile.h"
#include "kttest.h"
#include "ui/data/sess/sessreg.h"
#include "ui/data/sess/sessstation.h"
#include "ui/tools/toolsdirs.h"

namespace {

// Each test gets a fresh folder with a registry made by condemo, and the tools' current folder
// points there so that registration opens that file. The record manager is taken once for the
// whole suite.
class UserRegistry : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/condemo", "mkregistry", dir.path()}), 0);
    toolsSetFolder(ToolsFolder::current, dir.path().c_str());
    // The number is global to the process, so one left by an earlier test would pass for a
    // registration made in this one.
    sessOwnNumber = 0;
  }
  void TearDown() override {
    // Only a test that ends while still registered has the file open here.
    if (sessRegistryFile) btrvClose(&sessRegistryFile);
    sessOwnNumber = 0;
    toolsSetFolder(ToolsFolder::current, "");
  }
  std::string registry() const { return dir.file("registry.dbt"); }
  // Writes a record without keeping it locked, as a process that died.
  void insertDead(int16_t number, uint32_t pid, uint32_t count) {
    BtrvFile* f = nullptr;
    ASSERT_EQ(btrvOpen(&f, registry().c_str(), 0, 1000, 4, 0, nullptr, nullptr, nullptr, nullptr),
              0);
    SessRecord r{};
    r.number = number;
    r.pid = pid;
    r.count = count;
    // The insert takes its record from the file's own buffer, so both the bytes and dataLen must
    // be in place before operation 2 runs. The file is then closed, and nothing of this process
    // holds the record any more.
    std::memcpy(f->data, &r, sizeof r);
    f->dataLen = sizeof r;
    EXPECT_EQ(btrvDoOp(f, 2), 0);
    btrvClose(&f);
  }
  // Reads what the registry's file buffer holds now, not the file itself, so it needs an open
  // registry. Callers write +own().count to hand EXPECT_EQ a plain value instead of a reference to
  // the field.
  SessRecord own() const {
    SessRecord r{};
    std::memcpy(&r, sessRegistryFile->data, sizeof r);
    return r;
  }
  kttest::TempDir dir;
};

TEST_F(UserRegistry, ADeadRecordWithOurProcessIdIsDead) {
  const uint32_t pid = static_cast<uint32_t>(getpid());
  // The planted count of 5 is the trap: a registration that took this record for its own would go
  // on to 6, while the test expects 1.
  insertDead(1, pid, 5);
  insertDead(2, pid + 1, 1);
  netLockRegister("ON");
  EXPECT_EQ(sessOwnNumber, 1);
  EXPECT_EQ(rtlUserNumber, 1);
  EXPECT_EQ(+own().count, 1u) << "a fresh record, not the dead one counted on";
  EXPECT_EQ(+own().tid, static_cast<uint32_t>(gettid()));
  // Two records were planted and two remain, so registering took the place of one instead of
  // adding a third.
  EXPECT_EQ(shell(registry(), "select count(*) from rec"), "2\n");
}

TEST_F(UserRegistry, RegisteringTwiceCountsAndLeavingLowers) {
  btrvReqSettings()->opRepCount = 7;
  netLockRegister("ON");
  // The lower-case mode registers as well. It keeps number 1 and raises the count from 1 to 2 in
  // the same record.
  netLockRegister("on");
  EXPECT_EQ(sessOwnNumber, 1);
  EXPECT_EQ(btrvReqSettings()->opRepCount, 7) << "restored";
  EXPECT_EQ(+own().count, 2u);
  // SQL reads the stored bytes, which shows that the count reached the file and not just the
  // buffer. Positions in substr start at 1, so these are offsets 153 to 156, and 02000000 is a
  // little-endian 2.
  EXPECT_EQ(shell(registry(), "select hex(substr(fixed,154,4)) from rec"), "02000000\n");
  sessUnregister(1);
  ASSERT_NE(sessRegistryFile, nullptr);
  EXPECT_EQ(shell(registry(), "select hex(substr(fixed,154,4)) from rec"), "01000000\n");
  // The count is 1 by now, so this leave is the last one: it deletes the record and closes the
  // file.
  sessUnregisterExitCb();
  EXPECT_EQ(sessRegistryFile, nullptr);
  EXPECT_EQ(shell(registry(), "select count(*) from rec"), "0\n");
  sessUnregister(1);  // nothing open: nothing done
}

TEST_F(UserRegistry, ModeTextsAndTheStop) {
  // Null and the exact text "OFF" refuse registration. "Off" and the empty text register as number
  // 1, so the comparison with OFF minds letter case.
  struct Case {
    const char* mode;
    int32_t number;
  } cases[] = {{nullptr, 0}, {"OFF", 0}, {"Off", 1}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "null");
    // Clearing the number first makes the value checked below the work of this call and not of the
    // case before.
    sessOwnNumber = 0;
    netLockRegister(c.mode);
    EXPECT_EQ(sessOwnNumber, c.number);
    EXPECT_EQ(sessRegistryFile != nullptr, c.number != 0);
    // The runtime's stop leaves the registry.
    btrvNotifyOp(kBtrvOpStop, -1);
    EXPECT_EQ(sessRegistryFile, nullptr);
  }
  sessOwnNumber = 0;
  // With no number of its own the process gets true for both setting and clearing.
  EXPECT_TRUE(sessSetExclusive(true)) << "not registered";
  EXPECT_TRUE(sessSetExclusive(false));
}

TEST(Station, ShortAndLongForms) {
  StationInfoShort brief{};
  std::memcpy(brief.mac, "\x01\x02\x03\x04\x05\x06", 6);
  brief.address[0] = 10;
  // The short form's name is cut at its first dot on the way to the long form, so HOST.EXAMPLE
  // comes back as HOST.
  std::strcpy(brief.computerName, "HOST.EXAMPLE");
  std::strcpy(brief.userName, "anna");
  sessSetStationShort(&brief);
  StationInfo full{};
  sessCopyStation(&full);
  EXPECT_EQ(std::memcmp(full.mac, brief.mac, 6), 0);
  EXPECT_EQ(full.address[0], 10);
  EXPECT_STREQ(full.dnsName, "HOST");
  EXPECT_STREQ(full.userName, "anna");

  std::strcpy(full.dnsName, "a-very-long-name-of-this-host-here.example.org");
  sessSetStation(&full);
  // A null record must leave the stored one as it was; the checks below still find the data of the
  // call before.
  sessSetStation(nullptr);  // the console driver supplies nothing
  StationInfoShort back{};
  sessCopyStationShort(&back);
  // Without its domain the name has 34 characters, and the short form keeps the first 30 of them.
  EXPECT_STREQ(back.computerName, "a-very-long-name-of-this-host-");
  EXPECT_STREQ(back.userName, "anna");
}

TEST(Station, NameSizes) {
  char small[4];
  struct Case {
    int (*get)(char*, int);
    const char* what;
  } cases[] = {
      {sessGetNetbiosName, "netbios"}, {sessGetComputerName, "dns"}, {sessGetUserName, "user"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.get(nullptr, 10), 1);
    // A size of 0 makes the getter assume a full-size buffer, so the array must really be large
    // enough for it.
    char name[300];
    ASSERT_EQ(c.get(name, 0), 0) << "size 0 takes the full size";
    // The names come from the machine, so the refusal can be tried only when one is too long: four
    // letters and the closing zero need five bytes, and small has four. The failed call leaves an
    // empty text, not a cut one.
    if (std::strlen(name) >= sizeof small) {
      EXPECT_EQ(c.get(small, sizeof small), 1) << "does not fit";
      EXPECT_EQ(small[0], 0);
    }
  }
  EXPECT_EQ(sessGetMacAddress(nullptr), 1);
  EXPECT_EQ(sessGetIpAddress(nullptr), 1);
}

TEST(AddressTexts, ReadAndWritten) {
  // Code 0 is success, 1 a null or empty text, and 2 a text of the wrong form. Digits are
  // hexadecimal with an optional 0x, and a group that is too long keeps its low byte: 123 gives
  // 0x23. The '%' case checks that format characters count as plain text.
  struct Case {
    const char* text;
    char separator;
    int code;
    // Compared by length, because an address may hold zero bytes, as the first one does; null
    // where parsing must fail.
    const char* bytes;
  } macs[] = {
      {"00:1a:2B:3c:4D:ff", ':', 0, "\x00\x1a\x2b\x3c\x4d\xff"},
      {"1-2-3-4-5-6", '-', 0, "\x01\x02\x03\x04\x05\x06"},
      {"0x1f 2 3 4 5 123", ' ', 0, "\x1f\x02\x03\x04\x05\x23"},
      {"00:1a:2b", ':', 2, nullptr},
      {"00:1a:2b:3c:4d:", ':', 2, nullptr},
      {"00-1a-2b-3c-4d-5e", ':', 2, nullptr},
      {"%s%s%s%n", '%', 2, nullptr},
      {"", ':', 1, nullptr},
      {nullptr, ':', 1, nullptr},
  };
  for (const Case& c : macs) {
    SCOPED_TRACE(c.text ? c.text : "null");
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(sessMacText(out, c.text, c.separator), c.code);
    if (c.bytes) {
      EXPECT_EQ(std::memcmp(out, c.bytes, 6), 0);
    }
  }
  EXPECT_EQ(sessMacText(nullptr, "1:2:3:4:5:6", ':'), 1);

  struct IpCase {
    const char* text;
    int code;
    // Blanks before the address and text after it are accepted, while three groups or letters give
    // code 2. The bytes of failing cases are not compared.
    uint8_t bytes[4];
  } ips[] = {
      {"192.168.0.17", 0, {192, 168, 0, 17}},
      {" 10.0.0.1 tail", 0, {10, 0, 0, 1}},
      {"10.0.0", 2, {}},
      {"a.b.c.d", 2, {}},
      {"", 1, {}},
  };
  for (const IpCase& c : ips) {
    SCOPED_TRACE(c.text);
    uint8_t out[4] = {};
    EXPECT_EQ(sessIpText(out, c.text), c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0);
    }
  }

  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFF};
  char text[kSessMacTextSize];
  EXPECT_STREQ(sessMacFormat(text, mac, ':'), "00:1A:2B:3C:4D:FF");
  EXPECT_STREQ(sessMacFormat(text, mac, '%'), "00%1A%2B%3C%4D%FF");
  // Separator 0 writes the digits with nothing between them.
  EXPECT_STREQ(sessMacFormat(text, mac, 0), "001A2B3C4DFF");
  const uint8_t ip[4] = {255, 0, 10, 1};
  char ipText[kSessIpTextSize];
  EXPECT_STREQ(sessIpFormat(ipText, ip), "255.0.10.1");
}

}  // namespace

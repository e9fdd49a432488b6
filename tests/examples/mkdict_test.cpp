// The dictionary writer run as a user would: a structure written, read back
// with the sqlite3 shell and walked by key 1 with btrvwalk; the version a
// login reads; descriptions it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "btrv/core/btdatabase.h"
#include "kttest.h"

namespace {

// Helper programs are looked for beside the test binaries; btrvwalk is found this way as well as
// mkdict.
std::string tool(const char* name) { return kttest::testBinDir() + "/" + name; }

// mkdict FILE < description; its exit status and output.
int mkdict(const kttest::TempDir& dir, const std::string& file, const std::string& description,
           std::string* out) {
  // The description reaches mkdict on standard input, so it is put in a file first. Each call with
  // the same directory overwrites the one before.
  const std::string text = dir.file("description.txt");
  kttest::writeFile(text, description);
  // The three paths are passed as $0, $1 and $2 instead of being pasted into the script, so no
  // character in them needs quoting. With exec the shell becomes mkdict, and the exit status is
  // mkdict's own.
  return kttest::runProgram(
      {"/bin/sh", "-c", "exec \"$0\" \"$1\" < \"$2\"", tool("mkdict"), file, text}, out);
}

// One struct, three fields and two segments make the 6 records counted below. A version line added
// to this text makes a seventh.
const char kBank[] =
    "# a structure of three fields and two keys\n"
    "struct acct comment=\"Счета\"\n"
    "field Number STRING 10 comment=\"Номер счёта\"\n"
    "field Balance NUMERIC 16 point=2\n"
    "field Opened DATE 4\n"
    "segment Number STRING flags=0x100\n"
    "segment Opened DATE flags=0x101\n";

class MkDict : public testing::Test {
#ifdef KT_SANITIZED
  // As a member it lives as long as the fixture, which gtest builds anew for each test, so the
  // programs a test starts inherit the variable.
  kttest::ScopedEnv exeDir{"KTEXEDIR", kttest::binDir().c_str()};
#endif
};

TEST_F(MkDict, WritesTheRecordsAndTheKeysTheReadersUse) {
  kttest::TempDir dir;
  const std::string path = dir.file("bank.def");
  std::string out;
  ASSERT_EQ(mkdict(dir, path, kBank, &out), 0) << out;
  EXPECT_EQ(out, "");
  kttest::runProgram({"/usr/bin/sqlite3", path, "select count(*) from rec"}, &out);
  EXPECT_EQ(out, "6\n");
  kttest::runProgram({"/usr/bin/sqlite3", path,
                      "select hex(substr(fixed, 1, 5)), hex(substr(fixed, 6, 13)) from rec "
                      "where pos = 1"},
                     &out);
  // The number 1 comes low byte first in four bytes, then 66, the letter 'f', then the name "acct"
  // padded with zeros to 13 bytes. SQL's substr counts from 1, so its 6 is offset 5.
  EXPECT_EQ(out, "0100000066|61636374000000000000000000\n");
  // 'd' records by file and number, then the 'f', then the 'k' records.
  ASSERT_EQ(kttest::runProgram({tool("btrvwalk"), path, "1"}, &out), 0) << out;
  // Each line is a position and the first eight bytes of the record there. In 0200000064010000 the
  // number is 2, 64 is 'd' and 01 begins the file's number. The letters sort d, f, k, so the
  // record at position 1 comes fourth.
  EXPECT_EQ(out,
            "2 0200000064010000\n"
            "3 0300000064010000\n"
            "4 0400000064010000\n"
            "1 0100000066616363\n"
            "5 050000006b010000\n"
            "6 060000006b010000\n"
            "status 9 Конец файла\n");
  // For key 2 the order is left open: the walk has only to succeed and reach the end.
  ASSERT_EQ(kttest::runProgram({tool("btrvwalk"), path, "2"}, &out), 0) << out;
  EXPECT_NE(out.find("status 9"), std::string::npos);
  // The comment is stored in CP866; point 0, width and size 10 in place.
  kttest::runProgram({"/usr/bin/sqlite3", path,
                      "select hex(substr(fixed, 37, 6)), hex(substr(fixed, 43, 11)) from rec "
                      "where pos = 2"},
                     &out);
  // The three words at offset 36 are 0, 10 and 10, low byte first. The comment follows at offset
  // 42, and its 11 letters take one byte each in CP866, hence the window of 11.
  EXPECT_EQ(
      out, "00000A000A00|" + [] {
        std::string h;
        // Two hex digits and the terminator.
        char b[3];
        // The bytes must be unsigned: a Cyrillic one held in a signed char would be widened to
        // FFFFFFxx and no longer print as two digits.
        for (unsigned char c : kttest::iconvFromUtf8("CP866", "Номер счёта")) {
          std::snprintf(b, sizeof b, "%02X", c);
          h += b;
        }
        return h;
      }() + "\n");
}

// Logins through the record-access API over libktbtrv.so.
class MkDictLogin : public MkDict {
 protected:
  // The call lock is set up before the file list and taken down after it. Both last for the whole
  // suite, while clients are stopped after each test.
  static void SetUpTestSuite() {
    btrvCallLockInit();
    btrvFileListInit();
    // This has to be in place before the first login, so that the record manager comes from the
    // build's own directory.
    setenv("KT_BTRV_REQUESTER", (kttest::binDir() + "/libktbtrv.so").c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("KT_BTRV_REQUESTER");
    btrvFileListDone();
    btrvCallLockDone();
  }
  void TearDown() override {
    btrvStopAllClients();
    btrvStatusThreadFree();
  }
};

TEST_F(MkDictLogin, TheVersionLineIsTheVersionALoginReads) {
  // The login keeps the low 16 bits of the number: 0x12345 is read as 0x2345 and 0xFFFFFFFF as
  // 0xFFFF. Without a version line it reads 0.
  const struct {
    const char* line;
    uint16_t version;
  } cases[] = {
      {"", 0}, {"version 7\n", 7}, {"version 0x12345\n", 0x2345}, {"version 0xFFFFFFFF\n", 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    kttest::TempDir dir;
    std::string out;
    // Here the version line stands before the struct, while the test of the version record puts it
    // last; mkdict takes both. The file is named bank.dbt because the login gives just "bank" and
    // the directory.
    ASSERT_EQ(mkdict(dir, dir.file("bank.dbt"), std::string(c.line) + kBank, &out), 0) << out;
    BtDatabase* db = bshLoginEx4("bank", nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr,
                                 dir.path().c_str(), -1, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->dictVersion, c.version);
    btCloseDatabase(db);
  }
}

TEST_F(MkDict, TheVersionRecordHasLetter0AndItsNumberAtOffset18) {
  kttest::TempDir dir;
  const std::string path = dir.file("bank.def");
  std::string out;
  ASSERT_EQ(mkdict(dir, path, std::string(kBank) + "version 0x01020304\n", &out), 0) << out;
  kttest::runProgram({"/usr/bin/sqlite3", path,
                      "select hex(substr(fixed, 1, 22)), length(fixed) from rec where pos = 7"},
                     &out);
  // Number 7 in four bytes, a zero in the letter's place, "VERSION" padded to 13 bytes, then
  // 0x01020304 low byte first at offset 4 + 1 + 13 = 18. It stands at position 7 because the six
  // records of kBank come before it.
  EXPECT_EQ(out, "070000000056455253494F4E00000000000004030201|87\n");
}

TEST_F(MkDict, RefusesABadDescriptionWithItsLine) {
  // Several cases sit just past a limit: "fourteen_chars" is 14 characters long, "ninechars" is 9,
  // and 0x100000000 is one more than 32 bits hold. A type word that is not known, such as WORD, is
  // reported as a bad number.
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"field A INT 2\n", "line 1: field before any struct"},
      {"struct a\nfield A WORD 2\n", "line 2: bad number \"WORD\""},
      {"struct a\nfield A INT 0\n", "line 2: bad number \"0\""},
      {"struct a\nsegment A INTEGER\n", "line 2: segment of unknown field \"A\""},
      {"struct a\nfield A INT 2 colour=red\n", "line 2: unknown option \"colour\""},
      {"struct a\nfield A INT 2\nfield A INT 2\n", "line 3: field \"A\" given twice"},
      {"struct fourteen_chars\n", "line 1: name longer than 13"},
      {"struct a owner=ninechars\n", "line 1: owner longer than 8"},
      {"struct a comment=\"open\n", "line 1: unterminated quote"},
      {"table a\n", "line 1: unknown line \"table\""},
      {"version\n", "line 1: version takes a number"},
      {"version 1\nversion 2\n", "line 2: version given twice"},
      {"version -1\n", "line 1: bad number \"-1\""},
      {"version 0x100000000\n", "line 1: bad number \"0x100000000\""},
      {"struct a comment=\"ünïcode\"\n", "line 1: \"ünïcode\" cannot be written in CP866"},
  };
  kttest::TempDir dir;
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(mkdict(dir, dir.file("x.def"), c.description, &out), 2) << c.description;
    // The whole output is compared, so a refusal prints this one line and nothing else.
    EXPECT_EQ(out, std::string("mkdict: ") + c.message + "\n");
  }
  std::string out;
  EXPECT_EQ(kttest::runProgram({tool("mkdict")}, &out), 2);
  EXPECT_NE(out.find("usage: mkdict FILE < DESCRIPTION"), std::string::npos);
  // The description is good but the file cannot be created: that exits 1 and prints a status,
  // where a bad description or a missing argument exits 2.
  EXPECT_EQ(mkdict(dir, dir.file("no/such/dir/x.def"), "struct a\n", &out), 1);
  EXPECT_NE(out.find("status"), std::string::npos) << out;
}

}  // namespace

// The walk of a record-manager file run as a user would: over a file made
// straight through libktbtrv.so, and without a record manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktbtrv/ktbtrv.h"
#include "kttest.h"

namespace {

std::string btrvwalk() { return kttest::testBinDir() + "/btrvwalk"; }

std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

// The record manager's entry, loaded once and kept, as a program keeps it.
BtrCallFn btrCall() {
  static void* const lib =
      dlopen((kttest::binDir() + "/libktbtrv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<BtrCallFn>(dlsym(lib, "BTRCALL")) : nullptr;
}

// Records of one INTEGER key, 4 bytes of fixed length (variable-length
// with fileFlags 1), each inserted as given, straight through the library.
void makeFile(const std::string& path, const std::vector<std::string>& records,
              uint16_t fileFlags = 0) {
  const BtrCallFn call = btrCall();
  ASSERT_NE(call, nullptr) << dlerror();
  uint8_t pos[128] = {};
  std::string name = path + '\0';
  std::string layout = le16(4) + le16(1024) + le16(1) + le32(0) + le16(fileFlags) + le16(0) +
                       le16(0) + le16(1) + le16(4) + le16(0x100) + le32(0) + char(1) + char(0) +
                       le16(0) + char(0) + char(0);
  uint32_t len = uint32_t(layout.size());
  ASSERT_EQ(call(14, pos, layout.data(), &len, name.data(), uint8_t(name.size()), 0), 0);
  len = 0;
  ASSERT_EQ(call(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0), 0);
  char key[4];
  for (std::string rec : records) {
    len = uint32_t(rec.size());
    ASSERT_EQ(call(2, pos, rec.data(), &len, key, 4, 0), 0);
  }
  len = 0;
  ASSERT_EQ(call(1, pos, nullptr, &len, nullptr, 0, 0), 0);
}

// 5, -3, 300, 70000 at positions 1-4.
void makeFile(const std::string& path) {
  makeFile(path, {le32(5), le32(uint32_t(-3)), le32(300), le32(70000)});
}

// The program finds the record manager through its run path.  Under the
// sanitizers their dlopen stands between the program and the loader, which
// then reads the sanitizer's run path instead: the program is told where
// the library lies.
class BtrvWalk : public testing::Test {
#ifdef KT_SANITIZED
  kttest::ScopedEnv exeDir{"KTEXEDIR", kttest::binDir().c_str()};
#endif
};

TEST_F(BtrvWalk, PrintsEveryRecordInKeyOrderAndTheEnd) {
  kttest::TempDir dir;
  const std::string path = dir.file("k.btr");
  makeFile(path);
  std::string out;
  EXPECT_EQ(kttest::runProgram({btrvwalk(), path, "0"}, &out), 0) << out;
  EXPECT_EQ(out,
            "2 fdffffff\n"
            "1 05000000\n"
            "3 2c010000\n"
            "4 70110100\n"
            "status 9 Конец файла\n");
}

TEST_F(BtrvWalk, FailsWithTheStatusOfTheOpen) {
  kttest::TempDir dir;
  std::string out;
  EXPECT_EQ(kttest::runProgram({btrvwalk(), dir.file("missing.btr"), "0"}, &out), 1);
  EXPECT_EQ(out, "status 12 Файл не найден\n");
  {
    kttest::ScopedEnv none("KT_BTRV_REQUESTER", "/nonexistent.so");
    EXPECT_EQ(kttest::runProgram({btrvwalk(), dir.file("missing.btr"), "0"}, &out), 1);
    EXPECT_EQ(out, "status 20 Менеджер записей не активен\n");
  }
  const std::string path = dir.file("k.btr");
  makeFile(path);
  EXPECT_EQ(kttest::runProgram({btrvwalk(), path, "3"}, &out), 1);
  EXPECT_EQ(out, "status 6 Неверный номер ключа\n");
}

TEST_F(BtrvWalk, ShowsEachTailAndResetsOneLeftBeingWritten) {
  kttest::TempDir dir;
  const std::string path = dir.file("tails.btr");
  const std::string header1 = std::string(1, '\1') + le32(10000) + std::string(9, '\0');
  const std::string header2 = std::string(1, '\2') + le32(300) + std::string(9, '\0');
  makeFile(path, {le32(1) + header1 + kttest::randomBytes(10000, 1), le32(2) + header2 + "partial"},
           1);
  std::string out;
  EXPECT_EQ(kttest::runProgram({btrvwalk(), "--tail", path, "0"}, &out), 0) << out;
  EXPECT_EQ(out, "kind 1 size 10000\nkind 1 size 0\nstatus 9 Конец файла\n");
  kttest::runProgram(
      {"/usr/bin/sqlite3", path, "select hex(substr(tail, 1, 5)), length(tail) from rec"}, &out);
  EXPECT_EQ(out, "0110270000|10014\n0100000000|14\n");
  const std::string fixed = dir.file("fixed.btr");
  makeFile(fixed);
  EXPECT_EQ(kttest::runProgram({btrvwalk(), "--tail", fixed, "0"}, &out), 1);
  EXPECT_EQ(out, "status 28 Неверная длина записи\n");
}

TEST_F(BtrvWalk, RefusesABadCommandLine) {
  using Args = std::vector<std::string>;
  const Args cases[] = {
      {btrvwalk()},
      {btrvwalk(), "f"},
      {btrvwalk(), "f", "x"},
      {btrvwalk(), "f", "1000"},
      {btrvwalk(), "--tail", "f"},
      {btrvwalk(), "--tail", "f", "0", "1"},
  };
  std::string out;
  for (const Args& args : cases) {
    EXPECT_EQ(kttest::runProgram(args, &out), 2);
    EXPECT_NE(out.find("usage: btrvwalk [--tail] FILE KEY-NUMBER"), std::string::npos) << out;
  }
}

}  // namespace

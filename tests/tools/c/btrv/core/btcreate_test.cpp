// Table files created from the dictionary: the create buffer read back by
// a stat byte for byte, key numbers from byte 53, flags, the alternate
// collating sequence, the default name, and what Python and the sqlite3
// shell see of the file.
#include <gtest/gtest.h>

#include <string>

#include "btapifixture.h"
#include "btrv/btrvmaint.h"

namespace {

using BtCreate = BtApi;

// The stat of a file: its 16-byte layouts and what follows.
std::string statOf(const std::string& path) {
  // The same position block goes to open, stat and close, because it carries the open file from
  // one call to the next.
  uint8_t pos[128] = {};
  uint32_t len = 0;
  // The terminator is made part of the string so that name.size() counts it in the key length
  // given to the open.
  std::string name = path + '\0';
  // Key number -2 opens the file read-only. A failed open leaves nothing to close, so the function
  // can return at once.
  if (btrvCall(0, pos, nullptr, &len, name.data(), int32_t(name.size()), -2, 0) != 0) return "";
  std::string stat(2185, '\0');
  char key[255] = {};
  // The length goes in as the room in the buffer and comes back as the number of bytes written,
  // which is what the final substr keeps.
  len = uint32_t(stat.size());
  // The status is held until the close is done, so a failed stat still gives the file back before
  // "" is returned.
  const int32_t status = btrvCall(15, pos, stat.data(), &len, key, sizeof key, 0, 0);
  uint32_t none = 0;
  btrvCall(1, pos, nullptr, &none, nullptr, 0, 0, 0);
  return status == 0 ? stat.substr(0, len) : "";
}

std::string keySpec(uint16_t position, uint16_t size, uint16_t flags, uint8_t type,
                    uint8_t number) {
  // The parts add up to the 16 bytes of one key segment: 2 + 2 + 2 + 4 + 1 + 1 + 2 + 1 + 1. The
  // key number therefore lands in byte 14.
  return le16(position) + le16(size) + le16(flags) + le32(0) + char(type) + char(0) + le16(0) +
         char(number) + char(0);
}

TEST_F(BtCreate, KeysNumberedFromByte53AndPositionsFromTheFieldsAreStatedBackByteForByte) {
  DictFile f = acctFile();
  f.segs[0].number = 3;  // keys 3 and 4
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  createFile(db);
  // One 16-byte file part and three segments make 64 bytes. Positions count from 1, so the fields
  // at offsets 0, 4 and 24 appear as 1, 5 and 25. The first segment of key 4 has 0x10 in its flags
  // because another segment follows; the last one has not.
  const std::string expected = le16(44) + le16(1024) + le16(2) + le32(0) + le16(0x400) + le16(0) +
                               le16(0) + keySpec(1, 4, 0x100, 1, 3) + keySpec(5, 20, 0x113, 0, 4) +
                               keySpec(25, 4, 0x103, 3, 4);
  const std::string stat = statOf(dir.file("acct.dbt"));
  EXPECT_EQ(hexOf(stat.data(), stat.size()), hexOf(expected.data(), expected.size()));
  EXPECT_EQ(shell(dir.file("acct.dbt"), "select count(*) from rec"), "0\n");
  btCloseDatabase(db);
}

TEST_F(BtCreate, ACreateOverAnOpenTableAnswers85AndTheTableStays) {
  writeBank();
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  createFile(db);
  const std::string path = dir.file("acct.dbt");
  BtTable* t = btOpenTableFile(db, path.c_str(), nullptr, 0);
  ASSERT_NE(t, nullptr);
  // The extra row marks this very file: a file created afresh at the same path would not hold it.
  shell(path, "insert into meta values('x', 1)");
  EXPECT_EQ(bshCreateFile(db, "acct", nullptr), 85);
  EXPECT_EQ(btrvRecreateFile(path.c_str(), nullptr, nullptr), 85);
  EXPECT_EQ(shell(path, "select count(*) from meta where k = 'x'"), "1\n") << "the same file";
  btCloseTableFile(t);
  // With the table closed the same call succeeds, and the marker row is gone because the file was
  // replaced.
  EXPECT_EQ(bshCreateFile(db, "acct", nullptr), 0);
  EXPECT_EQ(shell(path, "select count(*) from meta where k = 'x'"), "0\n");
  btCloseDatabase(db);
}

TEST_F(BtCreate, FileFlagsGain0x400AndWith0x10Also0x1200) {
  // The third case adds both groups of bits: 0x10 | 0x400 | 0x1200 is 0x1610. The last shows that
  // a bit already set is kept as it is.
  const struct {
    uint16_t flags, stated;
  } cases[] = {{0, 0x400}, {0x1, 0x401}, {0x10, 0x1610}, {0x400, 0x400}};
  for (const auto& c : cases) {
    removeFile(dictPath());
    DictFile f = acctFile();
    f.fileFlags = c.flags;
    writeBank({f});
    BtDatabase* db = login();
    ASSERT_NE(db, nullptr);
    // Each case gets a file of its own, such as f16.dbt for 0x10, so no stat can read the result
    // of an earlier case.
    const std::string path = dir.file("f" + std::to_string(c.flags) + ".dbt");
    ASSERT_EQ(bshCreateFile(db, "acct", path.c_str()), 0) << c.flags;
    const std::string stat = statOf(path);
    ASSERT_GE(stat.size(), 16u);
    // The flags follow 2 + 2 + 2 + 4 bytes, low byte first. The casts to uint8_t keep a byte above
    // 0x7F from being sign-extended into the upper half.
    EXPECT_EQ(uint16_t(uint8_t(stat[10]) | uint8_t(stat[11]) << 8), c.stated) << c.flags;
    btCloseDatabase(db);
  }
}

TEST_F(BtCreate, ASegmentWithAnAlternateSequenceGetsTheCollatingProceduresBytes) {
  DictFile f = acctFile();
  f.segs[1].flags |= 0x20;
  f.segs[2].type = 0;  // an alternate sequence needs string segments
  f.segs[2].flags |= 0x20;
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  createFile(db);
  const std::string stat = statOf(dir.file("acct.dbt"));
  // One file part, three segments and a single sequence make 329 bytes, although two segments ask
  // for the sequence. Its 265 bytes are the 0xAC mark, 8 of name and 256 of table.
  ASSERT_EQ(stat.size(), 16u * 4 + 265);
  const std::string acs = stat.substr(64);
  // The literal is split after \xAC because C and A are hex digits too and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(acs.substr(0, 9),
            "\xAC"
            "CASENSEN");
  // The upper case of code page 866 as Python's codec gives it, for every
  // byte whose upper case is one byte of that code page.
  std::string oracle;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c",
                                "import sys\n"
                                "out = []\n"
                                "for b in range(256):\n"
                                "    c = bytes([b]).decode('cp866')\n"
                                "    u = c.upper()\n"
                                "    try: e = u.encode('cp866')\n"
                                "    except UnicodeEncodeError: e = b''\n"
                                "    out.append('%02X' % (e[0] if len(e) == 1 else b))\n"
                                "sys.stdout.write(''.join(out))\n"},
                               &oracle),
            0);
  EXPECT_EQ(hexOf(acs.data() + 9, 256), oracle);
  btCloseDatabase(db);
}

TEST_F(BtCreate, TheDefaultNameIsTheStructureInTheFirstDataDirectoryWithDbt) {
  writeBank();
  kttest::TempDir other;
  const std::string dirs = other.path() + ";" + dir.path();
  BtDatabase* db = bshLoginEx4("bank", recordingProc, nullptr, nullptr, nullptr, 1, 0, nullptr,
                               dir.path().c_str(), -1, nullptr);
  ASSERT_NE(db, nullptr);
  db->dataDir = dirs.c_str();
  createFile(db);
  EXPECT_EQ(shell(other.file("acct.dbt"), "select count(*) from rec"), "0\n");
  btCloseDatabase(db);
}

TEST_F(BtCreate, AStructureTheDictionaryLacksOrAnSqlDatabaseGivesMinus1) {
  writeBank();
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(bshCreateFile(db, "nosuch", nullptr), -1);
  EXPECT_EQ(bshCreateFile(nullptr, "acct", nullptr), -1);
  btCloseDatabase(db);
}

TEST_F(BtCreate, PythonSeesFlag0x400AndTheKeyNumbersInByte14OfEachKeySpec) {
  DictFile f = acctFile();
  f.segs[0].number = 3;
  writeBank({f});
  BtDatabase* db = login();
  ASSERT_NE(db, nullptr);
  createFile(db);
  // The database is closed first, so the Python process opens a file that this one no longer
  // holds.
  btCloseDatabase(db);
  std::string out;
  EXPECT_EQ(runPython({KT_BTAPI_SCRIPTS "/statkeys.py", kttest::binDir() + "/libktbtrv.so",
                       dir.file("acct.dbt")},
                      &out),
            0)
      << out;
  // Key 4 is listed twice because each of its two segments has its own spec with the key number in
  // it.
  EXPECT_EQ(out, "flags 0x400\nkeys 3 4 4\n");
}

}  // namespace

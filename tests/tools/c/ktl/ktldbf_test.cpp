// The DBF engine against real files: ours read by python3-dbfread and
// shapelib's dbfdump, shapelib's read by ours, header bytes checked with
// Python's struct.
#include "ktl/ktldbf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kttest.h"

namespace {

const char* const kSysPython = "/usr/bin/python3";

std::string dbfProbe() { return kttest::testBinDir() + "/dbfprobe"; }

struct DbfRun {
  int status;
  std::string out;
};

DbfRun dbfRun(const std::vector<std::string>& argv) {
  DbfRun r;
  r.status = kttest::runProgram(argv, &r.out);
  return r;
}

// The arguments are taken by value because the probe's own path is inserted in front of them.
DbfRun dbfProbeRun(std::vector<std::string> args) {
  args.insert(args.begin(), dbfProbe());
  return dbfRun(args);
}

// Each call writes judge.py anew, so a test can run several scripts in the same directory, one
// after the other.
DbfRun dbfPython(const kttest::TempDir& dir, const std::string& code) {
  kttest::writeFile(dir.file("judge.py"), code);
  return dbfRun({kSysPython, dir.file("judge.py")});
}

// Answers -1 when stat fails, which no real file size can equal.
off_t dbfFileSize(const std::string& path) {
  struct stat st = {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(KtlDbf, AShapelibTableReadsThroughTheProbe) {
  kttest::TempDir dir;
  const std::string a = dir.file("a.dbf");
  ASSERT_EQ(dbfRun({"/usr/bin/dbfcreate", a, "-s", "NAME", "20", "-n", "AMT", "12", "2"}).status,
            0);
  // An empty one-field table from shapelib is below 67 bytes and opens.
  const std::string e = dir.file("e.dbf");
  ASSERT_EQ(dbfRun({"/usr/bin/dbfcreate", e, "-s", "X", "5"}).status, 0);
  // 67 bytes is the size of our own empty one-field table: a header of 32 * 2 + 2 = 66 and one end
  // byte.
  EXPECT_LT(dbfFileSize(e), 67);
  DbfRun empty = dbfProbeRun({"count", e});
  EXPECT_EQ(empty.status, 0) << empty.out;
  EXPECT_EQ(empty.out, "0\n");
  ASSERT_EQ(dbfRun({"/usr/bin/dbfadd", a, "Ivanov", "12.5"}).status, 0);
  ASSERT_EQ(dbfRun({"/usr/bin/dbfadd", a, "Petrov", "-3"}).status, 0);
  DbfRun d = dbfProbeRun({"dump", a});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.out, "Ivanov|12.50\nPetrov|-3.00\n");
  // Our append after shapelib's records (its header is 1 byte shorter).
  ASSERT_EQ(dbfProbeRun({"append", a, "Sidorov", "7.126"}).status, 0);
  DbfRun s = dbfRun({"/usr/bin/dbfdump", a});
  EXPECT_NE(s.out.find("Sidorov"), std::string::npos) << s.out;
  // AMT has two decimals, so 7.126 must be stored rounded as 7.13 and not cut to 7.12.
  EXPECT_NE(s.out.find("7.13"), std::string::npos) << s.out;
  EXPECT_EQ(dbfProbeRun({"dump", a}).out, "Ivanov|12.50\nPetrov|-3.00\nSidorov|7.13\n");
}

TEST(KtlDbf, OurTablesReadInDbfreadAndDbfdump) {
  kttest::TempDir dir;
  const std::string b = dir.file("b.dbf");
  ASSERT_EQ(dbfProbeRun({"create", b, "NAME:C:20", "AMT:N:12:2", "DAY:D:8", "OK:L:1"}).status, 0);
  ASSERT_EQ(dbfProbeRun({"append", b, "Sidorov", "3.25", "20240229", "T"}).status, 0);
  // With two decimals the value becomes -1234567.89, which is 11 characters and still fits the
  // width of 12.
  ASSERT_EQ(dbfProbeRun({"append", b, "Kuznetsov", "-1234567.891", "19991231", "F"}).status, 0);
  DbfRun r = dbfPython(dir,
                       "import dbfread\n"
                       "for r in dbfread.DBF('" +
                           b +
                           "'):\n"
                           "    print(r['NAME'], r['AMT'], r['DAY'].isoformat(), r['OK'])\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Sidorov 3.25 2024-02-29 True\nKuznetsov -1234567.89 1999-12-31 False\n");
  DbfRun s = dbfRun({"/usr/bin/dbfdump", b});
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.out.find("Kuznetsov"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("-1234567.89"), std::string::npos) << s.out;
  // The bytes: version, header length 32 * (n + 1) + 2, record length, the
  // zero after the terminator, one end byte after the last record.
  DbfRun h =
      dbfPython(dir,
                "import struct\n"
                "b = open('" +
                    b +
                    "','rb').read()\n"
                    "v, y, m, d, n, hl, rl = struct.unpack('<BBBBIHH', b[:12])\n"
                    "print(v, n, hl, rl, b[hl-2], b[hl-1], len(b) == hl + n * rl + 1, b[-1])\n");
  // With four fields the header is 32 * 5 + 2 = 162 bytes. The record is one mark byte and 20 + 12
  // + 8 + 1 field bytes, 42 in all. 13 is the terminator and 26 is the end byte 0x1A.
  EXPECT_EQ(h.out, "3 2 162 42 13 0 True 26\n");
}

TEST(KtlDbf, HeaderBytesOfTheFieldTypes) {
  kttest::TempDir dir;
  const std::string c = dir.file("c.dbf");
  // A C field above 255 keeps its high byte in the decimals byte; an M field
  // makes the version 0x83; L, D and M lengths are forced.
  ASSERT_EQ(dbfProbeRun({"create", c, "LONG:C:300", "NOTE:M:3", "F:L:9", "D:D:1"}).status, 0);
  // The text is 310 characters for a field of 300, so the append must cut it; dbfread below finds
  // 300.
  ASSERT_EQ(dbfProbeRun({"append", c, std::string(310, 'z'), "", "T", "20000101"}).status, 0);
  DbfRun h = dbfPython(
      dir,
      "import struct\n"
      "b = open('" +
          c +
          "','rb').read()\n"
          "print(hex(b[0]), struct.unpack('<H', b[10:12])[0])\n"
          "for i in range(4):\n"
          "    d = b[32 + 32 * i: 64 + 32 * i]\n"
          "    print(d[:11].rstrip(b'\\0').decode(), chr(d[11]), hex(d[16]), hex(d[17]))\n");
  // 300 is 0x12C, split into the length byte 0x2c and the decimals byte 0x1. The asked lengths 3,
  // 9 and 1 of NOTE, F and D became 10, 1 and 8, which makes the record 1 + 300 + 10 + 1 + 8 = 320
  // bytes.
  EXPECT_EQ(h.out,
            "0x83 320\n"
            "LONG C 0x2c 0x1\n"
            "NOTE M 0xa 0x0\n"
            "F L 0x1 0x0\n"
            "D D 0x8 0x0\n");
  // Without ignore_missing_memofile, dbfread refuses a table that has an M field when it finds no
  // memo file.
  DbfRun r = dbfPython(dir,
                       "import dbfread\n"
                       "t = dbfread.DBF('" +
                           c +
                           "', ignore_missing_memofile=True)\n"
                           "print([len(r['LONG']) for r in t], [r['F'] for r in t])\n");
  EXPECT_EQ(r.out, "[300] [True]\n") << r.out;
}

TEST(KtlDbf, AppendsGoInRunsOfACacheEachEndedOnce) {
  kttest::TempDir dir;
  const std::string f = dir.file("runs.dbf");
  DbfFieldDesc field = dbfFieldDesc("TEXT", 'C', 49);  // record length 50, cache 512
  ASSERT_EQ(dbfCreate(f.c_str(), 1, &field), 0);
  const off_t header = 32 * 2 + 2;
  // An empty table already carries its end byte after the header.
  EXPECT_EQ(dbfFileSize(f), header + 1);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, true), 0);
  // 512 / 50 leaves room for 10 whole records; the 12 bytes left over are not used for part of a
  // record.
  EXPECT_EQ(t->perCache, 10);
  for (int i = 1; i <= 100; ++i) {
    std::string rec = "record " + std::to_string(i);
    // dbfWriteRec takes the 49 field bytes without the deletion mark, so the text is padded with
    // spaces to exactly that length.
    rec.resize(49, ' ');
    ASSERT_EQ(dbfWriteRec(t, uint32_t(i), rec.data()), 0) << i;
    // A run reaches the file when the cache fills: 10 records and one 0x1A.
    EXPECT_EQ(dbfFileSize(f), header + (i / 10) * 10 * 50 + 1) << i;
    // The count includes records that are still cached: after record 25 the file holds 20 records,
    // yet the count must be 25.
    uint32_t n = 0;
    ASSERT_EQ(dbfRecCount(t, &n), 0);
    EXPECT_EQ(n, uint32_t(i));
  }
  ASSERT_EQ(dbfClose(t), 0);
  // The tenth run ended at record 100, so closing adds no records. Only one end byte is counted
  // for ten runs, because each run starts where the end byte of the run before stood.
  EXPECT_EQ(dbfFileSize(f), header + 100 * 50 + 1);
  DbfRun r = dbfPython(dir,
                       "import dbfread, struct\n"
                       "b = open('" +
                           f +
                           "','rb').read()\n"
                           "print(struct.unpack('<I', b[4:8])[0], b.count(b'\\x1a'))\n"
                           "t = [r['TEXT'] for r in dbfread.DBF('" +
                           f +
                           "')]\n"
                           "print(len(t), t[0], t[9], t[10], t[99])\n");
  EXPECT_EQ(r.out, "100 1\n100 record 1 record 10 record 11 record 100\n");
}

TEST(KtlDbf, InsertsMoveTheTailAndUpdatesAndMarksStayInPlace) {
  kttest::TempDir dir;
  const std::string f = dir.file("ins.dbf");
  ASSERT_EQ(dbfProbeRun({"create", f, "N:N:6", "T:C:40"}).status, 0);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, true), 0);
  // 1000 records of 47 bytes: the tail is moved in several pieces.
  std::vector<char> rec(size_t(t->recLength) - 1);
  // Field 0 holds the record's first number, so after the inserts it still tells where each record
  // came from.
  for (int i = 1; i <= 1000; ++i) {
    dbfPutNumber(t, rec.data(), 0, i);
    dbfPutText(t, rec.data(), 1, "old", 3);
    ASSERT_EQ(dbfWriteRec(t, uint32_t(i), rec.data()), 0);
  }
  // The appended records are all put in the file first, so the inserts below have a stored tail to
  // move.
  ASSERT_EQ(dbfFlush(t), 0);
  // Three inserted before record 1 in one run, one before record 501.
  for (int i = 1; i <= 3; ++i) {
    dbfPutNumber(t, rec.data(), 0, -i);
    dbfPutText(t, rec.data(), 1, "new", 3);
    // Writing at a number that already exists inserts before that record. Positions 1, 2 and 3 get
    // -1, -2 and -3 in that order, and the old record 1 becomes record 4.
    ASSERT_EQ(dbfWriteRec(t, uint32_t(i), rec.data()), 0);
  }
  dbfPutNumber(t, rec.data(), 0, 0);
  // The three inserts moved old record 501 to 504, so the 0 lands between the old records 500 and
  // 501.
  ASSERT_EQ(dbfWriteRec(t, 504, rec.data()), 0);
  uint32_t n = 0;
  ASSERT_EQ(dbfRecCount(t, &n), 0);
  EXPECT_EQ(n, 1004u);
  // Record 2 rewritten, record 10 deleted, record 11 deleted and undeleted.
  dbfPutNumber(t, rec.data(), 0, 77);
  dbfPutText(t, rec.data(), 1, "changed", 7);
  // An update replaces the record in place: -2 becomes 77, and the count stays 1004.
  ASSERT_EQ(dbfUpdate(t, 2, rec.data()), 0);
  // Deleting only sets the mark. Record 10 is the old record 7, moved by the three inserts, and it
  // keeps its place and its bytes in the file.
  ASSERT_EQ(dbfDelete(t, 10), 0);
  ASSERT_EQ(dbfDelete(t, 11), 0);
  ASSERT_EQ(dbfUndelete(t, 11), 0);
  bool deleted = false;
  ASSERT_EQ(dbfReadRec(t, 10, false, rec.data(), &deleted), 0);
  EXPECT_TRUE(deleted);
  ASSERT_EQ(dbfClose(t), 0);
  DbfRun r = dbfPython(dir,
                       "import dbfread\n"
                       "t = dbfread.DBF('" +
                           f +
                           "')\n"
                           "v = [(int(r['N']), r['T']) for r in t]\n"
                           "print(len(v), v[:4], v[8], v[500:504], v[-1])\n"
                           "print([int(r['N']) for r in t.deleted])\n");
  // dbfread lists the deleted record apart, which leaves 1003 of 1004. Behind it, index i is
  // record i + 2: v[500] is record 502, the old 499, and v[502] is record 504, the inserted 0.
  EXPECT_EQ(r.out,
            "1003 [(-1, 'new'), (77, 'changed'), (-3, 'new'), (1, 'old')] (6, 'old') "
            "[(499, 'old'), (500, 'old'), (0, 'new'), (501, 'old')] (1000, 'old')\n"
            "[7]\n");
  // The deleted record still counts here: a header of 98 bytes, 1004 * 47 = 47188 bytes of records
  // and one end byte.
  EXPECT_EQ(dbfFileSize(f), 32 * 3 + 2 + 1004 * 47 + 1);
}

TEST(KtlDbf, TextsAreKeptInTheCodePageAndReadBack) {
  kttest::TempDir dir;
  const std::string name = "Иванов Пётр";
  // The name has 11 characters, one byte each in both code pages, so 9 spaces fill the field. In
  // UTF-8 it would take 21 bytes and not fit the 20.
  for (const char* cp : {"866", "1251"}) {
    const std::string f = dir.file(std::string("cp") + cp + ".dbf");
    ASSERT_EQ(dbfProbeRun({"-cp", cp, "create", f, "NAME:C:20"}).status, 0);
    ASSERT_EQ(dbfProbeRun({"-cp", cp, "append", f, name}).status, 0);
    const std::string bytes = kttest::readFile(f);
    std::string want = kttest::iconvFromUtf8(std::string("CP").append(cp).c_str(), name);
    want.resize(20, ' ');
    // The field starts after the 66 header bytes and the record's deletion mark.
    EXPECT_EQ(bytes.substr(32 * 2 + 2 + 1, 20), want) << cp;
    EXPECT_EQ(dbfProbeRun({"-cp", cp, "dump", f}).out, name + "\n") << cp;
    DbfRun r = dbfPython(dir, "import dbfread\nprint([r['NAME'] for r in dbfread.DBF('" + f +
                                  "', encoding='cp" + cp + "')][0])\n");
    EXPECT_EQ(r.out, name + "\n") << cp;
  }
}

TEST(KtlDbf, FieldTextsOfNumbersDatesAndLogicals) {
  kttest::TempDir dir;
  const std::string f = dir.file("fmt.dbf");
  DbfFieldDesc fields[] = {dbfFieldDesc("A", 'N', 6, 2), dbfFieldDesc("B", 'N', 3), dbfFieldDesc("D", 'D', 8),
                         dbfFieldDesc("L", 'L', 1)};
  ASSERT_EQ(dbfCreate(f.c_str(), 4, fields), 0);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  std::vector<char> rec(size_t(t->recLength) - 1, ' ');
  // A value that doesn't fit after rounding becomes stars, never a cut number. 999.99 fills the
  // six characters of A but rounds to 1000 in B, which is one too wide; -99.5 rounds to -100
  // there, also four characters. 12.5 gives 12 because it lies exactly halfway and goes to the
  // even digit, and -1.005 gives -1.00 because the double is slightly nearer to zero.
  struct {
    double value;
    const char* a;
    const char* b;
  } numbers[] = {
      {12.5, " 12.50", " 12"}, {-1.005, " -1.00", " -1"}, {999.99, "999.99", "***"},
      {1000, "******", "***"}, {0, "  0.00", "  0"},      {-99.5, "-99.50", "***"},
  };
  for (const auto& c : numbers) {
    dbfPutNumber(t, rec.data(), 0, c.value);
    dbfPutNumber(t, rec.data(), 1, c.value);
    EXPECT_EQ(dbfFieldText(t, rec.data(), 0), c.a) << c.value;
    EXPECT_EQ(dbfFieldText(t, rec.data(), 1), c.b) << c.value;
  }
  // The year is padded with a zero to four digits, so that the text keeps the eight characters of
  // a D field.
  dbfPutDate(t, rec.data(), 2, 987, 3, 4);
  EXPECT_EQ(dbfFieldText(t, rec.data(), 2), "09870304");
  int y, m, d;
  dbfDateOf("20240229", &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  dbfPutLogical(t, rec.data(), 3, true);
  EXPECT_EQ(dbfFieldText(t, rec.data(), 3), "T");
  for (const char* s : {"T", "Y"}) EXPECT_TRUE(dbfLogicalOf(s)) << s;
  // A blank, a question mark and an empty text carry no value, and they read as false just like F
  // and N.
  for (const char* s : {"F", "N", " ", "?", ""}) EXPECT_FALSE(dbfLogicalOf(s)) << s;
  EXPECT_DOUBLE_EQ(dbfNumberOf("   -12.25"), -12.25);
  // A blank number field reads as 0, and the leading spaces of the other two texts are skipped.
  EXPECT_DOUBLE_EQ(dbfNumberOf("      "), 0);
  EXPECT_DOUBLE_EQ(dbfNumberOf("  +7"), 7);
  EXPECT_EQ(dbfClose(t), 0);
}

// A header of one C 5 field, record length 6, with the given changes.
std::string dbfSmallHeader(int count, int recLength, bool terminated, unsigned char version = 3) {
  // The bytes start as zeros and only the low byte of the count, the header length and the record
  // length is set, so each must stay below 256; the header length is 66.
  std::string h(32 * 2 + 2, '\0');
  h[0] = char(version);
  h[4] = char(count);
  h[8] = char(h.size());
  h[10] = char(recLength);
  h[32] = 'X';
  h[32 + 11] = 'C';
  h[32 + 16] = 5;
  // The terminator belongs right after the 32 header bytes and the single 32-byte field
  // descriptor.
  if (terminated) h[64] = 0x0D;
  return h;
}

TEST(KtlDbf, BadFilesAreRefusedWithTheirCodes) {
  kttest::TempDir dir;
  // Each case breaks one thing. "short" stops at 64 bytes, just before the terminator; "no
  // terminator" is followed by 20000 bytes that hold none either; "record length" says 7 where the
  // mark and the field make 6.
  struct {
    const char* what;
    std::string bytes;
    int result, code;
  } cases[] = {
      {"empty", "", 2, 203},
      {"short", dbfSmallHeader(0, 6, true).substr(0, 64), 2, 203},
      {"version", dbfSmallHeader(0, 6, true, 0x02), 2, 204},
      {"no terminator", dbfSmallHeader(0, 6, false) + std::string(20000, 'A'), 2, 204},
      {"record length", dbfSmallHeader(0, 7, true), 2, 205},
  };
  for (const auto& c : cases) {
    const std::string f = dir.file("bad.dbf");
    kttest::writeFile(f, c.bytes);
    // The pointer starts as a value that isn't null, so the last check proves that a refused open
    // clears it.
    DbfTable* t = reinterpret_cast<DbfTable*>(1);
    EXPECT_EQ(dbfOpenW(f.c_str(), &t, false), c.result) << c.what;
    EXPECT_EQ(dbfLastError(), c.code) << c.what;
    EXPECT_EQ(t, nullptr) << c.what;
  }
  DbfTable* t = nullptr;
  // A file that can't be opened answers 1, apart from the 2 of a file that opens but has a bad
  // header.
  EXPECT_EQ(dbfOpenW(dir.file("missing.dbf").c_str(), &t, false), 1);
  EXPECT_EQ(dbfLastError(), 202);
  // A count beyond the file: the records that are there read, the rest fail.
  const std::string f = dir.file("cut.dbf");
  // The header claims 5 records, but only two of 6 bytes follow, without an end byte.
  kttest::writeFile(f, dbfSmallHeader(5, 6, true) + " abcde" + " fghij");
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  char rec[5];
  // The caller may pass nullptr when it doesn't want the deletion mark. The buffer gets the 5
  // field bytes only.
  EXPECT_EQ(dbfReadRec(t, 2, false, rec, nullptr), 0);
  EXPECT_EQ(std::string(rec, 5), "fghij");
  // Record 3 is within the claimed count but its bytes are absent, so the read itself fails with
  // 1. Records 6 and 0 are outside 1 to 5 and are refused by number with 3.
  EXPECT_EQ(dbfReadRec(t, 3, false, rec, nullptr), 1);
  EXPECT_EQ(dbfLastError(), 403);
  EXPECT_EQ(dbfReadRec(t, 6, false, rec, nullptr), 3);
  EXPECT_EQ(dbfLastError(), 401);
  EXPECT_EQ(dbfReadRec(t, 0, false, rec, nullptr), 3);
  // With a count of 5, record 6 would be an append; 7 would leave a gap and is refused.
  EXPECT_EQ(dbfWriteRec(t, 7, rec), 3);
  EXPECT_EQ(dbfLastError(), 501);
  EXPECT_EQ(dbfMarkRec(t, 6, "*", 2), 3);
  EXPECT_EQ(dbfLastError(), 701);
  EXPECT_EQ(dbfClose(t), 0);
  // Closing the same table twice is answered with an error, as is closing nullptr.
  EXPECT_EQ(dbfClose(t), 1);
  EXPECT_EQ(dbfLastError(), 390);
  EXPECT_EQ(dbfClose(nullptr), 1);
}

// Every cut of a real table and every byte of its header changed: each
// opens or is refused, and what opens reads its records or fails, within
// the file and the buffers.
TEST(KtlDbf, CutAndDamagedTablesNeverReadPastTheirBytes) {
  kttest::TempDir dir;
  const std::string good = dir.file("good.dbf");
  ASSERT_EQ(dbfProbeRun({"create", good, "A:C:300", "B:N:5:1", "C:D:8"}).status, 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(dbfProbeRun({"append", good, "x", "1.5", "20200101"}).status, 0);
  const std::string bytes = kttest::readFile(good);
  std::vector<std::string> variants;
  // The cuts go in steps of 7 bytes, from an empty file up to nearly the whole table.
  for (size_t n = 0; n <= bytes.size(); n += 7) variants.push_back(bytes.substr(0, n));
  // The header is 32 * 4 + 2 = 130 bytes, and four values for each make 520 variants. 0x0D puts a
  // terminator in a wrong place, while 0x7F and 0xFF make counts and lengths large.
  for (size_t i = 0; i < 32 * 4 + 2; ++i)
    for (unsigned char v : {0x00, 0x0D, 0x7F, 0xFF}) {
      std::string b = bytes;
      b[i] = char(v);
      variants.push_back(b);
    }
  const std::string f = dir.file("v.dbf");
  int opened = 0;
  for (const std::string& b : variants) {
    kttest::writeFile(f, b);
    DbfTable* t = nullptr;
    // A refusal is a good result here, so the variant is just passed over.
    if (dbfOpenW(f.c_str(), &t, false) != 0) continue;
    ++opened;
    uint32_t count = 0;
    ASSERT_EQ(dbfRecCount(t, &count), 0);
    std::vector<char> rec(t->recLength);
    // A damaged count can run into billions, so at most 50 records are tried.
    for (uint32_t r = 1; r <= std::min<uint32_t>(count, 50); ++r) {
      bool deleted = false;
      // The result isn't checked, because a read from a damaged table may fail; it only has to
      // stay within rec.
      dbfReadRec(t, r, r % 2 == 0, rec.data(), &deleted);
    }
    EXPECT_EQ(dbfClose(t), 0);
  }
  // Guards against a test that proves nothing because nearly every variant was refused at opening.
  EXPECT_GT(opened, 100);
}

TEST(KtlDbf, CreationChecksItsFieldList) {
  kttest::TempDir dir;
  const std::string f = dir.file("new.dbf");
  DbfFieldDesc longName = dbfFieldDesc("", 'C', 5);
  // Filling the whole array leaves no room for the closing zero, which is what makes the name too
  // long.
  std::memset(longName.name, 'N', sizeof longName.name);
  // Several cases sit just past a limit: 513 for a C field and 512 fields. In "sum" each field is
  // allowed alone, but 33 of 500 make 16500 bytes together.
  struct {
    const char* what;
    std::vector<DbfFieldDesc> fields;
    int code;
  } cases[] = {
      {"no fields", {}, 101},
      {"long name", {longName}, 103},
      {"type", {dbfFieldDesc("A", 'X', 5)}, 104},
      {"C 0", {dbfFieldDesc("A", 'C', 0)}, 105},
      {"C 513", {dbfFieldDesc("A", 'C', 513)}, 105},
      {"N 0", {dbfFieldDesc("A", 'N', 0)}, 105},
      {"sum", std::vector<DbfFieldDesc>(33, dbfFieldDesc("A", 'C', 500)), 106},
      {"512 fields", std::vector<DbfFieldDesc>(512, dbfFieldDesc("A", 'L', 1)), 102},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dbfCreate(f.c_str(), int(c.fields.size()), c.fields.data()), 1) << c.what;
    EXPECT_EQ(dbfLastError(), c.code) << c.what;
  }
  EXPECT_EQ(dbfCreate(dir.file("no/such/dir.dbf").c_str(), 1, cases[2].fields.data()), 1);
  // 511 is the highest field count accepted; with one byte per field and the mark the record is
  // 512 bytes.
  std::vector<DbfFieldDesc> many(511, dbfFieldDesc("A", 'L', 1));
  ASSERT_EQ(dbfCreate(f.c_str(), 511, many.data()), 0);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  EXPECT_EQ(t->fieldCount, 511);
  EXPECT_EQ(t->recLength, 512);
  EXPECT_EQ(dbfClose(t), 0);
}

TEST(KtlDbf, TenTablesAtOnceAndOneWriter) {
  kttest::TempDir dir;
  const std::string f = dir.file("t.dbf");
  DbfFieldDesc field = dbfFieldDesc("A", 'C', 3);
  ASSERT_EQ(dbfCreate(f.c_str(), 1, &field), 0);
  std::vector<DbfTable*> open;
  DbfTable* w = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &w, true), 0);
  open.push_back(w);
  // A second writer is kept out, in this process as in another.
  DbfTable* t = nullptr;
  EXPECT_EQ(dbfOpenW(f.c_str(), &t, true), 1);
  EXPECT_EQ(dbfLastError(), 202);
  DbfRun other = dbfProbeRun({"append", f, "x"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("code 202"), std::string::npos) << other.out;
  // The loop starts at 1 because the writer already holds a slot. It can fill the rest only if the
  // refused second writer gave its slot back.
  for (int i = 1; i < kDbfSlots; ++i) {
    ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0) << i;
    open.push_back(t);
  }
  // With every slot taken the code is 201, not the 202 of a file that can't be opened. Closing one
  // table makes room for the next open.
  EXPECT_EQ(dbfOpenW(f.c_str(), &t, false), 1);
  EXPECT_EQ(dbfLastError(), 201);
  ASSERT_EQ(dbfClose(open.back()), 0);
  open.pop_back();
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  open.push_back(t);
  for (DbfTable* o : open) EXPECT_EQ(dbfClose(o), 0);
}

TEST(KtlDbf, EachThreadKeepsItsOwnLastError) {
  kttest::TempDir dir;
  DbfTable* t = nullptr;
  EXPECT_EQ(dbfOpenW(dir.file("none.dbf").c_str(), &t, false), 1);
  EXPECT_EQ(dbfLastError(), 202);
  int other = 0;
  // The thread fails in its own way, with 101 for an empty field list. It is joined before other
  // is read, and the 202 of the main thread must still stand afterwards.
  std::thread([&] {
    EXPECT_EQ(dbfCreate(dir.file("x.dbf").c_str(), 0, nullptr), 1);
    other = dbfLastError();
  }).join();
  EXPECT_EQ(other, 101);
  EXPECT_EQ(dbfLastError(), 202);
}

TEST(KtlDbf, ANameInACodePageOpensItsUtf8File) {
  kttest::TempDir dir;
  const std::string utf8 = dir.file("счёт.dbf");
  DbfFieldDesc field = dbfFieldDesc("A", 'C', 3);
  ASSERT_EQ(dbfCreate(utf8.c_str(), 1, &field), 0);
  for (const char* cp : {"CP866", "CP1251"}) {
    DbfTable* t = nullptr;
    const std::string name = kttest::iconvFromUtf8(cp, utf8);
    // The third character tells the two names apart: "CP866" has an 8 there and "CP1251" a 1. The
    // open has to turn the name back into UTF-8 to find the file created above.
    ASSERT_EQ(dbfOpen(name.c_str(), cp[2] == '8' ? 866 : 1251, &t, false), 0) << cp;
    EXPECT_EQ(dbfClose(t), 0);
  }
}

TEST(KtlDbf, AFailedFlushMakesCloseFail) {
  kttest::TempDir dir;
  const std::string f = dir.file("ro.dbf");
  DbfFieldDesc field = dbfFieldDesc("A", 'C', 3);
  ASSERT_EQ(dbfCreate(f.c_str(), 1, &field), 0);
  DbfTable* t = nullptr;
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);  // opened for reading only
  ASSERT_EQ(dbfWriteRec(t, 1, "abc"), 0);        // cached
  // The write only reached the cache, so the error comes out when closing flushes it to a file
  // opened for reading. A caller must therefore check the result of dbfClose to know that its
  // records were stored.
  EXPECT_EQ(dbfClose(t), 4);
  EXPECT_EQ(dbfLastError(), 1206);
  // 67 bytes is still the empty table, so nothing of the cached record got into the file.
  EXPECT_EQ(dbfFileSize(f), 32 * 2 + 2 + 1);
  // The slot is free again.
  ASSERT_EQ(dbfOpenW(f.c_str(), &t, false), 0);
  EXPECT_EQ(dbfClose(t), 0);
}

}  // namespace

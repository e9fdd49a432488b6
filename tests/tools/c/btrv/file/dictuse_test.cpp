// What the dictionary gives the file layer and the browsers: dictionary
// values as text, the extreme values of keys as byte tables, files created
// from a structure and stat'ed back, key buffers filled from the structure
// of a file's name, and the description of the current key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictrec.h"
#include "dictfixture.h"
#include "kttest.h"

namespace {

// Two uppercase digits per byte, so 12 bytes give 24 characters. The cast to unsigned char keeps a
// byte such as 80 from widening to a negative int, which would print as FFFFFF80 and be cut to FF
// by the three-byte buffer.
std::string hex(const void* p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<const unsigned char*>(p)[i]);
    out += b;
  }
  return out;
}

// ---- dictKeyLimits over a description made by hand.

struct Seg {
  uint16_t keyNum, type, size, flags;
};

// A description of one field per segment.
class HandStruct {
 public:
  // Lays the fields end to end, with fixed_ as the offset of the next one: sizes 2, 3 and 3 land
  // at 0, 2 and 5 and leave a fixed length of 8. The segment count taken before each push equals
  // the index of the field just added.
  explicit HandStruct(std::vector<Seg> segs, uint16_t varLen = 0) {
    for (const Seg& s : segs) {
      fields_.push_back({"f", "", 0, s.size, fixed_, s.size, 0, 0});
      segments_.push_back(
          {static_cast<uint16_t>(segments_.size()), s.keyNum, s.type, s.size, s.flags, 0, {0, 0}});
      fixed_ = static_cast<uint16_t>(fixed_ + s.size);
    }
    // Filled in last because it takes the addresses of both vectors' storage, which a later
    // push_back could move. The description borrows that storage, so it is good only while this
    // object lives.
    desc_ = {"hand",
             "",
             "",
             0,
             0,
             varLen,
             fixed_,
             0,
             "",
             static_cast<uint16_t>(fields_.size()),
             static_cast<uint16_t>(segments_.size()),
             fields_.data(),
             segments_.data(),
             0};
  }
  const DictStruct* get() const { return &desc_; }

 private:
  std::vector<DictField> fields_;
  std::vector<DictSegment> segments_;
  uint16_t fixed_ = 0;
  DictStruct desc_{};
};

// Makes a segment's type count. Without it a segment is filled as plain bytes, FF for the highest
// value and 00 for the lowest, even when its type says INTEGER.
constexpr uint16_t X = kDictSegExtended;

struct LimitCase {
  const char* what;
  Seg seg;
  // 1 asks for the highest value, -1 for the lowest, 0 for zero bytes.
  int direction;
  // Passed in as the length: -1 sets no limit, a positive value is the number of bytes that may be
  // written.
  int32_t room;
  const char* bytes;  // the buffer after the call, 12 bytes, filled with AA before
};

// Numbers are stored low byte first, so the highest 4-byte INTEGER, 7FFFFFFF, reads FFFFFF7F here,
// and the highest 4-byte FLOAT is the largest finite one, 7F7FFFFF. A string cut short still gets
// the bytes that fit, while a cut INTEGER is left alone, since part of a number would be another
// number. ZSTRING keeps its last byte zero as the terminator. The AA tail shows that nothing is
// written past the segment.
const LimitCase kLimits[] = {
    {"INTEGER high", {0, kDictKeyInteger, 4, X}, 1, -1, "FFFFFF7FAAAAAAAAAAAAAAAA"},
    {"INTEGER low", {0, kDictKeyInteger, 4, X}, -1, -1, "00000080AAAAAAAAAAAAAAAA"},
    {"INTEGER direction 0", {0, kDictKeyInteger, 4, X}, 0, -1, "00000000AAAAAAAAAAAAAAAA"},
    {"INTEGER cut", {0, kDictKeyInteger, 4, X}, 1, 2, "AAAAAAAAAAAAAAAAAAAAAAAA"},
    {"CURRENCY high", {0, kDictKeyCurrency, 8, X}, 1, -1, "FFFFFFFFFFFFFF7FAAAAAAAA"},
    {"no extended type high", {0, kDictKeyInteger, 4, 0}, 1, -1, "FFFFFFFFAAAAAAAAAAAAAAAA"},
    {"no extended type low", {0, kDictKeyInteger, 4, 0}, -1, -1, "00000000AAAAAAAAAAAAAAAA"},
    {"STRING high", {0, kDictKeyString, 3, X}, 1, -1, "FFFFFFAAAAAAAAAAAAAAAAAA"},
    {"STRING cut", {0, kDictKeyString, 6, X}, 1, 2, "FFFFAAAAAAAAAAAAAAAAAAAA"},
    {"UNBIN low", {0, kDictKeyUnbin, 3, X}, -1, -1, "000000AAAAAAAAAAAAAAAAAA"},
    {"AUTOINC high", {0, kDictKeyAutoinc, 2, X}, 1, -1, "FFFFAAAAAAAAAAAAAAAAAAAA"},
    {"ZSTRING high", {0, kDictKeyZstring, 4, X}, 1, -1, "FFFFFF00AAAAAAAAAAAAAAAA"},
    {"ZSTRING low", {0, kDictKeyZstring, 4, X}, -1, -1, "00000000AAAAAAAAAAAAAAAA"},
    {"FLOAT 4 high", {0, kDictKeyFloat, 4, X}, 1, -1, "FFFF7F7FAAAAAAAAAAAAAAAA"},
    {"FLOAT 4 low", {0, kDictKeyFloat, 4, X}, -1, -1, "FFFF7FFFAAAAAAAAAAAAAAAA"},
    {"FLOAT 8 high", {0, kDictKeyFloat, 8, X}, 1, -1, "FFFFFFFFFFFFEF7FAAAAAAAA"},
    {"FLOAT 10 low", {0, kDictKeyFloat, 10, X}, -1, -1, "00F8FFFFFFFFFFFFFEC3AAAA"},
    {"FLOAT 10 direction 0", {0, kDictKeyFloat, 10, X}, 0, -1, "00000000000000000000AAAA"},
    {"FLOAT 6 unchanged", {0, kDictKeyFloat, 6, X}, 1, -1, "AAAAAAAAAAAAAAAAAAAAAAAA"},
    {"DATE high", {0, kDictKeyDate, 4, X}, 1, -1, "FFFFFFFFAAAAAAAAAAAAAAAA"},
    {"TIME low", {0, kDictKeyTime, 4, X}, -1, -1, "00000000AAAAAAAAAAAAAAAA"},
    {"DECIMAL high is zero", {0, kDictKeyDecimal, 3, X}, 1, -1, "000000AAAAAAAAAAAAAAAAAA"},
    {"MONEY high is zero", {0, kDictKeyMoney, 3, X}, 1, -1, "000000AAAAAAAAAAAAAAAAAA"},
    {"LSTRING high is zero", {0, kDictKeyLstring, 3, X}, 1, -1, "000000AAAAAAAAAAAAAAAAAA"},
    {"unnamed type unchanged", {0, 12, 3, X}, 1, -1, "AAAAAAAAAAAAAAAAAAAAAAAA"},
};

TEST(DictKeyLimits, FillsEachSegmentByItsType) {
  for (const LimitCase& c : kLimits) {
    SCOPED_TRACE(c.what);
    HandStruct desc({c.seg});
    unsigned char buf[12];
    std::memset(buf, 0xAA, sizeof buf);
    int32_t len = c.room;
    EXPECT_EQ(dictKeyLimits(desc.get(), 0, c.direction, buf, &len), 0);
    EXPECT_EQ(hex(buf, sizeof buf), c.bytes);
    // With no limit the call stores the key's full size, even for a type whose bytes it leaves
    // unchanged (FLOAT of 6 gives 6). A given room comes back as it was.
    EXPECT_EQ(len, c.room < 0 ? c.seg.size : c.room);
  }
}

// The segments of key 0 stand first and third with one of key 1 between them, so the key has to be
// gathered by key number and not by neighbouring entries.
TEST(DictKeyLimits, AKeyOfSeveralSegmentsAndTheRecord) {
  HandStruct desc({{0, kDictKeyInteger, 2, X | kDictSegContinues},
                   {1, kDictKeyString, 3, X},
                   {0, kDictKeyZstring, 3, X}},
                  4);
  unsigned char buf[12];
  std::memset(buf, 0xAA, sizeof buf);
  // Key 0 takes 2 + 3 = 5 bytes. Room for 4 leaves FF7F from the INTEGER and two FF from the
  // ZSTRING, whose terminator no longer fits.
  int32_t len = 4;
  EXPECT_EQ(dictKeyLimits(desc.get(), 0, 1, buf, &len), 0);
  // The room ends inside the second segment of key 0.
  EXPECT_EQ(hex(buf, 5), "FF7FFFFFAA");
  EXPECT_EQ(len, 4);
  // A null length means no limit, like -1. The terminator now lands at byte 4, and byte 5 keeps
  // its AA.
  EXPECT_EQ(dictKeyLimits(desc.get(), 0, 1, buf, nullptr), 0);
  EXPECT_EQ(hex(buf, 6), "FF7FFFFF00AA");
  std::memset(buf, 0xAA, sizeof buf);
  len = -1;
  // Key -1 stands for the whole record: 8 bytes of fields plus the variable part of 4 make the 12
  // cleared here.
  EXPECT_EQ(dictKeyLimits(desc.get(), -1, 0, buf, &len), 0);
  EXPECT_EQ(len, 12);
  EXPECT_EQ(hex(buf, 12), std::string(24, '0'));
  // A missing description, a room of 0, and the record asked for a highest or lowest value give
  // -1. A key number that no segment carries gives 6 instead.
  const struct {
    const DictStruct* desc;
    int key, direction;
    int32_t room;
    int want;
  } refused[] = {
      {nullptr, 0, 1, -1, -1},   {desc.get(), 0, 1, 0, -1},    {desc.get(), -1, 1, -1, -1},
      {desc.get(), 2, 1, -1, 6}, {desc.get(), -1, -1, -1, -1},
  };
  for (const auto& r : refused) {
    // The call takes the length by a writable pointer and the table is const, so each case hands
    // over a copy.
    int32_t room = r.room;
    EXPECT_EQ(dictKeyLimits(r.desc, r.key, r.direction, buf, &room), r.want);
  }
  // With no segments at all the answer is -1, not the 6 of an unknown key.
  HandStruct none({});
  EXPECT_EQ(dictKeyLimits(none.get(), 0, 1, buf, nullptr), -1);
  EXPECT_EQ(dictKeyLimits(desc.get(), 0, 1, nullptr, nullptr), -1);
}

// ---- dictTypeText, over records of a dictionary on disk.

class DictText : public DictFixture {
 protected:
  // The cases below count on the numbers this dictionary gives its records: 1 for the structure
  // and 2 for its field. Adding lines before them in the description may shift those numbers.
  void SetUp() override {
    DictFixture::SetUp();
    path = mkdict("t.def",
                  "struct acct\n"
                  "field TwentyThreeCharsName_23 NUMERIC 16\n"
                  "segment TwentyThreeCharsName_23 NUMERIC flags=0x13\n");
  }
  std::string path;
};

// A zeroed record with its letter at offset 4 and the given bytes laid over it. Each patch
// replaces as many bytes as it brings, so the length stays kDictRecordLen as long as the patch
// ends inside the record.
std::string record(char letter, std::initializer_list<std::pair<size_t, std::string>> bytes) {
  std::string rec(kDictRecordLen, '\0');
  rec[4] = letter;
  for (const auto& [at, b] : bytes) rec.replace(at, b.size(), b);
  return rec;
}

// A flag word becomes one column per bit, with a space where the bit is clear: 0x13 has bits 0, 1
// and 4, hence D, M and S in columns 0, 1 and 4 of DMBNSAOUEL. A number that refers to another
// record is looked up in the dictionary file and shown as that record's name. The answer is 7 when
// there is text and -1 when there is none, as for an unknown number, type or offset.
TEST_F(DictText, RendersFlagsTypesAndTheNamesOfOtherRecords) {
  const struct {
    std::string rec;
    int offset;
    int want;
    const char* text;
  } cases[] = {
      {record('f', {{27, le16(2)}}), 27, 7, " E"},
      {record('f', {{27, le16(0xFFFF)}}), 27, 7, "RE"},
      {record('f', {{72, le16(0x85)}}), 72, 7, "V P    3"},
      {record('f', {}), 29, -1, ""},
      {record('d', {{5, le32(1)}}), 5, 7, "acct"},
      {record('d', {{5, le32(77)}}), 5, -1, ""},
      {record('d', {{35, std::string(1, '\x19')}}), 35, 7, "NUMERIC"},
      {record('d', {{35, std::string(1, '\x01')}}), 35, 7, "LONG   "},
      {record('d', {{35, std::string(1, '\x14')}}), 35, -1, ""},
      {record('d', {{35, std::string(1, '\x1A')}}), 35, -1, ""},
      {record('d', {}), 87, -1, ""},
      {record('k', {{5, le32(1)}}), 5, 7, "acct"},
      {record('k', {{11, le32(2)}}), 11, 7, "TwentyThreeCharsName_23"},
      {record('k', {{43, le16(0x13)}}), 43, 7, "DM  S     "},
      {record('k', {{43, le16(0x3FF)}}), 43, 7, "DMBNSAOUEL"},
      {record('k', {{49, std::string(1, '\x13')}}), 49, 7, "CURRENCY"},
      {record('k', {{49, std::string(1, '\x0C')}}), 49, -1, ""},
      {record('k', {{49, std::string(1, '\x14')}}), 49, -1, ""},
      {record('x', {}), 5, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + c.rec[4]);
    // Starts with other text, so the empty string expected with -1 shows that the call clears the
    // buffer itself.
    char out[32] = "junk";
    EXPECT_EQ(dictTypeText(path.c_str(), c.rec.data(), c.offset, out, sizeof out), c.want);
    EXPECT_STREQ(out, c.text);
  }
  // Too short for the 23-character name: ten characters and the terminator fit, and the cut text
  // still counts as success.
  char small[11];
  EXPECT_EQ(
      dictTypeText(path.c_str(), record('k', {{11, le32(2)}}).data(), 11, small, sizeof small), 7);
  EXPECT_STREQ(small, "TwentyThre");
  char out[32];
  EXPECT_EQ(dictTypeText(dir.file("none.def").c_str(), record('k', {{5, le32(1)}}).data(), 5, out,
                         sizeof out),
            -1);
}

// Runs without the fixture, so no dictInit comes first. The letter in the record picks the
// description.
TEST(DictBuiltin, DescribesTheDictionaryRecordsThemselves) {
  const struct {
    char letter;
    const char* name;
    uint16_t fields;
    const char* last;
    uint16_t lastOffset;
  } cases[] = {
      {'f', "bfile.def", 13, "UseBLOB", 80},
      {'d', "bfield.def", 14, "ViewImport", 83},
      {'k', "bkey.def", 15, "PrimaryKey", 55},
  };
  for (const auto& c : cases) {
    const std::string rec = record(c.letter, {});
    const DictStruct* d = dictBuiltinStruct(rec.data(), kDictRecordLen);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dictIsBuiltin(d));
    EXPECT_STREQ(d->name, c.name);
    EXPECT_EQ(d->fixedLen, kDictRecordLen);
    EXPECT_EQ(d->segCount, 0);
    EXPECT_EQ(d->pageSize, 0);
    EXPECT_STREQ(d->dictName, "");
    ASSERT_EQ(d->fieldCount, c.fields);
    EXPECT_STREQ(d->fields[c.fields - 1].name, c.last);
    EXPECT_EQ(d->fields[c.fields - 1].offset, c.lastOffset);
    for (uint16_t i = 0; i < d->fieldCount; ++i) {
      const DictField& f = d->fields[i];
      // Only string fields carry a point, and it equals their size.
      EXPECT_EQ(f.point, f.type == kDictTypeString ? f.size : 0) << f.name;
      EXPECT_EQ(f.hidden, 0);
    }
    // The right letter is not enough: with a length of 86 the same bytes are not taken for a
    // dictionary record.
    EXPECT_EQ(dictBuiltinStruct(rec.data(), 86), nullptr);
  }
  // The record is a temporary gone at the end of this statement, while the description is read
  // further down, so it must not point into the record.
  const DictStruct* files = dictBuiltinStruct(record('f', {}).data(), kDictRecordLen);
  // The comments are held in CP866 and this source is UTF-8, so the expected text is converted
  // first.
  EXPECT_EQ(files->comment, kttest::iconvFromUtf8("CP866", "Описание файлов"));
  EXPECT_EQ(files->fields[11].comment,
            kttest::iconvFromUtf8("CP866", "Максимальная длина переменной части"));
  EXPECT_EQ(files->fields[5].width, 32);
  EXPECT_EQ(dictBuiltinStruct(record('x', {}).data(), kDictRecordLen), nullptr);
  EXPECT_EQ(dictBuiltinStruct(nullptr, kDictRecordLen), nullptr);
  // Never freed nor counted.
  DictStruct* builtin = const_cast<DictStruct*>(files);
  dictFreeStruct(builtin);
  // Releasing clears the caller's pointer as for any description, but the built-in one stays
  // readable through files.
  dictReleaseStruct(&builtin);
  EXPECT_EQ(builtin, nullptr);
  EXPECT_STREQ(files->name, "bfile.def");
  HandStruct hand({});
  EXPECT_FALSE(dictIsBuiltin(hand.get()));
}

// ---- The file layer's uses: a structure "acct.btr" named like its file.

const char kAcct[] =
    "struct acct.btr owner=SECRET page=2048\n"
    "field Code LONG 4\n"
    "field Name STRING 21 comment=\"Имя клиента\"\n"
    "field Balance MONEY 8\n"
    "# key 0: Code; key 1: Name without case, then Balance descending\n"
    "segment Code INTEGER flags=0x100\n"
    "segment Name STRING flags=0x133\n"
    "segment Balance MONEY flags=0x143\n";

class DictFileLayer : public DictFixture {
 protected:
  void SetUp() override {
    DictFixture::SetUp();
    dictPath = mkdict("bank.def", kAcct);
    // Adds the dictionary to those searched when a call names none, which the tests below do by
    // passing a null dictionary.
    ASSERT_EQ(dictAddFile(dictPath.c_str()), 0);
    dataPath = dir.file("acct.btr");
  }
  // The stat of the data file: record length, page size, key count, file
  // flags, then (position, length, flags, type) per segment, then the
  // collating sequence.
  std::string stat(std::string* acs) {
    BtrvFile* f = nullptr;
    EXPECT_EQ(btrvOpen(&f, dataPath.c_str(), -2, 64, 64, 0, nullptr, nullptr, nullptr, nullptr), 0);
    if (!f) return "";
    unsigned char buf[2185] = {};
    char key[80] = {};
    uint32_t len = sizeof buf;
    EXPECT_EQ(btrvCall(15, f->pos, buf, &len, key, sizeof key, 0, 0), 0);
    btrvClose(&f);
    // Joins two bytes low first: 00 08 gives 2048.
    auto u16 = [&](size_t at) { return std::to_string(buf[at] | buf[at + 1] << 8); };
    std::string out = u16(0) + " " + u16(2) + " " + u16(4) + " " + u16(10);
    // Matches the three segment lines of kAcct and has to change with them, because the collating
    // sequence is looked for right behind the last segment.
    const size_t segs = 3;
    for (size_t i = 0; i < segs; ++i) {
      // A 16-byte header comes first, then 16 bytes per segment with the type in byte 10 of each.
      const size_t at = 16 + 16 * i;
      out += " | " + u16(at) + " " + u16(at + 2) + " " + u16(at + 4) + " " +
             std::to_string(buf[at + 10]);
    }
    const size_t acsAt = 16 + 16 * segs;
    // Starts at 16 + 48 = 64, so the returned length must reach 329. Otherwise acs stays as it
    // was, and the size check in the caller fails.
    if (acs && len >= acsAt + 265) *acs = std::string(reinterpret_cast<char*>(buf) + acsAt, 265);
    return out;
  }
  std::string dictPath, dataPath;
};

TEST_F(DictFileLayer, CreatesTheFileOfAStructure) {
  EXPECT_EQ(btrvCreateFromDict("acct.btr", nullptr, dataPath.c_str()), 0);
  std::string acs;
  // Record length is 4 + 21 + 8 = 33. Positions count from 1, so the fields start at 1, 5 and 26.
  // Three segments make two keys, and the flags pass through unchanged: 0x133 is 307 and 0x143 is
  // 323.
  EXPECT_EQ(stat(&acs), "33 2048 2 0 | 1 4 256 1 | 5 21 307 0 | 26 8 323 6");
  ASSERT_EQ(acs.size(), 265u);
  // The literal is split because C and A are hex digits and would otherwise be read as part of the
  // \xAC escape.
  EXPECT_EQ(acs.substr(0, 9),
            "\xAC"
            "CASENSEN");
  std::string upper;
  // Works out the expected table independently of the code under test: each CP866 byte maps to its
  // capital, for example A0 to 80. A byte whose capital is missing from CP866 or takes more than
  // one character maps to itself.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c",
                                "import sys\n"
                                "for b in range(256):\n"
                                "  u = bytes([b]).decode('cp866').upper()\n"
                                "  try: e = u.encode('cp866')\n"
                                "  except UnicodeError: e = bytes([b])\n"
                                "  sys.stdout.write('%02X' % (e[0] if len(e) == 1 else b))\n"},
                               &upper),
            0);
  EXPECT_EQ(hex(acs.data() + 9, 256), upper);
  // The same from the named dictionary alone, replacing the file.
  dictSetPath("");
  EXPECT_EQ(btrvCreateFromDict("acct.btr", dictPath.c_str(), dataPath.c_str()), 0);
  EXPECT_EQ(stat(nullptr), "33 2048 2 0 | 1 4 256 1 | 5 21 307 0 | 26 8 323 6");
  // The file is an SQLite database, so its own shell can confirm that the table exists and holds
  // no records.
  EXPECT_EQ(shell(dataPath, "select count(*) from rec"), "0\n");
}

TEST_F(DictFileLayer, RefusesWithoutAFileNameOrAStructure) {
  // A missing file name gives 11 even though the structure exists. A structure that cannot be
  // found gives -12. The last case shows that a named dictionary replaces the search: acct.btr is
  // in the added one and is still not found.
  const struct {
    const char* structName;
    const char* dictionary;
    const char* file;
    int32_t want;
  } cases[] = {
      {"acct.btr", nullptr, "", 11},
      {"acct.btr", nullptr, nullptr, 11},
      {"nothing", nullptr, "x.btr", -12},
      {nullptr, nullptr, "x.btr", -12},
      {"acct.btr", "/no/such/dictionary", "x.btr", -12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(btrvCreateFromDict(c.structName, c.dictionary, c.file), c.want);
    // Even a create refused this early is recorded as operation 14 with its status, and a null
    // structure name is recorded as an empty one.
    EXPECT_EQ(btrvStatus()->lastOp, 14);
    EXPECT_EQ(btrvStatus()->lastStatus, c.want);
    EXPECT_STREQ(btrvFailNameBuf(), c.structName ? c.structName : "");
  }
  // A failed create names the structure.
  EXPECT_NE(btrvCreateFromDict("acct.btr", nullptr, dir.file("no/dir/acct.btr").c_str()), 0);
  EXPECT_STREQ(btrvFailNameBuf(), "acct.btr");
  // The owner name goes nowhere near the log.
  for (const std::string& line : scope->log()) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST_F(DictFileLayer, FillsKeyBuffersFromTheStructureOfTheFilesName) {
  ASSERT_EQ(btrvCreateFromDict("acct.btr", nullptr, dataPath.c_str()), 0);
  BtrvFile* f = nullptr;
  ASSERT_EQ(btrvOpen(&f, dataPath.c_str(), 0, 40, 40, 1, nullptr, nullptr, nullptr, nullptr), 0);
  // Every buffer is refilled with AA before each request, so the checks can tell which one was
  // written. With no buffer given, the highest value goes to key3, the lowest to key2, zeros to
  // key, and key number -1 goes to data.
  const auto fill = [&](void* buffer, int32_t* length, int32_t keyNum, int32_t limit) {
    std::memset(f->key, 0xAA, 40);
    std::memset(f->key2, 0xAA, 40);
    std::memset(f->key3, 0xAA, 40);
    std::memset(f->data, 0xAA, 40);
    const BtrvKeyLimits request{f, buffer, length, keyNum, limit};
    return btrvFillKeyLimits(&request);
  };
  int32_t len = -1;
  EXPECT_EQ(fill(nullptr, &len, 1, 1), 0);
  // Key 1 is Name and Balance, 21 + 8 bytes.
  EXPECT_EQ(len, 29);
  // Name is all FF, a MONEY segment's highest value is zero.
  EXPECT_EQ(hex(f->key3, 30), std::string(42, 'F') + std::string(16, '0') + "AA");
  EXPECT_EQ(hex(f->key2, 1), "AA");
  EXPECT_EQ(fill(nullptr, nullptr, 0, -1), 0);
  EXPECT_EQ(hex(f->key2, 5), "00000080AA");
  len = -1;
  EXPECT_EQ(fill(nullptr, &len, 0, 0), 0);
  // Limit 0 clears the whole 40-byte buffer and reports 40, not the 4 bytes of key 0. The record
  // buffer below is treated the same way, though the record has only 33.
  EXPECT_EQ(len, 40);
  EXPECT_EQ(hex(f->key, 40), std::string(80, '0'));
  len = -1;
  EXPECT_EQ(fill(nullptr, &len, -1, 0), 0);
  EXPECT_EQ(len, 40);
  EXPECT_EQ(hex(f->data, 40), std::string(80, '0'));
  unsigned char own[8];
  std::memset(own, 0xAA, sizeof own);
  // Room for 3 of the 4 bytes of Code.
  len = 3;
  EXPECT_EQ(fill(own, &len, 0, 1), 0);
  EXPECT_EQ(hex(own, 4), "AAAAAAAA") << "an INTEGER cut stays as it was";
  EXPECT_EQ(len, 3);
  EXPECT_EQ(fill(nullptr, nullptr, 5, 1), 6);
  // A file whose name no structure has gets a cleared buffer.
  const std::string otherPath = dir.file("other.btr");
  // Same structure, but the file is called other.btr, and the lookup goes by file name.
  ASSERT_EQ(btrvCreateFromDict("acct.btr", nullptr, otherPath.c_str()), 0);
  BtrvFile* other = nullptr;
  ASSERT_EQ(btrvOpen(&other, otherPath.c_str(), 0, 40, 40, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  std::memset(other->key3, 0xAA, 40);
  const BtrvKeyLimits request{other, nullptr, nullptr, 0, 1};
  // Asks for the highest value, yet without a structure the answer is still 0 and the buffer is
  // all zeros.
  EXPECT_EQ(btrvFillKeyLimits(&request), 0);
  EXPECT_EQ(hex(other->key3, 40), std::string(80, '0'));
  btrvClose(&other);
  btrvClose(&f);
}

TEST_F(DictFileLayer, DescribesTheCurrentKey) {
  ASSERT_EQ(btrvCreateFromDict("acct.btr", nullptr, dataPath.c_str()), 0);
  BtrvFile* f = nullptr;
  ASSERT_EQ(btrvOpen(&f, dataPath.c_str(), 0, 40, 40, 1, nullptr, nullptr, nullptr, nullptr), 0);
  BtrvKeyPath* path = nullptr;
  // The file was opened on key 1, so the two segments of Name and Balance are described. The
  // caller owns the result and gives it back with btrvFreeKeySegments.
  ASSERT_EQ(btrvGetKeySegments(f, &path), 2);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->count, 2);
  EXPECT_EQ(path->zero, 0);
  // Offsets in the record count from 0: Name follows the 4 bytes of Code, and Balance starts at 4
  // + 21 = 25.
  const struct {
    const char* field;
    uint8_t descending;
    size_t offset;
  } want[] = {{"Name", 0, 4}, {"Balance", 1, 25}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(path->items[i].alias, "t");
    EXPECT_STREQ(path->items[i].table, "acct.btr");
    EXPECT_STREQ(path->items[i].field, want[i].field);
    EXPECT_EQ(path->items[i].descending, want[i].descending);
    // Points into the file's own data buffer and is no copy, so it shows whatever record the
    // buffer holds.
    EXPECT_EQ(path->items[i].value, static_cast<char*>(f->data) + want[i].offset);
  }
  btrvFreeKeySegments(path);
  f->keyNum = -1;
  // path still holds the address freed above, so the null checked next must come from the call,
  // which sets it even when there is no key to describe.
  EXPECT_EQ(btrvGetKeySegments(f, &path), 0);
  EXPECT_EQ(path, nullptr);
  // A key number the structure does not have is answered like no key at all.
  f->keyNum = 7;
  EXPECT_EQ(btrvGetKeySegments(f, &path), 0);
  EXPECT_EQ(path, nullptr);
  btrvClose(&f);
}

}  // namespace

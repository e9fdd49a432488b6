// The memory database on its own: key order and its ties, uniqueness,
// autoincrement, navigation around deletes, gets by key value, the
// record-manager emulation and the refusals of bad input.
#include "mdb/mdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mdb/mdbcompare.h"
#include "mdb/mdbtrace.h"

namespace {

// Records of 8 bytes: a 4-byte integer key (unique when asked), then a
// 4-character tag; a second key on the tag, descending.
class Memory : public testing::Test {
 protected:
  void SetUp() override { make(false); }
  void TearDown() override { drop(); }
  // Builds the template, then the recordset on it, then the cursor on that. Whatever existed
  // before is dropped first, so a test can call this again to start empty with other key rules.
  void make(bool unique, bool autoInc = false) {
    drop();
    t = mdbTemplateNew(0);
    // The offset -1 places a field after the one before it, which puts Tag at byte 4, where put()
    // and tag() expect it.
    ASSERT_EQ(mdbTemplateAddField(t, "Code", autoInc ? kMdbTypeAutoInc : kMdbTypeInteger, 4, -1),
              0);
    ASSERT_EQ(mdbTemplateAddField(t, "Tag", kMdbTypeString, 4, -1), 0);
    mdbTemplateAddSegment(mdbTemplateAddKey(t, unique ? kMdbKeyUnique : 0), 0, 0);
    mdbTemplateAddSegment(mdbTemplateAddKey(t, 0), 1, kMdbSegDescending);
    rs = mdbCreateRecordsetEx(t, nullptr);
    c = mdbCursorNew(rs);
  }
  // Frees in the reverse order of creation, since the cursor refers to the recordset and the
  // recordset to the template. The pointers are nulled because make() and TearDown both come
  // through here.
  void drop() {
    mdbCursorFree(c);
    if (rs) mdbDeleteRecordsetEx(rs, nullptr, nullptr);
    mdbTemplateFree(t);
    c = nullptr;
    rs = nullptr;
    t = nullptr;
  }
  // Fills the cursor's buffer, which serves both as the record to store and as the key value for a
  // get. Exactly four bytes of the tag are copied, so shorter tags are padded with blanks by the
  // caller.
  void put(int32_t code, const char* tag) {
    std::memcpy(c->buffer, &code, 4);
    std::memcpy(c->buffer + 4, tag, 4);
    c->dataLen = 8;
  }
  // On success the new record is current, which several tests use to update or delete it without a
  // get. Passing kMdbInFile makes it count as a record read from a file.
  int32_t insert(int32_t code, const char* tag, uint32_t flags = 0) {
    put(code, tag);
    return mdbInsertEx(c, flags, nullptr);
  }
  int32_t code() const {
    int32_t v;
    std::memcpy(&v, c->buffer, 4);
    return v;
  }
  std::string tag() const { return std::string(reinterpret_cast<char*>(c->buffer) + 4, 4); }
  // code:tag of every record the cursor reaches forward from first.
  std::string walk() {
    // Follows whichever key is set on the cursor and moves the cursor on the way, so the position
    // from before is lost.
    std::string out;
    for (int32_t s = mdbFirst(c); s == 0; s = mdbNextEx(c, false))
      out += std::to_string(code()) + ":" + tag() + " ";
    return out;
  }
  MdbTemplate* t = nullptr;
  MdbRecordset* rs = nullptr;
  MdbCursor* c = nullptr;
};

TEST_F(Memory, EqualKeysKeepTheirInsertionOrder) {
  for (const char* tag : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(insert(5, tag), 0);
  ASSERT_EQ(insert(3, "DDDD"), 0);
  ASSERT_EQ(insert(5, "EEEE"), 0);
  EXPECT_EQ(walk(), "3:DDDD 5:AAAA 5:BBBB 5:CCCC 5:EEEE ");
  ASSERT_EQ(mdbSetKeyNum(c, 1), 0);
  EXPECT_EQ(walk(), "5:EEEE 3:DDDD 5:CCCC 5:BBBB 5:AAAA ");
  // Distinct steps pass the equal keys by.
  ASSERT_EQ(mdbSetKeyNum(c, 0), 0);
  ASSERT_EQ(mdbFirst(c), 0);
  // A distinct step from 3 lands on AAAA, the first of the four records with 5. From there no
  // other key value follows, hence status 9.
  ASSERT_EQ(mdbNextEx(c, true), 0);
  EXPECT_EQ(tag(), "AAAA");
  EXPECT_EQ(mdbNextEx(c, true), 9);
  EXPECT_EQ(tag(), "AAAA") << "the current record stays";
  ASSERT_EQ(mdbLast(c), 0);
  // Going back from EEEE, the last 5, the step passes the other three and reaches the 3.
  EXPECT_EQ(mdbPrevEx(c, true), 0);
  EXPECT_EQ(tag(), "DDDD");
}

TEST_F(Memory, UniqueKeysIgnoreRecordsFlaggedDeleted) {
  make(true);
  ASSERT_EQ(insert(7, "FILE", kMdbInFile), 0);
  EXPECT_EQ(insert(7, "TWIN"), 5);
  // Only Code belongs to key 0, so the tag can be anything for the lookup.
  put(7, "????");
  ASSERT_EQ(mdbGetEQ(c), 0);
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  EXPECT_EQ(mdbRecordCount(rs), 1u) << "a record of the file is only flagged";
  EXPECT_EQ(insert(7, "TWIN"), 0);
  EXPECT_EQ(walk(), "7:TWIN ");
  mdbSetIncludeDeleted(c, 1);
  // The flagged record keeps its place in the key. With equal codes the earlier insert comes
  // first, so FILE stands before TWIN.
  EXPECT_EQ(walk(), "7:FILE 7:TWIN ");
  // Update refuses a clash with another live record only.
  make(true);
  ASSERT_EQ(insert(1, "ONE "), 0);
  ASSERT_EQ(insert(2, "TWO "), 0);
  put(1, "TWO ");
  // TWO is current from its insert. Changing its code to 1 clashes with ONE, while keeping code 2
  // in the next update does not clash with itself.
  EXPECT_EQ(mdbUpdate(c), 5);
  put(2, "2BIS");
  EXPECT_EQ(mdbUpdate(c), 0);
}

TEST_F(Memory, AutoincrementFollowsTheExtremeAndFlagsGivenValues) {
  make(true, true);
  // Adding a field of the autoincrement type is enough to make it the template's autoincrement
  // field; no separate call is needed.
  ASSERT_EQ(t->autoIncField, 0);
  std::vector<int32_t> got;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(insert(0, "AUTO"), 0);
    got.push_back(code());
  }
  ASSERT_EQ(insert(10, "GIVE"), 0);
  MdbRecord* given = mdbGetPos(c);
  ASSERT_EQ(insert(0, "NEXT"), 0);
  got.push_back(code());
  // A code of 0 asks for the next value. After the given 10 the highest is 10, so the next is 11.
  // Only a value supplied by the caller gets the kMdbAutoGiven flag.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 11}));
  EXPECT_EQ(mdbRecordFlags(given) & kMdbAutoGiven, kMdbAutoGiven);
  EXPECT_EQ(mdbRecordFlags(mdbGetPos(c)) & kMdbAutoGiven, 0u);
  // Identifiers count from 1 and are never reused.
  EXPECT_EQ(mdbCurrentId(c), 5);
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  ASSERT_EQ(insert(0, "LAST"), 0);
  EXPECT_EQ(mdbCurrentId(c), 6);
  // A step of -1, as templates from a dictionary have.
  make(false, true);
  // With a negative step the lowest value counts. The first insert into the empty set gives -1;
  // the 40 does not raise anything, and the next is -1 - 1 = -2, not 41.
  t->autoIncStep = -1;
  ASSERT_EQ(insert(0, "NEW1"), 0);
  EXPECT_EQ(code(), -1);
  ASSERT_EQ(insert(40, "FILE"), 0);
  ASSERT_EQ(insert(0, "NEW2"), 0);
  EXPECT_EQ(code(), -2);
}

TEST_F(Memory, NextAfterADeleteContinuesFromTheDeletedRecord) {
  for (int32_t v : {1, 2, 3, 4}) ASSERT_EQ(insert(v, "REC "), 0);
  put(2, "    ");
  ASSERT_EQ(mdbGetEQ(c), 0);
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  // The record is freed and nothing is current, yet the cursor remembers the neighbours, so next
  // finds 3 and, after the second delete, previous finds 1.
  EXPECT_EQ(mdbCurrentId(c), 0);
  ASSERT_EQ(mdbNextEx(c, false), 0);
  EXPECT_EQ(code(), 3);
  put(3, "    ");
  ASSERT_EQ(mdbGetEQ(c), 0);
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  ASSERT_EQ(mdbPrevEx(c, false), 0);
  EXPECT_EQ(code(), 1);
  put(4, "    ");
  ASSERT_EQ(mdbGetEQ(c), 0);
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  // 4 was the last record. The cursor still knows where it stood and reports the end with 9,
  // unlike the 8 for having no position at all.
  EXPECT_EQ(mdbNextEx(c, false), 9);
  // The key number is the same as before, but setting it is enough to lose the position.
  ASSERT_EQ(mdbSetKeyNum(c, 0), 0);
  EXPECT_EQ(mdbNextEx(c, false), 8) << "changing the key forgets the neighbours";
  EXPECT_EQ(mdbDeleteEx(c, nullptr), 8);
  EXPECT_EQ(mdbUpdate(c), 8);
}

TEST_F(Memory, GetsByKeyValue) {
  for (int32_t v : {10, 20, 20, 30}) ASSERT_EQ(insert(v, v == 20 ? "TWIN" : "ONE "), 0);
  // The second 20 is told apart by its tag.
  put(20, "    ");
  // With equal keys a less-or-equal get stops at the last of them, here the second 20. The update
  // then changes just its tag, so the cases below can tell which of the two was found.
  ASSERT_EQ(mdbGetLE(c), 0);
  std::memcpy(c->buffer + 4, "LAST", 4);
  ASSERT_EQ(mdbUpdate(c), 0);
  // Equal and greater-or-equal gets take the first of equal keys, less-or-equal the last. A
  // missing exact match gives 4, while running past either end gives 9: 15 is not found by
  // equality, but greater-or-equal goes on to 20.
  const struct {
    int32_t (*get)(MdbCursor*);
    int32_t probe;
    int32_t status;
    const char* record;
  } cases[] = {
      {mdbGetEQ, 20, 0, "20:TWIN"}, {mdbGetEQ, 15, 4, ""},        {mdbGetGE, 20, 0, "20:TWIN"},
      {mdbGetGE, 15, 0, "20:TWIN"}, {mdbGetGT, 20, 0, "30:ONE "}, {mdbGetGT, 30, 9, ""},
      {mdbGetLE, 20, 0, "20:LAST"}, {mdbGetLE, 25, 0, "20:LAST"}, {mdbGetLT, 20, 0, "10:ONE "},
      {mdbGetLT, 10, 9, ""},        {mdbGetGE, 31, 9, ""},        {mdbGetLE, 9, 9, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.probe);
    put(k.probe, "    ");
    EXPECT_EQ(k.get(c), k.status);
    if (k.status == 0) {
      EXPECT_EQ(std::to_string(code()) + ":" + tag(), k.record);
    }
  }
  // A cursor that sees deleted records finds them too.
  make(false);
  ASSERT_EQ(insert(5, "GONE", kMdbInFile), 0);
  // Since the record was inserted as one of a file, the delete flags it instead of freeing it, and
  // the cursor can still be made to find it.
  ASSERT_EQ(mdbDeleteEx(c, nullptr), 0);
  put(5, "    ");
  EXPECT_EQ(mdbGetEQ(c), 4);
  mdbSetIncludeDeleted(c, 1);
  EXPECT_EQ(mdbGetEQ(c), 0);
  EXPECT_EQ(mdbRecordFlags(mdbGetPos(c)) & kMdbDeleted, kMdbDeleted);
}

TEST_F(Memory, UpdateMovesARecordOutOfOrderOnly) {
  for (int32_t v : {1, 2, 3}) ASSERT_EQ(insert(v, "REC "), 0);
  put(1, "    ");
  ASSERT_EQ(mdbGetEQ(c), 0);
  put(5, "MOVE");
  // Changing 1 to 5 breaks the order, so the record is moved behind 3. The double blanks in the
  // walk come from the tag "REC " ending in one itself.
  ASSERT_EQ(mdbUpdate(c), 0);
  EXPECT_EQ(walk(), "2:REC  3:REC  5:MOVE ");
  put(5, "    ");
  ASSERT_EQ(mdbGetEQ(c), 0);
  EXPECT_EQ(mdbRecordFlags(mdbGetPos(c)) & kMdbChanged, kMdbChanged);
  // Equal to its neighbour after the change: it stays where it was.
  put(3, "STAY");
  // From 5 down to 3 the order still holds, because an equal key before it is allowed. The
  // less-or-equal get afterwards confirms that STAY is the last of the two.
  ASSERT_EQ(mdbUpdate(c), 0);
  EXPECT_EQ(walk(), "2:REC  3:REC  3:STAY ");
  put(3, "    ");
  EXPECT_EQ(mdbGetLE(c), 0);
  EXPECT_EQ(tag(), "STAY");
}

TEST_F(Memory, TheRecordManagerEmulation) {
  for (int32_t v : {1, 2, 3}) ASSERT_EQ(insert(v, "REC "), 0);
  int32_t key = 2;
  uint32_t len = 8;
  put(9, "MINE");
  // 55 is the equal get (5) plus 50 for key only. The cursor moves to record 2 while the buffer
  // keeps the 9 and MINE put there as markers.
  ASSERT_EQ(mdbBtrvCall(55, c, &key, 0, &len), 0);
  EXPECT_EQ(code(), 9) << "a key-only get leaves the record buffer";
  EXPECT_EQ(tag(), "MINE");
  EXPECT_EQ(mdbCurrentId(c), 2);
  // A full get fills three things: the key buffer, the record buffer and the length.
  ASSERT_EQ(mdbBtrvCall(6, c, &key, 0, &len), 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(code(), 3);
  EXPECT_EQ(len, 8u);
  put(9, "MINE");
  key = 42;
  EXPECT_EQ(mdbBtrvCall(22, c, &key, 0, &len), 0);
  EXPECT_EQ(key, 42) << "an operation the emulation does not know changes nothing";
  EXPECT_EQ(code(), 9);
  EXPECT_EQ(mdbCurrentId(c), 3);
  key = 77;
  EXPECT_EQ(mdbBtrvCall(5, c, &key, 0, &len), 4);
  EXPECT_EQ(code(), 9) << "a failure puts the record buffer back";
  EXPECT_EQ(tag(), "MINE");
  len = 9;
  // The length is checked against the record size of 8, so 9 is refused with 22.
  EXPECT_EQ(mdbBtrvCall(12, c, &key, 0, &len), 22);
  len = 8;
  EXPECT_EQ(mdbBtrvCall(12, c, &key, 7, &len), 0) << "a bad key number keeps the key path";
  EXPECT_EQ(key, 1);
  // The direct get (23) takes the position from the first four bytes of the record buffer, not
  // from the key. Positions are the identifiers given at insertion, so 2 is the second record.
  int32_t id = 2;
  std::memcpy(c->buffer, &id, 4);
  ASSERT_EQ(mdbBtrvCall(23, c, &key, 0, &len), 0);
  EXPECT_EQ(code(), 2);
  int32_t position = 0;
  ASSERT_EQ(mdbGetPosition(c, &position), 0);
  EXPECT_EQ(position, 2);
  put(4, "NEW ");
  ASSERT_EQ(mdbBtrvCall(2, c, &key, 0, &len), 0);
  EXPECT_EQ(key, 4);
  ASSERT_EQ(mdbBtrvCall(4, c, &key, 0, &len), 0);
  // The delete has left no current record, so there is no position to report.
  EXPECT_EQ(mdbGetPosition(c, &position), 8);
  EXPECT_EQ(walk(), "1:REC  2:REC  3:REC  ");
}

TEST_F(Memory, RefusesBadInput) {
  // The fixture defines keys 0 and 1, so 2 is the first number out of range.
  EXPECT_EQ(mdbSetKeyNum(c, 2), 6);
  EXPECT_EQ(mdbSetKeyNum(c, -1), 6);
  EXPECT_EQ(mdbSetDataLen(c, 9), 22);
  EXPECT_EQ(mdbSetDataLen(c, 8), 0);
  MdbKey* key = mdbTemplateAddKey(t, 0);
  // Repeating the same field is allowed; what is limited is the number of segments, and the one
  // after the last is refused.
  for (uint32_t i = 0; i < kMdbMaxSegments; ++i) ASSERT_EQ(mdbTemplateAddSegment(key, 0, 0), 0);
  EXPECT_EQ(mdbTemplateAddSegment(key, 0, 0), -2);
  while (t->keyCount < kMdbMaxKeys) ASSERT_NE(mdbTemplateAddKey(t, 0), nullptr);
  EXPECT_EQ(mdbTemplateAddKey(t, 0), nullptr);
  EXPECT_EQ(mdbTemplateSetAutoInc(t, 1), -5) << "a string";
  EXPECT_EQ(mdbTemplateSetAutoInc(t, 2), -5) << "out of range";
  EXPECT_EQ(mdbTemplateSetAutoInc(t, 0), 0);
  // Field 0 has just become the autoincrement field, and a template takes no second one.
  EXPECT_EQ(mdbTemplateAddField(t, "Auto", kMdbTypeAutoInc, 4, -1), -4);
  EXPECT_STREQ(mdbFieldName(t, 1), "Tag");
  ASSERT_EQ(mdbTemplateAddField(t, nullptr, kMdbTypeChar, 1, 20), 0);
  EXPECT_STREQ(mdbFieldName(t, 2), "(none)");
  // The explicit offset 20 leaves a gap after Tag, and the record ends with the one-byte field: 20
  // + 1 = 21.
  EXPECT_EQ(t->recordLen, 21u);
  EXPECT_EQ(t->maxRecordLen, 21u);
}

// Two records that differ in one field of the type, in the expected order.
struct TypeCase {
  const char* what;
  int32_t type, length;
  std::string low, high;
};

// The bytes of the value as the machine stores them, which is how the fields hold their numbers.
std::string bytesOf(auto v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

TEST(MdbCompare, FieldTypesOrderTheirValues) {
  // "char" and "date" need unsigned comparison: 0xA0 and 0x80000000 would be negative as signed
  // values and sort before the low one.
  const TypeCase cases[] = {
      {"int8", kMdbTypeInteger, 1, bytesOf(int8_t(-1)), bytesOf(int8_t(1))},
      {"int16", kMdbTypeInteger, 2, bytesOf(int16_t(-300)), bytesOf(int16_t(2))},
      {"int32", kMdbTypeInteger, 4, bytesOf(int32_t(-70000)), bytesOf(int32_t(5))},
      {"float", kMdbTypeFloat, 4, bytesOf(-1.5f), bytesOf(0.25f)},
      {"double", kMdbTypeFloat, 8, bytesOf(-1e300), bytesOf(1e-300)},
      {"money", kMdbTypeMoney, 8, bytesOf(int64_t(-5)), bytesOf(int64_t(3))},
      {"numeric", kMdbTypeNumeric, 8, bytesOf(int64_t(-1)), bytesOf(int64_t(1))},
      {"string", kMdbTypeString, 4, std::string("AB\0Z", 4), std::string("AB\0\0", 4) + "x"},
      {"char", kMdbTypeChar, 1, "A", "\xA0"},
      {"date", kMdbTypeDate, 4, bytesOf(uint32_t(5)), bytesOf(uint32_t(0x80000000))},
      {"autoinc", kMdbTypeAutoInc, 4, bytesOf(int32_t(-2)), bytesOf(int32_t(2))},
  };
  for (const TypeCase& k : cases) {
    SCOPED_TRACE(k.what);
    const MdbField f{k.type, 0, k.length};
    std::string low = k.low, high = k.high;
    // Both sides are padded to 16 bytes, so a comparison of up to 8 bytes stays inside the
    // strings. The "x" of the string case falls outside its length of 4, and the Z lies behind a
    // zero byte, hence the equal result.
    low.resize(16, '\0');
    high.resize(16, '\0');
    const auto* a = reinterpret_cast<const unsigned char*>(low.data());
    const auto* b = reinterpret_cast<const unsigned char*>(high.data());
    if (k.type == kMdbTypeString) {
      EXPECT_EQ(mdbCompareField(f, a, b), 0) << "bytes after a zero byte do not count";
      continue;
    }
    EXPECT_LT(mdbCompareField(f, a, b), 0);
    EXPECT_GT(mdbCompareField(f, b, a), 0);
    EXPECT_EQ(mdbCompareField(f, a, a), 0);
  }
  const MdbField none{kMdbTypeNone, 0, 4};
  const unsigned char x[4] = {1}, y[4] = {2};
  // A field without a type takes no part in ordering: 1 and 2 compare equal.
  EXPECT_EQ(mdbCompareField(none, x, y), 0);
}

}  // namespace

namespace {

TEST(MdbDump, FieldValuesAsTheKeyDumpShowsThem) {
  // In strings a newline, a tab and other control characters are shown as escapes, a carriage
  // return is left out, and the text ends at the first zero byte or at the field's length. Money
  // has four decimals and shows two: 0x2710 is 10000, shown as 1.00. Bytes without a type come out
  // in hex.
  const struct {
    int32_t type, length;
    std::string bytes;
    const char* text;
  } cases[] = {
      {kMdbTypeChar, 1, "A", "'A'[chr(65)]"},
      {kMdbTypeChar, 1, std::string(1, '\0'), "''[chr(0)]"},
      {kMdbTypeString, 10, std::string("a\nb\tc\rd\x01", 8) + std::string(2, '\0'),
       "'a\\nb\\tcd\\x01'"},
      {kMdbTypeString, 3, "xyz", "'xyz'"},
      {kMdbTypeInteger, 4, std::string("\xFE\xFF\xFF\xFF", 4), "-2"},
      {kMdbTypeMoney, 8, std::string("\x10\x27\0\0\0\0\0\0", 8), "1.00"},
      {kMdbTypeNone, 3, "\x01\xAB\xFF", "01ABFF"},
  };
  for (const auto& c : cases) {
    const MdbField f{c.type, 0, c.length};
    char out[64];
    mdbFieldText(f, reinterpret_cast<const unsigned char*>(c.bytes.data()), out, sizeof out);
    EXPECT_STREQ(out, c.text);
  }
}

}  // namespace

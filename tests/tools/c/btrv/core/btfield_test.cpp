// Fields of dictionary-mode tables over libktbtrv.so: conversions per field
// class, caller type and dictionary version with the stored bytes read by
// the sqlite3 shell and judged by Python's struct and decimal; texts and
// their code pages; bindings through fetch, keyed get and insert.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btapifixture.h"
#include "btrv/core/btapi.h"
#include "money/ktlmoney.h"
#include "numeric/btrdecimal.h"
#include "numeric/numericformat.h"

namespace {

// all: one field of each class; key 0 on l.
DictFile allFile(uint16_t moneySize = 8) {
  // The segment refers to field 702 by its id, not by its index. The field of variable size comes
  // last, so a moneySize of 10 moves no other field and the offsets below hold for it up to the
  // start of m14.
  return {7,
          "all",
          {{701, "i", 0, 2},
           {702, "l", 1, 4},
           {703, "f", 2, 4},
           {704, "d", 4, 8},
           {705, "e", 17, 10},
           {706, "m", 6, 8},
           {707, "s", 7, 10},
           {708, "dt", 9, 4},
           {709, "tm", 10, 4},
           {710, "n", 25, 16},
           {711, "c", 12, 1},
           {712, "n15", 25, 15, "", 2},
           {713, "x", 22, 2},
           {714, "m14", 14, moneySize}},
          {{702, 4, 0x100, 1}}};
}
// Field offsets in the record of all.
constexpr int32_t kOffsets[] = {0, 2, 6, 10, 18, 28, 36, 46, 50, 54, 70, 71, 86, 88, 96};

// Python's packing of each "format:value" item, in hex, joined by ';'.
// Format q packs a money amount: the value rounded to 2 decimals, times
// 10,000, as a 64-bit integer.
std::string pythonPack(const std::string& items) {
  // An argument of "h:-12;i:70000" gives "F4FF;70110100", low bytes first. For q, -0.005 rounds
  // half up to -0.01 and is packed as -100.
  std::string out;
  kttest::runProgram(
      {"/usr/bin/python3", "-c",
       "import struct, sys\n"
       "from decimal import Decimal, ROUND_HALF_UP\n"
       "def pack(f, v):\n"
       "    if f == 'q':\n"
       "        return struct.pack('<q', int(Decimal(v).quantize(Decimal('0.01'), ROUND_HALF_UP) "
       "* 10000))\n"
       "    return struct.pack('<' + f, float(v) if f in 'fd' else int(v))\n"
       "sys.stdout.write(';'.join(pack(*x.split(':')).hex().upper() for x in "
       "sys.argv[1].split(';')))\n",
       items},
      &out);
  return out;
}

// Tests call open themselves because the dictionary version and the money size differ between
// them. put and get pass text through the library, while field and stored look at the raw bytes
// behind it, in the record buffer and in the file.
class BtFields : public BtApi {
 protected:
  void open(int32_t version, uint16_t moneySize = 8) {
    writeBank({allFile(moneySize)}, version);
    db = BtOpenDataBaseEx3("bank", dir.path().c_str(), recordingProc, nullptr, nullptr, nullptr, 1,
                           0, nullptr, -1, nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(BtCreateTable(db, "all", nullptr), 0);
    t = BtOpenTable(db, "all", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override {
    // The database is closed before the base class takes down what it set up for the test.
    BtCloseDataBase(db);
    BtApi::TearDown();
  }
  int32_t put(int32_t index, const std::string& text) {
    // Caller type 7 is text, passed without a length, so it has to end in a zero byte. The answer
    // is the type code of the field, or a negative number on failure.
    return BtPutField(t, index, text.c_str(), 7);
  }
  std::string get(int32_t index, int32_t length = 64) {
    // The 0x7F filling makes a missing terminator or an untouched buffer visible, because c_str()
    // then runs on into it.
    std::string buf(size_t(length), '\x7F');
    BtGetField(t, index, buf.data(), 7, length);
    return buf.c_str();
  }
  // The stored bytes of field index of the record where l is v.
  std::string stored(int32_t index, int32_t l) const {
    // A field ends where the next one starts, which is why kOffsets has 15 entries for 14 fields.
    const int32_t at = kOffsets[index], n = kOffsets[index + 1] - at;
    // SQL's substr counts from 1, so l at offset 2 is read from position 3. The comparison uses
    // the little-endian bytes in hex: 70000 is 70110100. The shell's newline stays in the result.
    return shell(dir.file("all.dbt"), "select hex(substr(fixed, " + std::to_string(at + 1) + ", " +
                                          std::to_string(n) +
                                          ")) from rec where hex(substr(fixed, 3, 4)) = '" +
                                          hexOf(le32(uint32_t(l)).data(), 4) + "'");
  }
  std::string field(int32_t index) const {
    // This is the record buffer in memory, so a write can be judged without inserting the record.
    return hexOf(static_cast<char*>(t->record) + kOffsets[index],
                 size_t(kOffsets[index + 1] - kOffsets[index]));
  }

  BtDatabase* db = nullptr;
  BtTable* t = nullptr;
};

TEST_F(BtFields, TextWritesStoreWhatPythonPacks) {
  open(1);
  const struct {
    int32_t index;
    const char* text;
    const char* pack;
  } cases[] = {{0, "-12", "h:-12"},     {1, "70000", "i:70000"},       {2, "1.5", "f:1.5"},
               {3, "-2.25", "d:-2.25"}, {5, "1234.567", "q:1234.567"}, {13, "-0.005", "q:-0.005"}};
  std::string items;
  for (const auto& c : cases) {
    // The expected answer is the dictionary's type code of the field, such as 14 for index 13, and
    // not the caller's code 7.
    EXPECT_EQ(put(c.index, c.text), allFile().fields[size_t(c.index)].type) << c.text;
    items += std::string(items.empty() ? "" : ";") + c.pack;
  }
  ASSERT_EQ(put(6, "abc"), 7);
  ASSERT_EQ(put(7, "05.03.2010"), 9);
  ASSERT_EQ(put(8, "13:45:30"), 10);
  ASSERT_EQ(put(10, "Z"), 12);
  ASSERT_EQ(BtInsert(t), 0);
  // The added semicolon ends the last item as well, so the loop can cut each one off in the same
  // way.
  std::string expected = pythonPack(items) + ";";
  for (const auto& c : cases) {
    const size_t semi = expected.find(';');
    // The record is found by the l of 70000 that the second case wrote.
    EXPECT_EQ(stored(c.index, 70000), expected.substr(0, semi) + "\n") << c.text;
    expected.erase(0, semi + 1);
  }
  EXPECT_EQ(stored(6, 70000), "61626300000000000000\n");
  // Day 05, month 03, then the year 2010, which is 0x07DA, with its low byte first.
  EXPECT_EQ(stored(7, 70000), "0503DA07\n");
  // The parts run from the smallest to the largest: hundredths 00, seconds 1E (30), minutes 2D
  // (45) and hours 0D (13).
  EXPECT_EQ(stored(8, 70000), "001E2D0D\n");
  EXPECT_EQ(stored(10, 70000), "5A\n");
}

// Caller values of one type written into fields of another class, per
// dictionary version.
struct NumberWrite {
  int32_t index, callerType;
  std::string value;  // the caller's bytes
  const char* pack;
};

TEST_F(BtFields, NumberWritesOfEachClassStoreWhatPythonPacks) {
  open(1);
  const double d127 = 12.7, d25 = 2.5;
  const int32_t l = 70000;
  const int16_t i = -3;
  // Copying the raw bytes lets values of three C types share one string member. No length goes to
  // BtPutField, so callerType must match the value the bytes came from.
  const auto bytes = [](const auto& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
  };
  // Two cases lose their upper bytes. 70000 in the 2-byte field leaves 70000 - 65536 = 4464, and
  // -3 in the 1-byte field leaves 256 - 3 = 253.
  const std::vector<NumberWrite> cases = {
      {0, 1, bytes(l), "h:4464"},    {1, 1, bytes(l), "i:70000"},   {2, 4, bytes(d25), "f:2.5"},
      {3, 4, bytes(d127), "d:12.7"}, {5, 4, bytes(d127), "q:12.7"}, {13, 4, bytes(d25), "q:2.5"},
      {10, 0, bytes(i), "B:253"},
  };
  std::string items;
  for (const auto& c : cases) {
    ASSERT_GE(BtPutField(t, c.index, c.value.data(), c.callerType), 0) << c.pack;
    items += std::string(items.empty() ? "" : ";") + c.pack;
  }
  std::string expected = pythonPack(items) + ";";
  for (const auto& c : cases) {
    const size_t semi = expected.find(';');
    EXPECT_EQ(field(c.index), expected.substr(0, semi)) << c.pack;
    expected.erase(0, semi + 1);
  }
}

TEST_F(BtFields, ReadsAsTextByTheConversionTable) {
  open(1);
  const int16_t i = -12;
  const int32_t l = 70000;
  const float f = 1.5f;
  const double d = -2.25;
  const unsigned char date[4] = {5, 3, 0xDA, 0x07};
  const unsigned char time[4] = {0, 30, 45, 13};
  // The amount counts ten-thousandths: 12345678 is 1234.5678, which reads back below as "1234.57".
  const FDecimal_t money{12345678};
  ASSERT_EQ(BtPutField(t, 0, &i, 0), 0);
  ASSERT_EQ(BtPutField(t, 1, &l, 1), 1);
  ASSERT_EQ(BtPutField(t, 2, &f, 2), 2);
  ASSERT_EQ(BtPutField(t, 3, &d, 4), 4);
  // The caller's code 4 and the field's code 17 differ here; the answer names the field's.
  ASSERT_EQ(BtPutField(t, 4, &d, 4), 17);
  ASSERT_EQ(BtPutField(t, 5, &money, 15), 6);
  ASSERT_EQ(BtPutField(t, 7, date, 9), 9);
  ASSERT_EQ(BtPutField(t, 8, time, 10), 10);
  ASSERT_EQ(put(9, "12.5"), 25);
  // The field has 2 decimals, so 3.14159 is stored as 3.14. Reading it as text still gives 4
  // decimals, "3.1400".
  ASSERT_EQ(put(11, "3.14159"), 25);
  const struct {
    int32_t index;
    const char* text;
  } cases[] = {{0, "-12"},       {1, "70000"},   {2, "1.500000"},   {3, "-2.250000"},
               {4, "-2.250000"}, {5, "1234.57"}, {7, "05.03.2010"}, {8, "13:45:30"},
               {9, "12.5000"},   {11, "3.1400"}};
  for (const auto& c : cases) EXPECT_EQ(get(c.index), c.text) << c.index;
  // The 15-byte NUMERIC holds a BtrDecimal with the field's 2 decimals.
  BtrDecimal packed;
  // The field starts at the odd offset 71, so it is copied out instead of being read through a
  // cast pointer.
  std::memcpy(&packed, static_cast<char*>(t->record) + kOffsets[11], sizeof packed);
  // Twelve zero bytes are followed by the packed digits 314 and the sign nibble F, which makes the
  // 15 bytes of the field.
  EXPECT_EQ(hexOf(&packed, sizeof packed), std::string(24, '0') + "00314F");
  Numeric96_t n{};
  ASSERT_EQ(BtGetField(t, 11, &n, 25, sizeof n), 25);
  char text[32];
  numericFormat(&n, text, sizeof text, 0, 2, false);
  EXPECT_STREQ(text, "3.14");
  EXPECT_EQ(n.exponent, 2);
}

TEST_F(BtFields, MoneyOfAVersion0DictionaryIsADoubleRoundedDownFromNumbers) {
  open(0, 10);
  const double amount = 1234.5;
  // The double is put into the record directly, so the read below is judged without relying on a
  // write through the library.
  std::memcpy(static_cast<char*>(t->record) + kOffsets[5], &amount, sizeof amount);
  EXPECT_EQ(get(5), "1234.50");
  const double written = 12.7;
  ASSERT_EQ(BtPutField(t, 5, &written, 6), 6);
  // Written as a number, 12.7 loses its fraction and becomes 12.0, while the text "12.756" below
  // is rounded to two decimals and keeps 12.76.
  EXPECT_EQ(field(5), pythonPack("d:12.0"));
  ASSERT_EQ(put(5, "12.756"), 6);
  EXPECT_EQ(field(5), pythonPack("d:12.76"));
  // Type 14 is a 10-byte extended value there; 8-byte money codes fail.
  ASSERT_EQ(BtPutField(t, 13, &written, 6), 14);
  double back = 0;
  ASSERT_EQ(BtGetField(t, 13, &back, 6, 8), 14);
  // The fraction was already lost when the value was written, so 12.0 is all that can come back.
  EXPECT_EQ(back, 12.0);
  const FDecimal_t m{1};
  EXPECT_EQ(BtPutField(t, 13, &m, 15), -1);
  EXPECT_EQ(BtPutField(t, 5, &m, 15), -1);
}

TEST_F(BtFields, TextsAreCutToTheCallerAndTheFieldAndConvertedByMode) {
  open(1);
  ASSERT_EQ(put(6, "abcdefghijklmnopqrst"), 7);
  // Of the 20 letters 9 fit, because the last of the 10 bytes is kept for the terminator. The read
  // into 4 bytes below gives 3 letters for the same reason.
  EXPECT_EQ(field(6), hexOf("abcdefghi", 9) + "00");
  EXPECT_EQ(get(6, 4), "abc");
  const std::string oem = kttest::iconvFromUtf8("CP866", "Иван");
  // In mode 0 the bytes go in unchanged. The setter in the next line answers the old mode, and
  // from then on texts are converted between the caller's code page 1251 and the field's 866.
  ASSERT_EQ(put(6, oem), 7);
  EXPECT_EQ(BtSetCnvMode(db, 1), 0);
  EXPECT_EQ(get(6), kttest::iconvFromUtf8("CP1251", "Иван"));
  ASSERT_EQ(put(6, kttest::iconvFromUtf8("CP1251", "Пётр")), 7);
  EXPECT_EQ(field(6), hexOf(kttest::iconvFromUtf8("CP866", "Пётр").data(), 4) + "000000000000");
  EXPECT_EQ(BtSetCnvMode(db, 0), 1);
}

TEST_F(BtFields, ALongWrittenIntoAByteFieldStoresItsLowByteOnly) {
  open(1);
  // Field 11 starts at offset 71, right behind the one byte of field 10. A write of all four bytes
  // of the long would spoil it, so its contents are compared before and after.
  ASSERT_EQ(put(11, "1"), 25);
  const std::string after = field(11);
  const int32_t v = 0x12345678;
  ASSERT_EQ(BtPutField(t, 10, &v, 1), 12);
  EXPECT_EQ(field(10), "78");
  EXPECT_EQ(field(11), after);
  // Starting from -1 sets every bit, so 0x78 can come back only if the upper three bytes were
  // written too.
  int32_t back = -1;
  ASSERT_EQ(BtGetField(t, 10, &back, 1, 4), 12);
  EXPECT_EQ(back, 0x78);
}

TEST_F(BtFields, WrongTypesIndexesAndNamesFailWithTheirEvents) {
  open(1);
  int32_t v = 0;
  seenEvents.clear();
  // Caller type 9 has no conversion from a long field. The event is 6, and the text names the
  // field by its index 1, not by its dictionary id 702.
  EXPECT_EQ(BtGetField(t, 1, &v, 9, 4), -1);
  ASSERT_EQ(seenEvents.size(), 1u);
  EXPECT_EQ(seenEvents[0].event, 6);
  EXPECT_STREQ(db->errorInfo.text, "Field ID: 1");
  EXPECT_EQ(BtGetField(t, 12, &v, 13, 4), -1);  // type 22 has no class
  EXPECT_STREQ(db->errorInfo.text, "Field ID: 12");
  // The fields are 0 to 13, so 14 is the first index past the end. A bad index answers -1, a null
  // table -2.
  EXPECT_EQ(BtGetField(t, 14, &v, 1, 4), -1);
  EXPECT_EQ(BtGetField(t, -1, &v, 1, 4), -1);
  EXPECT_EQ(BtGetField(nullptr, 1, &v, 1, 4), -2);
  EXPECT_EQ(BtPutField(nullptr, 1, &v, 1), -2);
  // Names are matched without regard to case: "DT" finds dt.
  EXPECT_EQ(BtGetFieldID(t, "DT"), 7);
  seenEvents.clear();
  EXPECT_EQ(BtGetFieldID(t, "nosuch"), -1);
  ASSERT_EQ(seenEvents.size(), 1u);
  EXPECT_EQ(seenEvents[0].event, 7);
  EXPECT_STREQ(db->errorInfo.text, "nosuch");
  EXPECT_EQ(BtGetFieldID(nullptr, "l"), -2);
  int32_t size = 0;
  ASSERT_EQ(put(6, "abc"), 7);
  // With true, the size of a text is what it holds, here "abc" and its terminator, 4 of the 10
  // bytes. With false, the size is the declared one.
  EXPECT_EQ(fldInfo(reinterpret_cast<BtStrucTable*>(t), 6, &size, true), 7);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(fldInfo(reinterpret_cast<BtStrucTable*>(t), 1, &size, true), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fldInfo(reinterpret_cast<BtStrucTable*>(t), 1, &size, false), 1);
  EXPECT_EQ(size, 4);
}

TEST_F(BtFields, BoundVariablesAreTakenByInsertAndKeyedGetsAndFilledByReads) {
  open(1);
  int32_t l = 0;
  char name[11] = {};
  double amount = 0;
  ASSERT_NE(BtBindField(t, "L", &l, 1, 4), nullptr);
  ASSERT_NE(BtBindField(t, "s", name, 7, sizeof name), nullptr);
  // This binding is kept because BtUnbindField below takes it to drop m alone.
  BtBinding* money = BtBindField(t, "m", &amount, 4, 8);
  ASSERT_NE(money, nullptr);
  // The records go in as 3, 1, 2, so reading 1 first shows that the order is that of the key on l
  // and not that of insertion.
  for (int32_t v : {3, 1, 2}) {
    l = v;
    std::snprintf(name, sizeof name, "name%d", v);
    amount = v * 1.25;
    ASSERT_EQ(BtInsert(t), 0);
  }
  EXPECT_EQ(stored(6, 2), hexOf("name2", 5) + "0000000000\n");
  // The variables are cleared, so the values checked next must have come from the fetch.
  l = 0;
  std::memset(name, 0, sizeof name);
  BtReset(t);
  ASSERT_EQ(BtFetchNext(t), 0);
  EXPECT_EQ(l, 1);
  EXPECT_STREQ(name, "name1");
  EXPECT_EQ(amount, 1.25);
  // The bound l supplies the key: setting it to 3 is enough for BtGetEQ. BtGetLT then starts from
  // the 3 still in l and finds 2.
  l = 3;
  ASSERT_EQ(BtGetEQ(t), 0);
  EXPECT_STREQ(name, "name3");
  EXPECT_EQ(amount, 3.75);
  ASSERT_EQ(BtGetLT(t), 0);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(BtUnbindField(t, money), 0);
  // The marker shows that m is no longer filled: the move to record 1 sets l but leaves amount at
  // -1.
  amount = -1;
  ASSERT_EQ(BtFetchPrev(t), 0);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(amount, -1);
  seenEvents.clear();
  EXPECT_EQ(BtBindField(t, "nosuch", &l, 1, 4), nullptr);
  EXPECT_EQ(BtBindField(t, "dt", &l, 1, 4), nullptr);
  // The two failures differ. An unknown name gives event 7; a date field bound to a long gives
  // event 6.
  ASSERT_EQ(seenEvents.size(), 2u);
  EXPECT_EQ(seenEvents[0].event, 7);
  EXPECT_EQ(seenEvents[1].event, 6);
  EXPECT_STREQ(db->errorInfo.text, "dt");
  EXPECT_EQ(BtUnbindAll(t), 0);
  // No binding is left, so the fetch succeeds without touching l.
  l = 99;
  ASSERT_EQ(BtFetchNext(t), 0);
  EXPECT_EQ(l, 99);
}

}  // namespace

// Value buffers: conversions of the typed getters and setters, text
// capacities, indicators, clearing and trace texts.  Buffers are command
// parameters of a command without a connection, which never opens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ktdclient.h"
#include "ktderrorexpect.h"

namespace {

class ValueTest : public ::testing::Test {
 protected:
  // The length is a capacity in bytes and matters for text and binary types; fixed-size types can
  // leave it at 0. Each call adds another parameter to cmd_, and tests go on using references to
  // earlier ones.
  CKtdParameter& param(KTDValType_t type, int32_t length = 0) {
    return *cmd_.addParam(nullptr, type, nullptr, nullptr, length);
  }
  // Copies the raw bytes into the buffer and so bypasses the conversions and type checks of
  // setVal. T must therefore be the exact storage type of the given value type, such as FDecimal_t
  // for KTDDECIMAL.
  template <class T>
  CKtdParameter& holding(KTDValType_t type, T value) {
    CKtdParameter& p = param(type, sizeof(T));
    std::memcpy(p.getDataPtr(), &value, sizeof value);
    return p;
  }
  CKtdParameter& text(const char* value) {
    CKtdParameter& p = param(KTDLPSTR, 32);
    p.setVal(value);
    return p;
  }
  Numeric96_t numeric(const char* text) {
    Numeric96_t n;
    numericParse(&n, text);
    return n;
  }
  CKtdCommand cmd_;
};

TEST_F(ValueTest, IntegerGettersConvertEachStoredType) {
  // Text is not parsed as a number: the getter yields the code of its first character, 53 for '5',
  // and for an empty text the terminator's 0.
  EXPECT_EQ(text("5").AsKTDLONG(), 53);
  EXPECT_EQ(text("").AsKTDLONG(), 0);
  EXPECT_EQ(holding(KTDCHAR, char(-1)).AsKTDBYTE(), 255);
  // Narrowing keeps the low bits: 65541 minus 65536 leaves 5.
  EXPECT_EQ(holding(KTDLONG, int32_t(65536 + 5)).AsKTDSHORT(), 5);
  EXPECT_EQ(holding(KTDLONG, int32_t(-1)).AsKTDULONG(), 4294967295u);
  EXPECT_EQ(holding(KTDULONG, uint32_t(4294967295u)).AsKTDBIGINT(), 4294967295);
  // Doubles are cut toward zero. 3e9 lies beyond the 32-bit range and yields INT32_MIN, while the
  // 64-bit getter returns it whole.
  EXPECT_EQ(holding(KTDDOUBLE, 2.9).AsKTDLONG(), 2);
  EXPECT_EQ(holding(KTDDOUBLE, -2.9).AsKTDLONG(), -2);
  EXPECT_EQ(holding(KTDDOUBLE, 3e9).AsKTDLONG(), INT32_MIN);
  EXPECT_EQ(holding(KTDDOUBLE, 3e9).AsKTDBIGINT(), 3000000000);
  // The two exact types differ at the half: the numeric -2.5 rounds away from zero to -3, the
  // decimal -25000, also -2.5 with its four implied places, is cut to -2.
  EXPECT_EQ(holding(KTDNUMERIC, numeric("-2.5")).AsKTDLONG(), -3);
  EXPECT_EQ(holding(KTDDECIMAL, FDecimal_t{-25000}).AsKTDLONG(), -2);
  EXPECT_EQ(holding(KTDUBIGINT, UINT64_MAX).AsKTDDOUBLE(), 18446744073709551615.0);
  EXPECT_EQ(text("A").AsKTDDOUBLE(), 65.0);
}

TEST_F(ValueTest, WideAndExactGetters) {
  // A decimal counts ten-thousandths, so 125 units become exponent 4 with the count itself in
  // words[2], the lowest word.
  Numeric96_t n = holding(KTDDECIMAL, FDecimal_t{125}).AsKTDNUMERIC();
  EXPECT_EQ(n.exponent, 4);
  EXPECT_EQ(n.words[2], 125u);
  // numericToString takes a pointer and the getter returns a temporary, so the value is first
  // assigned to n to have an address.
  EXPECT_EQ(numericToString(&(n = holding(KTDUBIGINT, UINT64_MAX).AsKTDNUMERIC())),
            "18446744073709551615");
  EXPECT_EQ(numericToString(&(n = holding(KTDULONG, uint32_t(4294967295u)).AsKTDNUMERIC())),
            "4294967295");
  EXPECT_EQ(holding(KTDLONG, int32_t(-7)).AsKTDDECIMAL().value, -70000);
  // Any nonzero value counts as true; cutting 0.5 to an integer first would give false.
  EXPECT_TRUE(holding(KTDNUMERIC, numeric("0.5")).AsKTDBIT());
  EXPECT_FALSE(holding(KTDDOUBLE, 0.0).AsKTDBIT());

  btimestamp ts = holding(KTDDATE, bdate{31, 12, 2025}).AsKTDTIMESTAMP();
  EXPECT_EQ(ts.date.day, 31);
  EXPECT_EQ(ts.date.year, 2025);
  EXPECT_EQ(ts.time.hour + ts.time.minute + ts.time.second + ts.time.hundredths, 0);
}

TEST_F(ValueTest, GettersRefuseTypesTheyDoNotTake) {
  EXPECT_KTD_ERROR(text("1").AsKTDDECIMAL(), "Illegal value type", srcRecordset);
  EXPECT_KTD_ERROR(holding(KTDNUMERIC, numeric("1")).AsKTDDECIMAL(), "Illegal value type",
                   srcRecordset);
  EXPECT_KTD_ERROR(holding(KTDBIT, true).AsKTDDECIMAL(), "Illegal value type", srcRecordset);
  EXPECT_KTD_ERROR(text("1").AsKTDBIT(), "Illegal value type", srcRecordset);
  EXPECT_KTD_ERROR(holding(KTDBIT, true).AsKTDLONG(), "Illegal value type", srcRecordset);
  // 3 is not a known type and is refused. For text the size is the length passed in, while a
  // numeric takes 16 bytes even with length 0.
  EXPECT_KTD_ERROR(CKtdParameter::getKtdTypeSize(static_cast<KTDValType_t>(3), 0), "Illegal type",
                   srcRecordset);
  EXPECT_EQ(CKtdParameter::getKtdTypeSize(KTDLPSTR, 81), 81);
  EXPECT_EQ(CKtdParameter::getKtdTypeSize(KTDNUMERIC, 0), 16);
}

TEST_F(ValueTest, TextSettersCountTheTerminatorAndCutToCapacity) {
  CKtdParameter& narrow = param(KTDLPSTR, 4);
  // Four bytes hold three characters and the terminator, and the value length counts both. An
  // empty text thus has length 1, which keeps it apart from a length of 0.
  narrow.setVal("abcdef");
  EXPECT_STREQ(narrow.AsKTDLPSTR(), "abc");
  EXPECT_EQ(narrow.getValueLen(), 4);
  narrow.setVal("");
  EXPECT_EQ(narrow.getValueLen(), 1);

  CKtdParameter& wide = param(KTDLPWSTR, 8);
  // Wide capacities are in bytes as well: 8 bytes are four units, three characters plus the
  // terminator.
  wide.setVal(u"0123456789");
  EXPECT_EQ(std::u16string(wide.AsKTDLPWSTR()), u"012");
  EXPECT_EQ(wide.getValueLen(), 8);
  // Narrow text into a wide buffer goes through the OEM code page.
  CKtdParameter& cyrillic = param(KTDLPWSTR, 8);
  cyrillic.setVal("\x80\xA0");  // CP866 capital and small A
  EXPECT_EQ(std::u16string(cyrillic.AsKTDLPWSTR()), u"\u0410\u0430");
  // Two characters and the terminator, at two bytes each.
  EXPECT_EQ(cyrillic.getValueLen(), 6);

  CKtdParameter& bytes = param(KTDBINARY, 4);
  // Binary data has no terminator, so all four bytes carry data.
  bytes.setVal("\1\2\3\4\5\6", 6);
  EXPECT_EQ(bytes.getValueLen(), 4);
}

TEST_F(ValueTest, NumericSettersConvertIntoTheStoredType) {
  CKtdParameter& byte = param(KTDBYTE);
  // The fraction is dropped first, then the low byte is kept: 300.7 becomes 300, and 300 - 256 =
  // 44.
  byte.setVal(300.7);
  EXPECT_EQ(byte.AsKTDBYTE(), 44);
  CKtdParameter& ch = param(KTDCHAR);
  ch.setVal(300.7);
  EXPECT_EQ(ch.AsKTDLONG(), 44);
  EXPECT_EQ(ch.getValueLen(), 1);
  CKtdParameter& real = param(KTDDOUBLE);
  real.setVal(UINT64_MAX);
  EXPECT_EQ(real.AsKTDDOUBLE(), 18446744073709551615.0);

  CKtdParameter& decimal = param(KTDDECIMAL);
  decimal.setStatus(KTD_IND_NULL);
  // A decimal takes no plain integer. The refused call still marks the parameter modified and
  // resets the null indicator, so its state differs from before the error.
  EXPECT_KTD_ERROR(decimal.setVal(int32_t(5)), "Illegal value type", srcRecordset);
  EXPECT_TRUE(decimal.getModified());
  EXPECT_EQ(decimal.getStatus(), 0);
  decimal.setVal(FDecimal_t{123456});
  EXPECT_EQ(decimal.AsKTDDECIMAL().value, 123456);
}

TEST_F(ValueTest, IndicatorsAndClear) {
  CKtdParameter& p = param(KTDLONG);
  // -1 is an ordinary status here; null is recognised by KTD_IND_NULL alone.
  p.setStatus(-1);
  EXPECT_FALSE(p.isNull());
  EXPECT_EQ(p.getStatus(), -1);
  p.setNull();
  EXPECT_TRUE(p.isNull());
  p.setStatus(KTD_IND_TRUNCATED);
  EXPECT_TRUE(p.isTrunc());
  // Setting a length leaves the truncation mark in place.
  p.setValueLen(5);
  EXPECT_TRUE(p.isTrunc());

  CKtdParameter& n = holding(KTDNUMERIC, numeric("12.5"));
  n.setModified(true);
  n.setNull();
  // Clearing a null value leaves it at a normal zero, not at null: the status returns to 0 along
  // with the modified flag.
  n.clear();
  EXPECT_FALSE(n.getModified());
  EXPECT_EQ(n.getStatus(), 0);
  Numeric96_t value = n.AsKTDNUMERIC();
  EXPECT_EQ(value.state, kNumericNormal);
  EXPECT_EQ(value.exponent, 0);
  EXPECT_EQ(value.words[0] | value.words[1] | value.words[2], 0u);

  // This overload takes a type name instead of a value type; clear() has to drop the modified flag
  // here too.
  CKtdParameter& unbuffered = *cmd_.addParam("t", "SOME_TYPE", 1);
  unbuffered.setModified(true);
  unbuffered.clear();
  EXPECT_FALSE(unbuffered.getModified());
}

TEST_F(ValueTest, TraceTexts) {
  CKtdParameter& longText = param(KTDLPSTR, 301);
  longText.setVal(std::string(300, 'x').c_str());
  // Of 300 characters the first 235 are shown, followed by dots and the full length. A text of 253
  // still appears whole, so the cut is shorter than the longest text shown uncut.
  EXPECT_EQ(std::string(longText.toTraceString()), "'" + std::string(235, 'x') + "...', 300");
  longText.setVal(std::string(253, 'y').c_str());
  EXPECT_EQ(std::string(longText.toTraceString()), "'" + std::string(253, 'y') + "'");

  CKtdParameter& bytes = param(KTDBINARY, 3);
  // The length is explicit because the data starts with a zero byte. Each byte is traced as a
  // blank and unpadded hex digits.
  bytes.setVal("\x00\x0F\xFF", 3);
  EXPECT_STREQ(bytes.toTraceString(), " 0 F FF");
  // The time is initialised from the smallest part up: 0 hundredths, 6 seconds, 5 minutes, 4
  // hours.
  EXPECT_STREQ(holding(KTDTIMESTAMP, btimestamp{{2, 3, 2024}, {0, 6, 5, 4}}).toTraceString(),
               "2.3.2024 4:5:6");
  EXPECT_STREQ(holding(KTDUSHORT, uint16_t(65535)).toTraceString(), "65535");

  // A wide text that fills its buffer has no terminator: the trace stops at
  // the buffer's end.
  CKtdParameter& wide = param(KTDLPWSTR, 8);
  const char16_t full[4] = {u'w', u'i', u'd', u'e'};
  // setVal would cut the text to three characters to fit a terminator, so the four units are
  // copied in directly.
  std::memcpy(wide.getDataPtr(), full, sizeof full);
  EXPECT_STREQ(wide.toTraceString(), "'wide'");
}

TEST_F(ValueTest, CopiesOwnTheirMemory) {
  CKtdParameter& original = param(KTDLPSTR, 8);
  original.setVal("abc");
  CKtdParameter copy(original);
  original.setVal("xyz");
  EXPECT_STREQ(copy.AsKTDLPSTR(), "abc");
  EXPECT_NE(copy.getValPtr(), original.getValPtr());
  EXPECT_EQ(copy.getValueLen(), 4);

  // A large-object parameter's copy sends the file named in its own slot.
  auto lob = std::make_unique<CKtdParameter>(*cmd_.addParam("lob", KTDBLOB, nullptr, nullptr, 0));
  lob->setBlobFilename("/data/statement.pdf");
  CKtdParameter lobCopy(*lob);
  // The original goes first, so a slot still pointing at its file name would dangle. The pointer
  // comparison below proves that the copy's slot names the copy's own string.
  lob.reset();
  const auto* slot = static_cast<const tagKTDLOBSLOT*>(lobCopy.getDataPtr());
  EXPECT_EQ(slot->fileName, lobCopy.getBlobFilename());
  EXPECT_STREQ(slot->fileName, "/data/statement.pdf");
}

// A NUMBER(10) field over one decimal row: reads as a 32-bit integer,
// refuses values outside that range, and writes go to the decimal column.
class Number10Test : public ::testing::Test {
 protected:
  // field_ is constructed before value_ and indicator_, which are declared below it. It receives
  // only their addresses, and their initialisers run afterwards.
  CKtdFieldNumber10 field_{nullptr, "n", KTDDECIMAL, &value_, 8, &indicator_};
  FDecimal_t value_{0};
  int32_t indicator_ = 8;
  // raw counts ten-thousandths and needs the sign of units: -12 and -7500 give -127500, that is
  // -12.75.
  void set(int64_t units, int64_t raw = 0) { value_.value = units * 10000 + raw; }
};

TEST_F(Number10Test, ReadsTheIntegerPartWithinRange) {
  const struct {
    // Both 32-bit limits are still accepted, and fractions are cut toward zero, so -12.75 reads as
    // -12.
    int64_t units, raw, expected;
  } cases[] = {{2147483647, 0, 2147483647},
               {-2147483648LL, 0, INT32_MIN},
               {12, 7500, 12},
               {-12, -7500, -12}};
  for (const auto& c : cases) {
    set(c.units, c.raw);
    EXPECT_EQ(field_.AsKTDLONG(), c.expected) << c.units;
  }
  // The field is bound to an 8-byte decimal but presents itself as a 4-byte integer.
  EXPECT_EQ(field_.getType(), KTDLONG);
  EXPECT_EQ(field_.getBufferLen(), 4);
  indicator_ = KTD_IND_NULL;
  EXPECT_TRUE(field_.isNull());
}

// Tries the first value beyond each limit. The refusal does not stick: once the row holds 5, the
// same field reads normally.
TEST_F(Number10Test, OverflowIsCheckedOnEveryAccess) {
  set(2147483648LL);
  EXPECT_KTD_ERROR(field_.AsKTDLONG(), "NUMBER(10) type overflow", srcRecordset);
  set(-2147483649LL);
  EXPECT_KTD_ERROR(field_.AsKTDLONG(), "NUMBER(10) type overflow", srcRecordset);
  set(5);
  EXPECT_EQ(field_.AsKTDLONG(), 5);
}

TEST_F(Number10Test, WritesReachTheDecimalColumn) {
  set(1);
  field_.setVal(int32_t(42));
  EXPECT_EQ(value_.value, 420000);
  EXPECT_EQ(field_.AsKTDLONG(), 42);
  // The double passes through the integer view, so -7.9 is stored as -7, or -70000 units, and not
  // as -79000.
  field_.setVal(-7.9);
  EXPECT_EQ(value_.value, -70000);
  set(3, 2500);
  indicator_ = 8;
  EXPECT_STREQ(field_.toTraceString(), "3");  // the decimal column, length 8
  // The value is the same 32500 units; with 0 in the indicator the trace shows the four decimal
  // places that it left out with 8.
  indicator_ = 0;
  EXPECT_STREQ(field_.toTraceString(), "3.2500");
}

// Every access rebuilds the integer view, so reading and clearing must not
// keep a pointer into the view across another access.
TEST_F(Number10Test, CopiesAndClearsThroughTheIntegerView) {
  set(-9);
  int64_t out = 0;
  // Only the integer's 4 bytes are written into the 8-byte target. The cast below reads the low
  // half, where they land on a little-endian machine.
  EXPECT_EQ(field_.getVal(&out, sizeof out), 4);
  EXPECT_EQ(static_cast<int32_t>(out), -9);
  field_.setModified(true);
  field_.clear();
  EXPECT_FALSE(field_.getModified());
  // Clearing must reach the bound column and its indicator, not just the view.
  EXPECT_EQ(value_.value, 0);
  EXPECT_EQ(indicator_, 0);
}

// The trace shows the decimal column as it is: a value the integer view
// refuses is traced, not reported as an overflow.
TEST_F(Number10Test, TraceOfAValueOutsideTheRange) {
  set(2147483648LL);
  indicator_ = 8;
  EXPECT_STREQ(field_.toTraceString(), "2147483648");
  EXPECT_KTD_ERROR(field_.AsKTDLONG(), "NUMBER(10) type overflow", srcRecordset);
}

}  // namespace

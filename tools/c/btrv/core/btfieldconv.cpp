// The conversions between field classes and caller types.
#include "btrv/core/btfieldconv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/codepage.h"
#include "dates/dates.h"
#include "money/ktlmoney.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"
#include "numeric/numericformat.h"

namespace {

// Converts between the raw bytes of a record field and the types a caller may ask for. Every
// conversion is a read and write pair in a Row, and the rows are grouped into one table per field
// class. findClass picks the table from the field type and the dictionary version, then btFindConv
// checks the field's size and looks for the caller type. The chosen functions run later through
// BtConv pointers. The fixed-width ones ignore the length argument, so they depend on that size
// check having been made.
constexpr int32_t kMoneyDecimals = 2;
constexpr int32_t kMoneyTextIn = 80;
constexpr int32_t kNumericStored = 16;
constexpr int32_t kNumericTextDecimals = 4;
constexpr int32_t kDefaultScale = 4;

// Fields can start at any byte offset, so values are copied out and in rather than read through a
// cast pointer, which could be misaligned.
template <typename T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A caller text of at most length - 1 characters.
void putText(void* caller, int32_t length, const char* text) {
  // A negative length would turn into a huge size_t in the call below; with 0 there is no room
  // even for a terminator.
  if (length <= 0) return;
  std::snprintf(static_cast<char*>(caller), size_t(length), "%s", text);
}
// A null caller pointer reads as empty text, which the number parsers below turn into 0.
const char* textOf(const void* caller) { return caller ? static_cast<const char*>(caller) : ""; }

// strtod and strtol take the leading number and ignore the rest: "12abc" gives 12, and text
// without digits gives 0.
double parseDouble(const void* caller) { return std::strtod(textOf(caller), nullptr); }
long parseLong(const void* caller) { return std::strtol(textOf(caller), nullptr, 10); }

void putDouble(void* caller, int32_t length, double v) {
  // The largest double prints 309 digits before the point and six after it, so 400 bytes hold any
  // value.
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  putText(caller, length, text);
}

double extToDouble(const void* p) { return ext80ToDouble(static_cast<const Ext80*>(p)); }
void doubleToExt(double v, void* p) {
  Ext80 e;
  ext80FromDouble(v, &e);
  // Copies only the bytes member, so padding in Ext80, if there is any, cannot spill past the
  // field or the caller's value.
  std::memcpy(p, e.bytes, sizeof e.bytes);
}

void putMoney(void* caller, int32_t length, const FDecimal_t& m) {
  char text[kKtlMoneyTextMax + 1];
  // A value the money formatter refuses is shown as "0.00".
  putText(caller, length, ktlMoneyToStr(&m, text, 0, kMoneyDecimals, 0) ? text : "0.00");
}
FDecimal_t parseMoney(const void* caller) {
  FDecimal_t m;
  ktlMoneyFromStr(textOf(caller), kMoneyDecimals, kMoneyTextIn, &m);
  return m;
}
// Goes through the money type so that amounts held as doubles print in the same format as stored
// money.
void putMoneyOfDouble(void* caller, int32_t length, double v) {
  FDecimal_t m;
  ktlMoneyFromDouble(v, &m);
  putMoney(caller, length, m);
}

// The decimals come from the field's view; a structure without views uses 4. numericOf and
// setNumeric must use the same scale, or a stored value would read back changed.
int32_t scaleOf(const BtConvDesc& d) {
  const BtStruct* s = d.table->strucP;
  return s && s->views ? s->views[d.index].scale : kDefaultScale;
}

// byte
void byteGetBytes(const BtConvDesc& d, void* c, int32_t n) {
  // For a field of 10 bytes a length of 4 copies 4 and a length of 20 copies 10. At least one byte
  // is copied even for length 0, so the caller's buffer needs room for it.
  std::memcpy(c, d.field, size_t(std::max(1, std::min<int32_t>(n, d.size))));
}
void bytePutBytes(const BtConvDesc& d, void* c, int32_t n) {
  // The length is the field's size, so the caller must supply that many bytes.
  std::memcpy(d.field, c, size_t(std::max(1, n)));
}
// The byte is unsigned, so 200 reads as 200 and not as -56.
void byteGetInt(const BtConvDesc& d, void* c, int32_t) { store<int16_t>(c, d.field[0]); }
// Only the low byte is kept: 300 is stored as 44.
void bytePutInt(const BtConvDesc& d, void* c, int32_t) { d.field[0] = uint8_t(load<int16_t>(c)); }
void byteGetLong(const BtConvDesc& d, void* c, int32_t) { store<int32_t>(c, d.field[0]); }
void bytePutLong(const BtConvDesc& d, void* c, int32_t) { d.field[0] = uint8_t(load<int32_t>(c)); }
// The byte becomes a one-character text; a zero byte gives an empty one.
void byteGetText(const BtConvDesc& d, void* c, int32_t n) {
  const char text[2] = {char(d.field[0]), '\0'};
  putText(c, n, text);
}
// Only the first character counts, and an empty text stores 0.
void bytePutText(const BtConvDesc& d, void* c, int32_t) { d.field[0] = uint8_t(textOf(c)[0]); }

// short
void shortGet(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 2); }
void shortPut(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 2); }
void shortGetLong(const BtConvDesc& d, void* c, int32_t) {
  store<int32_t>(c, load<int16_t>(d.field));
}
// Only the low 16 bits are kept: 70000 is stored as 4464.
void shortPutLong(const BtConvDesc& d, void* c, int32_t) {
  store<int16_t>(d.field, int16_t(load<int32_t>(c)));
}
void shortGetText(const BtConvDesc& d, void* c, int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%hd", load<int16_t>(d.field));
  putText(c, n, text);
}
void shortPutText(const BtConvDesc& d, void* c, int32_t) {
  store<int16_t>(d.field, int16_t(parseLong(c)));
}

// long
void longGet(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 4); }
void longPut(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 4); }
void longGetText(const BtConvDesc& d, void* c, int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", load<int32_t>(d.field));
  putText(c, n, text);
}
// The parsed long is narrowed to 32 bits before it is stored.
void longPutText(const BtConvDesc& d, void* c, int32_t) {
  store<int32_t>(d.field, int32_t(parseLong(c)));
}

// float
void floatGet(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 4); }
void floatPut(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 4); }
void floatGetDouble(const BtConvDesc& d, void* c, int32_t) {
  store<double>(c, load<float>(d.field));
}
// The value is rounded to float precision, so 0.1 reads back as a double of about 0.1000000015.
void floatPutDouble(const BtConvDesc& d, void* c, int32_t) {
  store<float>(d.field, float(load<double>(c)));
}
// The text has six decimals: 0.5 gives "0.500000", cut if the caller's length is shorter.
void floatGetText(const BtConvDesc& d, void* c, int32_t n) {
  putDouble(c, n, load<float>(d.field));
}
void floatPutText(const BtConvDesc& d, void* c, int32_t) {
  store<float>(d.field, float(parseDouble(c)));
}

// double
void doubleGet(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 8); }
void doublePut(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 8); }
void doubleGetText(const BtConvDesc& d, void* c, int32_t n) {
  putDouble(c, n, load<double>(d.field));
}
void doublePutText(const BtConvDesc& d, void* c, int32_t) {
  store<double>(d.field, parseDouble(c));
}

// extended
void extGet(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 10); }
void extPut(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 10); }
void extGetDouble(const BtConvDesc& d, void* c, int32_t) { store<double>(c, extToDouble(d.field)); }
void extPutDouble(const BtConvDesc& d, void* c, int32_t) { doubleToExt(load<double>(c), d.field); }
void extGetText(const BtConvDesc& d, void* c, int32_t n) { putDouble(c, n, extToDouble(d.field)); }
void extPutText(const BtConvDesc& d, void* c, int32_t) { doubleToExt(parseDouble(c), d.field); }

// money
void moneyGet(const BtConvDesc& d, void* c, int32_t) {
  FDecimal_t m;
  ktlMoneyLoad(d.field, &m);
  ktlMoneyStore(&m, c);
}
void moneyPut(const BtConvDesc& d, void* c, int32_t) {
  FDecimal_t m;
  ktlMoneyLoad(c, &m);
  ktlMoneyStore(&m, d.field);
}
void moneyGetDouble(const BtConvDesc& d, void* c, int32_t) {
  FDecimal_t m;
  ktlMoneyLoad(d.field, &m);
  store<double>(c, ktlMoneyToDouble(&m));
}
// There is no rounding down here, unlike mdPutDouble and mePutDouble, which store into the other
// money formats.
void moneyPutDouble(const BtConvDesc& d, void* c, int32_t) {
  FDecimal_t m;
  ktlMoneyFromDouble(load<double>(c), &m);
  ktlMoneyStore(&m, d.field);
}
void moneyGetText(const BtConvDesc& d, void* c, int32_t n) {
  FDecimal_t m;
  ktlMoneyLoad(d.field, &m);
  putMoney(c, n, m);
}
void moneyPutText(const BtConvDesc& d, void* c, int32_t) {
  const FDecimal_t m = parseMoney(c);
  ktlMoneyStore(&m, d.field);
}

// money as double
void mdGetExt(const BtConvDesc& d, void* c, int32_t) { doubleToExt(load<double>(d.field), c); }
// floor goes toward minus infinity, not toward zero: 12.75 is stored as 12 and -12.25 as -13.
void mdPutExt(const BtConvDesc& d, void* c, int32_t) {
  store<double>(d.field, std::floor(extToDouble(c)));
}
void mdPutDouble(const BtConvDesc& d, void* c, int32_t) {
  store<double>(d.field, std::floor(load<double>(c)));
}
void mdGetText(const BtConvDesc& d, void* c, int32_t n) {
  putMoneyOfDouble(c, n, load<double>(d.field));
}
// Text goes through the money parser and is stored without the floor that numeric caller values
// get.
void mdPutText(const BtConvDesc& d, void* c, int32_t) {
  const FDecimal_t m = parseMoney(c);
  store<double>(d.field, ktlMoneyToDouble(&m));
}

// money as extended
void mePutDouble(const BtConvDesc& d, void* c, int32_t) {
  doubleToExt(std::floor(load<double>(c)), d.field);
}
void meGetText(const BtConvDesc& d, void* c, int32_t n) {
  putMoneyOfDouble(c, n, extToDouble(d.field));
}
void mePutText(const BtConvDesc& d, void* c, int32_t) {
  const FDecimal_t m = parseMoney(c);
  doubleToExt(ktlMoneyToDouble(&m), d.field);
}

// text
void textGet(const BtConvDesc& d, void* c, int32_t n) {
  if (n <= 0) return;
  auto* out = static_cast<char*>(c);
  // The shorter of the field and the caller's room wins: a 10-byte field read with length 6 gives
  // at most 5 characters. A field filled without a terminator is still bounded by its size.
  const size_t len =
      strnlen(reinterpret_cast<const char*>(d.field), std::min<size_t>(d.size, size_t(n - 1)));
  std::memcpy(out, d.field, len);
  out[len] = '\0';
  // Converted in the caller's copy, so the record keeps its own encoding.
  const uint8_t mode = d.table->table.db->convMode;
  if (mode == 1) cpOemToAnsiBuf(out, out, len);
  if (mode == 2) cpAnsiToOemBuf(out, out, len);
}
void textPut(const BtConvDesc& d, void* c, int32_t n) {
  if (n <= 0) return;
  auto* field = reinterpret_cast<char*>(d.field);
  const size_t len = strnlen(textOf(c), size_t(n - 1));
  // The whole field is cleared first, so a shorter text leaves nothing of the old one behind. The
  // last byte stays zero: a 10-byte field takes nine characters at most.
  std::memset(field, 0, size_t(n));
  std::memcpy(field, textOf(c), len);
  const uint8_t mode = d.table->table.db->convMode;
  // The directions are the reverse of those in textGet, so a text written and read back in the
  // same mode returns to the caller's encoding.
  if (mode == 1) cpAnsiToOemBuf(field, field, len);
  if (mode == 2) cpOemToAnsiBuf(field, field, len);
}

// date and time
void date4Get(const BtConvDesc& d, void* c, int32_t) { std::memcpy(c, d.field, 4); }
void date4Put(const BtConvDesc& d, void* c, int32_t) { std::memcpy(d.field, c, 4); }
void dateGetText(const BtConvDesc& d, void* c, int32_t n) {
  // Day 5, month 3 and year 1998 give "05.03.1998"; a field of zeros gives "00.00.0000", not an
  // empty text.
  const auto date = load<DateRec>(d.field);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
  putText(c, n, text);
}
void datePutText(const BtConvDesc& d, void* c, int32_t) {
  // The record starts as zeros and is stored whatever the parser answers, so the old date is
  // replaced in any case.
  DateRec date{};
  dateParseEx(textOf(c), &date, '.', false);
  store(d.field, date);
}
void timeGetText(const BtConvDesc& d, void* c, int32_t n) {
  const auto time = load<TimeRec>(d.field);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.min, time.sec);
  putText(c, n, text);
}
void timePutText(const BtConvDesc& d, void* c, int32_t) {
  TimeRec time{};
  timeParse(textOf(c), &time);
  store(d.field, time);
}

// numeric
Numeric96_t numericOf(const BtConvDesc& d) {
  Numeric96_t v{};
  // The size decides the layout: 16 bytes hold a Numeric96_t as it is, and any other size is taken
  // as a BtrDecimal with the field's scale. A field too small for a BtrDecimal reads as a zeroed
  // value.
  if (d.size == kNumericStored) {
    std::memcpy(&v, d.field, sizeof v);
    return v;
  }
  if (d.size < int32_t(sizeof(BtrDecimal))) return v;
  try {
    btrDecimalToNumeric(reinterpret_cast<const BtrDecimal*>(d.field), &v, scaleOf(d));
  } catch (const std::exception&) {
    // A failed conversion may have left a partial result, so the value is cleared again. Catching
    // here keeps the exception from passing through the BtConv pointer into the caller.
    std::memset(&v, 0, sizeof v);
  }
  return v;
}
void setNumeric(const BtConvDesc& d, const Numeric96_t& v) {
  if (d.size == kNumericStored) {
    std::memcpy(d.field, &v, sizeof v);
    return;
  }
  // A field too small for a BtrDecimal is left untouched, while a failed conversion zeroes the
  // whole field.
  if (d.size < int32_t(sizeof(BtrDecimal))) return;
  try {
    numericToBtrDecimal(reinterpret_cast<BtrDecimal*>(d.field), &v, scaleOf(d));
  } catch (const std::exception&) {
    std::memset(d.field, 0, d.size);
  }
}
void numGet(const BtConvDesc& d, void* c, int32_t) { store(c, numericOf(d)); }
void numPut(const BtConvDesc& d, void* c, int32_t) { setNumeric(d, load<Numeric96_t>(c)); }
void numGetText(const BtConvDesc& d, void* c, int32_t n) {
  const Numeric96_t v = numericOf(d);
  char text[64];
  bool ok = false;
  try {
    // Both a negative answer and an exception leave ok false, and the text becomes "0.0".
    ok = numericFormat(&v, text, sizeof text, 0, kNumericTextDecimals, false) >= 0;
  } catch (const std::exception&) {
  }
  putText(c, n, ok ? text : "0.0");
}
void numPutText(const BtConvDesc& d, void* c, int32_t) {
  Numeric96_t v{};
  try {
    numericParse(&v, textOf(c));
  } catch (const std::exception&) {
    return;
  }
  // A parse that ends in another state, like one that throws, leaves the old field value in place.
  if (v.state == kNumericNormal) setNumeric(d, v);
}

// Read and write stay paired, so a binding always gets both directions for the same caller type.
struct Row {
  int32_t callerType;
  BtConv read, write;
};

// Each table lists a caller type once, so the order of its rows does not affect the search.
constexpr Row kByte[] = {{13, byteGetBytes, bytePutBytes},
                         {0, byteGetInt, bytePutInt},
                         {1, byteGetLong, bytePutLong},
                         {7, byteGetText, bytePutText}};
constexpr Row kShort[] = {
    {0, shortGet, shortPut}, {1, shortGetLong, shortPutLong}, {7, shortGetText, shortPutText}};
constexpr Row kLong[] = {{1, longGet, longPut}, {7, longGetText, longPutText}};
constexpr Row kFloat[] = {
    {2, floatGet, floatPut}, {4, floatGetDouble, floatPutDouble}, {7, floatGetText, floatPutText}};
constexpr Row kDouble[] = {{4, doubleGet, doublePut}, {7, doubleGetText, doublePutText}};
constexpr Row kExtended[] = {
    {17, extGet, extPut}, {4, extGetDouble, extPutDouble}, {7, extGetText, extPutText}};
constexpr Row kMoney[] = {
    {15, moneyGet, moneyPut}, {4, moneyGetDouble, moneyPutDouble}, {7, moneyGetText, moneyPutText}};
// A double is asked for as caller type 6 here and in kMoneyExtended but as 4 in kMoney, so the
// type a caller must pass for the same field depends on the dictionary version. Reads copy the
// stored double as it is; only writes round down.
constexpr Row kMoneyDouble[] = {
    {14, mdGetExt, mdPutExt}, {6, doubleGet, mdPutDouble}, {7, mdGetText, mdPutText}};
constexpr Row kMoneyExtended[] = {
    {14, extGet, extPut}, {6, extGetDouble, mePutDouble}, {7, meGetText, mePutText}};
constexpr Row kText[] = {{7, textGet, textPut}};
constexpr Row kDate[] = {{9, date4Get, date4Put}, {7, dateGetText, datePutText}};
constexpr Row kTime[] = {{10, date4Get, date4Put}, {7, timeGetText, timePutText}};
constexpr Row kNumeric[] = {{25, numGet, numPut}, {7, numGetText, numPutText}};

// rows points at one of the constant tables above, so a Class can be copied freely and owns
// nothing.
struct Class {
  const Row* rows;
  size_t count;
  int32_t minSize;  // the field bytes the class reads and writes
};

// The row count is deduced from the array, so adding a row to a table needs no change elsewhere.
template <size_t N>
constexpr Class classOf(const Row (&rows)[N], int32_t minSize) {
  return {rows, N, minSize};
}

bool findClass(int32_t fieldType, uint16_t dictVersion, Class* out) {
  const bool moneyValues = dictVersion > 0;
  switch (fieldType) {
    case 12:
    case 13:
      // The comma operator stores the class and then returns true; in the default case *out is
      // left as it was.
      return *out = classOf(kByte, 1), true;
    case 0:
      return *out = classOf(kShort, 2), true;
    case 1:
      return *out = classOf(kLong, 4), true;
    case 2:
    case 3:
      return *out = classOf(kFloat, 4), true;
    case 4:
    case 5:
      return *out = classOf(kDouble, 8), true;
    case 17:
      return *out = classOf(kExtended, 10), true;
    case 6:
    case 16:
      return *out = moneyValues ? classOf(kMoney, 8) : classOf(kMoneyDouble, 8), true;
    case 14:
    case 15:
      // The minimum size changes with the version too: an 8-byte field of type 14 converts with
      // version 1 but is refused with version 0, where 10 bytes are needed.
      return *out = moneyValues ? classOf(kMoney, 8) : classOf(kMoneyExtended, 10), true;
    case 7:
    case 8:
    case 18:
      return *out = classOf(kText, 1), true;
    case 9:
      return *out = classOf(kDate, 4), true;
    case 10:
    case 11:
      return *out = classOf(kTime, 4), true;
    case 25:
      // The minimum is 0 because numericOf and setNumeric check the size themselves.
      return *out = classOf(kNumeric, 0), true;
    default:
      return false;
  }
}

}  // namespace

bool btFindConv(int32_t fieldType, int32_t fieldSize, uint16_t dictVersion, int32_t callerType,
                BtConv* read, BtConv* write) {
  Class c{};
  // Keeps the fixed-width copies inside the field: a type 1 field of 2 bytes is refused, since its
  // class reads and writes 4. A larger field is accepted.
  if (!findClass(fieldType, dictVersion, &c) || fieldSize < c.minSize) return false;
  for (size_t i = 0; i < c.count; ++i)
    if (c.rows[i].callerType == callerType) {
      *read = c.rows[i].read;
      *write = c.rows[i].write;
      return true;
    }
  // read and write are set only on success, so a caller must test the answer before using them.
  return false;
}

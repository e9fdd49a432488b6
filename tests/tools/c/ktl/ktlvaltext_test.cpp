// Text forms: the edge cases of each type, the grid of alignment, overflow
// and padding flags, separators and blank-when-zero, the host's hooks into
// the text, the words of the long forms (CP866, judged by iconv), DOUBLE
// texts against Python's '%.*f', and the work buffer's growth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "dates/dates.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

using ktltest::bigCell;
using ktltest::doubleCell;
using ktltest::intCell;
using ktltest::moneyCell;
using ktltest::numericCell;
using ktltest::stringCell;

// A cell, its format words and the text expected.
struct TextCase {
  // Printed with a failed expectation, so it has to tell one row from its neighbours.
  const char* what;
  ScriptValue cell;
  // A width of 0 asks for no field, so nothing is padded or cut. A precision of -1 leaves the
  // number of decimals to the type and the thread's settings.
  int32_t width, precision, flags;
  const char* expect;
};

class Texts : public ktltest::StateTest {
 protected:
  template <size_t N>
  void check(TextCase (&rows)[N]) {
    // A row serves once. The cell goes to of() by value, and clearing that copy gives up the
    // reference to the string or NUMERIC block that the row's cell still points to.
    for (TextCase& r : rows)
      EXPECT_EQ(of(r.cell, r.width, r.precision, r.flags), r.expect) << r.what;
  }

  // The text of a cell made by make, which is cleared afterwards.
  std::string of(ScriptValue c, int32_t width = 0, int32_t precision = -1, int32_t flags = 0) {
    // The text has to be taken before the clear, since a STRING cell's characters live in the
    // block that the clear may free.
    const std::string t = text(&c, width, precision, flags);
    ktlValClear(&c);
    return t;
  }
};

using ktltest::dateCell;
using ktltest::timeCell;

// The parts of TimeRec run from the smallest to the largest: {4, 3, 2, 1} is hundredths, seconds,
// minutes, hours and prints as 1:02:03.04. DateRec starts with the day. timeCell takes its
// arguments the other way round, hours first.
ScriptValue dateTimeCell(DateRec d, TimeRec t) {
  const DateTimeRec dt{d, t};
  return ktltest::cellOf(kValDateTime, &dt);
}

ScriptValue boolCell(uint8_t v) { return ktltest::cellOf(kValBool, &v); }

ScriptValue undefinedCell() {
  ScriptValue c;
  ktlValInitAs(&c, kValUndefined);
  return c;
}

// Blank-when-zero works by type. The INTEGER 0 and the empty date become spaces, while False and
// midnight are real values and are printed in spite of the flag. An empty DATETIME gives no text
// at all. With only a time it prints the time alone, and with a date the time moves into
// parentheses and its hour gets a leading zero.
TEST_F(Texts, EdgeCasesOfTheTypes) {
  // Amounts are held in ten-thousandths, so 123456 is 12.3456. MONEY knows 0, 2 and 4 decimals and
  // takes 1 or 3 as 2, giving 12.35. DECIMAL defaults to 4 and takes 7 as 4. NUMERIC follows the
  // precision asked and rounds halves away from zero: 12.345 gives 12.35, -12.345 gives -12.35 and
  // 12.5 without decimals gives 13.
  TextCase rows[] = {
      {"0 blank when zero", intCell(0), 5, -1, kTxtBlankZero, "     "},
      {"7 blank when zero", intCell(7), 5, -1, kTxtBlankZero, "    7"},
      {"255 in hex", intCell(255), 0, -1, kTxtHex, "FF"},
      {"-1 in hex", intCell(-1), 0, -1, kTxtHex, "FFFFFFFF"},
      {"too wide for 4", intCell(123456), 4, -1, 0, "****"},
      {"string cut", stringCell("abcdef"), 4, -1, 0, "abcd"},
      {"double default precision", doubleCell(1.5), 0, -1, 0, "1.5000"},
      {"money dash", moneyCell(kValMoney, 123400), 0, -1, kTxtMoneyDash, "12-34"},
      {"undefined empty", undefinedCell(), 3, -1, kTxtEmptyUndefined, "   "},
      {"undefined", undefinedCell(), 0, -1, 0, "Undefined"},
      {"!!!!", ScriptValue{kValBang, {}, {}}, 0, -1, 0, "Undefined"},
      {"bigint in hex", bigCell(-1), 0, -1, kTxtHex, "FFFFFFFFFFFFFFFF"},
      {"bigint", bigCell(-9000000000LL), 0, -1, 0, "-9000000000"},
      {"money precision 0", moneyCell(kValMoney, 123456), 0, 0, 0, "12"},
      {"money precision 4", moneyCell(kValMoney, 123456), 0, 4, 0, "12.3456"},
      {"money precision 3 is 2", moneyCell(kValMoney, 123456), 0, 3, 0, "12.35"},
      {"money precision 1 is 2", moneyCell(kValMoney, 123456), 0, 1, 0, "12.35"},
      {"decimal default 4", moneyCell(kValDecimal, 123456), 0, -1, 0, "12.3456"},
      {"decimal precision 2", moneyCell(kValDecimal, 123456), 0, 2, 0, "12.35"},
      {"decimal precision 7 is 4", moneyCell(kValDecimal, 123456), 0, 7, 0, "12.3456"},
      {"numeric money precision", numericCell("12.345"), 0, -1, 0, "12.35"},
      {"numeric negative rounds away", numericCell("-12.345"), 0, -1, 0, "-12.35"},
      {"numeric precision 3", numericCell("12.345"), 0, 3, 0, "12.345"},
      {"numeric precision 0", numericCell("12.5"), 0, 0, 0, "13"},
      {"true", boolCell(1), 0, -1, 0, "True"},
      {"false ignores blank", boolCell(0), 5, -1, kTxtBlankZero, "False"},
      {"date", dateCell(1, 2, 2024), 0, -1, 0, " 1.02.2024"},
      {"empty date", dateCell(0, 0, 0), 4, -1, kTxtBlankZero, "    "},
      {"time", timeCell(1, 2, 3, 4), 0, -1, 0, " 1:02:03"},
      {"time hundredths", timeCell(13, 2, 3, 4), 0, -1, kTxtLongForm, "13:02:03.04"},
      {"midnight ignores blank", timeCell(0, 0, 0, 0), 9, -1, kTxtBlankZero, "  0:00:00"},
      {"empty datetime", dateTimeCell({}, {}), 0, -1, 0, ""},
      {"datetime time only", dateTimeCell({}, {4, 3, 2, 1}), 0, -1, 0, " 1:02:03.04"},
      {"datetime", dateTimeCell({1, 2, 2024}, {4, 3, 2, 1}), 0, -1, 0, " 1.02.2024 (01:02:03.04)"},
  };
  check(rows);
}

// A precision of -1 is looked up in the thread state at each conversion: moneyPrecision for MONEY
// and NUMERIC, defaultPrecision for DOUBLE. With the latter at 1, 2.75 prints as 2.8.
TEST_F(Texts, MoneyPrecisionOfTheThreadAppliesToMinusOne) {
  st->moneyPrecision = 4;
  EXPECT_EQ(of(moneyCell(kValMoney, 123400)), "12.3400");
  EXPECT_EQ(of(numericCell("1.5")), "1.5000");
  st->defaultPrecision = 1;
  EXPECT_EQ(of(doubleCell(2.75)), "2.8");
  ScriptValue moneyL;
  // The cell is built by hand because setting a MONEYL amount the usual way stores it as MONEY in
  // this money mode, and the dash rule for MONEYL would then go untested.
  ktlValInitAs(&moneyL, kValMoneyL);
  moneyL.i64 = 123400;
  EXPECT_EQ(of(moneyL, 0, -1, kTxtMoneyDash), "12.3400") << "only MONEY takes the dash";
}

// Centring gives the odd space to the right: 42 in 7 leaves five spaces, two before and three
// after. Zero padding replaces the spaces before the number only, so centred in 6 it gives 0042
// and two spaces, and on the left it changes nothing.
TEST_F(Texts, AlignmentOverflowAndPaddingGrid) {
  const int32_t L = kTxtAlignLeft, R = kTxtAlignRight, C = kTxtAlignCentre, Z = kTxtZeroPad;
  // The two overflow bits form one choice. Neither takes the type's default (stars for numbers and
  // dates, a cut for strings and UNDEFINED, the full text for BOOL), and both together let the
  // text run past the field. UNDEFINED adds the cut bit itself, so asking it for stars also ends
  // in the full text.
  const int32_t cut = kTxtOverflowCut, stars = kTxtOverflowStars,
                asIs = kTxtOverflowCut | kTxtOverflowStars;
  TextCase rows[] = {
      {"number default right", intCell(42), 6, -1, 0, "    42"},
      {"number left", intCell(42), 6, -1, L, "42    "},
      {"number right", intCell(42), 6, -1, R, "    42"},
      {"number centre", intCell(42), 7, -1, C, "  42   "},
      {"number zero right", intCell(42), 6, -1, R | Z, "000042"},
      {"number zero centre", intCell(42), 6, -1, C | Z, "0042  "},
      {"number zero left", intCell(42), 6, -1, L | Z, "42    "},
      {"number overflow default", intCell(1234567), 4, -1, 0, "****"},
      {"number overflow cut", intCell(1234567), 4, -1, cut, "1234"},
      {"number overflow stars", intCell(1234567), 4, -1, stars, "****"},
      {"number overflow as is", intCell(1234567), 4, -1, asIs, "1234567"},
      {"string default left", stringCell("ab"), 4, -1, 0, "ab  "},
      {"string right", stringCell("ab"), 4, -1, R, "  ab"},
      {"string centre", stringCell("ab"), 5, -1, C, " ab  "},
      {"string overflow default", stringCell("abcdef"), 4, -1, 0, "abcd"},
      {"string overflow stars", stringCell("abcdef"), 4, -1, stars, "****"},
      {"string overflow as is", stringCell("abcdef"), 4, -1, asIs, "abcdef"},
      {"bool leaves overflow", boolCell(0), 3, -1, 0, "False"},
      {"bool cut", boolCell(0), 3, -1, cut, "Fal"},
      {"bool stars", boolCell(0), 3, -1, stars, "***"},
      {"bool default left", boolCell(1), 6, -1, 0, "True  "},
      {"undefined default cut", undefinedCell(), 4, -1, 0, "Unde"},
      {"undefined stars become as is", undefinedCell(), 4, -1, stars, "Undefined"},
      {"date default left", dateCell(1, 2, 2024), 12, -1, 0, " 1.02.2024  "},
      {"date overflow stars", dateCell(1, 2, 2024), 8, -1, 0, "********"},
      {"date right", dateCell(11, 2, 2024), 12, -1, R, "  11.02.2024"},
      {"money default right", moneyCell(kValMoney, 15000), 7, -1, 0, "   1.50"},
  };
  check(rows);
}

// Separators go in before the field is filled: 1234 becomes 1'234, five characters, and a width of
// 6 adds one space. A negative INTEGER gets none, though a negative MONEY does. Blanking judges
// the value and not its printed digits: 0.001 with two decimals stays 0.00, while 1e-9 counts as
// zero. Without a width there is no field to blank, so 0 is printed.
TEST_F(Texts, SeparatorsAndBlankWhenZeroByType) {
  const int32_t T = kTxtThousands, B = kTxtBlankZero;
  TextCase rows[] = {
      {"integer", intCell(1234567), 0, -1, T, "1'234'567"},
      {"negative integer keeps none", intCell(-1234), 0, -1, T, "-1234"},
      {"short integer", intCell(123), 0, -1, T, "123"},
      {"double", doubleCell(1234567.891), 0, 2, T, "1'234'567.89"},
      {"negative money", moneyCell(kValMoney, -12345678900LL), 0, -1, T, "-1'234'567.89"},
      {"string ignores", stringCell("1234"), 0, -1, T, "1234"},
      {"separator before the width", intCell(1234), 6, -1, T, " 1'234"},
      {"double near zero blank", doubleCell(1e-9), 5, -1, B, "     "},
      {"double not zero", doubleCell(0.001), 5, 2, B, " 0.00"},
      {"money zero blank", moneyCell(kValMoney, 0), 6, -1, B, "      "},
      {"numeric zero blank", numericCell("0.00"), 4, -1, B, "    "},
      {"string ignores blank", stringCell("0"), 3, -1, B, "0  "},
      {"blank without width", intCell(0), 0, -1, B, "0"},
  };
  check(rows);
}

// lastTextFlags tells what was really applied. The type's default alignment and overflow are
// filled in, and a request that had no effect is dropped: blank-when-zero stays for 0 but goes for
// 1, and a STRING loses both it and the separators.
TEST_F(Texts, TheFlagsUsedAreKept) {
  struct Row {
    ScriptValue cell;
    int32_t flags;
    uint16_t used;
  };
  Row rows[] = {
      {intCell(1), 0, kTxtAlignRight | kTxtOverflowStars},
      {intCell(1), kTxtBlankZero, kTxtAlignRight | kTxtOverflowStars},
      {intCell(0), kTxtBlankZero, kTxtAlignRight | kTxtOverflowStars | kTxtBlankZero},
      {stringCell("s"), kTxtThousands | kTxtBlankZero, kTxtAlignLeft | kTxtOverflowCut},
      {dateCell(1, 1, 2000), 0, kTxtAlignLeft | kTxtOverflowStars},
      {boolCell(1), kTxtBlankZero | kTxtAlignRight, kTxtAlignRight},
      {undefinedCell(), kTxtOverflowStars, kTxtOverflowStars | kTxtOverflowCut},
  };
  for (Row& r : rows) {
    of(r.cell, 0, -1, r.flags);
    // The type can still be read here, since of() cleared its own copy and left the row's cell as
    // it was.
    EXPECT_EQ(st->lastTextFlags, r.used) << "type " << int(r.cell.type);
  }
}

// The conversion rewrites the cell itself: the extended value is narrowed to a DOUBLE and the type
// changes with it. The test therefore passes the cell's address to text() and not a copy to of().
// A caller that needs the extended form must keep it elsewhere before asking for a text.
TEST_F(Texts, DoubleLIsPrintedAsDoubleAndStaysOne) {
  Ext80 e;
  ext80FromDouble(-2.5, &e);
  ScriptValue c;
  ktlValInit(&c);
  ktlValSet(&c, kValDoubleL, &e);
  EXPECT_EQ(text(&c, 0, 2), "-2.50");
  EXPECT_EQ(c.type, kValDouble);
  EXPECT_EQ(c.d, -2.5);
}

// Symbols and objects of the reference texts.
struct Symbol {
  // The cells carry a symbol as an untyped pointer, and the printed name is read through it, so
  // the name has to come first.
  const char* name;
};
const char* className(void*) { return "TArray"; }
// Starting from zeros leaves the reference counting slots null, and the full size declares all
// slots present. Only the class name can be asked of such an object.
ExtObjTable arrayTable() {
  ExtObjTable t{};
  t.size = kExtObjTableSize;
  t.className = className;
  return t;
}
const ExtObjTable objTable = arrayTable();
// The share and release operations stay null, as these cells are only printed. The third one
// supplies the text in parentheses.
const KtlBindingOps fileTarget{nullptr, nullptr, [](const ScriptValue*) { return "acct.dbt"; }};

TEST_F(Texts, ReferencesProceduresObjectsAndSpecialValues) {
  Symbol var{"acct"}, proc{"Main"};
  // An object is known by its first word, the pointer to its table, so this one member is enough
  // for the class name to be found.
  struct {
    const ExtObjTable* table;
  } object{&objTable};
  using ktltest::cellOf;
  const KtlRefPair ref{&var, nullptr};
  const KtlMethodRef method{&object, 3}, nullMethod{nullptr, 3};
  const int32_t special = 7;
  // Registered for BTFILEREF alone: that row shows acct.dbt, while the record, text file and DBF
  // rows print empty parentheses. It is taken out after the loop so that the type is left without
  // operations again.
  ktlSetBindingOps(kValBtFileRef, &fileTarget);
  struct Row {
    ScriptValue cell;
    const char* expect;
  };
  Row rows[] = {
      {cellOf(kValBtFileRef, &ref), "File acct (acct.dbt)"},
      {cellOf(kValStrucRef, &ref), "Record acct ()"},
      {cellOf(kValArrayRef, &ref), "Array acct"},
      {cellOf(kValTxtFileRef, &ref), "TxtFile acct ()"},
      {cellOf(kValDbfFileRef, &ref), "DbfFile acct ()"},
      {cellOf(kValProcRef, &proc), "Reference to Main"},
      {cellOf(kValSpecVal, &special), "Special value 7"},
      {cellOf(kValMethodRef, &method), "Ref to Object TArray"},
      {cellOf(kValMethodRef, &nullMethod), "Ref to NULL object"},
      {cellOf(kValObject, nullptr), "NULL object"},
      {cellOf(kValMemAddr, reinterpret_cast<void*>(0x1234)), "0x1234"},
  };
  for (Row& r : rows) EXPECT_EQ(of(r.cell), r.expect);
  ktlSetBindingOps(kValBtFileRef, nullptr);

  ScriptValue obj = cellOf(kValObject, &object);
  EXPECT_EQ(text(&obj), "Object TArray");
  // The object lies on the stack and its table has no release routine, so the clear may only mark
  // the cell. The switch goes back on at once, since later clears rely on it to give references
  // back.
  ktlSetObjRelease(false);
  ktlValClear(&obj);
  ktlSetObjRelease(true);

  ScriptValue sv = cellOf(kValSpecVal, &special);
  // ktlValToText writes the flags it settled on into the caller's record. SPECVAL treats stars as
  // UNDEFINED does, so the cut bit joins them. A record used for a second value would start from
  // these changed flags.
  ScriptTextFormat format{0, 0, 0, -1, kTxtOverflowStars, 0};
  ktlValToText(&sv, &format);
  EXPECT_EQ(format.flags, kTxtOverflowStars | kTxtOverflowCut) << "the caller's format too";
}

// The host gets the text before the dash and the padding, together with flags that already hold
// the type's defaults. A nonzero answer means its text stands: the dash step is skipped, but the
// seven characters are still set right in the field of 9. The cell is passed by address so that
// the pointer in the message can be compared.
TEST_F(Texts, TheHostMayRewriteATextBeforeItIsFinished) {
  KtlTextMsg seen{};
  host.onMessage = [&](int code, void* data) {
    if (code != kMsgTextFinish) return 0;
    // The copy of the message outlives the call. Its buffer pointer leads to the text being built,
    // so writing through it changes the result.
    seen = *static_cast<KtlTextMsg*>(data);
    std::strcpy(seen.buffer, "12.34.5");
    return 1;
  };
  ScriptValue c = moneyCell(kValMoney, 500);
  EXPECT_EQ(text(&c, 9, -1, kTxtMoneyDash), "  12.34.5") << "no dash once the host handled it";
  EXPECT_EQ(seen.type, kValMoney);
  EXPECT_EQ(seen.width, 9);
  EXPECT_EQ(seen.flags, kTxtMoneyDash | kTxtAlignRight | kTxtOverflowStars);
  EXPECT_EQ(seen.cell, &c);
  EXPECT_EQ(host.sent({kMsgTextFinish}).size(), 1u);
}

TEST_F(Texts, AmountsInWordsComeFromTheHostOrTheSpeller) {
  // The sum is spelled out and the hundredths stay digits, with the noun's ending chosen by the
  // number. The separator flag has no effect on words.
  EXPECT_EQ(of(moneyCell(kValMoney, 123400), 0, -1, kTxtLongForm | kTxtThousands),
            kttest::iconvFromUtf8("CP866", "Двенадцать рублей 34 копейки"));
  EXPECT_EQ(of(numericCell("1001.5"), 0, -1, kTxtLongForm),
            kttest::iconvFromUtf8("CP866", "Одна тысяча один рубль 50 копеек"));
  host.onMessage = [](int code, void* data) {
    if (code != kMsgMoneyWords) return 0;
    // The message is read by position: two pointers come first and the third is the address of the
    // text buffer. A change in the order of its members would send this write elsewhere.
    char* buffer = *reinterpret_cast<char**>(static_cast<char*>(data) + 2 * sizeof(void*));
    std::strcpy(buffer, "host words");
    return 1;
  };
  EXPECT_EQ(of(moneyCell(kValMoney, 1), 0, -1, kTxtLongForm), "host words");
  EXPECT_EQ(of(numericCell("2"), 0, -1, kTxtLongForm), "host words");
}

TEST_F(Texts, LongDatesTakeTheHostsWordsOrTheDescriptions) {
  const std::string month = kttest::iconvFromUtf8("CP866", "февраля");
  const std::string year = kttest::iconvFromUtf8("CP866", "г.");
  EXPECT_EQ(of(dateCell(1, 2, 2024), 0, -1, kTxtLongForm), " 1 " + month + " 2024 " + year);
  // A month outside the calendar is not refused; three stars stand in for its name and the rest of
  // the date is printed.
  EXPECT_EQ(of(dateCell(1, 13, 2024), 0, -1, kTxtLongForm), " 1 *** 2024 " + year);

  // This mirrors the message's layout, so the order and the sizes of the members must match it.
  // Each word has 39 characters and the terminator at most.
  struct Words {
    ScriptValue* cell;
    char month[40];
    char year[40];
    ScriptTextFormat* format;
  };
  // The handler holds this by reference, so assigning it below changes which message gets
  // answered. In the second round the first message is answered with 0 and the alternative one
  // follows. That answer fills in the month only, and the year's word comes out as "?.".
  int answering = kMsgDateWords;
  host.onMessage = [&](int code, void* data) {
    if (code != answering) return 0;
    auto* w = static_cast<Words*>(data);
    std::strcpy(w->month, "Feb");
    if (code == kMsgDateWords) std::strcpy(w->year, "AD");
    return 1;
  };
  EXPECT_EQ(of(dateCell(1, 2, 2024), 0, -1, kTxtLongForm), " 1 Feb 2024 AD");
  answering = kMsgDateWordsAlt;
  EXPECT_EQ(of(dateCell(1, 2, 2024), 0, -1, kTxtLongForm), " 1 Feb 2024 ?.");
}

// Python's '%.*f' of the value after the same rounding rule, as the judge of
// the DOUBLE texts.
std::string pythonTexts(const std::vector<std::pair<double, int>>& cases) {
  kttest::TempDir dir;
  std::ostringstream in;
  // Hexadecimal floats carry every bit of the value to Python; a decimal form could round and make
  // the judge work on another number.
  for (const auto& [x, p] : cases) in << p << ' ' << std::hexfloat << x << '\n';
  kttest::writeFile(dir.file("in.txt"), in.str());
  // The rule looks two digits past the precision. For 1.2351 with 2 digits the text 1.2351 has a 5
  // followed by a 1, so 0.001 is added and 1.2361 prints as 1.24. For 2.675 the next digit is 0,
  // so the value is left to the plain format and gives 2.67, its binary form being just below the
  // half. Precisions above 9 are not adjusted.
  kttest::writeFile(dir.file("judge.py"),
                    "import sys\n"
                    "def adjust(x, p):\n"
                    "    if p < 0 or p > 9: return x\n"
                    "    s = '%.*f' % (p + 2, x)\n"
                    "    d = s.find('.')\n"
                    "    if d < 0 or d + p + 2 >= len(s): return x\n"
                    "    if s[d + p + 1] != '5' or s[d + p + 2] == '0': return x\n"
                    "    step = 10.0 ** -(p + 1)\n"
                    "    return x + step if x > 0 else x - step\n"
                    "for line in open(sys.argv[1]):\n"
                    "    p, h = line.split()\n"
                    "    p = int(p); x = float.fromhex(h)\n"
                    "    print('%.*f' % (p, adjust(x, p)))\n");
  std::string out;
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("in.txt")}, &out), 0)
      << out;
  return out;
}

TEST_F(Texts, DoubleTextsEqualPythonsFixedFormat) {
  std::vector<std::pair<double, int>> cases;
  const double values[] = {0.0,     -0.0,      1.5,     2.675,      -2.675,  0.125,
                           1.0005,  1.2351,    -1.2351, 123456.789, 1e-9,    -1e-9,
                           0.99995, 9.9999e20, 1.23e-5, 3.14159265, -0.0049, 1e300,
                           0.045,   5e-324,    0.5,     1.45,       2.5,     -7.75};
  const int precisions[] = {0, 1, 2, 4, 9, 12, 20};
  for (double x : values)
    for (int p : precisions) cases.push_back({x, p});
  // All 168 pairs are judged in one run of the interpreter. The answers are matched by order
  // alone, one line for each case; if the output ended early, the remaining expectations would be
  // empty and fail.
  const std::string judged = pythonTexts(cases);
  std::istringstream lines(judged);
  for (const auto& [x, p] : cases) {
    std::string expect;
    std::getline(lines, expect);
    ScriptValue c = doubleCell(x);
    EXPECT_EQ(text(&c, 0, p), expect) << std::hexfloat << x << " with " << p << " digits";
  }
}

TEST_F(Texts, TheWorkBufferGrowsForLongTextsAndWideFieldsAndIsCutWhenItCannot) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(of(stringCell(longText.c_str())), longText);
  // 5000 characters and the terminator.
  EXPECT_GE(st->workBufCapacity, 5001);
  EXPECT_EQ(of(intCell(7), 3000), std::string(2999, ' ') + "7");
  ASSERT_TRUE(ktlSetWorkBufSize(2048));
  char* before = ktlWorkBuf();
  // A field of 2^31 - 1 characters needs more than the buffer may hold: the
  // buffer stays and the field is cut at its capacity.
  const std::string wide = of(stringCell("ab"), INT32_MAX);
  EXPECT_EQ(ktlWorkBuf(), before);
  // The capacity of 2048 leaves 2047 characters beside the terminator: the two letters and 2045
  // spaces.
  EXPECT_EQ(wide, "ab" + std::string(2045, ' '));
}

TEST_F(Texts, TheCallersBufferGetsAtMostItsSizeLessOne) {
  ScriptValue c = stringCell("abcdef");
  // Filled with marks, so that a missing terminator would show in the comparison.
  char out[4] = {'?', '?', '?', '?'};
  ktlValToTextBuf(&c, 0, -1, 0, out, sizeof out);
  EXPECT_STREQ(out, "abc");
  // The size counts the terminator, so a size of 1 leaves no room even for the first padding
  // space.
  ktlValToTextBuf(&c, 8, -1, kTxtAlignRight, out, 1);
  EXPECT_STREQ(out, "");
  ktlValClear(&c);
}

TEST_F(Texts, WorkBufferSizeKeepsThePrefixAsked) {
  ASSERT_TRUE(ktlSetWorkBufSize(16));
  std::strcpy(ktlWorkBuf(), "kept text");
  // Five characters are kept, the space among them, and the text is ended after them; otherwise
  // the string read below would run on.
  ASSERT_TRUE(ktlSetWorkBufSizeKeep(64, 5));
  EXPECT_EQ(st->workBufCapacity, 64);
  EXPECT_EQ(std::string(ktlWorkBuf()), "kept ");
}

}  // namespace

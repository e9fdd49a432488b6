// The display and edit texts of doubles, dates and times, pinned byte for
// byte: zero and negative zero, rounding halves (exact binary halves go to
// the even digit, as printf rounds them), large and tiny magnitudes, values
// without a number, scaled decimals, widths shorter and longer than the text,
// and every edge of the date and time fields' digit counts.  A sweep then
// holds the double's texts to printf's for many values, decimals and widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/fieldtype.h"
#include "dates/dates.h"
#include "numeric/dectext.h"
#include "ui/field/valsnr.h"
#include "ui/field/valtotext.h"
#include "ui/panel/panelbits.h"
#include "valuefixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One double and its exact text. A negative width sets the text to the left, as in printf, and
// edit mode drops the blank fill on either side.
struct DoubleCase {
  double x;
  int width, dec;
  bool edit;
  std::string text;  // "<null>": no text
};

// A null result becomes a marker text, so that refused and formatted cases go through the same
// comparison and null never reaches taken.
std::string textOf(char* text) { return text ? taken(text) : std::string("<null>"); }

TEST(ValTextPinned, Doubles) {
  // These are all the digits of the binary value nearest to 1e300, not a 1 followed by zeros; the
  // text must not stop at the digits a double can distinguish.
  const std::string big =
      "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371"
      "3750804478640437044438328838781769425232353604305756447921847867069828483872009265758037"
      "3783023379478809005936895323497079994508111903896764088007465274278014249457925878882005"
      "6842838115669472196386865459400540160";
  const std::string max =
      "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895"
      "5863276687817154045895351438246423432132688946418276846754670353751698604991057655128207"
      "6245490090389328944075868508455133942304583236903222948165808559332123348274797826204144"
      "723168738177180919299881250404026184124858368";
  // This text has 301 digits, a point and 200 decimals, 502 characters in all, and must still come
  // out whole, while 600 decimals for 1.0 give no text.
  const std::string bigFraction = big + "." + std::string(200, '0');
  const std::string maxEdit = "-" + max + ".0";
  // With negative decimals the value is first rounded to an integer and the point is then put into
  // its digits: 12345.678 with -1 becomes 12346 and then "1234.6", and 0.4 with -2 becomes 0 and
  // then ".00". Rounding follows the binary value, so 1.005, stored slightly below its decimal
  // form, gives "1.00". The sign survives rounding to zero. The widths 47, 48 and 49 lie around
  // the 48 columns that printfText below asks of printf.
  const DoubleCase cases[] = {
      {0.0, 12, 2, false, "        0.00"},
      {-0.0, 12, 2, false, "       -0.00"},
      {-0.0, 12, 0, true, "-0"},
      {0.0, 0, 0, false, "0"},
      {1.0, 10, 2, false, "      1.00"},
      {-1.0, 10, 2, false, "     -1.00"},
      {-1.0, 10, 2, true, "-1.00"},
      {0.5, 6, 0, false, "     0"},
      {1.5, 6, 0, false, "     2"},
      {2.5, 6, 0, false, "     2"},
      {-2.5, 6, 0, false, "    -2"},
      {0.125, 8, 2, false, "    0.12"},
      {0.375, 8, 2, false, "    0.38"},
      {-0.125, 8, 2, false, "   -0.12"},
      {1.005, 8, 2, false, "    1.00"},
      {2.675, 8, 2, false, "    2.67"},
      {0.045, 8, 2, false, "    0.04"},
      {0.995, 8, 2, false, "    0.99"},
      {9.995, 8, 2, false, "    9.99"},
      {99.995, 8, 2, false, "  100.00"},
      {999999.995, 12, 2, false, "   999999.99"},
      {-0.004, 8, 2, false, "   -0.00"},
      {-0.005, 8, 2, false, "   -0.01"},
      {0.0049999999999999, 8, 2, false, "    0.00"},
      {123456789.125, 14, 2, false, "  123456789.12"},
      {1234.5678, 12, 4, false, "   1234.5678"},
      {1234.5678, 12, 6, true, "1234.567800"},
      {0.1, 24, 20, false, "  0.10000000000000000555"},
      {1.0 / 3.0, 20, 17, false, " 0.33333333333333331"},
      {9007199254740993.0, 20, 0, false, "    9007199254740992"},
      {1e22, 26, 2, false, "10000000000000000000000.00"},
      {-1e22, 26, 2, false, "-10000000000000000000000.00"},
      {1e300, 0, 2, false, big + ".00"},
      {1.7976931348623157e308, 0, 0, false, max},
      {-1.7976931348623157e308, 0, 1, true, maxEdit},
      {1e300, 20, 200, false, bigFraction},
      {1.0, 0, 600, false, "<null>"},
      {1e-5, 10, 4, false, "    0.0000"},
      {1e-5, 10, 5, false, "   0.00001"},
      {4.9e-324, 8, 2, false, "    0.00"},
      {-4.9e-324, 8, 2, false, "   -0.00"},
      {2.2250738585072014e-308, 10, 3, false, "     0.000"},
      {5e-324, 0, 30, false, "0.000000000000000000000000000000"},
      {kInf, 8, 2, false, "     inf"},
      {-kInf, 8, 2, false, "    -inf"},
      {kNaN, 8, 2, false, "     nan"},
      {-kNaN, 8, 2, false, "    -nan"},
      {kInf, 8, 2, true, "inf"},
      {12345.0, 10, -2, false, "    123.45"},
      {12345.0, 10, -2, true, "123.45"},
      {5.0, 0, -3, false, ".005"},
      {-5.0, 8, -3, false, "   -.005"},
      {7.0, 3, -5, false, ".00007"},
      {12345.678, 10, -1, false, "    1234.6"},
      {-12345.5, 10, -2, false, "   -123.46"},
      {0.4, 6, -2, false, "   .00"},
      {1e20, 0, -4, false, "10000000000000000.0000"},
      {1234.5, 3, 2, false, "1234.50"},
      {1234.5, 6, 2, false, "1234.50"},
      {1234.5, 7, 2, false, "1234.50"},
      {1234.5, 8, 2, false, " 1234.50"},
      {-1234.5, 7, 2, false, "-1234.50"},
      {1234.5, 1, 2, true, "1234.50"},
      {1234.5, 10, 2, true, "1234.50"},
      {1.5, 47, 2, false, "                                           1.50"},
      {1.5, 48, 2, false, "                                            1.50"},
      {1.5, 49, 2, false, "                                             1.50"},
      {1.5, 60, 2, false, "                                                        1.50"},
      {1.5, 60, 2, true, "1.50"},
      {1.5, -5, 2, false, "1.50 "},
      {1.5, -5, 2, true, "1.50"},
  };
  // The temporary Stored lives until the end of the full expression, which is long enough because
  // textOf returns a string of its own.
  for (const DoubleCase& c : cases)
    EXPECT_EQ(
        textOf(valToText(Stored::of(c.x).bytes, c.width, c.dec, FT_DOUBLE, nullptr, c.edit, 0)),
        c.text)
        << c.x << " width " << c.width << " dec " << c.dec << " edit " << c.edit;
}

TEST(ValTextPinned, DatesAndTimes) {
  // Day, month and year are written as they stand, with no calendar check: two, two and four
  // digits are minimums, and larger numbers widen the text, so {100, 100, 10000} takes 13
  // characters instead of 10.
  const struct {
    DateRec date;
    const char* text;
  } dates[] = {
      {{0, 0, 0}, "00.00.0000"},
      {{1, 1, 1}, "01.01.0001"},
      {{31, 12, 9999}, "31.12.9999"},
      {{9, 9, 999}, "09.09.0999"},
      {{10, 10, 1000}, "10.10.1000"},
      {{99, 99, 9999}, "99.99.9999"},
      {{100, 100, 10000}, "100.100.10000"},
      {{255, 255, 65535}, "255.255.65535"},
      {{29, 2, 2024}, "29.02.2024"},
      {{1, 1, 1900}, "01.01.1900"},
      {{5, 7, 42}, "05.07.0042"},
  };
  for (const auto& c : dates) {
    EXPECT_EQ(textOf(valToText(Stored::of(c.date).bytes, 10, 0, FT_DATE, nullptr, 0, 0)), c.text);
    int size = 0;
    EXPECT_EQ(
        textOf(valToText(Stored::of(c.date).bytes, 12, 0, FT_DATE | kFtComputed, &size, 1, 0)),
        c.text);
    // The reported size includes the terminator and is never below width plus one: 13 for a
    // ten-character date at width 12, but 14 for "255.255.65535", which is 13 characters long.
    EXPECT_EQ(size, std::max<int>(13, static_cast<int>(std::strlen(c.text)) + 1));
  }
  // The members run from the smallest unit up to the hour. The first is not shown and does not
  // round the seconds up: {99, 59, 59, 23} stays 23:59:59. The short form drops the seconds in the
  // same way.
  const struct {
    TimeRec time;
    const char* full;
    const char* shortText;
  } times[] = {
      {{0, 0, 0, 0}, "00:00:00", "00:00"},
      {{99, 59, 59, 23}, "23:59:59", "23:59"},
      {{0, 9, 9, 9}, "09:09:09", "09:09"},
      {{0, 10, 10, 10}, "10:10:10", "10:10"},
      {{0, 100, 100, 100}, "100:100:100", "100:100"},
      {{255, 255, 255, 255}, "255:255:255", "255:255"},
      {{50, 5, 30, 12}, "12:30:05", "12:30"},
  };
  for (const auto& c : times) {
    EXPECT_EQ(textOf(valToText(Stored::of(c.time).bytes, 8, 0, FT_TIME, nullptr, 0, 0)), c.full);
    EXPECT_EQ(textOf(valToText(Stored::of(c.time).bytes, 5, 0, FT_SHTM, nullptr, 0, 0)),
              c.shortText);
  }
}

// Every day, month and a spread of years against printf's "%02d.%02d.%04d".
TEST(ValTextPinned, EveryDateFieldAsPrintf) {
  // The day takes each value a byte can hold, and the months and years lie on both sides of each
  // change in digit count. That makes 256 * 8 * 12 = 24576 dates.
  for (int day = 0; day < 256; ++day)
    for (int month : {0, 1, 9, 10, 12, 99, 100, 255})
      for (int year : {0, 1, 9, 10, 99, 100, 999, 1000, 2024, 9999, 10000, 65535}) {
        const DateRec d{static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                        static_cast<uint16_t>(year)};
        char want[32];
        std::snprintf(want, sizeof want, "%02d.%02d.%04d", day, month, year);
        // ASSERT ends the sweep at the first mismatch, which would otherwise be repeated for
        // thousands of dates.
        ASSERT_EQ(textOf(valToText(Stored::of(d).bytes, 10, 0, FT_DATE, nullptr, 0, 0)), want);
      }
}

// printf's "%*.*f" (or "%-1.*f" in edit mode), blank-filled to a field
// wider than the widest number, the point moved for negative decimals.
std::string printfText(double x, int width, int dec, bool edit) {
  // The sweep below asks for at most 19 decimals, so its longest number, a sign, 309 digits, a
  // point and the decimals, fits well within this buffer.
  char buf[600];
  // printf pads to 48 columns at most; the rest of a wider field is filled after the point has
  // been moved.
  const int w = std::min(width, 48);
  // Negative decimals count as 0 for printf, which rounds to an integer whose digits then receive
  // the point. Edit mode asks for a width of 1, so no blanks are added.
  if (edit)
    std::snprintf(buf, sizeof buf, "%-1.*f", std::max(dec, 0), x);
  else
    std::snprintf(buf, sizeof buf, "%*.*f", w, std::max(dec, 0), x);
  // The point is moved only within a text of the digit helpers' length.
  if (dec < 0 && decInsertPoint(buf, -dec, sizeof buf) < 0) return "<null>";
  std::string s = buf;
  // At width 60 printf has made 48 columns and this adds the other 12. Text already longer than
  // the width is left as it is, and edit text is not filled.
  if (!edit && static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

TEST(ValTextPinned, DoublesAsPrintf) {
  // A fixed seed gives the same sequence on each run, so a failing value can be reproduced.
  uint64_t seed = 42;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 53 bits, which is why the bit pattern below needs a second draw for its low
    // 11 bits.
    return seed >> 11;
  };
  for (int i = 0; i < 4000; ++i) {
    double x;
    // The four kinds of value take turns, giving 1000 of each.
    switch (i % 4) {
      case 0: {  // any bit pattern
        // Such patterns include infinities, values without a number and denormals. Comparing texts
        // works for them all, whereas a NaN compared as a number would not even equal itself.
        const uint64_t bits = next() << 11 | (next() & 0x7FF);
        std::memcpy(&x, &bits, sizeof x);
        break;
      }
      case 1:  // halves at the digit shown
        // The cast to a signed type comes before the subtraction, which would wrap in unsigned
        // arithmetic. Multiples of 1/8 are exact in binary, so 0.125 at two decimals is a true
        // half and tests the choice of the even digit.
        x = static_cast<double>(static_cast<int64_t>(next() % 2000000) - 1000000) / 8.0;
        break;
      case 2:  // money-like amounts
        // Most hundredths have no exact binary form, so here the rounding depends on which side of
        // the decimal value the double lies.
        x = static_cast<double>(static_cast<int64_t>(next() % 20000000000) - 10000000000) / 100.0;
        break;
      default:  // a wide range of magnitudes
        // The exponents run from -120 to 79, from numbers that show only zeros to numbers with
        // some thirty digits before the point.
        x = std::ldexp(static_cast<double>(next() % 1000000), static_cast<int>(next() % 200) - 120);
    }
    // Decimals run from -4 to 19 and widths from 0 to 63, so moved points and fields wider than 48
    // columns both occur. About one text in four is an edit text.
    const int dec = static_cast<int>(next() % 24) - 4;
    const int width = static_cast<int>(next() % 64);
    const bool edit = next() % 4 == 0;
    ASSERT_EQ(textOf(valToText(Stored::of(x).bytes, width, dec, FT_DOUBLE, nullptr, edit, 0)),
              printfText(x, width, dec, edit))
        << x << " width " << width << " dec " << dec << " edit " << edit;
  }
}

// The text written into a caller's buffer is valToText's text cut to the
// room given, for every family of types, and empty where there is none.
TEST(ValTextPinned, TextsIntoABufferAreCutCopies) {
  // The mask is shared by the whole program, so the pointer returned here is kept and set again at
  // the end of the test.
  const char* mask = valSetSnrMask("###.###");
  // There is no terminator, so the size of 4 given as dec in its case is all that tells the
  // conversion where the text ends.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  // This chooses the pointer passed as the value: the case's own bytes, the array above, or null.
  // Cases that leave it out use their own bytes.
  enum Source { kStored, kUnterminated, kNone };
  const struct {
    Stored stored;
    int type, width, dec;
    bool edit;
    uint32_t state;
    Source source = kStored;
  } cases[] = {
      {Stored::of(1234.5), FT_DOUBLE, 12, 2, false, 0},
      {Stored::of(-0.125), FT_DOUBLE, 8, 2, true, 0},
      {Stored::of(1.0), FT_DOUBLE, 0, 600, false, 0},
      {Stored::of(1.5), FT_DOUBLE, 60, 2, false, 0},
      {Stored::of(DateRec{29, 2, 2024}), FT_DATE, 10, 0, false, 0},
      {Stored::of(TimeRec{5, 15, 30, 12}), FT_TIME, 8, 0, false, 0},
      {Stored::text("x"), FT_CHR, 1, 0, false, 0},
      {Stored::text("Ivanov Ivan Ivanovich, the third"), FT_STRING, 30, 31, false, 0},
      {Stored(), FT_STRING, 4, 4, false, 0, kUnterminated},
      {Stored::text(""), FT_STRING, 10, 11, false, 0},
      {Stored::text("123456"), FT_SNR, 10, 20, false, 0},
      {Stored::text("  123"), FT_NUMSTR, 5, 6, true, 0},
      {Stored::of<int32_t>(-5), FT_INT32, 8, 2, false, 0},
      {Stored::units("1234567.5"), FT_DOUBLER, 14, 2, false, 0},
      {Stored::packed("12.5", 4), FT_NUMERIC, 10, 0x0404, false, kStateFreeDecimals},
      {Stored::text("zz"), FT_BINARY, 5, 2, false, 0},
      {Stored(), FT_DOUBLE, 8, 2, false, 0, kNone},
  };
  for (const auto& c : cases) {
    const void* value = c.stored.bytes;
    if (c.source == kUnterminated) value = unterminated;
    if (c.source == kNone) value = nullptr;
    // The allocated text is the reference, so this test checks that the two functions agree and
    // leaves the wording of the texts to the other tests.
    const std::string whole =
        textOf(valToText(value, c.width, c.dec, c.type, nullptr, c.edit, c.state));
    // The room runs from nothing through each possible cut to an exact fit and one character to
    // spare.
    for (int room = 0; room <= static_cast<int>(whole.size()) + 1; ++room) {
      // The room counts characters without the terminator, hence the extra byte. The 'x' fill
      // makes a forgotten terminator show up as a longer string.
      std::string out(static_cast<std::size_t>(room) + 1, 'x');
      const int n = valToTextInto(out.data(), room, value, c.width, c.dec, c.type, c.edit, c.state);
      // Where valToText gives null, the result is -1 and the buffer still becomes an empty string,
      // even with a room of 0. A caller can thus tell a failure from an empty text, which returns
      // 0.
      if (whole == "<null>") {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(out[0], '\0');
        continue;
      }
      // The result is the number of characters written, not the length of the full text: with room
      // 3 for "12:30:15" it is 3 and the buffer holds "12:". A caller cannot see from it alone
      // that the text was cut.
      const std::string want = whole.substr(0, static_cast<std::size_t>(room));
      EXPECT_EQ(n, static_cast<int>(want.size())) << "type " << c.type << " room " << room;
      EXPECT_STREQ(out.c_str(), want.c_str()) << "type " << c.type << " room " << room;
    }
  }
  // The loop uses EXPECT throughout, so a mismatch still leads here and later tests find the
  // earlier mask.
  valSetSnrMask(mask);
}

}  // namespace

// Display texts of many values against Python as the judge: printf formats
// for floating numbers, decimal.quantize(ROUND_HALF_UP) with format(',f')
// for amounts and decimals (separators written "'"), and plain digit
// arithmetic for implied decimal points.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "kttest.h"
#include "ui/field/valtotext.h"
#include "ui/panel/panelbits.h"
#include "valuefixture.h"

namespace {

// The judge prints one line for an int word and three for each dbl or amt word, in the order in
// which the test below collects its own texts; a change to one side needs the same change to the
// other. In implied, padding to d digits comes before the split, so 5 with two decimals becomes
// "05" and then ".05", without a zero before the point.
const char kJudge[] = R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
def implied(v, d, w):
    s = str(abs(v)).rjust(d, '0')
    t = ('-' if v < 0 else '') + s[:-d].lstrip('0') + '.' + s[-d:]
    return t.rjust(w)
def amount(text, d, w, sep):
    q = Decimal(text).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    return format(q, ',f' if sep else 'f').replace(',', "'").rjust(w)
for word in sys.argv[1:]:
    kind, value = word.split(':')
    if kind == 'int':
        print(implied(int(value), 2, 12))
    elif kind == 'dbl':
        print('%14.3f' % float(value))
        print('%-1.1f' % float(value))
        print('%12.4g' % float(value))
    else:
        print(amount(value, 2, 22, True))
        print(amount(value, 4, 22, False))
        print(amount(value, 3, 24, True))
)";

// A reproducible spread of values: small, large, negative, on the
// rounding boundaries.
std::vector<int64_t> spread(int n, uint64_t seed, int64_t range) {
  // The seed steps by a multiply and add that wraps at 64 bits, and the shift drops the low bits,
  // which vary least in such a generator. Of the values, those with i % 4 == 1 are kept below
  // 1000, and those with odd i are negated.
  std::vector<int64_t> out;
  for (int i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    int64_t v = static_cast<int64_t>((seed >> 11) % static_cast<uint64_t>(range));
    if (i % 4 == 1) v = v % 1000;
    // The last digit becomes 5, so 1234 turns into 1235. Read as ten-thousandths that is 0.1235, a
    // half to be rounded when three decimals are shown.
    if (i % 5 == 2) v = v / 10 * 10 + 5;
    out.push_back(i % 2 ? -v : v);
  }
  return out;
}

std::string tenThousandths(int64_t raw) {
  char text[48];
  // Negating as unsigned is defined even for the smallest int64_t. The sign is written separately
  // because the whole part may be 0: -5 becomes "-0.0005".
  const uint64_t a = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%04" PRIu64, raw < 0 ? "-" : "", a / 10000,
                a % 10000);
  return text;
}

TEST(ValToTextOracle, AgreesWithPython) {
  // The words for Python and our own texts grow side by side, and Python runs once for all of them
  // after the loops.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kJudge};
  std::vector<std::string> ours;
  auto text = [&](const Stored& v, int width, int dec, int type, int edit, uint32_t state) {
    ours.push_back(taken(valToText(v.bytes, width, dec, type, nullptr, edit, state)));
  };
  // The range stays below 2^31, so the cast to int32_t keeps the value that the judge receives as
  // text.
  for (const int64_t v : spread(60, 1, 2000000000)) {
    argv.push_back("int:" + std::to_string(v));
    text(Stored::of(static_cast<int32_t>(v)), 12, 2, FT_INT32, 0, 0);
  }
  for (const int64_t v : spread(60, 2, 1000000000000)) {
    char value[40];
    // Seventeen significant digits identify a double exactly, so Python reads back the same binary
    // value and both sides round the same number.
    std::snprintf(value, sizeof value, "%.17g", static_cast<double>(v) / 1024.0);
    argv.push_back(std::string("dbl:") + value);
    const double x = static_cast<double>(v) / 1024.0;
    text(Stored::of(x), 14, 3, FT_DOUBLE, 0, 0);
    text(Stored::of(x), 14, 1, FT_DOUBLE, 1, 0);
    text(Stored::of(x), 12, 4, FT_DOUBLEG, 0, 0);
  }
  for (const int64_t raw : spread(80, 3, 9000000000000000000)) {
    const std::string units = tenThousandths(raw);
    argv.push_back("amt:" + units);
    text(Stored::units(units.c_str()), 22, 2, FT_DOUBLER, 0, 0);
    text(Stored::units(units.c_str()), 22, 4, FT_DECIMAL, 0, 0);
    // This text answers the judge's last amount line: three decimals, 24 columns and digit
    // separators.
    text(Stored::numeric(units.c_str()), 24, 3, FT_NUMERIC | kFtComputed, 0, kStateType25);
  }
  std::string out;
  ASSERT_EQ(kttest::runProgram(argv, &out), 0) << out;
  std::istringstream judged(out);
  std::string line;
  for (const std::string& mine : ours) {
    // A missing line ends the test at once; the check after the loop catches lines left over, so
    // both sides must have the same count.
    ASSERT_TRUE(std::getline(judged, line));
    EXPECT_EQ(mine, line);
  }
  EXPECT_FALSE(std::getline(judged, line));
}

}  // namespace

// Value comparison under every operator, and rows against key values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktdcompare.h"
#include "ktdrowcache.h"
#include "numeric/numeric96.h"
#include "testvalues.h"

namespace {

// The length counts the terminating zero, which c_str() guarantees: "ab" gives (2 + 1) * 2 = 6
// bytes. Without it a comparison that runs to the end of the text would leave the buffer.
Bytes wtext(const std::u16string& s) {
  Bytes b((s.size() + 1) * 2);
  std::memcpy(b.data(), s.c_str(), b.size());
  return b;
}
// Goes through the parser so that cases can give the digits as written; "1.50" and "1.5" come in
// as different texts, and the comparison has to find them equal.
Bytes numeric(const char* text) {
  Numeric96_t n;
  numericParse(&n, text);
  return val(n);
}
// Day, month, then the year with its low byte first: 2020 is 0x07E4 and ends as E4 07. Nothing is
// checked, so the cases can build dates such as 0.0.0 or 5.5.0.
Bytes date(int d, int m, int y) { return {uint8_t(d), uint8_t(m), uint8_t(y), uint8_t(y >> 8)}; }
// The arguments run from the hour down but the bytes run the other way, hour last: time(0, 59, 59,
// 99) is stored as 99, 59, 59, 0. Comparing the bytes from the front would therefore not give the
// order in time.
Bytes time(int h, int mi, int s, int hs) {
  return {uint8_t(hs), uint8_t(s), uint8_t(mi), uint8_t(h)};
}
// The date is taken by value because the time is appended to that copy. The result is eight bytes,
// the date at offset 0 and the time at offset 4.
Bytes stamp(Bytes d, const Bytes& t) {
  d.insert(d.end(), t.begin(), t.end());
  return d;
}

struct Value {
  uint32_t type;
  Bytes bytes;
  // Only the left value's size reaches the comparison; compare() never reads the right one's. It
  // matters for the binary cases, where 3 of 4 bytes may be looked at, and the other types leave
  // it at 0.
  int32_t size = 0;
};

// Both values are placed at odd addresses, as cells of a packed row lie.
bool compare(const Value& l, int32_t op, const Value& r) {
  // One spare byte in front lets the value start at data() + 1. A comparison that read an int32_t
  // or a double straight through a cast pointer would make a misaligned access here.
  Bytes lb(l.bytes.size() + 1), rb(r.bytes.size() + 1);
  std::memcpy(lb.data() + 1, l.bytes.data(), l.bytes.size());
  std::memcpy(rb.data() + 1, r.bytes.data(), r.bytes.size());
  KTDColumnDesc left, right;
  left.type = l.type;
  left.size = l.size;
  // The left operand travels as an address inside its descriptor, while the right one is passed as
  // a pointer of its own and its descriptor gives just the type. Both buffers are locals and last
  // until the call returns.
  left.value = reinterpret_cast<intptr_t>(lb.data() + 1);
  right.type = r.type;
  return ktdCompareValues(left, rb.data() + 1, op, right);
}

// The bare 64 stands beside the named operators to show what an unlisted code gets: equality for
// integers, false for binary values, and the fixed answer for pairs of unlike types.
const int32_t kAllOps[] = {KTDOP_EQ, KTDOP_LT, KTDOP_GT, KTDOP_GE, KTDOP_LE, KTDOP_NE, 64};

// The bare codes 3 and 64 expect the same three answers as KTDOP_EQ, so an unlisted operator on
// integers tests for equality and is not refused.
TEST(CompareValues, OperatorsOnOneOrdering) {
  // {3 vs 5, 5 vs 5, 7 vs 5} under each operator.
  struct Case {
    int32_t op;
    bool lt, eq, gt;
  } cases[] = {{KTDOP_EQ, false, true, false}, {KTDOP_LT, true, false, false},
               {KTDOP_GT, false, false, true}, {KTDOP_GE, false, true, true},
               {KTDOP_LE, true, true, false},  {KTDOP_NE, true, false, true},
               {3, false, true, false},        {64, false, true, false}};
  for (auto& c : cases) {
    EXPECT_EQ(compare({KTDLONG, val<int32_t>(3)}, c.op, {KTDLONG, val<int32_t>(5)}), c.lt) << c.op;
    EXPECT_EQ(compare({KTDLONG, val<int32_t>(5)}, c.op, {KTDLONG, val<int32_t>(5)}), c.eq) << c.op;
    EXPECT_EQ(compare({KTDLONG, val<int32_t>(7)}, c.op, {KTDLONG, val<int32_t>(5)}), c.gt) << c.op;
  }
}

// Mixed integers follow the C++ conversions. Long -1 against ulong 1 turns into 4294967295 and is
// not less, while bigint can hold both values and keeps -1 below 1. A char is signed against a
// long or another char, so C8 is -56 and lies below 1, but against a byte it counts as 200. Dates
// need the year compared first and times the hour, though both are stored last.
TEST(CompareValues, RulesByType) {
  struct Case {
    // Printed when the case fails. It names the relation that is asked for, not the outcome: "long
    // -1 < ulong 1" expects false.
    const char* what;
    // For texts, numerics and decimals the left type decides how the right bytes are read, so
    // swapping the operands of a case can change its answer.
    Value left;
    int32_t op;
    // The type may disagree with the bytes on purpose. The decimal case labels its right side
    // KTDLONG but supplies a 64-bit 10000, because the left KTDDECIMAL has it read at that width.
    Value right;
    bool expected;
  } cases[] = {
      // Mixed signed and unsigned integers.
      {"long -1 < ulong 1",
       {KTDLONG, val<int32_t>(-1)},
       KTDOP_LT,
       {KTDULONG, val<uint32_t>(1)},
       false},
      {"short -1 > ulong 1",
       {KTDSHORT, val<int16_t>(-1)},
       KTDOP_GT,
       {KTDULONG, val<uint32_t>(1)},
       true},
      {"bigint -1 < ulong 1",
       {KTDBIGINT, val<int64_t>(-1)},
       KTDOP_LT,
       {KTDULONG, val<uint32_t>(1)},
       true},
      {"long -1 > ubigint 1",
       {KTDLONG, val<int32_t>(-1)},
       KTDOP_GT,
       {KTDUBIGINT, val<uint64_t>(1)},
       true},
      {"ubigint 1 < long -1",
       {KTDUBIGINT, val<uint64_t>(1)},
       KTDOP_LT,
       {KTDLONG, val<int32_t>(-1)},
       true},
      {"short -1 < ushort 1",
       {KTDSHORT, val<int16_t>(-1)},
       KTDOP_LT,
       {KTDUSHORT, val<uint16_t>(1)},
       true},
      {"byte 200 > short 100",
       {KTDBYTE, val<uint8_t>(200)},
       KTDOP_GT,
       {KTDSHORT, val<int16_t>(100)},
       true},
      {"ulong max > ulong 1",
       {KTDULONG, val<uint32_t>(0xFFFFFFFF)},
       KTDOP_GT,
       {KTDULONG, val<uint32_t>(1)},
       true},
      {"bigint = long", {KTDBIGINT, val<int64_t>(-7)}, KTDOP_EQ, {KTDLONG, val<int32_t>(-7)}, true},
      // Characters.
      {"char C8 < long 1",
       {KTDCHAR, val<uint8_t>(0xC8)},
       KTDOP_LT,
       {KTDLONG, val<int32_t>(1)},
       true},
      {"long 1 < char C8",
       {KTDLONG, val<int32_t>(1)},
       KTDOP_LT,
       {KTDCHAR, val<uint8_t>(0xC8)},
       true},
      {"char C8 > byte 1",
       {KTDCHAR, val<uint8_t>(0xC8)},
       KTDOP_GT,
       {KTDBYTE, val<uint8_t>(1)},
       true},
      {"char C8 < char 1",
       {KTDCHAR, val<uint8_t>(0xC8)},
       KTDOP_LT,
       {KTDCHAR, val<uint8_t>(1)},
       true},
      // Floating point takes over.
      {"float 1.5 > long 1",
       {KTDFLOAT, val<float>(1.5f)},
       KTDOP_GT,
       {KTDLONG, val<int32_t>(1)},
       true},
      {"long -1 < double 0.5",
       {KTDLONG, val<int32_t>(-1)},
       KTDOP_LT,
       {KTDDOUBLE, val<double>(0.5)},
       true},
      {"ulong 1 < double 1.5",
       {KTDULONG, val<uint32_t>(1)},
       KTDOP_LT,
       {KTDDOUBLE, val<double>(1.5)},
       true},
      // A number against a non-number holds under every operator (below).
      // Texts.
      {"A < a", {KTDLPSTR, text("A")}, KTDOP_LT, {KTDLPSTR, text("a")}, true},
      {"ab < abc", {KTDLPSTR, text("ab")}, KTDOP_LT, {KTDLPSTR, text("abc")}, true},
      {"E0 > a", {KTDLPSTR, text("\xE0")}, KTDOP_GT, {KTDLPSTR, text("a")}, true},
      {"abc = abc", {KTDLPSTR, text("abc")}, KTDOP_EQ, {KTDLPSTR, text("abc")}, true},
      {"text read whatever its type", {KTDLPSTR, text("5")}, KTDOP_EQ, {KTDLONG, text("5")}, true},
      {"wide FFFF > wide a",
       {KTDLPWSTR, wtext(u"\xFFFF")},
       KTDOP_GT,
       {KTDLPWSTR, wtext(u"a")},
       true},
      {"wide ab < wide abc", {KTDLPWSTR, wtext(u"ab")}, KTDOP_LT, {KTDLPWSTR, wtext(u"abc")}, true},
      // Decimals of either width.
      {"numeric 1.50 = numeric 1.5",
       {KTDNUMERIC, numeric("1.50")},
       KTDOP_EQ,
       {KTDNUMERIC, numeric("1.5")},
       true},
      {"numeric -2 < numeric 0.001",
       {KTDNUMERIC, numeric("-2")},
       KTDOP_LT,
       {KTDNUMERIC, numeric("0.001")},
       true},
      {"numeric read whatever its type",
       {KTDNUMERIC, numeric("7")},
       KTDOP_GT,
       {KTDLONG, numeric("6.99")},
       true},
      {"double 0.25 = numeric 0.25",
       {KTDDOUBLE, val<double>(0.25)},
       KTDOP_EQ,
       {KTDNUMERIC, numeric("0.25")},
       true},
      {"double 2.5 > numeric 2.4",
       {KTDDOUBLE, val<double>(2.5)},
       KTDOP_GT,
       {KTDNUMERIC, numeric("2.4")},
       true},
      // Amounts and bits.
      {"decimal -1 < decimal 1",
       {KTDDECIMAL, val<int64_t>(-10000)},
       KTDOP_LT,
       {KTDLONG, val<int64_t>(10000)},
       true},
      {"bit 1 > bit 0", {KTDBIT, val<uint8_t>(1)}, KTDOP_GT, {KTDBIT, val<uint8_t>(0)}, true},
      {"bit FF < bit 0", {KTDBIT, val<uint8_t>(0xFF)}, KTDOP_LT, {KTDBIT, val<uint8_t>(0)}, true},
      // Dates and times; an empty or partly zero date is 01.01.0001.
      {"zero date = 01.01.0001",
       {KTDDATE, date(0, 0, 0)},
       KTDOP_EQ,
       {KTDDATE, date(1, 1, 1)},
       true},
      {"05.05.0000 = 01.01.0001",
       {KTDDATE, date(5, 5, 0)},
       KTDOP_EQ,
       {KTDDATE, date(1, 1, 1)},
       true},
      {"00.05.2020 = 01.01.0001",
       {KTDDATE, date(0, 5, 2020)},
       KTDOP_EQ,
       {KTDDATE, date(1, 1, 1)},
       true},
      {"31.12.2019 < 01.01.2020",
       {KTDDATE, date(31, 12, 2019)},
       KTDOP_LT,
       {KTDDATE, date(1, 1, 2020)},
       true},
      {"date against stamp's date",
       {KTDDATE, date(2, 3, 2020)},
       KTDOP_EQ,
       {KTDTIMESTAMP, stamp(date(2, 3, 2020), time(23, 0, 0, 0))},
       true},
      {"time against stamp's time",
       {KTDTIME, time(10, 0, 0, 0)},
       KTDOP_EQ,
       {KTDTIMESTAMP, stamp(date(9, 9, 1999), time(10, 0, 0, 0))},
       true},
      {"stamp vs time looks at time only",
       {KTDTIMESTAMP, stamp(date(1, 1, 2000), time(9, 0, 0, 0))},
       KTDOP_LT,
       {KTDTIME, time(10, 0, 0, 0)},
       true},
      {"stamp vs date looks at date only",
       {KTDTIMESTAMP, stamp(date(1, 1, 2000), time(9, 0, 0, 0))},
       KTDOP_EQ,
       {KTDDATE, date(1, 1, 2000)},
       true},
      {"stamps by date first",
       {KTDTIMESTAMP, stamp(date(2, 1, 2000), time(0, 0, 0, 0))},
       KTDOP_GT,
       {KTDTIMESTAMP, stamp(date(1, 1, 2000), time(23, 59, 59, 99))},
       true},
      {"stamps then by time",
       {KTDTIMESTAMP, stamp(date(1, 1, 2000), time(0, 0, 0, 1))},
       KTDOP_GT,
       {KTDTIMESTAMP, stamp(date(1, 1, 2000), time(0, 0, 0, 0))},
       true},
      {"00:59 < 01:00",
       {KTDTIME, time(0, 59, 59, 99)},
       KTDOP_LT,
       {KTDTIME, time(1, 0, 0, 0)},
       true},
      // Other types: equality of the first `size` bytes only.
      {"binary equal in size bytes",
       {KTDBINARY, {1, 2, 3, 4}, 3},
       KTDOP_EQ,
       {KTDBINARY, {1, 2, 3, 9}},
       true},
      {"binary different",
       {KTDBINARY, {1, 2, 3, 4}, 3},
       KTDOP_EQ,
       {KTDBINARY, {1, 0, 3, 4}},
       false},
      {"binary size 0", {KTDBINARY, {1}, 0}, KTDOP_EQ, {KTDBINARY, {2}}, true},
      {"binary <> is false", {KTDBINARY, {1}, 1}, KTDOP_NE, {KTDBINARY, {2}}, false},
      {"binary code 64 is false", {KTDBINARY, {1}, 1}, 64, {KTDBINARY, {1}}, false},
      {"binary against blob", {KTDBINARY, {1}, 1}, KTDOP_EQ, {KTDBLOB, {1}}, false},
  };
  for (auto& c : cases) EXPECT_EQ(compare(c.left, c.op, c.right), c.expected) << c.what;
}

// When the types do not go together the operator plays no part. An integer on the left answers
// true, even to = and <> at once, and a date, time or stamp on the left answers false. Callers
// therefore cannot get the opposite answer by negating the operator.
TEST(CompareValues, FixedAnswersUnderEveryOperator) {
  struct Case {
    const char* what;
    Value left, right;
    bool expected;
  } cases[] = {
      {"long vs text", {KTDLONG, val<int32_t>(5)}, {KTDLPSTR, text("9")}, true},
      {"long vs date", {KTDLONG, val<int32_t>(5)}, {KTDDATE, date(1, 1, 2000)}, true},
      {"long vs decimal", {KTDLONG, val<int32_t>(5)}, {KTDDECIMAL, val<int64_t>(5)}, true},
      {"long vs numeric", {KTDLONG, val<int32_t>(5)}, {KTDNUMERIC, numeric("9")}, true},
      {"date vs text", {KTDDATE, date(1, 1, 2000)}, {KTDLPSTR, text("01.01.2000")}, false},
      {"time vs date", {KTDTIME, time(1, 0, 0, 0)}, {KTDDATE, date(1, 1, 2000)}, false},
      {"stamp vs long",
       {KTDTIMESTAMP, stamp(date(1, 1, 1), time(0, 0, 0, 0))},
       {KTDLONG, val<int64_t>(0)},
       false},
  };
  // Seven pairs under seven codes make 49 comparisons, so the failure message needs both the pair
  // and the operator.
  for (auto& c : cases)
    for (int32_t op : kAllOps)
      EXPECT_EQ(compare(c.left, op, c.right), c.expected) << c.what << " op " << op;
}

// The row is the left operand and the key values the right. Keys are taken in order and the first
// that differs decides: for row (1, 5) > key (1, 7), a ties, then 5 against 7 on a descending key
// counts as after, so the answer is true.
TEST(CompareRowKeys, LexicographicWithDescendingKeys) {
  // Row layout (LONG a, LONG b); key a ascending, b descending.
  KTDRowCache cache(4, -1);
  KTDColumnDesc a, b;
  a.type = b.type = KTDLONG;
  a.ordinal = 1;
  b.ordinal = 2;
  // The cache receives copies, so what ComputeLayout works out stays in the cache's columns. The
  // keys built later from a and b bring only type and ordinal, and get their value and direction
  // in the loop.
  cache.Columns() = {a, b};
  ASSERT_EQ(cache.ComputeLayout(), 1);
  auto row = [](int32_t x, int32_t y) {
    // Written by hand to match the computed layout: a at offset 0, b at offset 8, all other bytes
    // zero. If the layout changes, these offsets and the key offset 8 further down must change
    // with it.
    Bytes r(20, 0);
    std::memcpy(&r[0], &x, 4);
    std::memcpy(&r[8], &y, 4);
    return r;
  };
  struct Case {
    Bytes r;
    int32_t op;
    // These are fields and not literals because the first comparison takes their addresses; the
    // loop goes over the cases by reference, so the addresses stay valid.
    int32_t ka, kb;
    bool expected;
  } cases[] = {
      {row(1, 5), KTDOP_GT, 1, 7, true},  // b descending: 5 lies after 7
      {row(2, 9), KTDOP_GT, 1, 0, true},
      {row(1, 7), KTDOP_GT, 1, 7, false},
      {row(1, 7), KTDOP_GE, 1, 7, true},
      {row(1, 7), KTDOP_EQ, 1, 7, true},
      {row(1, 8), KTDOP_EQ, 1, 7, false},
      {row(1, 9), KTDOP_LT, 1, 7, true},  // 9 lies before 7 descending
      {row(0, 0), KTDOP_LT, 1, 7, true},
      {row(2, 0), KTDOP_LE, 1, 7, false},
      // The first key decides strictly even under <=.
      {row(1, 3), KTDOP_LE, 1, 7, false},
      {row(1, 7), KTDOP_LE, 1, 7, true},
  };
  for (auto& c : cases) {
    std::vector<KTDColumnDesc> keys{a, b};
    // Only b is turned to descending; a keeps the default direction.
    keys[1].direction = 2;
    // Keys as addresses, then as offsets into another row image.
    keys[0].value = reinterpret_cast<intptr_t>(&c.ka);
    keys[1].value = reinterpret_cast<intptr_t>(&c.kb);
    // With a null base each key's value is already a full address.
    EXPECT_EQ(ktdCompareRowKeys(nullptr, c.r.data(), c.op, keys, cache), c.expected)
        << c.op << " " << c.ka << "," << c.kb;
    // The same key values, now inside a row image that must outlive the call. The values become
    // offsets from its start, and the answer has to be the same as with addresses.
    Bytes other = row(c.ka, c.kb);
    keys[0].value = 0;
    keys[1].value = 8;
    EXPECT_EQ(ktdCompareRowKeys(other.data(), c.r.data(), c.op, keys, cache), c.expected);
  }
  // With no keys nothing can decide against the row, so even a strict > is true. Code that passes
  // an empty key list gets a match, not a miss.
  EXPECT_TRUE(ktdCompareRowKeys(nullptr, row(0, 0).data(), KTDOP_GT, {}, cache));
}

}  // namespace

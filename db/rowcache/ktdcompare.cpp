/*
 * Answers comparisons of cells and rows, for ordered types by working out a sign, -1, 0 or 1, that
 * testOrder checks against the operator. ktdCompareValues chooses the reading by type: integers
 * and floats go to orderNumbers, dates and times to compareDateTime, and texts are walked unit by
 * unit. ktdCompareRowKeys goes through the key columns in order and calls ktdCompareValues up to
 * twice for each, once for the operator and once to see whether a tie passes the decision to the
 * next key.
 */
#include "ktdcompare.h"

#include <cstring>

#include "dbcommon.h"
#include "ktdrowcache.h"
#include "ktl/datecompare.h"
#include "numeric/numeric96.h"

namespace {

bool testOrder(int order, int32_t op) {
  switch (op) {
    case KTDOP_LT:
      return order < 0;
    case KTDOP_GT:
      return order > 0;
    case KTDOP_GE:
      return order >= 0;
    case KTDOP_LE:
      return order <= 0;
    case KTDOP_NE:
      return order != 0;
    default:
      return order == 0;
  }
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

int orderNumerics(const void* a, const void* b) {
  Numeric96_t x = dbLoad<Numeric96_t>(a), y = dbLoad<Numeric96_t>(b);
  return numericLess(&x, &y) ? -1 : numericEqual(&x, &y) ? 0 : 1;
}

bool isFloating(uint32_t t) { return t == KTDFLOAT || t == KTDDOUBLE; }

bool isNumeric(uint32_t t) {
  switch (t) {
    case KTDBYTE:
    case KTDSHORT:
    case KTDLONG:
    case KTDCHAR:
    case KTDUSHORT:
    case KTDULONG:
    case KTDBIGINT:
    case KTDUBIGINT:
    case KTDFLOAT:
    case KTDDOUBLE:
      return true;
    default:
      return false;
  }
}

double loadFloating(uint32_t t, const void* p) {
  switch (t) {
    case KTDBYTE:
      return dbLoad<uint8_t>(p);
    case KTDSHORT:
      return dbLoad<int16_t>(p);
    case KTDLONG:
      return dbLoad<int32_t>(p);
    case KTDCHAR:
      return dbLoad<int8_t>(p);
    case KTDUSHORT:
      return dbLoad<uint16_t>(p);
    case KTDULONG:
      return dbLoad<uint32_t>(p);
    // Beyond 2^53 a double cannot hold each integer, so 9007199254740993 is rounded and ties with
    // the double 9007199254740992.
    case KTDBIGINT:
      return double(dbLoad<int64_t>(p));
    case KTDUBIGINT:
      return double(dbLoad<uint64_t>(p));
    // Widening keeps the float's own error: a float 0.1 is greater than a double 0.1.
    case KTDFLOAT:
      return dbLoad<float>(p);
    default:
      return dbLoad<double>(p);
  }
}

// An integer after widening: narrow types become signed 32-bit.
struct Integer {
  bool isUnsigned;
  bool wide;  // 64-bit
  // Holds the value when isUnsigned is false; otherwise u does, and the unused one is 0.
  int64_t s;
  uint64_t u;
};

Integer loadInteger(uint32_t t, const void* p, bool charUnsigned) {
  switch (t) {
    case KTDBYTE:
      return {false, false, dbLoad<uint8_t>(p), 0};
    case KTDSHORT:
      return {false, false, dbLoad<int16_t>(p), 0};
    case KTDLONG:
      return {false, false, dbLoad<int32_t>(p), 0};
    case KTDCHAR:
      return {false, false, charUnsigned ? int64_t(dbLoad<uint8_t>(p)) : int64_t(dbLoad<int8_t>(p)),
              0};
    case KTDUSHORT:
      return {false, false, dbLoad<uint16_t>(p), 0};
    case KTDULONG:
      return {true, false, 0, dbLoad<uint32_t>(p)};
    case KTDBIGINT:
      return {false, true, dbLoad<int64_t>(p), 0};
    default:
      return {true, true, 0, dbLoad<uint64_t>(p)};
  }
}

int orderIntegers(const Integer& a, const Integer& b) {
  if (!a.isUnsigned && !b.isUnsigned) return order(a.s, b.s);
  if (a.isUnsigned && b.isUnsigned) return order(a.u, b.u);
  // Mixed signs are ordered signed side first, and the result is negated at the end if a was the
  // unsigned one. A LONG -1 against a ULONG 5 compares as 4294967295 and is greater, while a
  // BIGINT -1 against the same 5 is less.
  const Integer& sgn = a.isUnsigned ? b : a;
  const Integer& uns = a.isUnsigned ? a : b;
  int signedFirst;
  if (uns.wide)  // unsigned 64-bit: the signed side is taken modulo 2^64
    signedFirst = order(uint64_t(sgn.s), uns.u);
  else if (sgn.wide)  // signed 64-bit against unsigned 32-bit: exact values
    signedFirst = order(sgn.s, int64_t(uns.u));
  else  // unsigned 32-bit against signed 32-bit: both modulo 2^32
    signedFirst = order(uint32_t(sgn.s), uint32_t(uns.u));
  return a.isUnsigned ? -signedFirst : signedFirst;
}

int orderNumbers(uint32_t lt, const void* lp, uint32_t rt, const void* rp) {
  if (isFloating(lt) || isFloating(rt)) return order(loadFloating(lt, lp), loadFloating(rt, rp));
  // A character on the right of another type is unsigned; on the left it is
  // signed, except against a byte, where both bytes are unsigned.
  bool leftCharUnsigned = lt == KTDCHAR && rt == KTDBYTE;
  // The byte 0xE9 reads as 233 to the right of a SHORT but as -23 to the left of one, so swapping
  // the operands can change the answer.
  bool rightCharUnsigned = rt == KTDCHAR && lt != KTDCHAR;
  return orderIntegers(loadInteger(lt, lp, leftCharUnsigned),
                       loadInteger(rt, rp, rightCharUnsigned));
}

template <typename Unit>
int orderTexts(const unsigned char* a, const unsigned char* b) {
  // Nothing but a zero unit ends the walk, so both texts must be terminated. Units order by plain
  // number, "Z" before "a", and "AB" comes before "ABC" because its terminator is the smaller
  // unit.
  for (;; a += sizeof(Unit), b += sizeof(Unit)) {
    Unit x = dbLoad<Unit>(a), y = dbLoad<Unit>(b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

uint32_t normalDate(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  // The year counts as zero only when both its bytes are: 2048 is 0x0800 and has one zero byte.
  if (b[0] == 0 || b[1] == 0 || (b[2] == 0 && b[3] == 0)) return 0x00010101;  // 01.01.0001
  return dbLoad<uint32_t>(p);
}

bool compareDateTime(uint32_t lt, const unsigned char* l, uint32_t rt, const unsigned char* r,
                     int32_t op) {
  // Only the date half of a timestamp takes part, so a date equals every timestamp of that day.
  if (lt == KTDDATE && (rt == KTDDATE || rt == KTDTIMESTAMP))
    return testOrder(ktdCompareDates(l, r), op);
  if (lt == KTDTIME && (rt == KTDTIME || rt == KTDTIMESTAMP))
    return testOrder(timeCompare(l, rt == KTDTIMESTAMP ? r + 4 : r), op);
  if (lt == KTDTIMESTAMP && rt == KTDDATE) return testOrder(ktdCompareDates(l, r), op);
  if (lt == KTDTIMESTAMP && rt == KTDTIME) return testOrder(timeCompare(l + 4, r), op);
  if (lt == KTDTIMESTAMP && rt == KTDTIMESTAMP) return testOrder(ktdCompareTimestamps(l, r), op);
  // A date against a time has no common part and fails every operator, "<>" included.
  return false;
}

}  // namespace

int ktdCompareDates(const void* a, const void* b) {
  uint32_t x = normalDate(a), y = normalDate(b);
  return dateCompare(&x, &y);
}

int ktdCompareTimestamps(const void* a, const void* b) {
  int d = ktdCompareDates(a, b);
  if (d != 0) return d;
  return timeCompare(static_cast<const unsigned char*>(a) + 4,
                     static_cast<const unsigned char*>(b) + 4);
}

bool ktdCompareValues(const KTDColumnDesc& left, const void* right, int32_t op,
                      const KTDColumnDesc& rightDesc) {
  uint32_t lt = left.type, rt = rightDesc.type;
  const unsigned char* l = left.valuePtr();
  const auto* r = static_cast<const unsigned char*>(right);
  // The double becomes a Numeric96_t so that both sides share one form. The test must come before
  // the next branch, because isNumeric does not count KTDNUMERIC.
  if (lt == KTDDOUBLE && rt == KTDNUMERIC) {
    Numeric96_t x;
    numericFromDouble(&x, dbLoad<double>(l));
    return testOrder(orderNumerics(&x, r), op);
  }
  if (isNumeric(lt)) {
    if (isNumeric(rt)) return testOrder(orderNumbers(lt, l, rt, r), op);
    return true;
  }
  switch (lt) {
    case KTDLPSTR:
      return testOrder(orderTexts<uint8_t>(l, r), op);
    case KTDLPWSTR:
      return testOrder(orderTexts<uint16_t>(l, r), op);
    case KTDDECIMAL:
      return testOrder(order(dbLoad<int64_t>(l), dbLoad<int64_t>(r)), op);
    case KTDNUMERIC:
      return testOrder(orderNumerics(l, r), op);
    case KTDBIT:
      return testOrder(order(dbLoad<int8_t>(l), dbLoad<int8_t>(r)), op);
    case KTDDATE:
    case KTDTIME:
    case KTDTIMESTAMP:
      return compareDateTime(lt, l, rt, r, op);
    default:
      // The remaining types have no order: only "=" between equal types can hold. The left size
      // sets how many bytes are compared, and zero or less counts as a match.
      if (rt != lt || op != KTDOP_EQ) return false;
      return left.size <= 0 || std::memcmp(l, r, size_t(left.size)) == 0;
  }
}

bool ktdCompareRowKeys(const unsigned char* other, const unsigned char* row, int32_t op,
                       const std::vector<KTDColumnDesc>& keys, const KTDRowCache& cache) {
  for (size_t k = 0; k < keys.size(); ++k) {
    const KTDColumnDesc& key = keys[k];
    KTDColumnDesc left;
    if (!cache.GetColumnDesc(key.ordinal - 1, &left)) return false;
    // left is a local copy, so turning its offset into an address leaves the cache's own
    // descriptor alone.
    left.value += reinterpret_cast<intptr_t>(row);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(key.value);
    if (other != nullptr) right = other + key.value;

    // Take "<=" over two keys, row (1, 9) against (1, 7). With "<=" the first key would accept the
    // row at once; with "<" it ties, and the second key then rejects 9 against 7.
    bool last = k + 1 == keys.size();
    int32_t keyOp = op;
    // Before the last key a tie must fall through to the next key.
    if (!last && keyOp == KTDOP_LE) keyOp = KTDOP_LT;
    if (!last && keyOp == KTDOP_GE) keyOp = KTDOP_GT;
    // A descending column mirrors the operator: "before 5" then means a value greater than 5. "="
    // and "<>" stay as they are.
    if (key.direction == 2) {
      switch (keyOp) {
        case KTDOP_LT:
          keyOp = KTDOP_GT;
          break;
        case KTDOP_GT:
          keyOp = KTDOP_LT;
          break;
        case KTDOP_GE:
          keyOp = KTDOP_LE;
          break;
        case KTDOP_LE:
          keyOp = KTDOP_GE;
          break;
        default:
          break;
      }
    }
    if (keyOp == KTDOP_EQ) {
      if (!ktdCompareValues(left, right, KTDOP_EQ, key)) return false;
      continue;
    }
    if (ktdCompareValues(left, right, keyOp, key)) return true;
    if (last || !ktdCompareValues(left, right, KTDOP_EQ, key)) return false;
  }
  // Reached when every key matched under "=", or when the key list is empty, whatever the
  // operator.
  return true;
}

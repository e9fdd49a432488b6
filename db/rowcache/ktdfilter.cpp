/*
 * Turns a filter text into a flat token list plus a table of conditions, then tests row images
 * against them. Compile runs a recursive-descent parser with one token of lookahead; it emits
 * tokens in the order of the text and converts each literal to the bytes of its column's type.
 * Evaluate walks the same grammar over the tokens with a cursor, so the parse and level methods
 * must stay in step. For example, "A = 1 OR NOT (B = 2)" becomes 100, 4, 6, 2, 101, 3, 9, where
 * 100 and 101 index the conditions.
 */
#include "ktdfilter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/codepage.h"
#include "dates/dates.h"
#include "ktdcompare.h"
#include "money/fdecimal_t.h"
#include "numeric/amounttext.h"
#include "numeric/numeric96.h"
#include "numeric/numericformat.h"

namespace {

// Kinds of the scanner's lookahead. Inside KTDFilterScanner the plain names mean these, while
// tokens pushed to the list are spelled KTDFilterExpr::k...; names, operators and literals never
// reach the list by themselves.
enum Kind {
  kName = 1,
  kOpen = 2,
  kClose = 3,
  kOr = 4,
  kAnd = 5,
  kNot = 6,
  kOperator = 7,
  kLiteral = 8,
  kEnd = 9
};

constexpr size_t kNameLimit = 128;
constexpr size_t kDateTextLimit = 79, kStampPartLimit = 19;

// Zero counts as a delimiter because keyword() passes 0 at the end of the text.
bool isDelimiter(char c) { return c == 0 || std::strchr(" \t<>=()#'", c) != nullptr; }

// Only the text is upper-cased, so the word must be given in capitals.
bool startsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// A decimal number from the start of the text: leading white space and one
// sign; its magnitude saturates at the limit.  False when no digit comes.
bool readMagnitude(const std::string& text, uint64_t limit, uint64_t* magnitude, bool* negative) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) *negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  uint64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const uint64_t digit = uint64_t(text[i] - '0');
    // Tests before multiplying, so v cannot wrap. With limit 4294967295 and v 429496729, a digit 5
    // still fits exactly, while a 6 gives the limit, and further digits keep it there.
    v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
  }
  *magnitude = v;
  // Whatever follows the digits is ignored: "12:30" reads as 12.
  return true;
}

// An unsigned 32-bit reading: a minus negates modulo 2^32, too large a
// magnitude gives the largest value.
bool readUnsigned32(const std::string& text, uint32_t* out) {
  uint64_t m = 0;
  bool negative = false;
  if (!readMagnitude(text, UINT32_MAX, &m, &negative)) return false;
  *out = negative ? uint32_t(0u - uint32_t(m)) : uint32_t(m);
  return true;
}

// Replaces the value with the raw bytes of v, the form in which conditionLevel hands it to the
// comparison. T must be trivially copyable.
template <class T>
void store(std::vector<unsigned char>& value, T v) {
  value.resize(sizeof v);
  std::memcpy(value.data(), &v, sizeof v);
}

bool readDouble(const std::string& text, double* out) {
  const char* start = text.c_str();
  char* end = nullptr;
  *out = std::strtod(start, &end);
  return end != start;
}

}  // namespace

// The scanner and parser of one compilation.
class KTDFilterScanner {
 public:
  // Holds only a view of the text and a reference to the columns, so both must outlive the
  // scanner. Conditions take their own copies of the column descriptors.
  KTDFilterScanner(KTDFilterExpr& expr, std::string_view text,
                   const std::vector<KTDColumnDesc>& columns)
      : expr_(expr), text_(text), columns_(columns) {}

  bool compile() {
    // The first next() loads the lookahead the parse methods expect on entry; an empty or
    // all-blank text fails here.
    if (!next() || kind_ == kEnd || !parseOr()) return false;
    expr_.tokens_.push_back(KTDFilterExpr::kEnd);
    return true;
  }

 private:
  bool next();
  bool parseOr();
  bool parseAnd();
  bool parseUnary();
  bool parseCondition();
  bool convertLiteral(KTDFilterExpr::Condition& c);
  // Moves at_ only on a full match, so next() can try one word after another. "ANDY" is no
  // keyword, because Y is not a delimiter.
  bool keyword(std::string_view word) {
    std::string_view rest = text_.substr(at_);
    if (!startsWithNoCase(rest, word)) return false;
    if (!isDelimiter(rest.size() > word.size() ? rest[word.size()] : 0)) return false;
    at_ += word.size();
    return true;
  }
  char peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : 0; }
  // Expects at_ on the opening quote and leaves it after the closing one. An unclosed literal runs
  // to the end of the text.
  std::string_view delimitedLiteral(char quote) {
    const size_t start = ++at_;
    const size_t close = text_.find(quote, start);
    at_ = close == std::string_view::npos ? text_.size() : close + 1;
    return text_.substr(start, (close == std::string_view::npos ? text_.size() : close) - start);
  }

  KTDFilterExpr& expr_;
  std::string_view text_;
  const std::vector<KTDColumnDesc>& columns_;
  size_t at_ = 0;
  // The lookahead: each parse method starts on its own first token and leaves the token after its
  // last one here. column_, op_ and literal_ carry the details of a name, an operator and a
  // literal.
  int kind_ = 0;
  size_t column_ = 0;
  int32_t op_ = 0;
  std::string literal_;
};

bool KTDFilterScanner::next() {
  while (peek() == ' ') ++at_;
  const char c = peek();
  if (at_ >= text_.size()) return kind_ = kEnd, true;
  if (c == '(' || c == ')') {
    ++at_;
    kind_ = c == '(' ? kOpen : kClose;
    return true;
  }
  // Keywords are tried before names, so a column called AND, OR, NOT or LIKE cannot be reached.
  if (keyword("AND")) return kind_ = kAnd, true;
  if (keyword("OR")) return kind_ = kOr, true;
  if (keyword("NOT")) return kind_ = kNot, true;
  kind_ = kOperator;
  if (c == '=') return ++at_, op_ = KTDOP_EQ, true;
  if (c == '<') {
    ++at_;
    if (peek() == '=') return ++at_, op_ = KTDOP_LE, true;
    if (peek() == '>') return ++at_, op_ = KTDOP_NE, true;
    return op_ = KTDOP_LT, true;
  }
  if (c == '>') {
    ++at_;
    if (peek() == '=') return ++at_, op_ = KTDOP_GE, true;
    return op_ = KTDOP_GT, true;
  }
  if (keyword("LIKE")) return op_ = 64, true;
  kind_ = kLiteral;
  if (c == '\'' || c == '#') return literal_ = delimitedLiteral(c), true;
  // A column name beginning with a digit, a dot or a colon is taken as a literal here and never
  // looked up.
  if (std::strchr(".:0123456789", c) != nullptr) {
    const size_t start = at_;
    while (at_ < text_.size() && std::strchr(".:0123456789", text_[at_]) != nullptr) ++at_;
    literal_ = text_.substr(start, at_ - start);
    return true;
  }
  // A name ends only at a space, = < > or the end of the text, so a bracket or tab directly after
  // it becomes part of the name.
  const size_t start = at_;
  while (at_ < text_.size() && std::strchr(" =<>", text_[at_]) == nullptr) ++at_;
  const std::string_view name = text_.substr(start, at_ - start);
  if (name.size() >= kNameLimit) return false;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == name) {
      kind_ = kName;
      column_ = i;
      return true;
    }
  // An unknown name makes next() fail, and with it the whole compilation.
  return false;
}

// OR is the outermost level and calls parseAnd for its operands, which is what makes AND bind
// tighter.
bool KTDFilterScanner::parseOr() {
  if (!parseAnd()) return false;
  while (kind_ == kOr) {
    expr_.tokens_.push_back(KTDFilterExpr::kOr);
    if (!next() || !parseAnd()) return false;
  }
  return true;
}

bool KTDFilterScanner::parseAnd() {
  if (!parseUnary()) return false;
  while (kind_ == kAnd) {
    expr_.tokens_.push_back(KTDFilterExpr::kAnd);
    if (!next() || !parseUnary()) return false;
  }
  return true;
}

// NOT covers only the next condition or bracket: "NOT A = 1 AND B = 2" means (NOT A = 1) AND B =
// 2.
bool KTDFilterScanner::parseUnary() {
  while (kind_ == kNot) {
    expr_.tokens_.push_back(KTDFilterExpr::kNot);
    if (!next()) return false;
  }
  if (kind_ != kOpen) return parseCondition();
  expr_.tokens_.push_back(KTDFilterExpr::kOpen);
  if (!next() || !parseOr() || kind_ != kClose || !next()) return false;
  expr_.tokens_.push_back(KTDFilterExpr::kClose);
  return true;
}

bool KTDFilterScanner::parseCondition() {
  if (kind_ != kName) return false;
  KTDFilterExpr::Condition c;
  c.left = columns_[column_];
  // A column descriptor's value is its offset within a row. It is kept apart because
  // conditionLevel overwrites left.value with an address for each row.
  c.offset = c.left.value;
  // Starts with the column's type and size, which steer convertLiteral; a timestamp literal may
  // later change the type on this side only.
  c.right = c.left;
  if (!next() || kind_ != kOperator) return false;
  c.op = op_;
  if (!next() || kind_ != kLiteral || !convertLiteral(c)) return false;
  // The index is taken before the push, so the first condition gets token 100.
  expr_.tokens_.push_back(KTDFilterExpr::kCondition + int32_t(expr_.conditions_.size()));
  expr_.conditions_.push_back(std::move(c));
  return next();
}

bool KTDFilterScanner::convertLiteral(KTDFilterExpr::Condition& c) {
  const std::string& t = literal_;
  std::vector<unsigned char>& v = c.value;
  uint32_t u = 0;
  uint64_t m = 0;
  bool negative = false;
  double d = 0;
  switch (c.right.type) {
    case KTDBYTE:
      if (!readUnsigned32(t, &u) || u > 255) return false;
      return store(v, uint8_t(u)), true;
    case KTDSHORT:
      // Accepts only values that survive the cut to 16 bits: 40000 would become -25536 and fails,
      // while '-5' stays -5.
      if (!readUnsigned32(t, &u) || int32_t(u) != int16_t(u)) return false;
      return store(v, int16_t(u)), true;
    case KTDLONG:
    case KTDULONG:
      if (!readUnsigned32(t, &u)) return false;
      return store(v, u), true;
    case KTDUSHORT:
      if (!readUnsigned32(t, &u) || u > 65535) return false;
      return store(v, uint16_t(u)), true;
    case KTDBIGINT: {
      // The limit is one above INT64_MAX so that the smallest value, -9223372036854775808, can be
      // read; the next line brings a positive number back to INT64_MAX.
      if (!readMagnitude(t, uint64_t(INT64_MAX) + 1, &m, &negative)) return false;
      if (!negative && m > uint64_t(INT64_MAX)) m = uint64_t(INT64_MAX);
      return store(v, negative ? int64_t(0 - m) : int64_t(m)), true;
    }
    case KTDUBIGINT:
      if (!readMagnitude(t, UINT64_MAX, &m, &negative)) return false;
      return store(v, negative ? uint64_t(0 - m) : m), true;
    case KTDDOUBLE:
      if (!readDouble(t, &d)) return false;
      return store(v, d), true;
    case KTDFLOAT:
      if (!readDouble(t, &d)) return false;
      return store(v, float(d)), true;
    case KTDBIT:
      if (!readUnsigned32(t, &u) || u > 1) return false;
      return store(v, uint8_t(u)), true;
    case KTDCHAR:
      return store(v, t.empty() ? char(0) : t[0]), true;
    case KTDLPSTR:
      // One byte is kept for the terminator: a column of size 10 takes at most 9 characters. The
      // rest of the cell is filled with zeros.
      if (c.right.size < 1 || t.size() > size_t(c.right.size - 1)) return false;
      v.assign(size_t(c.right.size), 0);
      std::memcpy(v.data(), t.data(), t.size());
      return true;
    case KTDLPWSTR: {
      // The cell holds size bytes of 16-bit units, its terminator included.
      const int units = c.right.size / 2;
      if (units < 1) return false;
      std::vector<char16_t> wide(size_t(units) + 1, 0);
      const int n = t.empty() ? 0 : cpToWide(wide.data(), units, t.data(), int(t.size()), cpKtAnsi);
      // Size 20 gives 10 units and so at most 9 characters; a conversion that yields nothing for a
      // non-empty text fails too.
      if ((!t.empty() && n <= 0) || n > units - 1) return false;
      v.assign(size_t(c.right.size), 0);
      std::memcpy(v.data(), wide.data(), 2 * size_t(n));
      return true;
    }
    case KTDDECIMAL: {
      FDecimal f{};
      try {
        if (fdecFromText(&f, t.c_str(), int(t.size())) == nullptr) return false;
      } catch (...) {
        return false;  // the decimal type's own error
      }
      return store(v, f), true;
    }
    case KTDNUMERIC: {
      Numeric96_t n{};
      numericFromText(&n, t.c_str());
      return store(v, n), true;
    }
    case KTDDATE: {
      DateRec date{};
      if (t.size() > kDateTextLimit || dateParse(t.c_str(), &date) < 0) return false;
      return store(v, date), true;
    }
    case KTDTIME: {
      TimeRec time{};
      if (t.size() > kDateTextLimit || timeParse(t.c_str(), &time) < 0) return false;
      return store(v, time), true;
    }
    case KTDTIMESTAMP: {
      DateTimeRec stamp{};
      const size_t space = t.find(' ');
      if (space != std::string::npos) {
        const std::string date = t.substr(0, space), time = t.substr(space + 1);
        if (date.size() > kStampPartLimit || time.size() > kStampPartLimit ||
            dateParse(date.c_str(), &stamp.date) < 0 || timeParse(time.c_str(), &stamp.time) < 0)
          return false;
        return store(v, stamp), true;
      }
      // A date alone compares the date part of the column, a time alone
      // its time part.
      if (t.size() > kDateTextLimit) return false;
      // The date is tried first, and the time only when that fails. Just the part that parsed is
      // stored, together with its matching type.
      if (dateParse(t.c_str(), &stamp.date) >= 0) {
        c.right.type = KTDDATE;
        return store(v, stamp.date), true;
      }
      if (timeParse(t.c_str(), &stamp.time) >= 0) {
        c.right.type = KTDTIME;
        return store(v, stamp.time), true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool KTDFilterExpr::Compile(std::string_view text, const std::vector<KTDColumnDesc>& columns) {
  conditions_.clear();
  tokens_.clear();
  KTDFilterScanner scanner(*this, text, columns);
  if (scanner.compile()) return true;
  // Drops what was emitted before the failure. With empty lists token() gives kEnd, so Evaluate
  // answers false.
  conditions_.clear();
  tokens_.clear();
  return false;
}

// Changes the cursor, the skip flag and the conditions' left values, so one expression must not be
// evaluated by two threads at once.
bool KTDFilterExpr::Evaluate(const unsigned char* row) {
  row_ = row;
  cursor_ = 0;
  skip_ = false;
  return orLevel();
}

// The skip flag spares the comparisons that cannot change an AND chain
// already false or an OR chain already true; the cursor still walks them.
bool KTDFilterExpr::orLevel() {
  // The flag is restored on leaving, so a decided inner chain does not silence the outer one: in
  // (A OR B) AND C with A true, B is skipped but C is still compared.
  const bool saved = skip_;
  bool r = andLevel();
  if (r && !skip_) skip_ = true;
  while (token() == kOr) {
    ++cursor_;
    const bool next = andLevel();
    r = r || next;
    if (r && !skip_) skip_ = true;
  }
  skip_ = saved;
  return r;
}

// The mirror of orLevel: a false operand decides the chain. Results obtained while skipping are
// arbitrary, but r is already false and absorbs them.
bool KTDFilterExpr::andLevel() {
  const bool saved = skip_;
  bool r = unaryLevel();
  if (!r && !skip_) skip_ = true;
  while (token() == kAnd) {
    ++cursor_;
    const bool next = unaryLevel();
    r = r && next;
    if (!r && !skip_) skip_ = true;
  }
  skip_ = saved;
  return r;
}

bool KTDFilterExpr::unaryLevel() {
  if (token() == kOpen) {
    ++cursor_;
    const bool r = orLevel();
    if (token() != kClose) return false;
    ++cursor_;
    return r;
  }
  if (token() == kNot) {
    ++cursor_;
    // While skipping this may turn the placeholder false into true, which the decided chain above
    // discards.
    return !unaryLevel();
  }
  return conditionLevel();
}

bool KTDFilterExpr::conditionLevel() {
  const int32_t t = token();
  if (t < kCondition) return false;
  // Advances before the skip test, so a skipped condition is still consumed and the cursor stays
  // aligned with the grammar.
  ++cursor_;
  if (skip_) return false;
  Condition& c = conditions_[size_t(t - kCondition)];
  // Turns the offset into the address of the cell in the current row.
  c.left.value = reinterpret_cast<intptr_t>(row_) + c.offset;
  return ktdCompareValues(c.left, c.value.data(), c.op, c.right);
}

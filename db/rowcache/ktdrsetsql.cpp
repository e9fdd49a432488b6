// The SQL texts the recordset writes itself: literals, NULL substitutes,
// column expressions, the seek predicate of keyset paging, the lookup and
// page statements, the all-records tail and the tools condition.
//
// The texts are the Oracle ones; the connection's DBMS chooses the parts
// that differ (KTDSqlDialect).  Every value a statement compares with is a
// bound parameter ("?"), except in the all-records tail, which carries the
// additional parameters as literals (quotes doubled, binary as hex digits).
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dbcommon.h"
#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "money/fdecimal_t.h"
#include "numeric/numericformat.h"

namespace {

// snprintf cuts the result at 127 characters, so callers pass only numbers and short fixed parts;
// column names and text values are joined as std::string outside it.
std::string format(const char* pattern, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// The cast to unsigned char is needed because toupper is undefined for negative char values.
bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The name may fill its whole array without a closing zero, so the scan stops at the end of the
// array.
std::string nameOf(const tagKTDRSNAMEBINDING& b) {
  return std::string(b.name, strnlen(b.name, sizeof b.name));
}

// Two upper-case digits for each byte, the high half first: 0x3A gives "3A". A length of zero
// gives an empty string.
std::string hexDigits(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Doubling each quote keeps the text one SQL literal: O'Neil becomes 'O''Neil'.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Day, month and year of a date word; hour, minute, second and hundredths
// of a time word.
struct DateParts {
  int day, month, year;
};
struct TimeParts {
  int hour, minute, second, hundredths;
};
// The day is in the low byte, the month in the next and the year in the upper 16 bits: 0x07E8030F
// is 15, 3, 2024.
DateParts dateOf(uint32_t word) {
  return {int(word & 0xFF), int((word >> 8) & 0xFF), int(word >> 16)};
}
// The largest unit is in the top byte: 0x0E1E0532 is 14:30:05 and 50 hundredths.
TimeParts timeOf(uint32_t word) {
  return {int(word >> 24), int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
}

std::string isoDate(DateParts d) {
  // An all-zero date is the empty date. It is written as 0001-01-01, the date EmptyValueLiteral
  // uses, so that a literal and a NULL substitute agree.
  if (d.day == 0 && d.month == 0 && d.year == 0) d = {1, 1, 1};
  return format("%.4d-%.2d-%.2d", d.year, d.month, d.day);
}
std::string isoTime(TimeParts t) {
  std::string text = format("%.2d:%.2d:%.2d", t.hour, t.minute, t.second);
  return t.hundredths != 0 ? text + format(".%.2d", t.hundredths) : text;
}

// Appends one condition of a WHERE list, after " AND " when one came before.
void addCondition(std::string& out, bool& written, const std::string& condition) {
  if (written) out += " AND ";
  out += condition;
  written = true;
}

// keyDesc 0 means that a column has no not-empty condition. Ask here before calling notEmptyGroup,
// which would write an empty pair of parentheses for a list without any.
bool hasNotEmptyKind(const std::vector<tagKTDRSNAMEBINDING>& list) {
  for (const auto& b : list)
    if (b.keyDesc != 0) return true;
  return false;
}

}  // namespace

// The flags are tested in this order, so oracle wins if several are set. With none set the dialect
// is other, for which SqlLiteral and EmptyValueLiteral write the Oracle forms.
KTDSqlDialect KTDRecordSetImpl::Dialect() const {
  if (dbms_.oracle) return KTDSqlDialect::oracle;
  if (dbms_.sqlite) return KTDSqlDialect::sqlite;
  if (dbms_.postgres) return KTDSqlDialect::postgres;
  return KTDSqlDialect::other;
}

// Appends the value to out in the form of the dialect. The type decides how many bytes are read at
// value, so the two must agree; length counts only for text and binary. A type without a case
// raises an error and appends nothing.
void KTDRecordSetImpl::SqlLiteral(uint32_t type, const void* value, std::string& out,
                                  int32_t length) const {
  const KTDSqlDialect d = Dialect();
  const bool sqlite = d == KTDSqlDialect::sqlite, postgres = d == KTDSqlDialect::postgres;
  switch (type) {
    case KTDBYTE:
      out += format("%d", int(dbLoad<uint8_t>(value)));
      return;
    case KTDSHORT:
      out += format("%d", int(dbLoad<int16_t>(value)));
      return;
    case KTDLONG:
      out += format("%ld", long(dbLoad<int32_t>(value)));
      return;
    case KTDUSHORT:
      out += format("%u", unsigned(dbLoad<uint16_t>(value)));
      return;
    case KTDULONG:
      out += format("%lu", static_cast<unsigned long>(dbLoad<uint32_t>(value)));
      return;
    case KTDBIGINT:
      out += format("%" PRId64, dbLoad<int64_t>(value));
      return;
    case KTDUBIGINT:
      out += format("%" PRIu64, dbLoad<uint64_t>(value));
      return;
    case KTDFLOAT:
      out += format("%f", double(dbLoad<float>(value)));
      return;
    case KTDDOUBLE:
      out += format("%f", dbLoad<double>(value));
      return;
    case KTDDECIMAL: {
      const int64_t raw = dbLoad<FDecimal_t>(value).value;
      // The magnitude is taken in unsigned arithmetic, because negating the smallest int64_t would
      // overflow. Inverting the bits and adding one is right for that value too.
      const uint64_t magnitude = raw >= 0 ? uint64_t(raw) : ~uint64_t(raw) + 1;
      // The raw value counts ten-thousandths: -12345 is written as "-", 1 and 2345, so -1.2345.
      // The sign is written apart because -5 has a whole part of 0 and must still come out as
      // -0.0005.
      out += format("%s%" PRIu64 ".%04" PRIu64, raw < 0 ? "-" : "", magnitude / 10000,
                    magnitude % 10000);
      return;
    }
    case KTDNUMERIC: {
      const Numeric96_t v = dbLoad<Numeric96_t>(value);
      char text[64];
      if (numericFormat(&v, text, sizeof text, 0, v.exponent > 0 ? v.exponent : 0, false) >= 0)
        out += text;
      return;
    }
    case KTDLPSTR: {
      const char* text = static_cast<const char*>(value);
      // A positive length bounds the scan, so a buffer without a closing zero is read no further
      // than that. Without a length the text must end in a zero.
      const size_t n = length > 0 ? strnlen(text, size_t(length)) : std::strlen(text);
      // Oracle takes '' as NULL, and no comparison with NULL is true. An empty text is therefore
      // written there as the single character chr(1), the same substitute that EmptyValueLiteral
      // gives.
      if (n > 0)
        out += quoted(std::string_view(text, n));
      else
        out += sqlite || postgres ? "''" : "chr(1)";
      return;
    }
    case KTDCHAR: {
      // The character is written by its code, so a quote or a control character needs no escaping.
      const unsigned c = dbLoad<uint8_t>(value);
      // PostgreSQL keeps no zero character in a text: its empty text.
      if (postgres && c == 0)
        out += "''";
      else
        out += format(sqlite ? "char(%u)" : "chr(%u)", c);
      return;
    }
    case KTDBINARY: {
      // Binary data has no terminator to look for, so a length of zero or less gives no digits.
      const std::string hex =
          hexDigits(static_cast<const unsigned char*>(value), length > 0 ? size_t(length) : 0);
      // The byte 0x0A becomes X'0A' on SQLite, '\x0A'::bytea on PostgreSQL and '0A' otherwise.
      out += sqlite ? "X'" + hex + "'" : postgres ? "'\\x" + hex + "'::bytea" : "'" + hex + "'";
      return;
    }
    case KTDDATE: {
      const uint32_t word = dbLoad<uint32_t>(value);
      const DateParts p = dateOf(word);
      // Day 00 and month 00 are no date for TO_DATE, so a zero word becomes 1 January of year 1 in
      // the Oracle form. isoDate does the same for the other two dialects.
      if (sqlite)
        out += "'" + isoDate(p) + "'";
      else if (postgres)
        out += "DATE '" + isoDate(p) + "'";
      else if (word == 0)
        out += "TO_DATE ( '01010001', 'dd//mm//yyyy' )";
      else
        out += format("TO_DATE ( '%.2d%.2d%.4d', 'dd//mm//yyyy' )", p.day, p.month, p.year);
      return;
    }
    case KTDTIME: {
      // Oracle has no type for a time alone, so the time is set on 1 January of year 1, as in
      // EmptyValueLiteral. Its DATE holds whole seconds, so the hundredths are left out there.
      const TimeParts t = timeOf(dbLoad<uint32_t>(value));
      if (sqlite)
        out += "'" + isoTime(t) + "'";
      else if (postgres)
        out += "TIME '" + isoTime(t) + "'";
      else
        out += format("TO_DATE ( '%.2d%.2d%.2d01010001', 'hh24/mi/ss/dd/mm/yyyy' )", t.hour,
                      t.minute, t.second);
      return;
    }
    case KTDTIMESTAMP: {
      // The value is two words, the date first and the time four bytes after it.
      const DateParts p = dateOf(dbLoad<uint32_t>(value));
      const TimeParts t = timeOf(dbLoad<uint32_t>(static_cast<const char*>(value) + 4));
      // Hundredths times ten give three digits of milliseconds: 5 hundredths are .050. The closing
      // quote is part of the pattern.
      if (sqlite)  // as sqliteodbc stores a bound time stamp: milliseconds always
        out += "'" + isoDate(p) + " " +
               format("%.2d:%.2d:%.2d.%.3d'", t.hour, t.minute, t.second, t.hundredths * 10);
      else if (postgres)
        out += "TIMESTAMP '" + isoDate(p) + " " + isoTime(t) + "'";
      else
        out += format("TO_DATE ( '%.2d%.2d%.2d%.2d%.2d%.4d', 'hh24/mi/ss/dd/mm/yyyy' )", t.hour,
                      t.minute, t.second, p.day, p.month, p.year);
      return;
    }
    default:
      // A wide text or a large value has no literal here: an empty one
      // would compare with the wrong value.
      KTD_RAISE(64, KTDMSG_UNSUPPORTED_TYPE, 2, 1, 1, const_cast<KTDRecordSetImpl*>(this));
  }
}

// The value that stands in for NULL. ColumnExpression puts it in place of a NULL and notEmptyGroup
// compares columns with it, so a change here alters both which rows pass and where they sort. The
// size counts only for binary values.
std::string KTDRecordSetImpl::EmptyValueLiteral(uint32_t type, int32_t size) const {
  const KTDSqlDialect d = Dialect();
  const bool sqlite = d == KTDSqlDialect::sqlite, postgres = d == KTDSqlDialect::postgres;
  switch (type) {
    case KTDBYTE:
    case KTDSHORT:
    case KTDLONG:
    case KTDFLOAT:
    case KTDDOUBLE:
    case KTDDECIMAL:
    case KTDUSHORT:
    case KTDULONG:
    case KTDNUMERIC:
    case KTDBIGINT:
      return "0";
    case KTDLPSTR:
      return sqlite || postgres ? "''" : "chr (1)";
    case KTDBINARY: {
      // Two digits stand for each byte: a size of 4 gives eight zeros. The Oracle form has the
      // database make the same run of zeros with RPAD.
      const std::string zeros(size_t(size > 0 ? size : 0) * 2, '0');
      if (sqlite) return "X'" + zeros + "'";
      if (postgres) return "'\\x" + zeros + "'::bytea";
      return format("RPAD ('0', %u, '0' )", unsigned(size) * 2);
    }
    case KTDDATE:
      if (sqlite) return "'0001-01-01'";
      if (postgres) return "DATE '0001-01-01'";
      return "TO_DATE ( '01010001', 'dd/mm/yyyy' )";
    case KTDTIME:
    case KTDTIMESTAMP:
      if (sqlite) return type == KTDTIME ? "'00:00:00'" : "'0001-01-01 00:00:00'";
      if (postgres) return type == KTDTIME ? "TIME '00:00:00'" : "TIMESTAMP '0001-01-01 00:00:00'";
      // Hour, minute and second are zero, followed by 1 January of year 1; a time and a time stamp
      // share this text.
      return "TO_DATE ( '00000001010001', 'hh24/mi/ss/dd/mm/yyyy' )";
    case KTDCHAR:
      if (sqlite) return "char(0)";
      if (postgres) return "''";
      return "chr (0)";
    default:
      return "";
  }
}

// A column of the requested order is wrapped so that its NULLs sort and compare like an ordinary
// value: a text column d.NAME becomes NVL(d.NAME,chr (1)) on Oracle. Any other name comes back as
// it is. ORDER BY and the seek predicate reach this through columnReference, so keyset paging
// compares the same expression that it sorts by.
std::string KTDRecordSetImpl::ColumnExpression(const std::string& name) const {
  const KTDSqlDialect d = Dialect();
  if (d == KTDSqlDialect::other) return name;
  for (const tagKTDRSNAMEBINDING& b : requestedOrder_) {
    if (!sameTextIgnoringCase(nameOf(b), name)) continue;
    // A name in braces is a finished expression. It goes out without the braces and gets no NULL
    // substitute: "{a+b}" gives a+b.
    if (!name.empty() && name.front() == '{')
      return name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    const std::string substitute = EmptyValueLiteral(b.valueType, b.length);
    if (d != KTDSqlDialect::oracle) return "coalesce(" + name + "," + substitute + ")";
    const std::string expression = "NVL(" + name + "," + substitute + ")";
    // Oracle's NVL returns VARCHAR2 for character data; the cast makes a one-character column CHAR
    // again.
    return b.valueType == KTDCHAR ? "CAST(" + expression + " AS CHAR)" : expression;
  }
  return name;
}

// A plain name belongs to the main table, whose alias is t: NAME becomes t.NAME. A dotted name
// brings its own table and is the only kind that gets the NULL substitute here.
std::string KTDRecordSetImpl::columnReference(const std::string& name) const {
  return name.find('.') != std::string::npos ? ColumnExpression(name) : "t." + name;
}

// Splits the field list at its commas and passes each item through ColumnExpression. The result is
// kept in dependentFieldsForm_ and reused while that is not empty, so a change to the field list
// or to requestedOrder_ must clear it. For the dialect "other" the list is returned as it stands.
const std::string& KTDRecordSetImpl::DependentFieldsText() const {
  const std::string& fields = textFragments_[5];
  if (fields.empty() || Dialect() == KTDSqlDialect::other) return fields;
  if (!dependentFieldsForm_.empty()) return dependentFieldsForm_;
  std::string joined;
  for (size_t at = 0;;) {
    size_t start = at;
    while (start < fields.size() && fields[start] == ' ') ++start;
    // A braced item may hold commas: its own comma comes after the brace.
    size_t searchFrom = start;
    if (start < fields.size() && fields[start] == '{')
      searchFrom = std::min(fields.find('}', start), fields.size());
    // In "{f(a,b)}, c" the search starts at the closing brace, so the items are {f(a,b)} and c.
    // Without a closing brace the rest of the text is one item.
    const size_t comma = std::min(fields.find(',', searchFrom), fields.size());
    std::string item = fields.substr(start, comma - start);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    // at is 0 only for the first item, since every later one starts after a comma.
    if (at > 0) joined += ",";
    if (item.size() >= 2 && item.front() == '{' && item.back() == '}')
      joined += item.substr(1, item.size() - 2);
    else
      joined += ColumnExpression(item);
    if (comma == fields.size()) break;
    at = comma + 1;
  }
  dependentFieldsForm_ = joined;
  return dependentFieldsForm_;
}

// The first column with a keyDesc chooses the joiner for the whole group: 1 joins with OR, so one
// non-empty column is enough, and anything else joins with AND, so all must be non-empty. Two
// numeric columns A and B with keyDesc 1 give (t.A <> 0 OR t.B <> 0).
std::string KTDRecordSetImpl::notEmptyGroup(const std::vector<tagKTDRSNAMEBINDING>& list) const {
  const char* joiner = nullptr;
  std::string terms;
  for (const tagKTDRSNAMEBINDING& b : list) {
    if (b.keyDesc == 0) continue;
    if (joiner == nullptr)
      joiner = b.keyDesc == 1 ? " OR " : " AND ";
    else
      terms += joiner;
    terms += "t." + nameOf(b) + " <> " + EmptyValueLiteral(b.valueType, b.length) + " ";
  }
  return " (" + terms + ")";
}

// Writes "comes after this key" (or before it) column by column. Keys A, B and C, all ascending,
// none fixed, with KTDFIND_GREATER give t.A > ? OR t.A = ? AND (t.B > ? OR t.B = ? AND (t.C > ?)).
// AND binds tighter than OR, so no more parentheses are needed. bindSearchParameters supplies the
// values in this same order, so change both together. Any other comparison appends nothing.
void KTDRecordSetImpl::BuildSeekPredicate(const std::vector<tagKTDRSNAMEBINDING>& keys,
                                          int32_t comparison, int32_t fixedKeys,
                                          std::string& out) const {
  if (comparison != KTDFIND_LESS && comparison != KTDFIND_GREATER &&
      comparison != KTDFIND_GREATER_EQUAL && comparison != KTDFIND_LESS_EQUAL)
    return;
  const bool forward = comparison == KTDFIND_GREATER || comparison == KTDFIND_GREATER_EQUAL;
  const bool strict = comparison == KTDFIND_LESS || comparison == KTDFIND_GREATER;
  const int32_t n = int32_t(keys.size());
  for (int32_t i = 1; i <= n; ++i) {
    const tagKTDRSNAMEBINDING& k = keys[size_t(i - 1)];
    const bool ascending = k.direction != 2;
    const std::string column = columnReference(nameOf(k));
    // Going forward in a descending column means going to smaller values, so the sign is ">" only
    // when both are true or both are false.
    if (i > fixedKeys) out += column + (forward == ascending ? " >" : " <");
    // The first fixedKeys columns are held by equality alone: with A fixed, the keys A and B give
    // t.A = ? AND (t.B > ?).
    if (i < n) {
      if (i > fixedKeys) out += " ? OR ";
      out += column + " = ? AND (";
    } else if (i > fixedKeys) {
      // The ">" or "<" is already written, so "=" completes it to ">=" or "<=".
      out += strict ? " ?" : "= ?";
    } else {
      out += column + "= ?";
    }
  }
  // Each column before the last has opened one parenthesis.
  for (int32_t i = 1; i < n; ++i) out += ")";
}

// Counts the placeholders of BuildSeekPredicate: two for each free column before the last, and one
// for each fixed column and for the last. Three keys need 5 with none fixed and 4 with one fixed.
// An equality lookup needs one for each key.
int32_t KTDRecordSetImpl::SeekParamCount(const std::vector<tagKTDRSNAMEBINDING>& keys,
                                         bool equality, int32_t fixedKeys) {
  const int32_t n = int32_t(keys.size());
  if (n == 0) return 0;
  if (equality) return n;
  return fixedKeys < n ? 2 * n - fixedKeys - 1 : n;
}

std::string KTDRecordSetImpl::fromList(bool extended) const {
  // A dependent text that begins with the main table's name is taken as the whole FROM list, so it
  // must itself give that table the alias t. Any other text is appended after the main table.
  const std::string& dependent = textFragments_[4];
  const std::string& table = builderTable();
  if (extended && dependent.size() >= table.size() &&
      dependent.compare(0, table.size(), table) == 0)
    return dependent;
  std::string list = table + " t";
  if (extended && !dependent.empty()) list += "," + dependent;
  return list;
}

void KTDRecordSetImpl::selectHead(std::string& out, bool extended, const std::string& hint) const {
  out += "SELECT ";
  // The default hint asks Oracle to bring the first rows quickly; other databases read it as a
  // comment.
  out += hint.empty() ? "/*+FIRST_ROWS */" : hint;
  out += selectList_.empty() ? " t.*" : " " + selectList_;
  if (extended && !textFragments_[5].empty()) out += "," + DependentFieldsText();
  // Order columns with offset -2 are selected as well, in the form ColumnExpression gives them, so
  // that their values come back with the row.
  for (const tagKTDRSNAMEBINDING& b : requestedOrder_)
    if (b.offset == -2) out += "," + ColumnExpression(nameOf(b));
  // "t.*" brings the format column by itself; only a select list of its own needs it by name. It
  // goes last, where statementColumns expects it.
  if (!selectList_.empty() && formatColumn_) out += ",t.T_FMTBLOBDATA_XXXX";
  out += " FROM " + fromList(extended);
}

// lockFlags_ 0 waits for a locked row and 1 gives up at once; another value, or a lockType_ other
// than 0, writes no lock here. runSearchText looks for this exact text at the end of a statement
// to put its LIMIT before it, so nothing may follow it.
std::string KTDRecordSetImpl::lockSuffix() const {
  if ((lockFlags_ != 0 && lockFlags_ != 1) || lockType_ != 0) return "";
  if (Dialect() == KTDSqlDialect::sqlite) return "";  // the database write lock serves
  return lockFlags_ == 1 ? " FOR UPDATE NOWAIT" : " FOR UPDATE";
}

// Every statement takes the condition texts in this order. The additional parameters are matched
// to placeholders by position, so a new order here would give values to the wrong ones. The
// pointers lead to members, and BuildAllRecordsTail tells the filter text by its address.
std::array<const std::string*, 4> KTDRecordSetImpl::conditionTexts() const {
  return {&textFragments_[6], &textFragments_[7], &toolsCondition_, &textFragments_[0]};
}

bool KTDRecordSetImpl::anyConditionText() const {
  for (const std::string* text : conditionTexts())
    if (!text->empty()) return true;
  return false;
}

void KTDRecordSetImpl::BuildSelectSql(const std::vector<tagKTDRSNAMEBINDING>& equalKeys,
                                      const std::vector<tagKTDRSNAMEBINDING>& order,
                                      std::string& out, bool extended,
                                      const std::string& hint) const {
  selectHead(out, extended, hint);
  // Without keys the text ends at the FROM list: no condition, order or lock follows.
  if (equalKeys.empty()) return;
  out += " WHERE ";
  for (size_t i = 0; i < equalKeys.size(); ++i) {
    if (i > 0) out += " AND ";
    out += " ( " + columnReference(nameOf(equalKeys[i])) + " = ? )";
  }
  // extended brings in the dependent tables through selectHead and the condition texts, which may
  // name those tables, here.
  if (extended)
    for (const std::string* text : conditionTexts())
      if (!text->empty()) out += " AND  (" + *text + ")";
  if (hasNotEmptyKind(equalKeys)) out += " AND " + notEmptyGroup(equalKeys);
  for (size_t i = 0; i < order.size(); ++i)
    out += (i == 0 ? " ORDER BY " : ", ") + columnReference(nameOf(order[i]));
  out += lockSuffix();
}

// Writes the statement that reads a page in the order of navigationKey_; an equality lookup goes
// to BuildSelectSql instead. With ascending false every sort direction is turned round, so that
// the rows nearest to the key come first when reading backwards.
void KTDRecordSetImpl::BuildPageSelect(const std::vector<tagKTDRSNAMEBINDING>& keys,
                                       std::string& out, int32_t fixedKeys, int32_t rangeMode,
                                       const std::string& hint, int32_t comparison,
                                       bool ascending) const {
  if (comparison == KTDFIND_EQUAL) return BuildSelectSql(keys, navigationKey_, out, true, hint);
  const size_t begin = out.size();
  selectHead(out, true, hint);
  const bool seek = (!keys.empty() && comparison != 0) || rangeMode != 0;
  // 1=2 gives a result with columns but no rows. bindSearchParameters still binds the additional
  // parameters for it, but no key or range values, so no seek or range is written.
  if (emptyQuery_) {
    out += " WHERE  1=2 ";
    for (const std::string* text : {&textFragments_[6], &textFragments_[7]})
      if (!text->empty()) out += " AND (" + *text + ")";
  } else {
    // Only the conditions there are: no keys to seek by, or no columns to
    // range over, write nothing (never an empty group).
    std::string where;
    bool written = false;
    if (seek) {
      // In range mode 2 with an inclusive comparison the BETWEEN conditions alone bound the page.
      // bindSearchParameters makes the same test; if the two differed, the values would no longer
      // fit the placeholders.
      const bool rangeOnly = rangeMode == 2 && (comparison == KTDFIND_GREATER_EQUAL ||
                                                comparison == KTDFIND_LESS_EQUAL);
      std::string predicate;
      if (!rangeOnly) BuildSeekPredicate(keys, comparison, fixedKeys, predicate);
      if (!predicate.empty()) addCondition(where, written, " (" + predicate + ")");
      // Two placeholders for each order column, the lower end first. They come after the key
      // values, which is the order of binding.
      if ((rangeMode == 2 || rangeMode == 3) && !orderBindings_.empty()) {
        std::string range = " (";
        for (size_t i = 0; i < orderBindings_.size(); ++i)
          range +=
              (i > 0 ? " AND " : "") + ("t." + nameOf(orderBindings_[i])) + " BETWEEN ? AND ? ";
        addCondition(where, written, range + ")");
      }
    }
    if (hasNotEmptyKind(orderBindings_))
      addCondition(where, written, notEmptyGroup(orderBindings_));
    for (const std::string* text : conditionTexts())
      if (!text->empty()) addCondition(where, written, " (" + *text + ")");
    if (written) out += " WHERE " + where;
  }
  for (size_t i = 0; i < navigationKey_.size(); ++i) {
    const tagKTDRSNAMEBINDING& k = navigationKey_[i];
    // A direction other than 1 or 2 has no sort order. The text is cut back to its length on
    // entry, so the caller gets no half statement, and runSearchText does not run an empty one.
    if (k.direction != 1 && k.direction != 2) {
      out.resize(begin);
      return;
    }
    const bool descends = k.direction == 2;
    out += (i == 0 ? " ORDER BY " : ", ") + columnReference(nameOf(k));
    // DESC is written for a descending column read in its own order and for an ascending column
    // read backwards.
    if (ascending == descends) out += " DESC";
  }
  out += lockSuffix();
}

std::string KTDRecordSetImpl::LockingWrapper(const std::string& page) const {
  switch (Dialect()) {
    case KTDSqlDialect::sqlite:
      return page + " LIMIT 1";
    case KTDSqlDialect::postgres:
      return page + (lockFlags_ == 1 ? " LIMIT 1 FOR UPDATE NOWAIT" : " LIMIT 1 FOR UPDATE");
    default:
      // Oracle numbers rows before ORDER BY sorts them, so the ordered page has to be an inner
      // query for ROWNUM < 2 to take its first row.
      return "SELECT * FROM (" + page + ") WHERE ROWNUM < 2 FOR UPDATE";
  }
}

// The text with every "?" outside quoted text replaced by the literal of
// the next additional parameter.
std::string KTDRecordSetImpl::withParameterLiterals(const std::string& text, size_t& next) const {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote turns the flag twice, so the "?" in 'O''X?' still counts as quoted.
    if (c == '\'') quoted = !quoted;
    if (c != '?' || quoted || next >= additionalParams_.size()) {
      out += c;
      continue;
    }
    // next belongs to the caller and runs on from text to text: if the first text uses two
    // parameters, the second begins with the third.
    const tagKTDBINDING& p = additionalParams_[next++];
    const int32_t length =
        p.indicator != nullptr && *p.indicator >= 0 ? *p.indicator : p.bufferLength;
    // The pointer is tested here because SqlLiteral reads through it. The flag bits are taken off
    // the type since SqlLiteral compares with the bare type codes.
    if ((p.indicator != nullptr && *p.indicator == KTD_IND_NULL) || p.data == nullptr)
      out += "NULL";
    else
      SqlLiteral(p.valueType & ~uint32_t(KTDBIND_COLUMN | KTDBIND_REBIND), p.data, out, length);
  }
  return out;
}

// Writes everything from FROM on, with values as literals, so the statement needs no binding. It
// adds neither an order nor a lock.
void KTDRecordSetImpl::BuildAllRecordsTail(std::string& out) const {
  out += " FROM " + fromList(true);
  const auto* hints = static_cast<const tagKTDADVHINTS*>(advHints_);
  const bool range = hints != nullptr && hints->rangeKind == 2 && hints->lowValues != nullptr &&
                     hints->highValues != nullptr && !orderBindings_.empty();
  // WHERE is written before the conditions, so this test must cover exactly the cases that add one
  // below. Extend it together with them.
  if (hasNotEmptyKind(orderBindings_) || anyConditionText() || range) out += " WHERE ";
  bool written = false;
  if (range) {
    std::string between = " (";
    for (size_t i = 0; i < orderBindings_.size(); ++i) {
      const tagKTDRSNAMEBINDING& b = orderBindings_[i];
      const void* low = static_cast<const char*>(hints->lowValues) + b.offset;
      const void* high = static_cast<const char*>(hints->highValues) + b.offset;
      // BETWEEN matches nothing when its first bound is the larger. The ends of a descending
      // column are therefore swapped, as bindSearchParameters does.
      if (b.direction == 2) std::swap(low, high);
      if (i > 0) between += " AND ";
      between += "t." + nameOf(b) + " BETWEEN ";
      SqlLiteral(b.valueType, low, between, b.length);
      between += " AND ";
      SqlLiteral(b.valueType, high, between, b.length);
    }
    addCondition(out, written, between + ")");
  }
  if (hasNotEmptyKind(orderBindings_)) addCondition(out, written, notEmptyGroup(orderBindings_));
  size_t next = 0;
  for (const std::string* text : conditionTexts()) {
    if (text->empty()) continue;
    // The filter text is copied as it stands: a "?" in it takes no additional parameter.
    const bool filter = text == &textFragments_[0];
    addCondition(out, written, " (" + (filter ? *text : withParameterLiterals(*text, next)) + ")");
  }
}

// Takes the "{expression}." prefix and the braces around a name or expression out of a condition:
// "{expression}.{a+b} = 1" becomes "a+b = 1".
std::string KTDRecordSetImpl::NormaliseToolsWhere(std::string_view text) {
  static constexpr std::string_view kPrefix = "{expression}.";
  std::string out;
  bool braced = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The prefix is dropped only when text follows it. At the very end the brace rules below apply
    // and leave "expression.".
    if (text.compare(i, kPrefix.size(), kPrefix) == 0 && i + kPrefix.size() < text.size()) {
      // The prefix has 13 characters; the loop's own step makes the thirteenth.
      i += kPrefix.size() - 1;
      continue;
    }
    if (text[i] == '{' && !braced) {
      braced = true;
      continue;
    }
    if (text[i] == '}' && braced) {
      braced = false;
      continue;
    }
    out += text[i];
  }
  return out;
}

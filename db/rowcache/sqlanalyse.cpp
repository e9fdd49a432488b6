/*
 * Cuts the table name and the column aliases out of a SELECT by locating keywords and taking the
 * text between them. sqlFindKeyword carries the rest: sqlSplitSelect uses it to accept or refuse a
 * statement, and sqlCollectAliases reads the select list once a statement is accepted, through
 * sqlParseSelectList and KTDSqlTokens. Offsets found in an upper-cased copy are applied to the
 * original text, so upper-casing must never change the length. The tokens are cut from a view, so
 * the statement must outlive the reader.
 */
#include "sqlanalyse.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Changes ASCII letters alone, whatever the locale; other bytes keep their value.
char upperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when the position lies outside quoted text and bracketed names,
// scanning the text from its start.
bool outsideQuotes(std::string_view text, size_t position) {
  bool quoted = false, bracketed = false;
  int opened = 0, closed = 0;
  for (size_t i = 0; i < position; ++i) {
    const char c = text[i];
    const bool doubled = i + 1 < position && text[i + 1] == c;
    if (c == '\'') {
      // An empty literal '' met outside a string also takes this path. Skipping both quotes leaves
      // the state as it was, just as opening and closing would.
      if (doubled)
        ++i;
      else
        quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c != '[' && c != ']') continue;
    if (doubled) {
      ++i;
      continue;
    }
    (c == '[' ? opened : closed) += 1;
    bracketed = opened - closed > 0;
  }
  return !quoted && !bracketed;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperCopy(a) == upperCopy(b);
}

}  // namespace

size_t sqlFindKeyword(std::string_view text, std::string_view keyword, size_t from) {
  // Each hit is checked from the start of the text, not from the search offset, because from may
  // itself lie inside a quoted part.
  const std::string upper = upperCopy(text);
  for (size_t at = upper.find(keyword, from); at != std::string::npos;
       at = upper.find(keyword, at + keyword.size()))
    if (outsideQuotes(upper, at)) return at;
  return std::string_view::npos;
}

bool sqlHasJoin(std::string_view text) {
  return sqlFindKeyword(text, ",") != std::string_view::npos ||
         sqlFindKeyword(text, " JOIN ") != std::string_view::npos;
}

bool sqlSplitSelect(std::string_view text, std::string* table) {
  if (table != nullptr) table->clear();
  const size_t from = sqlFindKeyword(text, " FROM ");
  if (from == std::string_view::npos) return false;
  if (sqlFindKeyword(text, " GROUP BY ") != std::string_view::npos ||
      sqlFindKeyword(text, " UNION ") != std::string_view::npos)
    return false;
  // Only a WHERE or ORDER BY after the FROM keyword can end its part.
  const size_t where = sqlFindKeyword(text, " WHERE ", from + 1);
  const size_t order = sqlFindKeyword(text, " ORDER BY ", from + 1);
  // An absent keyword is npos, the largest size_t, so the minimum falls to the other keyword or to
  // the end of the text.
  const size_t end = std::min({where, order, text.size()});
  const std::string_view part = text.substr(from, end - from);
  if (sqlHasJoin(part)) return false;
  if (table == nullptr) return true;
  // 6 is the length of " FROM ". For "SELECT A FROM T X WHERE B = 1", from is 8 and end is 17,
  // part is " FROM T X" and the name is "T X".
  std::string_view name = part.substr(6);
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  // Also keeps the loop below from calling back() on an empty view.
  if (name.empty()) throw std::out_of_range("invalid string position");
  while (isBlank(name.back())) name.remove_suffix(1);
  table->assign(name);
  return true;
}

bool KTDSqlTokens::sqlNextToken(std::string& token, bool quoteMode) {
  token.clear();
  while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
  if (rest_.empty()) return false;
  if (rest_.front() == ',') {
    token = ",";
    rest_.remove_prefix(1);
    return true;
  }
  bool quoted = false;
  size_t n = 0;
  for (; n < rest_.size(); ++n) {
    const char c = rest_[n];
    if (quoteMode && c == '"') quoted = !quoted;
    // The comma is left in the text, so the next call returns it as a token of its own. An
    // unclosed double quote in quote mode runs to the end of the text.
    if (!quoted && (c == ' ' || c == ',')) break;
  }
  token.assign(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return true;
}

void sqlParseSelectList(std::string_view list, KTDAliasMap& map, bool upper) {
  KTDSqlTokens tokens(list);
  std::string expression, alias, next;
  for (;;) {
    if (!tokens.sqlNextToken(expression, false) || expression == ",") return;
    if (!tokens.sqlNextToken(alias, true)) return;
    if (sameText(alias, "AS") && !tokens.sqlNextToken(alias, true)) return;
    // The item had no alias and its comma is already consumed, so the next item starts here. "A AS
    // X, B, C Y" gives X -> A and Y -> C.
    if (alias == ",") continue;
    const bool quotedAlias = alias.front() == '"';
    if (upper) {
      expression = upperCopy(expression);
      if (!quotedAlias) alias = upperCopy(alias);
    }
    if (quotedAlias && alias.size() >= 2 && alias.back() == '"')
      alias = alias.substr(1, alias.size() - 2);
    map.emplace(alias, expression);
    if (!tokens.sqlNextToken(next, false) || next != ",") return;
  }
}

void sqlCollectAliases(std::string_view statement, KTDAliasMap& map, bool upper) {
  std::string table;
  try {
    if (!sqlSplitSelect(statement, &table) || sqlHasJoin(table)) return;
  } catch (const std::out_of_range&) {
    return;
  }
  const size_t select = sqlFindKeyword(statement, "SELECT ");
  if (select == std::string_view::npos) return;
  const size_t from = sqlFindKeyword(statement, "FROM ");
  const size_t start = select + 7;
  // Drops the blank before FROM. In "SELECT A X FROM T" start is 7 and FROM is at 11, so end is 10
  // and the list is "A X". The lower bound keeps end - start from wrapping below zero.
  const size_t end = from == std::string_view::npos || from < start + 1 ? start : from - 1;
  // Cleared after the last refusal, so a statement that is turned down leaves the earlier aliases
  // in place.
  map.clear();
  sqlParseSelectList(statement.substr(start, end - start), map, upper);
}

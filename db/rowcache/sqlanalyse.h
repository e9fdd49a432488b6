// The statement analyser: which single table a plain SELECT reads, and which
// result names of its select list are aliases of which expressions.
//
// It is a keyword search, not a parser.  Keywords are searched without
// regard to case, outside quoted text ('...', with '' inside) and outside
// bracketed names ([...], with [[ and ]] inside); their blanks are part of
// them (" FROM "), so a keyword next to a line break or a tab is not found.
// A statement with GROUP BY or UNION, or whose FROM part names more than one
// table (a ',' or " JOIN "), is refused.
//
// The statement is the program's own SQL; nothing here makes it safe to run.
#pragma once

#include <map>
#include <string>
#include <string_view>

using KTDAliasMap = std::map<std::string, std::string>;

// The offset of the first occurrence of keyword (given in upper case) at or
// after from that lies outside quotes and brackets; npos when there is none.
size_t sqlFindKeyword(std::string_view text, std::string_view keyword, size_t from = 0);

// True when text holds a ',' or " JOIN " outside quotes and brackets.
bool sqlHasJoin(std::string_view text);

// True when the statement reads from exactly one table; table (when given)
// receives the FROM part (the table and any alias) without its blanks.  A
// FROM part that holds nothing but blanks throws std::out_of_range
// ("invalid string position").
bool sqlSplitSelect(std::string_view text, std::string* table);

// Reads the select list token by token.  A token is "," or a run of
// characters up to a blank or a ','; in quote mode blanks and commas between
// double quotes belong to the token (the quotes stay in it).
class KTDSqlTokens {
 public:
  explicit KTDSqlTokens(std::string_view text) : rest_(text) {}
  // False, with an empty token, when no token is left.
  bool sqlNextToken(std::string& token, bool quoteMode);

 private:
  std::string_view rest_;
};

// Adds the aliases of a select list ("A AS X, B Y, C" gives X -> A and
// Y -> B) to map; a key already there keeps its expression.  With upper set
// the expression is upper-cased, and so is an alias that is not in double
// quotes; a quoted alias loses its quotes and keeps its case.  An item
// whose expression holds blanks ends the collection.
void sqlParseSelectList(std::string_view list, KTDAliasMap& map, bool upper);

// Replaces map by the aliases of the statement's select list when the
// statement reads from one table; otherwise map is left as it was.
void sqlCollectAliases(std::string_view statement, KTDAliasMap& map, bool upper);

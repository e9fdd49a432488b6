// Local filter expressions: a text such as "Amount >= 100 AND NOT (State = 2)"
// compiled against the row cache's columns into conditions and a token
// list, then evaluated against row images.  The language:
//
//   or   := and {OR and}        and := unary {AND unary}
//   unary:= {NOT} ("(" or ")" | column operator literal)
//
// Only the space character separates; AND, OR, NOT and LIKE are keywords
// in any case when a delimiter (space, tab, < > = ( ) # ' or the end)
// follows them.  Operators: = < > >= <= <> and LIKE (equality).  Literals:
// '...' and #...# without escapes, or a run of ".:0123456789" (a minus is
// never part of a number).  Column names are compared exactly, the first
// column of the name wins, and a name of 128 characters or more fails.
// Text after a complete expression is ignored once its first token scans.
// A literal is converted to its column's type when the text compiles;
// one that does not convert (or a text literal longer than its column)
// fails the compilation.  Expressions never become SQL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "coldesc.h"

class KTDFilterExpr {
 public:
  // False when the text (not empty) does not compile.
  bool Compile(std::string_view text, const std::vector<KTDColumnDesc>& columns);
  // Whether a row image satisfies the compiled expression.
  bool Evaluate(const unsigned char* row);

  // Token codes of the compiled list; a condition k is kCondition + k.
  enum : int32_t { kOpen = 2, kClose = 3, kOr = 4, kAnd = 5, kNot = 6, kEnd = 9, kCondition = 100 };
  const std::vector<int32_t>& Tokens() const { return tokens_; }

 private:
  friend class KTDFilterScanner;
  struct Condition {
    KTDColumnDesc left;  // the column; its value offset is moved onto each row
    intptr_t offset = 0;
    KTDColumnDesc right;  // the literal's type
    int32_t op = 0;
    std::vector<unsigned char> value;
  };
  bool orLevel();
  bool andLevel();
  bool unaryLevel();
  bool conditionLevel();
  int32_t token() const { return cursor_ < tokens_.size() ? tokens_[cursor_] : kEnd; }

  std::vector<Condition> conditions_;
  std::vector<int32_t> tokens_;
  size_t cursor_ = 0;
  bool skip_ = false;
  const unsigned char* row_ = nullptr;
};

// The SQL text of a filter condition (filtercond.h) for record sources
// that run over SQL, in two forms.
//
// sqlCondition (condition, column name, buffer, mode): the Oracle WHERE
// fragment with the value spliced in as literals (sqlliteral.h; output by
// mode as there).  Not for outside input: the column name goes in as
// given and a text's own "%" and "_" stay wildcards.  Exact types compare
// with "=", "!=", "<", ">", "<=", ">=" (FT_DECIMAL too when dec is 4 or
// more); floats, money, FT_DECIMAL and FT_NUMERIC compare against the
// bounds value - t and value + t of the filter test's tolerance (floats
// with dec + 1 decimals, at least 1; money and FT_DECIMAL with 4; FT_NUMERIC
// with d + 1); FT_SHTM against the minute's seconds 0 and 59; texts as
// UPPER(column) LIKE, = or != the upper-cased literal, text operator 1
// through the SQL condition hook.  Null when the column field's type
// differs, for another type or operator, a floating value that is not a
// number or infinite, a literal longer than 126 characters, or an unset
// hook.
// sqlSetCondHook (hook): installs the SQL condition hook (null for none)
// and returns the previous one; it answers text operator 1's fragment for
// (value, column name, buffer, mode) by mode.
//
// sqlConditionBind (condition, column name, out): the same condition as a
// fragment with a "?" for each literal and the values to bind in order,
// typed (never spliced); a LIKE value has "\", "%" and "_" escaped, as
// "(UPPER(COL) LIKE ? ESCAPE '\')".  The column name must be a plain name
// ([A-Za-z][A-Za-z0-9_$#]*) or a double-quoted one with inner quotes
// doubled.  Answers 0 and fills out, or 1 (out cleared) where sqlCondition
// answers null, for a bad column name, and for text operator 1, which has
// no bound form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/data/filter/filtercond.h"

typedef char* (*SqlCondHook)(const char* value, const char* column, char* buffer, int mode);

char* sqlCondition(const FilterCond* condition, const char* column, char* buffer, int mode);
SqlCondHook sqlSetCondHook(SqlCondHook hook);

// A bound value: its kind and text ("YYYY-MM-DD" for dates, "YYYY-MM-DD
// HH:MM:SS" for times, decimal amounts as their digits, texts as their
// bytes), with the number itself for the int and double kinds.
enum SqlBindKind {
  kSqlBindInt,
  kSqlBindDouble,
  kSqlBindDecimal,
  kSqlBindText,
  kSqlBindDate,
  kSqlBindTimestamp
};
struct SqlBindValue {
  SqlBindKind kind;
  std::string text;
  int64_t integer = 0;
  double real = 0;
};
struct SqlBoundCondition {
  std::string fragment;
  std::vector<SqlBindValue> values;
};

int sqlConditionBind(const FilterCond* condition, const char* column, SqlBoundCondition* out);
// "int", "double", "decimal", "text", "date", "timestamp".
const char* sqlBindKindName(SqlBindKind kind);
// 1 when the column name may stand in a bound fragment.
int sqlColumnNameOk(const char* column);

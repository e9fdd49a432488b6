// The statement analyser: the table of a single-table SELECT, the refusals,
// and the aliases of the select list.
#include "sqlanalyse.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each statement is split twice, with and without an output string. The accepted table part is the
// text after FROM up to the next keyword, without its outer blanks, so an alias stays in it, as in
// "T t".
TEST(SqlAnalyser, TablePartOfSingleTableSelects) {
  struct Case {
    const char* statement;
    bool accepted;
    const char* table;
  } cases[] = {
      {"SELECT a, b FROM T t WHERE x = 1", true, "T t"},
      {"select a from t", true, "t"},
      {"SELECT a FROM T ORDER BY a", true, "T"},
      {"SELECT a FROM T   WHERE b = 1 ORDER BY a", true, "T"},
      {"SELECT a FROM T ORDER BY a WHERE", true, "T"},
      {"SELECT a FROM  S.T  ", true, "S.T"},
      // More than one table, or what the analyser does not take apart.
      {"SELECT a FROM T, U", false, ""},
      {"SELECT a FROM T JOIN U ON T.x = U.x", false, ""},
      {"SELECT a FROM T GROUP BY a", false, ""},
      {"SELECT a FROM T UNION SELECT a FROM U", false, ""},
      {"SELECT a FROM T WHERE b IN (SELECT b FROM U GROUP BY b)", false, ""},
      // Keywords keep their blanks: a line break or a tab hides them.
      {"SELECT a\nFROM T", false, ""},
      {"SELECT a\tFROM T", false, ""},
      {"SELECT a FROM T\nWHERE b = 1", true, "T\nWHERE b = 1"},
      // Quoted text and bracketed names hide keywords, doubled quotes too.
      {"SELECT ' FROM X' AS q FROM T", true, "T"},
      {"SELECT 'it''s FROM X' FROM T WHERE c = ' GROUP BY '", true, "T"},
      {"SELECT [a FROM b] FROM T", true, "T"},
      {"SELECT [a [[ FROM ]] b] FROM T", true, "T"},
      {"SELECT a FROM T WHERE b = ', x' AND c = ' JOIN '", true, "T"},
      {"SELECT a FROM T WHERE b = ' UNION '", true, "T"},
      {"SELECT ' FROM X'", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The string starts filled because a refusal must clear it: the refused cases expect an empty
    // table, not the old text.
    std::string table = "left over";
    EXPECT_EQ(sqlSplitSelect(c.statement, &table), c.accepted);
    EXPECT_EQ(table, c.table);
    // A null output asks for the verdict alone, which must match the one given with a string.
    EXPECT_EQ(sqlSplitSelect(c.statement, nullptr), c.accepted);
  }
}

TEST(SqlAnalyser, EmptyFromPartIsAnOutOfRangeError) {
  std::string table;
  try {
    // One blank belongs to " FROM " and the other to " WHERE ", so both keywords are found with
    // nothing between them. The error comes from cutting out that empty part, so the same
    // statement passes with a null output.
    sqlSplitSelect("SELECT a FROM  WHERE b = 1", &table);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
  EXPECT_TRUE(sqlSplitSelect("SELECT a FROM  WHERE b = 1", nullptr));
}

// The result is the index of the keyword's leading blank. In "'x'' FROM y' FROM b" the doubled
// quote keeps the text open until index 11, so the match is at 12. An unclosed quote hides
// everything after it and gives npos.
TEST(SqlAnalyser, KeywordSearchSkipsQuotesAndBrackets) {
  struct Case {
    const char* text;
    const char* keyword;
    size_t at;
  } cases[] = {
      {"a from b", " FROM ", 1},
      {"'x FROM y' FROM b", " FROM ", 10},
      {"'x'' FROM y' FROM b", " FROM ", 12},
      {"'' FROM b", " FROM ", 2},
      {"[x FROM y] FROM b", " FROM ", 10},
      {"[x]] FROM y] FROM b", " FROM ", 12},
      {"'x FROM y", " FROM ", std::string::npos},
      {"a,b", ",", 1},
      {"'a,b'", ",", std::string::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sqlFindKeyword(c.text, c.keyword), c.at);
  }
}

// The map leads from alias to expression. The upper flag changes both, but a quoted alias keeps
// its case, and when an alias comes twice the first expression stays.
TEST(SqlAnalyser, AliasesOfTheSelectList) {
  struct Case {
    const char* statement;
    bool upper;
    KTDAliasMap aliases;
  } cases[] = {
      {"SELECT A AS X, B Y, C FROM T", false, {{"X", "A"}, {"Y", "B"}}},
      {"select a as x, b y from t", true, {{"X", "A"}, {"Y", "B"}}},
      {"select a as x, b y from t", false, {{"x", "a"}, {"y", "b"}}},
      {"SELECT a AS \"Name\", b FROM T", true, {{"Name", "A"}}},
      {"SELECT a \"Two words, one alias\" FROM T", false, {{"Two words, one alias", "a"}}},
      {"SELECT a x, a x2, b x FROM T", false, {{"x", "a"}, {"x2", "a"}}},
      // An item whose expression holds blanks ends the collection there;
      // its first blank-free pieces make a pair that names no column.
      {"SELECT a x, b + 1 y, c z FROM T", false, {{"x", "a"}, {"+", "b"}}},
      {"SELECT a, b FROM T", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The old entry must go for an accepted statement, even when its select list has no alias at
    // all.
    KTDAliasMap map{{"old", "entry"}};
    sqlCollectAliases(c.statement, map, c.upper);
    EXPECT_EQ(map, c.aliases);
  }
}

TEST(SqlAnalyser, RefusedStatementLeavesTheAliasesAsTheyWere) {
  for (const char* statement :
       {"SELECT a x FROM T, U", "SELECT a x FROM T GROUP BY a", "SELECT a x FROM  WHERE b = 1"}) {
    SCOPED_TRACE(statement);
    KTDAliasMap map{{"old", "entry"}};
    // Nothing is thrown here either, although the third statement makes sqlSplitSelect throw when
    // it is asked for the table.
    sqlCollectAliases(statement, map, false);
    EXPECT_EQ(map, (KTDAliasMap{{"old", "entry"}}));
  }
}

}  // namespace

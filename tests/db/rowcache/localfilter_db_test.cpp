// Local filters, sorts and text searches of client-cache recordsets on real
// databases, with the database's own WHERE and ORDER BY on the same rows as
// the oracle; a table-mode sort text ordering the page statements; and the
// background prefetch thread reading one row ahead, stopped by Close.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "windowfixture.h"

namespace {

using namespace windowtest;

class LocalFilter : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    plain_->exec(
        "create table f (Id integer primary key, Name varchar(20), Amount integer, State "
        "integer)");
    // Ties in Name and Amount, names of both cases and of Cyrillic letters
    // in CP866 bytes (SQLite compares the bytes as the cache does).
    const char* names[] = {"beta", "Alpha", "alpha", "beta", "\x80\xA1\xA2", "\x80", "zed", ""};
    std::string values;
    for (int i = 1; i <= 40; ++i) {
      std::string name = names[i % 8];
      if (pg() && (name[0] & 0x80)) name = "omega";  // the server converts texts
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(i) + ", '" + name +
                "', " + std::to_string((i * 37) % 250) + ", " + std::to_string(i % 3) + ")";
    }
    plain_->exec("insert into f values " + values);
  }
  void openQuery(std::vector<tagKTDPROPERTY> extra = {}) {
    Window::openQuery("select Id, Name, Amount, State from f order by Id", std::move(extra));
  }
  // PostgreSQL names its columns in lower case, and names are exact.
  std::string named(std::string text) const {
    if (!pg()) return text;
    for (const char* name : {"Id", "Name", "Amount", "State"})
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        for (size_t i = 0; name[i] != 0; ++i) text[at + i] = char(std::tolower(name[i]));
    return text;
  }
  int32_t setText(int32_t option, const char* text) {
    std::string t = named(text);
    return rs_->rs.KTDRSet_SetOption(h_, option, KTDLPSTR, t.data());
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    if (rs_->rs.KTDRSet_MoveFirst(h_) != 3) return out;
    do out.push_back(std::to_string(intField(1)));
    while (rs_->rs.KTDRSet_MoveNext(h_) == 3);
    return out;
  }
  // The ids of the table's rows in the database's own answer.
  std::vector<std::string> oracle(const std::string& tail) {
    return reference("select Id from f " + tail);
  }
};

TEST_P(LocalFilter, FiltersKeepTheRowsOfTheDatabasesWhere) {
  openQuery();
  const struct {
    const char* filter;
    const char* where;
  } cases[] = {
      {"Amount >= 100 AND NOT (State = 2)", "amount >= 100 and not (state = 2)"},
      {"State = 1 OR Amount < 50 AND State = 0", "state = 1 or (amount < 50 and state = 0)"},
      {"not State <> 1 and Amount <= 120", "not state <> 1 and amount <= 120"},
      {"Name = 'beta'", "name = 'beta'"},
      {"Name LIKE 'alpha'", "name = 'alpha'"},
      {"Name > 'a' AND Name < 'c'", "name > 'a' and name < 'c'"},
      {"Amount = '-5' OR Id = 7", "amount = -5 or id = 7"},
      {"(Id < 5 OR Id > 35) AND (State = 0 OR State = 2)",
       "(id < 5 or id > 35) and (state = 0 or state = 2)"},
      {"Id = 3 Amount = 5", "id = 3"},  // text after the expression is ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ASSERT_EQ(setText(KTDRSOPT_FILTER, c.filter), 3);
    EXPECT_EQ(ids(), oracle("where " + std::string(c.where) + " order by id"));
  }
  // An empty text shows every row again.
  ASSERT_EQ(setText(KTDRSOPT_FILTER, ""), 3);
  EXPECT_EQ(ids(), oracle("order by id"));
}

TEST_P(LocalFilter, ATextThatDoesNotCompileChangesNothing) {
  openQuery();
  ASSERT_EQ(setText(KTDRSOPT_FILTER, "State = 1"), 3);
  const std::vector<std::string> kept = oracle("where state = 1 order by id");
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  const int32_t current = intField(1);
  for (const char* bad : {"Id = -5", "Id = 1 AND", "Id = 1 zz", "Id 1", "1 = Id", "(Id = 1", "   ",
                          "Name = 'this is longer than twenty'", "State = x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(setText(KTDRSOPT_FILTER, bad), 3);
    EXPECT_TRUE(sink_.errors.empty()) << testing::PrintToString(sink_.messages());
    EXPECT_EQ(intField(1), current);
  }
  EXPECT_EQ(ids(), kept);
}

TEST_P(LocalFilter, SortsMatchTheDatabasesOrderBy) {
  if (pg()) GTEST_SKIP() << "the server's collation is not the bytes' order";
  openQuery();
  const struct {
    const char* sort;
    const char* order;
  } cases[] = {
      {"Name DESC, Id", "order by name desc, id"},
      {"Name", "order by name, id"},                 // stable: ties keep the order by Id
      {"Amount desc,", "order by amount desc, id"},  // a trailing comma
      {"State, Amount ASC, Id DESC", "order by state, amount, id desc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    ASSERT_EQ(setText(KTDRSOPT_SORT, "Id"), 3);
    ASSERT_EQ(setText(KTDRSOPT_SORT, c.sort), 3);
    EXPECT_EQ(ids(), oracle(c.order));
  }
  // A text that does not parse keeps the previous sort.
  for (const char* bad : {"name desc", "Name Id", "Name DESCX"}) {
    EXPECT_EQ(setText(KTDRSOPT_SORT, bad), 3);
    EXPECT_EQ(ids(), oracle("order by state, amount, id desc")) << bad;
  }
  // An empty text is the physical order again.
  ASSERT_EQ(setText(KTDRSOPT_SORT, ""), 3);
  EXPECT_EQ(ids(), oracle("order by id"));
}

TEST_P(LocalFilter, HideSortShowKeepsTheSortAndTheCurrentRow) {
  if (pg()) GTEST_SKIP() << "the server's collation is not the bytes' order";
  openQuery();
  ASSERT_EQ(setText(KTDRSOPT_FILTER, "State = 1"), 3);
  ASSERT_EQ(setText(KTDRSOPT_SORT, "Name DESC, Amount"), 3);
  EXPECT_EQ(ids(), oracle("where state = 1 order by name desc, amount, id"));
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  const int32_t current = intField(1);
  // Rows shown again come to their sorted places; the current row stays.
  ASSERT_EQ(setText(KTDRSOPT_FILTER, ""), 3);
  EXPECT_EQ(intField(1), current);
  EXPECT_EQ(ids(), oracle("order by name desc, amount, id"));
  ASSERT_EQ(setText(KTDRSOPT_FILTER, "Amount < 100"), 3);
  EXPECT_EQ(ids(), oracle("where amount < 100 order by name desc, amount, id"));
}

TEST_P(LocalFilter, FindTextFindsTheFirstMatch) {
  openQuery();
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(rs_->KTDRSet_FindText(h_, named("Amount > 200 AND State = 2").c_str()), 3);
  EXPECT_EQ(std::to_string(intField(1)),
            oracle("where amount > 200 and state = 2 order by id").front());
  // No match, or a text that does not compile, leaves the row.
  const int32_t current = intField(1);
  EXPECT_EQ(rs_->KTDRSet_FindText(h_, named("Amount > 1000").c_str()), 3);
  EXPECT_EQ(intField(1), current);
  EXPECT_EQ(rs_->KTDRSet_FindText(h_, named("Amount >").c_str()), 3);
  EXPECT_EQ(intField(1), current);
  // A table-mode recordset has no local search.
  fill(5);
  openOnK(2, 3);
  EXPECT_EQ(rs_->KTDRSet_FindText(h_, "k = 1"), 8);
}

TEST_P(LocalFilter, TableModeSortTextOrdersTheServersNavigation) {
  fill(30);
  openOnK(2, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);  // the columns are known after a page
  ASSERT_EQ(setText(KTDRSOPT_SORT, "name DESC"), 3);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext), reference("select k from t order by name desc, k"));
}

// The prefetch thread is driven by hand-offs only: the test waits for the
// thread's reads ahead through the recordset's own condition.
TEST_P(LocalFilter, PrefetchReadsOneRowAheadAndStopsAtClose) {
  int32_t on = 1;
  openQuery({gatetest::longProp(KTDRSOPT_BACKGROUND_FETCH, &on)});
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_GE(impl().WaitPrefetch(1), 1);
  int32_t count = 0;
  ASSERT_EQ(rs_->rs.KTDRSet_GetRecCount(h_, &count), 3);
  EXPECT_EQ(count, 2);  // the user's row and the one after it
  EXPECT_EQ(intField(1), 1);
  for (int i = 2; i <= 10; ++i) {
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    impl().WaitPrefetch(i);
    ASSERT_EQ(rs_->rs.KTDRSet_GetRecCount(h_, &count), 3);
    EXPECT_EQ(count, i + 1);
    EXPECT_EQ(intField(1), i);
  }
  // Option 143 is taken at creation only.
  EXPECT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_BACKGROUND_FETCH, KTDLONG, &on), 64);
  // Close while the thread waits for the user.
  EXPECT_FALSE(impl().PrefetchEnded());
  ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
  h_ = nullptr;
}

TEST_P(LocalFilter, PrefetchEndsAtTheEndOfTheResult) {
  int32_t on = 1;
  openQuery({gatetest::longProp(KTDRSOPT_BACKGROUND_FETCH, &on)});
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  for (int i = 2; i <= 40; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  // The thread finds the end while the user stands on the last row.
  impl().WaitPrefetch(1000);
  EXPECT_TRUE(impl().PrefetchEnded());
  EXPECT_EQ(intField(1), 40);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 4);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 256);
}

TEST_P(LocalFilter, APrefetchFailureEndsTheThread) {
  int32_t on = 1;
  openQuery({gatetest::longProp(KTDRSOPT_BACKGROUND_FETCH, &on)});
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  // The thread reads row 2 ahead and then waits for the user to reach it.
  const int64_t runs = impl().WaitPrefetch(1);
  // The statement goes under the recordset: the next read ahead fails.
  module().cmd->KTDCmd_CloseCursor(command_->handle, 1);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  impl().WaitPrefetch(runs + 1000);
  EXPECT_TRUE(impl().PrefetchEnded());
}

GATE_ON_BOTH_DATABASES(LocalFilter);

}  // namespace

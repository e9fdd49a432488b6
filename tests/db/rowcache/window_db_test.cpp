// Table mode on real databases, through odbcgate: the keyed paging window
// read forward and back against the plain ODBC query "... order by k", its
// shifts, the filter text, Reset and option 103 on an open window, the
// failures of page statements and of fetches, and the number of statements
// a walk costs in the PostgreSQL server log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "windowfixture.h"

namespace {

using namespace windowtest;

// Every row once forward, then back from the last, then forward again from
// the first: window sizes around the row counts where an off-by-one shows.
struct Geometry {
  int rows;
  int32_t pageSize, maxPages;
  bool fullShift;
};
const Geometry kGeometries[] = {
    {65, 10, -1, false},  // no page limit: the default 100 pages
    {13, 2, 3, false},    // 2N + 1 rows
    {13, 2, 3, true},     // full shift: each shift keeps one row
    {9, 3, 0, false},     // two-page mode
    {7, 1, 2, false},     // the smallest window
    {7, 1, 1, false},     // one page of one row: the window still holds two
    {6, 2, 3, false},     // exactly the window
    {4, 2, 3, false},     // fewer rows than the window
};

TEST_P(Window, EveryRowForwardAndBackInEveryGeometry) {
  fill(65);
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << "rows " << g.rows << " page " << g.pageSize << " x "
                                    << g.maxPages << (g.fullShift ? " full shift" : ""));
    plain_->exec("delete from t where k > " + std::to_string(g.rows));
    int32_t full = g.fullShift ? 1 : 0;
    openOnK(g.pageSize, g.maxPages, {gatetest::longProp(KTDRSOPT_FULL_SHIFT_MODE, &full)});
    const std::vector<std::string> expected = reference("select k from t order by k");
    ASSERT_EQ(int(expected.size()), g.rows);

    int32_t rc = 0;
    EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, &rc), expected);
    EXPECT_EQ(rc, 256);
    EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
    // After the end the way back starts at the last row.
    EXPECT_EQ(walk(rs_->rs.KTDRSet_MovePrev, &rc), reversed(expected));
    EXPECT_EQ(rc, 256);
    EXPECT_EQ(rs_->rs.KTDRSet_IsBOF(h_), 3);
    // Before the start the way forward starts at the first row.
    EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, &rc), expected);
    // After the end MoveNext starts again at the first row.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(field(1), expected.front());
  }
}

TEST_P(Window, LastAndPrevReadTheTableBackwards) {
  fill(23);
  openOnK(2, 3);
  const std::vector<std::string> expected = reference("select k from t order by k desc");
  ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
  std::vector<std::string> keys = {field(1)};
  for (const std::string& k : walk(rs_->rs.KTDRSet_MovePrev)) keys.push_back(k);
  EXPECT_EQ(keys, expected);
  // Before the first row MovePrev continues at the last one.
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 23);
}

// The example of a window of 30 rows: a shift forward keeps the last ten
// rows at 0..9 and stands on row 10; a shift back keeps the first ten at
// 20..29 and stands on row 19.
TEST_P(Window, ShiftsKeepAThirdOfTheWindow) {
  fill(100);
  openOnK(10, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(impl().WindowStart(), 0);
  EXPECT_EQ(impl().WindowEnd(), 29);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 31);
  EXPECT_EQ(impl().Position(), 11);
  EXPECT_EQ(impl().WindowEnd(), 29);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 21);
  EXPECT_EQ(impl().Position(), 1);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 20);
  EXPECT_EQ(impl().Position(), 20);
  EXPECT_EQ(impl().WindowStart(), 0);
  EXPECT_EQ(impl().WindowEnd(), 29);

  // Full shift mode keeps the current row alone.
  int32_t on = 1;
  ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_FULL_SHIFT_MODE, KTDLONG, &on), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 256);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  for (int i = 0; i < 29; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 71);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 70);
  EXPECT_EQ(impl().Position(), 29);
  EXPECT_EQ(impl().WindowStart(), 0);
}

// Two key columns, the second descending, with ties in the first: the
// seek predicate must continue inside a tie across a shift.
TEST_P(Window, DescendingSecondColumnWithTies) {
  plain_->exec("create table u (grp varchar(10), k integer, primary key (grp, k))");
  plain_->exec(
      "with recursive c(x) as (select 1 union all select x + 1 from c where x < 40) "
      "insert into u select case when x % 3 = 0 then 'b' else 'a' end || '', x from c");
  open("u", {column("grp", KTDLPSTR, 11, 1, 0, 0, 1), column("k", KTDLONG, 4, 2, 0, 0, 2)}, 2, 3);
  const std::vector<std::string> expected = reference("select k from u order by grp, k desc");
  int32_t rc = 0;
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, &rc, 2), expected);
  EXPECT_EQ(rc, 256);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MovePrev, &rc, 2), reversed(expected));
}

TEST_P(Window, FilterTextReloadsTheWindow) {
  fill(40);
  openOnK(2, 3);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  char filter[] = "t.k % 4 = 0";
  ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_FILTER, KTDLPSTR, filter), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext),
            reference("select k from t where k % 4 = 0 order by k"));

  // A changed tools condition is a new page text at the next shift.
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  char tools[] = "t.k < 20";
  ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, tools), 3);
  std::vector<std::string> keys = {field(1)};
  for (const std::string& k : walk(rs_->rs.KTDRSet_MoveNext)) keys.push_back(k);
  // The window read before the change still holds 24.
  EXPECT_EQ(keys, (std::vector<std::string>{"4", "8", "12", "16", "20", "24"}));
}

TEST_P(Window, ResetKeepsTheCurrentRowOnly) {
  fill(30);
  openOnK(2, 3);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(intField(1), 4);
  ASSERT_EQ(rs_->rs.KTDRSet_Reset(h_, nullptr, 0), 3);
  EXPECT_EQ(impl().WindowStart(), impl().WindowEnd());
  EXPECT_EQ(intField(1), 4);
  ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  EXPECT_EQ(intField(1), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Reset(h_, nullptr, 0), 3);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, nullptr, 1, 3),
            (std::vector<std::string>{"4", "5", "6"}));
}

TEST_P(Window, ResetWithBindingsOrdersByThem) {
  fill(12);
  openOnK(2, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  std::vector<tagKTDRSNAMEBINDING> byName = {column("name", KTDLPSTR, 21, 2, 0, 0, 2), {}};
  ASSERT_EQ(rs_->rs.KTDRSet_Reset(h_, byName.data(), 1), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, nullptr, 2),
            reference("select name from t order by name desc, k"));
}

TEST_P(Window, PageLimitChangedOnAnOpenWindow) {
  fill(100);
  openOnK(10, 3);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  for (int32_t pages : {3, 2, 5, 1}) {
    SCOPED_TRACE(pages);
    ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_MAX_PAGES, KTDLONG, &pages), 3);
    int32_t now = 0;
    ASSERT_EQ(rs_->rs.KTDRSet_GetOption(h_, KTDRSOPT_MAX_PAGES, KTDLONG, &now), 3);
    EXPECT_EQ(now, pages);
    EXPECT_EQ(intField(1), 15);
    EXPECT_LE(impl().WindowEnd(), 10 * pages - 1);
  }
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MovePrev, nullptr, 1, 3),
            (std::vector<std::string>{"14", "13", "12"}));
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, nullptr, 1, 4),
            (std::vector<std::string>{"13", "14", "15", "16"}));
  int32_t zero = 0;
  EXPECT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_MAX_PAGES, KTDLONG, &zero), 64);
  EXPECT_TRUE(sink_.has("Invalid parameters."));
}

TEST_P(Window, EndTestsAndCountBeforeAndAfterRows) {
  fill(3);
  openOnK(10, 3);
  int32_t count = 7;
  ASSERT_EQ(rs_->rs.KTDRSet_GetRecCount(h_, &count), 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_IsBOF(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_GetRecCount(h_, &count), 3);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 4);
  EXPECT_EQ(rs_->rs.KTDRSet_IsBOF(h_), 4);

  plain_->exec("delete from t");
  openOnK(10, 3);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 256);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 256);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 256);
  EXPECT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 256);
}

// A page statement the database refuses: with lock type 0 the move answers
// 512 and the recordset stays where it was; with a lock type the driver's
// error and "General fault. " come back, and the position stays as well.
TEST_P(Window, RefusedPageStatementKeepsThePosition) {
  fill(20);
  for (int32_t lockType : {0, 1}) {
    SCOPED_TRACE(lockType);
    openOnK(2, 2, {gatetest::longProp(KTDRSOPT_LOCK_TYPE, &lockType)});
    for (int i = 0; i < 4; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    char tools[] = "no_such_column = 1";
    ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, tools), 3);
    sink_.errors.clear();
    EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), lockType == 0 ? 512 : 4);
    EXPECT_EQ(sink_.has("General fault. "), lockType != 0);
    EXPECT_EQ(sink_.errors.empty(), lockType == 0);
    EXPECT_EQ(intField(1), 4);
    ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
    EXPECT_EQ(intField(1), 3);
  }
}

TEST_P(Window, NullKeyCellIsRefused) {
  plain_->exec("create table n (k varchar(10), v integer)");
  plain_->exec("insert into n values (null, 1), ('a', 2), ('b', 3)");
  open("n", {column("k", KTDLPSTR, 11, 1, 0, 0, 1)}, 2, 1);
  // The NULL row is the first row on SQLite and the last on PostgreSQL;
  // the shift away from it seeks by its key.
  if (pg()) {
    ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
    EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 4);
  } else {
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    EXPECT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 4);
  }
  EXPECT_TRUE(sink_.has("Null in key")) << testing::PrintToString(sink_.messages());
}

// odbcgate's command table with a fetch that fails once its turn comes,
// counted over every fetch of the table.
struct FailingFetch {
  static inline int countdown = -1;
  static int32_t fetch(KTDHCM__* cmd, int32_t accessor, int32_t orientation, int32_t offset,
                       int32_t* rows) {
    if (countdown >= 0 && countdown-- == 0) return 4;
    return module().cmd->KTDCmd_Fetch(cmd, accessor, orientation, offset, rows);
  }
  static const tagIKTCmd* table() {
    static tagIKTCmd t = [] {
      tagIKTCmd copy = *module().cmd;
      copy.KTDCmd_Fetch = fetch;
      return copy;
    }();
    return &t;
  }
};

TEST_P(Window, FailedFetchesOfAPage) {
  fill(20);
  open("t", {column("k", KTDLONG, 4, 1, 0, 0, 1)}, 2, 2);
  props_[0] = pointer(KTDRSOPT_CMD_INTERFACE, FailingFetch::table());
  ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  sink_.errors.clear();
  // The shift reads 5, then fails on 6: the row it stood on stays, alone.
  FailingFetch::countdown = 1;
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 4);
  EXPECT_TRUE(sink_.errors.empty()) << testing::PrintToString(sink_.messages());
  EXPECT_EQ(impl().Position(), 1);
  EXPECT_EQ(impl().WindowStart(), 0);
  EXPECT_EQ(impl().WindowEnd(), 0);
  EXPECT_EQ(intField(1), 4);
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, nullptr, 1, 2), (std::vector<std::string>{"5", "6"}));

  // A first page that fails leaves no rows and no columns.
  FailingFetch::countdown = 1;
  EXPECT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 4);
  int32_t columns = -1;
  ASSERT_EQ(rs_->rs.KTDRSet_GetFieldCount(h_, &columns), 3);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rs_->rs.KTDRSet_IsEOF(h_), 3);
  FailingFetch::countdown = -1;
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, nullptr, 1, 2), (std::vector<std::string>{"1", "2"}));
}

// Move goes only as far as the window: a table is not fetched row by row.
TEST_P(Window, MoveStaysInsideTheWindow) {
  fill(30);
  openOnK(2, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, 3, KTDMOVE_RELATIVE), 3);
  EXPECT_EQ(intField(1), 4);
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, 6, KTDMOVE_ABSOLUTE), 3);
  EXPECT_EQ(intField(1), 6);
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, 7, KTDMOVE_ABSOLUTE), 256);
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, -6, KTDMOVE_RELATIVE), 256);
  EXPECT_EQ(intField(1), 6);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 7);
}

// How often a statement beginning with text reached the server since offset.
size_t statementsInServerLog(std::streamoff offset, const std::string& text) {
  std::ifstream in(std::getenv("KT_TEST_PG_LOG"), std::ios::binary);
  in.seekg(offset);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if ((line.find("LOG:  statement: ") != std::string::npos ||
         line.find("LOG:  execute ") != std::string::npos) &&
        line.find(text) != std::string::npos)
      ++n;
  return n;
}

std::streamoff serverLogSize() {
  struct stat st {};
  const char* path = std::getenv("KT_TEST_PG_LOG");
  return path != nullptr && ::stat(path, &st) == 0 ? st.st_size : 0;
}

// 65 rows through a window of 10: the first page, ten shifts of six rows
// or fewer, and the shift that finds no more.
TEST_P(Window, OneStatementPerShiftInTheServerLog) {
  if (!pg()) GTEST_SKIP() << "the statement log is PostgreSQL's";
  if (std::getenv("KT_TEST_PG_LOG") == nullptr)
    GTEST_SKIP() << "KT_TEST_PG_LOG does not name the server's log (scripts/pg-server sets it)";
  fill(65, "counted_rows");
  conn_->exec("SET log_statement = 'all'");
  open("counted_rows", {column("k", KTDLONG, 4, 1, 0, 0, 1)}, 10, 1);
  const std::streamoff start = serverLogSize();
  int32_t rc = 0;
  EXPECT_EQ(walk(rs_->rs.KTDRSet_MoveNext, &rc).size(), 65u);
  EXPECT_EQ(rc, 256);
  EXPECT_EQ(statementsInServerLog(start, "SELECT /*+FIRST_ROWS */ t.* FROM counted_rows t"), 12u);
}

GATE_ON_BOTH_DATABASES(Window);

}  // namespace

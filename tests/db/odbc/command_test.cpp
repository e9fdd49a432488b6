// Statements through the IKTCmd table on SQLite and PostgreSQL: parameters
// in, columns out, every value type across, with the databases' own view of
// what was stored as the independent check.
#include <sqlext.h>

#include <cstring>
#include <thread>

#include "conversions.h"
#include "gatefixture.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "odbcplain.h"

using namespace gatetest;

namespace {

// One row of every value type the tests move, as the client holds it.
struct Row {
  // The id drives sampleRow, and the two rows of the round trip are told apart by it.
  int32_t id = 0;
  // Forty characters of VARCHAR(40) and the terminator.
  char name[41] = {};
  // A whole number of ten-thousandths: -12345678 stands for -1234.5678.
  FDecimal_t amount{0};
  int64_t big = 0;
  double ratio = 0;
  ClientDate day{};
  ClientTimestamp stamp{};
  int16_t flag = 0;
  Numeric96_t num{};
  // One indicator per column, found at ordinal - 1. It holds KTD_IND_NULL for a NULL, and for the
  // text its length with the terminator.
  int32_t ind[9] = {};
};

// Joined to the value type in a binding to mark it as a result column; parameters go without it.
constexpr uint32_t kColumn = KTDBIND_COLUMN;

// Every binding points into r, nothing is copied here. The row must therefore stay alive and in
// place as long as the set is used, and a new value assigned to r is what the next execution
// sends.
std::vector<tagKTDBINDING> bindingsFor(Row& r, uint8_t direction, uint32_t flags) {
  // Ordinals count from 1 and the indicators from 0, so ordinal 2, the name, takes ind[1].
  auto b = [&](uint32_t ordinal, uint32_t type, void* data, int32_t length) {
    return tagKTDBINDING{ordinal, direction, {}, type | flags, data, &r.ind[ordinal - 1], 0,
                         length,  nullptr,   0};
  };
  // The ordinals follow the column order of kCreate, which kInsert and kSelect share. A column
  // added or moved has to change in all of them, and in the size of ind.
  return {b(1, KTDLONG, &r.id, 4),         b(2, KTDLPSTR, r.name, sizeof r.name),
          b(3, KTDDECIMAL, &r.amount, 8),  b(4, KTDBIGINT, &r.big, 8),
          b(5, KTDDOUBLE, &r.ratio, 8),    b(6, KTDDATE, &r.day, 4),
          b(7, KTDTIMESTAMP, &r.stamp, 8), b(8, KTDSHORT, &r.flag, 2),
          b(9, KTDNUMERIC, &r.num, 16)};
}

// The scales fit the sample values: four decimals for amount, and twelve for num, whose last
// sample digit is the twelfth after the point.
const char* kCreate =
    "CREATE TABLE acct (id INTEGER, name VARCHAR(40), amount DECIMAL(19,4), big BIGINT, "
    "ratio DOUBLE PRECISION, day DATE, stamp TIMESTAMP, flag SMALLINT, num NUMERIC(30,12))";
// Without a column list the markers fill the columns in table order, so marker n belongs to
// ordinal n of bindingsFor.
const char* kInsert = "INSERT INTO acct VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The order by id lets a test know which row each fetch brings.
const char* kSelect =
    "SELECT id, name, amount, big, ratio, day, stamp, flag, num FROM acct ORDER BY id";

// Derives most values from id, so that rows differ and a mix-up shows. For id 7: name "acct 7",
// amount -1234.5685, ratio 1.75, flag -7 and ind[1] = 6 + 1 = 7. The two dates and num are the
// same for every id.
Row sampleRow(int32_t id) {
  Row r;
  r.id = id;
  std::snprintf(r.name, sizeof r.name, "acct %d", id);
  r.amount = {-12345678 - id};  // -1234.5678 and so on
  // Near the top of the 64-bit range, where neighbouring doubles lie 1024 apart: a detour through
  // a floating value would lose the id added at the end.
  r.big = 9000000000000000000LL + id;
  // Quarters are exact in binary, so no rounding comes from the sample itself.
  r.ratio = 0.25 * id;
  // Day, month, year: the server shows this one as 2024-03-05.
  r.day = {5, 3, 2024};
  // The time runs from the smallest unit up, hundredths first: 10:20:30.45.
  r.stamp = {{31, 12, 1999}, {45, 30, 20, 10}};
  r.flag = static_cast<int16_t>(-id);
  // Twenty significant digits, more than a double holds, so only an exact path keeps the last 1.
  numericParse(&r.num, "12345678.000000000001");
  for (int32_t& i : r.ind) i = 0;
  r.ind[1] = static_cast<int32_t>(std::strlen(r.name)) + 1;  // text counts its terminator
  return r;
}

class Commands : public OnConnection {
 protected:
  // A skip inside the base's SetUp only returns from that function, so it has to be asked for here
  // before conn_ is used.
  void SetUp() override {
    OnConnection::SetUp();
    if (IsSkipped()) return;
    conn_->exec(kCreate);
  }
};

// Sends one full row and one of NULLs through the same parameter set, fetches both through one
// column set, then asks the database itself. The last step catches an error that storing and
// fetching would make in opposite directions and so hide.
TEST_P(Commands, EveryValueTypeRoundTrips) {
  Cmd insert(*conn_);
  Row in = sampleRow(7);
  auto params = bindingsFor(in, KTDPARAM_INPUT, 0);
  // Starts at a value no set has, so that the 0 expected below must have been written by the bind.
  int32_t set = -2;
  ASSERT_EQ(t().KTDCmd_Bind(insert.handle, 9, params.data(), &set), KTD_RC_SUCCESS);
  EXPECT_EQ(set, 0);
  int32_t rows = 0;
  ASSERT_EQ(insert.exec(kInsert, set, &rows, KTDEXEC_PREPARE_EXECUTE), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(rows, 1);

  // A NULL in every column but the key.
  Row nulls = sampleRow(8);
  // Starts at 1 because ind[0] belongs to id, which must stay to order the rows. The values remain
  // filled in, so it is the indicator alone that makes the NULL.
  for (int i = 1; i < 9; ++i) nulls.ind[i] = KTD_IND_NULL;
  in = nulls;
  // No new bind is needed: the set still points into in, whose contents were replaced in place.
  ASSERT_EQ(insert.exec(kInsert, set, &rows, KTDEXEC_PREPARE_EXECUTE), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());

  Cmd select(*conn_);
  ASSERT_EQ(select.exec(kSelect), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());
  Row out;
  auto columns = bindingsFor(out, KTDPARAM_OUTPUT, kColumn);
  int32_t colSet = -1;
  ASSERT_EQ(t().KTDCmd_Bind(select.handle, 9, columns.data(), &colSet), KTD_RC_SUCCESS);
  int32_t fetched = 0;
  // Fills out through the pointers given at the bind. The second fetch writes over the same
  // buffers, so row 7 has to be checked before it.
  ASSERT_EQ(t().KTDCmd_Fetch(select.handle, colSet, KTDFETCH_NEXT, 0, &fetched), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(fetched, 1);
  Row want = sampleRow(7);
  EXPECT_EQ(out.id, 7);
  EXPECT_STREQ(out.name, want.name);
  // The length comes back as it went in, with the terminator: 7 for "acct 7".
  EXPECT_EQ(out.ind[1], static_cast<int32_t>(std::strlen(want.name)) + 1);
  EXPECT_EQ(out.amount.value, want.amount.value);
  EXPECT_EQ(out.big, want.big);
  EXPECT_DOUBLE_EQ(out.ratio, want.ratio);
  // Compares all four bytes of the date at once, so every field of it counts.
  EXPECT_EQ(std::memcmp(&out.day, &want.day, 4), 0);
  EXPECT_EQ(std::memcmp(&out.stamp, &want.stamp, 8), 0)
      << int(out.stamp.time.hundredths) << " " << int(out.stamp.time.seconds);
  EXPECT_EQ(out.flag, -7);
  // SQLite keeps NUMERIC columns as floating values.
  if (pg()) {
    // Compared as text, so that all twelve decimals must have survived.
    EXPECT_EQ(numericToString(&out.num), numericToString(&want.num));
  } else {
    EXPECT_DOUBLE_EQ(numericToDouble(&out.num), numericToDouble(&want.num));
  }

  // The buffers still hold row 7 here, so the NULL row must clear the name as well as set its
  // indicator.
  ASSERT_EQ(t().KTDCmd_Fetch(select.handle, colSet, KTDFETCH_NEXT, 0, &fetched), KTD_RC_SUCCESS);
  EXPECT_EQ(out.id, 8);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(out.ind[i], KTD_IND_NULL) << "column " << i + 1;
  EXPECT_EQ(out.name[0], '\0') << "a NULL leaves the buffer zero-filled";
  EXPECT_EQ(t().KTDCmd_Fetch(select.handle, colSet, KTDFETCH_NEXT, 0, &fetched), KTD_RC_NO_DATA);

  // The database's own view of the stored values.
  kttest::OdbcPlain plain(cs_);
  // Six and not seven: the terminator counted by the client must not reach the column.
  EXPECT_EQ(plain.scalar("SELECT length(name) FROM acct WHERE id = 7"), "6");
  if (pg()) {
    auto r = plain.query("SELECT amount, day, stamp, num FROM acct WHERE id = 7");
    // Stops the test before r[0] is read from an empty answer.
    ASSERT_EQ(r.size(), 1u);
    // For id 7 the amount is -(12345678 + 7) ten-thousandths.
    EXPECT_EQ(r[0][0], "-1234.5685");
    EXPECT_EQ(r[0][1], "2024-03-05");
    EXPECT_EQ(r[0][2], "1999-12-31 10:20:30.45");
    EXPECT_EQ(r[0][3], "12345678.000000000001");
  }
}

// Row-wise means that the bindings of one row stand together and the rows follow each other: here
// 5 runs of 9 records, 45 in all, sent by a single execution.
TEST_P(Commands, RowWiseArrayInsertsEveryRow) {
  constexpr int kRows = 5;
  // Sized once and never moved, since the bindings collected below keep addresses inside it.
  Row rows[kRows];
  std::vector<tagKTDBINDING> all;
  for (int j = 0; j < kRows; ++j) {
    rows[j] = sampleRow(100 + j);
    auto b = bindingsFor(rows[j], KTDPARAM_INPUT, 0);
    all.insert(all.end(), b.begin(), b.end());
  }
  Cmd insert(*conn_);
  int32_t size = kRows, columnWise = 0;
  ASSERT_EQ(t().KTDCmd_SetAttribute(insert.handle, KTDPROP_PARAM_ARRAY_SIZE, KTDLONG, &size), 3);
  ASSERT_EQ(t().KTDCmd_SetAttribute(insert.handle, KTDPROP_COLUMN_WISE, KTDLONG, &columnWise), 3);
  int32_t set = -1;
  // The count is the 9 columns of one row, not the 45 records; the array size set above gives the
  // number of rows.
  ASSERT_EQ(t().KTDCmd_Bind(insert.handle, 9, all.data(), &set), KTD_RC_SUCCESS);
  ASSERT_EQ(insert.exec(kInsert, set, nullptr, KTDEXEC_PREPARE_EXECUTE), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());
  kttest::OdbcPlain plain(cs_);
  EXPECT_EQ(plain.scalar("SELECT COUNT(*) FROM acct"), "5");
  // Row 103 is the fourth of the array, so its name shows that later rows are read from their own
  // bindings and not from the first row's.
  EXPECT_EQ(plain.scalar("SELECT name FROM acct WHERE id = 103"), "acct 103");
}

// One fetch brings a block of rows, and the next ones step through it, handing the caller a row at
// a time.
TEST_P(Commands, BlockFetchMovesInsideTheBlock) {
  for (int i = 1; i <= 3; ++i)
    conn_->exec("INSERT INTO acct (id) VALUES (" + std::to_string(i) + ")");
  // Larger than the three rows, so the first fetch already holds the whole result.
  int32_t block = 10;
  Cmd select(*conn_, {longProp(KTDPROP_BLOCK_SIZE, &block)});
  ASSERT_EQ(select.exec("SELECT id FROM acct ORDER BY id"), KTD_RC_SUCCESS);
  int32_t id = 0, ind = 0;
  // Room for a single value even with a block of 10: each fetch puts just the current row here.
  tagKTDBINDING col{1, KTDPARAM_OUTPUT, {}, KTDLONG | kColumn, &id, &ind, 0, 4, nullptr, 0};
  int32_t set = -1;
  ASSERT_EQ(t().KTDCmd_Bind(select.handle, 1, &col, &set), KTD_RC_SUCCESS);
  int32_t fetched = 0;
  ASSERT_EQ(t().KTDCmd_Fetch(select.handle, set, KTDFETCH_NEXT, 0, &fetched), KTD_RC_SUCCESS);
  // Counts the rows of the block, although only the first has been put into id.
  EXPECT_EQ(fetched, 3);
  // The first row was fetched above, so the list starts with it and the loop adds the second and
  // third.
  std::vector<int32_t> seen{id};
  // Ends on any answer but success, a fault included; the comparison below would then find rows
  // missing.
  while (t().KTDCmd_Fetch(select.handle, set, KTDFETCH_NEXT, 0, &fetched) == KTD_RC_SUCCESS)
    seen.push_back(id);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  // Forward-only (PostgreSQL's default; SQLite's cursors are static):
  // going back is a fault.  An unknown orientation is invalid everywhere.
  if (pg()) {
    EXPECT_EQ(t().KTDCmd_Fetch(select.handle, set, KTDFETCH_FIRST, 0, &fetched), 4);
  }
  EXPECT_EQ(t().KTDCmd_Fetch(select.handle, set, 6, 0, &fetched), 64);
}

TEST_P(Commands, DescribesTheResult) {
  Cmd select(*conn_);
  ASSERT_EQ(select.exec("SELECT id, name, amount FROM acct"), KTD_RC_SUCCESS);
  tagKTDDESCRIBEITEM items[3] = {};
  // One short of the three columns, on purpose: the call succeeds, raises count to 3 and leaves
  // the items alone, as the zero ordinal shows.
  int32_t count = 2;
  ASSERT_EQ(t().KTDCmd_Describe(select.handle, 1, &count, items), KTD_RC_SUCCESS);
  EXPECT_EQ(count, 3) << "a short array learns the count";
  EXPECT_EQ(items[0].ordinal, 0);
  // Count still holds the 3 learned above, which now matches the array, so the items are filled.
  ASSERT_EQ(t().KTDCmd_Describe(select.handle, 1, &count, items), KTD_RC_SUCCESS);
  EXPECT_STREQ(items[1].name, "name");
  EXPECT_EQ(items[0].valueType, KTDLONG);
  EXPECT_EQ(items[1].valueType, KTDLPSTR);
  // VARCHAR(40) is reported with its terminator, the size a client's buffer needs.
  EXPECT_EQ(items[1].size, 41);
  EXPECT_EQ(items[2].kind, 3);
  EXPECT_EQ(items[2].ordinal, 3);
}

// Counts the rows over a second connection after each mode, so that what was really executed is
// seen from outside the command.
TEST_P(Commands, ExecutionModesAndAttributes) {
  Cmd c(*conn_);
  // Prepare only, then execute the prepared text.
  ASSERT_EQ(c.exec("INSERT INTO acct (id) VALUES (1)", -1, nullptr, KTDEXEC_PREPARE_ONLY), 3);
  kttest::OdbcPlain plain(cs_);
  EXPECT_EQ(plain.scalar("SELECT COUNT(*) FROM acct"), "0");
  ASSERT_EQ(c.exec("INSERT INTO acct (id) VALUES (1)", -1, nullptr, KTDEXEC_PREPARE_EXECUTE), 3);
  // One row and not two: the earlier prepare left nothing behind that was executed late.
  EXPECT_EQ(plain.scalar("SELECT COUNT(*) FROM acct"), "1");

  // The size is asked first, because the text is written into a buffer of exactly that many bytes.
  int32_t size = 0;
  ASSERT_EQ(t().KTDCmd_GetAttribute(c.handle, KTDPROP_SQL_TEXT_SIZE, KTDLONG, &size), 3);
  // Filled with 'x' so that the terminator the comparison relies on can only come from the call.
  std::vector<char> text(size, 'x');
  ASSERT_EQ(t().KTDCmd_GetAttribute(c.handle, KTDPROP_SQL_TEXT, KTDLPSTR, text.data()), 3);
  EXPECT_STREQ(text.data(), "INSERT INTO acct (id) VALUES (1)");
  const void* table = nullptr;
  // Hands out the connection's function table, the very pointer the module gave.
  ASSERT_EQ(t().KTDCmd_GetAttribute(c.handle, KTDPROP_CON_INTERFACE, KTDPROPTYPE_HANDLE, &table),
            3);
  EXPECT_EQ(table, module().con);
  KTDHCN__* owner = nullptr;
  // The command knows the connection it was made on and gives back the same handle.
  ASSERT_EQ(t().KTDCmd_GetAttribute(c.handle, KTDPROP_CON_HANDLE, KTDPROPTYPE_HANDLE, &owner), 3);
  EXPECT_EQ(owner, conn_->handle);

  // A searched delete that touches nothing answers "no data".
  EXPECT_EQ(c.exec("DELETE FROM acct WHERE id = 99"), KTD_RC_NO_DATA);
}

TEST_P(Commands, LongTextComesInPieces) {
  conn_->exec("CREATE TABLE notes (body TEXT)");
  std::string body;
  // The alphabet repeats over 2500 characters, so a piece lost or out of place would generally
  // show in the text as well as in its length.
  for (int i = 0; i < 2500; ++i) body += static_cast<char>('a' + i % 26);
  conn_->exec("INSERT INTO notes VALUES ('" + body + "')");
  Cmd c(*conn_);
  ASSERT_EQ(c.exec("SELECT body FROM notes"), 3);
  tagKTDDESCRIBEITEM item{};
  int32_t count = 1;
  ASSERT_EQ(t().KTDCmd_Describe(c.handle, 1, &count, &item), 3);
  ASSERT_EQ(item.valueType, KTDCLOB) << "TEXT is a long text column";
  // Position on the row with an empty column set, then read the column.
  int32_t fetched = 0;
  ASSERT_EQ(t().KTDCmd_Fetch(c.handle, 0, KTDFETCH_NEXT, 0, &fetched), 3);
  // Larger than the 2500 characters, so one call takes the whole value and the next must find the
  // end.
  std::vector<char> buffer(4000);
  // In goes the room in the buffer, out comes the length read; it has to be set again before every
  // call.
  int32_t length = static_cast<int32_t>(buffer.size());
  ASSERT_EQ(t().KTDCmd_GetData(c.handle, 1, buffer.data(), &length), 3)
      << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(std::string(buffer.data(), length), body);
  // SQLite's driver would start the value again: the module keeps it ended.
  for (int again = 0; again < 2; ++again) {
    // The call before left the length read here, or 0, which would offer no room.
    length = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(t().KTDCmd_GetData(c.handle, 1, buffer.data(), &length), KTD_RC_NO_DATA)
        << "nothing is left to read";
    EXPECT_EQ(length, 0);
  }
}

GATE_ON_BOTH_DATABASES(Commands);

// Cancel through the module while its own Execute runs the statement.
TEST(CommandCancel, ExecuteOfASleepIsCancelledFromAnotherThread) {
  // The test needs a statement that sleeps on a server and a view of what is running there.
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatecmdcancel");
  Conn c(db.connString());
  Cmd sleeper(c);
  // Written by the runner thread and read only after the join, which makes the plain variable
  // enough.
  int32_t rc = 0;
  std::thread runner([&] { rc = sleeper.exec("select pg_sleep(30)"); });
  // A connection of its own, since the one under test is busy with the sleep.
  kttest::OdbcPlain watcher(db.connString());
  // Waits up to 500 times 10 ms, about 5 seconds, until the server shows the sleep as active. A
  // cancel sent earlier would find nothing to stop and still succeed, and the sleep would run its
  // 30 seconds. The text must equal the statement exactly, which also keeps the watcher's own
  // query out of the count.
  for (int i = 0; i < 500 && watcher.scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE state = "
                                            "'active' AND query = 'select pg_sleep(30)'") == "0";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Aimed at the connection and not the command, from the main thread while the runner is still
  // inside exec.
  EXPECT_EQ(module().con->KTDCon_Cancel(c.handle), KTD_RC_SUCCESS);
  // Must come before rc and the collected errors are read, as the runner may still be adding to
  // them.
  runner.join();
  EXPECT_EQ(rc, 4);
  bool cancelled = false;
  // 57014 is PostgreSQL's state for a cancelled query. Every record is searched, so its place in
  // the list does not matter.
  for (const auto& e : c.env.sink.errors)
    cancelled = cancelled || std::string(e.sqlState) == "57014";
  EXPECT_TRUE(cancelled) << ::testing::PrintToString(c.env.sink.messages());
}

}  // namespace

namespace {

// The numeric-structure conversions (the path Oracle and SQL Server take)
// against a real driver: PostgreSQL accepts SQL_C_NUMERIC where SQLite
// refuses it.  psql's view of the stored value is the independent check.
TEST(NumericStructure, TravelsThroughTheServersDriver) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatenumeric");
  kttest::OdbcPlain plain(db.connString());
  plain.exec("CREATE TABLE amounts (a NUMERIC(19,4), n NUMERIC(32,12))");
  Conn c(db.connString());
  // A plain ODBC statement on the module's connection: the conversions are called by hand here,
  // without a command around them.
  SQLHSTMT st;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.hdbc(), &st)));

  ConvContext cx;
  FDecimal_t amount{-12345678};  // -1234.5678
  Numeric96_t wide;
  // Twenty-six digits, too many for a 64-bit integer or a double, so the upper part of the 96 bits
  // is used.
  numericParse(&wide, "-98765432109876.000000000005");
  SQL_NUMERIC_STRUCT a{}, n{};
  SQLLEN ia = 0, in = 0;
  // The database side comes first (buffer, size, indicator), then the client's. This has to run
  // before the bind, which takes precision and scale from the converted structure.
  conv::decimalNumeric.toDatabase(cx, &a, sizeof a, &ia, &amount, 8, &ia);
  conv::numericNumeric.toDatabase(cx, &n, sizeof n, &in, &wide, 16, &in);
  // Both values are present, so each indicator is set to the length of the structure, whatever the
  // conversion left in it.
  ia = in = sizeof(SQL_NUMERIC_STRUCT);
  // A failed assertion leaves only this lambda, not the test; the execution below would then
  // report the failure again.
  auto bindNumeric = [&](SQLUSMALLINT ordinal, SQL_NUMERIC_STRUCT* v, SQLLEN* ind) {
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLBindParameter(st, ordinal, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_DECIMAL,
                                       v->precision, v->scale, v, sizeof *v, ind)));
    SQLHDESC apd;
    SQLGetStmtAttr(st, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr);
    // Binding alone does not give the structure's precision and scale to the application's
    // descriptor, where SQL_C_NUMERIC takes them from; a scale left at 0 would lose the decimals.
    SQLSetDescField(apd, ordinal, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(v->precision),
                    0);
    SQLSetDescField(apd, ordinal, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(v->scale), 0);
    // Has to come last: setting another field of a descriptor record unbinds it, and the data
    // pointer binds it again.
    SQLSetDescField(apd, ordinal, SQL_DESC_DATA_PTR, v, 0);
  };
  bindNumeric(1, &a, &ia);
  bindNumeric(2, &n, &in);
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"INSERT INTO amounts VALUES (?, ?)", SQL_NTS)));
  // Drops the pointers to a and n before the statement is used again for the select.
  SQLFreeStmt(st, SQL_RESET_PARAMS);
  auto stored = plain.query("SELECT a, n FROM amounts");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "-1234.5678");
  EXPECT_EQ(stored[0][1], "-98765432109876.000000000005");

  SQL_NUMERIC_STRUCT ra{}, rn{};
  SQLLEN la = 0, ln = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"SELECT a, n FROM amounts", SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_NUMERIC, &ra, sizeof ra, &la)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(st, 2, SQL_C_NUMERIC, &rn, sizeof rn, &ln)));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  FDecimal_t backAmount{0};
  Numeric96_t backWide{};
  SQLLEN ind = 0;
  // The mirror of toDatabase: the client's side comes first, then the structure as the driver
  // filled it.
  conv::decimalNumeric.fromDatabase(cx, &backAmount, 8, &ind, &ra, sizeof ra, &la);
  conv::numericNumeric.fromDatabase(cx, &backWide, 16, &ind, &rn, sizeof rn, &ln);
  EXPECT_EQ(backAmount.value, -12345678);
  EXPECT_TRUE(numericEqual(&backWide, &wide)) << numericToString(&backWide);
}

// PostgreSQL's numeric columns through the type map.
TEST(DescribeOnServer, NumericColumnsMapByPrecisionAndScale) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatedescribe");
  kttest::OdbcPlain(db.connString())
      .exec(
          "CREATE TABLE n (a NUMERIC(10,0), b NUMERIC(11,0), c NUMERIC(15,4), d NUMERIC(15,2), "
          "e NUMERIC(19,0))");
  Conn c(db.connString());
  Cmd select(c);
  ASSERT_EQ(select.exec("SELECT a, b, c, d, e FROM n"), KTD_RC_SUCCESS);
  tagKTDDESCRIBEITEM items[5] = {};
  int32_t count = 5;
  ASSERT_EQ(module().cmd->KTDCmd_Describe(select.handle, 1, &count, items), KTD_RC_SUCCESS);
  // One type per column, a to e. Without decimals, precision 10 gives a long, 11 a decimal and 19
  // a bigint; at precision 15 the scale decides, 4 giving a decimal and 2 a numeric.
  const uint32_t want[] = {KTDLONG, KTDDECIMAL, KTDDECIMAL, KTDNUMERIC, KTDBIGINT};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].valueType, want[i]) << items[i].name;
  // For NUMERIC(11,0) this is the precision, not the scale of 0.
  EXPECT_EQ(items[1].decimalDigits, 11);
}

// A rebind re-points the values of an existing set; the next execution uses
// them without binding anything anew.
TEST(Rebind, RepointsTheValuesOfTheNamedSet) {
  // Declared before the connection and so destroyed after it, when the database file is closed.
  kttest::TempDir dir;
  Conn c(kttest::sqliteConnString(dir));
  c.exec("CREATE TABLE t (id INTEGER)");
  Cmd insert(c);
  // Two variables at different addresses: the second row can only get its 2 if the set's pointer
  // has moved.
  int32_t first = 1, second = 2, ind = 4;
  tagKTDBINDING b{1, KTDPARAM_INPUT, {}, KTDLONG, &first, &ind, 0, 4, nullptr, 0};
  int32_t set = -1;
  ASSERT_EQ(module().cmd->KTDCmd_Bind(insert.handle, 1, &b, &set), 3);
  ASSERT_EQ(insert.exec("INSERT INTO t VALUES (?)", set, nullptr, KTDEXEC_PREPARE_EXECUTE), 3);
  tagKTDBINDING re{1, KTDPARAM_INPUT, {}, KTDLONG | uint32_t{KTDBIND_REBIND}, &second, &ind, 0,
                   4, nullptr,        0};
  // In a rebind the set number goes in, naming the set to change, where a first bind only hands it
  // out.
  int32_t named = set;
  ASSERT_EQ(module().cmd->KTDCmd_Bind(insert.handle, 1, &re, &named), 3);
  EXPECT_EQ(named, set) << "a rebind registers nothing";
  // Run with the old set number. Had the pointer stayed, the table would hold 1 twice.
  ASSERT_EQ(insert.exec("INSERT INTO t VALUES (?)", set, nullptr, KTDEXEC_PREPARE_EXECUTE), 3);
  EXPECT_EQ(
      kttest::OdbcPlain(kttest::sqliteConnString(dir)).scalar("SELECT group_concat(id) FROM t"),
      "1,2");
}

}  // namespace

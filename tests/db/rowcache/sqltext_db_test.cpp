// The recordset's own SQL on real databases, through odbcgate: the table of
// a client's statement, the all-records tail counting what the bound values
// count, every generated SELECT accepted by the database's EXPLAIN, and the
// refresh of a row by its key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gatefixture.h"
#include "ktdrecordsetimpl.h"
#include "ktdrvmgr.h"
#include "odbcplain.h"
#include "sqlinputs.h"

namespace {

using sqltest::column;
using sqltest::parameter;

using gatetest::module;

// The bindings point straight into this record, so its fields have the layout the driver reads:
// name holds 20 characters and a terminator, and dates and times are packed words. The date 7 | 3
// << 8 | 2026 << 16 is 7 March 2026, with the day in the lowest byte.
struct Row {
  int32_t id;
  char name[21];
  unsigned char bytes[4];
  uint32_t date;     // day, month, year
  uint32_t when[2];  // date word, time word
  uint32_t time;     // hundredths, second, minute, hour
};

// Values a literal may get wrong: quotes, the empty text, binary bytes,
// dates and time stamps with hundredths.
const Row kRows[] = {
    {1,
     "O'Brien",
     {0x00, 0x7F, 0x80, 0xFF},
     7 | 3 << 8 | 2026 << 16,
     {31 | 12 << 8 | 1999 << 16, 25 | 58 << 8 | 59 << 16 | 23u << 24},
     0 | 5 << 8 | 4 << 16 | 3u << 24},
    {2,
     "",
     {0x01, 0x02, 0x03, 0x04},
     1 | 1 << 8 | 2000 << 16,
     {1 | 1 << 8 | 2000 << 16, 0 | 0 << 8 | 30 << 16 | 12u << 24},
     0},
    {3,
     "it''s",
     {0xFF, 0xFF, 0xFF, 0xFF},
     29 | 2 << 8 | 2024 << 16,
     {29 | 2 << 8 | 2024 << 16, 0 | 1 << 8 | 2 << 16 | 3u << 24},
     0 | 59 << 8 | 59 << 16 | 23u << 24},
};

// Two connections meet here: plain_ creates, changes and counts rows directly, while the recordset
// under test works through the gate's conn_. A test holds one recordset at a time in h_, and its
// errors are gathered in sink_.
class RecordsetSql : public gatetest::OnConnection {
 protected:
  void SetUp() override {
    OnConnection::SetUp();
    // A skip in the base SetUp leaves only that function, so this one has to stop by itself before
    // it uses the connection.
    if (IsSkipped()) return;
    plain_ = std::make_unique<kttest::OdbcPlain>(cs_);
    plain_->exec(std::string("create table accts (id integer primary key, name varchar(20), b ") +
                 (pg() ? "bytea" : "blob") + ", d date, ts timestamp, tm time)");
    // Every row goes in through bound parameters: the stored values are the
    // driver's own forms of them.
    gatetest::Cmd insert(*conn_);
    for (Row r : kRows) {
      // The name's length is counted without its terminator. For the second row it is 0, which
      // stores an empty text and not NULL.
      int32_t lengths[6] = {4, int32_t(std::strlen(r.name)), 4, 4, 8, 4};
      // The bindings hold addresses in r and lengths, so both have to live until the insert has
      // run; that is why they are made inside the loop.
      std::vector<tagKTDBINDING> b = {parameter(KTDLONG, &r.id, 4, &lengths[0], 1),
                                      parameter(KTDLPSTR, r.name, 21, &lengths[1], 2),
                                      parameter(KTDBINARY, r.bytes, 4, &lengths[2], 3),
                                      parameter(KTDDATE, &r.date, 4, &lengths[3], 4),
                                      parameter(KTDTIMESTAMP, r.when, 8, &lengths[4], 5),
                                      parameter(KTDTIME, &r.time, 4, &lengths[5], 6)};
      int32_t accessor = 0;
      // The calls answer 3 on success; the refusals tested further down give 4 or 64.
      ASSERT_EQ(t().KTDCmd_Bind(insert.handle, 6, b.data(), &accessor), 3);
      ASSERT_EQ(insert.exec("insert into accts (id, name, b, d, ts, tm) values (?, ?, ?, ?, ?, ?)",
                            accessor),
                3)
          << conn_->env.sink.messages().back();
      // The same command is bound and executed again for the next row, so its cursor is closed
      // first.
      t().KTDCmd_CloseCursor(insert.handle, 1);
    }
    rsTable_ = static_cast<const tagIKTRecordSet*>(
        KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the recordset is closed while its command
    // and sink still exist. After a skipped SetUp both h_ and rsTable_ are null, and the check on
    // h_ keeps the table from being used.
    if (h_ != nullptr) rsTable_->rs.KTDRSet_Close(h_);
  }

  // A client-cache recordset over the executed statement, with the extra
  // creation properties.
  KTDRecordSetImpl& open(const std::string& sql, std::vector<tagKTDPROPERTY> extra = {}) {
    // This destroys the command of an earlier open, so a test that opens again must close its
    // recordset first.
    command_ = std::make_unique<gatetest::Cmd>(*conn_);
    EXPECT_EQ(command_->exec(sql), 3);
    // A property carries the address of its value and not the value itself. The cache mode
    // therefore lives in the member six_, and the values behind the extra properties are kept by
    // the calling test.
    props_ = {{KTDRSOPT_CMD_INTERFACE,
               KTDMODE_REQUIRED,
               0,
               {},
               KTDBINARY,
               const_cast<tagIKTCmd*>(module().cmd)},
              {KTDRSOPT_CMD_HANDLE, KTDMODE_REQUIRED, 0, {}, KTDBINARY, command_->handle},
              {KTDPROP_CACHE_MODE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &six_}};
    props_.insert(props_.end(), extra.begin(), extra.end());
    EXPECT_EQ(rsTable_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3);
    // The cast reaches the implementation behind the handle, so that tests can call the SQL
    // builders directly as well as through the interface table.
    return *static_cast<KTDRecordSetImpl*>(ktd::ktdRecordSetOf(h_));
  }
  std::string option(int32_t id) {
    // KTDRSet_GetOption is not told the size of the buffer, so it has to be large enough for the
    // longest text an option can give.
    std::vector<char> text(10240, '\0');
    EXPECT_EQ(rsTable_->rs.KTDRSet_GetOption(h_, id, KTDLPSTR, text.data()), 3);
    return text.data();
  }
  // The text as the database's EXPLAIN sees it, every mark a NULL.
  void explain(const std::string& text) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    std::string sql = "EXPLAIN ";
    // EXPLAIN gets no bound values, so the marks have to go. The replacement does not look at
    // quotes: a question mark inside a literal would become NULL too, and the texts explained here
    // have none.
    for (char c : text) sql += c == '?' ? std::string("NULL") : std::string(1, c);
    // PostgreSQL reports a bad statement as an exception of the plain connection; for SQLite the
    // shell's exit code tells, and its output goes into the failure message.
    if (pg()) {
      EXPECT_NO_THROW(plain_->query(sql));
      return;
    }
    std::string out;
    EXPECT_EQ(kttest::sqliteShell(cs_, sql, &out), 0) << out;
  }

  std::unique_ptr<kttest::OdbcPlain> plain_;
  std::unique_ptr<gatetest::Cmd> command_;
  const tagIKTRecordSet* rsTable_ = nullptr;
  gatetest::Sink sink_;
  std::vector<tagKTDPROPERTY> props_;
  int32_t six_ = 6;
  KTDHRS__* h_ = nullptr;
};

TEST_P(RecordsetSql, TableOfTheClientsStatement) {
  open("select id, name from accts where id > 0 order by id");
  EXPECT_EQ(option(KTDRSOPT_TABLE_NAME), "accts");
  // The tail is made from the table alone: the alias t replaces any other, and neither the
  // client's WHERE nor its ORDER BY is carried over.
  EXPECT_EQ(option(KTDRSOPT_ALL_RECORDS_SQL), " FROM accts t");
}

TEST_P(RecordsetSql, RefusedStatementHasNoTable) {
  open("select a.id from accts a, accts b where a.id = b.id");
  char text[1024] = "unchanged";
  // The comma in the FROM part makes the analyser refuse the statement, and the caller's buffer
  // must then stay as it was.
  EXPECT_EQ(rsTable_->rs.KTDRSet_GetOption(h_, KTDRSOPT_TABLE_NAME, KTDLPSTR, text), 4);
  EXPECT_TRUE(sink_.has("Invalid query: cannot build update string"));
  EXPECT_STREQ(text, "unchanged");
}

// The tail's literals stand for the values the driver stored when they were
// bound: each finds its own row, and only it.
TEST_P(RecordsetSql, TailCountsWhatTheBoundValuesCount) {
  for (const Row& r : kRows) {
    // The parameters take addresses in this copy, so it stays alive for the whole pass, through
    // the creation and the building of the tail.
    Row value = r;
    std::vector<tagKTDBINDING> params = {parameter(KTDLPSTR, value.name, 21, nullptr, 1),
                                         parameter(KTDBINARY, value.bytes, 4, nullptr, 2),
                                         parameter(KTDDATE, &value.date, 4, nullptr, 3),
                                         parameter(KTDTIMESTAMP, value.when, 8, nullptr, 4),
                                         parameter(KTDTIME, &value.time, 4, nullptr, 5)};
    char where[] = "t.name = ? AND t.b = ? AND t.d = ? AND t.ts = ? AND t.tm = ?";
    std::vector<tagKTDPROPERTY> extra = {
        {KTDRSOPT_WHERE_COND, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, where}};
    // Every parameter is a property of its own under the same id. Their order in the list decides
    // which mark each one fills: name, bytes, date, time stamp, time.
    for (tagKTDBINDING& p : params)
      extra.push_back({KTDRSOPT_ADDITIONAL_PARAMS, KTDMODE_REQUIRED, 0, {}, KTDBINARY, &p});
    // The recordset of the previous row still uses the command that open is about to replace.
    if (h_ != nullptr) rsTable_->rs.KTDRSet_Close(h_);
    open("select * from accts", extra);
    const std::string tail = option(KTDRSOPT_ALL_RECORDS_SQL);
    SCOPED_TRACE(tail);
    // SQLite and PostgreSQL keep the empty text apart from NULL.
    EXPECT_EQ(plain_->scalar("SELECT count(*)" + tail), "1");
    // A count of 1 could still be the wrong row; the id shows that the literals found the row they
    // were made from.
    EXPECT_EQ(plain_->scalar("SELECT t.id" + tail), std::to_string(r.id));
  }
}

// A value the tail has no literal for (a wide text) fails the tail with
// its reason: an empty literal would count other rows.
TEST_P(RecordsetSql, TailRefusesAValueWithoutALiteral) {
  char16_t wide[] = u"Petrov";
  tagKTDBINDING p = parameter(KTDLPWSTR, wide, sizeof wide, nullptr, 1);
  char where[] = "t.name = ?";
  open("select * from accts",
       {{KTDRSOPT_WHERE_COND, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, where},
        {KTDRSOPT_ADDITIONAL_PARAMS, KTDMODE_REQUIRED, 0, {}, KTDBINARY, &p}});
  std::vector<char> text(10240, '\0');
  // The answer is 64 and not the 4 of a statement that cannot be taken apart: here the table is
  // known, and the literal is what fails.
  EXPECT_EQ(rsTable_->rs.KTDRSet_GetOption(h_, KTDRSOPT_ALL_RECORDS_SQL, KTDLPSTR, text.data()), 64)
      << text.data();
  EXPECT_TRUE(sink_.has("Unsupported data type")) << testing::PrintToString(sink_.messages());
}

TEST_P(RecordsetSql, GeneratedSelectsPassExplain) {
  // The dependent table has to exist with the joined column, or EXPLAIN would refuse each text for
  // a reason that is not the builder's.
  plain_->exec("create table notes (acct integer, note varchar(20))");
  static char depTables[] = "accts t, notes u", join[] = "u.acct = t.id", where[] = "t.id > 0",
              tools[] = "{expression}.name <> 'x'";
  // These lists have no count: an empty record at the end closes them.
  std::vector<tagKTDRSNAMEBINDING> order = {
      column("name", KTDLPSTR, 21, 1, 1), column("id", KTDLONG, 4, 2, 1), {}};
  // Text, binary, date and time stamp columns are requested so that EXPLAIN judges the NULL
  // substitute of each type. The offset of -2 on t.name also repeats its expression in the select
  // list.
  std::vector<tagKTDRSNAMEBINDING> requested = {column("t.name", KTDLPSTR, 21, 1, 0, -2, 2),
                                                column("t.b", KTDBINARY, 4, 1, 0, 0, 3),
                                                column("t.d", KTDDATE, 4, 2, 0, 0, 4),
                                                column("t.ts", KTDTIMESTAMP, 8, 1, 0, 0, 5),
                                                {}};
  std::vector<tagKTDRSNAMEBINDING> keys = {column("id", KTDLONG, 4, 1, 0, 0, 1), {}};
  static char table[] = "accts";
  int32_t lockType = 0;
  KTDRecordSetImpl& rs =
      open("select * from accts",
           {{KTDRSOPT_TABLE_NAME, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, table},
            {KTDRSOPT_ORDER_BINDINGS, KTDMODE_REQUIRED, 0, {}, KTDBINARY, order.data()},
            {KTDRSOPT_ORDER_BY, KTDMODE_REQUIRED, 0, {}, KTDBINARY, requested.data()},
            {KTDRSOPT_PK_COLUMNS, KTDMODE_REQUIRED, 0, {}, KTDBINARY, keys.data()},
            {KTDRSOPT_DEP_TABLES, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, depTables},
            {KTDRSOPT_JOIN_COND, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, join},
            {KTDRSOPT_WHERE_COND, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, where},
            {KTDRSOPT_TOOLS_WHERE, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, tools},
            {KTDRSOPT_LOCK_TYPE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &lockType}});
  std::vector<std::string> texts;
  const auto& nav = rs.NavigationKey();
  // Each lock state adds 20 pages with keys (5 comparisons, 2 fixed counts, 2 ranges), 6 without
  // keys, a lookup and a wrapped page. That makes 28 texts a pass and 84 in all.
  for (int32_t lock : {-1, 0, 1}) {
    rsTable_->rs.KTDRSet_Lock(h_, lock);
    for (int32_t comparison :
         {KTDFIND_LESS, KTDFIND_GREATER, KTDFIND_GREATER_EQUAL, KTDFIND_LESS_EQUAL, KTDFIND_EQUAL})
      for (int32_t fixed : {0, 2})
        for (int32_t range : {0, 2}) {
          std::string page;
          rs.BuildPageSelect(nav, page, fixed, range, "", comparison, comparison != KTDFIND_LESS);
          texts.push_back(page);
        }
    // No keys to seek by: the page statement has no empty group.
    for (int32_t comparison : {KTDFIND_GREATER, KTDFIND_LESS})
      for (int32_t range : {1, 2, 3}) {
        std::string page;
        rs.BuildPageSelect({}, page, 0, range, "", comparison, comparison != KTDFIND_LESS);
        EXPECT_EQ(page.find("()"), std::string::npos) << page;
        texts.push_back(page);
      }
    std::string lookup;
    rs.BuildSelectSql(nav, nav, lookup, false, "");
    texts.push_back(lookup);
    // The front text stays the first page built with lock -1, so each pass wraps the same page
    // under its own lock state.
    texts.push_back(rs.LockingWrapper(texts.front()));
  }
  // Locking reads lock nothing on SQLite, so they run there outside a
  // transaction; on PostgreSQL FOR UPDATE needs no more either.
  for (const std::string& text : texts) explain(text);
  explain("SELECT count(*)" + option(KTDRSOPT_ALL_RECORDS_SQL));
}

TEST_P(RecordsetSql, AutoRefreshRereadsTheRowByItsKey) {
  std::vector<tagKTDRSNAMEBINDING> keys = {column("id", KTDLONG, 4, 1, 0, 0, 1), {}};
  int32_t on = 1;
  open("select id, name from accts order by id",
       {{KTDRSOPT_PK_COLUMNS, KTDMODE_REQUIRED, 0, {}, KTDBINARY, keys.data()},
        {KTDRSOPT_AUTO_REFRESH, KTDMODE_REQUIRED, 0, {}, KTDLONG, &on}});
  // The rows are ordered by id, so these two moves stop on the row with id 2.
  ASSERT_EQ(rsTable_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rsTable_->rs.KTDRSet_MoveNext(h_), 3);
  // Both rows change behind the recordset's back. The change to row 1 is there to show whether the
  // refresh reads more than the current row.
  plain_->exec("update accts set name = 'Sidorov' where id = 2");
  plain_->exec("update accts set name = 'Other' where id = 1");
  ASSERT_EQ(rsTable_->KTDRSet_RefreshRecord(h_), 3) << sink_.messages().back();
  char name[32] = {};
  int32_t ind = 0;
  // Fields are numbered from 1, so 2 is the name.
  EXPECT_EQ(rsTable_->rs.KTDRSet_GetFieldValue(h_, 2, KTDLPSTR, name, sizeof name, &ind), 3);
  EXPECT_STREQ(name, "Sidorov");
  // Only the current row was read again.
  ASSERT_EQ(rsTable_->rs.KTDRSet_MoveFirst(h_), 3);
  EXPECT_EQ(rsTable_->rs.KTDRSet_GetFieldValue(h_, 2, KTDLPSTR, name, sizeof name, &ind), 3);
  EXPECT_STREQ(name, "O'Brien");
  // Without auto refresh nothing is read.
  int32_t off = 2;
  ASSERT_EQ(rsTable_->rs.KTDRSet_SetOption(h_, KTDRSOPT_AUTO_REFRESH, KTDLONG, &off), 3);
  // The call still succeeds with the option off. The database already holds "Other" for this row,
  // so the old name proves that the cached row was left alone.
  ASSERT_EQ(rsTable_->KTDRSet_RefreshRecord(h_), 3);
  EXPECT_EQ(rsTable_->rs.KTDRSet_GetFieldValue(h_, 2, KTDLPSTR, name, sizeof name, &ind), 3);
  EXPECT_STREQ(name, "O'Brien");
}

GATE_ON_BOTH_DATABASES(RecordsetSql);

}  // namespace

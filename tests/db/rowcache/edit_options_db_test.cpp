// Changing rows on real databases, the options and user commands of a
// change: repaired NULL markers (37), time stamps of a query's change
// (105), every written column counted as changed (125), the column count
// with the format column (116, 129), the accessor restored by a cancel
// (140); user commands of every kind without templates, one without text,
// and an accessor without bindings.
#include <ctime>
#include <string>
#include <vector>

#include "editfixture.h"

namespace {

using namespace edittest;

class EditOptions : public Edits {
 protected:
  // A user command of kind over the text, bound by names: old values
  // (kind 1) or new values (kind 2) of the columns.
  void userCommand(int32_t kind, const std::string& sql,
                   std::vector<std::pair<const char*, uint32_t>> names) {
    commands_.push_back(std::make_unique<gatetest::Cmd>(*conn_));
    texts_.push_back(sql);
    if (!sql.empty()) {
      tagKTDPROPERTY store[2] = {windowtest::text(KTDPROP_SQL_TEXT, texts_.back().c_str()),
                                 {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLONG, nullptr}};
      ASSERT_EQ(module().cmd->KTDCmd_Execute(commands_.back()->handle, 2, store, -1), 3);
    }
    std::vector<tagKTDBINDING> params(names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) {
      params[i].ordinal = uint32_t(i + 1);
      params[i].direction = KTDPARAM_INPUT;
      params[i].name = names[i].first;
      params[i].version = names[i].second;
    }
    rs_->KTDRSet_SetUserCmd(h_, kind, params.data(), commands_.back()->handle);
  }
  void setOption(int32_t id, int32_t value) {
    ASSERT_EQ(rs_->rs.KTDRSet_SetOption(h_, id, KTDLONG, &value), 3) << messages();
  }

  std::vector<std::unique_ptr<gatetest::Cmd>> commands_;
  std::vector<std::string> texts_;
};

// Option 37: a NULL marker over a buffer that holds a text is taken for
// the text; without the option the NULL is written.
TEST_P(EditOptions, RepairedNullMarkersWriteTheBuffer) {
  const struct {
    int32_t repair;
    const char* stored;
  } cases[] = {{0, ""}, {1, "typed"}};
  for (const Reader& r : kReaders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + (c.repair ? ", repaired" : ", as given"));
      plain_->exec("update t set name = 'n' || k");
      const int32_t id = openOnRow(r, 2);
      setOption(KTDPROP_REPAIR_NULL_DATA, c.repair);
      ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
      buf_.set(2, "typed");
      buf_.nameInd = KTD_IND_NULL;
      ASSERT_EQ(update(id), 3) << messages();
      EXPECT_EQ(plain_->scalar("select coalesce(name, '') from t where k = 2"), c.stored);
      EXPECT_EQ(plain_->scalar("select count(*) from t where name is null"), c.repair ? "0" : "1");
      closeRecordset();
    }
}

// Option 105: a query's edit and add write the local time into the
// time-stamp columns; without it the column keeps its value.
TEST_P(EditOptions, TimeStampsOfAQuerysChange) {
  plain_->exec("create table s (k integer primary key, name varchar(20), stamp timestamp)");
  plain_->exec("insert into s values (1, 'a', null), (2, 'b', null)");
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return std::string(day);
  };
  for (int32_t stamp : {0, 1}) {
    SCOPED_TRACE(stamp ? "stamped" : "not stamped");
    plain_->exec("update s set stamp = null");
    plain_->exec("delete from s where k > 2");
    int32_t on = stamp;
    openQuery("select k, name, stamp from s order by k",
              {gatetest::longProp(KTDRSOPT_AUTO_TIMESTAMP, &on)});
    const int32_t id = accessor();
    const std::string before = today();
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
    buf_.set(1, "edited");
    ASSERT_EQ(update(id), 3) << messages();
    ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3);
    buf_.set(3, "added");
    ASSERT_EQ(update(id), 3) << messages();
    const std::string after = today();
    const auto rows = plain_->query(
        "select k, coalesce(substr(cast(stamp as varchar(30)), 1, 10), 'none') from s order by k");
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i : {0u, 2u}) {
      const std::string day = rows[i][1];
      if (stamp != 0) {
        EXPECT_TRUE(day == before || day == after) << rows[i][0] << ": " << day;
      } else {
        EXPECT_EQ(day, "none") << rows[i][0];
      }
    }
    EXPECT_EQ(rows[1][1], "none");
    closeRecordset();
  }
}

// Option 125: every written column counts as changed, so an edit that
// writes the value as read still runs (compared, it runs nothing) and
// overwrites another's change, the WHERE naming the key alone.
TEST_P(EditOptions, EveryWrittenColumnCountsAsChanged) {
  int32_t allChanged = 1;
  rewriteAfterAnother({gatetest::longProp(125, &allChanged)});
  EXPECT_EQ(names(), rowsWith(0, ""));
}

// Options 116 and 129: the statements count the first columns only, and
// with the format column that column stands in for the last one counted.
TEST_P(EditOptions, ColumnCountWithTheFormatColumn) {
  plain_->exec(
      "create table f (k integer primary key, name varchar(20), note varchar(20), "
      "T_FMTBLOBDATA_XXXX varchar(20))");
  plain_->exec("insert into f values (1, 'a', 'b', 'c')");
  const struct {
    int32_t format;
    const char* stored;
  } cases[] = {{0, "7|x|y|-"}, {1, "7|x|-|z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format ? "format column" : "counted columns");
    plain_->exec("delete from f where k = 7");
    int32_t count = 3, format = c.format;
    std::string list = "t.k, t.name, t.note";
    open("f", {column("k", KTDLONG, 4, 1, 0, 0, 1)}, 10, 3,
         {text(KTDRSOPT_COLUMN_LIST, list.c_str()),
          gatetest::longProp(KTDRSOPT_TABLE_COLUMNS, &count), gatetest::longProp(129, &format)});
    struct Row {
      int32_t k, kInd;
      char name[21];
      int32_t nameInd;
      char note[21];
      int32_t noteInd;
      char fmt[21];
      int32_t fmtInd;
    } row{7, 4, "x", 1, "y", 1, "z", 1};
    std::vector<tagKTDRSETBINDING> b = {
        {1, KTDLONG, 4, offsetof(Row, k), offsetof(Row, kInd)},
        {2, KTDLPSTR, 21, offsetof(Row, name), offsetof(Row, nameInd)},
        {3, KTDLPSTR, 21, offsetof(Row, note), offsetof(Row, noteInd)}};
    if (c.format) b.push_back({4, KTDLPSTR, 21, offsetof(Row, fmt), offsetof(Row, fmtInd)});
    int32_t id = 0;
    ASSERT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, int32_t(b.size()), b.data(), &row, &id), 3)
        << messages();
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3) << messages();
    ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3) << messages();
    ASSERT_EQ(update(id), 3) << messages();
    EXPECT_EQ(plain_->scalar("select k || '|' || coalesce(name, '-') || '|' || coalesce(note, '-') "
                             "|| '|' || coalesce(T_FMTBLOBDATA_XXXX, '-') from f where k = 7"),
              c.stored);
    closeRecordset();
  }
}

// Option 140 (on unless turned off): a cancelled edit gives the client's
// buffer the row's values back.
TEST_P(EditOptions, CancelRestoresTheAccessor) {
  const struct {
    int32_t restore;
    const char* buffer;
  } cases[] = {{1, "n2"}, {0, "typed"}};
  for (const Reader& r : kReaders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + (c.restore ? ", restored" : ", kept"));
      const int32_t id = openOnRow(r, 2);
      setOption(140, c.restore);
      ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
      buf_.set(2, "typed");
      EXPECT_EQ(rs_->rs.KTDRSet_CancelEdit(h_, id), 3);
      EXPECT_STREQ(buf_.name, c.buffer);
      EXPECT_EQ(names(), rowsWith(0, ""));
      EXPECT_EQ(textField(2), "n2");
      closeRecordset();
    }
}

// User commands of the three kinds run in place of the generated
// statements, their named bindings on the new values (2) or the values as
// read (1); the commands mark their rows so that the test sees who wrote.
TEST_P(EditOptions, UserCommandsOfEveryKind) {
  enum Op { add, edit, remove };
  const struct {
    const char* name;
    int32_t kind;
    const char* sql;
    std::vector<std::pair<const char*, uint32_t>> bindings;
    Op op;
    std::vector<std::string> rows;
  } cases[] = {
      {"insert",
       0,
       "insert into t (k, name) values (?, ? || '!')",
       {{"k", 2}, {"name", 2}},
       add,
       {"1 n1", "2 n2", "3 n3", "4 n4", "5 n5", "9 new!"}},
      {"update",
       1,
       "update t set name = ? || '!' where k = ? and name = ?",
       {{"name", 2}, {"k", 1}, {"name", 1}},
       edit,
       rowsWith(2, "new!")},
      {"delete",
       2,
       "delete from t where k = ? + 1",
       {{"k", 1}},
       remove,
       {"1 n1", "2 n2", "4 n4", "5 n5"}},
  };
  for (const Reader& r : kReaders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      plain_->exec("delete from t");
      plain_->exec(
          "insert into t select k, 'n' || k from (select 1 as k union select 2 union "
          "select 3 union select 4 union select 5) v");
      const int32_t id = openOnRow(r, 2);
      userCommand(c.kind, c.sql, c.bindings);
      if (c.op == remove) {
        ASSERT_EQ(rs_->rs.KTDRSet_Delete(h_), 3) << messages();
      } else {
        ASSERT_EQ(c.op == add ? rs_->rs.KTDRSet_AddNew(h_, id) : rs_->rs.KTDRSet_Edit(h_, id), 3);
        buf_.set(c.op == add ? 9 : 2, "new");
        ASSERT_EQ(update(id), 3) << messages();
      }
      EXPECT_EQ(names(), c.rows);
      closeRecordset();
    }
}

// A user command without text runs nothing and answers -4; the change is
// over.
TEST_P(EditOptions, UserCommandWithoutTextRunsNothing) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    const int32_t id = openOnRow(r, 2);
    userCommand(1, "", {{"name", 2}});
    userCommand(2, "", {{"k", 1}});
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
    buf_.set(2, "lost");
    EXPECT_EQ(update(id), -4);
    EXPECT_EQ(rs_->rs.KTDRSet_Delete(h_), -4);
    EXPECT_EQ(names(), rowsWith(0, ""));
    EXPECT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3) << messages();
    rs_->rs.KTDRSet_CancelEdit(h_, id);
    closeRecordset();
  }
}

// An accessor the recordset does not know has no bindings: "Invalid
// parameters." and nothing written.
TEST_P(EditOptions, AccessorWithoutBindings) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    openOnRow(r, 2);
    const int32_t unknown = 999;
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, unknown), 3);
    EXPECT_EQ(update(unknown), 64);
    EXPECT_TRUE(sink_.has("Invalid parameters.")) << messages();
    if (r.mode == Mode::table) {
      EXPECT_EQ(rs_->rs.KTDRSet_SetData(h_, unknown, nullptr), 64);
    }
    EXPECT_EQ(names(), rowsWith(0, ""));
    closeRecordset();
  }
}

GATE_ON_BOTH_DATABASES(EditOptions);

}  // namespace

// Changing rows on real databases: Edit, AddNew and Delete written through
// generated statements, user commands and the driver's positioned
// operations, in table mode and in query mode, read back with plain SQL; a
// move writes a pending change first; added rows of a query get their
// generated key.
#include <cstdio>
#include <string>
#include <vector>

#include "editfixture.h"

namespace {

using namespace edittest;

TEST_P(Edits, EditWritesOnlyTheEditedRow) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    plain_->exec("update t set name = 'n' || k");
    const int32_t id = openOnRow(r, 2);
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3) << messages();
    buf_.set(2, "edited");
    ASSERT_EQ(update(id), 3) << messages();
    EXPECT_EQ(names(), rowsWith(2, "edited"));
    EXPECT_EQ(textField(2), "edited");
    EXPECT_EQ(intField(1), 2);
    // The recordset goes on from the edited row.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), 3);
    closeRecordset();
  }
}

TEST_P(Edits, AddNewInsertsOneRow) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    plain_->exec("delete from t where k > 5");
    const int32_t id = openOnRow(r, 1);
    ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3) << messages();
    buf_.set(10, "added");
    ASSERT_EQ(update(id), 3) << messages();
    EXPECT_EQ(plain_->scalar("select count(*) from t"), "6");
    EXPECT_EQ(plain_->scalar("select name from t where k = 10"), "added");
    EXPECT_EQ(intField(1), 10);
    EXPECT_EQ(textField(2), "added");
    closeRecordset();
  }
}

TEST_P(Edits, DeleteRemovesTheCurrentRow) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    openOnRow(r, 2);
    const std::string before = plain_->scalar("select count(*) from t");
    const int32_t gone = intField(1);
    ASSERT_EQ(rs_->rs.KTDRSet_Delete(h_), 3) << messages();
    EXPECT_EQ(plain_->scalar("select count(*) from t where k = " + std::to_string(gone)), "0");
    EXPECT_EQ(std::stoi(plain_->scalar("select count(*) from t")), std::stoi(before) - 1);
    closeRecordset();
  }
}

TEST_P(Edits, QueryWhereComparesTheWholeRowWithNullsAndAliases) {
  plain_->exec("create table p (k integer primary key, name varchar(20), note varchar(20))");
  plain_->exec("insert into p values (1, 'a', null), (2, 'b', 'x')");
  openQuery("select k, name as nm, note from p order by k");
  const int32_t id = accessor();
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
  buf_.set(1, "changed");
  ASSERT_EQ(update(id), 3) << messages();
  EXPECT_EQ(names("p"), (std::vector<std::string>{"1 changed", "2 b"}));
  // A row changed behind the recordset's back no longer matches: 256.
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  plain_->exec("update p set note = 'y' where k = 2");
  ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
  buf_.set(2, "lost");
  EXPECT_EQ(update(id), 256);
  EXPECT_EQ(names("p"), (std::vector<std::string>{"1 changed", "2 b"}));
  // The change is over.
  EXPECT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3) << messages();
  rs_->rs.KTDRSet_CancelEdit(h_, id);
}

TEST_P(Edits, UnchangedEditWritesNothing) {
  const int32_t id = rewriteAfterAnother();
  EXPECT_EQ(names(), rowsWith(1, "other"));
  // With the keys alone in the WHERE a change overwrites the other's.
  ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
  buf_.set(1, "mine");
  ASSERT_EQ(update(id), 3) << messages();
  EXPECT_EQ(names(), rowsWith(1, "mine"));
}

TEST_P(Edits, MoveWritesThePendingChangeFirst) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    plain_->exec("update t set name = 'n' || k");
    const int32_t id = openOnRow(r, 1);
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
    buf_.set(1, "moved");
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3) << messages();
    EXPECT_EQ(intField(1), 2);
    EXPECT_EQ(names(), rowsWith(1, "moved"));
    closeRecordset();
  }
}

TEST_P(Edits, CancelledAddLeavesTheRecordsetOnItsRow) {
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.name);
    const int32_t id = openOnRow(r, 2);
    ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3);
    // A second change while one is pending is refused.
    EXPECT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 4);
    rs_->rs.KTDRSet_CancelEdit(h_, id);
    EXPECT_EQ(intField(1), 2);
    EXPECT_EQ(plain_->scalar("select count(*) from t"), "5");
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(intField(1), 3);
    closeRecordset();
  }
}

TEST_P(Edits, ForwardRecordsetIsReadOnly) {
  query_ = std::make_unique<gatetest::Cmd>(*conn_);
  ASSERT_EQ(query_->exec("select k, name from t"), 3);
  int32_t forward = 8;
  props_ = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
            pointer(KTDRSOPT_CMD_HANDLE, query_->handle),
            gatetest::longProp(KTDPROP_CACHE_MODE, &forward)};
  ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3);
  const int32_t id = accessor();
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 4);
  EXPECT_TRUE(sink_.has("Can't update read-only recordset")) << messages();
}

// An added row of a query gets the key the database made for it.
TEST_P(Edits, AddedRowGetsItsGeneratedKey) {
  plain_->exec(pg() ? "create table g (k serial primary key, name varchar(20))"
                    : "create table g (k integer primary key, name varchar(20))");
  plain_->exec("insert into g (name) values ('first')");
  int32_t keyColumn = 0;
  openQuery("select k, name from g", {gatetest::longProp(KTDPROP_AUTOINC_FIELD, &keyColumn)});
  tagKTDRSETBINDING b = {2, KTDLPSTR, 21, offsetof(Buffer, name), offsetof(Buffer, nameInd)};
  int32_t id = 0;
  ASSERT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, 1, &b, &buf_, &id), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3);
  buf_.set(0, "second");
  ASSERT_EQ(update(id), 3) << messages();
  EXPECT_EQ(plain_->scalar("select k from g where name = 'second'"), "2");
  EXPECT_EQ(intField(1), 2);
}

// An UPDATE template: the section keeps the terms of the changed columns.
TEST_P(Edits, UpdateTemplateKeepsTheChangedColumns) {
  plain_->exec(
      "create table m (k integer primary key, a varchar(10), b varchar(10), "
      "c varchar(10))");
  plain_->exec("insert into m values (1, 'a1', 'b1', 'c1')");
  openQuery("select k, a, b, c from m");
  tagKTDRSETBINDING binding[1] = {{3, KTDLPSTR, 11, 0, 0}};
  struct Row {
    char b[11];
    int32_t ind;
  } row{};
  binding[0].valueOffset = offsetof(Row, b);
  binding[0].indicatorOffset = offsetof(Row, ind);
  int32_t id = 0;
  ASSERT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, 1, binding, &row, &id), 3);
  gatetest::Cmd templ(*conn_);
  const std::string sql = "update m set{{a = ?, b = ?, c = ?}} where k = ?";
  tagKTDPROPERTY store[2] = {windowtest::text(KTDPROP_SQL_TEXT, sql.c_str()),
                             {KTDPROP_STORE_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLONG, nullptr}};
  ASSERT_EQ(module().cmd->KTDCmd_Execute(templ.handle, 2, store, -1), 3);
  tagKTDBINDING params[5] = {};
  const char* columns[4] = {"a", "b", "c", "k"};
  for (int i = 0; i < 4; ++i) {
    params[i].ordinal = uint32_t(i + 1);
    params[i].direction = KTDPARAM_INPUT;
    params[i].name = columns[i];
    params[i].version = i < 3 ? 3 : 1;
  }
  rs_->KTDRSet_SetUserCmd(h_, 1, params, templ.handle);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
  std::snprintf(row.b, sizeof row.b, "b2");
  row.ind = 2;
  ASSERT_EQ(update(id), 3) << messages();
  EXPECT_EQ(plain_->query("select a, b, c from m")[0],
            (std::vector<std::string>{"a1", "b2", "c1"}));
  // The command keeps its template.
  char kept[128] = {};
  ASSERT_EQ(module().cmd->KTDCmd_GetAttribute(templ.handle, KTDPROP_SQL_TEXT, KTDLPSTR, kept), 3);
  EXPECT_EQ(std::string(kept), sql);
}

// At cursor location 0 the driver's positioned operations write the
// change (PostgreSQL's driver once asked to update the rows of a result),
// on the row the recordset stands on although the driver's cursor has read
// on to the end: an edit and an add reach the database and the cache
// holds no row more than the result; a delete leaves its row in the cache.
TEST_P(Edits, PositionedOperationsAtCursorLocationZero) {
  gatetest::Conn updating(pg() ? cs_ + ";UpdatableCursors=1" : cs_);
  int32_t cursor = KTDCURSOR_STATIC, server = KTDLOCATION_SERVER;
  gatetest::Cmd select(updating, {gatetest::longProp(KTDPROP_CURSOR_TYPE, &cursor)});
  ASSERT_EQ(select.exec("select k, name from t order by k"), 3);
  props_ = {pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
            pointer(KTDRSOPT_CMD_HANDLE, select.handle),
            gatetest::longProp(KTDPROP_CACHE_MODE, &six_),
            gatetest::longProp(KTDPROP_CURSOR_LOCATION, &server)};
  ASSERT_EQ(rs_->rs.KTDRSet_Create(&h_, int32_t(props_.size()), props_.data(), &sink_), 3);
  const int32_t id = accessor();
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, id), 3);
  buf_.set(2, "positioned");
  ASSERT_EQ(update(id), 3) << messages() << testing::PrintToString(updating.env.sink.messages());
  EXPECT_EQ(names(), rowsWith(2, "positioned"));
  EXPECT_EQ(textField(2), "positioned");
  int32_t count = 0;
  ASSERT_EQ(rs_->rs.KTDRSet_GetRecCount(h_, &count), 3);
  EXPECT_EQ(count, 5);

  ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, id), 3);
  buf_.set(9, "added");
  ASSERT_EQ(update(id), 3) << messages() << testing::PrintToString(updating.env.sink.messages());
  EXPECT_EQ(plain_->scalar("select name from t where k = 9"), "added");
  EXPECT_EQ(intField(1), 9);

  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Delete(h_), 3) << testing::PrintToString(updating.env.sink.messages());
  EXPECT_EQ(plain_->scalar("select count(*) from t where k = 3"), "0");
  EXPECT_EQ(plain_->scalar("select count(*) from t"), "5");
  EXPECT_EQ(intField(1), 3);
  closeRecordset();
}

GATE_ON_BOTH_DATABASES(Edits);

}  // namespace

// Recordsets over an executed command, created and driven through the
// module's own table, reading a command table of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakecommand.h"
#include "ktdproto.h"
#include "ktdrecordsetimpl.h"
#include "ktdrvmgr.h"

namespace {

// Drives the recordset table over a scripted command, so that each result code, message and value
// can be compared with known rows. A test may change the command's results first, then create
// builds the property records and opens the handle, and the moves and reads go through the table.
// The sink collects the reported errors. The command, the property values and the handle live in
// the fixture, and TearDown closes the handle and checks the driver's child count. Throughout, 3
// is success or yes, 256 means no row there, 4 is failure or no, and 64 is a refused argument.
struct Sink : tagKTDErrorSink {
  std::vector<tagKTDErrorInfo> got;
  // The downcast holds because kMethods is installed only by Sink's own constructor. The record is
  // copied, so a test can read it after the reporting call has returned.
  static void add(tagKTDErrorSink* s, const tagKTDErrorInfo* e) {
    static_cast<Sink*>(s)->got.push_back(*e);
  }
  static constexpr tagIKTDErrorSink kMethods = {&Sink::add};
  Sink() { methods = &kMethods; }
};

// One property in short form. For KTDLONG the value is number and pointer is ignored; for other
// types pointer is passed as it is.
struct Prop {
  int32_t id;
  uint32_t type;
  int32_t number = 0;
  void* pointer = nullptr;
  uint8_t mode = 0;
};

// Row i holds 10 * i and "name" with i, so accounts(3) gives 10, 20, 30 with name1 to name3. With
// 0 the result has columns but no rows.
fake::ResultSet accounts(int rows) {
  fake::ResultSet r;
  r.columns = {{"T_ID", KTDLONG, 4}, {"T_NAME", KTDLPSTR, 16}};
  for (int i = 1; i <= rows; ++i)
    r.rows.push_back({fake::bytes<int32_t>(i * 10), fake::text("name" + std::to_string(i))});
  return r;
}

class Recordset : public ::testing::Test {
 protected:
  void SetUp() override {
    table = static_cast<const tagIKTRecordSet*>(
        KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
    cmd.results = {accounts(3)};
  }
  void TearDown() override {
    // A test that closes the handle itself must set h to null or create again, or it would be
    // closed twice here.
    if (h != nullptr) {
      EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);
    }
    // Adding 0 only reads the count. A recordset left open by a test would keep it above 0.
    EXPECT_EQ(ktd::ktdCurrentDriver()->ChildRef(0), 0);
  }

  // The creation properties a client sends, with any extra ones after them.
  int32_t create(bool clientCache, std::vector<Prop> extra = {}) {
    // The order matters to tests that look at records by index: these six are 0 to 5, and extras
    // start at 6, or at 7 with the client cache.
    std::vector<Prop> props = {
        {KTDRSOPT_CMD_INTERFACE, KTDBINARY, 0, const_cast<tagIKTCmd*>(fake::cmdTable())},
        {KTDRSOPT_CMD_HANDLE, KTDBINARY, 0, &cmd},
        {KTDPROP_CURSOR_LOCATION, KTDLONG, 1},
        {KTDRSOPT_PAGE_SIZE, KTDLONG, 10},
        {KTDRSOPT_MAX_PAGES, KTDLONG, -1},
        {KTDRSOPT_EXECUTED, KTDLONG, 1, nullptr, 1},
    };
    if (clientCache) props.push_back({KTDPROP_CACHE_MODE, KTDLONG, 6});
    props.insert(props.end(), extra.begin(), extra.end());
    records.clear();
    for (Prop& p : props) {
      tagKTDPROPERTY r{};
      r.id = p.id;
      r.mode = p.mode;
      r.valueType = p.type;
      // For a number this points into the local vector, which ends with the call. The address is
      // replaced below before it is used.
      r.value = p.type == KTDLONG ? static_cast<void*>(&p.number) : p.pointer;
      records.push_back(r);
    }
    // The numbers are copied to a member and the records pointed at the copies, so the addresses
    // stay valid after this function returns.
    values = props;
    for (size_t i = 0; i < props.size(); ++i)
      if (props[i].type == KTDLONG) records[i].value = &values[i].number;
    return table->rs.KTDRSet_Create(&h, int32_t(records.size()), records.data(), &sink);
  }

  // Reaches the object behind the handle for state the table does not show. The cast is unchecked,
  // so h must name an open recordset.
  const KTDRecordSetImpl& impl() const {
    return *static_cast<const KTDRecordSetImpl*>(ktd::ktdRecordSetOf(h));
  }

  int32_t longAt(int32_t column) {
    // Both start at -99, a value the rows do not contain, so an output left unwritten does not
    // pass for data.
    int32_t v = -99, ind = -99;
    EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, column, KTDLONG, &v, 4, &ind), 3);
    return v;
  }
  std::string textAt(int32_t column) {
    // Room for 31 characters and the terminator; a longer text would come back cut.
    char buf[32] = {};
    int32_t ind = 0;
    EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, column, KTDLPSTR, buf, sizeof buf, &ind), 3);
    return buf;
  }

  const tagIKTRecordSet* table = nullptr;
  fake::Command cmd;
  Sink sink;
  // Backing store for the numbers in records. The two are rebuilt together by each create, which
  // makes earlier addresses invalid.
  std::vector<Prop> values;
  std::vector<tagKTDPROPERTY> records;
  KTDHRS__* h = nullptr;
};

TEST_F(Recordset, CreationWalkReportsRefusedPropertiesAndGoesOn) {
  ASSERT_EQ(create(false, {{KTDRSOPT_PAGE_SIZE, KTDLPSTR, 0, const_cast<char*>("10")},
                           {999, KTDLONG, 1},
                           {KTDRSOPT_TABLE_COLUMNS, KTDLONG, -1},
                           {KTDRSOPT_MAX_PAGES, KTDLONG, 7, nullptr, 2},
                           {KTDRSOPT_CACHING_FIND, KTDLONG, 1}}),
            3);
  // At least five records are marked below but only four messages arrive, so a nonzero failed byte
  // does not imply a message.
  ASSERT_EQ(sink.got.size(), 4u);
  for (const tagKTDErrorInfo& e : sink.got) {
    EXPECT_EQ(e.code, 64);
    EXPECT_STREQ(e.message, "Invalid parameters.");
    EXPECT_EQ(e.status1, 1);
    EXPECT_EQ(e.status2, 0);
    EXPECT_EQ(e.status3, 1);
  }
  // Failed bytes: taken, examined, refused, unknown, skipped default.
  EXPECT_EQ(records[0].failed, 0);
  EXPECT_EQ(records[2].failed, 1);
  EXPECT_EQ(records[6].failed, 1);
  EXPECT_EQ(records[7].failed, 2);
  EXPECT_EQ(records[9].failed, 1);
  // A known option that only an open recordset takes is refused, not unknown.
  EXPECT_EQ(records[10].failed, 1);
  // Before the first move the recordset is neither at the end nor at the beginning, though the
  // columns are already known.
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 4);
  EXPECT_EQ(table->rs.KTDRSet_IsBOF(h), 4);
  int32_t n = 0;
  EXPECT_EQ(table->rs.KTDRSet_GetFieldCount(h, &n), 3);
  EXPECT_EQ(n, 2);
}

TEST_F(Recordset, CreationFailures) {
  int32_t one = 1;
  char tableName[] = "FMT_NAMES";
  tagKTDPROPERTY location{KTDPROP_CURSOR_LOCATION, 0, 0, {}, KTDLONG, &one};
  tagKTDPROPERTY cmdTable{
      KTDRSOPT_CMD_INTERFACE, 0, 0, {}, KTDBINARY, const_cast<tagIKTCmd*>(fake::cmdTable())};
  // The fake command also serves as the connection handle, paired with the connection table below.
  tagKTDPROPERTY con{KTDRSOPT_CON_HANDLE, 0, 0, {}, KTDBINARY, &cmd};
  tagKTDPROPERTY conTable{
      KTDRSOPT_CON_INTERFACE, 0, 0, {}, KTDBINARY, const_cast<tagIKTCon*>(fake::conTable())};
  tagKTDPROPERTY name{KTDRSOPT_TABLE_NAME, 0, 0, {}, KTDLPSTR, tableName};
  struct Case {
    const char* what;
    std::vector<tagKTDPROPERTY> props;
    int32_t result;
    const char* message;
  } cases[] = {
      {"no command table", {location}, 64, "Invalid parameters."},
      {"neither a command nor a connection", {cmdTable, location}, 64, "Invalid parameters."},
      {"a connection without a table name", {cmdTable, con, conTable}, 64, "Invalid parameters."},
  };
  for (auto& c : cases) {
    sink.got.clear();
    EXPECT_EQ(table->rs.KTDRSet_Create(&h, int32_t(c.props.size()), c.props.data(), &sink),
              c.result)
        << c.what;
    // Each refused creation reports exactly once.
    ASSERT_EQ(sink.got.size(), 1u) << c.what;
    EXPECT_STREQ(sink.got[0].message, c.message) << c.what;
    // The handle written before the open step names a destroyed object.
    h = nullptr;
  }
  // With all three a table opens in table mode, before any statement runs.
  std::vector<tagKTDPROPERTY> tableMode = {cmdTable, con, conTable, name};
  sink.got.clear();
  ASSERT_EQ(table->rs.KTDRSet_Create(&h, int32_t(tableMode.size()), tableMode.data(), &sink), 3);
  EXPECT_TRUE(sink.got.empty());
  EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);
  h = nullptr;
  // A statement without result columns cannot be read.
  cmd.results = {fake::ResultSet{}};
  // The properties are fine here and the opening fails, so the result is 4 and not the 64 of the
  // cases above.
  EXPECT_EQ(create(false), 4);
  h = nullptr;
  ASSERT_FALSE(sink.got.empty());
  EXPECT_STREQ(sink.got.back().message, "General fault. ");
}

TEST_F(Recordset, ForwardModeReadsEveryRowOnce) {
  ASSERT_EQ(create(false, {{KTDPROP_CACHE_MODE, KTDLONG, 5}}), 3);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
    EXPECT_EQ(longAt(1), i * 10);
    EXPECT_EQ(textAt(2), "name" + std::to_string(i));
  }
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 256);
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 3);
  // Once the end is known, another MoveNext answers 256 without asking the command again, which
  // the unchanged fetch count shows.
  int fetches = cmd.fetches;
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 256);
  EXPECT_EQ(cmd.fetches, fetches);
  // Values read with the end reached say "no current row".
  int32_t v = 5, ind = 0;
  // The call still returns 3, so a caller must look at the indicator to learn that there was no
  // row.
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDLONG, &v, 4, &ind), 3);
  EXPECT_EQ(ind, -1);
  // Forward mode keeps one page of two rows however long the result.
  EXPECT_EQ(table->rs.KTDRSet_Move(h, 1, 0), 64);
  // The refused Move is the only message so far. Reaching the end and reading without a row report
  // nothing.
  EXPECT_TRUE(sink.got.size() == 1 && sink.got[0].code == 64);
}

TEST_F(Recordset, ForwardModeEmptyResultAndFailedFetch) {
  cmd.results = {accounts(0)};
  ASSERT_EQ(create(false), 3);
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 256);
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 3);
  EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);

  // A fresh command starts its fetch count over, so failFetchAt = 2 lets the first row through and
  // fails on the second.
  cmd = {};
  cmd.results = {accounts(3)};
  cmd.failFetchAt = 2;
  ASSERT_EQ(create(false), 3);
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  // A failed fetch comes back as a code only: the driver reported it.
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 4);
  EXPECT_TRUE(sink.got.empty());
  // The end is also reported after a failed fetch, so IsEOF alone does not prove that every row
  // was read.
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 3);
}

TEST_F(Recordset, ForwardModeOverAScrollableCursor) {
  // Must be set before create, which opens the recordset over this cursor.
  cmd.cursorType = KTDCURSOR_STATIC;
  ASSERT_EQ(create(false), 3);
  int32_t v = 0;
  struct Step {
    // The slots share one signature, so each step can name its move directly from the table.
    int32_t (*move)(KTDHRS__*);
    int32_t result;
    int32_t value;  // 0: the row is not read
    int32_t position;
  } steps[] = {
      {table->rs.KTDRSet_MoveLast, 3, 30, 3},
      {table->rs.KTDRSet_MovePrev, 3, 20, 2},
      {table->rs.KTDRSet_MoveFirst, 3, 10, 1},
      {table->rs.KTDRSet_MovePrev, 256, 0, 0},
      // Past the start the next MoveNext binds again and reads from the top.
      {table->rs.KTDRSet_MoveNext, 3, 10, 1},
      {table->rs.KTDRSet_MoveNext, 3, 20, 2},
  };
  // Each step starts where the one before it ended, so their order matters. Positions count rows
  // from 1, and stepping back from row 1 gives position 0.
  for (auto& s : steps) {
    EXPECT_EQ(s.move(h), s.result) << "position " << s.position;
    if (s.value != 0) {
      EXPECT_EQ(longAt(1), s.value) << "position " << s.position;
    }
    EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_CUR_POS, KTDLONG, &v), 3);
    EXPECT_EQ(v, s.position);
  }
  EXPECT_EQ(table->rs.KTDRSet_IsBOF(h), 4);
}

TEST_F(Recordset, ClientCacheMoves) {
  ASSERT_EQ(create(true), 3);
  int32_t count = -1;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
    EXPECT_EQ(longAt(1), i * 10);
  }
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 256);
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 3);
  // After the end the next MoveNext starts again at the first row.
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  EXPECT_EQ(longAt(1), 10);
  EXPECT_EQ(table->rs.KTDRSet_MovePrev(h), 256);
  EXPECT_EQ(table->rs.KTDRSet_IsBOF(h), 3);
  // The same wrap in the other direction: from before the first row MovePrev goes to the last one.
  ASSERT_EQ(table->rs.KTDRSet_MovePrev(h), 3);
  EXPECT_EQ(longAt(1), 30);
  EXPECT_EQ(table->rs.KTDRSet_GetRecCount(h, &count), 3);
  EXPECT_EQ(count, 3);

  struct Move {
    intptr_t count;
    int32_t origin;
    int32_t result;
    int32_t value;
  } moves[] = {{1, KTDMOVE_ABSOLUTE, 3, 10},
               {2, KTDMOVE_RELATIVE, 3, 30},
               {-1, KTDMOVE_RELATIVE, 3, 20},
               {3, KTDMOVE_BOOKMARK, 3, 30},
               {1, KTDMOVE_BOOKMARK, 3, 10}};
  // Starting from 30: absolute 1 is 10, two further is 30, one back is 20, and bookmarks 3 and 1
  // are 30 and 10. Bookmarks count from 1 here, like absolute rows.
  for (auto& m : moves) {
    EXPECT_EQ(table->rs.KTDRSet_Move(h, m.count, m.origin), m.result) << m.count;
    EXPECT_EQ(longAt(1), m.value) << m.count;
  }
  // Rows count from 1, so 0 lies before the first and gives 256. An unknown origin is a bad
  // argument and gives 64.
  EXPECT_EQ(table->rs.KTDRSet_Move(h, 0, KTDMOVE_ABSOLUTE), 256);
  EXPECT_EQ(table->rs.KTDRSet_Move(h, 1, 7), 64);
  EXPECT_EQ(table->rs.KTDRSet_MoveFirst(h), 3);
  EXPECT_EQ(longAt(1), 10);
  // FindText answers 3 whether it finds a row or not.
  EXPECT_EQ(table->KTDRSet_FindText(h, "T_ID = 1"), 3);
  EXPECT_EQ(longAt(1), 10);
  EXPECT_EQ(table->KTDRSet_FindText(h, "T_ID > 15"), 3);
  EXPECT_EQ(longAt(1), 20);
}

TEST_F(Recordset, ClientCacheMoveLastAfterReadingOneByOne) {
  ASSERT_EQ(create(true), 3);
  // All three rows are read, but no move has yet answered 256. MoveLast must still stop on row 3
  // and not past it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  EXPECT_EQ(table->rs.KTDRSet_MoveLast(h), 3);
  EXPECT_EQ(longAt(1), 30);
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 4);
  // Moving past the cached rows fetches the rest; beyond them it fails.
  EXPECT_EQ(table->rs.KTDRSet_Move(h, 5, KTDMOVE_ABSOLUTE), 4);

  cmd = {};
  cmd.results = {accounts(0)};
  EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);
  ASSERT_EQ(create(true), 3);
  // With no rows both ends answer 256, as a move past the end does, and not a failure.
  EXPECT_EQ(table->rs.KTDRSet_MoveLast(h), 256);
  EXPECT_EQ(table->rs.KTDRSet_MoveFirst(h), 256);
}

TEST_F(Recordset, AccessorsReadTheCurrentRow) {
  // The name in the second row becomes NULL, for the indicator check after the second move.
  cmd.results[0].rows[1][1] = std::nullopt;
  ASSERT_EQ(create(true), 3);
  struct Buffer {
    char name[8];
    int32_t nameInd;
    int32_t id;
    int32_t idInd;
  } buf;
  // A known fill makes an untouched field recognizable: id then reads 0x55555555.
  std::memset(&buf, 0x55, sizeof buf);
  // Each binding gives the column, type, buffer length and the offsets of the value and its
  // indicator, counted from the base passed to AddAccessor. Columns may come in any order.
  tagKTDRSETBINDING b[2] = {
      {2, KTDLPSTR, 8, offsetof(Buffer, name), offsetof(Buffer, nameInd)},
      {1, KTDLONG, 4, offsetof(Buffer, id), offsetof(Buffer, idInd)},
  };
  int32_t id = -1, second = -1, third = -1;
  EXPECT_EQ(table->rs.KTDRSet_AddAccessor(h, 0, b, &buf, &id), 64);
  ASSERT_EQ(table->rs.KTDRSet_AddAccessor(h, 2, b, &buf, &id), 3);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(table->rs.KTDRSet_AddAccessor(h, 1, b + 1, &buf, &second), 3);
  // The ids advance by the number of bindings: the first accessor has id 0 and two bindings, so
  // the next is 2, and after its single binding comes 3. A deleted id is not given out again.
  EXPECT_EQ(second, 2);
  EXPECT_EQ(table->rs.KTDRSet_DeleteAccessor(h, second), 3);
  ASSERT_EQ(table->rs.KTDRSet_AddAccessor(h, 1, b + 1, &buf, &third), 3);
  EXPECT_EQ(third, 3);
  EXPECT_EQ(table->rs.KTDRSet_GetData(h, second), 64);

  // Before the first move there is no row and no buffer changes.
  EXPECT_EQ(table->rs.KTDRSet_GetData(h, id), 256);
  EXPECT_EQ(buf.id, 0x55555555);

  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  ASSERT_EQ(table->rs.KTDRSet_GetData(h, id), 3);
  EXPECT_EQ(buf.id, 10);
  EXPECT_EQ(buf.idInd, 0);
  EXPECT_STREQ(buf.name, "name1");
  // Five characters and the terminator make 6.
  EXPECT_EQ(buf.nameInd, 6);

  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  ASSERT_EQ(table->rs.KTDRSet_GetData(h, id), 3);
  // -2 marks a NULL, and all eight bytes of the text buffer are cleared, not just the first.
  EXPECT_EQ(buf.nameInd, -2);
  EXPECT_EQ(std::string(buf.name, 8), std::string(8, '\0'));

  // A text longer than the buffer is cut, terminated and marked.
  cmd.results[0].rows[2][1] = fake::text("a much longer name");
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  ASSERT_EQ(table->rs.KTDRSet_GetData(h, id), 3);
  // Eight bytes hold seven characters and the terminator, and -3 in the indicator says the text
  // was cut.
  EXPECT_STREQ(buf.name, "a much ");
  EXPECT_EQ(buf.nameInd, -3);

  // Columns are numbered from 1, so with two columns 0 and 3 are the nearest numbers outside the
  // range.
  for (int32_t column : {0, 3}) {
    int32_t v, ind;
    EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, column, KTDLONG, &v, 4, &ind), 64) << column;
  }
  tagKTDDESCRIBEITEM item;
  // DescribeField leaves these two members alone, as the checks below show, so a caller must not
  // expect them to be filled in.
  item.kind = 9;
  item.nullability = 77;
  ASSERT_EQ(table->rs.KTDRSet_DescribeField(h, 2, &item), 3);
  EXPECT_EQ(item.ordinal, 2);
  EXPECT_EQ(item.valueType, KTDLPSTR);
  EXPECT_EQ(item.size, 16);
  EXPECT_STREQ(item.name, "T_NAME");
  EXPECT_EQ(item.kind, 9);
  EXPECT_EQ(item.nullability, 77);
  EXPECT_EQ(table->rs.KTDRSet_DescribeField(h, 3, &item), 64);
}

TEST_F(Recordset, MoreResultsSwitchesToTheNextResultSet) {
  fake::ResultSet second;
  second.columns = {{"N", KTDDOUBLE, 8}};
  second.rows = {{fake::bytes<double>(2.5)}};
  cmd.results.push_back(second);
  ASSERT_EQ(create(false), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  // Only one of three rows has been read, so switching drops the rest of the first result set.
  ASSERT_EQ(table->rs.KTDRSet_MoreResults(h), 3);
  int32_t n = 0;
  table->rs.KTDRSet_GetFieldCount(h, &n);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  double d = 0;
  int32_t ind = 0;
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDDOUBLE, &d, 8, &ind), 3);
  EXPECT_EQ(d, 2.5);
  // On the last result set nothing changes.
  EXPECT_EQ(table->rs.KTDRSet_MoreResults(h), 256);
  // The row read before the failed switch is still current and can be read again.
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDDOUBLE, &d, 8, &ind), 3);
  EXPECT_EQ(d, 2.5);
}

TEST_F(Recordset, ResetAndOptions) {
  ASSERT_EQ(create(true), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  EXPECT_EQ(table->rs.KTDRSet_Reset(h, nullptr, 0), 3);
  // After a reset there is no current row, and both the end and the beginning are reported.
  EXPECT_EQ(table->rs.KTDRSet_IsEOF(h), 3);
  EXPECT_EQ(table->rs.KTDRSet_IsBOF(h), 3);

  int32_t v = -1;
  // Starts as a non-null address so that the null below must have been written by the call.
  void* first = &v;
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_ADDITIONAL_PARAM_COUNT, KTDLONG, &v), 3);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_ADDITIONAL_PARAMS, KTDBINARY, &first), 3);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_CUR_POS, KTDLONG, &v), 3);
  // A reset leaves position -1, unlike the 0 found after stepping back over the first row.
  EXPECT_EQ(v, -1);
  // Some options can be set but not read: the page size is taken at creation and refused here.
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_PAGE_SIZE, KTDLONG, &v), 64);
  int32_t one = 1;
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_BACKGROUND_FETCH, KTDLONG, &one), 64);
  size_t reported = sink.got.size();
  // A missing value still returns 3 but adds a message, so the result alone does not show that the
  // option was refused.
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_LOCK_TYPE, KTDLPSTR, nullptr), 3);
  EXPECT_EQ(sink.got.size(), reported + 1);
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDPROP_CLIENT_ENCODING, KTDLPSTR, nullptr), 64);

  // Each call adds one binding to the list, and the reset option below empties it.
  tagKTDBINDING extra{};
  extra.ordinal = 4;
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_ADDITIONAL_PARAMS, KTDBINARY, &extra), 3);
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_ADDITIONAL_PARAM_COUNT, KTDLONG, &v), 3);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_RESET_ADDITIONAL_PARAMS, 1, nullptr), 3);
  EXPECT_EQ(table->rs.KTDRSet_GetOption(h, KTDRSOPT_ADDITIONAL_PARAM_COUNT, KTDLONG, &v), 3);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(table->KTDRSet_SetUserCmd(h, 5, nullptr, nullptr), 3);
  // A change pending refuses another add.
  EXPECT_EQ(table->rs.KTDRSet_Edit(h, 0), 3);
  EXPECT_EQ(table->rs.KTDRSet_AddNew(h, 0), 4);
  // Ends the pending edit that made AddNew fail.
  EXPECT_EQ(table->rs.KTDRSet_CancelEdit(h, 0), 3);
}

TEST_F(Recordset, RefreshRecordRereadsTheCurrentRow) {
  ASSERT_EQ(create(true), 3);
  // A command of its own, so running the refresh does not disturb the cursor of the main one.
  fake::Command refresh;
  fake::ResultSet fresh = accounts(1);
  fresh.rows[0] = {fake::bytes<int32_t>(20), fake::text("renamed")};
  refresh.results = {fresh};
  // The second entry stays all zero and ends the list. The first names the column whose current
  // value is passed as input.
  tagKTDBINDING key[2] = {};
  key[0].ordinal = 1;
  key[0].direction = KTDPARAM_INPUT;
  key[0].name = "T_ID";
  // Without a refresh command nothing is read.
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  EXPECT_EQ(table->KTDRSet_RefreshRecord(h), 3);
  EXPECT_EQ(textAt(2), "name2");
  // Command number 4 is the one RefreshRecord runs; until it is set, the refresh succeeds without
  // reading.
  ASSERT_EQ(table->KTDRSet_SetUserCmd(h, 4, key, reinterpret_cast<KTDHCM__*>(&refresh)), 3);
  EXPECT_EQ(table->KTDRSet_RefreshRecord(h), 3);
  EXPECT_EQ(textAt(2), "renamed");
  EXPECT_EQ(longAt(1), 20);
  ASSERT_EQ(refresh.executedWith.size(), 1u);
  // The parameter was the key of the current row, 20, taken from the cache.
  EXPECT_EQ(refresh.executedWith[0], *fake::bytes<int32_t>(20));
  // The other rows are untouched and every row of the result was fetched.
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  EXPECT_EQ(textAt(2), "name3");
  EXPECT_EQ(table->rs.KTDRSet_MoveNext(h), 256);
}

// Forward mode keeps one page of two rows whatever the client asked; the
// client cache keeps every row it fetched, past any page limit.
TEST_F(Recordset, PageLimitsOfTheTwoModes) {
  ASSERT_EQ(create(false, {{KTDRSOPT_MAX_PAGES, KTDLONG, 5}}), 3);
  EXPECT_EQ(impl().Cache().PageLimit(), 1);
  EXPECT_EQ(impl().Cache().PageSize(), 2);
  EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);

  cmd = {};
  cmd.results = {accounts(25)};
  // At 10 rows a page, 25 rows need three pages of 10, 10 and 5. All are kept although the limit
  // is 1.
  ASSERT_EQ(create(true, {{KTDRSOPT_MAX_PAGES, KTDLONG, 1}}), 3);
  EXPECT_EQ(table->rs.KTDRSet_MoveLast(h), 3);
  EXPECT_EQ(longAt(1), 250);
  EXPECT_EQ(impl().Cache().RowCount(), 25);
  EXPECT_EQ(impl().Cache().PageCount(), 3);
  int32_t one = 1;
  // Lowering the limit on a filled cache drops nothing: row 1 can still be read.
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_MAX_PAGES, KTDLONG, &one), 3);
  EXPECT_EQ(table->rs.KTDRSet_Move(h, 1, KTDMOVE_ABSOLUTE), 3);
  EXPECT_EQ(longAt(1), 10);
  EXPECT_EQ(impl().Cache().RowCount(), 25);
}

TEST_F(Recordset, DatabaseNamesCompareExactly) {
  struct Case {
    const char* name;
    KTDDbmsFlags flags;
  } cases[] = {
      {"Oracle", {true, false, false, false, false}},
      {"oracle", {}},
      {"Oracle8", {}},
      {"Microsoft SQL Server", {false, true, false, false, false}},
      {"Pervasive.SQL", {false, false, true, false, false}},
      {"SQLite", {false, false, false, true, false}},
      {"PostgreSQL", {false, false, false, false, true}},
      {"", {}},
  };
  for (auto& c : cases) {
    cmd = {};
    cmd.results = {accounts(1)};
    // The name has to be in place before create, since the flags are examined right after it with
    // no move made.
    cmd.dbms = c.name;
    ASSERT_EQ(create(false), 3) << c.name;
    const KTDDbmsFlags& got = impl().Dbms();
    // A name that matches none, even one differing only in case or a suffix, leaves all five flags
    // false.
    EXPECT_EQ(got.oracle, c.flags.oracle) << c.name;
    EXPECT_EQ(got.sqlServer, c.flags.sqlServer) << c.name;
    EXPECT_EQ(got.pervasive, c.flags.pervasive) << c.name;
    EXPECT_EQ(got.sqlite, c.flags.sqlite) << c.name;
    EXPECT_EQ(got.postgres, c.flags.postgres) << c.name;
    EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);
    // Already closed above, so TearDown must not see the handle after the last case.
    h = nullptr;
  }
}

TEST_F(Recordset, ValuesReadThroughTheConversionRules) {
  // The second row gets a NULL id, which the one-byte read at the end relies on.
  cmd.results[0].rows[1][0] = std::nullopt;
  ASSERT_EQ(create(false), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  // Four bytes filled with 0xAA show how far a conversion writes into a target that is larger than
  // needed.
  unsigned char buf[4];
  int32_t ind = 0;
  // An integer has no text form: the pair raises and leaves the target.
  std::memset(buf, 0xAA, sizeof buf);
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDLPSTR, buf, sizeof buf, &ind), 4);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_STREQ(sink.got[0].message, "Conversion error");
  EXPECT_EQ(sink.got[0].status1, 2);
  EXPECT_EQ(sink.got[0].status2, 1);
  EXPECT_EQ(sink.got[0].status3, 2);
  EXPECT_EQ(ind, -4);
  EXPECT_EQ(buf[0], 0xAA);
  // A one-byte target takes one byte of the value.
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDBYTE, buf, sizeof buf, &ind), 3);
  // On a little-endian machine the first byte of the integer 10 is the 10 itself.
  EXPECT_EQ(buf[0], 10);
  EXPECT_EQ(buf[1], 0xAA);
  EXPECT_EQ(ind, 0);
  // A NULL clears exactly the target type's width.
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(h), 3);
  std::memset(buf, 0xAA, sizeof buf);
  EXPECT_EQ(table->rs.KTDRSet_GetFieldValue(h, 1, KTDBYTE, buf, sizeof buf, &ind), 3);
  EXPECT_EQ(ind, -2);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0xAA);
}

// Each recordset converts its 8-bit texts in the code page of its own
// server encoding: "Да" is 84 A0 in CP866 and C4 E0 in CP1251.
TEST_F(Recordset, TextCodePageIsThatOfEachRecordset) {
  // Both recordsets read the same two rows; each of them finds "Да" in the row written in its own
  // code page.
  fake::ResultSet r;
  r.columns = {{"T", KTDLPSTR, 8}};
  r.rows = {{fake::text("\x84\xA0")}, {fake::text("\xC4\xE0")}};
  fake::Command other;
  other.results = {r};
  cmd.results = {r};
  // Server encoding 2 selects CP866 here. The second recordset sends no encoding and reads its
  // texts as CP1251.
  ASSERT_EQ(create(false, {{KTDPROP_SERVER_ENCODING, KTDLONG, 2}}), 3);
  KTDHRS__* oem = h;
  tagKTDPROPERTY props[] = {
      {KTDRSOPT_CMD_INTERFACE, 0, 0, {}, KTDBINARY, const_cast<tagIKTCmd*>(fake::cmdTable())},
      {KTDRSOPT_CMD_HANDLE, 0, 0, {}, KTDBINARY, &other}};
  KTDHRS__* ansi = nullptr;
  ASSERT_EQ(table->rs.KTDRSet_Create(&ansi, 2, props, &sink), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(ansi), 3);
  // Moves on to the second row, whose bytes are the CP1251 ones; the other recordset stays on the
  // first.
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(ansi), 3);
  ASSERT_EQ(table->rs.KTDRSet_MoveNext(oem), 3);
  const std::u16string da = u"\u0414\u0430";
  // Both are open and positioned before either is read, so a code page shared between them would
  // spoil one of the two texts.
  for (KTDHRS__* rs : {oem, ansi}) {
    char16_t wide[4] = {};
    int32_t ind = 0;
    // The length is in bytes: four 16-bit characters make 8.
    ASSERT_EQ(table->rs.KTDRSet_GetFieldValue(rs, 1, KTDLPWSTR, wide, sizeof wide, &ind), 3);
    EXPECT_EQ(std::u16string(wide), da) << (rs == oem ? "OEM" : "ANSI");
  }
  // Only the first handle is in h, so TearDown does not close this one.
  EXPECT_EQ(table->rs.KTDRSet_Close(ansi), 3);
}

TEST_F(Recordset, FilterAndSortTextsIgnoredInForwardModeAndSortedInClientCache) {
  ASSERT_EQ(create(false), 3);
  char text[] = "T_ID";
  // "T_ID" alone is no condition, yet it is accepted without a message, because forward mode
  // ignores the text.
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_FILTER, KTDLPSTR, text), 3);
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_SORT, KTDLPSTR, text), 3);
  EXPECT_TRUE(sink.got.empty());
  EXPECT_EQ(table->rs.KTDRSet_Close(h), 3);
  ASSERT_EQ(create(true), 3);
  char descending[] = "T_ID DESC";
  // Set before any move, and MoveFirst still lands on 30, the last row of the result, so the sort
  // covers rows no move had asked for.
  EXPECT_EQ(table->rs.KTDRSet_SetOption(h, KTDRSOPT_SORT, KTDLPSTR, descending), 3);
  EXPECT_TRUE(sink.got.empty());
  ASSERT_EQ(table->rs.KTDRSet_MoveFirst(h), 3);
  EXPECT_EQ(longAt(1), 30);
}

}  // namespace

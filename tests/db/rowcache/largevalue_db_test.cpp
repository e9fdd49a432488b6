// Large values of any row on real databases, through odbcgate: read in
// pieces into temporary files (query mode by a SELECT of the row, table
// mode by a primary-key search), prefixes kept in the row, writes into the
// column's file, the files' privacy and their deletion by every move and
// by Close, a file swapped behind the recordset's back, and written values
// sent with the generated INSERT and UPDATE of a change.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kttest.h"
#include "windowfixture.h"

namespace {

using namespace windowtest;

// The stored values: "0123456789" repeated to the length; 0 is NULL.
const int32_t kLengths[] = {10000, 3 * 1024 * 1024, 0, 5000};

std::string pattern(size_t n) {
  std::string s(n, '0');
  for (size_t i = 0; i < n; ++i) s[i] = char('0' + i % 10);
  return s;
}

// The ktd* files in a directory.
std::vector<std::string> tempFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, "ktd", 3) == 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

class LargeValue : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    // Every temporary file the recordset makes lands in this test's directory.
    tmp_ = std::make_unique<kttest::ScopedEnv>("TMP", tmpDir_.path().c_str());
    plain_->exec(std::string("create table d (id integer primary key, name varchar(20), body ") +
                 (pg() ? "bytea" : "text") + ")");
    for (size_t i = 0; i < std::size(kLengths); ++i) {
      const std::string id = std::to_string(i + 1), n = std::to_string(kLengths[i]);
      std::string value = "NULL";
      if (kLengths[i] > 0)
        value = pg() ? "substring(convert_to(repeat('0123456789', " + n +
                           " / 10 + 1), 'UTF8') from 1 for " + n + ")"
                     : "substr(replace(hex(zeroblob(" + n + ")), '0', '0123456789'), 1, " + n + ")";
      plain_->exec("insert into d values (" + id + ", 'n" + id + "', " + value + ")");
    }
  }
  void TearDown() override {
    Window::TearDown();
    h_ = nullptr;
    if (!IsSkipped()) {
      EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
    }
  }
  uint32_t lobType() const { return pg() ? KTDBLOB : KTDCLOB; }

  void openQuery(std::vector<tagKTDPROPERTY> extra = {}) {
    Window::openQuery("select id, name, body from d order by id", std::move(extra));
  }
  void openTable(std::vector<tagKTDPROPERTY> extra = {}) {
    open("d", {column("id", KTDLONG, 4, 1, 0, 0, 1)}, 2, 3, std::move(extra));
  }
  void openMode(bool table, std::vector<tagKTDPROPERTY> extra = {}) {
    if (table)
      openTable(std::move(extra));
    else
      openQuery(std::move(extra));
  }
  // Stands on row id, arriving from the end so that no cursor stands on it.
  void standOn(int32_t id) {
    ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
    while (intField(1) != id) ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
  }
  // One ReadBlob: the bytes it delivered (as far as the length allows) and
  // the length it reported.
  std::pair<std::string, int32_t> read(int32_t size) {
    std::string buffer(size_t(size), '\xEE');
    int32_t length = size;
    EXPECT_EQ(rs_->rs.KTDRSet_ReadBlob(h_, 3, buffer.data(), &length), 3)
        << testing::PrintToString(sink_.messages());
    buffer.resize(size_t(std::clamp(length, 0, size)));
    return {buffer, length};
  }
  std::string readAll(int32_t piece) {
    std::string value;
    for (;;) {
      auto [bytes, length] = read(piece);
      value += bytes;
      if (length <= piece) return value;
    }
  }
  std::string fileName() {
    std::vector<char> name(KTD_BLOB_NAME_SIZE, '\0');
    name[0] = 'x';
    EXPECT_EQ(rs_->rs.KTDRSet_GetBlobFilename(h_, 3, name.data()), 3);
    return name.data();
  }
  int32_t write(const std::string& data) {
    int32_t length = int32_t(data.size());
    return rs_->rs.KTDRSet_WriteBlob(h_, 3, data.data(), &length);
  }

  // A row's value as the database holds it, read outside the stack: with
  // the sqlite3 shell, or over plain ODBC from PostgreSQL; "NULL" for NULL.
  std::string stored(int32_t id) {
    const std::string where = " from d where id = " + std::to_string(id);
    if (pg()) return plain_->scalar("select coalesce(encode(body, 'escape'), 'NULL')" + where);
    std::string out;
    EXPECT_EQ(kttest::sqliteShell(cs_, "select coalesce(body, 'NULL')" + where, &out), 0) << out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::vector<std::string> storedRows() {
    std::vector<std::string> values;
    for (int32_t id = 1; id <= 4; ++id) values.push_back(stored(id));
    return values;
  }

  kttest::TempDir tmpDir_;
  std::unique_ptr<kttest::ScopedEnv> tmp_;
};

TEST_P(LargeValue, FileModeReadsEveryRowInPiecesInBothModes) {
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table mode" : "query mode");
    openMode(table);
    standOn(1);
    // The reported length is what was left before each read.
    const std::string whole = pattern(10000);
    struct Piece {
      size_t offset, delivered;
      int32_t reported;
    } pieces[] = {{0, 4096, 10000}, {4096, 4096, 5904}, {8192, 1808, 1808}, {10000, 0, 0}};
    for (const Piece& p : pieces) {
      auto [bytes, length] = read(4096);
      EXPECT_EQ(length, p.reported);
      EXPECT_EQ(bytes, whole.substr(p.offset, p.delivered));
    }
    EXPECT_EQ(tempFiles(tmpDir_.path()).size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat((tmpDir_.path() + "/" + tempFiles(tmpDir_.path())[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A move deletes the file; the next row's value comes whole.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
    const std::string big = readAll(65536);
    EXPECT_EQ(big.size(), size_t(kLengths[1]));
    EXPECT_TRUE(big == pattern(big.size())) << "the pieces differ from the stored value";
    // NULL has nothing to read.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(read(100).second, 0);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(readAll(1000), pattern(5000));
    // Close takes the file with it.
    ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
    h_ = nullptr;
    EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
  }
}

// Over a client's statement a local row's value is looked up by the row's
// other values: where they do not single the row out (every name the same,
// or no other column at all) the read fails instead of giving another
// row's value, in file and in buffer mode.
TEST_P(LargeValue, ValueOfARowItsOtherValuesDoNotSingleOut) {
  plain_->exec("update d set name = 'same'");
  const char* statements[] = {"select name, body from d order by id",
                              "select body from d order by id"};
  for (const char* sql : statements) {
    for (int32_t limit : {0, 100}) {
      SCOPED_TRACE(testing::Message() << sql << ", limit " << limit);
      std::vector<tagKTDPROPERTY> extra;
      if (limit > 0) extra.push_back(gatetest::longProp(KTDRSOPT_BLOB_LIMIT, &limit));
      Window::openQuery(sql, extra);
      ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
      const int32_t column = sql[7] == 'n' ? 2 : 1;
      std::string buffer(4096, '\xEE');
      int32_t length = int32_t(buffer.size());
      EXPECT_EQ(rs_->rs.KTDRSet_ReadBlob(h_, column, buffer.data(), &length), 4);
      EXPECT_TRUE(sink_.has("Blob caching error")) << testing::PrintToString(sink_.messages());
      EXPECT_EQ(buffer.find("0123456789"), std::string::npos);
      EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
    }
  }
}

TEST_P(LargeValue, PrefixesKeptInTheRow) {
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table mode" : "query mode");
    int32_t limit = 100, on = 1;
    openMode(table, {gatetest::longProp(KTDRSOPT_BLOB_LIMIT, &limit),
                     gatetest::longProp(KTDRSOPT_BLOB_CACHE, &on)});
    standOn(4);
    auto [bytes, length] = read(4096);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(bytes, pattern(100));
    // A small buffer takes what fits and learns the cached length.
    auto [few, kept] = read(10);
    EXPECT_EQ(kept, 100);
    EXPECT_EQ(few, pattern(10));
    ASSERT_EQ(rs_->rs.KTDRSet_MovePrev(h_), 3);
    EXPECT_EQ(read(4096).second, 0);  // NULL
    EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
  }
}

TEST_P(LargeValue, WritesAppendAfterAReadReplaces) {
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table mode" : "query mode");
    openMode(table);
    standOn(1);
    ASSERT_EQ(write("abc"), 3);
    ASSERT_EQ(write("de"), 3);
    const std::string written = fileName();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(kttest::readFile(written), "abcde");
    EXPECT_EQ(impl().WrittenLobColumns(), std::set<int32_t>{3});

    // After a move the file is gone and the name is not answered.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    EXPECT_EQ(fileName(), "x");
    EXPECT_TRUE(impl().WrittenLobColumns().empty());
    EXPECT_NE(access(written.c_str(), F_OK), 0);

    // A value read from the database is replaced by the first write.
    read(16);
    ASSERT_EQ(write("new"), 3);
    ASSERT_EQ(write("er"), 3);
    EXPECT_EQ(kttest::readFile(fileName()), "newer");

    // Length 0 makes the file and writes nothing.
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    int32_t none = 0;
    ASSERT_EQ(rs_->rs.KTDRSet_WriteBlob(h_, 3, "", &none), 3);
    const std::string empty = fileName();
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(kttest::readFile(empty), "");
    ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
    h_ = nullptr;
  }
}

// A written file is what a generated change binds: sent into the database
// as the large-object parameter, the database holds its length.
TEST_P(LargeValue, AWrittenFileGoesIntoTheDatabase) {
  openQuery();
  standOn(2);
  const std::string value = pattern(3 * 1024 * 1024 + 7);
  for (size_t at = 0; at < value.size(); at += 100000)
    ASSERT_EQ(write(value.substr(at, 100000)), 3);
  const std::string written = fileName();

  gatetest::Cmd insert(*conn_);
  tagKTDLOBSLOT lob{written.c_str(), nullptr, 0, 0, {}};
  int32_t id = 9, lobInd = 0;
  std::vector<tagKTDBINDING> b = {sqltest::parameter(KTDLONG, &id, 4, nullptr, 1),
                                  sqltest::parameter(lobType(), &lob, sizeof lob, &lobInd, 2)};
  int32_t accessor = 0;
  ASSERT_EQ(module().cmd->KTDCmd_Bind(insert.handle, 2, b.data(), &accessor), 3);
  ASSERT_EQ(insert.exec("insert into d (id, body) values (?, ?)", accessor), 3)
      << testing::PrintToString(conn_->env.sink.messages());
  const std::string sql = "select length(body) from d where id = 9";
  if (pg()) {
    EXPECT_EQ(plain_->scalar(sql), std::to_string(value.size()));
  } else {
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(cs_, sql, &out), 0) << out;
    EXPECT_EQ(out, std::to_string(value.size()) + "\n");
  }
}

// A value written in a change goes into the database with it: an edit's
// UPDATE and an add's INSERT in both modes, in file mode and with value
// prefixes kept in the row (the caller's data, no file).  Only that row's
// value changes, and the temporary file goes with the statement.
TEST_P(LargeValue, WrittenValueGoesWithTheChange) {
  struct Case {
    const char* name;
    bool table, add, prefixes;
    int32_t id;
  } cases[] = {
      {"query-mode edit", false, false, false, 1},   {"table-mode edit", true, false, false, 3},
      {"query-mode add", false, true, false, 10},    {"table-mode add", true, true, false, 11},
      {"edit with prefixes", false, false, true, 4}, {"add with prefixes", true, true, true, 12},
  };
  const std::string value = pattern(10007).replace(0, 5, "fresh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t limit = 100, on = 1;
    std::vector<tagKTDPROPERTY> prefixes = {gatetest::longProp(KTDRSOPT_BLOB_LIMIT, &limit),
                                            gatetest::longProp(KTDRSOPT_BLOB_CACHE, &on)};
    openMode(c.table, c.prefixes ? prefixes : std::vector<tagKTDPROPERTY>{});
    struct Row {
      int32_t id, idInd;
      char name[21];
      int32_t nameInd;
    } row{c.id, 4, "added", 5};
    tagKTDRSETBINDING b[2] = {{1, KTDLONG, 4, offsetof(Row, id), offsetof(Row, idInd)},
                              {2, KTDLPSTR, 21, offsetof(Row, name), offsetof(Row, nameInd)}};
    int32_t accessor = 0;
    ASSERT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, c.add ? 2 : 1, b, &row, &accessor), 3);
    standOn(c.add ? 1 : c.id);
    std::vector<std::string> before = storedRows();
    ASSERT_EQ(c.add ? rs_->rs.KTDRSet_AddNew(h_, accessor) : rs_->rs.KTDRSet_Edit(h_, accessor), 3);
    // With prefixes the recordset keeps the caller's data: one write whole.
    if (c.prefixes)
      ASSERT_EQ(write(value), 3);
    else
      for (size_t at = 0; at < value.size(); at += 4096)
        ASSERT_EQ(write(value.substr(at, 4096)), 3);
    ASSERT_EQ(rs_->rs.KTDRSet_Update(h_, accessor, nullptr), 3)
        << testing::PrintToString(sink_.messages());
    EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
    EXPECT_TRUE(stored(c.id) == value) << "the stored value differs";
    if (!c.add) before[size_t(c.id - 1)] = value;
    EXPECT_TRUE(storedRows() == before) << "another row's value changed";
    if (!c.add) {
      EXPECT_EQ(plain_->scalar("select name from d where id = " + std::to_string(c.id)),
                "n" + std::to_string(c.id));
    }
    ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
    h_ = nullptr;
  }
}

// A written column without its file record, and a statement the database
// refuses: nothing changes in the database, and the refused statement's
// temporary file is gone with it.
TEST_P(LargeValue, FailedChangesOfLargeValues) {
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table mode" : "query mode");
    openMode(table);
    struct Row {
      int32_t id, idInd;
    } row{1, 4};
    tagKTDRSETBINDING b = {1, KTDLONG, 4, offsetof(Row, id), offsetof(Row, idInd)};
    int32_t accessor = 0;
    ASSERT_EQ(rs_->rs.KTDRSet_AddAccessor(h_, 1, &b, &row, &accessor), 3);
    standOn(2);
    // No file of the recordset's holds a value the driver was to take.
    ASSERT_EQ(rs_->rs.KTDRSet_Edit(h_, accessor), 3);
    EXPECT_EQ(rs_->rs.KTDRSet_SetBlobFilename(h_, 3, "/nonexistent/value"), 4);
    sink_.errors.clear();
    EXPECT_EQ(rs_->rs.KTDRSet_Update(h_, accessor, nullptr), 4);
    EXPECT_TRUE(sink_.has("Blob caching error")) << testing::PrintToString(sink_.messages());
    rs_->rs.KTDRSet_CancelEdit(h_, accessor);
    EXPECT_EQ(plain_->scalar("select length(body) from d where id = 2"),
              std::to_string(kLengths[1]));
    // Key 1 is taken.
    ASSERT_EQ(rs_->rs.KTDRSet_AddNew(h_, accessor), 3);
    ASSERT_EQ(write("refused"), 3);
    ASSERT_EQ(tempFiles(tmpDir_.path()).size(), 1u);
    EXPECT_EQ(rs_->rs.KTDRSet_Update(h_, accessor, nullptr), 4);
    EXPECT_EQ(tempFiles(tmpDir_.path()), std::vector<std::string>{});
    rs_->rs.KTDRSet_CancelEdit(h_, accessor);
    EXPECT_EQ(plain_->scalar("select count(*) from d"), "4");
    EXPECT_EQ(plain_->scalar("select length(body) from d where id = 1"), "10000");
    ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
    h_ = nullptr;
  }
}

TEST_P(LargeValue, ASwappedFileIsRefused) {
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another file");
    openQuery();
    standOn(1);
    read(10);
    const std::string name = tmpDir_.path() + "/" + tempFiles(tmpDir_.path()).at(0);
    const std::string other = tmpDir_.file("other");
    kttest::writeFile(other, "not the value");
    ASSERT_EQ(unlink(name.c_str()), 0);
    if (link)
      ASSERT_EQ(symlink(other.c_str(), name.c_str()), 0);
    else
      kttest::writeFile(name, "not the value");
    int32_t length = 10;
    char buffer[10];
    EXPECT_EQ(rs_->rs.KTDRSet_ReadBlob(h_, 3, buffer, &length), 4);
    EXPECT_TRUE(sink_.has("Blob caching error"));
    EXPECT_EQ(write("x"), 4);
    EXPECT_EQ(kttest::readFile(other), "not the value");
    ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
    h_ = nullptr;
    unlink(other.c_str());
  }
}

TEST_P(LargeValue, BadColumnsAndModes) {
  openQuery();
  standOn(1);
  char buffer[8];
  int32_t length = 8;
  for (int32_t column : {0, 4}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(rs_->rs.KTDRSet_ReadBlob(h_, column, buffer, &length), 64);
    EXPECT_EQ(rs_->rs.KTDRSet_WriteBlob(h_, column, buffer, &length), 64);
  }
  EXPECT_EQ(rs_->rs.KTDRSet_ReadBlob(h_, 3, buffer, nullptr), 64);
}

GATE_ON_BOTH_DATABASES(LargeValue);

}  // namespace

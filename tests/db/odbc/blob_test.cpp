// Large values bound by file name (or by borrowed memory) and sent to the
// driver as data at execution, on SQLite (which wants each value's length
// first) and PostgreSQL (which does not); the databases' own view of what
// was stored is the independent check.
#include <fcntl.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "gatefixture.h"
#include "odbcplain.h"

using namespace gatetest;

namespace {

constexpr const char* kInsert = "INSERT INTO docs (id, body) VALUES (?, ?)";

class Blobs : public OnConnection {
 protected:
  void SetUp() override {
    OnConnection::SetUp();
    if (IsSkipped()) return;
    conn_->exec(std::string("CREATE TABLE docs (id INTEGER, body ") + (pg() ? "BYTEA" : "BLOB") +
                ", note TEXT)");
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    std::string path = dir_.file(name);
    kttest::writeFile(path, bytes);
    return path;
  }
  // Binds (id, large value) as parameters of rows rows, column-wise.
  int32_t bindIdAndLob(Cmd& c, int32_t* ids, tagKTDLOBSLOT* lobs, int32_t* lobInd,
                       uint32_t lobType = KTDBLOB) {
    tagKTDBINDING b[] = {
        {1, KTDPARAM_INPUT, {}, KTDLONG, ids, nullptr, 0, 4, nullptr, 0},
        {2, KTDPARAM_INPUT, {}, lobType, lobs, lobInd, 0, sizeof(tagKTDLOBSLOT), nullptr, 0}};
    int32_t set = -1;
    EXPECT_EQ(t().KTDCmd_Bind(c.handle, 2, b, &set), 3);
    return set;
  }
  // Inserts row 1 with lob as its large value; the execution must pass.
  void insertOne(tagKTDLOBSLOT lob) {
    Cmd c(*conn_);
    int32_t id = 1, lobInd = 0;
    int32_t set = bindIdAndLob(c, &id, &lob, &lobInd);
    ASSERT_EQ(c.exec(kInsert, set), 3) << ::testing::PrintToString(conn_->env.sink.messages());
  }
  // The checksum of row id's stored value, as the database's own tools see it.
  std::string storedMd5(int id) {
    const std::string row = std::to_string(id);
    if (pg()) return kttest::OdbcPlain(cs_).scalar("SELECT md5(body) FROM docs WHERE id = " + row);
    const std::string out = dir_.file("stored-" + row + ".bin");
    std::string shell;
    EXPECT_EQ(kttest::sqliteShell(
                  cs_, "SELECT writefile('" + out + "', body) FROM docs WHERE id = " + row, &shell),
              0)
        << shell;
    return kttest::md5sum(out);
  }
  // The stored value of row id as the database sees it, hex encoded.
  std::string storedHex(int id) {
    kttest::OdbcPlain plain(cs_);
    return plain.scalar((pg() ? "SELECT encode(body, 'hex') FROM docs WHERE id = "
                              : "SELECT lower(hex(body)) FROM docs WHERE id = ") +
                        std::to_string(id));
  }
  static std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes) {
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h;
  }
  // A value that could not be sent fails its execution with "BLOB caching
  // error"; the statement is not left waiting for data: the next execution,
  // with a file that is there, runs.
  void expectCancelledAndRunsAgain(int32_t rc, Cmd& c, tagKTDLOBSLOT& lob, int32_t set) {
    EXPECT_EQ(rc, 4);
    EXPECT_TRUE(conn_->env.sink.has("BLOB caching error"))
        << ::testing::PrintToString(conn_->env.sink.messages());
    const std::string there = file("there.bin", "abc");
    lob.fileName = there.c_str();
    ASSERT_EQ(c.exec(kInsert, set), 3) << ::testing::PrintToString(conn_->env.sink.messages());
    EXPECT_EQ(storedHex(1), "616263");
  }
  kttest::TempDir dir_;
};

TEST_P(Blobs, ThreeMegabyteFileArrivesWhole) {
  // The two drivers take the two roads: SQLite is told each value's length
  // before its data, PostgreSQL is not.
  char need[2] = {};
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLGetInfo(conn_->hdbc(), SQL_NEED_LONG_DATA_LEN, need, sizeof need, nullptr)));
  EXPECT_EQ(need[0], pg() ? 'N' : 'Y');
  const std::string sent = file("big.bin", kttest::randomBytes(3 * 1024 * 1024 + 17, 7));
  ASSERT_NO_FATAL_FAILURE(insertOne({sent.c_str(), nullptr, 0, 0, {}}));
  EXPECT_EQ(storedMd5(1), kttest::md5sum(sent));
}

TEST_P(Blobs, ParameterArraySendsEachRowsOwnValue) {
  Cmd c(*conn_);
  int32_t rows = 3;
  ASSERT_EQ(t().KTDCmd_SetAttribute(c.handle, KTDPROP_PARAM_ARRAY_SIZE, KTDLONG, &rows), 3);
  const std::string first = file("r0.bin", kttest::randomBytes(5000, 1));
  const std::string third = file("r2.bin", kttest::randomBytes(700, 3));
  std::string middle = kttest::randomBytes(1500, 2);
  int32_t ids[3] = {10, 11, 12}, lobInd[3] = {};
  // Row 1 lends its memory instead of naming a file.
  tagKTDLOBSLOT lobs[3] = {{first.c_str(), nullptr, 0, 0, {}},
                           {nullptr, middle.data(), static_cast<int32_t>(middle.size()), 0, {}},
                           {third.c_str(), nullptr, 0, 0, {}}};
  int32_t set = bindIdAndLob(c, ids, lobs, lobInd);
  if (!pg()) {
    // The SQLite driver takes data at execution for one row per execution
    // only; the refusal must come back as an error with its reason.
    EXPECT_EQ(c.exec(kInsert, set), 4);
    EXPECT_TRUE(conn_->env.sink.has("sequence error"))
        << ::testing::PrintToString(conn_->env.sink.messages());
    return;
  }
  ASSERT_EQ(c.exec(kInsert, set), 3) << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(storedMd5(10), kttest::md5sum(first));
  EXPECT_EQ(storedMd5(11), kttest::md5sum(file("r1.bin", middle)));
  EXPECT_EQ(storedMd5(12), kttest::md5sum(third));
}

TEST_P(Blobs, ElementWithNeitherFileNorDataIsNull) {
  ASSERT_NO_FATAL_FAILURE(insertOne({}));
  EXPECT_EQ(kttest::OdbcPlain(cs_).scalar("SELECT body IS NULL FROM docs"), "1");
}

TEST_P(Blobs, EmptyFileIsAnEmptyValue) {
  const std::string empty = file("empty.bin", "");
  ASSERT_NO_FATAL_FAILURE(insertOne({empty.c_str(), nullptr, 0, 0, {}}));
  EXPECT_EQ(kttest::OdbcPlain(cs_).scalar("SELECT length(body) FROM docs"), "0");
}

TEST_P(Blobs, MissingFileCancelsAndReportsBlobCachingError) {
  Cmd c(*conn_);
  const std::string missing = dir_.file("no-such.bin");
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{missing.c_str(), nullptr, 0, 0, {}};
  int32_t set = bindIdAndLob(c, &id, &lob, &lobInd);
  expectCancelledAndRunsAgain(c.exec(kInsert, set), c, lob, set);
}

// A file whose size cannot be known beforehand (a pipe) gives SQLite the
// length 0, and its driver would keep 0 bytes of whatever comes: the module
// cancels with "BLOB caching error" instead of storing a cut value.  The
// server's driver needs no length and takes the bytes.
TEST_P(Blobs, FileOfAnotherSizeThanToldIsNotStoredCut) {
  const std::string pipe = dir_.file("pipe.bin");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { kttest::writeFile(pipe, "0123456789"); });
  Cmd c(*conn_);
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{pipe.c_str(), nullptr, 0, 0, {}};
  int32_t set = bindIdAndLob(c, &id, &lob, &lobInd);
  const int32_t rc = c.exec(kInsert, set);
  // Whatever the module read, the writer is let go.
  if (const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) {
    fcntl(fd, F_SETFL, 0);
    for (char rest[64]; read(fd, rest, sizeof rest) > 0;) {
    }
    close(fd);
  }
  writer.join();
  if (pg()) {
    ASSERT_EQ(rc, 3) << ::testing::PrintToString(conn_->env.sink.messages());
    EXPECT_EQ(storedHex(1), hex("0123456789"));
    return;
  }
  expectCancelledAndRunsAgain(rc, c, lob, set);
}

// Text in files goes through the command's text conversion on the way: with
// mode 2 the OEM (866) bytes of the file reach the database as ANSI (1251).
TEST_P(Blobs, LargeTextFromAFileIsConvertedPieceByPiece) {
  int32_t oemToAnsi = 2;
  Cmd c(*conn_, {longProp(KTDPROP_SERVER_ENCODING, &oemToAnsi)});
  std::string text;
  while (text.size() < 3000) text += kttest::iconvFromUtf8("CP866", "Счёт №7; ");
  const std::string path = file("note.txt", text);
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{path.c_str(), nullptr, 0, 0, {}};
  tagKTDBINDING b[] = {
      {1, KTDPARAM_INPUT, {}, KTDLONG, &id, nullptr, 0, 4, nullptr, 0},
      {2, KTDPARAM_INPUT, {}, KTDCLOB, &lob, &lobInd, 0, sizeof(tagKTDLOBSLOT), nullptr, 0}};
  int32_t set = -1;
  ASSERT_EQ(t().KTDCmd_Bind(c.handle, 2, b, &set), 3);
  // The server is told that the texts come in 1251 and keeps them in its
  // own encoding; its view back in 1251 is the check.
  if (pg()) conn_->exec("SET client_encoding TO 'WIN1251'");
  ASSERT_EQ(c.exec("INSERT INTO docs (id, note) VALUES (?, ?)", set), 3)
      << ::testing::PrintToString(conn_->env.sink.messages());
  std::string ansi;
  while (ansi.size() < 3000) ansi += kttest::iconvFromUtf8("CP1251", "Счёт №7; ");
  EXPECT_EQ(
      kttest::OdbcPlain(cs_).scalar(pg() ? "SELECT encode(convert_to(note, 'WIN1251'), 'hex') "
                                           "FROM docs"
                                         : "SELECT lower(hex(note)) FROM docs"),
      hex(ansi));
}

// A fetched row updated in place gets the large value the client holds for
// that row: on PostgreSQL the second row of a block of two, not the first
// row's element.  The SQLite driver updates rows of one-row blocks only and
// never asks for data at execution there: the row is written without the
// value, which must not pass for success.
TEST_P(Blobs, PositionedUpdateSendsTheCurrentRowsValue) {
  if (!pg()) {
    conn_->exec("DROP TABLE docs");
    conn_->exec("CREATE TABLE docs (id INTEGER PRIMARY KEY, body BLOB)");
  }
  conn_->exec(pg() ? "INSERT INTO docs (id, body) VALUES (1, 'a'::bytea), (2, 'b'::bytea)"
                   : "INSERT INTO docs (id, body) VALUES (1, x'61'), (2, x'62')");
  // The server's driver updates rows of a result only when asked to.
  Conn updating(pg() ? cs_ + ";UpdatableCursors=1" : cs_);
  int32_t block = pg() ? 2 : 1, cursor = KTDCURSOR_STATIC;
  Cmd select(updating,
             {longProp(KTDPROP_CURSOR_TYPE, &cursor), longProp(KTDPROP_BLOCK_SIZE, &block)});
  ASSERT_EQ(select.exec("SELECT id, body FROM docs ORDER BY id"), 3)
      << ::testing::PrintToString(updating.env.sink.messages());
  int32_t id = 0, idInd = 0;
  tagKTDBINDING key{1, KTDPARAM_OUTPUT, {}, uint32_t(KTDLONG) | KTDBIND_COLUMN, &id, &idInd, 0,
                    4, nullptr,         0};
  int32_t keySet = -1;
  ASSERT_EQ(t().KTDCmd_Bind(select.handle, 1, &key, &keySet), 3);
  int32_t fetched = 0;
  ASSERT_EQ(t().KTDCmd_Fetch(select.handle, keySet, KTDFETCH_NEXT, 0, &fetched), 3);
  ASSERT_EQ(t().KTDCmd_Fetch(select.handle, keySet, KTDFETCH_NEXT, 0, &fetched), 3);
  ASSERT_EQ(id, 2);

  // The new value of the current row, from a file.
  const std::string path = file("update.bin", kttest::randomBytes(3000, 9));
  int32_t lobInd = 0;
  tagKTDLOBSLOT lob{path.c_str(), nullptr, 0, 0, {}};
  tagKTDBINDING body{
      2,          KTDPARAM_INPUT, {}, uint32_t(KTDBLOB) | KTDBIND_COLUMN, &lob, &lobInd, 0,
      sizeof lob, nullptr,        0};
  int32_t bodySet = -1;
  ASSERT_EQ(t().KTDCmd_Bind(select.handle, 1, &body, &bodySet), 3);
  if (!pg()) {
    EXPECT_EQ(t().KTDCmd_UpdateRow(select.handle, bodySet), 4);
    EXPECT_TRUE(updating.env.sink.has("General fault."));
    return;
  }
  ASSERT_EQ(t().KTDCmd_UpdateRow(select.handle, bodySet), 3)
      << ::testing::PrintToString(updating.env.sink.messages());
  EXPECT_EQ(storedMd5(2), kttest::md5sum(path));
  EXPECT_EQ(storedHex(1), "61");
}

TEST_P(Blobs, FileNameSlotsOfABoundColumn) {
  Cmd c(*conn_);
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{};
  int32_t set = bindIdAndLob(c, &id, &lob, &lobInd);
  ASSERT_GE(set, 0);
  const std::string target = dir_.file("chunks.bin");
  ASSERT_EQ(t().KTDCmd_SetBlobFilename(c.handle, 2, target.c_str()), 3);
  std::vector<char> name(KTD_BLOB_NAME_SIZE, 'x');
  ASSERT_EQ(t().KTDCmd_GetBlobFilename(c.handle, 2, name.data()), 3);
  EXPECT_STREQ(name.data(), target.c_str());

  // Chunks are appended to the file, the second after the first.
  int32_t length = 4;
  ASSERT_EQ(t().KTDCmd_WriteBlob(c.handle, 2, "abcd", &length), 3);
  EXPECT_EQ(length, 4);
  length = 2;
  ASSERT_EQ(t().KTDCmd_WriteBlob(c.handle, 2, "ef", &length), 3);
  EXPECT_EQ(kttest::readFile(target), "abcdef");

  // Not a large object, or no such column: "General fault.".
  EXPECT_EQ(t().KTDCmd_SetBlobFilename(c.handle, 1, target.c_str()), 4);
  EXPECT_EQ(t().KTDCmd_GetBlobFilename(c.handle, 3, name.data()), 4);
  EXPECT_TRUE(conn_->env.sink.has("General fault."));
  // A name that could not come back whole is refused.
  const std::string tooLong(KTD_BLOB_NAME_SIZE, 'n');
  EXPECT_EQ(t().KTDCmd_SetBlobFilename(c.handle, 2, tooLong.c_str()), 64);
  ASSERT_EQ(t().KTDCmd_GetBlobFilename(c.handle, 2, name.data()), 3);
  EXPECT_STREQ(name.data(), target.c_str());

  // Closing with the delete option leaves the caller's file on the disk.
  ASSERT_EQ(t().KTDCmd_CloseCursor(c.handle, 2), 3);
  EXPECT_EQ(kttest::readFile(target), "abcdef");
}

TEST_P(Blobs, WriteBlobWithoutAFileNameIsABlobCachingError) {
  Cmd c(*conn_);
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{};
  bindIdAndLob(c, &id, &lob, &lobInd);
  int32_t length = 3;
  EXPECT_EQ(t().KTDCmd_WriteBlob(c.handle, 2, "abc", &length), 4);
  ASSERT_EQ(t().KTDCmd_SetBlobFilename(c.handle, 2, dir_.file("none/x.bin").c_str()), 3);
  EXPECT_EQ(t().KTDCmd_WriteBlob(c.handle, 2, "abc", &length), 4);
  EXPECT_TRUE(conn_->env.sink.has("BLOB caching error"));
}

GATE_ON_BOTH_DATABASES(Blobs);

}  // namespace

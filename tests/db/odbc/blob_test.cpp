// Large values bound by file name (or by borrowed memory) and sent to the
// driver as data at execution, on SQLite (which wants each value's length
// first) and PostgreSQL (which does not); the databases' own view of what
// was stored is the independent check.
#include <sqlext.h>

#include <cstring>
#include <random>

#include "gatefixture.h"
#include "odbcplain.h"

using namespace gatetest;

namespace {

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

std::string md5sum(const std::string& path) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/md5sum", path}, &out), 0) << out;
  return out.substr(0, 32);
}

class Blobs : public OnDatabase {
 protected:
  void SetUp() override {
    OnDatabase::SetUp();
    if (IsSkipped()) return;
    conn_ = std::make_unique<Conn>(cs_);
    conn_->exec(std::string("CREATE TABLE docs (id INTEGER, body ") + (pg() ? "BYTEA" : "BLOB") +
                ", note TEXT)");
  }
  bool pg() const { return std::string(GetParam()) == "PostgreSQL"; }
  const tagIKTCmd& t() const { return *module().cmd; }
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
  // The checksum of row id's stored value, as the database's own tools see it.
  std::string storedMd5(int id) {
    const std::string row = std::to_string(id);
    if (pg()) return kttest::OdbcPlain(cs_).scalar("SELECT md5(body) FROM docs WHERE id = " + row);
    const std::string out = dir_.file("stored-" + row + ".bin");
    std::string db = cs_.substr(cs_.find("Database=") + 9), shell;
    EXPECT_EQ(
        kttest::runProgram({"/usr/bin/sqlite3", db,
                            "SELECT writefile('" + out + "', body) FROM docs WHERE id = " + row},
                           &shell),
        0)
        << shell;
    return md5sum(out);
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
  std::unique_ptr<Conn> conn_;
  kttest::TempDir dir_;
};

TEST_P(Blobs, ThreeMegabyteFileArrivesWhole) {
  const std::string sent = file("big.bin", randomBytes(3 * 1024 * 1024 + 17, 7));
  Cmd c(*conn_);
  int32_t id = 1, lobInd = 0;
  tagKTDLOBSLOT lob{sent.c_str(), nullptr, 0, 0, {}};
  int32_t set = bindIdAndLob(c, &id, &lob, &lobInd);
  ASSERT_EQ(c.exec("INSERT INTO docs (id, body) VALUES (?, ?)", set), 3)
      << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(storedMd5(1), md5sum(sent));
}

GATE_ON_BOTH_DATABASES(Blobs);

}  // namespace

// Large values through the client library: a command's large-object
// parameter sent from a file, and the field streams of CKtdField.  Values
// are read in pieces through recordsets of the real recordset module; the
// file-name and write streams, which need a command that bound the column,
// go through a recordset table whose four stream slots lead straight to the
// real odbcgate command; the rules the field adds to the module's answers
// are tried over scripted answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "kttest.h"
#include "odbcplain.h"

namespace {

// The recordset slots of a field, forwarded to a command of odbcgate: the
// field's handle is the command's handle.
const tagIKTCmd* gCommands = nullptr;
int gCalls = 0;

KTDHCM__* commandOf(KTDHRS__* h) { return reinterpret_cast<KTDHCM__*>(h); }

tagIKTRecordSet forwardingTable() {
  tagIKTRecordSet t{};
  t.rs.KTDRSet_ReadBlob = [](KTDHRS__* h, int32_t column, void* buffer, int32_t* length) {
    ++gCalls;
    return gCommands->KTDCmd_GetData(commandOf(h), column, buffer, length);
  };
  t.rs.KTDRSet_WriteBlob = [](KTDHRS__* h, int32_t column, const void* data, int32_t* length) {
    ++gCalls;
    return gCommands->KTDCmd_WriteBlob(commandOf(h), column, data, length);
  };
  t.rs.KTDRSet_SetBlobFilename = [](KTDHRS__* h, int32_t column, const char* name) {
    ++gCalls;
    return gCommands->KTDCmd_SetBlobFilename(commandOf(h), column, name);
  };
  t.rs.KTDRSet_GetBlobFilename = [](KTDHRS__* h, int32_t column, char* buffer) {
    ++gCalls;
    return gCommands->KTDCmd_GetBlobFilename(commandOf(h), column, buffer);
  };
  return t;
}

enum class Backend { sqlite, postgres };

class LargeValues : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (pg()) {
      KT_REQUIRE_PG();
      pg_ = std::make_unique<kttest::PgDatabase>("dblob");
      connString_ = pg_->connString();
    } else {
      connString_ = kttest::sqliteConnString(dir_);
    }
    plain_ = std::make_unique<kttest::OdbcPlain>(connString_);
    plain_->exec(std::string("create table docs (id integer, body ") + (pg() ? "bytea" : "blob") +
                 ", note text)");
    env_.open();
    con_.setEnvironment(&env_);
    con_.setCustomConString(connString_.c_str());
    con_.open();
    gCalls = 0;
  }
  bool pg() const { return GetParam() == Backend::postgres; }

  // Inserts row id with its body, or its note, read from the file.
  void insertFromFile(int32_t id, const char* column, KTDValType_t type, const std::string& path) {
    CKtdCommand cmd(con_,
                    ("insert into docs (id, " + std::string(column) + ") values (?, ?)").c_str());
    CKtdParameter* key = cmd.addParam("id", KTDLONG, nullptr, nullptr, 0);
    CKtdParameter* value = cmd.addParam("value", type, nullptr, nullptr, 0);
    key->setVal(id);
    value->setBlobFilename(path.c_str());
    cmd.execute();
    EXPECT_EQ(cmd.getRecsAffected(), 1);
  }

  // Reads the single column of the query's first row through a field
  // stream, in pieces of the given size.
  std::string readThroughField(const char* query, KTDValType_t type, int32_t piece) {
    CKtdCommand cmd(con_, query);
    cmd.execute();
    gCommands = cmd.GetIntf();
    int32_t fetched = 0;
    EXPECT_EQ(gCommands->KTDCmd_Fetch(cmd.GetHandle(), 0, KTDFETCH_NEXT, 0, &fetched), 3);
    CKtdRecordset rs(cmd);
    CKtdField field(&rs, "value", type, nullptr, 0, nullptr);
    field.SetExtraInfo(&table_, reinterpret_cast<KTDHRS__*>(cmd.GetHandle()), &rs, 1);
    std::string value, buffer(piece, '\0');
    for (int32_t n; (n = field.read(buffer.data(), piece)) > 0;) value.append(buffer, 0, n);
    return value;
  }

  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string connString_;
  std::unique_ptr<kttest::OdbcPlain> plain_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
  tagIKTRecordSet table_ = forwardingTable();
};

TEST_P(LargeValues, ParameterSendsAThreeMegabyteFile) {
  const std::string path = dir_.file("big.bin");
  kttest::writeFile(path, kttest::randomBytes(3 * 1024 * 1024, 11));
  insertFromFile(1, "body", KTDBLOB, path);
  if (pg()) {
    EXPECT_EQ(plain_->scalar("select md5(body) from docs where id = 1"), kttest::md5sum(path));
    return;
  }
  const std::string back = dir_.file("back.bin");
  std::string out;
  ASSERT_EQ(kttest::sqliteShell(
                connString_, "select writefile('" + back + "', body) from docs where id = 1", &out),
            0)
      << out;
  EXPECT_EQ(kttest::md5sum(back), kttest::md5sum(path));
}

// The server's driver reads binary columns in pieces; the SQLite driver
// reads long text columns so.
TEST_P(LargeValues, FieldReadsTheValueInPieces) {
  std::string sent;
  if (pg()) {
    sent = kttest::randomBytes(3 * 1024 * 1024, 12);
  } else {
    for (int i = 0; sent.size() < 200000; ++i) sent += "line " + std::to_string(i) + "\n";
  }
  const std::string path = dir_.file("sent.bin");
  kttest::writeFile(path, sent);
  insertFromFile(1, pg() ? "body" : "note", pg() ? KTDBLOB : KTDCLOB, path);
  const std::string back = pg() ? readThroughField("select body from docs", KTDBLOB, 65536)
                                : readThroughField("select note from docs", KTDCLOB, 4000);
  EXPECT_EQ(back.size(), sent.size());
  EXPECT_TRUE(back == sent) << "the pieces differ from what was sent";
}

// Each row's value, read in pieces through the field of a recordset while
// the driver's cursor stands on that row, and an earlier row's again.
TEST_P(LargeValues, RecordsetFieldReadsEachRowsValueInPieces) {
  const char* column = pg() ? "body" : "note";
  const KTDValType_t type = pg() ? KTDBLOB : KTDCLOB;
  std::vector<std::string> sent;
  for (int32_t id : {1, 2}) {
    std::string value;
    if (pg()) {
      value = kttest::randomBytes(3 * 1024 * 1024 + id, 20 + id);
    } else {
      while (value.size() < 100000u * id) value += "row " + std::to_string(id) + " text\n";
    }
    const std::string path = dir_.file("row" + std::to_string(id) + ".bin");
    kttest::writeFile(path, value);
    insertFromFile(id, column, type, path);
    sent.push_back(value);
  }
  const std::string query = std::string("select id, ") + column + " from docs order by id";
  const struct {
    const char* name;
    KTDCursorLocation_t location;
    KTDCursorType_t cursor;
  } kinds[] = {{"server", KTDLOCATION_SERVER, KTDCURSOR_FORWARD_ONLY},
               {"client", KTDLOCATION_CLIENT, KTDCURSOR_FORWARD_ONLY},
               {"client cache", KTDLOCATION_CLIENT, KTDCURSOR_STATIC}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    CKtdCommand cmd(con_, query.c_str());
    CKtdRecordset rs(cmd, kind.location, kind.cursor);
    for (const std::string& expected : sent) {
      ASSERT_TRUE(rs.moveNext());
      CKtdField& field = rs.getFld(1);
      ASSERT_TRUE(field.getType() & (KTDBLOB | KTDCLOB));
      std::string back, buffer(65536, '\0');
      for (int32_t n; (n = field.read(buffer.data(), int32_t(buffer.size()))) > 0;)
        back.append(buffer, 0, size_t(n));
      EXPECT_EQ(back.size(), expected.size());
      EXPECT_TRUE(back == expected) << "the pieces differ from what was sent";
    }
    if (kind.cursor == KTDCURSOR_FORWARD_ONLY) continue;
    // A row the cache holds behind the driver's cursor: its value comes
    // through a temporary file of the module, in the same pieces.
    ASSERT_TRUE(rs.movePrev());
    std::string back, buffer(65536, '\0');
    for (int32_t n; (n = rs.getFld(1).read(buffer.data(), int32_t(buffer.size()))) > 0;)
      back.append(buffer, 0, size_t(n));
    EXPECT_EQ(back.size(), sent.front().size());
    EXPECT_TRUE(back == sent.front()) << "the earlier row's value differs from what was sent";
  }
}

TEST_P(LargeValues, FieldFileNameAndWritesReachTheModule) {
  // The module keeps the large-object column of the executed insert.
  CKtdCommand insert(con_, "insert into docs (id, body) values (?, ?)");
  insert.addParam("id", KTDLONG, nullptr, nullptr, 0)->setVal(1);
  insert.addParam("body", KTDBLOB, nullptr, nullptr, 0);
  insert.execute();
  gCommands = insert.GetIntf();
  CKtdCommand select(con_, "select id from docs");
  CKtdRecordset rs(select);
  CKtdField field(&rs, "body", KTDBLOB, nullptr, 0, nullptr);
  field.SetExtraInfo(&table_, reinterpret_cast<KTDHRS__*>(insert.GetHandle()), &rs, 2);

  // The name is read without opening the recordset; a write opens it.
  char name[512] = "x";
  field.getBlobFilename(name, sizeof name);
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(rs.IsOpened());
  // Writing with no file named fails, and the field is modified all the same.
  EXPECT_KTD_ERROR(field.write("abc", 3), "SQL Errors occured. ", srcRecordsetModule);
  EXPECT_TRUE(rs.IsOpened());
  EXPECT_TRUE(field.getModified());

  const std::string target = dir_.file("chunks.bin");
  field.setBlobFilename(target.c_str());
  field.getBlobFilename(name, sizeof name);
  EXPECT_EQ(name, target);
  EXPECT_EQ(field.write("abc", 3), 3);
  EXPECT_EQ(field.write("de", 2), 2);
  EXPECT_EQ(kttest::readFile(target), "abcde");

  // A caller's buffer too small for the name gets an error, not a cut name.
  char small[8] = "xxxxxxx";
  EXPECT_KTD_ERROR(field.getBlobFilename(small, sizeof small),
                   "The BLOB file name does not fit the buffer", srcRecordsetModule);
  EXPECT_STREQ(small, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, LargeValues,
                         ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& info) {
                           return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
                         });

// The field's own rules over the module's answers: scripted answers of the
// read slot.
struct ReadCase {
  const char* name;
  int32_t result, lengthWord, request, expected;
  bool throws;
};

ReadCase gScript;

class FieldRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FieldRead, FollowsTheModulesAnswer) {
  gScript = GetParam();
  tagIKTRecordSet table{};
  table.rs.KTDRSet_ReadBlob = [](KTDHRS__*, int32_t, void*, int32_t* length) {
    *length = gScript.lengthWord;
    return gScript.result;
  };
  CKtdRecordset rs;
  CKtdField field(&rs, "body", KTDBLOB, nullptr, 0, nullptr);
  field.SetExtraInfo(&table, nullptr, &rs, 1);
  char buffer[16];
  if (gScript.throws) {
    EXPECT_THROW(field.read(buffer, gScript.request), XKtdError);
    return;
  }
  EXPECT_EQ(field.read(buffer, gScript.request), gScript.expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, FieldRead,
                         ::testing::Values(ReadCase{"ShortPiece", 3, 2, 4, 2, false},
                                           ReadCase{"PassWithInfo", 2, 4, 4, 4, false},
                                           ReadCase{"NeverMoreThanAsked", 3, 9, 4, 4, false},
                                           ReadCase{"EndOfValue", KTD_RC_NO_DATA, 4, 4, 0, false},
                                           ReadCase{"SqlError", 4, 4, 4, 0, true},
                                           ReadCase{"OddErrorIsNoPiece", 5, 4, 4, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldStreams, RefuseOtherTypesBeforeTheModule) {
  tagIKTRecordSet table = forwardingTable();
  gCalls = 0;
  CKtdRecordset rs;
  CKtdField field(&rs, "id", KTDLONG, nullptr, 0, nullptr);
  field.SetExtraInfo(&table, nullptr, &rs, 1);
  char buffer[8];
  const char* text = "Stream operations work on BLOB fields only";
  EXPECT_KTD_ERROR(field.read(buffer, 8), text, srcRecordsetModule);
  EXPECT_KTD_ERROR(field.write(buffer, 8), text, srcRecordsetModule);
  EXPECT_KTD_ERROR(field.setBlobFilename("f"), text, srcRecordsetModule);
  EXPECT_KTD_ERROR(field.getBlobFilename(buffer, sizeof buffer), text, srcRecordsetModule);
  EXPECT_EQ(gCalls, 0);
}

}  // namespace

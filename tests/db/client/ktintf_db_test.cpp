// The plain function table end to end: a cursor of its own over odbcgate on
// SQLite and PostgreSQL, rows read through rowcache, and rows written by
// its generated statements, checked with psql and a plain ODBC connection.
#include <cstring>
#include <functional>
#include <regex>

#include "backends.h"
#include "ktdclient.h"
#include "ktintf.h"
#include "os/osmodule.h"

namespace {

// The recordset module as built, loaded the way the client loads it.
void installModule() {
  static void* module = osModuleLoad((kttest::binDir() + "/librowcache.so").c_str());
  ASSERT_NE(module, nullptr) << osModuleError();
  auto entry =
      reinterpret_cast<KTDGetModuleInterface_t>(osModuleSymbol(module, "KTDGetModuleInterface"));
  CKtdEnvironment::SetRecordsetModule(module);
  CKtdEnvironment::SetRecordsetInterface(const_cast<tagIKTRecordSet*>(
      static_cast<const tagIKTRecordSet*>(entry("IKTRecordSet", "rowcache")->table)));
}

class KtIntfDbTest : public BackendTest {
 protected:
  void SetUp() override {
    openDatabase("dbintf");
    if (IsSkipped()) return;
    installModule();
    plain_->exec("create table accts (id integer primary key, name varchar(20))");
    plain_->exec("insert into accts (id, name) values (1, 'Petrov')");
    c_ = create("select id, name from accts order by id");
    ASSERT_NE(c_, nullptr);
    ASSERT_EQ(t_->ktIntfOpen(c_), 1) << error();
  }
  void TearDown() override { t_->ktIntfFree(c_); }
  // A cursor of its own over the test's database, not opened yet.
  HKTINTF create(const char* sql) {
    // The driver's own connection string, as unixODBC users write it.
    return t_->ktIntfCreate(sql, nullptr, connString_.c_str(), 0, 10, KTDCURSOR_STATIC,
                            KTDLOCATION_CLIENT);
  }

  std::string error() {
    const char* text = nullptr;
    t_->ktIntfGetLastError(c_, &text);
    return text ? text : "(none)";
  }
  // The table's rows as "id name;", read outside the project's stack: with
  // psql on PostgreSQL, through plain ODBC on SQLite.
  std::string rows() {
    const std::string sql = "select id, name from accts order by id";
    std::string out;
    if (GetParam() == Backend::postgres) {
      std::smatch port;
      const std::string server = kttest::pgServerConnString();
      EXPECT_TRUE(std::regex_search(server, port, std::regex("Port=([0-9]+)")));
      std::string printed;
      EXPECT_EQ(kttest::runProgram({"/usr/bin/psql", "-h", "127.0.0.1", "-p", port[1], "-U",
                                    "postgres", "-d", pg_->name(), "-At", "-F", " ", "-c", sql},
                                   &printed),
                0)
          << printed;
      for (char ch : printed) out += ch == '\n' ? ';' : ch;
      return out;
    }
    for (const auto& row : plain_->query(sql)) out += row[0] + " " + row[1] + ";";
    return out;
  }

  const tagKTINTF* t_ = GetKtIntf();
  HKTINTF c_ = nullptr;
};

// One column value record over a buffer of the test's.
struct Value {
  explicit Value(int32_t v) : id(v), length(4), record{0, KTDLONG, 4, &id, &length} {}
  explicit Value(const char* v)
      : length(static_cast<int32_t>(std::strlen(v)) + 1), record{0, KTDLPSTR, 21, text, &length} {
    std::strncpy(text, v, sizeof text - 1);
  }
  Value(const Value& other) : id(other.id), length(other.length), record(other.record) {
    std::memcpy(text, other.text, sizeof text);
    record.value = record.type == KTDLONG ? static_cast<void*>(&id) : text;
    record.lengthWord = &length;
  }
  int32_t id = 0;
  char text[21] = {};
  int32_t length;
  tagKTINTFVALUE record;
};

std::vector<tagKTINTFVALUE> records(std::vector<Value>& values) {
  std::vector<tagKTINTFVALUE> out;
  for (Value& v : values) out.push_back(v.record);
  return out;
}

int32_t sameBytes(const tagKTINTFVALUE* v, const void* old, int32_t) {
  return std::memcmp(v->value, old, v->length) == 0;
}

TEST_P(KtIntfDbTest, InsertedRowLandsInTheDatabase) {
  std::vector<Value> row{Value(7), Value("Ivanov")};
  auto values = records(row);
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values.data()), 0) << error();
  EXPECT_EQ(rows(), "1 Petrov;7 Ivanov;");

  // The same key again: the driver's own words come back.
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values.data()), 1);
  EXPECT_NE(error(), "");
  EXPECT_EQ(error().back(), '\n') << error();
  EXPECT_EQ(rows(), "1 Petrov;7 Ivanov;");
}

TEST_P(KtIntfDbTest, RowsAreReadThroughTheCursor) {
  bool moved = false;
  ASSERT_EQ(t_->ktIntfNext(c_, &moved), 0) << error();
  ASSERT_TRUE(moved);
  std::vector<Value> row{Value(0), Value("")};
  auto values = records(row);
  EXPECT_EQ(t_->ktIntfGetRecord(c_, values.data()), 0);
  EXPECT_EQ(row[0].id, 1);
  EXPECT_STREQ(row[1].text, "Petrov");
  int32_t count = 0;
  EXPECT_EQ(t_->ktIntfGetFieldCount(c_, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(t_->ktIntfNext(c_, &moved), 0);
  EXPECT_FALSE(moved);
}

TEST_P(KtIntfDbTest, UpdateAndDeleteFindTheRowByItsKey) {
  plain_->exec("insert into accts (id, name) values (7, 'Ivanov')");
  std::vector<Value> old{Value(7), Value("Ivanov")}, now{Value(7), Value("Sidorov")};
  auto oldValues = records(old), newValues = records(now);
  EXPECT_EQ(t_->ktIntfUpdateRecord(c_, newValues.data(), oldValues.data(), sameBytes), 0)
      << error();
  EXPECT_EQ(rows(), "1 Petrov;7 Sidorov;");
  std::vector<Value> first{Value(1), Value("Petrov")};
  auto firstValues = records(first);
  EXPECT_EQ(t_->ktIntfDeleteRecord(c_, firstValues.data()), 0) << error();
  EXPECT_EQ(rows(), "7 Sidorov;");
  EXPECT_EQ(t_->ktIntfDeleteRecord(c_, firstValues.data()), 1);
  EXPECT_EQ(error(), "No data to update");
}

// The key is the table's first column; the select list puts it second.
// Only the row with that key goes, not every row with the same name.
TEST_P(KtIntfDbTest, DeleteFindsTheKeyWhereverTheSelectListPutsIt) {
  plain_->exec("insert into accts (id, name) values (7, 'Petrov')");
  HKTINTF c = create("select name, id from accts");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(t_->ktIntfOpen(c), 1);
  int32_t keys[31] = {};
  EXPECT_EQ(t_->ktIntfGetKeyFields(c, keys), 0);
  EXPECT_EQ(keys[0], 1);
  EXPECT_EQ(keys[1], -1);
  std::vector<Value> row{Value("Petrov"), Value(7)};
  auto values = records(row);
  EXPECT_EQ(t_->ktIntfDeleteRecord(c, values.data()), 0);
  t_->ktIntfFree(c);
  EXPECT_EQ(rows(), "1 Petrov;");
}

// The editing entries on the second row of a cursor of their own, one case
// after another on the same three rows: only the row changed, added or
// deleted differs afterwards.
TEST_P(KtIntfDbTest, EditingEntriesChangeOneRow) {
  const tagKTINTF* t = t_;
  auto second = [t](HKTINTF c) {
    bool moved = false;
    return t->ktIntfNext(c, &moved) == 0 && t->ktIntfNext(c, &moved) == 0 && moved;
  };
  const struct {
    const char* name;
    int32_t cursorType;  // 3: a keyed cursor over the table
    std::function<void(HKTINTF)> change;
    const char* rows;
  } cases[] = {
      {"edit", KTDCURSOR_STATIC,
       [&](HKTINTF c) {
         ASSERT_TRUE(second(c));
         EXPECT_EQ(t->ktIntfEdit(c), 0);
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 1, KTDLPSTR, "Sidorov", 0), 0);
         EXPECT_EQ(t->ktIntfUpdate(c), 0);
       },
       "1 Petrov;2 Sidorov;3 Orlov;"},
      {"add on a keyed cursor", KTDCURSOR_DYNAMIC,
       [&](HKTINTF c) {
         ASSERT_TRUE(second(c));
         const int32_t id = 9;
         EXPECT_EQ(t->ktIntfAddNew(c), 0);
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 0, KTDLONG, &id, 0), 0);
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 1, KTDLPSTR, "Kuznetsov", 0), 0);
         EXPECT_EQ(t->ktIntfUpdate(c), 0);
       },
       "1 Petrov;2 Ivanov;3 Orlov;9 Kuznetsov;"},
      {"add on a keyed cursor that has not moved", KTDCURSOR_DYNAMIC,
       [&](HKTINTF c) {
         const int32_t id = 8;
         EXPECT_EQ(t->ktIntfAddNew(c), 0) << error();
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 0, KTDLONG, &id, 0), 0);
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 1, KTDLPSTR, "Popov", 0), 0);
         EXPECT_EQ(t->ktIntfUpdate(c), 0);
       },
       "1 Petrov;2 Ivanov;3 Orlov;8 Popov;"},
      {"delete", KTDCURSOR_STATIC,
       [&](HKTINTF c) {
         ASSERT_TRUE(second(c));
         EXPECT_EQ(t->ktIntfDelete(c), 0);
       },
       "1 Petrov;3 Orlov;"},
      {"cancelled edit", KTDCURSOR_STATIC,
       [&](HKTINTF c) {
         ASSERT_TRUE(second(c));
         EXPECT_EQ(t->ktIntfEdit(c), 0);
         EXPECT_EQ(t->ktIntfSetFieldValue(c, 1, KTDLPSTR, "Sidorov", 0), 0);
         EXPECT_EQ(t->ktIntfCancelEdit(c), 0);
       },
       "1 Petrov;2 Ivanov;3 Orlov;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plain_->exec("delete from accts");
    plain_->exec("insert into accts values (1, 'Petrov'), (2, 'Ivanov'), (3, 'Orlov')");
    const char* text =
        c.cursorType == KTDCURSOR_DYNAMIC ? "accts" : "select id, name from accts order by id";
    HKTINTF cursor = t_->ktIntfCreate(text, nullptr, connString_.c_str(), 0, 10, c.cursorType,
                                      KTDLOCATION_CLIENT);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(t_->ktIntfOpen(cursor), 1);
    std::swap(cursor, c_);
    c.change(c_);
    EXPECT_EQ(rows(), c.rows) << error();
    std::swap(cursor, c_);
    t_->ktIntfFree(cursor);
  }
}

KT_INSTANTIATE_BACKENDS(KtIntfDbTest);

// A statement over two tables names no table: the statements refuse, and
// the module's refusal is not carried into the texts of later failures.
TEST_P(KtIntfDbTest, StatementsRefuseWithoutATableName) {
  HKTINTF c = create("select a.id, a.name from accts a, accts b where a.id = b.id");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(t_->ktIntfOpen(c), 1);
  std::swap(c, c_);
  std::vector<Value> row{Value(7), Value("Ivanov")};
  auto values = records(row);
  EXPECT_EQ(t_->ktIntfInsertRecord(c_, values.data()), 1);
  EXPECT_EQ(error(), "Cannot get table name");
  tagKTINTFFIELDINFO info;
  EXPECT_EQ(t_->ktIntfGetFieldInfo(c_, 5, &info), 1);
  EXPECT_EQ(error(), "Ktd error. Invalid field index. ");
  EXPECT_EQ(rows(), "1 Petrov;");
  std::swap(c, c_);
  t_->ktIntfFree(c);
}

}  // namespace

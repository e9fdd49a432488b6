// The dictionary accessor against SQLite and PostgreSQL: what an import
// writes (ids, offsets, flags, the hidden codes), what a read gives back,
// and which rows survive a failed table or a failed truncating import.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dictdb.h"
#include "fmtdbaccessor.h"
#include "fmttext.h"
#include "kttest.h"
#include "readertestsupport.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The output length is twice the size and only type 20 gets decimals, so a read that mixes up
// these columns does not compare equal.
FmtFieldElement field(const char16_t* name, int32_t type, int32_t size, bool hidden,
                      const char16_t* comment = u"") {
  return {name, type, size, size * 2, type == 20 ? 2 : 0, hidden, comment};
}

FmtSegmentElement segment(const char16_t* field, bool isReal = true) {
  FmtSegmentElement s;
  s.fieldName = field;
  s.isReal = isReal;
  return s;
}

// A table with Cyrillic comments, keys of several segments with every flag
// somewhere, both hidden codes, and a key without segments (which the
// tables cannot hold: it has no rows).
std::shared_ptr<FmtTableElement> accountTable() {
  auto t = std::make_shared<FmtTableElement>();
  t->name = u"account";
  t->owner = u"bank";
  t->cacheSize = 20;
  t->blobType = 3;
  t->blobLen = 4000;
  t->structure = true;
  t->comment = u"Лицевые счета клиентов";
  t->fields = {field(u"acc_id", 1, 4, false, u"Номер счёта"), field(u"balance", 20, 8, true),
               field(u"title", 7, 40, false, u"Наименование")};
  FmtKeyElement primary;
  // Between them the two keys set the seven key flags, none of them on both, and the segments set
  // descending, local and alternate once each. A flag stored under another's bit therefore shows
  // up in the round trip.
  primary.keyNum = 0;
  primary.modifiable = primary.extended = true;
  primary.segments = {segment(u"acc_id"), segment(u"balance", false)};
  primary.segments[0].descending = true;
  primary.segments[0].nullValue = -1;
  primary.segments[0].type = 1;
  primary.segments[0].comment = u"Первичный";
  primary.segments[1].local = true;
  primary.segments[1].type = 19;
  FmtKeyElement byTitle;
  byTitle.keyNum = 1;
  byTitle.duplicates = byTitle.binary = byTitle.nullVal = byTitle.supplement = byTitle.manual =
      true;
  byTitle.segments = {segment(u"title"), segment(u"acc_id"), segment(u"balance")};
  byTitle.segments[0].alternate = true;
  // Stands last, so it can be popped without disturbing the numbers of the other two keys.
  FmtKeyElement empty;
  empty.keyNum = 2;
  t->keys = {primary, byTitle, empty};
  return t;
}

// One field of every field type, hidden on every other one.
std::shared_ptr<FmtTableElement> allTypesTable() {
  auto t = std::make_shared<FmtTableElement>();
  t->name = u"alltypes";
  t->comment = u"Все типы полей";
  // Sizes run from 1 to 27 along with the types 0 to 26. The odd types are hidden, which makes 13
  // hidden fields and 14 visible ones.
  for (int32_t type = 0; type <= 26; ++type)
    t->fields.push_back(field(u"f", type, type + 1, type % 2 == 1));
  // The letters wrap after 26, so fields 0 and 26 are both named "fa": the import has to keep two
  // fields of one name apart.
  for (int32_t i = 0; i < 27; ++i) t->fields[i].name += char16_t(u'a' + i % 26);
  return t;
}

// The one fixture table marked temporary. Having no fields or keys, it takes up a table id but no
// field ids, and its row in fmt_names is its whole trace in the database.
std::shared_ptr<FmtTableElement> emptyTable(const char16_t* name = u"opday") {
  auto t = std::make_shared<FmtTableElement>();
  t->name = name;
  t->temporary = true;
  t->comment = u"Без полей";
  return t;
}

constexpr int kUtf8 = 65001;

// A readable form of a table to compare with.
std::string describe(const FmtTableElement& t) {
  // Texts go through UTF-8 so that the Cyrillic comments compare in full and stay readable when a
  // comparison fails. Database ids and offsets are left out: a table built in memory has none to
  // compare, and those are checked by queries instead.
  auto n = [](const std::u16string& s) { return wideToNarrow(s, kUtf8); };
  std::string out = n(t.name) + " " + n(t.owner) + " " + std::to_string(t.cacheSize) + " " +
                    std::to_string(t.pkIdx) + " " + std::to_string(t.blobType) + " " +
                    std::to_string(t.blobLen) + " " + std::to_string(t.temporary) +
                    std::to_string(t.structure) + " " + n(t.comment) + "\n";
  for (const auto& f : t.fields)
    out += " F " + n(f.name) + " " + std::to_string(f.type) + " " + std::to_string(f.size) + " " +
           std::to_string(f.outLen) + " " + std::to_string(f.decPoint) + " " +
           std::to_string(f.hidden) + " " + n(f.comment) + "\n";
  for (const auto& k : t.keys) {
    // Such a key leaves no rows and cannot come back from a read, so it is skipped on both sides
    // of a comparison.
    if (k.segments.empty()) continue;
    out += " K " + std::to_string(k.keyNum) + " " + std::to_string(k.duplicates) +
           std::to_string(k.modifiable) + std::to_string(k.binary) + std::to_string(k.nullVal) +
           std::to_string(k.supplement) + std::to_string(k.extended) + std::to_string(k.manual) +
           "\n";
    for (const auto& s : k.segments)
      out += "  S " + n(s.fieldName) + " " + std::to_string(s.alternate) +
             std::to_string(s.descending) + std::to_string(s.local) + " " + std::to_string(s.type) +
             " " + std::to_string(s.nullValue) + " " + std::to_string(s.isReal) + " " +
             n(s.comment) + "\n";
  }
  return out;
}

// Joins the tables in list order, so a comparison also fails when the same tables come back in
// another order.
std::string describe(const FmtTableList& tables) {
  std::string out;
  for (const auto& t : tables) out += describe(*t);
  return out;
}

// Runs its tests once per backend. SetUp creates the dictionary before the protocol capture, both
// in dir_; as members are destroyed in reverse order, the capture and the database go before the
// directory they live in.
class AccessorTest : public ::testing::TestWithParam<DictBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == DictBackend::postgres) KT_REQUIRE_PG();
    db_ = std::make_unique<DictDb>(GetParam(), dir_, "dictacc");
    log_ = std::make_unique<CProtocolCapture>(dir_);
  }

  // A new accessor serves each call, so ids that continue from one import to the next must come
  // from the stored rows, not from a counter kept in memory. With truncateFirst false a table
  // replaces its namesake; with true the run starts from empty tables.
  FmtInsertResult insert(const FmtTableList& tables, bool truncateFirst = false) {
    FmtDbAccessor accessor(db_->connString());
    FmtInsertResult result;
    accessor.insertTables(tables, truncateFirst, &result);
    return result;
  }
  // Null reads the whole dictionary, a list just the tables named. The separate accessor means
  // that the result comes from the database and not from what insert was given.
  FmtTableList read(const std::vector<std::string>* names = nullptr) {
    FmtDbAccessor accessor(db_->connString());
    return accessor.readTables(names);
  }
  FmtTableList fixture() { return {accountTable(), allTypesTable(), emptyTable()}; }

  kttest::TempDir dir_;
  std::unique_ptr<DictDb> db_;
  std::unique_ptr<CProtocolCapture> log_;
};

TEST_P(AccessorTest, ImportThenReadGivesTheTablesBack) {
  FmtInsertResult result = insert(fixture());
  EXPECT_EQ(result.inserted, 3);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(describe(read()), describe(fixture()));
  // The import looks for an old table of the same name first, so "not found" is the normal line
  // for an empty dictionary and does not count as a failure.
  EXPECT_TRUE(log_->has(" Удаление таблицы. Таблица account не найдена в FMT\r\n"));
  EXPECT_TRUE(log_->has(" Вставка таблицы tableId = 2      alltypes.\r\n"));
  EXPECT_TRUE(log_->has(" Таблица opday вставлена успешно.\r\n"));
  EXPECT_TRUE(log_->has(" Импортировано 3 таблиц. С ошибками 0.\r\n"));
}

// Ids run on across tables, offsets add up the sizes, segments count from
// 0 and every segment but a key's last carries 0x10.
TEST_P(AccessorTest, ImportGivesIdsOffsetsAndFlags) {
  insert(fixture());
  kttest::OdbcPlain& db = db_->plain();
  // A structure has 32 and a temporary table 16; alltypes is neither and has 0.
  EXPECT_EQ(db.query("select t_id, t_name, t_flags from fmt_names order by t_id"),
            (Rows{{"1", "account", "32"}, {"2", "alltypes", "0"}, {"3", "opday", "16"}}));
  // The sizes are 4, 8 and 40, so the offsets are 0, 0 + 4 = 4 and 4 + 8 = 12. The account table
  // uses up field ids 1 to 3, which is why alltypes starts at 4 below.
  EXPECT_EQ(db.query("select t_id, t_offset from fmt_fields where t_fmtid = 1 order by t_id"),
            (Rows{{"1", "0"}, {"2", "4"}, {"3", "12"}}));
  EXPECT_EQ(db.scalar("select min(t_id) from fmt_fields where t_fmtid = 2"), "4");
  // Key 0 contributes 0x102 to its segments: 338 adds 0x10 for not last and 0x40 for descending,
  // 16642 adds 0x4000 for local. Key 1 contributes 0x28D: 653 is that alone, 669 adds 0x10, and
  // 701 adds 0x20 more for alternate. The t_isreal column holds the opposite of isReal, so the one
  // segment built with false has 1. Segments refer to the field's id, not to its position in the
  // key: title is 3.
  EXPECT_EQ(db.query("select t_keynum, t_segnum, t_fmtfldid, t_flags, t_isreal, t_nullval "
                     "from fmt_keys order by t_keynum, t_segnum"),
            (Rows{{"0", "0", "1", "338", "0", "-1"},
                  {"0", "1", "2", "16642", "1", "0"},
                  {"1", "0", "3", "701", "0", "0"},
                  {"1", "1", "1", "669", "0", "0"},
                  {"1", "2", "2", "653", "0", "0"}}));
}

// Both codes of the one-character hidden column come back as they went in,
// alternating so that a code left over from the row before would show.  The
// code 1 is stored as itself; the code 0 as itself on SQLite, and as the
// empty text on PostgreSQL, whose texts cannot hold it (as the DDL says).
TEST_P(AccessorTest, HiddenCodesRoundTrip) {
  insert({allTypesTable()});
  FmtTableList back = read();
  ASSERT_EQ(back.size(), 1u);
  const auto& fields = back.front()->fields;
  ASSERT_EQ(fields.size(), 27u);
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].hidden, i % 2 == 1) << i;
  bool sqlite = GetParam() == DictBackend::sqlite;
  kttest::OdbcPlain& db = db_->plain();
  EXPECT_EQ(db.scalar(std::string("select count(*) from fmt_fields where t_hidden = ") +
                      (sqlite ? "char(1)" : "chr(1)")),
            "13");
  // SQLite's length() of a text stops at a zero character, so the cast to blob is what tells a
  // stored code 0 from an empty text.
  EXPECT_EQ(db.scalar(std::string("select count(*) from fmt_fields where t_hidden = ") +
                      (sqlite ? "char(0) and length(cast(t_hidden as blob)) = 1" : "''")),
            "14");
}

// The first import hands out table ids 1 to 3 and field ids 1 to 30 (three for account, 27 for
// alltypes, none for opday). The replacement therefore becomes table 4 with fields from 31 on, and
// a read lists it last although account was first before.
TEST_P(AccessorTest, ReimportReplacesTheTableByNameAndKeepsTheOthers) {
  insert(fixture());
  auto changed = accountTable();
  changed->comment = u"Новый комментарий";
  changed->fields.pop_back();
  // The second key refers to title, the field just removed, so it has to go as well; otherwise the
  // import would fail for want of that field.
  changed->keys.pop_back();
  changed->keys.pop_back();
  FmtInsertResult result = insert({changed});
  EXPECT_EQ(result.inserted, 1);
  EXPECT_TRUE(
      log_->has(" Удаление таблицы. Таблица account с fmtid = 1 успешно удалена из FMT\r\n"));
  EXPECT_TRUE(log_->has(" Вставка таблицы tableId = 4      account.\r\n"));
  EXPECT_EQ(describe(read()), describe({allTypesTable(), emptyTable(), changed}));
  // Field ids go on from the largest in the table.
  EXPECT_EQ(db_->plain().scalar("select min(t_id) from fmt_fields where t_fmtid = 4"), "31");
}

// A table that fails is rolled back to its savepoint: its old rows stay,
// the tables around it go in.
TEST_P(AccessorTest, FailedTableKeepsItsOldRows) {
  auto missingField = accountTable();
  missingField->keys[0].segments[1].fieldName = u"nosuch";
  auto longName = accountTable();
  // One past the limit of 127 bytes for a name; the comment below is one past its limit of 128.
  longName->fields[2].name = std::u16string(128, u'n');
  auto longComment = accountTable();
  longComment->keys[1].segments[2].comment = std::u16string(129, u'к');
  struct Case {
    std::shared_ptr<FmtTableElement> table;
    const char* message;
  } cases[] = {
      {missingField, "Id поля для ключа не найден"},
      {longName, "Текст длиннее 127 байт: nnn"},
      {longComment, "Текст длиннее 128 байт: ккк"},
  };
  insert(fixture());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    db_->plain().exec("delete from fmt_names where t_name = 'client'");
    std::string before = db_->dump();
    // The good table comes after the broken one, which shows that the run carries on after a
    // failure.
    FmtInsertResult result = insert({c.table, emptyTable(u"client")});
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(log_->has(std::string(" *** ERROR Ошибка вставки таблицы account. ") + c.message));
    EXPECT_TRUE(log_->has(" Таблица account не изменена: ее прежние строки в FMT сохранены.\r\n"));
    EXPECT_EQ(db_->plain().scalar("select count(*) from fmt_names where t_name = 'client'"), "1");
    // The client table has no fields or keys, so this row is all that the run may have added. With
    // it gone, the dump must equal the one taken before.
    db_->plain().exec("delete from fmt_names where t_name = 'client'");
    EXPECT_EQ(db_->dump(), before);
  }
}

// A table the database itself refuses (two keys of one number) fails with
// the database's words and keeps its old rows; the next table, whose rows
// go in through the same statements, is stored.
TEST_P(AccessorTest, TableTheDatabaseRefusesKeepsItsOldRows) {
  insert(fixture());
  auto twoPrimaries = accountTable();
  // Both keys now have segments 0 and 1 under key number 0. The accessor's own checks let this
  // through, and the database refuses the repeated rows.
  twoPrimaries->keys[1].keyNum = 0;
  auto next = accountTable();
  next->name = u"client";
  std::string before = db_->dump();
  FmtInsertResult result = insert({twoPrimaries, next});
  EXPECT_EQ(result.inserted, 1);
  EXPECT_EQ(result.failed, 1);
  const char* refusal =
      GetParam() == DictBackend::sqlite ? "UNIQUE constraint failed" : "duplicate key value";
  EXPECT_TRUE(log_->has(" *** ERROR Ошибка вставки таблицы account. "));
  EXPECT_TRUE(log_->has(refusal)) << log_->text();
  EXPECT_TRUE(log_->has(" Таблица account не изменена: ее прежние строки в FMT сохранены.\r\n"));
  EXPECT_TRUE(log_->has(" Таблица client вставлена успешно.\r\n"));
  // Two segments of the first key and three of the second make 5; the key without segments adds
  // none. Rows left over from the refused table would change this count or the dump below.
  EXPECT_EQ(db_->plain().scalar(
                "select count(*) from fmt_keys k, fmt_names n where k.t_fmtid = n.t_id and "
                "n.t_name = 'client'"),
            "5");
  // Keys and fields find their table's id through fmt_names, so the row there has to be deleted
  // last.
  db_->plain().exec(
      "delete from fmt_keys where t_fmtid in (select t_id from fmt_names where "
      "t_name = 'client')");
  db_->plain().exec(
      "delete from fmt_fields where t_fmtid in (select t_id from fmt_names where "
      "t_name = 'client')");
  db_->plain().exec("delete from fmt_names where t_name = 'client'");
  EXPECT_EQ(db_->dump(), before);
}

TEST_P(AccessorTest, TruncateFirstReplacesEverythingWithIdsFromOne) {
  insert(fixture());
  FmtInsertResult result = insert({emptyTable(u"client"), accountTable()}, true);
  EXPECT_EQ(result.inserted, 2);
  EXPECT_EQ(db_->plain().query("select t_id, t_name from fmt_names order by t_id"),
            (Rows{{"1", "client"}, {"2", "account"}}));
  // Unlike a plain import, which goes on from the largest id, a truncating one starts over. The
  // client table has no fields, so id 1 belongs to account's first field.
  EXPECT_EQ(db_->plain().scalar("select min(t_id) from fmt_fields"), "1");
  // Only the first import looked for old rows.
  EXPECT_EQ(log_->count(" Удаление таблицы. "), 3u);
}

// With truncation a failed table undoes the whole run, the truncation too.
TEST_P(AccessorTest, TruncateFirstWithAFailedTableLeavesTheDatabaseAsItWas) {
  insert(fixture());
  std::string before = db_->dump();
  auto broken = accountTable();
  broken->keys[1].segments[0].fieldName = u"nosuch";
  // The good table stands before the broken one, so it has been dealt with by the time the failure
  // comes. It still counts as not inserted, because there are no savepoints to keep it: the run
  // succeeds or fails as a whole.
  FmtInsertResult result = insert({emptyTable(u"client"), broken}, true);
  EXPECT_EQ(result.inserted, 0);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(db_->dump(), before);
  EXPECT_TRUE(
      log_->has(" *** ERROR Импорт отменен целиком: таблицы FMT не очищены и оставлены без "
                "изменений.\r\n"));
  EXPECT_TRUE(log_->has(" Импортировано 0 таблиц. С ошибками 1.\r\n"));
}

TEST_P(AccessorTest, ReadsTheNamedTablesAndLogsTheMissingOnes) {
  insert(fixture());
  // A name held twice is read twice.
  db_->plain().exec(
      "insert into fmt_names (t_id, t_name, t_owner, t_cachesize, t_pkidx, "
      "t_blobtype, t_bloblen, t_comment, t_flags) values (9, 'opday', '', 0, 0, 0, "
      "0, '', 0)");
  // The two unknown names are given out of alphabetical order, while the protocol is expected to
  // list them sorted and in a single line.
  std::vector<std::string> names = {"opday", "nosuch", "account", "absent"};
  FmtDbAccessor accessor(db_->connString());
  FmtTableList tables = accessor.readTables(&names);
  // Two rows named opday and one account make three. The missing count is of names asked for and
  // not found, here two.
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(accessor.missingCount(), 2);
  EXPECT_EQ(log_->count("*** ERROR Не найдены таблицы: absent, nosuch\r\n"), 1u);
  for (const auto& t : tables) EXPECT_NE(t->name, u"alltypes");
}

INSTANTIATE_TEST_SUITE_P(Backends, AccessorTest,
                         ::testing::Values(DictBackend::sqlite, DictBackend::postgres),
                         [](const auto& info) { return dictBackendName(info.param); });

// Connection errors surface as exceptions from the read, not from the constructor, which is called
// outside the try block. The text must name the cause without repeating the password from the
// connection string.
TEST(AccessorConnection, FailuresAreReadableAndKeepTheSecret) {
  kttest::TempDir dir;
  CProtocolCapture log(dir);
  struct Case {
    const char* connString;
    const char* message;
  } cases[] = {
      {"", "Не задана строка соединения"},
      {"Driver=NoSuchDriver;PWD=topsecret", "Can't open lib 'NoSuchDriver'"},
  };
  for (const Case& c : cases) {
    FmtDbAccessor accessor(c.connString);
    try {
      accessor.readTables(nullptr);
      ADD_FAILURE() << c.connString;
    } catch (const std::runtime_error& e) {
      std::string utf8 = c.message;
      std::string text = e.what();
      // The exception text is in CP866, so the expected UTF-8 message is converted before the
      // search. The driver manager's message is plain ASCII and passes through unchanged.
      EXPECT_NE(text.find(kttest::iconvFromUtf8("CP866", utf8)), std::string::npos) << text;
      EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
    }
  }
}

}  // namespace

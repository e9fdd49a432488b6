// One import run's statements made once and used for every table: row
// counts that change from table to table (below, at and beyond the rows one
// listing statement takes), replacements by name within the run and among
// names the dictionary holds twice, and a failed table in between.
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

// A table of n fields of size 4 and one key over the first k fields.
std::shared_ptr<FmtTableElement> table(const char16_t* name, int fields, int keySegments) {
  auto t = std::make_shared<FmtTableElement>();
  t->name = name;
  t->comment = u"Таблица";
  for (int f = 0; f < fields; ++f) {
    std::u16string field = u"f" + narrowToWide(std::to_string(f));
    t->fields.push_back({field, 1, 4, 4, 0, f % 2 == 1, u"Поле " + field});
  }
  FmtKeyElement key;
  for (int s = 0; s < keySegments; ++s) {
    FmtSegmentElement segment;
    segment.fieldName = t->fields[size_t(s)].name;
    segment.nullValue = s;
    key.segments.push_back(segment);
  }
  if (keySegments) t->keys.push_back(key);
  return t;
}

class AccessorRunTest : public ::testing::TestWithParam<DictBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == DictBackend::postgres) KT_REQUIRE_PG();
    db_ = std::make_unique<DictDb>(GetParam(), dir_, "dictrun");
    log_ = std::make_unique<CProtocolCapture>(dir_);
  }
  FmtInsertResult insert(const FmtTableList& tables) {
    FmtDbAccessor accessor(db_->connString());
    FmtInsertResult result;
    accessor.insertTables(tables, false, &result);
    return result;
  }
  std::string scalar(const std::string& sql) { return db_->plain().scalar(sql); }

  kttest::TempDir dir_;
  std::unique_ptr<DictDb> db_;
  std::unique_ptr<CProtocolCapture> log_;
};

TEST_P(AccessorRunTest, RowCountsChangingFromTableToTable) {
  const int counts[] = {1, 64, 65, 2, 150, 1, 129, 64};
  FmtTableList tables;
  for (size_t i = 0; i < std::size(counts); ++i)
    tables.push_back(
        table(narrowToWide("t" + std::to_string(i)).c_str(), counts[i], std::min(counts[i], 70)));
  EXPECT_EQ(insert(tables).inserted, int32_t(std::size(counts)));
  int fieldId = 1;
  for (size_t i = 0; i < std::size(counts); ++i) {
    SCOPED_TRACE(counts[i]);
    std::string id = std::to_string(i + 1);
    int n = counts[i];
    EXPECT_EQ(db_->plain().query("select count(*), min(t_id), max(t_id), max(t_offset) from "
                                 "fmt_fields where t_fmtid = " +
                                 id),
              (Rows{{std::to_string(n), std::to_string(fieldId), std::to_string(fieldId + n - 1),
                     std::to_string(4 * (n - 1))}}));
    int k = std::min(n, 70);
    // Segment s is on field s, with s as its null value; all but the last
    // carry the not-last flag.
    EXPECT_EQ(db_->plain().query("select count(*), max(t_segnum), sum(t_nullval), "
                                 "sum(t_fmtfldid - " +
                                 std::to_string(fieldId) +
                                 "), sum(t_flags) from fmt_keys where t_fmtid = " + id),
              (Rows{{std::to_string(k), std::to_string(k - 1), std::to_string(k * (k - 1) / 2),
                     std::to_string(k * (k - 1) / 2), std::to_string(16 * (k - 1))}}));
    fieldId += n;
  }
  FmtTableList back = FmtDbAccessor(db_->connString()).readTables(nullptr);
  ASSERT_EQ(back.size(), tables.size());
  auto it = back.begin();
  for (const auto& t : tables) {
    const FmtTableElement& b = **it++;
    ASSERT_EQ(b.fields.size(), t->fields.size());
    for (size_t f = 0; f < b.fields.size(); ++f) {
      EXPECT_EQ(b.fields[f].name, t->fields[f].name);
      EXPECT_EQ(b.fields[f].hidden, t->fields[f].hidden);
      EXPECT_EQ(b.fields[f].comment, t->fields[f].comment);
    }
  }
}

// The lowest id of a name is replaced first, as a lookup by name finds it;
// a table inserted earlier in the run is replaced by a later one.
TEST_P(AccessorRunTest, ReplacesByNameWithinTheRunAndAmongDuplicates) {
  insert({table(u"a", 2, 1), table(u"b", 2, 1)});
  db_->plain().exec(
      "insert into fmt_names (t_id, t_name, t_owner, t_cachesize, t_pkidx, t_blobtype, "
      "t_bloblen, t_comment, t_flags) values (9, 'a', '', 0, 0, 0, 0, '', 0)");
  EXPECT_EQ(insert({table(u"a", 3, 2), table(u"a", 4, 2), table(u"a", 5, 2)}).inserted, 3);
  for (const char* line : {" Удаление таблицы. Таблица a с fmtid = 1 успешно удалена из FMT\r\n",
                           " Удаление таблицы. Таблица a с fmtid = 9 успешно удалена из FMT\r\n",
                           " Удаление таблицы. Таблица a с fmtid = 10 успешно удалена из FMT\r\n"})
    EXPECT_TRUE(log_->has(line)) << log_->text();
  EXPECT_EQ(db_->plain().query("select t_id, t_name from fmt_names order by t_id"),
            (Rows{{"2", "b"}, {"11", "a"}, {"12", "a"}}));
  EXPECT_EQ(scalar("select count(*) from fmt_fields where t_fmtid not in (2, 11, 12)"), "0");
  EXPECT_EQ(scalar("select count(*) from fmt_keys where t_fmtid not in (2, 11, 12)"), "0");
}

// A table that fails keeps its old rows, and the next table of its name
// still finds and replaces them.
TEST_P(AccessorRunTest, AFailedTableLeavesItsNameToTheNext) {
  insert({table(u"a", 2, 1)});
  auto broken = table(u"a", 3, 2);
  broken->keys[0].segments[1].fieldName = u"nosuch";
  FmtInsertResult result = insert({broken, table(u"a", 4, 2)});
  EXPECT_EQ(result.inserted, 1);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(log_->count(" Удаление таблицы. Таблица a с fmtid = 1 успешно удалена из FMT\r\n"), 2u)
      << log_->text();
  EXPECT_EQ(db_->plain().query("select t_id, t_name from fmt_names order by t_id"),
            (Rows{{"3", "a"}}));
  EXPECT_EQ(scalar("select count(*) from fmt_fields"), "4");
  EXPECT_EQ(scalar("select count(*) from fmt_keys"), "2");
}

// The names read once for the run are read as the export reads texts: a
// name the OEM code page cannot hold (PostgreSQL keeps it in UTF-8) fails
// no table and is left where it is.
TEST_P(AccessorRunTest, NamesOutsideTheCodePageStandAside) {
  insert({table(u"a", 2, 1)});
  if (GetParam() == DictBackend::postgres) db_->plain().exec("SET client_encoding TO 'UTF8'");
  db_->plain().exec(
      "insert into fmt_names (t_id, t_name, t_owner, t_cachesize, t_pkidx, t_blobtype, "
      "t_bloblen, t_comment, t_flags) values (9, 'сумма €', '', 0, 0, 0, 0, '', 0)");
  FmtInsertResult result = insert({table(u"a", 3, 2), table(u"b", 1, 1)});
  EXPECT_EQ(result.inserted, 2) << log_->text();
  EXPECT_EQ(result.failed, 0);
  EXPECT_TRUE(log_->has(" Удаление таблицы. Таблица a с fmtid = 1 успешно удалена из FMT\r\n"))
      << log_->text();
  EXPECT_EQ(db_->plain().query("select t_id from fmt_names order by t_id"),
            (Rows{{"9"}, {"10"}, {"11"}}));
}

// The fields and keys of every table come with one query each: a read of
// some tables gives each exactly its own rows, in its own order.
TEST_P(AccessorRunTest, ReadsEachTableItsOwnFieldsAndKeys) {
  insert({table(u"a", 3, 2), table(u"b", 5, 4), table(u"c", 2, 0), table(u"d", 1, 1)});
  db_->plain().exec("update fmt_fields set t_offset = 100 - t_offset where t_fmtid = 2");
  std::vector<std::string> names = {"d", "b", "c"};
  FmtTableList back = FmtDbAccessor(db_->connString()).readTables(&names);
  ASSERT_EQ(back.size(), 3u);
  std::string seen;
  for (const auto& t : back) {
    seen += wideToNarrow(t->name) + ":";
    for (const auto& f : t->fields) seen += " " + wideToNarrow(f.name);
    for (const auto& k : t->keys)
      for (const auto& s : k.segments) seen += " k" + wideToNarrow(s.fieldName);
    seen += ";";
  }
  // b's offsets now run backwards, so its fields come the other way round.
  EXPECT_EQ(seen, "b: f4 f3 f2 f1 f0 kf0 kf1 kf2 kf3;c: f0 f1;d: f0 kf0;");
}

// PostgreSQL takes the tables of a run several at a time; whatever a batch
// holds (a table that cannot be gathered, a name given twice, a table the
// database refuses, one that replaces a stored table), the dictionary and
// the protocol come out as SQLite's, which takes the tables one by one.
TEST(AccessorBatches, TablesGoInAsOneByOne) {
  KT_REQUIRE_PG();
  auto ascii = [](std::shared_ptr<FmtTableElement> t) {
    t->comment = u"table";
    for (auto& f : t->fields) f.comment = u"field";
    return t;
  };
  FmtTableList first = {ascii(table(u"t3", 2, 1)), ascii(table(u"t9", 1, 1))};
  FmtTableList tables;
  for (int i = 0; i < 200; ++i)
    tables.push_back(ascii(
        table(narrowToWide("t" + std::to_string(i)).c_str(), i % 7 + 1, std::min(i % 7 + 1, 2))));
  auto at = [&](int i) { return *std::next(tables.begin(), i); };
  at(70)->keys[0].segments[0].fieldName = u"nosuch";  // not gathered
  at(100)->name = u"t5";                              // replaces t5 of this run
  at(150)->keys.push_back(at(150)->keys[0]);          // a key number twice: refused
  struct Run {
    FmtInsertResult result;
    std::string dump, protocol;
    int errors = 0;
  } runs[2];
  const DictBackend backends[] = {DictBackend::sqlite, DictBackend::postgres};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(dictBackendName(backends[b]));
    kttest::TempDir dir;
    DictDb db(backends[b], dir, "dictbatch");
    CProtocolCapture log(dir);
    FmtInsertResult ignored;
    FmtDbAccessor(db.connString()).insertTables(first, false, &ignored);
    FmtDbAccessor(db.connString()).insertTables(tables, false, &runs[b].result);
    runs[b].dump = db.dump();
    // The lines without their time stamps; the database's own messages (and
    // their continuation lines) differ.
    std::string text = log.text();
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at + 20, end - at - 20);
      at = end + 1;
      if (line.rfind("*** ERROR", 0) == 0)
        ++runs[b].errors;
      else if (line.rfind("    ", 0) != 0)
        runs[b].protocol += line + "\n";
    }
  }
  EXPECT_EQ(runs[1].result.inserted, runs[0].result.inserted);
  EXPECT_EQ(runs[1].result.failed, 2);
  EXPECT_EQ(runs[0].result.failed, 2);
  EXPECT_EQ(runs[1].errors, runs[0].errors);
  EXPECT_EQ(runs[1].dump, runs[0].dump);
  EXPECT_EQ(runs[1].protocol, runs[0].protocol);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccessorRunTest,
                         ::testing::Values(DictBackend::sqlite, DictBackend::postgres),
                         [](const auto& info) { return dictBackendName(info.param); });

}  // namespace

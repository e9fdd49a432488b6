// dictport run as a user runs it, against real databases: a dictionary
// loaded by plain SQL into SQLite is exported, judged by xmllint, imported
// into SQLite and PostgreSQL and exported again byte for byte; a broken
// file leaves the database as it was (seen through the sqlite3 shell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictdb.h"
#include "kttest.h"

namespace {

// The fixture dictionary: Cyrillic comments and characters to escape, keys
// of several segments with every flag somewhere, both hidden codes, a
// table of every field type, a table without fields, and a key whose only
// segment lost its field (so it has no segments to export).
void loadFixture(kttest::OdbcPlain& db) {
  // Fields and keys refer to their table by its number, and key segments refer to fields by
  // theirs: the key of table 4 names field 999, which does not exist, while the table's only field
  // is 200.
  std::vector<std::string> sql = {
      "insert into fmt_names values (1, 'account', 'bank', 20, 0, 3, 4000, "
      "'Лицевые счета & \"остатки\" <клиентов>', 112)",
      "insert into fmt_names values (2, 'alltypes', '', 0, 1, 0, 0, 'Все типы полей', 0)",
      "insert into fmt_names values (3, 'empty', 'ops', 5, 0, 1, 0, 'Таблица без полей', 16)",
      "insert into fmt_names values (4, 'orphan', '', 0, 0, 0, 0, 'Ключ без сегментов', 0)",
      "insert into fmt_fields values (10, 1, 'acc_id', 1, 4, 0, 10, 0, char(0), 'Номер счёта')",
      "insert into fmt_fields values (11, 1, 'balance', 20, 8, 4, 18, 2, char(1), '')",
      "insert into fmt_fields values (12, 1, 'title', 7, 40, 12, 40, 0, char(0), 'Наименование')",
      "insert into fmt_fields values (200, 4, 'x', 1, 4, 0, 4, 0, char(0), '')",
      "insert into fmt_keys values (1, 0, 0, 10, 338, 1, -1, 0, 'Первичный')",
      "insert into fmt_keys values (1, 0, 1, 11, 16642, 19, 0, 5, '')",
      "insert into fmt_keys values (1, 1, 0, 12, 701, 0, 0, 0, 'По наименованию')",
      "insert into fmt_keys values (1, 1, 1, 10, 669, 1, 0, 0, '')",
      "insert into fmt_keys values (4, 0, 0, 999, 1, 1, 0, 0, '')",
  };
  // One field for each type code from 0 to 26, with the other columns derived from the code so
  // that mixed-up values show. Type 5 becomes row 105, named f5, with 5, 6 and 500 in the next
  // columns and char(1) as its flag.
  for (int type = 0; type <= 26; ++type)
    sql.push_back("insert into fmt_fields values (" + std::to_string(100 + type) + ", 2, 'f" +
                  std::to_string(type) + "', " + std::to_string(type) + ", " +
                  std::to_string(type + 1) + ", " + std::to_string(type * 100) + ", 5, 1, char(" +
                  std::to_string(type % 2) + "), 'Поле " + std::to_string(type) + "')");
  // The literals are UTF-8 in this source, but the dictionary holds its text in CP866.
  for (const std::string& s : sql) db.exec(kttest::iconvFromUtf8("CP866", s));
}

// Has to list the names that loadFixture inserts, since the export writes one file per table,
// named after it. A new fixture table also changes the counts of 4 and 3 expected in the protocol
// lines below.
const std::vector<std::string> kTables = {"account", "alltypes", "empty", "orphan"};

// Runs the built program and returns its exit code; without out the console text is dropped.
int dictport(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), kttest::binDir() + "/dictport");
  std::string ignored;
  return kttest::runProgram(args, out ? out : &ignored);
}

// The protocol of the last run that wrote into dir, as UTF-8. The result of iconv is not checked,
// because the text serves for searches and failure messages.
std::string protocol(const std::string& dir) {
  std::string utf8;
  kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", dir + "/protocol.out"},
                     &utf8);
  return utf8;
}

// Looks at the database through a separate program, so the checks do not depend on the code under
// test. A failing statement fails the test.
std::string sqlite3(const std::string& file, const std::string& sql) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/sqlite3", file, sql}, &out), 0) << out;
  return out;
}

class RoundTrip : public ::testing::Test {
 protected:
  // Each test starts from its own directory and a freshly filled source database, so tests may
  // change either.
  void SetUp() override {
    source_ = std::make_unique<DictDb>(DictBackend::sqlite, dir_, "source");
    loadFixture(source_->plain());
  }
  // Exports every table of a database into a new directory and checks the
  // run and every file.
  std::string exportAll(const std::string& connString, const std::string& name) {
    // The name has to be new within the test, as mkdir refuses an existing directory. The program
    // does not create the directory itself: with -d a missing one is an error.
    std::string out = dir_.file(name);
    kttest::runProgram({"/bin/mkdir", out});
    std::string console;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(dictport({"-d", "-cs:" + connString, out}, &console), 0) << console << protocol(out);
    for (const std::string& table : kTables) {
      std::string lint;
      EXPECT_EQ(kttest::runProgram({"/usr/bin/xmllint", "--noout", "--schema",
                                    kttest::binDir() + "/dictport.xsd", out + "/" + table + ".xml"},
                                   &lint),
                0)
          << lint;
    }
    return out;
  }
  // The import writes its protocol beside the files it reads, so it replaces the protocol the
  // export left in the same directory.
  void importAll(const std::string& connString, const std::string& from) {
    std::string console;
    EXPECT_EQ(dictport({"/id", "-cs:" + connString, from}, &console), 0)
        << console << protocol(from);
  }
  // Compares the table files only; protocol.out carries time stamps and differs from run to run.
  void expectSameFiles(const std::string& a, const std::string& b) {
    for (const std::string& table : kTables)
      EXPECT_EQ(kttest::readFile(a + "/" + table + ".xml"),
                kttest::readFile(b + "/" + table + ".xml"))
          << table;
  }

  // Declared before source_, so that the database object is destroyed before its directory is
  // removed.
  kttest::TempDir dir_;
  std::unique_ptr<DictDb> source_;
};

TEST_F(RoundTrip, ExportHoldsTheDictionary) {
  std::string out = exportAll(source_->connString(), "first");
  std::string account = kttest::readFile(out + "/account.xml");
  // The texts span neighbouring attributes, so they also fix the attribute order. They follow from
  // the rows in loadFixture: balance has type code 20, which is written as FT_MONEY_OLD, and the
  // table comment shows the ampersand, quotes and angle brackets escaped.
  for (const char* text : {
           "T_COMMENT=\"Лицевые счета &amp; &quot;остатки&quot; &lt;клиентов&gt;\"",
           "TF_TEMPORARY=\"true\" TF_STRUCT=\"true\"",
           "T_NAME=\"balance\" T_TYPE=\"FT_MONEY_OLD\"",
           "T_HIDDEN=\"true\"",
           "T_TYPE=\"Ecurrency\" T_NULLVAL=\"0\" T_ISREAL=\"false\"",
       })
    EXPECT_NE(account.find(text), std::string::npos) << text << "\n" << account;
  std::string empty = kttest::readFile(out + "/empty.xml");
  // The search is for the start of a tag, so an empty element with a longer name beginning the
  // same way would be caught too.
  EXPECT_EQ(empty.find("<Field"), std::string::npos) << empty;
  // The key's only segment points at the missing field 999, so the whole key is left out, not
  // written without segments.
  EXPECT_EQ(kttest::readFile(out + "/orphan.xml").find("<Key"), std::string::npos);
  std::string log = protocol(out);
  EXPECT_NE(
      log.find(" Экспорт таблиц завершен. Из БД прочитано 4 таблиц, в XML успешно выгружено 4 "
               "таблиц, с ошибками 0\r\n"),
      std::string::npos)
      << log;
}

// The files the exporter writes are checked and read without the general
// parser: a validating export and the import of its files never load it
// (nor Xerces), while a file in another form still goes through it.
TEST_F(RoundTrip, ExportedFilesNeedNoGeneralParser) {
  // LD_DEBUG=files makes the dynamic loader report the libraries it handles, including those
  // loaded while the program runs. The report goes to standard error, so this relies on runProgram
  // collecting that stream as well. The run itself has to succeed.
  auto loads = [](std::vector<std::string> args, const char* library) {
    args.insert(args.begin(), {"/usr/bin/env", "LD_DEBUG=files", kttest::binDir() + "/dictport"});
    std::string out;
    EXPECT_EQ(kttest::runProgram(args, &out), 0);
    return out.find(library) != std::string::npos;
  };
  std::string out = dir_.file("first");
  kttest::runProgram({"/bin/mkdir", out});
  EXPECT_FALSE(loads({"-d", "-cs:" + source_->connString(), out}, "libktxmlengine"));
  EXPECT_FALSE(loads({"-d", "-cs:" + source_->connString(), out}, "libxerces"));
  DictDb target(DictBackend::sqlite, dir_, "target");
  EXPECT_FALSE(loads({"/id", "-cs:" + target.connString(), out}, "libxerces"));
  std::string account = kttest::readFile(out + "/account.xml");
  // A comment before TableList leaves the dictionary's content as it was but departs from the form
  // the exporter writes.
  kttest::writeFile(out + "/account.xml", account.substr(0, account.find("<TableList")) +
                                              "<!-- edited -->" +
                                              account.substr(account.find("<TableList")));
  // This also proves that the check works: if the loader's report were not captured, the
  // expectations of false above would pass for nothing, but this one would fail. The import goes
  // over tables already in the target and still has to succeed.
  EXPECT_TRUE(loads({"/id", "-cs:" + target.connString(), out}, "libxerces"));
}

// The second export comes from a database filled only by the import, so whatever the import loses
// or alters shows up as a difference between the files.
TEST_F(RoundTrip, SqliteToXmlToSqliteGivesTheSameFiles) {
  std::string first = exportAll(source_->connString(), "first");
  DictDb target(DictBackend::sqlite, dir_, "target");
  importAll(target.connString(), first);
  expectSameFiles(first, exportAll(target.connString(), "second"));
}

// The source stays in SQLite and only the target changes, so the files also must not depend on how
// a database orders its rows or returns its values.
TEST_F(RoundTrip, SqliteToXmlToPostgresGivesTheSameFiles) {
  KT_REQUIRE_PG();
  std::string first = exportAll(source_->connString(), "first");
  DictDb target(DictBackend::postgres, dir_, "dictrt");
  importAll(target.connString(), first);
  expectSameFiles(first, exportAll(target.connString(), "second"));
}

// The byte-order mark only for the UTF encodings, CR LF everywhere.
TEST_F(RoundTrip, FileModeWritesTheChosenEncoding) {
  // The patterns are od's text, with a space before each byte; the leading space keeps a match
  // from starting in the middle of a byte. After the mark, if there is one, come the bytes of the
  // opening characters of the XML declaration.
  struct Case {
    const char* option;
    const char* start;  // the first bytes, as od prints them
    const char* crlf;
    const char* lf;
  } cases[] = {
      {"-cp:utf8", " ef bb bf 3c 3f", " 0d 0a", " 0a"},
      {"-cp:utf16le", " ff fe 3c 00 3f 00", " 0d 00 0a 00", " 0a 00"},
      {"-cp:utf16be", " fe ff 00 3c 00 3f", " 00 0d 00 0a", " 00 0a"},
      {"-cp:ktoem", " 3c 3f 78 6d 6c", " 0d 0a", " 0a"},
  };
  auto count = [](const std::string& bytes, const std::string& what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // The same file is written again in each case, so a run also has to replace what the previous
    // encoding left. The table is named in capitals though the dictionary has it in small letters:
    // the lookup ignores case.
    std::string file = dir_.file("account.xml");
    EXPECT_EQ(dictport({c.option, "-cs:" + source_->connString(), file, "ACCOUNT"}), 0)
        << protocol(dir_.path());
    std::string bytes;
    // Without offsets and with lines of up to 100000 bytes, the dump of a file within that size is
    // one unbroken line, so no pattern is split. With -v, od does not shorten repeated lines to an
    // asterisk.
    kttest::runProgram({"/usr/bin/od", "-An", "-tx1", "-w100000", "-v", file}, &bytes);
    EXPECT_EQ(bytes.find(c.start), 0u) << bytes.substr(0, 40);
    // Guards the next check, which would also hold if both counts were zero.
    EXPECT_GT(count(bytes, c.crlf), 5u);
    // Every CR LF contains an LF, so equal counts mean that no LF stands without its CR.
    EXPECT_EQ(count(bytes, c.crlf), count(bytes, c.lf));
    std::string lint;
    EXPECT_EQ(kttest::runProgram({"/usr/bin/xmllint", "--noout", "--schema",
                                  kttest::binDir() + "/dictport.xsd", file},
                                 &lint),
              0)
        << lint;
  }
}

// An unknown name does not stop the known one: account is still exported, but the run ends with 2.
TEST_F(RoundTrip, NamesNotInTheDictionaryFailTheExport) {
  std::string out = dir_.file("out");
  kttest::runProgram({"/bin/mkdir", out});
  EXPECT_EQ(dictport({"-d", "-cs:" + source_->connString(), out, "ACCOUNT", "nosuch"}), 2);
  EXPECT_NE(kttest::readFile(out + "/account.xml").find("account"), std::string::npos);
  std::string log = protocol(out);
  EXPECT_NE(log.find(" *** ERROR Не найдены таблицы: nosuch\r\n"), std::string::npos) << log;
  std::string listing;
  kttest::runProgram({"/bin/ls", out}, &listing);
  // The exact listing shows that nosuch left no file behind and that tables not asked for were not
  // exported.
  EXPECT_EQ(listing, "account.xml\nprotocol.out\n");
}

// A broken file contributes nothing: without truncation the other files
// go in and the broken file's table keeps its rows; with truncation
// nothing at all changes.  Both runs fail.
TEST_F(RoundTrip, BrokenFileLeavesItsTableAsItWas) {
  // The files go back into the database they came from, so the edits below are the only
  // differences an import can bring in.
  std::string files = exportAll(source_->connString(), "files");
  std::string db = dir_.file("source.db");
  std::string alltypes = kttest::readFile(files + "/alltypes.xml");
  // Half a file is no longer well-formed XML, so it counts as a failed file and gives no table.
  kttest::writeFile(files + "/alltypes.xml", alltypes.substr(0, alltypes.size() / 2));
  std::string account = kttest::readFile(files + "/account.xml");
  size_t at = account.find("bank");
  // The new owner marks the good file: seeing BANK in the database proves that the import wrote
  // the table and did not merely leave the old row.
  kttest::writeFile(files + "/account.xml", account.replace(at, 4, "BANK"));

  // Ordered by field number so that the two outputs can be compared as text. The row numbers are
  // among the columns, so deleting the rows and inserting them again under new numbers would show
  // as well.
  const std::string allTypesRows =
      "select n.t_id, n.t_comment, f.* from fmt_names n join fmt_fields f on f.t_fmtid = n.t_id "
      "where n.t_name = 'alltypes' order by f.t_id";
  std::string before = sqlite3(db, allTypesRows);
  // The dump holds the whole database as SQL, so comparing it covers all the tables at once.
  std::string whole = sqlite3(db, ".dump");

  // The run with truncation has to come first: it must leave the database untouched, while the run
  // without it changes account and would make the dump differ.
  EXPECT_EQ(dictport({"/idt", "-cs:" + source_->connString(), files}), 2);
  EXPECT_EQ(sqlite3(db, ".dump"), whole);
  EXPECT_NE(protocol(files).find(" Обработано 4 файлов, с ошибками 1. Прочитано 3 таблиц."),
            std::string::npos);

  // Exit code 2 although the three good tables go in: one failed file is enough to fail the run.
  EXPECT_EQ(dictport({"/id", "-cs:" + source_->connString(), files}), 2);
  EXPECT_EQ(sqlite3(db, allTypesRows), before);
  EXPECT_EQ(sqlite3(db, "select t_owner from fmt_names where t_name = 'account'"), "BANK\n");
  std::string log = protocol(files);
  // The count is of tables inserted; the broken file shows among the failed files, not among the
  // failed inserts.
  EXPECT_NE(log.find(" Успешно вставлено в БД 3 таблиц, с ошибками 0 таблиц\r\n"),
            std::string::npos)
      << log;
}

}  // namespace

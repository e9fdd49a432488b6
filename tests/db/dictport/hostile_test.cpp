// dictport under hostile and unusual input, run as a user runs it: each
// case is a small file or command line given to the real program (under a
// time limit, so a run that would never end fails instead of hanging)
// against a real SQLite dictionary, judged by the exit code, the protocol
// and the database as the sqlite3 shell sees it before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "dictdb.h"
#include "kttest.h"

namespace {

const std::string kFixtures = std::string(KT_FIXTURES) + "/hostile";

// Runs dictport under a time limit (exit 124 when it ran out).  With a
// file-size limit (in 1 KB blocks) the run sees a full disk.
int dictport(std::vector<std::string> args, std::string* out = nullptr, int fileBlocks = 0) {
  args.insert(args.begin(), {"/usr/bin/timeout", "-k", "5", "60", kttest::binDir() + "/dictport"});
  if (fileBlocks > 0)
    args.insert(
        args.begin(),
        {"/bin/bash", "-c",
         "ulimit -f " + std::to_string(fileBlocks) + "; trap '' XFSZ; exec \"$@\"", "bash"});
  std::string ignored;
  return kttest::runProgram(args, out ? out : &ignored);
}

std::string utf8Of(const std::string& cp866File) {
  std::string utf8;
  kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", cp866File}, &utf8);
  return utf8;
}

// Every line of a protocol is stamped and ends in CR LF.
void expectWellFormedProtocol(const std::string& log) {
  static const std::regex line("\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4} [^\r\n]*\r\n");
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "unterminated line: " << log.substr(at);
    std::string one = log.substr(at, end + 1 - at);
    EXPECT_TRUE(std::regex_match(one, line)) << "line: " << one;
    at = end + 1;
  }
}

std::string edited(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string nested(int depth) {
  std::string text = "<?xml version=\"1.0\"?>\n";
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text + "\n";
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<DictDb>(DictBackend::sqlite, dir_, "dict");
    // The dictionary the files meet: the table most of them name, and an
    // unrelated one whose name is what a substituted name would become.
    for (const char* sql : {
             "insert into fmt_names values (1, 'account', 'old', 1, 0, 0, 0, 'Старые счета', 0)",
             "insert into fmt_fields values (1, 1, 'old_id', 1, 4, 0, 10, 0, char(0), '')",
             "insert into fmt_names values (2, '?\?', '', 0, 0, 0, 0, 'Чужая таблица', 0)",
             "insert into fmt_fields values (2, 2, 'x', 1, 4, 0, 4, 0, char(0), '')",
         })
      db_->plain().exec(kttest::iconvFromUtf8("CP866", sql));
    file_ = dir_.file("import.xml");
  }
  std::string dump() {
    std::string out;
    EXPECT_EQ(kttest::sqliteShell(db_->connString(), ".dump", &out), 0) << out;
    return out;
  }
  std::string query(const std::string& sql) {
    std::string out;
    EXPECT_EQ(kttest::sqliteShell(db_->connString(), sql, &out), 0) << out;
    return out;
  }
  std::string protocol() {
    std::string log = utf8Of(dir_.file("protocol.out"));
    expectWellFormedProtocol(log);
    return log;
  }
  std::string cs() const { return "-cs:" + db_->connString(); }

  kttest::TempDir dir_;
  std::unique_ptr<DictDb> db_;
  std::string file_;
};

// Files that must end at once with a parse error and change nothing.
TEST_F(Hostile, BoundedParsesEndWithAnErrorAndChangeNothing) {
  struct Case {
    const char* name;
    std::string document;
    const char* line;  // in the protocol
  } cases[] = {
      {"entities in an attribute", kttest::readFile(kFixtures + "/laughs-attribute.xml"),
       "DOCTYPE"},
      {"entities in content", kttest::readFile(kFixtures + "/laughs-content.xml"), "DOCTYPE"},
      {"entities in the root's attribute", kttest::readFile(kFixtures + "/laughs-root.xml"),
       "*** ERROR Ошибка разбора XML: line "},
      {"200,000 nested elements", nested(200000), "Elements are nested deeper than 64 levels"},
      {"65 nested elements", nested(65), "Elements are nested deeper than 64 levels"},
  };
  std::string before = dump();
  for (const Case& c : cases) {
    // A validating parse refuses the nested elements at the first one.
    bool nesting = c.document.find("<a>") != std::string::npos;
    for (const char* mode : {"/in", "/i"}) {
      if (nesting && std::string(mode) == "/i") continue;
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      kttest::writeFile(file_, c.document);
      std::string out;
      EXPECT_EQ(dictport({mode, cs(), file_}, &out), 2) << out;
      std::string log = protocol();
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_NE(log.find("*** ERROR Разбор XML файла " + file_ + " завершился с ошибками."),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("Обработано 1 файлов, с ошибками 1. Прочитано 0 таблиц."),
                std::string::npos)
          << log;
    }
  }
  EXPECT_EQ(dump(), before);
  // 64 levels are still read (as unknown elements, without validation).
  kttest::writeFile(file_, nested(64));
  EXPECT_EQ(dictport({"/in", cs(), file_}), 2);
  EXPECT_EQ(protocol().find("nested deeper"), std::string::npos);
  // Character references and the predefined entities are no expansion to
  // limit: thousands of them still read.
  std::string refs, fields;
  for (int j = 0; j < 40; ++j) refs += j % 2 ? "&amp;" : "&#x41;";
  for (int i = 0; i < 100; ++i)
    fields += "    <Field T_NAME=\"f" + std::to_string(i) +
              "\" T_TYPE=\"FT_INT32\" T_SIZE=\"4\" T_OUTLEN=\"10\" T_DECPOINT=\"0\" "
              "T_HIDDEN=\"false\" T_COMMENT=\"" +
              refs + "\"/>\n";
  kttest::writeFile(
      file_, edited(kttest::readFile(kFixtures + "/tables.xml"), "    <Field T_NAME=\"code\"",
                    fields + "    <Field T_NAME=\"code\""));
  EXPECT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
  EXPECT_EQ(query("select count(*) from fmt_fields where t_comment like 'A&A&%'"), "100\n");
}

// Values that do not fit their columns fail their table, which keeps its
// rows; the other table of the same file goes in.
TEST_F(Hostile, ValuesThatDoNotFitFailTheirTable) {
  const std::string tables = kttest::readFile(kFixtures + "/tables.xml");
  const std::string longName(40, 'n');
  struct Case {
    const char* mode;
    std::string from, to;
    const char* line;
  } cases[] = {
      {"/i", "T_NAME=\"title\" T_TYPE=\"FT_STRING\" T_SIZE=\"40\"",
       "T_NAME=\"title\" T_TYPE=\"FT_STRING\" T_SIZE=\"2147483647\"",
       "Смещение 2147483651 поля note не помещается в столбец T_OFFSET"},
      {"/i", "T_PKIDX=\"0\"", "T_PKIDX=\"65537\"",
       "Атрибут T_PKIDX: значение 65537 вне диапазона столбца (-32768..32767)"},
      {"/i", "T_OUTLEN=\"40\"", "T_OUTLEN=\"70000\"",
       "Атрибут T_OUTLEN поля title: значение 70000 вне диапазона столбца (-32768..32767)"},
      {"/in", "T_CACHESIZE=\"20\"", "T_CACHESIZE=\"99999999999\"",
       "Атрибут T_CACHESIZE: значение 99999999999 вне диапазона столбца "
       "(-2147483648..2147483647)"},
      {"/in", "T_NULLVAL=\"0\"", "T_NULLVAL=\"-2147483649\"",
       "Атрибут T_NULLVAL сегмента ключа: значение -2147483649 вне диапазона"},
      {"/i", "T_COMMENT=\"Счета\"", "T_COMMENT=\"" + std::string(500, 'c') + "\"",
       "Атрибут T_COMMENT: значение длиннее 399 символов"},
      {"/in", "T_DECPOINT=\"0\"", "T_DECPOINT=\"" + std::string(450, '0') + "5\"",
       "Атрибут T_DECPOINT поля acc_id: значение длиннее 399 символов"},
      {"/i", "T_COMMENT=\"Счета\"", "T_COMMENT=\"" + std::string(129, 'c') + "\"",
       "Атрибут T_COMMENT: текст длиннее 128 байт"},
      {"/i", "T_COMMENT=\"Номер\"", "T_COMMENT=\"" + std::string(129, 'c') + "\"",
       "Атрибут T_COMMENT поля acc_id: текст длиннее 128 байт"},
      {"/i", "T_OWNER=\"bank\"", "T_OWNER=\"" + longName + "\"",
       "Атрибут T_OWNER: текст длиннее 30 байт"},
      {"/i", "T_NAME=\"acc_id\"", "T_NAME=\"id€\"",
       "Атрибут T_NAME поля id?: текст \"id?\" содержит символы вне кодовой страницы OEM"},
      {"/i", "T_COMMENT=\"Первичный\"", "T_COMMENT=\"«Первичный»\"",
       "Атрибут T_COMMENT сегмента ключа: текст \"?Первичный?\" содержит символы вне кодовой "
       "страницы OEM"},
  };
  const std::string accountRows =
      "select n.t_id, n.t_owner, n.t_cachesize, f.* from fmt_names n join fmt_fields f on "
      "f.t_fmtid = n.t_id where n.t_name = 'account'";
  const std::string before = query(accountRows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to.substr(0, 60));
    kttest::writeFile(file_, edited(tables, c.from, c.to));
    query("delete from fmt_names where t_name = 'branch'");
    std::string out;
    EXPECT_EQ(dictport({c.mode, cs(), file_}, &out), 2) << out;
    std::string log = protocol();
    EXPECT_NE(log.find("*** ERROR Ошибка вставки таблицы account. " + std::string(c.line)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Успешно вставлено в БД 1 таблиц, с ошибками 1 таблиц"), std::string::npos)
        << log;
    EXPECT_EQ(query(accountRows), before);
    EXPECT_EQ(query("select count(*) from fmt_names where t_name = 'branch'"), "1\n");
  }
  // The largest size on the last field: every offset fits.
  kttest::writeFile(file_, edited(tables, "T_NAME=\"note\" T_TYPE=\"FT_STRING\" T_SIZE=\"10\"",
                                  "T_NAME=\"note\" T_TYPE=\"FT_STRING\" T_SIZE=\"2147483647\""));
  EXPECT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
  EXPECT_EQ(query("select t_size, t_offset from fmt_fields f join fmt_names n on f.t_fmtid = "
                  "n.t_id where n.t_name = 'account' order by f.t_offset"),
            "4|0\n40|4\n2147483647|44\n");
}

// A name that the code page cannot hold never replaces another table, and
// neither does a name too long for T_NAME (which the export would cut).
TEST_F(Hostile, NamesAreStoredWholeOrNotAtAll) {
  const std::string tables = kttest::readFile(kFixtures + "/tables.xml");
  struct Case {
    std::string name;
    std::string line;
  } cases[] = {
      {"«»",
       "*** ERROR Ошибка вставки таблицы ??. Атрибут T_NAME: текст \"??\" содержит "
       "символы вне кодовой страницы OEM"},
      {std::string(31, 'a'), "Атрибут T_NAME: текст длиннее 30 байт: " + std::string(31, 'a')},
  };
  std::string before = dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string one = edited(tables, "T_NAME=\"branch\"", "T_NAME=\"" + c.name + "\"");
    kttest::writeFile(file_, one.substr(0, one.find("  <Table")) +
                                 one.substr(one.find("  <Table", one.find("  <Table") + 1)));
    EXPECT_EQ(dictport({"/i", cs(), file_}), 2);
    std::string log = protocol();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(dump(), before);
  }
  // Thirty bytes are stored whole and come back whole.
  std::string name(30, 'b');
  kttest::writeFile(file_, edited(tables, "T_NAME=\"branch\"", "T_NAME=\"" + name + "\""));
  EXPECT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
  std::string out = dir_.file("out.xml");
  EXPECT_EQ(dictport({cs(), out, name}), 0) << protocol();
  EXPECT_NE(kttest::readFile(out).find("T_NAME=\"" + name + "\""), std::string::npos);
}

// The protocol is a new file whatever had its name: another name of a hard
// link keeps its contents, a symbolic link is replaced, not followed, and a
// FIFO neither blocks the run nor receives it.  A FIFO among the files of a
// directory import is reported and skipped.
TEST_F(Hostile, ProtocolReplacesWhateverHadItsName) {
  std::string protocolPath = dir_.file("protocol.out");
  std::string other = dir_.file("other.txt");
  std::string target = dir_.file("target.txt");
  kttest::writeFile(file_, kttest::readFile(kFixtures + "/tables.xml"));
  struct Case {
    const char* kind;
  } cases[] = {{"hard link"}, {"symbolic link"}, {"fifo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ::unlink(protocolPath.c_str());
    kttest::writeFile(other, "keep me\n");
    kttest::writeFile(target, "keep me too\n");
    std::string kind = c.kind;
    int made = kind == "hard link"       ? ::link(other.c_str(), protocolPath.c_str())
               : kind == "symbolic link" ? ::symlink(target.c_str(), protocolPath.c_str())
                                         : ::mkfifo(protocolPath.c_str(), 0644);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
    struct stat st;
    ASSERT_EQ(::lstat(protocolPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_NE(protocol().find("Импорт таблиц завершен."), std::string::npos);
    EXPECT_EQ(kttest::readFile(other), "keep me\n");
    EXPECT_EQ(kttest::readFile(target), "keep me too\n");
  }
  std::string listing;
  kttest::runProgram({"/bin/ls", "-a", dir_.path()}, &listing);
  EXPECT_EQ(listing.find("protocol.out."), std::string::npos) << listing;

  std::string files = dir_.file("files");
  ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
  kttest::writeFile(files + "/tables.xml", kttest::readFile(kFixtures + "/tables.xml"));
  ASSERT_EQ(::mkfifo((files + "/pipe.xml").c_str(), 0644), 0);
  EXPECT_EQ(dictport({"/id", cs(), files}), 2);
  std::string log = utf8Of(files + "/protocol.out");
  expectWellFormedProtocol(log);
  EXPECT_NE(log.find("Not a regular file: " + files + "/pipe.xml"), std::string::npos) << log;
  EXPECT_NE(log.find("Обработано 2 файлов, с ошибками 1. Прочитано 2 таблиц."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Успешно вставлено в БД 2 таблиц"), std::string::npos) << log;

  // Nor does an export write into a FIFO.
  std::string pipe = dir_.file("account.xml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_EQ(dictport({cs(), pipe, "account"}), 2);
  EXPECT_NE(protocol().find("*** ERROR Экспорт таблицы: account завершен с ошибкой: Ошибка "
                            "открытия файла " +
                            pipe + ": это не обычный файл"),
            std::string::npos)
      << protocol();
}

// '/' words: switch groups unless they name something on disk.
TEST_F(Hostile, SlashWordsAreSwitchesUnlessTheyNameAPath) {
  std::string files = dir_.file("files");
  ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
  kttest::writeFile(files + "/tables.xml", kttest::readFile(kFixtures + "/tables.xml"));
  std::string out;
  // "/idq": import (i) of a directory (d); q is ignored.
  EXPECT_EQ(dictport({"/idq", cs(), files}, &out), 0) << out;
  EXPECT_NE(utf8Of(files + "/protocol.out").find("Успешно вставлено в БД 2 таблиц"),
            std::string::npos);
  // "/cp:utf8" is skipped: the file is the path.
  std::string file = dir_.file("account.xml");
  EXPECT_EQ(dictport({"/cp:utf8", cs(), file, "account"}, &out), 0) << out;
  EXPECT_NE(kttest::readFile(file).find("T_NAME=\"account\""), std::string::npos);
  // A path that the code page cannot hold is named as such.
  EXPECT_EQ(dictport({"-d", cs(), dir_.file("日本")}, &out), 2);
  EXPECT_NE(
      out.find("Путь " + dir_.file("??") + " содержит символы вне кодовой страницы OEM (CP866)!"),
      std::string::npos)
      << out;
  EXPECT_EQ(dictport({cs(), dir_.file("a.xml"), "t€"}, &out), 2);
  EXPECT_NE(out.find("Имя таблицы t? содержит символы вне кодовой страницы OEM (CP866)!"),
            std::string::npos)
      << out;
}

TEST_F(Hostile, MissingSqliteFileIsNotCreated) {
  std::string missing = dir_.file("missing.db");
  kttest::writeFile(file_, kttest::readFile(kFixtures + "/tables.xml"));
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"/i", "-cs:Driver=SQLite3;Database=" + missing, file_},
           std::vector<std::string>{"-cs:driver=sqlite3; database=" + missing, file_, "account"},
       }) {
    EXPECT_EQ(dictport(args), 2);
    EXPECT_NE(protocol().find("*** ERROR Файл базы данных SQLite не существует: " + missing),
              std::string::npos)
        << protocol();
    struct stat st;
    EXPECT_NE(::stat(missing.c_str(), &st), 0);
  }
}

// A full disk: the first database error is the one reported, and a run
// whose transaction the database ended, or whose commit failed, says that
// nothing was stored and counts nothing as inserted.
TEST_F(Hostile, FullDiskReportsTheFirstErrorAndStoresNothing) {
  // Enough existing rows that replacing them needs a journal larger than
  // the limit, and enough new rows that storing them needs more than it.
  std::string big = kttest::readFile(kFixtures + "/tables.xml");
  std::string fields;
  for (int i = 0; i < 3000; ++i)
    fields += "    <Field T_NAME=\"f" + std::to_string(i) +
              "\" T_TYPE=\"FT_INT32\" T_SIZE=\"4\" T_OUTLEN=\"10\" T_DECPOINT=\"0\" "
              "T_HIDDEN=\"false\" T_COMMENT=\"" +
              std::string(100, 'c') + "\"/>\n";
  big = edited(big, "    <Field T_NAME=\"code\"", fields + "    <Field T_NAME=\"code\"");
  kttest::writeFile(file_, big);
  // New rows need the file to grow past the limit when they are committed;
  // replacing rows needs a journal of the old ones larger than the limit,
  // while the statements run.
  struct Case {
    const char* name;
    bool loadFirst;   // the dictionary already holds the big table
    int slackBlocks;  // the limit above (or, negative, below) the file's size
  } cases[] = {{"new rows", false, 8}, {"replaced rows", true, -300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.loadFirst) {
      ASSERT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
    }
    std::string before = dump();
    struct stat st;
    ASSERT_EQ(::stat((dir_.path() + "/dict.db").c_str(), &st), 0);
    int blocks = int(st.st_size / 1024) + c.slackBlocks;
    ASSERT_GT(blocks, 0);
    std::string out;
    EXPECT_EQ(dictport({"/i", cs(), file_}, &out, blocks), 2) << out;
    std::string log = protocol();
    EXPECT_EQ(log.find("savepoint"), std::string::npos) << log;
    EXPECT_EQ(log.find("no transaction is active"), std::string::npos) << log;
    EXPECT_NE(log.find("*** ERROR Импорт отменен целиком: в БД ничего не сохранено."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Импортировано 0 таблиц. С ошибками 2."), std::string::npos) << log;
    EXPECT_NE(log.find("Успешно вставлено в БД 0 таблиц, с ошибками 2 таблиц"), std::string::npos)
        << log;
    EXPECT_EQ(dump(), before);
  }
}

// Tables the export cannot write whole fail alone, with their protocol
// line, and leave no file behind: a stored text longer than its column
// (SQLite keeps what it is given), and a file that meets a full disk.
// Every file is new and renamed over its name, so a hard link at the target
// keeps its own contents, in file mode too.
TEST_F(Hostile, ExportsThatCannotBeWrittenWholeFailTheirTable) {
  struct Case {
    const char* what;
    const char* sql;
    const char* table;
    std::string line;
  } cases[] = {
      // The protocol names the table as the column's width shows it.
      {"table name",
       "insert into fmt_names values (3, printf('%.31c', 'n'), '', 0, 0, 0, 0, '', 0)",
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "Текст T_NAME длиннее 30 байт"},
      {"owner",
       "insert into fmt_names values (3, 'owned', 'ooooooooooooooooooooooooooooooo', 0, 0, 0, 0, "
       "'', 0)",
       "owned", "Текст T_OWNER длиннее 30 байт"},
      {"field comment",
       "insert into fmt_fields values (3, 1, 'wide', 1, 4, 4, 10, 0, char(0), printf('%.129c', "
       "'c'))",
       "account", "Текст T_COMMENT поля wide длиннее 128 байт"},
      {"field name",
       "insert into fmt_fields values (3, 1, printf('%.128c', 'f'), 1, 4, 4, 10, 0, char(0), '')",
       "account", "Текст T_NAME поля " + std::string(127, 'f') + " длиннее 127 байт"},
  };
  std::string out = dir_.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_->plain().exec("delete from fmt_names where t_id = 3");
    db_->plain().exec("delete from fmt_fields where t_id = 3");
    db_->plain().exec(c.sql);
    ::unlink((out + "/" + c.table + ".xml").c_str());
    EXPECT_EQ(dictport({"-d", cs(), out}), 2);
    std::string log = utf8Of(out + "/protocol.out");
    EXPECT_NE(log.find(std::string("*** ERROR Экспорт таблицы: ") + c.table +
                       " завершен с ошибкой: " + c.line),
              std::string::npos)
        << log;
    struct stat st;
    EXPECT_NE(::stat((out + "/" + c.table + ".xml").c_str(), &st), 0);
  }
  db_->plain().exec("delete from fmt_names where t_id = 3");
  db_->plain().exec("delete from fmt_fields where t_id = 3");

  // File mode through a hard link.
  std::string target = dir_.file("account.xml"), other = dir_.file("other.txt");
  kttest::writeFile(other, "keep me\n");
  ASSERT_EQ(::link(other.c_str(), target.c_str()), 0);
  EXPECT_EQ(dictport({cs(), target, "account"}), 0) << protocol();
  EXPECT_EQ(kttest::readFile(other), "keep me\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_NE(kttest::readFile(target).find("T_NAME=\"account\""), std::string::npos);

  // A full disk: the big table's file (branch) cannot be written, the
  // small ones can; no cut or empty file, no temporary one is left.
  std::string big = kttest::readFile(kFixtures + "/tables.xml");
  std::string fields;
  for (int i = 0; i < 2000; ++i)
    fields += "    <Field T_NAME=\"f" + std::to_string(i) +
              "\" T_TYPE=\"FT_INT32\" T_SIZE=\"4\" T_OUTLEN=\"10\" T_DECPOINT=\"0\" "
              "T_HIDDEN=\"false\" T_COMMENT=\"" +
              std::string(100, 'c') + "\"/>\n";
  kttest::writeFile(
      file_, edited(big, "    <Field T_NAME=\"code\"", fields + "    <Field T_NAME=\"code\""));
  ASSERT_EQ(dictport({"/i", cs(), file_}), 0) << protocol();
  std::string full = dir_.file("full");
  ASSERT_EQ(::mkdir(full.c_str(), 0755), 0);
  EXPECT_EQ(dictport({"-d", cs(), full}, nullptr, 64), 2);
  std::string log = utf8Of(full + "/protocol.out");
  expectWellFormedProtocol(log);
  EXPECT_NE(log.find("*** ERROR Экспорт таблицы: branch завершен с ошибкой: Ошибка записи файла " +
                     full + "/branch.xml"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Экспорт таблицы: account завершен."), std::string::npos) << log;
  std::string listing;
  kttest::runProgram({"/bin/ls", full}, &listing);
  EXPECT_EQ(listing, "??.xml\naccount.xml\nprotocol.out\n");
}

// PostgreSQL: a text that CP866 lacks fails only its own table's export,
// naming the table and the field; and a driver's message of several lines
// reaches the protocol as stamped continuation lines.
TEST(HostilePostgres, TextsOutsideTheCodePageAndMultiLineMessages) {
  KT_REQUIRE_PG();
  kttest::TempDir dir;
  DictDb db(DictBackend::postgres, dir, "dicthostile");
  db.plain().exec("SET client_encoding TO 'UTF8'");
  // Texts as long as their columns, in letters of two bytes in UTF-8.
  std::string longComment, longField;
  for (int i = 0; i < 128; ++i) longComment += "ж";
  for (int i = 0; i < 127; ++i) longField += "ё";
  db.plain().exec("insert into fmt_names values (6, 'long', '', 0, 0, 0, 0, '" + longComment +
                  "', 0)");
  db.plain().exec("insert into fmt_fields values (3, 6, '" + longField +
                  "', 1, 4, 0, 10, 0, '', '" + longComment + "')");
  for (const char* sql : {
           "insert into fmt_names values (1, 'account', 'bank', 0, 0, 0, 0, 'Счета', 0)",
           "insert into fmt_fields values (1, 1, 'acc_id', 1, 4, 0, 10, 0, '', 'Номер счёта')",
           "insert into fmt_names values (2, 'quoted', '', 0, 0, 0, 0, 'Имя «в кавычках»', 0)",
           "insert into fmt_names values (3, 'euro', '', 0, 0, 0, 0, '', 0)",
           "insert into fmt_fields values (2, 3, 'sum', 1, 4, 0, 10, 0, '', 'Сумма в €')",
           "insert into fmt_names values (4, 'branch', '', 0, 0, 0, 0, 'Филиалы — все', 0)",
           "insert into fmt_names values (5, 'plain', '', 0, 0, 0, 0, '', 0)",
       })
    db.plain().exec(sql);
  std::string out = dir.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  std::string console;
  EXPECT_EQ(dictport({"-d", "-cs:" + db.connString(), out}, &console), 2) << console;
  std::string log = utf8Of(out + "/protocol.out");
  expectWellFormedProtocol(log);
  for (const char* line : {
           "*** ERROR Экспорт таблицы: quoted завершен с ошибкой: Текст T_COMMENT содержит "
           "символы вне кодовой страницы OEM",
           "*** ERROR Экспорт таблицы: euro завершен с ошибкой: Текст T_COMMENT поля sum "
           "содержит символы вне кодовой страницы OEM",
           "*** ERROR Экспорт таблицы: branch завершен с ошибкой: Текст T_COMMENT содержит",
           "Из БД прочитано 6 таблиц, в XML успешно выгружено 3 таблиц, с ошибками 3",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  std::string listing;
  kttest::runProgram({"/bin/ls", out}, &listing);
  EXPECT_EQ(listing, "account.xml\nlong.xml\nplain.xml\nprotocol.out\n");
  std::string longXml = kttest::readFile(out + "/long.xml");
  EXPECT_NE(longXml.find("T_NAME=\"" + longField + "\""), std::string::npos) << longXml;
  EXPECT_NE(longXml.find("T_COMMENT=\"" + longComment + "\"/>"), std::string::npos) << longXml;
  EXPECT_NE(kttest::readFile(out + "/account.xml").find("T_COMMENT=\"Номер счёта\""),
            std::string::npos);
  // The named form reads the same way.
  EXPECT_EQ(dictport({"-cs:" + db.connString(), out + "/one.xml", "EURO"}), 2);
  EXPECT_NE(utf8Of(out + "/protocol.out").find("Текст T_COMMENT поля sum содержит"),
            std::string::npos);

  // Two keys of one number collide on FMT_KEYS' primary key.
  std::string twice = kttest::readFile(kFixtures + "/tables.xml");
  size_t key = twice.find("    <Key");
  size_t end = twice.find("</Key>\n", key) + 7;
  twice.insert(end, twice.substr(key, end - key));
  std::string file = dir.file("twice.xml");
  kttest::writeFile(file, twice);
  EXPECT_EQ(dictport({"/i", "-cs:" + db.connString(), file}), 2);
  log = utf8Of(dir.file("protocol.out"));
  expectWellFormedProtocol(log);
  EXPECT_NE(log.find("*** ERROR Ошибка вставки таблицы account. "), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\\d{4}     \\S"))) << log;
}

// A protocol that cannot be written whole (a full disk; the dictionary
// lives on the server) ends the run with an error on standard output.
TEST(HostilePostgres, ProtocolThatCannotBeWrittenIsAnError) {
  KT_REQUIRE_PG();
  kttest::TempDir dir;
  DictDb db(DictBackend::postgres, dir, "dictfullprotocol");
  std::string files = dir.file("files");
  ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
  // Enough files that the protocol passes a kilobyte.
  for (int i = 0; i < 6; ++i)
    kttest::writeFile(files + "/tables" + std::to_string(i) + ".xml",
                      kttest::readFile(kFixtures + "/tables.xml"));
  std::string console;
  EXPECT_EQ(dictport({"/idt", "-cs:" + db.connString(), files}, &console), 0) << console;
  EXPECT_EQ(console.find("Ошибка записи файла протокола"), std::string::npos) << console;
  EXPECT_EQ(dictport({"/idt", "-cs:" + db.connString(), files}, &console, 1), 2) << console;
  EXPECT_NE(console.find("Ошибка записи файла протокола " + files + "/protocol.out"),
            std::string::npos)
      << console;
}

}  // namespace

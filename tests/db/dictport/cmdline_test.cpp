// The command line: switches, paths, table names, the code-page option, the
// connection string and the checks with their messages.
#include "cmdline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// The literals here are UTF-8, while the parser's table names and the check messages come out as
// CP866 bytes, so expected text goes through this before it is compared.
std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// Takes the vector by value so that the program name can be put in front as argv[0] without
// touching the caller's list. The tests pass only real arguments.
DictportArgs parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dictport");
  return cmdParse(int(args.size()), args.data());
}

// An argument that starts with '/' may be a group of switches or an absolute path, and these rows
// fix where the border runs. Eight letters still form a group and nine do not, a digit or a second
// slash makes it a path, and "/tmp" counts as a path while "/idq" is a group.
TEST(CommandLine, SwitchGroupsAndPaths) {
  struct Case {
    const char* arg;
    bool isSwitch;
  } cases[] = {
      {"-d", true},       {"/d", true},        {"/nt", true},         {"/IDNT", true},
      {"-x", true},       {"/x", true},        {"/tmp/out", false},   {"/idnti", true},
      {"/", false},       {"/cs:dsn", true},   {"/cp:utf8", true},    {"out.xml", false},
      {"-cp:utf8", true}, {"/abcdefgh", true}, {"/abcdefghi", false}, {"/i1", false},
      {"/tmp", false},    {"/idq", true},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdIsSwitchGroup(c.arg), c.isSwitch) << c.arg;

  // The first free argument becomes the path and the later ones become tables, lowered and turned
  // into CP866: "ПЛАТЁЖ" arrives as the OEM bytes of "платёж". In "/nt" the n turns validation off
  // and the t asks for truncation, while "-x" changes none of the fields checked below.
  DictportArgs a = parse({"/nt", "-x", "/tmp/out", "Account", "ПЛАТЁЖ", "-cs:dsn=a;uid=b"});
  EXPECT_FALSE(a.validate);
  EXPECT_TRUE(a.truncateFirst);
  EXPECT_FALSE(a.importMode);
  EXPECT_FALSE(a.directoryMode);
  EXPECT_EQ(a.xmlPath, "/tmp/out");
  EXPECT_EQ(a.tables, (std::vector<std::string>{"account", oem("платёж")}));
  EXPECT_EQ(a.connString, "dsn=a;uid=b");
  // No code page was given, so this is the default row, 4, which is utf8 in the option table.
  EXPECT_EQ(a.cpOption, 4);

  // Switch letters ignore case and may share one group, so "-Di" sets both directory and import
  // mode. The connection string is taken with a slash as well as with a dash.
  a = parse({"-Di", "-cp:utf16le", "/cs:x", "dir"});
  EXPECT_TRUE(a.importMode);
  EXPECT_TRUE(a.directoryMode);
  EXPECT_EQ(a.cpOption, 5);
  EXPECT_EQ(a.connString, "x");
  // A group holding "cs:" or "cp:" sets no switch, whatever else it holds.
  a = parse({"-dcp:ktoem", "-ics:", "f"});
  EXPECT_FALSE(a.directoryMode);
  EXPECT_FALSE(a.importMode);
  EXPECT_EQ(a.cpOption, 4);
  // 4 is also the result when no code page is given, and cpOptionScan itself returns -1 for the
  // name in capitals.
  EXPECT_EQ(parse({"-cp:UTF8", "f"}).cpOption, 4);
  // Known letters of a '/' word apply, others are ignored; "/cp:" sets nothing.
  a = parse({"/idq", "/cp:utf16le", "dir"});
  EXPECT_TRUE(a.importMode);
  EXPECT_TRUE(a.directoryMode);
  EXPECT_EQ(a.xmlPath, "dir");
  EXPECT_EQ(a.cpOption, 4);
}

TEST(CommandLine, ConnectionStringFallsBackToSettingsFile) {
  kttest::TempDir dir;
  char old[4096];
  // The settings file is looked up in the current directory, which belongs to the whole process.
  // The old one is kept here and restored at the end, or later tests would run inside the
  // temporary directory.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(parse({"-cs:", "f"}).connString, "");
  kttest::writeFile(dir.file("ktreq.ini"),
                    "; settings\nCONNSTRING = Driver=SQLite3;Database=a.db\n");
  // An empty "-cs:" counts as not given. The value is everything after the first '=', so the '='
  // and ';' inside the connection string survive, and the spaces around the key's '=' are dropped.
  EXPECT_EQ(parse({"-cs:", "f"}).connString, "Driver=SQLite3;Database=a.db");
  EXPECT_EQ(parse({"f"}).connString, "Driver=SQLite3;Database=a.db");
  EXPECT_EQ(parse({"-cs:given", "f"}).connString, "given");
  ASSERT_EQ(chdir(old), 0);
}

// A row with several faults shows which check comes first: "-cs:" without a path gives the usage
// text, not the missing connection message. A character that CP866 lacks is shown as '?'. An empty
// message means that the run may start. The row with "-cs:" and a path needs a current directory
// whose ktreq.ini supplies no connection string.
TEST(CommandLine, ChecksInOrder) {
  kttest::TempDir dir;
  // The rows below keep c_str() pointers into these strings, so both must be declared before the
  // table and stay unchanged while it is used.
  std::string missing = dir.file("none");
  std::string file = dir.file("t.xml");
  kttest::writeFile(file, "<x/>");
  struct Case {
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {{"-cs:c"}, cmdUsageText(4)},
      {{"-cs:", "-cp:ktansi"}, cmdUsageText(1)},
      {{"-cs:", "f"}, oem("Не указана строка соединения!\n")},
      {{"-cs:c", "-d", "d€"}, oem("Путь d? содержит символы вне кодовой страницы OEM (CP866)!\n")},
      {{"-cs:c", "f", "a", "t€"},
       oem("Имя таблицы t? содержит символы вне кодовой страницы OEM (CP866)!\n")},
      {{"-cs:c", "-d", missing.c_str()}, oem("Каталог " + missing + " не существует!\n")},
      {{"-cs:c", "-i", missing.c_str()}, oem("Файл импорта " + missing + " не существует!\n")},
      {{"-cs:c", "f"}, oem("При экспорте в файл должно быть указано имя таблицы!\n")},
      {{"-cs:c", "f", "a", "b"},
       oem("Указано несколько таблиц для выгрузки, но не указан каталог!\n")},
      {{"-cs:c", "-i", file.c_str(), "a"},
       oem("Указано имя таблицы - можно использовать только режим экспорта в XML файл!\n")},
      {{"-cs:c", "-id", dir.path().c_str(), "a"},
       oem("Указано имя таблицы - можно использовать только режим экспорта в XML файл!\n")},
      {{"-cs:c", "f", "a"}, ""},
      {{"-cs:c", "-d", dir.path().c_str()}, ""},
      {{"-cs:c", "-d", dir.path().c_str(), "a", "b"}, ""},
      {{"-cs:c", "-i", file.c_str()}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdCheck(parse(c.args)), c.message) << c.args.back();
}

TEST(CommandLine, UsageText) {
  std::string expected =
      "Использование программы: dictport [/i] [/d] [/n] [/t] [-cp:code_page] [-cs:CONNSTRING] "
      "xmlFileOrDir [FmtTable] [[FmtTable]]\n"
      "   /i   - импорт из XML-файла в БД (конвертация  XML -> FMT), иначе (конвертация  FMT -> "
      "XML) \n"
      "   /d   - xmlFileOrDir содержит имя каталога, иначе - имя файла\n"
      "   /n   - не использовать для проверки XML-файла схему dictport.xsd\n"
      "   /t   - (truncate) перед импортом таблиц очистить ВСЕ таблицы FMT, иначе таблицы FMT "
      "будут перезаписываться по одной\n"
      "   -cs:CONNSTRING - строка соединения в формате dsn=<dsn_name>;user id=<user_name>;"
      "password=<user_password> \n"
      "        Пример: -cs:\"dsn=DB11G;user id=DEMO_7468;password=DEMO_7468\" (в кавычках)\n"
      "        Если параметр -cs не указан строка соединения берется из ktreq.ini\n"
      "   -cp:code_page - можно задать кодировку, в которой будут создаваться выходные "
      "XML-файлы.\n"
      "        в качестве code_page может быть указано одно из следующих значений:\n"
      "        ktansi, lcansi, ktoem, lcoem, utf8, utf16le, utf16be.\n"
      "        По-умолчанию используется utf16be\n\n";
  // The argument is a code-page row, and its name ends the text as the default: row 6 prints
  // utf16be. That is why the check above expects cmdUsageText(1) after "-cp:ktansi".
  EXPECT_EQ(cmdUsageText(6), oem(expected));
}

}  // namespace

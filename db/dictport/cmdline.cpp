/*
 * Turns the command line into a DictportArgs and decides whether the run may start. cmdParse sorts
 * each argument into switches, the XML path or a table name, then scans the arguments again for
 * the code page and the connection string. It reports nothing itself: text that does not survive
 * the OEM conversion is only marked, and cmdCheck later turns the marks and the other conditions
 * into one message.
 */
#include "cmdline.h"

#include <string.h>
#include <sys/stat.h>

#include <cstring>

#include "config/cfgread.h"
#include "core/cpcase.h"
#include "cpoption.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "pathtext.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// '/' and one to eight letters, or "/cs:..." or "/cp:...".
bool looksLikeSwitchGroup(const char* arg) {
  if (std::strncmp(arg, "/cs:", 4) == 0 || std::strncmp(arg, "/cp:", 4) == 0) return true;
  size_t n = std::strlen(arg + 1);
  if (n == 0 || n > 8) return false;
  for (const char* p = arg + 1; *p; ++p)
    if (!isAsciiLetter(*p)) return false;
  return true;
}

bool namesSomethingOnDisk(const char* arg) {
  struct stat st;
  // lstat does not follow links, so a dangling link also counts as a name on disk.
  return ::lstat(arg, &st) == 0;
}

void applySwitches(const char* letters, DictportArgs& args) {
  // Without this, the letters of "-cs:dsn=x" would be read as switches: its d would set directory
  // mode and its n would turn validation off.
  if (std::strstr(letters, "cp:") || std::strstr(letters, "cs:")) return;
  for (const char* p = letters; *p; ++p) {
    switch (*p) {
      case 'i':
      case 'I':
        args.importMode = true;
        break;
      case 'd':
      case 'D':
        args.directoryMode = true;
        break;
      case 'n':
      case 'N':
        args.validate = false;
        break;
      case 't':
      case 'T':
        args.truncateFirst = true;
        break;
      default:
        break;
    }
  }
}

// The connection string may hold a password: the buffer is wiped.
std::string connStringFromSettings() {
  char value[255] = {};
  std::string found;
  if (cfgReadValue(nullptr, "ktreq.ini", "CONNSTRING", value, sizeof value, 0) == 0) found = value;
  // explicit_bzero is used because a compiler may drop a memset of a buffer that is not read
  // again.
  explicit_bzero(value, sizeof value);
  return found;
}

}  // namespace

bool cmdIsSwitchGroup(const char* arg) {
  if (arg[0] == '-') return true;
  // The disk is asked last: "/tmp" looks like a group of three letters, and only its presence on
  // disk makes it a path.
  return arg[0] == '/' && looksLikeSwitchGroup(arg) && !namesSomethingOnDisk(arg);
}

std::string argConnString(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // The offset 4 skips the sign and "cs:". An empty first match ends the search, even if a later
    // argument carries a string.
    if ((a[0] == '-' || a[0] == '/') && std::strncmp(a + 1, "cs:", 3) == 0) return a + 4;
  }
  return {};
}

DictportArgs cmdParse(int argc, const char* const* argv) {
  DictportArgs args;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (cmdIsSwitchGroup(a)) {
      applySwitches(a + 1, args);
    } else if (!args.havePath) {
      args.xmlPath = argToOem(a);
      args.havePath = true;
      // The text is converted back and compared with the argument; a difference means that the OEM
      // page could not hold some character.
      if (consoleText(args.xmlPath) != a) args.pathOutsideCodePage = true;
    } else {
      std::string name = argToOem(a);
      if (consoleText(name) != a && args.tableOutsideCodePage.empty())
        args.tableOutsideCodePage = name;
      // Lower-casing must follow the comparison above, or a name such as "FMT" would differ from
      // its argument and be marked as outside the code page.
      cpStrLwrDef(name.data());
      args.tables.push_back(name);
    }
  }
  int option = cpOptionScan(argc, argv);
  args.cpOption = option < 0 ? kCpOptionDefault : option;
  args.connString = argConnString(argc, argv);
  if (args.connString.empty()) args.connString = connStringFromSettings();
  return args;
}

std::string cmdUsageText(int cpOption) {
  std::string text =
      cp866Lit(
          "Использование программы: dictport [/i] [/d] [/n] [/t] [-cp:code_page] [-cs:CONNSTRING] "
          "xmlFileOrDir [FmtTable] [[FmtTable]]\n"
          "   /i   - импорт из XML-файла в БД (конвертация  XML -> FMT), иначе (конвертация  FMT "
          "-> "
          "XML) \n"
          "   /d   - xmlFileOrDir содержит имя каталога, иначе - имя файла\n"
          "   /n   - не использовать для проверки XML-файла схему dictport.xsd\n"
          "   /t   - (truncate) перед импортом таблиц очистить ВСЕ таблицы FMT, иначе таблицы FMT "
          "будут перезаписываться по одной\n"
          "   -cs:CONNSTRING - строка соединения в формате "
          "dsn=<dsn_name>;user id=<user_name>;password=<user_password> \n"
          "        Пример: -cs:\"dsn=DB11G;user id=DEMO_7468;password=DEMO_7468\" (в кавычках)\n"
          "        Если параметр -cs не указан строка соединения берется из ktreq.ini\n"
          "   -cp:code_page - можно задать кодировку, в которой будут создаваться выходные "
          "XML-файлы.\n"
          "        в качестве code_page может быть указано одно из следующих значений:\n"
          "        ktansi, lcansi, ktoem, lcoem, utf8, utf16le, utf16be.\n"
          "        По-умолчанию используется ")
          .data();
  const char* name = cpOptionName(cpOption);
  // cpOptionName gives null outside its rows, and a null pointer must not be appended to a
  // std::string.
  text += name ? name : "";
  text += "\n\n";
  return text;
}

std::string cmdCheck(const DictportArgs& args) {
  if (!args.havePath) return cmdUsageText(args.cpOption);
  if (args.connString.empty()) return cp866Lit("Не указана строка соединения!\n").data();
  // This comes before the disk checks, since a path with substituted characters would name some
  // other file.
  if (args.pathOutsideCodePage)
    return cp866Lit("Путь ").data() + args.xmlPath +
           cp866Lit(" содержит символы вне кодовой страницы OEM (CP866)!\n").data();
  if (!args.tableOutsideCodePage.empty())
    return cp866Lit("Имя таблицы ").data() + args.tableOutsideCodePage +
           cp866Lit(" содержит символы вне кодовой страницы OEM (CP866)!\n").data();
  if (args.directoryMode && !fsExists(fileNameForm(args.xmlPath).c_str()))
    return cp866Lit("Каталог ").data() + args.xmlPath + cp866Lit(" не существует!\n").data();
  if (args.importMode && !args.directoryMode && !fsExists(fileNameForm(args.xmlPath).c_str()))
    return cp866Lit("Файл импорта ").data() + args.xmlPath + cp866Lit(" не существует!\n").data();
  // Export to a file takes exactly one table name; export to a directory passes with none, one or
  // several.
  if (!args.importMode && !args.directoryMode) {
    if (args.tables.empty())
      return cp866Lit("При экспорте в файл должно быть указано имя таблицы!\n").data();
    if (args.tables.size() > 1)
      return cp866Lit("Указано несколько таблиц для выгрузки, но не указан каталог!\n").data();
  }
  if (args.importMode && !args.tables.empty())
    return cp866Lit("Указано имя таблицы - можно использовать только режим экспорта в XML файл!\n")
        .data();
  return {};
}

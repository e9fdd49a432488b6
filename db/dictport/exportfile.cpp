#include "exportfile.h"

#include <sys/stat.h>

#include <stdexcept>

#include "files/fssysname.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "textfile/unifileapi.h"
#include "xmlwriter.h"

namespace {

// Program code page 4: the text file takes the program's text as the OEM
// page whatever the file's own encoding.
constexpr CodePageId kProgramOem = 4;

// The first text of the table that the OEM code page cannot hold, named by
// its attribute and element, as "" when there is none.
std::string textOutsideCodePage(const FmtTableElement& table) {
  auto check = [](const std::u16string& text, const char* attribute, const std::string& where) {
    return fitsCodePage(text) ? std::string() : attribute + where;
  };
  std::string found = check(table.name, "T_NAME", "");
  if (found.empty()) found = check(table.owner, "T_OWNER", "");
  if (found.empty()) found = check(table.comment, "T_COMMENT", "");
  for (const FmtFieldElement& f : table.fields) {
    if (found.empty())
      found =
          check(f.name, "T_NAME", std::string(cp866Lit(" поля ").data()) + wideToNarrow(f.name));
    if (found.empty())
      found = check(f.comment, "T_COMMENT",
                    std::string(cp866Lit(" поля ").data()) + wideToNarrow(f.name));
  }
  for (const FmtKeyElement& k : table.keys)
    for (const FmtSegmentElement& s : k.segments)
      if (found.empty())
        found = check(s.comment, "T_COMMENT",
                      std::string(cp866Lit(" сегмента ключа ").data()) + std::to_string(k.keyNum) +
                          std::string(cp866Lit(" по полю ").data()) + wideToNarrow(s.fieldName));
  return found;
}

}  // namespace

std::string exportTargetPath(const FmtTableElement& table, const std::string& xmlPath,
                             bool directoryMode) {
  if (!directoryMode) return xmlPath;
  std::string name = wideToNarrow(table.name);
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    throw std::runtime_error(cp866Lit("Недопустимое имя таблицы для имени файла: ").data() + name);
  return makeFilePath(xmlPath, name, ".xml");
}

void exportWriteDocument(const FmtTableElement& table, const std::string& target, int cpOption) {
  std::string outside = textOutsideCodePage(table);
  if (!outside.empty())
    throw std::runtime_error(
        std::string(cp866Lit("Текст ").data()) + outside +
        std::string(cp866Lit(" содержит символы вне кодовой страницы OEM").data()));
  std::u16string document;
  xmlWriteDocument(document, table, cpOption);
  std::string text = wideToNarrow(document);

  // A FIFO or a device of that name would block the run or swallow the table.
  struct stat st;
  if (::stat(fsToSysName(fileNameForm(target).c_str()).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target +
                             cp866Lit(": это не обычный файл").data());
  TUniFile* file =
      uniFileOpen(fileNameForm(target).c_str(), ufWrite, TextEncoding(cpOption), kProgramOem, true);
  if (!file) throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target);
  uniFilePrintf(file, "%s", text.c_str());
  if (!uniFileClose(file))
    throw std::runtime_error(cp866Lit("Ошибка записи файла ").data() + target);
}

#include "exportfile.h"

#include <stdexcept>

#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "textfile/unifileapi.h"
#include "xmlwriter.h"

namespace {

// Program code page 4: the text file takes the program's text as the OEM
// page whatever the file's own encoding.
constexpr CodePageId kProgramOem = 4;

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
  std::u16string document;
  xmlWriteDocument(document, table, cpOption);
  std::string text = wideToNarrow(document);

  TUniFile* file =
      uniFileOpen(fileNameForm(target).c_str(), ufWrite, TextEncoding(cpOption), kProgramOem, true);
  if (!file) throw std::runtime_error(cp866Lit("Ошибка открытия файла ").data() + target);
  uniFilePrintf(file, "%s", text.c_str());
  if (!uniFileClose(file))
    throw std::runtime_error(cp866Lit("Ошибка записи файла ").data() + target);
}

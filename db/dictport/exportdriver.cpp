#include "exportdriver.h"

#include <stdexcept>

#include "exportfile.h"
#include "fmtreader.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "protocollog.h"

void exportTableFile(const FmtTableElement& table, const std::string& xmlPath, bool directoryMode,
                     bool validate, int cpOption) {
  std::string target = exportTargetPath(table, xmlPath, directoryMode);
  exportWriteDocument(table, target, cpOption);
  if (validate && !validateExportedFile(fileNameForm(target)))
    throw std::runtime_error(cp866Lit("Ошибка валидации файла ").data() + target);
}

void exportTables(const FmtTableList& tables, const std::string& xmlPath, bool directoryMode,
                  bool validate, int cpOption, ExportStats* stats) {
  ExportStats counts;
  for (const auto& table : tables) {
    std::string name = wideToNarrow(table->name);
    ProtocolLog::tableStarted(name);
    try {
      exportTableFile(*table, xmlPath, directoryMode, validate, cpOption);
      ProtocolLog::tableDone(name);
      ++counts.written;
    } catch (const std::exception& e) {
      ProtocolLog::tableFailed(name, e.what());
      ++counts.failed;
    }
  }
  if (stats) *stats = counts;
  ProtocolLog::printf(cp866Lit("Экспортировано %d таблиц. С ошибками %d.").data(), counts.written,
                      counts.failed);
}

/*
 * Exports tables read from the database to XML files and logs the run. exportFmtToXml reads the
 * tables first, then exportTables writes them one by one through exportTableFile, which signals
 * failure by throwing. The loop turns such a failure into a log entry and a count, so one bad
 * table does not stop the rest, while an exception from opening or reading the database leaves
 * exportFmtToXml.
 */
#include "exportdriver.h"

#include <stdexcept>

#include "exportfile.h"
#include "fmtdbaccessor.h"
#include "fmtreader.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "pathtext.h"
#include "protocollog.h"

void exportTableFile(const FmtTableElement& table, const std::string& xmlPath, bool directoryMode,
                     CFmtExportValidator* validator, const CExportEncoder& encoder) {
  std::string target = exportTargetPath(table, xmlPath, directoryMode);
  std::string bytes = exportWriteDocument(table, target, encoder);
  // The check works on the bytes that exportWriteDocument returned; a rejected document throws, so
  // its table counts as failed.
  if (validator && !validator->validate(fileNameForm(target), bytes))
    throw std::runtime_error(cp866Lit("Ошибка валидации файла ").data() + target);
}

void exportTables(const FmtTableList& tables, const std::string& xmlPath, bool directoryMode,
                  bool validate, int cpOption, ExportStats* stats) {
  ExportStats counts;
  // Made once before the loop: the encoder fills its 256-entry table on construction, and each
  // file reuses it.
  CExportEncoder encoder(cpOption);
  CFmtExportValidator validator;
  for (const auto& table : tables) {
    std::string name = wideToNarrow(table->name);
    ProtocolLog::tableStarted(name);
    try {
      exportTableFile(*table, xmlPath, directoryMode, validate ? &validator : nullptr, encoder);
      ProtocolLog::tableDone(name);
      // Counted last, so a standard exception from a step above adds to failed alone, and written
      // plus failed equals the number of tables.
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

bool exportFmtToXml(const std::vector<std::string>* names, const std::string& xmlPath,
                    const std::string& connString, bool directoryMode, bool validate,
                    int cpOption) {
  ProtocolLog::writeLine(cp866Lit("Начало процедуры экспорта таблиц").data());
  ProtocolLog::printf(cp866Lit("Валидация XML файла по XSD схеме после генерации %s").data(),
                      validate ? cp866Lit("включена").data() : cp866Lit("выключена").data());
  FmtDbAccessor db(connString);
  FmtTableList tables = db.readTables(names);
  int32_t read = int32_t(tables.size());
  ProtocolLog::printf(cp866Lit("Из БД прочитано %d таблиц FMT").data(), read);
  ExportStats stats;
  exportTables(tables, xmlPath, directoryMode, validate, cpOption, &stats);
  ProtocolLog::printf(cp866Lit("Экспорт таблиц завершен. Из БД прочитано %d таблиц, в XML успешно "
                               "выгружено %d таблиц, с ошибками %d")
                          .data(),
                      read, stats.written, stats.failed);
  ProtocolLog::printf(cp866Lit("Экспорт таблиц в %s %s завершен").data(),
                      directoryMode ? cp866Lit("каталог").data() : cp866Lit("файл").data(),
                      xmlPath.c_str());
  // Two tables written without an error still give false when missingCount is not zero.
  return stats.failed == 0 && db.missingCount() == 0;
}

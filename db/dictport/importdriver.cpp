/*
 * Runs an import in three steps that share one FmtImportCounts. Reading fills the file and table
 * counts, the decision weighs them before the database accessor is made, and the closing step
 * turns them into the last protocol line and the result. The protocol must be open before the
 * first step, since writeLine throws otherwise.
 */
#include "importdriver.h"

#include "fmtdbaccessor.h"
#include "fmtreader.h"
#include "money/cp866lit.h"
#include "protocollog.h"

FmtTableList importReadXml(const std::string& xmlPath, bool directoryMode, bool validate,
                           FmtImportCounts& counts) {
  ProtocolLog::writeLine(cp866Lit("Начало процедуры импорта таблиц.").data());
  ProtocolLog::writeLine(cp866Lit("Начало процедуры загрузки таблиц из XML.").data());
  FmtReadCounts read;
  FmtTableList tables = directoryMode ? readXmlDirectory(xmlPath, validate, &read)
                                      : readXmlFile(xmlPath, validate, &read);
  // A single file that yields no table counts as failed, as a broken one does.
  if (!directoryMode && tables.empty()) read.filesWithErrors = 1;
  counts.filesParsed = read.filesParsed;
  counts.filesWithErrors = read.filesWithErrors;
  counts.tablesRead = int32_t(tables.size());
  ProtocolLog::printf(cp866Lit("Процедуры загрузки таблиц из XML завершена. Обработано %d файлов, "
                               "с ошибками %d. Прочитано %d таблиц.")
                          .data(),
                      counts.filesParsed, counts.filesWithErrors, counts.tablesRead);
  return tables;
}

bool importWantsInsert(const FmtImportCounts& counts, bool truncateFirst) {
  // Tested first, so a run without tables gives this reason even when files failed too.
  if (counts.tablesRead == 0) {
    ProtocolLog::writeLine(cp866Lit("Из XML не загружено ни одной таблицы.").data());
    return false;
  }
  // Without truncation a broken file does not hold back the others: with 3 files and 1 broken, the
  // tables of the other 2 are inserted, yet importFinish still returns false.
  if (truncateFirst && counts.filesWithErrors > 0) {
    ProtocolLog::writeLine(cp866Lit("*** ERROR Файлы импорта прочитаны с ошибками: таблицы FMT не "
                                    "очищены и оставлены без изменений.")
                               .data());
    return false;
  }
  return true;
}

bool importFinish(const FmtImportCounts& counts) {
  ProtocolLog::printf(cp866Lit("Импорт таблиц завершен. Обработано %d файлов, с ошибками %d. "
                               "Прочитано %d таблиц. Успешно вставлено в БД %d таблиц, с ошибками "
                               "%d таблиц")
                          .data(),
                      counts.filesParsed, counts.filesWithErrors, counts.tablesRead,
                      counts.inserted, counts.failed);
  // After a refused insert, inserted is still 0, so the run fails even with no file errors.
  return counts.inserted > 0 && counts.failed == 0 && counts.filesWithErrors == 0;
}

bool importXmlToFmt(const std::string& xmlPath, const std::string& connString, bool directoryMode,
                    bool validate, bool truncateFirst) {
  FmtImportCounts counts;
  FmtTableList tables = importReadXml(xmlPath, directoryMode, validate, counts);
  if (importWantsInsert(counts, truncateFirst)) {
    // An exception from here on leaves without the closing line; a refused run still reaches
    // importFinish.
    FmtDbAccessor db(connString);
    FmtInsertResult result;
    db.insertTables(tables, truncateFirst, &result);
    counts.inserted = result.inserted;
    counts.failed = result.failed;
  }
  return importFinish(counts);
}

// FmtDbAccessor: the import transaction, with one savepoint per table, and
// the removal of old rows.
#include "fmtdbaccessor.h"
#include "fmtdbquery.h"
#include "fmtrunstatements.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "protocollog.h"

namespace {

// The database ended the run's transaction itself (a full disk, a lost
// connection): the table's savepoint is gone and nothing of the run stays.
struct FmtRunLost : std::runtime_error {
  FmtRunLost(std::string table, const std::string& first)
      : std::runtime_error(first), table(std::move(table)) {}
  std::string table;
};

// Tables per batch on PostgreSQL: each statement of a batch is one round
// trip for all of them.
constexpr size_t kTablesPerBatch = 64;

}  // namespace

void FmtDbAccessor::insertTables(const FmtTableList& tables, bool truncateFirst,
                                 FmtInsertResult* result) {
  ProtocolLog::writeLine(cp866Lit("Начало процедуры вставки таблиц в БД.").data());
  CKtdConnection& con = open();
  FmtInsertResult counts;
  keepJournalsInMemory();
  guarded([&] { con.beginTrans(); });
  try {
    startRun(truncateFirst);
    if (postgres_) {
      // Batches of tables, none holding a name twice: a later table of a
      // name replaces the earlier one, which must be in by then.
      std::vector<const FmtTableElement*> batch;
      std::set<std::u16string> names;
      for (auto it = tables.begin(); it != tables.end();) {
        batch.clear();
        names.clear();
        for (; it != tables.end() && batch.size() < kTablesPerBatch &&
               names.insert((*it)->name).second;
             ++it)
          batch.push_back(it->get());
        if (!insertBatch(batch, truncateFirst, counts))
          for (const FmtTableElement* table : batch) insertOne(*table, truncateFirst, counts);
      }
    } else {
      for (const auto& table : tables) insertOne(*table, truncateFirst, counts);
    }
    if (truncateFirst && counts.failed > 0) {
      guarded([&] { con.rollbackTrans(); });
      counts.inserted = 0;
      ProtocolLog::writeLine(cp866Lit("*** ERROR Импорт отменен целиком: таблицы FMT не очищены и "
                                      "оставлены без изменений.")
                                 .data());
    } else {
      try {
        con.commitTrans();
      } catch (const XKtdError& e) {
        // A driver that undoes the failed commit adds its own errors after
        // the one that counts.
        std::string first = firstErrorText(e);
        env_->clearErrors();
        throw FmtRunLost("", first);
      }
    }
  } catch (const FmtRunLost& lost) {
    // The first database error is the one that counts; whatever the
    // database kept of the run is undone, and no table is stored.
    if (con.isInTrans()) {
      try {
        con.rollbackTrans();
      } catch (const XKtdError&) {
        env_->clearErrors();
      }
    }
    if (lost.table.empty())
      ProtocolLog::printf(cp866Lit("*** ERROR Ошибка фиксации транзакции: %s").data(), lost.what());
    else
      ProtocolLog::printf(cp866Lit("*** ERROR Ошибка вставки таблицы %s. %s").data(),
                          lost.table.c_str(), lost.what());
    ProtocolLog::writeLine(
        cp866Lit("*** ERROR Импорт отменен целиком: в БД ничего не сохранено.").data());
    counts = {0, int32_t(tables.size())};
  } catch (...) {
    // Whatever broke the run, nothing of it is kept.
    if (con.isInTrans()) {
      try {
        con.rollbackTrans();
      } catch (const XKtdError&) {
        env_->clearErrors();
      }
    }
    throw;
  }
  if (result) *result = counts;
  ProtocolLog::printf(cp866Lit("Импортировано %d таблиц. С ошибками %d.").data(), counts.inserted,
                      counts.failed);
}

// SQLite moves the journal of the savepoints to a temporary file once it has
// grown past 64 KiB, and from then on writes there, a system call each,
// every page that a later table's savepoint or statement of many rows
// changes; a table's savepoint holds a few pages, which memory keeps for
// nothing.  The setting is the connection's own and is made before the
// transaction; without it the run is only slower.
void FmtDbAccessor::keepJournalsInMemory() {
  if (con_->getDbmsName() != "SQLite") return;
  try {
    CKtdCommand(*con_, "PRAGMA temp_store = MEMORY").execute();
  } catch (const XKtdError&) {
    env_->clearErrors();
  }
}

void FmtDbAccessor::startRun(bool truncateFirst) {
  // SQLite's driver prepares a statement again for every row of a
  // parameter array; a statement listing many rows, in the form it keeps
  // prepared, is prepared once for all the tables of the run.
  listRows_ = con_->getDbmsName() == "SQLite";
  run_ = std::make_unique<FmtRunStatements>(*con_, listRows_);
  tableIds_.clear();
  if (truncateFirst) {
    runStatement("DELETE FROM FMT_NAMES");
    runStatement("DELETE FROM FMT_FIELDS");
    runStatement("DELETE FROM FMT_KEYS");
    nextTableId_ = 1;
    nextFieldId_ = 1;
    return;
  }
  nextTableId_ = readScalar("select nvl(max(t_id),0) from fmt_names",
                            cp866Lit("Ошибка получения максимального ID таблицы FMT").data()) +
                 1;
  nextFieldId_ = readScalar("select nvl(max(t_id),0) from fmt_fields",
                            cp866Lit("Ошибка получения максимального ID поля таблицы FMT").data()) +
                 1;
  readTableIds();
}

// Read as the export reads texts, so that a name elsewhere in the
// dictionary that the OEM code page cannot hold fails nothing: no table of
// the run can bear it.
void FmtDbAccessor::readTableIds() {
  inDatabaseTexts([&] {
    guarded([&] {
      FmtQuery q(*con_, "select " + textColumn("t_name") + ", t_id from fmt_names");
      while (q.next()) {
        std::u16string name = readText(q, 0);
        if (fitsCodePage(name)) tableIds_[wideToNarrow(name)].insert(q.number(textWidth()));
      }
    });
  });
}

bool FmtDbAccessor::insertBatch(const std::vector<const FmtTableElement*>& batch,
                                bool truncateFirst, FmtInsertResult& result) {
  const int32_t firstTable = nextTableId_, firstField = nextFieldId_;
  FmtNameRow& names = run_->names.rows;
  FmtFieldRows& fields = run_->fields.rows;
  FmtKeyRows& keys = run_->keys.rows;
  auto clearAll = [&] {
    fmtEachColumn(names, names, [](auto& column, auto&, const char*) { column.clear(); });
    fmtEachColumn(fields, fields, [](auto& column, auto&, const char*) { column.clear(); });
    fmtEachColumn(keys, keys, [](auto& column, auto&, const char*) { column.clear(); });
    run_->replacedIds.clear();
  };
  // Again table by table, with the ids the tables would have had.
  auto oneByOne = [&] {
    clearAll();
    nextTableId_ = firstTable;
    nextFieldId_ = firstField;
    return false;
  };
  clearAll();
  std::vector<int32_t> replaced;
  uint32_t keyRows = 0;
  try {
    for (const FmtTableElement* table : batch) {
      if (!table->fault.empty()) return oneByOne();
      const int32_t tableId = nextTableId_++;
      collectNameRow(tableId, *table, names);
      keyRows += collectKeys(tableId, *table, collectFields(tableId, *table, fields), keys);
      replaced.push_back(truncateFirst ? -1 : findTableId(wideToNarrow(table->name)));
      if (replaced.back() != -1) run_->replacedIds.push(replaced.back());
    }
  } catch (const std::exception&) {
    return oneByOne();
  }
  savepoint(run_->setSavepoint);
  try {
    executeBatch(uint32_t(batch.size()), uint32_t(fields.id.size()), keyRows);
  } catch (const std::exception& e) {
    try {
      savepoint(run_->rollbackToSavepoint);
      savepoint(run_->releaseSavepoint);
    } catch (const std::runtime_error&) {
      throw FmtRunLost(wideToNarrow(batch.front()->name), e.what());
    }
    return oneByOne();
  }
  savepoint(run_->releaseSavepoint);
  // The protocol says what it says of each table inserted alone.
  for (size_t i = 0; i < batch.size(); ++i) {
    const std::string name = wideToNarrow(batch[i]->name);
    const int32_t tableId = firstTable + int32_t(i);
    ProtocolLog::printf(cp866Lit("Вставка таблицы tableId = %-6d %s.").data(), tableId,
                        name.c_str());
    if (!truncateFirst) {
      if (replaced[i] == -1)
        ProtocolLog::printf(cp866Lit("Удаление таблицы. Таблица %s не найдена в FMT").data(),
                            name.c_str());
      else
        ProtocolLog::printf(
            cp866Lit("Удаление таблицы. Таблица %s с fmtid = %d успешно удалена из FMT").data(),
            name.c_str(), replaced[i]);
      std::set<int32_t>& ids = tableIds_[name];
      ids.erase(replaced[i]);
      ids.insert(tableId);
    }
    ++result.inserted;
    ProtocolLog::printf(cp866Lit("Таблица %s вставлена успешно.").data(), name.c_str());
  }
  return true;
}

void FmtDbAccessor::savepoint(CKtdCommand& cmd) {
  // Oracle moves a savepoint by setting it again and has no RELEASE.
  if (oracle_ && &cmd == &run_->releaseSavepoint) return;
  guarded([&] { cmd.execute(); });
}

void FmtDbAccessor::insertOne(const FmtTableElement& table, bool truncateFirst,
                              FmtInsertResult& result) {
  int32_t tableId = nextTableId_++;
  std::string name = wideToNarrow(table.name);
  ProtocolLog::printf(cp866Lit("Вставка таблицы tableId = %-6d %s.").data(), tableId, name.c_str());
  savepoint(run_->setSavepoint);
  int32_t replaced = -1;
  try {
    if (!table.fault.empty()) throw std::runtime_error(table.fault);
    if (!truncateFirst) replaced = deleteTable(name);
    insertTable(tableId, table);
  } catch (const std::exception& e) {
    std::string message = e.what();
    try {
      savepoint(run_->rollbackToSavepoint);
      savepoint(run_->releaseSavepoint);
    } catch (const std::runtime_error&) {
      throw FmtRunLost(name, message);
    }
    ++result.failed;
    ProtocolLog::printf(cp866Lit("*** ERROR Ошибка вставки таблицы %s. %s").data(), name.c_str(),
                        message.c_str());
    if (!truncateFirst)
      ProtocolLog::printf(
          cp866Lit("Таблица %s не изменена: ее прежние строки в FMT сохранены.").data(),
          name.c_str());
    return;
  }
  savepoint(run_->releaseSavepoint);
  if (!truncateFirst) {
    std::set<int32_t>& ids = tableIds_[name];
    ids.erase(replaced);
    ids.insert(tableId);
  }
  ++result.inserted;
  ProtocolLog::printf(cp866Lit("Таблица %s вставлена успешно.").data(), name.c_str());
}

int32_t FmtDbAccessor::findTableId(const std::string& name) const {
  // The first row of the name as an index on it returns them: the lowest id.
  auto found = tableIds_.find(name);
  return found == tableIds_.end() || found->second.empty() ? -1 : *found->second.begin();
}

int32_t FmtDbAccessor::deleteTable(const std::string& name) {
  int32_t id = findTableId(name);
  if (id == -1) {
    ProtocolLog::printf(cp866Lit("Удаление таблицы. Таблица %s не найдена в FMT").data(),
                        name.c_str());
    return id;
  }
  run_->deleteId = id;
  for (CKtdCommand* cmd : {&run_->deleteName, &run_->deleteFields, &run_->deleteKeys})
    guarded([&] { cmd->execute(); });
  ProtocolLog::printf(
      cp866Lit("Удаление таблицы. Таблица %s с fmtid = %d успешно удалена из FMT").data(),
      name.c_str(), id);
  return id;
}

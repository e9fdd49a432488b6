// FmtDbAccessor: the import transaction, with one savepoint per table, and
// the removal of old rows.
#include "fmtdbaccessor.h"
#include "fmtdbquery.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "protocollog.h"

namespace {

// The session's own name for the savepoint of the table being inserted.
constexpr const char* kSavepoint = " fmt_table";

// The database ended the run's transaction itself (a full disk, a lost
// connection): the table's savepoint is gone and nothing of the run stays.
struct FmtRunLost : std::runtime_error {
  FmtRunLost(std::string table, const std::string& first)
      : std::runtime_error(first), table(std::move(table)) {}
  std::string table;
};

}  // namespace

void FmtDbAccessor::insertTables(const FmtTableList& tables, bool truncateFirst,
                                 FmtInsertResult* result) {
  ProtocolLog::writeLine(cp866Lit("Начало процедуры вставки таблиц в БД.").data());
  CKtdConnection& con = open();
  FmtInsertResult counts;
  guarded([&] { con.beginTrans(); });
  try {
    startRun(truncateFirst);
    for (const auto& table : tables) insertOne(*table, truncateFirst, counts);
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

void FmtDbAccessor::startRun(bool truncateFirst) {
  if (truncateFirst) {
    runStatement("DELETE FROM FMT_NAMES", nullptr);
    runStatement("DELETE FROM FMT_FIELDS", nullptr);
    runStatement("DELETE FROM FMT_KEYS", nullptr);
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
}

void FmtDbAccessor::savepoint(const char* verb) {
  // Oracle moves a savepoint by setting it again and has no RELEASE.
  if (oracle_ && std::string(verb) == "RELEASE SAVEPOINT") return;
  runStatement(std::string(verb) + kSavepoint, nullptr);
}

void FmtDbAccessor::insertOne(const FmtTableElement& table, bool truncateFirst,
                              FmtInsertResult& result) {
  int32_t tableId = nextTableId_++;
  std::string name = wideToNarrow(table.name);
  ProtocolLog::printf(cp866Lit("Вставка таблицы tableId = %-6d %s.").data(), tableId, name.c_str());
  savepoint("SAVEPOINT");
  try {
    if (!table.fault.empty()) throw std::runtime_error(table.fault);
    if (!truncateFirst) deleteTable(name);
    insertTable(tableId, table);
  } catch (const std::exception& e) {
    std::string message = e.what();
    try {
      savepoint("ROLLBACK TO SAVEPOINT");
      savepoint("RELEASE SAVEPOINT");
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
  savepoint("RELEASE SAVEPOINT");
  ++result.inserted;
  ProtocolLog::printf(cp866Lit("Таблица %s вставлена успешно.").data(), name.c_str());
}

int32_t FmtDbAccessor::findTableId(const std::string& name) {
  return guarded([&] {
    // A name shorter than the bound width is read up to its NUL.
    std::string value = name;
    int32_t length = int32_t(std::max<size_t>(30, value.size()));
    value.resize(size_t(length) + 1, '\0');
    FmtQuery q(*con_, "select t_id from fmt_names where t_name = ?");
    q.cmd.addParam("", KTDLPSTR, value.data(), &length, length);
    return q.next() ? q.number(0) : -1;
  });
}

void FmtDbAccessor::deleteTable(const std::string& name) {
  int32_t id = findTableId(name);
  if (id == -1) {
    ProtocolLog::printf(cp866Lit("Удаление таблицы. Таблица %s не найдена в FMT").data(),
                        name.c_str());
    return;
  }
  runStatement("delete from fmt_names where t_id = ?", &id);
  runStatement("delete from fmt_fields where t_fmtid = ?", &id);
  runStatement("delete from fmt_keys where t_fmtid = ?", &id);
  ProtocolLog::printf(
      cp866Lit("Удаление таблицы. Таблица %s с fmtid = %d успешно удалена из FMT").data(),
      name.c_str(), id);
}

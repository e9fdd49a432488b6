// FmtDbAccessor: reading dictionary tables with their fields and keys, one
// query for each of the three tables whatever the number of tables.
#include <map>

#include "fmtdbaccessor.h"
#include "fmtdbquery.h"
#include "fmttext.h"
#include "money/cp866lit.h"
#include "protocollog.h"

std::string FmtDbAccessor::nameWhereClause(const std::vector<std::string>& names) const {
  std::string clause;
  for (size_t i = 0; i < names.size(); ++i)
    clause += i ? " OR T_NAME = lower(?)" : " WHERE T_NAME = lower(?)";
  return clause;
}

FmtTableList FmtDbAccessor::readTables(const std::vector<std::string>* names) {
  CKtdConnection& con = open();
  return guarded([&] {
    std::string where = names && !names->empty() ? nameWhereClause(*names) : std::string();
    std::set<std::string> missing;
    FmtQueryParams params;
    FmtQuery q(con, dialect("SELECT T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
                            "T_BLOBLEN, T_COMMENT, T_FLAGS, T_ID FROM FMT_NAMES" +
                            where));
    if (names)
      for (const std::string& name : *names) {
        params.text(q.cmd, name);
        missing.insert(name);
      }

    FmtTableList tables;
    std::map<int32_t, FmtTableElement*> byId;
    while (q.next()) {
      auto table = std::make_shared<FmtTableElement>();
      std::string name = q.at(0).AsKTDLPSTR();
      table->name = narrowToWide(name);
      table->owner = q.wide(1);
      table->cacheSize = q.number(2);
      table->pkIdx = q.number(3);
      table->blobType = q.number(4);
      table->blobLen = q.number(5);
      table->comment = q.wide(6);
      int32_t flags = q.number(7);
      table->structure = flags & kFmtNameStruct;
      table->temporary = flags & kFmtNameTemporary;
      byId.emplace(q.number(8), table.get());
      tables.push_back(std::move(table));
      missing.erase(name);
    }
    reportMissingTables(missing);
    if (!tables.empty()) {
      readFields(where, names, byId);
      readKeys(where, names, byId);
    }
    return tables;
  });
}

// The fields and keys of every table read come with one query each for the
// whole run, in each table's order, and go to their table by its id.  The
// tables' own condition, when there is one, chooses the ids.
std::string FmtDbAccessor::tableIdsClause(const char* keyword, const std::string& column,
                                          const std::string& where) const {
  return where.empty() ? std::string()
                       : keyword + column + " IN (SELECT T_ID FROM FMT_NAMES" + where + ")";
}

void FmtDbAccessor::readFields(const std::string& where, const std::vector<std::string>* names,
                               const std::map<int32_t, FmtTableElement*>& byId) {
  FmtQueryParams params;
  FmtQuery q(*con_, dialect("SELECT T_NAME, T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, "
                            "T_COMMENT, T_FMTID FROM FMT_FIELDS" +
                            tableIdsClause(" WHERE ", "T_FMTID", where) +
                            " ORDER BY T_FMTID, T_OFFSET, T_ID"));
  if (!where.empty())
    for (const std::string& name : *names) params.text(q.cmd, name);
  while (q.next()) {
    auto table = byId.find(q.number(7));
    if (table == byId.end()) continue;
    FmtFieldElement field;
    field.name = q.wide(0);
    field.type = q.number(1);
    field.size = q.number(2);
    field.outLen = q.number(3);
    field.decPoint = q.number(4);
    field.hidden = q.at(5).AsKTDCHAR() == 1;
    field.comment = q.wide(6);
    table->second->fields.push_back(std::move(field));
  }
}

void FmtDbAccessor::readKeys(const std::string& where, const std::vector<std::string>* names,
                             const std::map<int32_t, FmtTableElement*>& byId) {
  FmtQueryParams params;
  FmtQuery q(*con_,
             dialect("SELECT F.T_NAME, K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, K.T_ISREAL, "
                     "K.T_COMMENT, K.T_FMTID FROM FMT_KEYS K, FMT_FIELDS F WHERE "
                     "K.T_FMTID=F.T_FMTID AND K.T_FMTFLDID=F.T_ID" +
                     tableIdsClause(" AND ", "K.T_FMTID", where) +
                     " ORDER BY K.T_FMTID, T_KEYNUM, T_SEGNUM"));
  if (!where.empty())
    for (const std::string& name : *names) params.text(q.cmd, name);
  while (q.next()) {
    auto found = byId.find(q.number(7));
    if (found == byId.end()) continue;
    FmtTableElement& table = *found->second;
    int32_t keyNum = q.number(1);
    int32_t flags = q.number(2);
    if (table.keys.empty() || table.keys.back().keyNum != keyNum) {
      FmtKeyElement key;
      key.keyNum = keyNum;
      key.duplicates = flags & kFmtKeyDuplicates;
      key.modifiable = flags & kFmtKeyModifiable;
      key.binary = flags & kFmtKeyBinary;
      key.nullVal = flags & kFmtKeyNullVal;
      key.supplement = flags & kFmtKeySupplement;
      key.extended = flags & kFmtKeyExtended;
      key.manual = flags & kFmtKeyManual;
      table.keys.push_back(std::move(key));
    }
    FmtSegmentElement segment;
    segment.fieldName = q.wide(0);
    segment.alternate = flags & kFmtSegAlternate;
    segment.descending = flags & kFmtSegDescending;
    segment.local = flags & kFmtSegLocal;
    segment.type = q.number(3);
    segment.nullValue = q.number(4);
    segment.isReal = q.number(5) == 0;
    segment.comment = q.wide(6);
    table.keys.back().segments.push_back(std::move(segment));
  }
}

void FmtDbAccessor::reportMissingTables(const std::set<std::string>& names) {
  missing_ = int32_t(names.size());
  if (names.empty()) return;
  std::string text = cp866Lit("*** ERROR Не найдены таблицы: ").data();
  bool first = true;
  for (const std::string& name : names) {
    if (!first) text += ", ";
    text += name;
    first = false;
  }
  ProtocolLog::writeText(text);
}

// FmtDbAccessor: reading dictionary tables with their fields and keys, one
// query for each of the three tables whatever the number of tables.
#include <cstdlib>
#include <map>
#include <vector>

#include "fmtcolumns.h"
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

namespace {

constexpr int kUtf8Page = 65001;

}  // namespace

// PostgreSQL refuses a whole query when one text of it has no counterpart
// in WIN866, so the dictionary is read from it in UTF-8 and converted here:
// the export then fails only the table that holds such a text.
void FmtDbAccessor::readingInUtf8(bool on) {
  runStatement(on ? "SET client_encoding TO 'UTF8'" : "SET client_encoding TO 'WIN866'");
  textPage_ = on ? kUtf8Page : -1;
}

FmtTableList FmtDbAccessor::readTables(const std::vector<std::string>* names) {
  open();
  return inDatabaseTexts([&] { return readAllTables(names); });
}

std::string FmtDbAccessor::sentText(const std::string& oem) const {
  return textPage_ < 0 ? oem : wideToNarrow(narrowToWide(oem), textPage_);
}

// A text column's buffer holds as many bytes as the column holds letters,
// and in UTF-8 a letter takes up to three bytes (four outside the OEM code
// page): the text is read as two pieces of at most 64 letters, each within
// a plain character column of 255 bytes.
std::string FmtDbAccessor::textColumn(const char* column) const {
  if (textPage_ < 0) return column;
  std::string c = column;
  return "CAST(SUBSTR(" + c + ", 1, 64) AS VARCHAR(255)), CAST(SUBSTR(" + c +
         ", 65) AS VARCHAR(255))";
}

int32_t FmtDbAccessor::textWidth() const { return textPage_ < 0 ? 1 : 2; }

std::u16string FmtDbAccessor::readText(FmtQuery& q, int32_t first) const {
  if (textPage_ < 0) return q.wide(first);
  return q.wide(first, textPage_) + q.wide(first + 1, textPage_);
}

std::string FmtDbAccessor::overWidthColumn(
    std::initializer_list<std::pair<const char*, int>> columns) const {
  if (!checksWidths()) return "";
  std::string sql = ", CASE";
  int number = 0;
  for (const auto& [column, width] : columns)
    sql += " WHEN length(CAST(" + std::string(column) + " AS BLOB)) > " + std::to_string(width) +
           " THEN '" + std::to_string(++number) + "'";
  return sql + " ELSE '0' END";
}

namespace {

// The over-width column's number, sent as text (SQLite describes an
// expression by its first value).
int32_t overWidthOf(FmtQuery& q, int32_t column) {
  const char* text = q.at(column).AsKTDLPSTR();
  return text != nullptr ? std::atoi(text) : 0;
}

// The table's first fault: the text column number `over` names, longer
// than its width.
void noteOverWidth(FmtTableElement& table, int32_t over,
                   std::initializer_list<std::pair<const char*, int>> columns,
                   const std::string& where) {
  if (over < 1 || over > int32_t(columns.size()) || !table.fault.empty()) return;
  const auto& [column, width] = *(columns.begin() + (over - 1));
  std::string name = column;
  name = name.substr(name.find('.') + 1);
  table.fault = cp866Lit("Текст ").data() + name + where + cp866Lit(" длиннее ").data() +
                std::to_string(width) + cp866Lit(" байт").data();
}

const std::initializer_list<std::pair<const char*, int>> kNameWidths = {
    {"T_NAME", kFmtTableNameWidth}, {"T_OWNER", kFmtOwnerWidth}, {"T_COMMENT", kFmtCommentWidth}};
const std::initializer_list<std::pair<const char*, int>> kFieldWidths = {
    {"T_NAME", kFmtFieldNameWidth}, {"T_COMMENT", kFmtCommentWidth}};
const std::initializer_list<std::pair<const char*, int>> kKeyWidths = {
    {"F.T_NAME", kFmtFieldNameWidth}, {"K.T_COMMENT", kFmtCommentWidth}};

}  // namespace

FmtTableList FmtDbAccessor::readAllTables(const std::vector<std::string>* names) {
  CKtdConnection& con = open();
  return guarded([&] {
    std::string where = names && !names->empty() ? nameWhereClause(*names) : std::string();
    std::set<std::string> missing;
    FmtQueryParams params;
    FmtQuery q(
        con, dialect("SELECT " + textColumn("T_NAME") + ", " + textColumn("T_OWNER") +
                     ", T_CACHESIZE, T_PKIDX, T_BLOBTYPE, T_BLOBLEN, " + textColumn("T_COMMENT") +
                     ", T_FLAGS, T_ID" + overWidthColumn(kNameWidths) + " FROM FMT_NAMES" + where));
    if (names)
      for (const std::string& name : *names) {
        params.text(q.cmd, sentText(name));
        missing.insert(name);
      }

    FmtTableList tables;
    std::map<int32_t, FmtTableElement*> byId;
    const int32_t w = textWidth();
    while (q.next()) {
      auto table = std::make_shared<FmtTableElement>();
      table->name = readText(q, 0);
      table->owner = readText(q, w);
      table->cacheSize = q.number(2 * w);
      table->pkIdx = q.number(2 * w + 1);
      table->blobType = q.number(2 * w + 2);
      table->blobLen = q.number(2 * w + 3);
      table->comment = readText(q, 2 * w + 4);
      int32_t flags = q.number(3 * w + 4);
      table->structure = flags & kFmtNameStruct;
      table->temporary = flags & kFmtNameTemporary;
      if (checksWidths()) noteOverWidth(*table, overWidthOf(q, 3 * w + 6), kNameWidths, "");
      byId.emplace(q.number(3 * w + 5), table.get());
      missing.erase(wideToNarrow(table->name));
      tables.push_back(std::move(table));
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
  FmtQuery q(*con_, dialect("SELECT " + textColumn("T_NAME") +
                            ", T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, " +
                            textColumn("T_COMMENT") + ", T_FMTID" + overWidthColumn(kFieldWidths) +
                            " FROM FMT_FIELDS" + tableIdsClause(" WHERE ", "T_FMTID", where) +
                            " ORDER BY T_FMTID, T_OFFSET, T_ID"));
  if (!where.empty())
    for (const std::string& name : *names) params.text(q.cmd, sentText(name));
  const int32_t w = textWidth();
  // The rows of a table come together: they are gathered until the next
  // table's first row.
  std::vector<FmtFieldElement> gathered;
  FmtTableElement* current = nullptr;
  while (q.next()) {
    auto table = byId.find(q.number(2 * w + 5));
    if (table == byId.end()) continue;
    if (table->second != current) {
      if (current) fmtMoveGathered(gathered, current->fields);
      current = table->second;
    }
    FmtFieldElement field;
    field.name = readText(q, 0);
    field.type = q.number(w);
    field.size = q.number(w + 1);
    field.outLen = q.number(w + 2);
    field.decPoint = q.number(w + 3);
    field.hidden = q.at(w + 4).AsKTDCHAR() == 1;
    field.comment = readText(q, w + 5);
    if (checksWidths())
      noteOverWidth(*current, overWidthOf(q, 2 * w + 6), kFieldWidths,
                    cp866Lit(" поля ").data() + wideToNarrow(field.name));
    gathered.push_back(std::move(field));
  }
  if (current) fmtMoveGathered(gathered, current->fields);
}

void FmtDbAccessor::readKeys(const std::string& where, const std::vector<std::string>* names,
                             const std::map<int32_t, FmtTableElement*>& byId) {
  FmtQueryParams params;
  FmtQuery q(*con_,
             dialect("SELECT " + textColumn("F.T_NAME") +
                     ", K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, K.T_ISREAL, " +
                     textColumn("K.T_COMMENT") + ", K.T_FMTID" + overWidthColumn(kKeyWidths) +
                     " FROM FMT_KEYS K, FMT_FIELDS F WHERE "
                     "K.T_FMTID=F.T_FMTID AND K.T_FMTFLDID=F.T_ID" +
                     tableIdsClause(" AND ", "K.T_FMTID", where) +
                     " ORDER BY K.T_FMTID, T_KEYNUM, T_SEGNUM"));
  if (!where.empty())
    for (const std::string& name : *names) params.text(q.cmd, sentText(name));
  const int32_t w = textWidth();
  while (q.next()) {
    auto found = byId.find(q.number(2 * w + 5));
    if (found == byId.end()) continue;
    FmtTableElement& table = *found->second;
    int32_t keyNum = q.number(w);
    int32_t flags = q.number(w + 1);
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
    segment.fieldName = readText(q, 0);
    segment.alternate = flags & kFmtSegAlternate;
    segment.descending = flags & kFmtSegDescending;
    segment.local = flags & kFmtSegLocal;
    segment.type = q.number(w + 2);
    segment.nullValue = q.number(w + 3);
    segment.isReal = q.number(w + 4) == 0;
    segment.comment = readText(q, w + 5);
    if (checksWidths())
      noteOverWidth(table, overWidthOf(q, 2 * w + 6), kKeyWidths,
                    cp866Lit(" сегмента ключа ").data() + std::to_string(keyNum) +
                        cp866Lit(" по полю ").data() + wideToNarrow(segment.fieldName));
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

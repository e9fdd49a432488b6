// FmtDbAccessor: reading dictionary tables with their fields and keys.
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
FmtTableList FmtDbAccessor::readTables(const std::vector<std::string>* names) {
  open();
  if (!postgres_) return readAllTables(names);
  runStatement("SET client_encoding TO 'UTF8'", nullptr);
  textPage_ = kUtf8Page;
  try {
    FmtTableList tables = readAllTables(names);
    textPage_ = -1;
    runStatement("SET client_encoding TO 'WIN866'", nullptr);
    return tables;
  } catch (...) {
    textPage_ = -1;
    runStatement("SET client_encoding TO 'WIN866'", nullptr);
    throw;
  }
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

FmtTableList FmtDbAccessor::readAllTables(const std::vector<std::string>* names) {
  CKtdConnection& con = open();
  return guarded([&] {
    std::string sql = "SELECT " + textColumn("T_NAME") + ", " + textColumn("T_OWNER") +
                      ", T_CACHESIZE, T_PKIDX, T_BLOBTYPE, T_BLOBLEN, " + textColumn("T_COMMENT") +
                      ", T_FLAGS, T_ID FROM FMT_NAMES";
    std::set<std::string> missing;
    if (names && !names->empty()) sql += nameWhereClause(*names);
    FmtQueryParams params;
    FmtQuery q(con, dialect(sql));
    if (names)
      for (const std::string& name : *names) {
        params.text(q.cmd, sentText(name));
        missing.insert(name);
      }

    FmtTableList tables;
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
      int32_t id = q.number(3 * w + 5);
      readFields(id, *table);
      readKeys(id, *table);
      missing.erase(wideToNarrow(table->name));
      tables.push_back(std::move(table));
    }
    reportMissingTables(missing);
    return tables;
  });
}

void FmtDbAccessor::readFields(int32_t tableId, FmtTableElement& table) {
  FmtQueryParams params;
  FmtQuery q(*con_, dialect("SELECT " + textColumn("T_NAME") +
                            ", T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, " +
                            textColumn("T_COMMENT") +
                            " FROM FMT_FIELDS WHERE T_FMTID = ? ORDER BY T_OFFSET, T_ID"));
  params.id(q.cmd, tableId);
  const int32_t w = textWidth();
  while (q.next()) {
    FmtFieldElement field;
    field.name = readText(q, 0);
    field.type = q.number(w);
    field.size = q.number(w + 1);
    field.outLen = q.number(w + 2);
    field.decPoint = q.number(w + 3);
    field.hidden = q.at(w + 4).AsKTDCHAR() == 1;
    field.comment = readText(q, w + 5);
    table.fields.push_back(std::move(field));
  }
}

void FmtDbAccessor::readKeys(int32_t tableId, FmtTableElement& table) {
  FmtQueryParams params;
  FmtQuery q(*con_, dialect("SELECT " + textColumn("F.T_NAME") +
                            ", K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, K.T_ISREAL, " +
                            textColumn("K.T_COMMENT") +
                            " FROM FMT_KEYS K, FMT_FIELDS F WHERE K.T_FMTID=F.T_FMTID AND "
                            "K.T_FMTFLDID=F.T_ID AND K.T_FMTID=? ORDER BY T_KEYNUM, T_SEGNUM"));
  params.id(q.cmd, tableId);
  const int32_t w = textWidth();
  while (q.next()) {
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

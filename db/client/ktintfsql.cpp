// The plain function table's generated statements: INSERT, DELETE and
// UPDATE over the cursor's table from the host's value records, every
// value bound as a parameter, every name in the text a plain identifier.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "ktintfcursor.h"

namespace {

bool isNull(const tagKTINTFVALUE& v) { return v.lengthWord && *v.lengthWord == KTD_IND_NULL; }

bool identifierChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#'; }

}  // namespace

std::string ktIntfMissingKey(const std::string& name) {
  return "Key column " + name + " is not in the recordset";
}

bool ktIntfPlainIdentifier(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos) return false;
  const std::string first = text.substr(0, dot);
  const std::string second = dot == std::string::npos ? "x" : text.substr(dot + 1);
  for (const std::string& part : {first, second}) {
    if (part.empty()) return false;
    for (unsigned char c : part)
      if (!identifierChar(c)) return false;
  }
  return true;
}

const std::string& CKtdIntfCursor::tableName() {
  if (!tableNameUsable || !table.empty() || !recordset) return table;
  char buffer[1024];
  try {
    table = recordset->getTableName(buffer);
  } catch (...) {
    table.clear();
    return table;
  }
  if (table.empty()) {
    tableNameUsable = false;
    // The module's refusal is answered by the empty name; left in the list
    // it would read as part of the next failure's text.
    if (environment) environment->clearErrors();
  }
  return table;
}

std::string CKtdIntfCursor::columnName(int32_t index) {
  std::string name = field(index).getName();
  auto alias = aliases.find(name);
  return alias == aliases.end() ? name : alias->second;
}

std::vector<int32_t> CKtdIntfCursor::keyFields(std::string& missing) {
  std::vector<tagKTDRSNAMEBINDING> key, keys;
  recordset->GetPKInfo(key, keys);
  std::vector<int32_t> columns;
  for (const tagKTDRSNAMEBINDING& b : key) {
    if (b.ordinal == 0 || columns.size() == 30) break;
    const std::string name(b.name, strnlen(b.name, sizeof b.name));
    int32_t found = -1;
    for (int32_t i = 0; found < 0 && i < recordset->getFldCount(); ++i)
      if (strcasecmp(columnName(i).c_str(), name.c_str()) == 0) found = i;
    if (found < 0) {
      missing = name;
      break;
    }
    columns.push_back(found);
  }
  return columns;
}

std::vector<int32_t> CKtdIntfCursor::keyColumns(std::string& missing) {
  std::vector<int32_t> columns = keyFields(missing);
  if (!missing.empty()) return columns;
  if (columns.empty()) {
    for (int32_t i = 0; i < recordset->getFldCount(); ++i) columns.push_back(i);
    return columns;
  }
  // The key lookup may have left driver errors that concern nobody now.
  if (environment) environment->clearErrors();
  return columns;
}

// Prepares the statement's command, binds one input parameter per value and
// executes; the result of the whole entry.
int32_t CKtdIntfCursor::run(Statement kind, const std::string& text,
                            const std::vector<const tagKTINTFVALUE*>& params) {
  std::unique_ptr<CKtdCommand>& cmd = statements[kind];
  if (!cmd) {
    cmd = std::make_unique<CKtdCommand>(*connection, "");
    cmd->setNullConversion(true);
  }
  cmd->close();
  cmd->clearParams();
  cmd->setCmdText(text.c_str());
  for (const tagKTINTFVALUE* v : params)
    cmd->addParam("", static_cast<KTDValType_t>(v->type), v->value, v->lengthWord, v->length);
  const int32_t result = cmd->execute();
  if (result == KTD_RC_NO_DATA) {
    lastError = "No data to update";
    return 1;
  }
  if ((result & 3) == 0) {
    lastError = "KTD Error";
    return 1;
  }
  return 0;
}

namespace {

// The checks every generated statement makes first; an empty text when the
// statement may be built.
std::string refusal(CKtdIntfCursor& c, const std::vector<int32_t>& columns) {
  if (!c.recordset || !c.connection || c.tableName().empty()) return "Cannot get table name";
  if (!ktIntfPlainIdentifier(c.tableName())) return "Not a plain identifier: " + c.tableName();
  for (int32_t i : columns) {
    const std::string name = c.columnName(i);
    if (!ktIntfPlainIdentifier(name)) return "Not a plain identifier: " + name;
  }
  return std::string();
}

// The statement's key columns into keys; a refusal text when they cannot
// be named.
std::string keyRefusal(CKtdIntfCursor& c, std::vector<int32_t>& keys) {
  std::string missing;
  keys = c.keyColumns(missing);
  return missing.empty() ? refusal(c, keys) : ktIntfMissingKey(missing);
}

std::vector<int32_t> allColumns(CKtdIntfCursor& c) {
  std::vector<int32_t> columns;
  for (int32_t i = 0; c.recordset && i < c.recordset->getFldCount(); ++i) columns.push_back(i);
  return columns;
}

// "A IS NULL AND B = ?" over the key columns, with the values it binds.
std::string keyConditions(CKtdIntfCursor& c, const std::vector<int32_t>& keys,
                          tagKTINTFVALUE* values, std::vector<const tagKTINTFVALUE*>& params) {
  std::string text;
  for (size_t k = 0; k < keys.size(); ++k) {
    const tagKTINTFVALUE& v = values[keys[k]];
    if (k) text += " AND ";
    text += c.columnName(keys[k]);
    if (isNull(v)) {
      text += " IS NULL";
    } else {
      text += " = ?";
      params.push_back(&v);
    }
  }
  return text;
}

}  // namespace

int32_t CKtdIntfCursor::insertRecord(tagKTINTFVALUE* values) {
  const std::vector<int32_t> columns = allColumns(*this);
  if (std::string why = refusal(*this, columns); !why.empty()) {
    lastError = why;
    return 1;
  }
  std::string names, markers;
  std::vector<const tagKTINTFVALUE*> params;
  for (int32_t i : columns) {
    if (i) names += ",", markers += ",";
    names += columnName(i);
    if (isNull(values[i])) {
      markers += "NULL";
    } else {
      markers += "?";
      params.push_back(&values[i]);
    }
  }
  return run(stmtInsert, "INSERT INTO " + table + " (" + names + ")VALUES (" + markers + ")",
             params);
}

int32_t CKtdIntfCursor::deleteRecord(tagKTINTFVALUE* values) {
  if (std::string why = refusal(*this, {}); !why.empty()) {
    lastError = why;
    return 1;
  }
  std::vector<int32_t> keys;
  if (std::string why = keyRefusal(*this, keys); !why.empty()) {
    lastError = why;
    return 1;
  }
  std::vector<const tagKTINTFVALUE*> params;
  const std::string where = keyConditions(*this, keys, values, params);
  return run(stmtDelete, "DELETE FROM " + table + " WHERE " + where, params);
}

int32_t CKtdIntfCursor::updateRecord(tagKTINTFVALUE* newValues, tagKTINTFVALUE* oldValues,
                                     ktIntfCompare_t compare) {
  if (std::string why = refusal(*this, {}); !why.empty()) {
    lastError = why;
    return 1;
  }
  std::vector<int32_t> changed;
  for (int32_t i : allColumns(*this)) {
    const bool newNull = isNull(newValues[i]), oldNull = isNull(oldValues[i]);
    // Without the host's comparison every value that is not NULL on both
    // sides is written.
    const bool same = compare ? compare(&newValues[i], oldValues[i].value, 1) != 0 : newNull;
    if (newNull != oldNull || !same) changed.push_back(i);
  }
  if (changed.empty()) return 0;
  // Only the columns the statement names must be plain: a computed column
  // that is not written does not stop the row's update.
  std::vector<int32_t> keys;
  std::string why = refusal(*this, changed);
  if (why.empty()) why = keyRefusal(*this, keys);
  if (!why.empty()) {
    lastError = why;
    return 1;
  }
  std::string set;
  std::vector<const tagKTINTFVALUE*> params;
  for (size_t k = 0; k < changed.size(); ++k) {
    const tagKTINTFVALUE& v = newValues[changed[k]];
    if (k) set += ", ";
    set += columnName(changed[k]) + " = ";
    if (isNull(v)) {
      set += " NULL ";
    } else {
      set += " ? ";
      params.push_back(&v);
    }
  }
  const std::string where = keyConditions(*this, keys, oldValues, params);
  return run(stmtUpdate, "UPDATE " + table + " SET " + set + "WHERE " + where, params);
}

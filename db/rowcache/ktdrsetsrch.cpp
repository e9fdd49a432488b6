// The statements of table mode on their own driver commands: made on the
// connection on first use, their placeholders bound in the order the text
// holds them (key values, the range of the order columns, the additional
// parameters, on SQLite and PostgreSQL the row limit), then executed asking
// for a number of rows.  Key values are always bound, never written into
// the text.
//
// The drivers of SQLite and PostgreSQL read a whole result when they
// execute it, whatever row limit they are given (sqliteodbc also keeps a
// statement cut short by one running after its cursor closes, and the next
// close then interrupts every later statement of the connection): there the
// limit is the statement's own "LIMIT ?", so that a page costs its rows and
// not the rest of the table.
#include <strings.h>

#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

tagKTDBINDING input(uint32_t ordinal, uint32_t type, void* data, int32_t* indicator,
                    int32_t length) {
  tagKTDBINDING b{};
  b.ordinal = ordinal;
  b.direction = KTDPARAM_INPUT;
  b.valueType = type;
  b.data = data;
  b.indicator = indicator;
  b.bufferLength = length;
  return b;
}

bool seekComparison(int32_t cond) {
  return cond == KTDFIND_LESS || cond == KTDFIND_GREATER || cond == KTDFIND_GREATER_EQUAL ||
         cond == KTDFIND_LESS_EQUAL;
}

}  // namespace

bool KTDRecordSetImpl::ownsRowLimit() const {
  return Dialect() == KTDSqlDialect::sqlite || Dialect() == KTDSqlDialect::postgres;
}

const KTDColumnDesc* KTDRecordSetImpl::keyColumn(const tagKTDRSNAMEBINDING& key) const {
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  const std::string name(key.name, strnlen(key.name, sizeof key.name));
  for (const KTDColumnDesc& c : columns)
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  if (key.ordinal >= 1 && key.ordinal <= columns.size()) return &columns[key.ordinal - 1];
  return nullptr;
}

void KTDRecordSetImpl::appendRowKey(std::vector<tagKTDBINDING>& bindings,
                                    const tagKTDRSNAMEBINDING& key, unsigned char* row) {
  const KTDColumnDesc* c = keyColumn(key);
  if (c == nullptr || row == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  int32_t indicator = 0;
  std::memcpy(&indicator, row + c->lenInd, sizeof indicator);
  if (indicator == KTD_IND_NULL) KTD_RAISE(4, KTDMSG_NULL_IN_KEY, 2, 1, 2, this);
  const uint32_t type = c->type | (c->wide ? uint32_t(KTDBIND_NATIONAL) : 0u);
  bindings.push_back(input(uint32_t(bindings.size() + 1), type, row + c->value,
                           reinterpret_cast<int32_t*>(row + c->lenInd), c->size));
}

void KTDRecordSetImpl::bindSearchParameters(Statement& s, KeySource values,
                                            const std::vector<tagKTDRSNAMEBINDING>& keys,
                                            const void* firstValues, const void* secondValues,
                                            int32_t hintKind, int32_t cond) {
  std::vector<tagKTDBINDING> bindings;
  auto next = [&bindings] { return uint32_t(bindings.size() + 1); };
  auto keyValue = [&](const tagKTDRSNAMEBINDING& k) {
    if (values.image != nullptr) {
      auto* at = const_cast<unsigned char*>(values.image) + k.offset;
      bindings.push_back(input(next(), k.valueType, at, nullptr, k.length));
      return;
    }
    appendRowKey(bindings, k, cache_.RowAt(values.row));
  };

  if (!emptyQuery_) {
    const bool rangeOnly =
        hintKind == 2 && (cond == KTDFIND_GREATER_EQUAL || cond == KTDFIND_LESS_EQUAL);
    if (cond == KTDFIND_EQUAL) {
      for (const tagKTDRSNAMEBINDING& k : keys) keyValue(k);
    } else if (!rangeOnly && seekComparison(cond)) {
      // The seek predicate names each column before the last twice (its
      // range and its equality), fixed columns once, and the last once.
      const int32_t fixed = values.fixedKeys;
      const int32_t n = int32_t(keys.size());
      for (int32_t i = 1; i <= n; ++i) {
        const tagKTDRSNAMEBINDING& k = keys[size_t(i - 1)];
        if (i < n && i > fixed) keyValue(k);
        keyValue(k);
      }
    }
    if (hintKind == 2 || hintKind == 3) {
      if (firstValues == nullptr || secondValues == nullptr)
        KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
      for (const tagKTDRSNAMEBINDING& b : orderBindings_) {
        auto* low = static_cast<unsigned char*>(const_cast<void*>(firstValues)) + b.offset;
        auto* high = static_cast<unsigned char*>(const_cast<void*>(secondValues)) + b.offset;
        if (b.direction == 2) std::swap(low, high);
        bindings.push_back(input(next(), b.valueType, low, nullptr, b.length));
        bindings.push_back(input(next(), b.valueType, high, nullptr, b.length));
      }
    }
  }
  for (const tagKTDBINDING& p : additionalParams_)
    bindings.push_back(input(next(), p.valueType & ~uint32_t(KTDBIND_COLUMN | KTDBIND_REBIND),
                             p.data, nullptr, p.bufferLength));
  if (ownsRowLimit()) bindings.push_back(input(next(), KTDLONG, &s.limit, nullptr, sizeof s.limit));

  s.params = -1;
  if (bindings.empty()) return;
  if (!succeeded(cmd_->KTDCmd_Bind(s.handle, int32_t(bindings.size()), bindings.data(), &s.params)))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

bool KTDRecordSetImpl::OpenSearchCommand(Statement& s, const std::string& text, KeySource values,
                                         const std::vector<tagKTDRSNAMEBINDING>& keys,
                                         int32_t maxRows, const void* firstValues,
                                         const void* secondValues, int32_t hintKind, int32_t cond) {
  if (s.handle == nullptr) {
    int32_t cursorType = KTDCURSOR_FORWARD_ONLY, server = 0, client = clientEncoding_;
    tagKTDPROPERTY props[3] = {
        {KTDPROP_CURSOR_TYPE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &cursorType},
        {KTDPROP_SERVER_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &server},
        {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &client},
    };
    if (!succeeded(cmd_->KTDCmd_Create(connection_, &s.handle, 3, props))) {
      s.handle = nullptr;
      KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
    }
    if (nullConversion_) {
      int32_t on = 1;
      cmd_->KTDCmd_SetAttribute(s.handle, KTDPROP_NULL_CONVERSION, KTDLONG, &on);
    }
  } else if (s.cursorOpen) {
    s.cursorOpen = false;
    if (!succeeded(cmd_->KTDCmd_CloseCursor(s.handle, 1)))
      KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  bindSearchParameters(s, values, keys, firstValues, secondValues, hintKind, cond);
  return runSearchText(s, text, maxRows);
}

bool KTDRecordSetImpl::runSearchText(Statement& s, const std::string& text, int32_t maxRows) {
  s.limit = maxRows;
  // An empty text (a navigation column without a direction) is a statement
  // that cannot run: the driver would run its previous text instead.
  bool ran = false;
  if (!text.empty()) {
    int32_t rows = maxRows, mode = KTDEXEC_PREPARE_EXECUTE;
    std::string sql = text;
    if (ownsRowLimit()) {
      // Before a lock suffix, which PostgreSQL wants last.
      const std::string lock = lockSuffix();
      const bool locked = !lock.empty() && sql.size() >= lock.size() &&
                          sql.compare(sql.size() - lock.size(), lock.size(), lock) == 0;
      sql.insert(locked ? sql.size() - lock.size() : sql.size(), " LIMIT ?");
    }
    std::vector<tagKTDPROPERTY> props = {
        {KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, sql.data()}};
    if (!ownsRowLimit())
      props.push_back({KTDPROP_MAX_ROWS, KTDMODE_REQUIRED, 0, {}, KTDLONG, &rows});
    // A search that runs one text again and again has the driver prepare
    // it once and execute it until the text changes.
    if (s.prepared) props.push_back({KTDPROP_EXEC_MODE, KTDMODE_REQUIRED, 0, {}, KTDLONG, &mode});
    ran = succeeded(cmd_->KTDCmd_Execute(s.handle, int32_t(props.size()), props.data(), s.params));
  }
  s.cursorOpen = true;
  if (ran) return true;
  if (lockType_ != 0) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  return false;
}

bool KTDRecordSetImpl::OpenRowSearchCommand(Statement& s, const std::string& text, int32_t row,
                                            const std::vector<tagKTDRSNAMEBINDING>& keys,
                                            int32_t maxRows, int32_t hintKind, int32_t cond) {
  const tagKTDADVHINTS* h = hints();
  KeySource values;
  values.row = row;
  values.fixedKeys = h != nullptr ? h->fixedKeys : 0;
  return OpenSearchCommand(s, text, values, keys, maxRows, h ? h->firstValues : nullptr,
                           h ? h->secondValues : nullptr, hintKind, cond);
}

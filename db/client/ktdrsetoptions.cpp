// CKtdRecordset: local filter and sort, the tools condition, additional
// bound values, and the options and reads of an open recordset.
#include "ktdrecordset.h"

// The slot takes a writable pointer even for setting, hence the cast.
void CKtdRecordset::setTextOption(int32_t id, const std::string& text) {
  check(m_intf->rs.KTDRSet_SetOption(m_handle, id, KTDLPSTR, const_cast<char*>(text.c_str())),
        XKtdError::srcRecordsetModule);
}

// The value the module writes for a long option, or preset when it fails.
int32_t CKtdRecordset::getLongOption(int32_t id, int32_t preset) {
  int32_t value = preset;
  // A result whose low two bits are both clear is a failure. The preset is returned then, even if
  // the module has already written to value.
  if ((m_intf->rs.KTDRSet_GetOption(m_handle, id, KTDLONG, &value) & 3) == 0) return preset;
  return value;
}

// Shares KTDRSOPT_FILTER with the text filter and differs only in being sent as a long; m_filter
// keeps its former text.
void CKtdRecordset::setFilter(int32_t statusMask) {
  makeopen();
  setLongOption(KTDRSOPT_FILTER, statusMask, true);
}

void CKtdRecordset::setFilter(const char* text) {
  makeopen();
  // Null counts as an empty text. The member is set before the module sees the text.
  m_filter = text ? text : "";
  setTextOption(KTDRSOPT_FILTER, m_filter);
}

void CKtdRecordset::setSort(const char* text) {
  makeopen();
  m_sortString = text ? text : "";
  setTextOption(KTDRSOPT_SORT, m_sortString);
}

// Unlike the filter and the sort, this does not open the recordset but requires it to be open.
void CKtdRecordset::applyToolsWhereCond(bool apply) {
  requireOpen();
  // Sending an empty text switches the condition off while m_toolsWhere keeps it, so a later call
  // with true can apply it again.
  std::string text = apply ? m_toolsWhere : std::string();
  const int32_t result =
      m_intf->rs.KTDRSet_SetOption(m_handle, KTDRSOPT_TOOLS_WHERE, KTDLPSTR, text.data());
  // Narrower than the test of the low two bits used elsewhere: only exactly 2 and 3 pass. A result
  // of 1 or -1 is odd and raises the plain error, while 0 raises the SQL one.
  if (result == 2 || result == 3) return;
  const bool odd = (result & 1) != 0;
  throw XKtdError(XKtdError::srcRecordsetModule, odd ? "Plain error. " : "SQL Errors occured. ",
                  GetEnvironment(), !odd);
}

// ---- Additional bound values ----------------------------------------------

void CKtdRecordset::addAdditionalParam(KTDValType_t type, void* value, int32_t length) {
  makeopen();
  tagKTDBINDING binding{};
  binding.direction = KTDPARAM_INPUT;
  binding.valueType = type;
  // The binding carries the caller's pointer, not a copy of the value.
  binding.data = value;
  binding.bufferLength = length;
  check(m_intf->rs.KTDRSet_SetOption(m_handle, KTDRSOPT_ADDITIONAL_PARAMS, KTDBINARY, &binding),
        XKtdError::srcRecordsetModule);
}

void CKtdRecordset::getAdditionalParams(tagKTDBINDING*& first, int32_t& count) {
  makeopen();
  // Both outputs are cleared first, so a failure of the first read does not leave the caller with
  // old values.
  first = nullptr;
  count = 0;
  check(m_intf->rs.KTDRSet_GetOption(m_handle, KTDRSOPT_ADDITIONAL_PARAMS, KTDBINARY, &first),
        XKtdError::srcRecordsetModule);
  check(m_intf->rs.KTDRSet_GetOption(m_handle, KTDRSOPT_ADDITIONAL_PARAM_COUNT, KTDLONG, &count),
        XKtdError::srcRecordsetModule);
}

void CKtdRecordset::resetAdditionalParams() {
  requireOpen();
  check(m_intf->rs.KTDRSet_SetOption(m_handle, KTDRSOPT_RESET_ADDITIONAL_PARAMS, 1, nullptr),
        XKtdError::srcRecordsetModule);
}

// ---- Options of an open recordset ----------------------------------------

void CKtdRecordset::setCachingFind(bool on) {
  requireOpen();
  // The module's option says "search without the cache".
  setLongOption(KTDRSOPT_CACHING_FIND, on ? 0 : 1, true);
}

void CKtdRecordset::setEmptyQuery(bool on) {
  requireOpen();
  setLongOption(KTDRSOPT_EMPTY_QUERY, on ? 1 : 0, true);
}

void CKtdRecordset::setFullShiftMode(int32_t mode) {
  requireOpen();
  setLongOption(KTDRSOPT_FULL_SHIFT_MODE, mode, true);
}

void CKtdRecordset::EnablePassiveControl(bool on) {
  requireOpen();
  setLongOption(KTDRSOPT_PASSIVE_CONTROL, on ? 1 : 0, true);
}

// Batches do not nest here: the option is simply set to 1 and back to 0, so one endBatch ends any
// number of beginBatch calls.
void CKtdRecordset::beginBatch() {
  requireOpen();
  setLongOption(KTDRSOPT_BATCH, 1, true);
}

void CKtdRecordset::endBatch() {
  requireOpen();
  setLongOption(KTDRSOPT_BATCH, 0, true);
}

int32_t CKtdRecordset::getCurPos() {
  requireOpen();
  int32_t position = -1;
  if ((m_intf->rs.KTDRSet_GetOption(m_handle, KTDRSOPT_CUR_POS, KTDLONG, &position) & 3) == 0)
    return -1;
  // The module counts rows from 1 and callers from 0: position 1 becomes 0, and position 0 becomes
  // -1, the same value as for a failed read.
  return position - 1;
}

// ---- Other reads and settings ---------------------------------------------

char* CKtdRecordset::getTableName(char* buffer) {
  // No buffer size reaches the module, so the caller must provide enough room; GetPKInfo passes
  // 1024 bytes. The buffer holds an empty string when there is no handle or the read fails.
  buffer[0] = 0;
  if (m_intf && m_handle &&
      (m_intf->rs.KTDRSet_GetOption(m_handle, KTDRSOPT_TABLE_NAME, KTDLPSTR, buffer) & 3) == 0)
    buffer[0] = 0;
  return buffer;
}

char* CKtdRecordset::getAllRecordsSql(char* buffer) {
  makeopen();
  buffer[0] = 0;
  check(m_intf->rs.KTDRSet_GetOption(m_handle, KTDRSOPT_ALL_RECORDS_SQL, KTDLPSTR, buffer),
        XKtdError::srcRecordsetModule);
  return buffer;
}

bool CKtdRecordset::setAutoincField(int32_t index) {
  makeopen();
  // The unsigned comparison covers both ends: -1 turns into 4294967295 and is refused like an
  // index past the last field.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(getFldCount())) return false;
  setLongOption(KTDPROP_AUTOINC_FIELD, index, true);
  m_autoincField = index;
  return true;
}

bool CKtdRecordset::setAutoincField(const char* name) {
  makeopen();
  const int32_t index = findField(name);
  return index >= 0 && setAutoincField(index);
}

void CKtdRecordset::setSequenceName(const char* name) {
  makeopen();
  std::string text = name ? name : "";
  setTextOption(KTDPROP_SEQUENCE_NAME, text);
  // Stored only after the module's result has passed the check, unlike the filter and sort texts.
  m_sequenceName = text;
}

bool CKtdRecordset::setSpecField(int32_t column, int32_t kind) {
  // Tested before makeopen, so a cursor of another type is not opened just to be refused.
  if (m_cursorType != KTDCURSOR_STATIC) return false;
  makeopen();
  if (kind != 1 || !m_intf || !m_handle) return false;
  int32_t value = column;
  m_intf->rs.KTDRSet_SetOption(m_handle, KTDRSOPT_SPEC_FIELD, KTDLONG, &value);
  // Success is judged by reading the option back, not by the result of setting it.
  return getLongOption(KTDRSOPT_SPEC_FIELD, -1) == column;
}

int32_t CKtdRecordset::getSpecField(int32_t) {
  if (m_cursorType != KTDCURSOR_STATIC || !m_opened || !m_intf || !m_handle) return 0;
  return getLongOption(KTDRSOPT_SPEC_FIELD, 0);
}

void CKtdRecordset::addField(const char* name, KTDValType_t type, int32_t size, int32_t extra) {
  if (m_cursorType != KTDCURSOR_STATIC || m_tableMode) return;
  makeopen();
  // Only the type and the size are given; the other members stay 0.
  const tagKTDRSETBINDING column{0, type, size, 0, 0};
  check(m_intf->KTDRSet_AddField(m_handle, &column, name ? name : "", extra),
        XKtdError::srcRecordsetModule);
  // The column set has changed, so the accessor is built again.
  createDefaultAccessor();
}

void CKtdRecordset::refreshRecord() {
  if (!m_opened) return;
  // The multi-recordset table has no record refresh in its slots.
  if (m_tableMode)
    throw XKtdError(XKtdError::srcTableRecordset, "Not implemented with current cursor type.",
                    GetEnvironment(), false);
  // The refresh command and its parameter bindings must reach the module before the refresh that
  // may run it.
  activateUserCmd(KTDRSCMD_REFRESH);
  check(m_intf->KTDRSet_RefreshRecord(m_handle), XKtdError::srcRecordsetModule);
  updateAccessors(false);
}

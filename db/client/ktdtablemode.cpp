// CKtdRecordset in table mode: built over a connection from a table
// definition, opened through the module's multi-recordset table, which
// generates and runs the statements itself.
#include <cstring>
#include <iterator>

#include "ktdconnection.h"
#include "ktdenvironment.h"
#include "ktdpropset.h"
#include "ktdrecordset.h"

namespace {

// Creation options of a multi-recordset that have no name of their own.
constexpr int32_t kAllWrittenChanged = 125;
constexpr int32_t kFormatColumn = 129;
constexpr int32_t kRestoreOnCancel = 140;

// The length is bounded by the array, because a name that fills it completely has no terminating
// zero.
std::string nameOf(const tagKTDRSNAMEBINDING& b) {
  return std::string(b.name, strnlen(b.name, sizeof b.name));
}

// A null list contains nothing.
bool hasOrdinal(const tagKTDRSNAMEBINDING* list, uint32_t ordinal) {
  for (; list && list->ordinal != 0; ++list)
    if (list->ordinal == ordinal) return true;
  return false;
}

// The ORDER BY text of the definition: the order columns (base-table
// columns qualified by the alias "t"), then the key columns the order does
// not name, so that the order is total.
std::string orderByText(const tagKTDRSNAMEBINDING* orderBy, const tagKTDRSNAMEBINDING* key,
                        int32_t tableColumns) {
  // With five table columns, an order by NAME (ordinal 2, direction 2) and a key ID (ordinal 1),
  // the text becomes " t.NAME DESC , t.ID".
  std::string text;
  for (const tagKTDRSNAMEBINDING* b = orderBy; b->ordinal != 0; ++b) {
    if (b != orderBy) text += ",";
    if (b->ordinal < static_cast<uint32_t>(tableColumns)) text += " t.";
    text += nameOf(*b);
    if (b->direction == 2) text += " DESC ";
  }
  for (const tagKTDRSNAMEBINDING* b = key; b && b->ordinal != 0; ++b) {
    // Compared by ordinal, not by name. A key column that is already in the order must not be
    // appended a second time.
    if (hasOrdinal(orderBy, b->ordinal)) continue;
    text += ", t." + nameOf(*b);
    if (b->direction == 2) text += " DESC ";
  }
  return text;
}

// Columns A and B give "t.A, t.B", with the same alias that orderByText uses. A null definition
// gives an empty text.
std::string columnList(const tagKTDRSNAMEBINDING* recDef) {
  std::string text;
  for (const tagKTDRSNAMEBINDING* b = recDef; b && b->ordinal != 0; ++b)
    text += (b == recDef ? "t." : ", t.") + nameOf(*b);
  return text;
}

}  // namespace

// Only records the definition; nothing is opened or sent until makeopenMulti. The binding lists,
// the hints and the buffer are kept as the caller's pointers, so they must still be valid when the
// recordset is opened, and again at each reopening.
CKtdRecordset::CKtdRecordset(CKtdConnection& connection, char* tableName,
                             tagKTDRSNAMEBINDING* primaryKey, tagKTDRSNAMEBINDING** keyDefs,
                             tagKTDRSNAMEBINDING* recDef, tagKTDADVHINTS* hints, void* buffer,
                             const char* depFields, const char* depTables, const char* joinCond,
                             const char* whereCond, int32_t tableColumns, bool tableFlag,
                             int32_t pageSize, tagKTDRSNAMEBINDING* orderBy)
    : CKtdRecordset() {
  m_tableMode = true;
  m_pageSize = pageSize;
  m_keyDefs = keyDefs;
  m_tableName = tableName;
  m_primaryKey = primaryKey;
  m_tableColumns = tableColumns;
  m_recDef = recDef;
  m_buffer = buffer;
  m_hints = hints;
  m_tableFlag = tableFlag;
  m_orderBy = orderBy;
  m_maxPages = -1;
  // orderByText reads orderBy without a null test, so this condition guards it. Without an order
  // the text stays empty, even when there is a primary key.
  if (orderBy) m_orderByText = orderByText(orderBy, primaryKey, tableColumns);
  m_connection = &connection;
  setDepFields(depFields);
  setDepTables(depTables);
  setJoinCond(joinCond);
  setWhereCond(whereCond);
  m_toolsWhere.clear();
}

// Guards the setters below. The definition is handed to the module when the recordset is created,
// so a change made while it is open would not reach the module.
void CKtdRecordset::refuseDefinitionChange() const {
  if (m_opened)
    throw XKtdError(XKtdError::srcTableRecordset, "Property is read-only while object is opened. ",
                    GetEnvironment(), false);
}

void CKtdRecordset::setTableName(char* name) {
  refuseDefinitionChange();
  m_tableName = name;
}

void CKtdRecordset::setPrimaryKey(tagKTDRSNAMEBINDING* key) {
  refuseDefinitionChange();
  m_primaryKey = key;
}

void CKtdRecordset::setKeyDef(tagKTDRSNAMEBINDING** keyDefs) {
  refuseDefinitionChange();
  m_keyDefs = keyDefs;
}

void CKtdRecordset::setRecDef(tagKTDRSNAMEBINDING* recDef) {
  refuseDefinitionChange();
  m_recDef = recDef;
}

void CKtdRecordset::makeopenMulti() {
  if (m_opened) return;
  recordsetModule();
  // The interface is shared through CKtdEnvironment: the first table-mode opening looks it up, and
  // later ones reuse it.
  auto* multi = static_cast<const tagIKTMultiRecordSet*>(CKtdEnvironment::GetMRecordsetInterface());
  if (!multi) {
    multi = static_cast<const tagIKTMultiRecordSet*>(recordsetTable("IKTMultiRecordSet"));
    CKtdEnvironment::SetMRecordsetInterface(const_cast<tagIKTMultiRecordSet*>(multi));
  }
  auto failTable = [this](const char* text) {
    throw XKtdError(XKtdError::srcTableRecordset, text, GetEnvironment(), false);
  };
  if (!m_connection) failTable("Invalid connection. ");
  // The connection has to be open before its handle goes into the properties below.
  m_connection->open();
  CKtdEnvironment* env = GetEnvironment();
  auto driverEntry =
      env ? reinterpret_cast<KTDGetModuleInterface_t>(env->GetOdbcInterface()) : nullptr;
  // A null environment ends here too, so the error sink can be taken from env further down without
  // another test.
  if (!driverEntry) failTable("Cannot find KTDGetModuleInterface in library. ");
  const tagKTDModuleInterface* record = driverEntry("IKTCmd", "odbcgate");
  if (!record || !record->table) failTable("Illegal interface. ");
  m_driverCmd = static_cast<const tagIKTCmd*>(record->table);

  m_multi = multi;
  // The shared code calls the module through m_intf, so the slots this mode has are copied into a
  // table of the common layout. The others stay null, among them KTDRSet_RefreshRecord, which is
  // why refreshRecord refuses table mode. Any new call through m_intf outside rs needs the same
  // guard.
  m_multiSlots = {};
  m_multiSlots.rs = multi->rs;
  m_multiSlots.KTDRSet_AddField = multi->KTDRSet_AddField;
  // Points into this object, so the object must not change its address while it is open.
  m_intf = &m_multiSlots;

  // This text and the copies below are passed by address, so they have to stay in scope until
  // KTDMRSet_Create has returned.
  const std::string columns = columnList(m_recDef);
  int32_t maxPages = m_maxPages;
  int32_t tableColumns = m_tableColumns;
  int32_t curResult = m_curResult;
  int32_t zero = 0;
  int32_t tableFlag = m_tableFlag ? 1 : 0;
  int32_t blobLimit = m_blobLimit;
  int32_t blobCache = m_blobCache;
  int32_t pageSize = m_pageSize;
  tagKTDPROPERTY props[] = {
      ktdPointerProp(KTDRSOPT_CON_HANDLE, m_connection->GetHandle()),
      ktdTextProp(KTDRSOPT_TABLE_NAME, m_tableName),
      ktdPointerProp(KTDRSOPT_CON_INTERFACE, m_connection->GetIntf()),
      ktdPointerProp(KTDRSOPT_CMD_INTERFACE, m_driverCmd),
      ktdPointerProp(KTDRSOPT_PRIMARY_KEY, m_primaryKey),
      ktdPointerProp(KTDRSOPT_KEY_DEFS, m_keyDefs),
      ktdLongProp(KTDRSOPT_MAX_PAGES, &maxPages),
      ktdPointerProp(KTDRSOPT_BUFFER, m_buffer),
      ktdTextProp(KTDRSOPT_DEP_FIELDS, m_depFields.c_str()),
      ktdTextProp(KTDRSOPT_DEP_TABLES, m_depTables.c_str()),
      ktdTextProp(KTDRSOPT_JOIN_COND, m_joinCond.c_str()),
      ktdTextProp(KTDRSOPT_WHERE_COND, m_whereCond.c_str()),
      ktdLongProp(KTDRSOPT_TABLE_COLUMNS, &tableColumns),
      ktdPointerProp(KTDRSOPT_HINTS, m_hints),
      ktdPointerProp(KTDRSOPT_ORDER_BY, m_orderBy),
      ktdLongProp(KTDRSOPT_CUR_RESULT, &curResult),
      ktdLongProp(kAllWrittenChanged, &zero),
      ktdTextProp(KTDRSOPT_TOOLS_WHERE, m_toolsWhere.c_str()),
      ktdTextProp(KTDRSOPT_COLUMN_LIST, columns.c_str()),
      ktdLongProp(kFormatColumn, &tableFlag),
      ktdLongProp(KTDRSOPT_BLOB_LIMIT, &blobLimit),
      ktdLongProp(KTDRSOPT_BLOB_CACHE, &blobCache),
      ktdLongProp(kRestoreOnCancel, &zero),
      ktdLongProp(KTDRSOPT_PAGE_SIZE, &pageSize),
  };
  // Adding or removing an option means changing this number as well.
  static_assert(std::size(props) == 24);
  const int32_t result = multi->KTDMRSet_Create(&m_handle, static_cast<int32_t>(std::size(props)),
                                                props, env->getErrSink());
  if ((result & 3) == 0) {
    // With no handle, closeMulti will not call the module, and since m_opened is still false a
    // later makeopen can try again.
    m_handle = nullptr;
    failTable("Error creating MultiRecordset. ");
  }
  // The fields wait for the first positioning.
  m_opened = true;
}

// Common ending of the table-mode moves, which set lockMoving beforehand. Success resets it to
// lockNone and loads the row, a refused lock turns it into lockFailed, and no data leaves it as it
// is. Fields are created after success and after no data, but not after other failures.
bool CKtdRecordset::tableModeMove(int32_t result) {
  if ((result & 3) != 0 || result == KTD_RC_NO_DATA) firstMoveDone();
  if ((result & 3) != 0) {
    m_lockState = lockNone;
    updateAccessors(false);
    return true;
  }
  if (result == KTD_RC_LOCK_FAILED) m_lockState = lockFailed;
  return false;
}

bool CKtdRecordset::moveFirstMulti() {
  makeopen();
  // Set before the module call, so the state already reads as moving while the call runs.
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MoveFirst(m_handle);
  // Traced before the result is judged, so failed moves are recorded as well.
  traceMultiMove("Mult\\MoveFirst", result);
  return tableModeMove(result);
}

bool CKtdRecordset::moveLastMulti() {
  makeopen();
  m_lockState = lockMoving;
  const int32_t result = m_intf->rs.KTDRSet_MoveLast(m_handle);
  traceMultiMove("Mult\\MoveLast", result);
  return tableModeMove(result);
}

bool CKtdRecordset::movePrevMulti() {
  makeopen();
  const int32_t result = m_intf->rs.KTDRSet_MovePrev(m_handle);
  traceMultiMove("Mult\\MovePrev", result);
  m_lockState = lockMoving;
  if (tableModeMove(result)) return true;
  // Only the start of the data and a refused lock are ordinary outcomes here. Any other failure is
  // raised, whereas moveFirstMulti and moveLastMulti return false for it.
  if (result == KTD_RC_NO_DATA || result == KTD_RC_LOCK_FAILED) return false;
  fail("SQL Errors occured. ");
}

void CKtdRecordset::SwitchRecordset(int32_t number, bool flag) {
  makeopen();
  // The option has to be in place before the switch it applies to.
  setLongOption(KTDRSOPT_SWITCH_RESULT, flag ? 1 : 0, true);
  check(m_multi->KTDMRSet_SwitchRecordset(m_handle, number), XKtdError::srcTableRecordset);
  // Recorded only after the switch has passed the check. makeopenMulti sends it as
  // KTDRSOPT_CUR_RESULT, so a reopened recordset starts with the same number.
  m_curResult = number;
}

// The definition and m_curResult survive, so the recordset can be opened again. A second call
// finds no handle and changes nothing further.
void CKtdRecordset::closeMulti() {
  if (m_multi && m_handle) {
    try {
      // Exceptions are swallowed so that the cleanup below runs whatever the module does.
      m_multi->KTDMRSet_CloseMulti(m_handle);
    } catch (...) {
    }
  }
  m_handle = nullptr;
  // m_multiSlots keeps its contents, but nothing reaches it through m_intf until the next opening.
  m_intf = nullptr;
  m_opened = false;
  deleteFields();
  delete m_defaultAccessor;
  // Cleared because requireDefaultAccessor and AddNew test this pointer to learn whether there are
  // fields to edit.
  m_defaultAccessor = nullptr;
  m_rowBuffer.clear();
}

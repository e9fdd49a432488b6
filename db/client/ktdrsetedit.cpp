// CKtdRecordset: editing the current row through the default accessor, and
// the user commands that replace the module's generated statements.
#include <memory>

#include "ktdrecordset.h"

void CKtdRecordset::requireOpen() const {
  if (!m_opened) fail("Object is not opened.");
}

// An open recordset whose module reported no columns yet has no fields to
// edit through.
void CKtdRecordset::requireDefaultAccessor() const {
  requireOpen();
  if (!m_defaultAccessor) fail("Object is not opened.");
}

void CKtdRecordset::AddNew(bool keepValues) {
  // A keyed cursor learns its columns from its first page: an open one that
  // has not moved yet reads it before it takes a new row.
  if (m_opened && !m_defaultAccessor && m_firstMove) moveNext();
  requireDefaultAccessor();
  m_defaultAccessor->AddNew();
  if (!keepValues)
    for (CKtdField* field : m_fields) field->clear();
}

void CKtdRecordset::Edit() {
  requireDefaultAccessor();
  m_defaultAccessor->Edit();
}

int32_t CKtdRecordset::Update() {
  requireDefaultAccessor();
  const bool adding = m_defaultAccessor->getEditMode() == KTDEDIT_ADDING;
  std::vector<int32_t> columns;
  for (size_t i = 0; i < m_fields.size(); ++i) {
    CKtdField& field = *m_fields[i];
    if (field.getReadOnly() || (adding && !field.getModified())) continue;
    columns.push_back(static_cast<int32_t>(i + 1));
  }
  columns.push_back(0);
  const int32_t result =
      m_intf->rs.KTDRSet_Update(m_handle, m_defaultAccessor->getHandle(), columns.data());
  if (result != KTD_RC_NO_DATA) check(result, XKtdError::srcRecordsetModule);
  m_defaultAccessor->m_editMode = KTDEDIT_NONE;
  updateAccessors(false);
  if (m_autoRefresh) updateAccessors(false);
  return result;
}

void CKtdRecordset::CancelEdit() {
  requireDefaultAccessor();
  check(m_intf->rs.KTDRSet_CancelEdit(m_handle, m_defaultAccessor->getHandle()),
        XKtdError::srcRecordsetModule);
  m_defaultAccessor->m_editMode = KTDEDIT_NONE;
}

int32_t CKtdRecordset::Delete() {
  requireDefaultAccessor();
  const int32_t result = m_defaultAccessor->Delete();
  // After the last row went there is no row to show.
  if ((m_intf->rs.KTDRSet_IsEOF(m_handle) & 3) != 3 &&
      (m_intf->rs.KTDRSet_IsBOF(m_handle) & 3) != 3)
    updateAccessors(false);
  return result;
}

// ---- User commands --------------------------------------------------------

void CKtdRecordset::setUserCmd(CKtdCommand* command, KTDCmdType_RSet_t kind) {
  if (kind < KTDRSCMD_INSERT || kind > KTDRSCMD_REFRESH || m_tableMode || !command) return;
  m_userCmds[kind] = command;
}

CKtdCommand* CKtdRecordset::getUserCmd(KTDCmdType_RSet_t kind) const {
  if (kind < KTDRSCMD_INSERT || kind > KTDRSCMD_REFRESH || m_tableMode) return nullptr;
  return m_userCmds[kind];
}

void CKtdRecordset::activateUserCmd(KTDCmdType_RSet_t kind) {
  CKtdCommand* command = getUserCmd(kind);
  if (!command || !m_opened) return;
  // Created with its text and without parameters of its own: the module
  // binds the values below to it for every row it writes.
  command->m_textAtExecute = false;
  command->makeopen();
  std::vector<tagKTDBINDING> bindings;
  for (int32_t i = 0; i < command->getParamCount(); ++i) {
    CKtdParameter& p = command->getParam(i);
    tagKTDBINDING b{};
    b.ordinal = static_cast<uint32_t>(i + 1);
    b.direction = p.getDirection();
    b.valueType = p.getType();
    b.data = p.getValPtr();
    b.indicator = p.getStatusPtr();
    b.bufferLength = p.getBufferLen();
    b.name = p.getValName();
    b.version = p.getVersion();
    bindings.push_back(b);
  }
  bindings.push_back({});
  m_intf->KTDRSet_SetUserCmd(m_handle, kind, bindings.data(), command->GetHandle());
}

void CKtdRecordset::activateEditUserCmd() {
  for (KTDCmdType_RSet_t kind :
       {KTDRSCMD_INSERT, KTDRSCMD_UPDATE, KTDRSCMD_REREAD, KTDRSCMD_REFRESH})
    activateUserCmd(kind);
}

void CKtdRecordset::activateDeleteUserCmd() {
  activateUserCmd(KTDRSCMD_DELETE);
  activateUserCmd(KTDRSCMD_REFRESH);
}

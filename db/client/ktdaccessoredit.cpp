// Row editing through an accessor: the module's add, edit, update, delete,
// set-data and cancel slots with the accessor's module id.
#include "ktdaccessor.h"
#include "ktdrecordset.h"

namespace {

void refuseUnpositioned(CKtdRecordset& owner) {
  const tagKTDRSetSlots& rs = owner.GetIntf()->rs;
  KTDHRS__* handle = owner.GetHandle();
  if ((rs.KTDRSet_IsBOF(handle) & 3) == 3 || (rs.KTDRSet_IsEOF(handle) & 3) == 3)
    throw XKtdError(XKtdError::srcRecordsetModule, "Can't update unpositioned cursor",
                    owner.GetEnvironment(), false);
}

}  // namespace

void CKtdAccessor::AddNew() {
  if (!m_owner) return;
  CKtdRecordset& owner = *m_owner;
  owner.activateEditUserCmd();
  const bool autoFetch = m_autoFetch;
  m_autoFetch = false;
  m_editMode = KTDEDIT_ADDING;
  // An empty result has no row to add after: the module is asked for an
  // empty one to position on, and a failure there leaves the add to go on.
  try {
    if (owner.getRecCount() == 0) {
      owner.setEmptyQuery(true);
      owner.moveNext();
    }
  } catch (...) {
  }
  m_autoFetch = autoFetch;
  owner.setEmptyQuery(false);
  owner.check(owner.GetIntf()->rs.KTDRSet_AddNew(owner.GetHandle(), m_moduleId),
              XKtdError::srcRecordsetModule);
}

void CKtdAccessor::Edit() {
  if (!m_owner) return;
  CKtdRecordset& owner = *m_owner;
  owner.activateEditUserCmd();
  m_editMode = KTDEDIT_EDITING;
  owner.open();
  refuseUnpositioned(owner);
  owner.check(owner.GetIntf()->rs.KTDRSet_Edit(owner.GetHandle(), m_moduleId),
              XKtdError::srcRecordsetModule);
}

int32_t CKtdAccessor::Update(const int32_t* columns) {
  if (!m_owner) return KTD_RC_NO_DATA;
  CKtdRecordset& owner = *m_owner;
  const int32_t result = owner.GetIntf()->rs.KTDRSet_Update(owner.GetHandle(), m_moduleId, columns);
  if (result != KTD_RC_NO_DATA) owner.check(result, XKtdError::srcRecordsetModule);
  m_editMode = KTDEDIT_NONE;
  owner.updateAccessors(false);
  return result;
}

int32_t CKtdAccessor::Delete() {
  if (!m_owner) return KTD_RC_NO_DATA;
  CKtdRecordset& owner = *m_owner;
  owner.activateDeleteUserCmd();
  owner.open();
  refuseUnpositioned(owner);
  const int32_t result = owner.GetIntf()->rs.KTDRSet_Delete(owner.GetHandle());
  if (result != KTD_RC_NO_DATA) owner.check(result, XKtdError::srcRecordsetModule);
  m_editMode = KTDEDIT_NONE;
  return result;
}

void CKtdAccessor::SetData(const int32_t* columns) {
  if (!m_owner) return;
  m_owner->check(m_owner->GetIntf()->rs.KTDRSet_SetData(m_owner->GetHandle(), m_moduleId, columns),
                 XKtdError::srcRecordsetModule);
  m_editMode = KTDEDIT_NONE;
}

void CKtdAccessor::CancelEdit() {
  if (!m_owner) return;
  m_owner->check(m_owner->GetIntf()->rs.KTDRSet_CancelEdit(m_owner->GetHandle(), m_moduleId),
                 XKtdError::srcRecordsetModule);
  m_editMode = KTDEDIT_NONE;
}

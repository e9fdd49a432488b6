// Command parameters: re-initialisation and large-object file names.
#include "ktdparameter.h"

#include "ktdcommand.h"
#include "ktdfldbaseimpl.h"

// Keeps a file name for each row of a command's parameter array beside the row's value. The names
// live in strings the parameter owns, while large-object slots hold raw pointers into them, so
// copying a parameter or changing a name must also reset those pointers. Construction and later
// re-initialisation share one path, which sizes names and values for the same row count and marks
// the owner's binding stale.
template class CKtdFldBase<tagIKTCmd, KTDHCM__*, CKtdCommand>;

CKtdParameter::CKtdParameter(CKtdCommand* command, const char* name, KTDValType_t type,
                             void* buffer, int32_t* indicator, int32_t length,
                             KTDBindParamIO_t direction, bool wide)
    : CKtdFldBase(command, name, type, buffer, length, indicator, wide), m_direction(direction) {
  reInitParmType(type, buffer, length, indicator, wide);
}

CKtdParameter::CKtdParameter(const CKtdParameter& other)
    : CKtdFldBase(other),
      m_direction(other.m_direction),
      m_valName(other.m_valName),
      m_version(other.m_version),
      m_fileNames(other.m_fileNames) {
  pointSlotsAtFileNames();
}

CKtdParameter& CKtdParameter::operator=(const CKtdParameter& other) {
  if (this != &other) {
    CKtdFldBase::operator=(other);
    m_direction = other.m_direction;
    m_valName = other.m_valName;
    m_version = other.m_version;
    m_fileNames = other.m_fileNames;
    pointSlotsAtFileNames();
  }
  return *this;
}

CKtdParameter::~CKtdParameter() = default;

// Only an owned buffer was duplicated; a caller's slots stay the caller's.
void CKtdParameter::pointSlotsAtFileNames() {
  if (!ktdvalue::isLob(m_type) || !m_ownsBuffer) return;
  auto* slots = static_cast<tagKTDLOBSLOT*>(m_buffer);
  // A null slot stays null, so a row without a file does not gain an empty name.
  for (uint32_t r = 0; r < m_rows && r < m_fileNames.size(); ++r)
    if (slots[r].fileName) slots[r].fileName = m_fileNames[r].c_str();
}

void CKtdParameter::reInitParmType(KTDValType_t type, void* buffer, int32_t length,
                                   int32_t* indicator, bool wide) {
  const uint32_t rows = m_owner ? m_owner->getParamArraySize() : 1;
  // Growing from 2 rows to 5 keeps two names and adds three empty ones; shrinking drops the tail.
  m_fileNames.resize(rows);
  initFieldData(type, buffer, length, indicator, rows, wide);
  if (m_owner) m_owner->markBindingStale();
}

void CKtdParameter::streamError(const char* text) const {
  throw XKtdError(XKtdError::srcRecordsetModule, text, m_owner ? m_owner->getConnection() : nullptr,
                  false);
}

void CKtdParameter::setBlobFilename(const char* fileName) {
  if (!ktdvalue::isLob(m_type)) streamError("Stream operations work on BLOB fields only");
  auto* slot = static_cast<tagKTDLOBSLOT*>(getDataPtr());
  if (!slot || slot->data) streamError("Stream operations work on unbinded BLOB fields only");
  // Cleared first, since assigning the string may free the text this points at. A null argument
  // leaves it null, whereas "" gives a pointer to an empty string.
  slot->fileName = nullptr;
  std::string& stored = m_fileNames.at(m_index);
  stored = fileName ? fileName : "";
  if (fileName) slot->fileName = stored.c_str();
}

// A name reset with null reads back as "", not as null.
const char* CKtdParameter::getBlobFilename() const {
  if (!ktdvalue::isLob(m_type)) streamError("Stream operations work on BLOB fields only");
  return m_fileNames.at(m_index).c_str();
}

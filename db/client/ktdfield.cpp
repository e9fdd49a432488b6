// Recordset fields and the NUMBER(10) integer view.
#include "ktdfield.h"

#include "ktdfldbaseimpl.h"
#include "ktdrecordset.h"

// The header declares this instantiation extern, so the member code is emitted here, where
// CKtdRecordset is complete and finishStore() can call its PutData.
template class CKtdFldBase<tagIKTRecordSet, KTDHRS__*, CKtdRecordset>;

CKtdField::CKtdField(CKtdRecordset* recordset, const char* name, KTDValType_t type, void* buffer,
                     int32_t length, int32_t* indicator)
    : CKtdFldBase(recordset, name, type, buffer, length, indicator, false) {}

CKtdField::~CKtdField() = default;

// The inner field starts without buffer or indicator; the first synchronize() gives it type
// KTDLONG and memory of its own.
CKtdFieldNumber10::CKtdFieldNumber10(CKtdRecordset* recordset, const char* name, KTDValType_t type,
                                     void* buffer, int32_t length, int32_t* indicator)
    : CKtdField(recordset, name, type, buffer, length, indicator),
      m_inner(recordset, name, static_cast<KTDValType_t>(1), nullptr, 0, nullptr) {}

CKtdFieldNumber10::CKtdFieldNumber10(const CKtdFieldNumber10& other)
    : CKtdField(other), m_inner(other.m_inner) {}

CKtdFieldNumber10& CKtdFieldNumber10::operator=(const CKtdFieldNumber10& other) {
  CKtdField::operator=(other);
  m_inner = other.m_inner;
  return *this;
}

CKtdFieldNumber10::~CKtdFieldNumber10() = default;

FDecimal_t* CKtdFieldNumber10::decimalRow(uint32_t row) const {
  return reinterpret_cast<FDecimal_t*>(static_cast<char*>(m_buffer) + size_t(row) * m_bufferLen);
}

// Rebuilds the whole integer view from the decimal rows but range-checks the current row alone:
// another row holding 3000000000 becomes -2147483648 without an exception. The rebuild frees the
// previous view, so a pointer from an earlier getDataPtr() or getValPtr() dies with the next
// access that synchronises.
void CKtdFieldNumber10::synchronize() const {
  if (m_busy) return;
  m_busy = true;
  const FDecimal current(ktdvalue::load<FDecimal_t>(decimalRow(m_index)));
  if (current > FDecimal(2147483647) || current < FDecimal(-2147483647 - 1)) {
    m_busy = false;
    throw XKtdError(XKtdError::srcRecordset, "NUMBER(10) type overflow",
                    static_cast<const CKtdEnvironment*>(nullptr), false);
  }
  // The view shares the decimal column's indicator array when there is one, so NULL and length
  // words need no copying. Its row index survives the call.
  m_inner.initFieldData(KTDLONG, nullptr, 0, m_indicator, m_rows, m_wide);
  for (uint32_t r = 0; r < m_rows; ++r) {
    const FDecimal_t value = ktdvalue::load<FDecimal_t>(decimalRow(r));
    ktdvalue::store(static_cast<char*>(m_inner.m_buffer) + size_t(r) * 4,
                    ktdvalue::fromFloating<int32_t>(DecimalToDouble(&value)));
  }
  m_busy = false;
}

// A value written into the integer view goes on into the decimal column,
// which the next synchronisation would otherwise read back unchanged.
void CKtdFieldNumber10::storeDone() {
  // Reads through m_inner, since this class's own getDataPtr() would synchronise first and replace
  // the new integer with the old decimal.
  FDecimal_t value;
  fdecFromInteger(&value, decScaleFDecimal,
                  static_cast<int>(ktdvalue::load<int32_t>(m_inner.getDataPtr())));
  ktdvalue::store(decimalRow(m_index), value);
}

const void* CKtdFieldNumber10::traceDataPtr() { return m_buffer ? decimalRow(m_index) : nullptr; }

int32_t CKtdFieldNumber10::traceValueLen() { return CKtdField::getValueLen(); }

int32_t CKtdFieldNumber10::setIndex(int32_t index) {
  // Both indexes must move together: the range check reads the decimal row at m_index, while
  // getDataPtr() returns the view's row at its own index.
  m_inner.setIndex(index);
  return CKtdField::setIndex(index);
}

void* CKtdFieldNumber10::getDataPtr() {
  synchronize();
  return m_inner.getDataPtr();
}

void CKtdFieldNumber10::setNull() {
  m_inner.setNull();
  setStatus(KTD_IND_NULL);
}

void CKtdFieldNumber10::setReadOnly(bool readOnly) {
  m_inner.setReadOnly(readOnly);
  CKtdField::setReadOnly(readOnly);
}

void CKtdFieldNumber10::setModified(bool modified) {
  m_inner.setModified(modified);
  CKtdField::setModified(modified);
}

void CKtdFieldNumber10::setStatus(int32_t status) {
  m_inner.setStatus(status);
  if (m_indicator) m_indicator[m_index] = status;
}

// Length and status occupy the same indicator word, so one writer serves both.
void CKtdFieldNumber10::setValueLen(int32_t length) { setStatus(length); }

int32_t CKtdFieldNumber10::getValueLen() {
  synchronize();
  return m_inner.getValueLen();
}

int32_t CKtdFieldNumber10::getBufferLen() {
  synchronize();
  return m_inner.getBufferLen();
}

int32_t CKtdFieldNumber10::getLen() {
  synchronize();
  return m_inner.getLen();
}

void CKtdFieldNumber10::SetExtraInfo(tagIKTRecordSet* table, KTDHRS__* handle, CKtdRecordset* owner,
                                     int32_t ordinal) {
  m_inner.SetExtraInfo(table, handle, owner, ordinal);
  CKtdField::SetExtraInfo(table, handle, owner, ordinal);
}

// After the rebuild this is KTDLONG, which sends the inherited typed getters and setters down
// their 32-bit path although the stored column is decimal.
KTDValType_t CKtdFieldNumber10::getType() {
  synchronize();
  return m_inner.getType();
}

void* CKtdFieldNumber10::getValPtr() {
  synchronize();
  return m_inner.getValPtr();
}

// Accessor registration bookkeeping and the dynamic binding list.
#include "ktdaccessor.h"

#include "ktdrecordset.h"

// An accessor that was never given an owner has no list to leave.
CKtdAccessor::~CKtdAccessor() {
  if (m_owner) m_owner->delAccessor(this);
}

CKtdDynAccessor::CKtdDynAccessor(const CKtdDynAccessor& other)
    : CKtdAccessor(other), m_bindings(other.m_bindings) {}

CKtdDynAccessor& CKtdDynAccessor::operator=(const CKtdDynAccessor& other) {
  CKtdAccessor::operator=(other);
  m_bindings = other.m_bindings;
  // The exported array was built from the replaced bindings; getBindings makes a new one.
  m_exported.clear();
  return *this;
}

CKtdDynAccessor::~CKtdDynAccessor() = default;

int32_t CKtdDynAccessor::AddBinding(uint32_t ordinal, KTDValType_t type, void* value,
                                    int32_t length, int32_t* indicator) {
  m_bindings.push_back({ordinal, type, length, value, indicator});
  return getBindingCount();
}

int32_t CKtdDynAccessor::InsertBinding(int32_t index, uint32_t ordinal, KTDValType_t type,
                                       void* value, int32_t length, int32_t* indicator) {
  // An index equal to the count appends; the caller must keep it between 0 and the count.
  m_bindings.insert(m_bindings.begin() + index, {ordinal, type, length, value, indicator});
  return index;
}

void CKtdDynAccessor::RemoveBinding(int32_t index) { m_bindings.erase(m_bindings.begin() + index); }

// Turns each address into a distance from getBase: with the base at 0x1000, a value at 0x1040
// exports 0x40. The returned array lasts until the next getBindings or assignment.
tagKTDRSETBINDING* CKtdDynAccessor::getBindings() {
  const char* base = static_cast<const char*>(getBase());
  m_exported.clear();
  for (const Binding& b : m_bindings) {
    m_exported.push_back({b.ordinal, b.type, b.length, static_cast<const char*>(b.value) - base,
                          reinterpret_cast<const char*>(b.indicator) - base});
  }
  // The zero record ends the list, so even an accessor without bindings returns a readable array.
  m_exported.push_back({});
  return m_exported.data();
}

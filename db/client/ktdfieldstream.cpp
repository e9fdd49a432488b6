// Large-object streams of recordset fields: one recordset-module slot each.
#include <cstring>
#include <vector>

#include "ktdfield.h"
#include "ktdrecordset.h"

namespace {

bool passes(int32_t rc) { return rc == 2 || rc == KTD_RC_SUCCESS; }

}  // namespace

// The type is tested before the attachment, so a number field reports the wrong type even when
// SetExtraInfo() has not yet given it a table. With no owner the exception carries a null
// environment.
void CKtdField::requireBlob() const {
  const CKtdEnvironment* env = m_owner ? m_owner->GetEnvironment() : nullptr;
  if (!(m_type & (KTDBLOB | KTDCLOB)))
    throw XKtdError(XKtdError::srcRecordsetModule, "Stream operations work on BLOB fields only",
                    env, false);
  if (!m_table || !m_owner)
    throw XKtdError(XKtdError::srcRecordsetModule, "The field belongs to no open recordset", env,
                    false);
}

int32_t CKtdField::read(void* buffer, int32_t length) {
  requireBlob();
  // delivered goes in as the room available and comes back as the module's count. The result is
  // capped at length, so 500 reported for a 100-byte request returns 100.
  int32_t delivered = length;
  const int32_t rc = m_table->rs.KTDRSet_ReadBlob(m_handle, m_ordinal, buffer, &delivered);
  // Only the passing results deliver: an odd error code is no piece.
  if (passes(rc)) return delivered < length ? delivered : length;
  // The end of the value is an ordinary outcome, answered before check() is asked to judge the
  // result.
  if (rc == KTD_RC_NO_DATA) return 0;
  m_owner->check(rc, XKtdError::srcRecordsetModule);
  return 0;
}

int32_t CKtdField::write(const void* data, int32_t length) {
  requireBlob();
  m_owner->makeopen();
  // Set before the module call, so the field stays marked even if check() throws.
  setModified(true);
  int32_t taken = length;
  m_owner->check(m_table->rs.KTDRSet_WriteBlob(m_handle, m_ordinal, data, &taken),
                 XKtdError::srcRecordsetModule);
  return taken;
}

void CKtdField::setBlobFilename(const char* fileName) {
  requireBlob();
  m_owner->makeopen();
  m_owner->check(m_table->rs.KTDRSet_SetBlobFilename(m_handle, m_ordinal, fileName),
                 XKtdError::srcRecordsetModule);
}

void CKtdField::getBlobFilename(char* buffer, size_t size) {
  requireBlob();
  // The module writes into a buffer of its own limit; the caller's may be
  // smaller.
  std::vector<char> name(KTD_BLOB_NAME_SIZE, '\0');
  m_owner->check(m_table->rs.KTDRSet_GetBlobFilename(m_handle, m_ordinal, name.data()),
                 XKtdError::srcRecordsetModule);
  // Guarantees a terminator for strlen even if the module filled the whole array.
  name.back() = '\0';
  const size_t length = std::strlen(name.data());
  // The terminator needs a byte as well: an 8-character name takes a size of 9 or more.
  if (!buffer || length >= size) {
    if (buffer && size) buffer[0] = '\0';
    throw XKtdError(XKtdError::srcRecordsetModule, "The BLOB file name does not fit the buffer",
                    m_owner ? m_owner->GetEnvironment() : nullptr, false);
  }
  std::memcpy(buffer, name.data(), length + 1);
}

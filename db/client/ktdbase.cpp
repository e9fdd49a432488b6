// The encoding setters of every client object.
#include "ktdbase.h"

#include "ktderror.h"

namespace {

void refuseWhileOpen(bool opened) {
  // The cast gives the null its type: no environment is at hand here.
  if (opened)
    throw XKtdError(XKtdError::srcRecordsetModule, "Property is read-only while object is opened. ",
                    static_cast<const CKtdEnvironment*>(nullptr), false);
}

}  // namespace

void CKtdEncBase::setServerEncoding(KTDEncoding_t encoding) {
  // Checked before the assignment, so a refused call leaves the old encoding in place.
  refuseWhileOpen(m_opened);
  m_serverEncoding = encoding;
}

void CKtdEncBase::setClientEncoding(KTDEncoding_t encoding) {
  refuseWhileOpen(m_opened);
  m_clientEncoding = encoding;
}

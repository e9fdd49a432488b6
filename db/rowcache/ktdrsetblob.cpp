// Large values of the current row straight from the driver: read in pieces
// while the driver's cursor stands on that row, and written, named and
// looked up through the driver's own large-object file of the column.  The
// local copies (value prefixes kept in the row, temporary files of rows
// fetched earlier) are not kept by this module: those cases answer "The
// feature isn't implemented.".
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool passes(int32_t rc) { return (rc & 3) != 0; }

}  // namespace

bool KTDRecordSetImpl::rowUnderDriverCursor() const {
  return rowFetched_ && !allFetched_ && !blobCache_ && position_ >= cache_.VisibleRowCount();
}

bool KTDRecordSetImpl::readsLobFromDriver() const {
  if (cursorLocation_ == KTDLOCATION_SERVER) return true;
  if (clientCmd_ == nullptr || !rowUnderDriverCursor()) return false;
  int32_t cursorType = 0;
  cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CURSOR_TYPE, KTDLONG, &cursorType);
  return cursorType == 0;
}

void KTDRecordSetImpl::checkLobCall(int32_t rc) {
  if (!passes(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

int32_t KTDRecordSetImpl::ReadBlob(int32_t column, void* buffer, int32_t* length) {
  if (length == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  if (buffer != nullptr && *length > 0) std::memset(buffer, 0, size_t(*length));
  if (!readsLobFromDriver()) notBuilt();
  int32_t rc = cmd_->KTDCmd_GetData(clientCmd_, column, buffer, length);
  if (rc == KTD_RC_NO_DATA) return rc;
  // The driver has reported its reason already.
  if (!passes(rc)) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  return KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::WriteBlob(int32_t column, const void* data, int32_t* length) {
  if (cursorLocation_ != KTDLOCATION_SERVER) notBuilt();
  checkLobCall(cmd_->KTDCmd_WriteBlob(clientCmd_, column, data, length));
}

void KTDRecordSetImpl::SetBlobFilename(int32_t column, const char* fileName) {
  checkLobCall(cmd_->KTDCmd_SetBlobFilename(clientCmd_, column, fileName));
}

void KTDRecordSetImpl::GetBlobFilename(int32_t column, char* buffer) {
  // A row not under the driver's cursor has its names in the module's own
  // file records, and this module makes none: the buffer stays as it is.
  if (cursorLocation_ != KTDLOCATION_SERVER && !rowUnderDriverCursor()) return;
  checkLobCall(cmd_->KTDCmd_GetBlobFilename(clientCmd_, column, buffer));
}

/*
 * Builds the module's error records and throws them. A kind is looked up once for its message,
 * result code and status words, and Fill writes these into a fresh record together with the
 * raising handle. ktdRaise goes through ktdTraced, so the trace line is written before the
 * exception leaves.
 */
#include "ktderr.h"

#include <cstring>

#include "moduletrace.h"

namespace {

// The module's messages, in the order the module has always kept them.
const char* const kMessages[] = {
    "General fault.",
    "Resource de/allocation error",
    "Invalid parameters.",
    "This feature isn't supported.",
    "Undefined rows obtained counter.",
    "BLOB caching error",
    "No bindings defined",
    "Just in transaction",
    "Not in transaction",
    "Conversion error",
    "ODBC driver version is not supported",
};

// message is an index into kMessages, not the enum's value: DriverVersion stands sixth in
// KTDErrKind, yet its text is entry 10. A new text therefore goes at the end of the table, or the
// indexes below must move with it.
struct KindInfo {
  int message;
  int32_t code;
  int32_t status[3];
};

KindInfo kindInfo(KTDErrKind kind) {
  switch (kind) {
    case KTDErrKind::GeneralFault:
      return {0, 4, {2, 1, 2}};
    case KTDErrKind::ResourceError:
      return {1, 4, {2, 1, 2}};
    case KTDErrKind::InvalidRequired:
      return {2, 64, {1, 0, 1}};
    // Shares its text and code 64 with InvalidRequired; only the first status word differs, 0 here
    // against 1 there.
    case KTDErrKind::InvalidOptional:
      return {2, 64, {0, 0, 1}};
    case KTDErrKind::NotSupported:
      return {3, 8, {1, 1, 1}};
    case KTDErrKind::UndefinedRowsCounter:
      return {4, 4, {2, 1, 2}};
    case KTDErrKind::BlobCaching:
      return {5, 4, {2, 1, 2}};
    case KTDErrKind::NoBindings:
      return {6, 4, {1, 0, 1}};
    case KTDErrKind::JustInTrans:
      return {7, 4, {2, 1, 2}};
    case KTDErrKind::NotInTrans:
      return {8, 4, {2, 1, 2}};
    case KTDErrKind::Conversion:
      return {9, -4, {2, 1, 1}};
    case KTDErrKind::DriverVersion:
      return {10, -4, {2, 1, 1}};
  }
  // Reached by a kind without a case above, which is then reported as a general fault.
  return {0, 4, {2, 1, 2}};
}

// Copies text into a field of size bytes, always terminated.
void copyBounded(char* field, size_t size, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Keeps one byte for the terminator: a 10-character text in a 6-byte field is cut to 5. A size
  // of 0 is not allowed, as size - 1 would wrap round. Null text gives an empty field.
  if (n >= size) n = size - 1;
  std::memcpy(field, text ? text : "", n);
  field[n] = '\0';
}

}  // namespace

KTDErrBase::KTDErrBase() : tagKTDErrorInfo{} {}

void KTDErrBase::Fill(KTDHndBase* handle, const char* message, int32_t code, int32_t status1,
                      int32_t status2, int32_t status3, const char* sqlState, bool notify,
                      int32_t nativeError) {
  *static_cast<tagKTDErrorInfo*>(this) = tagKTDErrorInfo{};
  this->code = code;
  this->status1 = status1;
  this->status2 = status2;
  this->status3 = status3;
  copyBounded(this->message, sizeof this->message, message);
  copyBounded(this->sqlState, sizeof this->sqlState, sqlState);
  this->nativeError = nativeError;
  // Kept as a KTDHndBase pointer so that handle() can cast it straight back; the record does not
  // own the handle.
  raisingObject = handle;
  this->notify = notify ? 1 : 0;
}

const char* ktdErrorText(KTDErrKind kind) { return kMessages[kindInfo(kind).message]; }

KTDErrBase ktdError(KTDHndBase* handle, KTDErrKind kind) {
  KindInfo k = kindInfo(kind);
  KTDErrBase err;
  err.Fill(handle, kMessages[k.message], k.code, k.status[0], k.status[1], k.status[2], "", true,
           0);
  return err;
}

KTDErrBase ktdTraced(KTDHndBase* handle, KTDErrKind kind, const char* source, int line) {
  odbcTrace(source, line, "KTDEngine", "Exception", 1, "Exception: %s", ktdErrorText(kind));
  return ktdError(handle, kind);
}

void ktdRaise(KTDHndBase* handle, KTDErrKind kind, const char* source, int line) {
  throw ktdTraced(handle, kind, source, line);
}

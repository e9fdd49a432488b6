// KTDErrBase: the module's one exception, an error record as the client's
// sink receives it.  Every operation throws it after one trace line; only the
// slot functions catch it and hand it to the raising handle's ReportError.
//
// The module's own messages come from one table; each kind of error carries
// its result code and the three classifying status words the record holds.
#pragma once

#include "ktdproto.h"

class KTDHndBase;

enum class KTDErrKind {
  GeneralFault,
  ResourceError,
  InvalidRequired,  // "Invalid parameters." for a required setting or a wrong value
  InvalidOptional,  // "Invalid parameters." for an optional or defaulted setting
  NotSupported,
  DriverVersion,
  UndefinedRowsCounter,
  BlobCaching,
  NoBindings,
  JustInTrans,
  NotInTrans,
  Conversion,
};

struct KTDErrBase : tagKTDErrorInfo {
  KTDErrBase();
  // Sets every field; message and SQLSTATE are cut to their fields with a
  // terminator kept.
  void Fill(KTDHndBase* handle, const char* message, int32_t code, int32_t status1, int32_t status2,
            int32_t status3, const char* sqlState, bool notify, int32_t nativeError);
  KTDHndBase* handle() const { return static_cast<KTDHndBase*>(raisingObject); }
};

// The module's own error of the given kind raised by handle: SQLSTATE empty,
// native error 0, notify set.
KTDErrBase ktdError(KTDHndBase* handle, KTDErrKind kind);
const char* ktdErrorText(KTDErrKind kind);

// The module's error of that kind after its trace line (source is the class
// name of the raising group of operations, line its source line).  The
// first form is for a failure that stops the operation, the second for a
// setting that fails alone and is reported at once.
[[noreturn]] void ktdRaise(KTDHndBase* handle, KTDErrKind kind, const char* source, int line);
KTDErrBase ktdTraced(KTDHndBase* handle, KTDErrKind kind, const char* source, int line);

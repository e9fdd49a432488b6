// The error entries of the database layer.
#include "ansitext.h"
#include "codepage/cpgansi.h"
#include "dbstate.h"
#include "parmdb.h"
#include "protocol.h"

namespace {

// The first diagnostic's text, at most 999 characters.
std::string diagnosticText() {
  char text[1000] = {};
  ociErrorGet(Db().err, text, sizeof text);
  return text;
}

// Names the statuses that are reported without a diagnostic; null for any other.
const char* fixedText(int status) {
  switch (status) {
    case kOciInvalidHandle:
      return "OCI_INVALID_HANDLE";
    case kOciStillExecuting:
      return "OCI_STILL_EXECUTE";
    case kOciContinue:
      return "OCI_CONTINUE";
    case kOciNeedData:
      return "OCI_NEED_DATA";
    case kOciNoData:
      return "OCI_NODATA";
    default:
      return nullptr;
  }
}

}  // namespace

// Answers 1 for a failure and 0 when the caller may go on. Success with info is logged even when
// report is false, since report governs only the heading line. A given text receives the error
// instead of the protocol, though the statement is still logged.
int ReportSqlError(std::string* text, const char* statement, int status, bool report) {
  if (status == kOciSuccess) return 0;
  if (status == kOciSuccessWithInfo) {
    if (statement) ProtocolLine(statement);
    ProtocolLine(diagnosticText());
    ProtocolLine();
    ProtocolLine();
    return 0;
  }
  if (report) ProtocolLine(AnsiText("Ошибка при выполнении SQL-запроса:"));
  if (statement) ProtocolLine(statement);
  std::string error;
  if (status == kOciError) {
    error = diagnosticText();
    // The protocol is written in CP1251, so an OEM diagnostic is converted first, in place and at
    // the same length.
    if (Db().oem) cpgOemToCharBuf(error.data(), error.data(), error.size());
  } else if (const char* fixed = fixedText(status)) {
    error = fixed;
  } else {
    // An unlisted status still counts as a failure, but *text is left untouched.
    return 1;
  }
  if (text)
    *text = error;
  else
    ProtocolLine("    " + error);
  return 1;
}

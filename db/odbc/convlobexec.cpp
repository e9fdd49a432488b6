// The conversion of a large object in file form: the client's value only
// names its file (or lends its memory); the element keeps that and the
// indicator asks for the data at execution.
#include <sqlext.h>

#include "command.h"
#include "files/fsapi.h"

namespace {

// The size of a file in bytes, taken without opening it (a pipe would
// block); 0 when it cannot be measured: a missing file is met again, and
// reported, when the data are sent.
SQLLEN fileSize(const std::string& name) {
  FsStat64 st{};
  if (fsStat64(name.c_str(), &st) != 0 || st.size < 0) return 0;
  return static_cast<SQLLEN>(st.size);
}

void atExecutionTo(const ConvContext& cx, void* dst, int32_t, SQLLEN* dstInd, const void* src,
                   int32_t, const SQLLEN*) {
  auto* e = static_cast<LobElement*>(dst);
  const auto* value = static_cast<const tagKTDLOBSLOT*>(src);
  e->fileName.clear();
  e->data = nullptr;
  e->length = 0;
  SQLLEN length = 0;
  if (value->fileName && *value->fileName) {
    e->fileName = value->fileName;
    if (cx.needLongDataLen) length = fileSize(e->fileName);
  } else if (value->data) {
    e->data = value->data;
    e->length = value->length;
    length = value->length;
  }
  if (e->cType == SQL_C_WCHAR) length *= 2;
  *dstInd = SQL_LEN_DATA_AT_EXEC(length);
}

}  // namespace

namespace conv {
const ConvPair lobAtExecution{atExecutionTo, nullptr};
}  // namespace conv

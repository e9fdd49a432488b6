// The conversion of a large object in file form: the client's value only
// names its file (or lends its memory); the element keeps that and the
// indicator asks for the data at execution.
#include <sqlext.h>

#include <cstdio>

#include "command.h"
#include "files/fsapi.h"

namespace {

// The size of a file in bytes, 0 when it cannot be opened or measured: the
// failure is met again, and reported, when the data are sent.
SQLLEN fileSize(const std::string& name) {
  FILE* f = fsFopen(name.c_str(), "rb");
  if (!f) return 0;
  SQLLEN size = 0;
  if (fseeko(f, 0, SEEK_END) == 0) {
    off_t end = ftello(f);
    if (end > 0) size = static_cast<SQLLEN>(end);
  }
  std::fclose(f);
  return size;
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

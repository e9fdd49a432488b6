// The plain function table's large-value entries.  They wait for the
// fields' large-object streams and refuse until then.
#include "ktintfcursor.h"

namespace {

int32_t refuse(HKTINTF c) {
  if (c) c->lastError = "Large-object streams are not available";
  return 1;
}

}  // namespace

int32_t ktIntfReadBlob(HKTINTF c, int32_t, void*, int32_t*) { return refuse(c); }
int32_t ktIntfWriteBlob(HKTINTF c, int32_t, const void*, int32_t*) { return refuse(c); }
int32_t ktIntfGetBlobSize(HKTINTF c, int32_t, int32_t*) { return refuse(c); }

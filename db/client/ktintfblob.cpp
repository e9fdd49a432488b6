// The plain function table's large-value entries, over the fields' streams.
#include <cstdio>

#include "files/fsapi.h"
#include "ktintfcursor.h"

namespace {

// The module's limit for the file name of a large value.
constexpr size_t kBlobNameSize = 10240;

}  // namespace

int32_t ktIntfReadBlob(HKTINTF c, int32_t index, void* buffer, int32_t* length) {
  if (!c || !length) return 1;
  return c->guarded("ReadBlob", [&] { *length = c->field(index).read(buffer, *length); });
}

int32_t ktIntfWriteBlob(HKTINTF c, int32_t index, const void* data, int32_t* length) {
  if (!c || !length) return 1;
  return c->guarded("WriteBlob", [&] { *length = c->field(index).write(data, *length); });
}

int32_t ktIntfGetBlobSize(HKTINTF c, int32_t index, int32_t* size) {
  if (!c || !c->recordset) return 1;
  return c->guarded("GetBlobSize", [&] {
    std::string name(kBlobNameSize, '\0');
    c->field(index).getBlobFilename(name.data(), name.size());
    FILE* file = fsFopen(name.c_str(), "rb");
    if (!file) throw std::runtime_error("Cannot open the large value's file");
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fclose(file);
    if (size) *size = static_cast<int32_t>(end);
  });
}

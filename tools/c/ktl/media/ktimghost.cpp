/*
 * Answers one picture request in place: the script object is resolved to its native picture or
 * list, the operation number picks the work, and results go back through the same request fields.
 * A stored form is read in three steps: 4 gives the header size, 5 takes the header and gives the
 * rest, 2 loads the whole. Storing is 1, then 3 to free the buffer. Nothing is remembered between
 * calls.
 */
#include "ktl/media/ktimghost.h"

#include <cstring>
#include <new>

#include "ktl/media/ktlmedia.h"

namespace {

int32_t headerSizeOf(int32_t kind) {
  return kind == kImageKindPicture ? kImageHeaderSize : kImageListHeaderSize;
}

// The bytes that follow a stored form's header, or -1 when its sizes break
// the limits.
int64_t followingBytes(int32_t kind, const uint8_t* head, int32_t size) {
  if (!head || size < headerSizeOf(kind)) return -1;
  if (kind == kImageKindPicture) {
    ImageHeader h;
    std::memcpy(&h, head, sizeof h);
    if (h.format != 1 || h.kind != kImageKindPicture || h.headerSize != kImageHeaderSize ||
        h.dataSize < 0 || h.dataSize > imageMaxSize())
      return -1;
    return h.dataSize;
  }
  ImageListHeader h;
  std::memcpy(&h, head, sizeof h);
  // Computed in 64 bits because the count is multiplied before it is checked: 65535 pictures of
  // megabytes each would overflow 32 bits. A count of 0 allows only a total of 0.
  const int64_t most = int64_t(h.count) * (kImageHeaderSize + int64_t(imageMaxSize()));
  if (h.format != 1 || h.kind != kImageKindList || h.headerSize != kImageListHeaderSize ||
      h.count > imageMaxCount() || h.total > most)
    return -1;
  return h.total;
}

bool load(CKTImageBase* native, const uint8_t* bytes, int32_t size) {
  if (!bytes || size <= 0) return false;
  if (native->kind() == kImageKindList) return native->loadFromBuffer(bytes, size) == 0;
  return static_cast<CKTImage*>(native)->loadFromBufferEx(bytes, size, false, nullptr) == 0;
}

}  // namespace

int imageHostAnswer(HostImageReq* req) {
  if (!req) return 0;
  CKTImageBase* native = imageBaseOfObject(req->object);
  if (!native || native->kind() != req->imageKind) return 0;
  bool done = false;
  switch (req->operation) {
    case 1: {
      const int32_t size = native->byteSize(false);
      auto* buffer = size > 0 ? new (std::nothrow) uint8_t[size_t(size)] : nullptr;
      if (buffer && native->storeToBuffer(buffer, false) == 0) {
        req->data = buffer;
        req->dataSize = size;
        done = true;
      } else {
        delete[] buffer;
      }
      break;
    }
    case 3:
      delete[] static_cast<uint8_t*>(req->data);
      req->data = nullptr;
      req->dataSize = 0;
      done = true;
      break;
    case 4:
      req->dataSize = headerSizeOf(native->kind());
      done = true;
      break;
    case 5: {
      const int64_t more =
          followingBytes(native->kind(), static_cast<const uint8_t*>(req->data), req->dataSize);
      // Header and remainder together must fit 31 bits, as operation 2 passes the whole length in
      // dataSize.
      if (more >= 0 && more <= INT32_MAX - int64_t(req->dataSize)) {
        req->dataSize = int32_t(more);
        done = true;
      }
      break;
    }
    case 2:
      done = load(native, static_cast<const uint8_t*>(req->data), req->dataSize);
      break;
    default:
      return 0;
  }
  // A known operation that failed is still answered, with result 0; an unknown one returns above
  // with the result untouched.
  req->result = done ? 1 : 0;
  req->answerKind = native->kind();
  return 1;
}

/*
 * Runs zlib's crc32 over the buffer in pieces, because its length argument is a uInt and a size_t
 * length may be larger.
 */
#include "core/crc32buf.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

uint32_t crc32Buf(const void* buffer, std::size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(buffer);
  while (bytes && length > 0) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(length, UINT_MAX));
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
}

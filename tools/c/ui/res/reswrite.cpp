// Adding a record through a writer, whose bytes go through a sink that
// keeps them inside the space declared for the record.
#include <algorithm>

#include "res/resinternal.h"

namespace {

// Takes space, lets the writer fill it through resLibPut, then writes the header and appends the
// index entry. Until the entry is in, each failure after space was taken gives the whole extent
// back.
int writeRecord(ResLib* lib, ResKey key, void* writerArg, ResWriter writer, int32_t maxSize) {
  if (lib->flags & kResReadOnly) return kResWrite;
  ResKey found = key;
  int rc = resSearch(lib, &found);
  if (rc == 0) return kResDuplicate;
  if (rc != kResEmpty && rc != kResNotFound) return rc;

  ResRecHeader header{};
  header.time = resDosTimeNow();
  // Fixed before the writer runs, because the header's length decides where the data starts.
  header.isLong = maxSize != -1 && maxSize >= kResMaxShortData ? 1 : 0;
  uint32_t headerSize = static_cast<uint32_t>(resHeaderSize(header));
  // Without a declared size the record takes what a short record may hold.
  const auto most = static_cast<uint32_t>(maxSize >= 0 ? maxSize : kResMaxShortData);
  if (most > UINT32_MAX - headerSize - lib->header.areaEnd) return kResBadSize;
  const uint32_t taken = most + headerSize;
  // Without a declared size the record goes to the area's end, the one place where resEndRecord
  // can give back what the writer left unused.
  uint32_t position = maxSize >= 0 ? resAllocate(lib, taken) : lib->header.areaEnd;
  if (position == lib->header.areaEnd) resExtendArea(lib, position + taken);
  // The catalogue has to be out of this range before the writer puts its first byte there.
  rc = resParkCatalogue(lib, int64_t{lib->base} + position, int64_t{lib->base} + position + taken);
  if (rc != 0) {
    resAbandonExtent(lib, position, taken);
    return rc;
  }

  int64_t dataStart = int64_t{lib->base} + position + headerSize;
  lib->sink =
      ResSink{dataStart, 0,
              std::min<int64_t>(maxSize < 0 ? kResMaxShortData : maxSize, kResMaxShortData), 0};
  // Absolute here, as a load would leave it in the load state; resAppendEntry stores the area
  // position instead.
  key.res.position = position + lib->base;
  resSetLoadState(lib, &key, &header);
  rc = writer(lib, writerArg);
  // Catches a failed resLibPut whose result the writer ignored.
  if (rc == 0) rc = lib->sink.error;
  if (rc == 0) {
    // The size is known once the writer is done, so header and load state are set a second time.
    resSetDataSize(&header, lib->sink.written);
    resSetLoadState(lib, &key, &header);
    if (!resWriteAt(lib->fd, int64_t{lib->base} + position, &header, headerSize)) rc = kResWrite;
  }
  if (rc == 0) rc = resAppendEntry(lib, &key, position);
  if (rc != 0) {
    resAbandonExtent(lib, position, taken);
    return rc;
  }
  resEndRecord(lib, position, taken,
               position + headerSize + static_cast<uint32_t>(lib->sink.written));
  return resWriteThrough(lib);
}

}  // namespace

// Appends at the sink's end. The first error sticks and later calls answer it without writing, so
// no gap can arise in the data.
int resLibPut(ResLib* lib, const void* bytes, int32_t n) {
  ResSink& sink = lib->sink;
  if (sink.error != 0) return sink.error;
  if (n < 0 || sink.written + n > sink.limit) return sink.error = kResBadSize;
  if (!resWriteAt(lib->fd, sink.start + sink.written, bytes, static_cast<size_t>(n)))
    return sink.error = kResWrite;
  sink.written += n;
  return 0;
}

int resLibWrite(ResLib* lib, const char* name, int kind, void* writerArg, ResWriter writer,
                int32_t maxSize) {
  // Over-long names are refused here because resNameKey would cut them silently.
  if ((lib->flags & kResReadOnly) || !resLibNameFits(name)) return kResWrite;
  return resJournaled(
      lib, [&] { return writeRecord(lib, resNameKey(name, kind), writerArg, writer, maxSize); });
}

int hlpLibWrite(ResLib* lib, int topic, void* writerArg, ResWriter writer, int32_t maxSize) {
  if (lib->flags & kResReadOnly) return kResWrite;
  return resJournaled(
      lib, [&] { return writeRecord(lib, resTopicKey(topic), writerArg, writer, maxSize); });
}

// Record streams: one record read, or written piece by piece, through the
// library.  Unbuffered writes stay inside the space taken for the declared
// size; a failed or aborted record gives its space back.
#include <unistd.h>

#include <algorithm>

#include "res/resinternal.h"

namespace {

int64_t offsetOf(const ResStream* s) { return s->position - s->dataStart; }

// The most a written record may hold.
int64_t writeLimit(const ResStream* s) {
  // An undeclared size is bounded by what an int32_t holds; version 0 lowers either limit to what
  // a short record may hold.
  int64_t limit = s->declaredSize >= 0 ? s->declaredSize : INT32_MAX;
  return s->header.version == 0 ? std::min<int64_t>(limit, kResMaxShortData) : limit;
}

// Takes the record's space: a free block, or the end of the area, which is
// moved on at once so that a second stream open on the library takes space
// after it.  The catalogue on disk is moved out of the way first.
int takeExtent(ResStream* s, int64_t dataSize) {
  ResLib* lib = s->lib;
  // Settled before the header size is asked for, because the long form has a different header and
  // dataStart depends on it.
  s->header.isLong = dataSize >= kResMaxShortData ? 1 : 0;
  int headerSize = resHeaderSize(s->header);
  // Keeps area positions within 32 bits: with 100 bytes left below UINT32_MAX, a record of 101
  // bytes with its header is refused. The test comes before the free list is tried, so a fitting
  // free block does not help.
  if (dataSize + headerSize > UINT32_MAX - lib->header.areaEnd) return kResBadSize;
  s->extent = static_cast<uint32_t>(dataSize + headerSize);
  uint32_t position = resAllocate(lib, s->extent);
  // resAllocate answers the area's end when no free block is large enough; a block from the free
  // list needs no extension.
  if (position == lib->header.areaEnd) resExtendArea(lib, position + s->extent);
  // Positions in the record area count from lib->base, while the stream works with absolute file
  // offsets.
  s->recordPos = int64_t{lib->base} + position;
  s->dataStart = s->recordPos + headerSize;
  s->position = s->dataStart;
  return resParkCatalogue(lib, s->recordPos, s->recordPos + s->extent);
}

int openRecord(ResStream* s, int mode, int version) {
  ResLib* lib = s->lib;
  // Searching with a copy keeps s->key as it was asked for, which finishRecord later appends to
  // the index.
  ResKey found = s->key;
  int rc = resSearch(lib, &found);
  if (mode == 2) {
    if (rc == 0) return kResDuplicate;
    if (rc != kResEmpty && rc != kResNotFound) return rc;
    s->header.time = resDosTimeNow();
    s->header.version = static_cast<uint8_t>(version);
    // Without a declared size there is no telling how much space to take, so the bytes gather in
    // memory and takeExtent waits until finishRecord.
    s->buffered = s->declaredSize < 0;
    if (s->buffered) {
      blkBufInit(&s->buffer);
    } else if (int taken = takeExtent(s, s->declaredSize)) {
      // A nonzero extent tells that space was taken before takeExtent failed, for example while
      // parking the catalogue. After kResBadSize it is still 0 and nothing is given back.
      if (s->extent != 0)
        resAbandonExtent(lib, static_cast<uint32_t>(s->recordPos - lib->base), s->extent);
      s->extent = 0;
      return taken;
    }
    s->mode = 2;
    return 0;
  }
  if (rc != 0) return rc;
  rc = resReadRecHeader(lib, found.res.position, &s->header);
  if (rc != 0) return rc;
  // Already absolute: resSearch has added the base.
  s->recordPos = found.res.position;
  s->dataStart = s->recordPos + resHeaderSize(s->header);
  s->position = s->dataStart;
  s->declaredSize = static_cast<int32_t>(resDataSize(s->header));
  s->largest = s->declaredSize;
  s->mode = 1;
  return 0;
}

// Puts back just the two bits saved at open; other flags, such as kResIndexModified, keep what
// happened to them since.
void restoreFlags(ResStream* s) {
  s->lib->flags = (s->lib->flags & ~(kResWriteThrough | kResJournaled)) | s->savedFlags;
}

// Puts a written record into the library; the error of the stream on
// failure.
int finishRecord(ResStream* s) {
  ResLib* lib = s->lib;
  int64_t size = 0;
  if (s->buffered) {
    size = blkBufSize(&s->buffer);
    if (size > writeLimit(s)) return kResBadSize;
    if (int rc = takeExtent(s, size)) return rc;
    // blkBufSave gets nothing but the descriptor, so the file offset must stand at the data first.
    if (::lseek(lib->fd, s->dataStart, SEEK_SET) != s->dataStart) return kResSeek;
    if (blkBufSave(&s->buffer, lib->fd) != 0) return kResWrite;
    blkBufFree(&s->buffer);
    s->buffered = false;
    s->position = s->dataStart + size;
  } else {
    // Seeking back must not shorten the record: after writing 100 bytes, seeking to 10 and writing
    // 5, the offset is 15 but the size stays 100.
    size = std::max(s->largest, offsetOf(s));
    if (size > writeLimit(s)) return kResBadSize;
  }
  // The size is known only now, so the header goes out after the data, and the index entry follows
  // once both are written. An error before that leaves no entry pointing at an unfinished record.
  resSetDataSize(&s->header, size);
  if (!resWriteAt(lib->fd, s->recordPos, &s->header, static_cast<size_t>(resHeaderSize(s->header))))
    return kResWrite;
  uint32_t position = static_cast<uint32_t>(s->recordPos - lib->base);
  int rc = resAppendEntry(lib, &s->key, position);
  if (rc != 0) return rc;
  // Gives back the unused tail when the record lies at the area's end: with 1000 bytes declared
  // and 600 written, areaEnd falls by 400.
  resEndRecord(lib, position, s->extent, static_cast<uint32_t>(s->dataStart + size - lib->base));
  s->extent = 0;  // the record owns its space now
  // With extent at 0 a failure here no longer makes resStreamClose abandon the space; a journaled
  // stream is rolled back instead.
  return resWriteThrough(lib);
}

}  // namespace

// Mode 1 reads and mode 2 writes. stream->mode is set only when openRecord succeeds, so after a
// failed open it stays 0 and the other calls refuse the stream.
int resStreamOpen(ResStream* stream, ResLib* lib, int mode, const char* name, int kind, int version,
                  int32_t size) {
  *stream = ResStream{};
  stream->lib = lib;
  stream->key = resNameKey(name, kind);
  stream->declaredSize = size < 0 ? -1 : size;
  if (mode != 1 && mode != 2) return kResBadMode;
  if (mode == 2) {
    if ((lib->flags & kResReadOnly) || !resLibNameFits(name)) return kResWrite;
    stream->savedFlags = lib->flags & (kResWriteThrough | kResJournaled);
    // A declared size makes openRecord take space at once, so the transaction must begin before
    // it. A buffered stream changes nothing until it closes and begins its own there.
    if ((lib->flags & kResJournaled) && size >= 0) {
      int rc = resLibBeginTrans(lib);
      if (rc != 0) return rc;
      stream->beganTrans = true;
    }
  }
  int rc = openRecord(stream, mode, version);
  if (rc != 0 && stream->beganTrans) {
    resLibRollback(lib);
    stream->beganTrans = false;
  }
  if (mode == 2) restoreFlags(stream);
  return rc;
}

// Reads at most what is left of the record, so a short count, or 0, marks its end. An error stays
// in the stream and is answered by later reads; outCount is -1 then.
int resStreamRead(ResStream* stream, void* buffer, int32_t n, int32_t* outCount) {
  if (outCount) *outCount = -1;
  if (stream->error != 0) return stream->error;
  if (stream->mode != 1) return stream->error = kResBadMode;
  int64_t left = std::max<int64_t>(0, stream->declaredSize - offsetOf(stream));
  // At offset 90 of a 100-byte record a request for 50 reads 10; a negative request reads 0.
  auto count = static_cast<size_t>(std::clamp<int64_t>(n, 0, left));
  // pread leaves the shared file offset alone, so several streams may read one library in turn.
  ssize_t got = ::pread(stream->lib->fd, buffer, count, stream->position);
  if (got < 0) return stream->error = kResRead;
  stream->position += got;
  if (outCount) *outCount = static_cast<int32_t>(got);
  return 0;
}

// Errors stick, which makes resStreamClose give up the record instead of adding a partly written
// one.
int resStreamWrite(ResStream* stream, const void* buffer, int32_t n, int32_t* outCount) {
  if (outCount) *outCount = -1;
  if (stream->error != 0) return stream->error;
  if (stream->mode != 2) return stream->error = kResBadMode;
  if (n < 0) return stream->error = kResWrite;
  if (stream->buffered) {
    if (blkBufWrite(&stream->buffer, buffer, n) != n) return stream->error = kResWrite;
  } else {
    // Checked before a byte is written, as the space behind the declared size may belong to
    // another record. At offset 90 of 100, 10 more bytes pass and 11 do not.
    if (offsetOf(stream) + n > writeLimit(stream)) return stream->error = kResBadSize;
    if (!resWriteAt(stream->lib->fd, stream->position, buffer, static_cast<size_t>(n)))
      return stream->error = kResWrite;
    stream->position += n;
    stream->largest = std::max(stream->largest, offsetOf(stream));
  }
  if (outCount) *outCount = n;
  return 0;
}

int resStreamTell(ResStream* stream, int32_t* outOffset) {
  if (stream->mode == 0) return kResBadMode;
  if (stream->buffered) return blkBufTell(&stream->buffer, outOffset);
  *outOffset = static_cast<int32_t>(offsetOf(stream));
  return 0;
}

// A refused offset is not kept in stream->error, so the stream goes on from where it stood. The
// end of the declared size itself is a valid target.
int resStreamSeek(ResStream* stream, int32_t offset) {
  if (stream->mode == 0) return kResBadMode;
  if (offset < 0) return kResSeek;
  if (stream->buffered) return blkBufSeek(&stream->buffer, offset);
  // The furthest point reached is noted before position moves, or seeking back would lose it.
  stream->largest = std::max(stream->largest, offsetOf(stream));
  if (stream->declaredSize >= 0 && offset > stream->declaredSize) return kResSeek;
  stream->position = stream->dataStart + offset;
  return 0;
}

int resStreamSize(ResStream* stream, int32_t* outSize) {
  if (stream->mode == 0) return kResBadMode;
  if (stream->buffered) {
    *outSize = blkBufSize(&stream->buffer);
    return 0;
  }
  stream->largest = std::max(stream->largest, offsetOf(stream));
  *outSize = static_cast<int32_t>(stream->largest);
  return 0;
}

// Writing ends here: the record is put into the index or its space is given back, then the
// transaction is committed or rolled back. An abort takes the error path and so answers -1.
int resStreamClose(ResStream* stream, bool abort) {
  if (abort) stream->error = -1;
  ResLib* lib = stream->lib;
  if (stream->mode == 2) {
    if (stream->error == 0 && (lib->flags & kResJournaled) && !stream->beganTrans) {
      stream->error = resLibBeginTrans(lib);
      stream->beganTrans = stream->error == 0;
    }
    if (stream->error == 0) stream->error = finishRecord(stream);
    // finishRecord frees the buffer on success and clears the flag; this catches aborted and
    // failed streams.
    if (stream->buffered) blkBufFree(&stream->buffer);
    if (stream->error != 0 && stream->extent != 0)
      resAbandonExtent(lib, static_cast<uint32_t>(stream->recordPos - lib->base), stream->extent);
  }
  if (stream->mode == 2 && stream->beganTrans) {
    if (stream->error == 0)
      stream->error = resLibCommitTrans(lib);
    else
      resLibRollback(lib);
    restoreFlags(stream);
  }
  // With mode 0 a further close skips all the record work.
  stream->mode = 0;
  stream->buffered = false;
  return stream->error;
}

// The blob stream engine, written once for the file layer's record tail
// streams (btrvblob.h) and the record-access API's blob stream (the core's
// btBlob*): a byte stream kept in the variable part of the current record,
// moved through the record buffer's tail area by chunk operations that the
// caller supplies.
//
// The blob header at the fixed length F holds the kind (1 complete, 2 being
// written), the size (u32), the type byte and 8 zero bytes; blob byte n is
// at F + 14 + n.  The header goes to the record only when its kind changes;
// its size and type travel with that write.
//
// Open for reading starts from a header of 14 bytes of kind 1; anything else
// is reset to an empty complete blob (truncated at F + 14).  Open for writing
// starts an empty blob of kind 2.  Writing over bytes the blob has keeps its
// size: the size is the end of the furthest byte written.  Seek is for
// reading streams and never beyond the size; truncate cuts the blob at the
// stream position and is for writing streams.  Close writes what is left and
// makes the blob complete.
//
// The window is how much of the tail area one chunk moves (all of it unless
// set smaller); the record buffer stays whole.  A read or write of at least
// a window's bytes with nothing pending in the buffer goes straight between
// the caller's memory and the record in one chunk, so a small window keeps
// the tail area's bytes without making transfers byte-sized.
//
// Results: read and write the bytes moved (short when a chunk operation
// fails); the others 0 or the failed chunk operation's status; a bad mode
// or a tail area without room,
// a closed stream (for read, write, seek, tell, size, type and truncate) and
// seek beyond the size kBlobRefused.
#pragma once

#include <cstdint>

inline constexpr int32_t kBtrvBlobRead = 0;
inline constexpr int32_t kBtrvBlobWrite = 1;
inline constexpr int32_t kBtrvBlobReadWrite = 2;
inline constexpr int32_t kBtrvBlobClosed = 3;
inline constexpr uint8_t kBtrvBlobComplete = 1;
inline constexpr uint8_t kBtrvBlobBeingWritten = 2;
inline constexpr uint32_t kBtrvBlobHeaderLen = 14;
inline constexpr int32_t kBlobRefused = -1;

struct BtrvBlobState {
  int32_t mode;
  uint8_t header[kBtrvBlobHeaderLen];
  int32_t capacity;  // bytes of the tail area: buffer length - fixed length
  unsigned char* start;
  unsigned char* loadedEnd;
  unsigned char* current;
  uint32_t bufferOffset;  // blob offset of start
  uint8_t dirty;
  uint8_t needsFill;  // the tail area must be loaded before use
  int32_t window;     // bytes of the tail area a chunk moves; 0: all of it
};

// The chunk operations of one record holder, with offsets from the start of
// the current record.  A get beyond the end reads nothing (status 0, *got
// 0); a truncation beyond the end counts as done.
class BlobChunks {
 public:
  virtual uint32_t fixedLen() const = 0;
  // Takes the current record's position for the gets that follow.
  virtual int32_t takePosition() = 0;
  virtual int32_t get(uint32_t offset, uint32_t length, void* to, uint32_t* got) = 0;
  virtual int32_t put(uint32_t offset, uint32_t length, const void* from) = 0;
  virtual int32_t truncateAt(uint32_t offset) = 0;

 protected:
  ~BlobChunks() = default;
};

// The chunk requests sent as the data buffer (little-endian, 64-bit data
// address): get 23 with key number -2 (saved position, subfunction, count 1,
// offset, length, address), update 53 (subfunction, count 1, offset, length,
// address) and truncate 53 (subfunction, offset).
inline constexpr uint32_t kBlobGetChunkLen = 28;
inline constexpr uint32_t kBlobPutChunkLen = 24;
inline constexpr uint32_t kBlobTruncateLen = 8;
inline constexpr int32_t kBlobChunkKey = -2;
inline constexpr int32_t kBlobBeyondEnd = 103;
void blobGetRequest(unsigned char (&r)[kBlobGetChunkLen], int32_t savedPos, uint32_t offset,
                    uint32_t length, void* to);
void blobPutRequest(unsigned char (&r)[kBlobPutChunkLen], uint32_t offset, uint32_t length,
                    const void* from);
void blobTruncateRequest(unsigned char (&r)[kBlobTruncateLen], uint32_t offset);

// A closed stream over the tail area of the buffer at F.
void blobStateInit(BtrvBlobState* b, unsigned char* buffer, int32_t bufferLen, int32_t fixedLen);

int32_t blobStreamOpen(BtrvBlobState* b, BlobChunks& io, int32_t mode);
int32_t blobStreamClose(BtrvBlobState* b, BlobChunks& io);
int32_t blobStreamRead(BtrvBlobState* b, BlobChunks& io, void* to, uint32_t length);
int32_t blobStreamWrite(BtrvBlobState* b, BlobChunks& io, const void* from, uint32_t length);
int32_t blobStreamSeek(BtrvBlobState* b, BlobChunks& io, uint32_t to);
int32_t blobStreamTell(const BtrvBlobState* b, uint32_t* position);
int32_t blobStreamSize(const BtrvBlobState* b, uint32_t* size);
int32_t blobStreamSetType(BtrvBlobState* b, uint8_t type);
// Sets the window (at most the tail area, at least 1 byte; 0 or less: all
// of it).  An open stream first writes what it holds pending and keeps its
// position; the status of that write, else 0.
int32_t blobStreamSetWindow(BtrvBlobState* b, BlobChunks& io, int32_t size);
int32_t blobStreamWindow(const BtrvBlobState* b);
int32_t blobStreamTruncate(BtrvBlobState* b, BlobChunks& io);

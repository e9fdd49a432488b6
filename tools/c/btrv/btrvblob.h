// Record tail streams: the variable tail of each record of a file opened
// for it (btrvOpenWithStat) read and written as one byte stream, a blob,
// moved through the tail area of the record buffer in chunks.
//
// The stream is the engine of blobstream.h over the file layer's chunk
// operations.  Tail layout at the fixed length F: kind (1 complete, 2 being
// written), size (u32), type, 8 zero bytes; the blob's bytes from F + 14.
// Every chunk goes by its offset from the record's start.
//
// btrvBlobOpen (file, mode) opens the stream on the current record: 0
// read, 1 write, 2 read-write.  Reading opens the blob there when its
// header says kind 1; anything else (no tail, a write that was never
// closed) is reset to an empty complete blob.  Writing starts an empty
// blob of kind 2.  Closing a writing stream writes what is left and makes
// the blob complete; the header goes to the record only when its kind
// changes.  Writing over bytes the blob has keeps its size: the size is
// the end of the furthest byte written.  Seek is for reading streams and
// never past the size; truncate cuts the blob at the stream position and
// is for writing streams.
//
// Results: read and write answer the bytes moved (short when a chunk
// operation fails); the others 0 or the failed operation's status, with
// the file's name as the failure name.  Without a blob state, and for
// tell, size and type with a closed stream, -1; seek past the size -1.
//
// TBtrvBlob holds the stream of one file for its user: it sees the mode
// the stream had when it attached, closes only a stream it opened itself
// (-2 otherwise), refuses mode 3 (-2) and answers -1 without a file.
#pragma once

#include <cstdint>

#include "btrv/blobstream.h"
#include "btrv/btrvfile.h"

// Opens the file and states its layout: buffer length = fixed length, plus
// the extra (512 or more as given, else 1024) for a file of variable-length
// records; key length = its longest key.  With tailWanted a file of
// variable-length records gets a closed stream and the variable flag.
int32_t btrvOpenWithStat(BtrvFile** file, uint16_t slot, const char* name, int32_t mode,
                         int32_t keyNum, int tailWanted, uint32_t extra, BtrvFileTest filter,
                         BtrvFileTest rangeLimit, const char* owner);

int32_t btrvBlobOpen(BtrvFile* file, int32_t mode);
int32_t btrvBlobClose(BtrvFile* file);
int32_t btrvBlobRead(BtrvFile* file, void* to, uint32_t length);
int32_t btrvBlobWrite(BtrvFile* file, const void* from, uint32_t length);
// A null position seeks to 0.
int32_t btrvBlobSeek(BtrvFile* file, const uint32_t* position);
int32_t btrvBlobTell(BtrvFile* file, uint32_t* position);
int32_t btrvBlobSize(BtrvFile* file, uint32_t* size);
int32_t btrvBlobSetType(BtrvFile* file, uint8_t type);
int32_t btrvBlobTruncate(BtrvFile* file);

// Chunks of the current record at offsets from its start.  Reading beyond
// the end reads nothing (status 0, *got 0).
int32_t btrvBlobGetChunk(BtrvFile* file, uint32_t offset, uint32_t length, void* to, uint32_t* got);
int32_t btrvBlobPutChunk(BtrvFile* file, uint32_t offset, uint32_t length, const void* from);
int32_t btrvBlobTruncateAt(BtrvFile* file, uint32_t offset);

class TBtrvBlob {
 public:
  TBtrvBlob() = default;
  explicit TBtrvBlob(BtrvFile* file);
  // Attaches and puts the stream in the mode, which this object then owns.
  TBtrvBlob(BtrvFile* file, int32_t mode);
  ~TBtrvBlob();
  TBtrvBlob(const TBtrvBlob&) = delete;
  TBtrvBlob& operator=(const TBtrvBlob&) = delete;

  int32_t mode() const { return mode_; }
  int32_t open(int32_t mode);
  int32_t close();
  int32_t read(void* to, uint32_t length);
  int32_t write(const void* from, uint32_t length);
  int32_t seek(uint32_t position);
  int32_t seek();
  int32_t tell(uint32_t* position);
  int32_t size(uint32_t* size);
  int32_t setType(uint8_t type);
  int32_t truncate();
  // Closes a stream this object opened on the old file and takes the new
  // one; answers the old.
  BtrvFile* attach(BtrvFile* file);

 private:
  void take(BtrvFile* file);

  BtrvFile* file_ = nullptr;
  int32_t mode_ = kBtrvBlobClosed;
  bool owned_ = false;  // this object opened the stream and closes it
};

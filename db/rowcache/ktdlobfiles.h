// The large-object file records of a recordset: per 1-based column the
// temporary file that holds the column's value for the current row (or,
// with value prefixes kept in the row, the caller's data without a file),
// how far reading it has got, and the columns written since the records
// were last deleted.
//
// Temporary files come from makeTempFileName (private, created exclusively).
// Every later open names an existing file, never creates one, never follows
// a link, and refuses a file that is not a regular file of this user; a
// file the recordset made itself must still be the very file it made.
// Files named by the client or the driver are theirs: they are never
// deleted here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct KTDLobFile {
  std::string name;  // empty when the value is kept in the row
  int64_t readPosition = 0;
  bool rewrite = false;  // made by a read: the first write replaces the file
  const void* chunk = nullptr;
  int32_t chunkLength = 0;
  // A file this module made, and its identity, so that a swapped file is
  // seen (inode 0: the file was not what was made).  The records keep the
  // file open, so that its inode cannot pass to another file meanwhile.
  bool owned = false;
  dev_t device = 0;
  ino_t inode = 0;
  int anchor = -1;
};

class KTDLobFiles {
 public:
  KTDLobFiles() = default;
  KTDLobFiles(const KTDLobFiles&) = delete;
  KTDLobFiles& operator=(const KTDLobFiles&) = delete;
  ~KTDLobFiles() { DeleteAll(); }

  KTDLobFile* Find(int32_t column);
  // The column's record; a record it has already stays as it is.
  KTDLobFile& Add(int32_t column, KTDLobFile record);
  // A record with a new temporary file (traced under group and operation);
  // null when no file could be made.
  KTDLobFile* AddTempFile(int32_t column, bool rewrite, const char* group, const char* op,
                          const char* format);
  void MarkWritten(int32_t column) { written_.insert(column); }
  const std::set<int32_t>& Written() const { return written_; }
  bool Empty() const { return files_.empty(); }
  // Deletes the files this module made, drops every record and forgets the
  // written columns.  A file that cannot be deleted is left behind.
  void DeleteAll();

 private:
  std::map<int32_t, KTDLobFile> files_;
  std::set<int32_t> written_;
};

// Opens an existing file of a record (or a driver's file) for the flags
// given (never O_CREAT); -1 when it cannot be opened or is not the file
// it should be.
int ktdOpenLobFile(const KTDLobFile& record, int flags);
// Reads up to *length bytes from the record's read position into buffer;
// *length becomes what was left before the read.  False on any failure.
bool ktdReadLobFile(KTDLobFile& record, void* buffer, int32_t* length);

// A record's file open for writing at its end; emptied first when replace.
class KTDLobWriter {
 public:
  KTDLobWriter(const KTDLobFile& record, bool replace);
  ~KTDLobWriter();
  KTDLobWriter(const KTDLobWriter&) = delete;
  KTDLobWriter& operator=(const KTDLobWriter&) = delete;
  bool Ok() const { return fd_ >= 0; }
  bool Write(const void* data, size_t length);

 private:
  int fd_;
};

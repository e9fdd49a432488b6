// The statuses this record manager answers, by the numbers its callers know.
#pragma once

#include <cstdint>

enum BtrStatus : int16_t {
  kBtrOk = 0,
  kBtrBadOp = 1,
  kBtrIoError = 2,
  kBtrNotOpen = 3,
  kBtrKeyNotFound = 4,
  kBtrDuplicateKey = 5,
  kBtrBadKeyNumber = 6,
  kBtrDifferentKeyNumber = 7,
  kBtrBadPositioning = 8,
  kBtrEndOfFile = 9,
  kBtrKeyNotModifiable = 10,
  kBtrBadFileName = 11,
  kBtrFileNotFound = 12,
  kBtrDiskFull = 18,
  kBtrKeyBufferShort = 21,
  kBtrBadDataLength = 22,
  kBtrBadPageSize = 24,
  kBtrCreateFailed = 25,
  kBtrBadKeyCount = 26,
  kBtrBadKeyPosition = 27,
  kBtrBadRecordLength = 28,
  kBtrBadKeyLength = 29,
  kBtrNotOurFile = 30,
  kBtrBadDirectory = 35,
  kBtrTransactionActive = 37,
  kBtrNoTransaction = 39,
  kBtrBadRecordAddress = 43,
  kBtrBadKeyFlags = 45,
  kBtrReadOnly = 46,
  kBtrBadAcs = 48,
  kBtrBadKeyType = 49,
  kBtrOwnerSet = 50,
  kBtrBadOwner = 51,
  kBtrFileExists = 59,
  kBtrBadDescriptor = 62,
  kBtrDeadlock = 78,
  kBtrChangedMeanwhile = 80,
  kBtrNotLocked = 81,
  kBtrRecordInUse = 84,
  kBtrFileInUse = 85,
  kBtrIncompatibleMode = 88,
  kBtrNoPermission = 94,     // a sidecar that cannot be made, opened or trusted
  kBtrTransactionLost = 98,  // a write error ended the transaction inside
  kBtrOutOfMemory = 101,
  kBtrChunkOffsetTooBig = 103,
};

// Thrown inside the record manager where a library below fails; the entry
// answers its status.
struct BtrFault {
  int16_t status;
};

// Records as SQLite hands them over: the checks and copies every operation
// that reads or writes one shares.
#pragma once

#include <cstdint>
#include <string>

#include "btrhandle.h"

// SQLite keeps no value longer than this; a longer record is refused.
constexpr uint64_t kMaxRecordBytes = 1000000000;

// The fixed part in column col of a row; a row whose fixed part is not the
// record length is a damaged file (status 2).
const uint8_t* btrFixedOf(const BtrStore& store, const BtrStmt& row, int col);
// Copies the record in columns col (fixed) and col + 1 (tail) into the
// data buffer, as much as *dataLen allows; 22 when that was not all of it.
int16_t btrGiveRecord(const BtrStore& store, BtrCall& c, const BtrStmt& row, int col);
// 22 without a data buffer, 21 for a key buffer shorter than the key.
inline bool btrHasData(const BtrCall& c) { return c.data && c.dataLen; }
int16_t btrCheckKeyBuffer(const BtrCall& c, const BtrKey& key);
// The key a non-negative key number names; null for -1; 6 when it names
// none (or is below -1).
int16_t btrKeyOfCall(const BtrStore& store, const BtrCall& c, const BtrKey*& key);
// Places the index currency on the entry in key of the record at pos, whose
// fixed part is given (none when null rules leave the record out of it).
void btrSetIndexCurrency(BtrHandle& h, const BtrKey& key, int64_t pos, const uint8_t* fixed);

// Locks the record a read found, as the call's lock bias asks (100 single
// and waiting, 200 single, 300 multiple and waiting, 400 multiple): 0, 84
// while another client holds it, 85 in another's exclusive transaction, 78
// when a wait fails.  After a wait the record may have changed: waited
// tells the read to look again.
int16_t btrLockRead(BtrHandle& h, const BtrCall& c, int64_t pos, bool& waited);
// Steps at (the store's kStepAt statement) to the record at pos and locks it
// as btrLockRead does, stepping again after a wait: 43 when there is no
// record there, else btrLockRead's answer.
int16_t btrStepLockedAt(BtrHandle& h, const BtrCall& c, BtrStmt& at, int64_t pos);
// Gives back every record lock the handle holds.
void btrDropHandleLocks(BtrHandle& h);

// A record's new image and its write (btrwrite.cpp): a new record when pos
// is 0 (pos becomes its position), else the record at pos.  Keys change
// only where their value does: 10 when a key may not, 5 for a second value
// in a key without duplicates.  On success the record is current and, for
// a key number of 0 or more, the index currency is on it.
struct BtrImage {
  std::string fixed, tail;
};
int16_t btrWriteRecord(BtrHandle& h, int64_t& pos, BtrImage& img, int keyNum);

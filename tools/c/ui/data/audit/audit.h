// Record audit journals: record-manager files into which programs write one
// record per event (a record entered, updated or deleted, a program entered
// or left, a procedure begun or ended, a transaction, a failed login).
//
// A record is the 63-byte AuditRecord followed by up to 16384 bytes of
// data (a first and a second part).  A journal is created with 63-byte
// variable-length records, page size 2048, file flags 129 and two keys:
// key 0 the date (duplicates, modifiable), key 1 the sequence number (a
// null key: records of sequence 0 stand outside it).  A journal with more
// than one key is chained: each record holds the next sequence number and,
// at crc, the CRC-32 of the whole record taken while that field held the
// CRC-32 of the previous record as stored.  The chain finds accidental
// damage and records lost or put out of order; it is no seal against
// someone who can write the file, who can compute the same sums.
//
// auditCreate (name) -> the create's status.
// auditOpen (mode, name, client) -> the journal opened with a 16447-byte
// record buffer and a 4-byte key, listed with its chained flag; null when
// the open or its stat fails (the thread's status is the failure's).
// auditWrite (journal, kind, words 1-3, affected file or null, data,
// length) -> 3 no journal, 1 kind not listed, 22 too much data (nothing
// written), else the insert's status.  The data by the kind's mode: 1 and
// 2 the affected file's current record; 3 that record, then the data; 4
// the data, or with length 0 the zero-terminated text with its terminator.
// The name of the affected file goes to name without its folder.  A
// failed login (kind 1007) is written with the operator's number and the
// station only: never with the password that was typed.  A
// chained journal's last record is read by key 1, locked outside a
// transaction; a busy journal (78, 84, 85), and a sequence number another
// writer took first (5), are tried again from that read REPCOUNT times in
// all (at least once), SLEEPTIME ms apart, then, with screen output on,
// asked about ("Файл занят. Повторить?" and the file's name).
// auditCheckChain (journal, procedure, user) -> 3 no journal; -1 not
// chained or stopped by the procedure (a non-zero answer); 9 the chain is
// whole from the current record to the end; else the status of the get
// position whose saved position marks the first broken record.  The first
// record checked starts the chain and is not verified itself; records of
// sequence 0 before it are stepped over.  A record shorter than the fixed
// part or whose part lengths run past it is broken.  The procedure sees
// each verified record in the journal's buffer.  The key number is kept.
// auditSetRange (journal, key, from, to) -> 3 no journal, 21 a key buffer
// too short for the key's range, else 0: key 0 a range of dates, from the
// given "from" or the empty date to "to", else "from", else 31.12.9999;
// key 5 (a 21-byte text, a date at 21 and a time at 25) every text, the
// dates "from" to "from" or all, every time; any other key only selected
// (an earlier range dropped).  Bounds go to key buffers 2 and 3; the range
// test reads the key a read leaves in the key buffer.
// auditInitKinds () -> 0: the kind list anew with the defaults.
// auditAddKind (id, mode, name) -> 0, or -1 for a mode outside 1..4, no
// name, a name longer than the field or no memory; a listed id takes the
// new mode and name.  auditFindKind (id) -> the kind or null.
// auditFileSetChained (name, flag); auditFileIsChained (name) -> the flag,
// 0 for a name not listed (names compared exactly).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates/dates.h"
#include "lists/ringlist.h"

struct BtrvFile;

#pragma pack(push, 1)
struct AuditRecord {
  DateRec date;  // key 0
  TimeRec time;
  uint16_t word1;
  uint8_t zero1[4];
  uint8_t mac[6];
  uint16_t kind;
  uint16_t word3;
  char name[13];  // no terminator when it has 13 characters
  uint16_t word2;
  uint8_t zero2[12];
  uint32_t crc;
  uint32_t sequence;  // key 1
  uint16_t firstLen;
  uint16_t secondLen;
};
#pragma pack(pop)
static_assert(sizeof(AuditRecord) == 63 && offsetof(AuditRecord, mac) == 14 &&
              offsetof(AuditRecord, kind) == 20 && offsetof(AuditRecord, name) == 24 &&
              offsetof(AuditRecord, word2) == 37 && offsetof(AuditRecord, crc) == 51 &&
              offsetof(AuditRecord, sequence) == 55 && offsetof(AuditRecord, firstLen) == 59);

inline constexpr uint32_t kAuditFixedLen = sizeof(AuditRecord);
inline constexpr uint32_t kAuditDataMax = 16384;
inline constexpr uint32_t kAuditBufLen = kAuditFixedLen + kAuditDataMax;
inline constexpr uint32_t kAuditKeyLen = 4;
inline constexpr int32_t kAuditKindNameMax = 40;

struct AuditKind {
  RingLink link;
  int32_t id;
  int32_t mode;  // 1 to 4
  char name[kAuditKindNameMax + 1];
};

// Non-zero stops the check.
typedef int (*AuditCheckFn)(void* user);

int32_t auditCreate(const char* name);
BtrvFile* auditOpen(int32_t mode, const char* name, uint16_t client);
int32_t auditWrite(BtrvFile* journal, int32_t kind, uint16_t word1, uint16_t word2, uint16_t word3,
                   BtrvFile* affected, const void* data, uint32_t dataLen);
int32_t auditCheckChain(BtrvFile* journal, AuditCheckFn procedure, void* user);
int32_t auditSetRange(BtrvFile* journal, int32_t keyNum, const DateRec* from, const DateRec* to);

int auditInitKinds();
int auditAddKind(int32_t id, int32_t mode, const char* name);
AuditKind* auditFindKind(int32_t id);

void auditFileSetChained(const char* name, int chained);
int auditFileIsChained(const char* name);

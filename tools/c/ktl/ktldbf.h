// The DBF engine: dBASE III tables (".dbf" files) for scripts.
//
// Up to kDbfSlots tables are open per process.  Each keeps one run of
// records in a cache: records read, records to append after the last one,
// records to insert before a record, or records changed in place.  Cached
// writes reach the file when the cache is full, when an operation does not
// continue the run, and at dbfFlush or dbfClose.  Closing a table that was
// written rewrites the header's date and record count.
//
// Paths are the system's (UTF-8) names; dbfOpen takes a
// name in a code page and convert it whole.  A writable table is opened
// with a deny-write open-file-description lock: a second writer, in this
// process or another, is refused (202).  Reading takes no lock.
//
// Results: 0 success, 1 error, 2 bad file format, 3 record number out of
// range, 4 write error; the calling thread's dbfLastError() gives the
// code of the last failure.  Slots are taken and freed under a lock; one
// table is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/codepage.h"

inline constexpr int kDbfSlots = 10;
inline constexpr int kDbfMaxFields = 511;
inline constexpr int kDbfMaxRecordSum = 16380;
inline constexpr int kDbfHeaderRead = 16400;

enum DbfResult : int { dbfOk = 0, dbfError = 1, dbfBadFormat = 2, dbfRange = 3, dbfWriteError = 4 };

// Table states.
enum DbfState : int {
  dbfFree = 0,
  dbfClean = 1,
  dbfAppending = 2,
  dbfInserting = 4,
  dbfChanged = 8
};

// One field: for C the decimals byte holds the length's high byte.
struct DbfFieldDesc {
  char name[11];
  char type;
  uint8_t length;
  uint8_t decimals;
};

// A field of the name (cut to 10 characters), type, length and decimals,
// the length of a C field above 255 put into its high byte.
DbfFieldDesc dbfFieldDesc(const char* name, char type, int length, int decimals = 0);
// The field's length on the file (C fields above 255 take the high byte).
int dbfFieldLength(const DbfFieldDesc& f);
// The decimal places of an N field (0 for other types).
int dbfFieldDecimals(const DbfFieldDesc& f);

struct DbfTable {
  int fd = -1;
  int state = dbfFree;
  uint32_t count = 0;
  uint16_t recLength = 0;
  int cacheSize = 0;
  char* cache = nullptr;
  int perCache = 0;
  uint32_t first = 0;
  uint16_t cached = 0;
  uint8_t year = 0, month = 0, day = 0;
  bool modified = false;
  uint16_t fieldCount = 0;
  DbfFieldDesc* fields = nullptr;
  uint16_t headerLength = 0;
  bool writable = false;
};

// The calling thread's last failure code.
int dbfLastError();

int dbfOpenW(const char* sysPath, DbfTable** table, bool write);
// The same for a name in code page cp (to UTF-8 whole; a name that cannot
// be converted cannot be opened: 202).
int dbfOpen(const char* name, CodePageId cp, DbfTable** table, bool write);
int dbfClose(DbfTable* table);
int dbfRecCount(DbfTable* table, uint32_t* count);
// buffer receives recLength - 1 bytes; deleted is set for a '*' record.
int dbfReadRec(DbfTable* table, uint32_t number, bool fromEnd, char* buffer, bool* deleted);
// data holds recLength - 1 bytes; number count + 1 appends, a smaller one
// inserts before that record.
int dbfWriteRec(DbfTable* table, uint32_t number, const char* data);
// Mode 1 rewrites the record with data; modes 2 and 3 set its deletion
// byte to data[0].
int dbfMarkRec(DbfTable* table, uint32_t number, const char* data, int mode);
int dbfUpdate(DbfTable* table, uint32_t number, const char* data);
int dbfDelete(DbfTable* table, uint32_t number);
int dbfUndelete(DbfTable* table, uint32_t number);
int dbfFlush(DbfTable* table);
int dbfCreate(const char* sysPath, int count, const DbfFieldDesc* fields);

// Field texts in a record buffer (recLength - 1 bytes, no deletion byte).
// The offset of field i.
int dbfFieldOffset(const DbfTable* table, int i);
// The field's bytes as they stand.
std::string dbfFieldText(const DbfTable* table, const char* record, int i);
// Writers: C text cut or blank-padded; D "%04d%02d%02d"; L 'T' or 'F'; N
// the value with the field's decimal places, '.' as separator, right-aligned
// and all '*' when it does not fit.
void dbfPutText(const DbfTable* table, char* record, int i, const char* text, size_t n);
void dbfPutDate(const DbfTable* table, char* record, int i, int year, int month, int day);
void dbfPutLogical(const DbfTable* table, char* record, int i, bool value);
void dbfPutNumber(const DbfTable* table, char* record, int i, double value);
// Readers: N text as a number (blanks around it; 0 when it is none); L
// true for 'T' or 'Y'; D year, month and day (each 0 when not digits).
double dbfNumberOf(const std::string& text);
bool dbfLogicalOf(const std::string& text);
void dbfDateOf(const std::string& text, int* year, int* month, int* day);

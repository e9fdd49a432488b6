// Fields of dictionary-mode tables read and written by index or name in a
// type of the caller's, and caller variables bound to fields.
//
// Caller types use the dictionary's type numbers: 0 INT (int16), 1 LONG
// (int32), 2 FLOAT, 4 DOUBLE, 6 MONEY (a double holding an amount), 7
// STRING (terminated text), 9 DATE, 10 TIME, 13 UCHAR (bytes), 14 MONEY
// (10-byte extended), 15 MONEYR (the 8-byte stored money value), 17
// LDOUBLE (10-byte extended), 25 NUMERIC (Numeric96_t).  Each field type
// falls into a class that converts to and from some of them; the money
// types 6, 14, 15 and 16 are 8-byte money values when the dictionary
// version is above 0, else doubles (6, 16) or extended values (14, 15).
// Types 19 to 24 and 26 up have no class.
//
// Reads give the caller at most its length: texts at most length - 1
// characters and a terminator, bytes at most the field size.  Writes take
// the field size: texts cut to size - 1 characters, zero-padded.  The
// database's conversion mode converts texts: 1 the record is OEM and the
// caller ANSI, 2 the reverse.  Number texts that do not convert store
// zeros (or "0.0") and do not fail; a NUMERIC text that does not parse
// leaves the field.  Writes of money held as doubles or extended values
// from a double or extended caller value round down to a whole number.
//
// fldGet and fldPut answer the field's type; -1 for an index outside the
// structure or a caller type the class lacks (event 6 "Field ID: %d"); -2
// for a null table.  fldIdByName answers the index (names without case in
// code page 1), -1 with event 7 and the name, -2 for a null table.
// BfileBindField appends a binding to the table's list and answers it; null
// with event 7 (no such field), 6 (no conversion) or 3 "BfileBindField".
// fldPushBound writes every bound variable into the record, in binding
// order; fldPullBound reads the record into them.
#pragma once

#include <cstdint>

#include "btrv/core/btstruct.h"

struct BtConvDesc;
// Read: field to caller (length = caller length); write: caller to field
// (length = field size).
typedef void (*BtConv)(const BtConvDesc& d, void* caller, int32_t length);

struct BtConvDesc {
  BtStrucTable* table;
  uint8_t* field;
  uint16_t size;
  int16_t index;
};

struct BtBinding {
  RingLink link;
  BtStrucTable* table;
  uint8_t* field;
  uint16_t size;
  void* var;
  uint16_t varLen;
  BtConv read;
  BtConv write;
  int16_t index;
};

int32_t fldIdByName(BtStrucTable* t, const char* name);
int32_t fldGet(BtStrucTable* t, int32_t index, void* buffer, int32_t type, int32_t length);
int32_t fldPut(BtStrucTable* t, int32_t index, const void* value, int32_t type);
// The field's type and size; with the flag a STRING or SNR field gives the
// length of its text + 1 and any other field 0.  -1 out of range or null.
int32_t fldInfo(BtStrucTable* t, int32_t index, int32_t* size, bool textLength);
BtBinding* BfileBindField(BtStrucTable* t, const char* name, void* var, int32_t type,
                          int32_t length);
int32_t fldUnbind(BtStrucTable* t, BtBinding* binding);
int32_t fldUnbindAll(BtStrucTable* t);
void fldPushBound(BtStrucTable* t);
void fldPullBound(BtStrucTable* t);
// An empty binding list for a table that has just opened.
void fldInitBindings(BtStrucTable* t);

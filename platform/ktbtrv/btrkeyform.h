// The normal form of a key value: bytes whose memcmp order is the key's
// order, so SQLite's BLOB order walks a key the way the record manager does.
//
// Each segment becomes a fixed number of bytes: integers (INTEGER, AUTOINC,
// CURRENCY) big-endian with the sign bit flipped; unsigned binaries
// (UNBIN, LOGICAL, binary segments) big-endian; FLOAT as its IEEE bits made
// sortable (negative values complemented, -0 as 0); DATE as year, month,
// day; TIME as hours, minutes, seconds, hundredths; DECIMAL and MONEY as a
// sign byte and their digits, complemented when negative (sign nibble D or
// B); strings as their bytes, through the collating sequence when the
// segment asks for it, a ZSTRING up to its NUL and an LSTRING by its length
// byte, zero-padded.  A descending segment is complemented.
#pragma once

#include <cstdint>
#include <string>

#include "btrlayout.h"

// The normal form of the key in a record; false when null rules leave the
// record out of this key.
bool btrKeyFromRecord(const BtrKey& key, const uint8_t* acs, const uint8_t* record,
                      std::string& kb);
// The normal form of a key value as a key buffer holds it (segments in order).
void btrKeyFromBuffer(const BtrKey& key, const uint8_t* acs, const uint8_t* value, std::string& kb);
// Copies the key value out of a record into a key buffer of key.length bytes.
void btrKeyValue(const BtrKey& key, const uint8_t* record, uint8_t* value);

// An integer segment read from a record and written into one (AUTOINC).
int64_t btrIntegerAt(const BtrSegment& seg, const uint8_t* record);
void btrPutIntegerAt(const BtrSegment& seg, uint8_t* record, int64_t value);
// The integer an integer segment's normal form stands for.
int64_t btrIntegerFromForm(const BtrSegment& seg, const uint8_t* form);

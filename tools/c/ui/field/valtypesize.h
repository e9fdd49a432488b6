// The storage size of a value of each type in record form.
//
// valueTypeSize (type, length): the bytes one value of the type takes; the
// texts, FT_BINARY and type 27 take the given length.  FT_NUMERIC is a
// packed decimal of 15 bytes (16 in SQL mode), 16 in computation form; the
// computation forms of the other types take their record size.  0 for a
// code outside the table.
#pragma once

#include <cstdint>

int32_t valueTypeSize(int type, int32_t length);

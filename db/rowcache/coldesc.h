// Column descriptor of the row cache, and the bytes one value takes in a row.
//
// In the cache's column list `value` and `lenInd` are offsets inside a row
// image; in a cell view, a sort key or a search key they are addresses.  A
// descriptor is copied by value, its name included; a cell view takes only
// the nameless part (KTDCellDesc), since one is made for every value read.
#pragma once

#include <cstdint>
#include <string>

#include "ktdproto.h"

// The unnamed 4-byte value type that only the cache's own row buffers use.
constexpr uint32_t KTDWORD4 = 0x20000000;

struct KTDColumnDesc;

// A value conversion between two cells or a cell and a client buffer; the
// code page is that of the recordset's 8-bit texts.  It answers the
// length/indicator word for the target.
using KTDConvFn = int32_t (*)(const KTDColumnDesc& source, const KTDColumnDesc& target,
                              uint32_t codePage);

struct KTDCellDesc {
  bool nullable = true;
  int32_t ordinal = 0;    // 1-based column number
  uint32_t type = 1;      // KTDValType_t; 1 is "no type"
  intptr_t value = 0;     // offset in a row image, or address of the value
  int32_t size = 0;       // slot size; text length with terminator in a view
  intptr_t lenInd = 0;    // offset or address of the length/indicator word
  int32_t direction = 0;  // sort or search key: 1 ascending, 2 descending
  int32_t reserved = 0;
  KTDConvFn conversion = nullptr;  // kept by a client binding once chosen
  bool added = false;              // created by AddField
  bool wide = false;               // described with the wide-text flag
  int32_t scale = 0;

  const unsigned char* valuePtr() const { return reinterpret_cast<const unsigned char*>(value); }
  unsigned char* valuePtr() { return reinterpret_cast<unsigned char*>(value); }
};

struct KTDColumnDesc : KTDCellDesc {
  std::string name;
};

// Bytes one value of the type takes in a row image: fixed for scalar types,
// the declared size for text, binary and large-object slots, 0 otherwise.
int32_t ktdTypeSize(uint32_t type, int32_t declaredSize);

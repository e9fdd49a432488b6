// The key lists of a recordset: the navigation key that orders and seeks
// the page statements, and the lowest and highest key images of the order
// bindings, which a full-range first or last page starts from.
#include <cstring>
#include <limits>

#include "coldesc.h"
#include "ktdrecordsetimpl.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"

namespace {

template <class T>
void put(unsigned char* at, T value) {
  // Copying bytes puts no alignment demand on the slot, whose address is only a byte offset into
  // the image.
  std::memcpy(at, &value, sizeof value);
}

template <class T>
void putLimits(unsigned char* low, unsigned char* high) {
  put(low, std::numeric_limits<T>::lowest());
  put(high, std::numeric_limits<T>::max());
}

// One value slot of both images, zero-filled before.
void putBounds(uint32_t type, int32_t length, unsigned char* low, unsigned char* high) {
  // Several cases write only the bytes that differ from zero, so both slots must arrive zeroed. A
  // type without a case leaves them that way.
  switch (type) {
    case KTDBYTE:
    case KTDCHAR:
      return putLimits<uint8_t>(low, high);
    case KTDSHORT:
      return putLimits<int16_t>(low, high);
    case KTDUSHORT:
      return putLimits<uint16_t>(low, high);
    case KTDLONG:
      return putLimits<int32_t>(low, high);
    case KTDULONG:
      return putLimits<uint32_t>(low, high);
    case KTDBIGINT:
      return putLimits<int64_t>(low, high);
    case KTDUBIGINT:
      return putLimits<uint64_t>(low, high);
    case KTDFLOAT:
      put<uint32_t>(low, 0xFF7FFFFFu);
      put<uint32_t>(high, 0x7F7FFFFFu);
      return;
    case KTDDOUBLE:
      put<uint64_t>(low, 0xDA1545D516DF5D06ull);
      put<uint64_t>(high, 0x5A1545D516DF5D06ull);
      return;
    case KTDLPSTR:
      if (length < 1) return;
      // With length 5 the low text is 01 00 00 00 00 and the high text FF FF FF FF 00, the last
      // byte staying zero as terminator. With length 1 both texts are empty.
      low[0] = length > 1 ? 1 : 0;
      std::memset(high, 0xFF, size_t(length - 1));
      return;
    case KTDDECIMAL:
      put(low, fdecMinValue());
      put(high, fdecMaxValue());
      return;
    case KTDNUMERIC: {
      Numeric96_t v;
      numericMinValue(&v);
      put(low, v);
      numericMaxValue(&v);
      put(high, v);
      return;
    }
    case KTDBIT:
      high[0] = 1;
      return;
    case KTDDATE:
    case KTDTIMESTAMP: {
      // A date is day, month and a 16-bit year; a time stamp adds a time.
      const unsigned char lowDate[4] = {1, 1, 1, 0}, highDate[4] = {31, 12, 9999 & 0xFF, 9999 >> 8};
      // The year is stored low byte first: 9999 is 0x270F and becomes 0F 27.
      std::memcpy(low, lowDate, 4);
      std::memcpy(high, highDate, 4);
      if (type == KTDDATE) return;
      // Past the four date bytes the time case fills the rest of the slot; the low time stays at
      // midnight from the zero fill.
      low += 4;
      high += 4;
      [[fallthrough]];
    }
    case KTDTIME: {
      // Hundredths, seconds, minutes, hours.
      const unsigned char highTime[4] = {99, 59, 59, 23};
      std::memcpy(high, highTime, 4);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Columns are matched by ordinal, and the entry already in the list wins with its direction. Sort
// text column 3, requested order 3 and 5, and keys 1 and 5 give 3, 5, 1.
void KTDRecordSetImpl::BuildNavigationOrder() {
  navigationKey_.clear();
  auto present = [this](const tagKTDRSNAMEBINDING& b) {
    for (const tagKTDRSNAMEBINDING& k : navigationKey_)
      if (k.ordinal == b.ordinal) return true;
    return false;
  };
  if (!sortTextColumns_.empty()) {
    navigationKey_ = sortTextColumns_;
    for (const tagKTDRSNAMEBINDING& b : requestedOrder_)
      if (!present(b)) navigationKey_.push_back(b);
  } else {
    navigationKey_ = requestedOrder_.empty() ? orderBindings_ : requestedOrder_;
  }
  if (orderWithoutKeys_) return;
  for (const tagKTDRSNAMEBINDING& b : keyDefs_)
    if (!present(b)) navigationKey_.push_back(b);
}

void KTDRecordSetImpl::BuildKeyRangeBounds() {
  const tagKTDRSNAMEBINDING* widest = nullptr;
  // The image ends with the slot of the greatest offset: slots at 0 and 8, the latter 8 bytes
  // long, need 16 bytes. No bindings give two empty images.
  for (const tagKTDRSNAMEBINDING& b : orderBindings_)
    if (widest == nullptr || b.offset >= widest->offset) widest = &b;
  size_t size = 0;
  if (widest != nullptr && widest->offset >= 0)
    size = size_t(widest->offset) + size_t(ktdTypeSize(widest->valueType, widest->length));
  lowBounds_.assign(size, 0);
  highBounds_.assign(size, 0);
  for (const tagKTDRSNAMEBINDING& b : orderBindings_) {
    const size_t slot = size_t(ktdTypeSize(b.valueType, b.length));
    // A slot that would reach outside the images is left out rather than written.
    if (b.offset < 0 || size_t(b.offset) + slot > size) continue;
    unsigned char* low = lowBounds_.data() + b.offset;
    unsigned char* high = highBounds_.data() + b.offset;
    // A column of direction 2 runs the other way, so its highest value belongs in the image the
    // order starts from.
    if (b.direction == 2) std::swap(low, high);
    putBounds(b.valueType, b.length, low, high);
  }
}

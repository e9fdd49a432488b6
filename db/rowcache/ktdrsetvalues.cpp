// Accessors, column values and descriptions of the current row, and the one
// path by which values leave the row cache: ConvertValue.
#include <algorithm>
#include <cstring>

#include "core/ktexception.h"
#include "ktdconv.h"
#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"

namespace {

bool isLob(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

// A zero lenInd means the target has no indicator and the write is skipped. The copy goes through
// memcpy because the address comes from the caller's buffer and need not be aligned.
void writeIndicator(const KTDColumnDesc& d, int32_t v) {
  if (d.lenInd != 0) std::memcpy(reinterpret_cast<void*>(d.lenInd), &v, sizeof v);
}

// A column without an indicator reads as 0.
int32_t readIndicator(const KTDColumnDesc& d) {
  int32_t v = 0;
  if (d.lenInd != 0) std::memcpy(&v, reinterpret_cast<const void*>(d.lenInd), sizeof v);
  return v;
}

// The bytes a NULL clears in a target of the type.
size_t nullBytes(const KTDColumnDesc& d) {
  // KTDWORD4 is cleared by its buffer size even when ktdTypeSize gives it a fixed one. A negative
  // size clears nothing.
  int32_t fixed = ktdTypeSize(d.type, 0);
  if (fixed > 0 && d.type != KTDWORD4) return size_t(fixed);
  return size_t(std::max(d.size, 0));
}

}  // namespace

void KTDRecordSetImpl::ConvertValue(const KTDColumnDesc& source, KTDColumnDesc& target,
                                    int32_t mode) {
  // Written first so that each exit that delivers no value, by return or by exception, leaves -4
  // behind; the later writes replace it.
  writeIndicator(target, -4);
  if (endFlag_ || startFlag_) return writeIndicator(target, -1);
  if (readIndicator(source) == KTD_IND_NULL) {
    std::memset(reinterpret_cast<void*>(target.value), 0, nullBytes(target));
    return writeIndicator(target, KTD_IND_NULL);
  }
  // Each recordset converts its texts in its own code page: server encoding 2
  // marks texts in the OEM page.
  uint32_t codePage = serverEncoding_ == 2 ? 866 : 1251;
  // Only mode 2 reuses the function remembered in the target, which skips both the large-value
  // branch and the lookup.
  KTDConvFn fn = mode == 2 ? target.conversion : nullptr;
  if (fn == nullptr) {
    if (isLob(source.type)) {
      if (blobCache_ && blobLimit_ != 0 && isLob(target.type)) {
        // Copies no more than the cached prefix or the target holds: a limit of 4000 and a target
        // of 1000 give 1000 bytes. The indicator is then the source's own, not the number of bytes
        // copied.
        size_t n = size_t(std::min(blobLimit_, std::max(target.size, 0)));
        std::memcpy(reinterpret_cast<void*>(target.value), source.valuePtr(), n);
        writeIndicator(target, readIndicator(source));
      }
      return;
    }
    switch (ktdFindConversion(source.type, target.type, source.size, &fn)) {
      case KTDConvLookup::Untouched:
        return;
      case KTDConvLookup::Blank:
        KTD_RAISE(4, KTDMSG_CONVERSION, 2, 1, 2, this);
      case KTDConvLookup::Found:
        break;
    }
  }
  int32_t indicator;
  try {
    indicator = fn(source, target, codePage);
  } catch (const KTException& e) {
    // Overflow of an amount or a decimal: the client gets the type's own text.
    throw ktd::XKTDrv(4, e.what(), nullptr, true);
  }
  // Remembered only after a conversion that did not throw. GetData passes the stored binding by
  // reference, so its next row finds the function here.
  if (mode == 2) target.conversion = fn;
  writeIndicator(target, indicator);
}

void KTDRecordSetImpl::AddAccessor(int32_t count, tagKTDRSETBINDING* bindings, void* base,
                                   int32_t* accessorId) {
  if (count <= 0) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  // Ids only grow, so a deleted accessor's id never answers for a new one.
  int32_t id = nextAccessorId_;
  // All bindings of one call share the first id, yet the counter moves by their count: from 5,
  // three bindings are all stored under 5 and the next accessor gets 8.
  nextAccessorId_ += count;
  *accessorId = id;
  auto* at = static_cast<unsigned char*>(base);
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDRSETBINDING& b = bindings[i];
    KTDColumnDesc d;
    d.nullable = false;
    d.ordinal = int32_t(b.ordinal);
    d.type = b.valueType;
    d.size = b.bufferLength;
    // Offsets become absolute addresses here, so the caller's buffer must stay in place until the
    // accessor is deleted: each GetData writes into it.
    d.value = reinterpret_cast<intptr_t>(at + b.valueOffset);
    d.lenInd = reinterpret_cast<intptr_t>(at + b.indicatorOffset);
    accessors_.emplace(id, d);
    // The cached prefix can grow only until the layout is fixed. It is shared by all accessors, so
    // the largest bound size wins: 100, then 4000, then 500 leaves 4000.
    if (isLob(d.type) && !cache_.LayoutFixed()) {
      blobCache_ = blobCaching_ = true;
      blobLimit_ = std::max(blobLimit_, d.size);
      if (!cache_.RaiseLobSizes(blobLimit_)) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    }
  }
}

// Drops every binding under the id; an unknown id changes nothing.
void KTDRecordSetImpl::DeleteAccessor(int32_t accessorId) { accessors_.erase(accessorId); }

int32_t KTDRecordSetImpl::GetData(int32_t accessorId) {
  auto [first, last] = accessors_.equal_range(accessorId);
  if (first == last) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  // A held found row takes precedence over the window's current row, and the position checks below
  // are then skipped.
  const unsigned char* row = heldFoundRow();
  if (row == nullptr) {
    if (endFlag_ || startFlag_ || (clientCache_ && position_ < 1)) return KTD_RC_NO_DATA;
    int32_t skip = 0;
    row = cache_.VisibleRow(currentRow(), &skip);
    if (row == nullptr || skip != 0) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  }
  KTDColumnDesc cell;
  for (auto it = first; it != last; ++it) {
    KTDColumnDesc& binding = it->second;
    // Ordinals count from 1, cache columns from 0.
    if (!cache_.CellView(row, binding.ordinal - 1, &cell))
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    if (isLob(cell.type)) notBuilt();  // large values come through ReadBlob
    ConvertValue(cell, binding, 2);
  }
  return KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::GetFieldCount(int32_t* count) { *count = int32_t(cache_.Columns().size()); }

void KTDRecordSetImpl::GetFieldValue(int32_t column, uint32_t valueType, void* buffer,
                                     int32_t bufferLength, int32_t* lengthOrIndicator) {
  KTDColumnDesc cell;
  const unsigned char* held = heldFoundRow();
  if (held != nullptr ? !cache_.CellView(held, column - 1, &cell)
                      : !cache_.GetCell(currentRow(), column - 1, &cell))
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  // This target lives for one call, so mode 0 is enough: there is no binding in which to keep the
  // conversion function.
  KTDColumnDesc target;
  target.type = valueType;
  target.value = reinterpret_cast<intptr_t>(buffer);
  target.size = bufferLength;
  target.lenInd = reinterpret_cast<intptr_t>(lengthOrIndicator);
  ConvertValue(cell, target, 0);
}

void KTDRecordSetImpl::DescribeField(int32_t column, tagKTDDESCRIBEITEM* item) {
  KTDColumnDesc d;
  if (!cache_.GetColumnDesc(column - 1, &d)) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  item->ordinal = d.ordinal;
  item->valueType = d.type;
  item->size = d.size;
  item->decimalDigits = d.scale;
  // One byte is kept for the terminator, so a longer name is cut: a 32-byte field would take 31
  // bytes of it.
  size_t n = std::min(d.name.size(), sizeof item->name - 1);
  std::memcpy(item->name, d.name.c_str(), n);
  item->name[n] = 0;
}

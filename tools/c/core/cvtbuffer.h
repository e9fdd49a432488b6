// KtAllocCvtBuffer: scratch storage for one conversion, with an inline store
// so that short texts need no heap.  A request of at most the inline size
// uses the zero-filled inline store; a larger one takes count zero-filled
// units from the heap, freed when the buffer ends.  A failed allocation
// throws KTException("KtAllocCvtBuffer error").
//
// KtResultBuffer: a long-lived byte buffer (128 bytes inline) that grows
// only; asked for more than its capacity it frees its heap block and takes a
// new zero-filled one.  Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/ktexception.h"

template <typename Unit, size_t Inline>
class KtAllocCvtBuffer {
 public:
  explicit KtAllocCvtBuffer(size_t count) : data_(inline_) {
    if (count > Inline) {
      data_ = static_cast<Unit*>(std::calloc(count, sizeof(Unit)));
      if (!data_) throw KTException("KtAllocCvtBuffer error");
    }
  }
  ~KtAllocCvtBuffer() {
    if (data_ != inline_) std::free(data_);
  }
  KtAllocCvtBuffer(const KtAllocCvtBuffer&) = delete;
  KtAllocCvtBuffer& operator=(const KtAllocCvtBuffer&) = delete;
  Unit* data() { return data_; }

 private:
  Unit inline_[Inline] = {};
  Unit* data_;
};

using KtWideCvtBuffer = KtAllocCvtBuffer<char16_t, 128>;
using KtLargeWideCvtBuffer = KtAllocCvtBuffer<char16_t, 256>;
using KtByteCvtBuffer = KtAllocCvtBuffer<char, 128>;

class KtResultBuffer {
 public:
  KtResultBuffer() = default;
  ~KtResultBuffer() {
    if (data_ != inline_) std::free(data_);
  }
  KtResultBuffer(const KtResultBuffer&) = delete;
  KtResultBuffer& operator=(const KtResultBuffer&) = delete;
  // At least size bytes; the content is kept only when no growth was needed.
  char* reserve(size_t size) {
    if (size > capacity_) {
      if (data_ != inline_) std::free(data_);
      data_ = inline_;
      capacity_ = sizeof inline_;
      char* grown = static_cast<char*>(std::calloc(size, 1));
      if (!grown) throw KTException("KtAllocCvtBuffer error");
      data_ = grown;
      capacity_ = size;
    }
    return data_;
  }
  char* data() { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  char inline_[128] = {};
  char* data_ = inline_;
  size_t capacity_ = sizeof inline_;
};

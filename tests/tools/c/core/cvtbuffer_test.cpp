/*
 * Checks that conversion buffers start zeroed at sizes on both sides of 128, and that the result
 * buffer keeps its block until a request exceeds its capacity.
 */
#include "core/cvtbuffer.h"

#include <gtest/gtest.h>

namespace {

template <typename Buffer, typename Unit>
void expectZeroed(Buffer& b, size_t n) {
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(b.data()[i], Unit{0}) << i;
}

TEST(CvtBuffer, InlineAndHeapStoresAreZeroFilled) {
  for (size_t n : {size_t{1}, size_t{128}, size_t{129}, size_t{5000}}) {
    KtWideCvtBuffer w(n);
    expectZeroed<KtWideCvtBuffer, char16_t>(w, n);
    w.data()[n - 1] = u'x';
    KtByteCvtBuffer b(n);
    expectZeroed<KtByteCvtBuffer, char>(b, n);
  }
  KtLargeWideCvtBuffer large(256);
  expectZeroed<KtLargeWideCvtBuffer, char16_t>(large, 256);
}

TEST(CvtBuffer, ResultBufferGrowsOnly) {
  KtResultBuffer r;
  EXPECT_EQ(r.capacity(), 128u);
  char* first = r.reserve(100);
  EXPECT_EQ(r.capacity(), 128u);
  EXPECT_EQ(r.reserve(128), first);
  char* grown = r.reserve(1000);
  EXPECT_EQ(r.capacity(), 1000u);
  grown[999] = 'x';
  // Asking for 10 after 1000 returns the same block, so the pointer and the capacity of 1000 stay.
  EXPECT_EQ(r.reserve(10), grown);
  EXPECT_EQ(r.capacity(), 1000u);
  EXPECT_EQ(r.reserve(4000)[3999], '\0');
}

}  // namespace

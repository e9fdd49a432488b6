// The marking's store against std::unordered_map as the oracle: inserts
// and erases at random over positions that collide in the probing runs,
// with every lookup checked; blocks handed out, given back and reused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <unordered_map>

#include "ui/data/browse/markstore.h"

namespace {

BrowseMarkEntry* tag(uint32_t position) {
  return reinterpret_cast<BrowseMarkEntry*>(static_cast<uintptr_t>(position) * 16);
}

TEST(BrowseMarkStore, AgreesWithAMapUnderRandomInsertsAndErases) {
  for (const uint32_t range : {50u, 5000u}) {
    BrowseMarkStore store;
    std::unordered_map<uint32_t, BrowseMarkEntry*> oracle;
    std::mt19937 random(range);
    for (int step = 0; step < 40000; ++step) {
      const uint32_t position = 1 + random() % range;
      if (oracle.count(position)) {
        if (random() % 2) {
          store.erase(position);
          oracle.erase(position);
        }
      } else {
        ASSERT_TRUE(store.insert(position, tag(position)));
        oracle.emplace(position, tag(position));
      }
      ASSERT_EQ(store.size(), oracle.size());
      const uint32_t probe = 1 + random() % range;
      const auto at = oracle.find(probe);
      ASSERT_EQ(store.find(probe), at == oracle.end() ? nullptr : at->second) << probe;
    }
    for (uint32_t p = 1; p <= range; ++p) {
      const auto at = oracle.find(p);
      ASSERT_EQ(store.find(p), at == oracle.end() ? nullptr : at->second) << p;
    }
    store.erase(range + 1);
    EXPECT_EQ(store.find(0), nullptr);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.find(1), nullptr);
  }
}

TEST(BrowseMarkStore, BlocksAreDistinctAndReused) {
  BrowseMarkStore store;
  std::set<void*> blocks;
  for (int i = 0; i < 3000; ++i) {
    void* b = store.allocate(100);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0xAB, 100);
    EXPECT_TRUE(blocks.insert(b).second);
  }
  void* given = *blocks.begin();
  store.release(given, 100);
  EXPECT_EQ(store.allocate(100), given);
  // Another size comes from the heap and goes back there.
  void* other = store.allocate(300);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(blocks.count(other), 0u);
  store.release(other, 300);
  store.rewind();
  EXPECT_EQ(blocks.count(store.allocate(100)), 1u);
}

}  // namespace

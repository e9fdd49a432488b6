// Bookmarks on real databases, through odbcgate: client-cache bookmarks
// back to a row after the cursor went elsewhere, and gone with the rows
// after a reset; table-mode bookmarks as counted items of the registry,
// one per key, moved to by a key search, and left detached when the
// recordset goes; the multi-recordset passing them through.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ktdbookmarks.h"
#include "windowfixture.h"

namespace {

using namespace windowtest;

class Bookmarks : public Window {
 protected:
  void openQuery(int32_t location = 1, int32_t cacheMode = 6) {
    Window::openQuery("select k, name from t order by k", {}, location, cacheMode);
  }
  void* bookmark() {
    void* b = nullptr;
    EXPECT_EQ(rs_->rs.KTDRSet_GetBookmark(h_, &b), 3) << testing::PrintToString(sink_.messages());
    return b;
  }
  void moveTo(int32_t key) {
    ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
    while (intField(1) != key) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  }
};

TEST_P(Bookmarks, ClientCacheComesBackToTheRow) {
  fill(1000);
  openQuery();
  moveTo(500);
  void* at500 = bookmark();
  ASSERT_NE(at500, nullptr);
  moveTo(20);
  void* at20 = bookmark();
  ASSERT_EQ(rs_->rs.KTDRSet_MoveLast(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, at500), 3);
  EXPECT_EQ(intField(1), 500);
  // Move with orientation 2 reads the same bookmark.
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, reinterpret_cast<intptr_t>(at20), KTDMOVE_BOOKMARK), 3);
  EXPECT_EQ(intField(1), 20);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 21);
  // Counting does nothing outside table mode.
  EXPECT_EQ(rs_->rs.KTDRSet_AddRefBookmark(h_, at500), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, at500), 3);
  // Unknown bookmarks find no row and leave the position.
  for (void* unknown : {static_cast<void*>(nullptr), reinterpret_cast<void*>(intptr_t(5000)),
                        reinterpret_cast<void*>(intptr_t(-3))}) {
    EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, unknown), 256);
    EXPECT_EQ(intField(1), 21);
  }
  // After a reset the rows are gone, and so is the bookmark's row.
  ASSERT_EQ(rs_->rs.KTDRSet_Reset(h_, nullptr, 0), 3);
  void* none = reinterpret_cast<void*>(1);
  ASSERT_EQ(rs_->rs.KTDRSet_GetBookmark(h_, &none), 3);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, at500), 256);
}

TEST_P(Bookmarks, ForwardAndServerCursorsRefuseTheMove) {
  fill(3);
  for (auto [location, mode] : {std::pair{1, 5}, std::pair{0, 6}}) {
    SCOPED_TRACE(testing::Message() << "location " << location << " mode " << mode);
    openQuery(location, mode);
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
    void* b = bookmark();
    EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, b), 64);
  }
}

TEST_P(Bookmarks, TableModeItemsAreCountedPerKey) {
  fill(40);
  openOnK(2, 3);
  // Before the first move there is no row to take the key from.
  void* b = nullptr;
  EXPECT_EQ(rs_->rs.KTDRSet_GetBookmark(h_, &b), 64);
  const bm_manager& registry = *impl().Bookmarks();

  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  ASSERT_EQ(intField(1), 5);
  void* first = bookmark();
  void* again = bookmark();
  EXPECT_EQ(first, again);
  EXPECT_EQ(registry.LiveItems(), 1);
  EXPECT_EQ(static_cast<bm_item*>(first)->References(), 2);

  // Far away, past several window shifts, the key search finds the row.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, first), 3);
  EXPECT_EQ(intField(1), 5);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  EXPECT_EQ(intField(1), 6);
  EXPECT_EQ(rs_->rs.KTDRSet_Move(h_, reinterpret_cast<intptr_t>(first), KTDMOVE_BOOKMARK), 3);
  EXPECT_EQ(intField(1), 5);

  // Two releases free the item; a third release and a move do nothing.
  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, first), 3);
  EXPECT_TRUE(registry.Contains(first));
  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, first), 3);
  EXPECT_FALSE(registry.Contains(first));
  EXPECT_EQ(registry.LiveItems(), 0);
  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, first), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_AddRefBookmark(h_, first), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, first), 256);
  EXPECT_EQ(rs_->rs.KTDRSet_MoveToBookmark(h_, nullptr), 256);

  // AddRef keeps an item through one more release.
  void* kept = bookmark();
  EXPECT_EQ(rs_->rs.KTDRSet_AddRefBookmark(h_, kept), 3);
  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, kept), 3);
  EXPECT_TRUE(registry.Contains(kept));

  EXPECT_EQ(rs_->rs.KTDRSet_ReleaseBookmark(h_, kept), 3);
  EXPECT_EQ(registry.LiveItems(), 0);
}

TEST_P(Bookmarks, LiveItemsOutliveTheRecordset) {
  fill(10);
  openOnK(2, 3);
  std::vector<bm_item*> items;
  ASSERT_EQ(rs_->rs.KTDRSet_MoveFirst(h_), 3);
  for (int i = 0; i < 3; ++i) {
    items.push_back(static_cast<bm_item*>(bookmark()));
    ASSERT_EQ(rs_->rs.KTDRSet_MoveNext(h_), 3);
  }
  EXPECT_EQ(impl().Bookmarks()->LiveItems(), 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Close(h_), 3);
  h_ = nullptr;
  // Each item is detached and frees only itself.
  for (bm_item* item : items) {
    EXPECT_FALSE(item->Attached());
    EXPECT_EQ(item->References(), 1);
    item->Release();
  }
}

TEST_P(Bookmarks, TableModeResetLeavesNoBookmark) {
  fill(5);
  openOnK(2, 3);
  ASSERT_EQ(rs_->rs.KTDRSet_Reset(h_, nullptr, 0), 3);
  void* b = reinterpret_cast<void*>(1);
  ASSERT_EQ(rs_->rs.KTDRSet_GetBookmark(h_, &b), 3);
  EXPECT_EQ(b, nullptr);
}

TEST_P(Bookmarks, MultiRecordsetPassesThemThrough) {
  fill(30);
  const auto* multi = static_cast<const tagIKTMultiRecordSet*>(
      KTDGetModuleInterface("IKTMultiRecordSet", "rowcache")->table);
  std::vector<tagKTDRSNAMEBINDING> primary = {column("k", KTDLONG, 4, 1, 0, 0, 1), {}};
  std::vector<tagKTDRSNAMEBINDING*> sets = {primary.data(), nullptr};
  int32_t pageSize = 2, maxPages = 3;
  std::vector<tagKTDPROPERTY> props = {pointer(KTDRSOPT_CON_HANDLE, conn_->handle),
                                       text(KTDRSOPT_TABLE_NAME, "t"),
                                       pointer(KTDRSOPT_CON_INTERFACE, module().con),
                                       pointer(KTDRSOPT_CMD_INTERFACE, module().cmd),
                                       pointer(KTDRSOPT_PRIMARY_KEY, primary.data()),
                                       pointer(KTDRSOPT_KEY_DEFS, sets.data()),
                                       gatetest::longProp(KTDRSOPT_MAX_PAGES, &maxPages),
                                       gatetest::longProp(KTDRSOPT_PAGE_SIZE, &pageSize)};
  KTDHRS__* m = nullptr;
  ASSERT_EQ(multi->KTDMRSet_Create(&m, int32_t(props.size()), props.data(), &sink_), 3)
      << testing::PrintToString(sink_.messages());
  auto key = [&] {
    int32_t v = 0, ind = 0;
    EXPECT_EQ(multi->rs.KTDRSet_GetFieldValue(m, 1, KTDLONG, &v, 4, &ind), 3);
    return v;
  };
  for (int i = 0; i < 7; ++i) ASSERT_EQ(multi->rs.KTDRSet_MoveNext(m), 3);
  ASSERT_EQ(key(), 7);
  void* b = nullptr;
  ASSERT_EQ(multi->rs.KTDRSet_GetBookmark(m, &b), 3);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(multi->rs.KTDRSet_MoveNext(m), 3);
  EXPECT_EQ(multi->rs.KTDRSet_MoveToBookmark(m, b), 3);
  EXPECT_EQ(key(), 7);
  EXPECT_EQ(multi->rs.KTDRSet_ReleaseBookmark(m, b), 3);
  EXPECT_EQ(multi->rs.KTDRSet_MoveToBookmark(m, b), 256);
  EXPECT_EQ(multi->KTDMRSet_CloseMulti(m), 3);
}

GATE_ON_BOTH_DATABASES(Bookmarks);

// The registry by key, its detaching, and the holders of its items.
TEST(BookmarkRegistry, KeysDetachAndHolders) {
  const unsigned char k1[4] = {1, 0, 0, 0}, k2[4] = {2, 0, 0, 0}, k3[4] = {3, 0, 0, 0};
  auto* registry = new bm_manager(4);
  bm_item* one = nullptr;
  bm_item* two = nullptr;
  registry->AddOrFind(k1, &one);
  registry->AddOrFind(k2, &two);
  one->AddRef();
  one->AddRef();
  two->AddRef();
  EXPECT_TRUE(registry->ContainsKey(k1));
  EXPECT_FALSE(registry->ContainsKey(k3));
  registry->ReleaseKey(k1);  // one reference of two
  EXPECT_EQ(one->References(), 1);
  registry->ReleaseKey(k3);  // no such key: nothing
  registry->ReleaseKey(k1);  // the last: the item goes
  EXPECT_FALSE(registry->ContainsKey(k1));
  EXPECT_EQ(registry->LiveItems(), 1);

  {
    const bm_holder owning(two, true), plain(two, false), empty;
    EXPECT_EQ(two->References(), 2);
    bm_holder copy = owning;  // adds a reference
    EXPECT_EQ(two->References(), 3);
    EXPECT_TRUE(copy == owning);
    EXPECT_FALSE(plain == owning);
    EXPECT_TRUE(plain == bm_holder(two, false));
    EXPECT_TRUE(empty == bm_holder());
    EXPECT_FALSE(empty == plain);
    copy = empty;  // releases what it owned
    EXPECT_EQ(two->References(), 2);
    copy.Take(two, false);
    EXPECT_FALSE(copy.Owning());
    EXPECT_EQ(two->References(), 2);
  }
  EXPECT_EQ(two->References(), 1);  // the owning holder released its reference

  // Owning holders of different items with equal keys are equal.
  bm_manager other(4);
  bm_item* twin = nullptr;
  other.AddOrFind(k2, &twin);
  EXPECT_TRUE(bm_holder(two, true) == bm_holder(twin, true));
  EXPECT_EQ(other.LiveItems(), 0);  // the holder's reference was the last

  registry->Detach();  // gone; the item left detached frees only itself
  EXPECT_FALSE(two->Attached());
  EXPECT_EQ(two->Registry(), nullptr);
  two->Release();
}

}  // namespace

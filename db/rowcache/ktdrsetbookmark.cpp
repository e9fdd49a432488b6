// Bookmarks.  In client-cache mode a bookmark is 1 + the row's physical
// number in the row cache, valid while the row stays cached; moving to it
// finds the row's place among the visible rows through the cache's map.
// In table mode a bookmark is an item of the recordset's registry holding
// the row's key, and moving to it searches that key.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

std::vector<unsigned char> KTDRecordSetImpl::bookmarkKey() {
  unsigned char* indicators = nullptr;
  std::vector<unsigned char> key = BuildKeyImage(position_ - 1, keyDefs_, &indicators);
  key.resize(size_t(bookmarks_->KeyLength()), 0);
  return key;
}

void KTDRecordSetImpl::GetBookmark(void** bookmark) {
  *bookmark = nullptr;
  if (endFlag_ || startFlag_ || position_ < 0) return;
  if (tableMode_) {
    bm_item* item = nullptr;
    bookmarks_->AddOrFind(bookmarkKey().data(), &item);
    item->AddRef();
    *bookmark = item;
    ktdTrace(__FILE__, __LINE__, "Bookmark", "Get", 5, "Get bookmark: %p", *bookmark);
    return;
  }
  const int32_t row = cache_.PhysicalRowOf(cache_.RowAt(position_ - 1));
  if (row >= 0) *bookmark = reinterpret_cast<void*>(intptr_t(row) + 1);
}

void KTDRecordSetImpl::AddRefBookmark(void* bookmark) {
  if (!tableMode_) return;
  ktdTrace(__FILE__, __LINE__, "Bookmark", "AddRef", 5, "Addref bookmark: %p", bookmark);
  if (bookmarks_->Contains(bookmark)) static_cast<bm_item*>(bookmark)->AddRef();
}

void KTDRecordSetImpl::ReleaseBookmark(void* bookmark) {
  if (!tableMode_) return;
  ktdTrace(__FILE__, __LINE__, "Bookmark", "Release", 5, "Release bookmark: %p", bookmark);
  if (bookmarks_->Contains(bookmark)) static_cast<bm_item*>(bookmark)->Release();
}

int32_t KTDRecordSetImpl::MoveToBookmark(void* bookmark) {
  DeleteBlobFiles();
  rowFetched_ = false;
  if (cursorLocation_ != KTDLOCATION_CLIENT || !clientCache_)
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  if (tableMode_) {
    ktdTrace(__FILE__, __LINE__, "Bookmark", "Move", 5, "Trying to move to bookmark: %p", bookmark);
    if (!bookmarks_->Contains(bookmark)) return KTD_RC_NO_DATA;
    ktdTrace(__FILE__, __LINE__, "Bookmark", "Move", 5, "Move to bookmark: %p", bookmark);
    return PKFind(static_cast<bm_item*>(bookmark)->Key(), true);
  }
  const intptr_t number = reinterpret_cast<intptr_t>(bookmark);
  const int32_t at =
      number >= 1 && number <= INT32_MAX ? cache_.PositionOfRow(int32_t(number - 1)) : -1;
  if (at < 0) return KTD_RC_NO_DATA;
  position_ = at + 1;
  endFlag_ = startFlag_ = false;
  return KTD_RC_SUCCESS;
}

void KTDRecordSetImpl::openBookmarks() {
  // A key is the key image's values: at least the key definitions' lengths.
  const size_t values = std::max(size_t(std::max(keyLength_, 0)), keyValueSize(keyDefs_));
  bookmarks_ = std::make_unique<bm_manager>(int32_t(values));
}

void KTDRecordSetImpl::closeBookmarks() {
  if (bookmarks_ == nullptr) return;
  ktdTrace(__FILE__, __LINE__, "Bookmark", "Destroy", 5, "Bookmarks count: %d",
           bookmarks_->LiveItems());
  bookmarks_.reset();
}

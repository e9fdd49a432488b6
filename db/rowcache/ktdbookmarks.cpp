/*
 * Registry and items point at each other without owning, so either may go first: a dying item
 * takes itself out through Remove, and a dying registry clears the items' back pointers. AddOrFind
 * hands out an item without counting a reference, so the caller adds one, as bm_holder does when
 * asked to own. The list, the member set and the key map change together.
 */
#include "ktdbookmarks.h"

#include <algorithm>
#include <cstring>

bm_item::bm_item(const unsigned char* key, bm_manager* registry) : registry_(registry) {
  const size_t length = size_t(std::max(registry->KeyLength(), 0));
  key_ = std::make_unique<unsigned char[]>(std::max<size_t>(length, 1));
  if (length > 0) std::memcpy(key_.get(), key, length);
}

bm_item::~bm_item() {
  if (registry_ != nullptr) registry_->Remove(this);
}

void bm_item::Release() {
  if (--references_ <= 0) delete this;
}

bm_manager::~bm_manager() {
  for (bm_item* item : items_) {
    // With the pointer cleared, the item's destructor no longer calls Remove on a registry that is
    // gone.
    item->registry_ = nullptr;
    item->attached_ = false;
  }
}

void bm_manager::AddOrFind(const unsigned char* key, bm_item** out) {
  const std::string k = keyOf(key);
  if (auto it = byKey_.find(k); it != byKey_.end()) {
    *out = it->second;
    return;
  }
  ++liveItems_;
  auto* item = new bm_item(key, this);
  item->sequence_ = count_;
  item->place_ = items_.insert(items_.end(), item);
  ++count_;
  members_.insert(item);
  byKey_.emplace(k, item);
  *out = item;
}

bool bm_manager::Contains(const void* item) const { return members_.count(item) != 0; }

void bm_manager::ReleaseKey(const unsigned char* key) {
  if (auto it = byKey_.find(keyOf(key)); it != byKey_.end()) it->second->Release();
}

bool bm_manager::ContainsKey(const unsigned char* key) const {
  return byKey_.count(keyOf(key)) != 0;
}

void bm_manager::Detach() { delete this; }

void bm_manager::Remove(bm_item* item) {
  --liveItems_;
  if (members_.erase(item) == 0) return;
  items_.erase(item->place_);
  --count_;
  // The key can still be read, since the item's destructor body runs before its members are freed.
  byKey_.erase(keyOf(item->Key()));
}

bm_holder& bm_holder::operator=(const bm_holder& other) {
  if (this == &other) return *this;
  if (other.owning_ && other.item_) other.item_->AddRef();
  Drop();
  item_ = other.item_;
  owning_ = other.owning_;
  return *this;
}

void bm_holder::Take(bm_item* item, bool withReference) {
  // The reference is added before Drop, since item may be the one already held, with this holder's
  // reference as its last.
  if (withReference && item) item->AddRef();
  Drop();
  item_ = item;
  owning_ = withReference && item;
}

void bm_holder::Drop() {
  if (owning_ && item_) item_->Release();
  item_ = nullptr;
  owning_ = false;
}

bool bm_holder::operator==(const bm_holder& other) const {
  if (!item_ || !other.item_) return !item_ && !other.item_;
  if (owning_ != other.owning_) return false;
  if (item_ == other.item_) return true;
  if (!owning_) return item_ == other.item_;
  const bm_manager* a = item_->Registry();
  const bm_manager* b = other.item_->Registry();
  // A detached item has no registry to tell its key length, so it equals only itself.
  if (!a || !b || a->KeyLength() != b->KeyLength()) return false;
  return std::memcmp(item_->Key(), other.item_->Key(), size_t(std::max(a->KeyLength(), 0))) == 0;
}

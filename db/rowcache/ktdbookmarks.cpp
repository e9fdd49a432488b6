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

void bm_manager::Remove(bm_item* item) {
  --liveItems_;
  if (members_.erase(item) == 0) return;
  items_.erase(item->place_);
  --count_;
  byKey_.erase(keyOf(item->Key()));
}

// Bookmarks of a table-mode recordset: reference-counted items that each
// hold a copy of a row's key, kept in a registry, bm_manager, one per
// recordset.  An item is made by the first request for its key, gains a
// reference with every request and AddRef, and destroys itself (leaving the
// registry) when its last reference is released.  The registry detaches
// the items still alive when it goes, so that a bookmark released later
// frees only itself.  Lookups by key and by item take constant time.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

class bm_manager;

class bm_item {
 public:
  bm_item(const unsigned char* key, bm_manager* registry);
  virtual ~bm_item();
  bm_item(const bm_item&) = delete;
  bm_item& operator=(const bm_item&) = delete;

  void AddRef() { ++references_; }
  void Release();
  const unsigned char* Key() const { return key_.get(); }
  int32_t References() const { return references_; }
  bool Attached() const { return attached_; }
  int32_t Sequence() const { return sequence_; }
  // Null once detached.
  const bm_manager* Registry() const { return registry_; }

 private:
  friend class bm_manager;
  bm_manager* registry_;
  std::unique_ptr<unsigned char[]> key_;
  int32_t references_ = 0;
  bool attached_ = true;
  int32_t sequence_ = 0;
  std::list<bm_item*>::iterator place_;  // in the registry's list
};

class bm_manager {
 public:
  explicit bm_manager(int32_t keyLength) : keyLength_(keyLength) {}
  // Detaches every item still alive.
  virtual ~bm_manager();
  bm_manager(const bm_manager&) = delete;
  bm_manager& operator=(const bm_manager&) = delete;

  // The item of an equal key, or a new one (no reference added).
  void AddOrFind(const unsigned char* key, bm_item** out);
  bool Contains(const void* item) const;
  // Releases one reference of the item of an equal key, if any.
  void ReleaseKey(const unsigned char* key);
  bool ContainsKey(const unsigned char* key) const;
  // Detaches every item, as the destructor does, and destroys the
  // registry: a registry made with new only.
  void Detach();
  // Called by an item's destructor.
  void Remove(bm_item* item);
  int32_t KeyLength() const { return keyLength_; }
  int32_t LiveItems() const { return liveItems_; }

 private:
  std::string keyOf(const unsigned char* key) const {
    return {reinterpret_cast<const char*>(key), size_t(keyLength_)};
  }

  int32_t keyLength_;
  std::list<bm_item*> items_;  // creation order
  int32_t count_ = 0;
  int32_t liveItems_ = 0;
  std::unordered_set<const void*> members_;
  std::unordered_map<std::string, bm_item*> byKey_;
};

// A bookmark holder: an item and whether the holder owns a reference of
// it.  Copying an owning holder adds a reference, assigning first releases
// the reference owned, and an owning holder releases it when it goes.
// Take (item, withReference) holds an item, owning a new reference only
// when asked.  Two holders are equal when both are empty, when both own
// items of equal keys (of registries with the same key length), or when
// neither owns and both hold the same item.
class bm_holder {
 public:
  bm_holder() = default;
  bm_holder(bm_item* item, bool withReference) { Take(item, withReference); }
  bm_holder(const bm_holder& other) : item_(other.item_), owning_(other.owning_) {
    if (owning_ && item_) item_->AddRef();
  }
  bm_holder& operator=(const bm_holder& other);
  ~bm_holder() { Drop(); }

  void Take(bm_item* item, bool withReference);
  bm_item* Item() const { return item_; }
  bool Owning() const { return owning_; }
  bool operator==(const bm_holder& other) const;

 private:
  void Drop();

  bm_item* item_ = nullptr;
  bool owning_ = false;
};

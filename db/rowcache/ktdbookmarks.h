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

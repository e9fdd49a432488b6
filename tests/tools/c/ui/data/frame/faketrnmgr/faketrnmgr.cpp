// A transaction manager for the tests, standing for the outside one: it
// keeps the resource managers registered with it and runs each transaction
// over all of them.  begin fails when one is open already or a manager
// refuses (those begun are aborted again); commit and abort fail without
// an open transaction.  KTTRNMGR_FAKE_FAIL names calls that fail anyway,
// separated by commas: begin, commit, abort, register, find; "null" makes
// GetTrnMgr answer null.  Built with KT_FAKE_NO_ENTRY it has no GetTrnMgr.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/data/frame/kttrnmgr.h"

namespace {

bool failing(const char* call) {
  const char* list = std::getenv("KTTRNMGR_FAKE_FAIL");
  if (!list) return false;
  const std::string all = std::string(",") + list + ",";
  return all.find(std::string(",") + call + ",") != std::string::npos;
}

struct Entry {
  tagKtResourceMgr* manager;
  std::string name;
};

class FakeTrnMgr final : public TrnMgrInterface {
 public:
  int32_t begin(int32_t mode) override {
    if (open_ || failing("begin")) return 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      tagKtResourceMgr* m = entries_[i].manager;
      if (m->table->begin(m, mode) != 0) {
        for (size_t j = 0; j < i; ++j) entries_[j].manager->table->abort(entries_[j].manager);
        return 1;
      }
    }
    open_ = true;
    return 0;
  }
  int32_t commit() override {
    if (!open_ || failing("commit")) return 1;
    open_ = false;
    int32_t result = 0;
    for (Entry& e : entries_)
      if (e.manager->table->commit(e.manager) != 0) result = 1;
    return result;
  }
  int32_t abort() override {
    if (!open_ || failing("abort")) return 1;
    open_ = false;
    for (Entry& e : entries_) e.manager->table->abort(e.manager);
    return 0;
  }
  int32_t inTransaction() override { return open_ ? 1 : 0; }
  int32_t unregisterRscMgr(tagKtResourceMgr* manager) override {
    for (auto at = entries_.begin(); at != entries_.end(); ++at) {
      if (at->manager == manager) {
        entries_.erase(at);
        return 0;
      }
    }
    return 1;
  }
  int32_t rscMgrCount() override { return static_cast<int32_t>(entries_.size()); }
  int32_t rscMgrName(int32_t index, char* buffer, int32_t size) override {
    if (index < 0 || index >= rscMgrCount() || !buffer) return 1;
    const std::string& name = entries_[static_cast<size_t>(index)].name;
    if (name.size() + 1 > static_cast<size_t>(size)) return 1;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
  }
  int32_t findRscMgr(const char* name, int32_t* found) override {
    if (failing("find")) return 1;
    *found = 0;
    for (const Entry& e : entries_)
      if (e.name == name) *found = 1;
    return 0;
  }
  tagKtResourceMgr* rscMgrAt(int32_t index) override {
    if (index < 0 || index >= rscMgrCount()) return nullptr;
    return entries_[static_cast<size_t>(index)].manager;
  }
  int32_t registerRscMgr(tagKtResourceMgr* manager, const char* name, int32_t) override {
    if (failing("register") || !manager || !name) return 1;
    entries_.push_back({manager, name});
    return 0;
  }

 private:
  std::vector<Entry> entries_;
  bool open_ = false;
};

}  // namespace

#ifndef KT_FAKE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) TrnMgrInterface* GetTrnMgr() {
  static FakeTrnMgr manager;
  return failing("null") ? nullptr : &manager;
}
#endif

// What the frame and the outside transaction manager ("kttrnmgr.dll",
// libkttrnmgr.so here) share: the manager's object, answered by the
// library's entry GetTrnMgr, and the resource-manager record the manager
// is handed.  The manager itself is not part of this system.
//
// tagKtResourceMgr: its first word points to eight functions, each taking
// the record first, in this order: begin (mode), commit, abort, a query, a
// query of one word, a text query (buffer, size), start, stop.  The second
// word points to the record itself.
//
// TrnMgrInterface: ten virtual slots in this order, every result 32-bit and
// 0 success.  The frame calls begin (lock mode), commit, abort, unregister
// (record), find (name, flag set non-zero when the name is registered) and
// register (record, name, 0).  The others are the manager's own queries:
// inTransaction answers non-zero while a transaction is open, rscMgrCount
// the number registered, rscMgrName copies the name at an index (0, or 1
// for a bad index or a short buffer), rscMgrAt the record at an index or
// null.
#pragma once

#include <cstdint>

struct tagKtResourceMgr;

struct KtResourceMgrTable {
  int32_t (*begin)(tagKtResourceMgr* self, int32_t mode);
  int32_t (*commit)(tagKtResourceMgr* self);
  int32_t (*abort)(tagKtResourceMgr* self);
  int32_t (*query)(tagKtResourceMgr* self);
  int32_t (*queryWord)(tagKtResourceMgr* self, int32_t value);
  int32_t (*queryText)(tagKtResourceMgr* self, char* buffer, int32_t size);
  int32_t (*start)(tagKtResourceMgr* self);
  int32_t (*stop)(tagKtResourceMgr* self);
};

struct tagKtResourceMgr {
  const KtResourceMgrTable* table;
  tagKtResourceMgr* self;
};

class TrnMgrInterface {
 public:
  virtual int32_t begin(int32_t mode) = 0;
  virtual int32_t commit() = 0;
  virtual int32_t abort() = 0;
  virtual int32_t inTransaction() = 0;
  virtual int32_t unregisterRscMgr(tagKtResourceMgr* manager) = 0;
  virtual int32_t rscMgrCount() = 0;
  virtual int32_t rscMgrName(int32_t index, char* buffer, int32_t size) = 0;
  virtual int32_t findRscMgr(const char* name, int32_t* found) = 0;
  virtual tagKtResourceMgr* rscMgrAt(int32_t index) = 0;
  virtual int32_t registerRscMgr(tagKtResourceMgr* manager, const char* name, int32_t flags) = 0;

 protected:
  ~TrnMgrInterface() = default;
};

extern "C" {
typedef TrnMgrInterface* (*GetTrnMgrFn)();
}

// The module's handle classes.  A handle given to the client is the address
// of one of these objects; the slot functions turn it straight back and call
// one virtual operation.  A parent owns its children: freeing an environment
// frees its connections, freeing a connection frees its commands.
#pragma once

#include <set>

#include "ktderr.h"

class KTDHndBase {
 public:
  explicit KTDHndBase(tagKTDErrorSink* sink) : sink_(sink) {}
  virtual ~KTDHndBase() = default;
  KTDHndBase(const KTDHndBase&) = delete;
  KTDHndBase& operator=(const KTDHndBase&) = delete;

  // Frees this handle and its children; fromParent tells a child that the
  // parent is walking its own set and will drop it with the set.
  virtual void Free(bool fromParent);
  // Passes the error (and, in the ODBC handles, their diagnostics first) to
  // the sink; returns the error's code.
  virtual int32_t ReportError(KTDErrBase* err);

  tagKTDErrorSink* sink() const { return sink_; }

 protected:
  void setSink(tagKTDErrorSink* sink) { sink_ = sink; }
  // Hands one record to the sink when there is one and the record asks for it.
  void notifySink(tagKTDErrorInfo* info) const;

 private:
  tagKTDErrorSink* sink_;
};

class KTDConBase;

class KTDEnvBase : public KTDHndBase {
 public:
  using KTDHndBase::KTDHndBase;
  virtual void Init(int32_t count, tagKTDPROPERTY* props) = 0;
  void Free(bool fromParent) override;
  virtual KTDConBase* CreateConnection() = 0;
  virtual void SetErrorSink(tagKTDErrorSink* sink) = 0;

 private:
  friend class KTDConBase;
  std::set<KTDConBase*> connections_;
};

class KTDConBase : public KTDHndBase {
 public:
  explicit KTDConBase(KTDEnvBase* env);
  void Free(bool fromParent) override;

  virtual void Connect(int32_t count, tagKTDPROPERTY* props) = 0;
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  virtual void RollbackTrans() = 0;
  virtual void SetAttribute(int32_t id, int32_t type, void* value) = 0;
  virtual void GetAttribute(int32_t id, int32_t type, void* out) = 0;
  virtual void TestTable(const char* name, int32_t* found) = 0;
  virtual void Cancel() = 0;

  KTDEnvBase* environment() const { return env_; }

 private:
  KTDEnvBase* env_;
};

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
class KTDCmdBase;

class KTDEnvBase : public KTDHndBase {
 public:
  using KTDHndBase::KTDHndBase;
  virtual void Init(int32_t count, tagKTDPROPERTY* props) = 0;
  void Free(bool fromParent) override;
  virtual KTDConBase* CreateConnection() = 0;
  virtual void SetErrorSink(tagKTDErrorSink* sink) = 0;

 private:
  friend class KTDConBase;
  class KTDCmdBase;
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
  virtual KTDCmdBase* CreateCommand() = 0;

  KTDEnvBase* environment() const { return env_; }

 private:
  friend class KTDCmdBase;
  KTDEnvBase* env_;
  std::set<KTDCmdBase*> commands_;
};

class KTDCmdBase : public KTDHndBase {
 public:
  explicit KTDCmdBase(KTDConBase* con);
  void Free(bool fromParent) override;

  virtual void Init(int32_t count, tagKTDPROPERTY* props) = 0;
  virtual void Bind(int32_t count, tagKTDBINDING* bindings, int32_t* accessorId) = 0;
  virtual void Cancel() = 0;
  virtual int32_t Execute(int32_t count, tagKTDPROPERTY* props, int32_t accessorId) = 0;
  virtual int32_t Fetch(int32_t accessorId, int32_t orientation, int32_t offset,
                        int32_t* rowsFetched) = 0;
  virtual void UpdateRow(int32_t accessorId) = 0;
  virtual void AddRow(int32_t accessorId) = 0;
  virtual void DeleteRow(int32_t unused) = 0;
  virtual int32_t Describe(int32_t kind, int32_t* count, tagKTDDESCRIBEITEM* items) = 0;
  virtual void GetAttribute(int32_t id, uint32_t type, void* out) = 0;
  virtual void CloseCursor(int32_t mode) = 0;
  virtual int32_t GetData(int32_t column, void* buffer, int32_t* length) = 0;
  virtual void WriteBlob(int32_t column, const void* data, int32_t* length) = 0;
  virtual void SetBlobFilename(int32_t column, const char* fileName) = 0;
  virtual void GetBlobFilename(int32_t column, char* buffer, size_t size) = 0;
  virtual int32_t MoreResults() = 0;
  virtual void SetAttribute(int32_t id, uint32_t type, void* value) = 0;

  KTDConBase* connection() const { return con_; }

 protected:
  // 1 when the client's texts are in the ANSI page.
  int32_t clientEncoding_ = 0;

 private:
  KTDConBase* con_;
};

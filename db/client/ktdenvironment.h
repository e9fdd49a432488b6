// CKtdEnvironment: the root object of the client library.  It binds one
// driver module by its library name, creates the module's environment
// handle, and owns the list of errors that modules report through its error
// sink.  check() is the result rule of the whole library: 2 and 3 pass, other
// odd results throw "Plain error. ", other even results "SQL Errors occured. "
// with the SQL flag; errors read with getError() are dropped by the next
// check().  The statics hold the recordset module, loaded once per process.
//
// A copy of an open environment shares the module handle without owning it
// (the source frees it), keeps a reference of its own on the library and
// copies the error list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ktdbase.h"
#include "ktderror.h"

class KTDCLIENT_API CKtdEnvironment
    : public CKtdBase<KTDHEN__*, const tagIKTEnv*, CKtdEnvironment*> {
 public:
  CKtdEnvironment();
  CKtdEnvironment(const char* driver, const char* library);
  // Attaches to an environment handle of "odbcgate" that another party made.
  CKtdEnvironment(KTDHEN__* handle, tagKTDErrorSink* sink);
  CKtdEnvironment(const CKtdEnvironment& other);
  CKtdEnvironment& operator=(const CKtdEnvironment& other);
  ~CKtdEnvironment();

  void open() { makeopen(); }
  void close();
  // The named function table of the bound module; never freed.
  void* GetDriverInterface(const char* interfaceName);
  void SetOdbcInterface(void* entry) { m_entry = reinterpret_cast<KTDGetModuleInterface_t>(entry); }
  void* GetOdbcInterface() const { return reinterpret_cast<void*>(m_entry); }

  static void SetRecordsetModule(void* module) { RecordsetModule = module; }
  static void* GetRecordsetModule() { return RecordsetModule; }
  static void SetRecordsetInterface(void* table) { RecordsetInterface = table; }
  static void* GetRecordsetInterface() { return RecordsetInterface; }
  static void SetMRecordsetInterface(void* table) { MRecordsetInterface = table; }
  static void* GetMRecordsetInterface() { return MRecordsetInterface; }

  const char* getDriver() const { return m_driver.c_str(); }
  const char* getLibrary() const { return m_library.c_str(); }
  void setDriver(const char* driver);
  void setLibrary(const char* library);
  tagKTDErrorSink* getErrSink() const { return m_createdSink; }
  void setErrSink(tagKTDErrorSink* sink) { m_createdSink = sink; }
  void* GetHLib() const { return m_module; }
  int32_t getState() const { return m_opened ? 1 : 0; }

  void check(int32_t result, XKtdError::Source source);
  int32_t getErrorCount() const;
  // Marks the error, so that the next check() removes it.
  CKtdError& getError(int32_t index);
  CKtdError& getErrorWithoutDelete(int32_t index);
  const CKtdError& getErrorWithoutDelete(int32_t index) const;
  void clearErrors();

  static void* RecordsetModule;
  static void* RecordsetInterface;
  static void* MRecordsetInterface;
  static const tagIKTDErrorSink MethTable;

 protected:
  void makeopen();
  void AddError(const tagKTDErrorInfo* info);
  static void pAddError(tagKTDErrorSink* sink, const tagKTDErrorInfo* info);

 private:
  // The sink handed to the module: its first word is MethTable, the second
  // leads the callback back to this environment.
  struct Sink {
    tagKTDErrorSink base;
    CKtdEnvironment* env;
  };

  void loadLibrary(const std::string& name);
  void assign(const CKtdEnvironment& other);
  void deleteErrors();

  Sink m_sink;
  std::string m_driver;
  std::string m_library;
  void* m_module = nullptr;
  std::string m_loadedName;  // the library file m_module came from
  tagKTDErrorSink* m_createdSink;
  // A cancel from another thread may report while the statement's own
  // thread reports too, so the list is guarded.
  mutable std::mutex m_errorsLock;
  std::vector<CKtdError*> m_errors;
  bool m_ownsHandle = true;
  KTDGetModuleInterface_t m_entry = nullptr;
};

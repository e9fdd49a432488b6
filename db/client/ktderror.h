// Errors of the client library.  XKtdError is its only exception: a message,
// the kind of object that raised it (Source), whether it stands for errors a
// module reported (the SQL flag), and the environment whose error list holds
// those reports.  CKtdError is one report, copied from a module's error
// record into the environment's list.
#pragma once

#include <stdexcept>
#include <string>

#include "ktdbase.h"

class CKtdEnvironment;
class CKtdConnection;

class KTDCLIENT_API XKtdError : public std::runtime_error {
 public:
  enum Source : int32_t {
    srcEnvironment = 1,
    srcConnection = 2,
    srcCommand = 3,
    srcRecordset = 4,
    srcTableRecordset = 5,
    srcRecordsetModule = 6,
  };

  XKtdError(Source source, const std::string& message, const CKtdEnvironment* env, bool isSql);
  XKtdError(Source source, const std::string& message, const CKtdConnection* con, bool isSql);
  XKtdError(const XKtdError&) = default;
  XKtdError& operator=(const XKtdError&) = default;
  ~XKtdError() override;

  Source GetSource() const { return m_source; }
  bool IsSQL() const { return m_isSql; }
  const CKtdEnvironment* getEnv() const { return m_env; }

 private:
  Source m_source;
  bool m_isSql;
  const CKtdEnvironment* m_env;
};

class KTDCLIENT_API CKtdError : public CBrother {
 public:
  CKtdError() = default;
  CKtdError(const CKtdError&) = default;
  explicit CKtdError(const tagKTDErrorInfo* info);
  // A null text stores an empty one.
  CKtdError(const char* descr, int32_t code, const char* source, const char* sqlState,
            int32_t nativeError, const char* helpFile, const char* helpContextId);
  CKtdError& operator=(const CKtdError&) = default;
  ~CKtdError() override;

  const char* getDescr() const { return m_descr.c_str(); }
  const char* getSource() const { return m_source.c_str(); }
  const char* getSQLState() const { return m_sqlState.c_str(); }
  const char* getHelpFile() const { return m_helpFile.c_str(); }
  const char* getHelpContextID() const { return m_helpContextId.c_str(); }
  int32_t getCode() const { return m_code; }
  int32_t getNativeError() const { return m_nativeError; }
  void MarkDeleted() { m_deleted = true; }
  bool CanDelete() const { return m_deleted; }

 private:
  std::string m_descr;
  int32_t m_code = 0;
  std::string m_source;
  std::string m_sqlState;
  int32_t m_nativeError = 0;
  std::string m_helpFile;
  std::string m_helpContextId;
  bool m_deleted = false;
};

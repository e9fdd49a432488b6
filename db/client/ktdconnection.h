// CKtdConnection: one database connection of the environment's driver
// module.  The connection text is kept in four parts (data source, user,
// password, custom driver string); setConString() parses "key=value" texts
// (keys "dsn", "user id", "password", "custom") and takes a text without '='
// as a data source name.  A keyed text that names no data source and no
// custom string but a driver ("Driver=...;...") is a driver's full
// connection string and becomes the custom string.  A custom string, when
// set, is sent alone.  Texts that may hold a password are wiped when
// replaced or destroyed and are never written anywhere but into the
// module's property records.
//
// cancelCurrentQuery() is the one call meant for another thread while a
// statement of this connection executes.  A copy of an open connection shares
// its module handle without owning it.
#pragma once

#include <cstdint>
#include <string>

#include "ktdbase.h"
#include "ktderror.h"

class CKtdEnvironment;

class KTDCLIENT_API CKtdConnection
    : public CKtdBase<KTDHCN__*, const tagIKTCon*, CKtdEnvironment*> {
 public:
  CKtdConnection();
  CKtdConnection(CKtdEnvironment& env, const char* conString, const char* user,
                 const char* password, int32_t timeout);
  // Attaches to a connection handle that another party made in the module.
  CKtdConnection(CKtdEnvironment& env, KTDHCN__* handle);
  CKtdConnection(const CKtdConnection& other);
  CKtdConnection& operator=(const CKtdConnection& other);
  ~CKtdConnection();

  void open() { makeopen(); }
  void close();

  void beginTrans();
  void commitTrans();
  void rollbackTrans();
  bool isInTrans() const { return m_inTrans; }

  bool TestTable(const char* table);
  std::string getDbmsName();
  // The native ODBC connection handle; env, when given, receives the native
  // ODBC environment handle.
  intptr_t getOdbcHandle(intptr_t* env);
  void cancelCurrentQuery();
  void cancel() {}

  void setConString(const char* text);
  void setCustomConString(const char* text);
  void setUser(const char* user);
  void setPassword(const char* password);
  void setTimeout(int32_t timeout);  // a negative value is stored as -1
  void setEnvironment(CKtdEnvironment* env);

  const char* getConString() const { return m_conString.c_str(); }
  const char* getUser() const { return m_user.c_str(); }
  const char* getPassword() const { return m_password.c_str(); }
  const char* getCustomConString() const { return m_customConString.c_str(); }
  int32_t getTimeout() const { return m_timeout; }
  int32_t getState() const { return m_state; }
  CKtdEnvironment* getEnvironment() const { return m_owner; }

 protected:
  void makeopen();

 private:
  void refuseWhileOpen() const;
  void requireOpen() const;
  void check(int32_t result) const;
  void wipeTexts();

  std::string m_conString;
  std::string m_user;
  std::string m_password;
  std::string m_customConString;
  int32_t m_timeout = 0;
  int32_t m_state = 0;
  bool m_ownsHandle = true;
  bool m_inTrans = false;
};

// Connecting, disconnecting and the client character set.
#include <strings.h>

#include <cstring>

#include "dbstate.h"
#include "parmdb.h"

// A function-local static, built on first use and shared by the whole database layer.
DbConnection& Db() {
  static DbConnection state;
  return state;
}

// Each handle needs the earlier ones, hence the order. Only a failed logon is reported; the other
// failures just answer 0. Handles obtained before a failure stay in Db() until DisconnectDb.
int ConnectDb(const char* user, const char* password, const char* connect, std::string* message) {
  DbConnection& db = Db();
  if (!OciOk(ociEnvCreate(&db.env))) return 0;
  if (!OciOk(ociErrorAlloc(db.env, &db.err))) return 0;
  int status =
      ociLogon(db.env, db.err, &db.svc, user, user ? std::strlen(user) : 0, password,
               password ? std::strlen(password) : 0, connect, connect ? std::strlen(connect) : 0);
  if (!OciOk(status)) {
    ReportSqlError(message, nullptr, status, false);
    return 0;
  }
  return OciOk(ociStmtAlloc(db.svc, db.err, &db.stmt)) ? 1 : 0;
}

// Releases in the reverse order of ConnectDb, since the logoff still uses the error handle. With
// the fields nulled, a second call skips the logoff.
void DisconnectDb() {
  DbConnection& db = Db();
  ociStmtFree(db.stmt);
  if (db.svc) ociLogoff(db.svc, db.err);
  ociErrorFree(db.err);
  ociEnvFree(db.env);
  db.stmt = nullptr;
  db.svc = nullptr;
  db.err = nullptr;
  db.env = nullptr;
}

int IsOemCharset() {
  DbConnection& db = Db();
  char name[100] = {};
  int status = ociEnvCharset(db.env, db.err, name, sizeof name);
  if (status != kOciSuccess) {
    ReportSqlError(nullptr, nullptr, status, false);
    return 0;
  }
  return strcasecmp(name, "RU8PC866") == 0 ? 1 : 0;
}

// Connecting and disconnecting leave this flag alone; it changes only here.
void SetOemFlag(bool on) { Db().oem = on; }
bool OemFlag() { return Db().oem; }

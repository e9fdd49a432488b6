// The Oracle persona for tests: the shim driver registered in a temporary
// odbcinst.ini (beside psqlODBC under its usual name, so plain connections
// keep working), its statement log, and PostgreSQL databases dressed with
// the catalogue views and functions the Oracle paths query.
#pragma once

#include <ios>
#include <memory>
#include <string>

#include "kttest.h"

namespace oratest {

// Everything the shim logged since the last clearShimLog(): the statement
// texts, the parameter bindings ("ordinal C-type SQL-type size digits"),
// and the statements' query timeouts and concurrencies ("timeout N",
// "concurrency N").
std::string shimLog();
std::string shimBindLog();
std::string shimAttrLog();
void clearShimLog();

// The size of the server's log (KT_TEST_PG_LOG), and the bytes it gained
// since an earlier size; 0 and "" without the log.
std::streamoff serverLogSize();
std::string serverLogSince(std::streamoff offset);

// How often needle occurs in text.
size_t countOf(const std::string& text, const std::string& needle);

using kttest::ScopedEnv;

// A fresh PostgreSQL database with user_tables (upper-cased names of the
// public tables), v$nls_parameters (NLS_CHARACTERSET AL32UTF8 or another
// set) and a one-argument to_char(text); every statement is written to the
// server log.
class OraDatabase {
 public:
  OraDatabase(const std::string& tag, bool al32utf8);
  // The connection string through the shim, and the plain one.
  const std::string& shimConnString() const { return shim_; }
  const std::string& plainConnString() const { return pg_->connString(); }
  const std::string& name() const { return pg_->name(); }

 private:
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string shim_;
};

// The session settings every Oracle connection sends.
extern const char kSessionText[];

}  // namespace oratest

// FmtDbAccessor: the connection, the error text, the SQL dialect and the
// small statements every other step runs.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cctype>
#include <utility>

#include "fmtdbaccessor.h"
#include "fmtdbquery.h"
#include "fmtrunstatements.h"
#include "money/cp866lit.h"
#include "pathtext.h"

namespace {

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of a key of a keyed connection string ("key=value;..."), keys
// compared without case; empty when absent.  found says whether the key is
// there at all.
std::string keyValue(const std::string& conn, const std::string& key, bool* found = nullptr) {
  for (size_t at = 0; at < conn.size();) {
    size_t end = conn.find(';', at);
    if (end == std::string::npos) end = conn.size();
    std::string pair = conn.substr(at, end - at);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      size_t first = pair.find_first_not_of(' ');
      if (lowered(pair.substr(first, eq - first)) == key) {
        if (found) *found = true;
        return pair.substr(eq + 1);
      }
    }
    at = end + 1;
  }
  if (found) *found = false;
  return {};
}

bool hasKey(const std::string& conn, const std::string& key) {
  bool found = false;
  keyValue(conn, key, &found);
  return found;
}

std::string withKey(const std::string& conn, const char* pair) {
  return conn + (conn.empty() || conn.back() == ';' ? "" : ";") + pair;
}

// The converter never makes a database: SQLite's driver would create a
// missing file, so its connection strings say NoCreat, and a file that is
// not there is named as such before the driver is asked.  The driver reads
// the whole result of a query into strings it allocates one by one before
// the first row is fetched, unless it is told to step through the rows
// (StepAPI, which it uses for a forward-only query without parameters
// outside a transaction: the export's reads); a string that sets StepAPI
// keeps its own choice.
std::string sqliteSettings(const std::string& conn) {
  if (lowered(keyValue(conn, "driver")).find("sqlite") == std::string::npos) return conn;
  std::string file = keyValue(conn, "database");
  struct stat st;
  if (!file.empty() && file != ":memory:" && file.rfind("file:", 0) != 0 &&
      ::stat(file.c_str(), &st) != 0)
    throw std::runtime_error(cp866Lit("Файл базы данных SQLite не существует: ").data() +
                             argToOem(file));
  std::string settings = withKey(conn, "NoCreat=1");
  return hasKey(conn, "stepapi") ? settings : withKey(settings, "StepAPI=1");
}

}  // namespace

FmtDbAccessor::FmtDbAccessor(std::string connString) : connString_(std::move(connString)) {}

FmtDbAccessor::~FmtDbAccessor() {
  run_.reset();
  explicit_bzero(connString_.data(), connString_.size());
}

CKtdConnection& FmtDbAccessor::open() {
  if (!con_) connect();
  return *con_;
}

void FmtDbAccessor::connect() {
  if (!env_) {
    env_ = std::make_unique<CKtdEnvironment>("odbcgate", "odbcgate.dll");
    env_->SetOdbcInterface(nullptr);
  }
  // The database exchanges text with us in the OEM code page.
  setenv("NLS_LANG", "AMERICAN_CIS.RU8PC866", 1);
  setenv("PGCLIENTENCODING", "WIN866", 1);
  if (connString_.empty()) throw std::runtime_error(cp866Lit("Не задана строка соединения").data());

  std::string conn = sqliteSettings(connString_);
  auto con = std::make_unique<CKtdConnection>(*env_, conn.c_str(), nullptr, nullptr, 0);
  if (!*con->getConString() && !*con->getCustomConString()) con->setCustomConString(conn.c_str());
  explicit_bzero(conn.data(), conn.size());
  guarded([&] {
    con->open();
    std::string dbms = con->getDbmsName();
    oracle_ = dbms == "Oracle";
    postgres_ = dbms == "PostgreSQL";
  });
  con_ = std::move(con);
}

std::string FmtDbAccessor::errorText(const XKtdError& e) {
  const CKtdEnvironment* env = e.getEnv();
  if (!e.IsSQL() || !env) return e.what();
  std::string text;
  for (int32_t i = 0; i < env->getErrorCount(); ++i) {
    if (i) text += "; ";
    text += env->getErrorWithoutDelete(i).getDescr();
  }
  return text.empty() ? std::string(e.what()) : text;
}

std::string FmtDbAccessor::firstErrorText(const XKtdError& e) {
  const CKtdEnvironment* env = e.getEnv();
  if (!e.IsSQL() || !env || env->getErrorCount() == 0) return e.what();
  return env->getErrorWithoutDelete(0).getDescr();
}

std::string FmtDbAccessor::dialect(const std::string& sql) const {
  if (oracle_) return sql;
  std::string out = sql;
  for (size_t at = out.find("nvl("); at != std::string::npos; at = out.find("nvl(", at))
    out.replace(at, 3, "coalesce");
  return out;
}

void FmtDbAccessor::runStatement(const std::string& sql) {
  guarded([&] {
    CKtdCommand cmd(open(), dialect(sql).c_str());
    cmd.execute();
  });
}

int32_t FmtDbAccessor::readScalar(const std::string& sql, const char* failure) {
  return guarded([&] {
    FmtQuery q(open(), dialect(sql));
    if (!q.next()) throw std::runtime_error(failure);
    return q.number(0);
  });
}

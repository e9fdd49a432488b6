// FmtDbAccessor: the connection, the error text, the SQL dialect and the
// small statements every other step runs.
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "fmtdbaccessor.h"
#include "fmtdbquery.h"
#include "fmtrunstatements.h"
#include "money/cp866lit.h"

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

  auto con = std::make_unique<CKtdConnection>(*env_, connString_.c_str(), nullptr, nullptr, 0);
  if (!*con->getConString() && !*con->getCustomConString())
    con->setCustomConString(connString_.c_str());
  guarded([&] {
    con->open();
    oracle_ = con->getDbmsName() == "Oracle";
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

// Plain ODBC calls for tests: an independent view of what the project wrote
// to a database, and fixtures set up without the project's own stack.
#pragma once

#include <string>
#include <vector>

namespace kttest {

// One connection through the driver manager; every failure throws
// std::runtime_error with the driver's diagnostics.
class OdbcPlain {
 public:
  explicit OdbcPlain(const std::string& connString);
  ~OdbcPlain();
  OdbcPlain(const OdbcPlain&) = delete;
  OdbcPlain& operator=(const OdbcPlain&) = delete;

  void exec(const std::string& sql);
  // Every row of a query, each column as text ("<NULL>" for NULL).
  std::vector<std::vector<std::string>> query(const std::string& sql);
  // The first column of the first row.
  std::string scalar(const std::string& sql);

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
};

}  // namespace kttest

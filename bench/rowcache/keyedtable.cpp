#include "keyedtable.h"

#include <stdlib.h>

#include <map>
#include <stdexcept>

#include "plainodbc.h"

namespace keyedbench {

std::string sqliteConnString() {
  static std::string cs = [] {
    char dir[] = "/tmp/ktkeyedXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    return std::string("Driver=SQLite3;Database=") + dir + "/keyed.db";
  }();
  return cs;
}

std::string pgConnString() {
  const char* v = std::getenv("KT_TEST_PG");
  return v ? v : "";
}

std::string tableFor(const std::string& cs, const std::string& prefix, int64_t n) {
  static std::map<std::string, bool> made;
  const std::string name = prefix + "_" + std::to_string(n);
  if (made[cs + name]) return name;
  PlainOdbc p(cs);
  p.exec("DROP TABLE IF EXISTS " + name);
  p.exec("CREATE TABLE " + name + " (k INTEGER PRIMARY KEY, name VARCHAR(40))");
  p.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
         std::to_string(n) + ") INSERT INTO " + name + " SELECT x, 'account ' || x FROM c");
  if (cs == pgConnString()) p.exec("ANALYZE " + name);
  made[cs + name] = true;
  return name;
}

}  // namespace keyedbench

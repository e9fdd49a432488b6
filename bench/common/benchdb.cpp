/*
 * Caches each SQLite string by tag, so callers passing the same tag share one database file, and
 * reads the PostgreSQL string from the environment at every call.
 */
#include "benchdb.h"

#include <stdlib.h>

#include <map>
#include <stdexcept>

std::string benchSqliteConnString(const std::string& tag) {
  static std::map<std::string, std::string> made;
  std::string& cs = made[tag];
  if (cs.empty()) {
    std::string dir = "/tmp/kt" + tag + "XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    cs = "Driver=SQLite3;Database=" + dir + "/" + tag + ".db";
  }
  return cs;
}

std::string benchPgConnString() {
  const char* v = std::getenv("KT_TEST_PG");
  return v ? v : "";
}

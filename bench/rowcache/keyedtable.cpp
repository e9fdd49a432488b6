/*
 * Builds benchmark tables on demand and remembers them for the life of the process. A connection
 * string picks the database: the SQLite one creates its temporary directory at the first call, the
 * PostgreSQL one is read from the environment. tableFor then fills the table inside the database
 * with a recursive query.
 */
#include "keyedtable.h"

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

#include "plainodbc.h"

namespace keyedbench {

namespace {

// The temporary directory of the SQLite file, removed with it at exit.
std::string& tempDir() {
  static std::string dir;
  return dir;
}

void removeTempFile() {
  // rmdir removes only an empty directory, so the file has to go first.
  unlink((tempDir() + "/keyed.db").c_str());
  rmdir(tempDir().c_str());
}

}  // namespace

std::string sqliteConnString() {
  static std::string cs = [] {
    char dir[] = "/tmp/ktkeyedXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    // This constructs the static string before atexit registers the handler, so at exit the
    // handler runs before the string is destroyed.
    tempDir() = dir;
    std::atexit(removeTempFile);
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
  // A new key starts as false and turns true only after the last statement, so an exception on the
  // way leaves the table to be rebuilt by the next call.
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

/*
 * Sets up the process so that ODBC connections can go through the shim, and builds PostgreSQL
 * databases that answer the Oracle catalogue queries. One static registry owns the temporary
 * directory, writes the driver list and points the environment at it and at three log files. The
 * log readers and clearShimLog() work on those same files, so a test clears them, runs its
 * statements and then reads.
 */
#include "orafixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "odbcplain.h"

namespace oratest {

const char kSessionText[] =
    "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '. ' NLS_DATE_FORMAT = 'DD.MM.YY HH24:MI:SS'";

namespace {

// Registers the drivers before the first ODBC call of the process.
struct Registry {
  // Must stay the first member: the log paths below are built from it during initialization.
  kttest::TempDir dir;
  std::string log = dir.file("shim.log");
  std::string bindLog = dir.file("bind.log");
  std::string attrLog = dir.file("attr.log");
  Registry() {
    kttest::writeFile(dir.file("odbcinst.ini"),
                      "[KT Oracle Shim]\nDriver=" KT_ORASHIM_PATH
                      "\n\n[PostgreSQL ANSI]\nDriver=" KT_PSQLODBC_PATH "\n");
    // unixODBC looks for odbcinst.ini in the directory this variable names.
    setenv("ODBCSYSINI", dir.path().c_str(), 1);
    setenv("KT_ORASHIM_LOG", log.c_str(), 1);
    setenv("KT_ORASHIM_BINDLOG", bindLog.c_str(), 1);
    setenv("KT_ORASHIM_ATTRLOG", attrLog.c_str(), 1);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// The comma expression builds the registry during static initialization instead of at the first
// log access.
const bool kRegistered = (registry(), true);

}  // namespace

namespace {

// A log that can't be read, such as one not yet written, counts as empty.
std::string readLog(const std::string& path) {
  try {
    return kttest::readFile(path);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string shimLog() { return readLog(registry().log); }
std::string shimBindLog() { return readLog(registry().bindLog); }
std::string shimAttrLog() { return readLog(registry().attrLog); }

void clearShimLog() {
  kttest::writeFile(registry().log, "");
  kttest::writeFile(registry().bindLog, "");
  kttest::writeFile(registry().attrLog, "");
}

std::streamoff serverLogSize() {
  struct stat st {};
  const char* path = std::getenv("KT_TEST_PG_LOG");
  return path && ::stat(path, &st) == 0 ? st.st_size : 0;
}

std::string serverLogSince(std::streamoff offset) {
  const char* path = std::getenv("KT_TEST_PG_LOG");
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overlapping matches count, as the search resumes one character on: "aa" occurs twice in "aaa".
size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

OraDatabase::OraDatabase(const std::string& tag, bool al32utf8) {
  (void)kRegistered;
  pg_ = std::make_unique<kttest::PgDatabase>(tag);
  kttest::OdbcPlain db(pg_->connString());
  // The setting applies to sessions opened later, not to this one.
  db.exec("ALTER DATABASE " + pg_->name() + " SET log_statement = 'all'");
  db.exec(
      "CREATE VIEW user_tables AS SELECT upper(tablename::text) AS table_name FROM pg_tables "
      "WHERE schemaname = 'public'");
  db.exec(std::string("CREATE VIEW v$nls_parameters AS SELECT 'NLS_CHARACTERSET'::text AS "
                      "parameter, '") +
          (al32utf8 ? "AL32UTF8" : "CL8MSWIN1251") + "'::text AS value");
  db.exec("CREATE FUNCTION to_char(text) RETURNS text AS 'SELECT $1' LANGUAGE sql IMMUTABLE");
  // Swaps only the driver, up to the next semicolon: "Driver=X;Port=1" becomes "Driver=KT Oracle
  // Shim;Port=1". The name must match the section in odbcinst.ini.
  static const std::regex driver("Driver=[^;]*", std::regex::icase);
  shim_ = std::regex_replace(pg_->connString(), driver, "Driver=KT Oracle Shim");
}

}  // namespace oratest

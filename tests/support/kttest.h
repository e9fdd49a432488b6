// Test support shared by every test directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kttest {

// A fresh directory under TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to a file, replacing it; reads a whole file back.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// The directory that holds the deliverables (dictport and the lib*.so).
std::string binDir();
// The directory that holds the test programs and test-only modules.
std::string testBinDir();

// A connection string for a new SQLite database file inside dir.
std::string sqliteConnString(const TempDir& dir, const std::string& name = "test.db");

// The server connection string from KT_TEST_PG, or "" when it is not set.
std::string pgServerConnString();

// A PostgreSQL database of its own for one test suite, created on the test
// server and dropped again at the end.
class PgDatabase {
 public:
  explicit PgDatabase(const std::string& tag);
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;
  const std::string& connString() const { return conn_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_, conn_;
};

// Runs a child process with an argument vector; returns its exit status
// (128 + signal when killed) and fills out with what it wrote to stdout
// and stderr together.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::string& cwd = "");

// A UTF-8 text in another encoding ("CP866", "CP1251", ...), converted by
// glibc's iconv as a judge independent of the runtime's own tables.
std::string iconvFromUtf8(const char* encoding, const std::string& utf8);

// n bytes of every value, the same for the same seed.
std::string randomBytes(size_t n, unsigned seed);
// The MD5 checksum of a file in hex, as md5sum computes it.
std::string md5sum(const std::string& path);
// Runs one statement in the sqlite3 shell on the database file of an SQLite
// connection string ("...;Database=<file>"); returns its exit status and
// fills out with what it wrote.
int sqliteShell(const std::string& connString, const std::string& sql, std::string* out = nullptr);

// An environment variable set (a null value removes it) for the life of the
// object, then restored, or removed again when it was not set.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool hadOld_ = false;
};

// Standard input read from /dev/null for the life of the object, then
// restored: code that asks the terminal finds none.
class NoTerminalInput {
 public:
  NoTerminalInput();
  ~NoTerminalInput();
  NoTerminalInput(const NoTerminalInput&) = delete;
  NoTerminalInput& operator=(const NoTerminalInput&) = delete;

 private:
  int saved_;
};

// A FIFO made at path for the life of the object, with a writer that waits
// for a reader on another thread: the first reader to open it gets text and
// the end of the file.  Code that opens the FIFO with a blocking open, as
// it would a file, gets the text; code that never reads it leaves it
// unread, and nothing waits on it.  stop() (or the end of the object) ends
// the writer.
class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, const std::string& text);
  ~FifoFeeder();
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Keeps the loaded library whose path holds part from being unloaded, so
// the leak checker of the sanitizer build can name what it keeps.
void pinLoaded(const char* part);

// The lines of a call log that start with prefix, each with its line feed.
std::string linesStartingWith(const std::string& log, const std::string& prefix);

}  // namespace kttest

// Skips the current test, with the reason shown, when no PostgreSQL server
// was given.  scripts/test always gives one.
#define KT_REQUIRE_PG()                                                                        \
  do {                                                                                         \
    if (::kttest::pgServerConnString().empty())                                                \
      GTEST_SKIP() << "KT_TEST_PG is not set: PostgreSQL test skipped (scripts/test sets it)"; \
  } while (0)

// Test support of whole registry update runs: UpdateRegistry of the
// deliverable libparmsync.so called in this process with its standard
// output and error caught, the folders of a run, and a fake sqlplus.
#pragma once

#include <memory>
#include <string>

#include "kttest.h"

namespace parmtest {

// The protocol's line after the client script, where the update itself
// begins.
inline constexpr char kPreparedLine[] =
    "Далее следует информация непосредственно по процессу обновления.";

// Tests of whole runs, each on an SQLite file of its own that conn() names.
class RunTest : public ::testing::Test {
 protected:
  std::string conn() const { return kttest::sqliteConnString(db_, "r.db"); }
  kttest::TempDir db_;
};

// The seven arguments in UpdateRegistry's order.
struct RegistryArgs {
  std::string user = "u";
  std::string password = "p";
  std::string connect;
  std::string target = "TGT";
  std::string scriptFolder;
  std::string workFolder;
  std::string dist = "DIST";
};

struct RegistryResult {
  int result = -1;
  std::string out;  // standard output, UTF-8
  std::string err;  // standard error, UTF-8
};

using UpdateRegistryFn = int (*)(const char*, const char*, const char*, const char*, const char*,
                                 const char*, const char*);
// The library's export, loaded once.
UpdateRegistryFn updateRegistryEntry();

// Calls UpdateRegistry; standard output and error are caught meanwhile.
RegistryResult updateRegistry(const RegistryArgs& args);

// The folders of one run: the work folder (settings and protocol), the
// script folder ("parmsync.sql") and the temporary folder that TMPDIR names
// during run() (TMP and TEMP unset then); and, for the life of the object,
// a PATH without sqlplus.
class RunFolders {
 public:
  RunFolders();
  const kttest::TempDir& work() const { return work_; }
  const kttest::TempDir& scripts() const { return scripts_; }
  const kttest::TempDir& temp() const { return temp_; }
  // Arguments naming these folders.
  RegistryArgs args(const std::string& connect) const;
  RegistryResult run(const RegistryArgs& args) const;
  // The same with TMP, which comes before TMPDIR, set to tmp.
  RegistryResult run(const RegistryArgs& args, const std::string& tmp) const;
  void settings(const std::string& text) const;
  void script(const std::string& text) const;
  bool hasProtocol() const;
  // The protocol's CP1251 bytes.
  std::string protocol() const;

 private:
  kttest::TempDir work_, scripts_, temp_, emptyBin_;
  kttest::ScopedEnv path_;
};

// The names of the files in a folder, sorted, one a line.
std::string listing(const std::string& folder);

// A fake sqlplus first on PATH for the life of the object.  It records into
// a folder of its own its arguments ("argv"), its standard input ("stdin"),
// its working folder ("cwd"), whether it leads its own session
// ("session": leader or member), where its standard output goes
// ("stdout"), the script it was told to run ("script"), and the files
// under the folders named by search() that hold the password of its
// CONNECT line ("found").  As the client would, it runs the HOST lines of
// its input and of that script in a shell (a CR ends a line too).  Then it
// acts by its mode:
//   "spool"  writes spoolText() into the script's SPOOL file and ends;
//   "none"   ends without a spool;
//   "signal" kills itself with SIGKILL;
//   "block"  writes a byte into the FIFO gate() + ".in", then reads one
//            from the FIFO gate() + ".out" and ends.
class FakeSqlPlus {
 public:
  explicit FakeSqlPlus(const std::string& mode, const std::string& spoolText = "");
  // The folders to search, separated by ':'.
  void search(const std::string& folders);
  std::string recorded(const std::string& name) const;
  std::string gate() const { return record_.file("gate"); }

 private:
  kttest::TempDir bin_, record_;
  std::unique_ptr<kttest::ScopedEnv> path_, recordEnv_, mode_, spool_, search_;
};

}  // namespace parmtest

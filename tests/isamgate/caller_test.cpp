// A C program over libisamgate.so (ccaller.c): its round trip against the
// same program over the statically linked record-access library, the
// settings file it never reads, and when the record manager is loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "btapifixture.h"
#include "kttest.h"

namespace {

class IsamgateCaller : public BtApi {
 protected:
  // Runs a caller over the data directory; its exit status.
  static int run(const char* caller, const std::string& dataDir, std::string* out,
                 const std::string& cwd = "") {
    return kttest::runProgram({kttest::testBinDir() + "/" + caller, dataDir}, out, cwd);
  }
};

// Drops the lines that begin with "ccaller: ", which are the progress markers and also the
// "failed" messages; those failures still show in the exit status. "ccaller: loaded\nrecord 01\n"
// becomes "record 01\n". Text after the last newline is dropped too.
std::string withoutMarkers(const std::string& out) {
  std::string kept;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    if (out.compare(at, 9, "ccaller: ") != 0) kept += out.substr(at, end + 1 - at);
  return kept;
}

// The two programs work in separate directories because each creates its own acct.dbt beside the
// dictionary. Both the printed records and the stored ones have to agree.
TEST_F(IsamgateCaller, RoundTripWritesAndReadsTheStaticLibrarysBytes) {
  writeBank();
  kttest::TempDir other;
  ASSERT_EQ(writeDict(other.file("bank.dbt"), {acctFile()}, 1), 0);

  std::string viaLibrary, viaStatic;
  ASSERT_EQ(run("ccaller", dir.path(), &viaLibrary), 0) << viaLibrary;
  ASSERT_EQ(run("ccaller_static", other.path(), &viaStatic), 0) << viaStatic;
  EXPECT_EQ(withoutMarkers(viaLibrary), withoutMarkers(viaStatic));
  // By key 0, whatever the order of the inserts.
  for (const char* row : {"missing: kind 0 code 2 text nosuch\n1|Alice|1234.5000\n",
                          "\n2|Bob|0.0100\n", "\n3|Carol|-7.2500\n"})
    EXPECT_NE(viaLibrary.find(row), std::string::npos) << row << viaLibrary;

  const char* records = "select pos, hex(fixed) from rec order by pos";
  const std::string stored = shell(dir.file("acct.dbt"), records);
  // Three rows are required first, since two empty listings would also compare equal.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 3) << stored;
  EXPECT_EQ(stored, shell(other.file("acct.dbt"), records));
}

TEST_F(IsamgateCaller, NeverOpensTheSettingsFile) {
  writeBank();
  // Whoever opened it for reading would wait for a writer for ever.
  kttest::TempDir work;
  // The pipe lies in the working directory given to the program, apart from the data directory.
  // The program reaching its end with status 0 is the proof.
  ASSERT_EQ(::mkfifo(work.file("ktreq.ini").c_str(), 0600), 0);
  std::string out;
  EXPECT_EQ(run("ccaller", dir.path(), &out, work.path()), 0) << out;
}

TEST_F(IsamgateCaller, LoadsTheRecordManagerAtTheFirstCallThatNeedsIt) {
  writeBank();
  std::string out;
  {
    // LD_DEBUG=libs makes the dynamic linker report each library it searches for and initialises.
    // Those lines land in the same output as the markers, so an offset in it stands for a moment
    // in the run.
    kttest::ScopedEnv debug("LD_DEBUG", "libs");
    ASSERT_EQ(run("ccaller", dir.path(), &out), 0) << out;
  }
  const size_t stopped = out.find("ccaller: stopped\n");
  const size_t requester = out.find("libktbtrv.so");
  const size_t opened = out.find("ccaller: opened\n");
  ASSERT_NE(stopped, std::string::npos) << out;
  ASSERT_NE(requester, std::string::npos) << out;
  ASSERT_NE(opened, std::string::npos) << out;
  // libisamgate.so is linked in and so appears before main prints its first marker. If it were not
  // found at all, npos would be the larger value and the check would fail.
  EXPECT_LT(out.find("libisamgate.so"), out.find("ccaller: loaded\n"));
  // BtStopClient has already been called twice by this marker, so stopping a client does not load
  // the record manager; opening a dictionary does.
  EXPECT_LT(stopped, requester);
  EXPECT_LT(requester, opened);
}

TEST(IsamgateLoad, LoadingAndUnloadingWithoutACallLoadsNoRecordManager) {
  // ctypes does not close a library by itself, so the script calls dlclose on the handle. The line
  // printed afterwards shows that the process outlived the unloading.
  const char* script =
      "import ctypes, _ctypes, sys\n"
      "lib = ctypes.CDLL(sys.argv[1])\n"
      "_ctypes.dlclose(lib._handle)\n"
      "print('unloaded', flush=True)\n";
  std::string out;
  {
    kttest::ScopedEnv debug("LD_DEBUG", "libs");
    ASSERT_EQ(runPython({"-c", script, kttest::binDir() + "/libisamgate.so"}, &out), 0) << out;
  }
  // The linker's "calling fini" line shows that the library's finalisers ran, so the missing
  // libktbtrv below covers unloading as well as loading.
  EXPECT_NE(out.find("calling fini: " + kttest::binDir() + "/libisamgate.so"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("libktbtrv"), std::string::npos) << out;
  EXPECT_NE(out.find("unloaded\n"), std::string::npos) << out;
}

}  // namespace

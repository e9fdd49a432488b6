/*
 * Checks how faults become exceptions: a code is mapped to a kind and a message, and real faults
 * raised under a guard are caught as C++ objects. Two process-wide hooks take part, one that can
 * refuse a translation and one that is told of a fatal error. Cases that end the process or
 * replace the fatal hook run in a forked child, whose output and status come back through a pipe.
 * The dump test starts a whole program, because the setting is read from a file at its start.
 */
#include "sysexc/sysexc.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "btrv/btrvreq.h"
#include "faults.h"
#include "kttest.h"

namespace {

// The text depends on the kind alone, not on the code 0x1234 passed with it. Kinds without a text
// give an empty string, never null.
TEST(SysException, KindTexts) {
  struct Case {
    int32_t kind;
    const char* text;
  } cases[] = {
      {1, "Illegal operation"},
      {3, "Stack overflow"},
      {4, "Access violation"},
      {12, "Floating-point platform-specific error"},
      {13, "Integer division by zero"},
      {14, "Integer overflow"},
      {39321, "OS-specific exception"},
      {15, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    KTSystemException e(c.kind, 0x1234, 0x99);
    EXPECT_STREQ(e.what(), c.text) << c.kind;
    EXPECT_EQ(e.address(), 0x99u);
    KTSystemException copy(e);
    EXPECT_STREQ(copy.what(), c.text);
  }
}

// Kind and message are looked up separately: 0xC000008D and 0xC0000092 are both kind 12 but keep
// their own messages. Kind 39321 gathers several codes that have no kind of their own.
TEST(SysException, TranslationTableAndCodeTexts) {
  struct Case {
    uint32_t code;
    int32_t kind;
    const char* message;
  } cases[] = {
      {0xC0000094, 13, "Integer division by zero"},
      {0xC0000095, 14, "Integer overflow"},
      {0x80000002, 5,
       "Alignment Fault: A datatype misalignment was detected in a load or store instruction"},
      {0xC000008C, 6, "Array bounds exceeded"},
      {0xC000008D, 12, "Floating-point denormal operand"},
      {0xC0000092, 12, "Floating-point stack check"},
      {0xC0000096, 2, "Privileged instruction"},
      {0xC000001D, 1, "An attempt was made to execute an illegal instruction"},
      {0xC0000006, 39321, "The required data was not placed into memory because of an I/O error"},
      {0xC0000025, 39321, "Cannot Continue: Windows NT cannot continue from this exception"},
      {0xC0000026, 39321, "An invalid exception disposition was returned by an exception handler"},
      {0x80000001, 39321,
       "Guard Page Exception: A page of memory that marks the end of a data structure, such as a "
       "stack or an array, has been accessed"},
      {0xC00000FD, 3, "Stack Overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excKindOfCode(c.code), c.kind);
    ExcRecord rec = {};
    rec.code = c.code;
    rec.address = 0x4000;
    ExcPointers p = {&rec, nullptr};
    try {
      excTranslateSeh(c.code, &p);
      // Translation leaves by throwing, so coming back from the call is itself the failure.
      ADD_FAILURE() << "not translated: " << std::hex << c.code;
    } catch (const KTNativeException& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.address(), 0x4000u);
    }
  }
  // The code under which C++ exceptions travel on Windows is not translated.
  ExcRecord rec = {};
  ExcPointers p = {&rec, nullptr};
  EXPECT_EQ(excKindOfCode(0xE06D7363), 0);
  EXPECT_EQ(excTranslateSeh(0xE06D7363, &p), 0);
}

TEST(SysException, AccessViolationTextFollowsCopies) {
  ExcRecord rec = {};
  rec.code = excAccessViolation;
  rec.address = 0x401000;
  // The first info word says the access was a write, the second gives the address it touched; both
  // go into the text.
  rec.info[0] = 1;
  rec.info[1] = 0x10;
  KTNativeException e(4, excAccessViolation, rec);
  const char* expected =
      "The instruction at 0x00401000 referenced memory at 0x00000010, the memory could not be "
      "written";
  EXPECT_STREQ(e.what(), expected);
  KTNativeException copy(e);
  EXPECT_STREQ(copy.what(), expected);
  // A copy needs its own text storage, or its message would dangle once the original is gone.
  EXPECT_NE(copy.what(), e.what());
  KTNativeException assigned(13, excIntDivideByZero, ExcRecord{});
  assigned = e;
  EXPECT_STREQ(assigned.what(), expected);
  EXPECT_EQ(assigned.address(), 0x401000u);
  EXPECT_EQ(assigned.record().info[1], 0x10u);
}

// Addresses are padded to at least eight digits, so 0x10 becomes 0x00000010, while longer 64-bit
// ones print in full.
std::string accessText(uintptr_t at, uintptr_t ref, const char* how) {
  char text[256];
  std::snprintf(text, sizeof text,
                "The instruction at 0x%08" PRIXPTR " referenced memory at 0x%08" PRIXPTR
                ", the memory could not be %s",
                at, ref, how);
  return text;
}

TEST(SysException, RealFaultsArriveAsExceptionsAgainAndAgain) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    int32_t kind;
    uint32_t code;
    const char* how;  // for access violations
  } cases[] = {
      {"null read", [] { readNull(); }, 4, excAccessViolation, "read"},
      {"read-only write", [] { writeReadOnly(); }, 4, excAccessViolation, "written"},
      {"division by zero", [] { divideByZero(); }, 13, excIntDivideByZero, nullptr},
  };
  CExcGuard guard;
  // The second round shows that the first left the process able to catch the same faults again,
  // with no signal still blocked and no handler lost.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      bool caught = false;
      try {
        c.fault();
      } catch (const KTNativeException& e) {
        caught = true;
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_NE(e.address(), 0u);
        if (c.how) {
          uintptr_t ref = e.record().info[1];
          // Only the null read has an address known beforehand; the read-only page lies wherever
          // the system mapped it.
          if (std::string(c.name) == "null read") {
            EXPECT_EQ(ref, 0u);
          }
          EXPECT_EQ(e.what(), accessText(e.address(), ref, c.how));
          KTNativeException copy(e);
          EXPECT_STREQ(copy.what(), e.what());
          EXPECT_EQ(copy.address(), e.address());
        } else {
          EXPECT_STREQ(e.what(), "Integer division by zero");
        }
      }
      EXPECT_TRUE(caught);
    }
  }
}

int seenKind = 0;
// A result of -1 refuses the translation and 0 lets it go on, so access violations are vetoed and
// all other kinds pass.
int vetoAccess(int32_t kind, uint32_t, ExcPointers* p) {
  seenKind = kind;
  return kind == 4 && p && p->record ? -1 : 0;
}

// Runs body in a child process; its exit status and what it printed.
int inChild(const std::function<void()>& body, std::string* out) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    body();
    // _exit does not flush stdio, so the printed text would be lost without this. It also keeps
    // the child from running the test program's own exit steps.
    std::fflush(stdout);
    _exit(0);
  }
  // The parent's writing end must be closed, or the read loop would never reach the end.
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The division passes the hook and is thrown as usual. The vetoed null read has to end its
// process, so it runs in a child, which inherits the hook through the fork; neither the catch nor
// a clean exit may follow.
TEST(SysException, TranslationHookSeesAndVetoes) {
  CExcGuard guard;
  ExcSehHook old = excSetSehHook(vetoAccess);
  EXPECT_THROW(divideByZero(), KTNativeException);
  EXPECT_EQ(seenKind, 13);
  std::string out;
  int status = inChild(
      [] {
        CExcGuard inner;
        try {
          readNull();
        } catch (const KTSystemException&) {
          std::printf("caught\n");
        }
      },
      &out);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Setting a hook answers the previous one, which also proves that the veto was still in place.
  EXPECT_EQ(excSetSehHook(old), vetoAccess);
}

void printFatal(int32_t kind, uint32_t code, const char* message) {
  std::printf("fatal %d %08X %s\n", static_cast<int>(kind), code, message);
  // Flushed at once, because the process may end right after the hook without flushing stdio.
  std::fflush(stdout);
}

// The first call uses the hook up, so the second prints nothing and the later set finds no
// previous hook.
TEST(SysException, FatalHookRunsOnce) {
  std::string out;
  inChild(
      [] {
        excSetFatalHook(printFatal);
        KTSystemException e(13, excIntDivideByZero);
        excCallFatalHook(e);
        excCallFatalHook(e);
        std::printf("previous %s\n", excSetFatalHook(nullptr) == nullptr ? "cleared" : "set");
      },
      &out);
  EXPECT_EQ(out, "fatal 13 C0000094 Integer division by zero\nprevious cleared\n");
}

// Unlike the other faults, an overflow is not thrown to the catch block, even under a guard: the
// fatal hook reports kind 3 and the process ends without success.
TEST(SysException, StackOverflowEndsTheProcessThroughTheFatalHook) {
  std::string out;
  int status = inChild(
      [] {
        excSetFatalHook(printFatal);
        CExcGuard guard;
        try {
          overflowStack(0);
        } catch (const KTSystemException&) {
          std::printf("caught\n");
        }
      },
      &out);
  EXPECT_EQ(out, "fatal 3 C00000FD Stack Overflow\n");
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A directory that cannot be opened gives an empty list, so a folder that was never created counts
// as one without files.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The probe reads ktreq.ini from its working directory and is given the same directory as TMPDIR,
// so settings and dumps stay in the test's own tree. The fault is caught with either setting; only
// the dump differs.
TEST(SysException, DumpOnRequest) {
  for (const char* setting : {"MINIDUMP=1\n", "MINIDUMP=0\n"}) {
    SCOPED_TRACE(setting);
    kttest::TempDir dir;
    kttest::writeFile(dir.file("ktreq.ini"), setting);
    std::string out;
    int status = kttest::runProgram(
        {"/usr/bin/env", "TMPDIR=" + dir.path(), kttest::testBinDir() + "/faultprobe"}, &out,
        dir.path());
    EXPECT_EQ(status, 0) << out;
    std::smatch m;
    // The number the probe prints is its process id, which must turn up again at the end of the
    // dump's file name.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("caught 4 ([0-9]+)"))) << out;
    std::string folder = dir.file("vantora_exceptions_dmp");
    std::vector<std::string> files = listDir(folder);
    // "MINIDUMP=" is nine characters long, so index 9 is the digit.
    if (setting[9] == '0') {
      EXPECT_TRUE(files.empty());
      continue;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        files[0], std::regex("ktrtlwm-[0-9]{8}-[0-9]{6}-0-" + m[1].str() + "\\.dmp")))
        << files[0];
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // A dump holds process memory details, so the folder and the file are open to their owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folder + "/" + files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string dump = kttest::readFile(folder + "/" + files[0]);
    // rfind from position 0 tests for a prefix. Signal 11 is the Linux segmentation fault,
    // reported further down as code 0xC0000005.
    EXPECT_EQ(dump.rfind("Signal: 11 code ", 0), 0u) << dump.substr(0, 200);
    EXPECT_NE(dump.find("Exception code: 0xC0000005"), std::string::npos);
    EXPECT_NE(dump.find("RIP=0x"), std::string::npos);
    EXPECT_NE(dump.find("Memory map:\n"), std::string::npos);
    EXPECT_NE(dump.find("[stack]"), std::string::npos);
  }
}

}  // namespace

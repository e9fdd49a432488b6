/*
 * Checks the file, environment and program-path wrappers, mostly by making something through one
 * call and looking at it through plain POSIX or std::filesystem calls. With a mapper bound, names
 * and values go in as CP866 bytes and must reach the system as UTF-8; with none bound, the bytes
 * must pass untouched. The binding and KTEXEDIR belong to the whole process, so a test that sets
 * either has to undo it for the tests that follow.
 */
#include "files/fsapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/cpbinding.h"
#include "files/fsexe.h"
#include "files/fssysname.h"
#include "kttest.h"

namespace fs = std::filesystem;

namespace {

// Binds cpmapper from the deliverables' directory for one test.
class Bound : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
    // KTEXEDIR must be set before this call, and it is removed right after so that it cannot
    // change the start directory other tests compute.
    cpBindMapper();
    ::unsetenv("KTEXEDIR");
    ASSERT_TRUE(cpMapperBound());
  }
  void TearDown() override { cpUnbindMapper(); }
  kttest::TempDir dir;
};

const std::string kRussian = "Счёт_Ёлки.txt";

TEST_F(Bound, CyrillicNamesCrossAsUtf8) {
  // Only the last component is converted; the temporary directory's path is joined as it stands.
  std::string oemName = dir.path() + "/" + kttest::iconvFromUtf8("CP866", kRussian);
  FILE* f = fsFopen(oemName.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(dir.file(kRussian)));
  EXPECT_EQ(fsAccess(oemName.c_str(), F_OK), 0);

  FsStat64 st;
  ASSERT_EQ(fsStat64(oemName.c_str(), &st), 0);
  EXPECT_EQ(st.size, 4);
  EXPECT_EQ(st.mode & 0xF000, 0x8000);

  std::string renamed = dir.path() + "/" + kttest::iconvFromUtf8("CP866", "новый");
  EXPECT_EQ(fsRename(oemName.c_str(), renamed.c_str()), 0);
  EXPECT_TRUE(fs::exists(dir.file("новый")));
  EXPECT_EQ(fsUnlink(renamed.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir.file("новый")));

  std::string sub = dir.path() + "/" + kttest::iconvFromUtf8("CP866", "каталог");
  EXPECT_EQ(fsMkDir(sub.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir.file("каталог")));
  EXPECT_EQ(fsRmDir(sub.c_str()), 0);
}

TEST_F(Bound, EnvironmentInTheCurrentCodePage) {
  std::string value = kttest::iconvFromUtf8("CP866", "Привет");
  ASSERT_EQ(fsPutEnv(("KT_FSAPI_TEST=" + value).c_str()), 0);
  EXPECT_STREQ(std::getenv("KT_FSAPI_TEST"), "Привет");
  // This is an ASSERT because comparing a null pointer with a std::string below would be
  // undefined.
  ASSERT_NE(fsGetEnv("KT_FSAPI_TEST"), nullptr);
  EXPECT_EQ(fsGetEnv("KT_FSAPI_TEST"), value);
  // An empty value removes the variable, so the next read gives null and not an empty string.
  EXPECT_EQ(fsPutEnv("KT_FSAPI_TEST="), 0);
  EXPECT_EQ(fsGetEnv("KT_FSAPI_TEST"), nullptr);
  EXPECT_EQ(fsPutEnv("no equals sign"), -1);
}

TEST(Unbound, NamesPassUnchanged) {
  // A mapper left bound by an earlier test would convert the name and spoil the checks below.
  ASSERT_FALSE(cpMapperBound());
  kttest::TempDir dir;
  std::string raw = dir.path() + "/" + kttest::iconvFromUtf8("CP866", "файл");
  FILE* f = fsFopen(raw.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(::access(raw.c_str(), F_OK), 0);
  EXPECT_FALSE(fs::exists(dir.file("файл")));
}

TEST(FsApi, StatRecordsAndTimes) {
  kttest::TempDir dir;
  std::string name = dir.file("f");
  kttest::writeFile(name, "12345");
  const int64_t times[2] = {1000000000, 1234567890};
  ASSERT_EQ(fsUtime(name.c_str(), times), 0);
  FsStat a;
  FsStat64 b;
  FsStat32i64 c;
  ASSERT_EQ(fsStat(name.c_str(), &a), 0);
  ASSERT_EQ(fsStat64(name.c_str(), &b), 0);
  ASSERT_EQ(fsStat32i64(name.c_str(), &c), 0);
  EXPECT_EQ(a.size, 5);
  EXPECT_EQ(b.size, 5);
  EXPECT_EQ(c.size, 5);
  EXPECT_EQ(a.atime, 1000000000);
  EXPECT_EQ(b.mtime, 1234567890);
  EXPECT_EQ(c.mtime, 1234567890);
  EXPECT_EQ(fsStat(dir.file("none").c_str(), &a), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(fsStat(dir.path().c_str(), &a), 0);
  EXPECT_EQ(a.mode & 0x4000, 0x4000);
}

TEST(FsApi, BigFilesHaveNoThirtyTwoBitSize) {
  kttest::TempDir dir;
  std::string name = dir.file("big");
  int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);  // sparse: no disk space used
  ::close(fd);
  FsStat a;
  FsStat64 b;
  ASSERT_EQ(fsStat(name.c_str(), &a), 0);
  ASSERT_EQ(fsStat64(name.c_str(), &b), 0);
  // 3 << 30 is 3221225472, above the signed 32-bit limit of 2147483647. The call still succeeds
  // and reports 0, not a truncated value.
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(b.size, 3LL << 30);
}

TEST(FsApi, OpenAccessAndStreams) {
  kttest::TempDir dir;
  std::string name = dir.file("f");
  int fd = fsSOpen(name.c_str(), O_CREAT | O_RDWR | O_EXCL, 0x40, 0600);
  ASSERT_GE(fd, 0);
  // The stream takes over fd, so the fclose below closes both and no separate close is needed.
  FILE* f = fsFdopen(fd, "w");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  EXPECT_EQ(fsSOpen(name.c_str(), O_CREAT | O_RDWR | O_EXCL, 0, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(fsAccess(name.c_str(), F_OK), 0);
  // fsAccessS returns the error code itself, where fsAccess returns -1.
  EXPECT_EQ(fsAccessS(name.c_str(), F_OK), 0);
  EXPECT_EQ(fsAccess(dir.file("none").c_str(), F_OK), -1);
  EXPECT_EQ(fsAccessS(dir.file("none").c_str(), F_OK), ENOENT);
  EXPECT_EQ(fsFopen(dir.file("none").c_str(), "r"), nullptr);
}

TEST(FsApi, BackslashesInNamesAreSeparators) {
  kttest::TempDir dir;
  fs::create_directory(dir.file("sub"));
  std::string name = dir.path() + "\\sub\\f.txt";
  FILE* f = fsFopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(dir.file("sub/f.txt")));
  FsStat st;
  EXPECT_EQ(fsStat(name.c_str(), &st), 0);
  // Backslashes are turned in file names; a value in the environment keeps its own.
  ASSERT_EQ(fsPutEnv("KT_FSAPI_SLASH=a\\b"), 0);
  EXPECT_STREQ(fsGetEnv("KT_FSAPI_SLASH"), "a\\b");
  fsPutEnv("KT_FSAPI_SLASH=");
}

TEST(FsApi, FullPathNeedsNoFile) {
  std::string cwd = fs::current_path().string();
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"/a/b/../c/./d", "/a/c/d"}, {"\\a\\\\b\\", "/a/b"}, {"/..", "/"},
      {"x/../y", cwd + "/y"},      {nullptr, cwd},
  };
  // With a null buffer the result comes from the heap and the caller frees it. In "/a/b/../c/./d"
  // the ".." removes b and the "." vanishes, giving "/a/c/d"; ".." at the root stays at the root.
  for (const auto& c : cases) {
    char* heap = fsFullPath(nullptr, c.in, 0);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(std::string(heap), c.out) << (c.in ? c.in : "null");
    std::free(heap);
  }
  char small[4];
  EXPECT_EQ(fsFullPath(small, "/abcdef", sizeof small), nullptr);
  EXPECT_EQ(errno, ERANGE);
  // The path is 602 characters long and fits the 700-byte buffer. Its 300-character components
  // could not exist on usual Linux file systems, so it has to be resolved as text.
  std::string deep = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  std::vector<char> big(700);
  EXPECT_EQ(fsFullPath(big.data(), deep.c_str(), big.size()), big.data());
  EXPECT_EQ(std::string(big.data()), deep);
  char empty[8] = "x";
  EXPECT_STREQ(fsNoPath(empty), "");
}

TEST(FsExe, ProgramPathAndStartDirectory) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(fsExePathAs(true), exe);
  EXPECT_EQ(fsExePathAs(false), exe);
  EXPECT_EQ(fsExePath(), exe);

  std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
  struct Case {
    const char* ktexedir;
    std::string start;
  } cases[] = {
      {nullptr, dir},
      {"", dir},
      {"/opt/app", "/opt/app/"},
      {"/opt/app/", "/opt/app/"},
  };
  // An unset and an empty KTEXEDIR both fall back to the program's directory, and a missing final
  // slash is added. The string passed in also receives the path, so name is set again before the
  // second call.
  for (const auto& c : cases) {
    if (c.ktexedir)
      ::setenv("KTEXEDIR", c.ktexedir, 1);
    else
      ::unsetenv("KTEXEDIR");
    std::string name = "dictport.xsd";
    EXPECT_EQ(fsStartDirPath(name, true), c.start + "dictport.xsd");
    name = "x";
    EXPECT_EQ(fsStartDirPathCur(name), c.start + "x");
  }
  ::unsetenv("KTEXEDIR");
}

TEST_F(Bound, StartDirectoryInBothLayouts) {
  ::setenv("KTEXEDIR", "/opt/программа", 1);
  std::string oem, ansi;
  // An empty name yields the directory alone, with its slash; false asks for CP866 and true for
  // CP1251.
  fsStartDirPath(oem, false);
  fsStartDirPath(ansi, true);
  ::unsetenv("KTEXEDIR");
  EXPECT_EQ(oem, kttest::iconvFromUtf8("CP866", "/opt/программа/"));
  EXPECT_EQ(ansi, kttest::iconvFromUtf8("CP1251", "/opt/программа/"));
}

}  // namespace

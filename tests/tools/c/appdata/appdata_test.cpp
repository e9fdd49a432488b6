/*
 * Tests the lookup of per-user folders and the reading and writing of whole files under locks. The
 * fixture redirects the environment into a temporary directory, so the folder tests work on paths
 * they control. The lock test starts a python process that holds a lock while this process tries
 * the same file. Its pipes tell the parent when the lock is held and tell the child when to let
 * go.
 */
#include "appdata/appdata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kttest.h"

namespace {

// Points HOME and the XDG variables into a temporary directory.
class AppDataTest : public ::testing::Test {
 protected:
  // The data and config folders are named but not created, so a test decides whether they exist.
  void SetUp() override {
    setenv("HOME", tmp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", tmp.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
  }
  bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  kttest::TempDir tmp;
  char path[appPathMax];
};

TEST_F(AppDataTest, DataDirCreatesCompanyAndSubfolder) {
  struct Case {
    const char* company;
    std::string expected;
  } cases[] = {
      {"Bank", tmp.file("data/Bank/Screens")},
      {nullptr, tmp.file("data/") + appDefaultCompany + "/Screens"},
      {"", tmp.file("data/") + appDefaultCompany + "/Screens"},
  };
  for (const Case& c : cases) {
    // The first round creates the folders, the second finds them there and must answer the same.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(appDataDir(path, "Screens", c.company), path);
      EXPECT_EQ(path, c.expected);
      EXPECT_TRUE(isDir(c.expected));
    }
  }
  struct stat st;
  ASSERT_EQ(stat(tmp.file("data/Bank").c_str(), &st), 0);
  // The company folder is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppDataTest, DataDirFailures) {
  EXPECT_EQ(appDataDir(path, "", "Bank"), nullptr);
  EXPECT_EQ(appDataDir(path, nullptr, "Bank"), nullptr);
  EXPECT_EQ(appDataDir(nullptr, "Screens", "Bank"), nullptr);
  // The refused calls must not leave a company folder behind.
  EXPECT_FALSE(isDir(tmp.file("data/Bank")));
  // The data folder's place is taken by a file.
  kttest::writeFile(tmp.file("data"), "x");
  EXPECT_EQ(appDataDir(path, "Screens", "Bank"), nullptr);
  // A path longer than the buffer is refused, not cut.
  unsetenv("XDG_DATA_HOME");
  kttest::writeFile(tmp.file("data"), "");
  EXPECT_EQ(appDataDir(path, std::string(250, 'x').c_str(), "Bank"), nullptr);
  // With XDG_DATA_HOME unset the folder is sought under HOME in .local/share, so the file that
  // still stands at "data" is no obstacle.
  ASSERT_EQ(appDataDir(path, "Screens", "Bank"), path);
  EXPECT_EQ(path, tmp.file(".local/share/Bank/Screens"));
}

TEST_F(AppDataTest, DocumentsFolder) {
  // Without a Documents folder the answer is null and the buffer is emptied.
  EXPECT_EQ(appMyDocumentsDir(path), nullptr);
  EXPECT_STREQ(path, "");
  mkdir(tmp.file("Documents").c_str(), 0700);
  ASSERT_EQ(appMyDocumentsDir(path), path);
  EXPECT_EQ(path, tmp.file("Documents"));
  mkdir(tmp.file("config").c_str(), 0700);
  kttest::writeFile(tmp.file("config/user-dirs.dirs"),
                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  ASSERT_EQ(appMyDocumentsDir(path), path);
  // The entry in user-dirs.dirs wins over the existing Documents folder, with $HOME replaced. The
  // test itself does not create Papers.
  EXPECT_EQ(path, tmp.file("Papers"));
}

TEST_F(AppDataTest, WriteAndReadWholeFiles) {
  std::string name = tmp.file("hist.dat");
  ASSERT_EQ(fileWriteLocked(name.c_str(), "a much longer first block", 25), 0);
  // Writing 5 bytes over 25 shows that the old end of the file is cut off.
  ASSERT_EQ(fileWriteLocked(name.c_str(), "short", 5), 0);
  EXPECT_EQ(kttest::readFile(name), "short");
  void* data = nullptr;
  int32_t size = -1;
  ASSERT_EQ(fileReadLocked(name.c_str(), &data, &size), 0);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "short");
  std::free(data);

  ASSERT_EQ(fileWriteLocked(name.c_str(), "", 0), 0);
  ASSERT_EQ(fileReadLocked(name.c_str(), &data, &size), 0);
  // An empty file still yields a buffer that the caller has to free.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  std::free(data);

  EXPECT_EQ(fileWriteLocked(name.c_str(), "x", -1), -1);
  // Preset to a non-null pointer, so the failed read must clear it.
  data = &size;
  EXPECT_EQ(fileReadLocked(tmp.file("missing").c_str(), &data, &size), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

// A second process that holds an open-file-description lock on the first
// bytes of a file until its standard input closes.
class LockHolder {
 public:
  // Returns once the child has reported its lock, so a test can rely on it at once. The packed
  // values describe a lock of the given type from offset 0 over 3 bytes; the process id must be 0
  // for this kind of lock.
  LockHolder(const std::string& file, const char* type) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    std::string script =
        "import fcntl, os, struct, sys\n"
        "fd = os.open(sys.argv[1], os.O_RDWR)\n"
        "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi4x', fcntl." +
        std::string(type) +
        ", 0, 0, 3, 0))\n"
        "print('locked', flush=True)\n"
        "sys.stdin.read()\n";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // If the child kept this write end, its own standard input would never reach the end and it
      // would not exit.
      close(in[1]);
      close(out[0]);
      execl("/usr/bin/python3", "python3", "-c", script.c_str(), file.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    // With the parent's copy closed, the read below ends when the child dies without printing
    // anything.
    close(out[1]);
    toChild_ = in[1];
    // Python may write the line in more than one piece.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    EXPECT_EQ(line, "locked");
    close(out[0]);
  }
  ~LockHolder() {
    // Closing the pipe ends the child's read; waiting for its exit makes sure the lock is gone
    // before the test goes on.
    close(toChild_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_;
  int toChild_;
};

// Another process's write lock stops a write, and so does its read lock, which still lets a read
// through. The read shows "first", so the refused writes left the content alone.
TEST_F(AppDataTest, LocksOfAnotherProcess) {
  std::string name = tmp.file("cols.dat");
  ASSERT_EQ(fileWriteLocked(name.c_str(), "first", 5), 0);
  void* data = nullptr;
  int32_t size = 0;
  {
    LockHolder holder(name, "F_WRLCK");
    EXPECT_EQ(fileWriteLocked(name.c_str(), "second", 6), -1);
  }
  {
    LockHolder holder(name, "F_RDLCK");
    EXPECT_EQ(fileWriteLocked(name.c_str(), "second", 6), -1);
    ASSERT_EQ(fileReadLocked(name.c_str(), &data, &size), 0);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "first");
    std::free(data);
  }
  EXPECT_EQ(fileWriteLocked(name.c_str(), "second", 6), 0);
  EXPECT_EQ(kttest::readFile(name), "second");
}

}  // namespace

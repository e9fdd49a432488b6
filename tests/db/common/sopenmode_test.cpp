/*
 * Checks which modes of sopenByMode open, create or refuse a file, and whether the descriptor can
 * be written. A table pairs modes with a present or missing file; each row gets a file name of its
 * own, tries a three-byte write and compares the contents afterwards. A second test tries
 * exclusive creation through a dangling symbolic link.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dbcommon.h"
#include "kttest.h"

namespace {

TEST(SopenByMode, ModesOpenAsDocumented) {
  kttest::TempDir dir;
  struct Case {
    int mode;
    bool exists;  // the file is there before the call
    bool opens;
    bool canWrite;
    const char* after;  // the file's contents afterwards
  } cases[] = {
      {0, true, true, false, "old"}, {1, true, true, false, "old"},
      {7, true, true, false, "old"}, {0, false, false, false, nullptr},
      {2, true, true, true, "new"},  {2, false, true, true, "new"},
      {3, true, true, true, "new"},  {3, false, false, false, nullptr},
      {4, false, true, false, ""},   {4, true, false, false, "old"},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string name = dir.file("f" + std::to_string(i++));
    if (c.exists) kttest::writeFile(name, "old");
    int fd = sopenByMode(c.mode, name.c_str());
    EXPECT_EQ(fd >= 0, c.opens) << "mode " << c.mode << " exists " << c.exists;
    if (fd >= 0) {
      // Without the rewind, a descriptor positioned at the end would leave "oldnew" instead of
      // "new".
      if (c.canWrite) ::lseek(fd, 0, SEEK_SET);
      EXPECT_EQ(::write(fd, "new", 3) == 3, c.canWrite) << "mode " << c.mode;
      ::close(fd);
    }
    if (c.after) {
      EXPECT_EQ(kttest::readFile(name), c.after) << "mode " << c.mode;
    }
  }
}

TEST(SopenByMode, CreateNewRefusesALink) {
  kttest::TempDir dir;
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  EXPECT_EQ(sopenByMode(4, dir.file("link").c_str()), -1);
  EXPECT_EQ(::access(dir.file("target").c_str(), F_OK), -1);
}

}  // namespace

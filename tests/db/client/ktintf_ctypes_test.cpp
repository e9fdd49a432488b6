// The plain function table from a host that knows only its C layout: a
// Python ctypes program deletes the first row of a SQLite file, and the
// sqlite3 shell counts one row less.
#include <gtest/gtest.h>

#include "kttest.h"

namespace {

TEST(KtIntfFromPython, FirstRowIsDeletedThroughTheTable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an interpreter cannot load the sanitizer build's libraries";
#endif
  kttest::TempDir dir;
  const std::string db = dir.file("bank.db");
  const std::string connString = "Driver=SQLite3;Database=" + db;
  ASSERT_EQ(kttest::sqliteShell(connString,
                                "create table accts (id integer primary key, name varchar(20));"
                                "insert into accts values (1, 'Petrov'), (2, 'Ivanov');"),
            0);
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", KT_CTYPES_SCRIPT, kttest::binDir(), db}, &out),
            0)
      << out;
  EXPECT_EQ(out, "first row: 1 Petrov\ndelete: 0 \n");
  std::string count;
  ASSERT_EQ(kttest::sqliteShell(connString, "select count(*) from accts", &count), 0);
  EXPECT_EQ(count, "1\n");
}

}  // namespace

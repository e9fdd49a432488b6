// The plain function table from a host that knows only its C layout: a
// Python ctypes program deletes the first row of a SQLite file, and the
// sqlite3 shell counts one row less; another renames the second row and
// adds one, and the shell sees just that.
#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// A SQLite file of accounts, a script run over it, and the shell's view.
class KtIntfFromPython : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an interpreter cannot load the sanitizer build's libraries";
#endif
  }
  // The script's output over accts holding the rows given as SQL values.
  std::string run(const char* script, const std::string& rows) {
    EXPECT_EQ(kttest::sqliteShell(connString_,
                                  "create table accts (id integer primary key, name varchar(20));"
                                  "insert into accts values " +
                                      rows + ";"),
              0);
    std::string out;
    EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", script, kttest::binDir(), db_}, &out), 0)
        << out;
    return out;
  }
  std::string shell(const std::string& sql) {
    std::string out;
    EXPECT_EQ(kttest::sqliteShell(connString_, sql, &out), 0) << out;
    return out;
  }

  kttest::TempDir dir_;
  const std::string db_ = dir_.file("bank.db");
  const std::string connString_ = "Driver=SQLite3;Database=" + db_;
};

TEST_F(KtIntfFromPython, FirstRowIsDeletedThroughTheTable) {
  EXPECT_EQ(run(KT_CTYPES_SCRIPT, "(1, 'Petrov'), (2, 'Ivanov')"),
            "first row: 1 Petrov\ndelete: 0 \n");
  EXPECT_EQ(shell("select count(*) from accts"), "1\n");
}

TEST_F(KtIntfFromPython, SecondRowIsEditedAndARowAdded) {
  EXPECT_EQ(run(KT_EDIT_CTYPES_SCRIPT, "(1, 'Petrov'), (2, 'Ivanov'), (3, 'Orlov')"),
            "edit: 0 \nname: 0 \nupdate: 0 \nadd: 0 \nid: 0 \nname: 0 \nupdate: 0 \n");
  EXPECT_EQ(shell("select name from accts order by id"), "Petrov\nSidorov\nOrlov\nKuznetsov\n");
  EXPECT_EQ(shell("select count(*) from accts"), "4\n");
}

}  // namespace

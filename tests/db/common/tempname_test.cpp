/*
 * Checks makeTempFileName: which directory it picks, what file it leaves there and when it gives
 * null. The fixture saves TMP, TEMP and TMPDIR and clears them before a test, then restores them
 * afterwards. In between, a test sets the variables it needs and mostly calls made(), which
 * inspects the new file and hands back its path.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "dbcommon.h"
#include "kttest.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears the temporary-directory variables for one test and puts
// back what was there.
class TempEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars)
      if (const char* old = std::getenv(v)) saved_[v] = old;
    clear();
  }
  void TearDown() override {
    // A variable set by the test but absent before is not in saved_, so restoring without clearing
    // would leave it behind.
    clear();
    for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
  }
  static void clear() {
    for (const char* v : kVars) ::unsetenv(v);
  }
  // Makes a name and checks the file it made; "" when none was made.
  static std::string made() {
    char* name = makeTempFileName();
    if (!name) return "";
    std::string out = name;
    std::free(name);
    struct stat st;
    EXPECT_EQ(::lstat(out.c_str(), &st), 0) << out;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    return out;
  }
  static constexpr const char* kVars[] = {"TMP", "TEMP", "TMPDIR"};
  std::map<std::string, std::string> saved_;
  kttest::TempDir dir;
};

TEST_F(TempEnv, UsesTheFirstVariableThatIsSet) {
  kttest::TempDir other;
  using Var = std::optional<std::string>;
  const Var unset;
  struct Case {
    Var tmp, temp, tmpdir;
    // The first variable set decides alone: with TMP empty or naming a missing directory, the
    // result is /tmp/ even though TEMP holds a usable one.
    std::string expectedDir;
  } cases[] = {
      {unset, dir.path(), unset, dir.path() + "/"},
      {dir.path() + "/", other.path(), unset, dir.path() + "/"},
      {unset, unset, dir.path(), dir.path() + "/"},
      {"", other.path(), unset, "/tmp/"},
      {dir.path() + "/gone", other.path(), unset, "/tmp/"},
      {unset, unset, unset, "/tmp/"},
  };
  int i = 0;
  for (const auto& c : cases) {
    clear();
    if (c.tmp) ::setenv("TMP", c.tmp->c_str(), 1);
    if (c.temp) ::setenv("TEMP", c.temp->c_str(), 1);
    if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
    std::string name = made();
    EXPECT_TRUE(std::regex_match(name, std::regex(c.expectedDir + "ktd[0-9]{1,6}"))) << i << name;
    if (c.expectedDir == "/tmp/") ::unlink(name.c_str());
    ++i;
  }
}

TEST_F(TempEnv, EachCallMakesAFileOfItsOwn) {
  ::setenv("TMP", dir.path().c_str(), 1);
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) names.insert(made());
  // Failed calls would all insert "", so they shrink the set too.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 20);
}

TEST_F(TempEnv, DirectoryThatTakesNoFilesGivesNull) {
  // A path that exists but is no directory gives null, while a missing one falls back to /tmp.
  kttest::writeFile(dir.file("plain"), "");
  ::setenv("TMP", dir.file("plain").c_str(), 1);
  EXPECT_EQ(makeTempFileName(), nullptr);
}

}  // namespace

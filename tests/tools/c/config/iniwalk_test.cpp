/*
 * Checks the walk over an ini file, which hands each key and value to a callback, and the search
 * that locates such a file. The walk tests write a text, gather the pairs in file order and
 * compare them, covering the line grammar, macro expansion, text encoding and early stop. The
 * search test lays out directories and takes candidates away step by step to show which place
 * wins. Environment variables and the current directory belong to the whole process, so both are
 * set only for as long as they are needed.
 */
#include "config/iniwalk.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "kttest.h"

namespace fs = std::filesystem;

namespace {

std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Zero tells the walk to go on.
int collect(const char* key, const char* value, void* user) {
  static_cast<Pairs*>(user)->emplace_back(key, value);
  return 0;
}

// Any other answer ends the walk and becomes its result, here 7 on reaching key B.
int stopAtB(const char* key, const char*, void* user) {
  static_cast<Pairs*>(user)->emplace_back(key, "");
  return std::string(key) == "B" ? 7 : 0;
}

// Sets environment variables for one test and removes them after.
class Env {
 public:
  explicit Env(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {
    for (auto& [k, v] : vars_) ::setenv(k.c_str(), v.c_str(), 1);
  }
  ~Env() {
    for (auto& [k, v] : vars_) ::unsetenv(k.c_str());
  }

 private:
  std::map<std::string, std::string> vars_;
};

class IniWalk : public ::testing::Test {
 protected:
  // Overwrites the ini file with the text on every call, so one test can walk several texts in
  // turn.
  Pairs walk(const std::string& text, const char* home = nullptr, int* rc = nullptr) {
    kttest::writeFile(ini, text);
    Pairs out;
    int r = iniWalk(ini.c_str(), collect, &out, home);
    if (rc) *rc = r;
    return out;
  }
  kttest::TempDir dir;
  std::string ini = dir.file("kt.ini");
};

TEST_F(IniWalk, KeysAndValues) {
  // Starts at a value the walk is not expected to return, so the 0 checked below must come from
  // it.
  int rc = -9;
  Pairs got = walk(
      "; comment\n"
      "\n"
      "  lower = x y  \n"
      "[Section]\n"
      "=novalue\n"
      "K$[]_9==\t v\r\n"
      "DOLLAR$=1\n",
      nullptr, &rc);
  EXPECT_EQ(rc, 0);
  // Keys come out in upper case, a line without an equals sign gives an empty value, and a line
  // that starts with one gives an empty key. Comments and blank lines give nothing.
  EXPECT_EQ(got, (Pairs{{"LOWER", "x y"},
                        {"[SECTION]", ""},
                        {"", "novalue"},
                        {"K$[]_9", "v"},
                        {"DOLLAR$", "1"}}));
}

TEST_F(IniWalk, MacroExpansion) {
  // A refers to B and so needs a second expansion. SELF yields itself again, and GROW doubles with
  // each round, so both would go on forever without a limit.
  Env env({{"KTEXEDIR", dir.path()},
           {"KT_WALK_A", "%KT_WALK_B%/a"},
           {"KT_WALK_B", "b"},
           {"KT_WALK_SELF", "%KT_WALK_SELF%"},
           {"KT_WALK_GROW", "%KT_WALK_GROW%%KT_WALK_GROW%"}});
  std::string pid = std::to_string(::getpid());
  struct Case {
    std::string value, expected;
  } cases[] = {
      {"%EXEDIR%lib", dir.path() + "/lib"},   {"%HOME%/x;%HOME%", "/home/u/x;/home/u"},
      {"c:\\\\data\\\\\\x", "c:\\data\\x"},   {"\\\\server\\\\share", "\\\\server\\share"},
      {"log%PID%.txt", "log" + pid + ".txt"}, {"100%%", "100%"},
      {"100%% of %KT_WALK_B%", "100% of b"},  {"a%KT_WALK_NONE%b", "ab"},
      {"ends in 50%", "ends in 50%"},         {"%KT_WALK_A%", "b/a"},
      {"%KT_WALK_SELF%", "%KT_WALK_SELF%"},
  };
  std::string text;
  // The cases share the key K. Repeated keys are delivered one by one in file order, so pair i
  // belongs to case i.
  for (const auto& c : cases) text += "K=" + c.value + "\n";
  Pairs got = walk(text, "/home/u");
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].second, cases[i].expected) << cases[i].value;

  got = walk("K=%KT_WALK_GROW%\nNEXT=1\n");
  ASSERT_EQ(got.size(), 2u);
  // The exact length is left open; what counts is that it stays under 1,048,576 bytes and that the
  // next line is still read.
  EXPECT_LT(got[0].second.size(), 1u << 20);
  EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"NEXT", "1"}));
}

TEST_F(IniWalk, HomeDefaultsToTheCurrentDirectory) {
  EXPECT_EQ(walk("H=%HOME%/x\n"), (Pairs{{"H", "./x"}}));
}

TEST_F(IniWalk, TextArrivesInTheSuiteLayout) {
  std::string expected = oem("Привет");
  EXPECT_EQ(walk("R=" + expected + "\n"), (Pairs{{"R", expected}}));
  // After a byte order mark the text is taken as UTF-8 and converted; without one the CP866 bytes
  // pass through unchanged.
  EXPECT_EQ(walk("\xEF\xBB\xBFR=Привет\n"), (Pairs{{"R", expected}}));
}

TEST_F(IniWalk, CallbackEndsTheWalk) {
  kttest::writeFile(ini, "A=1\nB=2\nC=3\n");
  Pairs seen;
  EXPECT_EQ(iniWalk(ini.c_str(), stopAtB, &seen, nullptr), 7);
  // A and B were seen, C was not.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(iniWalk(dir.file("missing.ini").c_str(), collect, &seen, nullptr), -1);
}

TEST(IniFind, SearchOrder) {
  kttest::TempDir home1, home2, cwd, start, cnfg1, cnfg2, empty;
  kttest::writeFile(home2.file("app.ini"), "");
  kttest::writeFile(cwd.file("app"), "");
  kttest::writeFile(start.file("app"), "");
  kttest::writeFile(cnfg2.file("app.ini"), "");
  kttest::writeFile(cnfg1.file("other"), "");
  fs::path old = fs::current_path();
  fs::current_path(cwd.path());
  std::string homes = home1.path() + ";" + home2.path();
  struct Case {
    const char* home;
    // The home list comes first, then the current directory, whose match is the bare name. The
    // first home directory is empty, so the first case falls through to the second one, and the
    // last case leaves the list altogether.
    std::string ktexedir, ktcnfg, found;
  } cases[] = {
      {homes.c_str(), start.path(), cnfg1.path(), home2.file("app.ini")},
      {nullptr, start.path(), cnfg1.path(), "app"},
      {home1.path().c_str(), start.path(), cnfg1.path(), "app"},
  };
  for (const auto& c : cases) {
    Env env({{"KTEXEDIR", c.ktexedir}, {"KTCNFG", c.ktcnfg}});
    std::string out;
    EXPECT_EQ(iniFind(c.home, out, "app"), 1);
    EXPECT_EQ(out, c.found);
  }
  // With this candidate gone the search moves on to KTEXEDIR.
  fs::remove(cwd.file("app"));
  {
    Env env({{"KTEXEDIR", start.path()}});
    std::string out;
    EXPECT_EQ(iniFind(nullptr, out, "app"), 1);
    EXPECT_EQ(out, start.file("app"));
  }
  fs::remove(start.file("app"));
  {
    Env env({{"KTEXEDIR", empty.path()}, {"KTCNFG", cnfg1.path() + ";" + cnfg2.path()}});
    std::string out;
    EXPECT_EQ(iniFind(nullptr, out, "app"), 1);
    // The first KTCNFG directory holds only another name, so the second one answers, with the
    // extension added.
    EXPECT_EQ(out, cnfg2.file("app.ini"));
    EXPECT_EQ(iniFind(nullptr, out, "nothing"), 0);
  }
  // Later tests in this process would otherwise run from the temporary directory.
  fs::current_path(old);
}

}  // namespace

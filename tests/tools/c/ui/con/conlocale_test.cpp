// The C-locale guard, on a Russian locale compiled for the test by
// localedef (its decimal separator is a comma).
#include "ui/con/conlocale.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "kttest.h"

namespace {

std::string oneAndAHalf() {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  return text;
}

class LocaleGuard : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kttest::TempDir;
    available_ = access("/usr/bin/localedef", X_OK) == 0 &&
                 kttest::runProgram({"/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8",
                                     dir_->file("ru_RU.UTF-8")}) == 0;
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "localedef cannot make ru_RU.UTF-8 here";
    // LOCPATH only while the locale loads: glibc's newlocale keeps a copy
    // of it that it never frees.
    setenv("LOCPATH", dir_->path().c_str(), 1);
    const bool loaded = setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    ASSERT_TRUE(loaded);
  }
  void TearDown() override {
    while (conLocaleRestore(LC_NUMERIC)) {
    }
    setlocale(LC_ALL, "C");
  }

  static kttest::TempDir* dir_;
  static bool available_;
};

kttest::TempDir* LocaleGuard::dir_ = nullptr;
bool LocaleGuard::available_ = false;

TEST_F(LocaleGuard, SwitchesThisThreadToCAndBack) {
  EXPECT_EQ(oneAndAHalf(), "1,5");
  conLocaleSave(LC_NUMERIC);
  EXPECT_STREQ(conLocaleKept(), "ru_RU.UTF-8");
  EXPECT_EQ(oneAndAHalf(), "1.5");
  std::string elsewhere;
  std::thread([&] { elsewhere = oneAndAHalf(); }).join();
  EXPECT_EQ(elsewhere, "1,5");  // other threads keep the process locale
  conLocaleSave(LC_NUMERIC);    // now "C": nothing more is kept
  EXPECT_EQ(conLocaleRestore(LC_NUMERIC), 1);
  EXPECT_EQ(oneAndAHalf(), "1,5");
  EXPECT_EQ(conLocaleKept(), nullptr);
  EXPECT_EQ(conLocaleRestore(LC_NUMERIC), 0);
}

TEST_F(LocaleGuard, NamesBeginningWithCAreLeftAlone) {
  for (const char* name : {"C", "C.UTF-8", "POSIX"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(setlocale(LC_NUMERIC, name), nullptr);
    conLocaleSave(LC_NUMERIC);
    EXPECT_EQ(conLocaleKept(), nullptr);
    EXPECT_EQ(conLocaleRestore(LC_NUMERIC), 0);
  }
}

TEST_F(LocaleGuard, AnUnknownCategoryKeepsNothing) {
  conLocaleSave(12345);
  EXPECT_EQ(conLocaleKept(), nullptr);
  EXPECT_EQ(oneAndAHalf(), "1,5");
}

}  // namespace

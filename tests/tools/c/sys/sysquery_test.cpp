/*
 * Checks the system queries for language, locale items, module paths and local time. The language
 * tests change LANG between calls and expect the next call to follow, so their fixture restores
 * the variable, or removes it if it was not set.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "sys/sysservices.h"

namespace {

class SysLocale : public testing::Test {
 protected:
  void SetUp() override {
    const char* lang = getenv("LANG");
    saved_ = lang ? lang : "";
    hadLang_ = lang != nullptr;
  }
  void TearDown() override {
    if (hadLang_)
      setenv("LANG", saved_.c_str(), 1);
    else
      unsetenv("LANG");
  }
  std::string saved_;
  bool hadLang_ = false;
};

// Selectors 0 and 1 follow LANG; 2 and -1 give Russian, 0x0419, even under a C or English locale.
TEST_F(SysLocale, LanguageByLangAndSelector) {
  struct Case {
    const char* lang;
    int selector;
    uint16_t want;
  } cases[] = {{"ru_RU.UTF-8", 0, 0x0419}, {"ru_RU.UTF-8", 1, 0x0419}, {"en_US.UTF-8", 0, 0x0409},
               {"C", 1, 0x0409},           {"C", 2, 0x0419},           {"en_US.UTF-8", -1, 0x0419}};
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(sysGetLangId(c.selector), c.want) << c.lang << " " << c.selector;
  }
}

TEST_F(SysLocale, ItemsAndBufferRules) {
  setenv("LANG", "C", 1);
  char buf[32];
  ASSERT_TRUE(sysGetLocaleInfo(0, 14, buf, sizeof buf));
  EXPECT_STREQ(buf, ".");
  ASSERT_TRUE(sysGetLocaleInfo(2, 31, buf, sizeof buf));
  EXPECT_STREQ(buf, "dd.MM.yyyy");
  ASSERT_TRUE(sysGetLocaleInfo(2, 4097, buf, sizeof buf));
  EXPECT_STREQ(buf, "Russian");
  // A refused call must leave the buffer as it was, both for an unknown item and for one that does
  // not fit.
  std::strcpy(buf, "keep");
  EXPECT_FALSE(sysGetLocaleInfo(0, 12345, buf, sizeof buf));
  EXPECT_FALSE(sysGetLocaleInfo(2, 31, buf, 10));  // needs 11 with the terminator
  EXPECT_STREQ(buf, "keep");
  EXPECT_TRUE(sysGetLocaleInfo(2, 31, buf, 11));
}

// Only its address matters: it lies in the test program itself.
void programAddress() {}

TEST(SysModuleFileName, ProgramLibraryAndCut) {
  char buf[4096];
  int n = sysModuleFileName(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0);
  std::string program(buf, static_cast<size_t>(n));
  EXPECT_EQ(program.substr(program.rfind('/') + 1), "runtime_sys_test");
  ASSERT_GT(sysModuleFileName(reinterpret_cast<const void*>(&dlsym), buf, sizeof buf), 0);
  EXPECT_NE(std::string(buf).find("libc.so"), std::string::npos) << buf;
  ASSERT_GT(sysModuleFileName(reinterpret_cast<const void*>(&programAddress), buf, sizeof buf), 0);
  EXPECT_EQ(buf, program);
  // A cut path answers the buffer size, 5, and holds four characters plus the terminator.
  EXPECT_EQ(sysModuleFileName(nullptr, buf, 5), 5);
  EXPECT_EQ(std::string(buf), program.substr(0, 4));
}

TEST(SysLocalTime, HasHundredths) {
  TimeRec t{};
  sysGetLocalTime(&t);
  EXPECT_LT(t.hund, 100);
  EXPECT_LT(t.hour, 24);
}

}  // namespace

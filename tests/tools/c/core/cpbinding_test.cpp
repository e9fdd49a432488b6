#include "core/cpbinding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/codepage.h"
#include "kttest.h"

namespace {

// Each case points the loader at one directory (through KTEXEDIR) and binds.
class CpBinding : public ::testing::Test {
 protected:
  void bindFrom(const std::string& dir) {
    ::setenv("KTEXEDIR", dir.c_str(), 1);
    cpBindMapper();
  }
  void TearDown() override {
    while (cpMapperBound()) cpUnbindMapper();
    ::unsetenv("KTEXEDIR");
  }
  static void expectDefaults() {
    const CpMapperInterface& r = cpRecord();
    EXPECT_FALSE(cpMapperBound());
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(cpMapId(cpKtOem), 866u);
    EXPECT_EQ(cpMapId(cpKtAnsi), 1251u);
  }
};

TEST_F(CpBinding, BindsTheRealLibraryAndCountsReferences) {
  bindFrom(kttest::binDir());
  ASSERT_TRUE(cpMapperBound());
  const CpMapperInterface& r = cpRecord();
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.codePages[0], 0u);
  EXPECT_EQ(r.codePages[1], 1u);
  EXPECT_EQ(r.codePages[2], 866u);
  EXPECT_EQ(r.codePages[3], 1251u);
  EXPECT_EQ(r.lcid, 0x0419u);

  cpBindMapper();  // only counts
  cpUnbindMapper();
  EXPECT_TRUE(cpMapperBound());
  cpUnbindMapper();
  expectDefaults();
  cpUnbindMapper();  // a release without a reference changes nothing
  expectDefaults();
}

TEST_F(CpBinding, RefusedLibrariesLeaveTheDefaults) {
  kttest::TempDir empty;
  for (std::string dir : {empty.path(), kttest::testBinDir() + "/badmapper/invalid",
                          kttest::testBinDir() + "/badmapper/noentry"}) {
    bindFrom(dir);
    expectDefaults();
    cpUnbindMapper();
  }
}

TEST_F(CpBinding, OnlyTheFirstReferenceLoads) {
  kttest::TempDir empty;
  bindFrom(empty.path());
  bindFrom(kttest::binDir());  // a second reference does no work
  expectDefaults();
  cpUnbindMapper();
  cpUnbindMapper();
  bindFrom(kttest::binDir());
  EXPECT_TRUE(cpMapperBound());
}

// Bound, the selectors 0 and 1 reach cpmapper's layouts and no longer equal
// 2 and 3; a code page given by number stays that page.
TEST_F(CpBinding, BoundConversionsGoThroughTheLayouts) {
  bindFrom(kttest::binDir());
  ASSERT_TRUE(cpMapperBound());
  char16_t w[4];
  ASSERT_EQ(cpToWide(w, 4, "\xF2\xF0", 2, cpKtOem), 2);
  EXPECT_EQ(w[0], 0x049A);  // Қ in the OEM layout
  EXPECT_EQ(w[1], 0x0401);
  ASSERT_EQ(cpToWide(w, 4, "\xF2", 1, 866), 1);
  EXPECT_EQ(w[0], 0x0404);  // Є in plain 866
  char dst[4] = {};
  cpConvert(cpLcOem, dst, 4, cpKtOem, "\xF2\xF0", -1);
  EXPECT_STREQ(dst, "?\xF0");
  cpConvert(cpKtAnsi, dst, 4, cpKtOem, "\xF2\xF0", -1);
  EXPECT_STREQ(dst, "\xAA\xA8");  // Қ and Ё in the ANSI layout
  char s[] = "\xAA\xA8";
  EXPECT_STREQ(cpAnsiToOem(s, s), "\xF2\xF0");
  EXPECT_STREQ(cpOemToAnsi(s, s), "\xAA\xA8");
}

}  // namespace

// The script host's file search: the host is asked first, then the disk,
// then the directory for a name in another case, which is kept as found.
#include "sys/ktlhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

std::vector<std::string> asked;
std::string known;

intptr_t fakeHost(int32_t code, void* data) {
  if (code != kKtlMsgFileExists) return 0;
  asked.push_back(static_cast<const char*>(data));
  return asked.back() == known;
}

class KtlHost : public testing::Test {
 protected:
  void SetUp() override {
    asked.clear();
    kttest::writeFile(dir.file("Acct.DBT"), "");
    kttest::writeFile(other.file("acct.dbt"), "");
  }
  void TearDown() override { ktlSetHostMessageHook(nullptr); }
  std::string list() const { return dir.path() + ";" + other.path(); }

  kttest::TempDir dir, other;
};

TEST_F(KtlHost, WithoutAHostTheDiskAnswersInTheCaseItHolds) {
  EXPECT_EQ(ktlHostMessage(kKtlMsgFileExists, nullptr), 0);
  std::string out;
  // The first directory holds the name in another case: it is taken there.
  ASSERT_EQ(ktlFindFileHost(out, "acct", list().c_str(), ".dbt", false), 1);
  EXPECT_EQ(out, dir.file("Acct.DBT"));
  ASSERT_EQ(ktlFindFileHost(out, "ACCT.dbt", other.path().c_str(), ".dbt", false), 1);
  EXPECT_EQ(out, other.file("acct.dbt"));
  EXPECT_EQ(ktlFindFileHost(out, "none", list().c_str(), ".dbt", false), 0);
  EXPECT_EQ(out, other.file("acct.dbt"));
}

TEST_F(KtlHost, TheHostIsAskedFirst) {
  known = dir.file("virtual.dbt");
  EXPECT_EQ(ktlSetHostMessageHook(fakeHost), nullptr);
  std::string out;
  ASSERT_EQ(ktlFindFileHost(out, "virtual", list().c_str(), ".dbt", false), 1);
  EXPECT_EQ(out, known);
  EXPECT_EQ(asked, (std::vector<std::string>{known}));
  ASSERT_EQ(ktlFindFileHost(out, "acct", list().c_str(), ".dbt", false), 1);
  EXPECT_EQ(asked.back(), dir.file("acct.dbt"));
  EXPECT_EQ(out, dir.file("Acct.DBT"));
  EXPECT_EQ(ktlSetHostMessageHook(nullptr), fakeHost);
}

}  // namespace

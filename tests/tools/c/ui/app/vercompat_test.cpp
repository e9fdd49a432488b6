// A terminal's version record against the program: another system ends
// the program with 7, another version of the same system only warns.
#include "ui/app/vercompat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appopen.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"

namespace {

// Gives verServerCompat a program name, the program's own version and a terminal's record, and
// watches whether it returns quietly, shows a box or ends the process. boxHook keeps the last box
// text in shown. Where the process ends, the check runs in a child, and an exit procedure prints
// its finding to the child's stderr, where the parent can match it.
std::string shown;

int boxHook(int, const char* text) {
  shown = text;
  return 27;
}

// The record starts zeroed, so an empty list leaves the version at zeros, which counts as not set.
// version must not hold more numbers than the record has room for.
TermVersionRecord termRecord(const char* name, std::initializer_list<uint16_t> version) {
  TermVersionRecord record{};
  std::snprintf(record.systemName, sizeof record.systemName, "%s", name);
  std::copy(version.begin(), version.end(), record.version);
  return record;
}

void ownVersion(std::initializer_list<uint16_t> version) {
  AppVersionRecord own{};
  std::copy(version.begin(), version.end(), own.version);
  verSetRecord(own);
}

class VersionCompat : public testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    before_ = msgSetBoxHook(boxHook);
  }
  void TearDown() override {
    msgSetBoxHook(before_);
    verSetRecord(AppVersionRecord{});
  }

 private:
  MsgBoxFn before_ = nullptr;
};

TEST_F(VersionCompat, AnotherVersionOfTheSameSystemWarnsAndGoesOn) {
  const std::string cyrillic = cp866Lit("Банк").data(), upper = cp866Lit("БАНК").data();
  struct Case {
    const char* program;
    const char* system;
    std::initializer_list<uint16_t> own, theirs;
    const char* warning;  // null: nothing shown
  };
  const Case cases[] = {
      {"bank", "BANK", {1, 2, 3, 4}, {1, 2, 3, 4}, nullptr},
      {cyrillic.c_str(), upper.c_str(), {1, 2, 3, 4}, {1, 2, 3, 4}, nullptr},
      {"bank", "", {1, 2, 3, 4}, {7, 16, 300, 0}, "7.16.300.0"},
      {"", "other", {1, 2, 3, 4}, {1, 2, 3, 5}, "1.02.003.5"},
      {nullptr, "other", {1, 2, 3, 4}, {1, 2, 3, 5}, "1.02.003.5"},
      {"bank", "bank", {}, {1, 2, 3, 5}, nullptr},  // the program's version not set
      {"bank", "bank", {1, 2, 3, 4}, {}, nullptr},  // nor the terminal's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.program ? c.program : "(null)") << " " << c.system);
    shown.clear();
    ownVersion(c.own);
    verServerCompat(c.program, termRecord(c.system, c.theirs));
    if (!c.warning) {
      EXPECT_EQ(shown, "");
      continue;
    }
    EXPECT_EQ(shown.rfind(cp866Lit("Серверная часть версии 1.02.003.4 может работать|").data(), 0),
              0u)
        << shown;
    EXPECT_NE(shown.find(std::string(cp866Lit("частью версии ").data()) + c.warning),
              std::string::npos);
  }
}

TEST_F(VersionCompat, AnotherSystemEndsTheProgramWithSeven) {
  // The exit procedure is registered before the check, which does not return here; reaching
  // std::exit(0) would give the wrong exit code and fail the test. The bar in the expected text is
  // escaped, as a bare one means a choice in the pattern.
  EXPECT_EXIT(
      {
        KTRTLInit();
        exitProcAddPrio([] { std::fprintf(stderr, "[%s]", shown.c_str()); }, 0);
        verServerCompat("bank", termRecord("ledger", {1, 2, 3, 4}));
        std::exit(0);
      },
      testing::ExitedWithCode(kIncompatibleExitCode),
      cp866Lit("^\\[Серверная часть системы bank не может\\|работать с клиентской частью "
               "системы ledger\\]$")
          .data());
}

TEST_F(VersionCompat, AFullNameFieldIsReadWithinItself) {
  TermVersionRecord record = termRecord("", {1, 2, 3, 4});
  // Fills the name to its last byte with no terminating zero, so only the field's size can end the
  // reading.
  std::memset(record.systemName, 'b', sizeof record.systemName);
  ownVersion({1, 2, 3, 4});
  EXPECT_EXIT(
      {
        KTRTLInit();
        exitProcAddPrio(
            [] {
              const std::string name(sizeof(TermVersionRecord::systemName), 'b');
              const bool endsWithName =
                  shown.size() > name.size() &&
                  shown.compare(shown.size() - name.size(), name.size(), name) == 0;
              std::fprintf(stderr, endsWithName ? "[the whole field]" : "[other]");
            },
            0);
        verServerCompat("bank", record);
        std::exit(0);
      },
      testing::ExitedWithCode(kIncompatibleExitCode), "^\\[the whole field\\]$");
}

}  // namespace

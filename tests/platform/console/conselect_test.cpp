// Choosing the back end by KTCON.
#include "console/conselect.h"

#include <gtest/gtest.h>

#include "console/conheadless.h"
#include "console/connull.h"
#include "kttest.h"

namespace {

TEST(ConsoleSelect, HeadlessValues) {
  struct Case {
    const char* value;
    bool valid;
    ConSize size, maxSize;
  };
  const Case cases[] = {
      {"headless:80x25", true, {80, 25}, {80, 25}},
      {"headless:120x60:200x100", true, {120, 60}, {200, 100}},
      {"headless:1x1", true, {1, 1}, {1, 1}},
      {"headless:1000x1000", true, {1000, 1000}, {1000, 1000}},
      {"headless:80x25:80x25", true, {80, 25}, {80, 25}},
      {"headless", false, {}, {}},
      {"headless:", false, {}, {}},
      {"headless:80", false, {}, {}},
      {"headless:80x", false, {}, {}},
      {"headless:x25", false, {}, {}},
      {"headless:0x25", false, {}, {}},
      {"headless:80x0", false, {}, {}},
      {"headless:1001x25", false, {}, {}},
      {"headless:+80x25", false, {}, {}},
      {"headless:80x25x3", false, {}, {}},
      {"headless:80X25", false, {}, {}},
      {"headless:80x25:", false, {}, {}},
      {"headless:80x25:79x25", false, {}, {}},
      {"headless:80x25:100x50:1x1", false, {}, {}},
      {"headless:80x25 ", false, {}, {}},
      {"Headless:80x25", false, {}, {}},
      {"headless:99999999999x25", false, {}, {}},
      {"ansi", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto geometry = conParseHeadless(c.value);
    ASSERT_EQ(geometry.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(geometry->size, c.size);
    EXPECT_EQ(geometry->maxSize, c.maxSize);
  }
}

TEST(ConsoleSelect, AnsiValues) {
  struct Case {
    const char* value;
    bool valid;
    ConSize size;
  };
  const Case cases[] = {
      {"ansi", true, {0, 0}},           {"ansi:80x25", true, {80, 25}},
      {"ansi:200x60", true, {200, 60}}, {"ansi:", false, {}},
      {"ansi80x25", false, {}},         {"ansi:80x25:100x30", false, {}},
      {"ansi:0x25", false, {}},         {"ANSI", false, {}},
      {"ansi:80x", false, {}},          {"headless:80x25", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto size = conParseAnsi(c.value);
    ASSERT_EQ(size.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*size, c.size);
    }
  }
}

TEST(ConsoleSelect, HeadlessFromTheEnvironment) {
  kttest::ScopedEnv console("KTCON", "headless:100x30:120x40");
  const auto backend = conBackendFromEnvironment();
  ASSERT_NE(dynamic_cast<HeadlessConsole*>(backend.get()), nullptr);
  EXPECT_EQ(backend->size(), (ConSize{100, 30}));
  EXPECT_EQ(backend->maxSize(), (ConSize{120, 40}));
}

TEST(ConsoleSelect, NoValueIsTheNullConsoleWithALine) {
  kttest::ScopedEnv console("KTCON", nullptr);
  testing::internal::CaptureStderr();
  const auto backend = conBackendFromEnvironment();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(dynamic_cast<NullConsole*>(backend.get()), nullptr);
  EXPECT_EQ(backend->size(), (ConSize{80, 25}));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(ConsoleSelectDeathTest, AMalformedValueExitsWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kttest::ScopedEnv console("KTCON", "headless:80by25");
  EXPECT_EXIT(conBackendFromEnvironment(), testing::ExitedWithCode(2),
              "^KTCON: \"headless:80by25\" names no console[^\n]*\n$");
}

}  // namespace

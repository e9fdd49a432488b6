// Choosing the back end by KTCON.
#include "console/conselect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "console/conheadless.h"
#include "console/connull.h"
#include "console/conterminal.h"
#include "kttest.h"

namespace {

// Checks how the value of KTCON chooses a console. Two parsers turn the text into sizes or refuse
// it whole; conBackendFromEnvironment and conBackendOnDescriptor then build a headless, terminal
// or null console. They part ways on a malformed value: the first ends the process, the second
// complains and returns null. Variables are set through ScopedEnv, and stderr is captured where
// the message, or its absence, is part of the result.
TEST(ConsoleSelect, HeadlessValues) {
  struct Case {
    const char* value;
    bool valid;
    ConSize size, maxSize;
  };
  // A side may be 1 to 1000. Without a second size the maximum equals the first; a maximum of 79
  // columns under a size of 80 is refused. A sign, a space or anything left over spoils the whole
  // value.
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
    // An assertion, since a valid row without a geometry would be dereferenced below.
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
  // Plain ansi gives 0 by 0, as the value names no size. A second size, which headless takes, is
  // refused here.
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
  // The cast gives null for an empty pointer as well as for another class, so one check covers
  // both.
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
  // In the threadsafe style the child is a new process that runs this test again up to the
  // EXPECT_EXIT, so it sets KTCON for itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kttest::ScopedEnv console("KTCON", "headless:80by25");
  EXPECT_EXIT(conBackendFromEnvironment(), testing::ExitedWithCode(2),
              "^KTCON: \"headless:80by25\" names no console[^\n]*\n$");
}

// A pseudo-terminal's far side, as a library would open /dev/tty.
class Pty {
 public:
  // The slave can be opened only after grantpt and unlockpt have succeeded; if a step fails slave_
  // stays -1, which the test asserts against. O_NOCTTY keeps the pair from becoming the
  // controlling terminal.
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // The descriptor still belongs to this object, which closes it together with the master.
  int fd() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
};

TEST(ConsoleSelect, OnADescriptor) {
  Pty pty;
  ASSERT_GE(pty.fd(), 0);
  // An open descriptor that is not a terminal, as against -1, which is no descriptor at all.
  const int devNull = open("/dev/null", O_RDWR);
  ASSERT_GE(devNull, 0);
  enum class Want { none, headless, terminal };
  struct Case {
    const char* ktcon;
    const char* term;
    int fd;
    Want want;
    const char* said;
  };
  // With KTCON unset or empty, the descriptor and TERM decide together. An ansi value overrides
  // TERM and the terminal check, so dumb on /dev/null still gives a terminal, but -1 does not. A
  // headless value needs no descriptor.
  const Case cases[] = {
      {nullptr, "xterm", pty.fd(), Want::terminal, ""},
      {"", "xterm", pty.fd(), Want::terminal, ""},
      {nullptr, "dumb", pty.fd(), Want::none, ""},
      {nullptr, "no-such-terminal", pty.fd(), Want::none, ""},
      {nullptr, "xterm", devNull, Want::none, ""},
      {nullptr, "xterm", -1, Want::none, ""},
      {"headless:80x25", "xterm", -1, Want::headless, ""},
      {"ansi", "dumb", devNull, Want::terminal, ""},
      {"ansi:100x30", "xterm", -1, Want::none, ""},
      {"headless:80by25", "xterm", pty.fd(), Want::none, "KTCON: \"headless:80by25\" names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ktcon ? c.ktcon : "(unset)") + " " + c.term + " " +
                 std::to_string(c.fd));
    kttest::ScopedEnv console("KTCON", c.ktcon);
    kttest::ScopedEnv term("TERM", c.term);
    testing::internal::CaptureStderr();
    // The back end is destroyed at the end of each row while later rows use the same descriptors,
    // so this relies on it leaving them open.
    const auto backend = conBackendOnDescriptor(c.fd);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend == nullptr, c.want == Want::none);
    EXPECT_EQ(dynamic_cast<HeadlessConsole*>(backend.get()) != nullptr, c.want == Want::headless);
    EXPECT_EQ(dynamic_cast<TerminalConsole*>(backend.get()) != nullptr, c.want == Want::terminal);
    // Only as much as the row gives is compared. An empty string would match any message, so
    // silence is checked separately below.
    EXPECT_EQ(said.substr(0, std::strlen(c.said)), c.said);
    if (!*c.said) {
      EXPECT_EQ(said, "");
    }
  }
  close(devNull);
}

TEST(ConsoleSelect, OnADescriptorAScriptThatDoesNotParseIsNoScreen) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", "NoSuchKey");
  testing::internal::CaptureStderr();
  // This KTCON value gives a screen even on -1, as the table above shows, so the null comes from
  // the key script.
  EXPECT_EQ(conBackendOnDescriptor(-1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KTCON_KEYS: \"NoSuchKey\" is not a key, text or step of a key script\n");
}

}  // namespace

// The run loop and the dialogs through condemo, with key scripts, as a
// user of the console sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs condemo on an 80 x 25 headless console with the key script; the
// exit status, standard output in out.
int condemo(std::vector<std::string> args, const char* keys, std::string* out) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  kttest::ScopedEnv dump("KTCON_DUMP", "");
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  return kttest::runProgram(args, out);
}

TEST(CondemoDialogs, TheMessageWindowAnswersByKey) {
  struct Case {
    const char* keys;
    const char* defaultButton;
    const char* printed;
  };
  const Case cases[] = {
      {"Esc Enter", "1", "1\n"},                         // Esc ignored
      {"\"н\"", "1", "0\n"},                             // the hot letter of " ~Н~ет "
      {"\"Д\"", "0", "1\n"},     {"Esc", "28", "27\n"},  // Esc allowed
      {"Tab Enter", "0", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string out;
    EXPECT_EQ(condemo({"msgwin", c.defaultButton, "6", " ~Н~ет ", "  ~Д~а ", "--", "Вопрос"},
                      c.keys, &out),
              0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(CondemoDialogs, AConfirmedBreakEndsWith203) {
  std::string out;
  EXPECT_EQ(condemo({"brkexit"}, "\"д\"", &out), 203);
  EXPECT_EQ(condemo({"brkexit"}, "\"н\"", &out), 0);
  EXPECT_EQ(out, "not confirmed\n");
  EXPECT_EQ(condemo({"brkexit"}, "Esc", &out), 0);  // Esc allowed: not confirmed
}

TEST(CondemoDialogs, DialogsAnswerTheirKeysAndSilentDefaults) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    const char* printed;
  };
  const Case cases[] = {
      {{"msgbox", "Текст"}, "\"x\" Esc", "27\n"},
      {{"ask", "Да?", "1"}, "Enter", "1\n"},
      {{"ask", "Да?", "28"}, "Esc", "27\n"},
      {{"ask", "--silent", "Да?", "1"}, "", "1\n"},
      {{"ask", "--silent", "Да?", "27"}, "", "0\n"},
      {{"input", "Сумма", "7", "10", "8", "abc"}, "Enter", "13 abc\n"},
      {{"input", "Сумма", "7", "10", "8"}, "Esc", "27 \n"},
      {{"info", "one", "two"}, "Esc", "27\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.keys);
    std::string out;
    EXPECT_EQ(condemo(c.args, c.keys, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(CondemoDialogs, APanelRunLogsTheProtocol) {
  std::string out;
  ASSERT_EQ(condemo({"panel", "10 5 50 15 0x0200", "F:1:2:2:8:1:7:9:one", "F:1:2:4:8:1:7:9:two",
                     "--run", "--log"},
                    "Tab F2 Esc", &out),
            0);
  EXPECT_EQ(out, "522 529 512 9 525 530 529 512 316 512 27 530 523\n-27\n");
}

TEST(CondemoDialogs, InputFieldsAreEditedInPlaceAndStored) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    const char* printed;
  };
  const std::vector<std::string> amount = {"panel", "10 5 50 15 0x0200", "F:1:2:2:8:1:1:2:12345",
                                           "--run", "--values"};
  const Case cases[] = {
      {amount, "\"7\" Enter Esc", "-27\n700\n"},                        // 123.45 replaced by 7.00
      {amount, "\"x\" Esc", "-27\n12345\n"},                            // refused: not a number
      {amount, "End BS BS BS BS BS BS Enter Esc Esc", "-27\n12345\n"},  // Esc restores
      {{"input", "Сумма", "1", "2", "10", "700"}, "\"1\" \"2\" \".\" \"5\" Enter", "13 1250\n"},
      {{"input", "Сумма", "25", "0x402", "12", "1.5"},
       "\"3\" \".\" \"2\" \"5\" \"6\" Enter",
       "13 3.25\n"},  // two decimals shown, a third refused
      {{"input", "Сумма", "25", "0x402", "12", "1.5"}, "Enter", "13 1.5\n"},
      {{"input", "Имя", "7", "10", "10", "xyz"}, "\"a\" \"b\" Enter", "13 ab\n"},
      {{"input", "Имя", "7", "10", "10", "xyz"}, "Esc", "27 xyz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string out;
    EXPECT_EQ(condemo(c.args, c.keys, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

}  // namespace

namespace {

// The information window's text: its first lines, then scrolled by line
// and page as the editor's viewer scrolls (a page further shows the last
// line on top); tabs stand at the editor's tab stops (every 7th column).
TEST(CondemoDialogs, TheInformationWindowShowsAndScrollsItsText) {
  kttest::TempDir dir;
  std::vector<std::string> args{kttest::testBinDir() + "/condemo", "info", "name\tOK!"};
  for (int i = 2; i <= 30; ++i) args.push_back("line " + std::to_string(i));
  struct Case {
    const char* keys;
    const char* firstRow;  // the text's first row on the screen
    const char* lastRow;   // null: a blank row
  };
  const Case cases[] = {
      {"", "name   OK!", "line 14"},
      {"Down Down", "line 3", "line 16"},
      {"PgDn PgDn PgDn", "line 30", nullptr},  // no further than the last line
      {"PgDn Up PgUp", "name   OK!", "line 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", c.keys);
    kttest::ScopedEnv dump("KTCON_DUMP", dir.file("dump").c_str());
    std::string out;
    EXPECT_EQ(kttest::runProgram(args, &out), 97);
    std::vector<std::string> rows;
    std::string screen = kttest::readFile(dir.file("dump"));
    for (std::size_t at = 0, end; at < screen.size(); at = end + 1) {
      end = screen.find('\n', at);
      if (end == std::string::npos) end = screen.size();
      rows.push_back(screen.substr(at, end - at));
    }
    ASSERT_GE(rows.size(), 18u);
    EXPECT_NE(rows[4].find("║ " + std::string(c.firstRow) + " "), std::string::npos) << rows[4];
    const std::string last =
        c.lastRow ? "║ " + std::string(c.lastRow) + " " : "║" + std::string(59, ' ') + "║";
    EXPECT_NE(rows[17].find(last), std::string::npos) << rows[17];
  }
}

}  // namespace

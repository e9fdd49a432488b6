// condemo on the terminal back end in a real terminal: tmux runs it, keys
// go in by send-keys and the screen comes back by capture-pane; every
// wait is for something to show on the screen or in a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

constexpr int kPolls = 3000;  // capture-pane runs before a wait gives up

class TerminalDemo : public testing::Test {
 protected:
  // Runs condemo ARGS in a new 80 x 25 terminal, between two records of
  // the terminal's settings; the shell stays to show what happened.  The
  // server of an earlier start is ended first.  Standard error goes to the
  // file "err", or to the terminal too when asked.
  void start(const std::string& args, const std::string& env = "", bool errToTerminal = false) {
    tmux_.start();
    const std::string d = dir_.path();
    const std::string err = errToTerminal ? "" : " 2>" + d + "/err";
    const std::string script = "stty -g > " + d + "/before; sh -c 'echo $$ > " + d +
                               "/pid; exec env " + env + " " + kttest::testBinDir() + "/condemo " +
                               args + "'" + err + "; echo $? > " + d + "/status; stty -g > " + d +
                               "/after; echo KT-DONE; exec cat";
    tmux_.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  }
  std::string topRow() {
    const std::string s = tmux_.screen();
    return s.substr(0, s.find('\n'));
  }
  bool waitTopRow(const std::string& row) {
    for (int i = 0; i < kPolls; ++i)
      if (topRow() == row) return true;
    return false;
  }
  std::string file(const char* name) { return kttest::readFile(dir_.file(name)); }
  // Waits until the program has put the terminal into its raw mode.
  bool waitRaw() {
    if (pid() < 0) return false;
    const std::string before = file("before");
    for (int i = 0; i < kPolls; ++i)
      if (ttySettings() != before) return true;
    return false;
  }
  // The line the program left just above the shell's KT-DONE.
  std::string lastLine() {
    const std::string s = tmux_.screen();
    const std::size_t done = s.find("\nKT-DONE");
    if (done == std::string::npos) return "";
    const std::size_t start = s.rfind('\n', done - 1);
    return s.substr(start == std::string::npos ? 0 : start + 1,
                    done - (start == std::string::npos ? 0 : start + 1));
  }
  pid_t pid() {
    for (int i = 0; i < kPolls; ++i) {
      const std::string p = access(dir_.file("pid").c_str(), R_OK) == 0 ? file("pid") : "";
      if (!p.empty() && p.back() == '\n') return static_cast<pid_t>(std::stol(p));
      tmux_.screen();
    }
    return -1;
  }
  std::string ttySettings() {
    std::string tty = tmux_.run({"display-message", "-p", "#{pane_tty}"});
    tty.pop_back();
    std::string out;
    kttest::runProgram({"/usr/bin/stty", "-g", "-F", tty}, &out);
    return out;
  }
  std::string ttyFlags() {
    std::string tty = tmux_.run({"display-message", "-p", "#{pane_tty}"});
    tty.pop_back();
    std::string out;
    kttest::runProgram({"/usr/bin/stty", "-a", "-F", tty}, &out);
    return out;
  }
  // The terminal as found again, and the program's screen gone with it.
  // (A resized terminal may keep rows of the program's screen in its own
  // scroll-back, so the screen is not looked at then.)
  void expectRestored(const char* status, bool resized = false) {
    ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
    EXPECT_EQ(file("status"), std::string(status) + "\n") << file("err");
    EXPECT_EQ(file("before"), file("after"));
    if (!resized) {
      EXPECT_EQ(tmux_.screen().find("####"), std::string::npos) << tmux_.screen();
    }
  }

  kttest::TempDir dir_;
  kttest::TmuxServers tmux_{"kt-console", {"-u"}};
};

TEST_F(TerminalDemo, KeysGiveTheCodesOfTheSameKeysInTheHeadlessScript) {
  struct Key {
    const char* tmuxKey;
    const char* scriptKey;
  };
  const std::vector<Key> keys = {
      {"F1", "F1"},      {"C-F1", "C-F1"},     {"M-a", "A-A"},     {"BTab", "S-Tab"},
      {"F10", "F10"},    {"S-F5", "S-F5"},     {"M-F3", "A-F3"},   {"C-a", "C-A"},
      {"Up", "Up"},      {"C-Left", "C-Left"}, {"Home", "Home"},   {"End", "End"},
      {"PPage", "PgUp"}, {"NPage", "PgDn"},    {"IC", "Ins"},      {"DC", "Del"},
      {"BSpace", "BS"},  {"Tab", "Tab"},       {"Enter", "Enter"}, {"z", "\"z\""},
      {"Q", "\"Q\""},    {"Escape", "Esc"},
  };
  std::string script;
  for (const Key& k : keys) script += std::string(k.scriptKey) + " ";
  std::string expected;
  {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keysScript("KTCON_KEYS", script.c_str());
    std::string out;
    ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/condemo", "keys"}, &out), 97);
    for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1)
      if (out[at] >= '0' && out[at] <= '9') expected = out.substr(at, out.find('\n', at) - at);
    ASSERT_FALSE(expected.empty()) << out;
  }
  start("--fill 0x23 0x1F keys --count " + std::to_string(keys.size()), "KTCON=ansi");
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  for (const Key& k : keys) tmux_.run({"send-keys", k.tmuxKey});
  ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().substr(0, expected.size()), expected);
  expectRestored("0");
}

TEST_F(TerminalDemo, TheAcceptedKeysShowOnTheTopRowWhileItRuns) {
  start("keys --count 6", "KTCON=ansi");
  ASSERT_TRUE(tmux_.waitScreen("\n\n\n"));
  tmux_.run({"send-keys", "F1", "C-F1", "M-a", "BTab"});
  tmux_.run({"send-keys", "Escape"});
  EXPECT_TRUE(waitTopRow("315 350 286 271 27")) << tmux_.screen();
  const std::string flags = ttyFlags();
  for (const char* off : {"-icanon", "-echo ", "-isig", "-iexten", "-ixon", "-icrnl", "-opost"})
    EXPECT_NE(flags.find(off), std::string::npos) << off << " in " << flags;
  tmux_.run({"send-keys", "q"});
  expectRestored("0");
}

TEST_F(TerminalDemo, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* what;
    int signal;  // 0: the last key
    const char* status;
  };
  const Case cases[] = {
      {"the count reached", 0, "0"},
      {"SIGTERM, a shutdown no handler takes", SIGTERM, "3"},
      {"SIGHUP, a close no handler takes", SIGHUP, "3"},
      {"SIGINT, a break no handler takes", SIGINT, "3"},
      {"a fatal signal", SIGSEGV, "139"},
      {"an abort", SIGABRT, "134"},
      {"a quit", SIGQUIT, "131"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // (The sanitizer build's own fault handler would end the program
    // before ours could run.)
    start("--fill 0x23 0x1F keys --count 1", "KTCON=ansi ASAN_OPTIONS=handle_segv=0");
    ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
    const pid_t program = pid();
    ASSERT_GT(program, 0);
    if (c.signal)
      kill(program, c.signal);
    else
      tmux_.run({"send-keys", "x"});
    expectRestored(c.status);
    tmux_.run({"kill-server"});
    unlink(dir_.file("pid").c_str());
  }
}

TEST_F(TerminalDemo, WithoutKtconATerminalOfAKnownTypeIsUsedAndDumbIsNot) {
  start("--fill 0x23 0x1F keys --count 1", "-u KTCON");
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  tmux_.run({"send-keys", "x"});
  expectRestored("0");

  start("getkey", "-u KTCON TERM=dumb");
  expectRestored("3");
  EXPECT_NE(file("err").find("console: the terminal type \"dumb\" (TERM) is not known"),
            std::string::npos)
      << file("err");
}

TEST_F(TerminalDemo, ReleaseLendsTheTerminalCookedAndResumeRepaints) {
  start("--fill 0x23 0x1F release", "KTCON=ansi");
  ASSERT_TRUE(tmux_.waitScreen("released")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("####"), std::string::npos) << tmux_.screen();
  EXPECT_EQ(ttySettings(), file("before"));
  tmux_.run({"send-keys", "go", "Enter"});
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  EXPECT_NE(ttySettings(), file("before"));
  tmux_.run({"send-keys", "F1"});
  expectRestored("0");
  EXPECT_NE(tmux_.screen().find("315\n"), std::string::npos) << tmux_.screen();
}

TEST_F(TerminalDemo, AResizeIsCode500AndTheScreenFollowsTheTerminal) {
  const std::string dump = dir_.file("dump");
  start("--fill 0x23 0x1F getkey", "KTCON=ansi KTCON_DUMP=" + dump);
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  tmux_.run({"resize-window", "-x", "100", "-y", "30"});
  expectRestored("0", true);
  EXPECT_NE(tmux_.screen().find("500\n"), std::string::npos) << tmux_.screen();
  const std::string text = kttest::readFile(dump);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
  EXPECT_EQ(text.substr(0, 101), std::string(80, '#') + std::string(20, ' ') + "\n");
}

// What the sub-commands print comes after the console's screen is left, so
// the terminal's own screen keeps it.  A paste keeps the code page's
// characters that no key types.
TEST_F(TerminalDemo, ResultsShowOnTheTerminalsOwnScreen) {
  struct Case {
    const char* args;
    const char* paste;
    std::vector<std::string> keys;
    const char* shown;
  };
  const Case cases[] = {
      {"msgbox Текст", "", {"Escape"}, "27"},
      {"info строка", "", {"Escape"}, "27"},
      {"list --count 5", "", {"Down", "Down", "Escape"}, "2 0 2"},
      {"arraylist 3", "", {"Escape"}, "rows 3"},
      {"input Имя 7 30 30", "Счёт №5 ° · √ ■", {"Enter"}, "13 Счёт №5 ° · √ ■"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    start(c.args, "KTCON=ansi");
    ASSERT_TRUE(waitRaw()) << tmux_.screen();
    if (*c.paste) {
      tmux_.run({"set-buffer", c.paste});
      tmux_.run({"paste-buffer", "-p"});
    }
    for (const std::string& key : c.keys) tmux_.run({"send-keys", key});
    expectRestored("0");
    EXPECT_EQ(lastLine(), c.shown) << tmux_.screen();
    unlink(dir_.file("pid").c_str());
  }
}

// Raw mode turns the terminal's own Ctrl-C off: the key itself is the
// break, and the program asks whether to stop.
TEST_F(TerminalDemo, CtrlCAsksTheBreakQuestion) {
  start("app --work --nobanner", "KTCON=ansi");
  ASSERT_TRUE(waitRaw()) << tmux_.screen();
  tmux_.run({"send-keys", "C-c"});
  ASSERT_TRUE(tmux_.waitScreen("Вы действительно хотите прервать работу?")) << tmux_.screen();
  tmux_.run({"send-keys", "Enter"});  // "Нет", the default: the work goes on
  ASSERT_TRUE(tmux_.waitScreen("прервать работу", false)) << tmux_.screen();
  tmux_.run({"send-keys", "C-c"});
  ASSERT_TRUE(tmux_.waitScreen("Вы действительно хотите прервать работу?")) << tmux_.screen();
  tmux_.run({"send-keys", "Right", "Enter"});
  expectRestored("203");
}

// A signal no handler takes ends the program with a message that stays on
// the terminal's own screen.
TEST_F(TerminalDemo, TheMessageOfASignalsEndStaysOnTheScreen) {
  const struct {
    int signal;
    const char* message;
  } cases[] = {
      {SIGTERM, "console: shutdown and no handler took it; exit 3"},
      {SIGINT, "console: Ctrl-Break and no handler took it; exit 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    start("--fill 0x23 0x1F keys --count 1", "KTCON=ansi", true);
    ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
    const pid_t program = pid();
    ASSERT_GT(program, 0);
    kill(program, c.signal);
    ASSERT_TRUE(tmux_.waitScreen("KT-DONE")) << tmux_.screen();
    EXPECT_NE(tmux_.screen().find(c.message), std::string::npos) << tmux_.screen();
    unlink(dir_.file("pid").c_str());
  }
}

TEST_F(TerminalDemo, AStopGivesTheTerminalBackAndContinuingRepaints) {
  start("--fill 0x23 0x1F keys --count 1", "KTCON=ansi");
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  const pid_t program = pid();
  ASSERT_GT(program, 0);
  const std::string before = file("before");
  kill(program, SIGTSTP);
  bool given = false;
  for (int i = 0; i < kPolls && !given; ++i) given = ttySettings() == before;
  EXPECT_TRUE(given);
  EXPECT_TRUE(tmux_.waitScreen("####", false)) << tmux_.screen();
  kill(program, SIGCONT);
  ASSERT_TRUE(tmux_.waitScreen("####")) << tmux_.screen();
  EXPECT_NE(ttySettings(), before);
  tmux_.run({"send-keys", "x"});
  expectRestored("0");
}

}  // namespace

namespace {

// The byte stream of the terminal back end emulated by pyte: its screen
// must be the screen the port holds, as the dumps write it.
const char kPyteScreen[] = R"(
import sys, pyte
cols, rows = int(sys.argv[2]), int(sys.argv[3])
screen = pyte.Screen(cols, rows)
pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())
names = ['black', 'red', 'green', 'brown', 'blue', 'magenta', 'cyan', 'white']
for line in screen.display:
    print(line)
for y in range(rows):
    print(''.join('%x%x' % (names.index(c.fg) + (8 if c.bold else 0), names.index(c.bg))
                  for c in (screen.buffer[y][x] for x in range(cols))))
)";

int ansiIndex(int windows) { return (windows & 2) | (windows & 1) << 2 | (windows & 4) >> 2; }

// The colours pyte shows for a Windows attribute, with bold for a bright
// foreground on the Linux console.  (pyte turns bold on for every bright
// colour, 90-97 and 100-107, and keeps it, so bold is not compared on
// xterm output: the SGR tests check those numbers.)
std::string pyteColours(const std::string& attrLine, bool withBold) {
  std::string out;
  for (std::size_t i = 0; i + 1 < attrLine.size(); i += 2) {
    const int attr = std::stoi(attrLine.substr(i, 2), nullptr, 16);
    const int fg = ansiIndex(attr & 7) + (withBold ? attr & 8 : 0);
    const char hex[] = "0123456789abcdef";
    out += hex[fg];
    out += hex[ansiIndex(attr >> 4 & 7)];
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(TerminalStream, PyteShowsWhatTheDumpsHold) {
  struct Case {
    const char* what;
    const char* term;
    const char* size;
    std::vector<std::string> args;
  };
  std::string colours;
  for (int a = 0; a < 256; ++a)
    colours += "conFillRun " + std::to_string(a % 16 * 4) + " " + std::to_string(a / 16) + " 4 " +
               std::to_string(a << 8 | ('A' + a % 26)) + ";";
  colours.pop_back();
  const Case cases[] = {
      {"a frame", "xterm-256color", "80x25", {"draw", "conDrawFrame 1 0x1F 0 0 79 24"}},
      {"every attribute", "xterm-256color", "64x16", {"draw", colours}},
      {"every attribute on the Linux console", "linux", "64x16", {"draw", colours}},
      {"Cyrillic and PC glyphs",
       "xterm-256color",
       "40x5",
       {"--fill 0x01 0x4E", "draw",
        "conSetTextAttr 0x2F; conWriteHotText 1 1 'При~вет~, мир' 20 0x3E; conFillRun 0 4 40 "
        "0x1E7F"}},
      {"a repaint after changes",
       "xterm-256color",
       "20x4",
       {"draw",
        "conFillScreen 0xB0 0x17; conFillRect 2 1 9 2 0xDB 0x4C; conMoveRect 2 1 9 2 10 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kttest::TempDir dir;
    const std::string stream = dir.file("stream");
    kttest::ScopedEnv console("KTCON", (std::string("ansi:") + c.size).c_str());
    kttest::ScopedEnv term("TERM", c.term);
    kttest::ScopedEnv text("KTCON_DUMP", dir.file("dump").c_str());
    kttest::ScopedEnv attr("KTCON_DUMP_ATTR", dir.file("attr").c_str());
    std::vector<std::string> argv{kttest::testBinDir() + "/condemo"};
    for (const std::string& a : c.args) {
      if (a.rfind("--fill ", 0) == 0) {
        argv.insert(argv.end(), {"--fill", a.substr(7, 4), a.substr(12)});
        continue;
      }
      argv.push_back(a);
    }
    std::string out;
    ASSERT_EQ(kttest::runProgram(argv, &out), 0) << out;
    kttest::writeFile(stream, out);
    const std::string size = c.size;
    const std::string cols = size.substr(0, size.find('x')), rows = size.substr(size.find('x') + 1);
    std::string shown;
    ASSERT_EQ(
        kttest::runProgram({"/usr/bin/python3", "-c", kPyteScreen, stream, cols, rows}, &shown), 0)
        << shown;
    const std::vector<std::string> pyte = lines(shown);
    const std::vector<std::string> dumpText = lines(kttest::readFile(dir.file("dump")));
    const std::vector<std::string> dumpAttr = lines(kttest::readFile(dir.file("attr")));
    const std::size_t n = std::stoul(rows);
    ASSERT_EQ(pyte.size(), 2 * n);
    ASSERT_EQ(dumpText.size(), n);
    for (std::size_t y = 0; y < n; ++y) {
      EXPECT_EQ(pyte[y], dumpText[y]) << "row " << y;
      const bool linuxConsole = std::string(c.term) == "linux";
      std::string colours = pyte[n + y];
      for (std::size_t i = 0; !linuxConsole && i < colours.size(); i += 2)
        colours[i] = "01234567"[std::stoi(colours.substr(i, 1), nullptr, 16) & 7];
      EXPECT_EQ(colours, pyteColours(dumpAttr[y], linuxConsole)) << "row " << y;
    }
  }
}

}  // namespace

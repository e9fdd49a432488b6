// The browser as a new user runs it through condemo on the headless
// console: an empty file, the end of a file of 100 records, the CRC-32 of
// a file, and the error message of a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

class CondemoBrowse : public testing::Test {
 protected:
  std::string condemo() const { return kttest::testBinDir() + "/condemo"; }
  int run(const std::vector<std::string>& words, std::string* out) {
    std::vector<std::string> argv{condemo()};
    argv.insert(argv.end(), words.begin(), words.end());
    return kttest::runProgram(argv, out);
  }
  // The screen after the keys, at the wait nothing answers.
  std::string browse(const std::string& dir, int n, const std::string& keys) {
    std::string out;
    EXPECT_EQ(run({"mkdemo", dir, std::to_string(n)}, &out), 0) << out;
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", (dir + ".txt").c_str());
    EXPECT_EQ(run({"browse", dir + "/demo.dbt"}, &out), 97) << out;
    return kttest::readFile(dir + ".txt");
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
};

TEST_F(CondemoBrowse, AnEmptyFileSaysSoOnce) {
  EXPECT_EQ(count(browse(dir_.file("e"), 0, ""), "Нет записей"), 1);
}

TEST_F(CondemoBrowse, CtrlPgDnShowsTheLastRecordOnce) {
  const std::string screen = browse(dir_.file("b"), 100, "C-PgDn");
  EXPECT_EQ(count(screen, "0100"), 1);
  EXPECT_EQ(count(screen, "╓"), 1);
  EXPECT_EQ(count(screen, "0083"), 1);
}

TEST_F(CondemoBrowse, Crc32OfAFile) {
  kttest::writeFile(dir_.file("c"), "123456789");
  std::string out;
  EXPECT_EQ(run({"crc32", dir_.file("c")}, &out), 0);
  EXPECT_EQ(out, "cbf43926\n");
}

TEST_F(CondemoBrowse, ShowErrorPrintsAndShowsTheMessage) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", "Esc");
  kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("s.txt").c_str());
  std::string out;
  EXPECT_EQ(run({"showerror", "Сбой", "4", "5", "клиенты.dbt"}, &out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')).rfind("Сбой|Файл: клиенты.dbt|(4) ", 0), 0u) << out;
  EXPECT_NE(out.find("|Операция 5"), std::string::npos);
  // Status 95: the program ends with exit code 1 after the window.
  EXPECT_EQ(run({"showerror", "Сбой", "95", "0", "x.dbt"}, &out), 1) << out;
}

}  // namespace

namespace {

TEST_F(CondemoBrowse, ThePickListAnswersTheChosenRecordOrOne) {
  std::string out;
  ASSERT_EQ(run({"mkdemo", dir_.file("p"), "10"}, &out), 0) << out;
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  struct Case {
    const char* keys;
    int code;
    const char* printed;
  } cases[] = {{"Esc", 1, ""},
               {"Enter", 0, "0001\n"},
               {"Down Enter", 0, "0002\n"},
               {"F8 F9 Down Down Enter", 0, "0003\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kttest::ScopedEnv script("KTCON_KEYS", c.keys);
    EXPECT_EQ(run({"browse", "--pick", dir_.file("p") + "/demo.dbt"}, &out), c.code);
    EXPECT_EQ(out, c.printed);
  }
}

TEST_F(CondemoBrowse, SfsaveWritesTheSavedFilter) {
  std::string out;
  ASSERT_EQ(run({"mkdemo", dir_.file("s"), "10"}, &out), 0) << out;
  ASSERT_EQ(run({"sfsave", dir_.file("s") + "/demo.dbt", dir_.file("sf"), "1", "2", "Alpha", "0",
                 "!", "0003"},
                &out),
            0)
      << out;
  const std::string code =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "at=0\n"
      "while at<len(d):\n"
      "  c,h,i,g,v,L,ty,op,cf=struct.unpack('<B8I',d[at:at+33])\n"
      "  print(c,i,h,g,v,L,ty,op,cf,d[at+33:at+33+L].rstrip(b'\\0').decode())\n"
      "  at+=33+L\n";
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", code, dir_.file("sf")}, &out), 0) << out;
  EXPECT_EQ(out, "0 0 0 0 0 75 7 3 0 0003\n1 1 0 0 0 75 7 2 0 Alpha\n");
  EXPECT_NE(run({"sfsave", dir_.file("s") + "/demo.dbt", dir_.file("sf"), "0", "<", "1"}, &out), 0);
}

}  // namespace

namespace {

// The filter panel run by key scripts on a browser of 100 records, the
// screen read from the dump at the wait nothing answers.
class CondemoFilterPanel : public CondemoBrowse {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(run({"mkdemo", dir_.file("f"), "100"}, &out), 0) << out;
  }
  std::string screen(const std::string& keys, std::vector<std::string> options = {}) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("screen.txt").c_str());
    std::vector<std::string> argv{condemo(), "browse"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir_.file("f") + "/demo.dbt");
    std::string out;
    EXPECT_EQ(kttest::runProgram(argv, &out, dir_.file("")), 97) << out;
    return kttest::readFile(dir_.file("screen.txt"));
  }
  // Row i of the panel drawn from screen line 11, between its frame sides,
  // without the blanks at either end.
  static std::string panelRow(const std::string& screen, int i) {
    const std::string line = row(screen, 11 + i);
    const std::string side = "║";
    const std::size_t from = line.find(side) + side.size();
    std::string inner = line.substr(from, line.find(side, from) - from);
    inner.erase(0, inner.find_first_not_of(' '));
    inner.erase(inner.find_last_not_of(' ') + 1);
    return inner;
  }
  static std::string row(const std::string& screen, int y) {
    std::size_t at = 0;
    for (int i = 0; i < y; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  }
};

TEST_F(CondemoFilterPanel, AltShiftF5OpensThePanelWithItsColumns) {
  const std::string s = screen("A-S-F5");
  EXPECT_EQ(count(s, "Параметры фильтрации"), 1);
  EXPECT_EQ(count(s, "Колонка"), 1);
  EXPECT_EQ(count(s, "Значение"), 1);
  for (const char* column : {" KEY ", " NAME ", " AMOUNT ", " DAY "})
    EXPECT_EQ(count(s, column), 1);
  EXPECT_EQ(count(s, "~(Alt)-F2~"), 0);
  EXPECT_EQ(count(s, "(Alt)-F2 Применить F3 Список F5 Сбросить"), 1);
}

TEST_F(CondemoFilterPanel, KeysOfThePanelAndTheListTheyLeave) {
  const std::string name28 = "Down \"=\" Right \"Client 000028\" Enter ";
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> options;
    std::vector<const char*> shown, absent;
  } cases[] = {
      {"F2 installs the conditions",
       "A-S-F5 " + name28 + "F2",
       {},
       {" 0002 ", " 0036 ", " 0070 ", "╡ Ф ╞"},
       {" 0001 ", "Параметры"}},
      {"Esc puts back the conditions of the start",
       "A-S-F5 " + name28 + "Esc",
       {},
       {" 0001 ", " 0002 ", " 0003 "},
       {"╡ Ф ╞", "Параметры"}},
      {"Esc keeps the conditions the panel found",
       "A-S-F5 Down Del Esc",
       {"--filter", "1", "=", "Client 000028"},
       {" 0002 ", " 0036 ", "╡ Ф ╞"},
       {" 0001 "}},
      {"F5 removes every condition",
       "A-S-F5 F5",
       {"--filter", "1", "=", "Client 000028"},
       {" 0002 ", " 0003 "},
       {"╡ Ф ╞", "Параметры"}},
      {"Del removes the row's condition",
       "A-S-F5 Down Del F2",
       {"--filter", "1", "=", "Client 000028"},
       {" 0002 ", " 0003 "},
       {"╡ Ф ╞"}},
      {"F2 over no record tells so and stays",
       "A-S-F5 " + std::string("Down \"=\" Right \"nobody\" Enter F2"),
       {},
       {"Нет записей, удовлетворяющих фильтру", "Параметры фильтрации"},
       {}},
      {"a value column's operators on a text column",
       "A-S-F5 \"<\" \">\"",
       {},
       {" KEY   "},
       {"<", ">"}},
      {"Space cycles a text column without masks",
       "A-S-F5 \" \" \" \"",
       {},
       {" KEY                  = "},
       {}},
      {"Space cycles back to the substring",
       "A-S-F5 \" \" \" \" \" \" \" \"",
       {},
       {" KEY                  % "},
       {}},
      {"a shown amount is a text: its operators are the texts'",
       "A-S-F5 Down Down \"{\" \"%\"",
       {},
       {" AMOUNT               % "},
       {"{"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string s = screen(c.keys, c.options);
    for (const char* text : c.shown) EXPECT_GE(count(s, text), 1) << text << "\n" << s;
    for (const char* text : c.absent) EXPECT_EQ(count(s, text), 0) << text << "\n" << s;
  }
}

TEST_F(CondemoFilterPanel, AltF2KeepsTheFilterForTheNextRun) {
  // Without settings Alt-F2 does nothing.
  std::string s = screen("A-S-F5 Down \"=\" Right \"Client 000028\" Enter A-F2");
  EXPECT_EQ(count(s, "Параметры фильтрации"), 1);
  EXPECT_NE(access(dir_.file("demo-filter.bscrol").c_str(), F_OK), 0);
  s = screen("A-S-F5 Down \"=\" Right \"Client 000028\" Enter A-F2", {"--settings"});
  EXPECT_EQ(count(s, "Параметры фильтрации"), 0);
  EXPECT_EQ(kttest::readFile(dir_.file("demo-filter.bscrol")).size(), 33u + 75u);
  s = screen("", {"--settings"});
  EXPECT_EQ(count(s, " 0036 "), 1);
  EXPECT_EQ(count(s, " 0001 "), 0);
  EXPECT_EQ(count(s, "╡ Ф ╞"), 1);
}

}  // namespace

namespace {

TEST_F(CondemoFilterPanel, TheSortPanelEditsAnOrderStartedFromTheKey) {
  struct Case {
    const char* what;
    const char* key;
    const char* keys;
    std::vector<const char*> rows;  // the panel's first three rows
  } cases[] = {
      {"key 0", "0", "", {"KEY                  по возрастанию", "", ""}},
      {"the direction toggled", "1", "Right \" \"", {"NAME                 по убыванию", "", ""}},
      {"a column picked for a new entry",
       "1",
       "F9 \" \" Enter",
       {"NAME                 по возрастанию", "KEY                  по возрастанию", ""}},
      {"an entry moved up",
       "1",
       "F9 \" \" Enter A-Up",
       {"KEY                  по возрастанию", "NAME                 по возрастанию", ""}},
      {"a row left without a column",
       "1",
       "F9 Up",
       {"NAME                 по возрастанию", "", ""}},
      {"an entry removed", "1", "F8", {}},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string s = screen(c.keys, {"--key", c.key, "--sort"});
    EXPECT_EQ(count(s, "Параметры сортировки"), 1);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(panelRow(s, static_cast<int>(i)), c.rows[i]);
  }
  EXPECT_EQ(count(screen("F8", {"--key", "1", "--sort"}), "NAME"), 0);
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", "Esc");
  std::string out;
  EXPECT_EQ(run({"browse", "--sort", dir_.file("f") + "/demo.dbt"}, &out), 0);
  EXPECT_EQ(out, "27\n");
}

}  // namespace

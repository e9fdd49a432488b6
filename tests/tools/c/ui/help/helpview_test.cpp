// The built-in viewer as a user drives it: condemo's help command on a help
// library written by reslib, key scripts, and the screen dumped where the
// script ends (exit 97) or the key that ended the viewer.
#include "ui/help/helpview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpconsole.h"
#include "kttest.h"
#include "ui/help/helplibs.h"

namespace {

class HelpViewer : public testing::Test {
 protected:
  void SetUp() override {
    lib = dir.file("h.hlb");
    ASSERT_EQ(reslib({"create", "--help", lib}), 0);
    // The contents: a topic, the contents again, no target, a topic that
    // is not there.
    topic(0, "0\t1\tРаздел один\n0\t0\tСодержание\n0\t-1\tНет ссылки\n0\t9\tПропавший\n");
    topic(1, "0\t0\tТекст раздела\n");
    topic(2, "0\t0\tВторой\n0\t0\t\n0\t0\tпосле пустой\n");
  }
  int reslib(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kttest::testBinDir() + "/reslib"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kttest::runProgram(argv);
  }
  void topic(int number, const std::string& lines) {
    const std::string file = dir.file("t" + std::to_string(number));
    kttest::writeFile(file, lines);
    ASSERT_EQ(reslib({"addtopic", lib, std::to_string(number), file}), 0);
  }

  kttest::TempDir dir;
  std::string lib;
};

struct Viewed {
  int status;
  std::string out;
  std::vector<std::string> rows;
};

// condemo with these arguments and keys.
Viewed run(const std::vector<std::string>& args, const std::string& keys, const std::string& dump) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
  kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
  Viewed v;
  std::vector<std::string> argv = {kttest::testBinDir() + "/condemo"};
  argv.insert(argv.end(), args.begin(), args.end());
  v.status = kttest::runProgram(argv, &v.out);
  std::string line;
  for (char c : kttest::readFile(dump)) {
    if (c == '\n') {
      v.rows.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return v;
}

Viewed view(const std::string& lib, int topic, const std::string& keys, const std::string& dump) {
  return run({"help", lib, std::to_string(topic)}, keys, dump);
}

bool shows(const Viewed& v, const std::string& text) {
  for (const std::string& row : v.rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(HelpViewer, KeysEndTheViewerOrMoveBetweenPages) {
  struct Case {
    int topic;
    const char* keys;
    int status;       // 97: still showing when the keys ran out
    const char* out;  // the ending key
    const char* shown;
    const char* hidden;
  };
  const Case cases[] = {
      {0, "Enter", 97, "", "Текст раздела", "Раздел один"},
      {0, "Enter A-F1", 97, "", "Раздел один", "Текст раздела"},  // back to the contents
      {0, "Down Down Enter", 97, "", "Нет ссылки", nullptr},      // a negative target
      {0, "Down Enter", 97, "", "Содержание", nullptr},           // the contents, one up
      {0, "Down Enter Enter", 97, "", "Текст раздела", nullptr},
      {0, "Down Down Down Enter", 97, "", "Элемент каталога отсутствует", nullptr},
      {0, "Down Down Down Enter Esc", 97, "", "Пропавший", "Элемент каталога"},
      {0, "Esc", 0, "27\n", nullptr, "Помощь"},
      {0, "A-F1", 0, "360\n", nullptr, "Помощь"},  // Alt-F1 on the first page
      {0, "Enter Esc", 0, "27\n", nullptr, "Помощь"},
      {0, "Down Enter Down Enter Esc", 0, "27\n", nullptr, "Помощь"},  // Esc closes all
      {0, "Down Enter Enter A-F1 A-F1 A-F1", 0, "360\n", nullptr, "Помощь"},
      {0, "F1 Esc", 0, "27\n", nullptr, "Помощь"},     // no help for the help
      {1, "Enter", 97, "", "Текст раздела", nullptr},  // no link on a text page
      {9, "", 97, "", "Элемент каталога отсутствует", "Помощь"},
      {9, "Esc", 0, "360\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.topic) + " [" + c.keys + "]");
    const Viewed v = view(lib, c.topic, c.keys, dir.file("dump"));
    EXPECT_EQ(v.status, c.status) << v.out;
    EXPECT_EQ(v.out.substr(0, v.out.find("headless")), c.out);
    EXPECT_TRUE(!c.shown || shows(v, c.shown)) << c.shown;
    EXPECT_TRUE(!c.hidden || !shows(v, c.hidden)) << c.hidden;
  }
}

TEST_F(HelpViewer, ThePageAndItsLines) {
  const Viewed v = view(lib, 2, "", dir.file("dump"));
  ASSERT_EQ(v.rows.size(), 25u);
  auto startsWith = [](const std::string& row, const std::string& start) {
    return row.rfind(start, 0) == 0;
  };
  EXPECT_TRUE(startsWith(v.rows[3], "     ╔═══")) << v.rows[3];  // columns 5 to 74
  EXPECT_NE(v.rows[3].find(" Помощь "), std::string::npos);
  EXPECT_EQ(v.rows[5], "     ║ Второй" + std::string(61, ' ') + "║     ");
  EXPECT_EQ(v.rows[6], "     ║" + std::string(68, ' ') + "║     ");  // an empty item
  EXPECT_NE(v.rows[7].find("после пустой"), std::string::npos);
  EXPECT_TRUE(startsWith(v.rows[21], "     ╚═══")) << v.rows[21];
  EXPECT_TRUE(startsWith(v.rows[24], "AltF1 - предыдущая помощь  ESC - закончить"));
}

TEST_F(HelpViewer, HelpFilesThatCannotBeShownFallBackToTheViewer) {
  struct Case {
    const char* file;
    bool error;  // the error comes first; the viewer once a key closed it
  };
  const Case cases[] = {
      // no WinHelp or HTML Help here: the viewer at once
      {"guide.hlp", false},
      {"guide.CHM", false},
      {"guide.txt", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Viewed v = run({"helpfile", "--lib", lib, c.file, "1"}, "", dir.file("dump"));
    EXPECT_EQ(v.status, 97) << v.out;
    EXPECT_EQ(shows(v, "Ошибка загрузки страницы помощи"), c.error);
    EXPECT_EQ(shows(v, "Текст раздела"), !c.error);
  }
  const Viewed v = run({"helpfile", "--lib", lib, "guide.txt", "1"}, "Esc Esc", dir.file("dump"));
  EXPECT_EQ(v.status, 0) << v.out;
  EXPECT_EQ(v.out, "0\n");
}

TEST_F(HelpViewer, AMissingHelpLibraryStillReports) {
  const Viewed v =
      run({"helpfile", "--lib", dir.file("none.hlb"), "x.chm", "7"}, "", dir.file("dump"));
  EXPECT_EQ(v.status, 97) << v.out;
  EXPECT_TRUE(shows(v, "Невозможно открыть библиотеку ресурсов"));
  EXPECT_TRUE(shows(v, "страница #7"));
}

TEST_F(HelpViewer, F1InAMessageWindowWithoutButtonsOpensTheHelp) {
  const std::vector<std::string> args = {"msgwin", "--help", lib,  ":guide.chm",
                                         "0",      "0",      "--", "Сообщение"};
  Viewed v = run(args, "F1", dir.file("dump"));
  EXPECT_EQ(v.status, 97) << v.out;
  ASSERT_EQ(v.rows.size(), 25u);
  EXPECT_EQ(v.rows[5], "     ║ Раздел один" + std::string(56, ' ') + "║     ");
  EXPECT_FALSE(shows(v, "Ошибка загрузки страницы помощи"));
  // Esc closes the viewer; the window reads on.
  v = run(args, "F1 Esc", dir.file("dump"));
  EXPECT_EQ(v.status, 97) << v.out;
  EXPECT_TRUE(shows(v, "Сообщение"));
  EXPECT_FALSE(shows(v, "Раздел один"));
  v = run(args, "F1 Esc \"x\"", dir.file("dump"));
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "120\n");
}

class HelpViewQuiet : public HelpConsole {};

TEST_F(HelpViewQuiet, ATopicNoEntryCoversEndsAtOnce) {
  open();
  EXPECT_EQ(helpView(3), 360);
  EXPECT_TRUE(boxes().empty());
  ASSERT_TRUE(helpAddLibrary(10, 20, "/nonexistent/h.hlb"));
  EXPECT_EQ(helpView(3), 360);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(helpView(15), 360);  // covered, but the library does not open
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "1:Ошибка загрузки страницы помощи|Невозможно открыть библиотеку "
                         "ресурсов|страница #15"}));
  helpRemoveLibraries();
}

}  // namespace

// The updater's progress window and protocol viewer, shown by the windows
// program on the headless console and checked on its screen dumps (written
// when the window's screen goes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

struct Shown {
  int status;
  std::string out;
  std::vector<std::string> rows;
};

class UpdaterWindows : public testing::Test {
 protected:
  Shown run(const std::string& keys, const std::vector<std::string>& steps,
            const char* console = "headless:80x24") {
    kttest::ScopedEnv screen("KTCON", console);
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    std::remove(dir_.file("dump").c_str());
    std::vector<std::string> argv = {KT_PARMSYNC_WINDOWS};
    argv.insert(argv.end(), steps.begin(), steps.end());
    Shown shown;
    shown.status = kttest::runProgram(argv, &shown.out);
    if (access(dir_.file("dump").c_str(), R_OK) == 0) {
      std::istringstream in(kttest::readFile(dir_.file("dump")));
      for (std::string row; std::getline(in, row);) shown.rows.push_back(row);
    }
    return shown;
  }

  // The row that holds text, its column in bytes, or -1.
  static int rowOf(const Shown& s, const std::string& text) {
    for (std::size_t y = 0; y < s.rows.size(); ++y)
      if (s.rows[y].find(text) != std::string::npos) return static_cast<int>(y);
    return -1;
  }

  kttest::TempDir dir_;
};

// The frame's width in cells of the progress window's top line.
int frameCells(const std::string& row) {
  int cells = 0;
  for (const char c : row)
    if ((c & 0xC0) != 0x80 && c != ' ') ++cells;
  return cells;
}

TEST_F(UpdaterWindows, TheProgressWindow) {
  struct Case {
    std::vector<std::string> steps;
    const char* shown;
    int cols;  // the window's width: the text's and five more
  };
  const Case cases[] = {
      {{"show", "Сравнение параметров"}, "Сравнение параметров", 25},
      {{"show", "Этап"}, "Этап", 9},                        // narrower than the resource's 48
      {{"show", "first", "show", "second"}, "first", 10},   // a second call keeps the first text
      {{"show", std::string(120, 'w')}, "wwwwwwwwww", 80},  // wider than the screen: cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps.back());
    const Shown s = run("", c.steps);
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(s.out, "");
    const int row = rowOf(s, c.shown);
    ASSERT_GT(row, 1);
    EXPECT_EQ(frameCells(s.rows[row - 2]), c.cols) << s.rows[row - 2];
    EXPECT_EQ(rowOf(s, "second"), -1);
  }
  // Hidden and shown again: the new text in a window of its own size.
  const Shown s = run("", {"show", "first", "hide", "show", "the second stage"});
  const int row = rowOf(s, "the second stage");
  ASSERT_GT(row, 1);
  EXPECT_EQ(frameCells(s.rows[row - 2]), 21);
}

TEST_F(UpdaterWindows, WithoutATerminal) {
  kttest::writeFile(dir_.file("parmsync.log"), "line\n");
  kttest::ScopedEnv screen("KTCON", nullptr);
  std::string out;
  EXPECT_EQ(kttest::runProgram(
                {"/usr/bin/setsid", "-w", KT_PARMSYNC_WINDOWS, "show", "Удаление старых таблиц",
                 "show", "again", "hide", "show", "next", "view", dir_.file("parmsync.log"), "box",
                 "Error", "Ошибка создания файла протокола"},
                &out),
            0);
  EXPECT_EQ(out,
            "Удаление старых таблиц\nnext\nparmsync: no terminal for the protocol viewer; "
            "protocol file " +
                dir_.file("parmsync.log") + "\nError: Ошибка создания файла протокола\n");
}

TEST_F(UpdaterWindows, TheProtocolViewer) {
  kttest::writeFile(
      dir_.file("parmsync.log"),
      kttest::iconvFromUtf8("CP1251", "Параметры работы:\n  \tpadded line \r\n; a comment\n") +
          std::string(1200, 'x') + "\nlast");
  const std::vector<std::string> view = {"view", dir_.file("parmsync.log")};
  const Shown s = run("Enter", view);
  EXPECT_EQ(s.status, 0) << s.out;
  ASSERT_FALSE(s.rows.empty());
  EXPECT_NE(s.rows[0].find(" Протокол обновления настроек банка "), std::string::npos);
  EXPECT_EQ(rowOf(s, "Файл протокола " + dir_.file("parmsync.log")), 2);
  const int first = rowOf(s, "Параметры работы:");
  ASSERT_EQ(first, 4);
  // The list's lines start after the frame's 3 bytes and two blanks.
  EXPECT_EQ(s.rows[5].substr(5, 12), "padded line ");        // trimmed
  EXPECT_EQ(s.rows[6].substr(5, 20), std::string(20, ' '));  // the comment: an empty entry
  // 1,200 characters: entries of 499, 499 and 202.
  for (int i = 7; i <= 9; ++i) EXPECT_EQ(s.rows[i].substr(5, 10), "xxxxxxxxxx") << i;
  EXPECT_EQ(s.rows[10].substr(5, 6), "last  ");
  EXPECT_NE(rowOf(s, "Next"), -1);

  struct Ending {
    const char* keys;
    int status;
  };
  const Ending endings[] = {
      {"Enter", 0},
      {"A-N", 0},
      {"Tab Tab Enter", 0},  // Enter on the list
      {"Esc", 97},
      {"Esc Enter", 0},  // Esc does not close it
      {"Close", 0},      // the terminal went
      {"Tab Tab Down Down End PgUp Right Enter", 0},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.keys);
    EXPECT_EQ(run(e.keys, view).status, e.status);
  }
}

TEST_F(UpdaterWindows, AMessageBoxIsAWindowThatWaitsForOk) {
  const std::vector<std::string> box = {"box", "Ошибка соединения с БД",
                                        "ORA-12154: TNS: could not resolve A&B"};
  const Shown s = run("Enter", box);
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "");  // no line on standard error
  const int caption = rowOf(s, "═ Ошибка соединения с БД ═");
  ASSERT_GE(caption, 0);
  EXPECT_EQ(rowOf(s, "ORA-12154: TNS: could not resolve A&B"), caption + 2);
  EXPECT_EQ(rowOf(s, " OK "), caption + 4);
  EXPECT_EQ(rowOf(s, "╚"), caption + 6);
  struct Ending {
    const char* keys;
    int status;
  };
  const Ending endings[] = {{"Enter", 0}, {"Space", 0}, {"Esc", 0}, {"Close", 0}, {"", 97}};
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.keys);
    EXPECT_EQ(run(e.keys, box).status, e.status);
  }
  // A long text is wrapped to fit the smallest screen.
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
  const Shown wrapped = run("Enter", {"box", "Error", words}, "headless:60x18");
  EXPECT_EQ(wrapped.status, 0) << wrapped.out;
  const int first = rowOf(wrapped, "word0 ");
  ASSERT_GE(first, 0);
  EXPECT_NE(wrapped.rows[first + 1].find("word"), std::string::npos);
  EXPECT_NE(rowOf(wrapped, "word29"), -1);
  EXPECT_NE(rowOf(wrapped, " OK "), -1);
}

TEST_F(UpdaterWindows, AMessageBoxOverTheProgressWindowGivesItsPictureBack) {
  const Shown s = run("Enter", {"show", "stage", "box", "Error", "it failed"});
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_NE(rowOf(s, "stage"), -1);
  EXPECT_EQ(rowOf(s, "it failed"), -1);
}

TEST_F(UpdaterWindows, AViewerOfAMissingProtocolIsEmpty) {
  const Shown s = run("Enter", {"view", dir_.file("missing.log")});
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(rowOf(s, "Файл протокола " + dir_.file("missing.log")), 2);
  EXPECT_EQ(s.rows[4].substr(5, 20), std::string(20, ' '));
}

TEST_F(UpdaterWindows, TheViewerOverTheProgressWindow) {
  kttest::writeFile(dir_.file("parmsync.log"), "line\n");
  // The progress window gets its picture back when the viewer closes.
  const Shown s = run("Enter", {"show", "stage", "view", dir_.file("parmsync.log")});
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_NE(rowOf(s, "stage"), -1);
  EXPECT_EQ(rowOf(s, "Файл протокола"), -1);
}

}  // namespace

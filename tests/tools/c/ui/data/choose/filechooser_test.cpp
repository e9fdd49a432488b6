// The file chooser's dialog run by condemo over a small tree, driven by
// headless key scripts: what it answers and what it shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "kttest.h"
#include "ui/data/choose/filecopyterm.h"

namespace {

class FileChooser : public testing::Test {
 protected:
  void SetUp() override {
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    root = real;
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
    kttest::writeFile(root + "/sub/inner.txt", "x");
    kttest::writeFile(root + "/a.txt", "small\n");
    kttest::writeFile(root + "/b.txt", "the larger of the two\n");
    kttest::writeFile(root + "/c.log", "");
  }
  // condemo choose with the keys; its exit code, the output in out.
  int choose(const std::vector<std::string>& args, const char* keys, std::string* out) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    kttest::ScopedEnv dumpTo("KTCON_DUMP", dumpDir.file("dump").c_str());
    std::vector<std::string> argv{kttest::testBinDir() + "/condemo", "choose"};
    argv.insert(argv.end(), args.begin(), args.end());
    out->clear();
    return kttest::runProgram(argv, out, root);
  }
  // "@" stands for the tree's folder.
  std::string expand(std::string text) const {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    return text;
  }
  // The last screen dump, line by line.
  std::vector<std::string> dumpLines() const {
    const std::string screen = kttest::readFile(dumpDir.file("dump"));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < screen.size(); at = end + 1) {
      end = screen.find('\n', at);
      if (end == std::string::npos) end = screen.size();
      lines.push_back(screen.substr(at, end - at));
    }
    return lines;
  }
  kttest::TempDir dir;
  kttest::TempDir dumpDir;  // apart from the listed tree
  std::string root;
};

TEST_F(FileChooser, KeysChooseMarkSortAndWalkTheTree) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    std::string printed;  // "@" stands for the tree's folder
  } cases[] = {
      {{"*.*"}, "Tab Down Down Enter", "0 @/a.txt\n"},
      {{""}, "Tab Down Down Enter", "0 @/a.txt\n"},
      {{"*.*"}, "\"a.txt\" Enter", "0 @/a.txt\n"},
      // A typed folder is listed, and the focus moves to its rows.
      {{"*.*"}, "\"sub\" Enter Down Enter", "0 @/sub/inner.txt\n"},
      {{"*.*"}, "\"sub/\" Enter Down Enter", "0 @/sub/inner.txt\n"},
      // Back from the subfolder its row is current.
      {{"*.*"}, "Tab Down Enter Enter Down Enter", "0 @/a.txt\n"},
      // Two masks list each one's files; one mask only its own.
      {{"*.log;*.txt"}, "Tab Down Down Down Down Enter", "0 @/c.log\n"},
      {{"*.txt"}, "Tab Down Down Down Down Enter", "0 @/b.txt\n"},
      {{"sub/*.*"}, "Tab Down Enter", "0 @/sub/inner.txt\n"},
      // Marks: their count, the names handed out one by one.
      {{"*.*"}, "Tab Down Down Ins Ins Tab Tab Enter", "2 \n@/a.txt\n@/b.txt\n"},
      {{"*.*"}, "Tab Down Down Ins Ins Up Ins Enter", "1 \n@/a.txt\n"},
      {{"*.*"}, "Tab Down Ins Down Enter", "0 @/a.txt\n"},
      // Size sorts the larger file first; the sort key from the caller too.
      {{"*.*"},
       "Tab Tab Tab Tab Tab Tab Tab Down Down Down Space Tab Tab Down Down Enter",
       "0 @/b.txt\n"},
      {{"--sort", "3", "*.*"}, "Tab Down Down Enter", "0 @/b.txt\n"},
      {{"--sort", "1", "*.*"}, "Tab Down Down Enter", "0 @/c.log\n"},
      // The choose button takes the input text when the row is no choice.
      {{"*.*"}, "\"b.txt\" Tab Tab Tab Enter", "0 @/b.txt\n"},
      {{"*.*"}, "Tab Tab Tab Enter Down Down Enter", "0 @/a.txt\n"},
      // Names that are never a choice: the dialog goes on.
      {{"*.*"}, "\"*.txt\" Enter Down Down Enter", "0 @/a.txt\n"},
      {{"*.*"}, "\"a?.txt\" Enter Esc", "-1 \n"},
      // Folder mode: a folder is the choice; files are not listed.
      {{"--folder", "*"}, "\"sub\" Enter", "0 @/sub\n"},
      {{"--folder", "*"}, "Tab Down Down Enter Esc", "-1 \n"},
      // A restriction moves the start into the allowed folder.
      {{"--restrict", "2", "--folders", "@/sub", "*.*"}, "Tab Down Enter",
       "0 @/sub/inner.txt\n"},
      {{"--restrict", "1", "--folders", "@/sub", "*.*"}, "\"@/a.txt\" Enter Esc", "-1 \n"},
      {{"*.*"}, "Esc", "-1 \n"},
      {{"*.*"}, "Tab Tab Tab Tab Enter", "-1 \n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a));
    std::string keys = expand(c.keys);
    SCOPED_TRACE(keys);
    std::string out;
    const int code = choose(args, keys.c_str(), &out);
    EXPECT_EQ(out, expand(c.printed));
    EXPECT_EQ(code, c.printed[0] == '-' ? 1 : 0);
  }
}

TEST_F(FileChooser, TheDialogShowsTheRowsAndTheSelection) {
  std::string out;
  ASSERT_EQ(choose({"*.*"}, "Tab Down Down", &out), 97);
  const std::string screen = kttest::readFile(dumpDir.file("dump"));
  const std::vector<std::string> lines = dumpLines();
  ASSERT_GE(lines.size(), 22u) << screen;
  EXPECT_NE(lines[1].find("║ " + root + "/*.*"), std::string::npos) << screen;
  EXPECT_NE(lines[3].find("┌ Файлы ─"), std::string::npos) << screen;
  EXPECT_NE(lines[3].find("┌ Диски ─"), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("│..              <Вверх>"), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("│   /    │"), std::string::npos) << screen;
  EXPECT_NE(lines[5].find("│sub             <Папка>"), std::string::npos) << screen;
  EXPECT_NE(lines[6].find("│a.txt                 6 "), std::string::npos) << screen;
  EXPECT_NE(lines[7].find("│b.txt                22 "), std::string::npos) << screen;
  EXPECT_NE(lines[8].find("│c.log                 0 "), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("Выбор"), std::string::npos) << screen;
  EXPECT_NE(lines[16].find("Имя        (*)"), std::string::npos) << screen;
  EXPECT_NE(lines[19].find("Размер     ( )"), std::string::npos) << screen;
  EXPECT_NE(lines[21].find("║ " + root + "/a.txt "), std::string::npos) << screen;
  // The drive list goes to the root, which has no ".." row.
  ASSERT_EQ(choose({"*.*"}, "Tab Tab Enter", &out), 97);
  const std::string atRoot = kttest::readFile(dumpDir.file("dump"));
  EXPECT_NE(atRoot.find("║ /*.* "), std::string::npos) << atRoot;
  EXPECT_EQ(atRoot.find("<Вверх>"), std::string::npos) << atRoot;
}

// The code-page field: the ninth sub-panel, last in the Tab order; Space
// and F3 step through the seven names; the index goes back with a choice.
TEST_F(FileChooser, CodePageFieldStepsAndGivesItsIndexBack) {
  const char* toRows = "S-Tab S-Tab S-Tab S-Tab S-Tab S-Tab S-Tab Down Down Enter";
  struct Case {
    std::string start;
    std::string keys;
    std::string printed;
  } cases[] = {
      {"4", std::string("S-Tab F3 Space ") + toRows, "0 @/a.txt\ncp 6\n"},
      // Past the last name the first comes again; outside 0-6 starts at 0.
      {"6", std::string("S-Tab Space ") + toRows, "0 @/a.txt\ncp 0\n"},
      {"9", std::string("S-Tab Space ") + toRows, "0 @/a.txt\ncp 1\n"},
      {"2", std::string("Tab Tab Tab Tab Tab Tab Tab Tab Space ") + toRows,
       "0 @/a.txt\ncp 3\n"},
      // No choice: the caller's value stays.
      {"5", "S-Tab Space Esc", "-1 \ncp 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + ": " + c.keys);
    std::string out;
    choose({"--cp", c.start, "*.*"}, c.keys.c_str(), &out);
    EXPECT_EQ(out, expand(c.printed));
  }
  // Shown on the row under the selection line, clear of the sort selector.
  std::string out;
  ASSERT_EQ(choose({"--cp", "4", "*.*"}, "Tab", &out), 97);
  const std::string screen = kttest::readFile(dumpDir.file("dump"));
  const std::vector<std::string> lines = dumpLines();
  ASSERT_GE(lines.size(), 23u) << screen;
  EXPECT_NE(lines[22].find("UTF-8"), std::string::npos) << screen;
  EXPECT_NE(lines[19].find("Размер     ( )"), std::string::npos) << screen;
  // Without --cp there is no field.
  ASSERT_EQ(choose({"*.*"}, "Tab", &out), 97);
  EXPECT_EQ(kttest::readFile(dumpDir.file("dump")).find("KTOEM"), std::string::npos);
}

// The remote forms over a terminal double: the terminal's folders from its
// current folder "/", listed and checked there; the result has no "$".
TEST_F(FileChooser, RemoteChoicesListTheTerminalsFolders) {
  kttest::TempDir terminal;
  ASSERT_EQ(mkdir(terminal.file("docs").c_str(), 0700), 0);
  kttest::writeFile(terminal.file("docs/r1.txt"), "1");
  kttest::writeFile(terminal.file("docs/r2.log"), "22");
  kttest::writeFile(terminal.file("x.txt"), "x");
  struct Case {
    const char* mask;
    const char* keys;
    std::string printed;
  } cases[] = {
      // At the terminal's root: no "..", the folder, then its file.
      {"*.*", "Tab Down Enter", "0 /x.txt\n"},
      {"*.*", "Tab Enter Down Enter", "0 /docs/r1.txt\n"},
      {"*.log", "Tab Enter Down Enter", "0 /docs/r2.log\n"},
      // A typed terminal folder is listed, not chosen.
      {"*.*", "\"docs\" Enter Down Enter", "0 /docs/r1.txt\n"},
      {"*.*", "\"/docs/r2.log\" Enter", "0 /docs/r2.log\n"},
      {"*.*", "Esc", "-1 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + ": " + c.keys);
    std::string out;
    choose({"--remote", terminal.path(), c.mask}, c.keys, &out);
    EXPECT_EQ(out, c.printed);
  }
  std::string out;
  ASSERT_EQ(choose({"--remote", terminal.path(), "*.*"}, "Tab", &out), 97);
  const std::string screen = kttest::readFile(dumpDir.file("dump"));
  EXPECT_NE(screen.find("│docs            <Папка>"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│x.txt                 1 "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("a.txt"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("<Вверх>"), std::string::npos) << screen;
}

// fileCopyToTerminal: the target named in the remote chooser, then the
// copy, asking before an overwrite.
TEST_F(FileChooser, CopyToTheTerminalAsksForTheTarget) {
  EXPECT_EQ(fileCopyToTerminal((root + "/a.txt").c_str()), 0);  // no terminal: nothing
  kttest::TempDir terminal;
  ASSERT_EQ(mkdir(terminal.file("in").c_str(), 0700), 0);
  auto copy = [&](const char* keys, std::string* out) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    return kttest::runProgram({kttest::testBinDir() + "/condemo", "copy-to-terminal",
                               terminal.path(), root + "/a.txt"},
                              out, root);
  };
  struct Case {
    const char* keys;
    std::string printed;
    std::string where;  // the copy on the terminal, "" none
  } cases[] = {
      // The proposal is the file's own name at the terminal's folder.
      {"Enter", "0\n", "a.txt"},
      {"\"/in/b.txt\" Enter", "0\n", "in/b.txt"},
      // There already: the question, answered yes.
      {"Enter Enter", "0\n", "a.txt"},
      // Declined or cancelled: -1 and no error box.
      {"Enter Esc", "-1\n", ""},
      {"Esc", "-1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string out;
    copy(c.keys, &out);
    EXPECT_EQ(out, c.printed);
    if (!c.where.empty()) {
      EXPECT_EQ(kttest::readFile(terminal.file(c.where)), "small\n");
    }
  }
}

// While the dialog runs the help identifier is 12809 in SQL mode, else
// 337; the one before comes back afterwards.
TEST_F(FileChooser, HelpIdentifierFollowsTheSqlMode) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{"--help", "*.*"}, "-1 \nhelp 337 0\n"},
      {{"--help", "--sql", "*.*"}, "-1 \nhelp 12809 0\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    choose(c.args, "Esc", &out);
    EXPECT_EQ(out, c.printed);
  }
}

}  // namespace

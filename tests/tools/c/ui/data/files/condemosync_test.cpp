// The windows of a set synchronisation and the overwrite question, as a
// user sees them: condemo on an 80 x 25 headless console with key scripts
// and screen dumps, the terminal's disk a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kttest.h"
#include "syncsettings.h"

namespace {

// Each test lays out a server folder and a terminal folder, runs condemo as a child process with a
// key script, and judges it by exit status, printed line and screen dump. A script that runs out
// while a window waits for a key ends the run with kStarved, and the dump then holds that open
// window; this is how the tests look at a window. A script that answers everything ends with 0 and
// leaves its result in out. Both out and screen describe the latest run only.
constexpr int kStarved = 97;
const char* const kTitle = "Синхронизация файлов на терминале";
const char* const kBreakQuestion = "Вы действительно хотите прервать работу?";

class CondemoSync : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"srv", "term", "term/kt"})
      ASSERT_EQ(mkdir(dir_.file(folder).c_str(), 0700), 0);
  }

  // The settings name "gone.txt" too, which does not exist.
  void files(const std::vector<std::string>& names) {
    writeSyncSettings(dir_, names, "gone.txt\n");
  }

  // Needs files() first, since it copies from srv. The -p option keeps the modification time, so
  // the terminal's file matches the source in time as well as content and is reported as
  // "actual!".
  void alreadyThere(const std::string& name) {
    ASSERT_EQ(
        kttest::runProgram({"/usr/bin/cp", "-p", dir_.file("srv/" + name), dir_.file("term/kt")}),
        0);
  }

  // The environment settings last for this one call, and the dump is read after the child has
  // ended.
  int condemo(std::vector<std::string> args, const char* keys) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    const std::string dump = dir_.file("dump");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    const int status = kttest::runProgram(args, &out);
    screen = kttest::readFile(dump);
    return status;
  }

  int sync(const char* keys, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"term-sync", dir_.file("sync.ini"), dir_.file("term")};
    args.insert(args.end(), options.begin(), options.end());
    return condemo(args, keys);
  }

  // A text broken over two rows of the dump is not found, because a line break lies between its
  // parts.
  bool shows(const std::string& text) const { return screen.find(text) != std::string::npos; }
  kttest::TempDir dir_;
  std::string out, screen;
};

TEST_F(CondemoSync, TheReportWindowTellsEachItem) {
  files({"a.txt", "b.txt"});
  alreadyThere("b.txt");
  ASSERT_EQ(sync("", {"--mode", "4"}), kStarved) << "the report waits for its key";
  EXPECT_TRUE(shows(kTitle));
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"a.txt", "OK!"}, {"b.txt", "actual!"}, {"gone.txt", "not found!"}}) {
    SCOPED_TRACE(name);
    // The search is held to the rest of the row where the name stands, so that another file's
    // result cannot satisfy the check.
    const std::size_t at = screen.find(name + " ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = screen.find('\n', at);
    EXPECT_NE(screen.substr(at, end - at).find(" " + text), std::string::npos);
  }
  EXPECT_TRUE(shows("ESC Выход"));
  EXPECT_EQ(kttest::readFile(dir_.file("term/kt/a.txt")), "data of a.txt");

  // Everything is equal now: without mode 4 only the missing file is told,
  // and Esc closes the window.
  ASSERT_EQ(sync("Esc"), 0);
  // No 100 follows the 107 here, unlike in the runs that copy a file.
  EXPECT_EQ(out, "1 107\n");
  // The same state is run again without the Esc, to keep the window open for the dump.
  ASSERT_EQ(sync(""), kStarved);
  EXPECT_TRUE(shows("not found!"));
  EXPECT_FALSE(shows("actual!"));
  EXPECT_FALSE(shows("OK!"));
}

TEST_F(CondemoSync, ABreakDuringTheCopyIsAskedOverTheProgressWindow) {
  files({"a.txt", "c.txt"});
  // With no key to answer it, the question stays open and the dump shows it over the progress
  // window.
  ASSERT_EQ(sync("", {"--break-at", "1"}), kStarved);
  EXPECT_TRUE(shows(kTitle)) << screen;
  EXPECT_TRUE(shows(kBreakQuestion));
  EXPECT_TRUE(shows("░░░░")) << "the progress bar lies under the question";

  struct Case {
    const char* keys;
    const char* printed;
  };
  // The first key answers the question and Esc then closes the report.
  const Case cases[] = {
      {"\"д\" Esc", "0 107 100 100 100\n"},      // a stopped, its abort sent
      {"\"н\" Esc", "1 107 100 100 100 100\n"},  // the copy goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case needs both files absent so that they are copied again. A failing remove is
    // ignored, as the file may not be there.
    std::remove(dir_.file("term/kt/a.txt").c_str());
    std::remove(dir_.file("term/kt/c.txt").c_str());
    EXPECT_EQ(sync(c.keys, {"--break-at", "1"}), 0);
    EXPECT_EQ(out, c.printed);
  }
  // Only a.txt goes; c.txt is left from the case that copied on. The script now has no Esc, so the
  // run stops at the report and its text can be read.
  std::remove(dir_.file("term/kt/a.txt").c_str());
  ASSERT_EQ(sync("\"д\"", {"--break-at", "1"}), kStarved);
  EXPECT_TRUE(shows("user break!"));
  EXPECT_FALSE(shows(kBreakQuestion));
}

TEST_F(CondemoSync, SendingTheDialogLibraryShowsNoProgressWindow) {
  files({"KTDlgs.d32"});
  // The break holds the run in the middle of the copy. At the end the report window would show the
  // title too, and its absence could not be checked.
  ASSERT_EQ(sync("", {"--break-at", "1"}), kStarved);
  EXPECT_TRUE(shows(kBreakQuestion));
  EXPECT_FALSE(shows(kTitle));
  EXPECT_FALSE(shows("░░░░"));
}

TEST_F(CondemoSync, TheSettingsTimeIsToldAfterACleanRun) {
  files({"a.txt"});
  ASSERT_EQ(sync("Esc", {"--record", "2", "0"}), 0);
  // One copied file accounts for two 100s, as the two files of the break test account for four.
  EXPECT_EQ(out, "1 107 100 100 108\n");
  struct stat settings;
  ASSERT_EQ(stat(dir_.file("sync.ini").c_str(), &settings), 0);
  // Converting to char keeps the low byte, so the shifts give the time lowest byte first:
  // 0x01020304 would become 04 03 02 01.
  const auto t = static_cast<uint32_t>(settings.st_mtime);
  const std::string time{static_cast<char>(t), static_cast<char>(t >> 8),
                         static_cast<char>(t >> 16), static_cast<char>(t >> 24)};
  // The record has 2 + 4 + 4 + 9 = 19 bytes. The explicit lengths keep the zero bytes, at which a
  // plain string literal would be cut.
  EXPECT_EQ(kttest::readFile(dir_.file("term/term.syn")),
            std::string("\x02\0", 2) + time + std::string(4, '\0') + std::string("term.syn\0", 9));
  // Bit 0 and a time not before the settings': nothing is done.
  ASSERT_EQ(sync("", {"--record", "1", std::to_string(t)}), 0);
  // No 107 is printed, and the empty script still ends with 0, so no window waited for a key.
  EXPECT_EQ(out, "1\n");
}

TEST_F(CondemoSync, TheOverwriteQuestionShowsBothFilesAndAnswersByKey) {
  kttest::writeFile(dir_.file("srv/new.txt"), std::string(1234, 'n'));
  kttest::writeFile(dir_.file("srv/old.txt"), "old");
  ASSERT_EQ(
      kttest::runProgram({"/usr/bin/touch", "-d", "2020-01-02 03:04:05", dir_.file("srv/new.txt")}),
      0);
  ASSERT_EQ(
      kttest::runProgram({"/usr/bin/touch", "-d", "2019-12-31 23:59:58", dir_.file("srv/old.txt")}),
      0);
  const std::string source = dir_.file("srv/new.txt");
  const std::string target = "$" + dir_.file("srv/old.txt");
  ASSERT_EQ(condemo({"ask-overwrite", "28", source, target}, ""), kStarved);
  EXPECT_TRUE(shows("Копирование файла"));
  EXPECT_TRUE(shows("уже существует"));
  EXPECT_FALSE(shows("$")) << "the terminal's mark is not shown";
  EXPECT_TRUE(shows("Исходный:                    1234 02.01.2020 03:04:05"));
  EXPECT_TRUE(shows("Перезаписываемый:               3 31.12.2019 23:59:58"));
  EXPECT_TRUE(shows("Вы действительно хотите перезаписать существующий файл?"));

  struct Case {
    const char* mode;
    const char* keys;
    const char* answer;
  };
  // Enter takes the mode's default: 1 for modes 1 and 28, 0 for modes 0 and 27. Esc answers 27 in
  // modes 27 and 28; in mode 1 the Enter after it is needed to end the question. The letters
  // answer directly, and Tab moves to the other button.
  const Case cases[] = {
      {"0", "Enter", "0\n"},     {"1", "Enter", "1\n"}, {"27", "Enter", "0\n"},
      {"28", "Enter", "1\n"},    {"27", "Esc", "27\n"}, {"28", "Esc", "27\n"},
      {"1", "Esc Enter", "1\n"},  // Esc ignored below 27
      {"28", "\"н\"", "0\n"},    {"0", "\"д\"", "1\n"}, {"0", "Tab Enter", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.keys);
    EXPECT_EQ(condemo({"ask-overwrite", c.mode, source, target}, c.keys), 0);
    EXPECT_EQ(out, c.answer);
  }
  // Silent runs give the same defaults without waiting for a key: the script is empty and the
  // status is still 0.
  for (const auto& [mode, answer] : std::vector<std::pair<const char*, const char*>>{
           {"28", "1\n"}, {"27", "0\n"}, {"1", "1\n"}, {"0", "0\n"}}) {
    SCOPED_TRACE(std::string("silent ") + mode);
    EXPECT_EQ(condemo({"ask-overwrite", "--silent", mode, source, target}, ""), 0);
    EXPECT_EQ(out, answer);
  }
}

}  // namespace

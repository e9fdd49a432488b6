// Marking and mass deletion as a new user tries them through condemo on
// the headless console: the marking keys with their caption and colours,
// F8 over the marks with the question answered either way, and records a
// second process changes or deletes before F8, the file read back by the
// sqlite3 shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

class CondemoMass : public testing::Test {
 protected:
  std::string condemo() const { return kttest::testBinDir() + "/condemo"; }
  std::string file() const { return dir_.file("d" + std::to_string(made_)) + "/demo.dbt"; }
  void SetUp() override { fresh(); }
  // A demo file of 100 records of its own.
  void fresh() {
    ++made_;
    std::string out;
    ASSERT_EQ(kttest::runProgram(
                  {condemo(), "mkdemo", dir_.file("d" + std::to_string(made_)), "100"}, &out),
              0)
        << out;
  }
  // The screen at the wait nothing answers after the keys; the words go
  // before the file.
  std::string browse(const std::string& keys, const std::vector<std::string>& words = {},
                     const std::string& attrs = "") {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    const std::string dump = dir_.file("screen" + std::to_string(++runs_) + ".txt");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    kttest::ScopedEnv attr("KTCON_DUMP_ATTR", attrs.empty() ? nullptr : attrs.c_str());
    std::vector<std::string> argv{condemo(), "browse"};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(file());
    std::string out;
    EXPECT_EQ(kttest::runProgram(argv, &out), 97) << out;
    return kttest::readFile(dump);
  }
  int count() {
    std::string out;
    EXPECT_EQ(kttest::runProgram({condemo(), "count", file()}, &out), 0) << out;
    return std::stoi(out);
  }
  // The keys of the file's records in the order of their positions, read
  // by the sqlite3 shell.
  std::string keysOnDisk(const std::string& where = "") {
    std::string out;
    const std::string sql =
        "select group_concat(k, ',') from (select cast(substr(fixed, 1, 4) "
        "as text) as k from rec " +
        where + " order by pos);";
    EXPECT_EQ(kttest::runProgram({"/usr/bin/sqlite3", file(), sql}, &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  static int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  // The bottom frame line of the browser: the mark-count caption.
  static std::string bottomFrame(const std::string& screen) {
    const std::size_t end = screen.rfind("╝");
    const std::size_t start = screen.rfind('\n', end) + 1;
    return screen.substr(start, end - start);
  }

  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
  int runs_ = 0;
  int made_ = 0;
};

const char* const kQuestion = "Вы действительно хотите удалить все выделенные записи?";

TEST_F(CondemoMass, F8OverMarksAsksOnceWithNoPreselected) {
  const std::string screen = browse("A-Ins A-Ins A-Ins F8");
  EXPECT_EQ(occurrences(screen, kQuestion), 1);
  EXPECT_EQ(count(), 100);
  // Enter takes the preselected answer: no; the marks stay, no journal.
  const std::string kept = browse("A-Ins A-Ins A-Ins F8 Enter");
  EXPECT_EQ(occurrences(kept, "Журнал работы"), 0);
  EXPECT_EQ(occurrences(kept, "Удаление"), 0);
  EXPECT_NE(bottomFrame(kept).find("╡  3╞"), std::string::npos) << bottomFrame(kept);
  EXPECT_EQ(count(), 100);
}

TEST_F(CondemoMass, F8DeletesTheMarkedRecordsUnderTheProgressWindow) {
  const std::string screen = browse("A-Ins A-Ins A-Ins F8 \"Д\"");
  EXPECT_EQ(occurrences(screen, "Обработано:"), 1);
  EXPECT_NE(screen.find("Обработано:  3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ошибок:      0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Всего:       3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Удаление"), std::string::npos);
  EXPECT_EQ(count(), 97);
  EXPECT_EQ(keysOnDisk("where pos <= 5"), "0004,0005");
}

// Per key script: the caption in the bottom frame and the records F8 then
// leaves (without marks F8 deletes the current record alone).
struct MarkCase {
  const char* name;
  const char* keys;
  const char* caption;  // "" none
  int left;
};

TEST_F(CondemoMass, MarkingKeysAndTheirCaption) {
  const MarkCase cases[] = {
      {"Alt-Ins thrice", "A-Ins A-Ins A-Ins", "╡  3╞", 97},
      {"Shift+Down thrice", "S-Down S-Down S-Down", "╡  3╞", 97},
      {"Shift+Down again unmarks", "S-Down S-Down S-Down Up Up Up S-Down S-Down S-Down", "", 99},
      {"Shift+Up marks going up", "Down Down S-Up S-Up", "╡  2╞", 98},
      {"Alt-Gray+ marks every record", "A-PadPlus", "╡100╞", 0},
      {"Alt-Gray- unmarks every record", "A-PadPlus A-PadMinus", "", 99},
      {"Alt-Ins unmarks one of all", "A-PadPlus A-Ins", "╡ 99╞", 1},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const std::string frame = bottomFrame(browse(c.keys));
    if (*c.caption)
      EXPECT_NE(frame.find(c.caption), std::string::npos) << frame;
    else
      EXPECT_EQ(frame.find("╡"), std::string::npos) << frame;
    browse(std::string(c.keys) + " F8 \"Д\"");
    EXPECT_EQ(count(), c.left);
  }
}

// Marked rows take the colour word 1024 (colour set 3): another attribute
// than the rows around them, the marked current row another than the
// plain current row.
TEST_F(CondemoMass, MarkedRowsShowTheirOwnColours) {
  const std::string attrs = dir_.file("attr.txt");
  browse("A-Ins Down A-Ins", {}, attrs);
  const std::string dump = kttest::readFile(attrs);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = dump.find('\n', at);
    lines.push_back(dump.substr(at, end - at));
    at = end == std::string::npos ? dump.size() : end + 1;
  }
  ASSERT_GT(lines.size(), 9u);
  // Rows 1 to 4 of the list are screen lines 5 to 8; a cell of the NAME
  // column (column 17) is two hex digits.
  const auto cell = [&](int line) { return lines[static_cast<std::size_t>(line)].substr(34, 2); };
  EXPECT_EQ(cell(5), cell(7));  // 0001 and 0003 marked
  EXPECT_NE(cell(5), cell(6));  // 0002 plain
  EXPECT_EQ(cell(6), cell(8));  // 0004, current, plain off its current column
}

// A second process changes one marked record and deletes another before
// F8: the changed one stays with its mark, both are errors in the journal.
TEST_F(CondemoMass, RecordsChangedOrDeletedMeanwhileGoToTheJournal) {
  const std::string progress = browse("A-Ins A-Ins A-Ins A-Ins F2 F8 \"Д\"",
                                      {"--at-f2", "recset " + file() + " 0002 NAME=Changed",
                                       "--at-f2", "recdel " + file() + " 0003"});
  EXPECT_NE(progress.find("Обработано:  2"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Ошибок:      2"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Всего:       4"), std::string::npos) << progress;
  fresh();
  const std::string journal = browse("A-Ins A-Ins A-Ins A-Ins F2 F8 \"Д\" Esc",
                                     {"--at-f2", "recset " + file() + " 0002 NAME=Changed",
                                      "--at-f2", "recdel " + file() + " 0003"});
  EXPECT_EQ(occurrences(journal, "Журнал работы"), 1);
  EXPECT_EQ(occurrences(journal, "Запись конкурентно изменена"), 1);
  EXPECT_EQ(occurrences(journal, "Ошибка чтения записи"), 1);
  EXPECT_NE(bottomFrame(journal).find("╡  1╞"), std::string::npos) << bottomFrame(journal);
  EXPECT_EQ(count(), 97);
  EXPECT_EQ(keysOnDisk("where pos <= 6"), "0002,0005,0006");
  std::string name;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/sqlite3", file(),
                                "select cast(substr(fixed, 6, 7) as text) from rec where pos = 2;"},
                               &name),
            0);
  EXPECT_EQ(name, "Changed\n");
}

// F8 without marks is the browser's own delete of the current record.
TEST_F(CondemoMass, WithoutMarksF8DeletesTheCurrentRecordAlone) {
  const std::string screen = browse("Down F8");
  EXPECT_EQ(occurrences(screen, kQuestion), 0);
  EXPECT_NE(screen.find("Вы действительно хотите удалить?"), std::string::npos);
}

}  // namespace

// The browser as a new user runs it through condemo on the headless
// console: an empty file, the end of a file of 100 records, the editing
// keys with the file read back, the menu line, the CRC-32 of a file, and
// the error message of a failure.
#include <gtest/gtest.h>

#include <string>

#include "files/fssysname.h"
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

// Per key script: the records left, whether the file's bytes changed, and
// a text the last screen shows (the exit code 97 when the script ended on
// a wait, -27 printed when Esc left the browser).
struct EditCase {
  const char* name;
  const char* keys;
  int count;
  bool changed;
  const char* shown;
  bool editPanel = false;  // browse --edit
};

TEST_F(CondemoBrowse, EditingKeysWriteTheFileAsAnswered) {
  const EditCase cases[] = {
      {"F8 asks first", "F8", 100, false, "Вы действительно хотите удалить?"},
      {"F8, Esc to the question keeps the record", "F8 Esc Esc", 100, false, nullptr},
      {"F8, yes deletes", "F8 Right Enter", 99, true, "0002"},
      {"F9, a key, Esc and yes inserts", "F9 \"0999\" Esc Enter", 101, true, nullptr},
      {"F9, no drops the new row and leaves", "F9 \"0999\" Esc Right Enter", 100, false, nullptr},
      {"F9, continue stays on the new row", "F9 \"0999\" Esc Right Right Enter", 100, false,
       "0999"},
      {"continue, then yes", "F9 \"0999\" Esc Right Right Enter Esc Enter", 101, true, nullptr},
      {"an unchanged new row leaves without a question", "F9 Esc", 100, false, nullptr},
      {"a changed name, yes updates", "Tab \"Smith\" Esc Enter", 100, true, nullptr},
      {"a changed name, no leaves it as it was", "Tab \"Smith\" Esc Right Enter", 100, false,
       nullptr},
      {"Down saves without a question", "Tab \"Smith\" Down", 100, true, "Smith"},
      {"Enter opens the edit panel", "Enter", 100, false, "Запись", true},
      {"the edit panel saves on Esc and yes", "Enter Tab \"Smith\" Esc Enter", 100, true,
       "0001  Smith", true},
      {"the edit panel's no keeps the record", "Enter Tab \"Smith\" Esc Right Enter", 100, false,
       "0001  Client 31", true},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_.file("k" + std::to_string(&c - cases));
    std::string out, before, after;
    ASSERT_EQ(run({"mkdemo", dir, "100"}, &out), 0) << out;
    const std::string file = dir + "/demo.dbt";
    run({"dump", file}, &before);
    {
      kttest::ScopedEnv console("KTCON", "headless:80x25");
      kttest::ScopedEnv script("KTCON_KEYS", c.keys);
      kttest::ScopedEnv dump("KTCON_DUMP", (dir + ".txt").c_str());
      const int code =
          c.editPanel ? run({"browse", "--edit", file}, &out) : run({"browse", file}, &out);
      EXPECT_TRUE(code == 97 || (code == 0 && out == "-27\n")) << code << out;
    }
    run({"count", file}, &out);
    EXPECT_EQ(out, std::to_string(c.count) + "\n");
    run({"dump", file}, &after);
    EXPECT_EQ(after != before, c.changed);
    if (c.shown) {
      EXPECT_GE(count(kttest::readFile(dir + ".txt"), c.shown), 1);
    }
  }
}

// The mouse picks the row F8 then deletes: a click, a drag over the rows,
// and a held button beyond them moving the list once per repeat (every
// 50 ms of the console's virtual time).
TEST_F(CondemoBrowse, TheMousePicksTheRowToDelete) {
  struct Case {
    const char* name;
    const char* mouse;
    const char* deleted;
  };
  const Case cases[] = {
      {"a click on the fourth row", "Press(12,8,L) Release(12,8)", "0004"},
      {"dragged over the rows", "Press(12,6,L) Move(12,15) Release(12,15)", "0011"},
      {"held above the rows", "Press(12,6,L) Move(12,2) Tick(30) Release(12,2)", "0001"},
      {"held below the rows", "Press(12,6,L) Move(12,23) Tick(60) Tick(60) Tick(60) Release(12,23)",
       "0006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_.file("p" + std::to_string(&c - cases));
    std::string out, records;
    ASSERT_EQ(run({"mkdemo", dir, "100"}, &out), 0) << out;
    {
      kttest::ScopedEnv console("KTCON", "headless:80x25");
      kttest::ScopedEnv script("KTCON_KEYS", (std::string(c.mouse) + " F8 Right Enter").c_str());
      EXPECT_EQ(run({"browse", dir + "/demo.dbt"}, &out), 97) << out;
    }
    run({"dump", dir + "/demo.dbt"}, &records);
    EXPECT_EQ(count(records, " "), 99);
    // The KEY of each record opens its bytes: 4 digits and a zero.
    std::string hex;
    for (const char ch : std::string(c.deleted)) hex += "3" + std::string(1, ch);
    EXPECT_EQ(count(records, " " + hex + "00"), 0) << records;
  }
}

TEST_F(CondemoBrowse, TheMenuLineGetsTheBrowsersEntries) {
  const std::string dir = dir_.file("m");
  std::string out;
  ASSERT_EQ(run({"mkdemo", dir, "10"}, &out), 0) << out;
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", "F10 Right Enter");
  kttest::ScopedEnv dump("KTCON_DUMP", (dir + ".txt").c_str());
  EXPECT_EQ(run({"browse", "--menu", dir + "/demo.dbt"}, &out), 97) << out;
  const std::string screen = kttest::readFile(dir + ".txt");
  EXPECT_EQ(count(screen, "Разное"), 1);
  for (const char* entry : {"Помощь", "Быстрый фильтр", "Фильтр ", "Экспорт в Excel",
                            "Выделить все", "Обработка записей", "Обновить список"})
    EXPECT_EQ(count(screen, entry), 1) << entry;
}

// A version-0 browser body whose text labels are the lines (CP866) of a
// drawn head, with fields text fields.
std::string drawnBody(const std::vector<std::string>& lines, int fields) {
  const auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  std::string labels;
  int textSize = 4;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = fsUtf8ToCp(lines[i], cpKtOem) + '\0';
    labels += le16(0) + char(1) + char(1 + i) + char(0) + char(text.size()) + text;
    textSize += static_cast<int>(text.size());
  }
  std::string h = le16(0x0200) + char(fields) + char(lines.size()) + char(0) + char(lines.size());
  h += std::string{char(1), char(1), char(60), char(20)} + le16(0) + char(0);
  h += le16(12) + std::string{char(1), char(4), char(58), char(1)} + le16(textSize);
  std::string body = h + char(2) + "S" + '\0' + char(2) + "T" + '\0' + labels;
  for (int i = 0; i < fields; ++i)
    body += char(2) + le16(0) + char(7) + le16(10) +
            std::string{char(1), char(0), char(8), char(1)} +
            std::string{char(9), char(9), char(9), char(9)} + le16(0) + char(1) + char(0);
  return body;
}

TEST_F(CondemoBrowse, HdrcellsPrintsTheModelOfAResourcesHead) {
  const std::string lib = dir_.file("heads.lbr");
  const std::string reslib = kttest::testBinDir() + "/reslib";
  ASSERT_EQ(kttest::runProgram({reslib, "create", lib}), 0);
  const std::vector<std::string> head = {"┌───────────┐", "│   Сумма   │", "├─────┬─────┤",
                                         "│Дебет│Кред.│", "└─────┴─────┘"};
  struct Case {
    const char* name;
    int fields;
    const char* first;
  };
  for (const Case& c : {Case{"SUMS", 2, "result 0 height 2 leaves 2\n"},
                        Case{"SHORT", 3, "result -3 height 2 leaves 2\n"}}) {
    kttest::writeFile(dir_.file("b"), drawnBody(head, c.fields));
    std::string out;
    ASSERT_EQ(kttest::runProgram({reslib, "add", lib, c.name, "11", dir_.file("b")}, &out), 0)
        << out;
    ASSERT_EQ(run({"hdrcells", lib, c.name}, &out), 0) << out;
    EXPECT_EQ(out, std::string(c.first) +
                       "0 0 x=10 w=110 0-20 0 \"Сумма\"\n"
                       "1 0 x=10 w=50 20-40 leaf 1 \"Дебет\"\n"
                       "1 1 x=70 w=50 20-40 leaf 2 \"Кред.\"\n");
  }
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

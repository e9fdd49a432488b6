// The browser as a new user runs it through condemo on the headless
// console: an empty file, the end of a file of 100 records, the editing
// keys with the file read back, the menu line, the CRC-32 of a file, and
// the error message of a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/fssysname.h"
#include "kttest.h"

namespace {

class CondemoBrowse : public testing::Test {
 protected:
  std::string condemo() const { return kttest::testBinDir() + "/condemo"; }
  // Puts the program's path before the words and returns its exit code; what it printed lands in
  // out, which callers reuse from run to run.
  int run(const std::vector<std::string>& words, std::string* out) {
    std::vector<std::string> argv{condemo()};
    argv.insert(argv.end(), words.begin(), words.end());
    return kttest::runProgram(argv, out);
  }
  // The screen after the keys, at the wait nothing answers.
  std::string browse(const std::string& dir, int n, const std::string& keys) {
    // The demo file is made before the console variables are set, so only the browse run gets the
    // script. The dump goes to a file beside the directory, not into it. The helper accepts exit
    // code 97 alone, so a script that leaves the browser cannot be run through it.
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
    // The search goes on one byte after the last hit, not after its end, so overlapping hits count
    // too: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  kttest::TempDir dir_;
  // Set for the whole life of the test, because every condemo run in it takes its environment from
  // here.
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
};

TEST_F(CondemoBrowse, AnEmptyFileSaysSoOnce) {
  EXPECT_EQ(count(browse(dir_.file("e"), 0, ""), "Нет записей"), 1);
}

TEST_F(CondemoBrowse, CtrlPgDnShowsTheLastRecordOnce) {
  const std::string screen = browse(dir_.file("b"), 100, "C-PgDn");
  EXPECT_EQ(count(screen, "0100"), 1);
  EXPECT_EQ(count(screen, "╓"), 1);
  // The list has 18 rows, so with 0100 at the bottom the top row is 100 - 18 + 1 = 83. A single
  // frame corner and single keys show that nothing was drawn twice.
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
  // Null when the case has no text to look for; the dump is then not read.
  const char* shown;
  bool editPanel = false;  // browse --edit
};

TEST_F(CondemoBrowse, EditingKeysWriteTheFileAsAnswered) {
  // The scripts rely on where each question starts. The delete question reaches yes with one
  // Right. The save question starts on yes, has no one Right further and continue two Rights
  // further, so "Right Right Enter" goes back to the row and a second "Esc Enter" saves it.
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
    // The index of the case names its directory, so a record deleted or inserted by one case is
    // not seen by the next.
    const std::string dir = dir_.file("k" + std::to_string(&c - cases));
    std::string out, before, after;
    ASSERT_EQ(run({"mkdemo", dir, "100"}, &out), 0) << out;
    const std::string file = dir + "/demo.dbt";
    // The bytes are compared as well as the count, because an update leaves the count at 100 and
    // would otherwise go unnoticed.
    run({"dump", file}, &before);
    {
      // The inner block ends the script and the dump before count and dump run below.
      kttest::ScopedEnv console("KTCON", "headless:80x25");
      kttest::ScopedEnv script("KTCON_KEYS", c.keys);
      kttest::ScopedEnv dump("KTCON_DUMP", (dir + ".txt").c_str());
      const int code =
          c.editPanel ? run({"browse", "--edit", file}, &out) : run({"browse", file}, &out);
      // Both endings are accepted, but leaving with code 0 only together with the printed -27; any
      // other code fails and is shown with the output.
      EXPECT_TRUE(code == 97 || (code == 0 && out == "-27\n")) << code << out;
    }
    run({"count", file}, &out);
    EXPECT_EQ(out, std::to_string(c.count) + "\n");
    run({"dump", file}, &after);
    EXPECT_EQ(after != before, c.changed);
    if (c.shown) {
      // At least once rather than exactly once, since a text such as a name may stand in more than
      // one place on the screen.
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
    // The dump has one blank per record, so the blanks count the records: 100 less the deleted
    // one.
    EXPECT_EQ(count(records, " "), 99);
    // The KEY of each record opens its bytes: 4 digits and a zero.
    std::string hex;
    // A digit's ASCII code in hex is 3 followed by the digit, so 0004 becomes 30303034. The blank
    // in front and the 00 behind tie the match to the start of a record, where a bare digit string
    // could also match inside other bytes.
    for (const char ch : std::string(c.deleted)) hex += "3" + std::string(1, ch);
    EXPECT_EQ(count(records, " " + hex + "00"), 0) << records;
  }
}

TEST_F(CondemoBrowse, TheMenuLineGetsTheBrowsersEntries) {
  const std::string dir = dir_.file("m");
  std::string out;
  ASSERT_EQ(run({"mkdemo", dir, "10"}, &out), 0) << out;
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  // F10 enters the menu line, Right moves to the next entry and Enter opens it; the dump is taken
  // with that menu still open.
  kttest::ScopedEnv script("KTCON_KEYS", "F10 Right Enter");
  kttest::ScopedEnv dump("KTCON_DUMP", (dir + ".txt").c_str());
  EXPECT_EQ(run({"browse", "--menu", dir + "/demo.dbt"}, &out), 97) << out;
  const std::string screen = kttest::readFile(dir + ".txt");
  EXPECT_EQ(count(screen, "Разное"), 1);
  // The blank after one of the entries keeps a longer word with the same beginning out of its
  // count.
  for (const char* entry : {"Помощь", "Быстрый фильтр", "Фильтр ", "Экспорт в Excel",
                            "Выделить все", "Обработка записей", "Обновить список"})
    EXPECT_EQ(count(screen, entry), 1) << entry;
}

// A version-0 browser body whose text labels are the lines (CP866) of a
// drawn head, with fields text fields.
std::string drawnBody(const std::vector<std::string>& lines, int fields) {
  // Low byte first, so 0x0200 becomes the bytes 00 02. The braces build the string from
  // characters, which keeps zero bytes that a C string would end at.
  const auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  std::string labels;
  // Starts at 4 for the two short strings in front of the labels, S and T with a zero each; every
  // label then adds its own length.
  int textSize = 4;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The length has to be taken after the conversion: a frame character is three bytes in UTF-8
    // but one in CP866. The top line of 13 characters thus counts 14 with its zero. The length is
    // stored in one byte, so a line may not exceed 254 characters.
    const std::string text = fsUtf8ToCp(lines[i], cpKtOem) + '\0';
    labels += le16(0) + char(1) + char(1 + i) + char(0) + char(text.size()) + text;
    textSize += static_cast<int>(text.size());
  }
  std::string h = le16(0x0200) + char(fields) + char(lines.size()) + char(0) + char(lines.size());
  h += std::string{char(1), char(1), char(60), char(20)} + le16(0) + char(0);
  h += le16(12) + std::string{char(1), char(4), char(58), char(1)} + le16(textSize);
  // The zeros are appended as characters, because a literal with a zero inside would be cut there
  // when added to a string.
  std::string body = h + char(2) + "S" + '\0' + char(2) + "T" + '\0' + labels;
  // Each field gets the same bytes, since the test varies only how many fields there are against
  // the columns drawn in the head.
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
  // The drawn head has two bottom cells. Two fields match them and give result 0; a third field
  // has no cell and gives -3, yet the same cells are printed in both cases.
  for (const Case& c : {Case{"SUMS", 2, "result 0 height 2 leaves 2\n"},
                        Case{"SHORT", 3, "result -3 height 2 leaves 2\n"}}) {
    kttest::writeFile(dir_.file("b"), drawnBody(head, c.fields));
    std::string out;
    ASSERT_EQ(kttest::runProgram({reslib, "add", lib, c.name, "11", dir_.file("b")}, &out), 0)
        << out;
    ASSERT_EQ(run({"hdrcells", lib, c.name}, &out), 0) << out;
    // Widths and positions are ten units per character and each row is 20 high. The left bottom
    // cell starts at character 1 with 5 characters, x=10 w=50, the right one at character 7, x=70
    // w=50. The cell over both covers 5 + 1 + 5 characters, w=110, because it takes in the line
    // between them.
    EXPECT_EQ(out, std::string(c.first) +
                       "0 0 x=10 w=110 0-20 0 \"Сумма\"\n"
                       "1 0 x=10 w=50 20-40 leaf 1 \"Дебет\"\n"
                       "1 1 x=70 w=50 20-40 leaf 2 \"Кред.\"\n");
  }
}

TEST_F(CondemoBrowse, Crc32OfAFile) {
  // These nine digits are the usual check input of CRC-32, whose published result is cbf43926, so
  // the polynomial, the bit order and the final inversion are all covered.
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
  // Looking backwards from position 0 tests for a prefix. The first line is compared only up to
  // the status in parentheses, so the wording of the status text may change without breaking the
  // test.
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
    // Esc gives exit code 1 and prints nothing. F8 and F9 neither delete nor insert here: after
    // them two Downs still lead from 0001 to 0003. The cases share one file, so they also depend
    // on the pick list leaving it unchanged.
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
  // The condition on column 1 is given before the one on column 0, but the saved file is expected
  // to have column 0 first.
  ASSERT_EQ(run({"sfsave", dir_.file("s") + "/demo.dbt", dir_.file("sf"), "1", "2", "Alpha", "0",
                 "!", "0003"},
                &out),
            0)
      << out;
  // A saved condition is a head of 33 bytes, one byte and eight 32-bit words without padding (1 +
  // 8 * 4), followed by as many value bytes as its length word says. The script steps by 33 plus
  // that length and strips the zeros that fill the value.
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
  // An ordering operator on the text column KEY is refused, which shows as a failing exit code.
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
    // One file serves all screens of a test and is not made again between cases, so a case that
    // writes records changes what the later ones see.
    ASSERT_EQ(run({"mkdemo", dir_.file("f"), "100"}, &out), 0) << out;
  }
  // Options go between the command and the file. The program runs with the test's directory as its
  // working directory, which is where the settings file of a kept filter is looked for afterwards.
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
  // The screen after the keys (browse with the options) shows each text
  // of shown and none of absent.
  struct ScreenCase {
    const char* what;
    std::string keys;
    std::vector<std::string> options;
    std::vector<const char*> shown, absent;
  };
  void expectScreen(const ScreenCase& c) {
    SCOPED_TRACE(c.what);
    const std::string s = screen(c.keys, c.options);
    // A failing check prints the whole screen, since the text alone would not tell what was drawn
    // instead.
    for (const char* text : c.shown) EXPECT_GE(count(s, text), 1) << text << "\n" << s;
    for (const char* text : c.absent) EXPECT_EQ(count(s, text), 0) << text << "\n" << s;
  }
  // Row i of the panel drawn from screen line 11, between its frame sides,
  // without the blanks at either end.
  static std::string panelRow(const std::string& screen, int i) {
    const std::string line = row(screen, 11 + i);
    const std::string side = "║";
    // The side character takes several bytes in UTF-8, so the start is moved by its byte length
    // and not by one. The line has to contain a frame side.
    const std::size_t from = line.find(side) + side.size();
    std::string inner = line.substr(from, line.find(side, from) - from);
    // A blank row ends up empty: with no other character found, the first erase removes everything
    // and the second one, at npos + 1 = 0, has nothing left. The sort panel's test compares such
    // rows with "".
    inner.erase(0, inner.find_first_not_of(' '));
    inner.erase(inner.find_last_not_of(' ') + 1);
    return inner;
  }
  static std::string row(const std::string& screen, int y) {
    std::size_t at = 0;
    // Skips y line ends from the top. y has to be on the screen, because a search that finds no
    // further line end would start again at position 0.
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
  // The tildes around a key name in the hint are markup and must not reach the screen.
  EXPECT_EQ(count(s, "~(Alt)-F2~"), 0);
  EXPECT_EQ(count(s, "(Alt)-F2 Применить F3 Список F5 Сбросить"), 1);
}

TEST_F(CondemoFilterPanel, KeysOfThePanelAndTheListTheyLeave) {
  // Down goes from KEY to the NAME row, "=" sets the operator, Right moves to the value and Enter
  // takes it. Three of the 100 records have this name: 0002, 0036 and 0070.
  const std::string name28 = "Down \"=\" Right \"Client 28\" Enter ";
  // The --filter options install a condition on column 1 (NAME) before the panel opens, so these
  // cases tell a condition the panel found from one typed into it. The Space cases fix the order
  // of the operators: two presses show "=" and four show "%" again. On the amount, "%" is not
  // taken but "{" is.
  const ScreenCase cases[] = {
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
       {"--filter", "1", "=", "Client 28"},
       {" 0002 ", " 0036 ", "╡ Ф ╞"},
       {" 0001 "}},
      {"F5 removes every condition",
       "A-S-F5 F5",
       {"--filter", "1", "=", "Client 28"},
       {" 0002 ", " 0003 "},
       {"╡ Ф ╞", "Параметры"}},
      {"Del removes the row's condition",
       "A-S-F5 Down Del F2",
       {"--filter", "1", "=", "Client 28"},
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
      {"an edited amount is money: its operators are the values', from zero",
       "A-S-F5 Down Down \"%\" \"{\"",
       {},
       {" AMOUNT               {                 0.00 "},
       {" AMOUNT               % "}},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
}

TEST_F(CondemoFilterPanel, AltF2KeepsTheFilterForTheNextRun) {
  // Without settings Alt-F2 does nothing.
  std::string s = screen("A-S-F5 Down \"=\" Right \"Client 28\" Enter A-F2");
  EXPECT_EQ(count(s, "Параметры фильтрации"), 1);
  // The file must be absent after the first run, or the size check below could pass on a file that
  // the second run did not write.
  EXPECT_NE(access(dir_.file("demo-filter.bscrol").c_str(), F_OK), 0);
  s = screen("A-S-F5 Down \"=\" Right \"Client 28\" Enter A-F2", {"--settings"});
  EXPECT_EQ(count(s, "Параметры фильтрации"), 0);
  // One condition is stored as its head of 33 bytes and a value of 75, so 108 bytes also show that
  // exactly one was kept.
  EXPECT_EQ(kttest::readFile(dir_.file("demo-filter.bscrol")).size(), 33u + 75u);
  // No keys are sent: the filtered rows can come only from the settings read at the start.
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
    // The case that removes the entry leaves this empty, so the loop below compares no row for it
    // and the check after the loop has to prove the removal.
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
  // NAME is looked for on the whole screen, as the one entry that key 1 started with is gone.
  EXPECT_EQ(count(screen("F8", {"--key", "1", "--sort"}), "NAME"), 0);
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", "Esc");
  std::string out;
  // Esc ends the panel with exit code 0 and the key printed as 27, where the browser itself prints
  // -27.
  EXPECT_EQ(run({"browse", "--sort", dir_.file("f") + "/demo.dbt"}, &out), 0);
  EXPECT_EQ(out, "27\n");
}

}  // namespace

namespace {

// The quick filter (Alt-Shift-F4) on the NAME column of 100 records, where
// "Client 28" names records 0002, 0036 and 0070.
TEST_F(CondemoFilterPanel, TheQuickFilterOnTheCurrentColumn) {
  // Tab moves to NAME and C-Y empties the preset value first; without it the typed text would meet
  // the value already in the field.
  const std::string name28 = "Tab A-S-F4 C-Y \"Client 28\" Enter ";
  // The preset is the current record's name, Client 31 for 0001, until a quick filter is on. A
  // quick filter alone shows in the frame pieces around its column head and not as the indicator
  // Ф, which needs a column condition. With both on, 0002 fails the condition on column 2 and only
  // 0036 and 0070 are left.
  const ScreenCase cases[] = {
      {"it asks a value preset with the column's",
       "Tab A-S-F4",
       {},
       {"Введите значение фильтра", "║ Client 31 "},
       {}},
      {"a passing value leaves its records from the first",
       name28,
       {},
       {" 0002 ", " 0036 ", " 0070 ", "╓─────┌──────", "──┐────", "╟─────├──────", "──┤────"},
       {" 0001 ", " 0003 ", "Ф"}},
      {"a second one is preset with the filter's value",
       name28 + "A-S-F4",
       {},
       {"║ Client 28 "},
       {"║ Client 31 "}},
      {"a value no record has says so",
       "Tab A-S-F4 C-Y \"nobody\" Enter",
       {},
       {"Нет записей, удовлетворяющих фильтру", " 0001 ", " 0002 ", " 0003 "},
       {"├"}},
      {"and leaves the list as it was",
       "Tab A-S-F4 C-Y \"nobody\" Enter Esc",
       {},
       {" 0001 ", " 0002 ", " 0003 "},
       {"Нет записей"}},
      {"a quick filter that passes none keeps the one before it",
       name28 + "A-S-F4 C-Y \"nobody\" Enter Esc",
       {},
       {" 0002 ", " 0036 ", " 0070 "},
       {" 0001 ", " 0003 ", "Нет записей"}},
      {"Esc lifts it and the browser goes on",
       name28 + "Esc",
       {},
       {" 0002 ", " 0003 ", " 0004 ", "╓─────┬"},
       {" 0036 ", "┌", "├"}},
      {"the filter panel does not show it",
       name28 + "A-S-F5",
       {},
       {"Параметры фильтрации", "║ NAME                                        ║"},
       {}},
      {"with a column condition both hold and the indicator shows",
       "Tab A-S-F4 C-Y \"Client 28\" Enter",
       {"--filter", "2", ">", "10"},
       {" 0036 ", " 0070 ", "╡ Ф ╞"},
       {" 0002 ", " 0001 "}},
      {"on the key column",
       "A-S-F4 C-Y \"0042\" Enter",
       {},
       {" 0042 ", "║┌─────┐", "║├─────┤"},
       {" 0041 ", " 0043 "}},
      // Last, as it writes: the row is edited on its own record after the
      // records the filter rejected went through the buffer.
      {"the row after a value that passes none is the one it was",
       "Tab A-S-F4 C-Y \"nobody\" Enter Esc \"Smith\" Down",
       {},
       {" 0001  Smith ", " 0002  Client 28 "},
       {}},
  };
  for (const ScreenCase& c : cases) expectScreen(c);
  // A second Esc leaves the browser.
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  // The first Esc lifts the quick filter and the second leaves. The last case above has renamed
  // 0001 in the same file, which does not touch the three records of this filter.
  kttest::ScopedEnv script("KTCON_KEYS", (name28 + "Esc Esc").c_str());
  std::string out;
  EXPECT_EQ(run({"browse", dir_.file("f") + "/demo.dbt"}, &out), 0);
  EXPECT_EQ(out, "-27\n");
}

}  // namespace

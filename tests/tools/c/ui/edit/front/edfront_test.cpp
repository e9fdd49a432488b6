// The editor front end as a user meets it: condemo frontend runs a frame
// over files on the headless console, and the screen dumps (status row,
// panes, messages) and the files left behind are checked; then the panel
// fields that are editor windows, through condemo panel and info.
#include "edit/front/edfront.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; at < screen.size(); at = end + 1) {
    end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    rows.push_back(screen.substr(at, end - at));
  }
  return rows;
}

class FrontEnd : public testing::Test {
 protected:
  // Runs condemo with the key script on an 80x25 headless console; the
  // exit code, the screen's rows at the end in rows_.
  int run(std::vector<std::string> args, const std::string& keys) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    out_.clear();
    const int rc = kttest::runProgram(args, &out_);
    rows_ = rowsOf(kttest::readFile(dir_.file("dump")));
    return rc;
  }
  int frontend(const std::vector<std::string>& files, const std::string& keys) {
    std::vector<std::string> args{"frontend"};
    args.insert(args.end(), files.begin(), files.end());
    return run(args, keys);
  }
  std::string file(const char* name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    kttest::writeFile(path, bytes);
    return path;
  }
  // The status row: the frame's bottom border.
  std::string status() const { return rows_.size() > 23 ? rows_[23] : ""; }
  std::string screen() const {
    std::string s;
    for (const auto& r : rows_) s += r + "\n";
    return s + out_;
  }
  kttest::TempDir dir_;
  std::string out_;
  std::vector<std::string> rows_;
};

// The status row shows line, column, percent, mode and the code page at
// their columns; F8 cycles the four code pages of an 8-bit text and only
// shows the label of a Unicode one; Alt+F9 switches the mode.
TEST_F(FrontEnd, StatusRowByCodePageAndMode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    const char* keys;
    const char* row;  // the status row from its first column
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"at the start", "abc\r\n", {}, "", "╘═══     1 :1    /   0% Редактор ══ KTOEM  ═══"},
      {"F8 once", "abc\r\n", {}, "F8", "╘═══     1 :1    /   0% Редактор ══ KTANSI ═══"},
      {"F8 twice", "abc\r\n", {}, "F8 F8", "╘═══     1 :1    /   0% Редактор ══ LCOEM  ═══"},
      {"F8 three times", "abc\r\n", {}, "F8 F8 F8", "Редактор ══ LCANSI ═══"},
      {"F8 back to the first", "abc\r\n", {}, "F8 F8 F8 F8", "Редактор ══ KTOEM  ═══"},
      {"UTF-8 keeps its label", bom + "abc\r\n", {}, "F8", "Редактор ══ UTF-8  ═══"},
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0",
                   8),
       {},
       "F8",
       "Редактор ══UTF-16LE═══"},
      {"viewer", "abc\r\n", {"--view"}, "", "Просмотр ══ KTOEM  ═══"},
      {"viewer to editor", "abc\r\n", {"--view"}, "A-F9", "Редактор ══"},
      {"unchanged editor to viewer", "abc\r\n", {}, "A-F9", "Просмотр ══"},
      {"changed, Esc stays the editor",
       "abc\r\n",
       {},
       "\"Q\" A-F9 Esc",
       "╘═══     1 :2    /  14% Редактор ══"},
      {"a lossy copy stays the viewer",
       bom + "\xD0\x96\xE4\xB8\xAD\r\n",
       {"--view"},
       "A-F9",
       "Просмотр ══"},
      {"column and percent", "abcdef\r\n", {}, "End", "╘═══     1 :7    /  67% Редактор"},
      {"below the text 100", "ab\r\n", {}, "Down Down", "╘═══     3 :1    / 100% Редактор"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> files = c.options;
    files.push_back(file("f", c.bytes));
    EXPECT_EQ(frontend(files, c.keys), 97);  // the script ran out in the loop
    EXPECT_NE(status().find(c.row), std::string::npos) << screen();
  }
}

// A memory of what a saved mode switch leaves: Yes saves and switches, and
// Alt+F9 switches back to the editor.
TEST_F(FrontEnd, LeavingTheEditorAsksAndSaves) {
  const std::string f = file("f", "abc\r\n");
  EXPECT_EQ(frontend({f}, "\"Q\" A-F9 \"д\""), 97);
  EXPECT_NE(status().find("Просмотр"), std::string::npos) << screen();
  EXPECT_EQ(kttest::readFile(f), "Qabc\r\n");
}

// One pane fills the frame; two share it, the current one wide (q = 20 of
// 80 columns), and the frame of the current pane is the active style.
TEST_F(FrontEnd, PanesAndTheirFrames) {
  const std::string f = file("f", "abc\r\n"), g = file("g", "one\r\n");
  EXPECT_EQ(frontend({f}, ""), 97);
  ASSERT_GE(rows_.size(), 25u);
  EXPECT_EQ(rows_[2].find("│abc"), 0u) << screen();
  EXPECT_NE(rows_[1].find("╒"), std::string::npos) << screen();  // active: double top
  EXPECT_NE(rows_[1].find("/f ═"), std::string::npos) << screen();
  EXPECT_EQ(frontend({f, g}, ""), 97);
  // The first pane current: 57 columns, the second from column 59.
  EXPECT_EQ(rows_[2], "│abc" + std::string(54, ' ') + "│one" + std::string(17, ' ') + "│")
      << screen();
  EXPECT_EQ(frontend({f, g}, "A-Right"), 97);
  EXPECT_EQ(rows_[2], "│abc" + std::string(17, ' ') + "│one" + std::string(54, ' ') + "│")
      << screen();
  EXPECT_NE(rows_[1].find("/g ═"), std::string::npos) << screen();
  EXPECT_EQ(rows_[1].find("┌"), 0u) << screen();  // the other pane single
}

// Esc asks for each changed document; No to both ends the editor with the
// files untouched, Esc on one keeps it open, Yes saves.
TEST_F(FrontEnd, EscWalksTheChangedDocuments) {
  struct Case {
    const char* keys;
    int exit;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"\"Z\" A-Right \"Y\" Esc \"н\" \"н\"", 0, "abc\r\n", "one\r\n"},
      {"\"Z\" A-Right \"Y\" Esc \"н\" Esc", 97, "abc\r\n", "one\r\n"},
      {"\"Z\" A-Right \"Y\" Esc Esc", 97, "abc\r\n", "one\r\n"},
      {"\"Z\" A-Right \"Y\" Esc \"д\" \"д\"", 0, "Zabc\r\n", "Yone\r\n"},
      {"\"Z\" A-Right \"Y\" Esc \"д\" \"н\"", 0, "Zabc\r\n", "one\r\n"},
      {"Esc", 0, "abc\r\n", "one\r\n"},  // nothing changed: no question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string f = file("f", "abc\r\n"), g = file("g", "one\r\n");
    EXPECT_EQ(frontend({f, g}, c.keys), c.exit) << screen();
    EXPECT_EQ(kttest::readFile(f), c.first);
    EXPECT_EQ(kttest::readFile(g), c.second);
  }
}

// The single-file forms of the walk a new user tries first.
TEST_F(FrontEnd, EscOnOneFile) {
  std::string f = file("f", "abc\r\n");
  EXPECT_EQ(frontend({f}, "End \"X\" Esc \"н\""), 0);
  EXPECT_EQ(out_, "result 27\n");
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");
  EXPECT_EQ(frontend({f}, "End \"X\" Esc \"д\""), 0);
  EXPECT_EQ(kttest::readFile(f), "abcX\r\n");
}

// Alt+Q types the next key as a character, but for line feed and Enter.
TEST_F(FrontEnd, AltQTypesTheNextKey) {
  struct Case {
    const char* keys;
    const char* saved;
  };
  const Case cases[] = {
      {"A-Q C-B",
       "\x02"
       "abc\r\n"},
      {"A-Q Esc",
       "\x1B"
       "abc\r\n"},
      {"A-Q Enter \"x\"", "xabc\r\n"},
      {"A-Q C-Enter \"x\"", "xabc\r\n"},
      {"A-Q F1 \"x\"", "xabc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string f = file("f", "abc\r\n");
    EXPECT_EQ(frontend({f}, std::string(c.keys) + " C-S"), 97) << screen();
    EXPECT_EQ(kttest::readFile(f), c.saved);
  }
}

// Alt+O writes the text under a new name and shows it; a missing folder
// gives the write-error message and status and keeps the old name; the file
// of another open document is not overwritten.
TEST_F(FrontEnd, SaveAs) {
  const std::string f = file("f", "abc\r\n"), g = file("g", "one\r\n");
  const std::string h = dir_.file("h");
  EXPECT_EQ(frontend({f}, "\"Z\" A-O C-Y \"" + h + "\" Enter"), 97);
  EXPECT_EQ(kttest::readFile(h), "Zabc\r\n");
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");
  EXPECT_NE(rows_[1].find("/h ═"), std::string::npos) << screen();

  const std::string missing = dir_.file("no") + "/h";
  EXPECT_EQ(frontend({f}, "\"Z\" A-O C-Y \"" + missing + "\" Enter Esc"), 97);
  EXPECT_NE(rows_[24].find("Ошибка (2) записи файла " + f), std::string::npos) << screen();
  EXPECT_NE(rows_[1].find("/f ═"), std::string::npos) << screen();
  EXPECT_EQ(kttest::readFile(f), "abc\r\n");

  EXPECT_EQ(frontend({f, g}, "\"Z\" A-O C-Y \"" + g + "\" Enter \"д\""), 97);
  EXPECT_NE(screen().find("записи файла"), std::string::npos) << screen();
  EXPECT_EQ(kttest::readFile(g), "one\r\n");

  // Esc in the name window, or an empty name, does nothing.
  EXPECT_EQ(frontend({f}, "A-O Esc"), 97);
  EXPECT_EQ(frontend({f}, "A-O C-Y Enter"), 97);
  EXPECT_NE(rows_[1].find("/f ═"), std::string::npos) << screen();
}

// "Файл записан" stays on the status line after Ctrl+S, although the
// position notification that follows puts the key help back first.
TEST_F(FrontEnd, SavedStaysOnTheStatusLine) {
  const std::string f = file("f", "abc\r\n");
  EXPECT_EQ(frontend({f}, "End \"X\" C-S"), 97);
  EXPECT_EQ(rows_[24].find("Файл записан"), 0u) << screen();
  EXPECT_EQ(kttest::readFile(f), "abcX\r\n");
  EXPECT_EQ(frontend({f}, "End \"X\" C-S Left"), 97);  // the next key puts the help back
  EXPECT_NE(rows_[24].find("F2 Блок"), std::string::npos) << screen();
}

// The mouse: a press places the cursor, a drag marks a stream block, a
// press outside the pane does nothing.
TEST_F(FrontEnd, MouseMarking) {
  struct Case {
    const char* keys;
    const char* saved;
  };
  const Case cases[] = {
      {"Press(3,2,L) Release(3,2) \"X\"", "abXcdefg\r\n"},
      {"Press(3,2,L) Move(6,2) Release(6,2) Del", "abfg\r\n"},
      // A press without Shift drops the block and places the cursor.
      {"Press(3,2,L) Move(6,2) Release(6,2) Press(2,2,L) Release(2,2) Del", "acdefg\r\n"},
      {"Press(0,0,L) Release(0,0) \"X\"", "Xabcdefg\r\n"},  // outside: the cursor stays
      {"Press(3,2,L) Move(6,2) Release(6,2) C-Ins End S-Ins", "abcdefgcde\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string f = file("f", "abcdefg\r\n");
    std::string keys = std::string(c.keys) + " Esc \"д\"";
    EXPECT_EQ(frontend({f}, keys), 0) << screen();
    EXPECT_EQ(kttest::readFile(f), c.saved);
  }
}

// Panel fields of kind 4 are editor windows over the value: drawn from it,
// edited by the editor's keys, copied back when the turn ends; a value
// never grows past the field's length - 1 bytes; a read-only text (8) is
// shown and scrolled but never written.
TEST_F(FrontEnd, EditorFieldsOfPanels) {
  struct Case {
    const char* keys;
    std::vector<std::string> items;
    const char* printed;
  };
  const Case cases[] = {
      {"End \"!\" Tab Esc",
       {"F:4:2:2:30:4:7:100:hello", "F:1:2:8:8:1:7:9:x"},
       "-27\n[hello!]\n[x]\n"},
      {"\"ab\" C-Enter \"c\" Tab Esc",
       {"F:4:2:2:30:4:7:100:", "F:1:2:8:8:1:7:9:x"},
       "-27\n[ab\nc\n]\n[x]\n"},
      {"End \"!!\" Tab Esc",
       {"F:4:2:2:30:4:7:7:hello", "F:1:2:8:8:1:7:9:x"},
       "-27\n[hello!]\n[x]\n"},
      {"\"zz\" Del Tab Esc",
       {"F:8:2:2:30:4:7:100:hello", "F:1:2:8:8:1:7:9:x"},
       "-27\n[hello]\n[x]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<std::string> args{"panel", "10 5 50 15 0x0200"};
    args.insert(args.end(), c.items.begin(), c.items.end());
    args.push_back("--run");
    args.push_back("--values");
    EXPECT_EQ(run(args, c.keys), 0) << screen();
    EXPECT_EQ(out_, c.printed);
  }
  // Drawn from the value before any key.
  EXPECT_EQ(run({"panel", "10 5 50 15 0x0200", "F:4:2:2:30:4:7:100:hello", "--run"}, ""), 97);
  EXPECT_NE(rows_[7].find("│ hello   "), std::string::npos) << screen();
}

TEST_F(FrontEnd, InformationWindowShowsItsLines) {
  EXPECT_EQ(run({"info", "первая строка", "вторая"}, ""), 97);
  EXPECT_NE(screen().find("║ первая строка "), std::string::npos) << screen();
  EXPECT_NE(screen().find("║ вторая "), std::string::npos) << screen();
}

}  // namespace

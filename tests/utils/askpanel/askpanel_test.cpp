// libaskpanel.so as a script loads it, on the headless console: each run
// is the askrun program with a key script, checked on its answer and on
// the screen dumps of the dialog's last picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

std::string cp1251(const std::string& utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

const char kMarkerUtf8[] = "--------- Удаление устаревших файлов БД";
// The list's first column on an 80-column screen, and where it starts in a
// row of the text dump (after the frame's 3 bytes of UTF-8 and two blanks).
constexpr int kListColumn = 3;
constexpr int kListByte = 5;

struct Answer {
  int status;
  std::string out;
  std::vector<std::string> text, attrs;
};

std::vector<std::string> rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

class AskPanel : public testing::Test {
 protected:
  void SetUp() override {
    std::string list = "head\n" + cp1251(kMarkerUtf8) + "\napple\npear\napple pie\n";
    for (int i = 5; i < 30; ++i) list += "line " + std::to_string(i) + "\n";
    kttest::writeFile(dir_.file("list"), list);
  }

  Answer run(const std::string& keys, std::vector<std::string> texts = {},
             const std::string& size = "80x24") {
    if (texts.empty()) texts = {"Title", "Description", "Message", dir_.file("list"), "apple"};
    kttest::ScopedEnv console("KTCON", ("headless:" + size).c_str());
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv text("KTCON_DUMP", dir_.file("dump").c_str());
    kttest::ScopedEnv attr("KTCON_DUMP_ATTR", dir_.file("attr").c_str());
    std::remove(dir_.file("dump").c_str());
    std::remove(dir_.file("attr").c_str());
    std::vector<std::string> argv = {kttest::testBinDir() + "/askrun",
                                     kttest::binDir() + "/libaskpanel.so"};
    argv.insert(argv.end(), texts.begin(), texts.end());
    Answer r;
    r.status = kttest::runProgram(argv, &r.out);
    if (access(dir_.file("dump").c_str(), R_OK) == 0) {
      r.text = rows(kttest::readFile(dir_.file("dump")));
      r.attrs = rows(kttest::readFile(dir_.file("attr")));
    }
    return r;
  }

  // The list line shown selected (white on blue), "" when none is.  The
  // list starts three rows below the search box's label.
  static std::string selectedLine(const Answer& r) {
    const int label = rowOf(r, "Search string");
    for (std::size_t y = label + 3; label >= 0 && y < r.attrs.size(); ++y) {
      const std::string cell = r.attrs[y].substr(kListColumn * 2, 2);
      if (cell == "1b" || cell == "1f") {
        std::string line = r.text[y].substr(kListByte);
        return line.substr(0, line.find("  "));
      }
    }
    return "";
  }

  static int rowOf(const Answer& r, const std::string& text) {
    for (std::size_t y = 0; y < r.text.size(); ++y)
      if (r.text[y].find(text) != std::string::npos) return static_cast<int>(y);
    return -1;
  }

  kttest::TempDir dir_;
};

TEST_F(AskPanel, EveryEnding) {
  struct Case {
    const char* keys;
    const char* answer;
  };
  const Case cases[] = {
      {"Enter", "1 0\n"},                  // the first focus is "&Next >"
      {"Esc", "2 1\n"},                    //
      {"Close", "2 1\n"},                  // the close box, a hang-up
      {"Break", "2 1\n"},                  //
      {"Tab Enter", "2 1\n"},              // Cancel focused
      {"Tab Space", "2 1\n"},              //
      {"Tab Tab Enter", "1 0\n"},          // the list focused: the default button
      {"Tab Tab A-N", "1 0\n"},            // Alt and the '&' letter
      {"Tab Tab Tab \"x\" A-N", "1 0\n"},  // from the search box too
      {"Tab Tab Tab \"x\" Esc", "2 1\n"},
      {"Tab Tab Down Down Esc", "2 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Answer r = run(c.keys);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.answer);
  }
}

TEST_F(AskPanel, TheStartLineStandsAtTheTop) {
  const Answer r = run("Enter");
  ASSERT_EQ(r.out, "1 0\n");
  const int top = rowOf(r, kMarkerUtf8);
  ASSERT_GT(top, 0);
  EXPECT_EQ(r.text[top].find(kMarkerUtf8), std::size_t(kListByte));
  EXPECT_EQ(r.text[top + 1].substr(kListByte, 5), "apple");
  EXPECT_EQ(rowOf(r, "head"), -1);  // above the view
  EXPECT_EQ(selectedLine(r), kMarkerUtf8);
  // The texts in their places; the frame fills the 80 x 24 screen.
  EXPECT_NE(r.text[0].find("═ Title ═"), std::string::npos);
  EXPECT_EQ(rowOf(r, "Description"), 2);
  EXPECT_EQ(rowOf(r, "Message"), 8);
  const int buttons = rowOf(r, "Next >");
  EXPECT_EQ(buttons, 20);
  EXPECT_NE(r.text[buttons].find("Cancel"), std::string::npos);
}

TEST_F(AskPanel, SearchFromTheBoxAndTheItemButtons) {
  struct Case {
    const char* keys;
    const char* selected;
  };
  // Focus order: "&Next >", Cancel, the list, the search box, "< Prev item",
  // "Next item >".
  const Case cases[] = {
      {"Tab Tab Tab \"apple\" Enter", "apple"},
      {"Tab Tab Tab \"apple\" Enter Enter", "apple pie"},
      {"Tab Tab Tab \"apple\" Enter Enter Enter", "apple pie"},  // no more hits: it stays
      {"Tab Tab Tab \"nothing\" Enter", kMarkerUtf8},
      {"Tab Tab Tab Enter", "apple"},  // an empty text is in the next line
      {"Tab Tab Tab \"line 29\" Enter Enter", "line 29"},
      {"Tab Tab Tab \"Apple\" Enter", kMarkerUtf8},                        // case counts
      {"Tab Tab Tab \"apple\" Tab Tab Enter", "apple"},                    // "Next item >"
      {"Tab Tab Tab \"apple\" Tab Tab Space Space", "apple pie"},          //
      {"Tab Tab Tab \"apple\" Tab Tab Enter Enter S-Tab Enter", "apple"},  // "< Prev item"
      {"Tab Tab Tab \"e\" Tab Enter", "head"},
      {"Tab Tab Tab \"e\" Tab Enter Enter", "head"},  // before the first line: no wrap
      {"Tab Tab End Tab \"apple\" Enter", "line 29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Answer r = run(std::string(c.keys) + " Esc", {"T", "D", "M", dir_.file("list"), ""});
    EXPECT_EQ(r.out, "2 1\n");
    EXPECT_EQ(selectedLine(r), c.selected);
  }
}

TEST_F(AskPanel, TheSearchStringsInTheDropDown) {
  const std::vector<std::string> texts = {"T", "D", "M", dir_.file("list"),
                                          "pear||Apple|apple|beta|"};
  Answer r = run("Tab Tab Tab F4 Close", texts);
  EXPECT_EQ(r.out, "2 1\n");
  const int edit = rowOf(r, "Search string") + 1;
  ASSERT_GT(edit, 0);
  // A pop-up of its own below the field: a frame one column left of the
  // field, the entries sorted in the pop-up's colours (the first one
  // chosen), and a shadow right of it and below it over the dialog.
  constexpr int kFrameColumn = kListColumn - 1, kFrameByte = kListByte - 1;
  constexpr int kEntryByte = kFrameByte + 3, kWidth = 34;  // the field's 32 and the frame
  EXPECT_EQ(r.text[edit + 1].substr(kFrameByte, 9), "┌──");
  const char* sorted[] = {"Apple", "apple", "beta ", "pear "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.text[edit + 2 + i].substr(kFrameByte, 3), "│");
    EXPECT_EQ(r.text[edit + 2 + i].substr(kEntryByte, 5), sorted[i]);
    EXPECT_EQ(r.attrs[edit + 2 + i].substr(kListColumn * 2, 2), i == 0 ? "1f" : "f0");
    EXPECT_EQ(r.attrs[edit + 2 + i].substr((kFrameColumn + kWidth) * 2, 4), "0808");
  }
  EXPECT_EQ(r.text[edit + 6].substr(kFrameByte, 3), "└");
  std::string shadowRow;
  for (int i = 0; i < kWidth; ++i) shadowRow += "08";
  EXPECT_EQ(r.attrs[edit + 7].substr((kFrameColumn + 2) * 2, kWidth * 2), shadowRow);
  EXPECT_EQ(r.text[edit].substr(kListByte, 5), "     ");  // opening it leaves the field
  // The field follows the chosen entry; Esc closes the pop-up with the
  // field as it was and gives back the picture under it.
  r = run("Tab Tab Tab F4 Down Down Close", texts);
  EXPECT_EQ(r.text[edit].substr(kListByte, 5), "beta ");
  EXPECT_EQ(r.attrs[edit + 4].substr(kListColumn * 2, 2), "1f");
  const Answer before = run("Tab Tab Tab Close", texts);
  r = run("Tab Tab Tab F4 Down Esc Close", texts);
  EXPECT_EQ(r.text, before.text);
  EXPECT_EQ(r.attrs, before.attrs);
  // Chosen with the keys, then searched for.
  r = run("Tab Tab Tab Down Down Down Down Enter Enter Esc", texts);
  EXPECT_EQ(selectedLine(r), "pear");
  EXPECT_EQ(r.text[edit].substr(kListByte, 5), "pear ");
  r = run("Tab Tab Tab F4 Esc Enter Esc", texts);  // Esc only closes the drop-down
  EXPECT_EQ(r.out, "2 1\n");
  EXPECT_EQ(selectedLine(r), "apple");  // the box stayed empty
}

TEST_F(AskPanel, NoTerminal) {
  kttest::ScopedEnv console("KTCON", nullptr);
  std::string out;
  EXPECT_EQ(kttest::runProgram(
                {"/usr/bin/setsid", "-w", kttest::testBinDir() + "/askrun",
                 kttest::binDir() + "/libaskpanel.so", "T", "D", "M", "/etc/passwd", "root"},
                &out),
            0);
  EXPECT_NE(out.find("askpanel: no terminal for the dialog; answered as Cancel\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("2 1\n"), std::string::npos) << out;
}

TEST_F(AskPanel, TheSmallestScreen) {
  for (const char* size : {"59x24", "80x17"}) {
    SCOPED_TRACE(size);
    const Answer r = run("Enter", {}, size);
    EXPECT_EQ(r.out, "askpanel: no terminal for the dialog; answered as Cancel\n2 1\n");
  }
  const Answer r = run("Enter", {}, "60x18");
  EXPECT_EQ(r.out, "1 0\n");
  ASSERT_EQ(r.text.size(), 18u);
  const int buttons = rowOf(r, "Next >");
  EXPECT_EQ(buttons, 14);
  EXPECT_NE(r.text[buttons].find("Cancel     ║"), std::string::npos);
  EXPECT_EQ(rowOf(r, "Search string"), 7);
  // The search box gave up the room the item buttons need.
  EXPECT_NE(r.text[8].find("▼   < Prev item   Next item > ║"), std::string::npos) << r.text[8];
  EXPECT_EQ(selectedLine(r), kMarkerUtf8);
  EXPECT_EQ(r.text[10].find(kMarkerUtf8), std::size_t(kListByte));  // three list rows
  EXPECT_EQ(r.text[11].substr(kListByte, 5), "apple");
  EXPECT_EQ(r.text[12].substr(kListByte, 4), "pear");
  EXPECT_EQ(r.text[13].substr(kListByte, 4), "    ");
}

TEST_F(AskPanel, BadInput) {
  // A list file that cannot be read: an empty list, and the dialog runs.
  Answer r = run("Tab Tab Tab \"a\" Enter Tab Tab Enter Esc",
                 {"T", "D", "M", dir_.file("missing"), "a|b"});
  EXPECT_EQ(r.out, "2 1\n");
  EXPECT_EQ(selectedLine(r), "");
  // A list file that is a FIFO is not waited on: an empty list.
  {
    kttest::FifoFeeder fifo(dir_.file("fifo"), "fed line\n");
    r = run("Tab Tab Enter", {"T", "D", "M", dir_.file("fifo"), ""});
  }
  EXPECT_EQ(r.out, "1 0\n");
  EXPECT_EQ(selectedLine(r), "");
  // Null texts are empty.
  r = run("Enter", {"(null)", "(null)", "(null)", "(null)", "(null)"});
  EXPECT_EQ(r.out, "1 0\n");
  // Control bytes and NUL are shown as dots, never sent to the screen.
  kttest::writeFile(dir_.file("odd"), std::string("a\0b\x1b[2J\x07z\n", 10));
  r = run("Enter", {"T\x1b]0;x\x07", "D", "M", dir_.file("odd"), ""});
  EXPECT_EQ(r.out, "1 0\n");
  EXPECT_EQ(selectedLine(r), "a·b·[2J·z");
  EXPECT_NE(r.text[0].find("T·]0;x·"), std::string::npos);
  // Long texts are cut for the screen only.
  r = run("Enter", {std::string(400, 't'), std::string(600, 'd'), "M", dir_.file("list"), ""});
  EXPECT_EQ(r.out, "1 0\n");
  EXPECT_EQ(selectedLine(r), kMarkerUtf8);
}

}  // namespace

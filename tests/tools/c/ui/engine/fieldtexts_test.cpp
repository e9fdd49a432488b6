// The texts of single fields as lists and menus draw them: blank
// separators, tree-list texts with their scroll marks, runs of lines and
// values aligned in their field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/fieldtype.h"
#include "screenfixture.h"
#include "ui/con/conoutput.h"
#include "ui/engine/paneldraw.h"

namespace {

// Builds fields by hand and compares the texts that the list and menu routines make from them with
// expected strings. The text tests need no screen: textField fills in a one-row string field that
// points at the caller's buffer, so that buffer must outlive the field. The last test draws runs
// of lines on the headless screen and reads the cells back.
PanelField textField(char* value, int width, FieldAtt* att = nullptr) {
  PanelField f{};
  f.kind = 2;
  f.valueType = FT_STRING;
  f.value = value;
  f.length = 64;
  f.width = static_cast<int16_t>(width);
  f.height = 1;
  f.att = att;
  return f;
}

TEST(FieldTexts, BlankFieldsAreSeparators) {
  const struct {
    const char* text;
    bool blank;
  } cases[] = {{"", true}, {"   ", true}, {"\xC4\xC4 \xC4", true}, {" - ", false}, {"a", false}};
  for (const auto& c : cases) {
    std::string text = c.text;
    const PanelField f = textField(text.data(), 10);
    EXPECT_EQ(fieldIsBlank(&f), c.blank) << c.text;
  }
}

TEST(FieldTexts, TreeListTextsAsDrawn) {
  const struct {
    const char* source;  // null: no tree marks
    const char* value;
    int width;
    std::string text;
  } cases[] = {
      {nullptr, "plain", 10, "plain"},
      {nullptr, "two\nlines", 10, "two lines"},
      {nullptr, "longer than the field", 8, "longer \x10"},
      {" |,0", "leaf", 12, " \xC3\xC4 leaf"},
      {"+||,0", "node", 12, " \xB3 [+] node"},
      // scrolled three cells sideways: the first shown cell is the mark
      {"-|,3", "branch", 12,
       "\x11"
       "branch"},
      {"-|,3", "a long branch", 8,
       "\x11"
       "a long\x10"},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    FieldAtt att{};
    att.listSource = c.source;
    const PanelField f = textField(value.data(), c.width, &att);
    // Without a buffer the text comes back as memory of its own, which the loop must free for each
    // case.
    char* text = panelFieldListText(nullptr, &f, nullptr, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, c.text) << c.value;
    std::free(text);
  }
  std::string value = "abcdef";
  PanelField f = textField(value.data(), 10);
  // Four bytes hold three characters and the terminator, so "abcdef" becomes "abc". The result is
  // the buffer itself and must not be freed.
  char buffer[4];
  EXPECT_EQ(panelFieldListText(nullptr, &f, buffer, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "abc");  // size - 1 characters
  // A field of width 0 gives null even though a buffer is supplied.
  f.width = 0;
  EXPECT_EQ(panelFieldListText(nullptr, &f, buffer, sizeof buffer), nullptr);
}

TEST(FieldTexts, AlignedTextsWithoutFormatterStandLeft) {
  EXPECT_EQ(fmtAlignedText("ab", 5, nullptr), "ab   ");
  EXPECT_EQ(fmtAlignedText("abcde", 5, nullptr), "abcde");
  EXPECT_EQ(fmtAlignedText("abcdefg", 5, nullptr), "abcdefg");  // drawn cut to the field
}

using FieldLines = ScreenTest;

TEST_F(FieldLines, RowsFromTheFirstLineAndBlankPastTheLast) {
  const char* lines[] = {"zero", "one", "two"};
  conWriteText(0, 3, "xxxxxxxxxx");
  conWriteText(0, 4, "xxxxxxxxxx");
  fieldDrawLines(0, 2, lines, 3, 1, 6, 3);
  EXPECT_EQ(row(2, 0, 8), "one     ");
  EXPECT_EQ(row(3, 0, 8), "two   xx");
  EXPECT_EQ(row(4, 0, 8), "      xx");
}

}  // namespace

// The visible window of field texts: scroll marks, hot marks, password and
// partial-draw styles, on the headless screen.
#include "ui/field/fieldshow.h"

#include <gtest/gtest.h>

#include <string>

#include "editfixture.h"
#include "ui/con/conoutput.h"
#include "ui/panel/panelbits.h"

namespace {

using FieldShow = EditTest;

// With a nonzero offset the left mark takes the first column and hides the character there; the
// right mark takes the last column when text remains beyond it. For "abcdefgh" at width 5, offset
// 2 the window is "cdefg", so "def" stays between two marks. At offset 3 the window "defgh"
// reaches the end of the text, so there is no right mark.
TEST_F(FieldShow, ScrollMarksByOffset) {
  const struct {
    const char* text;
    int width, offset;
    const char* shown;
  } cases[] = {
      {"abc", 5, 0, "abc  "},
      {"abcdefgh", 5, 0, "abcd\x10"},
      {"abcdefgh", 5, 2,
       "\x11"
       "def\x10"},
      {"abcdefgh", 5, 3,
       "\x11"
       "efgh"},
      {"abcdefgh", 5, 8, "\x11    "},
      {"abcdefgh", 5, 20, "\x11    "},
      {"", 3, 0, "   "},
  };
  for (const auto& c : cases) {
    conFillScreen('.', 7);
    fieldShowText(0, 0, c.text, c.width, c.offset);
    // One column more than the width is read, so the '.' after the text shows that the field is
    // blank-filled to its width and no further.
    EXPECT_EQ(row(c.width + 1), std::string(c.shown) + ".") << c.text << " " << c.offset;
  }
}

TEST_F(FieldShow, WideFieldsNeverOverrun) {
  const std::string text(700, 'x');
  fieldShowText(0, 0, text.c_str(), 600, 1);
  // A right mark for width 600 would belong in column 599, so the 80 columns compared hold the
  // left mark and text alone.
  EXPECT_EQ(row(80), "\x11" + std::string(79, 'x'));
}

TEST_F(FieldShow, HotMarksStayBalanced) {
  conSetTextAttr(0x07);
  // The tildes switch the attribute and take no column. The text counts as "abcdef", offset 1 and
  // width 4 select "bcde", and the marks replace 'b' and 'e'. The right mark has the normal
  // attribute again.
  fieldShowHotText(0, 0, "ab~cd~ef", 4, 1, 0x0E);
  EXPECT_EQ(row(4),
            "\x11"
            "cd\x10");
  EXPECT_EQ(backend_->grid()[1].attr, 0x0E);
  EXPECT_EQ(backend_->grid()[3].attr, 0x07);
  // The opening tilde lies left of the window, yet 'd' must still be hot: skipped characters have
  // to be scanned for tildes too.
  fieldShowHotText(0, 0, "~abcdef~", 3, 2, 0x0E);
  EXPECT_EQ(row(3),
            "\x11"
            "d\x10");
  EXPECT_EQ(backend_->grid()[1].attr, 0x0E);
}

TEST_F(FieldShow, PasswordAndPartialDraw) {
  conFillScreen('.', 7);
  fieldDrawText(0, 0, "secret", 8, 0, kStateMasked);
  EXPECT_EQ(row(9), "******  .");
  conFillScreen('.', 7);
  fieldDrawText(0, 0, "abc", 8, 0, kStateOffset);
  EXPECT_EQ(row(9), "abc......");
  conFillScreen('.', 7);
  // Offset 3 is the end of "abc", so with kStateOffset nothing is drawn, not even a left mark.
  fieldDrawText(0, 0, "abc", 8, 3, kStateOffset | kStateMasked);
  EXPECT_EQ(row(9), ".........");
}

TEST(FieldMaskPassword, OneAsteriskPerCharacter) {
  char buffer[16];
  EXPECT_STREQ(fieldMaskPassword("secret", buffer), "******");
  const char* empty = "";
  // An empty text or a null buffer gives back the caller's own pointer, which is why pointers are
  // compared here.
  EXPECT_EQ(fieldMaskPassword(empty, buffer), empty);
  const char* text = "abc";
  EXPECT_EQ(fieldMaskPassword(text, nullptr), text);
}

}  // namespace

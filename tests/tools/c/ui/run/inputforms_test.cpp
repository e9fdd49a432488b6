// The input window's forms shaped like a panel field.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fieldtype.h"
#include "runfixture.h"
#include "ui/con/keycodes.h"
#include "ui/dialog/inputboxforms.h"
#include "ui/panel/panelbits.h"

namespace {

// Members not passed here stay zero, so a case depends only on these four values.
PanelField fieldOf(uint8_t type, int32_t length, int16_t width, uint32_t state = 0) {
  PanelField f{};
  f.valueType = type;
  f.length = length;
  f.width = width;
  f.state = state;
  return f;
}

TEST(InputFieldShape, LengthWidthAndMaskingComeFromTheField) {
  struct Case {
    uint8_t type;
    // buffer matters only for plain texts: 30 against 12 gives length 12 and width 11, whatever
    // the field's width of 40. With kFtComputed the same text keeps length 30 and the field's
    // width 6.
    int32_t length, buffer;
    int16_t width;
    uint32_t state;
    InputFieldShape shape;
  };
  const Case cases[] = {
      // Texts: the smaller length, one cell less wide.
      {FT_STRING, 30, 12, 40, 0, {12, 11, false}},
      {FT_SNR, 21, 64, 40, 0, {21, 20, false}},
      {FT_NUMSTR, 8, 8, 3, kStateMasked, {8, 7, true}},
      // Dates, times, one-byte types, binary data, 26 and above: the field's width.
      {FT_DATE, 4, 0, 10, 0, {4, 10, false}},
      {FT_UCHR, 1, 0, 3, 0, {1, 3, false}},
      {FT_BINARY, 16, 0, 9, 0, {16, 9, false}},
      {FT_INT64, 8, 0, 7, 0, {8, 7, false}},
      {FT_STRING | kFtComputed, 30, 12, 6, 0, {30, 6, false}},
      // Other numbers: the longest input of the type.
      {FT_INT16, 2, 0, 3, 0, {2, 5, false}},
      {FT_INT32, 4, 0, 3, kStateMasked, {4, 10, true}},
      {FT_DOUBLE, 8, 0, 30, 0, {8, 16, false}},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(static_cast<int>(c.type));
    const PanelField f = fieldOf(c.type, c.length, c.width, c.state);
    const InputFieldShape s = inputFieldShape(&f, c.buffer);
    EXPECT_EQ(s.length, c.shape.length);
    EXPECT_EQ(s.width, c.shape.width);
    EXPECT_EQ(s.masked, c.shape.masked);
  }
}

using InputForms = RunTest;

// Each form takes its key from the queue, so one key is pushed before each call: Enter comes back
// as 13, Esc as 27.
TEST_F(InputForms, AFieldsTextOpensAtItsShapeAndAnswersLikeTheWindow) {
  char value[32] = "abc";
  const PanelField f = fieldOf(FT_STRING, 30, 40);
  keys({kKeyEnter});
  EXPECT_EQ(inputBoxForField("p", &f, value, 12, 0), 13);
  keys({kKeyEsc});
  EXPECT_EQ(inputBoxForFieldNoHelp("p", &f, value, 12), 27);
  keys({kKeyEsc});
  EXPECT_EQ(inputBoxHelp("p", FT_STRING, value, 12, 11, true, 5), 27);
  keys({kKeyEnter});
  EXPECT_EQ(inputBoxMasked("p", FT_STRING, value, 12, 11, true), 13);
  // Neither Enter without typing nor Esc may alter the caller's buffer.
  EXPECT_STREQ(value, "abc");
}

}  // namespace

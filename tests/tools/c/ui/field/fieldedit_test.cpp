// The single-line editor driven by key codes, with the beeps and the
// screen of the headless console as witnesses.
#include <gtest/gtest.h>

#include "core/fieldtype.h"
#include "editfixture.h"
#include "ui/con/concursor.h"
#include "ui/panel/panelbits.h"

namespace {

// Feeds key scripts to the single-line editor and checks the text, the cursor, the view and the
// beeps that result. The fixture's edit() refills the buffer on each call but keeps scroll,
// cursor, state and insert mode, so a second call in the same test goes on with what the first one
// left. The beep count also adds up over a test. State 0 means a field just entered, where the
// first character replaces the text. A buffer of n bytes holds n - 1 characters, and the cursor
// stops at index n - 2.
enum : int {
  kHome = 327,
  kLeft = 331,
  kRight = 333,
  kEnd = 335,
  kIns = 338,
  kDel = 339,
  kBs = 8,
  kEnter = 13,
  kEsc = 27,
  kTab = 9,
};

PanelField numberField(int type, int dec, int width) {
  PanelField f{};
  f.kind = kFieldInput;
  f.valueType = static_cast<uint8_t>(type);
  // For number types the length field holds the count of decimals.
  f.length = dec;
  f.width = static_cast<int16_t>(width);
  return f;
}

TEST_F(EditTest, EnteringPlacesTheCursorOnTheLastCharacter) {
  EXPECT_EQ(edit("12345", 3, 8, {kEnter}), kEnter);
  EXPECT_EQ(cursor_, 4);
  // The view is three cells wide and must include cursor 4, so it starts at 4 - 3 + 1 = 2. Its
  // first cell shows the mark for text hidden on the left in place of the '3'.
  EXPECT_EQ(scroll_, 2);
  EXPECT_EQ(row(3),
            "\x11"
            "45");
  EXPECT_EQ(changed_, 0);
}

TEST_F(EditTest, TheFirstCharacterReplacesTheText) {
  const PanelField f = numberField(FT_INT32, 0, 3);
  EXPECT_EQ(edit("12345", 3, 8, {'7', kEnter}, &f), kEnter);
  EXPECT_EQ(text(), "7");
  EXPECT_EQ(cursor_, 1);
  EXPECT_EQ(state_, 2);
  EXPECT_EQ(changed_, 1);
  EXPECT_EQ(row(3), "7  ");
}

TEST_F(EditTest, AFullBufferBeepsInInsertModeAndOverwritesOtherwise) {
  // Six bytes are full with five characters. Home ends the state in which typing would replace
  // everything, so 'x' is a real insertion and finds no room.
  EXPECT_EQ(edit("abcde", 10, 6, {kHome, 'x', kEnter}), kEnter);
  EXPECT_EQ(text(), "abcde");
  EXPECT_EQ(backend_->beeps(), 1);
  EXPECT_EQ(edit("abcde", 10, 6, {kHome, kIns, 'x', kEnter}), kEnter);
  EXPECT_EQ(text(), "xbcde");
  EXPECT_EQ(insert_, 0);
  EXPECT_EQ(backend_->beeps(), 1);
  // Overwrite mode is still on from the call before. In a full buffer End stops on the last
  // character, so 'y' replaces the 'e'.
  EXPECT_EQ(edit("abcde", 10, 6, {kEnd, 'y', kEnter}), kEnter);  // overwrite at the end
  EXPECT_EQ(text(), "abcdy");
}

TEST_F(EditTest, InsertAndOverwriteInsideTheText) {
  EXPECT_EQ(edit("abc", 10, 10, {kHome, kRight, 'x', kEnter}), kEnter);
  EXPECT_EQ(text(), "axbc");
  EXPECT_EQ(cursor_, 2);
  EXPECT_EQ(edit("abc", 10, 10, {kEnd, kIns, 'd', 'e', kEnter}), kEnter);
  EXPECT_EQ(text(), "abcde");  // overwrite at the end lengthens the text
  EXPECT_EQ(insert_, 0);
}

TEST_F(EditTest, RightStopsAtTheLastIndexOfTheBuffer) {
  // Six steps to the right are one more than the text has characters, yet the cursor stays at 6 -
  // 2 = 4.
  EXPECT_EQ(edit("abcde", 10, 6, {kHome, kRight, kRight, kRight, kRight, kRight, kRight, kTab}),
            kTab);
  EXPECT_EQ(cursor_, 4);
  EXPECT_EQ(state_, 1);
}

TEST_F(EditTest, ABufferWithoutRoomTakesNoCharacter) {
  // One byte has room for the terminator only.
  EXPECT_EQ(edit("", 4, 1, {'x', kEnter}), kEnter);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(backend_->beeps(), 1);
  EXPECT_EQ(edit("", 4, 2, {'x', 'y', kEnter}), kEnter);
  EXPECT_EQ(text(), "x");
  EXPECT_EQ(cursor_, 0);  // never past bufSize - 2
}

TEST_F(EditTest, EndOfAFullAndOfAnOpenBuffer) {
  EXPECT_EQ(edit("abcde", 3, 6, {kHome, kEnd, kEnter}), kEnter);
  EXPECT_EQ(cursor_, 4);
  EXPECT_EQ(scroll_, 2);
  // With room left in the buffer End goes behind the last character: cursor 5, view from 5 - 3 + 1
  // = 3.
  EXPECT_EQ(edit("abcde", 3, 10, {kHome, kEnd, kEnter}), kEnter);
  EXPECT_EQ(cursor_, 5);
  EXPECT_EQ(scroll_, 3);
}

TEST_F(EditTest, LeftScrollsTheViewBackAtTheMarkedColumn) {
  EXPECT_EQ(edit("abcdefgh", 4, 10, {kEnter}), kEnter);  // view from 4, cursor 7
  // State 1 makes the next call keep the cursor and view instead of entering the field anew. Three
  // steps left lead from 7 to 4, the column covered by the left mark, so the view moves back to 3.
  state_ = 1;
  EXPECT_EQ(edit("abcdefgh", 4, 10, {kLeft, kLeft, kLeft, kEnter}), kEnter);
  EXPECT_EQ(cursor_, 4);
  EXPECT_EQ(scroll_, 3);
  EXPECT_EQ(row(4),
            "\x11"
            "ef\x10");
}

TEST_F(EditTest, BackspaceAndDelete) {
  EXPECT_EQ(edit("abcd", 10, 10, {kEnd, kBs, kHome, kDel, kEnter}), kEnter);
  EXPECT_EQ(text(), "bc");
  EXPECT_EQ(changed_, 1);
  EXPECT_EQ(edit("ab", 10, 10, {kHome, kBs, kEnter}), kEnter);  // nothing before the cursor
  EXPECT_EQ(text(), "ab");
}

TEST_F(EditTest, ARefusedKeyIsUndoneWithABeep) {
  const PanelField f = numberField(FT_INT16, 0, 6);
  // The buffer has room for six characters, so '8' is refused for the value 327678 and not for
  // lack of space; 'x' is refused because it is no digit.
  EXPECT_EQ(edit("3276", 6, 7, {kEnd, '7', '8', 'x', kEnter}, &f), kEnter);
  EXPECT_EQ(text(), "32767");  // 32767 then 8 would leave the type's range
  EXPECT_EQ(backend_->beeps(), 2);
}

TEST_F(EditTest, EscRestoresTheEntryTextAndASecondEscLeaves) {
  const PanelField f = numberField(FT_INT32, 0, 6);
  // Two Backspaces empty the number and Enter is refused. The first Esc restores "12" and stays in
  // the field; only the second returns.
  EXPECT_EQ(edit("12", 6, 7, {kEnd, kBs, kBs, kEnter, kEsc, kEsc}, &f), kEsc);
  EXPECT_EQ(text(), "12");
  EXPECT_EQ(backend_->beeps(), 2);  // the refused Enter and the first Esc
  EXPECT_EQ(state_, 0);
  EXPECT_EQ(changed_, 0);
}

TEST_F(EditTest, AnEmptyNumberIsTypedThroughButNotLeft) {
  const PanelField f = numberField(FT_DOUBLE, 2, 8);
  // '-' replaces "1.5" and may stand alone while typing, but Tab is refused until a digit follows.
  EXPECT_EQ(edit("1.5", 8, 9, {'-', kTab, '2', kTab}, &f), kTab);
  EXPECT_EQ(text(), "-2");
  EXPECT_EQ(backend_->beeps(), 1);
}

TEST_F(EditTest, WithoutEditingOnlyTheViewMoves) {
  // A character ends the call at once when editing is off, so the keys after 'x' are not reached.
  EXPECT_EQ(edit("abc", 10, 10, {'x', kBs, kDel, kHome, kEnter}, nullptr, 0), 'x');
  EXPECT_EQ(text(), "abc");
}

TEST_F(EditTest, ControlAEntersTheNextKeyLiterally) {
  // Tab would normally leave the field; after code 1 it goes into the text as a character.
  EXPECT_EQ(edit("ab", 10, 10, {kEnd, 1, kTab, kEnter}), kEnter);
  EXPECT_EQ(text(), "ab\t");
}

TEST_F(EditTest, CursorShapeByModeAndHiddenOnReturn) {
  EXPECT_EQ(editCursorShape(1), 262);
  EXPECT_EQ(editCursorShape(0), 1543);
  edit("ab", 10, 10, {kEnter});
  EXPECT_EQ(conGetCursor(nullptr, nullptr), kCursorHidden);
  // The shared mode, set and answered back.
  const int before = uiSetInsertMode(0);
  EXPECT_EQ(*fieldInsertFlag(), 0);
  // The call answers with the mode it replaces, here the 0 set above, and puts the first mode back
  // for later tests.
  EXPECT_EQ(uiSetInsertMode(before), 0);
  EXPECT_EQ(*fieldInsertFlag(), before);
}

TEST_F(EditTest, TheRecordFormEditsTheSame) {
  char buffer[8] = "abc";
  int scroll = 0, cursor = 0, state = 1, insert = 1;
  // This test bypasses edit(), so it must add the terminating 0 to the keys itself.
  const int keys[] = {kHome, 'x', kEnter, 0};
  keyPushMany(keys);
  const FieldEditArgs args{0, 0, buffer, &scroll, &cursor, 6, 8, &state, &insert, nullptr};
  EXPECT_EQ(fieldEditArgs(&args), kEnter);
  EXPECT_STREQ(buffer, "xabc");
  EXPECT_EQ(cursor, 1);
}

TEST_F(EditTest, PasswordFieldsShowAsterisks) {
  PanelField f{};
  // The masked bit alone hides the text, one asterisk for each character.
  f.state = kStateMasked;
  EXPECT_EQ(edit("secret", 10, 10, {kEnter}, &f), kEnter);
  EXPECT_EQ(row(10), "******    ");
}

}  // namespace

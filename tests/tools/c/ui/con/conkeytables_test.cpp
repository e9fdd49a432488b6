// The Latin table's extended codes are 256 plus the scan code, checked
// against the kernel's key codes (the set-1 scan codes of the base keys).
#include "ui/con/conkeytables.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

// Looks rows up by virtual key code and compares their columns with known codes. The first test
// holds table 0 to the kernel's scan codes: KEY_A is 30, so the alt column of 'A' must be 286. The
// second holds tables 1 and 2 to table 0 on a sample of keys that type no layout-dependent
// character, then pins single codes.
TEST(KeyTables, AltLettersAndFunctionKeysAreTwoHundredFiftySixPlusTheScanCode) {
  const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                           KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                           KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
  const KeyMapRow* latin = conKeyTable(0);
  for (int i = 0; i < 26; ++i) {
    const KeyMapRow* row = conKeyRow(latin, 'A' + i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->alt, 256 + letters[i]) << static_cast<char>('A' + i);
  }
  const int functions[10] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5,
                             KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10};
  for (int i = 0; i < 10; ++i) {
    const KeyMapRow* row = conKeyRow(latin, 112 + i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->plain, 256 + functions[i]) << "F" << i + 1;
  }
  // The kernel gives the grey keys codes of their own, but in set 1 they share the keypad's scan
  // codes behind a prefix, so the keypad names serve here: Home, 36, pairs with KEY_KP7, 71,
  // giving 327.
  const std::pair<int, int> grey[] = {{36, KEY_KP7}, {38, KEY_KP8},  {33, KEY_KP9}, {37, KEY_KP4},
                                      {39, KEY_KP6}, {35, KEY_KP1},  {40, KEY_KP2}, {34, KEY_KP3},
                                      {45, KEY_KP0}, {46, KEY_KPDOT}};
  for (const auto& [vk, scan] : grey) EXPECT_EQ(conKeyRow(latin, vk)->plain, 256 + scan) << vk;
}

TEST(KeyTables, CyrillicTablesShareTheOtherRows) {
  for (int layout = 1; layout <= 2; ++layout) {
    for (const int vk : {8, 9, 13, 27, 32, 33, 38, 46, 96, 106, 112, 123}) {
      const KeyMapRow* latin = conKeyRow(conKeyTable(0), vk);
      const KeyMapRow* other = conKeyRow(conKeyTable(layout), vk);
      ASSERT_NE(other, nullptr) << vk;
      EXPECT_EQ(other->plain, latin->plain) << vk;
      EXPECT_EQ(other->alt, latin->alt) << vk;
    }
    EXPECT_EQ(conKeyTable(layout)[46].vk, 192);  // the 47th character key
    EXPECT_EQ(conKeyRow(conKeyTable(layout), 'Q')->alt, 272);
  }
  EXPECT_EQ(conKeyRow(conKeyTable(1), '1')->ctrl, 258);
  // -1 stands for no code: with layout 2 on, Ctrl+1 yields nothing, while table 1 keeps 256 plus
  // scan code 2.
  EXPECT_EQ(conKeyRow(conKeyTable(2), '1')->ctrl, -1);
  EXPECT_EQ(conKeyRow(conKeyTable(2), '6')->ctrl, 30);
  EXPECT_EQ(conKeyRow(conKeyTable(0), 191)->plain, '/');  // the first of the two slash rows
  EXPECT_EQ(conKeyRow(conKeyTable(0), 0), nullptr);
}

}  // namespace

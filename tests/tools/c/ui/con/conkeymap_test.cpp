// The key map "fs32.ini": the switch key, the layouts and the Cyrillic
// tables.
#include "ui/con/conkeymap.h"

#include <unistd.h>

#include <algorithm>

#include "inputfixture.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "ui/con/conkeytables.h"

namespace {

constexpr uint32_t kCtrl = kConLeftCtrl;

class KeyMapTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    for (int layout = 1; layout <= 2; ++layout)
      std::copy_n(conKeyTable(layout), kCharacterKeys, saved_[layout - 1]);
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    for (int layout = 1; layout <= 2; ++layout)
      std::copy_n(saved_[layout - 1], kCharacterKeys, conKeyTable(layout));
    ASSERT_EQ(chdir(cwd_), 0);
    InputTest::TearDown();
  }
  void keyMap(const std::string& lines) { kttest::writeFile(dir_.file("fs32.ini"), lines); }
  // The code of a character key typed with the console delivering 'x'.
  int typed(uint16_t vk, uint32_t control = 0) { return press(vk, 0, 'x', control); }

  kttest::TempDir dir_;
  KeyMapRow saved_[2][kCharacterKeys];
  char cwd_[4096];
};

TEST_F(KeyMapTest, CtrlSpaceCyclesTheLayoutsAndTheTablesDecide) {
  keyMap("MASK=4\nVIRTKEY=32\nSHIFT=4\nUSEALTTAB=y\n");
  static std::vector<int> told;
  told.clear();
  conSetLayoutProc([](int layout) { told.push_back(layout); });
  EXPECT_EQ(conLoadKeyMap(32, 4, 3), 32);
  int switchKey = 0;
  EXPECT_EQ(conGetLayout(&switchKey), 0);
  EXPECT_EQ(switchKey, 32);
  EXPECT_EQ(typed('A'), 'a');  // Latin from the table, not the console's 'x'
  EXPECT_EQ(press(32, 57, 0, kCtrl), 0);
  EXPECT_EQ(conGetLayout(nullptr), 1);
  const auto ru = cp866Lit("фФ\"1ё");
  EXPECT_EQ(typed('A'), static_cast<uint8_t>(ru[0]));
  EXPECT_EQ(typed('A', kConCapsLock), static_cast<uint8_t>(ru[1]));  // Caps Lock inverts Shift
  EXPECT_EQ(typed('2', kConShift), static_cast<uint8_t>(ru[2]));
  EXPECT_EQ(typed('1', kConCapsLock), '1');  // but not on the digits
  EXPECT_EQ(typed(192), static_cast<uint8_t>(ru[4]));
  EXPECT_EQ(typed(191), '.');
  EXPECT_EQ(press(32, 57, 0, kCtrl | kConShift), 259);  // not the exact combination
  EXPECT_EQ(press(32, 57, 0, kCtrl), 0);
  EXPECT_EQ(conGetLayout(nullptr), 2);
  EXPECT_EQ(press('1', 2, 0, kCtrl), 0);  // the alternative table: nothing
  EXPECT_EQ(press('2', 3, 0, kCtrl), 259);
  EXPECT_EQ(press(32, 57, 0, kCtrl), 0);
  EXPECT_EQ(conGetLayout(nullptr), 0);
  EXPECT_EQ(told, (std::vector<int>{1, 2, 0}));
  conSetLayoutProc(nullptr);
}

TEST_F(KeyMapTest, TwoLayoutsWithoutUseAltTab) {
  keyMap("MASK=4\nVIRTKEY=32\nSHIFT=4\n");
  conLoadKeyMap(32, 4, 3);
  press(32, 57, 0, kCtrl);
  press(32, 57, 0, kCtrl);
  EXPECT_EQ(conGetLayout(nullptr), 0);
}

TEST_F(KeyMapTest, OnlyTheNtBitOfTheMaskTakesTheSwitchKey) {
  struct Case {
    const char* file;
    int result;
  };
  const Case cases[] = {
      {"", 0},                      // the frame's mask 3 lacks bit 4
      {"MASK=2\nVIRTKEY=32\n", 0},  // the Windows 9x family's bit
      {"MASK=0\nVIRTKEY=32\n", 0},
      {"MASK=6\nVIRTKEY=113\n", 113},
      {"MASK=abc\nVIRTKEY=32\n", 0},  // no number: the mask stays 3
      {"MASK=4\nVIRTKEY=x\n", 32},    // the switch key stays the argument
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    conInput() = ConInputState{};
    keyMap(c.file);
    EXPECT_EQ(conLoadKeyMap(32, 4, 3), c.result);
  }
  unlink(dir_.file("fs32.ini").c_str());
  conInput() = ConInputState{};
  EXPECT_EQ(conLoadKeyMap(32, 4, 4), 32);  // no file: the arguments
  EXPECT_EQ(typed('A'), 'a');
}

TEST_F(KeyMapTest, RussianColumnsReplacedInTheirOrder) {
  const std::string oem = cp866Lit("йцук").data();
  std::string longValue(60, 'z');
  keyMap("MASK=4\nVIRTKEY=32\nSHIFT=4\nDEFLANG=1\nRNORM=" + oem + "\nRSHIFT=" + longValue +
         "\nALTRNORM=QW\nUNKNOWN=1\n");
  conLoadKeyMap(32, 4, 3);
  EXPECT_EQ(conGetLayout(nullptr), 1);
  EXPECT_EQ(typed('0'), static_cast<uint8_t>(oem[0]));  // the first rows are the digits
  EXPECT_EQ(typed('3'), static_cast<uint8_t>(oem[3]));
  EXPECT_EQ(typed('4'), '4');             // a shorter value changes only its rows
  EXPECT_EQ(typed(192, kConShift), 'z');  // the 47th row; characters past it are not read
  EXPECT_EQ(conKeyTable(1)[kCharacterKeys].shift, 8);  // Backspace, the first row after them
  conSetLayout(2);
  EXPECT_EQ(typed('1'), 'W');
}

}  // namespace

// The menu records read from bodies, the export to a file, key names and
// hot keys.  Texts are written in UTF-8 and handed to the menus in CP866.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/msgbox.h"
#include "files/fssysname.h"
#include "kttest.h"
#include "menubodies.h"
#include "ui/menu/keyname.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menuexport.h"
#include "ui/menu/menuhotkeys.h"

namespace {

TEST(MenuBody, TopItemsComeFirstAndPopUpsPointAtTheirLists) {
  // The body holds three items: the pop-up, its one command and the exit command. It stores the
  // command between the two top items, while the loaded array has it after them.
  const std::string body = smallBody();
  LoadedMenu* loaded = nullptr;
  ASSERT_EQ(
      menuBodyRead(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 0, "MAIN", &loaded),
      0);
  const MenuItem* top = loadedMenuItems(loaded);
  EXPECT_EQ(loaded->topCount, 2);
  EXPECT_EQ(loaded->title, nullptr);
  EXPECT_STREQ(loaded->resourceName, "MAIN");
  EXPECT_EQ(top[0].text, oem("Файл"));
  EXPECT_EQ(top[0].hint, oem("Файлы"));
  ASSERT_EQ(top[0].subCount, 1);
  // The sub-list is not a separate block: it starts right behind the two top items in the same
  // array.
  EXPECT_EQ(top[0].subItems, top + 2);
  EXPECT_EQ(top[0].subItems[0].text, oem("Открыть"));
  EXPECT_EQ(top[0].subItems[0].command, 1001);
  EXPECT_EQ(top[0].subItems[0].helpId, 7);
  EXPECT_EQ(top[1].command, 27);
  EXPECT_EQ(top[1].action, nullptr);
  // Reading leaves the hot key unset; menuAssignHotKeys chooses it in a separate step.
  EXPECT_EQ(top[1].hotKey, kMenuNoHotKey);
  menuFree(loaded);
}

TEST(MenuExport, AnOutputFileThatCannotBeOpenedIsReported) {
  // The hook is a plain function pointer, so its lambda can capture nothing and needs a static
  // list to write to. The list is cleared because it would keep its contents if the test ran again
  // in the same process.
  static std::vector<std::string> shown;
  shown.clear();
  const MsgBoxFn before = msgSetBoxHook([](int flags, const char* text) {
    shown.push_back(std::to_string(flags) + " " + text);
    return 27;
  });
  kttest::TempDir dir;
  const std::string body = smallBody();
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  // The parent folders do not exist, so opening the file for writing fails.
  const std::string missing = dir.file("no/such/dir/menu.txt");
  EXPECT_EQ(menuExportBody(missing.c_str(), "MAIN", bytes, body.size(), 0), -1);
  EXPECT_EQ(shown, std::vector<std::string>{"1 Error open file|" + missing});

  const std::string good = dir.file("menu.txt");
  EXPECT_EQ(menuExportBody(good.c_str(), "MAIN", bytes, body.size(), 0), 0);
  EXPECT_EQ(fsCpToUtf8(kttest::readFile(good), cpKtOem),
            "MENU MAIN\n   POPUP \"Файл\", \"Файлы\", 0\n      ITEM \"Открыть\", 1001, , 7\n"
            "   END\n   ITEM \"Выход\", 27, , 0\nEND\n");
  // The hook is global; left in place, it would swallow the boxes of later tests.
  msgSetBoxHook(before);
}

TEST(KeyNameText, NamesEndAtTheWidthOrTwoEarlierWithoutMarks) {
  struct Case {
    int key;
    int width;
    const char* text;
    const char* written;
  };
  // The width counts the "~" marks as characters. " ~О~ткрыть" has 10, followed by 23 blanks and
  // "F3 ", which makes 36; without marks the same gap ends at 34, so both look aligned once the
  // marks are not drawn. A text without a leading blank is given one. A text that is too long is
  // cut, but the key name stays whole.
  const Case cases[] = {
      {317, 36, " ~О~ткрыть", " ~О~ткрыть                       F3 "},
      {317, 36, " Открыть", " Открыть                       F3 "},
      {317, 36, "~О~ткрыть", " ~О~ткрыть                       F3 "},
      {1, 16, "~a~", " ~a~     Ctrl-A "},
      {26, 16, "~a~", " ~a~     Ctrl-Z "},
      {272, 16, "~a~", " ~a~      Alt-Q "},
      {286, 16, "~a~", " ~a~      Alt-A "},
      {306, 16, "~a~", " ~a~      Alt-M "},
      {324, 16, "~a~", " ~a~        F10 "},
      {349, 16, "~a~", " ~a~   Shft-F10 "},
      {359, 16, "~a~", " ~a~   Ctrl-F10 "},
      {360, 16, "~a~", " ~a~     Alt-F1 "},
      {376, 16, "~a~", " ~a~      Alt-1 "},
      {385, 16, "~a~", " ~a~      Alt-0 "},
      {389, 16, "~a~", " ~a~        F11 "},
      {392, 16, "~a~", " ~a~   Shft-F12 "},
      {396, 16, "~a~", " ~a~    Alt-F12 "},
      {282, 16, "~a~", " ~a~            "},    // between the Alt letter rows
      {325, 8, "x", " x    "},                 // no name: blanks to the place
      {317, 12, " ~О~ткрыть", " ~О~ткр F3 "},  // reaching the place
      {317, 4, "long text", " F3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + c.text);
    char buffer[80];
    keyNameText(c.key, buffer, sizeof buffer, c.width, oem(c.text).c_str());
    EXPECT_EQ(fsCpToUtf8(buffer, cpKtOem), c.written);
  }
}

TEST(KeyNameText, StopsAtTheBufferSize) {
  char buffer[8];
  // Seven characters and the terminating zero fill the buffer, so the key name, which belongs near
  // column 36, is never reached.
  keyNameText(317, buffer, sizeof buffer, 36, "~a~bc");
  EXPECT_STREQ(buffer, " ~a~bc ");
}

// Returns the position chosen in each text. Positions are byte offsets in CP866, where a letter
// takes one byte, and they count the "~" marks too.
std::vector<int> hotKeys(const std::vector<std::string>& texts) {
  std::vector<std::string> stored;
  // All the texts are stored before any pointer is taken below. Growing the vector moves its
  // strings, and pointers into short ones would then dangle.
  for (const std::string& text : texts) stored.push_back(oem(text));
  std::vector<MenuItem> items(stored.size());
  for (std::size_t i = 0; i < items.size(); ++i) items[i].text = stored[i].c_str();
  menuAssignHotKeys(nullptr, items.data(), items.size());
  std::vector<int> positions;
  for (const MenuItem& item : items) positions.push_back(item.hotKey);
  return positions;
}

TEST(MenuAssignHotKeys, MarksWinThenWordsOfferTheirLettersInTurn) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<int> positions;
  };
  // A position of 255 is expected where no letter is left. In "Сохранить как" after a marked "С",
  // the first word's "С" is taken, so the second word offers its "к" at offset 10 before "о" is
  // considered. In "S b" both letters are taken by the items before it, which leaves only the
  // blank.
  const Case cases[] = {
      {{"~С~охранить", "Сервис"}, {1, 1}},
      {{"~С~охранить", "Сохранить как"}, {1, 10}},
      {{"Сохранить как", "~С~ервис"}, {10, 1}},  // marks are taken first
      {{"Файл", "файл"}, {0, 1}},                // upper case counts
      {{" -Печать", "Правка"}, {2, 1}},          // leading breaks skipped
      {{"Sa", "Save as"}, {0, 5}},               // the second word before the next letter
      {{"Sa", "Sb", "S b"}, {0, 1, 255}},        // blanks are never offered
      {{"a", "a", "a"}, {0, 255, 255}},
      {{"1. Open", "2. Copy"}, {3, 3}},      // digits and dots skipped
      {{"ab-1", "ab-cd", "ab"}, {0, 3, 1}},  // no word after "-" before a digit
      {{"\xE2\x94\x80\xE2\x94\x80", ""}, {255, 255}},
      {{"a~"}, {0}},  // a mark at the end marks nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0] + " | " + (c.texts.size() > 1 ? c.texts[1] : ""));
    EXPECT_EQ(hotKeys(c.texts), c.positions);
  }
}

// Two sets of letters are in play. The fixed entries and the panel's commands appear in one pop-up
// and must differ from each other, whereas the ordinary menus only have to avoid the letter of the
// Miscellaneous item itself.
TEST(MenuAssignHotKeys, TheMiscellaneousLetterIsReservedOutsideItsOwnPopUp) {
  const std::string miscText = oem(" Р~а~зное "), helpText = oem(" Помо~щ~ь ");
  const std::string quitText = oem(" ~В~ыход "), adds = oem("Акт"), more = oem("Вид");
  const std::string top = oem("Архив"), sub = oem("Анализ");
  MenuItem fixed[2] = {}, commands[2] = {}, subs[1] = {}, items[1] = {};
  fixed[0].text = helpText.c_str();
  fixed[1].text = quitText.c_str();
  commands[0].text = adds.c_str();  // the fixed entries hold no "А": its own
  commands[1].text = more.c_str();  // "В" is the fixed exit's: the next letter
  MenuItem misc = {};
  misc.text = miscText.c_str();
  // The fixed entries hang below the item, while the commands are passed separately in MenuExtra;
  // keys are still assigned across both lists.
  misc.subItems = fixed;
  misc.subCount = 2;
  subs[0].text = sub.c_str();
  items[0].text = top.c_str();
  items[0].subItems = subs;
  items[0].subCount = 1;
  const MenuExtra extra{&misc, commands, 2};
  menuAssignHotKeys(&extra, items, 1);
  // The offset counts the blank, "Р" and the opening mark before the marked "а".
  EXPECT_EQ(misc.hotKey, 3);
  EXPECT_EQ(items[0].hotKey, 1);  // "р": "А" is the Miscellaneous letter
  EXPECT_EQ(subs[0].hotKey, 1);   // "н", in the sub-list as well
  EXPECT_EQ(fixed[0].hotKey, 6);
  EXPECT_EQ(fixed[1].hotKey, 2);
  EXPECT_EQ(commands[0].hotKey, 0);
  EXPECT_EQ(commands[1].hotKey, 1);
}

}  // namespace

// The tools' pick lists chosen from with key scripts on the headless
// console.
#include "ui/tools/picklists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../run/runfixture.h"
#include "files/fssysname.h"
#include "ui/con/keycodes.h"

namespace {

// Runs the pick lists without a user: a case queues its whole key script first, then opens the
// list, which takes its keys from that queue. Enter and a hot key answer 13, Esc answers 27. Texts
// come back in the OEM code page and are compared as UTF-8; a null pointer turns into
// "(untouched)", so a case can also state that Esc wrote nothing.
std::string utf8(const char* oem) { return oem ? fsCpToUtf8(oem, cpKtOem) : "(untouched)"; }

class PickLists : public RunTest {
 protected:
  static void script(const std::vector<int>& codes) {
    for (int c : codes) keyPush(c);
  }
};

TEST_F(PickLists, HelpKinds) {
  struct Case {
    std::vector<int> keys;
    int answer, index;
    const char* text;
  };
  // The first row is already selected when the list opens and the index counts from 1, so Enter
  // alone gives 1.
  const Case cases[] = {
      {{kKeyEnter}, 13, 1, "Источник"},
      {{kKeyDown, kKeyEnter}, 13, 2, "Справка"},
      {{kKeyEsc}, 27, -1, "(untouched)"},
  };
  for (const Case& c : cases) {
    script(c.keys);
    int index = -1;
    const char* text = nullptr;
    EXPECT_EQ(pickHelpKind(&index, &text), c.answer);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(utf8(text), c.text);
  }
}

TEST_F(PickLists, ResourceKindsAndTypes) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool type, shortList;
    int answer, value;
    const char *code, *name;
  };
  // Up from the first row wraps to the last, which is kind 3 in both lists. The short list leaves
  // out kind 0, so Enter alone gives 1. A hot key chooses and closes the list without Enter.
  const Case cases[] = {
      {"the first kind", {kKeyEnter}, false, false, 13, 0, "", "Все"},
      {"the last kind", {kKeyUp, kKeyEnter}, false, false, 13, 3, "ITEMSYST", "Системные модули"},
      {"the short list starts at kind 1", {kKeyEnter}, false, true, 13, 1, "LBR", "Ресурсы"},
      {"the short list has 3 kinds",
       {kKeyUp, kKeyEnter},
       false,
       true,
       13,
       3,
       "ITEMSYST",
       "Системные модули"},
      {"Esc", {kKeyEsc}, false, false, 27, -1, "(untouched)", "(untouched)"},
      {"a type", {kKeyDown, kKeyDown, kKeyEnter}, true, false, 13, 9, "S", "SCROL"},
      {"a type by its hot key", {'l'}, true, false, 13, 12, "L", "LSCROL"},
      {"another type by its hot key", {'b'}, true, false, 13, 11, "B", "BSCROL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script(c.keys);
    int32_t value = -1;
    const char *code = nullptr, *name = nullptr;
    EXPECT_EQ(
        c.type ? pickResType(&value, &code, &name) : pickResKind(&value, &code, &name, c.shortList),
        c.answer);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(utf8(code), c.code);
    EXPECT_EQ(utf8(name), c.name);
    // The list must have used up the script; a key left over would be read by the next case.
    EXPECT_EQ(keyPop(), 0);
  }
}

}  // namespace

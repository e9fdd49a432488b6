// The panel data model: colour tables and lookups, construction with its
// capacity checks, allocation messages, read-only mode, copying, stripping
// the frame, and the mutators.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "kttest.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/help/uisilent.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelcopy.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmode.h"
#include "ui/panel/panelmut.h"
#include "ui/panel/panelnew.h"
#include "ui/panel/paneltext.h"
#include "ui/panel/uialloc.h"

namespace {

// Gives the bytes as "7F 70 ...", with a space before each one but the first. The buffer of four
// holds the space, two digits and the terminator.
std::string hexSet(const ColorSet& set) {
  std::string out;
  for (int i = 0; i < kColorSetBytes; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", set.bytes[i]);
    out += two;
  }
  return out;
}

// Bytes 11 to 18 of a set, with a leading space so that it can be appended to the eleven bytes in
// the tables.
const char* const kZeros = " 00 00 00 00 00 00 00 00";

TEST(ColorSets, TheThreeTablesByteForByte) {
  const std::vector<std::string> tables[3] = {
      {"7F 70 7F 7F 20 30 30 4F 0E 78 78", "4F 4F 40 40 20 70 70 5F 0E 45 78",
       "30 30 3E 3E 20 1E 1E 4F 07 30 30", "70 71 70 70 78 20 20 08 04 78 78",
       "1F 17 1F 1F 20 30 30 4F 0E 17 17", "1E 17 1F 1F 20 30 30 4F 0E 17 17",
       "3F 3F 30 30 20 1F 1F 4F 0E 3F 3F"},
      {"70 70 07 07 07 0F 0F 0F 00 07 07", "0F 8F 40 40 20 70 70 5F 00 40 20",
       "0F 07 0F 0F 0F 70 70 70 00 0F 0F", "70 70 70 70 07 07 07 0F 00 70 07",
       "07 07 0F 0F 0F 70 70 70 00 0F 0F", "07 07 0F 0F 0F 70 70 70 00 0F 0F",
       "0F 07 0F 0F 0F 70 70 70 00 0F 0F"},
      {"70 70 07 07 07 07 07 70 00 07 07", "07 87 40 40 20 70 70 57 00 40 20",
       "07 07 07 07 07 70 70 70 00 07 07", "70 70 70 70 07 07 07 07 00 70 07",
       "07 07 07 07 07 70 70 70 00 07 07", "07 07 07 07 07 70 70 70 00 07 07",
       "07 07 07 07 07 70 70 70 00 07 07"},
  };
  for (int t = 0; t < 3; ++t) {
    for (int s = 0; s < kColorSets; ++s) {
      SCOPED_TRACE(testing::Message() << "table " << t << " set " << s);
      // Only set 5 of the colour table fills its last eight bytes. The next test reads them as
      // elements 14 to 21: 0x1E for the first, 0x18 for the last.
      const std::string tail = t == 0 && s == 5 ? " 1E 1C 1A 1D 17 1B 19 18" : kZeros;
      EXPECT_EQ(hexSet(uiColorTable(t)[s]), tables[t][s] + tail);
    }
  }
}

TEST(ColorSets, ElementsSetsAndTheActiveTable) {
  struct Case {
    uint32_t flags;
    int element;
    uint32_t word;
    uint8_t attr;
  };
  // A set number in the word is stored plus one, so that 0 can mean "take the set from the flags":
  // 0x0700 picks set 6, whose first byte is 0x3F. Set 7, element 22 and element -1 lie outside the
  // tables and give 0.
  const Case cases[] = {
      {0x0100, 5, 0x0300, 0x20},  // set 2 from the word, byte 4
      {0, 0, 0, 0x7F},           {0, 9, 0, 0x7F},      {0, 1, 0, 0x70},  {1, 2, 0, 0x08},
      {0, 3, 0, 0x00},           {0, 4, 0, 0x0E},      {3, 4, 0, 0x04},  {0, 6, 0, 0x4F},
      {0, 7, 0, 0x7F},           {0, 8, 0, 0x30},      {3, 10, 0, 0x70}, {0, 11, 0, 0x30},
      {1, 12, 0, 0x78},          {1, 13, 0, 0x45},     {5, 14, 0, 0x1E}, {5, 21, 0, 0x18},
      {0, 14, 0, 0x00},          {0, 22, 0, 0x00},     {0, -1, 0, 0x00}, {0, 0, 0x0700, 0x3F},
      {7, 0, 0, 0x00},           {4, 0, 0x0100, 0x7F},  // the word's set wins over the flags'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.element << " " << c.word);
    EXPECT_EQ(uiColor(c.flags, c.element, c.word), c.attr);
  }
  // Element 5 of set 0 is 0x20 and byte 8 is 0x0E; the high nibble of the one and the low nibble
  // of the other make 0x2E.
  EXPECT_EQ(uiColorEx(0, 5, 0), 0x2E);  // low nibble from byte 8 under the colour table
  // The active table is shared by the whole process, so the test ends by selecting the colour
  // table again for the tests that follow.
  uiSelectColorTable(7, true);
  EXPECT_EQ(uiActiveColorTable(), kColorTableMonoBright);
  EXPECT_EQ(uiColor(1, 1, 0), 0x8F);
  EXPECT_EQ(uiColorEx(1, 1, 0), 0x8F);  // monochrome: unchanged
  uiSelectColorTable(7, false);
  EXPECT_EQ(uiColor(1, 1, 0), 0x87);
  uiSelectColorTable(3, true);
  EXPECT_EQ(uiActiveColorTable(), kColorTableColor);
}

// Only bits 8 to 15 count: 0x0203 and 0x0200 are the same kind, and 0x1FE00 equals 0xFE00. The
// byte 0xFE stands for kind 2 and 0xFF for none.
TEST(ColorSets, FrameKinds) {
  const std::pair<uint32_t, int> kinds[] = {
      {0x0000, 0}, {0x0100, 1}, {0x0203, 2}, {0x0300, 3},  {0x0400, 4},  {0x0500, 5},
      {0xFE00, 2}, {0xFF00, 0}, {0xFF07, 0}, {0x1FE00, 2}, {0x1FF00, 0},
  };
  for (const auto& [flags, kind] : kinds) EXPECT_EQ(uiFrameKind(flags), kind) << flags;
}

std::vector<std::string> messages;
// Writes each message as code, "block" or "null", and data, so 40 bytes allocated read "1 block
// 40". It is a plain function, which is why the list it fills is global.
int32_t watchBlocks(MsgRecord* m) {
  messages.push_back(std::to_string(m->code) + (m->object ? " block " : " null ") +
                     std::to_string(m->data));
  return 0;
}

class PanelModel : public testing::Test {
 protected:
  void SetUp() override {
    // The handler list has to be initialised before the watchers can join it. The messages are
    // cleared last, so each test counts only its own.
    msgHandlerInit();
    msgHandlerAdd(watchBlocks, kMsgAllocated);
    msgHandlerAdd(watchBlocks, kMsgFreed);
    messages.clear();
  }
  void TearDown() override { msgHandlerDone(); }
};

TEST_F(PanelModel, BlocksAreAnnouncedWhenMadeAndBeforeFreed) {
  void* block = uiAlloc(40);
  ASSERT_NE(block, nullptr);
  uiFree(block);
  // uiFree clears the caller's pointer, which is what makes the second call below harmless.
  EXPECT_EQ(block, nullptr);
  uiFree(block);  // null: nothing sent
  EXPECT_EQ(messages, (std::vector<std::string>{"1 block 40", "2 block 0"}));
}

#if !defined(__SANITIZE_ADDRESS__)
int outOfMemoryCalls = 0;
void countOutOfMemory() { ++outOfMemoryCalls; }

TEST_F(PanelModel, AFailedAllocationIsToldAndAnnouncedWithNull) {
  const UiOutOfMemoryFn before = uiSetOutOfMemoryHook(countOutOfMemory);
  // Half the range of size_t is more than any allocator can give. The test is left out under
  // AddressSanitizer, which by default stops the process on such a request instead of returning
  // null.
  EXPECT_EQ(uiAlloc(static_cast<std::size_t>(-1) / 2), nullptr);
  EXPECT_EQ(outOfMemoryCalls, 1);
  EXPECT_EQ(messages.size(), 1u);
  // Only the start is compared, as the data that follows is the huge size.
  EXPECT_EQ(messages[0].substr(0, 7), "1 null ");
  // The hook outlives the test, so the earlier one is put back.
  uiSetOutOfMemoryHook(before);
}
#endif

TEST_F(PanelModel, PanelsAreBuiltInOneBlockAndRefuseItemsBeyondTheirCounts) {
  // After the flags come the capacities, two fields and one label, and then the corners (1, 2) and
  // (40, 12).
  Panel* panel = panelNewProc(0x0204, 2, 1, 1, 2, 40, 12, nullptr, 7, 99, kNoField, "st", "ti");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->requestedField, kNoField);
  EXPECT_EQ(panel->userData, 99);
  EXPECT_NE(panel->ext, nullptr);
  EXPECT_NE(panelAddField(panel, kFieldInput, 0, 0, nullptr, 5, 1, 1, 5, 1, 1, 1, 1, 1, 0),
            nullptr);
  EXPECT_NE(panelAddItem(panel, kFieldItem, 0, 0, 5, 1, 2, 5, 1, 0), nullptr);
  // The third item exceeds the capacity of two: the answer is null and fieldCount stays at 2.
  EXPECT_EQ(panelAddItem(panel, kFieldItem, 0, 0, 5, 1, 3, 5, 1, 0), nullptr);
  EXPECT_EQ(panel->fieldCount, 2);
  EXPECT_EQ(panel->fields[1].linkNext, kNoField);
  EXPECT_NE(panelAddLabel(panel, 0, "a", 0, 0), nullptr);
  // Boxes and text labels share one capacity, so the single label above leaves no room for either.
  EXPECT_EQ(panelAddLabelBox(panel, 0, 0, 0, 3, 3, 1), nullptr);
  EXPECT_EQ(panelAddLabel(panel, 0, "b", 0, 0), nullptr);
  EXPECT_EQ(panel->labelCount, 1);
  panelFree(panel);
  EXPECT_EQ(messages.size(), 2u);  // one block, made and freed

  // Five extra bytes are rounded up to 8, and ext must start behind them. In the list panel below,
  // the 3 asked for on top of the list's own extra becomes 4.
  Panel* extra = panelNew(0, 0, 0, 0, 0, 10, 5, 0, 0, 5);
  EXPECT_EQ(extra->extraSize, 8u);
  EXPECT_GE(reinterpret_cast<char*>(extra->ext) - static_cast<char*>(panelExtra(extra)), 8);
  panelFree(extra);
  Panel* list = panelNewExtra(0, 1, 0, 0, 0, 10, 5, 0, 0, 10, 1, 2, 30, 1, 3);
  EXPECT_EQ(list->extraSize, kListExtraSize + 4);
  const ScrollExt& geometry = scrollOf(list)->list;
  EXPECT_EQ(geometry.rows, 10);
  EXPECT_EQ(geometry.rowX, 1);
  EXPECT_EQ(geometry.rowY, 2);
  EXPECT_EQ(geometry.rowWidth, 30);
  EXPECT_EQ(geometry.rowHeight, 1);
  panelFree(list);
}

TEST_F(PanelModel, ReadOnlyModeRoundTrips) {
  // Covers kinds that a mode changes, kinds it leaves alone, and kinds that already carry 0x10.
  const uint8_t kinds[] = {1, 2, 7, 4, 5, 8, 3, 0x11, 0x14, 0};
  struct Case {
    std::vector<uint32_t> modes;
    std::vector<uint8_t> after;  // empty: the original kinds
  };
  // Mode 2 turns 1, 2 and 7 into 5, and 4 into 8, keeping the 0x10 bit: 0x11 becomes 0x15. Mode 1
  // sets 0x10 on every kind. A mode starts from the original kinds, not from those of the mode
  // before, so 3 then 2 gives the same as 2 alone.
  const Case cases[] = {
      {{2, 0}, {}},
      {{1, 0}, {}},
      {{3, 0}, {}},
      {{1, 3, 2, 0}, {}},
      {{2}, {5, 5, 5, 8, 5, 8, 3, 0x15, 0x18, 0}},
      {{1}, {0x11, 0x12, 0x17, 0x14, 0x15, 0x18, 0x13, 0x11, 0x14, 0x10}},
      {{3, 2}, {5, 5, 5, 8, 5, 8, 3, 0x15, 0x18, 0}},
      {{3, 1}, {0x11, 0x12, 0x17, 0x14, 0x15, 0x18, 0x13, 0x11, 0x14, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modes.size() << " modes, first " << c.modes[0]);
    Panel* panel = panelNew(0, 10, 0, 0, 0, 40, 20, 0, kNoField, 0);
    for (uint8_t kind : kinds) panelAddItem(panel, kind, 0, 0, 5, 0, 0, 5, 1, 0);
    for (uint32_t mode : c.modes) ASSERT_EQ(panelSetMode(panel, mode), 0);
    // Going back to mode 0 restores the kinds but does not leave the mode; only panelResetMode
    // does that.
    EXPECT_TRUE(panelInMode(panel));
    std::vector<uint8_t> now;
    for (int i = 0; i < panel->fieldCount; ++i) now.push_back(panel->fields[i].kind);
    EXPECT_EQ(now, c.after.empty() ? std::vector<uint8_t>(kinds, kinds + 10) : c.after);
    panelResetMode(panel);
    EXPECT_FALSE(panelInMode(panel));
    for (int i = 0; i < panel->fieldCount; ++i) EXPECT_EQ(panel->fields[i].kind, kinds[i]) << i;
    panelFree(panel);
  }
}

TEST_F(PanelModel, KindsSavedAndRestored) {
  Panel* panel = panelNew(0, 3, 0, 0, 0, 40, 20, 0, kNoField, 0);
  for (uint8_t kind : {1, 3, 4}) panelAddItem(panel, kind, 0, 0, 5, 0, 0, 5, 1, 0);
  uint8_t* kinds = nullptr;
  // Nothing has been saved yet, so there is nothing to restore.
  EXPECT_EQ(panelRestoreKinds(panel, 1, &kinds), -1);
  EXPECT_EQ(panelSaveKinds(panel, &kinds), 0);
  panelLockToFirst(panel);
  EXPECT_EQ(panel->fields[0].kind, kFieldItem);
  EXPECT_EQ(panel->fields[2].kind, 0x14);
  EXPECT_EQ(panelRestoreKinds(panel, 1, &kinds), 0);
  // The restore also clears the caller's pointer, so the saved kinds cannot be used twice.
  EXPECT_EQ(kinds, nullptr);
  EXPECT_EQ(panel->fields[2].kind, 4);
  // Without a pointer from the caller, save and restore still work as a pair on the panel.
  EXPECT_EQ(panelSaveKinds(panel), 0);
  panelMakeInputs(panel);
  EXPECT_EQ(panel->fields[1].kind, kFieldInput);
  EXPECT_EQ(panel->fields[2].kind, kFieldEditor);
  EXPECT_EQ(panelRestoreKinds(panel, 1), 0);
  EXPECT_EQ(panel->fields[1].kind, kFieldButton);
  panelFree(panel);
}

TEST_F(PanelModel, ACopyMovesItsInteriorTextsAndSharesNothing) {
  // The 32 extra bytes hold three texts, at 0, 8 and 16. Title, label and hint point into them, so
  // a copy has to shift these pointers to its own block, while statusText points outside and must
  // keep its text.
  Panel* panel = panelNew(0x0100, 2, 2, 0, 0, 40, 10, 0, kNoField, 32);
  char* inside = static_cast<char*>(panelExtra(panel));
  std::strcpy(inside, "Title");
  std::strcpy(inside + 8, "Label");
  std::strcpy(inside + 16, "Hint");
  panel->title = inside;
  panel->statusText = "outside";
  panelAddLabel(panel, 0, inside + 8, 1, 1);
  PanelField* field = panelAddItem(panel, kFieldInput, 0, 0, 5, 1, 2, 5, 1, 0);
  field->hint = inside + 16;
  panelAddItem(panel, kFieldInput, 0, 0, 5, 1, 3, 5, 1, 0);
  // The panel itself serves as a non-null mark here: a plain copy must drop savedScreen and the
  // menu, and one made with true keeps the menu's count.
  panel->savedScreen = panel;
  panel->globalKeysOff = 1;
  panel->menuItems = panel;
  panel->menuItemCount = 3;
  panelAllocFieldAtt(panel, panel->fieldCount);
  ASSERT_TRUE(panelFieldSetAttText(&panel->fields[0], "owned hint"));
  // Set before copying, so the copy must bring its own record of the original kinds:
  // panelResetMode on it works after the source is gone.
  ASSERT_EQ(panelSetMode(panel, 1), 0);

  Panel* copy = panelCopy(panel, false);
  Panel* kept = panelCopy(panel, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(kept->menuItemCount, 3u);
  panelFree(panel);  // the copies must not lean on anything of the source
  EXPECT_STREQ(copy->title, "Title");
  EXPECT_EQ(copy->title, static_cast<char*>(panelExtra(copy)));
  EXPECT_STREQ(copy->labels[0].text, "Label");
  EXPECT_STREQ(copy->fields[0].hint, "Hint");
  EXPECT_STREQ(copy->statusText, "outside");
  // The current field must lie in the copy's own array, not in that of the source.
  EXPECT_EQ(copy->currentField, &copy->fields[0]);
  EXPECT_EQ(copy->requestedField, 0);
  EXPECT_EQ(copy->savedScreen, nullptr);
  EXPECT_EQ(copy->globalKeysOff, 0u);
  EXPECT_EQ(copy->menuItems, nullptr);
  EXPECT_EQ(copy->menuItemCount, 0u);
  ASSERT_NE(copy->fields[1].att, nullptr);  // fresh records for every field
  EXPECT_STREQ(panelFieldAttText(&copy->fields[0]), "owned hint");
  // With a null expectation the check passes only if the text is null too: field 1 has a record
  // but no text.
  EXPECT_STREQ(panelFieldAttText(&copy->fields[1]), nullptr);
  EXPECT_TRUE(panelInMode(copy));
  panelResetMode(copy);
  EXPECT_EQ(copy->fields[0].kind, kFieldInput);
  panelFree(copy);
  panelFree(kept);
}

TEST_F(PanelModel, StrippingTheFrameNeverWritesTheCallersTexts) {
  static const char kLong[] = "a label far too long";
  // The frame takes one cell on each side: 10..20 by 5..10 becomes 11..19 by 6..9, so 9 wide and 4
  // high. Positions inside move by one, and larger sizes are cut to the new area.
  Panel* panel = panelNew(0x0203, 1, 3, 10, 5, 20, 10, 0, kNoField, 0);
  panelAddLabel(panel, 0, kLong, 3, 0);  // read-only storage: a write would crash
  panelAddLabel(panel, 0, "short", 0, 2);
  panelAddLabelBox(panel, 0, 2, 0, 12, 9, 1);
  panelAddItem(panel, kFieldInput, 0, 0, 5, 0, 3, 15, 8, 0);
  panelStripFrame(panel);
  EXPECT_EQ(panel->flags, 0x03u);
  EXPECT_EQ(panel->x1, 11);
  EXPECT_EQ(panel->y2, 9);
  EXPECT_STREQ(panel->labels[0].text, kLong);
  // The cut is kept as a length, not as a terminator written into the text. Code that draws or
  // measures a label must therefore go through panelLabelLength, as the text itself still has all
  // 20 characters.
  EXPECT_EQ(panelLabelLength(panel->labels[0]), 8);  // new width 9, cut to 8
  EXPECT_EQ(panelLabelLength(panel->labels[1]), 5);
  EXPECT_EQ(panel->labels[0].x, 2);
  EXPECT_EQ(panel->labels[1].x, 0);  // 0 stays 0
  EXPECT_EQ(panel->labels[2].boxX, 1);
  EXPECT_EQ(panel->labels[2].boxWidth, 9);
  EXPECT_EQ(panel->labels[2].boxHeight, 4);
  EXPECT_EQ(panel->fields[0].y, 2);
  EXPECT_EQ(panel->fields[0].width, 9);
  EXPECT_EQ(panel->fields[0].height, 4);
  panelStripFrame(panel);  // no frame bits any more: nothing
  EXPECT_EQ(panel->x1, 11);
  panelFree(panel);
}

TEST_F(PanelModel, MutatorsIgnoreIndexesOutsideTheRange) {
  Panel* panel = panelNew(0, 3, 1, 0, 0, 40, 10, 0, kNoField, 0);
  for (int i = 0; i < 3; ++i) panelAddItem(panel, kFieldInput, 0x55, 0, 5, 0, i, 5, 1, 0);
  panelAddLabel(panel, 0, "x", 0, 0);
  // -1 as the colour clears it: the 0x55 given on creation is gone.
  panelOrFieldColor(panel, 2, -1);
  EXPECT_EQ(panel->fields[2].color, 0u);
  panelOrFieldColor(panel, 3, -1);
  // As the index, -1 means every field and is not out of range. The set is stored plus one in bits
  // 8 to 11, so set 2 over 0x55 gives 0x355.
  panelSetFieldColorSet(panel, -1, 2);
  EXPECT_EQ(panel->fields[0].color, 0x355u);
  panelSetFieldColors(panel, 1, 4, 1, 9);
  EXPECT_EQ(panel->fields[1].color, 0x355u | 4u << 24 | 1u << 18 | 9u << 28);
  panelSetFieldAttr(panel, 0, 7, 12);
  EXPECT_EQ(panel->fields[0].color, 0x355u | 0x800 | 12u << 28);
  panelSetFieldAttr(panel, 0, 7, 16);  // colour out of range: nothing
  // The panel has one label, so index 1 is ignored, and so is the colour 16 in the next call.
  panelSetLabelColor(panel, 1, 3, 3);
  panelSetLabelColor(panel, 0, 16, -1);
  EXPECT_EQ(panel->labels[0].attr, 0u);
  panelSetFieldUser(panel, 3, 1, 2);
  panelSetFieldUser(panel, 1, 1, 2);
  EXPECT_EQ(panel->fields[1].user[1], 2u);
  panelSetHelpTopic(panel, std::string(300, 'q').c_str());
  // The topic is stored in upper case and cut to 254 characters.
  EXPECT_EQ(std::string(panel->ext->helpTopic), std::string(254, 'Q'));
  panelSetEditState(panel);
  EXPECT_TRUE(panelInEditState(panel));
  panelClearEditState(panel);
  EXPECT_FALSE(panelInEditState(panel));
  // This one only asks: it is true while the flag is not set.
  EXPECT_TRUE(panelStateFlagClear(panel));
  panelStateFlagSet(panel);
  EXPECT_FALSE(panelStateFlagClear(panel));
  panelFree(panel);
}

TEST_F(PanelModel, SourceNamesAreCopiedCutOrReplacedForMenus) {
  Panel* panel = panelNew(0, 0, 0, 0, 0, 40, 10, 0, kNoField, 0);
  char name[10] = "", file[256] = "";
  panel->resourceName = name;
  panel->resourceFile = file;
  char longName[] = "ABCDEFGHIJKL", lib[] = "lib.lbr";
  // The file comes before the name. Both are copied into the caller's buffers, and nine characters
  // plus the terminator just fill name.
  panelSetSource(panel, lib, longName);
  EXPECT_STREQ(name, "ABCDEFGHI");  // at most 9
  EXPECT_STREQ(file, "lib.lbr");
  // A writable array, so a write into it would show in the last check.
  char menu[] = "$MENU$";
  panel->resourceName = menu;
  panel->resourceFile = nullptr;
  panelSetOperMenuSource(panel);
  EXPECT_STREQ(panel->resourceName, "OPERMENU");
  EXPECT_STREQ(panel->resourceFile, "itemsyst.dbt");
  EXPECT_STREQ(menu, "$MENU$");  // replaced, not written
  panelFree(panel);
}

std::string bottomRow;
// Runs when a key is asked for, while the message is still on the screen. It keeps the bottom row
// for the test and answers 27, Esc, which ends the wait.
int32_t readsTheBottomRowThenEsc(MsgRecord* m) {
  std::string row;
  const auto& grid = conBackend().grid();
  const int cols = conState().cols;
  for (int x = 0; x < cols; ++x)
    row += static_cast<char>(grid[(conState().rows - 1) * cols + x].ch);
  bottomRow = row;
  static_cast<KeyMsg*>(m->object)->key = 27;
  return 1;
}

TEST_F(PanelModel, OutOfMemoryShowsOnTheStatusLineUntilEsc) {
  auto backend = std::make_unique<HeadlessConsole>(ConSize{60, 5}, ConSize{60, 5});
  conInstallBackend(std::move(backend));
  conOpen(-1);
  msgHandlerAdd(readsTheBottomRowThenEsc, kMsgKeyRead);
  uiOutOfMemory();  // the console's message while the console is open
  const std::string shown =
      kttest::iconvFromUtf8("CP866", "Не хватает памяти для работы программы нажмите ESC");
  EXPECT_NE(bottomRow.find(shown), std::string::npos);
  EXPECT_EQ(bottomRow.find('~'), std::string::npos);
  EXPECT_EQ(conBackend().grid()[4 * 60].ch, ' ');  // the row given back
  // Emptied so that the text of the first call cannot pass for output of the silent one.
  bottomRow.clear();
  uiSetSilent(1);
  uiOutOfMemory();
  EXPECT_EQ(bottomRow, "");
  // The silent setting is global and would otherwise reach later tests.
  uiSetSilent(0);
  conClose();
}

}  // namespace

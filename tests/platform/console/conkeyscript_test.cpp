// The key script's tokens and the physical keys behind them, with the
// kernel's key codes (which are the set-1 scan codes of the base keys) as
// an independent table.
#include "console/conkeyscript.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "console/conphyskeys.h"

namespace {

// Checks scripted input in two layers: names and characters become virtual keys, scan codes and
// shift states, and a whole script becomes a queue of items holding events, a control or a step
// such as a tick. Lock states and held mouse buttons carry over from token to token, so an item
// depends on those before it. A script with a token that is not understood is refused, and that
// token is reported as written.
TEST(PhysicalKeys, ScanCodesAreTheKernelsKeyCodes) {
  struct Case {
    const char* name;
    int scan;
    bool enhanced;
  };
  const Case cases[] = {
      {"Esc", KEY_ESC, false},
      {"Enter", KEY_ENTER, false},
      {"Tab", KEY_TAB, false},
      {"BS", KEY_BACKSPACE, false},
      {"Space", KEY_SPACE, false},
      {"A", KEY_A, false},
      {"M", KEY_M, false},
      {"Q", KEY_Q, false},
      {"Z", KEY_Z, false},
      {"0", KEY_0, false},
      {"1", KEY_1, false},
      {"9", KEY_9, false},
      {"F1", KEY_F1, false},
      {"F10", KEY_F10, false},
      {"F11", KEY_F11, false},
      {"F12", KEY_F12, false},
      {"Pad0", KEY_KP0, false},
      {"Pad5", KEY_KP5, false},
      {"Pad9", KEY_KP9, false},
      {"PadDot", KEY_KPDOT, false},
      {"PadStar", KEY_KPASTERISK, false},
      {"PadPlus", KEY_KPPLUS, false},
      {"PadMinus", KEY_KPMINUS, false},
      // The grey keys share the scan codes of the pad (or of /) and are enhanced.
      {"Home", KEY_KP7, true},
      {"Up", KEY_KP8, true},
      {"PgUp", KEY_KP9, true},
      {"Left", KEY_KP4, true},
      {"Right", KEY_KP6, true},
      {"End", KEY_KP1, true},
      {"Down", KEY_KP2, true},
      {"PgDn", KEY_KP3, true},
      {"Ins", KEY_KP0, true},
      {"Del", KEY_KPDOT, true},
      {"PadSlash", KEY_SLASH, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = conKeyByName(c.name);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->scan, c.scan);
    EXPECT_EQ(key->enhanced, c.enhanced);
  }
  // Names must match exactly: case counts, a modifier is not a key name, and the function keys run
  // from F1 to F12.
  for (const char* unknown : {"F0", "F13", "Pad10", "esc", "AB", "", "Shift"})
    EXPECT_FALSE(conKeyByName(unknown).has_value()) << unknown;
  // Punctuation is looked up by Windows virtual-key code, the same codes conTypeChar gives in the
  // next test, such as 222 for the double quote.
  const std::pair<uint16_t, int> punctuation[] = {
      {186, KEY_SEMICOLON}, {187, KEY_EQUAL},      {188, KEY_COMMA},      {189, KEY_MINUS},
      {190, KEY_DOT},       {191, KEY_SLASH},      {192, KEY_GRAVE},      {219, KEY_LEFTBRACE},
      {220, KEY_BACKSLASH}, {221, KEY_RIGHTBRACE}, {222, KEY_APOSTROPHE},
  };
  for (const auto& [vk, scan] : punctuation) EXPECT_EQ(conScanOfVk(vk), scan) << vk;
}

TEST(PhysicalKeys, CharactersByTheUsAndRussianLayouts) {
  struct Case {
    char32_t c;
    uint16_t vk;
    bool shift;
    uint8_t oem;
  };
  // The key is the one that types the character on either layout, and oem is its CP866 byte: ф
  // sits on A and is 0xE4. Without a key vk is 0; ░ still has its byte 0xB0, while the euro sign
  // has none and becomes a question mark.
  const Case cases[] = {
      {U'a', 'A', false, 'a'},  {U'Q', 'Q', true, 'Q'},   {U'5', '5', false, '5'},
      {U'%', '5', true, '%'},   {U'"', 222, true, '"'},   {U'~', 192, true, '~'},
      {U' ', 32, false, ' '},   {U'ф', 'A', false, 0xE4}, {U'Ф', 'A', true, 0x94},
      {U'ё', 192, false, 0xF1}, {U'Ж', 186, true, 0x86},  {U'ъ', 221, false, 0xEA},
      {U'€', 0, false, '?'},    {U'░', 0, false, 0xB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    const ConTypedChar t = conTypeChar(c.c);
    EXPECT_EQ(t.vk, c.vk);
    EXPECT_EQ(t.shift, c.shift);
    EXPECT_EQ(t.oem, c.oem);
  }
}

// A failed parse is recorded but does not stop the caller, which still gets whatever was read; the
// tests therefore assert the item count before they index.
std::deque<ConScriptItem> parse(const char* text) {
  std::deque<ConScriptItem> items;
  std::string bad;
  EXPECT_TRUE(conParseKeyScript(text, items, bad)) << bad;
  return items;
}

TEST(KeyScript, KeysGiveADownAndAnUpEvent) {
  const auto items = parse("C-S-F1  Num(on) Pad1 Caps(on) \"a\\\"\"");
  // Num(on) and Caps(on) make no item of their own, so five tokens leave three items. Their effect
  // shows in the control bits of the keys that follow.
  ASSERT_EQ(items.size(), 3u);
  const auto& f1 = items[0].events;
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_TRUE(f1[0].key.down);
  EXPECT_FALSE(f1[1].key.down);
  EXPECT_EQ(f1[0].key.vk, 112);
  EXPECT_EQ(f1[0].key.scan, 59);
  EXPECT_EQ(f1[0].key.control, kConLeftCtrl | kConShift);
  const auto& pad = items[1].events;
  EXPECT_EQ(pad[0].key.control, kConNumLock);
  EXPECT_EQ(pad[0].key.ch, '1');
  const auto& text = items[2].events;
  // Two characters with a down and an up each: a is at 0 and 1, the quote at 2 and 3.
  ASSERT_EQ(text.size(), 4u);
  // Text is typed as written: Caps Lock sets its bit below but does not turn a into A.
  EXPECT_EQ(text[0].key.ch, 'a');
  EXPECT_EQ(text[0].key.control, kConNumLock | kConCapsLock);
  EXPECT_EQ(text[2].key.vk, 222);  // the escaped quote
  EXPECT_EQ(text[2].key.control & kConShift, kConShift);
}

TEST(KeyScript, AltPadMouseAndSteps) {
  const auto items = parse(
      "AltPad(1,2,8) Press(5,6,R) Move(7,6) Release(7,6) DblClick(1,1) "
      "Wheel(-120) Resize(100,30) Tick(500) Sleep(0) Break Close A-Up");
  ASSERT_EQ(items.size(), 12u);
  const auto& alt = items[0].events;
  // Alt down, three digits down and up, Alt up: 1 + 3 * 2 + 1 = 8. The digit 8 goes down at index
  // 5 with scan code 72, which with the enhanced bit would be the grey Up key.
  ASSERT_EQ(alt.size(), 8u);
  EXPECT_EQ(alt[0].key.vk, 18);
  EXPECT_TRUE(alt[0].key.down);
  EXPECT_EQ(alt[1].key.scan, 79);
  EXPECT_EQ(alt[5].key.scan, 72);
  EXPECT_EQ(alt[5].key.control & kConEnhanced, 0u);
  EXPECT_EQ(alt[7].key.vk, 18);
  EXPECT_FALSE(alt[7].key.down);
  EXPECT_EQ(items[1].events[0].mouse.buttons, 2u);
  // Move names no button; the right one is still held from the Press before and stays so until the
  // Release.
  EXPECT_EQ(items[2].events[0].mouse.buttons, 2u);
  EXPECT_EQ(items[2].events[0].mouse.flags, kConMouseMoved);
  EXPECT_EQ(items[3].events[0].mouse.buttons, 0u);
  ASSERT_EQ(items[4].events.size(), 2u);
  EXPECT_EQ(items[4].events[0].mouse.flags, kConDoubleClick);
  // The wheel distance is the signed upper half of buttons, so the cast is needed to turn 0xFF88
  // back into -120.
  EXPECT_EQ(static_cast<int16_t>(items[5].events[0].mouse.buttons >> 16), -120);
  EXPECT_EQ(items[5].events[0].mouse.flags, kConMouseWheeled);
  EXPECT_EQ(items[6].kind, ConScriptItem::Kind::resize);
  EXPECT_EQ(items[6].size, (ConSize{100, 30}));
  EXPECT_EQ(items[7].kind, ConScriptItem::Kind::tick);
  EXPECT_EQ(items[7].ms, 500u);
  EXPECT_EQ(items[8].kind, ConScriptItem::Kind::sleep);
  EXPECT_EQ(items[9].control, ConControl::ctrlBreak);
  EXPECT_EQ(items[10].control, ConControl::close);
  // A- is the Alt prefix and Up the grey arrow, hence Alt together with the enhanced bit.
  EXPECT_EQ(items[11].events[0].key.control, kConLeftAlt | kConEnhanced);
}

TEST(KeyScript, TokensThatAreNotUnderstood) {
  // Wrong names, wrong argument counts, values out of range and brackets or quotes left open are
  // refused alike.
  const char* bad[] = {"Bogus",       "X-F1",     "F13",      "Press(1,2,Q)",  "AltPad(12)",
                       "Caps(maybe)", "\"open",   "Tick(-5)", "Resize(0,5)",   "Press(1,2)",
                       "Wheel(a)",    "Move(1,2", "C-",       "Release(1,2,3)"};
  for (const char* token : bad) {
    std::deque<ConScriptItem> items;
    std::string said;
    // A good token goes first, so the parser has to name the one it stopped at and not the whole
    // script.
    EXPECT_FALSE(conParseKeyScript(std::string("Esc ") + token, items, said)) << token;
    EXPECT_EQ(said, token);
  }
}

}  // namespace

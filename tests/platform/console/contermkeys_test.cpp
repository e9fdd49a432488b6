// The terminal's bytes decoded into Windows-style events: libtermkey's
// abstract instance fed by hand, as the terminal back end feeds it.
#include "console/contermkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Checks the decoder that turns terminal input into key and mouse events. Bytes go in by push with
// a time in milliseconds, and finished events are appended to the caller's vector. An unfinished
// sequence stays in the decoder, as partial tells, until more bytes complete it or finish settles
// it. Held mouse buttons and the last press are also kept between calls, so a test takes a new
// decoder where old state would disturb it and keeps one where that state is the subject.
std::vector<ConEvent> decode(ConTermDecoder& decoder, const std::string& bytes, uint64_t now = 0) {
  std::vector<ConEvent> out;
  decoder.push(bytes.data(), bytes.size(), now, out);
  return out;
}

// Short names keep the table rows narrow. The rows expect the left Ctrl and Alt throughout.
constexpr uint32_t S = kConShift, C = kConLeftCtrl, A = kConLeftAlt, E = kConEnhanced;

// The expected character follows Windows and not the byte received: 0x7F is Backspace with 8, 0x08
// is Ctrl+Backspace with 127, and the zero byte is Ctrl+Space with 32. A Cyrillic letter gives its
// key on the Russian layout and its CP866 byte, so а is F with 0xA0.
TEST(TerminalKeys, SequencesGiveTheirWindowsKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t vk, scan;
    uint8_t ch;
    uint32_t control;
  };
  // The modifier parameter is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: 5 means Ctrl, 4 means
  // Shift and Alt, 6 means Shift and Ctrl. Keys that type nothing have character 0.
  const Case cases[] = {
      {"F1", "\x1bOP", 112, 59, 0, 0},
      {"Ctrl+F1", "\x1b[1;5P", 112, 59, 0, C},
      {"Shift+F1", "\x1b[1;2P", 112, 59, 0, S},
      {"Ctrl+F5", "\x1b[15;5~", 116, 63, 0, C},
      {"Alt+Shift+F12", "\x1b[24;4~", 123, 88, 0, S | A},
      {"Alt+a",
       "\x1b"
       "a",
       'A', 30, 'a', A},
      {"Shift+Tab", "\x1b[Z", 9, 15, 9, S},
      {"Backspace", "\x7f", 8, 14, 8, 0},
      {"Ctrl+Backspace", "\x08", 8, 14, 127, C},
      {"Ctrl+Space", std::string(1, '\0'), 32, 57, 32, C},
      {"Ctrl+A", "\x01", 'A', 30, 1, C},
      {"Ctrl+Z", "\x1a", 'Z', 44, 26, C},
      {"Ctrl+C", "\x03", 'C', 46, 3, C},
      {"Tab", "\t", 9, 15, 9, 0},
      {"Enter", "\r", 13, 28, 13, 0},
      {"Ctrl+Enter", "\n", 13, 28, 10, C},
      {"Alt+Enter", "\x1b\r", 13, 28, 13, A},
      {"Home CSI 1~", "\x1b[1~", 36, 71, 0, E},
      {"End CSI 4~", "\x1b[4~", 35, 79, 0, E},
      {"Home CSI 7~", "\x1b[7~", 36, 71, 0, E},
      {"End CSI 8~", "\x1b[8~", 35, 79, 0, E},
      {"Home CSI H", "\x1b[H", 36, 71, 0, E},
      {"End CSI F", "\x1b[F", 35, 79, 0, E},
      {"Home SS3 H", "\x1bOH", 36, 71, 0, E},
      {"End SS3 F", "\x1bOF", 35, 79, 0, E},
      {"Ctrl+Up", "\x1b[1;5A", 38, 72, 0, C | E},
      {"Insert", "\x1b[2~", 45, 82, 0, E},
      {"Delete", "\x1b[3~", 46, 83, 0, E},
      {"Shift+Delete", "\x1b[3;2~", 46, 83, 0, S | E},
      {"PgUp", "\x1b[5~", 33, 73, 0, E},
      {"PgDn", "\x1b[6~", 34, 81, 0, E},
      {"pad 5 without Num Lock", "\x1b[E", 12, 76, 0, 0},
      {"Ctrl+1 by CSI u", "\x1b[49;5u", '1', 2, 0, C},
      {"Ctrl+Shift+A by CSI u", "\x1b[97;6u", 'A', 30, 1, S | C},
      {"a", "a", 'A', 30, 'a', 0},
      {"A", "A", 'A', 30, 'A', S},
      {"!", "!", '1', 2, '!', S},
      {"Cyrillic a", "\xd0\xb0", 'F', 33, 0xA0, 0},
      {"Cyrillic capital Ya", "\xd0\xaf", 'Z', 44, 0x9F, S},
      {"Alt+Cyrillic a", "\x1b\xd0\xb0", 'F', 33, 0xA0, A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConTermDecoder decoder("xterm-256color");
    const auto events = decode(decoder, c.bytes);
    // One event for each press: these bytes tell of no release, so just the down event comes.
    ASSERT_EQ(events.size(), 1u);
    const ConKeyEvent& down = events[0].key;
    EXPECT_EQ(events[0].kind, ConEventKind::key);
    EXPECT_TRUE(down.down);
    EXPECT_EQ(down.vk, c.vk);
    EXPECT_EQ(down.scan, c.scan);
    EXPECT_EQ(down.ch, c.ch);
    EXPECT_EQ(down.control, c.control);
    EXPECT_FALSE(decoder.partial());
  }
}

TEST(TerminalKeys, WhatNoKeyTypesIsDropped) {
  const std::string cases[] = {
      "\xe2\x82\xac",           // the euro sign: no key of either layout
      "\x1b[99x",               // an unknown CSI
      "\x1b[?1049;1$y",         // a mode report
      "\x1b]0;title\x07",       // a string
      "\x1b[25~",               // F13 and above
      std::string("\xff\xfe"),  // not UTF-8
      "\x1b[<70;1;1M",          // a mouse button we do not know
  };
  for (const std::string& bytes : cases) {
    // A new decoder for each row, so that bytes held back from one cannot change the next.
    ConTermDecoder decoder("xterm-256color");
    // The message leaves out the first byte, which in the sequence rows is an ESC that a terminal
    // showing it would act on.
    EXPECT_TRUE(decode(decoder, bytes).empty()) << bytes.substr(1);
  }
}

// The characters of CP866 that no key of the US or Russian layout types
// arrive without a key, each with its byte as glibc's iconv gives it; a
// pasted text keeps them in place.
TEST(TerminalKeys, CodePageCharactersWithoutAKeyArriveWithTheirBytes) {
  const std::string keyless = "№°·√■¤ЄєЇїЎў░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀";
  const std::string bytes = kttest::iconvFromUtf8("CP866", keyless);
  ConTermDecoder decoder("xterm-256color");
  const auto events = decode(decoder, keyless);
  // CP866 has one byte per character, so the byte count is also the number of events expected.
  ASSERT_EQ(events.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(events[i].kind, ConEventKind::key);
    EXPECT_TRUE(events[i].key.down);
    EXPECT_EQ(events[i].key.vk, 0) << i;
    EXPECT_EQ(events[i].key.ch, static_cast<uint8_t>(bytes[i])) << i;
  }
  const std::string pasted = "Счёт №5";
  const auto paste = decode(decoder, "\x1b[200~" + pasted + "\x1b[201~");
  std::string typed;
  // Joining the characters in order shows a lost, repeated or misplaced one: № has no key but must
  // come right before the 5.
  for (const ConEvent& e : paste) typed += static_cast<char>(e.key.ch);
  EXPECT_EQ(typed, kttest::iconvFromUtf8("CP866", pasted));
}

TEST(TerminalKeys, APasteIsTypedCharacters) {
  ConTermDecoder decoder("xterm-256color");
  // The two markers around the paste give no events of their own, so h, i and the return make
  // three.
  const auto events = decode(decoder, "\x1b[200~hi\r\x1b[201~");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].key.ch, 'h');
  EXPECT_EQ(events[1].key.ch, 'i');
  EXPECT_EQ(events[2].key.vk, 13);
}

TEST(TerminalKeys, ALoneEscapeWaitsForTheRestThenIsEsc) {
  ConTermDecoder decoder("xterm-256color");
  // An ESC may be the key itself or the start of a sequence, so push holds it back, and waitMs
  // tells how long to wait before finish is called.
  EXPECT_TRUE(decode(decoder, "\x1b").empty());
  EXPECT_TRUE(decoder.partial());
  EXPECT_GT(decoder.waitMs(), 0);
  std::vector<ConEvent> out;
  // With nothing more to come, the ESC held back is the Esc key, and the decoder can be used again
  // for the next sequence.
  decoder.finish(0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key.vk, 27);
  EXPECT_EQ(out[0].key.control, 0u);
  EXPECT_FALSE(decoder.partial());
  // A sequence split across two reads is one key.
  EXPECT_TRUE(decode(decoder, "\x1b[1;").empty());
  // Joined to the part held back this is ESC [1;5P, the Ctrl+F1 of the table.
  const auto f1 = decode(decoder, "5P");
  ASSERT_EQ(f1.size(), 1u);
  EXPECT_EQ(f1[0].key.vk, 112);
  EXPECT_EQ(f1[0].key.control, C);
}

// Text is taken apart from libtermkey while it holds nothing back: a read
// split anywhere, even inside a sequence or before the key after an ESC,
// gives the keys the whole read gives.
TEST(TerminalKeys, AReadSplitAnywhereGivesTheSameKeys) {
  // The literal is broken between \x1b and a because a hex escape takes in every hex digit after
  // it and would run on into the a.
  const std::string bytes =
      "ab c\x1bOPx\x1b[1;5Pyz \x1b"
      "a\x1b[<0;12;7M!\xd0\x9f\xd1\x80q\r\x1b[15;2~~\x1bO"
      "A\x7f.\x1b[Z";
  ConTermDecoder whole("xterm-256color");
  const auto expected = decode(whole, bytes);
  // Counted by hand: a, b, space and c are 0 to 3, F1 is 4, x is 5, Ctrl+F1 is 6, y, z and space
  // are 7 to 9 and Alt+a is 10. The mouse report is 11 and the closing Shift+Tab is 22.
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(expected[0].key.ch, 'a');
  EXPECT_EQ(expected[4].key.vk, 112);  // ESC O P: F1
  EXPECT_EQ(expected[5].key.ch, 'x');
  EXPECT_EQ(expected[10].key.ch, 'a');  // ESC a: Alt+a
  EXPECT_EQ(expected[10].key.control, A);
  // Step 1 cuts between all bytes, so also inside the two-byte Cyrillic letters. As finish is not
  // called, an ESC at the end of a part must wait for the next push.
  for (std::size_t step : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(step);
    ConTermDecoder split("xterm-256color");
    std::vector<ConEvent> events;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      const auto part = decode(split, bytes.substr(at, step));
      events.insert(events.end(), part.begin(), part.end());
    }
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(events[i].kind, expected[i].kind);
      EXPECT_EQ(events[i].key.vk, expected[i].key.vk);
      EXPECT_EQ(events[i].key.ch, expected[i].key.ch);
      EXPECT_EQ(events[i].key.control, expected[i].key.control);
      EXPECT_EQ(events[i].mouse.x, expected[i].mouse.x);
    }
  }
}

TEST(TerminalKeys, BrokenAndOverlongSequencesNeverHoldInputBack) {
  ConTermDecoder decoder("xterm-256color");
  const std::string overlong = "\x1b[" + std::string(20000, '1') + "x";
  // What the overlong sequence itself gives is left open; the q after it must come out, and come
  // last.
  auto events = decode(decoder, overlong + "q");
  std::vector<ConEvent> rest;
  // The decoder may still be waiting at the end of the bytes. What finish releases is younger than
  // the events already given and goes behind them.
  if (decoder.partial()) decoder.finish(0, rest);
  events.insert(events.end(), rest.begin(), rest.end());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().key.ch, 'q');

  // Random bytes: the decoder ends, and only keys and mouse events come.
  const std::string noise = kttest::randomBytes(200000, 44);
  ConTermDecoder random("xterm-256color");
  // The offset doubles as the clock, so time never runs backwards. A chunk that leaves something
  // pending is finished at once.
  for (std::size_t at = 0; at < noise.size(); at += 61) {
    const std::string chunk = noise.substr(at, 61);
    std::vector<ConEvent> out;
    random.push(chunk.data(), chunk.size(), at, out);
    if (random.partial()) random.finish(at, out);
    for (const ConEvent& e : out) {
      ASSERT_TRUE(e.kind == ConEventKind::key || e.kind == ConEventKind::mouse);
      // Reports count columns from 1 and events from 0, so a random report of column 0 must not
      // come out as -1.
      if (e.kind == ConEventKind::mouse) {
        ASSERT_GE(e.mouse.x, 0);
      }
    }
  }
  EXPECT_FALSE(random.partial());
  // Whatever state the noise left behind, a plain letter must still be exactly one key event.
  const auto after = decode(random, "z");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].key.ch, 'z');
}

// In these reports M ends a press and m a release. The first number is the button, 0 left, 1
// middle and 2 right, with 16 added for Ctrl and 32 for a move; 64 and 65 are the wheel. Positions
// count from 1, so 5;3 becomes 4,2.
TEST(TerminalMouse, ReportsBecomeWindowsMouseEvents) {
  struct Step {
    const char* what;
    const char* bytes;
    uint64_t ms;
    int x, y;
    // The buttons are those held after the event, left 1, right 2 and middle 4, so right pressed
    // while left is held gives 3. For the wheel the upper half holds the distance, 120 or 0xFF88
    // for -120.
    uint32_t buttons, flags, control;
  };
  const Step steps[] = {
      {"left press", "\x1b[<0;5;3M", 1000, 4, 2, 1, 0, 0},
      {"drag", "\x1b[<32;6;3M", 1010, 5, 2, 1, kConMouseMoved, 0},
      {"right press while left held", "\x1b[<2;6;3M", 1020, 5, 2, 3, 0, 0},
      {"left release", "\x1b[<0;6;3m", 1030, 5, 2, 2, 0, 0},
      {"right release", "\x1b[<2;6;3m", 1040, 5, 2, 0, 0, 0},
      {"middle press", "\x1b[<1;1;1M", 1050, 0, 0, 4, 0, 0},
      {"middle release", "\x1b[<1;1;1m", 1060, 0, 0, 0, 0, 0},
      {"wheel away", "\x1b[<64;2;2M", 1070, 1, 1, 120u << 16, kConMouseWheeled, 0},
      {"wheel towards", "\x1b[<65;2;2M", 1080, 1, 1, 0xFF88u << 16, kConMouseWheeled, 0},
      {"Ctrl+left press", "\x1b[<16;9;9M", 1090, 8, 8, 1, 0, C},
      {"release", "\x1b[<0;9;9m", 1100, 8, 8, 0, 0, 0},
      {"second press on the cell within 500 ms", "\x1b[<0;9;9M", 1590, 8, 8, 1, kConDoubleClick, 0},
      {"release", "\x1b[<0;9;9m", 1600, 8, 8, 0, 0, 0},
      {"a third press starts anew", "\x1b[<0;9;9M", 1700, 8, 8, 1, 0, 0},
      {"release", "\x1b[<0;9;9m", 1710, 8, 8, 0, 0, 0},
      {"later than 500 ms", "\x1b[<0;9;9M", 2211, 8, 8, 1, 0, 0},
      {"release", "\x1b[<0;9;9m", 2220, 8, 8, 0, 0, 0},
      {"another cell", "\x1b[<0;10;9M", 2230, 9, 8, 1, 0, 0},
  };
  // One decoder for the whole list, as double clicks depend on earlier presses. From 1090 to 1590
  // is exactly 500 ms and still counts, though Ctrl was held the first time. The press at 1700
  // follows a double click and is single; 2211 is 511 ms later and single too. At 2230 only 19 ms
  // have passed, but the cell differs.
  ConTermDecoder decoder("xterm-256color");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const auto events = decode(decoder, s.bytes, s.ms);
    ASSERT_EQ(events.size(), 1u);
    const ConMouseEvent& m = events[0].mouse;
    EXPECT_EQ(events[0].kind, ConEventKind::mouse);
    EXPECT_EQ(m.x, s.x);
    EXPECT_EQ(m.y, s.y);
    EXPECT_EQ(m.buttons, s.buttons);
    EXPECT_EQ(m.flags, s.flags);
    EXPECT_EQ(m.control, s.control);
  }
}

}  // namespace

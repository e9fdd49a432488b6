// Key and mouse events become key codes.
#include "inputfixture.h"

namespace {

// Feeds made-up key, mouse and resize events to the console back end and checks the key codes that
// the input functions return for them. Translation keeps state between events, such as the held
// button, the mouse position and digits typed with Alt, so within a test the order of events and
// table rows matters. Beside the code, the tests read the modifier flags, scan code and mouse
// position, which describe the event read last.
constexpr uint32_t kCtrl = kConLeftCtrl, kAlt = kConLeftAlt, kShift = kConShift;

TEST_F(InputTest, KeysByColumnAltThenCtrlThenShift) {
  struct Case {
    const char* what;
    uint16_t vk, scan;
    uint8_t ch;
    uint32_t control;
    int code;
  };
  // When several modifiers are down, Alt wins over Ctrl and Ctrl over Shift: Alt+Shift+a and
  // Ctrl+Alt+a both give 286, the code of Alt+a. Ctrl+Alt+F7 is an exception with a code of its
  // own. The enhanced flag separates grey keys from the pad, so Del with Num Lock on is '.' on the
  // pad but 339 as the grey key.
  const Case cases[] = {
      {"a", 65, 30, 'a', 0, 97},
      {"Shift+a", 65, 30, 'A', kShift, 65},
      {"Ctrl+a", 65, 30, 1, kCtrl, 1},
      {"Alt+a", 65, 30, 'a', kAlt, 286},
      {"Alt+Shift+a", 65, 30, 'A', kAlt | kShift, 286},
      {"Ctrl+Alt+a", 65, 30, 0, kAlt | kConRightCtrl, 286},
      {"F1", 112, 59, 0, 0, 315},
      {"Shift+F1", 112, 59, 0, kShift, 340},
      {"Ctrl+F1", 112, 59, 0, kConRightCtrl, 350},
      {"Alt+F1", 112, 59, 0, kConRightAlt, 360},
      {"F10", 121, 68, 0, 0, 324},
      {"F11", 122, 87, 0, 0, 389},
      {"Alt+F12", 123, 88, 0, kAlt, 396},
      {"Alt+F7", 118, 65, 0, kAlt, 366},
      {"Ctrl+Alt+F7", 118, 65, 0, kAlt | kCtrl, 768},
      {"Up", 38, 72, 0, kConEnhanced, 328},
      {"Ctrl+Up", 38, 72, 0, kConEnhanced | kCtrl, 397},
      {"Esc", 27, 1, 27, 0, 27},
      {"Alt+Esc", 27, 1, 0, kAlt, 257},
      {"Space", 32, 57, ' ', 0, 32},
      {"Ctrl+Space", 32, 57, 0, kCtrl, 259},
      {"Ctrl+Enter", 13, 28, 10, kCtrl, 10},
      {"Shift+Tab", 9, 15, 9, kShift, 271},
      {"Ctrl+Backspace", 8, 14, 127, kCtrl, 127},
      {"Ctrl+6", 54, 7, 0, kCtrl, 30},
      {"Ctrl+;", 186, 39, 0, kCtrl, 0},                   // nothing in that column
      {"Del, Num Lock on", 46, 83, 0, kConNumLock, '.'},  // the pad's point
      {"grey Del, Num Lock on", 46, 83, 0, kConNumLock | kConEnhanced, 339},
      {"Ctrl+Del", 46, 83, 0, kCtrl | kConEnhanced, 403},
      {"grey /", 191, 53, '/', kConEnhanced, '/'},
      {"Ctrl+grey /", 191, 53, 0, kConEnhanced | kCtrl, 405},  // pad divide
      {"Shift+pad 7", 103, 71, 0, kShift, 327},
      {"a key with no row", 255, 0, 0, 0, 0},
      {"the console's own character", 65, 30, 0xE4, 0, 0xE4},  // a Cyrillic layout of the system
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(press(c.vk, c.scan, c.ch, c.control), c.code);
  }
}

TEST_F(InputTest, EveryCodeKeepsItsModifierFlagsAndScanCode) {
  press(112, 59, 0, kShift | kConRightCtrl | kConScrollLock | kConNumLock | kConCapsLock);
  // The right Ctrl has its own bit, 4, and the three lock keys are reported together with the
  // modifiers. Right Alt alone gives 8 below, so the flags of the earlier key are replaced and not
  // added to.
  EXPECT_EQ(conGetModFlags(), 1 | 4 | 0x10 | 0x20 | 0x40);
  EXPECT_EQ(conGetScanCode(), 59);
  press(65, 30, 'a', kConRightAlt);
  EXPECT_EQ(conGetModFlags(), 8);
}

TEST_F(InputTest, FAndOThatTheConsoleCannotTranslate) {
  struct Case {
    uint16_t vk;
    uint32_t control;
    int code;
  };
  // The console hands over '?' for these keys, so the code is chosen from the virtual key. Shift
  // and Caps Lock each select the other case, and together they cancel out: F with both gives 243,
  // as with neither.
  const Case cases[] = {{'F', 0, 243},
                        {'F', kShift, 242},
                        {'F', kConCapsLock, 242},
                        {'F', kShift | kConCapsLock, 243},
                        {'O', 0, 245},
                        {'O', kShift, 244},
                        {'O', kConCapsLock, 244}};
  for (const Case& c : cases)
    EXPECT_EQ(press(c.vk, 0, '?', c.control), c.code) << c.vk << c.control;
  // Other keys that arrive as '?' keep that character; the replacement is limited to particular
  // keys.
  EXPECT_EQ(press('G', 34, '?', 0), '?');
}

TEST_F(InputTest, AltAndTheNumericPad) {
  // Plays one Alt entry: Alt down, each pad key down and up, then Alt up with its flag already
  // cleared. All digits carry the same virtual key 97, so only the scan code can tell them apart.
  auto altPad = [&](std::vector<uint16_t> scans, uint32_t enhanced = 0) {
    std::vector<ConEvent> events{key(true, 18, 56, 0, kAlt)};
    for (uint16_t scan : scans) {
      events.push_back(key(true, 97, scan, 0, kAlt | enhanced));
      events.push_back(key(false, 97, scan, 0, kAlt | enhanced));
    }
    events.push_back(key(false, 18, 56, 0, 0));
    return codes(events);
  };
  // The number typed is taken modulo 256: 1005 gives 237, 315 gives 59 and 7894 gives 214. 256
  // gives 0, which means no key. Only four digits count: 0 1 2 8 followed by 3 stays 128.
  struct Case {
    const char* what;
    std::vector<uint16_t> scans;
    int code;
  };
  // Scan codes of the pad: 7 8 9 = 71 72 73, 4 5 6 = 75 76 77, 1 2 3 = 79 80 81, 0 = 82.
  const Case cases[] = {
      {"1 2 8", {79, 80, 72}, 128},
      {"0 1 2 8 and a fifth digit", {82, 79, 80, 72, 81}, 128},
      {"0 6 5", {82, 77, 76}, 65},
      {"1 0 0 5 wraps as on the console", {79, 82, 82, 76}, 1005 % 256},
      {"0 3 1 5 is no F1", {82, 81, 79, 76}, 315 % 256},
      {"2 5 6 gives no key", {80, 76, 77}, 0},
      {"7 8 9 4", {71, 72, 73, 75}, 7894 % 256},
      {"no digits", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> got = altPad(c.scans);
    // The character comes from the release of Alt, the last event. Everything before it must give
    // 0, or the digits would also act as keys. Even with no digits there are two events, so back()
    // has something to return.
    EXPECT_EQ(got.back(), c.code);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], 0) << i;
  }
  // A grey key ends the entry and is itself translated with Alt.
  const std::vector<int> grey =
      codes({key(true, 18, 56, 0, kAlt), key(true, 97, 79, 0, kAlt),
             key(true, 36, 71, 0, kAlt | kConEnhanced), key(false, 18, 56, 0, 0)});
  // The third event gives 407 at once, and the release of Alt then gives 0: the digit typed before
  // the grey key is forgotten.
  EXPECT_EQ(grey, (std::vector<int>{0, 0, 407, 0}));
  // After Alt alone, pad keys are keys again.
  EXPECT_EQ(codes({key(true, 18, 56, 0, kAlt), key(false, 18, 56, 0, 0)}),
            (std::vector<int>{0, 0}));
  EXPECT_EQ(press(97, 79, '1', kConNumLock), '1');
}

TEST_F(InputTest, MouseButtonsWheelAndResize) {
  struct Case {
    const char* what;
    ConEvent event;
    int code;
  };
  // The rows are one continuous sequence, so none can be moved alone. The second drag gives 0
  // because the mouse is still at (4,2), and the second release gives 0 because no button is held
  // any more. The wheel's turn is in the upper 16 bits as a signed number: 0xFF88 is -120, and
  // zero counts as a turn away. The last key is read again, which shows that pressing two buttons
  // at once left none held.
  const Case cases[] = {
      {"left press", mouse(3, 2, 1), 513},
      {"drag", mouse(4, 2, 1, kConMouseMoved), 516},
      {"no move", mouse(4, 2, 1, kConMouseMoved), 0},
      {"a key while the button is held is lost", key(true, 65, 30, 'a'), 0},
      {"release", mouse(4, 2, 0), 515},
      {"release again", mouse(4, 2, 0), 0},
      {"right press", mouse(1, 1, 2), 517},
      {"right drag", mouse(2, 1, 2, kConMouseMoved), 519},
      {"right release", mouse(2, 1, 0), 518},
      {"middle press", mouse(1, 1, 4), 508},
      {"middle drag", mouse(1, 2, 4, kConMouseMoved), 510},
      {"middle release", mouse(1, 2, 0), 509},
      {"double click", mouse(5, 1, 1, kConDoubleClick), 520},
      {"its release", mouse(5, 1, 0), 515},
      {"two buttons", mouse(5, 1, 3), 0},
      {"wheel away", mouse(0, 0, 120u << 16, kConMouseWheeled), 521},
      {"wheel toward", mouse(0, 0, 0xFF88u << 16, kConMouseWheeled), 511},
      {"wheel zero", mouse(0, 0, 0, kConMouseWheeled), 521},
      {"the key again", key(true, 65, 30, 'a'), 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codes({c.event})[0], c.code);
  }
  codes({mouse(0, 0, 0xFF88u << 16, kConMouseWheeled)});
  // After a wheel event the scan code holds the signed turn, so a caller can tell how far the
  // wheel moved and not just which way.
  EXPECT_EQ(conGetScanCode(), -120);

  codes({mouse(30, -4, 1, 0, kShift)});  // clamped to the screen
  int x = 0, y = 0;
  conGetMousePos(&x, &y);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(conGetModFlags(), 1);
  // Releases the button so that the resize below is read with none held.
  codes({mouse(30, -4, 0)});

  ConEvent resize{};
  resize.kind = ConEventKind::resize;
  backend_->setSize({8, 3});
  backend_->inject(resize, false);
  EXPECT_EQ(conReadInput(3, 0), 500);
  // After a resize these coordinates are the new columns and rows, not a place on the screen. The
  // back end's size has to be set before the event is injected, as the event itself carries none.
  conGetMousePos(&x, &y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(conState().cols, 8);
}

// conGetKeyOnly reads on past an unwanted event until it has a key, while conReadInput with no
// waiting time answers 0 after dropping one. Dropped events are gone for good, which is why
// nothing is pending after the four reads.
TEST_F(InputTest, MasksLeaveOutKeysOrMouse) {
  backend_->inject(mouse(1, 1, 1), false);
  backend_->inject(key(true, 65, 30, 'a'), false);
  backend_->inject(mouse(1, 1, 0), false);
  backend_->inject(key(true, 66, 48, 'b'), false);
  EXPECT_EQ(conGetKeyOnly(), 'a');   // the press is read and dropped
  EXPECT_EQ(conReadInput(2, 0), 0);  // so its release finds no button held
  EXPECT_EQ(conReadInput(2, 0), 0);  // the key is read and dropped
  EXPECT_EQ(backend_->pending(), 0u);
  backend_->inject(mouse(2, 2, 4), false);
  EXPECT_EQ(conGetMouse(), 508);
}

TEST_F(InputTest, DragsAreCoalescedUpToTheNewest) {
  EXPECT_EQ(codes({mouse(1, 1, 1)})[0], 513);
  // One read takes the first four of these six events and answers with the move to (5,2). It stops
  // at the release because the button state changes there; merging past it would lose the release.
  for (const ConEvent& e :
       {mouse(2, 1, 1, kConMouseMoved), mouse(3, 1, 1, kConMouseMoved), key(true, 65, 30, 'a'),
        mouse(5, 2, 1, kConMouseMoved), mouse(6, 2, 0), mouse(7, 2, 1, kConMouseMoved)})
    backend_->inject(e, false);
  EXPECT_EQ(conReadInput(3, 0), 516);
  int x = 0, y = 0;
  conGetMousePos(&x, &y);
  EXPECT_EQ(x, 5);                     // the newest move; the key between was dropped
  EXPECT_EQ(backend_->pending(), 2u);  // the release and what follows stay
  EXPECT_EQ(conReadInput(3, 0), 515);
}

TEST_F(InputTest, InjectedKeysAreTranslatedLikeTypedOnes) {
  struct Case {
    int code, flags, scan;
    int read;
  };
  // An injected code is first turned back into a key event and then translated again on reading.
  // That is why 366 with Ctrl and Alt comes out as 768, and why 9999, which belongs to no key,
  // comes out as 0.
  const Case cases[] = {
      {315, 0, 59, 315},       {'a', 0, 30, 'a'},
      {1, kConModCtrl, 30, 1}, {366, kConModAlt | kConModCtrl, 65, 768},
      {328, 0, 72, 328},       {9999, 0, 0, 0},     // no row holds it
      {0xFC, 0, 0, 0xFC},      {0xF8, 0, 0, 0xF8},  // "№" and "°": no key, still characters
  };
  for (const Case& c : cases) {
    conInjectKey(c.code, c.flags, c.scan);
    EXPECT_EQ(conReadInput(3, 0), c.read) << c.code;
  }
  conInjectKey(286, kConModAlt | kConModShift | kConModCaps, 30);
  ConEvent e{};
  ASSERT_EQ(conReadInput(3, 0), 286);
  EXPECT_EQ(conGetModFlags(), kConModAlt | kConModShift | kConModCaps);
  conInjectKey('x', 0, 45);
  // Looks at the event without translating it: the virtual key is the capital 'X' although the
  // character is 'x', as in a typed key.
  ASSERT_TRUE(backend_->peek(0, e));
  EXPECT_EQ(e.key.vk, 'X');
  EXPECT_EQ(e.key.ch, 'x');
  EXPECT_TRUE(e.key.down);
}

TEST_F(InputTest, MouseArrowsWhileDraggingOutOfAnArea) {
  codes({mouse(4, 1, 1)});  // pressed inside the area (3,1)-(6,2)
  struct Case {
    int x, y, code, result;
  };
  // The area starts at (3,1) and is 4 wide and 2 high, so columns 3 to 6 and rows 1 to 2 are
  // inside. (7,1) is just past the right edge and gives 333, while (5,2) is inside and keeps its
  // code. A press (513) is never turned into an arrow. (2,0) is both above and to the left, and
  // gives 328, the Up key.
  const Case cases[] = {
      {4, 0, 516, 328}, {4, 3, 516, 336}, {2, 2, 516, 331}, {7, 1, 514, 333},
      {5, 2, 516, 516}, {4, 0, 513, 513}, {2, 0, 514, 328},  // above wins
  };
  for (const Case& c : cases) {
    codes({mouse(c.x, c.y, 1, kConMouseMoved)});
    EXPECT_EQ(conMouseArrow(3, 1, 4, 2, c.code), c.result) << c.x << "," << c.y;
  }
  // The press was at (4,1), outside this area of columns 0 to 1 in row 3, so a drag that began
  // elsewhere does not scroll it.
  EXPECT_EQ(conMouseArrow(0, 3, 2, 1, 516), 516);  // pressed elsewhere
}

TEST_F(InputTest, FlushForgetsPendingInputAndTheHeldButton) {
  codes({mouse(4, 1, 1)});
  backend_->inject(key(true, 65, 30, 'a'), false);
  // Flushing must forget the held button as well as the queued events. Otherwise the 'b' that
  // follows would be dropped, as keys are during a drag.
  conFlushInput();
  EXPECT_EQ(backend_->pending(), 0u);
  EXPECT_EQ(press(66, 48, 'b'), 'b');  // no button held any more
}

TEST_F(InputTest, IdleCallbacksAndTheKeyTimer) {
  // Static, so that the lambdas can use it without a capture and still convert to plain callback
  // functions. It is set to 0 again below in case the test runs more than once in one process.
  static int idles = 0;
  idles = 0;
  EXPECT_EQ(conSetIdleProc([] { ++idles; }), nullptr);
  EXPECT_EQ(conSetKeyIdleProc([] { return idles >= 2 ? 1000 : 0; }), nullptr);
  EXPECT_EQ(conSetKeyTimer(0), kConInfinite);
  // The setter answers the previous timer. After 0 was set the previous value still reads as
  // infinite, so 0 does not mean a timer that has already run out.
  EXPECT_EQ(conSetKeyTimer(100), kConInfinite);
  EXPECT_EQ(conPollInput(10), 0);
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(conPollInput(10), 0);
  EXPECT_EQ(conPollInput(10), 1000);  // the key-returning callback answered
  // The three polls of 10 ms without input add up to 30 on the back end's clock.
  EXPECT_EQ(backend_->tickMs(), 30u);
  backend_->inject(key(true, 65, 30, 'a'), false);
  EXPECT_EQ(conPollInput(10), 'a');
  EXPECT_EQ(conGetIdleProc() != nullptr, true);
  // Both callbacks are taken out at the end, so that later tests do not call them while waiting
  // for input.
  conSetIdleProc(nullptr);
  conSetKeyIdleProc(nullptr);
}

}  // namespace

// The key queue: ring, pushed-back code, folding and the readers.
#include "ui/con/keyqueue.h"

#include "inputfixture.h"

namespace {

constexpr uint32_t kCtrl = kConLeftCtrl, kAlt = kConLeftAlt, kShift = kConShift;

class KeyQueueTest : public InputTest {
 protected:
  // Runs before the base class closes the console. keyPop drains the ring until it gives 0, and
  // swapping in 0 empties the separate pushed-back slot, so no code leaks into the next test.
  void TearDown() override {
    while (keyPop()) {
    }
    const int none = 0;
    keySwapPending(&none);
    InputTest::TearDown();
  }
};

TEST_F(KeyQueueTest, TheRingKeepsSixtyFourCodes) {
  // Pushes 1001 to 1065 into 64 places. The last code popped is 1064, so a full ring drops the new
  // code and keeps the older ones.
  for (int i = 1; i <= 65; ++i) keyPush(1000 + i);
  int popped = 0, last = 0;
  while (const int code = keyPop()) {
    ++popped;
    last = code;
  }
  EXPECT_EQ(popped, kKeyRingSize);
  EXPECT_EQ(last, 1064);
  EXPECT_EQ(keyPop(), 0);
  // The 0 ends the list, so 4 is never queued. The byte E4 must come back as 228, not as a
  // negative number from a signed char.
  const int many[] = {1, 2, 3, 0, 4};
  keyPushMany(many);
  keyPushText("\xE4z");
  const int expected[] = {1, 2, 3, 0xE4, 'z', 0};
  for (const int code : expected) EXPECT_EQ(keyPop(), code);
}

TEST_F(KeyQueueTest, PushClearsTheScanCodeAndFlagsAndUngetMarksThem) {
  press(112, 59, 0, kShift);
  keyPush(1001);
  EXPECT_EQ(conGetScanCode(), 0);
  EXPECT_EQ(conGetModFlags(), 0);
  // The bit 1 that this Shift press sets outlives keyUnget, which adds its mark to it; keyPush
  // above zeroes the flags.
  press(112, 59, 0, kShift);
  keyUnget(27);
  EXPECT_EQ(conGetModFlags(), 1 | kKeyUngetFlag);
  EXPECT_EQ(conGetScanCode(), 0);
}

TEST_F(KeyQueueTest, APushedBackCodeWinsWithoutAskingTheConsole) {
  keyPush(1005);
  keyUnget(27);
  // Stays 0 while 27 is pushed back, though 1005 already waits in the ring, and turns 1 once 27 is
  // read.
  EXPECT_EQ(keyPendingCommand(), 0);
  EXPECT_EQ(keyRead(), 27);  // no script: asking the console would starve the test
  EXPECT_EQ(keyPendingCommand(), 1);
  EXPECT_EQ(keyRead(), 1005);
  EXPECT_EQ(keyReadHook, &keyRead);
  EXPECT_EQ(keyPollHook, &keyPoll);
}

TEST_F(KeyQueueTest, TakeIfAndSwapPending) {
  keyPush(13);
  // The next code is returned whether it matches or not but removed only on a match, so a caller
  // must compare the result with what it asked for.
  EXPECT_EQ(keyTakeIf(27), 13);  // looked at, left
  EXPECT_EQ(keyTakeIf(13), 13);  // taken
  EXPECT_EQ(keyTakeIf(13), 0);
  keyUnget(9);
  keyPush(10);
  EXPECT_EQ(keyTakeIf(9), 9);
  EXPECT_EQ(keyTakeIf(10), 10);
  const int replacement = 7;
  EXPECT_EQ(keySwapPending(&replacement), 0);
  // A null pointer only looks: 7 stays pending for the keyRead below.
  EXPECT_EQ(keySwapPending(nullptr), 7);
  EXPECT_EQ(keyRead(), 7);
}

TEST_F(KeyQueueTest, FunctionKeysWithTwoModifiersFold) {
  struct Case {
    const char* what;
    uint16_t vk, scan;
    uint32_t control;
    int code;
  };
  // With two modifiers F1 gives 762 and F8 gives 762 + 7 = 769, but F9 leaves that run: 358 is 350
  // + 8, counted from Ctrl+F1.
  const Case cases[] = {
      {"Ctrl+Shift+F1", 112, 59, kCtrl | kShift, 762},
      {"Alt+Shift+F1", 112, 59, kAlt | kShift, 762},
      {"Ctrl+Alt+F1", 112, 59, kAlt | kCtrl, 762},
      {"Ctrl+F1", 112, 59, kCtrl, 350},
      {"Ctrl+Shift+F8", 119, 66, kCtrl | kShift, 769},
      {"Alt+Ctrl+F8", 119, 66, kAlt | kConRightCtrl, 769},
      {"Ctrl+Alt+F7", 118, 65, kAlt | kCtrl, 768},
      {"Ctrl+Shift+F9", 120, 67, kCtrl | kShift, 358},
      {"Alt+Shift+F10", 121, 68, kAlt | kShift, 369},
      {"Ctrl+Shift+F11", 122, 87, kCtrl | kShift, 772},
      {"Alt+Shift+F12", 123, 88, kAlt | kShift, 773},
      {"Alt+F12", 123, 88, kAlt, 396},
      {"Shift+F1", 112, 59, kShift, 340},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_->inject(key(true, c.vk, c.scan, 0, c.control), false);
    EXPECT_EQ(keyGetEx(kConInfinite), c.code);
  }
}

TEST_F(KeyQueueTest, ResizesAndTheEmptyCommandDoNotEndAWait) {
  ConEvent resize{};
  resize.kind = ConEventKind::resize;
  ConEvent focus{};
  focus.kind = ConEventKind::focus;
  backend_->inject(resize, false);
  backend_->inject(focus, false);  // gives nothing, so the idle callback answers 1000
  backend_->inject(key(true, 27, 1, 27), false);
  // Static, so that the lambda can count without a capture; the reset keeps a repeated run in one
  // process correct.
  static int calls = 0;
  calls = 0;
  conSetKeyIdleProc([] { return calls++ == 0 ? 1000 : 0; });
  EXPECT_EQ(keyRead(), 27);
  EXPECT_EQ(calls, 1);
  conSetKeyIdleProc(nullptr);
}

TEST_F(KeyQueueTest, PollDoesNotWait) {
  EXPECT_EQ(keyPoll(), 0);
  backend_->inject(key(true, 65, 30, 'a', kShift), false);
  EXPECT_EQ(keyPoll(), 'a');
  EXPECT_EQ(conGetModFlags() & kKeyPollFlag, 0);
  keyPush(1010);
  EXPECT_EQ(keyPoll(), 1010);
}

}  // namespace

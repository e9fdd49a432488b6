/*
 * Runs btErrorMessage and btLockRetryPrompt with the console swapped for recorders. The fixture
 * resets the shared state and installs hooks for boxes, questions, out-of-memory notes and the
 * clock; the functions under test call those hooks, which write into one global that the tests
 * then read. The key-wait hook is the one piece that btLockRetryPrompt installs itself, so two
 * tests also check what it leaves behind.
 */
#include "btrv/btmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conkeywait.h"
#include "console/msgbox.h"
#include "kttest.h"
#include "statuscases.h"

namespace {

// Literals here are UTF-8 while the question arrives in CP866, so expected text must be converted
// before comparing.
std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// What reached the console: message boxes, questions, out-of-memory notes.
struct Console {
  std::vector<std::string> boxes;
  int outOfMemory = 0;
  std::string question;
  int questionDefault = -1;
  int answer = 1;               // what the question answers
  bool waitForKeyHook = false;  // whether it waits on conKeyWaitHook first
  uint64_t answeredAt = 0;      // the clock when the hook answered
  int hookKey = 0;
};
Console console;
uint64_t fakeNow = 0;

int recordBox(int flags, const char* text) {
  console.boxes.push_back(std::to_string(flags) + ":" + text);
  return 27;
}
void recordOutOfMemory() { ++console.outOfMemory; }
uint64_t fakeClock() { return fakeNow; }

// A question that, like the console's, consults the key-wait hook while it
// waits, the clock moving 250 ms between looks.
int recordAsk(const char* text, int defaultAnswer, int, int) {
  console.question = text;
  console.questionDefault = defaultAnswer;
  if (!console.waitForKeyHook) return console.answer;
  // The clock moves only after a look, so the first look happens at the opening time. The bound of
  // 100 looks ends the loop even if the hook never answers.
  for (int look = 0; look < 100; ++look, fakeNow += 250) {
    ConKeyWaitFn hook = conKeyWaitHook.load();
    if (!hook) return console.answer;
    if (int key = hook()) {
      console.answeredAt = fakeNow;
      console.hookKey = key;
      // Key 13 takes the default, which counts as yes only when the default is 1; another key
      // answers 0.
      return key == 13 && defaultAnswer == 1 ? 1 : 0;
    }
  }
  return console.answer;
}

// Never reports a key; its address serves as a marker that shows whether an earlier hook was put
// back.
int sentinelHook() { return 0; }

class BtConsoleReports : public testing::Test {
 protected:
  void SetUp() override {
    console = Console{};
    fakeNow = 1000000;
    msgSetBoxHook(recordBox);
    msgSetAskHook(recordAsk);
    uiSetOutOfMemoryHook(recordOutOfMemory);
    btLockPromptSetClock(fakeClock);
  }
  void TearDown() override {
    msgSetBoxHook(nullptr);
    msgSetAskHook(nullptr);
    uiSetOutOfMemoryHook(nullptr);
    btLockPromptSetClock(nullptr);
    conKeyWaitHook.store(nullptr);
  }
};

TEST_F(BtConsoleReports, ErrorMessageByStatus) {
  struct Case {
    int32_t status;
    const char* name;
    int32_t op;
    std::string box;  // "" for none
    int outOfMemory;
  };
  // A null and an empty name both drop the " in name" ending. Statuses 0 and -14 show nothing, and
  // -1 goes to the out-of-memory hook instead of a box.
  const Case cases[] = {
      {84, "acct.btr", 5, "1:BTRV(5): " + expectedStatusText(84) + " in acct.btr", 0},
      {12, nullptr, 0, "1:BTRV(0): " + expectedStatusText(12), 0},
      {12, "", 0, "1:BTRV(0): " + expectedStatusText(12), 0},
      {66, "x", 105, "1:BTRV(105): " + expectedStatusText(66) + " in x", 0},
      {0, "x", 5, "", 0},
      {-14, "x", 5, "", 0},
      {-1, "x", 5, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    console = Console{};
    btErrorMessage(c.status, c.name, c.op);
    EXPECT_EQ(console.boxes,
              c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(console.outOfMemory, c.outOfMemory);
  }
}

TEST_F(BtConsoleReports, LockPromptAnswers) {
  struct Case {
    const char* name;
    int answer;
    int32_t result;
  };
  // Only the answer 0 gives up with -1 here; 27 retries just as 1 does.
  const Case cases[] = {
      {"acct.btr", 1, 0},
      {"acct.btr", 0, -1},
      {"acct.btr", 27, 0},
      {nullptr, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name ? c.name : "(null)") << " " << c.answer);
    console = Console{};
    console.answer = c.answer;
    EXPECT_EQ(btLockRetryPrompt(c.name, 7), c.result);
    EXPECT_EQ(console.question,
              oem("Файл заблокирован. Повторить?") + "|" + (c.name ? c.name : " "));
    EXPECT_EQ(console.questionDefault, 1);
  }
}

TEST_F(BtConsoleReports, UnansweredLockPromptAnswersItselfAfterThreeSeconds) {
  conKeyWaitHook.store(sentinelHook);
  console.waitForKeyHook = true;
  const uint64_t opened = fakeNow;
  // Looks fall at 0, 250, ... 3000, 3250 ms. The hook yields 13 at the last of these, recordAsk
  // turns it into 1, and the prompt returns 0.
  EXPECT_EQ(btLockRetryPrompt("acct.btr", 7), 0);
  EXPECT_EQ(console.hookKey, 13);
  // Not at 3000 ms, the first look after it.
  EXPECT_EQ(console.answeredAt - opened, 3250u);
  EXPECT_EQ(conKeyWaitHook.load(), sentinelHook);
}

TEST_F(BtConsoleReports, LockPromptWithoutTerminalGivesUp) {
  msgSetAskHook(nullptr);  // the default question
  kttest::NoTerminalInput none;
  EXPECT_EQ(btLockRetryPrompt("acct.btr", 7), -1);
  EXPECT_EQ(conKeyWaitHook.load(), nullptr);
}

}  // namespace

// The message handler registry: order, catch-alls, filters, the nesting
// limit, removal while a send runs, and the counted start and end.
#include "ui/msg/msghandler.h"

#include <gtest/gtest.h>

#include <string>

#include "console/conheadless.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"

namespace {

// Drives the message registry through small handlers that leave their trace in globals. A send
// tries a code's handlers in order of registration, passes over negative answers and stops at the
// first other one; a filter or the nesting limit can refuse it earlier. The fixture empties this
// string, starts the registry and clears its settings before a test, then ends it afterwards. The
// other trace globals are not reset by the fixture, so a test that sends twice resets what it
// needs itself.
std::string calls;  // one letter per handler call, in order

// The comma operator appends the letter first and then yields the number on its right as the
// answer.
int32_t aNegative(MsgRecord*) { return calls += 'a', -1; }
int32_t bOne(MsgRecord*) { return calls += 'b', 1; }
int32_t cSeven(MsgRecord*) { return calls += 'c', 7; }

int32_t catchAllCode = 0, catchAllFirst = 0;
int32_t catchAll(MsgRecord* m) {
  catchAllCode = m->code;
  catchAllFirst = m->firstCode;
  return 3;
}

class MsgRegistry : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    msgHandlerInit();
    // The nesting test leaves its limit at 2, so the settings are put back here and do not depend
    // on what a new start resets.
    msgHandlerSetLimit(0);
    msgHandlerSetFilter(0);
    msgHandlerSetOverflowProc(nullptr);
  }
  // Starts are counted and a test may have made more than one, or ended the registry itself, hence
  // a loop and not a single call.
  void TearDown() override {
    while (msgHandlerIsOn()) msgHandlerDone();
  }
};

TEST_F(MsgRegistry, SendsAnswerByTheHandlersInOrderOfRegistration) {
  EXPECT_EQ(msgSend(100, nullptr, 0), kMsgNoHandler);  // no handler at all
  msgHandlerAdd(aNegative, 100);
  msgHandlerAdd(bOne, 100);
  msgHandlerAdd(cSeven, 100);
  EXPECT_EQ(msgSend(100, nullptr, 0), 1);
  EXPECT_EQ(calls, "ab");  // the first non-negative answer ends the search

  msgHandlerAdd(aNegative, 101);
  EXPECT_TRUE(msgHandlerAdd(aNegative, 101));  // already there: still one entry
  calls.clear();
  // Two refusals are kept apart: a code without handlers gives kMsgNoHandler, while handlers that
  // all decline give kMsgOff, which is also the answer of a registry that is switched off.
  EXPECT_EQ(msgSend(101, nullptr, 0), kMsgOff);  // every handler answered negatively
  EXPECT_EQ(calls, "a");
  EXPECT_FALSE(msgHandlerAdd(nullptr, 101));
}

TEST_F(MsgRegistry, ACatchAllSeesCodeMinusOneAndTheRealCodeFirst) {
  msgHandlerAdd(catchAll, kMsgCatchAll);
  msgHandlerAdd(cSeven, 200);
  EXPECT_EQ(msgSend(5001, nullptr, 0), 3);
  EXPECT_EQ(catchAllCode, -1);
  EXPECT_EQ(catchAllFirst, 5001);
  EXPECT_EQ(msgSend(200, nullptr, 0), 7);  // a code with its own handler does not reach it
}

TEST_F(MsgRegistry, RemovalForms) {
  struct Case {
    const char* name;
    MsgHandlerFn handler;
    int32_t code;
    bool removed;
    const char* left;  // what sends of 1, 2 (catch-all 'a' not registered) call afterwards
  };
  // Before each case: 1 -> a, b; 2 -> b.
  const Case cases[] = {
      {"second of two", bOne, 1, true, "a|b"},
      {"first of two", aNegative, 1, true, "b|b"},
      {"from every code", bOne, kMsgEveryCode, true, "a|"},
      {"every handler of a code", nullptr, 1, true, "|b"},
      {"not registered there", cSeven, 1, false, "ab|b"},
      {"no handler, code below -1", nullptr, -3, false, "ab|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null handler removes every handler of the code, so nothing the former case left can change
    // the order of the calls.
    msgHandlerRemove(nullptr, 1);
    msgHandlerRemove(nullptr, 2);
    msgHandlerAdd(aNegative, 1);
    msgHandlerAdd(bOne, 1);
    msgHandlerAdd(bOne, 2);
    EXPECT_EQ(msgHandlerRemove(c.handler, c.code), c.removed);
    calls.clear();
    msgSend(1, nullptr, 0);
    // The bar parts the two sends. With nothing removed, code 1 calls a, which declines, then b,
    // and code 2 calls b, giving "ab|b".
    calls += '|';
    msgSend(2, nullptr, 0);
    EXPECT_EQ(calls, c.left);
  }
}

TEST_F(MsgRegistry, FiltersDropPanelAndHigherCodesUnlessPassed) {
  msgHandlerAdd(cSeven, 5001);
  msgHandlerAdd(cSeven, 5011);
  msgHandlerAdd(cSeven, 10000);
  msgHandlerAdd(cSeven, 4999);
  // Filter 4 stops 5001 and 5011 but neither 4999 nor 10000; filter 8 stops 10000 but not 5001. A
  // pass value lifts the filter by its low part only: 0x101 gets through, 0x100 does not.
  struct Case {
    int32_t filter;
    int32_t code;
    int pass;
    int32_t answer;
  };
  const Case cases[] = {
      {4, 5001, 0, kMsgFiltered},
      {4, 5011, 1, 7},
      {4, 5011, 0x101, 7},
      {4, 5011, 0x100, kMsgFiltered},
      {4, 10000, 0, 7},
      {4, 4999, 0, 7},
      {8, 10000, 0, kMsgFiltered},
      {8, 5001, 0, 7},
      {12, 10000, 0, kMsgFiltered},
      {0, 5001, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.code << " " << c.pass);
    msgHandlerSetFilter(c.filter);
    MsgRecord m(c.code, nullptr, 0);
    EXPECT_EQ(msgHandlerSend(m, c.pass), c.answer);
  }
  msgHandlerSetFilter(4);
  // 5050 has no handler, so without the filter this could not be the answer.
  EXPECT_EQ(msgSend(5050, nullptr, 0), kMsgFiltered);  // filtered before the catch-all step
}

TEST_F(MsgRegistry, PanelsQuietAddsFilterFourAndRestores) {
  msgHandlerAdd(cSeven, 5001);
  msgHandlerSetFilter(8);
  {
    MsgPanelsQuiet quiet;
    EXPECT_EQ(msgSend(5001, nullptr, 0), kMsgFiltered);
    // Setting a filter returns the former one, so writing 12 over 12 reads the value without
    // changing it: the 8 from before plus the scope's 4.
    EXPECT_EQ(msgHandlerSetFilter(12), 12);
  }
  EXPECT_EQ(msgHandlerSetFilter(0), 8);
}

int overflowCalls = 0;
int32_t overflowAnswer = 0;
int32_t overflowSeen(MsgRecord* m) {
  ++overflowCalls;
  overflowAnswer = msgSend(m->code, nullptr, 0);  // the registry is off meanwhile
  return 0;
}
// One entry is written per nested call, so the limit in force must not exceed four, and
// nestedCalls must go back to 0 before another round.
int32_t depthsSeen[4];
int nestedCalls = 0;
// Sends its own code again from inside the send. With a limit of 2 the inner call is refused and
// answers 40, and the outer one adds 1, so 41 shows that two levels ran.
int32_t resendsItself(MsgRecord* m) {
  depthsSeen[nestedCalls++] = msgHandlerDepth(m->code);
  const int32_t inner = msgSend(m->code, nullptr, 0);
  return inner == kMsgNested ? 40 : inner + 1;
}

TEST_F(MsgRegistry, TheNestingLimitStopsARecursiveHandler) {
  msgHandlerAdd(resendsItself, 300);
  msgHandlerSetLimit(2);
  EXPECT_EQ(msgHandlerGetLimit(), 2);
  EXPECT_EQ(msgHandlerDepth(300), -1);  // never sent
  msgHandlerSetOverflowProc(overflowSeen);
  // Two sends run; the third nested one calls the callback and answers -3.
  EXPECT_EQ(msgSend(300, nullptr, 0), 41);
  EXPECT_EQ(nestedCalls, 2);
  EXPECT_EQ(depthsSeen[0], 1);
  EXPECT_EQ(depthsSeen[1], 2);
  EXPECT_EQ(overflowCalls, 1);
  EXPECT_EQ(overflowAnswer, kMsgOff);
  EXPECT_TRUE(msgHandlerIsOn());  // switched back on
  // Once the sends have unwound the depth is 0, no longer the -1 of a code that was never sent.
  EXPECT_EQ(msgHandlerDepth(300), 0);

  nestedCalls = 0;
  msgHandlerSetOverflowProc(nullptr);  // without a callback: still -3
  EXPECT_EQ(msgSend(300, nullptr, 0), 41);
  EXPECT_EQ(overflowCalls, 1);
}

// Changes the list while the registry is walking it. The negative answer keeps the walk going,
// otherwise the handler behind the removed ones would not be reached.
int32_t removesItselfAndTheNext(MsgRecord*) {
  calls += 'r';
  msgHandlerRemove(removesItselfAndTheNext, 400);
  msgHandlerRemove(bOne, 400);
  return -1;
}

TEST_F(MsgRegistry, AHandlerRemovingItselfAndAnotherDuringTheSend) {
  msgHandlerAdd(removesItselfAndTheNext, 400);
  msgHandlerAdd(bOne, 400);
  msgHandlerAdd(cSeven, 400);
  EXPECT_EQ(msgSend(400, nullptr, 0), 7);
  EXPECT_EQ(calls, "rc");  // the removed one is skipped
  calls.clear();
  EXPECT_EQ(msgSend(400, nullptr, 0), 7);
  EXPECT_EQ(calls, "c");
}

int32_t endSeen = 0;
int32_t watchesTheEnd(MsgRecord* m) {
  endSeen = m->code;
  return 0;
}

TEST_F(MsgRegistry, StartAndEndAreCounted) {
  // The fixture made the first start, so the count is now 2. The first end only lowers it; the
  // second ends the registry and sends kMsgRegistryEnd while the watcher is still registered.
  EXPECT_EQ(msgHandlerInit(), 0);  // the second start
  msgHandlerAdd(watchesTheEnd, kMsgRegistryEnd);
  msgHandlerDone();
  EXPECT_TRUE(msgHandlerIsOn());
  EXPECT_EQ(endSeen, 0);
  msgHandlerDone();
  EXPECT_EQ(endSeen, kMsgRegistryEnd);
  EXPECT_FALSE(msgHandlerIsOn());
  EXPECT_EQ(msgSend(kMsgRegistryEnd, nullptr, 0), kMsgOff);
  msgHandlerInit();  // a new start finds both tables empty
  EXPECT_EQ(msgSend(kMsgRegistryEnd, nullptr, 0), kMsgNoHandler);
  EXPECT_EQ(msgHandlerDepth(kMsgRegistryEnd), -1);
  // The call returns the former state: true here, and false when the registry is switched on again
  // below.
  EXPECT_TRUE(msgHandlerEnable(false));
  EXPECT_EQ(msgSend(1, nullptr, 0), kMsgOff);
  EXPECT_FALSE(msgHandlerEnable(true));
}

int32_t suppliesKey(MsgRecord* m) {
  static_cast<KeyMsg*>(m->object)->key = 1234;
  return 1;
}
int32_t keySeen = 0;
int32_t watchesKey(MsgRecord* m) {
  keySeen = static_cast<KeyMsg*>(m->object)->key;
  return 0;
}

TEST_F(MsgRegistry, AHandlerSuppliesTheKeyThatKeyReadAnswers) {
  conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{10, 4}, ConSize{10, 4}));
  conOpen(-1);
  // The supplier writes 1234 into the shared KeyMsg and answers 1, so keyRead returns that key
  // with nothing pushed. The watcher then sees the same key in the kMsgKeyDone message.
  msgHandlerAdd(suppliesKey, kMsgKeyRead);
  msgHandlerAdd(watchesKey, kMsgKeyDone);
  EXPECT_EQ(keyRead(), 1234);
  EXPECT_EQ(keySeen, 1234);
  msgHandlerRemove(suppliesKey, kMsgKeyRead);
  // With the supplier removed the key must come from the queue, so it is pushed before the read.
  keyPush('x');
  EXPECT_EQ(keyRead(), 'x');
  EXPECT_EQ(keySeen, 'x');
  conClose();
}

}  // namespace

// The notification registry on the headless back end's virtual clock:
// timer periods, broadcasts in subscription order, and removals during a
// walk (the removed entries freed after it: the address sanitizer watches).
#include "ui/notify/notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conheadless.h"
#include "ui/con/constate.h"

namespace {

std::vector<std::string> log;

class Notify : public testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<HeadlessConsole>(ConSize{10, 4}, ConSize{10, 4});
    clock_ = backend.get();
    conInstallBackend(std::move(backend));
    log.clear();
  }
  // Idle steps every step ms until total ms have passed.
  void idle(uint32_t step, uint32_t total) {
    for (uint32_t t = 0; t < total; t += step) {
      clock_->sleep(step);
      notifyTick();
    }
  }

  HeadlessConsole* clock_ = nullptr;
};

void record(intptr_t argument, intptr_t value, intptr_t data) {
  log.push_back(std::to_string(argument) + ":" + std::to_string(value) + ":" +
                std::to_string(data));
}

TEST_F(Notify, TimersRunWhenTheirPeriodHasPassed) {
  struct Case {
    uint32_t period, step, total;
    std::vector<std::string> calls;  // "tick:value:data"
  };
  const Case cases[] = {
      {500, 100, 2600, {"500:1:2", "1000:1:2", "1500:1:2", "2000:1:2", "2500:1:2"}},
      {250, 100, 1000, {"300:1:2", "600:1:2", "900:1:2"}},
      {0, 100, 300, {"100:1:2", "200:1:2", "300:1:2"}},  // every idle step
      {500, 700, 1400, {"700:1:2", "1400:1:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    SetUp();  // the clock starts at 0 again
    ASSERT_EQ(notifySubscribe(c.period, 1, record, 2), 0);
    idle(c.step, c.total);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(notifyUnsubscribe(1, record), 0);
  }
}

TEST_F(Notify, BroadcastsReachTheEventsEntriesInSubscriptionOrder) {
  notifySubscribeEvent(kNotifyKey, 1, record, 10);
  notifySubscribeEvent(kNotifyBreak, 2, record, 20);
  notifySubscribeEvent(kNotifyKey, 3, record, 30);
  notifySubscribe(0, 4, record, 40);  // a timer is no event subscriber
  notifyBroadcast(kNotifyKey, 27);
  notifyBroadcastId(kNotifyBreak);
  EXPECT_EQ(log, (std::vector<std::string>{"27:1:10", "27:3:30", "4:2:20"}));
  EXPECT_EQ(notifySubscribeEvent(0, 5, record, 50), -1);  // 0 is a timer's mark
  for (intptr_t value = 1; value <= 4; ++value) EXPECT_EQ(notifyUnsubscribe(value, record), 0);
  EXPECT_EQ(notifyUnsubscribe(1, record), -1);
}

TEST_F(Notify, UnsubscribeFnMatchesTheDataUnlessNull) {
  notifySubscribeEvent(kNotifyKey, 7, record, 1);
  notifySubscribeEvent(kNotifyKey, 7, record, 2);
  notifySubscribeEvent(kNotifyKey, 7, record, 3);
  EXPECT_EQ(notifyUnsubscribeFn(7, record, 2), 0);
  EXPECT_EQ(notifyUnsubscribeFn(7, record, 2), -1);
  EXPECT_EQ(notifyUnsubscribeFn(7, record, 0), 0);  // the first whatever its data
  notifyBroadcast(kNotifyKey, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"0:7:3"}));
  EXPECT_EQ(notifyUnsubscribeFn(7, record, 0), 0);
}

void removesItselfAndTheNext(intptr_t argument, intptr_t value, intptr_t data) {
  record(argument, value, data);
  EXPECT_EQ(notifyUnsubscribe(value, removesItselfAndTheNext), 0);
  EXPECT_EQ(notifyUnsubscribe(value + 1, record), 0);
  EXPECT_EQ(notifyUnsubscribe(value + 1, record), -1);  // already taken out
}

TEST_F(Notify, CallbacksRemovingSeveralEntriesDuringOneBroadcast) {
  notifySubscribeEvent(kNotifyKey, 1, record, 0);
  notifySubscribeEvent(kNotifyKey, 2, removesItselfAndTheNext, 0);
  notifySubscribeEvent(kNotifyKey, 3, record, 0);  // removed before its turn
  notifySubscribeEvent(kNotifyKey, 4, record, 0);
  notifySubscribeEvent(kNotifyKey, 5, removesItselfAndTheNext, 0);
  notifySubscribeEvent(kNotifyKey, 6, record, 0);
  notifyBroadcast(kNotifyKey, 9);
  EXPECT_EQ(log, (std::vector<std::string>{"9:1:0", "9:2:0", "9:4:0", "9:5:0"}));
  log.clear();
  notifyBroadcast(kNotifyKey, 8);  // all four removed entries are gone
  EXPECT_EQ(log, (std::vector<std::string>{"8:1:0", "8:4:0"}));
  notifyUnsubscribe(1, record);
  notifyUnsubscribe(4, record);
}

void subscribesAndTicks(intptr_t argument, intptr_t value, intptr_t data) {
  record(argument, value, data);
  notifyTick();  // inside a walk: does nothing
  notifySubscribeEvent(kNotifyKey, value + 100, record, 0);
  notifyBroadcast(kNotifyBreak, 1);  // nested walk
}

TEST_F(Notify, ACallbackMaySubscribeAndBroadcastButATickWaits) {
  notifySubscribe(0, 50, record, 0);
  notifySubscribeEvent(kNotifyKey, 1, subscribesAndTicks, 0);
  notifySubscribeEvent(kNotifyBreak, 2, removesItselfAndTheNext, 0);
  notifySubscribeEvent(kNotifyBreak, 3, record, 0);
  notifyBroadcast(kNotifyKey, 5);
  // The timer did not run; the entry added during the walk was reached.
  EXPECT_EQ(log, (std::vector<std::string>{"5:1:0", "1:2:0", "5:101:0"}));
  log.clear();
  notifyTick();
  EXPECT_EQ(log, (std::vector<std::string>{"0:50:0"}));
  notifyUnsubscribe(50, record);
  notifyUnsubscribe(1, subscribesAndTicks);
  notifyUnsubscribe(101, record);
}

}  // namespace

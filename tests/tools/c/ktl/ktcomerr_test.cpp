// The errors of failed KTCOM calls as TKtComErr objects, in process over
// the test KTCOM runtime: what the members read, the host's graphical
// flag, long texts, silent mode and the user's break, ShowKTCOMError with
// the application lock, and the error printer's bridge error.
#include "ktl/ktcom/ktcomerr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ktcomtest.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"

namespace {

// Fixture for the recorded error objects: the host handler installed by SetUp supplies the test
// environment and copies what it is sent into the fields below, which the tests then compare. A
// test first puts errors into the source with ktcomTestSetError, then calls recorded(), which
// turns them and the failed call's code into the object under test.
class BridgeError : public ktltest::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ktcomTestReset();
    // This replaces the handler instead of chaining to an earlier one, so a message not named here
    // is answered with 0. The show requests are copied into fields because the tests look at them
    // after the call has returned.
    host.onMessage = [this](int code, void* data) {
      if (code == kMsgKtcomEnvironment) {
        static_cast<KtlKtcomEnvReq*>(data)->environment = ktcomTestEnv();
        return 1;
      }
      if (code == kMsgGui) return gui;
      if (code == kMsgShowError) show = *static_cast<ScriptErrShow*>(data);
      if (code == kMsgBridgeError) {
        shown.push_back(*static_cast<KtlBridgeErrorReq*>(data));
        // The source's errors and the lock depth are sampled inside the callback, as both may
        // differ again once the call is over. Enters minus leaves is 1 while the lock is held
        // once.
        errorsWhenShown = ktcomTestErrors();
        locksWhenShown = ktcomTestStats().lockEnters - ktcomTestStats().lockLeaves;
        // Once: the error raised is printed with the same bridge error.
        if (std::exchange(unwind, false)) ktlRaiseError(42, "shown");
      }
      return 0;
    };
  }
  void TearDown() override {
    // The long text setting is put back to 0 so that it does not carry over into the next test.
    ktcomTestSetLongErrorText(0);
    RunTest::TearDown();
  }

  // ktcomSetError under a trap: the object the Err value then holds.
  void* recorded(int32_t code) {
    // The lambda runs guarded, so a raised error ends up as a number in trap, 0 meaning none. The
    // returned pointer is the one in the Err cell with no reference added; it is null when that
    // cell holds no object.
    trap = ktlGuarded([code] { ktcomSetError(code); });
    const ScriptValue* cell = ktlErrObjErrCell();
    return cell && cell->type == kValObject ? cell->p : nullptr;
  }
  // A member called with one argument (none when arg is UNDEFINED), its
  // result as text.
  static std::string call(void* object, const char* name, ScriptValue arg) {
    // The argument is cleared here as well as the result, so a caller passes a fresh cell and does
    // not clear it itself. A result that is neither INTEGER nor STRING becomes "type N", which
    // makes a wrong type visible in the failed comparison.
    ScriptValue out;
    ktlValInit(&out);
    const int32_t id = extObjFindId(object, name);
    const int32_t argc = arg.type == kValUndefined ? 0 : 1;
    EXPECT_EQ(extObjInvoke(object, id, 4, argc, &arg, &out, nullptr), 0) << name;
    std::string text = out.type == kValInteger  ? std::to_string(out.i)
                       : out.type == kValString ? std::string(out.s ? out.s : "")
                                                : "type " + std::to_string(out.type);
    ktlValClear(&out);
    ktlValClear(&arg);
    return text;
  }
  static ScriptValue none() {
    ScriptValue v;
    ktlValInit(&v);
    return v;
  }
  bool lockBalanced() const { return ktcomTestStats().lockEnters == ktcomTestStats().lockLeaves; }

  int gui = 0;
  bool unwind = false;
  int32_t trap = -1;
  ScriptErrShow show{};
  std::vector<KtlBridgeErrorReq> shown;
  std::vector<std::string> errorsWhenShown;
  int locksWhenShown = -1;
};

// Index 0 is the failed call's own error and the source's errors follow in the order they were
// set, so two recorded errors give a Count of 3 and "second" is read at index 2.
TEST_F(BridgeError, MembersReadTheCallsErrorAndTheRecordedOnes) {
  ktcomTestSetError(7, 10, "first");
  ktcomTestSetError(8, 3, "second");
  void* e = recorded(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(trap, 0);
  KtComEnv* source = nullptr;
  int32_t code = 0;
  EXPECT_TRUE(ktcomErrOf(ktlErrObjErrCell(), &source, &code));
  EXPECT_EQ(source, ktcomTestEnv());
  EXPECT_EQ(code, 5);
  struct Case {
    const char* member;
    ScriptValue index;
    const char* want;
  };
  const Case cases[] = {
      {"Count", none(), "3"},
      {"Code", ktltest::intCell(0), "5"},
      {"Level", ktltest::intCell(0), "2"},
      {"Message", ktltest::intCell(0), "test error 5"},
      {"Code", ktltest::intCell(1), "7"},
      {"Level", ktltest::intCell(1), "10"},
      {"Message", ktltest::intCell(1), "first"},
      {"CODE", ktltest::intCell(2), "8"},
      {"message", ktltest::intCell(2), "second"},
      // Past the errors, below 0, or no INTEGER: nothing.
      {"Code", ktltest::intCell(3), "0"},
      {"Message", ktltest::intCell(3), ""},
      {"Level", ktltest::intCell(-1), "0"},
      {"Code", ktltest::stringCell("1"), "0"},
      {"Message", ktltest::stringCell("1"), ""},
      {"Message", none(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(call(e, c.member, c.index), c.want) << c.member;
  // The source's errors stay; the lock was left.
  EXPECT_EQ(ktcomTestErrors().size(), 2u);
  EXPECT_TRUE(lockBalanced());
}

TEST_F(BridgeError, AGraphicalHostReadsAnsiTexts) {
  gui = 1;
  ktcomTestSetError(1, 1, "\x8f\xe0\xa8");  // "При" in OEM
  void* e = recorded(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(call(e, "Message", ktltest::intCell(0)), "test error 5 ansi");
  EXPECT_EQ(call(e, "Message", ktltest::intCell(1)), "\xcf\xf0\xe8");
  // The same object now gives the OEM bytes again, so the conversion depends on the host's flag
  // when the member is read, not when the error was recorded.
  gui = 0;
  EXPECT_EQ(call(e, "Message", ktltest::intCell(1)), "\x8f\xe0\xa8");
}

// Both kinds of text are longer than the limit: the call's own at index 0 and a recorded one at
// index 1, each 3000 characters before the cut.
TEST_F(BridgeError, LongTextsAreCut) {
  const std::string longText(3000, 'y');
  ktcomTestSetError(1, 1, longText.c_str());
  ktcomTestSetLongErrorText(3000);
  void* e = recorded(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(call(e, "Message", ktltest::intCell(0)).size(), size_t(kKtComErrTextMax));
  EXPECT_EQ(call(e, "Message", ktltest::intCell(1)), longText.substr(0, kKtComErrTextMax));
}

TEST_F(BridgeError, SilentModeAndTheUsersBreakClearTheSourcesErrors) {
  ktcomTestSetError(7, 10, "first");
  st->silentErrorDepth = 1;
  // In silent mode no object is left in the Err cell and nothing is trapped, yet the source's
  // errors are still emptied.
  EXPECT_EQ(recorded(5), nullptr);
  EXPECT_EQ(trap, 0);
  EXPECT_TRUE(ktcomTestErrors().empty());
  st->silentErrorDepth = 0;
  ktcomTestSetError(7, 10, "first");
  // Code 22 is the break: it ends in trap 9 with error code 17 instead of an error object.
  EXPECT_EQ(recorded(22), nullptr);
  EXPECT_EQ(trap, 9);
  EXPECT_EQ(ktlErrObj()->code, 17);
  EXPECT_TRUE(ktcomTestErrors().empty());
  EXPECT_TRUE(lockBalanced());
}

TEST_F(BridgeError, ShowingHandsTheErrorsBackUnderTheLock) {
  ktcomTestSetError(7, 10, "first");
  void* e = recorded(5);
  ASSERT_NE(e, nullptr);
  ktcomTestReset();  // the source has moved on to other errors
  ktcomTestSetError(9, 1, "later");
  ScriptValue cell;
  ktlValInit(&cell);
  // The argument is a copy, so it does not depend on the Err cell, which the error raised in the
  // second call may change.
  ktlValCopy(ktlErrObjErrCell(), &cell);
  EXPECT_EQ(ktlGuarded([&] { ktcomShowError(&cell); }), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].source, ktcomTestEnv());
  EXPECT_EQ(shown[0].code, 5);
  // The object's own saved error is back in the source during the callback, and "later" is gone.
  EXPECT_EQ(errorsWhenShown, (std::vector<std::string>{"7:10:first"}));
  EXPECT_EQ(locksWhenShown, 1);
  EXPECT_EQ(ktcomTestStats().restored.size(), size_t(2 + 10 + 5));
  EXPECT_TRUE(lockBalanced());
  // A host whose answer unwinds: the lock is left all the same.
  unwind = true;
  EXPECT_EQ(ktlGuarded([&] { ktcomShowError(&cell); }), 4);
  // One request came from the first call and two from this one: the handler's raise causes a
  // second, for which unwind is already false.
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_TRUE(lockBalanced());
  ktlValClear(&cell);
}

TEST_F(BridgeError, OnlyATKtComErrWithASourceIsShown) {
  void* withoutSource = ktcomErrNew(nullptr, 5);
  ASSERT_NE(withoutSource, nullptr);
  void* withoutErrors = ktcomErrNew(ktcomTestEnv(), 6);
  ASSERT_NE(withoutErrors, nullptr);
  EXPECT_EQ(ktcomErrBuffer(withoutErrors), nullptr);
  EXPECT_EQ(call(withoutErrors, "Count", none()), "1");
  ScriptValue cells[] = {none(), ktltest::intCell(1), ktltest::stringCell("x"), none(), none(),
                         none()};
  // These three cells borrow their pointers without taking a reference. That is why only the
  // string cell is cleared below and the two created objects are released once each.
  cells[3].type = kValObject;
  cells[3].p = ktlErrObj();
  cells[4].type = kValObject;
  cells[4].p = withoutSource;
  cells[5].type = kValObject;
  cells[5].p = withoutErrors;
  for (const ScriptValue& c : cells) EXPECT_EQ(ktlGuarded([&] { ktcomShowError(&c); }), 0);
  // Only the last: no buffer to hand back.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].code, 6);
  EXPECT_TRUE(ktcomTestStats().restored.empty());
  ktlValClear(&cells[2]);
  ktlObjRelease(withoutSource);
  ktlObjRelease(withoutErrors);
  EXPECT_TRUE(lockBalanced());
}

TEST_F(BridgeError, ThePrinterShowsTheBridgeErrorInsteadOfAnErrText) {
  ktcomTestSetError(7, 10, "first");
  EXPECT_EQ(ktlGuarded([] { ktcomRaise(42, "call", 5); }), 4);
  EXPECT_EQ(show.bridgeError, 1);
  EXPECT_EQ(show.errText, 0);
  EXPECT_EQ(show.source, ktcomTestEnv());
  EXPECT_EQ(show.bridgeCode, 5);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].code, 5);
  // Code 171 is among those asked about but missing from the result, so it was not sent, while the
  // other three went out in this order.
  const std::vector<int> sent = host.sent({139, 129, 171, 14});
  EXPECT_EQ(sent, (std::vector<int>{139, 129, 14}));
  // ktlShowBridgeError alone; an Err value of another kind shows nothing.
  ktlShowBridgeError(ktlErrObj());
  EXPECT_EQ(shown.size(), 2u);
  ScriptValue text = ktltest::stringCell("plain");
  // With a STRING as the Err value there is no bridge error to show, and a null error object is
  // accepted too, so the count stays at 2.
  ktlErrObjSetErrValue(&text);
  ktlValClear(&text);
  ktlShowBridgeError(ktlErrObj());
  ktlShowBridgeError(nullptr);
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace

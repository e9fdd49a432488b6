// The console script host and the run's object handler, in-process on a
// headless console: the message answers, the status line and saved rows,
// value input through key scripts, the run's files read by byte, nested
// outputs and SetOutput sequences.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "btrv/btrvthread.h"
#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "console/rtluser.h"
#include "dates/dates.h"
#include "files/fssysname.h"
#include "ktl/host/conobjhandler.h"
#include "ktl/host/hosthelpers.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinst.h"
#include "ktl/ktlload.h"
#include "ktl/ktlsysfiles.h"
#include "ktl/ktltimer.h"
#include "ktl/ktlvalue.h"
#include "hostconsole.h"
#include "kttest.h"
#include "textfile/unifile.h"
#include "ui/notify/notify.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/edit/front/errlist.h"
#include "ui/engine/statline.h"

namespace {

// Offers the message to the chain that starts at this record and hands back its answer. The second
// argument of the chain call stays null in every test.
int send(tagTKTLMsgHandler* record, int code, void* data = nullptr) {
  return ktlMsgChainSend(record, nullptr, code, data);
}
// Shorthand for a message sent straight to the console host's own record, with no run's handler in
// front of it.
int host(int code, void* data = nullptr) { return send(mainHostRecord(), code, data); }

// The status line and the error lines hold CP866 bytes, so expected Russian text goes through here
// before it is compared or shown.
std::string cp(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// A script transaction goes to the transaction manager only while the
// thread uses it and one is bound (the test manager, loaded by name); the
// answer then carries the manager's status, a code it does not know is
// not answered.
TEST(MainHost, TheTransactionManagerRunsOnlyWhileTheThreadUsesIt) {
  // Has to be set before trnMgrLoad, which finds the test manager by name in this folder.
  setenv("KTEXEDIR", KT_FAKE_TRNMGR_DIR, 1);
  // The result starts at -1, so a request that nobody served can be told from one answered with
  // status 0.
  KtlTrnMgrReq unbound{kTrnMgrBegin, 400, -1};
  *btrvUseTrnMgrPtr() = 1;
  EXPECT_EQ(host(kMsgTrnManager, &unbound), 0) << "no binding";
  trnMgrLoad();
  *btrvUseTrnMgrPtr() = 0;
  // The manager is loaded by now, so the 0 here comes from the thread's switch alone. The request
  // was not touched either, as its result is still -1.
  EXPECT_EQ(host(kMsgTrnManager, &unbound), 0) << "the thread does not use it";
  EXPECT_EQ(unbound.result, -1);
  *btrvUseTrnMgrPtr() = 1;
  struct Row {
    int32_t operation;
    int answer;
    int32_t result;
  };
  // The rows share one manager and depend on their order. A begin inside an open transaction gives
  // 37, and a commit or abort with none open gives 36. Operation 7 gets answer 0 and leaves the
  // result at -1.
  const Row rows[] = {
      {kTrnMgrBegin, 1, 0},  {kTrnMgrBegin, 1, 37}, {kTrnMgrCommit, 1, 0}, {kTrnMgrCommit, 1, 36},
      {kTrnMgrBegin, 1, 0},  {kTrnMgrAbort, 1, 0},  {kTrnMgrAbort, 1, 36}, {7, 0, -1},
  };
  for (const Row& r : rows) {
    KtlTrnMgrReq req{r.operation, 400, -1};
    EXPECT_EQ(host(kMsgTrnManager, &req), r.answer) << r.operation;
    EXPECT_EQ(req.result, r.result) << r.operation;
  }
  *btrvUseTrnMgrPtr() = 0;
  resMgrUnregisterAll();
  unsetenv("KTEXEDIR");
}

// The host is one object for the whole process, so the defaults checked first hold only while
// other tests put back what they change. This test does the same with each setter it uses.
TEST(MainHost, AnswersTheSettingsAndSwitchesByTheirDefaultsAndSetters) {
  TKTLMainHost& h = mainHost();
  EXPECT_EQ(h.debugBreakMode, 0);
  EXPECT_EQ(h.debuggerEnabled, 1);
  EXPECT_EQ(h.debugInHandlers, -1);
  EXPECT_EQ(h.pcodeMode, 2);
  EXPECT_EQ(h.debuggerKind, 1);
  EXPECT_EQ(hostBreakReset(), 1);
  EXPECT_EQ(host(kMsgDebugInHandlers), -1);
  KtlValueModes modes{0, 0, 0};
  host(kMsgValueModes, &modes);
  EXPECT_EQ(modes.moneyMode, 1);
  EXPECT_EQ(modes.moneyToDouble, 0);
  // The money mode takes 1 or 2 only.
  for (int mode : {2, 3, 0}) {
    // The first pass stores 2. The passes with 3 and 0 are refused and leave that 2 in place,
    // which is why all three expect the same mode.
    hostSetValueModes(mode, 1);
    host(kMsgValueModes, &modes);
    EXPECT_EQ(modes.moneyMode, 2) << mode;
    EXPECT_EQ(modes.moneyToDouble, 1);
  }
  hostSetValueModes(1, 0);
  // Both words start out non-null, so the test can tell a word the host cleared from one it left
  // alone.
  KtlKtcomEnvReq env{&h, &h};
  EXPECT_EQ(host(kMsgKtcomEnvironment, &env), 1);
  EXPECT_EQ(env.environment, nullptr);
  EXPECT_EQ(env.rcwHost, &h);  // word 1 untouched
  void* words[2] = {nullptr, nullptr};
  EXPECT_EQ(host(kMsgHostHandler, words), 1);
  EXPECT_EQ(words[0], mainHostRecord());
  EXPECT_EQ(host(kMsgNotify), -1);
  // The user number is a process-wide variable, so the old value is kept and put back after the
  // question.
  const int32_t user = std::exchange(rtlUserNumber, 4711);
  EXPECT_EQ(host(kMsgUserNumber), 4711);
  rtlUserNumber = user;
  // The run's pivot and extra-days switch are read and left as they were.
  const int32_t pivot = dateSetYearPivot(30);
  EXPECT_EQ(host(kMsgYearPivot), 30);
  EXPECT_EQ(dateSetYearPivot(pivot), 30);
  const int32_t extra = dateSetExtraDays(1);
  EXPECT_EQ(host(kMsgExtraDays), 1);
  EXPECT_EQ(dateSetExtraDays(extra), 1);
  // A code the host does not handle is answered 0, which a caller cannot tell from a handled
  // message whose answer is 0.
  EXPECT_EQ(host(9999), 0);
}

TEST(MainHost, PcodeModeDebuggerAndBreakModeAnswers) {
  // Modes 0 to 4 answer 1000 plus the mode. For 5 and -1 the answer is 1002, the same as for the
  // default mode 2, which is in force again before each row.
  struct Row {
    int mode, answer;
  } rows[] = {{0, 1000}, {1, 1001}, {2, 1002}, {3, 1003}, {4, 1004}, {5, 1002}, {-1, 1002}};
  for (const Row& r : rows) {
    const int before = hostSetPcodeMode(r.mode);
    int32_t word = 0;
    // The answer is given twice, as the return value and in the caller's word, and the two must
    // agree.
    EXPECT_EQ(host(kMsgPcodeMode, &word), r.answer) << r.mode;
    EXPECT_EQ(word, r.answer);
    hostSetPcodeMode(before);
  }
  // 76 is the break mode while the debugger is enabled, else 0; a stop
  // (60) answers 3 either way.
  struct Debug {
    int enabled, mode, events;
  } debug[] = {{1, 0, 0}, {1, 5, 5}, {0, 5, 0}, {0, 0, 0}};
  for (const Debug& d : debug) {
    const int enabled = hostSetDebuggerEnabled(d.enabled);
    int32_t mode = d.mode;
    // After this call the variable holds the mode that was in force and the host holds the row's.
    // The second swap reverses that, so the variable ends up with the row's value again.
    host(kMsgSwapDebugBreak, &mode);  // 131 swaps
    EXPECT_EQ(host(kMsgStatementEvents), d.events);
    EXPECT_EQ(host(kMsgDebuggerStop), 3);
    EXPECT_EQ(hostDebugBreakMode(), d.mode);
    host(kMsgSwapDebugBreak, &mode);
    EXPECT_EQ(mode, d.mode);
    hostSetDebuggerEnabled(enabled);
  }
  EXPECT_EQ(hostDebugBreakMode(), 0);
}

// A stop broadcasts the debugger's notification 5 only when it goes to a
// debugger (enabled, debug-break mode on); without a library it answers 3.
// Messages 77, 149 and 150 answer 0 without a session or a terminal.
TEST(MainHost, StopsBroadcastTheDebuggerNotification) {
  // Static, because a lambda without captures can still reach it, and only such a lambda converts
  // to the plain function pointer the registry takes.
  static int broadcasts = 0;
  // Counts only broadcasts whose first argument is 1, so other uses of the debugger notification
  // do not disturb the count.
  auto count = [](intptr_t argument, intptr_t, intptr_t) { broadcasts += argument == 1; };
  ASSERT_EQ(notifySubscribeEvent(kNotifyDebugger, 77, count, 0), 0);
  // Either switch alone gives no broadcast; both must be on. The answer to the stop is 3 in all
  // three rows, so only the count tells them apart.
  struct Row {
    int enabled, mode, broadcasts;
  } rows[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  for (const Row& r : rows) {
    broadcasts = 0;
    const int enabled = hostSetDebuggerEnabled(r.enabled);
    int32_t mode = r.mode;
    host(kMsgSwapDebugBreak, &mode);
    EXPECT_EQ(host(kMsgDebuggerStop), 3);
    EXPECT_EQ(broadcasts, r.broadcasts) << r.enabled << r.mode;
    host(kMsgSwapDebugBreak, &mode);
    hostSetDebuggerEnabled(enabled);
  }
  EXPECT_EQ(notifyUnsubscribe(77, count), 0);
  char text[] = "trace";
  EXPECT_EQ(host(kMsgDebuggerQuery, text), 0);
  // The "x" shows that an unanswered locale question leaves the caller's buffer as it was.
  char buffer[8] = "x";
  KtlLocaleReq req{1049, 3, buffer, int32_t(sizeof buffer)};
  EXPECT_EQ(host(kMsgLocaleInfo, &req), 0);
  EXPECT_STREQ(buffer, "x");
  int32_t language = 7;
  EXPECT_EQ(host(kMsgLangId, &language), 0);
}

TEST(MainHost, HostSettingsGoOutWordByWord) {
  // Each setter fills one setting of the process-wide host. They are cleared with null at the end,
  // so later tests do not see these paths.
  hostSetDictName("dict.ddf");
  hostSetMacroPath("/m1;/m2");
  hostSetPcodeDir("/ktm");
  hostSetLibraryPath("/lbr");
  KtlHostSettings s{};
  EXPECT_EQ(host(kMsgHostSettings, &s), 1);
  EXPECT_STREQ(s.settings[0], "dict.ddf");
  EXPECT_STREQ(s.settings[kHostSettingMacroPath], "/m1;/m2");
  EXPECT_STREQ(s.settings[kHostSettingKtmDir], "/ktm");
  EXPECT_EQ(s.settings[1], nullptr);
  // 127 fills the library path only when word 7 asks for it.
  KtlHostSettingsLib lib{};
  // A marker value: without the request flag the host must not write this field at all, not even a
  // null.
  lib.libraryPath = "untouched";
  EXPECT_EQ(host(kMsgHostSettingsLib, &lib), 1);
  EXPECT_STREQ(lib.libraryPath, "untouched");
  lib.askLibrary = 1;
  host(kMsgHostSettingsLib, &lib);
  EXPECT_STREQ(lib.libraryPath, "/lbr");
  EXPECT_STREQ(lib.settings[kHostSettingMacroPath], "/m1;/m2");
  // The four setters have the same type, so one loop can clear them all.
  for (auto* set : {hostSetDictName, hostSetMacroPath, hostSetPcodeDir, hostSetLibraryPath})
    set(nullptr);
}

TEST(MainHost, SettingsMessageGetsSetsAndClears) {
  // The record's first word picks the operation: 1 sets, 0 reads, 2 clears. After a set, the done
  // field holds the same pointer as the name, not just equal text.
  KtlPropertyRec set{1, "KTLHOST_TEST_PARAM", "yes", nullptr};
  host(kMsgSetting, &set);
  EXPECT_EQ(set.done, set.name);
  KtlPropertyRec get{0, "KTLHOST_TEST_PARAM", nullptr, nullptr};
  host(kMsgSetting, &get);
  EXPECT_STREQ(get.value, "yes");
  // Operation 2 leaves both the name and the value pointer of the caller's record null.
  KtlPropertyRec clear{2, "KTLHOST_TEST_PARAM", "x", nullptr};
  host(kMsgSetting, &clear);
  EXPECT_EQ(clear.name, nullptr);
  EXPECT_EQ(clear.value, nullptr);
  // A set with a null value removes the setting. The read after it reuses the earlier record,
  // whose value was "yes", so the null there shows the field is written even when nothing is
  // found.
  KtlPropertyRec remove{1, "KTLHOST_TEST_PARAM", nullptr, nullptr};
  host(kMsgSetting, &remove);
  host(kMsgSetting, &get);
  EXPECT_EQ(get.value, nullptr);
}

// The host decides by the record's second word, not by what a hook returns: all three return 0,
// yet the walk ends after the second because that one filled the word.
TEST(MainHost, HooksAreAskedUntilOneFillsTheEntry) {
  static std::vector<int> calls;
  calls.clear();
  // The unary plus turns each lambda into a plain function pointer. Without it the three would
  // have different types and could not stand in one list for the loop below.
  auto first = +[](void*) {
    calls.push_back(1);
    return 0;
  };
  auto second = +[](void* data) {
    calls.push_back(2);
    static_cast<void**>(data)[1] = reinterpret_cast<void*>(&calls);
    return 0;
  };
  auto third = +[](void*) {
    calls.push_back(3);
    return 0;
  };
  for (auto* hook : {first, second, third}) hostAddHook(hook);
  // A null hook is accepted and must not upset the walk over the real ones.
  hostAddHook(nullptr);
  void* record[4] = {const_cast<char*>("mod"), nullptr, nullptr, nullptr};
  EXPECT_EQ(host(kMsgNativeModule, record), 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  hostRemoveHook(second);
  calls.clear();
  // The entry still holds what the second hook wrote, so it is emptied to make the record
  // unanswered again.
  record[1] = nullptr;
  host(kMsgNativeModule, record);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  // The hook list outlives the test, so the remaining hooks are taken off before it ends.
  hostRemoveHook(first);
  hostRemoveHook(third);
}

TEST(MainHost, TimerAndBreakSubscriptionsGoThroughTheNotificationRegistry) {
  // 170: a script's host timer fires its record's routine at each tick of
  // its period (0 here: every tick) until it is stopped.
  static int fired;
  static KtlTimerRec* seen;
  fired = 0;
  KtlTimerRec record{};
  // The routine records what it was called with, so the test can check that the script's own timer
  // record comes back and not a copy.
  auto routine = [](intptr_t, intptr_t, KtlTimerRec* r) {
    ++fired;
    seen = r;
  };
  // The last field is the switch: 1 starts the timer, 0 stops it.
  KtlHostTimerMsg timer{0, routine, &record, 7, -1, 1};
  EXPECT_EQ(host(kMsgHostTimer, &timer), 1);
  EXPECT_EQ(timer.hostId, 1);
  notifyTick();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen, &record);
  // The stop is a fresh message without the number that the start wrote back, so the entry is
  // found from the routine, the record and the other fields given here.
  KtlHostTimerMsg stop{0, routine, &record, 7, -1, 0};
  host(kMsgHostTimer, &stop);
  notifyTick();
  EXPECT_EQ(fired, 1) << "stopped";
  EXPECT_EQ(host(kMsgHostTimer, nullptr), 0);
  // 156: flag 1 arms the state's break check at a raised break; flag 0
  // takes the same entry away.
  static ScriptThreadState* armed;
  armed = nullptr;
  // Any address will do for the state, because the routine only stores the pointer and the test
  // only compares it.
  auto* state = reinterpret_cast<ScriptThreadState*>(&fired);
  KtlBreakCheck check{[](ScriptThreadState* st) { armed = st; }, state, 1};
  EXPECT_EQ(host(kMsgBreakCheck, &check), 1);
  notifyBroadcast(kNotifyBreak, 0);
  EXPECT_EQ(armed, state);
  armed = nullptr;
  // The same record with only the flag turned is enough to find the entry again. The second
  // broadcast then leaves the variable null.
  check.subscribe = 0;
  host(kMsgBreakCheck, &check);
  notifyBroadcast(kNotifyBreak, 0);
  EXPECT_EQ(armed, nullptr);
}

TEST_F(HostConsole, StatusTextsNameTheNormalisedModule) {
  open();
  // The first row shows the path change: backslashes become slashes before the name goes into the
  // text. The other names are shown as given.
  struct Row {
    int code;
    const char* data;
    const char* text;
  } rows[] = {
      {kMsgCompileBegin, "dir\\sub\\m.mac", " Компиляция dir/sub/m.mac ..."},
      {kMsgModuleFromFile, "m", " Компиляция m ..."},
      {kMsgModuleBodyStart, "/x/run.mac", " Выполнение /x/run.mac ..."},
      {kMsgPcodeFile, "/x/run.ktm", " Генерация /x/run.ktm ..."},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(host(r.code, const_cast<char*>(r.data)), 0);
    // The text is read from the screen, so it has to be flushed there first.
    statLineFlush();
    EXPECT_EQ(row(24), r.text);
  }
  // The name is cut to 260 characters.
  const std::string longName(300, 'a');
  // This name is longer than the 260 characters kept. The short message after it must replace the
  // whole row, with nothing of the long text left behind.
  host(kMsgCompileBegin, const_cast<char*>(longName.c_str()));
  EXPECT_EQ(host(kMsgMessage, const_cast<char*>("short")), 0);
  statLineFlush();
  EXPECT_EQ(row(24), "short");
}

// The print setup and the modules' start push on one stack, and the modules' end and the run's
// finish pop from it. "second" therefore returns before the first text, whichever message did the
// pushing.
TEST_F(HostConsole, SavedRowsArePushedAndPoppedInOrder) {
  open();
  statLineSetText(cp("первый").c_str());
  host(kMsgPrintSetup);  // push
  statLineSetText("second");
  host(kMsgModulesStart);  // push
  statLineSetText("third");
  host(kMsgModulesEnd);
  EXPECT_EQ(row(24), "second");
  host(kMsgRunFinished);
  EXPECT_EQ(row(24), "первый");
  statLineSetText("kept");
  host(kMsgRunFinished);  // empty: nothing happens
  EXPECT_EQ(row(24), "kept");
}

TEST_F(HostConsole, ConsoleScreenOpensOnceAndClosesOnce) {
  open();
  EXPECT_EQ(host(kMsgCloseConsole), 1);  // nothing open
  // A non-zero server mode makes the saving visible: opening the console sets the mode to 0, and
  // closing it brings the 7 back.
  hostSetServerMode(7);
  EXPECT_EQ(host(kMsgOpenConsole), 1);
  EXPECT_EQ(hostServerMode(), 0);
  EXPECT_EQ(backend_->grid()[0].ch, 176);
  // Had this second open saved the mode again, it would have kept the 0, and the close below could
  // not give back 7.
  EXPECT_EQ(host(kMsgOpenConsole), 1);  // the second does nothing
  EXPECT_EQ(host(kMsgCloseConsole), 1);
  EXPECT_EQ(hostServerMode(), 7);
  hostSetServerMode(0);
}

// Message 155 and its short form 10 on the input field, driven by keys.
TEST_F(HostConsole, ValueInputByTypeAndTheShortRecord) {
  // The requests below use up these keys in order: 42, a cancelled x, abc, and 7 for the short
  // record. An added or moved request shifts the keys of those after it.
  open("\"42\" Enter \"x\" Esc \"abc\" Enter \"7\" Enter");
  int32_t value = 0;
  HostInputReq req{};
  req.type = kValInteger;
  req.buffer = &value;
  req.length = sizeof value;
  req.prompt = "n";
  EXPECT_EQ(host(kMsgInput, &req), 0);
  EXPECT_EQ(req.handled, -1);
  EXPECT_EQ(value, 42);
  // The copy also takes over the -1 that marks a handled request, so the marker is reset before
  // the new question.
  HostInputReq esc = req;
  esc.handled = 0;
  // The typed "x" is dropped with the Esc, and the buffer keeps the 42 of the request before.
  EXPECT_EQ(host(kMsgInput, &esc), 1);  // Esc: cancelled
  EXPECT_EQ(esc.handled, -1);
  EXPECT_EQ(value, 42);
  char text[16] = "";
  HostInputReq str{};
  str.type = kValString;
  str.buffer = text;
  str.length = sizeof text;
  EXPECT_EQ(host(kMsgInput, &str), 0);
  EXPECT_STREQ(text, "abc");
  // 10: only the fields up to the decimals travel; the caller's marker,
  // title and result stay as they were.
  HostInputReq shortReq = req;
  shortReq.handled = 5;
  shortReq.title = "title";
  shortReq.result = 9;
  EXPECT_EQ(host(kMsgInputShort, &shortReq), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(shortReq.handled, 5);
  EXPECT_STREQ(shortReq.title, "title");
  EXPECT_EQ(shortReq.result, 9);
  // A type outside the input types answers 0 unasked (no key is used).
  HostInputReq other = req;
  other.type = kValObject;
  other.handled = 0;
  EXPECT_EQ(host(kMsgInputShort, &other), 0);
  EXPECT_EQ(host(kMsgInput, &other), 0);
  EXPECT_EQ(value, 7);
}

// The log's name is the output's with the first character of its last part replaced by "!". The
// folder is the one set for output or, if that is empty, the name's own. A missing slash is added,
// an existing one is not doubled.
TEST(HostHelpers, OutputNamesMasksAndTheLowDate) {
  struct Row {
    const char* dir;
    const char* name;
    const char* out;
  } rows[] = {
      {"", "/w/out.txt", "/w/!ut.txt"},
      {"", "a\\b\\rep.txt", "a/b/!ep.txt"},
      {"", "x", "!"},
      {"/o", "/w/out.txt", "/o/!ut.txt"},
      {"/o/", "rep", "/o/!ep"},
  };
  for (const Row& r : rows) {
    const std::string before = hostSwapOutputDir(r.dir);
    std::string name = r.name;
    hostOutputFileName(name);
    EXPECT_EQ(name, r.out) << r.name;
    hostSwapOutputDir(before);
  }
  // Compared as bytes in memory and not as a number, since the order of the bytes is what matters
  // here.
  const uint32_t low = dateLowValue();
  EXPECT_EQ(std::memcmp(&low, "\x01\x01\x02\x00", 4), 0);
  // Bit i of the mask is set where the pattern has an X at position i: "XX  X" gives 1 + 2 + 16 =
  // 0x13, which keeps characters 0, 1 and 4 of "abcdef", so "abe". A name shorter than the mask
  // simply ends the copy.
  struct Mask {
    const char* pattern;
    uint32_t mask;
    const char* name;
    const char* kept;
  } masks[] = {{"XX  X", 0x13, "abcdef", "abe"},
               {"", 0, "abc", ""},
               {"   ", 0, "abc", ""},
               {"X X X", 0x15, "ab", "a"}};
  for (const Mask& m : masks) {
    EXPECT_EQ(maskFromPattern(m.pattern), m.mask) << m.pattern;
    char out[8];
    EXPECT_EQ(applyMask(m.name, m.mask, out, sizeof out), std::strlen(m.kept));
    EXPECT_STREQ(out, m.kept);
  }
  // Two bytes hold one character and the terminator. The mask asks for three, but the result is
  // the length written, 1, not the length wanted.
  char tiny[2];
  EXPECT_EQ(applyMask("abc", 7, tiny, sizeof tiny), 1u);
  EXPECT_STREQ(tiny, "a");
  FDecimal_t money{};
  ASSERT_TRUE(moneyFromDouble(12.25, &money));
  EXPECT_DOUBLE_EQ(moneyToDouble(&money), 12.25);
}

// Without a line number, module and position are left out. A column of -1 is printed as 0, a null
// detail text like an empty one, and code 17 drops the leading word but keeps the space after it.
TEST(HostErrorLines, FormsByLineColumnAndCode) {
  // The wording is taken from the error table, so these rows check only the form of the line
  // around it.
  const std::string text = ktlErrorText(42);
  struct Row {
    ScriptErrRec rec;
    std::string line;
  } rows[] = {
      {{42, -1, -1, "m.mac", "boom", 1}, cp("Ошибка: ") + text + " boom"},
      {{42, 3, 7, "d\\m.mac", "x", 1}, cp("Ошибка d/m.mac строка 3[7]: ") + text + " x"},
      {{42, 3, -1, "m.mac", nullptr, 1}, cp("Ошибка m.mac строка 3[0]: ") + text + " "},
      {{17, 2, 1, "m.mac", "", 1}, cp(" m.mac строка 2[1]: ") + ktlErrorText(17) + " "},
  };
  for (const Row& r : rows) EXPECT_EQ(hostErrorLineText(&r.rec), r.line) << r.rec.line;
}

// A run's handler over files in a temporary folder, the host out of the
// chain (codes it leaves answer 0).
class RunHandler : public testing::Test {
 protected:
  void SetUp() override {
    out = dir.file("out.txt");
    // Both fields point into the string held by the fixture, so it must not be changed or
    // reassigned while the handler is in use.
    run.fileName = run.currentFile = out.c_str();
    // The handler works on the fixture's run record and error list, so they have to outlive it.
    record = conObjHandlerNew(nullptr, &run, &errors, nullptr);
    handler = static_cast<TKTLConObjMsgHandler*>(TKTLObjMsgHandler::fromRecord(record));
  }
  void TearDown() override {
    // Sent here and not left to a destructor, because the run record and the error list still
    // exist at this point.
    if (record) send(record, kMsgHandlerRemoved);
  }
  int msg(int code, void* data = nullptr) { return send(record, code, data); }
  int print(const char* text) { return msg(kMsgPrint, const_cast<char*>(text)); }
  // The log lies beside out.txt under the name made from it, with the first letter replaced by
  // "!".
  std::string log() { return kttest::readFile(dir.file("!ut.txt")); }

  kttest::TempDir dir;
  std::string out;
  HostRunRecord run;
  TKTLErrorsList errors;
  tagTKTLMsgHandler* record = nullptr;
  TKTLConObjMsgHandler* handler = nullptr;
};

TEST_F(RunHandler, CountersExitStateArgumentsAndTheRecord) {
  // The rows build on one another. With the count at zero, use, remove and action end answer 1 and
  // change nothing; otherwise they answer 0. Use never changes the count, and both the begin and
  // the wait of an action raise the second one.
  struct Row {
    int code, answer, progress, actions;
  } rows[] = {
      {kMsgProgressUse, 1, 0, 0},    {kMsgProgressRemove, 1, 0, 0}, {kMsgActionEnd, 1, 0, 0},
      {kMsgProgressInit, 0, 1, 0},   {kMsgProgressUse, 0, 1, 0},    {kMsgProgressInit, 0, 2, 0},
      {kMsgProgressRemove, 0, 1, 0}, {kMsgActionBegin, 0, 1, 1},    {kMsgActionWait, 0, 1, 2},
      {kMsgActionEnd, 0, 1, 1},      {kMsgHasOutput, 1, 1, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(msg(r.code), r.answer) << r.code;
    EXPECT_EQ(handler->progressLevels(), r.progress) << r.code;
    EXPECT_EQ(handler->actionLevels(), r.actions) << r.code;
  }
  int32_t levels = -1;
  msg(kMsgProgressLevels, &levels);
  EXPECT_EQ(levels, 1);
  int32_t keep = 0;
  msg(kMsgProgressTrim, &keep);
  EXPECT_EQ(handler->progressLevels(), 0);
  // The last value is lower than the one before, which shows that a request overwrites the state
  // and is not weighed against it.
  for (int32_t state : {2, 4, 1}) {
    msg(kMsgExitRequest, &state);
    EXPECT_EQ(run.exitState, state);
  }
  EXPECT_EQ(msg(kMsgBreakConfirmed), 1);
  EXPECT_EQ(run.exitState, 3);
  run.arguments = "a b";
  KtlCmdArgsReq args{};
  EXPECT_EQ(msg(kMsgCmdArgs, &args), 1);
  EXPECT_STREQ(args.text, "a b");
  void* words[1] = {nullptr};
  EXPECT_EQ(msg(kMsgHandlerOf, words), 1);
  EXPECT_EQ(words[0], record);
  int other = 0;
  // The handler takes the new context and returns the former in the same record. The first one it
  // returns is the error list it was created with, and that is put back below.
  KtlContextSwap swap{&other, nullptr};
  msg(kMsgContextSwap, &swap);
  EXPECT_EQ(swap.previous, &errors);
  EXPECT_EQ(handler->context(), &other);
  swap.context = &errors;
  msg(kMsgContextSwap, &swap);
  EXPECT_EQ(swap.previous, &other);
  EXPECT_EQ(msg(9999), 0);
}

TEST_F(RunHandler, PrintsGoToTheOutputAndErrorsToTheLog) {
  // Nothing is open before the run starts, so the print is refused with -1 and its text appears in
  // neither file.
  EXPECT_EQ(print("before"), -1);  // no output file yet
  EXPECT_EQ(msg(kMsgInstanceRun), 0);
  EXPECT_STREQ(run.currentFile, out.c_str());
  EXPECT_EQ(msg(kMsgHasOutput), -1);
  // A line feed becomes CR LF in the file. The module's result gets a line end of its own, as the
  // expected text shows.
  EXPECT_EQ(print("x\n"), 0);
  msg(kMsgModuleResult, const_cast<char*>("left"));
  // An ordinary error goes to the log and the error list only, not to the output. Its column of -1
  // is stored in the list as 0.
  ScriptErrRec rec{42, 2, -1, "e.mac", "boom", 1};
  EXPECT_EQ(msg(kMsgErrorPrinted, &rec), 0);
  EXPECT_EQ(msg(kMsgErrPrint, const_cast<char*>("note")), 0);
  // 132 writes only while the debug-break mode is on.
  msg(kMsgDictionaryModule, const_cast<char*>("m"));
  KtlRunFiles files{};
  EXPECT_EQ(msg(kMsgOutputFiles, &files), 1);
  EXPECT_EQ(files.output, handler->currentOutput());
  EXPECT_EQ(files.log, handler->logFile());
  msg(kMsgInstanceDone);
  EXPECT_EQ(kttest::readFile(out), "x\r\nleft\r\n");
  EXPECT_EQ(log(), "\r\n" + hostErrorLineText(&rec) + "\r\nnote\r\n");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.first()->line, 2);
  EXPECT_EQ(errors.first()->column, 0);
  EXPECT_EQ(errors.first()->name, "e.mac");
}

// Code 17 goes to the output as well as the log whatever the mode. The plain error text below
// reaches the output only because the debug-break mode is on while it is sent.
TEST_F(RunHandler, TheBreakErrorAndTheDebugBreakModeAlsoWriteTheOutput) {
  msg(kMsgInstanceRun);
  ScriptErrRec broken{17, 4, 2, "m.mac", "", 1};
  msg(kMsgCompileErrorList, &broken);
  const int before = std::exchange(mainHost().debugBreakMode, 1);
  msg(kMsgErrPrint, const_cast<char*>("seen"));
  msg(kMsgDictionaryModule, const_cast<char*>("late"));  // the log is open: nothing
  mainHost().debugBreakMode = before;
  msg(kMsgInstanceDone);
  const std::string line = "\r\n" + hostErrorLineText(&broken) + "\r\n";
  EXPECT_EQ(kttest::readFile(out), line + "seen\r\n");
  EXPECT_EQ(log(), line + "seen\r\n");
}

TEST_F(RunHandler, NestedRunsOnOneReportShareTheEntry) {
  // The outer run opened the report's output; a cached run for the same
  // report (named in another case) only adds a use.
  msg(kMsgInstanceRun);
  const std::string upper = dir.file("OUT.TXT");
  // Without a report name there is nothing to match against the open output, so the cached run
  // gets its own entry, which its end removes.
  run.reportFile = nullptr;
  EXPECT_EQ(msg(kMsgCachedRunStart), 0);
  EXPECT_EQ(handler->outputEntries(), 2u);  // no report file: an entry of its own
  msg(kMsgCachedRunEnd);
  EXPECT_EQ(handler->outputEntries(), 1u);
  run.reportFile = upper.c_str();
  EXPECT_EQ(msg(kMsgCachedRunStart), 0);
  EXPECT_EQ(handler->outputEntries(), 1u);
  // The entry is shared and not opened again. Each end takes one use away, and the run's own end
  // takes the last and removes the entry.
  EXPECT_EQ(handler->frontUses(), 2);
  print("a");
  msg(kMsgCachedRunEnd);
  EXPECT_EQ(handler->frontUses(), 1);
  EXPECT_EQ(kttest::readFile(out), "a");  // flushed, still open
  print("b");
  msg(kMsgInstanceDone);
  EXPECT_EQ(handler->outputEntries(), 0u);
  EXPECT_EQ(kttest::readFile(out), "ab");
}

TEST_F(RunHandler, AnotherReportFileGetsItsOwnEntryAndGivesTheNameBack) {
  msg(kMsgInstanceRun);
  const std::string report = dir.file("report.txt");
  run.reportFile = report.c_str();
  EXPECT_EQ(msg(kMsgCachedRunStart), 0);
  // The run record follows the output now in front. When the cached run ends, the entry is dropped
  // and the outer run's name has to come back, or later messages would go by the report's name.
  EXPECT_STREQ(run.currentFile, report.c_str());
  print("r");
  msg(kMsgCachedRunEnd);
  EXPECT_EQ(std::string(run.currentFile), out);
  print("o");
  msg(kMsgInstanceDone);
  EXPECT_EQ(kttest::readFile(report), "r");
  EXPECT_EQ(kttest::readFile(out), "o");
}

TEST_F(RunHandler, SetOutputSequences) {
  KtlOutputSwitch none{nullptr, nullptr, 0, nullptr, 0, 0};
  EXPECT_EQ(msg(kMsgSetOutput, &none), 0);  // no output entry
  msg(kMsgInstanceRun);
  print("a");
  const std::string second = dir.file("second.txt");
  char previous[300] = "?";
  // Traced by file: second.txt gets b, c and, appended, e. The run's own output gets a and d, but
  // naming it creates it anew, so only f and the later g remain.
  struct Step {
    const char* name;
    uint8_t append;
    int answer;
    const char* text;
  } steps[] = {
      {second.c_str(), 0, 1, "b"}, {second.c_str(), 0, 0, "c"},  // the same name: kept
      {nullptr, 0, 1, "d"},                                      // back to the run's own output
      {second.c_str(), 1, 1, "e"},                               // appended
      {out.c_str(), 0, 1, "f"},  // the own output by name: created anew
  };
  std::string wasCurrent = out;
  for (const Step& s : steps) {
    KtlOutputSwitch req{s.name, previous, int32_t(sizeof previous), nullptr, s.append, 0};
    EXPECT_EQ(msg(kMsgSetOutput, &req), s.answer) << s.text;
    // The former name is written even when the switch answers 0 because the name is already
    // current.
    EXPECT_EQ(previous, wasCurrent) << s.text;
    if (s.answer) {
      EXPECT_EQ(req.file, handler->currentOutput());
    }
    wasCurrent = run.currentFile;
    print(s.text);
  }
  // This also answers 0, like a name already current; the error field tells the two apart. The
  // output stays where it was, so the "g" still follows the "f".
  KtlOutputSwitch bad{"/nonexistent/dir/x.txt", nullptr, 0, nullptr, 0, 0};
  EXPECT_EQ(msg(kMsgSetOutput, &bad), 0);
  EXPECT_EQ(bad.error, ENOENT);
  print("g");
  msg(kMsgInstanceDone);
  EXPECT_EQ(kttest::readFile(second), "bce");
  EXPECT_EQ(kttest::readFile(out), "fg");
}

TEST_F(RunHandler, RunCapturesOnlyABareTrailingMark) {
  msg(kMsgInstanceRun);
  // All five programs succeed, so the difference shows only in the output file. The mark itself is
  // taken off the arguments, as "one >" leaves just "one" there, while the fourth and fifth rows
  // add nothing.
  struct Row {
    const char* args;
    int32_t result;
  } rows[] = {{"one >", 0}, {"two >  ", 0}, {"three > <in", 0}, {"four > file", 0}, {"five", 0}};
  for (const Row& r : rows) {
    KtlRunReq req{"/bin/echo", r.args, nullptr, nullptr, -1};
    EXPECT_EQ(msg(kMsgRunProgram, &req), r.result) << r.args;
    EXPECT_EQ(req.result, r.result);
  }
  // A program that cannot be started gives -1, which differs from the exit status 0 of the rows
  // above.
  KtlRunReq missing{"/nonexistent/program", "", nullptr, nullptr, -1};
  EXPECT_EQ(msg(kMsgRunProgram, &missing), -1);
  msg(kMsgInstanceDone);
  // "<in" stays an argument: no shell reads it.
  EXPECT_EQ(kttest::readFile(out), "one\r\ntwo\r\nthree <in\r\n");
}

TEST(HostSlots, TheHostFillsItsExtensionSlots) {
  hostFillExtSlots();
  void* const* table = ktlApiTable();
  // A slot that still holds this stub was not filled, so the loop checks each address against it.
  const void* stub = reinterpret_cast<const void*>(&ktlApiStub);
  for (int slot : {111, 112, 113, 114, 115, 128, 129, 130, 136, 138, 140, 147, 199, 217})
    EXPECT_NE(table[slot], stub) << slot;
  // The table holds untyped pointers, so the signature written here must match the function in the
  // slot exactly; the compiler cannot check it.
  auto size = reinterpret_cast<void (*)(int32_t*, int32_t*)>(table[111]);
  int32_t cols = 0, rows = 0;
  extScreenSizeReset();
  size(&cols, &rows);  // no console started: the setting, 80 x 25 for none
  EXPECT_EQ(cols, 80);
  EXPECT_EQ(rows, 25);
  // Columns 2 to 11 and rows 3 to 4, both ends counted, make 10 x 2 cells, and at two bytes a cell
  // that is 40.
  auto bytes = reinterpret_cast<int (*)(int, int, int, int)>(table[136]);
  EXPECT_EQ(bytes(2, 3, 11, 4), 40);
  auto env = reinterpret_cast<void* (*)()>(table[217]);
  EXPECT_EQ(env(), nullptr);
}

TEST_F(HostConsole, ExtensionScreenCopiesLeaveTheBottomRow) {
  open();
  hostFillExtSlots();
  void* const* table = ktlApiTable();
  auto save = reinterpret_cast<void* (*)()>(table[112]);
  auto restore = reinterpret_cast<void (*)(void*)>(table[113]);
  auto fill = reinterpret_cast<void (*)(int, int)>(table[123]);
  auto size = reinterpret_cast<void (*)(int32_t*, int32_t*)>(table[138]);
  int32_t cols = 0, rows = 0;
  size(&cols, &rows);
  EXPECT_EQ(cols, 80);
  EXPECT_EQ(rows, 25);
  fill('a', 7);
  void* copy = save();
  // Checked before use, because restoring null does nothing and the row checks below would then
  // fail without showing why.
  ASSERT_NE(copy, nullptr);
  fill('b', 7);
  // The copy brings back rows 0 to 23 only. Row 24, where the status line is, keeps the "b" of the
  // later fill.
  restore(copy);
  restore(nullptr);
  EXPECT_EQ(row(0), std::string(80, 'a'));
  EXPECT_EQ(row(23), std::string(80, 'a'));
  EXPECT_EQ(row(24), std::string(80, 'b'));
}

}  // namespace

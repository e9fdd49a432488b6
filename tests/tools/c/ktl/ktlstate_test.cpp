// Thread states: creation defaults, switching, destruction and counting,
// states made on demand, the messages the interpreter answers itself, the
// runtime's host hook, states on two threads, traps and guards, and the run
// bracket seen from a recording host.
#include "ktl/ktlstate.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <stdexcept>
#include <thread>

#include "dates/dates.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlservices.h"
#include "ktltest.h"
#include "kttest.h"
#include "sys/ktlhost.h"

namespace {

using ktltest::Recorder;

class States : public ktltest::StateTest {};

TEST(StateCreate, DefaultsOfANewState) {
  // The owner is only stored and compared here, never followed, so a made-up address will do.
  ScriptThreadState* owner = reinterpret_cast<ScriptThreadState*>(0x10);
  ScriptThreadState* st = ktlStateCreate(owner);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->owner, owner);
  EXPECT_STREQ(st->delimiters, " \t,");
  EXPECT_EQ(st->arenaBlockSize, 4096);
  EXPECT_EQ(st->debuggerActive, 1);
  EXPECT_EQ(st->dbSessionOpen, 1);
  EXPECT_EQ(st->databaseWord, -2);
  EXPECT_EQ(st->reportLengthMismatch, 1);
  EXPECT_EQ(st->spareCell.type, kValUndefined);
  EXPECT_EQ(st->refCount, 0);
  EXPECT_EQ(st->moneyMode, 0);
  EXPECT_EQ(st->initialised, 0);
  EXPECT_EQ(st->stackBase, nullptr);
  EXPECT_EQ(st->workBuf, nullptr);
  EXPECT_EQ(st->trapsReady, 0);
  EXPECT_EQ(st->objRelease, 1);
  EXPECT_EQ(st->moduleDictionary, nullptr);
  // The six flags are added up, so a single one set to 1 makes the check fail.
  EXPECT_EQ(st->minimal + st->extensionLibrary + st->generationRun + st->ansiSource +
                st->declarationsRequired + st->printStackNesting,
            0);
  EXPECT_EQ(ktlThreadState(), nullptr) << "creation does not make it current";
  ktlStateDestroy(st);
}

TEST(StateSwitch, SwitchingAndDestroyingKeepTheRightStateCurrent) {
  ScriptThreadState* a = ktlStateCreate(nullptr);
  ScriptThreadState* b = ktlStateCreate(nullptr);
  EXPECT_EQ(ktlSwitchState(a), nullptr);
  EXPECT_EQ(ktlSwitchState(a), a) << "switching to the current state answers it";
  EXPECT_EQ(ktlThreadState(), a);
  ktlStateDestroy(b);
  EXPECT_EQ(ktlThreadState(), a) << "destroying another state keeps the caller's";
  ktlStateDestroy(a);
  EXPECT_EQ(ktlThreadState(), nullptr) << "destroying the current state leaves none";
}

TEST(StateSwitch, TheLastReleaseDestroysTheStateWhileItIsCurrent) {
  Recorder host;
  ScriptThreadState* keep = ktltest::makeState(&host);
  Recorder goneHost;
  ScriptThreadState* gone = ktlStateCreate(nullptr);
  gone->hostHandle = &goneHost;
  ktlSetHostProc(gone, Recorder::proc);
  ScriptThreadState* currentAtFifty = nullptr;
  void* dataAtFifty = nullptr;
  // The current state has to be noted during the message, because the release puts the caller's
  // state back before it returns.
  goneHost.onMessage = [&](int code, void* data) {
    if (code == kMsgStateDestroyed) {
      currentAtFifty = ktlThreadState();
      dataAtFifty = data;
    }
    return 0;
  };
  // A new state's count is 0, so two references make it 2. The first release leaves 1 and sends
  // nothing; the second reaches 0 and destroys the state.
  ktlStateAddRef(gone);
  ktlStateAddRef(gone);
  ktlStateRelease(gone);
  EXPECT_TRUE(goneHost.codes.empty());
  ktlStateRelease(gone);
  EXPECT_EQ(goneHost.codes, std::vector<int>{kMsgStateDestroyed});
  // By now gone is a dead address: it may be compared but not read. The state current during the
  // message was gone although keep was current before and after, so the release switches for the
  // message and back again.
  EXPECT_EQ(currentAtFifty, gone);
  EXPECT_EQ(dataAtFifty, gone);
  EXPECT_EQ(ktlThreadState(), keep);
  ktlStateDestroy(keep);
}

TEST(StateSwitch, StatesMadeOnDemandAreTheOnlyOnesDropped) {
  int handle = 0;
  // The default handle outlives this test unless it is reset, and it points at a local variable,
  // hence the reset on the last line.
  ktlSetDefaultHostHandle(&handle);
  ASSERT_TRUE(ktlEnsureState());
  ScriptThreadState* made = ktlThreadState();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->hostHandle, &handle);
  EXPECT_EQ(made->madeOnDemand, 1);
  EXPECT_EQ(made->refCount, 1);
  ASSERT_TRUE(ktlEnsureState());
  EXPECT_EQ(ktlThreadState(), made);
  // One drop is enough after two calls of ktlEnsureState, because the second call found a state
  // and added no reference.
  ktlDropEnsuredState();
  EXPECT_EQ(ktlThreadState(), nullptr);

  ScriptThreadState* own = ktlStateCreate(nullptr);
  ktlSwitchState(own);
  ktlDropEnsuredState();
  EXPECT_EQ(ktlThreadState(), own);
  ktlStateDestroy(own);
  ktlSetDefaultHostHandle(nullptr);
}

TEST_F(States, WithoutAStateOrAHostNothingIsSent) {
  ktlSetHostProc(st, nullptr);
  EXPECT_EQ(ktlHostMsg(1, nullptr), 0);
  ktlSetHostProc(st, Recorder::proc);
  host.answers[1] = 5;
  EXPECT_EQ(ktlHostMsg(1, nullptr), 5);
  ktlSwitchState(nullptr);
  EXPECT_EQ(ktlHostMsg(1, nullptr), 0);
  ktlSwitchState(st);
  // Only the middle call is recorded; the calls without a host procedure and without a state
  // answered 0 by themselves.
  EXPECT_EQ(host.codes, std::vector<int>{1});
}

TEST_F(States, MessageSeventySevenReachesTheHostOnlyWhileTheDebuggerIsActive) {
  host.answers[kMsgDebuggerQuery] = 3;
  EXPECT_EQ(ktlHostMsg(kMsgDebuggerQuery, nullptr), 3);
  // The 0 can't come from the host, whose answer is still 3, and the count of one message shows
  // that it wasn't asked again.
  st->debuggerActive = 0;
  EXPECT_EQ(ktlHostMsg(kMsgDebuggerQuery, nullptr), 0);
  EXPECT_EQ(host.codes.size(), 1u);
}

// The look-up gets a provider's name by calling its table's name entry. The two names are spelled
// in a different case from the queries below, so the comparison has to ignore case.
const char* ledgerName(const char*) { return "Ledger"; }
const char* reportsName(const char*) { return "reports"; }

TEST_F(States, ProvidersAreRegisteredWithTheLoadingModuleAndFoundByName) {
  ScriptModule first = ktltest::stackModule("first", "first.mac");
  ScriptModule second = ktltest::stackModule("second", "second.mac");
  // Each table starts with its version entry; the name entry follows.
  void* ledger[] = {nullptr, reinterpret_cast<void*>(ledgerName)};
  void* reports[] = {nullptr, reinterpret_cast<void*>(reportsName)};
  ringAppend(&st->modules, &first);
  ringAppend(&st->modules, &second);
  // The module at importChain receives the table, so the chain is moved before each registration
  // and cleared once loading is over.
  st->importChain = &first;
  EXPECT_EQ(ktlHostMsg(kMsgRegisterProvider, ledger), 1);
  st->importChain = &second;
  EXPECT_EQ(ktlHostMsg(kMsgRegisterProvider, reports), 1);
  st->importChain = nullptr;
  EXPECT_EQ(first.providerTable, ledger);
  EXPECT_TRUE(host.codes.empty()) << "message 83 is answered by the interpreter";

  // A found provider answers 1 and leaves its table in query.result. The host sees only the last
  // query, whose name matches no table; its 9 is passed back and result stays null.
  KtlProviderQuery query{"LEDGER", nullptr};
  EXPECT_EQ(ktlHostMsg(kMsgFindProvider, &query), 1);
  EXPECT_EQ(query.result, ledger);
  query = {"Reports", nullptr};
  EXPECT_EQ(ktlHostMsg(kMsgFindProvider, &query), 1);
  EXPECT_EQ(query.result, reports);
  EXPECT_TRUE(host.codes.empty());
  host.answers[kMsgFindProvider] = 9;
  query = {"other", nullptr};
  EXPECT_EQ(ktlHostMsg(kMsgFindProvider, &query), 9) << "an unknown name goes on to the host";
  EXPECT_EQ(query.result, nullptr);
  // The ring must not keep these modules, as they are gone when the test returns.
  ringRemove(&st->modules, &first);
  ringRemove(&st->modules, &second);
}

TEST_F(States, MessageOneTwentyTwoGetsTheRuntimeWrapperWordFirst) {
  // The word starts out non-null, so reading null afterwards proves that it was written.
  void* word = &host;
  EXPECT_EQ(ktlHostMsg(kMsgRuntimeWrapper, &word), 0);
  EXPECT_EQ(word, nullptr);
  EXPECT_EQ(host.codes, std::vector<int>{kMsgRuntimeWrapper});
}

TEST_F(States, TheRuntimesMessagesReachTheCurrentStatesHost) {
  int record = 0;
  host.answers[kKtlMsgOperation] = 4;
  EXPECT_EQ(ktlHostMessage(kKtlMsgOperation, &record), 4);
  for (int code : {kKtlMsgHostError, kKtlMsgBeginTrn, kKtlMsgEndTrn, kKtlMsgAbortTrn})
    ktlHostMessage(code, &record);
  KtlFileQuery seen{};
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgFileQuery) seen = *static_cast<KtlFileQuery*>(data);
    return 0;
  };
  st->fileSearchOption = 6;
  // The runtime's question arrives at the host in another form: under kMsgFileQuery, with the name
  // and the state's fileSearchOption in one record.
  ktlHostMessage(kKtlMsgFileExists, const_cast<char*>("acct.dbt"));
  EXPECT_STREQ(seen.name, "acct.dbt");
  EXPECT_EQ(seen.option, 6);
  // Code 3 is answered with 0 and leaves no trace in the recorded codes checked below.
  EXPECT_EQ(ktlHostMessage(3, &record), 0) << "other codes are not the runtime's";
  EXPECT_EQ(host.codes, (std::vector<int>{kKtlMsgOperation, kKtlMsgHostError, kKtlMsgBeginTrn,
                                          kKtlMsgEndTrn, kKtlMsgAbortTrn, kMsgFileQuery}));
  ktlSwitchState(nullptr);
  EXPECT_EQ(ktlHostMessage(kKtlMsgOperation, &record), 0);
  ktlSwitchState(st);
}

TEST_F(States, TheFileSearchAsksTheHostFirst) {
  kttest::TempDir dir;
  // The name on disk differs in case from the one searched for; the search must find it and report
  // the spelling on disk.
  kttest::writeFile(dir.file("Disk.DBT"), "");
  // The answers are keyed by full path. Above 0 the host vouches for the file, so virtual.dbt
  // counts as found though the disk has none; 0, also given for a path not listed, leaves the
  // question to the disk.
  std::map<std::string, int> answers;
  host.onMessage = [&](int code, void* data) {
    if (code != kMsgFileQuery) return 0;
    const auto it = answers.find(static_cast<KtlFileQuery*>(data)->name);
    return it == answers.end() ? 0 : it->second;
  };
  std::string out;
  answers[dir.file("virtual.dbt")] = 1;
  EXPECT_EQ(ktlFindFileHost(out, "virtual", dir.path().c_str(), ".dbt", false), 1);
  EXPECT_EQ(out, dir.file("virtual.dbt"));
  answers[dir.file("disk.dbt")] = -1;
  EXPECT_EQ(ktlFindFileHost(out, "disk", dir.path().c_str(), ".dbt", false), 0)
      << "below 0 the disk is not asked";
  answers[dir.file("disk.dbt")] = 0;
  EXPECT_EQ(ktlFindFileHost(out, "disk", dir.path().c_str(), ".dbt", false), 1);
  EXPECT_EQ(out, dir.file("Disk.DBT"));
  EXPECT_EQ(ktlFindFileHost(out, "none", dir.path().c_str(), ".dbt", false), 0);
}

TEST(StateThreads, TwoThreadsDriveTheirOwnStatesAndOneSwitchesBetweenTwo) {
  // The first latch holds each thread until both have set up their states, so the checks overlap;
  // the second keeps either from destroying its states while the other is still checking. A
  // current state shared between threads would show up as a wrong value.
  std::latch bothReady(2), bothChecked(2);
  auto drive = [&](uint8_t mode, const char* text, std::string* out) {
    Recorder host;
    ScriptThreadState* mine = ktltest::makeState(&host);
    ScriptThreadState* second = ktltest::makeState(&host);
    // Two states were just made on this thread, so the one to start with is selected explicitly.
    ktlSwitchState(mine);
    mine->moneyMode = mode;
    // Mode 2 makes the type name MONEY mean the numeric type, while modes 0 and 1 keep it as
    // money. The same look-up therefore tells which state is current.
    second->moneyMode = 2;
    ScriptValue s;
    ktlValInit(&s);
    ktlValSet(&s, kValString, text);
    bothReady.arrive_and_wait();
    EXPECT_EQ(ktlThreadState(), mine);
    EXPECT_EQ(ktlMoneyMode(), mode);
    ScriptThreadState* before = ktlSwitchState(second);
    EXPECT_EQ(before, mine);
    EXPECT_EQ(ktlTypeByName("MONEY"), kValNumeric);
    ktlSwitchState(before);
    EXPECT_EQ(ktlTypeByName("MONEY"), kValMoney);
    ScriptTextFormat f{0, 0, 0, -1, 0, 0};
    // The text lands in the state's work buffer, so it is copied to out before the state is
    // destroyed.
    ktlValToText(&s, &f);
    *out = ktlWorkBuf();
    bothChecked.arrive_and_wait();
    ktlValClear(&s);
    ktlStateDestroy(second);
    ktlSwitchState(mine);
    ktlStateDestroy(mine);
  };
  std::string a, b;
  std::thread t1(drive, 0, "first", &a), t2(drive, 1, "second", &b);
  // The strings a and b are written by the threads and may be read only after both joins.
  t1.join();
  t2.join();
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "second");
}

TEST_F(States, TrapsNestInnermostFirst) {
  EXPECT_EQ(ktlTopTrap(0), nullptr);
  ScriptTrap outer, inner;
  EXPECT_EQ(ktlTopTrap(0), &inner);
  inner.pop();
  EXPECT_EQ(ktlTopTrap(0), &outer) << "two pushes and one pop leave the first innermost";
  // A second pop of the same trap does nothing; it must not take outer off the chain.
  inner.pop();
  EXPECT_EQ(ktlTopTrap(0), &outer);
  ktlSwitchState(nullptr);
  EXPECT_EQ(ktlTopTrap(0), nullptr) << "no state, no trap";
  // The state is made current again before the two traps go out of scope.
  ktlSwitchState(st);
}

TEST_F(States, ThrowWithoutATrapReturnsAndZeroKeepsTheLastCode) {
  ktlSetTrapCode(7);
  // With no trap set, ktlThrow comes back to its caller, so the lines after each call run. A
  // caller can't rely on it to end the function.
  ktlThrow(0);
  EXPECT_EQ(ktlTrapCode(), 7);
  ktlThrow(5);
  EXPECT_EQ(ktlTrapCode(), 5) << "the code is kept even without a trap";
  ktlClearTrapCode();
  EXPECT_EQ(ktlTrapCode(), 0);
  ScriptTrap trap;
  // The code is set while one trap is already open, so the 0 below comes from the nested push.
  ktlSetTrapCode(3);
  ScriptTrap another;
  EXPECT_EQ(ktlTrapCode(), 0) << "a push clears the last code";
}

TEST_F(States, GuardsAnswerTheCodeTheirBodyWasTrappedWith) {
  EXPECT_EQ(ktlGuarded([] {}), 0);
  EXPECT_EQ(ktlGuarded([] { ktlThrow(kTrapExit); }), kTrapExit);
  EXPECT_EQ(ktlGuarded([] { ktlThrow(0); }), 1) << "as a jump, 0 arrives as 1";
  EXPECT_EQ(ktlTopTrap(0), nullptr) << "every guard popped its trap";

  std::vector<int> steps;
  // The first inner guard answers its code and the body goes on, so steps holds that code and 1.
  // The second inner code is thrown again and ends the body before 2 is added.
  const int32_t outer = ktlGuarded([&] {
    steps.push_back(ktlGuarded([] { ktlThrow(kTrapRuntimeError); }));
    steps.push_back(1);  // the outer region goes on
    const int32_t passed = ktlGuarded([] { ktlThrow(kTrapDebuggerStop); });
    // The inner guard has popped its trap by now, so this throw goes to the outer one. Thrown
    // inside the inner body, the code would only come back to this body again.
    ktlThrow(passed);  // handled by passing it on
    steps.push_back(2);
  });
  EXPECT_EQ(outer, kTrapDebuggerStop);
  EXPECT_EQ(steps, (std::vector<int>{kTrapRuntimeError, 1}));
  EXPECT_EQ(ktlTrapCode(), kTrapDebuggerStop);
}

TEST_F(States, NativeExceptionsStopAtTheGuard) {
  EXPECT_EQ(ktlGuarded([] { throw KTException("native failure"); }), kTrapRuntimeError);
  const TKtlError* e = ktlErrObj();
  EXPECT_EQ(e->code, 42) << "a runtime error with the exception's text";
  EXPECT_STREQ(e->text, "native failure");
  // The host is asked for the error's source first, then shown the error, then told that it was
  // printed.
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgErrorSource, kMsgShowError, kMsgErrorPrinted}));
  host.codes.clear();
  // The out-of-memory message comes from the guard here, as the body throws without calling the
  // allocator. It is the only message: no runtime error is shown.
  EXPECT_EQ(ktlGuarded([] { throw std::bad_alloc(); }), kTrapOutOfMemory);
  EXPECT_EQ(ktlTrapCode(), kTrapOutOfMemory);
  EXPECT_EQ(host.codes, std::vector<int>{kMsgOutOfMemory});
}

TEST_F(States, RunBeginAsksTheHostInOrderAndSetsUpTheRun) {
  host.answers[kMsgStackCells] = 50;
  host.answers[kMsgStatementEvents] = 1;
  FILE* stream = tmpfile();
  // The print setup record goes both ways: the host finds stdout and no output procedure in it,
  // and the stream it stores is the one the run uses.
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgPrintSetup) {
      auto* setup = static_cast<KtlPrintSetup*>(data);
      EXPECT_EQ(setup->stream, stdout);
      EXPECT_EQ(setup->output, nullptr);
      setup->stream = stream;
    }
    return 0;
  };
  ASSERT_TRUE(ktlRunBegin());
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgStatementEvents, kMsgYearPivot, kMsgExtraDays,
                                          kMsgPrintSetup, kMsgStackCells}));
  EXPECT_EQ(st->stackCapacity, 50u);
  ASSERT_NE(st->stackBase, nullptr);
  EXPECT_EQ(st->stackTop, st->stackBase);
  EXPECT_EQ(st->workBufCapacity, 2048);
  // The host left output null, so the run must supply a procedure of its own that can be called.
  ASSERT_NE(st->output, nullptr);
  st->output("discarded");
  EXPECT_EQ(st->printStream, stream);
  EXPECT_EQ(st->statementEvents, 1);
  EXPECT_EQ(st->moneyAutoFloor, 1);
  EXPECT_EQ(st->running, 1);

  // The run's cells are cleared at its end; their strings are freed then.
  for (int i = 0; i < 3; ++i) ktlValSet(&st->stackBase[i], kValString, "on the stack");
  // The cells were filled directly and not pushed, so stackTop is moved by hand to mark three of
  // them as in use.
  st->stackTop = st->stackBase + 3;
  ktlValSet(&st->spareCell, kValString, "spare");
  ktlRunEnd();
  EXPECT_EQ(st->stackBase, nullptr);
  EXPECT_EQ(st->workBuf, nullptr);
  EXPECT_EQ(st->spareCell.type, kValUndefined);
  EXPECT_EQ(st->running, 0);
  // The stream belongs to the test: it is still open after the run's end and is closed just once,
  // here.
  std::fclose(stream);
}

TEST_F(States, AHostWithoutAStackSizeGetsTwoThousandCells) {
  // Both 0 and a negative answer select the default. The second pass also shows that a state can
  // begin a new run after ktlRunEnd.
  for (int answer : {0, -3}) {
    host.answers[kMsgStackCells] = answer;
    ASSERT_TRUE(ktlRunBegin());
    EXPECT_EQ(st->stackCapacity, kDefaultStackCells) << answer;
    ktlRunEnd();
  }
}

TEST_F(States, AFailedRunBeginTouchesNoStack) {
  struct Row {
    const char* what;
    std::function<void()> spoil;
    std::vector<int> sent;
  };
  // The first three questions are sent even when the state can't run; the initialised flag and the
  // error count are checked before the print setup. Only the host's own refusal comes after that
  // fourth message.
  const std::vector<int> asked = {kMsgStatementEvents, kMsgYearPivot, kMsgExtraDays};
  std::vector<int> refused = asked;
  refused.push_back(kMsgPrintSetup);
  const Row rows[] = {
      {"not initialised", [&] { st->initialised = 0; }, asked},
      {"errors pending", [&] { st->errorCount = 1; }, asked},
      {"host refuses", [&] { host.answers[kMsgPrintSetup] = 1; }, refused},
  };
  for (const Row& r : rows) {
    // Everything is put back to a state that can run before each row, so the one spoiled condition
    // is the sole cause of the failure.
    host.codes.clear();
    host.answers.clear();
    st->initialised = 1;
    st->errorCount = 0;
    r.spoil();
    EXPECT_FALSE(ktlRunBegin()) << r.what;
    EXPECT_EQ(host.codes, r.sent) << r.what;
    EXPECT_EQ(st->stackBase, nullptr) << r.what;
    EXPECT_EQ(st->running, 0) << r.what;
  }
}

TEST_F(States, RunBeginAppliesTheYearPivotAndExtraDaysAnswers) {
  // These settings belong to the date functions and not to the state, and each setter answers the
  // value it replaces. The old values are saved here and known ones, 10 and 0, are set.
  const int32_t pivot = dateSetYearPivot(10);
  const int32_t extra = dateSetExtraDays(0);
  host.answers[kMsgYearPivot] = 30;
  host.answers[kMsgExtraDays] = 1;
  KtlPrintSetup seen{};
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgPrintSetup) seen = *static_cast<KtlPrintSetup*>(data);
    return 0;
  };
  ASSERT_TRUE(ktlRunBegin());
  // The extra days are asked for before the print setup, so the record already carries the host's
  // answer.
  EXPECT_EQ(seen.extraDays, 1);
  // One call does two things: it restores the saved pivot and answers the 30 that the run had set.
  EXPECT_EQ(dateSetYearPivot(pivot), 30);
  EXPECT_EQ(dateSetExtraDays(extra), 1);
  ktlRunEnd();
}

TEST_F(States, TheRunKeepsTheCallersFloatingPointEnvironment) {
  const int rounding = fegetround();
  // Exactly one flag is raised before the run, so the end can tell the caller's flags from an
  // empty set and from those raised during the run.
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_INEXACT);
  ASSERT_TRUE(ktlRunBegin());
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0) << "a run starts with clear flags";
  // The operands are volatile so that the division happens at run time; folded at compile time, it
  // would raise no flag.
  volatile double zero = 0.0;
  volatile double inf = 1.0 / zero;  // masked: no signal, only the flag
  EXPECT_TRUE(std::isinf(inf));
  // The rounding mode is changed during the run so that the check after ktlRunEnd has something to
  // restore.
  fesetround(FE_UPWARD);
  ktlRunEnd();
  EXPECT_EQ(fegetround(), rounding);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  feclearexcept(FE_ALL_EXCEPT);
}

int deferredCalls = 0;
void deferredTwice() {
  ScriptThreadState* st = ktlThreadState();
  // The first call counts 1 and installs the procedure again; the second counts 2 and doesn't.
  // ktlRunFinish must therefore clear st->deferred before the call and look at it again
  // afterwards, or the second call would be lost.
  if (++deferredCalls < 2) st->deferred = deferredTwice;
}

TEST_F(States, RunFinishTellsTheHostAndRunsTheDeferredProcedure) {
  int32_t flag = -1;
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgRunFinished) flag = *static_cast<int32_t*>(data);
    return 0;
  };
  // The counter lives outside the test and would keep its value if the test were repeated in one
  // process.
  deferredCalls = 0;
  st->deferred = deferredTwice;
  ktlRunFinish(1);
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgRunFinishing, kMsgRunFinished}));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(deferredCalls, 2);
  EXPECT_EQ(st->deferred, nullptr);
}

TEST_F(States, ExitNowFinishesACompletedRunWithTheDebuggerQuiet) {
  std::vector<int> debuggerAnswers;
  host.answers[kMsgDebuggerQuery] = 1;
  host.onMessage = [&](int code, void*) {
    // The question is sent from inside the finishing message. The host would answer 1, so the 0
    // shows that the debugger is switched off during the finish; the query is also absent from the
    // recorded codes.
    if (code == kMsgRunFinishing) debuggerAnswers.push_back(ktlHostMsg(kMsgDebuggerQuery, nullptr));
    return 0;
  };
  ASSERT_TRUE(ktlRunBegin());
  // No script runs here, so the completed flag is set by hand; it selects the finishing messages
  // in ktlExitNow.
  st->runCompleted = 1;
  host.codes.clear();
  ktlExitNow();
  EXPECT_EQ(host.codes, (std::vector<int>{kMsgRunFinishing, kMsgRunFinished}));
  EXPECT_EQ(debuggerAnswers, std::vector<int>{0});
  EXPECT_EQ(st->running, 0);
  EXPECT_EQ(st->runCompleted, 0);
  EXPECT_EQ(st->debuggerActive, 1);

  ASSERT_TRUE(ktlRunBegin());
  host.codes.clear();
  ktlExitNow();
  EXPECT_TRUE(host.codes.empty()) << "an unfinished run only ends";
  EXPECT_EQ(st->running, 0);
}

TEST_F(States, SmallAccessorsAnswerThePreviousValue) {
  // Calls come in pairs: the second puts the starting value back and answers what the first one
  // stored, so nothing is left set for the checks that follow.
  EXPECT_EQ(ktlSetHiddenDefs(1), 0);
  EXPECT_EQ(ktlSetHiddenDefs(0), 1);
  int module = 0;
  EXPECT_EQ(ktlSwapLookupModule(&module), nullptr);
  EXPECT_EQ(ktlSwapLookupModule(nullptr), &module);
  EXPECT_EQ(ktlSwapPrintedLines(12), 0);
  EXPECT_EQ(ktlSwapPrintedLines(0), 12);
  EXPECT_EQ(ktlSetDebugger(&module), nullptr);
  EXPECT_EQ(ktlGetDebugger(), &module);
  EXPECT_EQ(ktlSetDebugger(nullptr), &module);
  EXPECT_EQ(ktlSetTraceFlags(5, st), 0u);
  EXPECT_EQ(ktlSetTraceFlags(0, st), 5u);
  EXPECT_EQ(ktlSetTraceFlags(5, nullptr), 0u);
  EXPECT_EQ(ktlSetHostProc(st, nullptr), &Recorder::proc);
  ktlSetHostProc(st, Recorder::proc);
  EXPECT_EQ(ktlModuleCount(st), 0);
  EXPECT_EQ(ktlModuleList(st), &st->modules);

  // Opening a section with 1 saves the flag, here 1. A second opening, after the flag became 0,
  // still answers the saved 1 and doesn't overwrite it. Closing with 0 puts 1 back into the state,
  // and another close finds nothing saved and answers 0.
  st->arenaFlag = 1;
  EXPECT_EQ(ktlKeepArenaFlag(1), 1);
  st->arenaFlag = 0;
  EXPECT_EQ(ktlKeepArenaFlag(1), 1);  // saved once
  EXPECT_EQ(ktlKeepArenaFlag(0), 1);
  EXPECT_EQ(st->arenaFlag, 1);
  EXPECT_EQ(ktlKeepArenaFlag(0), 0) << "no section open";
}

}  // namespace

// The host message protocol: handler chains, the attachment's messages and
// what the state keeps of them, the run's opening messages, and the test
// host as ktlrun uses it.
#include "ktl/ktlhostmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "ktltesthost.h"
#include "kttest.h"

namespace {

// Carries what a test handler needs behind the record that the chain knows: its answer, a shared
// log and a tag to tell the handlers apart.
struct ChainHandler {
  tagTKTLMsgHandler record;  // first, as every host object embeds it
  int answer;
  std::vector<int>* seen;
  int tag;
};

int chainHandle(tagTKTLMsgHandler* record, void*, int code, void*) {
  // Valid because the record is the first member, so both have the same address. The log entry
  // joins tag and code: handler 2 hearing code 5 writes 2005.
  auto* h = reinterpret_cast<ChainHandler*>(record);
  h->seen->push_back(h->tag * 1000 + code);
  return code == 5 ? h->answer : 0;
}

TEST(KtlMsgChain, FirstNonzeroAnswerEndsTheWalk) {
  std::vector<int> seen;
  // The answers 0, 7 and 9 differ, so the result of a send tells which handler ended the walk.
  ChainHandler a{{}, 0, &seen, 1}, b{{}, 7, &seen, 2}, c{{}, 9, &seen, 3};
  for (ChainHandler* h : {&a, &b, &c}) {
    // Init sets next to null, so it has to run before the records are linked below.
    ktlMsgHandlerInit(&h->record, chainHandle);
    EXPECT_EQ(h->record.lastCode, -1);
    EXPECT_EQ(h->record.next, nullptr);
    EXPECT_EQ(h->record.reserved, 0);
  }
  a.record.next = &b.record;
  b.record.next = &c.record;
  // The first handler answers 0 and passes the message on; the second answers 7 and the third is
  // not reached, hence no 3005 in the log.
  EXPECT_EQ(ktlMsgChainSend(&a.record, nullptr, 5, nullptr), 7);
  EXPECT_EQ(seen, (std::vector<int>{1005, 2005}));
  seen.clear();
  EXPECT_EQ(ktlMsgChainSend(&a.record, nullptr, 6, nullptr), 0);  // 0 from the whole chain
  EXPECT_EQ(seen, (std::vector<int>{1006, 2006, 3006}));
  b.record.handler = nullptr;  // a record without a handler passes on
  seen.clear();
  EXPECT_EQ(ktlMsgChainSend(&a.record, nullptr, 5, nullptr), 9);
  EXPECT_EQ(seen, (std::vector<int>{1005, 3005}));
  EXPECT_EQ(ktlMsgChainSend(nullptr, nullptr, 5, nullptr), 0);
}

class AttachTest : public ktltest::StateTest {};

TEST_F(AttachTest, MessagesInTheOrderHostsRelyOn) {
  ASSERT_TRUE(ktlHostAttach(st));
  // The recorder's plain answer of 0 lets both checks, 17 and 24, pass. The whole sequence is
  // compared, so an added or moved message fails here.
  EXPECT_EQ(host.codes, (std::vector<int>{17, 24, 111, 76, 157, 138, 151, 156}));
  host.codes.clear();
  ktlHostDetach(st);  // a host that did not subscribe hears nothing
  EXPECT_TRUE(host.codes.empty());
}

TEST_F(AttachTest, EitherCheckRefuses) {
  for (int code : {17, 24}) {
    host.codes.clear();
    // Replaces the whole answer table, so in the second round 17 is answered with 0 again and the
    // refusal comes from 24 alone.
    host.answers = {{code, 1}};
    EXPECT_FALSE(ktlHostAttach(st)) << code;
    EXPECT_EQ(host.codes.back(), code);
    // A refused attachment stops at once: 111, the next message of the full sequence, must not go
    // out.
    EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), 111), 0) << code;
  }
}

// A host answering 0 to everything: no settings, money mode 1, statement
// messages before every statement, no debugger, and a 2000-cell stack.
TEST_F(AttachTest, AHostAnsweringNothingGetsTheDefaults) {
  // Set away from the defaults first, so the checks prove that attaching writes 1 and 0 and does
  // not merely leave them.
  st->moneyMode = 2;
  st->moneyToDouble = 1;
  ASSERT_TRUE(ktlHostAttach(st));
  EXPECT_EQ(st->moneyMode, 1);
  EXPECT_EQ(st->moneyToDouble, 0);
  EXPECT_EQ(st->statementMessages, 1);
  EXPECT_EQ(st->statementEvents, 0);
  EXPECT_EQ(st->debuggerInHandlers, 0);
  EXPECT_EQ(st->hostRunsSql, 0);
  for (char* setting : st->hostSettings) EXPECT_EQ(setting, nullptr);
  // The stack size is settled when a run begins, not by attaching, so a run is opened for this
  // check and closed again.
  ASSERT_TRUE(ktlRunBegin());
  EXPECT_EQ(st->stackCapacity, kDefaultStackCells);
  ktlRunEnd();
}

TEST_F(AttachTest, TheStateKeepsTheAnswers) {
  // Captured by reference in the handler below, which hands out a pointer into it. Changing it
  // after the attachment shows whether the state kept the pointer or the text.
  std::string path = "/m;/n";
  void* checkState = nullptr;
  void (*arm)(ScriptThreadState*) = nullptr;
  host.onMessage = [&](int code, void* data) -> int {
    switch (code) {
      case kMsgHostSettings: {
        auto* s = static_cast<KtlHostSettings*>(data);
        s->settings[0] = "dict.dbt";
        s->settings[kHostSettingMacroPath] = path.c_str();
        return 1;
      }
      case kMsgValueModes: {
        auto* m = static_cast<KtlValueModes*>(data);
        EXPECT_EQ(m->moneyMode, 1);  // the presets
        EXPECT_EQ(m->moneyToDouble, 0);
        m->moneyMode = 2;
        m->moneyToDouble = 1;
        return 0;
      }
      case kMsgBreakCheck: {
        auto* c = static_cast<KtlBreakCheck*>(data);
        // Keeps the state and the arm function offered by the message, as a host with a key timer
        // would, for use after the attachment.
        checkState = c->state;
        arm = c->arm;
        // The value that subscribes is supplied in the record itself, and answering with it is the
        // whole act of subscribing.
        return c->subscribe;
      }
      case kMsgStatementEvents:
      case kMsgDebugInHandlers:
      case kMsgHostRunsSql:
        return 1;
      default:
        return 0;
    }
  };
  ASSERT_TRUE(ktlHostAttach(st));
  path = "changed";  // the settings are copies
  EXPECT_STREQ(st->hostSettings[0], "dict.dbt");
  EXPECT_STREQ(st->hostSettings[kHostSettingMacroPath], "/m;/n");
  EXPECT_EQ(st->hostSettings[1], nullptr);
  EXPECT_EQ(st->moneyMode, 2);
  EXPECT_EQ(st->moneyToDouble, 1);
  EXPECT_EQ(st->statementEvents, 1);
  EXPECT_EQ(st->debuggerInHandlers, 1);
  EXPECT_EQ(st->hostRunsSql, 1);
  // The host subscribed: statement messages wait for its key timer.
  EXPECT_EQ(st->statementMessages, 0);
  EXPECT_EQ(checkState, st);
  ASSERT_NE(arm, nullptr);
  // Plays the host's timer: the call raises statementMessages from 0 to 1.
  arm(st);
  EXPECT_EQ(st->statementMessages, 1);
  host.codes.clear();
  ktlHostDetach(st);
  // A subscribed host gets 156 a second time on leaving, unlike the host in the first attachment
  // test.
  EXPECT_EQ(host.codes, (std::vector<int>{156}));
}

TEST_F(AttachTest, ARunOpensWith76_136_147_8_162) {
  ASSERT_TRUE(ktlRunBegin());
  EXPECT_EQ(host.sent(), (std::vector<int>{76, 136, 147, 8, 162}));
  ktlRunEnd();
}

TEST(KtlTestHost, AnswersAPlainConsoleWould) {
  kttest::TempDir dir;
  KtlTestHostOptions options;
  options.ktmDir = "/ktm";
  options.moneyMode = 2;
  options.moneyDouble = true;
  options.stackCells = 300;
  options.pcodeMode = 1004;
  ktlTestHostSetup(options, dir.file("m.mac"));

  KtlHostSettings settings{};
  EXPECT_EQ(ktlTestHost(kMsgHostSettings, &settings, nullptr), 1);
  // Copied into a string for splitting: the part before the first semicolon is the script's folder
  // and the rest is the program's.
  const std::string path = settings.settings[kHostSettingMacroPath];
  EXPECT_EQ(path.substr(0, path.find(';')), dir.path());             // the script's folder first
  EXPECT_EQ(path.substr(path.find(';') + 1), kttest::testBinDir());  // then the program's
  EXPECT_STREQ(settings.settings[kHostSettingKtmDir], "/ktm");
  EXPECT_EQ(settings.settings[0], nullptr);

  KtlValueModes modes{0, 1, 0};
  // The answer is 0 although the record is filled in, so the modes must be read from the record
  // and not judged by the return value.
  EXPECT_EQ(ktlTestHost(kMsgValueModes, &modes, nullptr), 0);
  EXPECT_EQ(modes.moneyMode, 2);
  EXPECT_EQ(modes.moneyToDouble, 1);
  // Option 0 starts as 1 and option 3 as 0, so both checks need a write by the host to pass.
  KtlRunOptions runOptions{{1, 0, 0, 0}};
  EXPECT_EQ(ktlTestHost(kMsgRunOptions, &runOptions, nullptr), 0);
  EXPECT_EQ(runOptions.option[0], 0);  // no record-manager client of its own
  EXPECT_EQ(runOptions.option[3], 1);
  int32_t mode = 0;
  EXPECT_EQ(ktlTestHost(kMsgPcodeMode, &mode, nullptr), 1004);
  EXPECT_EQ(mode, 1004);
  EXPECT_EQ(ktlTestHost(kMsgStackCells, nullptr, nullptr), 300);
  // Without breakCheck the host answers 1 and subscribes; with the option set, further down, it
  // answers 0.
  EXPECT_EQ(ktlTestHost(kMsgBreakCheck, nullptr, nullptr), 1);
  for (int code : {0, 5, 17, 24, 38, 49, 98, 60, 88})  // nothing refused, no debugger
    EXPECT_EQ(ktlTestHost(code, nullptr, nullptr), 0) << code;

  options.macroPath = "/given";
  options.breakCheck = true;
  // A new setup empties the message log, which is why the final list holds just the two messages
  // sent after it. The empty script name does no harm, as the macro path is given.
  ktlTestHostSetup(options, "");
  EXPECT_TRUE(ktlTestHostMessages().empty());
  EXPECT_EQ(ktlTestHost(kMsgHostSettings, &settings, nullptr), 1);
  EXPECT_STREQ(settings.settings[kHostSettingMacroPath], "/given");
  EXPECT_EQ(ktlTestHost(kMsgBreakCheck, nullptr, nullptr), 0);
  EXPECT_EQ(ktlTestHostMessages(), (std::vector<int>{kMsgHostSettings, kMsgBreakCheck}));
}

TEST(KtlTestHost, WritesItsTextMessages) {
  ktlTestHostSetup(KtlTestHostOptions{}, "");
  testing::internal::CaptureStderr();
  const struct {
    int code;
    const char* text;
  } rows[] = {{kMsgPcodeNote, "n"},
              {kMsgMessage, "s"},
              {kMsgMessage2, "s2"},
              {kMsgErrPrint, "e"},
              {kMsgMsgBox, "box|line"}};
  for (const auto& r : rows)
    EXPECT_EQ(ktlTestHost(r.code, const_cast<char*>(r.text), nullptr), 0) << r.code;
  ScriptErrRec rec{2, 3, 4, "m.mac", "detail", 1};
  EXPECT_EQ(ktlTestHost(kMsgCompileErrorList, &rec, nullptr), 1);
  rec.line = -1;
  EXPECT_EQ(ktlTestHost(kMsgErrorPrinted, &rec, nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Each piece is searched for on its own, so the test does not fix the order or the text around
  // the pieces.
  for (const char* line : {"NOTE: n\n", "STATUS: s\n", "STATUS2: s2\n", "ERRPRINT: e\n", "box",
                           "m.mac(3,4): ERROR 2: ", "error 2: "})
    EXPECT_NE(err.find(line), std::string::npos) << line << " in " << err;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ktlTestHost(kMsgPrint, const_cast<char*>("printed"), nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "printed");
}

// The test host through ktlrun, as a user runs it.
int runHostKtlrun(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out);
}

std::vector<int> tracedCodes(const std::string& out) {
  std::vector<int> codes;
  // Counts MSG only at the start of the output or of a line, so the same letters inside other text
  // are ignored. The number is read from four characters on, just behind the word and its space.
  for (size_t at = 0; (at = out.find("MSG ", at)) != std::string::npos; at += 4)
    if (at == 0 || out[at - 1] == '\n') codes.push_back(std::atoi(out.c_str() + at + 4));
  return codes;
}

// Checks for a subsequence: other codes may stand in between, but not the wrong order. Stepping
// past each match makes a code wanted twice, such as 76, need two separate occurrences.
bool inOrderOf(const std::vector<int>& codes, const std::vector<int>& wanted) {
  auto it = codes.begin();
  for (int w : wanted) {
    it = std::find(it, codes.end(), w);
    if (it == codes.end()) return false;
    ++it;
  }
  return true;
}

TEST(KtlTestHost, TracesEveryMessageInOrder) {
  kttest::TempDir dir;
  // Two statements, which is where the count of two 16s in the unsubscribed run comes from.
  kttest::writeFile(dir.file("m.mac"), "VAR a = 1;\na = a + 1;\n");
  std::string out;
  ASSERT_EQ(runHostKtlrun({"--trace-msgs", dir.file("m.mac")}, &out), 0) << out;
  const std::vector<int> codes = tracedCodes(out);
  EXPECT_TRUE(inOrderOf(codes, {17, 24, 111, 76, 157, 138, 151, 156, 76, 136, 147, 8, 162, 5, 6}))
      << out;
  // By default the host subscribes, and no statement message is sent as long as its timer has not
  // armed them.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 16), 0) << out;
  // The instance stops: 18, the subscription given back, 25, then its
  // handler hears 93.
  EXPECT_TRUE(inOrderOf(codes, {99, 1002, 9, 18, 156, 25, 93})) << out;
  EXPECT_EQ(codes.back(), 93) << out;

  // Unsubscribed, the host hears 16 before each statement.
  ASSERT_EQ(runHostKtlrun({"--trace-msgs", "--break-check", dir.file("m.mac")}, &out), 0) << out;
  const std::vector<int> checked = tracedCodes(out);
  EXPECT_EQ(std::count(checked.begin(), checked.end(), 16), 2) << out;
  // Just the 156 of the attachment: with no subscription there is none to give back at the end.
  EXPECT_EQ(std::count(checked.begin(), checked.end(), 156), 1) << out;
}

TEST(KtlTestHost, ErrorLinesAndRefusedLibraries) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("e.mac"), "VAR a = ;\n");
  std::string out;
  EXPECT_EQ(runHostKtlrun({dir.file("e.mac")}, &out), 1);
  EXPECT_NE(out.find("e.mac(1,"), std::string::npos) << out;
  // Asking for a status counts as success even when the library is refused: the exit code is 0 and
  // the status is printed, 11 here, 1 for the veto and 0 for a library that loads.
  EXPECT_EQ(runHostKtlrun({"--ext-status", kttest::testBinDir() + "/libktlext_a310.so"}, &out), 0);
  EXPECT_EQ(out, "11\n");
  EXPECT_EQ(runHostKtlrun({"--ext-status", kttest::testBinDir() + "/libktlext_veto.so"}, &out), 0);
  EXPECT_EQ(out, "1\n");
  EXPECT_EQ(runHostKtlrun({"--ext-status", kttest::testBinDir() + "/libktlext_dlm.so"}, &out), 0);
  EXPECT_EQ(out, "0\n");
  // The option without its library path is a usage error with an exit code of its own, 3, apart
  // from the 1 of a script that fails to compile.
  EXPECT_EQ(runHostKtlrun({"--ext-status"}, &out), 3);
}

}  // namespace

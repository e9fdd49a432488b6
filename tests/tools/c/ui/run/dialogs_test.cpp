// The message window, message boxes, questions, the input and information
// windows, the break confirmation, the driver's notifications and the print
// helpers, driven by keys in the key queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/cwinmsg.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "runfixture.h"
#include "ui/app/appbreak.h"
#include "ui/app/appopen.h"
#include "ui/con/keycodes.h"
#include "ui/dialog/consolenotify.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/cwinlines.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/dialog/printout.h"
#include "ui/dialog/version.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

using Dialogs = RunTest;

// The tildes enclose the hot letter, so it stands at index 2 of the CP866 text, after the blank
// and the first tilde. The question test takes kNo[2] as the key to press.
const auto kNo = cp866Lit(" ~Н~ет ");
const auto kYes = cp866Lit("  ~Д~а ");
const auto kYesLetter = cp866Lit("д");

// Looks at the screen while a dialog waits for its first key, then lets
// the key queue answer.
std::function<void()> atFirstKey;
// std::exchange empties atFirstKey before calling it, so the look happens once, and a dialog
// opened from inside it does not start it again. The -1 leaves the key read to go on as usual.
int32_t watchKeyRead(MsgRecord*) {
  if (auto f = std::exchange(atFirstKey, nullptr)) f();
  return -1;
}

// Tests that set atFirstKey need this fixture, because nothing else here installs the handler that
// calls it.
class Shown : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    msgHandlerAdd(watchKeyRead, kMsgKeyRead);
  }
};

// The pieces are copied into strings before the array and its lines are released, so the result
// outlives them. A width or maxLines of -1 sets no limit.
std::vector<std::string> split(const std::vector<const char*>& texts, int width, int maxLines) {
  int n = 0;
  char** lines = cwinSplitLines(texts.data(), static_cast<int>(texts.size()), width, maxLines, &n);
  std::vector<std::string> out(lines, lines + n);
  cwinFreeLines(lines, n);
  return out;
}

TEST(CwinLines, SplitLinesByBarsLineFeedsAndWidth) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split({"a||b"}, -1, -1), (V{"a", "b"}));  // empty pieces vanish
  EXPECT_EQ(split({"||\nfirst|second\nthird"}, -1, -1), (V{"first", "second", "third"}));
  EXPECT_EQ(split({"one two three"}, 9, -1), (V{"one two", "three"}));  // before the last blank
  EXPECT_EQ(split({"abcdefghij"}, 4, -1), (V{"abcd", "efgh", "ij"}));   // cut hard
  EXPECT_EQ(split({"abc def"}, 3, -1), (V{"abc", "def"}));              // the blank at the width
  // The array grows by three while fewer than the limit are stored; then
  // pieces are dropped.
  EXPECT_EQ(split({"a|b|c|d|e"}, -1, 2), (V{"a", "b", "c", "d"}));
  // The end of a text breaks the line just as a bar does: two texts with one bar between them give
  // three lines.
  EXPECT_EQ(split({"a", "b|c"}, -1, -1), (V{"a", "b", "c"}));
  EXPECT_EQ(split({""}, -1, -1), V{});
  // A null array is accepted even with a count above zero.
  cwinFreeLines(nullptr, 3);
}

TEST(CwinLines, TraceTextJoinsAndCutsWithDots) {
  // The null entry is skipped and leaves no second blank between alpha and beta.
  const char* lines[] = {"alpha", nullptr, "beta", "gamma"};
  char buffer[32];
  cwinTraceText(buffer, sizeof buffer, lines, 4);
  EXPECT_STREQ(buffer, "alpha beta gamma");
  // Fourteen bytes hold 13 characters and the terminator: "alpha beta" takes 10 and the dots 3, so
  // the cut text fills the buffer exactly.
  char small[14];
  cwinTraceText(small, sizeof small, lines, 4);
  EXPECT_STREQ(small, "alpha beta...");
  EXPECT_LT(std::strlen(small), sizeof small);
}

TEST(CwinLines, SplitTextAndJoinItBack) {
  int n = 0;
  // Unlike the line splitter, this one keeps the blank at the cut, so joining the pieces gives the
  // text back unchanged. The two pieces are filled up with empty ones to the four asked for.
  char** pieces = cwinSplitText("one two three", 8, 4, &n);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(pieces[0], "one two ");
  EXPECT_STREQ(pieces[1], "three");
  EXPECT_STREQ(pieces[3], "");
  char out[64];
  cwinJoinText(pieces, n, out, sizeof out);
  EXPECT_STREQ(out, "one two three");
  // At width 10 the 300 characters would need 30 pieces, but the count is held to kSplitPiecesMax.
  pieces = cwinSplitText(std::string(300, 'x').c_str(), 10, 0, &n);
  EXPECT_EQ(n, kSplitPiecesMax);
  // A target of 8 bytes takes 7 characters and the terminator; the rest is dropped.
  cwinJoinText(pieces, n, out, 8);
  EXPECT_STREQ(out, "xxxxxxx");
}

TEST_F(Shown, TwoLinesWithoutButtonsCentred) {
  const char* lines[] = {"aaaaa", "bbbbbbbbb"};
  atFirstKey = [this] {
    // w = 9 + 4 = 13 at (80 - 13) / 2 = 33; rows (25 - 3 - 2) / 2 = 10 to 13.
    EXPECT_EQ(cell(33, 10).ch, 0xDA);
    // The lower right corner is at column 33 + 13 - 1 = 45.
    EXPECT_EQ(cell(45, 13).ch, 0xD9);
    // Each line is centred by itself: (13 - 5) / 2 = 4 cells in for the first, (13 - 9) / 2 = 2
    // for the second.
    EXPECT_EQ(row(11, 33 + 4, 5), "aaaaa");
    EXPECT_EQ(row(12, 33 + 2, 9), "bbbbbbbbb");
  };
  keys({'x'});
  EXPECT_EQ(cwinEx(lines, 2, nullptr, 0, 0, 0, -1, -1, false, nullptr, nullptr, 0, 0), 'x');
  // An empty atFirstKey proves that the look took place; otherwise its checks could be missed
  // without a failure.
  EXPECT_FALSE(atFirstKey);
}

TEST_F(Dialogs, F1WithoutButtonsAsksForHelpAndGoesOnReading) {
  const char* lines[] = {"text"};
  // No help for the topic: the callback answers 1 and the speaker beeps
  // twice more each time.
  keys({kKeyF1, kKeyF1, 'x'});
  const int before = backend_->beeps();
  EXPECT_EQ(cwinEx(lines, 1, nullptr, 0, 0, 0, -1, -1, false, nullptr, nullptr, 0, 0), 'x');
  // Two beeps belong to the window itself and two to each of the two F1 presses, six in all.
  EXPECT_EQ(backend_->beeps() - before, 2 + 2 * 2);
  // A negative panel topic is no help either.
  Panel* panel = panelNew(0, 0, 0, 0, 0, 10, 3, static_cast<uint32_t>(-5), kNoField, 0);
  // The panel active before is kept and set back before this one is freed, so no freed panel stays
  // active.
  Panel* active = panelSetActive(panel);
  keys({kKeyF1, kKeyEsc});
  const int again = backend_->beeps();
  EXPECT_EQ(cwinEx(lines, 1, nullptr, 0, 0, 0, -1, -1, false, nullptr, nullptr, 0, 0), kKeyEsc);
  EXPECT_EQ(backend_->beeps() - again, 2 + 2);
  panelSetActive(active);
  panelFree(panel);
}

TEST_F(Shown, QuestionButtonsDefaultsHotKeysAndEsc) {
  const char* lines[] = {"Q"};
  const char* buttons[] = {kNo.data(), kYes.data()};
  struct Case {
    int defaultButton;
    std::vector<int> keys;
    int answer;
  };
  // Adding 27 to the default button allows Esc: with 28, Enter answers button 1 and Esc answers
  // 27. The small letter chooses the button marked with the capital one. The casts keep CP866
  // letters above 127 from becoming negative key codes where char is signed.
  const Case cases[] = {
      {1, {kKeyEnter}, 1},
      {1, {kKeyEsc, kKeyEnter}, 1},  // Esc ignored
      {28, {kKeyEsc}, 27},
      {28, {kKeyEnter}, 1},
      {0, {kKeyEnter}, 0},
      {1, {static_cast<unsigned char>(kYesLetter[0])}, 1},
      {1, {static_cast<unsigned char>(kNo[2])}, 0},
      {0, {kKeyTab, kKeyEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultButton);
    for (int k : c.keys) keyPush(k);
    EXPECT_EQ(
        cwinEx(lines, 1, buttons, 5, 2, c.defaultButton, -1, -1, false, nullptr, nullptr, 0, 0),
        c.answer);
  }
}

TEST_F(Shown, ALineLongerThanTheScreenIsCutAtItsLastBlank) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "word ";
  const char* lines[] = {text.c_str()};
  atFirstKey = [this] {
    // Width 80 - 6 = 74: the first line is 15 words (74 characters), cut at
    // the blank after them; the window 78 wide from column 1.
    EXPECT_EQ(row(11, 3, 4), "word");
    // The fifteenth word starts 14 * 5 = 70 characters into the line.
    EXPECT_EQ(row(11, 3 + 70, 5), "word ");
    // The five words left take 24 characters, centred in the window of 78: 1 + (78 - 24) / 2 = 28.
    EXPECT_EQ(row(12, 28, 24), "word word word word word");
  };
  keys({'x'});
  cwinEx(lines, 1, nullptr, 0, 0, 0, -1, -1, false, nullptr, nullptr, 0, 0);
}

int hookCalls = 0;
// Returning -1 declines, and cwinEx goes on to find the answer itself.
int declining(CwinHookRecord* r) {
  ++hookCalls;
  EXPECT_EQ(r->kind, 0);
  return -1;
}
// A result other than -1 is taken as the window's answer, here 2 lines * 100 = 200.
int answering(CwinHookRecord* r) { return r->lineCount * 100; }

// The handler puts the answer into the message's data and returns 1 to say that it has dealt with
// the window.
int32_t takeOver(MsgRecord* m) {
  *reinterpret_cast<int32_t*>(m->data) = 42;
  return 1;
}

TEST_F(Dialogs, RegistryHookAndSilentAnswers) {
  const char* lines[] = {"a", "b"};
  const char* buttons[] = {kNo.data(), kYes.data()};
  CwinHookFn before = cwinSetHook(answering);
  EXPECT_EQ(cwinEx(lines, 2, buttons, 5, 2, 1, -1, -1, false, nullptr, nullptr, 0, 0), 200);
  cwinSetHook(declining);
  const int silent = uiSetSilent(1);
  // No keys are queued, so the silent answers come from the default button alone: 1 gives 1, 28
  // gives 28 - 27 = 1, and a window without buttons gives 27, as Esc would.
  EXPECT_EQ(cwinEx(lines, 2, buttons, 5, 2, 1, -1, -1, false, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(cwinEx(lines, 2, buttons, 5, 2, 28, -1, -1, false, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(cwinEx(lines, 2, nullptr, 0, 0, 0, -1, -1, false, nullptr, nullptr, 0, 0), 27);
  // One call for each of the three windows above, counted before msgAsk and inputBox run.
  EXPECT_EQ(hookCalls, 3);
  EXPECT_EQ(msgAsk("q", 1, -1, -1), 1);
  EXPECT_EQ(msgAsk("q", 27, -1, -1), 0);
  char value[8] = "";
  EXPECT_EQ(inputBox("p", 7, value, sizeof value, 5), 13);
  uiSetSilent(silent);
  cwinSetHook(before);
  // The hook and the silent mode are set back first, so the 42 can come only from this handler.
  msgHandlerAdd(takeOver, 5007);
  EXPECT_EQ(cwinEx(lines, 2, buttons, 5, 2, 1, -1, -1, false, nullptr, nullptr, 0, 0), 42);
}

TEST_F(Dialogs, MessageBoxesTakeAWaitingEscAndShowUntilEsc) {
  keys({kKeyEsc});
  EXPECT_EQ(msgBox("text"), 27);
  EXPECT_EQ(keyPop(), 0);     // consumed
  keys({'a', 'b', kKeyEsc});  // other keys show it again
  EXPECT_EQ(msgBox("text"), 27);
  keys({kMouseRightDown});
  // A right mouse press closes the box too, but answers 517 instead of 27.
  EXPECT_EQ(msgBoxText("text", 5, 5, true), 517);
  // The runtime's msgBoxf shows on the console and keeps within 1004 bytes.
  const std::string longText(3000, 'x');
  keys({kKeyEsc});
  EXPECT_EQ(msgBoxf(1, "%s", longText.c_str()), 27);
}

int32_t boxLength = 0;
// Takes the place of the box: it keeps the length of the text and answers 27 at once, so the test
// needs neither console nor keys.
int keepLength(int, const char* text) {
  boxLength = static_cast<int32_t>(std::strlen(text));
  return 27;
}

TEST(MsgBoxf, FormatsIntoAThousandAndFourBytes) {
  MsgBoxFn before = msgSetBoxHook(keepLength);
  msgBoxf(0, "%s", std::string(3000, 'y').c_str());
  // The 3000 characters are cut to leave room for the terminator.
  EXPECT_EQ(boxLength, kMsgBoxTextSize - 1);
  msgBoxf(0, "%d|%s", 7, "ab");
  EXPECT_EQ(boxLength, 4);
  msgSetBoxHook(before);
}

TEST_F(Dialogs, SplitBarPieces) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Leading, trailing and repeated separators make no pieces, but a text with nothing else still
  // gives one empty piece, where cwinSplitLines gives none.
  const Case cases[] = {
      {"||a|b\nc", {"a", "b", "c"}}, {"a||b", {"a", "b"}}, {"", {""}}, {"||", {""}}, {"x|", {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int n = 0;
    char** pieces = msgSplitBar(c.text, &n);
    EXPECT_EQ(std::vector<std::string>(pieces, pieces + n), c.pieces);
    // The caller releases the result with a single free of the array, not piece by piece.
    std::free(pieces);
  }
  int n = 0;
  char** pieces = msgSplitBar(std::string(100, 'z').c_str(), &n);
  EXPECT_EQ(std::strlen(pieces[0]), 76u);  // the screen width - 4
  std::free(pieces);
  std::string many;
  for (int i = 0; i < 30; ++i) many += "p|";
  pieces = msgSplitBar(many.c_str(), &n);
  // Thirty pieces are offered and 25 kept.
  EXPECT_EQ(n, 25);
  std::free(pieces);
}

TEST_F(Shown, TheInputWindowOfAThreeLinePrompt) {
  char value[10] = "42";
  atFirstKey = [this] {
    // Rows 9 to 16; the field on row 5 of the panel, centred in 14 cells.
    const int x1 = (80 - 14) / 2;
    EXPECT_EQ(cell(x1, 9).ch, 0xC9);
    EXPECT_EQ(cell(x1, 16).ch, 0xC8);
    EXPECT_EQ(row(10, x1 + (14 - 6) / 2, 6), "first ");
    // The field of ten starts (14 - 10 + 1) / 2 = 2 cells in, at column 35, and row 14 is the
    // panel's row 5 counted from 9.
    EXPECT_EQ(row(14, x1 + (14 - 10 + 1) / 2, 2), "42");
  };
  keys({kKeyEnter});
  EXPECT_EQ(inputBox("first|second|third", 7, value, sizeof value, 10), 13);
  keys({kKeyEsc});
  EXPECT_EQ(inputBox("p", 7, value, sizeof value, 10), 27);
}

TEST(InfoBuf, RefusesALineThatBringsItTo15999) {
  char* buffer = nullptr;
  ASSERT_NE(infoBufNew(&buffer), nullptr);
  EXPECT_EQ(infoBufAdd(nullptr, "x"), 1);
  EXPECT_EQ(infoBufAdd(buffer, std::string(15997, 'a').c_str()), 0);
  EXPECT_EQ(infoBufAdd(buffer, "x"), 1);  // 15997 + 1 + 1: 15999 characters
  EXPECT_EQ(std::strlen(buffer), 15997u);
  // The separator goes before each line except the first, so an empty line adds one character:
  // 15997 becomes 15998.
  EXPECT_EQ(infoBufAdd(buffer, ""), 0);
  EXPECT_EQ(std::strlen(buffer), 15998u);
  infoBufFree(&buffer);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_NE(infoBufNew(&buffer), nullptr);
  // As the first line it needs no separator, so 15998 characters still fit.
  EXPECT_EQ(infoBufAdd(buffer, std::string(15998, 'a').c_str()), 0);
  infoBufFree(&buffer);
}

TEST_F(Dialogs, TheInformationWindowEndsOnEscOrEnterOnOk) {
  keys({kKeyEsc});
  EXPECT_EQ(infoBufShow("t", "one\ntwo"), 27);
  keys({kKeyTab, kKeyEnter});
  EXPECT_EQ(infoBufShow("t", "one"), 13);
  // An empty text returns 0 without waiting for a key; none is queued here.
  EXPECT_EQ(infoBufShow("t", ""), 0);
}

// Starts as true, so the test also fails if the nested call never runs.
bool nested = true;
TEST_F(Shown, ASecondConfirmationWhileAskingAnswersFalse) {
  atFirstKey = [] {
    // Raised again so that the nested false comes from the question already on the screen, not
    // from the lack of a pending break.
    brkRaise();
    nested = brkConfirm();
  };
  brkRaise();
  keys({static_cast<unsigned char>(kYesLetter[0])});
  EXPECT_TRUE(brkConfirm());
  EXPECT_FALSE(nested);
  EXPECT_FALSE(brkConfirm());  // no break pending
  brkClear();
}

TEST(Version, TheRuntimesNumberAndTheFormats) {
  EXPECT_EQ(verNumber(), 6057);
  EXPECT_STREQ(ktlBuildInfo.tag, "KTL_BUILD_VERINFO");
  const VersionNumbers v{1, 2, 3, 1234, "Ora", {8, 1}};
  // The modes differ in how they show 1234, split into 1234 / 100 = 12 and the remainder 34:
  // 012.34, 012 (34), a bare 12, or nothing at all in mode 7.
  const std::pair<int, const char*> cases[] = {
      {1, "1.02.003.1234"},       {3, "1.02.003.012.34"}, {4, "1.02.003.012.34 (Ora 8.1)"},
      {300, "1.02.003.012 (34)"}, {301, "1.02.003.12"},   {7, "1.02.003"},
  };
  for (const auto& [mode, text] : cases) {
    char buffer[64];
    verFormat(buffer, sizeof buffer, v, mode);
    EXPECT_STREQ(buffer, text) << mode;
  }
  // The program's version record in a mode, or in its own.
  AppVersionRecord record{};
  // Here 1205 splits into 12 and 5; mode 4 prints the remainder as 5, mode 300 as 05.
  const uint16_t numbers[] = {7, 16, 300, 1205};
  std::copy(std::begin(numbers), std::end(numbers), record.version);
  std::snprintf(record.name, sizeof record.name, "%s", "Term");
  record.further[0] = 2;
  record.further[1] = 5;
  record.formatMode = 300;
  char buffer[64];
  // The mode passed in goes before the record's own formatMode of 300, which only
  // verRecordFormatOwn uses.
  verRecordFormat(buffer, sizeof buffer, record, 4);
  EXPECT_STREQ(buffer, "7.16.300.012.5 (Term 2.5)");
  verRecordFormatOwn(buffer, sizeof buffer, record);
  EXPECT_STREQ(buffer, "7.16.300.012 (05)");
}

}  // namespace

namespace {

TEST_F(Dialogs, TheScreenOnSwitchAsksEvenWhileSilent) {
  const auto yes = static_cast<unsigned char>(cp866Lit("д")[0]);
  const int silent = uiSetSilent(1);
  brkRaise();
  keys({yes});
  EXPECT_FALSE(brkConfirm());  // silent: the default, no
  EXPECT_FALSE(brkSetScreenOn(true));
  // The silent refusal used up the break but left the key in the queue, so only the break has to
  // be raised again.
  brkRaise();
  EXPECT_TRUE(brkConfirm());  // asked: the waiting key says yes
  // uiSetSilent returns the mode it replaces; the 1 shows that asking on the screen did not end
  // silent mode.
  EXPECT_EQ(uiSetSilent(silent), 1);
  brkSetScreenOn(false);
}

}  // namespace

namespace {

TEST_F(Dialogs, DriverNotificationsKeepAndShowTheServersMessage) {
  // A single Esc is queued, enough for the one window expected below.
  keys({kKeyEsc});
  consoleNotify(1, std::string(100, 'm').c_str());
  consoleNotify(1, "second");  // one is pending: kept as it was
  consoleNotify(5, nullptr);   // shown (Esc closes it) and cleared
  EXPECT_EQ(keyPop(), 0);
  consoleNotify(5, nullptr);  // nothing pending: nothing shown
  consoleNotify(2, nullptr);
  EXPECT_TRUE(brkTest());
  brkClear();
  // A hook that returns -1 suppresses the notification, so code 2 no longer raises a break.
  ConsoleNotifyHook before = consoleNotifySetHook([](int, const char*) { return -1; });
  consoleNotify(2, nullptr);
  EXPECT_FALSE(brkTest());
  consoleNotifySetHook(before);
}

TEST_F(Dialogs, PrintHelpersStopOnAConfirmedBreak) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(filePuts("first\r", file), 0);
  EXPECT_EQ(filePutc('x', file), 0);
  EXPECT_EQ(prnPuts("line", file), 0);
  brkRaise();
  keys({static_cast<unsigned char>(kYesLetter[0])});
  // The confirmed break makes the call return -1 before anything is written; the null from the
  // third read below confirms it.
  EXPECT_EQ(filePuts("never", file), -1);
  std::rewind(file);
  char line[32];
  ASSERT_NE(fileReadLine(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "first");
  ASSERT_NE(fileReadLine(line, sizeof line, file), nullptr);
  // filePutc ends no line, so the x and the text from prnPuts are read back as one.
  EXPECT_STREQ(line, "xline");
  EXPECT_EQ(fileReadLine(line, sizeof line, file), nullptr);
  std::fclose(file);
}

}  // namespace

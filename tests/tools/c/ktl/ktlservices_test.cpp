// The interpreter's services: allocation and its out-of-memory rule, the
// text helpers, character classes, case in CP866, the file search, trace
// lines and the current source file.
#include "ktl/ktlservices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"

#ifdef KT_SANITIZED
// An impossible request answers null here, as it does without the
// sanitizer, instead of ending the test.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

// Each test has a current state, st, and a recording host whose codes list holds the messages sent
// so far.
class Services : public ktltest::StateTest {};

TEST_F(Services, BlocksAreZeroedAndZeroBytesGetOne) {
  // A request for 0 bytes must still give a block of at least one byte, which the read and the
  // write of one[0] rely on.
  auto* one = static_cast<char*>(ktlAlloc(0));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[0], 0);
  one[0] = 'x';  // the sanitizer build checks that this byte is the block's
  ktlFree(one);
  auto* block = static_cast<unsigned char*>(ktlAlloc(64));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  ktlFree(block);
  ktlFree(nullptr);
  EXPECT_TRUE(host.codes.empty());
}

TEST_F(Services, AFailedAllocationTellsTheHostAndTrapsOrFailsTheCaller) {
  // SIZE_MAX can never be met, so the failure path runs without using up real memory.
  EXPECT_EQ(ktlAlloc(SIZE_MAX), nullptr);
  EXPECT_EQ(host.codes, std::vector<int>{kMsgOutOfMemory});
  // The throwing variant never returns here: the failure ends the body and the guard answers the
  // trap code, which also stays readable as the last code.
  EXPECT_EQ(ktlGuarded([] { ktlAllocOrThrow(SIZE_MAX); }), kTrapOutOfMemory);
  EXPECT_EQ(ktlTrapCode(), kTrapOutOfMemory);
  EXPECT_THROW(ktlAllocOrThrow(SIZE_MAX), std::bad_alloc) << "outside every trap";
  // One message for each failed request: the plain call, the guarded one and the one outside every
  // trap make three.
  EXPECT_EQ(host.codes.size(), 3u);
  ktlSwitchState(nullptr);
  EXPECT_EQ(ktlAlloc(SIZE_MAX), nullptr);
  ktlSwitchState(st);
  EXPECT_EQ(host.codes.size(), 3u) << "without a state nothing is sent";
}

TEST_F(Services, StringsThatCannotBeMadeEndTheRegionAsOutOfMemory) {
  ScriptValue cell;
  ktlValInit(&cell);
  // The lengths lie within 8 of the top of size_t, so adding a few bytes to them can wrap:
  // SIZE_MAX + 1 is 0. The call must fail rather than go on with a block that is too short.
  for (size_t length : {SIZE_MAX - 8, SIZE_MAX - 2, SIZE_MAX})
    EXPECT_EQ(ktlGuarded([&] { ktlStrNew("", length); }), kTrapOutOfMemory) << length;
  EXPECT_EQ(cell.type, kValUndefined);
}

TEST(ServiceTexts, RightJustification) {
  struct Row {
    const char* in;
    int n;
    const char* out;
  };
  // n counts the terminator, so the text gets n - 1 columns: "ab" in 5 is padded to 4. "abcde"
  // does not fit in 4 and becomes four stars, trailing blanks are dropped before the text is moved
  // right, and n = 1 leaves no column at all.
  const Row rows[] = {
      {"ab", 5, "  ab"},   {"abcd", 5, "abcd"}, {"abcde", 5, "****"},
      {"ab  ", 5, "  ab"}, {"", 3, "  "},       {"x", 1, ""},
  };
  for (const Row& r : rows) {
    // The text is justified in place, so the buffer must have room for the padded result and not
    // just for the input.
    char buffer[16];
    std::strcpy(buffer, r.in);
    EXPECT_STREQ(ktlRightJustify(buffer, r.n), r.out) << r.in << " in " << r.n;
  }
}

TEST(ServiceTexts, ThousandsSeparators) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Groups of three are counted leftwards from the end of the integer part, so the fraction, a
  // trailing sign and leading letters stay as they are. A leading minus matters: "-1234" is left
  // alone while "-1234.5" is split.
  const Row rows[] = {
      {"1234567.89", "1'234'567.89"},
      {"-1234", "-1234"},
      {"123", "123"},
      {"1234", "1'234"},
      {"-1234.5", "-1'234.5"},
      {"", ""},
      {"12345-", "12'345-"},
      {"ab1234", "ab1'234"},
      {"1234567", "1'234'567"},
  };
  for (const Row& r : rows) {
    std::string text = r.in;
    ktlThousands(text);
    EXPECT_EQ(text, r.out) << r.in;
  }
}

TEST(ServiceTexts, Trimming) {
  struct Row {
    char* (*fn)(char*);
    const char* in;
    const char* out;
  };
  // The two ends differ: the left side drops blanks and tabs but stops at a newline, while the
  // right side also drops carriage returns and newlines.
  const Row rows[] = {
      {ktlTrimLeft, " \t ab \n", "ab \n"}, {ktlTrimRight, " ab \t\r\n ", " ab"},
      {ktlTrim, "\t ab\r\n", "ab"},        {ktlTrim, "   ", ""},
      {ktlTrimLeft, "\nab", "\nab"},       {ktlTrim, "", ""},
  };
  for (const Row& r : rows) {
    char buffer[32];
    std::strcpy(buffer, r.in);
    // The result is read through the returned pointer, since a left trim may answer a position
    // inside the buffer.
    EXPECT_STREQ(r.fn(buffer), r.out) << '"' << r.in << '"';
  }
  EXPECT_EQ(ktlTrim(nullptr), nullptr);
}

TEST(ServiceTexts, CharacterClassesOfTheOemCodePage) {
  struct Row {
    int c;
    bool cyrillic, ident, digit, blank;
  };
  // The Cyrillic letters form two ranges, 128 to 175 and 224 to 247, and both ends of each are
  // tested with the neighbour outside. A digit is not an identifier character here, and a form
  // feed is not a blank.
  const Row rows[] = {
      {127, false, false, false, false}, {128, true, true, false, false},
      {175, true, true, false, false},   {176, false, false, false, false},
      {223, false, false, false, false}, {224, true, true, false, false},
      {247, true, true, false, false},   {248, false, false, false, false},
      {'_', false, true, false, false},  {'Z', false, true, false, false},
      {'0', false, false, true, false},  {'\r', false, false, false, true},
      {'\t', false, false, false, true}, {'\f', false, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ktlIsCyrillic(r.c), r.cyrillic) << r.c;
    EXPECT_EQ(ktlIsIdentChar(r.c), r.ident) << r.c;
    EXPECT_EQ(ktlIsDigit(r.c), r.digit) << r.c;
    EXPECT_EQ(ktlIsBlank(r.c), r.blank) << r.c;
  }
}

TEST(ServiceTexts, CaseFollowsTheOemCodePage) {
  // The letters cover three distances between the cases: 0xE1 to 0x91, 0xA0 to 0x80 and 0xF1 to
  // 0xF0. One fixed offset would fail.
  const std::string lower = kttest::iconvFromUtf8("CP866", "счёт абв");
  const std::string upper = kttest::iconvFromUtf8("CP866", "СЧЁТ АБВ");
  EXPECT_EQ(ktlStrICmp(lower.c_str(), upper.c_str()), 0);
  std::string text = lower;
  EXPECT_EQ(std::string(ktlStrUpr(text.data())), upper);
  EXPECT_EQ(std::string(ktlStrLwr(text.data())), lower);
  text = lower;
  ktlStrNUpr(text.data(), 2);
  EXPECT_EQ(text, upper.substr(0, 2) + lower.substr(2));
}

TEST(ServiceFiles, TheSearchAlongADirectoryList) {
  kttest::TempDir a, b;
  kttest::writeFile(b.file("ledger.mac"), "");
  kttest::writeFile(a.file("bare.mac"), "");
  // The list has a blank after the first directory and an entry of blanks only; the search must
  // get past both to reach the second directory, the only one with ledger.mac.
  const std::string list = a.path() + " ; ;" + b.path();
  std::string out;
  EXPECT_EQ(ktlFindFile(out, "$remote", "", nullptr, false), 1);
  EXPECT_EQ(out, "$remote") << "a '$' name is taken as it is";
  EXPECT_EQ(ktlFindFile(out, "ledger", list.c_str(), ".mac", false), 1);
  EXPECT_EQ(out, b.file("ledger.mac"));
  EXPECT_EQ(ktlFindFile(out, b.file("ledger").c_str(), list.c_str(), ".mac", false), 1);
  EXPECT_EQ(ktlFindFile(out, "missing", list.c_str(), ".mac", false), 0);
  EXPECT_EQ(ktlFindFile(out, (a.path() + "\\bare").c_str(), "", ".mac", false), 1);
  EXPECT_EQ(out, a.file("bare.mac")) << "a backslash is a separator";
}

TEST_F(Services, TraceLinesNeedAChannel) {
  TraceObj* channel = st->trace;
  st->trace = nullptr;
  EXPECT_EQ(ktlTraceWrite(st, "f.cpp", 1, "G", "Op", 1, "text"), 1);
  EXPECT_EQ(ktlTraceWrite(nullptr, "f.cpp", 1, "G", "Op", 1, "text"), 1);
  st->trace = channel;
}

TEST_F(Services, TheCurrentSourceFile) {
  int32_t line = 0;
  // With no module loaded the line is set to -1, so a caller can't take its old value for a
  // position.
  EXPECT_EQ(ktlCurSourceFile(st, &line), nullptr);
  EXPECT_EQ(line, -1);
  ScriptModule first = ktltest::stackModule("first", "first.mac");
  ScriptModule running = ktltest::stackModule("running", "running.mac");
  ringAppend(&st->modules, &first);
  ringAppend(&st->modules, &running);
  // Without a current module the first one in the ring answers; once currentModule is set, it
  // takes precedence.
  EXPECT_STREQ(ktlCurSourceFile(st, &line), "first.mac");
  st->currentModule = &running;
  EXPECT_STREQ(ktlCurSourceFile(st, nullptr), "running.mac");
  // Both modules live on this function's stack, so they must leave the state before the test
  // returns or it would keep dangling pointers.
  st->currentModule = nullptr;
  ringRemove(&st->modules, &first);
  ringRemove(&st->modules, &running);
}

}  // namespace

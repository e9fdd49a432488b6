// Audit journals over the real record manager: the file they are created
// as, the kinds, the statuses of writes that cannot be stored, the chain's
// start, busy retries, the check's edges and the ranges over chosen dates.
#include "ui/data/audit/audit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "core/crc32buf.h"
#include "intfile.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "ui/con/conopen.h"
#include "ui/help/uisilent.h"

namespace {

constexpr BtrvOp kInsert = 2, kGetNext = 6, kGetFirst = 12, kGetLast = 13;

// Reads two bytes, low byte first, whatever the alignment: 3F 00 gives 63.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Copies the fixed head out of the handle's data buffer, so the result stays valid when the next
// operation overwrites that buffer.
AuditRecord headOf(const BtrvFile* f) {
  AuditRecord h;
  std::memcpy(&h, f->data, sizeof h);
  return h;
}

// Counts the pauses between tries in place of sleeping. It is shared by the tests, so each one
// that uses it sets it to 0 first.
int sleeps = 0;
void countSleep(uint32_t) { ++sleeps; }

// Gives each test a fresh journal in its own temporary folder, with the default kinds loaded. The
// record manager is taken once for the whole suite, while the request settings and the sleep hook
// are put back after each test.
class Journal : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    // Tests change repCount in these global settings; TearDown restores this copy.
    saved = *btrvReqSettings();
    ASSERT_EQ(auditInitKinds(), 0);
    ASSERT_EQ(auditCreate(path.c_str()), 0);
    journal = auditOpen(0, path.c_str(), 0);
    ASSERT_NE(journal, nullptr);
  }
  void TearDown() override {
    // Closed here because the temporary folder is a member and goes away only after TearDown.
    btrvClose(&journal);
    *btrvReqSettings() = saved;
    toolsSetSleepHook(nullptr);
  }
  uint32_t count() {
    uint32_t n = 0;
    EXPECT_EQ(btrvRecordCount(journal, &n), 0);
    return n;
  }
  // Length 0 makes the data a zero-terminated text. The words 1, 2 and 3 are there to be
  // recognised in the stored head.
  int32_t text(const char* t, int32_t kind = 1000) {
    return auditWrite(journal, kind, 1, 2, 3, nullptr, t, 0);
  }
  // A record with a chosen date, put in past auditWrite.
  void insertDated(DateRec date, uint32_t sequence) {
    // No checksum is computed, so such a record stands outside the chain. The sequence serves as a
    // label by which the range tests recognise it.
    AuditRecord h{};
    h.date = date;
    h.sequence = sequence;
    std::memcpy(journal->data, &h, sizeof h);
    journal->dataLen = sizeof h;
    ASSERT_EQ(btrvDoOp(journal, kInsert), 0);
  }

  kttest::TempDir dir;
  // Must stay below dir, since members are initialised in the order of declaration and this one
  // uses it.
  std::string path = dir.file("audit.dbt");
  BtrvFile* journal = nullptr;
  BtrvReqSettings saved;
};

TEST(AuditKinds, TheDefaultsAndTheirModes) {
  ASSERT_EQ(auditInitKinds(), 0);
  struct Case {
    int32_t id, mode;
    const char* name;
  };
  static constexpr auto kIn = cp866Lit("Вход в программу");
  static constexpr auto kFailed = cp866Lit("Неудачный вход в программу");
  static constexpr auto kUpdate = cp866Lit("Транзакция изменения");
  const Case cases[] = {{2, 1, nullptr},       {3, 3, nullptr},          {4, 2, nullptr},
                        {1000, 4, kIn.data()}, {1001, 4, nullptr},       {1002, 4, nullptr},
                        {1003, 4, nullptr},    {1004, 1, nullptr},       {1005, 3, kUpdate.data()},
                        {1006, 2, nullptr},    {1007, 4, kFailed.data()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const AuditKind* k = auditFindKind(c.id);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->mode, c.mode);
    if (c.name) {
      EXPECT_STREQ(k->name, c.name);
    }
  }
  // Numbers just outside the listed ones find nothing.
  EXPECT_EQ(auditFindKind(1), nullptr);
  EXPECT_EQ(auditFindKind(1008), nullptr);
}

TEST(AuditKinds, AddingReplacesRefusesAndInitStartsAnew) {
  ASSERT_EQ(auditInitKinds(), 0);
  // The longest name that is accepted, and one a single character longer.
  const std::string longest(kAuditKindNameMax, 'n'), tooLong(kAuditKindNameMax + 1, 'n');
  struct Case {
    int32_t mode;
    const char* name;
    int answer;
  };
  const Case cases[] = {{0, "x", -1},
                        {5, "x", -1},
                        {4, nullptr, -1},
                        {4, tooLong.c_str(), -1},
                        {3, longest.c_str(), 0}};
  // Modes 0 and 5, a missing name and an overlong one are refused; the last row is the only one
  // that adds kind 5000, which the next lines confirm by its mode 3.
  for (const Case& c : cases) EXPECT_EQ(auditAddKind(5000, c.mode, c.name), c.answer) << c.mode;
  ASSERT_NE(auditFindKind(5000), nullptr);
  EXPECT_EQ(auditFindKind(5000)->mode, 3);
  // Adding a listed number again replaces both its mode and its name.
  EXPECT_EQ(auditAddKind(1000, 1, "own"), 0);
  EXPECT_EQ(auditFindKind(1000)->mode, 1);
  EXPECT_STREQ(auditFindKind(1000)->name, "own");
  // A new start drops the added kind and brings back the default mode of the replaced one.
  ASSERT_EQ(auditInitKinds(), 0);
  EXPECT_EQ(auditFindKind(5000), nullptr);
  EXPECT_EQ(auditFindKind(1000)->mode, 4);
}

TEST(AuditDates, TheBoundsOfTheCalendar) {
  DateRec d;
  TimeRec t;
  // The packed number is copied over the record type to show that its bytes are the fields
  // themselves.
  uint32_t w = maxDateValue();
  std::memcpy(&d, &w, sizeof d);
  EXPECT_EQ((std::vector<int>{d.day, d.month, d.year}), (std::vector<int>{31, 12, 9999}));
  w = maxTimeValue();
  std::memcpy(&t, &w, sizeof t);
  EXPECT_EQ((std::vector<int>{t.hour, t.min, t.sec, t.hund}), (std::vector<int>{23, 59, 59, 99}));
  EXPECT_EQ(nullDateValue(), 0u);
  EXPECT_EQ(nullTimeValue(), 0u);
}

TEST_F(Journal, IsCreatedWithItsTwoKeysAndListedAsChained) {
  // Room for 16 bytes on the file and 16 for each of the two keys, which is why the keys are read
  // at 16 and 32.
  unsigned char stat[48] = {};
  ASSERT_EQ(btrvStatEx(journal, stat, 2), 0);
  EXPECT_EQ(u16(stat), 63);
  EXPECT_EQ(u16(stat + 2), 2048);
  EXPECT_EQ(u16(stat + 4), 2);
  EXPECT_EQ(u16(stat + 10), 129);
  const unsigned char* k0 = stat + 16;
  const unsigned char* k1 = stat + 32;
  // Only the flag bits inside the mask are compared. Positions count from 1, so this key covers
  // the first four bytes of the record, and the one at position 56 begins at offset 55.
  EXPECT_EQ((std::vector<int>{u16(k0), u16(k0 + 2), u16(k0 + 4) & 0x10F, k0[10]}),
            (std::vector<int>{1, 4, 0x103, 3}));
  EXPECT_EQ((std::vector<int>{u16(k1), u16(k1 + 2), u16(k1 + 4) & 0x10F, k1[10]}),
            (std::vector<int>{56, 4, 0x108, 1}));
  EXPECT_EQ(auditFileIsChained(journal->name), 1);
  EXPECT_EQ(auditFileIsChained("elsewhere.dbt"), 0);
  EXPECT_EQ(auditFileIsChained(nullptr), 0);
}

// A file without the second key still takes records, but they get neither sequence nor checksum,
// and the check answers -1 instead of walking.
TEST_F(Journal, AFileOfOneKeyIsNotChained) {
  const std::string plain = dir.file("plain.dbt");
  ASSERT_EQ(createIntFile(plain, 63, 1), 0);
  BtrvFile* f = auditOpen(0, plain.c_str(), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(auditFileIsChained(f->name), 0);
  ASSERT_EQ(auditWrite(f, 1000, 0, 0, 0, nullptr, "x", 0), 0);
  EXPECT_EQ(uint32_t{headOf(f).sequence}, 0u);
  EXPECT_EQ(uint32_t{headOf(f).crc}, 0u);
  EXPECT_EQ(auditCheckChain(f, nullptr, nullptr), -1);
  btrvClose(&f);
  EXPECT_EQ(auditOpen(0, dir.file("none.dbt").c_str(), 0), nullptr);
  EXPECT_EQ(*btrvLastStatusPtr(), 12);
}

// Recomputes both checksums by hand. The first record is summed with its checksum field zeroed;
// for the second, that field holds the sum of the whole first record while the sum is taken, which
// ties the two together.
TEST_F(Journal, TheFirstRecordStartsTheChainAndTheNextFollowsIt) {
  ASSERT_EQ(text("one"), 0);
  AuditRecord h = headOf(journal);
  EXPECT_EQ(uint32_t{h.sequence}, 1u);
  EXPECT_EQ((std::vector<int>{h.word1, h.word2, h.word3, h.kind}),
            (std::vector<int>{1, 2, 3, 1000}));
  std::string first(static_cast<const char*>(journal->data), journal->dataLen);
  // The four characters include the closing zero, which is stored with the text after the 63-byte
  // head.
  EXPECT_EQ(first.substr(63), std::string("one", 4));
  std::string zeroed = first;
  std::memset(zeroed.data() + offsetof(AuditRecord, crc), 0, 4);
  EXPECT_EQ(uint32_t{h.crc}, crc32Buf(zeroed.data(), zeroed.size()));

  ASSERT_EQ(text("two"), 0);
  h = headOf(journal);
  EXPECT_EQ(uint32_t{h.sequence}, 2u);
  std::string second(static_cast<const char*>(journal->data), journal->dataLen);
  // Taken over the first record as stored, its own checksum included.
  const uint32_t previous = crc32Buf(first.data(), first.size());
  std::memcpy(second.data() + offsetof(AuditRecord, crc), &previous, 4);
  EXPECT_EQ(uint32_t{h.crc}, crc32Buf(second.data(), second.size()));
}

TEST_F(Journal, WhatCannotBeStoredIsRefusedWithoutWriting) {
  // With 16000 bytes taken by the affected record, 384 are left of the 16384 allowed for both
  // parts; the 400 bytes used below are too many.
  std::vector<char> big(16000, 'r');
  BtrvFile affected{};
  affected.data = big.data();
  affected.dataLen = static_cast<uint32_t>(big.size());
  char name[] = "/some/where/accounts.dbt";
  affected.name = name;
  // The text itself would fit exactly, but its closing zero makes 16385 bytes.
  const std::string longText(16384, 't'), data(400, 'd');
  const std::vector<char> huge(16385, 'h');
  struct Case {
    const char* what;
    BtrvFile* journal;
    int32_t kind;
    BtrvFile* affected;
    const void* data;
    uint32_t length;
    int32_t status;
  };
  const Case cases[] = {
      {"no journal", nullptr, 1000, nullptr, "x", 0, 3},
      {"kind not listed", journal, 999, nullptr, "x", 0, 1},
      {"text of 16384 characters", journal, 1000, nullptr, longText.c_str(), 0, 22},
      {"data past the record", journal, 1000, nullptr, huge.data(), 16385, 22},
      {"second part past the record", journal, 3, nullptr, huge.data(), 16385, 22},
      {"affected record and data", journal, 3, &affected, data.data(), 400, 22},
      {"affected record and data, mode 1", journal, 2, &affected, data.data(), 400, 22},
      {"a length without data", journal, 1000, nullptr, nullptr, 5, 22},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(auditWrite(c.journal, c.kind, 0, 0, 0, c.affected, c.data, c.length), c.status)
        << c.what;
  }
  // None of the refused writes left a record behind.
  EXPECT_EQ(count(), 0u);
  // The largest that fits: the record and data together 16384 bytes.
  ASSERT_EQ(auditWrite(journal, 3, 0, 0, 0, &affected, data.data(), 384), 0);
  const AuditRecord h = headOf(journal);
  EXPECT_EQ((std::vector<int>{h.firstLen, h.secondLen}), (std::vector<int>{16000, 384}));
  // The folder is cut off, and the twelve characters with their zero fill the name field exactly.
  EXPECT_EQ(std::string(h.name, sizeof h.name), std::string("accounts.dbt\0", 13));
  EXPECT_EQ(journal->dataLen, kAuditBufLen);
  EXPECT_EQ(count(), 1u);
}

// Writing needs the last record to continue the chain, so a lock on it by another client blocks
// the write. Silent mode keeps the question to the user out of this test.
TEST_F(Journal, ABusyLastRecordIsTriedRepcountTimes) {
  uiSetSilent(1);
  toolsSetSleepHook(countSleep);
  ASSERT_EQ(text("first"), 0);
  // Another client of the record manager holds the last record locked.
  const uint16_t other = btrvAllocClient("holder", nullptr);
  ASSERT_NE(other, 0);
  BtrvFile* holder = auditOpen(0, path.c_str(), other);
  ASSERT_NE(holder, nullptr);
  holder->keyNum = 1;
  // Adding 200 to the operation asks for a lock without waiting.
  ASSERT_EQ(btrvGetOp(holder, kGetLast + 200), 0);
  struct Case {
    int32_t repCount, sleeps;
  };
  // The pause falls between tries, so three tries make two pauses. A count of 1, 0 or below still
  // makes one try, with no pause.
  for (const Case c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{-5, 0}}) {
    btrvReqSettings()->repCount = c.repCount;
    sleeps = 0;
    EXPECT_EQ(text("blocked"), 84) << c.repCount;
    EXPECT_EQ(sleeps, c.sleeps) << c.repCount;
  }
  // Closing the holder gives the lock up, and the same write then succeeds.
  btrvClose(&holder);
  btrvFreeClient(other);
  uiSetSilent(0);
  EXPECT_EQ(text("free"), 0);
  // The records are "first" and "free"; the blocked writes stored nothing.
  EXPECT_EQ(count(), 2u);
}

std::vector<std::string> questions;
// Records the question, then answers yes to the first and no to any later one, which limits the
// test to two rounds.
int answerYesOnce(const char* text, int, int, int) {
  questions.emplace_back(text);
  return questions.size() == 1 ? 1 : 0;
}

TEST_F(Journal, WithScreenOutputTheQuestionStartsTheTriesAgain) {
  // The question is asked only with screen output, so the test needs an open console, here one
  // without a terminal.
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  conOpen(-1);
  ASSERT_EQ(uiIsSilent(), 0);
  const MsgAskFn before = msgSetAskHook(answerYesOnce);
  toolsSetSleepHook(countSleep);
  ASSERT_EQ(text("first"), 0);
  const uint16_t other = btrvAllocClient("holder", nullptr);
  BtrvFile* holder = auditOpen(0, path.c_str(), other);
  ASSERT_NE(holder, nullptr);
  holder->keyNum = 1;
  ASSERT_EQ(btrvGetOp(holder, kGetLast + 200), 0);
  btrvReqSettings()->repCount = 3;
  sleeps = 0;
  questions.clear();
  EXPECT_EQ(text("blocked"), 84);
  // Each round of three tries pauses twice, so the yes leads to four pauses in all.
  EXPECT_EQ(sleeps, 4) << "two rounds of three tries";
  static constexpr auto kBusy = cp866Lit("Файл занят. Повторить?");
  // Both rounds end in the same question, with the journal's path after the bar.
  EXPECT_EQ(questions, (std::vector<std::string>(2, std::string(kBusy.data()) + "|" + path)));
  btrvClose(&holder);
  btrvFreeClient(other);
  msgSetAskHook(before);
  conClose();
  EXPECT_EQ(count(), 1u);
}

// The first number counts the calls and the second is the call at which to stop: {0, 2} answers
// non-zero on the second call. With -1 the count never matches and the walk runs to its end.
int countChecked(void* user) {
  auto* n = static_cast<int*>(user);
  return ++n[0] == n[1];
}

TEST_F(Journal, TheCheckWalksFromTheCurrentRecordAndKeepsTheKey) {
  // Its old date puts it first on key 0, and its sequence 0 puts it ahead of the four chained
  // records, numbered 1 to 4.
  insertDated({1, 1, 2020}, 0);  // a record of before the chain
  for (const char* t : {"a", "b", "c", "d"}) ASSERT_EQ(text(t), 0);
  journal->keyNum = 0;
  ASSERT_EQ(btrvGetOp(journal, kGetFirst), 0);
  ASSERT_EQ(uint32_t{headOf(journal).sequence}, 0u);
  int seen[2] = {0, -1};
  // Status 9 is the end of the file, reached without finding a broken record.
  EXPECT_EQ(auditCheckChain(journal, countChecked, seen), 9);
  // Record "a" only starts the chain, so the procedure is called for "b", "c" and "d".
  EXPECT_EQ(seen[0], 3) << "the first record is not verified itself";
  EXPECT_EQ(journal->keyNum, 0);
  // A procedure that answers non-zero stops the walk.
  ASSERT_EQ(btrvGetOp(journal, kGetFirst), 0);
  int stop[2] = {0, 2};
  // The first call is for sequence 2 and the second, which stops the walk, for sequence 3; that
  // record stays current.
  EXPECT_EQ(auditCheckChain(journal, countChecked, stop), -1);
  EXPECT_EQ(uint32_t{headOf(journal).sequence}, 3u);
  EXPECT_EQ(auditCheckChain(nullptr, nullptr, nullptr), 3);
}

// Changes a stored record behind the journal's back and expects the check to answer 0 with the
// position of that record.
TEST_F(Journal, ARecordTooShortForItsPartsIsBroken) {
  for (const char* t : {"a", "b"}) ASSERT_EQ(text(t), 0);
  // The second record claims more data than it has, with a sum to match.
  journal->keyNum = 1;
  ASSERT_EQ(btrvGetOp(journal, kGetLast), 0);
  ASSERT_EQ(btrvGetPos(journal), 0);
  // Kept so that the second handle can go to the same record and the result can be compared with
  // it.
  const int32_t pos = journal->savedPos;
  std::string r(static_cast<const char*>(journal->data), journal->dataLen);
  r[59] = 100;
  BtrvFile* patcher = nullptr;
  ASSERT_EQ(
      btrvOpen(&patcher, path.c_str(), 0, kAuditBufLen, 4, 1, nullptr, nullptr, nullptr, nullptr),
      0);
  // An update works on the current record, so the patcher has to be placed on it before its buffer
  // is filled and written.
  ASSERT_EQ(btrvGotoPos(patcher, pos), 0);
  std::memcpy(patcher->data, r.data(), r.size());
  ASSERT_EQ(btrvDoOp(patcher, 3), 0);
  btrvClose(&patcher);
  ASSERT_EQ(btrvGetOp(journal, kGetFirst), 0);
  EXPECT_EQ(auditCheckChain(journal, nullptr, nullptr), 0);
  EXPECT_EQ(journal->savedPos, pos);
}

TEST_F(Journal, DateRangesReadTheChosenDays) {
  // In date order with one day occurring twice, so the sequences 1 to 5 given below also tell the
  // order in which records are read.
  const DateRec days[] = {{1, 1, 2020}, {15, 6, 2021}, {15, 6, 2021}, {31, 12, 2021}, {1, 1, 2022}};
  uint32_t seq = 0;
  for (const DateRec& d : days) insertDated(d, ++seq);
  // Sets the range on key 0 and reads forward until a non-zero status, which comes at the end of
  // the file or of the range.
  auto read = [&](const DateRec* from, const DateRec* to) {
    EXPECT_EQ(auditSetRange(journal, 0, from, to), 0);
    std::vector<uint32_t> got;
    for (int32_t s = btrvGet(journal, kGetFirst); s == 0; s = btrvGet(journal, kGetNext))
      got.push_back(uint32_t{headOf(journal).sequence});
    return got;
  };
  const DateRec june{15, 6, 2021}, endOf2021{31, 12, 2021}, before{1, 1, 1990};
  using V = std::vector<uint32_t>;
  EXPECT_EQ(read(nullptr, nullptr), (V{1, 2, 3, 4, 5}));
  // Both records of the repeated day are read, and the later ones are left out.
  EXPECT_EQ(read(&june, nullptr), (V{2, 3})) << "one day: from is the end too";
  EXPECT_EQ(read(&june, &endOf2021), (V{2, 3, 4}));
  EXPECT_EQ(read(nullptr, &june), (V{1, 2, 3}));
  // A range before the first record is valid and simply empty.
  EXPECT_EQ(read(&before, &before), V{});
  // Read backwards from the end of the range.
  ASSERT_EQ(auditSetRange(journal, 0, &june, &endOf2021), 0);
  EXPECT_EQ(btrvGet(journal, kGetLast), 0);
  // The last record of the range is that of 31 December 2021; sequence 5 lies beyond it.
  EXPECT_EQ(uint32_t{headOf(journal).sequence}, 4u);
  // Another key drops the range.
  EXPECT_EQ(auditSetRange(journal, 1, &june, nullptr), 0);
  // Dates mean nothing on key 1, so the key is chosen but no limit is set.
  EXPECT_EQ(journal->rangeLimit, nullptr);
  EXPECT_EQ(journal->keyNum, 1);
  EXPECT_EQ(auditSetRange(nullptr, 0, nullptr, nullptr), 3);
}

TEST_F(Journal, TextRangesNeedRoomAndTestTextDateAndTime) {
  // The journal was opened with too short a key buffer for this key, and the range is refused with
  // status 21 rather than written past it.
  EXPECT_EQ(auditSetRange(journal, 5, nullptr, nullptr), 21) << "a 4-byte key buffer";
  BtrvFile* wide = nullptr;
  // The 29 bytes are 21 of text, 4 of date and 4 of time, the same offsets at which the keys are
  // built below.
  ASSERT_EQ(
      btrvOpen(&wide, path.c_str(), 0, kAuditBufLen, 29, 0, nullptr, nullptr, nullptr, nullptr), 0);
  const DateRec day{15, 6, 2021};
  ASSERT_EQ(auditSetRange(wide, 5, &day, nullptr), 0);
  ASSERT_NE(wide->rangeLimit, nullptr);
  const auto* high = static_cast<const unsigned char*>(wide->key3);
  // The upper bound for the text is twenty FF bytes and a closing zero, so that ordinary texts lie
  // below it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(high), 21), std::string(20, '\xFF') + '\0');
  struct Case {
    const char* text;
    DateRec date;
    TimeRec time;
    int beyond;
  };
  const Case cases[] = {
      {"IVANOV", day, {0, 0, 0, 12}, 0},
      {"", day, {99, 59, 59, 23}, 0},
      {"IVANOV", {16, 6, 2021}, {0, 0, 0, 12}, 1},
      {"IVANOV", {14, 6, 2021}, {0, 0, 0, 12}, 1},
  };
  // Calls the limit procedure directly on keys made by hand, so no records are needed. The hour is
  // the last field of the time: {99, 59, 59, 23} is the last moment of the day and still inside,
  // while the days before and after are beyond.
  for (const Case& c : cases) {
    unsigned char key[29] = {};
    std::memcpy(key, c.text, std::strlen(c.text));
    std::memcpy(key + 21, &c.date, 4);
    std::memcpy(key + 25, &c.time, 4);
    std::memcpy(wide->key, key, sizeof key);
    EXPECT_EQ(wide->rangeLimit(wide), c.beyond) << c.text << " " << int(c.date.day);
  }
  // Here the last text byte is FF too, where the bound has its zero, so the text compares higher.
  std::memset(wide->key, 0xFF, 21);
  EXPECT_EQ(wide->rangeLimit(wide), 1) << "a text above the highest";
  btrvClose(&wide);
}

}  // namespace

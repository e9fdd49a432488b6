// The file layer over the recording requester: what each operation sends,
// its retries, its statuses in the thread's block and its log lines.
#include "btrv/btrvfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/trnlog.h"
#include "console/toolssleep.h"
#include "filelayer.h"
#include "statuscases.h"

namespace {

TEST(BtrvOpCode, SplitsIntoBaseBiasAndModifiers) {
  struct Case {
    BtrvOp op;
    BtrvOpParts parts;
  };
  // The base is what is left below 100, the bias a multiple of 100 below 500, and the modifiers a
  // multiple of 500: 1933 = 33 + 400 + 1500.
  const Case cases[] = {
      {5, {5, 0, 0}},          {106, {6, 100, 0}},    {212, {12, 200, 0}},
      {606, {6, 100, 500}},    {1019, {19, 0, 1000}}, {1419, {19, 400, 1000}},
      {1933, {33, 400, 1500}}, {555, {55, 0, 500}},   {0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const BtrvOpParts p = btrvSplitOp(c.op);
    EXPECT_EQ(p.base, c.parts.base);
    EXPECT_EQ(p.bias, c.parts.bias);
    EXPECT_EQ(p.modifiers, c.parts.modifiers);
  }
}

TEST(BtrvOpCode, MapsNegativeKeyNumbersByBaseOperation) {
  struct Case {
    int32_t keyNum;
    BtrvOp op;
    int32_t sent;
  };
  // The base alone picks the rule, so 223 maps like 23. For bases 2, 3, 23, 27 and 73, -10 is sent
  // as -1. Bases 23, 27 and 77 let -2 through, while bases such as 2, 3 and 6 turn other negatives
  // into 0. Zero and positive numbers pass unchanged.
  const Case cases[] = {
      {3, 6, 3},     {0, 2, 0},    {-10, 2, -1},   {-1, 2, 0},    {-10, 3, -1},
      {-5, 303, 0},  {-1, 27, -1}, {-2, 27, -2},   {-10, 27, -1}, {-7, 27, -7},
      {-10, 23, -1}, {-2, 23, -2}, {-10, 223, -1}, {-1, 6, 0},    {-10, 12, 0},
      {-10, 73, -1}, {-2, 77, -2}, {-10, 52, 0},   {-1, 55, 0},   {-3, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keyNum) + " for " + std::to_string(c.op));
    EXPECT_EQ(btrvMapKeyNum(c.keyNum, c.op), c.sent);
  }
}

TEST_F(BtrvFileLayer, SendsTheCodeWithTheTransactionBiasInPlaceOfItsOwn) {
  BtrvFile* file = open();
  BtrvFile* readOnly = open("ro.btr", -2);
  struct Case {
    BtrvFile* file;
    int32_t inTransaction;
    int32_t lockBias;
    int32_t keyNum;
    BtrvOp op;
    int32_t trnBias;
    std::string sent;
  };
  // Worked case: 706 splits into 6 + 200 + 500; inside a transaction with lock bias 400 the 200 is
  // swapped, giving 6 + 400 + 500 = 906.
  const Case cases[] = {
      {file, 0, 400, 0, 206, 0, "op=206 keynum=0"},      // outside: the op's own bias
      {file, 1, 400, 0, 6, 400, "op=406 keynum=0"},      // inside: the thread's bias
      {file, 1, 400, 2, 206, 400, "op=406 keynum=2"},    // which replaces the op's own
      {file, 1, 400, 0, 706, 400, "op=906 keynum=0"},    // modifiers stay
      {file, 1, 300, -10, 23, 300, "op=323 keynum=-1"},  // get direct takes it too
      {file, 1, 400, 0, 44, 400, "op=444 keynum=0"},
      {file, 1, 400, 0, 39, 400, "op=439 keynum=0"},
      {file, 1, 400, -10, 2, 0, "op=2 keynum=-1"},  // writes do not
      {file, 1, 400, 0, 14, 0, "op=14 keynum=0"},
      {file, 1, 0, 0, 206, 0, "op=206 keynum=0"},    // no bias of the thread
      {readOnly, 1, 400, 0, 6, 0, "op=6 keynum=0"},  // a mode byte exempts the file
      {readOnly, 1, 400, 0, 106, 0, "op=106 keynum=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    *btrvInTransactionPtr() = c.inTransaction;
    btrvStatus()->lockBias = c.lockBias;
    c.file->keyNum = c.keyNum;
    // Zero means "leave the code as it is", not "strip the bias": op 206 outside a transaction
    // gives 0 here and is still sent as 206.
    EXPECT_EQ(btrvTrnLockBias(c.file, c.op), c.trnBias);
    EXPECT_EQ(btrvDoOp(c.file, c.op), 0);
    EXPECT_EQ(sent().back(), c.sent);
    // The thread's block keeps the bare base, so 706 is remembered as 6 whatever bias was sent.
    EXPECT_EQ(*btrvLastOpPtr(), btrvSplitOp(c.op).base);
  }
}

TEST_F(BtrvFileLayer, RetriesLockConflictsAsConfiguredAndLogsEachTry) {
  BtrvFile* file = open();
  struct Case {
    const char* answer;
    int32_t repCount;
    size_t tries;
  };
  // The setting counts tries in total, not extra ones: 3 means three calls. Statuses 84, 85 and 78
  // are tried again; 4 and 0 end after the first call even with tries left.
  const Case cases[] = {
      {"84", 3, 3}, {"85", 2, 2}, {"78", 4, 4}, {"84", 1, 1}, {"4", 3, 1}, {"0", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " x" + std::to_string(c.repCount));
    btrvReqSettings()->opRepCount = c.repCount;
    btrvReqSettings()->opSleepTime = 250;
    // Both logs grow over the whole test, so they are removed before each case to make the counts
    // below belong to that case alone.
    std::remove(dir.file("calls.log").c_str());
    std::remove(dir.file("trace.log").c_str());
    sleeps.clear();
    answer(c.answer);
    EXPECT_EQ(btrvDoOp(file, 5), std::atoi(c.answer));
    EXPECT_EQ(calls().size(), c.tries);
    // Sleeps lie between tries, with none after the last: three tries give two sleeps of 250, one
    // try gives none.
    EXPECT_EQ(sleeps, std::vector<uint32_t>(c.tries - 1, 250));
    size_t lines = 0;
    // Every try has its own line, the successful one included. The status is matched with its
    // delimiters, so "|$4|" can't match a line for 84.
    for (const std::string& line : log())
      if (line.find("|btrvfile|") != std::string::npos &&
          line.find("|$" + std::string(c.answer) + "|") != std::string::npos)
        ++lines;
    EXPECT_EQ(lines, c.tries);
  }
}

// With OPREPCOUNT 0 a conflict is tried until it goes away.
void clearTheConflictAfterFive(uint32_t) {
  // The duration is ignored; the list serves only as a counter. The fifth sleep switches the
  // recorder's answer to 0, so the sixth call succeeds and the otherwise endless loop stops.
  sleeps.push_back(0);
  if (sleeps.size() == 5) setenv("KTBTRV_RECORDER_ANSWER", "0", 1);
}

TEST_F(BtrvFileLayer, RetriesWithoutEndAtZeroRetries) {
  BtrvFile* file = open();
  // A negative count behaves like 0: no limit on the tries.
  for (int32_t repCount : {0, -1}) {
    SCOPED_TRACE(repCount);
    btrvReqSettings()->opRepCount = repCount;
    std::remove(dir.file("calls.log").c_str());
    sleeps.clear();
    answer("84");
    toolsSetSleepHook(clearTheConflictAfterFive);
    EXPECT_EQ(btrvDoOp(file, 6), 0);
    EXPECT_EQ(calls().size(), 6u);
  }
}

TEST_F(BtrvFileLayer, ShortBufferOfAVariableFileReadCountsAsSuccess) {
  BtrvFile* file = open();
  file->variableFlag = 1;
  file->fixedLen = 10;
  struct Case {
    const char* answer;
    BtrvOp op;
    int32_t status;
  };
  // An answer is a status and, after the comma, a returned length. Status 22 becomes 0 only for a
  // read that returned at least fixedLen bytes: 12 and 10 pass against 10, 9 does not. Bias
  // doesn't matter (206 is base 6), and neither 2 nor 3 is excused, with modifiers (503) or
  // without.
  const Case cases[] = {
      {"22,12", 6, 0},  {"22,10", 5, 0},   {"22,9", 6, 22},    {"22,12", 2, 22},
      {"22,12", 3, 22}, {"22,12", 206, 0}, {"22,12", 503, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " on " + std::to_string(c.op));
    // A known name is planted first to show that an excused 22 leaves the failure name alone,
    // while a real failure replaces it.
    btrvSetFailName("before");
    answer(c.answer);
    EXPECT_EQ(btrvDoOp(file, c.op), c.status);
    EXPECT_EQ(*btrvLastStatusPtr(), c.status);
    EXPECT_STREQ(btrvFailNameBuf(), c.status ? "acct.btr" : "before");
  }
  // With the flag off, the same answer that passed above stays a failure.
  file->variableFlag = 0;
  answer("22,12");
  EXPECT_EQ(btrvDoOp(file, 6), 22);
}

TEST_F(BtrvFileLayer, GetOpStartsFromTheFixedOrTheBufferLength) {
  BtrvFile* file = open();
  // A leftover length from an earlier operation must not limit the next read, so btrvGetOp sets it
  // again: to the buffer's 64 here, and to fixedLen once the file is variable.
  file->dataLen = 3;
  EXPECT_EQ(btrvGetOp(file, 5), 0);
  EXPECT_NE(lastCall().find("datalen=64"), std::string::npos) << lastCall();
  file->variableFlag = 1;
  file->fixedLen = 20;
  EXPECT_EQ(btrvGetOp(file, 5), 0);
  EXPECT_NE(lastCall().find("datalen=20"), std::string::npos) << lastCall();
}

TEST_F(BtrvFileLayer, OpenSendsModeOwnerAndNameAndLogsWithoutTheOwner) {
  const char* const owner = "s3cr3tpwXYZ";
  BtrvFile* file = open("acct.btr", -2, 3, owner);
  ASSERT_NE(file, nullptr);
  const std::string first = calls().front();
  EXPECT_NE(first.find("BTRCALL op=0 keynum=-2"), std::string::npos) << first;
  // The owner travels as the data buffer. Its eleven characters are cut to eight, plus a
  // terminator.
  EXPECT_NE(first.find("/acct.btr\" datalen=9"), std::string::npos) << first;  // 8 + 1
  // The mode is kept as one unsigned byte, so -2 reads back as 256 - 2 = 254.
  EXPECT_EQ(file->openMode, 254);
  EXPECT_EQ(file->keyNum, 3);
  EXPECT_EQ(file->bufLen, 64u);
  EXPECT_EQ(file->dataLen, 64u);
  EXPECT_EQ(file->keyLen, 16u);
  EXPECT_EQ(file->slot, 0);
  EXPECT_EQ(file->kind, BTRV_KIND_FILE);
  EXPECT_STREQ(file->name, "acct.btr");
  EXPECT_EQ(file, btrvFirstOpenFile());
  // The owner is kept nowhere in the object and its buffers.
  const std::string object(reinterpret_cast<const char*>(file),
                           sizeof(BtrvFile) + 64 + 3 * 16 + sizeof "acct.btr");
  EXPECT_EQ(object.find("s3cr3t"), std::string::npos);
  // Closing takes the address of the caller's pointer and nulls it, so the handle can't be used
  // again by accident.
  ASSERT_EQ(btrvClose(&file), 0);
  EXPECT_EQ(file, nullptr);
  const std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 3u);  // Init, open, close
  EXPECT_EQ(lines[1].rfind("BtrieveSource|btrvopen|", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(
                "|OutTransaction|$0|4|Op=0,Error=0,Mode=254,File=acct.btr,ErrText=No description"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("|btrvclos|"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("Op=1,Error=0,Mode=254,File=acct.btr"), std::string::npos) << lines[2];
  for (const std::string& line : lines) EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
}

TEST_F(BtrvFileLayer, WithoutOwnerNothingGoesAsData) {
  BtrvFile* file = open();
  EXPECT_NE(calls().front().find("datalen=0"), std::string::npos) << calls().front();
  btrvClose(&file);
}

const void* notedPosition = nullptr;
int32_t noteThePosition(BtrvOp op, void* pos, void* data, uint32_t*, void*, int32_t, int32_t,
                        const BtrvClientId*) {
  // This notice carries the position block and no data. The hook sees other operations too, hence
  // the test on the code.
  if (op == kBtrvOpNotePosition) {
    notedPosition = pos;
    EXPECT_EQ(data, nullptr);
  }
  return 0;
}

TEST_F(BtrvFileLayer, HooksLearnThePositionBlockOfANewFile) {
  notedPosition = nullptr;
  btrvSetPreHook(noteThePosition);
  BtrvFile* file = open();
  // The address announced must be the one inside the finished object; a hook that keys its records
  // by position block relies on it staying put.
  EXPECT_EQ(notedPosition, file->pos);
}

TEST_F(BtrvFileLayer, AFailedOpenLeavesNoObjectAndNamesTheFile) {
  BtrvFile* before = open("kept.btr");
  // Longer than a path may be. The open answers 11 before any call is made, as it does for a null
  // name.
  const std::string tooLong(PATH_MAX + 10, 'n');
  // A slot that was never allocated, which gives -14, also without a call.
  const uint16_t unallocated = 7;
  struct Case {
    const char* answer;
    const char* name;
    uint16_t slot;
    int32_t status;
    size_t callsMade;
  };
  const Case cases[] = {
      {"12", "missing.btr", 0, 12, 1},           {"20", "missing.btr", 0, 20, 1},
      {"0", tooLong.c_str(), 0, 11, 0},          {"0", nullptr, 0, 11, 0},
      {"0", "missing.btr", unallocated, -14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::remove(dir.file("calls.log").c_str());
    answer(c.answer);
    BtrvFile* file = before;  // must come back null
    EXPECT_EQ(btrvOpenEx(&file, c.slot, c.name, 0, 64, 16, 0, nullptr, nullptr, nullptr, nullptr),
              c.status);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(btrvFirstOpenFile(), before);
    // The earlier file must again be the newest. A half-built object left linked would show up
    // here even if the list head looked right.
    EXPECT_EQ(before->newer, nullptr);
    EXPECT_EQ(calls().size(), c.callsMade);
    EXPECT_EQ(*btrvLastStatusPtr(), c.status);
    // A null name is reported as empty, and an overlong one is cut to PATH_MAX - 1 characters,
    // leaving room for the terminator.
    const std::string name = c.name ? std::string(c.name).substr(0, PATH_MAX - 1) : "";
    EXPECT_EQ(btrvFailNameBuf(), name);
    EXPECT_EQ(btrvLastFileName(), name);
  }
  // The failed open's log line names the file.
  answer("12");
  BtrvFile* file = nullptr;
  EXPECT_EQ(btrvOpen(&file, "gone.btr", 0, 8, 8, 0, nullptr, nullptr, nullptr, nullptr), 12);
  EXPECT_NE(log().back().find("Op=0,Error=12,Mode=0,File=gone.btr"), std::string::npos);
}

TEST_F(BtrvFileLayer, OpensWithAClientSlotAndCallsWithIt) {
  int32_t code = 0;
  const uint16_t slot = btrvAllocClient("a", &code);
  BtrvFile* file = nullptr;
  ASSERT_EQ(btrvOpenEx(&file, slot, "acct.btr", 0, 8, 8, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(file->slot, slot);
  EXPECT_EQ(btrvDoOp(file, 12), 0);
  // A file opened on an allocated slot goes through the call that carries a client id, where slot
  // 0 uses plain BTRCALL.
  EXPECT_NE(lastCall().find("BTRCALLID op=12"), std::string::npos);
  EXPECT_NE(lastCall().find(idOfSlot(slot)), std::string::npos);
  EXPECT_EQ(btrvClose(&file), 0);
  // The space after the 1 keeps this from matching the earlier op=12 call.
  EXPECT_NE(lastCall().find("BTRCALLID op=1 "), std::string::npos);
}

TEST_F(BtrvFileLayer, NullFilesAnswerWithoutACall) {
  BtrvFile* none = nullptr;
  // Closing nothing succeeds with 0, whereas the operations below answer 3 for a null file and
  // record it in the thread's block.
  EXPECT_EQ(btrvClose(&none), 0);
  EXPECT_EQ(btrvCloseEx(nullptr), 0);
  EXPECT_EQ(btrvCloseAll(), 0);
  EXPECT_EQ(btrvDoOp(nullptr, 5), 3);
  EXPECT_EQ(btrvGet(nullptr, 12), 3);
  EXPECT_EQ(btrvGetPos(nullptr), 3);
  EXPECT_EQ(btrvGetDirect(nullptr), 3);
  EXPECT_EQ(btrvGotoPosChecked(nullptr, 4), 3);
  EXPECT_EQ(*btrvLastStatusPtr(), 3);
  EXPECT_STREQ(btrvLastFileName(), "");
  EXPECT_TRUE(calls().empty());
}

// A close of one file fails with 17, a later one with 3.
const void* failingClose17 = nullptr;
const void* failingClose3 = nullptr;
int32_t failSomeCloses(BtrvOp op, void* pos, void*, uint32_t*, void*, int32_t, int32_t,
                       const BtrvClientId*) {
  if (op != 1) return 0;
  // A nonzero return becomes the status of the operation. Files are told apart by their position
  // block, the one per-file value a hook receives.
  return pos == failingClose17 ? 17 : pos == failingClose3 ? 3 : 0;
}

TEST_F(BtrvFileLayer, CloseAllAnswersTheLastFailureAndNamesItsFile) {
  BtrvFile* a = open("a.btr");
  BtrvFile* b = open("b.btr");
  BtrvFile* c = open("c.btr");
  BtrvFile* d = open("d.btr");
  EXPECT_EQ(btrvFirstOpenFile(), d);
  EXPECT_EQ(d->older, c);
  EXPECT_EQ(a->newer, b);
  failingClose17 = c->pos;  // closed second, newest first
  failingClose3 = b->pos;   // closed third
  btrvSetPreHook(failSomeCloses);
  // The order is d, c, b, a. c fails with 17, b with 3, and a then succeeds without wiping out the
  // 3, so both the result and the remembered name belong to b.
  EXPECT_EQ(btrvCloseAll(), 3);
  // Failed closes leave the list too; otherwise closing everything could never finish.
  EXPECT_EQ(btrvFirstOpenFile(), nullptr);
  EXPECT_STREQ(btrvLastFileName(), "b.btr");
  EXPECT_EQ(*btrvLastOpPtr(), 1);
  std::vector<std::string> closes;
  for (const std::string& line : log())
    if (line.find("|btrvclos|") != std::string::npos)
      closes.push_back(line.substr(line.find("Op=")));
  EXPECT_EQ(closes.size(), 4u);
  // Index 1 is the second close, that of c. The 33 characters run just past the comma after the
  // name, so a longer name would not match.
  EXPECT_EQ(closes[1].substr(0, 33), "Op=1,Error=17,Mode=0,File=c.btr,E");
}

TEST_F(BtrvFileLayer, FreeingUnlinksAnywhereInTheList) {
  BtrvFile* a = btrvAllocFile(sizeof(BtrvFile));
  // A size of 0 is accepted and still gives a linked object.
  BtrvFile* b = btrvAllocFile(0);
  BtrvFile* c = btrvAllocFile(sizeof(BtrvFile) + 100);
  // The middle goes first, so both neighbours must be joined to each other; then the head is
  // freed, and last the only entry.
  btrvFreeFile(b);
  EXPECT_EQ(c->older, a);
  EXPECT_EQ(a->newer, c);
  btrvFreeFile(c);
  EXPECT_EQ(btrvFirstOpenFile(), a);
  EXPECT_EQ(a->newer, nullptr);
  btrvFreeFile(a);
  EXPECT_EQ(btrvFirstOpenFile(), nullptr);
}

TEST_F(BtrvFileLayer, GetPositionFillsTheSavedPositionAndGetDirectSendsIt) {
  BtrvFile* file = open();
  std::memcpy(file->data, "REC1", 4);
  answer("0,4");
  EXPECT_EQ(btrvGetPos(file), 0);
  EXPECT_EQ(sent().back(), "op=22 keynum=0");
  EXPECT_EQ(std::memcmp(file->data, "REC1", 4), 0);  // the record stays
  // Get direct takes its target from savedPos and has to place it in the data buffer, over the
  // record, for the call.
  file->savedPos = 0x01020304;
  answer("8");
  EXPECT_EQ(btrvGetDirect(file), 8);
  EXPECT_EQ(std::memcmp(file->data, "REC1", 4), 0);  // put back after a failure
  answer("0");
  // The bias is added to get direct's base: 200 + 23 = 223.
  EXPECT_EQ(btrvGetDirectOpAt(file, 200, 0x0A0B0C0D), 0);
  EXPECT_EQ(sent().back(), "op=223 keynum=0");
  // The position goes out low byte first, so 0x0A0B0C0D starts with 0x0D. After a success the old
  // record is not put back, which is why these bytes are still there.
  const unsigned char sentPos[] = {0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(std::memcmp(file->data, sentPos, 4), 0);
  EXPECT_EQ(file->savedPos, 0x0A0B0C0D);
}

// Nonzero means the record is refused, whether this serves as filter or as range limit.
int rejectAll(BtrvFile*) { return 1; }

TEST_F(BtrvFileLayer, ACheckedGetDirectOfARejectedRecordGives80) {
  BtrvFile* file = open("chk.btr");
  EXPECT_EQ(btrvGotoPosChecked(file, 5), 0);
  file->filter = rejectAll;
  // The requester itself answers 0; the 80 comes from the check after the read and is stored in
  // the thread's block like a real status, under op 23.
  EXPECT_EQ(btrvGotoPosChecked(file, 5), 80);
  EXPECT_EQ(*btrvLastOpPtr(), 23);
  EXPECT_EQ(*btrvLastStatusPtr(), 80);
  EXPECT_STREQ(btrvLastFileName(), "chk.btr");
  // Cleared so that the range limit alone decides the next result.
  file->filter = nullptr;
  file->rangeLimit = rejectAll;
  EXPECT_EQ(btrvGetDirectChecked(file), 80);
}

TEST_F(BtrvFileLayer, AnAliasedFileWorksOnItsTarget) {
  BtrvFile* file = open("own.btr");
  BtrvFile* target = open("target.btr");
  file->aliasTarget = target;
  file->aliasFlag = 1;
  file->keyNum = 1;
  target->keyNum = 2;
  EXPECT_EQ(btrvDoOp(file, 5), 0);
  // The target's key number is sent, not the file's own 1, and the thread's block names the target
  // as the last file.
  EXPECT_EQ(sent().back(), "op=5 keynum=2");
  EXPECT_EQ(*btrvLastFilePtr(), target);
  // The flag alone switches the alias off; aliasTarget is still set.
  file->aliasFlag = 0;
  EXPECT_EQ(btrvDoOp(file, 5), 0);
  EXPECT_EQ(sent().back(), "op=5 keynum=1");
}

TEST_F(BtrvFileLayer, LastFileNameFollowsTheLastOperation) {
  BtrvFile* file = open("named.btr");
  EXPECT_EQ(btrvDoOp(file, 5), 0);
  EXPECT_STREQ(btrvLastFileName(), "named.btr");
  EXPECT_EQ(btrvDoOp(file, 14), 0);  // create: the current file is a name
  // After a create the last-file pointer refers to a name string rather than a BtrvFile, so code
  // that reads it must look at the operation first.
  EXPECT_EQ(*btrvLastFilePtr(), file->name);
  EXPECT_STREQ(btrvLastFileName(), "named.btr");
  answer("4");
  EXPECT_EQ(btrvDoOp(file, 5), 4);
  // After a failure the name comes from the failure buffer, not from the file of the last
  // operation, so overwriting the buffer changes the answer.
  btrvSetFailName("other");
  EXPECT_STREQ(btrvLastFileName(), "other");
  btrvStatusThreadFree();
  // A fresh block has no last file and gives "Unknown", unlike an operation on a null file, which
  // gives an empty name.
  EXPECT_STREQ(btrvLastFileName(), "Unknown");
}

TEST_F(BtrvFileLayer, SaveAndRestoreKeepTheOuterFailure) {
  BtrvFile* file = open("outer.btr");
  answer("84");
  EXPECT_EQ(btrvDoOp(file, 5), 84);
  BtrvSavedStatusEx saved;
  btrvSaveStatusEx(&saved);
  BtrvSavedStatus plain;
  btrvSaveStatus(&plain);
  // The inner open must succeed, so the answer is reset before 9 is set for the operation that
  // overwrites the outer failure.
  answer("0");
  BtrvFile* inner = open("inner.btr");
  answer("9");
  EXPECT_EQ(btrvDoOp(inner, 6), 9);
  // The plain form brings back status and operation only, leaving 84 paired with the inner file's
  // name. The extended form also restores the name and the last-file pointer.
  btrvRestoreStatus(&plain);
  EXPECT_EQ(*btrvLastStatusPtr(), 84);
  EXPECT_EQ(*btrvLastOpPtr(), 5);
  EXPECT_STREQ(btrvLastFileName(), "inner.btr");  // the plain form keeps the name
  btrvRestoreStatusEx(&saved);
  EXPECT_STREQ(btrvLastFileName(), "outer.btr");
  EXPECT_EQ(*btrvLastFilePtr(), file);
}

// Shared by several tests and written from other threads, so each test resets it first and reads
// it only after join().
intptr_t exitedWith = 0;
void noteExit(intptr_t argument) { exitedWith = argument; }

TEST_F(BtrvFileLayer, EachThreadKeepsItsOwnBlockAndFreesIt) {
  *btrvLastStatusPtr() = 7;
  btrvSetFailName("main.btr");
  exitedWith = 0;
  std::thread([] {
    // The new thread starts with status 0 and an empty name, although the main thread has just set
    // 7 and "main.btr".
    EXPECT_EQ(*btrvLastStatusPtr(), 0);
    EXPECT_STREQ(btrvFailNameBuf(), "");
    *btrvLastStatusPtr() = 4;
    btrvStatus()->exitArgument = 41;
    btrvStatus()->exitCallback = noteExit;
  }).join();
  EXPECT_EQ(exitedWith, 41);  // freed as the thread ended
  EXPECT_EQ(*btrvLastStatusPtr(), 7);
  EXPECT_STREQ(btrvFailNameBuf(), "main.btr");
  std::thread([] {
    btrvStatus()->exitArgument = 42;
    btrvStatus()->exitCallback = noteExit;
    // Freeing by hand runs the callback at once. The next access builds a new block without a
    // callback, so the end of the thread leaves exitedWith at 0.
    btrvStatusThreadFree();
    EXPECT_EQ(exitedWith, 42);
    exitedWith = 0;
    EXPECT_EQ(btrvStatus()->exitCallback, nullptr);  // a fresh block
  }).join();
  EXPECT_EQ(exitedWith, 0);
}

TEST_F(BtrvFileLayer, TheLastStatusReferenceFreesTheCallersBlock) {
  btrvStatusInit();
  btrvStatusInit();
  btrvStatus()->exitArgument = 9;
  btrvStatus()->exitCallback = noteExit;
  exitedWith = 0;
  // Two inits need two dones: the first only lowers the count to 1, the second reaches 0 and frees
  // the block, running the callback with 9.
  btrvStatusDone();
  EXPECT_EQ(exitedWith, 0);
  EXPECT_EQ(btrvStatusRefs(), 1);
  btrvStatusDone();
  EXPECT_EQ(exitedWith, 9);
  EXPECT_EQ(btrvStatusRefs(), 0);
  // One done too many is harmless to the count, which stays at 0 instead of going negative.
  btrvStatusDone();
  EXPECT_EQ(btrvStatusRefs(), 0);
}

TEST_F(BtrvFileLayer, SetUseTrnMgrAndTheFillOfALogRecord) {
  btrvSetUseTrnMgr(2);
  EXPECT_EQ(*btrvUseTrnMgrPtr(), 2);
  BtrvFile* file = open("fill.btr");
  answer("4");
  *btrvInTransactionPtr() = 1;
  EXPECT_EQ(btrvDoOp(file, 105), 4);
  TrnLogRec rec;
  btrvFillLogRec(&rec, 77, 3);
  EXPECT_EQ(rec.op, 5);
  EXPECT_EQ(rec.status, 4);
  EXPECT_STREQ(rec.file, "fill.btr");
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(rec.inTransaction, 1);
  EXPECT_STREQ(rec.source, "btrvfile");
  EXPECT_EQ(rec.line, 77);
  EXPECT_EQ(rec.userAbort, 0);
  EXPECT_EQ(rec.mode, 3);
  EXPECT_NE(log().back().find("|InTransaction|$4|4|Op=5,Error=4,Mode=0,File=fill.btr"),
            std::string::npos)
      << log().back();
}

}  // namespace

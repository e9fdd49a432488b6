// The terminal channel without a terminal, and the screen-output switch
// that reads it.
#include "ui/term/conterm.h"

#include <gtest/gtest.h>

#include "console/conheadless.h"
#include "console/connull.h"
#include "ui/con/constate.h"
#include "ui/help/uisilent.h"

namespace {

// Checks the channel's calls while no terminal is attached, the table that publishes them by slot,
// and the silent switch, which falls back on the console driver when it is 0. Several outputs
// start with values other than the expected ones, so a call that writes nothing cannot pass for
// one that reports zero. The back end and the switch are shared by the whole program, so the last
// test installs its own back end for each case and sets the switch back to 0.
TEST(TermChannel, EveryEntryAnswersThatNoTerminalIsAttached) {
  TermInfo info{7, 7, 7, 7};
  conGetTermInfo(&info);
  EXPECT_EQ(info.recordVersion, 1);
  EXPECT_EQ(info.terminalVersion, 0);
  EXPECT_EQ(info.attached, 0);
  EXPECT_EQ(info.flags, 0);
  EXPECT_EQ(conGetTermApp(), nullptr);
  EXPECT_EQ(conTermAllocRequest(16, "KTEXTT", 100), nullptr);
  char request[4];
  int32_t size = 77;
  EXPECT_EQ(conTermCall(request, &size), nullptr);
  EXPECT_EQ(size, 77);  // left as the caller set it
  EXPECT_FALSE(conTermPostNamed("x", 1, "$$PS$", -22, 0));
  TermServerVersion version{{5, 6, 7}};
  conTermServerVersion(&version);
  // The OR is 0 only if all three words are 0, so the 5, 6 and 7 above must all have been
  // overwritten.
  EXPECT_EQ(version.words[0] | version.words[1] | version.words[2], 0);
  unsigned char record[kTermVersionRecordSize] = {};
  EXPECT_FALSE(conTermVersionRecord(record));
  EXPECT_FALSE(conGetOperatorStub());
  int cols = 3, rows = 4, mode = 5;
  EXPECT_EQ(conTermScreenSize(&cols, &rows, &mode), -1);
  EXPECT_EQ(conTermScreenRelease(), -1);
  EXPECT_EQ(conTermIdle(), 0);
  EXPECT_EQ(conTermIsIdle(), 0);
  EXPECT_EQ(conTermBreakClear(), 0);
  EXPECT_FALSE(conTermDebugAttached());
  conTermSetExitCode(9, 0);
  // Both start values differ from the stored 9 and 0, so the call has to write both.
  int32_t code = 0, second = 1;
  conTermExitCode(&code, &second);
  EXPECT_EQ(code, 9);
  EXPECT_EQ(second, 0);
}

TEST(TermChannel, TheTerminalGroupFillsSlots140To148) {
  // The table starts out null, so a non-null slot was written by the fill; 139 and 149 are the
  // neighbours it must leave alone.
  ConApiEntry table[150] = {};
  conTermFillGroup(table);
  for (int slot : {0, 139, 149}) EXPECT_EQ(table[slot], nullptr) << slot;
  for (int slot = 140; slot <= 148; ++slot) EXPECT_NE(table[slot], nullptr) << slot;
  EXPECT_EQ(table[142], reinterpret_cast<ConApiEntry>(conTermAllocRequest));
  EXPECT_EQ(table[143], reinterpret_cast<ConApiEntry>(conTermFreeRequest));
  EXPECT_EQ(table[144], reinterpret_cast<ConApiEntry>(conTermCall));
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(table[147])(), 0);
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(table[140])(), 0);  // the "0" entry
}

TEST(TermChannel, SilentIsTheSwitchElseTheDriversOutputState) {
  struct Case {
    bool nullConsole;
    int switchValue;
    bool silent;
    int answer;  // -1: any non-zero
  };
  const Case cases[] = {
      {false, 0, false, 0},
      {false, 5, true, 5},
      {true, 0, true, -1},
      {true, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nullConsole << " " << c.switchValue);
    if (c.nullConsole) {
      conInstallBackend(std::make_unique<NullConsole>());
    } else {
      conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{10, 4}, ConSize{10, 4}));
    }
    EXPECT_EQ(uiSetSilent(c.switchValue), 0);
    const int answer = uiIsSilent();
    EXPECT_EQ(answer != 0, c.silent);
    if (c.answer >= 0) {
      EXPECT_EQ(answer, c.answer);
    }
    // Setting the switch returns its former value. This proves the case's value was stored and
    // leaves the 0 that the next case expects back from its own call.
    EXPECT_EQ(uiSetSilent(0), c.switchValue);
  }
  // The last case left the null console installed, and that is the driver asked here.
  EXPECT_NE(conTermInputState(0, 0) & kTermOutputOff, 0);  // the null console shows nothing
  conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{10, 4}, ConSize{10, 4}));
  EXPECT_EQ(conTermInputState(0, 0), 0);
}

}  // namespace

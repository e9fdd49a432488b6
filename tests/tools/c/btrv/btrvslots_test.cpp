/*
 * Exercises the table of client slots: allocating, freeing, stopping them all, and the 16-byte
 * identifier a call carries for its slot. Slot numbers start at 1, and slot 0 is the default
 * client, whose calls go out without an identifier. Freeing a slot sends a stop (op 25) for that
 * client and then makes the number available again. Tests read the requester's log to see which
 * identifier went out and in what order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "gatefixture.h"

namespace {

using BtrvSlots = BtrvGate;

// Expected log line of a stop. A numbered slot goes through BTRCALLID with its identifier, slot 0
// through plain BTRCALL.
std::string stopOf(uint16_t slot) {
  const std::string call = "op=25 keynum=0 keylen=0 key=null datalen=0";
  return slot ? "BTRCALLID " + call + " id=" + idOfSlot(slot) : "BTRCALL " + call;
}

void takeAll() {
  for (int i = 1; i <= kBtrvMaxClients; ++i) {
    // Starts at 1, so a 0 afterwards proves that the call stored it.
    int32_t code = 1;
    ASSERT_EQ(btrvAllocClient("c", &code), i);
    ASSERT_EQ(code, 0);
  }
}

TEST_F(BtrvSlots, LowestFreeSlotFirst) {
  struct Case {
    int taken;  // slots 1..taken allocated before
    uint16_t freed;
    uint16_t next;
    int32_t code;
  };
  // With 3 taken and 2 freed the next slot is 2, not 4: gaps are filled first. A full table gives
  // kBtrvNoClient and code -16.
  const Case cases[] = {
      {0, 0, 1, 0},
      {3, 2, 2, 0},
      {3, 1, 1, 0},
      {40, 33, 33, 0},  // the second word of the map
      {kBtrvMaxClients, 1024, 1024, 0},
      {kBtrvMaxClients, 0, kBtrvNoClient, -16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taken << " taken, " << c.freed << " freed");
    for (int i = 1; i <= c.taken; ++i) {
      ASSERT_EQ(btrvAllocClient("c", nullptr), i);
    }
    if (c.freed) {
      EXPECT_EQ(btrvFreeClient(c.freed), 0);
    }
    int32_t code = 1;
    EXPECT_EQ(btrvAllocClient("c", &code), c.next);
    EXPECT_EQ(code, c.code);
    // Empties the table for the next case, which counts its slots from 1 again.
    btrvStopAllClients();
  }
}

TEST_F(BtrvSlots, NullNameTakesNothing) {
  int32_t code = 1;
  EXPECT_EQ(btrvAllocClient(nullptr, &code), kBtrvDefaultClient);
  EXPECT_EQ(code, 0);
  // Slot 1 is still the first one free, so the null name above used up no slot.
  EXPECT_EQ(btrvAllocClient("c", nullptr), 1);
}

TEST_F(BtrvSlots, IdentifiersOfSlots) {
  for (int i = 1; i <= 3; ++i) btrvAllocClient("c", nullptr);
  // Slot 2 is freed and taken again to show that its identifier depends on the slot number alone.
  EXPECT_EQ(btrvFreeClient(2), 0);
  ASSERT_EQ(btrvAllocClient("c", nullptr), 2);

  struct Case {
    uint16_t slot;
    int32_t number;
    int32_t made;
  };
  // The number is 0x62620000 plus slot - 1, so slot 3 gives 0x62620002. A free or impossible slot
  // gives -2 here and -14 from btrvMakeClientId.
  const Case cases[] = {
      {0, 0, 0},       {1, 0x62620000, 0}, {2, 0x62620001, 0}, {3, 0x62620002, 0}, {4, -2, -14},
      {1024, -2, -14}, {1025, -2, -14},    {0xFFFE, -2, -14},  {0xFFFF, -2, -14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(btrvClientIdOf(c.slot), c.number);
    BtrvClientId id;
    // The fill makes a byte that was left unwritten differ from the zeros expected in the first
    // 12.
    std::memset(&id, 0xAA, sizeof id);
    EXPECT_EQ(btrvMakeClientId(&id, c.slot), c.made);
    if (c.made == 0) {
      uint8_t want[16] = {};
      if (c.slot) {
        want[12] = 0x62;
        want[13] = 0x62;
        want[14] = static_cast<uint8_t>(c.slot - 1);
      }
      EXPECT_EQ(std::memcmp(&id, want, 16), 0);
    }
  }
  EXPECT_EQ(btrvMakeClientId(nullptr, 1), -15);

  // Slot 2's identifier as the requester receives it: bytes 12-15 62 62 01 00.
  EXPECT_EQ(call(6, nullptr, 0, 2), 0);
  EXPECT_EQ(lastCall(), "BTRCALLID op=6 keynum=0 keylen=0 key=null datalen=0 id=" +
                            std::string(24, '0') + "62620100");
}

TEST_F(BtrvSlots, LastSlotWorksLikeAnyOther) {
  takeAll();
  // Index 1023 is 0x03FF. Its low byte comes first in the identifier, hence ff03 at the end of the
  // line below.
  EXPECT_EQ(btrvClientIdOf(1024), 0x62620000 + 1023);
  EXPECT_EQ(call(6, nullptr, 0, 1024), 0);
  EXPECT_EQ(lastCall(), "BTRCALLID op=6 keynum=0 keylen=0 key=null datalen=0 id=" +
                            std::string(24, '0') + "6262ff03");
  EXPECT_EQ(btrvFreeClient(1024), 0);
  EXPECT_EQ(call(6, nullptr, 0, 1024), -14);
}

TEST_F(BtrvSlots, FreeStopsTheClientAndAnswersItsStatus) {
  ASSERT_EQ(btrvAllocClient("c", nullptr), 1);
  answer("7");
  // The stop's status is passed on, but a failing stop does not keep the slot taken.
  EXPECT_EQ(btrvFreeClient(1), 7);
  EXPECT_EQ(btrvFreeClient(0), 7);
  EXPECT_EQ(calls(), (std::vector<std::string>{stopOf(1), stopOf(0)}));
  // The slot is free again, whatever the stop answered.
  EXPECT_EQ(btrvClientIdOf(1), -2);
  // Slot 1 is already free by now. All four are refused before a stop is sent, so the log stays at
  // two calls.
  for (uint16_t slot : {1, 5, 1025, 0xFFFF}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(btrvFreeClient(slot), -14);
  }
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(BtrvSlots, StopAllFromTheTopThenTheDefaultClient) {
  for (int i = 1; i <= 5; ++i) btrvAllocClient("c", nullptr);
  btrvFreeClient(4);
  answer("3");  // statuses are not looked at
  btrvStopAllClients();
  // The first line comes from freeing slot 4 above. The stop then runs 5, 3, 2, 1, skipping the
  // free slot, and ends with the default client.
  EXPECT_EQ(calls(), (std::vector<std::string>{stopOf(4), stopOf(5), stopOf(3), stopOf(2),
                                               stopOf(1), stopOf(0)}));
  EXPECT_EQ(btrvAllocClient("c", nullptr), 1);
}

TEST_F(BtrvSlots, OwnIdentifierOnlyThroughCallEx) {
  BtrvClientId own{};
  for (int i = 0; i < 16; ++i) reinterpret_cast<uint8_t*>(&own)[i] = static_cast<uint8_t>(i);
  uint32_t len = 0;
  // kBtrvOwnClientId makes the gate send the caller's record instead of one built from a slot. A
  // null record gives -15, and btrvCall, which has no such parameter, refuses the value with -14.
  EXPECT_EQ(btrvCallEx(6, pos, data, &len, nullptr, 0, 0, kBtrvOwnClientId, &own), 0);
  EXPECT_EQ(lastCall(),
            "BTRCALLID op=6 keynum=0 keylen=0 key=null datalen=0 "
            "id=000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(btrvCallEx(6, pos, data, &len, nullptr, 0, 0, kBtrvOwnClientId, nullptr), -15);
  EXPECT_EQ(btrvCall(6, pos, data, &len, nullptr, 0, 0, kBtrvOwnClientId), -14);
  // Any other slot ignores the record.
  ASSERT_EQ(btrvAllocClient("c", nullptr), 1);
  EXPECT_EQ(btrvCallEx(6, pos, data, &len, nullptr, 0, 0, 1, &own), 0);
  EXPECT_EQ(lastCall(), "BTRCALLID op=6 keynum=0 keylen=0 key=null datalen=0 id=" + idOfSlot(1));
  EXPECT_EQ(btrvCallEx(6, pos, data, &len, nullptr, 0, 0, 0, &own), 0);
  EXPECT_EQ(lastCall(), "BTRCALL op=6 keynum=0 keylen=0 key=null datalen=0");
  EXPECT_EQ(btrvCallEx(6, pos, data, &len, nullptr, 0, 0, 9, &own), -14);
  // Three of the six calls reached the requester; the refused ones left no trace in its log.
  EXPECT_EQ(calls().size(), 3u);
}

}  // namespace

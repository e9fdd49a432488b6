/*
 * Checks the order in which a call passes its slot check, the pre-call hook, the requester and the
 * post-call hook. Both hooks append a line to one shared log, and the tests compare that log with
 * the requester's own. The pre-call hook's answer decides whether the requester and the post-call
 * hook run at all. The log must be emptied before each scenario, since its lines otherwise pile
 * up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "gatefixture.h"

namespace {

// What the hooks saw, one line per call, and what the pre-call hook answers.
struct HookLog {
  std::vector<std::string> lines;
  int32_t preAnswer = 0;
};
// Global because the hooks are plain functions and get no context argument through which a test
// could pass its own log.
HookLog hooks;

std::string seen(BtrvOp op, uint32_t* dataLen, void* key, int32_t keyLen, int32_t keyNum,
                 const BtrvClientId* id) {
  std::string line = "op=" + std::to_string(op) + " keynum=" + std::to_string(keyNum) +
                     " keylen=" + std::to_string(keyLen);
  // Only open and create carry a terminated name as key. For other operations the key may be
  // unterminated bytes, so it is not read as text.
  if (key && (op == 0 || op == 14)) line += " key=" + std::string(static_cast<char*>(key));
  line += dataLen ? " datalen=" + std::to_string(*dataLen) : " datalen=null";
  if (id) {
    // 16 bytes give 32 digits and a terminator, 33 in all. Each snprintf writes two digits and a
    // terminator, which the next one overwrites.
    char hex[40] = {};
    for (int i = 0; i < 16; ++i)
      std::snprintf(hex + 2 * i, 3, "%02x", reinterpret_cast<const uint8_t*>(id)[i]);
    line += std::string(" id=") + hex;
  }
  return line;
}

int32_t preHook(BtrvOp op, void*, void*, uint32_t* dataLen, void* key, int32_t keyLen,
                int32_t keyNum, const BtrvClientId* id) {
  hooks.lines.push_back("pre " + seen(op, dataLen, key, keyLen, keyNum, id));
  return hooks.preAnswer;
}

int32_t postHook(int32_t status, BtrvOp op, void*, void*, uint32_t* dataLen, void* key,
                 int32_t keyLen, int32_t keyNum, const BtrvClientId* id) {
  hooks.lines.push_back("post " + std::to_string(status) + " " +
                        seen(op, dataLen, key, keyLen, keyNum, id));
  return 0;
}

class BtrvHooks : public BtrvGate {
 protected:
  // The log is reset before the hooks are installed, so lines and preAnswer from an earlier test
  // cannot leak into this one.
  void SetUp() override {
    BtrvGate::SetUp();
    hooks = HookLog{};
    btrvSetPreHook(preHook);
    btrvSetPostHook(postHook);
  }
};

TEST_F(BtrvHooks, PreHookAnswerDecidesWhetherTheRequesterRuns) {
  struct Case {
    int32_t preAnswer;
    BtrvOp op;
    int32_t status;
    bool requesterCalled;
  };
  const Case cases[] = {
      {0, 6, 9, true},    // go on: the requester's status, both hooks
      {-8, 6, 0, false},  // the hook did it: 0, no requester, no post-call hook
      {5, 6, 5, false},   // any other answer is the status
      {-14, 6, -14, false},
      {0, -2, 0, false},  // the pseudo-operation reaches the pre-call hook only
      {7, -2, 7, false},
      {-8, -2, 0, false},
  };
  // Status 9 and length 40 differ from every pre-call answer and from the 12 passed in, so the
  // results show whether the requester ran.
  answer("9,40");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pre " << c.preAnswer << " op " << c.op);
    hooks = HookLog{};
    hooks.preAnswer = c.preAnswer;
    // The requester's log keeps growing over the cases, so only the difference counts.
    const size_t before = calls().size();
    uint32_t len = 12;
    EXPECT_EQ(btrvCall(c.op, pos, data, &len, nullptr, 0, 3, 0), c.status);
    EXPECT_EQ(calls().size() - before, c.requesterCalled ? 1u : 0u);
    std::vector<std::string> want = {"pre op=" + std::to_string(c.op) +
                                     " keynum=3 keylen=0 datalen=12"};
    // The post-call hook runs after the length is written back: in the first case the pre-call
    // hook logs 12 and the post-call hook 40.
    if (c.requesterCalled) want.push_back("post 9 op=6 keynum=3 keylen=0 datalen=40");
    EXPECT_EQ(hooks.lines, want);
    EXPECT_EQ(len, c.requesterCalled ? 40u : 12u);
  }
}

// The name is made absolute before the pre-call hook runs, so both hooks and the requester get the
// full path, its new length and the same client identifier. The caller's length 6 appears in none
// of the lines.
TEST_F(BtrvHooks, HooksSeeWhatTheRequesterSees) {
  InDirectory here(dir.path());
  uint16_t slot = btrvAllocClient("a", nullptr);
  ASSERT_EQ(slot, 1);
  uint32_t len = 3;
  EXPECT_EQ(btrvCall(kBtrvOpOpen, pos, data, &len, const_cast<char*>("f.btr"), 6, -1, slot), 0);
  const std::string full = dir.path() + "/f.btr";
  const std::string keyLen = std::to_string(full.size() + 1);
  const std::string id = idOfSlot(1);
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                "pre op=0 keynum=-1 keylen=" + keyLen + " key=" + full + " datalen=3 id=" + id,
                "post 0 op=0 keynum=-1 keylen=" + keyLen + " key=" + full + " datalen=3 id=" + id,
            }));
  EXPECT_EQ(lastCall(), "BTRCALLID op=0 keynum=-1 keylen=" + keyLen + " key=\"" + full +
                            "\" datalen=3 id=" + id);
}

TEST_F(BtrvHooks, NoHookSeesACallThatFailsItsSlot) {
  // Slot 5 was not allocated, 1025 lies past the last slot, and the two highest values are no
  // ordinary slots. The slot check comes before the pre-call hook, which therefore cannot take
  // over such a call.
  for (uint16_t slot : {5, 1025, 0xFFFE, 0xFFFF}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(call(6, nullptr, 0, slot), -14);
  }
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_TRUE(calls().empty());
}

TEST_F(BtrvHooks, SettersAnswerTheHookBefore) {
  EXPECT_EQ(btrvSetPreHook(nullptr), preHook);
  // The second call proves that the first one really removed the hook.
  EXPECT_EQ(btrvSetPreHook(nullptr), nullptr);
  EXPECT_EQ(btrvSetPostHook(nullptr), postHook);
  EXPECT_EQ(btrvSetPostHook(postHook), nullptr);
  // With the pre-call hook gone the requester runs and the post-call hook
  // still hears of it.
  answer("4");
  EXPECT_EQ(call(5, "k", 1), 4);
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{"post 4 op=5 keynum=0 keylen=1 datalen=0"}));
}

}  // namespace

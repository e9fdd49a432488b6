// The thread's RCW over the test KTCOM runtime, in process: how the host
// is asked, its interfaces, and the wrap and unwrap slots.
#include "ktl/ktcom/ktcomrcw.h"

#include <gtest/gtest.h>

#include "ktcomtest.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"
#include "ktltest.h"

namespace {

class ThreadRcw : public ktltest::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ktcomTestReset();
  }
  void giveEnvironment() {
    host.onMessage = [](int code, void* data) {
      if (code != kMsgKtcomEnvironment) return 0;
      static_cast<KtlKtcomEnvReq*>(data)->environment = ktcomTestEnv();
      return 1;
    };
  }
};

TEST_F(ThreadRcw, WithoutAnEnvironmentThereIsNone) {
  EXPECT_EQ(ktcomThreadRcw(), nullptr);
  EXPECT_EQ(host.sent({144, 121}), (std::vector<int>{144, 121}));
}

TEST_F(ThreadRcw, OnePerThreadAnsweringItsTwoInterfaces) {
  giveEnvironment();
  IRCW* rcw = ktcomThreadRcw();
  ASSERT_NE(rcw, nullptr);
  EXPECT_EQ(ktcomThreadRcw(), rcw);
  EXPECT_STREQ(ktClassName(rcw), "TKtlWrpHost");
  EXPECT_EQ(ktEnv(rcw), ktcomTestEnv());
  // Its table has all 24 slots; those not offered refuse.
  for (int slot : {9, 10, 11, 12, 13, 23})
    EXPECT_EQ(ktCall<int32_t>(rcw, slot), kKtRefused) << slot;
  // Version 13: the clear callback is registered.
  EXPECT_EQ(ktcomTestStats().clearCallbacks.size(), 1u);
  for (KtIid id : {1, 102, 2, 4, 6, 8, 13, 15, 17, 18, 24, 103, 10}) {
    SCOPED_TRACE(id);
    const int32_t before = TKtObjBase::of(rcw)->count();
    IKtObj* out = rcw;
    const bool found = ktGetInterface(rcw, id, &out);
    EXPECT_EQ(found, id == 1 || id == 102);
    if (found) {
      EXPECT_EQ(out, rcw);
      ktRelease(out);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(TKtObjBase::of(rcw)->count(), before);
  }
}

TEST_F(ThreadRcw, WrapGivesOneWrapperPerObjectAndUnwrapItsObject) {
  giveEnvironment();
  IRCW* rcw = ktcomThreadRcw();
  ASSERT_NE(rcw, nullptr);
  const int alive = ktcomTestStats().liveObjects;
  IKtObj* object = ktcomTestNewObj();
  void* first = nullptr;
  void* second = nullptr;
  int32_t isNew = -1;
  EXPECT_EQ(ktCall<int32_t>(rcw, 5, object, &first, &isNew), 0);
  EXPECT_EQ(isNew, 1);
  EXPECT_EQ(ktCall<int32_t>(rcw, 5, object, &second, &isNew), 0);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ktcomUnwrapObj(first), object);
  IDispObj* back = nullptr;
  EXPECT_EQ(ktCall<int32_t>(rcw, 6, first, &back), 0);
  EXPECT_EQ(back, object);
  ktRelease(back);
  // Anything else is no wrapper.
  ScriptValue number = ktltest::intCell(3);
  EXPECT_EQ(ktcomUnwrapObj(&number), nullptr);
  EXPECT_EQ(ktcomObjKind(&number), 0);
  EXPECT_EQ(ktcomObjKind(first), 4);
  EXPECT_EQ(ktCall<int32_t>(rcw, 6, &number, &back), kKtRefused);
  EXPECT_EQ(back, nullptr);
  // The class name of a wrapper made by slot 5 comes from the metadata.
  EXPECT_STREQ(ktlObjTable(first)->className(first), "RCW\\TTestObj");
  // The wrapper holds the object until its last release.
  ktRelease(object);
  EXPECT_EQ(ktcomTestStats().liveObjects, alive + 1);
  ktlObjTable(first)->release(first);
  EXPECT_EQ(ktlObjTable(second)->release(second), 0);
  EXPECT_EQ(ktcomTestStats().liveObjects, alive);
  EXPECT_EQ(ktcomTestStats().lockEnters, ktcomTestStats().lockLeaves);
}

}  // namespace

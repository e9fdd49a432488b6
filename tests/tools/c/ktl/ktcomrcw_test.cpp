// The thread's RCW over the test KTCOM runtime, in process: how the host
// is asked, its interfaces, and the wrap and unwrap slots.
#include "ktl/ktcom/ktcomrcw.h"

#include <gtest/gtest.h>

#include "ktcomtest.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktlerror.h"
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

// Slots 9 and 10 put a wrapper into the list and take it out: a wrapper
// out of the list is not found again by slot 5.
TEST_F(ThreadRcw, WrapperListSlotsAddAndRemove) {
  giveEnvironment();
  IRCW* rcw = ktcomThreadRcw();
  ASSERT_NE(rcw, nullptr);
  IKtObj* object = ktcomTestNewObj();
  void* first = nullptr;
  void* again = nullptr;
  int32_t isNew = -1;
  ASSERT_EQ(ktCall<int32_t>(rcw, 5, object, &first, &isNew), 0);
  EXPECT_EQ(ktCall<int32_t>(rcw, 10, first), 0);
  ASSERT_EQ(ktCall<int32_t>(rcw, 5, object, &again, &isNew), 0);
  EXPECT_EQ(isNew, 1);
  EXPECT_NE(again, first);
  ktlObjTable(again)->release(again);
  // Back in the list it is found again, once.
  EXPECT_EQ(ktCall<int32_t>(rcw, 9, first), 0);
  EXPECT_EQ(ktCall<int32_t>(rcw, 9, first), 0);
  ASSERT_EQ(ktCall<int32_t>(rcw, 5, object, &again, &isNew), 0);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(again, first);
  ktlObjTable(again)->release(again);
  // Anything but a wrapper is refused.
  ScriptValue number = ktltest::intCell(3);
  EXPECT_EQ(ktCall<int32_t>(rcw, 9, &number), kKtRefused);
  EXPECT_EQ(ktCall<int32_t>(rcw, 10, &number), kKtRefused);
  EXPECT_EQ(ktlObjTable(first)->release(first), 0);
  ktRelease(object);
}

// Slots 11 and 12 build a block from a result cell and the call's
// parameters and copy a by-reference element 0 back; 13 is slot 22.
TEST_F(ThreadRcw, BlockSlotsGoBetweenCellsAndElements) {
  giveEnvironment();
  IRCW* rcw = ktcomThreadRcw();
  ASSERT_NE(rcw, nullptr);
  ScriptValue five = ktltest::intCell(5);
  IKtArgs* block = nullptr;
  ASSERT_EQ(ktCall<int32_t>(rcw, 11, &five, int32_t(0), &block), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ktArgsType(block, 0), kKtArgI32);
  EXPECT_EQ(ktArgsElement(block, 0)->v.i32, 5);
  const int32_t seven = 7;
  ktArgsSet(block, 0, kKtArgI32, &seven);
  ktArgsSetFlags(block, 0, kKtArgByRef);
  ScriptValue back = ktltest::intCell(0);
  EXPECT_EQ(ktCall<int32_t>(rcw, 12, block, int32_t(0), &back), 0);
  EXPECT_EQ(back.i, 7);
  EXPECT_EQ(ktCall<int32_t>(rcw, 12, static_cast<IKtArgs*>(nullptr), int32_t(0), &back),
            kKtRefused);
  ktRelease(block);
  IKtArgs* two = ktcomTestNewArgs(2);
  ktArgsSet(two, 1, kKtArgI32, &seven);
  ktArgsSet(two, 2, kKtArgText, "t");
  for (int slot : {13, 22}) {
    ScriptValue* cells = nullptr;
    int32_t count = -1;
    ASSERT_EQ(ktCall<int32_t>(rcw, slot, two, int32_t(0), &cells, &count), 0) << slot;
    EXPECT_EQ(count, 2) << slot;
    EXPECT_EQ(cells[1].i, 7) << "the last argument first";
    EXPECT_EQ(ktCall<int32_t>(rcw, 15, cells, count), 0);
  }
  ktRelease(two);
}

// The module's provider table is found by its tag and answers its entries.
TEST_F(ThreadRcw, TheModulesProviderTableIsFoundByItsTag) {
  giveEnvironment();
  ASSERT_NE(ktcomRcwModule(st), nullptr);
  KtlProviderQuery query{"RCW", nullptr};
  ASSERT_EQ(ktlHostMsg(kMsgFindProvider, &query), 1);
  const auto* t = static_cast<const KtlRcwHostTable*>(query.result);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->version(), 3);
  EXPECT_STREQ(t->tag("x"), "rcw");
  IRCW* rcw = ktcomThreadRcw();
  ASSERT_NE(rcw, nullptr);
  IKtObj* object = ktcomTestNewObj();
  void* wrapped = nullptr;
  int32_t isNew = 0;
  ASSERT_EQ(ktCall<int32_t>(rcw, 5, object, &wrapped, &isNew), 0);
  ScriptValue number = ktltest::intCell(3);
  EXPECT_EQ(t->isWrapper(wrapped), 1);
  EXPECT_EQ(t->isWrapper(&number), 0);
  EXPECT_EQ(t->isWrapper(nullptr), 0);
  ktlObjTable(wrapped)->release(wrapped);
  ktRelease(object);
  EXPECT_EQ(t->errorObject(nullptr), nullptr);
  // The sink entries make a disabled sink over the environment and end it.
  void* sink = t->sinkCreate(nullptr, "s");
  EXPECT_NE(sink, nullptr);
  t->sinkDelete(sink);
  EXPECT_EQ(ktcomTestStats().liveObjects, 0);
  EXPECT_EQ(ktlGuarded([t] { t->raise("boom", 5); }), 4);
  EXPECT_EQ(ktlErrObj()->code, 42);
}

}  // namespace

// The generic dispatch stub over the test runtime: its interfaces, what
// each dispatch slot forwards to the application (the stub or null by the
// identity byte and the mode, the static calls by the environment's
// version), the call-back and binding parts, and its class information.
#include "ktl/ktcom/ktcomdisp.h"

#include <gtest/gtest.h>

#include <vector>

#include "ktcomtest.h"

namespace {

// The live-object baseline is taken when the fixture is constructed, before SetUp makes the stub,
// so TearDown can check that the last release left nothing behind. A test that takes a further
// reference to the stub must give it back, or the stub outlives TearDown and the comparison fails.
class DispStub : public testing::Test {
 protected:
  void SetUp() override {
    ktcomTestReset();
    ASSERT_EQ(ktcomDispStubNew(ktcomTestEnv(), &disp), 0);
    ASSERT_NE(disp, nullptr);
    stub = static_cast<TDispStubImpl*>(TKtObjBase::of(disp));
  }
  void TearDown() override {
    // Some tests lower the version to 7 or 6, so it goes back to 13 before the stub is released.
    // The pointer is still null when SetUp failed to create the stub.
    ktcomTestSetVersion(13);
    if (disp) ktRelease(disp);
    EXPECT_EQ(ktcomTestStats().liveObjects, alive);
  }
  // The one forward the call made.
  KtComTestForward last() {
    const auto& f = ktcomTestStats().forwards;
    EXPECT_FALSE(f.empty());
    // An empty list has no last element, so a missing forward gives a default record next to the
    // failed expectation. Clearing the list afterwards means the next look finds only later calls.
    KtComTestForward out = f.empty() ? KtComTestForward{} : f.back();
    ktcomTestStats().forwards.clear();
    return out;
  }
  // Forwarded arguments are recorded as integer words, so a pointer must become a word before it
  // can be compared with them.
  static intptr_t w(const void* p) { return reinterpret_cast<intptr_t>(p); }

  int alive = ktcomTestStats().liveObjects;
  IDispObj* disp = nullptr;
  TDispStubImpl* stub = nullptr;
};

TEST_F(DispStub, AnswersItsInterfacesAndNames) {
  EXPECT_STREQ(ktClassName(disp), "TDispStub");
  for (KtIid id : {1, 2, 4, 24, 15, 6, 17, 18, 8, 103, 10, 13}) {
    SCOPED_TRACE(id);
    IKtObj* out = nullptr;
    const bool found = ktGetInterface(disp, id, &out);
    // The last four ids of the list are the refused ones. A found interface carries a reference of
    // its own, which is given back at once.
    EXPECT_EQ(found, id != 8 && id != 103 && id != 10 && id != 13);
    if (found) ktRelease(out);
  }
  IKtObj* ex = nullptr;
  ASSERT_TRUE(ktGetInterface(disp, kIidDispObjEx, &ex));
  EXPECT_EQ(ex, disp) << "6 and 17 are one part";
  ktRelease(ex);
  // Slot 17 of the primary table: "TDispStub" without a base, no members.
  const auto* info = ktCall<const KtDispClassInfo*>(stub->primary(), 17);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "TDispStub");
  EXPECT_EQ(info->base(), nullptr);
  EXPECT_EQ(info->members()[0], 0);
  EXPECT_EQ(info->members()[1], -1);
  // The call-back part answers 4.
  EXPECT_EQ(ktCall<int32_t>(stub->callBackPart(), 5), kKtUnknownMember);
}

TEST_F(DispStub, InvokeGoesToTheApplicationWithTheStubOrNull) {
  IKtArgs* args = ktcomTestNewArgs(1);
  IKtObj* self = stub->primary();
  struct Case {
    bool identity;
    int32_t flags, mode;
    IKtObj* first;
  };
  // With the identity off, mode 0 sends null and mode 3 sends the stub; with it on, mode 0 sends
  // the stub too, so either condition is enough. The call-back part travels as the last word in
  // all three cases, even when the first argument is null.
  const Case cases[] = {
      {false, kKtInvokeMethod, 0, nullptr},
      {false, kKtInvokeGet, 3, self},  // a non-zero mode passes the stub
      {true, kKtInvokeMethod, 0, self},
  };
  for (const Case& c : cases) {
    stub->setIdentity(c.identity);
    EXPECT_EQ(ktInvoke(disp, 9, c.flags, args, c.mode), 0);
    const KtComTestForward f = last();
    EXPECT_EQ(f.slot, 49);
    EXPECT_EQ(f.first, c.first);
    EXPECT_EQ(f.words,
              (std::vector<intptr_t>{9, c.flags, w(args), c.mode, w(stub->callBackPart())}));
  }
  // Static calls: slot 62 from version 8 on, slot 37 (without the flags)
  // before; always with the stub.
  stub->setIdentity(false);
  // The same member 4 and mode 2 arrive as four words here and as three at version 7, where the
  // flags drop out. Neither form carries the call-back part that an ordinary invoke adds.
  ktInvoke(disp, 4, kKtInvokeStatic | kKtInvokeMethod, args, 2);
  KtComTestForward f = last();
  EXPECT_EQ(f.slot, 62);
  EXPECT_EQ(f.first, self);
  EXPECT_EQ(f.words, (std::vector<intptr_t>{4, kKtInvokeStatic | kKtInvokeMethod, w(args), 2}));
  ktcomTestSetVersion(7);
  ktInvoke(disp, 4, kKtInvokeStatic, args, 2);
  f = last();
  EXPECT_EQ(f.slot, 37);
  EXPECT_EQ(f.first, self);
  EXPECT_EQ(f.words, (std::vector<intptr_t>{4, w(args), 2}));
  ktRelease(args);
}

TEST_F(DispStub, NamesAndMetadataGoWithTheClassInformation) {
  const KtDispClassInfo* info = stub->classInfo();
  // These calls carry no mode, so the identity alone decides between null and the stub. The
  // answers 77, 78 and 5 must reach the caller's variables on both passes.
  for (bool identity : {false, true}) {
    SCOPED_TRACE(identity);
    stub->setIdentity(identity);
    IKtObj* first = identity ? stub->primary() : nullptr;
    int32_t id = -1;
    const char* name = "Member";
    EXPECT_EQ(ktIdOfName(disp, name, &id), 0);
    EXPECT_EQ(id, 77);
    KtComTestForward f = last();
    EXPECT_EQ(f.slot, 48);
    EXPECT_EQ(f.first, first);
    EXPECT_EQ(f.words, (std::vector<intptr_t>{w(info), w(name)}));
    IMetaInfo* meta = nullptr;
    EXPECT_EQ(ktMetaInfo(disp, 4095, &meta), 0);
    f = last();
    EXPECT_EQ(f.slot, 50);
    EXPECT_EQ(f.first, first);
    // The words are read by index below, so a wrong size has to end the test here.
    ASSERT_EQ(f.words.size(), 3u);
    EXPECT_EQ(f.words[0], w(info));
    EXPECT_STREQ(reinterpret_cast<const char*>(f.words[1]), "TDispStub");
    EXPECT_EQ(f.words[2], 4095);
    intptr_t extra = 0;
    EXPECT_EQ(ktCall<int32_t>(disp, 8, name, &id, &extra), 0);
    EXPECT_EQ(id, 78);
    EXPECT_EQ(extra, 5);
    f = last();
    EXPECT_EQ(f.slot, 53);
    EXPECT_EQ(f.first, first);
  }
  // Slot 9 always with the stub.
  EXPECT_EQ(ktCall<int32_t>(disp, 9, intptr_t(31)), 0);
  const KtComTestForward f = last();
  EXPECT_EQ(f.slot, 54);
  EXPECT_EQ(f.first, stub->primary());
  EXPECT_EQ(f.words, (std::vector<intptr_t>{31}));
}

TEST_F(DispStub, BindingLookUpsNeedVersionSeven) {
  IKtObj* bind = nullptr;
  ASSERT_TRUE(ktGetInterface(disp, kIidGetBind, &bind));
  EXPECT_EQ(ktCall<int32_t>(bind, 5, intptr_t(1), intptr_t(2), intptr_t(3)), 0);
  KtComTestForward f = last();
  EXPECT_EQ(f.slot, 58);
  EXPECT_EQ(f.first, stub->primary());
  EXPECT_EQ(f.words, (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(ktCall<int32_t>(bind, 6, intptr_t(1), intptr_t(2), intptr_t(3), intptr_t(4)), 0);
  f = last();
  EXPECT_EQ(f.slot, 60);
  EXPECT_EQ(f.words, (std::vector<intptr_t>{1, 2, 3, 4}));
  ktcomTestSetVersion(6);
  EXPECT_EQ(ktCall<int32_t>(bind, 5, intptr_t(1), intptr_t(2), intptr_t(3)), kKtNotSupported);
  EXPECT_EQ(ktCall<int32_t>(bind, 6, intptr_t(1), intptr_t(2), intptr_t(3), intptr_t(4)),
            kKtNotSupported);
  // The list was emptied by last() after each successful look-up, so an entry here could only come
  // from the two refused calls.
  EXPECT_TRUE(ktcomTestStats().forwards.empty());
  ktRelease(bind);
}

// A null environment does not stop the creation; it is the later calls that answer not supported.
// The object is separate from the fixture's stub, so the test releases it itself.
TEST_F(DispStub, WithoutAnEnvironmentNothingIsForwarded) {
  IDispObj* lone = nullptr;
  ASSERT_EQ(ktcomDispStubNew(nullptr, &lone), 0);
  int32_t id = -1;
  EXPECT_EQ(ktInvoke(lone, 1, kKtInvokeMethod, nullptr, 0), kKtNotSupported);
  EXPECT_EQ(ktIdOfName(lone, "x", &id), kKtNotSupported);
  EXPECT_EQ(ktCall<int32_t>(lone, 9, intptr_t(0)), kKtNotSupported);
  EXPECT_TRUE(ktcomTestStats().forwards.empty());
  ktRelease(lone);
}

}  // namespace

// The KTCOM objects of this system over the test runtime: interface look-up,
// the two counting templates, the lifetime owner, the factory's codes, the
// holder, and the "KTCOM errors" box.
#include "ktl/ktcom/ktcomobj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/msgbox.h"
#include "ktcomtest.h"
#include "ui/app/comerror.h"

namespace {

// Counters and switches shared by the probe, the owner functions and the tests. They live outside
// the probe so that they can still be read after it is destroyed, and SetUp resets them before
// each test.
struct Events {
  int destroyed = 0;
  int ownerStarts = 0;  // owner slot 5
  int ownerEnds = 0;    // owner slot 6
  int finalNotifies = 0;
  bool releaseWhileEnding = false;
  bool throwKtcom = false;
  bool throwKt = false;
};
Events events;

// A stub-like class with an ILifeTime part, answering the common stub ids.
class Probe : public TKtObjBase {
 public:
  // The switches make the constructor throw, so a factory can be tested on a half-made object. The
  // destructor of Probe does not run in that case, and the destroyed counter stays as it was.
  explicit Probe(KtComEnv* env) : TKtObjBase(env), life_(this) {
    if (events.throwKtcom) throw XKTComError(nullptr, 7);
    if (events.throwKt) throw KTException("no");
    primary_.tbl = kSlots;
  }
  ~Probe() override {
    ++events.destroyed;
    // A release from inside the destructor imitates a member that lets go of its object late. The
    // count has already reached 0 by then, and this must not start a second destruction.
    if (events.releaseWhileEnding) release();
  }
  // Hands out the bare part without counting it; the added reference that callers see comes from
  // ktGetInterface. The four stub ids share the primary part, while the lifetime id leads to a
  // separate one.
  IKtObj* findInterface(KtIid id) override {
    switch (id) {
      case kIidObj:
      case kIidMarshalObj:
      case kIidStub:
      case kIidStubMt:
        return primary();
      case kIidLifeTime:
        return life_.part();
      default:
        return nullptr;
    }
  }
  const char* className() const override { return "TProbe"; }
  ILifeTime* lifeTime() override { return life_.part(); }
  TKtLifeTime& life() { return life_; }

 private:
  static const KtSlot kSlots[];
  TKtLifeTime life_;
};
const KtSlot Probe::kSlots[] = {KT_OBJ_SLOTS};

// An owner: slot 5 when set, slot 6 at the end.
int32_t ownerStart(IKtObj*, IKtObj*) { return ++events.ownerStarts; }
int32_t ownerEnd(IKtObj*, IKtObj*) { return ++events.ownerEnds; }
// The first five slots are null, so this owner can be told of a start and an end but cannot be
// counted or asked for interfaces. The object is static and nothing has to release it.
const KtSlot kOwnerSlots[] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, ktSlotOf(ownerStart), ktSlotOf(ownerEnd)};
IKtObj owner{kOwnerSlots};

class KtcomObjects : public testing::Test {
 protected:
  void SetUp() override {
    events = Events{};
    ktcomTestReset();
  }
};

TEST_F(KtcomObjects, GetInterfaceAnswersTheStubIdsAndNothingElse) {
  auto* p = new TKtObjImpl<Probe>(ktcomTestEnv());
  TKtObjPtr held(p->primary());
  // A new object starts at count 0 and the holder takes over a reference without adding one. This
  // call supplies the reference that the holder gives back at the end of the test.
  p->addRef();
  const struct {
    KtIid id;
    bool found;
  } rows[] = {{1, true},    {2, true},    {4, true},   {24, true},  {15, true},
              {6, false},   {8, false},   {13, false}, {17, false}, {18, false},
              {102, false}, {103, false}, {10, false}, {0, false},  {-1, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    IKtObj* out = reinterpret_cast<IKtObj*>(&owner);  // must be overwritten
    const int32_t before = p->count();
    EXPECT_EQ(ktGetInterface(p->primary(), r.id, &out), r.found);
    if (!r.found) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(p->count(), before);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(p->count(), before + 1);
    // Every part leads back to the whole object.
    EXPECT_EQ(TKtObjBase::of(out), p);
    EXPECT_EQ(ktRelease(out), before);
  }
  EXPECT_STREQ(ktClassName(p->primary()), "TProbe");
  EXPECT_EQ(ktEnv(p->primary()), ktcomTestEnv());
}

TEST_F(KtcomObjects, TheLastReleaseTellsTheOwnerOnceAndDestroysOnce) {
  auto* p = new TKtObjImpl<Probe>(ktcomTestEnv());
  EXPECT_EQ(ktAddRef(p->primary()), 1);
  // Setting the owner calls its slot 5 at once, so one start is counted before any release.
  EXPECT_EQ(ktSetOwner(p->life().part(), "probe", &owner, 0), 0);
  EXPECT_EQ(p->life().name(), "probe");
  EXPECT_EQ(events.ownerStarts, 1);
  EXPECT_EQ(ktAddRef(p->primary()), 2);
  EXPECT_EQ(ktRelease(p->primary()), 1);
  EXPECT_EQ(events.destroyed, 0);
  // The destructor releases the object once more: no second end.
  events.releaseWhileEnding = true;
  // The count goes from 1 to 0, the owner hears of the end, and the destructor then releases
  // again. Both counters must still show 1 afterwards.
  EXPECT_EQ(ktRelease(p->primary()), 0);
  EXPECT_EQ(events.destroyed, 1);
  EXPECT_EQ(events.ownerEnds, 1);
  EXPECT_EQ(events.ownerStarts, 1);
}

TEST_F(KtcomObjects, WithoutAnOwnerTheEndNotifiesNobody) {
  auto* p = new TKtObjImpl<Probe>(ktcomTestEnv());
  ktAddRef(p->primary());
  EXPECT_EQ(ktRelease(p->primary()), 0);
  EXPECT_EQ(events.destroyed, 1);
  EXPECT_EQ(events.ownerEnds, 0);
}

TEST_F(KtcomObjects, TheThreadSafeTemplateCountsThroughTheRuntime) {
  KtComTestStats& s = ktcomTestStats();
  auto* p = new TKtObjMTImpl<Probe>(ktcomTestEnv());
  EXPECT_EQ(ktAddRef(p->primary()), 1);
  EXPECT_EQ(ktAddRef(p->primary()), 2);
  EXPECT_EQ(s.increments, 2);
  EXPECT_EQ(ktRelease(p->primary()), 1);
  EXPECT_EQ(s.decrements, 1);
  // Registered: the application counts the release down; at 0 the flag
  // clears and the object ends.
  ktAddRef(p->primary());
  // The count is 2 here. From now on the two releases go through the application, giving 1 and
  // then 0, so the plain decrement counter keeps the 1 it got before registration.
  p->setRegistered(true);
  EXPECT_EQ(ktRelease(p->primary()), 1);
  EXPECT_EQ(s.releasedRegistered, 1);
  EXPECT_TRUE(p->registered());
  EXPECT_EQ(ktRelease(p->primary()), 0);
  EXPECT_EQ(s.releasedRegistered, 2);
  EXPECT_EQ(s.decrements, 1);
  EXPECT_EQ(events.destroyed, 1);
}

TEST_F(KtcomObjects, TheFactoryHandsOutOneReferenceOrItsCode) {
  IKtObj* out = nullptr;
  EXPECT_EQ(ktcomFactory<TKtObjImpl<Probe>>(ktcomTestEnv(), "made", &owner, 0, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(static_cast<Probe*>(TKtObjBase::of(out))->count(), 1);
  EXPECT_EQ(static_cast<Probe*>(TKtObjBase::of(out))->life().name(), "made");
  EXPECT_EQ(events.ownerStarts, 1);
  EXPECT_EQ(ktRelease(out), 0);
  EXPECT_EQ(events.ownerEnds, 1);

  events.throwKtcom = true;
  // The out pointer starts as a non-null value, so the null found after the failure shows that the
  // factory cleared it.
  out = &owner;
  EXPECT_EQ(ktcomFactory<TKtObjImpl<Probe>>(ktcomTestEnv(), "x", nullptr, 0, &out), 7);
  EXPECT_EQ(out, nullptr);
  // The constructor tests the KTCOM switch first, so it must be cleared before the other exception
  // can be thrown. The reset also forgets the destruction of the first object, which lets the
  // check for 0 below speak for this failure alone.
  events = Events{};
  events.throwKt = true;
  EXPECT_EQ(ktcomFactory<TKtObjImpl<Probe>>(ktcomTestEnv(), "x", nullptr, 0, &out), kKtCaught);
  EXPECT_EQ(events.destroyed, 0);
}

TEST_F(KtcomObjects, TheHolderReleasesOnEveryExit) {
  auto* p = new TKtObjImpl<Probe>(ktcomTestEnv());
  ktAddRef(p->primary());
  {
    TKtObjPtr a(p->primary());
    ktAddRef(p->primary());
    TKtObjPtr b(p->primary());
    // The move hands over b's reference without counting, so the total stays 2, one for a and one
    // for c. Leaving the block releases both, and the object is destroyed once.
    TKtObjPtr c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(p->count(), 2);
  }
  EXPECT_EQ(events.destroyed, 1);
  // out() lets go of what the holder had before.
  TKtObjPtr h(ktcomTestNewArgs(1));
  // The count is taken while h still holds the first block. The call below makes a second one and
  // h drops the first, so the number must not change.
  const int live = ktcomTestStats().liveObjects;
  ktAppNewArgs(ktEnvApp(ktcomTestEnv()), 2, 1, 0, reinterpret_cast<IKtArgs**>(h.out()));
  EXPECT_EQ(ktcomTestStats().liveObjects, live);
  EXPECT_EQ(ktArgsCount(h.get()), 3);
}

std::vector<std::string> boxes;
// Stands in for the message box, so no window waits for an answer. The 27 is an arbitrary result
// that shows whether comErrorBox returns what the box gave it.
int keepBox(int flags, const char* text) {
  boxes.push_back(std::to_string(flags) + " " + text);
  return 27;
}

TEST_F(KtcomObjects, TheErrorBoxListsTheContextsErrorsUnderTheLock) {
  boxes.clear();
  MsgBoxFn before = msgSetBoxHook(keepBox);
  // Code 0 is no error: the answer is 0 and no box appears.
  EXPECT_EQ(comErrorBox(ktcomTestEnv(), 0), 0);
  EXPECT_TRUE(boxes.empty());
  ktcomTestSetError(4, 10, "first");
  ktcomTestSetError(5, 2, "second");
  // With errors recorded, the box lists those in the order they were set, and the code 1 passed
  // here does not appear in the text.
  EXPECT_EQ(comErrorBox(ktcomTestEnv(), 1), 27);
  // Without recorded errors, one line of the code.
  ktcomTestReset();
  comErrorBox(ktcomTestEnv(), 3);
  comErrorBox(nullptr, 9);
  // The earlier hook goes back before the checks, so later tests in the same process do not write
  // into this list.
  msgSetBoxHook(before);
  const std::vector<std::string> want = {
      "16 KTCOM errors|first (code = 4, level = 10)|second (code = 5, level = 2)",
      "16 KTCOM errors|KTCom exception (code = 3)", "16 KTCOM errors|KTCom exception (code = 9)"};
  EXPECT_EQ(boxes, want);
  EXPECT_EQ(ktcomTestStats().lockEnters, 1);
  EXPECT_EQ(ktcomTestStats().lockLeaves, 1);
}

}  // namespace

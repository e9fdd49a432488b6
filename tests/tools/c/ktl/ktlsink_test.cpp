// Event sinks over the test KTCOM runtime, in process: a source object
// with events Click (1), Changed (2) and a nameless one (3) fires them at
// the sink; a native class instance receives them by "<sink>_<event>" or
// through the event map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktcomtest.h"
#include "ktl/ktcom/ktcomdisp.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktcom/ktcomsink.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"
#include "ktltest.h"

namespace ktlsink_test {

std::vector<std::string> heard;

// The handler's methods record their names.
template <int N>
int32_t method(void*, ScriptValue*) {
  static const char* const names[] = {"Btn_Click", "OnPress", "BTN_CHANGED"};
  heard.push_back(names[N]);
  return 0;
}
// A handler member that ends in a runtime error.
int32_t boom(void*, ScriptValue*) { return ktlRaiseError(42, "boom"); }
KtlMemberRec handlerMembers[] = {
    {"Btn_Click", -1, kMemberMethod, reinterpret_cast<void*>(method<0>), nullptr, 0, 0, 0, 0},
    {"OnPress", -1, kMemberMethod, reinterpret_cast<void*>(method<1>), nullptr, 0, 0, 0, 0},
    {"BTN_CHANGED", -1, kMemberMethod, reinterpret_cast<void*>(method<2>), nullptr, 0, 0, 0, 0},
    {"Boom", -1, kMemberMethod, reinterpret_cast<void*>(boom), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};
KtlClassDesc handlerClass = {
    "THandler", 8, handlerMembers, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The metadata of the source: its events.
struct EventInfo {
  const char* name;
  int32_t id, level;
};
const EventInfo kEvents[] = {{"Click", 1, 0}, {"Changed", 2, 3}, {nullptr, 3, 0}};

class Meta : public TKtObjBase {
 public:
  explicit Meta(KtComEnv* env);
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidMetaInfo ? primary() : nullptr;
  }
  const char* className() const override { return "TSourceMeta"; }
};
int32_t metaCount(IKtObj*, int32_t mask) { return mask == 4 ? 3 : 0; }
int32_t metaMember(IKtObj*, int32_t i, int32_t mask, KtMemberInfo* out) {
  if (mask != 4 || i < 0 || i >= 3) return kKtRefused;
  *out = KtMemberInfo{};
  out->name = kEvents[i].name;
  out->id = kEvents[i].id;
  out->level = kEvents[i].level;
  out->event = 1;
  return 0;
}
const KtSlot kMetaSlots[] = {KT_OBJ_SLOTS, nullptr, nullptr, ktSlotOf(metaCount),
                             ktSlotOf(metaMember)};
Meta::Meta(KtComEnv* env) : TKtObjBase(env) { primary_.tbl = kMetaSlots; }

// The source: members -4/-5/-3 recorded, the sink kept while connected.
class Source : public TKtObjBase {
 public:
  explicit Source(KtComEnv* env);
  ~Source() override {
    if (sink) ktRelease(sink);
  }
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
  const char* className() const override { return "TSource"; }
  IKtObj* sink = nullptr;
  int32_t connectAnswer = 0;
  std::vector<std::string> calls;
};
int32_t srcInvoke(IKtObj* o, int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  auto* s = static_cast<Source*>(TKtObjBase::of(o));
  std::string call = std::to_string(id) + " " + std::to_string(flags) + " " + std::to_string(mode);
  const int32_t n = args ? ktArgsCount(args) : 0;
  for (int32_t i = 1; i < n; ++i) {
    const KtArgElem* e = ktArgsElement(args, i);
    call += " " + std::to_string(e->type & 0x1F) + ":";
    call += (e->type & 0x1F) == kKtArgObject ? std::string(ktClassName(e->v.obj))
                                             : std::to_string(e->v.i32);
  }
  s->calls.push_back(call);
  if (id == kKtMemberSinkConnect) {
    if (s->connectAnswer != 0) return s->connectAnswer;
    s->sink = ktArgsElement(args, 1)->v.obj;
    ktAddRef(s->sink);
  } else if (id == kKtMemberSinkDisconnect && s->sink) {
    ktRelease(s->sink);
    s->sink = nullptr;
  }
  return 0;
}
int32_t srcMeta(IKtObj* o, int32_t mask, IMetaInfo** out) {
  *out = nullptr;
  if (mask != 4) return kKtNotSupported;
  auto* m = new TKtObjImpl<Meta>(ktObjEnvSlot(o));
  m->addRef();
  *out = m->primary();
  return 0;
}
const KtSlot kSourceSlots[] = {KT_OBJ_SLOTS, ktSlotOf(srcInvoke), nullptr, ktSlotOf(srcMeta)};
Source::Source(KtComEnv* env) : TKtObjBase(env) { primary_.tbl = kSourceSlots; }

class Sinks : public ktltest::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ktcomTestReset();
    heard.clear();
    host.onMessage = [](int code, void* data) {
      if (code != kMsgKtcomEnvironment) return 0;
      static_cast<KtlKtcomEnvReq*>(data)->environment = ktcomTestEnv();
      return 1;
    };
    ASSERT_NE(extClassRegister(&handlerClass, 1), nullptr);
    handler = extInstanceCreate(extClassFind("THandler"), nullptr);
    ASSERT_NE(handler, nullptr);
    source = new TKtObjImpl<Source>(ktcomTestEnv());
    source->addRef();
    IRCW* rcw = ktcomThreadRcw();
    ASSERT_NE(rcw, nullptr);
    int32_t isNew = 0;
    ASSERT_EQ(ktCall<int32_t>(rcw, 5, source->primary(), &wrapped, &isNew), 0);
    sink = sinkCreate(st, handler, "Btn");
    ASSERT_NE(sink, nullptr);
  }
  void TearDown() override {
    sinkDelete(sink);
    if (wrapped) ktlObjRelease(wrapped);
    source->release();
    ktlObjRelease(handler);
    RunTest::TearDown();
  }
  // The event fired at the sink by the source: the sink's answer.
  int32_t fire(int32_t event) {
    IKtObj* to = source->sink ? source->sink : sinkDispatch(sink);
    IKtArgs* block = ktcomTestNewArgs(0);
    const int32_t code = ktInvoke(to, event, kKtInvokeMethod, block, 0);
    ktRelease(block);
    return code;
  }

  void* handler = nullptr;
  Source* source = nullptr;
  void* wrapped = nullptr;
  TRCWSinkObj* sink = nullptr;
};

TEST_F(Sinks, EventsReachSinkNamedMembersOrMappedOnes) {
  EXPECT_STREQ(sink->name(), "Btn");
  EXPECT_STREQ(ktClassName(sinkDispatch(sink)), "TSinkImpl");
  // Disabled until connected.
  EXPECT_EQ(fire(1), kKtUnknownMember);
  ASSERT_TRUE(sink->connect(wrapped, 0));
  EXPECT_EQ(sink->source(), wrapped);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"-4 1 2 9:TSinkImpl"}));
  EXPECT_EQ(fire(1), 0);
  // Changed reaches BTN_CHANGED: the handler's own look-up ignores case.
  EXPECT_EQ(fire(2), 0);
  // The nameless event and an unknown one have no member.
  EXPECT_EQ(fire(3), kKtRefused);
  EXPECT_EQ(fire(9), kKtRefused);
  EXPECT_TRUE(sink->mapEventByName("click", "OnPress"));
  EXPECT_EQ(fire(1), 0);
  EXPECT_TRUE(sink->unmapEvent(1));
  EXPECT_EQ(fire(1), 0);
  // A member the handler lacks: false, and the event falls back.
  EXPECT_FALSE(sink->mapEvent(1, "Missing"));
  EXPECT_EQ(fire(1), 0);
  EXPECT_FALSE(sink->mapEvent(-1, "OnPress"));
  EXPECT_EQ(heard, (std::vector<std::string>{"Btn_Click", "BTN_CHANGED", "OnPress", "Btn_Click",
                                             "Btn_Click"}));
  sink->disconnect();
  EXPECT_EQ(source->calls.back(), "-5 1 2 9:TSinkImpl");
  EXPECT_EQ(source->sink, nullptr);
  EXPECT_EQ(sink->source(), nullptr);
  EXPECT_EQ(fire(1), kKtUnknownMember);
}

// A handler's runtime error goes back to the source as a failure whose
// code and text (the error's line) are in the KTCOM error information; the
// sink stays usable.
TEST_F(Sinks, AHandlersRuntimeErrorIsTheEventsAnswer) {
  ASSERT_TRUE(sink->connect(wrapped, 0));
  ASSERT_TRUE(sink->mapEvent(1, "Boom"));
  const int32_t code = fire(1);
  EXPECT_NE(code, 0);
  const std::vector<std::string> errors = ktcomTestErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(std::to_string(code) + ":10:error 42: ", 0), 0u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
  EXPECT_EQ(fire(2), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"BTN_CHANGED"}));
}

TEST_F(Sinks, NamesOfEventsAnswerTheirIdsWhileEnabled) {
  IDispObj* d = sinkDispatch(sink);
  int32_t id = 5;
  intptr_t level = 5;
  EXPECT_EQ(ktCall<int32_t>(d, 8, "Changed", &id, &level), 0);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(level, 0);
  ASSERT_TRUE(sink->connect(wrapped, 0));
  EXPECT_EQ(ktCall<int32_t>(d, 8, "CHANGED", &id, &level), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(ktIdOfName(d, "click", &id), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(ktIdOfName(d, "Other", &id), kKtUnknownMember);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(ktMetaInfo(d, 4, nullptr), kKtNotSupported);
}

TEST_F(Sinks, TheFilterSendsTheMappedEventsAfterTheSink) {
  EXPECT_FALSE(sink->applyFilter());
  ASSERT_TRUE(sink->connect(wrapped, 1));
  EXPECT_TRUE(sink->mapEvent(7, "OnPress"));  // takes the extra free entry
  EXPECT_TRUE(sink->mapEvent(1, "OnPress"));  // grows the map by two
  EXPECT_TRUE(sink->mapEvent(2, "OnPress"));
  EXPECT_TRUE(sink->unmapEvent(7));
  EXPECT_FALSE(sink->unmapEvent(7));
  EXPECT_TRUE(sink->applyFilter());
  EXPECT_EQ(source->calls.back(), "-3 1 2 9:TSinkImpl 5:1 5:2");
  // The freed entry is taken again first.
  EXPECT_TRUE(sink->mapEventByName("Changed", "Btn_Click"));
  EXPECT_TRUE(sink->mapEvent(3, "OnPress"));
  EXPECT_TRUE(sink->applyFilter());
  EXPECT_EQ(source->calls.back(), "-3 1 2 9:TSinkImpl 5:3 5:1 5:2");
}

TEST_F(Sinks, ConnectNeedsAWrapperAndASourceThatTakesTheSink) {
  EXPECT_FALSE(sink->connect(handler, 0));
  EXPECT_FALSE(sink->connect(nullptr, 0));
  source->connectAnswer = 9;
  EXPECT_FALSE(sink->connect(wrapped, 0));
  EXPECT_EQ(sink->source(), nullptr);
  EXPECT_EQ(fire(1), kKtUnknownMember);
  // Deleting a connected sink tells the source, and the dispatch part the
  // source still holds answers 4.
  source->connectAnswer = 0;
  ASSERT_TRUE(sink->connect(wrapped, 0));
  IKtObj* kept = source->sink;
  ktAddRef(kept);
  sinkDelete(sink);
  sink = nullptr;
  EXPECT_EQ(source->calls.back(), "-5 1 2 9:TSinkImpl");
  IKtArgs* block = ktcomTestNewArgs(0);
  EXPECT_EQ(ktInvoke(kept, 1, kKtInvokeMethod, block, 0), kKtUnknownMember);
  ktRelease(block);
  ktRelease(kept);
}

// The dispatch part is a dispatch stub: the stub interfaces, IDispObjEx
// under 6 and 17, IGetBind under 18, its lifetime part; its class record
// names "TDispStub" as its base; metadata and slot 9 answer 3.
TEST_F(Sinks, TheDispatchPartIsADispatchStub) {
  IDispObj* d = sinkDispatch(sink);
  IKtObj* primary = nullptr;
  ASSERT_TRUE(ktGetInterface(d, kIidObj, &primary));
  struct Row {
    KtIid id;
    IKtObj* expected;  // null: no interface
  };
  IKtObj* bind = nullptr;
  ASSERT_TRUE(ktGetInterface(d, kIidGetBind, &bind));
  IKtObj* life = nullptr;
  ASSERT_TRUE(ktGetInterface(d, kIidLifeTime, &life));
  const Row rows[] = {{kIidObj, primary},    {kIidMarshalObj, primary}, {kIidStub, primary},
                      {kIidStubMt, primary}, {kIidDispObj, d},          {kIidDispObjEx, d},
                      {kIidGetBind, bind},   {kIidLifeTime, life},      {kIidKtlWraper, nullptr},
                      {kIidStream, nullptr}, {kIidMetaInfo, nullptr}};
  for (const Row& r : rows) {
    IKtObj* got = reinterpret_cast<IKtObj*>(1);
    EXPECT_EQ(ktGetInterface(d, r.id, &got), r.expected != nullptr) << r.id;
    EXPECT_EQ(got, r.expected) << r.id;
    if (got) ktRelease(got);
  }
  EXPECT_NE(bind, d);
  EXPECT_NE(life, d);
  EXPECT_STREQ(ktClassName(primary), "TSinkImpl");
  const auto* info = ktCall<const KtDispClassInfo*>(primary, kStubSlotCount);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "TSinkImpl");
  ASSERT_NE(info->base(), nullptr);
  EXPECT_STREQ(info->base()->name, "TDispStub");
  EXPECT_EQ(info->members()[0], 0);
  EXPECT_EQ(info->members()[1], -1);
  ASSERT_TRUE(sink->connect(wrapped, 0));
  IMetaInfo* meta = reinterpret_cast<IMetaInfo*>(1);
  EXPECT_EQ(ktMetaInfo(d, 4, &meta), kKtNotSupported);
  EXPECT_EQ(meta, nullptr);
  EXPECT_EQ(ktCall<int32_t>(d, 9, intptr_t(0)), kKtNotSupported);
  // The application saw no dispatch forward: the sink answers itself.
  int32_t id = 0;
  EXPECT_EQ(ktIdOfName(d, "Changed", &id), 0);
  EXPECT_EQ(fire(1), 0);
  EXPECT_TRUE(ktcomTestStats().forwards.empty());
  ktRelease(life);
  ktRelease(bind);
  ktRelease(primary);
}

// The binding look-ups go to the application's slots 58 and 60 with the
// stub from environment version 7 on, and answer 3 below it; counts go
// through the environment's interlocked slots.
TEST_F(Sinks, BindingLookUpsAndCountsGoToTheRuntime) {
  IKtObj* bind = nullptr;
  ASSERT_TRUE(ktGetInterface(sinkDispatch(sink), kIidGetBind, &bind));
  IKtObj* primary = nullptr;
  ASSERT_TRUE(ktGetInterface(sinkDispatch(sink), kIidObj, &primary));
  struct Row {
    int32_t version;
    int slot;  // the binding slot called
    int32_t answer;
    int forwardTo;  // the application slot recorded, 0 none
  };
  const Row rows[] = {
      {6, 5, kKtNotSupported, 0}, {6, 6, kKtNotSupported, 0}, {7, 5, 0, 58}, {13, 6, 0, 60}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version * 100 + r.slot);
    ktcomTestSetVersion(r.version);
    ktcomTestStats().forwards.clear();
    const int32_t got =
        r.slot == 5 ? ktCall<int32_t>(bind, 5, intptr_t(1), intptr_t(2), intptr_t(3))
                    : ktCall<int32_t>(bind, 6, intptr_t(1), intptr_t(2), intptr_t(3), intptr_t(4));
    EXPECT_EQ(got, r.answer);
    if (!r.forwardTo) {
      EXPECT_TRUE(ktcomTestStats().forwards.empty());
      continue;
    }
    ASSERT_EQ(ktcomTestStats().forwards.size(), 1u);
    const KtComTestForward& f = ktcomTestStats().forwards[0];
    EXPECT_EQ(f.slot, r.forwardTo);
    EXPECT_EQ(f.first, primary);
    ASSERT_GE(f.words.size(), size_t(r.slot == 5 ? 3 : 4));
    EXPECT_EQ(f.words[0], 1);
    EXPECT_EQ(f.words[2], 3);
  }
  ktcomTestSetVersion(13);
  const int before = ktcomTestStats().increments;
  ktAddRef(bind);
  EXPECT_EQ(ktcomTestStats().increments, before + 1);
  const int down = ktcomTestStats().decrements;
  ktRelease(bind);
  EXPECT_EQ(ktcomTestStats().decrements, down + 1);
  ktRelease(bind);
  ktRelease(primary);
}

// A host makes and ends sinks through the RCW module's provider table
// (entries 7 and 8) and reaches a sink's operations in their table order:
// 0 the deleting destructor, 1 connect, 3 name, 4 mapEvent, 8 source.
TEST_F(Sinks, AHostMakesSinksThroughTheProviderTable) {
  ASSERT_NE(ktcomRcwModule(st), nullptr);
  KtlProviderQuery query{"rcw", nullptr};
  ASSERT_EQ(ktlHostMsg(kMsgFindProvider, &query), 1);
  const auto* table = static_cast<const KtlRcwHostTable*>(query.result);
  ASSERT_NE(table, nullptr);
  void* made = table->sinkCreate(handler, "Btn");
  ASSERT_NE(made, nullptr);
  using Op = void* const*;
  Op ops = *static_cast<Op*>(made);
  auto name = reinterpret_cast<const char* (*)(void*)>(ops[3]);
  auto connect = reinterpret_cast<bool (*)(void*, void*, int32_t)>(ops[1]);
  auto mapEvent = reinterpret_cast<bool (*)(void*, int32_t, const char*)>(ops[4]);
  auto sourceOf = reinterpret_cast<void* (*)(void*)>(ops[8]);
  EXPECT_STREQ(name(made), "Btn");
  EXPECT_EQ(sourceOf(made), nullptr);
  ASSERT_TRUE(connect(made, wrapped, 0));
  EXPECT_EQ(sourceOf(made), wrapped);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"-4 1 2 9:TSinkImpl"}));
  // The source's events reach the handler of the table's sink.
  EXPECT_EQ(fire(1), 0);
  EXPECT_TRUE(mapEvent(made, 1, "OnPress"));
  EXPECT_EQ(fire(1), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"Btn_Click", "OnPress"}));
  table->sinkDelete(made);
  EXPECT_EQ(source->calls.back(), "-5 1 2 9:TSinkImpl");
  EXPECT_EQ(source->sink, nullptr);
  // Without an environment the table makes none.
  host.onMessage = nullptr;
  EXPECT_EQ(table->sinkCreate(handler, "x"), nullptr);
  table->sinkDelete(nullptr);
}

TEST_F(Sinks, WithoutAnEnvironmentThereIsNoSink) {
  host.onMessage = nullptr;
  EXPECT_EQ(sinkCreate(st, handler, "x"), nullptr);
}

}  // namespace ktlsink_test

/*
 * Receives events from a KTCOM source object and runs them as members of a script-side handler
 * object. connect passes the sink's dispatch part to the source, which then calls back through
 * TSinkImpl into Sink::invoke; there the event id becomes a handler member, taken from the map or
 * else found by name, and runs under the sink's own script state. Connecting starts by
 * disconnecting, which empties the map, so events are mapped after connect and applyFilter comes
 * after the mapping.
 */
#include "ktl/ktcom/ktcomsink.h"

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "ktl/ktcom/ktcomdisp.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktcom/ktcomwrap.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"

namespace {

class Sink;

const int32_t kNoSinkMembers[] = {0, -1};
const int32_t* sinkMembers() { return kNoSinkMembers; }
const KtDispClassInfo kSinkInfo = {TDispStubImpl::dispStubInfo, sinkMembers, "TSinkImpl"};

// The dispatch part the source calls: a dispatch stub (its IDispCallBack
// and IGetBind as every dispatch stub's) that dispatches events itself.
class TSinkImpl : public TDispStubImpl {
 public:
  explicit TSinkImpl(KtComEnv* env) : TDispStubImpl(env) {}
  const char* className() const override { return "TSinkImpl"; }
  const KtDispClassInfo* classInfo() const override { return &kSinkInfo; }
  int32_t invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode) override;
  int32_t idOfName(const char* name, int32_t* id) override {
    intptr_t scratch = 0;
    return idOfNameEx(name, id, &scratch);
  }
  int32_t metaInfo(int32_t, IMetaInfo** out) override {
    if (out) *out = nullptr;
    return kKtNotSupported;
  }
  int32_t idOfNameEx(const char* name, int32_t* id, intptr_t* level) override;
  int32_t reserved(intptr_t) override { return kKtNotSupported; }

  // Not counted. The Sink sets it at construction and clears it in its destructor, because the
  // source may still hold this dispatch part; a later invoke then answers kKtUnknownMember.
  Sink* sink = nullptr;
};

// Runs under the sink's state for its life.
class StateSwitch {
 public:
  explicit StateSwitch(ScriptThreadState* st) : before_(ktlSwitchState(st)) {}
  ~StateSwitch() { ktlSwitchState(before_); }
  StateSwitch(const StateSwitch&) = delete;
  StateSwitch& operator=(const StateSwitch&) = delete;

 private:
  ScriptThreadState* before_;
};

// An entry has three states: {-1, -1} is free; {5, 12} sends event 5 straight to member 12; {5,
// -1} is an event whose member was not found, which still counts for the filter but is dispatched
// by the naming rule in eventById.
struct MapEntry {
  int32_t event;
  int32_t member;
};

class Sink final : public TRCWSinkObj {
 public:
  Sink(ScriptThreadState* st, void* handler, const char* name, KtComEnv* env);
  ~Sink();
  void destroy(int32_t flags) override {
    if (flags & 1) delete this;
  }
  bool connect(void* source, int32_t extra) override;
  void disconnect() override;
  const char* name() const override { return name_.c_str(); }
  bool mapEvent(int32_t event, const char* member) override;
  bool mapEventByName(const char* event, const char* member) override;
  bool unmapEvent(int32_t event) override;
  bool unmapEventByName(const char* event) override;
  void* source() const override { return source_; }
  bool applyFilter() override;

  int32_t eventByName(const char* name, int32_t* level);
  int32_t eventById(int32_t event);
  int32_t invoke(int32_t event, int32_t flags, IKtArgs* args, int32_t mode);
  bool enabled() const { return enabled_; }
  IDispObj* disp() { return disp_->dispPart(); }

 private:
  IMetaInfo* meta();
  int32_t sourceCall(int32_t member, IKtArgs* block);
  TKtObjPtr sinkBlock(int32_t count);

  ScriptThreadState* state_;
  // The sink takes no count on the handler, unlike source_, so the handler must stay valid while
  // events can arrive.
  void* handler_;
  TKtObjMTImpl<TSinkImpl>* disp_;
  void* source_ = nullptr;  // the wrapper script object, counted
  KtComEnv* env_;
  std::string name_;
  IMetaInfo* meta_ = nullptr;  // counted
  bool metaFetched_ = false;
  std::vector<MapEntry> map_;
  bool enabled_ = false;
};

int32_t TSinkImpl::invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  return sink ? sink->invoke(id, flags, args, mode) : kKtUnknownMember;
}

int32_t TSinkImpl::idOfNameEx(const char* name, int32_t* id, intptr_t* level) {
  *id = -1;
  if (level) *level = 0;
  // While the sink is not enabled the lookup succeeds with id -1 and level 0, so a source that
  // asks for names during connect gets no error.
  if (!sink || !sink->enabled()) return 0;
  int32_t l = 0;
  *id = sink->eventByName(name, &l);
  if (level) *level = l;
  return *id == -1 ? kKtUnknownMember : 0;
}

Sink::Sink(ScriptThreadState* st, void* handler, const char* name, KtComEnv* env)
    : state_(st),
      handler_(handler),
      disp_(new TKtObjMTImpl<TSinkImpl>(env)),
      env_(env),
      name_(name ? name : "") {
  disp_->addRef();
  ktSetOwner(disp_->lifeTime(), nullptr, nullptr, 0);
  disp_->sink = this;
}

Sink::~Sink() {
  // Must come first: disconnecting puts disp_ in the block it sends to the source.
  disconnect();
  disp_->sink = nullptr;
  disp_->release();
}

// Element 1 is the sink's dispatch part, which tells the source which sink is meant, so count
// includes it and must be at least 1. The result is null without an application object or when the
// block can't be made.
TKtObjPtr Sink::sinkBlock(int32_t count) {
  TKtObjPtr block;
  IKtComApp* app = ktEnvApp(env_);
  if (!app || ktAppNewArgs(app, count, 0, 0, reinterpret_cast<IKtArgs**>(block.out())) != 0)
    return TKtObjPtr();
  if (block) ktArgsSet(block.get(), 1, kKtArgObject, disp());
  return block;
}

int32_t Sink::sourceCall(int32_t member, IKtArgs* block) {
  IKtObj* k = source_ ? ktcomUnwrapObj(source_) : nullptr;
  TKtObjPtr d;
  if (!k || !ktGetInterface(k, kIidDispObj, d.out())) return kKtNoInterface;
  return ktInvoke(d.get(), member, kKtInvokeMethod, block, 2);
}

bool Sink::connect(void* source, int32_t extra) {
  // Drops any earlier connection even if the new one then fails.
  disconnect();
  IKtObj* k = source ? ktcomUnwrapObj(source) : nullptr;
  if (!k) return false;
  TKtObjPtr block = sinkBlock(1);
  if (!block) return false;
  TKtObjPtr d;
  int32_t code = kKtNoInterface;
  if (ktGetInterface(k, kIidDispObj, d.out()))
    code = ktInvoke(d.get(), kKtMemberSinkConnect, kKtInvokeMethod, block.get(), 2);
  if (code != 0) {
    ktcomSetError(code);
    return false;
  }
  // Kept and counted only once the source has accepted, so a failed connect leaves nothing to
  // undo. Events sent during the connect call itself are turned away, as enabled_ is still false.
  source_ = source;
  ktlObjAddRef(source_);
  // Reserves free entries that mapEvent fills before it grows the map.
  for (int32_t i = 0; i < extra; ++i) map_.push_back({-1, -1});
  enabled_ = true;
  return true;
}

void Sink::disconnect() {
  // Cleared before the source is told, so events it sends while disconnecting are no longer
  // dispatched.
  enabled_ = false;
  if (source_) {
    TKtObjPtr block = sinkBlock(1);
    sourceCall(kKtMemberSinkDisconnect, block.get());
    // source_ has to last through sourceCall, which unwraps it, but is emptied before the release
    // so that code run by the release finds the sink already disconnected.
    void* s = std::exchange(source_, nullptr);
    StateSwitch on(state_);
    ktlObjRelease(s);
  }
  if (meta_) ktRelease(std::exchange(meta_, nullptr));
  metaFetched_ = false;
  map_.clear();
}

bool Sink::applyFilter() {
  if (!source_) return false;
  std::vector<int32_t> ids;
  for (const MapEntry& e : map_)
    if (e.event != -1) ids.push_back(e.event);
  // With events 5 and 9 mapped the block has 3 elements: the dispatch part at 1, then 5 at 2 and 9
  // at 3.
  TKtObjPtr block = sinkBlock(int32_t(ids.size()) + 1);
  if (!block) return false;
  for (size_t i = 0; i < ids.size(); ++i)
    ktArgsSet(block.get(), int32_t(i) + 2, kKtArgI32, &ids[i]);
  return sourceCall(kKtMemberSinkFilter, block.get()) == 0;
}

bool Sink::mapEvent(int32_t event, const char* member) {
  // -1 marks a free entry, so negative ids are refused; this also stops a name that eventByName
  // could not find.
  if (event < 0) return false;
  MapEntry* at = nullptr;
  for (MapEntry& e : map_)
    if (e.event == event) at = &e;
  if (!at)
    for (MapEntry& e : map_)
      if (e.event == -1 && e.member == -1 && !at) at = &e;
  if (!at) {
    // Grows by two and takes the first, leaving one spare: a full map of 2 becomes 4 and index 2
    // is used. The pointer is taken after both pushes because either may move the entries.
    map_.push_back({-1, -1});
    map_.push_back({-1, -1});
    at = &map_[map_.size() - 2];
  }
  at->event = event;
  StateSwitch on(state_);
  // An unknown member gives false, yet the event stays in the map.
  at->member = extObjFindId(handler_, member ? member : "");
  return at->member != -1;
}

bool Sink::mapEventByName(const char* event, const char* member) {
  int32_t level = 0;
  return mapEvent(eventByName(event, &level), member);
}

bool Sink::unmapEvent(int32_t event) {
  if (event < 0) return false;
  for (MapEntry& e : map_)
    if (e.event == event) {
      e = {-1, -1};
      return true;
    }
  return false;
}

bool Sink::unmapEventByName(const char* event) {
  int32_t level = 0;
  return unmapEvent(eventByName(event, &level));
}

IMetaInfo* Sink::meta() {
  if (!metaFetched_ && source_) {
    // Set before the attempt, so a failed fetch is not repeated for each event; disconnect resets
    // it for the next source.
    metaFetched_ = true;
    IKtObj* k = ktcomUnwrapObj(source_);
    TKtObjPtr d;
    if (k && ktGetInterface(k, kIidDispObj, d.out()) && ktMetaInfo(d.get(), 4, &meta_) != 0)
      meta_ = nullptr;
  }
  return meta_;
}

// Ignores case and takes the first match. Without a connected source there is no metadata and the
// answer is -1; level is written only on a match.
int32_t Sink::eventByName(const char* name, int32_t* level) {
  IMetaInfo* m = meta();
  if (!m || !name) return -1;
  const int32_t n = ktMetaCount(m, 4);
  for (int32_t i = 0; i < n; ++i) {
    KtMemberInfo info{};
    if (ktMetaMember(m, i, 4, &info) == 0 && info.name && strcasecmp(info.name, name) == 0) {
      *level = info.level;
      return info.id;
    }
  }
  return -1;
}

int32_t Sink::eventById(int32_t event) {
  for (const MapEntry& e : map_)
    if (e.event == event && e.member != -1) return e.member;
  IMetaInfo* m = meta();
  if (!m) return -1;
  const int32_t n = ktMetaCount(m, 4);
  for (int32_t i = 0; i < n; ++i) {
    KtMemberInfo info{};
    if (ktMetaMember(m, i, 4, &info) != 0 || info.id != event) continue;
    if (!info.name) return -1;
    // Unmapped events go by name: a sink named "App" handles the event "Quit" with the handler's
    // member "App_Quit".
    const std::string member = name_ + "_" + info.name;
    StateSwitch on(state_);
    return extObjFindId(handler_, member.c_str());
  }
  return -1;
}

int32_t Sink::invoke(int32_t event, int32_t flags, IKtArgs* args, int32_t mode) {
  if (!enabled_) return kKtUnknownMember;
  StateSwitch on(state_);
  const int32_t member = eventById(event);
  IRCW* rcw = member == -1 ? nullptr : ktcomThreadRcw();
  // No handler member for the event, or no RCW for the thread, is answered with kKtRefused,
  // distinct from the kKtUnknownMember of a disabled sink.
  if (!rcw) return kKtRefused;
  return ktcomInvokeMember(member, flags, args, mode, rcw, handler_);
}

}  // namespace

TRCWSinkObj* sinkCreate(ScriptThreadState* state, void* handler, const char* name) {
  if (!state) return nullptr;
  KtlKtcomEnvReq req{};
  {
    // The environment is asked for under the given state, and the caller's state is back before
    // the sink is built.
    StateSwitch on(state);
    ktlHostMsg(kMsgKtcomEnvironment, &req);
  }
  auto* env = static_cast<KtComEnv*>(req.environment);
  return env ? new Sink(state, handler, name, env) : nullptr;
}

void sinkDelete(TRCWSinkObj* sink) {
  if (sink) sink->destroy(1);
}

IDispObj* sinkDispatch(TRCWSinkObj* sink) {
  // The cast is unchecked, so the sink must be one made by sinkCreate.
  return sink ? static_cast<Sink*>(sink)->disp() : nullptr;
}

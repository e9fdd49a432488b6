/*
 * Gives scripts a channel object to a remote KTCOM host, a small class that passes texts of KTCOM
 * objects to the host, and a function that opens a channel by name. Script properties live as
 * value cells inside the object; connecting lends their texts to a channel record, calls the
 * environment and writes back what the call changed, while loading a configuration runs the other
 * way, from record to cells. The opened channel is kept in the object and reused until the object
 * is destroyed. Nothing is reachable from scripts until the hooks set at the end are installed and
 * the class registration has run.
 */
#include "ktl/host/hostchanel.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "ktl/ktcom/ktcomchan.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"
#include "ui/data/sess/sessstation.h"

namespace {

// The channel object's properties in their declaration order.
enum Prop {
  // Each enumerator is at once the index of a cell, of a name in kPropNames and of a record in the
  // member table, so a new property must take the same place here and in the name list.
  kProtocol,
  kServer,
  kKeyPath,
  kPipeName,
  kIp,
  kSpx,
  kNBPref,
  kLana,
  kPort,
  kTermNumber,
  kUser,
  kDomain,
  kPassWord,
  kHostApp,
  kName,
  kSbF1,
  kSbF2,
  kSbF3,
  kSbPwd,
  kMasterHost,
  kMasterPort,
  kSkipList,
  kCheckServerVersion,
  kUseClntNetInfo,
  kCniMac,
  kCniIp4,
  kCniCompName,
  kCniUserName,
  kPropCount
};

// A list shorter than kPropCount still compiles and leaves null names at its end, and a null name
// is also what closes the member table.
const char* const kPropNames[kPropCount] = {"Protocol",
                                            "Server",
                                            "KeyPath",
                                            "PipeName",
                                            "Ip",
                                            "Spx",
                                            "NBPref",
                                            "Lana",
                                            "Port",
                                            "TermNumber",
                                            "User",
                                            "Domain",
                                            "PassWord",
                                            "HostApp",
                                            "Name",
                                            "sbF1",
                                            "sbF2",
                                            "sbF3",
                                            "sbPwd",
                                            "masterHost",
                                            "masterPort",
                                            "skipList",
                                            "checkServerVersion",
                                            "UseClntNetInfo",
                                            "CNI_MAC",
                                            "CNI_IP4",
                                            "CNI_CompName",
                                            "CNI_UserName"};

// The data block of one script object. The member table addresses the cells by byte offset, so
// they must stay one contiguous array of ScriptValue.
struct ChanData {
  IKtObj* channel;  // counted, null until connected
  ScriptValue cells[kPropCount];
};

ChanData* dataOf(void* d) { return static_cast<ChanData*>(d); }

// The pointer belongs to the cell and dies when the cell is cleared or set. Null means the cell
// holds no string; an empty string comes back as a text.
const char* textOf(const ChanData* c, int p) {
  const ScriptValue& v = c->cells[p];
  return v.type == kValString ? v.s : nullptr;
}
bool isInt(const ChanData* c, int p) { return c->cells[p].type == kValInteger; }
int32_t intOf(const ChanData* c, int p, int32_t fallback) {
  return isInt(c, p) ? c->cells[p].i : fallback;
}
// A null text is stored as an empty string, so the cell afterwards counts as given, unlike a
// cleared one.
void setText(ChanData* c, int p, const char* text) {
  const std::string copy = text ? text : "";  // the text may be the cell's own
  ktlValClear(&c->cells[p]);
  ktlValSet(&c->cells[p], kValString, copy.c_str());
}
void setInt(ChanData* c, int p, int32_t v) {
  ktlValClear(&c->cells[p]);
  ktlValSet(&c->cells[p], kValInteger, &v);
}

// Copies a text into a fixed array, cut to fit with its NUL.
template <size_t N>
void copyName(char (&to)[N], const char* from) {
  // A null source leaves the array as it was, which in a fresh record is all zeros. Otherwise an
  // array of 4 given "abcdef" takes n = 3, that is "abc" and the NUL at index 3.
  if (!from) return;
  const size_t n = std::min(std::strlen(from), N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The record travels with the passwords: wiped whatever happens.
struct RecordHold {
  KtChannelRecord record{};
  RecordHold() { record.version = kChannelRecordVersion; }
  // explicit_bzero is used because the compiler may drop a plain memset on an object whose life is
  // ending.
  ~RecordHold() { explicit_bzero(&record, sizeof record); }
  RecordHold(const RecordHold&) = delete;
  RecordHold& operator=(const RecordHold&) = delete;
};

// Null means the error has already been raised, so callers just leave without reporting again.
KtComEnv* requireEnv() {
  IRCW* rcw = ktcomThreadRcw();
  if (!rcw) {
    ktlRaiseError(kErrKtcom, "KTCOM not supported");
    return nullptr;
  }
  return ktEnv(rcw);
}

// Fills the record from the cells, opens the channel under the environment lock, and on success
// stores the channel and the changed values. The answer tells whether the object holds a channel,
// not whether the code was 0.
bool chanConnect(ChanData* c) {
  KtComEnv* env = requireEnv();
  if (!env) return false;
  RecordHold hold;
  KtChannelRecord& r = hold.record;
  int32_t code = 0;
  {
    // The inner block keeps the lock over the call and the copying back of texts, and lets it go
    // before a failure is raised.
    TKtComLockGuard lock(env);
    int32_t protocol = 1;
    // An integer such as 3 is replaced by 1 in both the record and the property. A property of
    // another type leaves 1 in the record, and its cell is touched only when success writes the
    // protocol back.
    if (isInt(c, kProtocol)) {
      protocol = intOf(c, kProtocol, 1);
      if (protocol != 1 && protocol != 2 && protocol != 4 && protocol != 8) {
        protocol = 1;
        setInt(c, kProtocol, 1);
      }
    }
    r.protocol = uint16_t(protocol);
    // The default goes into the cell first because the record only borrows a pointer. An empty
    // string is not replaced, since it is not null.
    if (!textOf(c, kServer)) setText(c, kServer, ".");
    // From here to the end of the call the record points into the cells, so no text cell may be
    // set or cleared in between.
    r.server = textOf(c, kServer);
    r.keyPath = textOf(c, kKeyPath);
    r.pipeName = textOf(c, kPipeName);
    r.ip = textOf(c, kIp);
    r.spx = textOf(c, kSpx);
    r.nbPref = textOf(c, kNBPref);
    // These numbers are cut to 16 bits without a range check: a Port of 65537 goes out as 1.
    r.lana = uint16_t(intOf(c, kLana, 0));
    r.port = uint16_t(intOf(c, kPort, 0));
    r.termNumber = uint16_t(intOf(c, kTermNumber, 1));
    r.user = textOf(c, kUser);
    // An unset user and an empty one both give 0.
    r.userGiven = r.user && *r.user ? 1 : 0;
    r.domain = textOf(c, kDomain);
    r.password = textOf(c, kPassWord);
    r.hostApp = textOf(c, kHostApp);
    r.sbF1 = textOf(c, kSbF1);
    r.sbF2 = textOf(c, kSbF2);
    r.sbF3 = textOf(c, kSbF3);
    r.sbPwd = textOf(c, kSbPwd);
    r.masterHost = textOf(c, kMasterHost);
    r.masterPort = uint16_t(intOf(c, kMasterPort, 0));
    r.skipList = textOf(c, kSkipList);
    r.checkServerVersion = uint16_t(intOf(c, kCheckServerVersion, 0));
    const int32_t useInfo = intOf(c, kUseClntNetInfo, 0);
    if (useInfo != 0) {
      r.useClntNetInfo = uint32_t(useInfo);
      sessMacText(r.mac, textOf(c, kCniMac), ':');
      sessIpText(r.ip4, textOf(c, kCniIp4));
      copyName(r.compName, textOf(c, kCniCompName));
      copyName(r.userName, textOf(c, kCniUserName));
    }
    // The addresses sent in are remembered so that a text replaced by the call can be told from an
    // untouched one by comparing pointers, not contents.
    const char* given[] = {r.ip, r.server, r.pipeName};
    TKtObjPtr channel;
    const char* name = textOf(c, kName);
    // Any string in Name, even an empty one, selects the named channel; with version 9 or below
    // Name is ignored and a new channel is created.
    code = name && ktEnvVersion(env) > 9 ? ktEnvOpenNamedChannel(env, name, &r, channel.out())
                                         : ktEnvCreateChannel(env, &r, channel.out());
    // Code 0 without a channel raises nothing; the object keeps what it had and the final test
    // decides the answer.
    if (code == 0 && channel) {
      if (c->channel) ktRelease(c->channel);
      c->channel = channel.take();
      // Protocol and Port are written back even when unchanged, so properties left unset read as
      // numbers after a successful connect.
      setInt(c, kProtocol, r.protocol);
      setInt(c, kPort, r.port);
      const std::pair<int, const char*> back[] = {
          {kIp, r.ip}, {kServer, r.server}, {kPipeName, r.pipeName}};
      // A null or unchanged pointer is skipped, which keeps the property as the script set it.
      for (size_t i = 0; i < std::size(back); ++i)
        if (back[i].second && back[i].second != given[i]) setText(c, back[i].first, back[i].second);
    }
  }
  if (code != 0) ktcomRaise(kErrKtcom, "Create channel", code);
  return c->channel != nullptr;
}

// The configuration is read completely before any cell changes, so a failure leaves the properties
// intact. An open channel is not touched: Connect then still answers true for it, and the loaded
// values serve only an object that has no channel yet.
bool chanLoadConfig(ChanData* c, const char* name) {
  KtComEnv* env = requireEnv();
  if (!env) return false;
  RecordHold hold;
  KtChannelRecord& r = hold.record;
  const int32_t code = ktEnvLoadChannelConfig(env, name, &r);
  if (code != 0) {
    ktcomSetError(code);
    return false;
  }
  // Clearing first makes a text missing from the configuration end up unset instead of keeping its
  // earlier value. Name is spared because no configuration field refills it.
  for (int p = 0; p < kPropCount; ++p)
    if (p != kName) ktlValClear(&c->cells[p]);
  const std::pair<int, int32_t> numbers[] = {{kProtocol, r.protocol},
                                             {kLana, r.lana},
                                             {kPort, r.port},
                                             {kTermNumber, r.termNumber},
                                             {kMasterPort, r.masterPort},
                                             {kUseClntNetInfo, int32_t(r.useClntNetInfo)}};
  for (const auto& [p, v] : numbers) setInt(c, p, v);
  // Zero stays unset, which chanConnect reads as 0 anyway.
  if (r.checkServerVersion != 0) setInt(c, kCheckServerVersion, r.checkServerVersion);
  const std::pair<int, const char*> texts[] = {{kServer, r.server},
                                               {kKeyPath, r.keyPath},
                                               {kPipeName, r.pipeName},
                                               {kIp, r.ip},
                                               {kSpx, r.spx},
                                               {kNBPref, r.nbPref},
                                               {kUser, r.user},
                                               {kDomain, r.domain},
                                               {kPassWord, r.password},
                                               {kHostApp, r.hostApp},
                                               {kSbF1, r.sbF1},
                                               {kSbF2, r.sbF2},
                                               {kSbF3, r.sbF3},
                                               {kSbPwd, r.sbPwd},
                                               {kMasterHost, r.masterHost},
                                               {kSkipList, r.skipList}};
  for (const auto& [p, t] : texts)
    if (t) setText(c, p, t);
  char mac[kSessMacTextSize];
  char ip[kSessIpTextSize];
  // The network details are stored whatever UseClntNetInfo says; chanConnect looks at them only
  // when that number is not zero.
  setText(c, kCniMac, sessMacFormat(mac, r.mac, ':'));
  setText(c, kCniIp4, sessIpFormat(ip, r.ip4));
  // The names are fixed arrays that may be filled to the last byte, and setText reads up to a NUL,
  // so one is forced.
  r.compName[sizeof r.compName - 1] = '\0';
  r.userName[sizeof r.userName - 1] = '\0';
  setText(c, kCniCompName, r.compName);
  setText(c, kCniUserName, r.userName);
  return true;
}

// The old value is cleared before the new one is set, and a null result means the caller wants no
// answer.
void retBool(ScriptValue* result, bool v) {
  if (!result) return;
  const uint8_t b = v ? 1 : 0;
  ktlValClear(result);
  ktlValSet(result, kValBool, &b);
}

// An object that already has a channel answers true at once, so changed properties have no effect
// on it.
int32_t mConnect(void* d, ScriptValue* result) {
  ChanData* c = dataOf(d);
  retBool(result, c->channel || chanConnect(c));
  return 0;
}
// Method arguments count from 1 here, while the plain function GetNamedChanel takes its first from
// 0.
int32_t mLoadConfig(void* d, ScriptValue* result) {
  retBool(result, chanLoadConfig(dataOf(d), ktlArgText(1, "")));
  return 0;
}
// Tells only that a channel is held; it neither connects nor asks whether the remote side still
// answers.
int32_t getConnected(void* d, ScriptValue* out) {
  retBool(out, dataOf(d)->channel != nullptr);
  return 0;
}

// Init's arguments in their order and the property each replaces.
const int kInitOrder[] = {
    kServer, kProtocol, kTermNumber, kPipeName, kKeyPath, kUser,    kDomain, kPassWord,
    kPort,   kIp,       kSpx,        kNBPref,   kLana,    kHostApp, kName,   kCheckServerVersion};
// Must name the same properties that chanConnect reads with intOf, or Init would refuse the type
// that connecting needs.
bool isIntProp(int p) {
  return p == kProtocol || p == kLana || p == kPort || p == kTermNumber || p == kMasterPort ||
         p == kCheckServerVersion || p == kUseClntNetInfo;
}
int32_t mInit(void* d, ScriptValue* result) {
  ChanData* c = dataOf(d);
  const int32_t n = ktlParmCount();
  // The count includes slot 0: with n = 3, arguments 1 and 2 set Server and Protocol. Arguments
  // past the 16 entries of the order list are ignored.
  for (int32_t i = 1; i < n && i <= int32_t(std::size(kInitOrder)); ++i) {
    const ScriptValue* a = ktlArg(i);
    const int p = kInitOrder[i - 1];
    // An argument of the wrong type is skipped and its property keeps its value, so a script can
    // leave out a middle argument. Nothing is converted.
    if (isIntProp(p) && a->type == kValInteger) setInt(c, p, a->i);
    if (!isIntProp(p) && a->type == kValString) setText(c, p, a->s);
  }
  if (result) ktlValClear(result);
  return 0;
}

// Initialises without clearing, as the memory holds no values yet. Run on a live object it would
// lose the channel reference and the texts.
void start(ChanData* c) {
  c->channel = nullptr;
  for (ScriptValue& v : c->cells) ktlValInit(&v);
}
intptr_t constructor2(void* d, void*) {
  start(dataOf(d));
  return 0;
}
int32_t constructor(void* d, void*) {
  start(dataOf(d));
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  ChanData* c = dataOf(d);
  for (ScriptValue& v : c->cells) ktlValClear(&v);
  // The field is already null when the release runs, so nothing that the release sets off can find
  // the old pointer.
  if (IKtObj* ch = std::exchange(c->channel, nullptr)) ktRelease(ch);
  return 0;
}

template <class F>
void* fn(F f) {
  // The cast drops the signature, so the compiler cannot notice a function that does not fit its
  // kind of member; check it against its neighbours in the table.
  return reinterpret_cast<void*>(f);
}

// Room for the 28 properties, seven further members and the closing record, which is exactly
// kPropCount + 8. Another member needs a larger number here.
struct ChanMembers {
  KtlMemberRec recs[kPropCount + 8];
  ChanMembers() {
    int n = 0;
    // Properties are plain data reached by offset: TermNumber, index 9, lies nine cells after the
    // start of the array. No code here runs when a script sets one, which is why chanConnect
    // checks types itself.
    for (int p = 0; p < kPropCount; ++p)
      recs[n++] = {kPropNames[p],
                   -1,
                   kMemberData,
                   nullptr,
                   nullptr,
                   0,
                   int32_t(offsetof(ChanData, cells) + size_t(p) * sizeof(ScriptValue)),
                   0,
                   0};
    recs[n++] = {"Connected", -1, kMemberAccessor, fn(getConnected), nullptr, 0, 0, 0, 0};
    recs[n++] = {"Connect", -1, kMemberMethod, fn(mConnect), nullptr, 0, 0, 0, 0};
    recs[n++] = {"LoadConfig", -1, kMemberMethod, fn(mLoadConfig), nullptr, 0, 0, 0, 0};
    recs[n++] = {"Init", -1, kMemberMethod, fn(mInit), nullptr, 0, 0, 0, 0};
    // The three nameless records are told apart by their numbers: -9 and -8 are the constructors,
    // -7 the destructor.
    recs[n++] = {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0};
    recs[n++] = {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0};
    recs[n++] = {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0};
    recs[n] = {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
  }
};
// Filled by a constructor during static initialisation, so the class must not be registered from
// another static initialiser, which could run earlier and see an empty table.
ChanMembers chanMembers;
// The name is also used as text in biGetNamedChanel and channelOf to find the class; all three
// must agree.
KtlClassDesc chanClass = {"TKtlChanel",
                          sizeof(ChanData),
                          chanMembers.recs,
                          1,
                          1,
                          0,
                          0,
                          nullptr,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};

// TRcwSite: texts of KTCOM objects to the host.
template <int Code>
int32_t siteSend(void*, ScriptValue* result) {
  // The message code is a template parameter, so each code gets its own plain function for the
  // member table. An argument that is no string sends nothing, yet the answer is still 0.
  const ScriptValue* a = ktlArg(1);
  if (a->type == kValString && a->s) ktlHostMsg(Code, const_cast<char*>(a->s));
  const int32_t zero = 0;
  if (result) {
    ktlValClear(result);
    ktlValSet(result, kValInteger, &zero);
  }
  return 0;
}
int32_t sitePrint(void*, ScriptValue* result) {
  const ScriptValue* a = ktlArg(1);
  ScriptThreadState* st = ktlThreadState();
  // Without a thread state or an output function the text is dropped silently.
  if (a->type == kValString && a->s && st && st->output) st->output(a->s);
  const int32_t zero = 0;
  if (result) {
    ktlValClear(result);
    ktlValSet(result, kValInteger, &zero);
  }
  return 0;
}
// Hands its argument back as the result and sets nothing up, as the class keeps no state of its
// own.
intptr_t siteConstructor2(void*, void* argument) { return reinterpret_cast<intptr_t>(argument); }
int32_t siteNothing(void*, void*) { return 0; }
int32_t siteDestructor(void*, ScriptValue*) { return 0; }

KtlMemberRec siteMembers[] = {
    {"OnMessage", -1, kMemberMethod, fn(siteSend<kMsgMessage>), nullptr, 0, 0, 0, 0},
    {"OnMsgBox", -1, kMemberMethod, fn(siteSend<kMsgMsgBox>), nullptr, 0, 0, 0, 0},
    {"OnPrint", -1, kMemberMethod, fn(sitePrint), nullptr, 0, 0, 0, 0},
    {"OnErrPrint", -1, kMemberMethod, fn(siteSend<kMsgErrPrint>), nullptr, 0, 0, 0, 0},
    {"OnTrace", -1, kMemberMethod, fn(siteSend<kMsgDebuggerQuery>), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(siteConstructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(siteNothing), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(siteDestructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};
KtlClassDesc siteClass = {"TRcwSite", 8, siteMembers, 1, 1, 0, 0, nullptr, 0,
                          0,          0, 0,           0, 0, 0, 0, 0,       0};

void registerClasses() {
  ktlCreateObject(&chanClass, 1, 1);
  ktlCreateObject(&siteClass, 1, 1);
}

// GetNamedChanel(name): a connected TKtlChanel over the named channel.
void biGetNamedChanel() {
  KtComEnv* env = requireEnv();
  // An old environment leaves without an error and without a return value set, so only a missing
  // KTCOM is reported here.
  if (!env || ktEnvVersion(env) <= 9) return;
  const char* name = ktlArgText(0, "");
  TKtObjPtr channel;
  int32_t code = 0;
  {
    // The lock covers only the opening; the script object is built after it is released.
    TKtComLockGuard lock(env);
    code = ktEnvOpenNamedChannel(env, name, nullptr, channel.out());
  }
  if (code != 0 || !channel) {
    if (code != 0) ktcomSetError(code);
    return;
  }
  // The object is made only once the channel is open, so a failed opening leaves no unconnected
  // object behind.
  void* object = extInstanceCreate(extClassFind("TKtlChanel"), nullptr);
  if (!object) return;
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = object;
  ChanData* c = dataOf(extObjClassData(&chanClass, object));
  if (c) {
    // With the channel in place, a later Connect on this object answers true without opening
    // another.
    c->channel = channel.take();
    setText(c, kName, name);
  }
  ktlSetRetCell(&cell);
  ktlValClear(&cell);
}

// The flag separates two kinds of null: false for an object of another class, true for a channel
// object whose connection failed.
IKtObj* channelOf(void* script, bool* isChannel) {
  void* data = nullptr;
  *isChannel = script && extObjStrucField("TKtlChanel", script, &data) && data;
  if (!*isChannel) return nullptr;
  ChanData* c = dataOf(data);
  if (!c->channel) chanConnect(c);
  return c->channel;
}

}  // namespace

IKtObj* chanOfObject(void* script) {
  bool isChannel = false;
  return channelOf(script, &isChannel);
}

// Only stores the hooks; the classes come into being when ktcomRcwExtras is called, so this has to
// run before that.
void hostInstallChannels() {
  ktcomRcwExtras = registerClasses;
  ktcomNamedChanel = biGetNamedChanel;
  ktcomChannelOf = channelOf;
}

/*
 * Creates the add-in objects listed in ktaddins.ini, passes application events to them, and makes
 * objects from description texts through a list of providers. addinsLoad fills the add-in list,
 * the event functions go through it, and addinsStop ends and releases what is left. providerCreate
 * asks the providers in order, beginning with providerDefault, which splits the text with
 * addinParse. Both halves take their environment from addinsEnvironment; while that answers null,
 * no add-in is loaded or called and no object is made. hostInstallAddins puts the entry points
 * into the host's hooks.
 */
#include "ktl/host/hostaddins.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/iniwalk.h"
#include "files/fsexe.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/ktcom/ktcomobj.h"
#include "money/cp866lit.h"
#include "ui/app/appconsole.h"
#include "ui/app/comerror.h"
#include "ui/hostseam.h"
#include "ui/term/conterm.h"
#include "ui/term/termlink.h"

namespace {

constexpr size_t kValueCut = 256;
constexpr size_t kKindCut = 255;
constexpr int32_t kKindObject = 6;
constexpr int32_t kKindDataSet = 19;
constexpr intptr_t kCreateMode = -6;
constexpr int kTermLocalDirect = 0x10;

KtComEnv* noEnvironment() { return nullptr; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// One option's value from p on; p left after it.
std::string optionValue(const char*& p) {
  while (blank(*p) || *p == '=') ++p;
  std::string v;
  // A value comes in one of three forms: [[...]], "..." or bare. The brackets may enclose quotes
  // and slashes; without a closing ]] the rest of the text is the value.
  if (p[0] == '[' && p[1] == '[') {
    p += 2;
    const char* end = std::strstr(p, "]]");
    v.assign(p, end ? end : p + std::strlen(p));
    p = end ? end + 2 : p + std::strlen(p);
  } else if (*p == '"') {
    ++p;
    for (; *p; ++p) {
      // A doubled quote stands for one quote inside the value: "a""b" gives a"b. A single one ends
      // it.
      if (*p == '"' && p[1] == '"') {
        v += '"';
        ++p;
      } else if (*p == '"') {
        ++p;
        break;
      } else {
        v += *p;
      }
    }
  } else {
    // A bare value runs to the next '/', less its trailing blanks, so a path with slashes has to
    // be quoted or bracketed.
    const char* end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    v.assign(p, end);
    while (!v.empty() && blank(v.back())) v.pop_back();
    p = end;
  }
  // Cut after p has moved past the full value, so the tail of an overlong value is not read as
  // further options.
  if (v.size() > kValueCut) v.resize(kValueCut);
  return v;
}

// The add-in list.
struct Addin {
  IKtObj* object;  // one reference
  uint8_t script;  // 1: a TRcwHost
};
std::vector<Addin>& addins() {
  static std::vector<Addin> list;
  return list;
}

// The records are not owned: a provider must stay alive until it is removed or the list is reset.
// ready tells whether defaultRecord has been put in.
struct Registry {
  bool ready = false;
  std::vector<ProviderRecord*> providers;
};
Registry& registry() {
  static Registry r;
  return r;
}
ProviderRecord defaultRecord{providerDefault};

// Puts the default provider in front once. It runs again after providerReset, so the default comes
// back with the next add or create.
void setUp() {
  Registry& r = registry();
  if (r.ready) return;
  r.ready = true;
  r.providers.insert(r.providers.begin(), &defaultRecord);
}

// The caller holds the lock and takes over the reference, which is why both callers wrap the
// result in a TKtObjPtr at once.
IKtErrInfo* errorInfo(TKtComLockGuard& lock) {
  IKtErrInfo* info = nullptr;
  if (!lock.context() || ktContextErrorInfo(lock.context(), &info) != 0) return nullptr;
  return info;
}

// The pointer is empty when there is no application object or no block was made, so callers test
// it. Arguments are set from element 1 on; element 0 carries the answer back.
TKtObjPtr newArgs(KtComEnv* env, int32_t count) {
  TKtObjPtr block;
  IKtComApp* app = ktEnvApp(env);
  if (app) ktAppNewArgs(app, count, 1, 0, reinterpret_cast<IKtArgs**>(block.out()));
  return block;
}

// Looks at the integer word whatever the element's type; a missing block or element counts as
// false.
bool elementBool(IKtArgs* block) {
  const KtArgElem* e = block ? ktArgsElement(block, 0) : nullptr;
  return e && e->v.i32 != 0;
}

// block may be null for a member called without arguments.
int32_t invokeMember(IKtObj* object, int32_t member, IKtArgs* block) {
  TKtObjPtr disp;
  if (!ktGetInterface(object, kIidDispObj, disp.out())) return kKtNoInterface;
  return ktInvoke(disp.get(), member, kKtInvokeMethod, block, 5);
}

// A TRcwHost of "rcwhost" over the parameter, with the host record as
// element 0 of its block (type 17), members 0 (with the text) and 1 run.
int32_t makeScriptHost(KtComEnv* env, const char* parameter, const void* hostRecord,
                       const char* text, TKtObjPtr* out) {
  TKtObjPtr block = newArgs(env, 0);
  if (!block) return kKtRefused;
  const intptr_t word = reinterpret_cast<intptr_t>(hostRecord);
  ktArgsSet(block.get(), 0, kKtArgHostObject, &word);
  int32_t code = ktEnvCreateObject(env, "rcwhost", "TRcwHost", parameter, kKindObject, out->out(),
                                   1, nullptr, block.get(), kCreateMode);
  if (code != 0) return code;
  TKtObjPtr first = newArgs(env, 1);
  if (!first) return kKtRefused;
  ktArgsSetText(first.get(), 1, text, 1);
  // Member 1 runs only after member 0 has accepted the text. On failure *out may already hold the
  // host; the caller's TKtObjPtr releases it.
  code = invokeMember(out->get(), 0, first.get());
  if (code == 0) code = invokeMember(out->get(), 1, nullptr);
  return code;
}

void report(KtComEnv* env, int32_t code, const char* event) {
  {
    // The inner braces end the lock before comErrorBox, so it is not held while the error is
    // shown.
    TKtComLockGuard lock(env);
    if (IKtErrInfo* info = errorInfo(lock)) {
      TKtObjPtr held(info);
      // kKtErrInfoSet means that the failing call has already filled the error info, so only the
      // event name is added; any other code is entered first.
      if (code != kKtErrInfoSet) ktErrSet(info, code, 2, "", 1);
      ktErrSet(info, kKtErrInfoSet, 0, event, 1);
    }
  }
  comErrorBox(env, code);
}

// An application event to one add-in: the KTCOM result, the answer in ok.
int32_t sendEvent(KtComEnv* env, const Addin& a, const char* event, IKtObj* window, bool* ok) {
  *ok = false;
  int32_t code = 0;
  // A script host gets every event through member 3, with the event name as argument 1 and the
  // window as argument 2. Other objects are asked for the event's member id first, and the window
  // is then argument 1.
  if (a.script) {
    TKtObjPtr block = newArgs(env, window ? 2 : 1);
    if (!block) return kKtRefused;
    ktArgsSetText(block.get(), 1, event, 1);
    if (window) ktArgsSet(block.get(), 2, kKtArgObject, window);
    code = invokeMember(a.object, 3, block.get());
    *ok = code == 0 && elementBool(block.get());
    return code;
  }
  TKtObjPtr ex;
  if (!ktGetInterface(a.object, kIidDispObjEx, ex.out())) return kKtNoInterface;
  int32_t id = -1, mode = 0;
  // A non-zero code ends the event here with nothing invoked, and *ok stays false.
  code = ktCall<int32_t>(ex.get(), 8, event, &id, &mode);
  if (code != 0) return code;
  TKtObjPtr block = newArgs(env, window ? 1 : 0);
  if (!block) return kKtRefused;
  if (window) ktArgsSet(block.get(), 1, kKtArgObject, window);
  code = ktInvoke(ex.get(), id, kKtInvokeMethod, block.get(), mode);
  *ok = code == 0 && elementBool(block.get());
  return code;
}

void eventToAll(const char* event, const char* reportName, IKtObj* window) {
  KtComEnv* env = addinsEnvironment();
  if (!env) return;
  // The loop runs over a copy, so a change of the list during an event does not disturb it. An
  // error is reported and the next add-in still gets the event.
  const std::vector<Addin> now = addins();
  for (const Addin& a : now) {
    bool ok = false;
    const int32_t code = sendEvent(env, a, event, window, &ok);
    if (code != 0) report(env, code, reportName);
  }
}

// The entry leaves the list before its reference is released, so the list does not hold a dead
// object meanwhile. An object not in the list is left alone.
void dropAddin(IKtObj* object) {
  std::vector<Addin>& list = addins();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].object == object) {
      list.erase(list.begin() + long(i));
      ktRelease(object);
      return;
    }
}

struct LineState {
  KtComEnv* env;
};

// A value "ktmod , TCls extra" gives module "ktmod" and class "TCls": blanks around the module go,
// and the class ends at the first blank. Incomplete lines are skipped, and the answer is 0 even
// after an error box.
int addinLine(const char* key, const char* value, void* user) {
  if (std::strncmp(key, "ADDIN", 5) != 0 || !value) return 0;
  const char* comma = std::strchr(value, ',');
  if (!comma) return 0;
  std::string module(value, comma);
  while (!module.empty() && blank(module.front())) module.erase(module.begin());
  while (!module.empty() && blank(module.back())) module.pop_back();
  const char* c = comma + 1;
  while (blank(*c)) ++c;
  const char* e = c;
  while (*e && !blank(*e)) ++e;
  const std::string cls(c, e);
  if (module.empty() || cls.empty()) return 0;
  KtComEnv* env = static_cast<LineState*>(user)->env;
  TKtObjPtr object;
  const bool script = strcasecmp(module.c_str(), "rcwhost") == 0;
  // For a script host the second word is no class name: it serves as both the parameter and the
  // text of makeScriptHost.
  const int32_t code =
      script ? makeScriptHost(env, cls.c_str(), mainHostRecord(), cls.c_str(), &object)
             : ktEnvCreateObject(env, module.c_str(), cls.c_str(), nullptr, kKindObject,
                                 object.out(), 1, nullptr, nullptr, kCreateMode);
  if (code != 0 || !object) {
    comErrorBox(env, code != 0 ? code : kKtRefused);
    return 0;
  }
  // take() hands the reference to the list; dropAddin or addinsStop releases it.
  addins().push_back({object.take(), uint8_t(script ? 1 : 0)});
  return 0;
}

std::string exeDirIn(const std::string& text) {
  std::string dir;
  fsStartDirPath(dir, false);
  std::string out = text;
  // With dir "/app/", "%EXEDIR%data" becomes "/app/data". Stepping on by dir.size() keeps the
  // inserted directory from being searched again, which would loop if it contained the mark.
  for (size_t at = 0; (at = out.find("%EXEDIR%", at)) != std::string::npos; at += dir.size())
    out.replace(at, 8, dir);
  return out;
}

const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

void fsrvReset() { addinsFsrvReset(); }
const void* handlerRecord() { return addinsHandlerRecord(); }

}  // namespace

// Starts as a function answering null, so the functions here can be called before the application
// sets its own; each tests the result.
KtComEnv* (*addinsEnvironment)() = noEnvironment;

// The text #KTDS /i"a/b" /c x /t12 gives kindWord "#KTDS", iText "a/b", cText "x" and number 12,
// with eText at its default.
AddinDescription addinParse(const char* text) {
  AddinDescription d;
  const char* p = text ? text : "";
  const char* w = p;
  while (*w && !blank(*w)) ++w;
  d.kindWord.assign(p, std::min(size_t(w - p), kKindCut));
  p = w;
  while (*p) {
    if (*p != '/') {
      ++p;
      continue;
    }
    ++p;
    const char letter = *p ? char(std::tolower(uint8_t(*p++))) : '\0';
    // Read for flags and unknown letters too, so that p moves past whatever follows them and the
    // loop goes on at the next option.
    const std::string v = optionValue(p);
    switch (letter) {
      case 'c':
        d.cText = v;
        break;
      case 'e':
        d.eText = v;
        break;
      case 'f':
        d.fText = v;
        break;
      case 'i':
        d.iText = v;
        break;
      case 'n':
        d.nText = v;
        break;
      case 'p':
        d.pText = v;
        break;
      case 't':
        d.number = int32_t(std::strtol(v.c_str(), nullptr, 10));
        break;
      case 'o':
        d.oFlag = 1;
        break;
      case 'w':
        d.wFlag = 1;
        break;
      default:
        break;
    }
  }
  // Set after the loop, so an option given with an empty value gets the default as well.
  if (d.eText.empty()) d.eText = "SysExecCommand";
  if (d.iText.empty()) d.iText = "KtFm";
  return d;
}

void appSetServerMode(int mode) { hostSetServerMode(mode); }

void appCheckServerVersion(const char* name) {
  KtComEnv* env = addinsEnvironment();
  if (env && ktEnvVersion(env) >= 13) verTermCheck(name);
}

bool termDirectMode() {
  // Zeroed first, so the flag test reads 0 unless conGetTermInfo sets it.
  TermInfo info{};
  conGetTermInfo(&info);
  return !info.attached && (info.flags & kTermLocalDirect) != 0;
}

void addinsLoad() {
  KtComEnv* env = addinsEnvironment();
  if (!env) return;
  std::string path = "ktaddins.ini";
  fsStartDirPath(path, false);
  LineState state{env};
  iniWalk(path.c_str(), addinLine, &state, nullptr);
  // All objects exist before the first OnStartApp goes out. The copy is needed because dropAddin
  // erases from the list inside the loop.
  const std::vector<Addin> now = addins();
  for (const Addin& a : now) {
    bool ok = false;
    const int32_t code = sendEvent(env, a, "OnStartApp", nullptr, &ok);
    if (code != 0) report(env, code, "OnStartApp");
    // An add-in that answers false is dropped without a message; one that fails is reported first.
    if (code != 0 || !ok) dropAddin(a.object);
  }
}

void addinsStop() {
  KtComEnv* env = addinsEnvironment();
  if (!env) return;
  eventToAll("OnStopApp", "OnStopApp", nullptr);
  // Script hosts get member 2 after the stop event and before the first release, so every add-in
  // still exists while they end.
  for (const Addin& a : addins())
    if (a.script) invokeMember(a.object, 2, nullptr);
  for (const Addin& a : addins()) ktRelease(a.object);
  addins().clear();
  TKtObjPtr block = newArgs(env, 0);
  TKtObjPtr module;
  ktEnvCreateObject(env, "rcwhost", "KtComModule", nullptr, kKindObject, module.out(), 1, nullptr,
                    block.get(), 0);
}

bool addinsQueryExit() {
  KtComEnv* env = addinsEnvironment();
  if (!env) return true;
  bool allowed = true;
  const std::vector<Addin> now = addins();
  for (const Addin& a : now) {
    bool ok = false;
    // Only a call that succeeds and answers false forbids the exit; a failing add-in does not
    // block it. The rest are still asked after a refusal.
    if (sendEvent(env, a, "OnQueryExitApp", nullptr, &ok) == 0 && !ok) allowed = false;
  }
  return allowed;
}

// Errors are reported under a name that differs from the event sent.
void addinsWindowCreated(IKtObj* window) { eventToAll("OnCreateWindow", "OnCreateWnd", window); }

int addinsCount() { return int(addins().size()); }

void addinsFsrvReset() {
  // Happens even without an environment. Added providers are dropped too and must be added again.
  providerReset();
  KtComEnv* env = addinsEnvironment();
  if (!env) return;
  TKtObjPtr block = newArgs(env, 0);
  TKtObjPtr module;
  ktEnvCreateObject(env, "ktfsrv", "KtComModule", nullptr, kKindObject, module.out(), 0, nullptr,
                    block.get(), 0);
}

void providerAdd(ProviderRecord* record) {
  // Run first, so the default provider stays ahead of the added ones.
  setUp();
  registry().providers.push_back(record);
}
void providerRemove(ProviderRecord* record) {
  std::vector<ProviderRecord*>& p = registry().providers;
  // Removes every entry of the record, also one added twice; an unknown record changes nothing.
  p.erase(std::remove(p.begin(), p.end(), record), p.end());
}
void providerReset() {
  registry().providers.clear();
  registry().ready = false;
}

int32_t providerCreate(KtComEnv* env, const char* text, const void* hostRecord, intptr_t word,
                       intptr_t word2, IKtObj** out) {
  *out = nullptr;
  if (!env) return kKtRefused;
  setUp();
  // A copy, so a provider may add or remove records while it is being asked.
  const std::vector<ProviderRecord*> now = registry().providers;
  for (ProviderRecord* p : now) {
    const int32_t code = p->fn(text, env, text, hostRecord, word, p, word2, out);
    // The first provider that takes the text decides, even with an error; later ones are not
    // asked.
    if (code != kProviderNotMine) return code;
  }
  TKtComLockGuard lock(env);
  if (IKtErrInfo* info = errorInfo(lock)) {
    TKtObjPtr held(info);
    ktErrSet(info, 1, 0, text ? text : "", 1);
    ktErrSet(
        info, 2, 0,
        cp866Stored<cp866Lit("Поставщик данных для заданной строки соединения не найден")>.data(),
        1);
  }
  // Tells the caller that the details, here the text and the message, are in the error info.
  return kKtErrInfoSet;
}

int32_t providerDefault(const char* text, KtComEnv* env, const char*, const void* hostRecord,
                        intptr_t word, ProviderRecord*, intptr_t, IKtObj** out) {
  static const char* const kinds[] = {"#KTCOM", "#KTDS", "#KTL"};
  const char* t = text ? text : "";
  int kind = -1;
  // Compares case and prefix only: "#KTDS /i..." gives kind 1, while "#ktds" matches nothing and
  // is left to the other providers.
  for (int k = 0; k < 3 && kind < 0; ++k)
    if (std::strncmp(t, kinds[k], std::strlen(kinds[k])) == 0) kind = k;
  if (kind < 0) return kProviderNotMine;
  const AddinDescription d = addinParse(t);
  TKtObjPtr made;
  int32_t code = 0;
  if (kind == 0) {
    TKtObjPtr block;
    if (!d.pText.empty()) {
      block = newArgs(env, 1);
      if (!block) return kKtRefused;
      ktArgsSetText(block.get(), 1, d.pText.c_str(), 1);
    }
    // With a pText the object gets it as argument 1 and mode -2; without one block is null and the
    // mode 0. Empty class and name texts are passed as null.
    code = ktEnvCreateObject(env, d.iText.c_str(), orNull(d.cText), orNull(d.nText), kKindObject,
                             made.out(), 1, nullptr, block.get(), block ? -2 : 0);
  } else if (kind == 1) {
    code = ktEnvCreateObject(env, "KTDS", "TDataSet", nullptr, kKindDataSet, made.out(), 1, nullptr,
                             nullptr, 0);
    if (code == 0 && made) {
      const std::string source = exeDirIn(d.iText);
      code = ktCall<int32_t>(made.get(), 5, int32_t(1), source.c_str(), d.cText.c_str());
      uint8_t open = 0;
      if (code == 0) code = ktCall<int32_t>(made.get(), 26, &open);
      // Call 31 is made only when call 26 succeeded and left a non-zero flag; the first failing
      // code ends the sequence.
      if (code == 0 && open) code = ktCall<int32_t>(made.get(), 31);
    }
  } else {
    code = makeScriptHost(env, d.iText.c_str(), hostRecord, d.fText.c_str(), &made);
    TKtObjPtr block = code == 0 ? newArgs(env, 3) : TKtObjPtr();
    if (code == 0 && !block) code = kKtRefused;
    if (code == 0) {
      ktArgsSetText(block.get(), 1, d.cText.c_str(), 1);
      const uint8_t flag = word != 0 ? 1 : 0;
      ktArgsSet(block.get(), 2, kKtArgBool, &flag);
      ktArgsSetText(block.get(), 3, d.pText.c_str(), 1);
      code = invokeMember(made.get(), 3, block.get());
    }
    if (code == 0) {
      const KtArgElem* e = ktArgsElement(block.get(), 0);
      if (!e || (e->type & 0x1F) != kKtArgObject || !e->v.obj) return kKtRefused;
      // The object belongs to the answer block, which is released on return, so the caller needs a
      // reference of its own.
      ktAddRef(e->v.obj);
      *out = e->v.obj;
      return 0;
    }
  }
  // Success without an object becomes a refusal, so a caller that sees 0 can count on *out.
  if (code == 0 && !made) code = kKtRefused;
  if (code == 0) *out = made.take();
  return code;
}

bool providerLookup(const char* text, IKtObj** out) {
  *out = nullptr;
  KtComEnv* env = addinsEnvironment();
  if (!env) return false;
  const int32_t code = providerCreate(env, text, mainHostRecord(), 0, 0, out);
  if (code != 0) comErrorBox(env, code);
  return code == 0;
}

int32_t providerMessageHandler(KtComMessage* message) {
  if (!message || message->id != kProviderMessage || !message->args) return 0;
  KtComEnv* env = addinsEnvironment();
  if (!env) return 0;
  const char* text = ktArgsText(message->args, 2, 1);
  IKtObj* made = nullptr;
  const int32_t code = providerCreate(env, text, mainHostRecord(), 0, 0, &made);
  if (code == 0 && made) {
    // Argument 2 carried the text and argument 3 takes the object; the reference from
    // providerCreate is given up once the argument is set.
    ktArgsSet(message->args, 3, kKtArgObject, made);
    ktRelease(made);
  } else {
    comErrorBox(env, code);
  }
  return 0;
}

bool addinKtlDescription(intptr_t word1, intptr_t word2, IKtObj* caller, const char* text) {
  // The answer tells whether the text is a #KTL description, not whether it ran: a failure, a null
  // caller or a missing environment still answers true.
  if (!text || std::strncmp(text, "#KTL", 4) != 0) return false;
  KtComEnv* env = addinsEnvironment();
  if (!env || !caller) return true;
  // Along the caller's chain of objects, the first one offering 56.
  TKtObjPtr found;
  TKtObjPtr link;
  if (ktGetInterface(caller, 70, link.out())) {
    // The walk ends at the first object offering 56, at a failing call 6 or at a null next object.
    // If none offers it, found stays empty and argument 5 is null.
    while (link && !found) {
      TKtObjPtr offer;
      if (ktGetInterface(link.get(), 56, offer.out())) {
        ktGetInterface(link.get(), kIidObj, found.out());
        break;
      }
      TKtObjPtr next;
      if (ktCall<int32_t>(link.get(), 6, next.out()) != 0) break;
      link = std::move(next);
    }
  }
  const AddinDescription d = addinParse(text);
  TKtObjPtr host;
  int32_t code = makeScriptHost(env, d.iText.c_str(), mainHostRecord(), d.fText.c_str(), &host);
  TKtObjPtr block = code == 0 ? newArgs(env, 11) : TKtObjPtr();
  if (code == 0 && !block) code = kKtRefused;
  if (code == 0) {
    IKtArgs* b = block.get();
    ktArgsSetText(b, 1, d.eText.c_str(), 1);
    IKtObj* first = reinterpret_cast<IKtObj*>(word1);
    ktArgsSet(b, 2, kKtArgObject, first);
    // Argument 3 is a 32-bit element, so only the low 32 bits of word2 are passed.
    const uint32_t second = uint32_t(word2);
    ktArgsSet(b, 3, kKtArgU32, &second);
    ktArgsSet(b, 4, kKtArgObject, caller);
    ktArgsSet(b, 5, kKtArgObject, found.get());
    ktArgsSet(b, 6, kKtArgI32, &d.number);
    ktArgsSetText(b, 7, d.cText.c_str(), 1);
    ktArgsSetText(b, 8, d.nText.c_str(), 1);
    ktArgsSetText(b, 9, d.pText.c_str(), 1);
    ktArgsSet(b, 10, kKtArgBool, &d.oFlag);
    ktArgsSet(b, 11, kKtArgBool, &d.wFlag);
    code = invokeMember(host.get(), 3, b);
  }
  if (code != 0) comErrorBox(env, code);
  return true;
}

const void* addinsHandlerRecord() {
  // Static, so the address handed out stays valid until the program ends.
  static const AddinsHandlerRecord record{0, addinKtlDescription, providerMessageHandler};
  return &record;
}

// Only sets the hooks; add-ins are loaded by a separate call to addinsLoad.
void hostInstallAddins() {
  addinsLoadFsrv = fsrvReset;
  hostAddinRecord = handlerRecord;
  termDirectCallMode = termDirectMode;
}

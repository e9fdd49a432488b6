// The add-in host and the data providers over the test KTCOM runtime:
// provider strings parsed, the providers asked, "ktaddins.ini" loaded from
// a temporary start directory, and the calls the add-ins receive as the
// runtime records them.  The runtime's createObject is seen by a hook that
// makes the outside components: TRcwHost of "rcwhost", add-in objects of
// "addin", TDataSet of "KTDS", KtComModule.
#include "ktl/host/hostaddins.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "ktcomtest.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/ktcom/ktcomobj.h"
#include "kttest.h"
#include "ui/hostseam.h"

namespace hostaddins_test {

// The one log that all doubles write to, in call order; tests compare it whole, so a call that is
// added, lost or moved shows up.
std::vector<std::string> calls;
std::vector<std::string> boxes;
// What the doubles answer: "EVENT" -> the bool, "EVENT!" -> the code.
std::map<std::string, int> answers;

// Writes an argument block as "[type:value ...]", or "-" for no block. An empty element 0 followed
// by the text f.mac gives "[0: 8:f.mac]".
std::string argsText(IKtArgs* a) {
  if (!a) return "-";
  std::string out = "[";
  const int32_t n = ktArgsCount(a);
  for (int32_t i = 0; i < n; ++i) {
    const KtArgElem* e = ktArgsElement(a, i);
    // Only the low five bits tell the type, so any higher bits don't change the recorded text.
    const int type = e->type & 0x1F;
    if (i) out += " ";
    out += std::to_string(type) + ":";
    // Texts print as they are and objects by class name; an empty element or a host object leaves
    // just its type, as in "0:" and "17:".
    if (type == kKtArgText)
      out += e->v.text ? e->v.text : "";
    else if (type == kKtArgObject)
      out += e->v.obj ? ktClassName(e->v.obj) : "null";
    else if (type != kKtArgEmpty && type != kKtArgHostObject)
      out += std::to_string(e->v.i32);
  }
  return out + "]";
}

// A key that a test didn't set gives the fallback, so a test names only the answers that differ
// from success.
int answerOf(const std::string& key, int fallback) {
  const auto it = answers.find(key);
  return it == answers.end() ? fallback : it->second;
}

// An outside object: its invokes recorded; events by name through
// IDispObjEx (ids 1..4); member 3 of TRcwHost answers the event in
// element 1.
class Double : public TKtObjBase {
 public:
  Double(KtComEnv* env, std::string cls);
  // All three interfaces are served by the one primary pointer, so the table behind it must hold
  // the slots of each.
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidDispObj || id == kIidDispObjEx ? primary() : nullptr;
  }
  const char* className() const override { return cls_.c_str(); }
  std::string cls_;
};

// The index is the member id handed out by idOfNameEx; the empty entry 0 keeps id 0 from naming an
// event.
const char* const kEvents[] = {"", "OnStartApp", "OnQueryExitApp", "OnCreateWindow", "OnStopApp"};

// Records the call first, then works out which event it carries, so calls that are told to fail
// are in the log too.
int32_t invoke(IKtObj* o, int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  auto* d = static_cast<Double*>(TKtObjBase::of(o));
  calls.push_back(d->cls_ + " invoke " + std::to_string(id) + " " + std::to_string(flags) + " " +
                  std::to_string(mode) + " " + argsText(args));
  std::string event;
  // The script host gets each event through member 3 with the name in element 1; other classes get
  // it as the member id itself.
  if (d->cls_ == "TRcwHost" && id == 3 && args && ktArgsCount(args) > 1 &&
      ktArgsType(args, 1) == kKtArgText)
    event = ktArgsText(args, 1, 1);
  else if (d->cls_ != "TRcwHost" && id > 0 && id < 5)
    event = kEvents[id];
  // Calls that carry no event, such as the script host's members 0 and 1, can be made to fail by
  // class and id, for example "TRcwHost1!".
  if (event.empty()) return answerOf(d->cls_ + std::to_string(id) + "!", 0);
  const int code = answerOf(event + "!", 0);
  // A failing call leaves element 0 untouched, so the caller has the code alone to go by.
  if (code != 0) return code;
  // Events are answered true by default, which keeps an add-in loaded and lets the exit go on.
  const uint8_t b = uint8_t(answerOf(event, 1));
  ktArgsSet(args, 0, kKtArgBool, &b);
  return 0;
}
// Looks an event name up among ids 1 to 4. The mode 7 given here comes back in the recorded event
// calls of add-in objects, while the script host's calls show 5.
int32_t idOfNameEx(IKtObj*, const char* name, int32_t* id, int32_t* mode) {
  *id = -1;
  for (int i = 1; i < 5; ++i)
    if (std::strcmp(name, kEvents[i]) == 0) *id = i;
  *mode = 7;
  return *id < 0 ? kKtUnknownMember : 0;
}
// TDataSet: slots 5 (open), 26 (out byte), 31.
int32_t dsOpen(IKtObj*, int32_t a, const char* source, const char* c) {
  calls.push_back("TDataSet 5 " + std::to_string(a) + " " + source + " " + c);
  return answerOf("ds5!", 0);
}
// "ds26" has no "!" because it sets the byte handed back; the call itself succeeds either way.
int32_t dsAsk(IKtObj*, uint8_t* out) {
  *out = uint8_t(answerOf("ds26", 0));
  calls.push_back("TDataSet 26");
  return 0;
}
int32_t dsMore(IKtObj*) {
  calls.push_back("TDataSet 31");
  return 0;
}
// Two method tables of 32 entries, so that slot 31 is the last. They are filled once, before any
// double is made.
struct Tables {
  KtSlot disp[32];
  KtSlot ds[32];
  Tables() {
    const KtSlot head[] = {KT_OBJ_SLOTS};
    // The first five slots are the base object's in both tables; the others stay null unless
    // filled below, so the doubles answer only those calls.
    for (int i = 0; i < 32; ++i) disp[i] = ds[i] = i < 5 ? head[i] : nullptr;
    disp[5] = ktSlotOf(invoke);
    disp[8] = ktSlotOf(idOfNameEx);
    ds[5] = ktSlotOf(dsOpen);
    ds[26] = ktSlotOf(dsAsk);
    ds[31] = ktSlotOf(dsMore);
  }
} tables;

// Slot 5 is invoke in one table and open in the other, so the class name has to pick the table
// before the object is handed out.
Double::Double(KtComEnv* env, std::string cls) : TKtObjBase(env), cls_(std::move(cls)) {
  primary_.tbl = cls_ == "TDataSet" ? tables.ds : tables.disp;
}

// Called by the runtime for each creation: true means the hook has dealt with it, by an object or
// an error code, and false leaves it to the runtime.
bool create(KtComEnv* env, const char* module, const char* cls, const char* parameter, int32_t kind,
            IKtObj** out, int32_t local, IKtObj*, IKtArgs* args, intptr_t extra, int32_t* code) {
  calls.push_back(std::string("create ") + module + " " + (cls ? cls : "-") + " " +
                  (parameter ? parameter : "-") + " kind=" + std::to_string(kind) + " local=" +
                  std::to_string(local) + " extra=" + std::to_string(extra) + " " + argsText(args));
  *code = answerOf(std::string("create ") + (cls ? cls : "") + "!", 0);
  // An error code counts as handled, so neither the hook nor the runtime makes an object.
  if (*code != 0) return true;
  // The runtime's own test module is not imitated; its creations are logged and passed on.
  if (strcasecmp(module, "ktcomtest") == 0) return false;
  auto* d = new TKtObjImpl<Double>(env, cls ? cls : "");
  // Adds the reference that goes out with the pointer; whoever receives the object has to release
  // it.
  d->addRef();
  *out = d->primary();
  return true;
}

// Keeps the box's flags and text instead of showing it, so no test waits for a key.
int keepBox(int flags, const char* text) {
  boxes.push_back(std::to_string(flags) + " " + text);
  return 0;
}
KtComEnv* testEnv() { return ktcomTestEnv(); }

// Swaps in the recording hooks, the test environment and a start directory of its own, and puts
// the former ones back afterwards. Tests that write ktaddins.ini must do so before addinsLoad().
class Addins : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    boxes.clear();
    answers.clear();
    ktcomTestReset();
    ktcomTestSetCreateHook(create);
    boxBefore_ = msgSetBoxHook(keepBox);
    envBefore_ = addinsEnvironment;
    addinsEnvironment = testEnv;
    const char* exe = std::getenv("KTEXEDIR");
    // The value is copied because the setenv below may invalidate the pointer from getenv; the
    // flag beside it tells an unset variable from an empty one.
    exeBefore_ = exe ? exe : "";
    hadExe_ = exe != nullptr;
    ::setenv("KTEXEDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    // Stopping still sends events and creates a module, so it has to come before the create and
    // box hooks are taken away.
    addinsStop();
    providerReset();
    ktcomTestSetCreateHook(nullptr);
    msgSetBoxHook(boxBefore_);
    addinsEnvironment = envBefore_;
    if (hadExe_)
      ::setenv("KTEXEDIR", exeBefore_.c_str(), 1);
    else
      ::unsetenv("KTEXEDIR");
  }
  void addinsFile(const std::string& text) { kttest::writeFile(dir_.file("ktaddins.ini"), text); }

  kttest::TempDir dir_;
  MsgBoxFn boxBefore_ = nullptr;
  KtComEnv* (*envBefore_)() = nullptr;
  std::string exeBefore_;
  bool hadExe_ = false;
};

TEST(AddinParse, ProviderStringsGiveTheirOptions) {
  const struct {
    const char* text;
    const char* want;  // kind|i|f|c|n|p|e|t|o|w
  } cases[] = {
      {"#KTCOM /i mod /c Cls /n x", "#KTCOM|mod||Cls|x||SysExecCommand|0|0|0"},
      {"#KTL /i=m /f  file.mac /e Run /t 42 /o /w", "#KTL|m|file.mac||||Run|42|1|1"},
      // The first word goes up to a blank, options after it.
      {"#KTL/i=m/f file.mac /e Run", "#KTL/i=m/f|KtFm|||||Run|0|0|0"},
      // Brackets keep a '/'; a doubled quote is one quote.
      {"#KTDS /i [[a/b c]] /c \"say \"\"hi\"\"\"",
       "#KTDS|a/b c||say \"hi\"|||SysExecCommand|0|0|0"},
      // Unclosed brackets and quotes take the rest; unknown letters are
      // skipped; the letter's case does not matter.
      {"#KTL /I [[open/rest", "#KTL|open/rest|||||SysExecCommand|0|0|0"},
      {"#KTL /z zz /p \"open/rest", "#KTL|KtFm||||open/rest|SysExecCommand|0|0|0"},
      {"", "|KtFm|||||SysExecCommand|0|0|0"},
      {"#KTCOM /c a   /n b  ", "#KTCOM|KtFm||a|b||SysExecCommand|0|0|0"},
  };
  // In the row "#KTL/i=m/f file.mac /e Run" the first word runs to the blank and swallows both
  // options. The loose file.mac is skipped, /e is read, and the /i text stays at its default KtFm.
  for (const auto& c : cases) {
    const AddinDescription d = addinParse(c.text);
    const std::string got = d.kindWord + "|" + d.iText + "|" + d.fText + "|" + d.cText + "|" +
                            d.nText + "|" + d.pText + "|" + d.eText + "|" +
                            std::to_string(d.number) + "|" + std::to_string(d.oFlag) + "|" +
                            std::to_string(d.wFlag);
    EXPECT_EQ(got, c.want) << c.text;
  }
  // Values are cut at 256 characters.
  const AddinDescription d = addinParse(("#KTCOM /c " + std::string(300, 'x')).c_str());
  // 300 characters go in and the first 256 come out; the surplus is dropped without an error.
  EXPECT_EQ(d.cText, std::string(256, 'x'));
}

TEST_F(Addins, ProvidersMakeTheirKindsOfObject) {
  const struct {
    const char* text;
    std::vector<std::string> calls;
  } cases[] = {
      {"#KTCOM /i mod /c Cls /n par", {"create mod Cls par kind=6 local=1 extra=0 -"}},
      {"#KTCOM /i mod /c Cls /p pp", {"create mod Cls - kind=6 local=1 extra=-2 [0: 8:pp]"}},
      // A first word that begins with "#KTDS" is a data set string.
      {"#KTDSX /i %EXEDIR%db.dat /c q",
       {"create KTDS TDataSet - kind=19 local=1 extra=0 -", "TDataSet 5 1 @db.dat q",
        "TDataSet 26"}},
      {"#KTL /i inst /f f.mac /c cc /p pp",
       {"create rcwhost TRcwHost inst kind=6 local=1 extra=-6 [17:]",
        "TRcwHost invoke 0 1 5 [0: 8:f.mac]", "TRcwHost invoke 1 1 5 -",
        "TRcwHost invoke 3 1 5 [0: 8:cc 10:1 8:pp]"}},
  };
  std::string dir = dir_.path();
  // %EXEDIR% stands for the directory with its closing slash, so "%EXEDIR%db.dat" needs no slash
  // of its own.
  if (dir.back() != '/') dir += '/';
  for (const auto& c : cases) {
    calls.clear();
    IKtObj* made = nullptr;
    const int32_t code = providerCreate(ktcomTestEnv(), c.text, nullptr, 1, 0, &made);
    std::vector<std::string> want = c.calls;
    // The temporary path is known only at run time, so the expected call carries "@" where the
    // directory belongs.
    for (std::string& w : want)
      if (const size_t at = w.find('@'); at != std::string::npos) w.replace(at, 1, dir);
    EXPECT_EQ(calls, want) << c.text;
    // The blank is part of the comparison, so only the script provider's row takes this branch.
    if (std::strncmp(c.text, "#KTL ", 5) == 0) {
      // The script provider's object is element 0 of member 3's block:
      // none was put there, so the answer is -1.
      EXPECT_EQ(code, kKtRefused);
      EXPECT_EQ(made, nullptr);
    } else {
      EXPECT_EQ(code, 0) << c.text;
      ASSERT_NE(made, nullptr);
      // A successful creation leaves one reference with the caller, released here for each row.
      ktRelease(made);
    }
  }
  // The data set's slot 31 runs when slot 26 sets its byte.
  answers["ds26"] = 1;
  // Clearing the log leaves only the calls made with the byte set; in the loop above it was 0 and
  // the data set stopped after slot 26.
  calls.clear();
  IKtObj* made = nullptr;
  EXPECT_EQ(providerCreate(ktcomTestEnv(), "#KTDS /i x", nullptr, 0, 0, &made), 0);
  ktRelease(made);
  EXPECT_EQ(calls.back(), "TDataSet 31");
}

// A provider that declines: its answer passes the string on to the next one, and the log shows
// that it was asked.
int32_t refuses(const char*, KtComEnv*, const char*, const void*, intptr_t, ProviderRecord*,
                intptr_t, IKtObj**) {
  calls.push_back("refuses");
  return kProviderNotMine;
}
// A provider that claims the string and fails: 9 is neither success nor "not mine", so it reaches
// the caller as it is.
int32_t fails(const char*, KtComEnv*, const char*, const void*, intptr_t, ProviderRecord*, intptr_t,
              IKtObj**) {
  calls.push_back("fails");
  return 9;
}

TEST_F(Addins, UnknownStringsAreCode1WithTheNotFoundText) {
  ProviderRecord other{refuses};
  providerAdd(&other);
  IKtObj* made = nullptr;
  // The default provider and "refuses" both decline, and the exhausted search gives code 1 with a
  // null object.
  EXPECT_EQ(providerCreate(ktcomTestEnv(), "DSN=x", nullptr, 0, 0, &made), 1);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"refuses"}));
  const std::vector<std::string> errors = ktcomTestErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "1:0:DSN=x");
  // The error is kept in CP866, so the expected UTF-8 text is converted before the comparison.
  EXPECT_EQ(errors[1],
            kttest::iconvFromUtf8("CP866",
                                  "2:0:Поставщик данных для заданной строки соединения не найден"));
  // The first answer other than 18 ends the search; a removed provider is
  // asked no more; a reset registry starts again with the default one.
  ProviderRecord failing{fails};
  providerAdd(&failing);
  // The same record is added a second time, giving the order refuses, fails, refuses. The search
  // stops at "fails" with 9; once that is removed, both entries of "refuses" are asked.
  providerAdd(&other);
  calls.clear();
  EXPECT_EQ(providerCreate(ktcomTestEnv(), "DSN=x", nullptr, 0, 0, &made), 9);
  EXPECT_EQ(calls, (std::vector<std::string>{"refuses", "fails"}));
  providerRemove(&failing);
  calls.clear();
  EXPECT_EQ(providerCreate(ktcomTestEnv(), "DSN=x", nullptr, 0, 0, &made), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"refuses", "refuses"}));
  // The records are locals registered by address, so the registry must let go of them before the
  // test returns.
  providerReset();
  calls.clear();
  EXPECT_EQ(providerCreate(ktcomTestEnv(), "DSN=x", nullptr, 0, 0, &made), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Addins, TheListFileMakesAddinsAndStartsThem) {
  // Three of the seven lines count. A key must begin with ADDIN, whatever follows it, and both the
  // module and the name after the comma must be present; of that name only the first word is used,
  // so "First extra words" gives First.
  addinsFile(
      "ADDIN1 = addin, First extra words\n"
      "ADDIN3 = rcwhost , script.mac\n"
      "ADDINX = addin, Second\n"
      "OTHER = addin, Ignored\n"
      "ADDIN4 = addin\n"
      "ADDIN5 = addin,\n"
      "ADDIN6 = , Cls\n");
  addinsLoad();
  EXPECT_EQ(addinsCount(), 3);
  // All add-ins are created before any gets its start event, and both rounds keep the file's
  // order. For the module rcwhost the name is a script, loaded through members 0 and 1.
  const std::vector<std::string> want = {
      "create addin First - kind=6 local=1 extra=-6 -",
      "create rcwhost TRcwHost script.mac kind=6 local=1 extra=-6 [17:]",
      "TRcwHost invoke 0 1 5 [0: 8:script.mac]",
      "TRcwHost invoke 1 1 5 -",
      "create addin Second - kind=6 local=1 extra=-6 -",
      "First invoke 1 1 7 [0:]",
      "TRcwHost invoke 3 1 5 [0: 8:OnStartApp]",
      "Second invoke 1 1 7 [0:]",
  };
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(boxes.empty());

  // Query, window and stop go to every add-in.
  calls.clear();
  EXPECT_TRUE(addinsQueryExit());
  // One false answer is enough to refuse the exit; before it, the default answers let the same
  // query through.
  answers["OnQueryExitApp"] = 0;
  EXPECT_FALSE(addinsQueryExit());
  IKtObj* window = ktcomTestNewObj();
  calls.clear();
  addinsWindowCreated(window);
  ktRelease(window);
  // Member 3 has two meanings here: for First and Second it is the id of OnCreateWindow, for the
  // script host it is the call that takes the event's name.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"First invoke 3 1 7 [0: 9:TTestObj]",
                                      "TRcwHost invoke 3 1 5 [0: 8:OnCreateWindow 9:TTestObj]",
                                      "Second invoke 3 1 7 [0: 9:TTestObj]"}));
  calls.clear();
  addinsStop();
  EXPECT_EQ(addinsCount(), 0);
  // The stop event reaches every add-in before the script host gets its closing member 2; the
  // rcwhost module is asked for last.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "First invoke 4 1 7 [0:]", "TRcwHost invoke 3 1 5 [0: 8:OnStopApp]",
                       "Second invoke 4 1 7 [0:]", "TRcwHost invoke 2 1 5 -",
                       "create rcwhost KtComModule - kind=6 local=1 extra=0 [0:]"}));
}

TEST_F(Addins, FailingOrRefusingAddinsAreRemovedAndReported) {
  addinsFile("ADDIN1 = addin, Refuses\nADDIN2 = addin, Fails\nADDIN3 = addin, Missing\n");
  // OnStartApp answers false for everyone, then fails with 7.
  answers["OnStartApp"] = 0;
  // Matches the key the create hook builds from the class name, so Missing fails with 4 before it
  // can be started.
  answers["create Missing!"] = 4;
  addinsLoad();
  EXPECT_EQ(addinsCount(), 0);
  // There is one box for three lost add-ins: an add-in that answers false is dropped silently, and
  // only the failed creation is reported.
  EXPECT_EQ(boxes, (std::vector<std::string>{"16 KTCOM errors|KTCom exception (code = 4)"}));

  boxes.clear();
  // Without the old answers Missing can be created again, so all three reach the start event, fail
  // with 7 and get a box each.
  answers.clear();
  answers["OnStartApp!"] = 7;
  ktcomTestReset();
  addinsLoad();
  EXPECT_EQ(addinsCount(), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "16 KTCOM errors| (code = 7, level = 2)|OnStartApp (code = 1, level = 0)");

  // Stop and window failures are reported with their names; a failing
  // query is not, and does not refuse the exit.
  answers.clear();
  // With no answers set all three load, which the failures below need.
  addinsLoad();
  ASSERT_EQ(addinsCount(), 3);
  answers["OnQueryExitApp!"] = 5;
  answers["OnCreateWindow!"] = 1;
  answers["OnStopApp!"] = 6;
  boxes.clear();
  ktcomTestReset();
  // A query that fails with 5 counts as consent, unlike one that answers false, and nothing is
  // shown.
  EXPECT_TRUE(addinsQueryExit());
  EXPECT_TRUE(boxes.empty());
  addinsWindowCreated(nullptr);
  ASSERT_EQ(boxes.size(), 3u);
  // The report says OnCreateWnd although the event sent is OnCreateWindow, so the two texts can't
  // be compared with each other.
  EXPECT_EQ(boxes[0], "16 KTCOM errors|OnCreateWnd (code = 1, level = 0)");
}

TEST_F(Addins, WithoutAnEnvironmentNothingIsMade) {
  addinsFile("ADDIN1 = addin, First\n");
  // Puts back the environment function that SetUp replaced; with it the list file is present but
  // nothing is loaded from it.
  addinsEnvironment = envBefore_;
  addinsLoad();
  EXPECT_EQ(addinsCount(), 0);
  EXPECT_TRUE(addinsQueryExit());
  IKtObj* made = nullptr;
  EXPECT_FALSE(providerLookup("#KTCOM /i m", &made));
  // True tells that the string is a #KTL description, not that a script ran: the log stays empty.
  EXPECT_TRUE(addinKtlDescription(0, 0, nullptr, "#KTL /i x"));
  addinsLoadFsrv();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Addins, TheExitResetEmptiesTheRegistryAndMakesTheServerModule) {
  ProviderRecord other{refuses};
  providerAdd(&other);
  addinsFsrvReset();
  // This module is made with local=0, whereas the one made when add-ins stop comes from rcwhost
  // with local=1.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"create ktfsrv KtComModule - kind=6 local=0 extra=0 [0:]"}));
  calls.clear();
  IKtObj* made = nullptr;
  providerCreate(ktcomTestEnv(), "none", nullptr, 0, 0, &made);
  // The default provider declines without creating anything, so an empty log shows that "refuses"
  // is gone from the registry.
  EXPECT_TRUE(calls.empty());  // only the default provider is back
}

TEST_F(Addins, KtlDescriptionsMakeAScriptAddin) {
  // Another kind word is turned down with false, and no object is made for it.
  EXPECT_FALSE(addinKtlDescription(0, 0, nullptr, "#KTCOM /i x"));
  IKtObj* caller = ktcomTestNewObj();
  EXPECT_TRUE(
      addinKtlDescription(0, 5, caller, "#KTL /i inst /f f.mac /e Go /t 3 /c c /n n /p p /w"));
  ktRelease(caller);
  // Member 3 gets the /e name in element 1, the number 5 and the caller in elements 3 and 4, then
  // /t, /c, /n and /p. The last two are the /o and /w flags: /o was not given and is 0, /w is 1.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "create rcwhost TRcwHost inst kind=6 local=1 extra=-6 [17:]",
                       "TRcwHost invoke 0 1 5 [0: 8:f.mac]", "TRcwHost invoke 1 1 5 -",
                       "TRcwHost invoke 3 1 5 [0: 8:Go 9:null 6:5 9:TTestObj 9:null 5:3 8:c 8:n "
                       "8:p 10:0 10:1]"}));
  // The record is handed out as an untyped pointer, so its layout must match this type; both
  // handlers are reached through it.
  const auto* record = static_cast<const AddinsHandlerRecord*>(addinsHandlerRecord());
  EXPECT_EQ(record->reserved, 0);
  EXPECT_EQ(record->describe, addinKtlDescription);
  EXPECT_EQ(record->message, providerMessageHandler);
}

TEST_F(Addins, ALookupGivesTheObjectOrShowsTheErrorBox) {
  IKtObj* made = nullptr;
  EXPECT_TRUE(providerLookup("#KTCOM /i mod /c Cls", &made));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(ktClassName(made), "Cls");
  ktRelease(made);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(providerLookup("nothing", &made));
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  // Only the beginning is compared: the requested string comes first in the box, and the
  // explanation after it is left out.
  EXPECT_EQ(boxes[0].rfind("16 KTCOM errors|nothing (code = 1, level = 0)|", 0), 0u) << boxes[0];
}

TEST_F(Addins, TheProviderMessagePutsTheObjectIntoArgument3) {
  // Four elements are needed: the provider string is read from element 2 and the object is put
  // into element 3.
  IKtArgs* args = ktcomTestNewArgs(4);
  ktArgsSetText(args, 2, "#KTCOM /i mod /c Cls", 1);
  KtComMessage m{kProviderMessage, args};
  EXPECT_EQ(providerMessageHandler(&m), 0);
  EXPECT_EQ(ktArgsType(args, 3), kKtArgObject);
  KtComMessage other{1, args};
  // Another message number also returns 0, so only the single recorded creation shows that it was
  // passed over.
  EXPECT_EQ(providerMessageHandler(&other), 0);
  ktRelease(args);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace hostaddins_test

namespace hostaddins_test {

// The console host keeps the server-mode marker; its seams lead the
// console's questions here.
TEST(AddinHost, ServerModeAndTheConsoleSeams) {
  // The seams have to be installed first, since the questions asked below go through them.
  hostInstallAddins();
  appSetServerMode(1);
  EXPECT_EQ(hostServerMode(), 1);
  // The mode is set back to 0 because it is kept outside this test and would carry over to later
  // ones.
  appSetServerMode(0);
  EXPECT_EQ(hostServerMode(), 0);
  // The same address is expected, not an equal copy, so the console and the add-in host share one
  // record.
  EXPECT_EQ(hostAddinRecord(), addinsHandlerRecord());
  // No terminal is attached here, and its local flags say nothing of
  // direct calls.
  EXPECT_FALSE(termDirectCallMode());
}

}  // namespace hostaddins_test

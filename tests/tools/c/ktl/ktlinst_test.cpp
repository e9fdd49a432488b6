// Instances through ktlGetInstApi, their cache, and the load groups and
// text loads around the loader.
#include "ktl/ktlinst.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"
#include "kttest.h"
#include "numeric/numeric96.h"

namespace {

using Codes = std::vector<int>;
using List = std::vector<std::string>;

// A handler node that records every message and answers from a table;
// 111 gives the macro path.
struct Host {
  // Has to stay the first member: proc receives the address of the node and casts it back to Host.
  tagTKTLMsgHandler node;
  Codes codes;
  // Pairs of code and answer. The first match wins, and a code that is not listed gets 0.
  std::vector<std::pair<int, int>> answers;
  std::string macroPath;
  uint8_t portable = 1;
  Host() { ktlMsgHandlerInit(&node, proc); }
  // Notes the code before deciding on an answer, so a message that is refused is recorded as well.
  static int proc(tagTKTLMsgHandler* h, void*, int code, void* data) {
    auto* self = reinterpret_cast<Host*>(h);
    self->codes.push_back(code);
    // Returns before the table is searched, so an entry for 111 in answers has no effect. The
    // setting points into macroPath itself, which must not change while it is in use.
    if (code == kMsgHostSettings && data) {
      static_cast<KtlHostSettings*>(data)->settings[kHostSettingMacroPath] =
          self->macroPath.c_str();
      return 1;
    }
    // Fills in the byte and goes on to the table, so the answer is still 0 unless a test lists
    // this code.
    if (code == kMsgDecimalOption && data) *static_cast<uint8_t*>(data) = self->portable;
    for (auto& [c, a] : self->answers)
      if (c == code) return a;
    return 0;
  }
  // The codes of interest only, in order.
  Codes sent(std::initializer_list<int> only) const {
    // Codes outside the list are dropped. A check therefore proves order, count and absence only
    // for the codes it names.
    Codes out;
    for (int c : codes)
      if (std::find(only.begin(), only.end(), c) != only.end()) out.push_back(c);
    return out;
  }
};

// Creates instances on the recording host, with a temporary directory as macro path. The instances
// are given the address of host.node, so a test has to destroy them before its body ends.
class InstTest : public testing::Test {
 protected:
  // Set before any instance exists, since creating one already loads modules from this path.
  void SetUp() override { host.macroPath = dir.path(); }
  // Leaves no state current on the thread for the next test.
  void TearDown() override { ktlSwitchState(nullptr); }
  // The result is null when the start is refused, so callers check it before using its table.
  tagTKTLInstance* shared(const char* name = "inst") {
    return api->createShared(name, nullptr, &host.node);
  }
  void write(const std::string& name, const std::string& text) {
    kttest::writeFile(dir.file(name), text);
  }
  const KtlInstApi* api = ktlGetInstApi();
  kttest::TempDir dir;
  Host host;
};

TEST_F(InstTest, StartAndStopSendTheirMessagesInOrder) {
  // Both files must exist before shared(), which loads them. The second reads a variable of the
  // first, so it can only run if autoinc was loaded before it.
  write("autoinc.mac", "VAR fromAutoinc = 1;\n");
  write("inst.mac", "VAR own = fromAutoinc + 1;\n");
  host.answers.push_back({kMsgBreakCheck, 1});
  tagTKTLInstance* i = shared();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(
      host.sent({98, 183, 17, 24, 111, 76, 157, 138, 151, 156, 47, 11, 71, 104, 180, 184, 89}),
      (Codes{98, 183, 17, 24, 111, 76, 157, 138, 151, 156, 47, 11, 71, 104, 180, 184, 89}));
  // Creation alone brings the instance to kRunStarted; the initialised state is reached later,
  // through initOnDemand.
  EXPECT_EQ(i->table->runState(i), kRunStarted);
  EXPECT_EQ(i->table->isLoaded(i, "system"), 1);
  EXPECT_EQ(i->table->isLoaded(i, "autoinc"), 1) << "autoinc on the macro path";
  EXPECT_EQ(i->table->isLoaded(i, "inst"), 1) << "the instance's own module after it";
  EXPECT_STREQ(i->table->name(i), "inst");
  // Preset to 7 so that the 0 checked below must have been written by the call.
  uint16_t word = 7;
  EXPECT_EQ(i->table->version(i, &word), 2);
  EXPECT_EQ(word, 0);
  // The first word receives the instance itself, which shows that the message is answered within
  // the instance and not by the host's table.
  void* words[2] = {};
  EXPECT_EQ(i->table->sendMessage(i, kMsgInstanceInterface, words), 1);
  EXPECT_EQ(words[0], i);
  // Drops the start messages, so the next list holds those of the stop alone.
  host.codes.clear();
  EXPECT_EQ(api->destroy2(i), 0);
  EXPECT_EQ(host.sent({99, 18, 156, 25, 93}), (Codes{99, 18, 156, 25, 93}));
}

// An answer of 1 to message 98 makes the creation return null. 17 is in the filter only to show
// that the start went no further than 99.
TEST_F(InstTest, TheStartRefusedByNinetyEightFailsWithNinetyNine) {
  host.answers.push_back({kMsgInstanceRun, 1});
  EXPECT_EQ(shared(), nullptr);
  EXPECT_EQ(host.sent({98, 99, 17}), (Codes{98, 99}));
}

TEST_F(InstTest, TheDecimalOptionSetsThePortableMode) {
  // The mode belongs to the numeric library and not to an instance, so it outlives the test unless
  // it is saved here and put back at the end.
  const uint8_t before = numericGetPortableMode();
  // Going through both values means that at least one of them differs from the mode in force
  // before.
  for (uint8_t portable : {0, 1}) {
    host.portable = portable;
    tagTKTLInstance* i = shared();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(numericGetPortableMode(), portable);
    api->destroy(i);
  }
  numericSetPortableMode(before);
}

// Follows modules that are loaded first and run later: a is kept and initialised, then b is added,
// whose variable depends on a, and at the end they are taken down in steps.
TEST_F(InstTest, KeptModulesInitialiseOnDemand) {
  write("a.mac", "VAR a = 1;\nPrintLn(\"a ran\");\n");
  write("b.mac", "VAR b = a + 1;\n");
  write("bad.mac", "VAR c = ;\n");
  host.answers.push_back({kMsgCompileErrorList, 1});  // errors kept in the list
  tagTKTLInstance* i = shared();
  ASSERT_NE(i, nullptr);
  const KtlInstTable* t = i->table;
  // Returns 1 although the body of a has not run yet; that waits for initOnDemand.
  EXPECT_EQ(t->keepOnDemand(i, "a", 0), 1);
  EXPECT_EQ(t->keepOnDemand(i, "bad", 0), 0);
  EXPECT_EQ(t->isLoaded(i, "bad"), 0) << "a failed load leaves nothing";
  EXPECT_GT(t->errorCount(i), 0);
  // The output cell may be null here because the access is refused before a value would be
  // written.
  EXPECT_EQ(t->symAccess(i, t->findSymbol(i, "a", "a"), kSymGet, nullptr, 0, nullptr), 0)
      << "only in run state 3";
  // Runs what was kept so far and moves the instance on to kRunInitialised, the state in which
  // symbols can be read.
  ASSERT_EQ(t->initOnDemand(i), 1);
  EXPECT_EQ(t->runState(i), kRunInitialised);
  ScriptSymbol* a = t->findSymbol(i, "a", "A");
  ASSERT_NE(a, nullptr);
  ScriptValue cell;
  // Initialised first, because symAccess is handed it as an existing cell.
  ktlValInit(&cell);
  ASSERT_EQ(t->symAccess(i, a, kSymGet, nullptr, 0, &cell), 1);
  EXPECT_EQ(cell.i, 1);
  // The value read belongs to the caller, who clears the cell before using it for the next read.
  api->values->clear(i, &cell);
  // In run state 3 a kept module on demand waits for slot 19.
  EXPECT_EQ(t->keepOnDemand(i, "b", 0), 1);
  // The same symbol is read twice: undefined before b has run, then 2, which is a + 1 with a at 1.
  ScriptSymbol* b = t->findSymbol(i, "b", "B");
  ASSERT_EQ(t->symAccess(i, b, kSymGet, nullptr, 0, &cell), 1);
  EXPECT_EQ(cell.type, kValUndefined) << "not initialised yet";
  // May be called again in the initialised state, and then runs the module added since.
  ASSERT_EQ(t->initOnDemand(i), 1);
  ASSERT_EQ(t->symAccess(i, b, kSymGet, nullptr, 0, &cell), 1);
  EXPECT_EQ(cell.i, 2);
  api->values->clear(i, &cell);
  // The module is ended first and forgotten afterwards; a name that is not loaded gives 0.
  EXPECT_EQ(t->doneModule(i, "b"), 1);
  EXPECT_EQ(t->forgetModule(i, "b"), 1);
  EXPECT_EQ(t->doneModule(i, "nothing"), 0);
  EXPECT_EQ(t->unloadLast(i), 1);
  EXPECT_EQ(t->isLoaded(i, "b"), 0) << "the last kept module unloaded";
  // Goes back one state, from kRunInitialised to kRunStarted, and not all the way to kRunCreated.
  EXPECT_EQ(t->done(i), 1);
  EXPECT_EQ(t->runState(i), kRunStarted);
  api->destroy(i);
}

// Uses sendMessage to ask for the stop, which leaves the instance object in place but back in run
// state one.
TEST_F(InstTest, ADestroyRequestStopsTheInstanceAndLoadsInRunStateOneSendNothing) {
  write("m.mac", "VAR m = 1;\n");
  tagTKTLInstance* i = shared();
  ASSERT_NE(i, nullptr);
  ASSERT_EQ(i->table->keepModule(i, "m", 0), 1);
  host.codes.clear();
  // The host hears the request itself, 50, before the messages of the stop that it causes.
  i->table->sendMessage(i, kMsgStateDestroyed, nullptr);
  EXPECT_EQ(host.sent({50, 18, 25, 93}), (Codes{50, 18, 25, 93}));
  // The pointer is still good after the stop: the state can be read, and only destroy() below
  // gives the instance up.
  EXPECT_EQ(i->table->runState(i), kRunCreated);
  EXPECT_EQ(i->table->isLoaded(i, "m"), 0);
  host.codes.clear();
  // The file m.mac is still on the path, so the 0 comes from the run state and not from a missing
  // file.
  EXPECT_EQ(i->table->loadModule(i, "m"), 0);
  EXPECT_EQ(i->table->keepOnDemand(i, "m", 0), 0);
  // No code at all was recorded, so the refusal comes before the host is asked anything.
  EXPECT_TRUE(host.codes.empty());
  api->destroy(i);
}

TEST_F(InstTest, NullInstancesAndRunStateOne) {
  const KtlInstTable* t = nullptr;
  {
    tagTKTLInstance* i = shared();
    ASSERT_NE(i, nullptr);
    // The instance is created just to reach the table of functions, which goes on working after
    // the instance has been destroyed.
    t = i->table;
    api->destroy(i);
  }
  // Each function has its own neutral answer to a null instance: 0, a null pointer, or -1 for
  // showError.
  EXPECT_EQ(t->loadModule(nullptr, "x"), 0);
  EXPECT_EQ(t->runState(nullptr), 0);
  EXPECT_EQ(t->findSymbol(nullptr, nullptr, "x"), nullptr);
  EXPECT_EQ(t->showError(nullptr), -1);
  EXPECT_EQ(api->destroy(nullptr), 0);
  EXPECT_EQ(api->destroy, api->destroy2) << "slots 1 and 7 are one operation";
}

// Slot 0 of the API with a cache the host record hands out (message 94).
struct CacheHost {
  tagKTLCache* cache = nullptr;
  // The data pointer is the second field of the KtlInstHost record. The cache goes out through
  // message, and the answer is 0 even then.
  static int callback(void* data, int code, void* message) {
    if (code == kMsgInstanceCache && message)
      *static_cast<tagKTLCache**>(message) = static_cast<CacheHost*>(data)->cache;
    return 0;
  }
};

// Called with the last argument given to create(), here the fixture's Host, so all instances of a
// test report to the same node.
tagTKTLMsgHandler* makeHandler(void* argument, tagTKTLInstance*) {
  return &static_cast<Host*>(argument)->node;
}

TEST_F(InstTest, ACacheOfTwoGivesAThirdInstanceThatIsDroppedWhenGivenBack) {
  CacheHost ch;
  // The limit is two, but it does not stop a third instance from being created while the others
  // are in use; the surplus shows when one is given back.
  ch.cache = api->createCache(2);
  // Each create() below gets the cache through this record, so ch.cache has to be set first.
  KtlInstHost record{CacheHost::callback, &ch};
  tagTKTLInstance* one = api->create("one", &record, makeHandler, &host);
  tagTKTLInstance* two = api->create("two", &record, makeHandler, &host);
  tagTKTLInstance* three = api->create("three", &record, makeHandler, &host);
  ASSERT_TRUE(one && two && three);
  const KtlCacheTable* c = ch.cache->table;
  EXPECT_EQ(c->find(ch.cache, "THREE"), three) << "names compare without case";
  // For a cached instance destroy() means giving it back. With three entries against a limit of
  // two, this one is dropped.
  api->destroy(three);
  EXPECT_EQ(c->find(ch.cache, "three"), nullptr) << "the third entry went when given back";
  api->destroy(one);
  EXPECT_EQ(c->find(ch.cache, "one"), one) << "a free entry stays";
  // Returns the same pointer as before, so the free entry was reused and not built anew.
  EXPECT_EQ(api->create("one", &record, makeHandler, &host), one) << "and is taken again";
  // Taken a second time above, so it has to be given back a second time before the cache is
  // destroyed.
  api->destroy(one);
  api->destroy(two);
  api->destroyCache(ch.cache);
}

// The second text has the same length as the first, so the size of the file cannot reveal the
// change; its time can.
TEST_F(InstTest, TakingAnInstanceWhoseModuleFileChangedDropsIt) {
  write("m.mac", "VAR m = 1;\n");
  // A time far in the past makes sure that the later write gives a different one, even when both
  // happen within the same second.
  struct utimbuf old {
    1000000000, 1000000000
  };
  // Done before the module is loaded, so that the old time is the one the instance is compared
  // against.
  ASSERT_EQ(utime(dir.file("m.mac").c_str(), &old), 0);
  CacheHost ch;
  ch.cache = api->createCache(4);
  KtlInstHost record{CacheHost::callback, &ch};
  tagTKTLInstance* i = api->create("m", &record, makeHandler, &host);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->table->isLoaded(i, "m"), 1) << "the instance's own module";
  EXPECT_EQ(i->table->filesCurrent(i), 1);
  // Gives the instance back to the cache, which is well under its limit of four and keeps it.
  api->destroy(i);
  write("m.mac", "VAR m = 2;\n");
  // take() compares the files before handing out an entry. It returns null and also removes the
  // entry, as the find() after it shows.
  EXPECT_EQ(ch.cache->table->take(ch.cache, "m"), nullptr);
  EXPECT_EQ(ch.cache->table->find(ch.cache, "m"), nullptr);
  api->destroyCache(ch.cache);
}

// Load groups and text loads in a running state on the recording host.
class GroupTest : public ktltest::StateTest {
 protected:
  // The order counts: the macro path is set first, then the system module is made, and only then
  // does the run begin that the load calls of these tests work in.
  void SetUp() override {
    StateTest::SetUp();
    const std::string path = dir.path();
    // The local string ends with SetUp, so the setting gets its own allocated copy, one byte
    // longer for the terminating zero.
    st->hostSettings[kHostSettingMacroPath] = static_cast<char*>(ktlAlloc(path.size() + 1));
    std::memcpy(st->hostSettings[kHostSettingMacroPath], path.c_str(), path.size() + 1);
    ASSERT_NE(ktlSystemModule(st), nullptr);
    ASSERT_TRUE(ktlRunBegin());
  }
  void TearDown() override {
    // Closes the run opened in SetUp while the state still exists.
    ktlRunEnd();
    StateTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) {
    kttest::writeFile(dir.file(name), text);
  }
  // The modules loaded besides "system".
  List names() {
    List out;
    // Follows the ring of modules in its own order. Names are held in upper case, which is why the
    // tests expect GLOBALS for globals.mac.
    for (auto* m = static_cast<ScriptModule*>(ringFirst(&st->modules)); m;
         m = static_cast<ScriptModule*>(ringNext(&st->modules, m)))
      if (std::strcmp(m->head.name, "SYSTEM") != 0) out.push_back(m->head.name);
    return out;
  }
  kttest::TempDir dir;
};

TEST_F(GroupTest, ExecModuleLeavesNothingLoaded) {
  write("run.mac", "IMPORT helper;\nPrintLn(\"ran\");\n");
  write("helper.mac", "VAR h = 1;\n");
  write("broken.mac", "IMPORT missing;\n");
  // The successful run sends 64, then 64 62 65 for the imported helper, then 62 for run itself, 81
  // for each of the two modules and the closing 65.
  EXPECT_EQ(ktlExecModule("run", nullptr, nullptr, false), 1);
  EXPECT_EQ(names(), List{}) << "a successful run unloads what it brought in";
  // The failing import makes the whole call return 0, and the group still closes and leaves no
  // module behind.
  EXPECT_EQ(ktlExecModule("broken", nullptr, nullptr, false), 0);
  EXPECT_EQ(names(), List{});
  // Each group and each import inside 64 and 65; both modules of the run
  // unloaded (81), the broken run's import failed before any 62.
  EXPECT_EQ(host.sent({64, 62, 81, 65}), (Codes{64, 64, 62, 65, 62, 81, 81, 65, 64, 64, 65, 65}));
}

TEST_F(GroupTest, InstLoadModuleKeepsAModuleWithGlobals) {
  write("body.mac", "PrintLn(1);\n");
  write("globals.mac", "VAR kept = 1;\n");
  // Returns 1 although the module is gone afterwards: the result tells that the body ran, not that
  // the module stayed.
  EXPECT_EQ(ktlLoadInGroup("body", false), 1);
  EXPECT_EQ(names(), List{}) << "nothing global: dropped after its body ran";
  EXPECT_EQ(host.sent({61, 81}), (Codes{61, 81}));
  EXPECT_EQ(ktlLoadInGroup("globals", false), 1);
  EXPECT_EQ(names(), List{"GLOBALS"});
  host.codes.clear();
  EXPECT_EQ(ktlLoadInGroup("missing", false), 0);
  EXPECT_EQ(names(), List{"GLOBALS"}) << "a failure leaves the list as it was";
}

TEST_F(GroupTest, ExecModuleTextCompilesAsKtlTmpAndReportsWithFour) {
  std::vector<std::string> created;
  host.onMessage = [&](int code, void* data) {
    // The name is copied while the message is being handled, since the temporary module is gone
    // once the call returns.
    if (code == kMsgModuleCreated) created.push_back(static_cast<ScriptModule*>(data)->head.name);
    return 0;
  };
  EXPECT_EQ(ktlExecModuleText("VAR t = 1;", nullptr, nullptr), 1);
  EXPECT_EQ(created, List{"$KTLTMP$"});
  host.codes.clear();
  // The same call with a text that does not compile: the initial value of t is missing.
  EXPECT_EQ(ktlExecModuleText("VAR t = ;", nullptr, nullptr), 0);
  EXPECT_EQ(host.sent({49, 4}), (Codes{4})) << "49 stays inside the group, 4 goes out";
  EXPECT_EQ(names(), List{});
}

TEST_F(GroupTest, TheFilterGivesFortyTheOuterHostWord) {
  // Lives on the stack while the state points to it, so it must be ended before this function
  // returns.
  KtlLoadGroup group;
  ktlLoadGroupBegin(&group);
  EXPECT_EQ(st->loadGroup, &group);
  void* words[2] = {nullptr, nullptr};
  ktlHostMsg(kMsgHostRecord, words);
  // With a group open, the group's own filter sits in front of the host, yet the word handed back
  // is the outer host's.
  EXPECT_EQ(words[0], &host);
  ktlLoadGroupEnd(&group, false, false);
  // Ending the group puts back the pointer from before it began, here null because no other group
  // was open.
  EXPECT_EQ(st->loadGroup, nullptr);
  EXPECT_EQ(host.sent({64, 40, 65}), (Codes{64, 40, 65}));
}

TEST_F(GroupTest, ExpressionTextsNeverReportTheirErrors) {
  write("scope.mac", "VAR s = 5;\n");
  // The expression reads s, so the module that declares it has to be loaded before its head can
  // serve as the scope.
  ASSERT_TRUE(ktlLoadModule(st, "scope"));
  ScriptModule* m = ktlFindModule("scope");
  ScriptNode* tree = nullptr;
  ScriptSymbol* proc = nullptr;
  uint8_t outer = 9;
  EXPECT_EQ(ktlCompileExprText(&m->head, "s + 1", &tree, &proc, &outer), 1);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(proc, nullptr);
  // A tree from a successful compile belongs to the caller and has to be freed.
  ktlFreeTree(tree);
  host.codes.clear();
  EXPECT_EQ(ktlCompileExprText(&m->head, "s + (", &tree, &proc, &outer), 0);
  // After the first compile the pointer still held the freed tree, so the failing call must have
  // reset it to null.
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(host.sent({49, 4}), Codes{}) << "the host hears no error";
}

TEST(KtlTags, ProceduresClassesAndMethods) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("t.mac"),
                    "MACRO P1(a)\n  IF (a) [x #](a); END;\nEND;\n"
                    "CLASS C2\n  VAR v;\n  MACRO M3() WHILE (0) END; END;\nEND;\n");
  List found;
  // Gets the name and the source line of each declaration, the line with its indentation.
  // Returning 0 lets the scan go on.
  auto cb = [](const char* name, void* data, const char* line, const char*) {
    static_cast<List*>(data)->push_back(std::string(name) + "|" + line);
    return 0;
  };
  // A method is reported with its class in brackets, M3(C2). The inner END words and the bracketed
  // text in P1 do not upset the nesting: C2 is still found after P1.
  EXPECT_EQ(ktlScanDeclarations(&found, cb, dir.file("t.mac").c_str()), 1);
  EXPECT_EQ(found,
            (List{"P1|MACRO P1(a)", "C2|CLASS C2", "M3(C2)|  MACRO M3() WHILE (0) END; END;"}));
  // A nonzero return stops the scan, which then gives 0 instead of 1. The null data is never
  // touched by this callback.
  auto stop = [](const char*, void*, const char*, const char*) { return 1; };
  EXPECT_EQ(ktlScanDeclarations(nullptr, stop, dir.file("t.mac").c_str()), 0);
}

}  // namespace

namespace {

// The record-manager client slot "KTL" the host options ask for.
TEST_F(InstTest, HostOptionsAllocateAndFreeTheClientSlot) {
  // A second handler whose node must come first for the cast in its callback. The two option bytes
  // ask for a client slot, and hostId decides whether the host supplies the identifier.
  struct Options {
    tagTKTLMsgHandler node;
    uint8_t first = 1, second = 1;
    int hostId = 0;
  } options;
  ktlMsgHandlerInit(&options.node, [](tagTKTLMsgHandler* h, void*, int code, void* data) {
    auto* self = reinterpret_cast<Options*>(h);
    if (code == kMsgRunOptions) {
      auto* o = static_cast<KtlRunOptions*>(data);
      o->option[0] = self->first;
      o->option[1] = self->second;
    }
    if (code == kMsgClientId && self->hostId) {
      // The identifier is 16 bytes long, the size of the id array below, and the answer 1 says
      // that it was filled in.
      std::memset(data, 0x5A, 16);
      return 1;
    }
    return 0;
  });
  tagTKTLInstance* i = shared();
  ASSERT_NE(i, nullptr);
  // Added after the start, so the options take effect only when the calls below ask for them.
  i->table->addHandler(i, &options.node);
  ScriptThreadState* st = i->table->state(i);
  // ktlClientId takes no state and works on the current one, so the instance's state is made
  // current and the previous one kept for later.
  ScriptThreadState* before = ktlSwitchState(st);
  uint8_t id[16] = {};
  EXPECT_EQ(ktlClientId(id), -14) << "none yet";
  ktlHostOptions(st, false);
  // Both options are 1, so a slot of the state's own is allocated and the identifier becomes
  // available.
  ASSERT_NE(st->btrvClientSlot, 0);
  EXPECT_EQ(ktlClientId(id), 0);
  options.first = options.second = 0;
  ktlApplyHostOptions(st);
  EXPECT_EQ(st->btrvClientSlot, 0) << "both options cleared: the own slot is freed";
  // Both options are still 0 from before, so it is the host's identifier alone that gives the
  // state a slot this time.
  options.hostId = 1;
  ktlHostOptions(st, false);
  EXPECT_EQ(st->btrvClientSlot, kHostClientSlot);
  ASSERT_EQ(ktlClientId(id), 0);
  EXPECT_EQ(id[0], 0x5A) << "the host's identifier";
  ktlResetHostOptions(st);
  EXPECT_EQ(st->btrvClientSlot, 0);
  EXPECT_EQ(st->databaseWord, -2);
  // The instance's state must not be current any more when the instance is destroyed.
  ktlSwitchState(before);
  // The handler is a local object, so it is taken off the instance before the instance is
  // destroyed and the function returns.
  i->table->removeHandler(i, &options.node);
  api->destroy(i);
}

}  // namespace

// The binding to the outside transaction manager and the resource managers
// registered with it, over the test managers and the real record manager:
// what each installed library gives, attaching only to a library loaded
// already, the names and the records the manager calls back, transactions
// run through the manager and committed to or aborted in a real file, and
// the frame's start and end steps around the binding.
#include "ui/data/frame/trnmgr.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "appsvc/bapp.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "intfile.h"
#include "kttest.h"
#include "ui/data/frame/bappframe.h"
#include "ui/data/frame/kttrnmgr.h"
#include "ui/data/frame/trnrun.h"
#include "ui/help/uisilent.h"

namespace {

// The tests steer the binding through the environment: KTEXEDIR picks the directory the library is
// taken from, and KTTRNMGR_FAKE_FAIL the calls of the test manager that fail. The usual order is
// to bind by loading or attaching, register resource managers, run transactions and unregister,
// which also drops the binding. OtherModule holds a library reference apart from the binding's, so
// a test can tell who keeps the library loaded. The effect on the record manager is read through
// btrvInTransactionPtr or from the file itself.
const std::string kFake = KT_FAKE_TRNMGR_DIR;
const std::string kNoEntry = KT_NOENTRY_TRNMGR_DIR;

// The manager as another module of the process would load it.
class OtherModule {
 public:
  OtherModule() : handle_(dlopen((kFake + "/libkttrnmgr.so").c_str(), RTLD_NOW)) {}
  ~OtherModule() { close(); }
  OtherModule(const OtherModule&) = delete;
  OtherModule& operator=(const OtherModule&) = delete;
  // The library is mapped once per process and its manager is a static object, so this is the same
  // pointer the binding gets. Tests can therefore compare the two and list from here what the
  // binding registered.
  TrnMgrInterface* manager() const {
    auto get = reinterpret_cast<GetTrnMgrFn>(dlsym(handle_, "GetTrnMgr"));
    return get ? get() : nullptr;
  }
  void close() {
    if (handle_) dlclose(handle_);
    // Clearing the handle makes a second close do nothing, so a test may close early and still let
    // the destructor run.
    handle_ = nullptr;
  }

 private:
  void* handle_;
};

bool fakeLoaded() {
  // RTLD_NOLOAD answers a handle only if the library is in the process already. That handle counts
  // as a reference, so it is closed at once to leave the count unchanged.
  void* h = dlopen((kFake + "/libkttrnmgr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Lists the names in the order of registration. A name that does not fit 64 bytes with its
// terminator is refused by the manager and left out.
std::vector<std::string> names(TrnMgrInterface* m) {
  std::vector<std::string> out;
  char name[64];
  for (int32_t i = 0; i < m->rscMgrCount(); ++i)
    if (m->rscMgrName(i, name, sizeof name) == 0) out.push_back(name);
  return out;
}

class TrnMgr : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    // The empty directory is the default, so a test gets a manager only after pointing KTEXEDIR at
    // one or loading the library itself.
    setenv("KTEXEDIR", empty.path().c_str(), 1);
    unsetenv("KTTRNMGR_FAKE_FAIL");
  }
  void TearDown() override {
    // Unregistering is what drops the binding, so it has to come before the two checks at the end.
    resMgrUnregisterAll();
    unsetenv("KTEXEDIR");
    unsetenv("KTTRNMGR_FAKE_FAIL");
    btrvSetUseTrnMgr(0);
    bappSqlMode = false;
    // The record manager is shared by the whole suite, so an open transaction would pass into the
    // next test.
    if (*btrvInTransactionPtr()) btrvAbortTran();
    EXPECT_FALSE(trnMgrBound());
    EXPECT_FALSE(fakeLoaded()) << "a reference of the binding was left";
  }
  kttest::TempDir empty;
};

TEST_F(TrnMgr, WhatEachInstalledLibraryGives) {
  struct Case {
    const char* what;
    std::string dir;
    const char* fail;
    bool available, registered;
    // begin and commit are the answers of a first transaction, abort that of a second one. A
    // failed begin gives 37, a failed commit or abort 36. In "begin refused" nothing is open
    // afterwards, so the other two give 36 as well. In "registration refused" all three give 0,
    // because the manager runs a transaction over an empty list.
    int32_t begin, commit, abort;
  } cases[] = {
      {"no library", empty.path(), nullptr, false, false, 37, 36, 36},
      {"no entry", kNoEntry, nullptr, false, false, 37, 36, 36},
      {"a null manager", kFake, "null", false, false, 37, 36, 36},
      {"a manager", kFake, nullptr, true, true, 0, 0, 0},
      {"begin refused", kFake, "begin", true, true, 37, 36, 36},
      {"commit refused", kFake, "commit", true, true, 0, 36, 0},
      {"abort refused", kFake, "abort", true, true, 0, 0, 36},
      {"registration refused", kFake, "register", true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("KTEXEDIR", c.dir.c_str(), 1);
    if (c.fail) setenv("KTTRNMGR_FAKE_FAIL", c.fail, 1);
    trnMgrLoad();
    EXPECT_TRUE(trnMgrBound()) << "the binding stays, empty or not";
    EXPECT_EQ(resMgrRegisterMain(), c.registered);
    EXPECT_EQ(trnMgrAvailable(), c.available);
    EXPECT_EQ(trnMgrBegin(400), c.begin);
    EXPECT_EQ(trnMgrCommit(), c.commit);
    // Gives abort something to end. In "commit refused" the refused commit left the first
    // transaction open, so this begin fails and the abort below ends the first one.
    trnMgrBegin(400);
    EXPECT_EQ(trnMgrAbort(), c.abort);
    unsetenv("KTTRNMGR_FAKE_FAIL");
    if (TrnMgrInterface* m = trnMgrInterface()) {
      // With the failures switched off, this ends what "abort refused" left open. In the other
      // cases the manager has nothing open and its refusal is ignored.
      m->abort();
      EXPECT_EQ(*btrvInTransactionPtr(), 0) << "the record manager's transaction ended";
    }
    resMgrUnregisterAll();
    EXPECT_FALSE(trnMgrBound());
    EXPECT_EQ(trnMgrBegin(400), 37);
    if (*btrvInTransactionPtr()) btrvAbortTran();
  }
}

TEST_F(TrnMgr, AttachesOnlyToALibraryLoadedAlready) {
  setenv("KTEXEDIR", kFake.c_str(), 1);
  EXPECT_FALSE(trnMgrAttach());
  EXPECT_FALSE(trnMgrBound());
  EXPECT_FALSE(fakeLoaded()) << "attaching loads nothing";
  EXPECT_FALSE(resMgrRegisterMain()) << "no binding";

  OtherModule other;
  ASSERT_NE(other.manager(), nullptr);
  EXPECT_TRUE(trnMgrAttach());
  EXPECT_TRUE(trnMgrAttach()) << "bound already";
  EXPECT_TRUE(resMgrRegisterMain());
  EXPECT_FALSE(resMgrRegisterMain()) << "the main name is taken";
  EXPECT_TRUE(resMgrRegister(3));
  EXPECT_EQ(names(other.manager()), (std::vector<std::string>{"BtrieveRscMgr", "BtrieveRscMgr_3"}));
  resMgrUnregister(3);
  EXPECT_EQ(names(other.manager()), (std::vector<std::string>{"BtrieveRscMgr"}));

  // The binding holds a reference of its own.
  other.close();
  // The other module's handle is closed, so the library is now held by the binding alone.
  ASSERT_TRUE(fakeLoaded());
  EXPECT_TRUE(trnMgrAvailable());
  EXPECT_EQ(trnMgrBegin(400), 0);
  // The test manager's begin calls back each registered resource manager, and that call opens the
  // real transaction seen here.
  EXPECT_EQ(*btrvInTransactionPtr(), 1);
  EXPECT_EQ(trnMgrAbort(), 0);
  EXPECT_EQ(*btrvInTransactionPtr(), 0);
}

TEST_F(TrnMgr, AnEmptyBindingTakesALibraryLoadedMeanwhile) {
  // KTEXEDIR still names the empty directory, so this makes a binding without a manager.
  trnMgrLoad();
  EXPECT_FALSE(trnMgrAvailable());
  EXPECT_FALSE(resMgrRegisterMain()) << "listed, registered nowhere";
  OtherModule other;
  setenv("KTEXEDIR", kFake.c_str(), 1);
  // The answer turns from false to true without another trnMgrLoad, so an empty binding is not
  // final: it looks again once the library is there.
  EXPECT_TRUE(trnMgrAvailable());
  EXPECT_EQ(trnMgrInterface(), other.manager());
  other.close();
  EXPECT_TRUE(fakeLoaded());
}

TEST_F(TrnMgr, NamesInSqlMode) {
  setenv("KTEXEDIR", kFake.c_str(), 1);
  // Set before binding and registering, so that the names take the SQL prefix.
  bappSqlMode = true;
  trnMgrLoad();
  EXPECT_TRUE(resMgrRegisterMain());
  EXPECT_TRUE(resMgrRegister(2));
  // The main manager also belongs to client 0 but has the bare name, so the suffix _0 keeps the
  // two apart.
  EXPECT_TRUE(resMgrRegister(0)) << "a client 0 of its own";
  EXPECT_EQ(names(trnMgrInterface()),
            (std::vector<std::string>{"SqlRscMgr", "SqlRscMgr_2", "SqlRscMgr_0"}));
  resMgrUnregister(0);
  EXPECT_EQ(names(trnMgrInterface()), (std::vector<std::string>{"SqlRscMgr_2", "SqlRscMgr_0"}))
      << "the first manager of client 0 is the main one";
}

TEST_F(TrnMgr, ResourceManagerRecordsAnswerThroughTheirTable) {
  setenv("KTEXEDIR", kFake.c_str(), 1);
  trnMgrLoad();
  ASSERT_TRUE(resMgrRegisterMain());
  ASSERT_TRUE(resMgrRegister(1));
  TrnMgrInterface* m = trnMgrInterface();
  tagKtResourceMgr* main = m->rscMgrAt(0);
  tagKtResourceMgr* client = m->rscMgrAt(1);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(main->self, main);
  // All records share one table, so a function learns which manager is meant from the record
  // passed to it.
  EXPECT_EQ(main->table, client->table);
  const KtResourceMgrTable& t = *main->table;
  EXPECT_EQ(t.query(main), 1);
  EXPECT_EQ(t.queryWord(main, 7), 1);
  // Filled beforehand, so that the empty text written by the call can be told from an untouched
  // buffer.
  char text[8] = "xyz";
  EXPECT_EQ(t.queryText(main, text, sizeof text), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(t.queryText(main, nullptr, 0), 0);

  struct Step {
    const char* what;
    // commit and abort of the table fit this type directly. begin also takes a mode, so a lambda
    // without captures wraps it.
    int32_t (*call)(tagKtResourceMgr*);
    int32_t answer;
    // Each step starts from the state the one before left, so the order matters: the second begin
    // is refused and leaves the first transaction open.
    int32_t inTransaction;
  } steps[] = {
      {"commit with none open", t.commit, 1, 0},
      {"begin", [](tagKtResourceMgr* r) { return r->table->begin(r, 400); }, 0, 1},
      {"begin again", [](tagKtResourceMgr* r) { return r->table->begin(r, 400); }, 1, 1},
      {"abort", t.abort, 0, 0},
      {"abort again", t.abort, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.call(main), s.answer);
    EXPECT_EQ(*btrvInTransactionPtr(), s.inTransaction);
  }
}

// What a procedure of the transaction tests does.
struct Insert {
  BtrvFile* file;
  int32_t value;
  int32_t answer;
  bool raise;
};

// Inserts the number and four letters as an 8-byte record before it throws or answers. The record
// count afterwards therefore shows whether the insert was kept or rolled back.
int32_t insertRecord(void* data) {
  Insert& in = *static_cast<Insert*>(data);
  std::memcpy(in.file->data, le32(uint32_t(in.value)).data(), 4);
  std::memcpy(static_cast<char*>(in.file->data) + 4, "abcd", 4);
  in.file->dataLen = 8;
  btrvDoOp(in.file, 2);
  if (in.raise) throw std::runtime_error("procedure failed");
  return in.answer;
}

TEST_F(TrnMgr, TransactionsRunThroughTheManager) {
  const std::string path = empty.file("k.btr");
  ASSERT_EQ(createIntFile(path, 8), 0);
  BtrvFile* file = nullptr;
  ASSERT_EQ(btrvOpen(&file, path.c_str(), 0, 8, 4, 0, nullptr, nullptr, nullptr, nullptr), 0);
  setenv("KTEXEDIR", kFake.c_str(), 1);
  trnMgrLoad();
  ASSERT_TRUE(resMgrRegisterMain());
  // From here trnRun sends begin, commit and abort to the manager, which reaches the file through
  // the main resource manager registered above.
  btrvSetUseTrnMgr(1);
  const int silent = uiSetSilent(1);

  struct Case {
    const char* what;
    const char* fail;
    int32_t answer;
    bool raise;
    int32_t result;
    // The file is not emptied between cases, so the count is a running total: it stays at 1
    // through the four cases that roll back or never begin.
    const char* count;  // records in the file afterwards
  } cases[] = {
      {"committed", nullptr, 0, false, 0, "1\n"},
      {"declined", nullptr, 1, false, 1, "1\n"},
      {"begin refused", "begin", 0, false, 37, "1\n"},
      {"commit refused", "commit", 0, false, 36, "1\n"},
      {"thrown", nullptr, 0, true, 0, "1\n"},
      {"committed again", nullptr, 0, false, 0, "2\n"},
  };
  // Every case takes a number of its own, 1 to 6, so the file ends with records 1 and 6.
  int32_t value = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fail) setenv("KTTRNMGR_FAKE_FAIL", c.fail, 1);
    Insert in{file, value++, c.answer, c.raise};
    // A throw leaves no answer to compare, so the result of that row is not used; the checks below
    // still require the transaction to be ended.
    if (c.raise) {
      EXPECT_THROW(trnRun(insertRecord, &in, nullptr, 0), std::runtime_error);
    } else {
      EXPECT_EQ(trnRun(insertRecord, &in, nullptr, 0), c.result);
    }
    unsetenv("KTTRNMGR_FAKE_FAIL");
    EXPECT_EQ(trnMgrInterface()->inTransaction(), 0) << "none left open";
    EXPECT_EQ(*btrvInTransactionPtr(), 0);
    EXPECT_EQ(shell(path, "select count(*) from rec"), c.count);
  }
  uiSetSilent(silent);
  btrvClose(&file);
}

TEST_F(TrnMgr, TheFrameBindsAtItsStartAndDropsAtItsEnd) {
  kttest::TempDir cnfg;
  setenv("KTCNFG", cnfg.path().c_str(), 1);
  const BtrvReqSettings saved = *btrvReqSettings();
  setenv("KTEXEDIR", kFake.c_str(), 1);
  {
    SCOPED_TRACE("nothing loaded: no binding");
    // KTEXEDIR names the library's directory, yet bappInit does not load it.
    ASSERT_EQ(bappInit(), 0);
    EXPECT_FALSE(trnMgrBound());
    bappDone();
  }
  {
    SCOPED_TRACE("loaded by another module: attached and registered");
    OtherModule other;
    ASSERT_EQ(bappInit(), 0);
    EXPECT_EQ(names(other.manager()), (std::vector<std::string>{"BtrieveRscMgr"}));
    bappDone();
    EXPECT_FALSE(trnMgrBound());
    // Asked while the other module still holds the library, so the empty list comes from bappDone
    // unregistering and not from an unload.
    EXPECT_TRUE(names(other.manager()).empty());
  }
  {
    SCOPED_TRACE("no library: the end frees the empty binding");
    setenv("KTEXEDIR", empty.path().c_str(), 1);
    ASSERT_EQ(bappInit(), 0);
    // bappInit makes no binding here, so the test makes an empty one for bappDone to free.
    trnMgrLoad();
    EXPECT_FALSE(resMgrRegisterMain());
    bappDone();
    EXPECT_FALSE(trnMgrBound());
  }
  *btrvReqSettings() = saved;
  unsetenv("KTCNFG");
}

}  // namespace

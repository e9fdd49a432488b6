// The entry functions, handle managers and error delivery, driven through a
// driver of the test's own whose recordsets do what each case asks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ktdhamgr.h"
#include "ktdmessages.h"
#include "ktdrecordset.h"
#include "ktdrvmgr.h"
#include "ktdtrace.h"
#include "kttest.h"

namespace {

using ktd::KTDBaseDrv;
using ktd::KTDDRV__;
using ktd::XKTDrv;

// What an operation of the stub does.
struct Act {
  // value is the returned result or the code of a raised XKTDrv; RuntimeError uses only text, and
  // Other uses neither. The defaults make an operation succeed with 3.
  enum Kind { Return, Raise, RaiseQuiet, RuntimeError, Other } kind = Return;
  int32_t value = 3;
  std::string text;
};

// Comes back only for Return; the value is then handed on by the caller, Stub::run.
void perform(const Act& a) {
  switch (a.kind) {
    case Act::Return:
      return;
    case Act::Raise:
      throw XKTDrv(a.value, a.text, nullptr, true);
    case Act::RaiseQuiet:
      // Differs from Raise only in the last argument, the one Notify() reports: with false the
      // code still reaches the caller but no record goes to the sink.
      throw XKTDrv(a.value, a.text, nullptr, false);
    case Act::RuntimeError:
      throw std::runtime_error(a.text);
    case Act::Other:
      // Throws something that is not a std::exception, to reach the entries' handling of unknown
      // exceptions.
      throw 7;
  }
}

// Number of stubs now alive. The tests read it to see whether an entry really destroyed its
// object, since the handle alone does not tell.
int live = 0;

// Puts the same scripted behaviour on top of either recordset base. The operations go through
// run(), so a test sets act on the object, calls an entry through the function table and sees what
// the entry makes of the result or exception. Opening and closing follow openAct and closeAct
// instead, which lets a test fail one of them alone.
template <class Base>
class Stub : public Base {
 public:
  // Mode 2 needs a parent, and the base constructor raises without one. The count is raised only
  // after the base is built, so a failed construction leaves live unchanged, as the destructor
  // does not run either.
  explicit Stub(KTDBaseDrv* parent) : Base(parent, 2) { ++live; }
  ~Stub() override { --live; }
  Act act, openAct, closeAct;
  bool failReporting = false;

  int32_t ReportError(const XKTDrv& e) override {
    // Raises from inside the error handling itself, so an entry meets a second exception while it
    // deals with the first.
    if (failReporting) throw XKTDrv(64, "reporting failed", nullptr, true);
    return Base::ReportError(e);
  }
  int32_t run() {
    perform(act);
    return act.value;
  }
  void Open(int32_t, tagKTDPROPERTY*, tagKTDErrorSink* sink) override {
    // The sink is stored before the scripted failure, otherwise an error raised while opening
    // would have nowhere to go.
    this->SetErrorSink(sink);
    perform(openAct);
  }
  void Reset(tagKTDRSNAMEBINDING*, int32_t) override { run(); }
  void Close() override { perform(closeAct); }
  // Where an operation has an output, the scripted value is stored there; if run() throws, the
  // output is not written.
  void AddAccessor(int32_t, tagKTDRSETBINDING*, void*, int32_t* id) override { *id = run(); }
  int32_t GetData(int32_t) override { return run(); }
  void GetFieldCount(int32_t* count) override { *count = run(); }
  void GetFieldValue(int32_t, uint32_t, void*, int32_t, int32_t*) override { run(); }
  void DescribeField(int32_t, tagKTDDESCRIBEITEM*) override { run(); }
  int32_t MoveFirst() override { return run(); }
  int32_t MoveLast() override { return run(); }
  int32_t MoveNext() override { return run(); }
  int32_t MovePrev() override { return run(); }
  int32_t IsEOF() override { return run(); }
  int32_t IsBOF() override { return run(); }
  void GetBookmark(void**) override { run(); }
  void AddRefBookmark(void*) override { run(); }
  void ReleaseBookmark(void*) override { run(); }
  int32_t MoveToBookmark(void*) override { return run(); }
  int32_t Move(intptr_t, int32_t) override { return run(); }
  void GetRecCount(int32_t* count) override { *count = run(); }
  void Edit(int32_t) override { run(); }
  void CancelEdit(int32_t) override { run(); }
  int32_t Update(int32_t, const int32_t*) override { return run(); }
  void AddNew(int32_t) override { run(); }
  int32_t Delete() override { return run(); }
  int32_t ReadBlob(int32_t, void*, int32_t*) override { return run(); }
  void WriteBlob(int32_t, const void*, int32_t*) override { run(); }
  void SetBlobFilename(int32_t, const char*) override { run(); }
  void GetBlobFilename(int32_t, char*) override { run(); }
  int32_t Find(int32_t, const tagKTDSEARCHREC*, int32_t, int32_t) override { return run(); }
  int32_t PKFind(const void*, bool) override { return run(); }
  int32_t KeyFind(int32_t, const void*) override { return run(); }
  int32_t Lock(int32_t) override { return run(); }
  void GetOption(int32_t, uint32_t, void*) override { run(); }
  void SetOption(int32_t, uint32_t, void*) override { run(); }
  int32_t MoreResults() override { return run(); }
  void DeleteAccessor(int32_t) override { run(); }
  void SetData(int32_t, const int32_t*) override { run(); }
  void AddField(const tagKTDRSETBINDING*, const char*, int32_t) override { run(); }
  void SetUserCmd(int32_t, tagKTDBINDING*, KTDHCM__*) override { run(); }
  void RefreshRecord() override { run(); }
  int32_t FindText(const char*) override { return run(); }
};

class StubRecordSet : public Stub<ktd::KTDRecordSet> {
  using Stub::Stub;
};

class StubMulti : public Stub<ktd::KTDMultiRecordSet> {
 public:
  using Stub::Stub;
  // Last number passed to SwitchRecordset; -1 until the first call.
  int32_t switched = -1;
  void SwitchRecordset(int32_t n) override { switched = n; }
  // Shares Open, so sink and openAct work the same for both kinds of recordset.
  void OpenMulti(int32_t c, tagKTDPROPERTY* p, tagKTDErrorSink* s) override { Open(c, p, s); }
  void CloseMulti() override { perform(closeAct); }
};

class StubDriver : public ktd::KTDDrv {
 public:
  // Constructing the driver registers it under this name and makes it current; its destruction
  // takes it out again.
  StubDriver() : KTDDrv("stubdrv", 1, 0, 1) {}
  bool factoryFails = false;
  ktd::KTDMultiRecordSet* NewMultiRecordSet(KTDDRV__* parent, int32_t) override {
    // A null result stands for a factory that could not make an object, without any exception
    // being raised.
    return factoryFails ? nullptr : new StubMulti(FromHandle(parent));
  }
  ktd::KTDRecordSet* NewRecordSet(KTDDRV__* parent, int32_t) override {
    return factoryFails ? nullptr : new StubRecordSet(FromHandle(parent));
  }
  // Any other name is refused, so a lookup such as "IKTEnv" on this driver gives null.
  bool SupportsInterface(const char* name) override {
    return std::strcmp(name, "IKTRecordSet") == 0 || std::strcmp(name, "IKTMultiRecordSet") == 0;
  }
};

// A sink in the form the C interface expects: a struct whose methods pointer leads to a function
// table. add casts back to FakeSink, which holds because the table is installed only by its
// constructor. Each record is copied, so tests can inspect it after the entry has returned.
struct FakeSink : tagKTDErrorSink {
  std::vector<tagKTDErrorInfo> got;
  static void add(tagKTDErrorSink* s, const tagKTDErrorInfo* e) {
    static_cast<FakeSink*>(s)->got.push_back(*e);
  }
  static constexpr tagIKTDErrorSink kMethods = {&FakeSink::add};
  FakeSink() { methods = &kMethods; }
};

// Calls the entries as a client would, through the function tables. The driver is a member, so it
// is registered before SetUp looks it up by name and removed after the test.
class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup does more than return a table: it makes the named driver current, and Create
    // makes its recordsets from the current driver.
    const tagKTDModuleInterface* r = KTDGetModuleInterface("IKTRecordSet", "stubdrv");
    ASSERT_NE(r, nullptr);
    rs = static_cast<const tagIKTRecordSet*>(r->table);
    mrs = static_cast<const tagIKTMultiRecordSet*>(
        KTDGetModuleInterface("IKTMultiRecordSet", "stubdrv")->table);
    ASSERT_EQ(ktd::ktdCurrentDriver(), &driver);
  }
  // Each test must close whatever it opened; a stub left alive fails the test here.
  void TearDown() override { EXPECT_EQ(live, 0); }

  StubRecordSet* open(tagKTDErrorSink* sink) {
    KTDHRS__* h = nullptr;
    EXPECT_EQ(rs->rs.KTDRSet_Create(&h, 0, nullptr, sink), 3);
    // The cast holds only while stubdrv is current, because the object comes from that driver's
    // factory.
    return static_cast<StubRecordSet*>(ktd::ktdRecordSetOf(h));
  }
  void close(StubRecordSet* r) { EXPECT_EQ(rs->rs.KTDRSet_Close(ktd::ktdHandleOf(r)), 3); }

  StubDriver driver;
  FakeSink sink;
  const tagIKTRecordSet* rs = nullptr;
  const tagIKTMultiRecordSet* mrs = nullptr;
};

// In these cases a value with either of its two lowest bits set comes out as 3, while the others
// pass unchanged: 7 is 4+2+1 and becomes 3, 8 has neither bit and stays 8.
TEST_F(Entries, ResultsAreNormalisedOrPassed) {
  StubRecordSet* r = open(&sink);
  KTDHRS__* h = ktd::ktdHandleOf(r);
  struct Case {
    int32_t value, passed;
  } cases[] = {{3, 3}, {2, 3}, {1, 3}, {7, 3}, {0, 0}, {4, 4}, {8, 8}, {256, 256}, {512, 512}};
  for (auto& c : cases) {
    r->act.value = c.value;
    EXPECT_EQ(rs->rs.KTDRSet_MoveNext(h), c.passed) << c.value;
    EXPECT_EQ(rs->rs.KTDRSet_IsEOF(h), c.passed) << c.value;
    EXPECT_EQ(rs->rs.KTDRSet_MoreResults(h), c.passed) << c.value;
    EXPECT_EQ(rs->KTDRSet_FindText(h, "x"), c.passed) << c.value;
    // Entries without a result answer 3 whatever the operation computed.
    int32_t count = -1;
    EXPECT_EQ(rs->rs.KTDRSet_GetFieldCount(h, &count), 3);
    EXPECT_EQ(count, c.value);
    EXPECT_EQ(rs->rs.KTDRSet_SetOption(h, 0, 0, nullptr), 3);
  }
  EXPECT_TRUE(sink.got.empty());
  close(r);
}

// An XKTDrv keeps its own code, a std::exception becomes 4 with its what() as message, and
// anything else becomes 32 with a fixed text. The quiet raise returns its code without a record.
TEST_F(Entries, ExceptionsBecomeCodesAndErrorRecords) {
  struct Case {
    Act act;
    int32_t result;
    bool delivered;
    const char* message;
    int32_t n1, n2, n3;
  } cases[] = {
      {{Act::Raise, 64, "Invalid parameters."}, 64, true, "Invalid parameters.", 2, 1, 0},
      {{Act::Raise, -4, "Conversion error"}, -4, true, "Conversion error", 2, 1, 0},
      {{Act::RaiseQuiet, 4, "quiet"}, 4, false, "", 0, 0, 0},
      {{Act::RuntimeError, 0, "disk on fire"}, 4, true, "disk on fire", 2, 1, 0},
      {{Act::Other, 0, ""}, 32, true, "Unknown error.", 2, 1, 0},
  };
  // Run once with a sink and once without: the returned codes must be the same, so a missing sink
  // may not change the result.
  for (tagKTDErrorSink* s :
       {static_cast<tagKTDErrorSink*>(&sink), static_cast<tagKTDErrorSink*>(nullptr)}) {
    StubRecordSet* r = open(s);
    KTDHRS__* h = ktd::ktdHandleOf(r);
    for (auto& c : cases) {
      sink.got.clear();
      r->act = c.act;
      EXPECT_EQ(rs->rs.KTDRSet_MoveNext(h), c.result) << c.message;
      EXPECT_EQ(rs->rs.KTDRSet_Reset(h, nullptr, 0), c.result) << c.message;
      if (s == nullptr || !c.delivered) {
        EXPECT_TRUE(sink.got.empty());
        continue;
      }
      // Two records, one from MoveNext and one from Reset: an entry that returns a result and one
      // that does not report alike.
      ASSERT_EQ(sink.got.size(), 2u);
      const tagKTDErrorInfo& e = sink.got[0];
      EXPECT_EQ(e.code, c.result);
      EXPECT_STREQ(e.message, c.message);
      EXPECT_EQ(e.status1, c.n1);
      EXPECT_EQ(e.status2, c.n2);
      EXPECT_EQ(e.status3, c.n3);
      EXPECT_STREQ(e.sqlState, "");
      EXPECT_EQ(e.nativeError, 0);
      EXPECT_EQ(e.notify, 1);
    }
    r->act = {};
    close(r);
  }
}

// 1023 characters and the terminating zero make 1024 bytes; of the 1500 given, the rest is dropped
// and the code is still returned.
TEST_F(Entries, LongMessagesAreCutTo1023Characters) {
  StubRecordSet* r = open(&sink);
  r->act = {Act::Raise, 64, std::string(1500, 'x')};
  EXPECT_EQ(rs->rs.KTDRSet_MoveFirst(ktd::ktdHandleOf(r)), 64);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(std::strlen(sink.got[0].message), 1023u);
  EXPECT_EQ(sink.got[0].message[1023], '\0');
  r->act = {};
  close(r);
}

TEST_F(Entries, CreateAndCloseManageTheObject) {
  // ChildRef(0) serves as a plain reading of the child count: 0 before, 1 while the recordset
  // lives and 0 once it is closed.
  EXPECT_EQ(driver.ChildRef(0), 0);
  StubRecordSet* r = open(&sink);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(driver.ChildRef(0), 1);
  EXPECT_EQ(r->Query(0), &driver);
  EXPECT_EQ(r->Query(1), r);
  EXPECT_EQ(r->Query(2), &driver);
  // The stub was built with mode 2 but answers 1, the mode coming from its parent.
  EXPECT_EQ(r->ThreadMode(), 1);
  // Close destroys the object even when its close step fails.
  r->closeAct = {Act::Raise, 4, "General fault. "};
  EXPECT_EQ(rs->rs.KTDRSet_Close(ktd::ktdHandleOf(r)), 4);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(driver.ChildRef(0), 0);
  // The error of the close step still reaches the sink although the object is destroyed by the
  // same call.
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_STREQ(sink.got[0].message, "General fault. ");
}

TEST_F(Entries, FailedOpenDestroysTheNewObject) {
  // Open errors reach the sink stored by the open step, then the object goes.
  KTDHRS__* h = nullptr;
  // The object is made inside the Create entry, where the test cannot reach it in time to set
  // openAct; the constructor has to do it.
  class OpenFails : public StubRecordSet {
   public:
    explicit OpenFails(KTDBaseDrv* p) : StubRecordSet(p) {
      openAct = {Act::Raise, 64, "Invalid parameters."};
    }
  };
  struct Driver2 : ktd::KTDDrv {
    Driver2() : KTDDrv("failopen", 1, 0, 1) {}
    ktd::KTDMultiRecordSet* NewMultiRecordSet(KTDDRV__*, int32_t) override { return nullptr; }
    ktd::KTDRecordSet* NewRecordSet(KTDDRV__* p, int32_t) override {
      return new OpenFails(FromHandle(p));
    }
    bool SupportsInterface(const char*) override { return true; }
  } failing;
  // The driver is registered in lower case and named here in capitals, so the lookup ignores case.
  // It also makes this driver current for the Create below.
  ASSERT_NE(KTDGetModuleInterface("IKTRecordSet", "FAILOPEN"), nullptr);
  EXPECT_EQ(rs->rs.KTDRSet_Create(&h, 0, nullptr, &sink), 64);
  // The handle stays set although its object is gone. It may only be compared with null here;
  // passing it to an entry, even Close, would use a destroyed object.
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(failing.ChildRef(0), 0);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0].code, 64);
  // Makes the fixture's driver current again.
  ASSERT_NE(KTDGetModuleInterface("IKTRecordSet", "stubdrv"), nullptr);
}

TEST_F(Entries, FailuresOutsideReporting) {
  // A factory without an object: -2 with bit 0 set, nothing reported.
  driver.factoryFails = true;
  KTDHRS__* h = nullptr;
  // In two's complement -2 ends in bits 10; setting bit 0 gives 11, which is -1.
  EXPECT_EQ(rs->rs.KTDRSet_Create(&h, 0, nullptr, &sink), -1);
  EXPECT_EQ(mrs->KTDMRSet_Create(&h, 0, nullptr, &sink), -1);
  EXPECT_TRUE(sink.got.empty());
  driver.factoryFails = false;

  // Reporting that itself raises gives that code with bit 0 set.
  StubRecordSet* r = open(&sink);
  r->failReporting = true;
  r->act = {Act::Raise, 64, "first"};
  // 64 is the code raised by the reporting, and 64 | 1 = 65; the sink gets nothing.
  EXPECT_EQ(rs->rs.KTDRSet_MoveNext(ktd::ktdHandleOf(r)), 65);
  r->failReporting = false;

  // An object with a child is not destroyed by its close entry.
  auto* child = new StubRecordSet(r);
  sink.got.clear();
  // 129 is 128 with bit 0 set. The refusal leaves both objects alive and reports nothing, so the
  // child must be deleted first and the parent closed again, as done below.
  EXPECT_EQ(rs->rs.KTDRSet_Close(ktd::ktdHandleOf(r)), 129);
  EXPECT_EQ(live, 2);
  EXPECT_TRUE(sink.got.empty());
  delete child;
  r->act = {};
  close(r);
}

// The multi table carries the ordinary entries in its rs part, and they work on the same handle.
// CloseMulti behaves like Close: a failing close step gives 4, reaches the sink, and still
// destroys the object.
TEST_F(Entries, MultiRecordsetSlots) {
  KTDHRS__* h = nullptr;
  ASSERT_EQ(mrs->KTDMRSet_Create(&h, 0, nullptr, &sink), 3);
  auto* m = static_cast<StubMulti*>(ktd::ktdRecordSetOf(h));
  EXPECT_EQ(mrs->KTDMRSet_SwitchRecordset(h, 2), 3);
  EXPECT_EQ(m->switched, 2);
  m->act.value = 256;
  EXPECT_EQ(mrs->rs.KTDRSet_MoveNext(h), 256);
  m->closeAct = {Act::RuntimeError, 0, "close failed"};
  EXPECT_EQ(mrs->KTDMRSet_CloseMulti(h), 4);
  EXPECT_EQ(live, 0);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_STREQ(sink.got[0].message, "close failed");
}

// A driver is the root of the tree: Query(0) gives the driver itself, and the other numbers give
// null as it has no parent. These calls bypass the entries, so their errors arrive as XKTDrv
// exceptions instead of codes.
TEST(Framework, TreeRulesAndTheirErrors) {
  StubDriver driver;
  EXPECT_EQ(driver.Query(0), &driver);
  EXPECT_EQ(driver.Query(1), nullptr);
  EXPECT_EQ(driver.Query(2), nullptr);
  EXPECT_EQ(driver.Query(9), nullptr);
  // The handle's value is the address of the driver object, so the two must compare equal.
  EXPECT_EQ(reinterpret_cast<void*>(*driver.GetHandle()), static_cast<void*>(&driver));

  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
    const char* message;
  } cases[] = {
      {"driver has no handler", [&] { driver.ReportError(XKTDrv(4, "x", nullptr, true)); }, 4,
       "There's no available error handler."},
      {"bad child operation", [&] { driver.ChildRef(3); }, 64, "Invalid parameters."},
      {"thread mode 2 without parent", [] { StubRecordSet orphan(nullptr); }, 4,
       "Thread mode undefined."},
  };
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const XKTDrv& e) {
      EXPECT_EQ(e.Code(), c.code) << c.what;
      EXPECT_STREQ(e.what(), c.message) << c.what;
      EXPECT_TRUE(e.Notify()) << c.what;
    }
  }
  // The orphan's constructor raised, so it must not have been counted as alive.
  EXPECT_EQ(live, 0);
}

TEST(Framework, MessageTable) {
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {
      {1000, "Error: no error."},
      {1001, "General fault. "},
      {1002, "Memory allocation error."},
      {1004, "Handle has a child!"},
      {1007, "Invalid parameters."},
      {1013, "Conversion error"},
      {1014, "Invalid query: cannot build update string"},
      {1019, "Can't update read-only recordset"},
      {1020, "Null in key"},
  };
  for (auto& c : cases) EXPECT_EQ(ktdLoadMessage(c.id), c.text);
  // Ids just below and above the table, and a negative one, get the fallback text. rfind at
  // position 0 tests only the beginning, as the number at the end may vary.
  for (int32_t id : {999, 1021, -1})
    EXPECT_EQ(
        ktdLoadMessage(id).rfind(
            "Error description unavailable. Can't load the resource. Windows error code = ", 0),
        0u);
}

// Follows the current driver through its changes: constructing a driver makes it current, naming a
// registered one switches to it, and an unknown name changes nothing. When the current driver is
// destroyed, the one registered before it takes over again.
TEST(Framework, RegistryFollowsTheNamedDriver) {
  ktd::KTDDrv* before = ktd::ktdCurrentDriver();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->Name(), "rowcache");
  {
    StubDriver stub;
    EXPECT_EQ(ktd::ktdCurrentDriver(), &stub);
    EXPECT_NE(KTDGetModuleInterface("IKTRecordSet", "RowCache"), nullptr);
    EXPECT_EQ(ktd::ktdCurrentDriver(), before);
    // Naming a registered driver makes it current even when it then refuses.
    EXPECT_EQ(KTDGetModuleInterface("IKTEnv", "STUBDRV"), nullptr);
    EXPECT_EQ(ktd::ktdCurrentDriver(), &stub);
    EXPECT_EQ(KTDGetModuleInterface("IKTRecordSet", "nosuch"), nullptr);
    EXPECT_EQ(ktd::ktdCurrentDriver(), &stub);
  }
  // A destroyed driver leaves the registry.
  EXPECT_EQ(ktd::ktdCurrentDriver(), before);
  EXPECT_EQ(KTDGetModuleInterface("IKTRecordSet", "stubdrv"), nullptr);
  // The module's own driver makes recordsets; one without a command fails.
  KTDHRS__* h = nullptr;
  auto table =
      static_cast<const tagIKTRecordSet*>(KTDGetModuleInterface("IKTRecordSet", "rowcache")->table);
  // The refusal also has to leave no child behind, which the count on the next line checks; there
  // is no sink, so only the code comes back.
  EXPECT_EQ(table->rs.KTDRSet_Create(&h, 0, nullptr, nullptr), 64);
  EXPECT_EQ(ktd::ktdCurrentDriver()->ChildRef(0), 0);
}

}  // namespace

namespace {

// Acquire and release are counted. Of the four raises the first finds the channel closed, the
// second has two users, the third still has one, and the fourth comes after the last release, so
// exactly two are logged. The environment is set before the first acquire and cleared after the
// last release.
TEST(Framework, RaisesAreTracedWhileTheChannelIsOpen) {
  kttest::TempDir dir;
  std::string log = dir.file("trace.log");
  ::setenv("KTTRACE_DOUBLE_LOG", log.c_str(), 1);
  ::setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
  StubDriver driver;
  // ChildRef refuses operation 3 with code 64, the invalid parameters error that the search below
  // looks for as resId 1007.
  auto raise = [&] {
    try {
      driver.ChildRef(3);
    } catch (const XKTDrv&) {
    }
  };
  raise();
  ktdTraceAcquire();
  ktdTraceAcquire();
  raise();
  ktdTraceRelease();
  raise();
  ktdTraceRelease();
  raise();
  ::unsetenv("KTTRACE_DOUBLE_LOG");
  ::unsetenv("KTTRACE_DOUBLE_ANALISE");
  std::string text = kttest::readFile(log);
  size_t count = 0;
  // Moving one character past each match lets the next search find the following one instead of
  // the same one again.
  for (size_t at = 0; (at = text.find("|KTDEngine|Exception|1|Exception: code=64, resId=1007",
                                      at)) != std::string::npos;
       ++at)
    ++count;
  EXPECT_EQ(count, 2u) << text;
  EXPECT_NE(text.find("trace KTDRecordset|"), std::string::npos) << text;
  // Every acquire has been paired with a release, so no user of the channel is left for later
  // tests.
  EXPECT_EQ(ktdTraceUsers(), 0);
}

}  // namespace

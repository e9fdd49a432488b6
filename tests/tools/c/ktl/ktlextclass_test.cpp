// Native classes of the test extension libktltest.so and script classes:
// layout, member access by name and by id, constructors and destructors,
// the object messages, extension objects, and scripts that use them.
#include "ktl/ktlextclass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlextlib.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"

namespace ktlextclass_test {

using ktltest::intCell;

// Script output ends up here: SetUp's host hook answers the print setup message by installing
// capture, which has no context argument and so needs a buffer at namespace level. SetUp and run()
// clear it, so a test that prints by other means must clear it first.
std::string printed;
void capture(const char* text) { printed += text; }

// The test extension, loaded once for the process as the interpreter's
// loader loads it.
struct Ext {
  void* handle = nullptr;
  // Looks a name up in the loaded library and gives null when the lookup leaves p unset. Functions
  // are asked for as sym<void> and then cast with reinterpret_cast, because static_cast cannot
  // turn a void* into a function pointer.
  template <class T>
  T* sym(const char* name) {
    void* p = nullptr;
    ktlExtLibProc(handle, name, &p);
    return static_cast<T*>(p);
  }
  Ext() { ktlExtLibLoad(&handle, KT_KTLTEST_EXT); }
};
// The library is loaded at the first call and stays loaded, as Ext has no destructor. Its counters
// therefore keep their values from one test to the next.
Ext& ext() {
  static Ext e;
  return e;
}
// Gives a reference into the library's own data, so a test can both read a count and assign an
// answer that steers the native constructors. The name must be exported, since the looked-up
// pointer is dereferenced without a check.
int32_t& counter(const char* name) { return *ext().sym<int32_t>(name); }

// AddModuleObjects takes no argument and adds its classes to whatever module is current, so m is
// made current for the call. The former module is put back afterwards, or later registrations
// would land in m.
void fillModule(ScriptModule* m) {
  ScriptModule* before = ktlSetCurModule(m);
  reinterpret_cast<void (*)()>(ext().sym<void>("AddModuleObjects"))();
  ktlSetCurModule(before);
}

// Fixture that registers the extension's classes as module "ktltest", captures printed text and
// error records through the host hook, and offers run() for whole scripts. Tests that work on
// objects directly open and close a run themselves where they need one.
class ExtClassTest : public ktltest::CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    ASSERT_NE(ext().handle, nullptr);
    // The hook set by the base fixture is kept and called last for every message, so its answer is
    // still the one the interpreter gets. Replacing it without this call would cut off the base
    // fixture's handling.
    auto inner = host.onMessage;
    host.onMessage = [inner, this](int code, void* data) {
      if (code == kMsgPrintSetup) static_cast<KtlPrintSetup*>(data)->output = capture;
      if (code == kMsgErrorPrinted) {
        // Texts are appended, so one run with several errors can be searched as a whole. run()
        // clears errorText but not errorCodes, which grows through the test; tests look at its
        // last entry.
        errorText += static_cast<ScriptErrRec*>(data)->text;
        errorCodes.push_back(static_cast<ScriptErrRec*>(data)->code);
      }
      return inner ? inner(code, data) : 0;
    };
    // The system module goes in before "ktltest". The provider test depends on this order:
    // KtlTimer has number 0 there and TPoint number 1.
    ktlSystemModule(st);
    ktlNewNativeModule(st, "ktltest", fillModule, nullptr, nullptr, nullptr);
    // The counters outlive a test. A ktltestCtorAnswer left at 1, for example, would make the next
    // test's make("TPoint") return null.
    for (const char* c : {"ktltestCtor2Answer", "ktltestCtorAnswer", "ktltestCtorCalls",
                          "ktltestFinalised", "ktltestDestructed", "ktltestCtor2Calls"})
      counter(c) = 0;
    printed.clear();
  }

  ExtClassObj* cls(const char* name) { return extClassFind(name); }
  // Creates an instance without an outer object, so it counts its own references. The caller owns
  // the reference and has to release it.
  void* make(const char* name) { return extInstanceCreate(cls(name), nullptr); }

  // Runs the module body; the printed text.
  std::string run(const std::string& text) {
    printed.clear();
    errorText.clear();
    EXPECT_EQ(compile(text), 1) << text;
    // Without a compiled module there is nothing to run, and ok keeps the result of an earlier
    // run.
    if (!module) return "";
    EXPECT_TRUE(ktlRunBegin());
    ok = ktlRunModules(false, st);
    // Checked before the run is closed and for failing scripts too: a runtime error must also
    // leave the value stack at its base.
    EXPECT_EQ(st->stackTop, st->stackBase) << text;
    ktlRunEnd();
    return printed;
  }

  std::string errorText;
  std::vector<int32_t> errorCodes;
  bool ok = false;
};

// The class table numbers properties and methods separately, base members first. TPoint has
// properties 0 to 3 and method 0, so TPoint3 adds Z as property 4 and Sum as method 1. The answer
// tells the two apart: 1 for a property, 0 for a method, -1 for neither.
TEST_F(ExtClassTest, LayoutNumbersPropertiesThenMethodsAndABaseContinues) {
  const KtlClassTable* t = extClassTable();
  ExtClassObj* point = cls("tpoint");
  ExtClassObj* point3 = cls("TPOINT3");
  ASSERT_TRUE(point && point3);
  EXPECT_EQ(t->propertyCount(point), 4);
  EXPECT_EQ(t->methodCount(point), 1);
  EXPECT_EQ(t->propertyCount(point3), 5);
  EXPECT_EQ(t->methodCount(point3), 2);
  int32_t id = 0;
  EXPECT_EQ(t->memberIdByName(point3, "z", &id), 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(t->memberIdByName(point3, "Sum", &id), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(t->memberIdByName(point3, "Move", &id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(t->memberIdByName(point3, "none", &id), -1);
  // A class with dynamic members answers every name as a property.
  EXPECT_EQ(t->memberIdByName(cls("TBag"), "none", &id), 1);
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(t->className(point3), "TPoint3");
  EXPECT_EQ(t->registration(point), 1);
  // Registering again answers the same class object.
  EXPECT_EQ(extClassRegister(extClassDesc(point), 1), point);
}

// On an object, unlike in the class table, properties and methods share one id sequence, with the
// methods after the properties. TPoint3 has five properties, so Move, method 0, has id 5 and Sum,
// method 1, has id 6. Names match in any case.
TEST_F(ExtClassTest, MemberIdsByNameAndInfoById) {
  void* p = make("TPoint3");
  ASSERT_NE(p, nullptr);
  struct Row {
    const char* name;
    int32_t id, kind, index;
  };
  const Row rows[] = {
      {"X", 0, 1, 0},    {"len", 2, 1, 2}, {"Z", 4, 1, 4},
      {"Move", 5, 0, 0}, {"SUM", 6, 0, 1}, {"nothing", -1, -1, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(extObjFindId(p, r.name), r.id) << r.name;
    // Starts at a value that no row expects, so a lookup that leaves the index unwritten fails the
    // comparison.
    int32_t index = -2;
    EXPECT_EQ(extObjLookup(p, r.name, &index), r.kind) << r.name;
    if (r.kind != -1) {
      EXPECT_EQ(index, r.index) << r.name;
    }
  }
  int32_t out = 0;
  EXPECT_EQ(extObjMemberInfo(p, -3, &out), 0);  // Init, a special member
  EXPECT_EQ(out, -3);
  EXPECT_EQ(extObjMemberInfo(p, -5, &out), -1);
  ktlObjTable(p)->release(p);
}

TEST_F(ExtClassTest, PutAndGetFollowTheMemberKinds) {
  ASSERT_TRUE(ktlRunBegin());
  void* p = make("TPoint");
  const ExtObjTable* t = ktlObjTable(p);
  ScriptValue v = ktltest::stringCell("12");
  // Starts at a number that is not the id of x, so the check for 0 below shows that the call wrote
  // it.
  int32_t id = -5;
  // A STRING converts to the member's INTEGER.
  EXPECT_EQ(t->setPropByName(p, "x", &v, &id), 0);
  EXPECT_EQ(id, 0);
  ScriptValue out;
  ktlValInit(&out);
  EXPECT_EQ(t->getPropById(p, 0, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 12");
  // A failed conversion refuses and keeps the value.
  // An OBJECT has no conversion to INTEGER.
  ScriptValue bad;
  ktlValInit(&bad);
  bad.type = kValObject;
  // The cell borrows the pointer without an addRef. It must not be cleared, as clearing an OBJECT
  // cell gives up a reference; the end of the test clears out and v but not this one.
  bad.p = p;
  EXPECT_EQ(t->setPropById(p, 0, &bad), -1);
  EXPECT_EQ(t->getPropByName(p, "X", &out, &id), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 12");
  // UNDEFINED is stored as it is.
  ScriptValue undef;
  ktlValInit(&undef);
  EXPECT_EQ(t->setPropById(p, 1, &undef), 0);
  // The read-only accessor refuses a put; the other takes it.
  ScriptValue five = intCell(5);
  EXPECT_EQ(t->setPropByName(p, "Len", &five, &id), -1);
  EXPECT_EQ(t->getPropByName(p, "Len", &out, &id), 0);
  // Len is X + Y. Y was just made UNDEFINED and adds nothing, so the result is 12 + 0, and the
  // refused put of 5 has left no trace.
  EXPECT_EQ(ktltest::describe(out), "INTEGER 12");
  EXPECT_EQ(t->setPropByName(p, "Tag", &v, &id), 0);
  EXPECT_EQ(t->getPropById(p, 3, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "STRING 12");
  // A method: put by name answers 1; get calls it and answers 2.
  EXPECT_EQ(t->setPropByName(p, "Move", &five, &id), 1);
  EXPECT_EQ(id, 4);
  ktlValClear(&out);
  EXPECT_EQ(t->getPropByName(p, "Move", &out, &id), 2);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 12");
  // By id: get and put among the properties only, call among the methods.
  EXPECT_EQ(t->getPropById(p, 4, &out), -1);
  EXPECT_EQ(t->setPropById(p, 4, &five), -1);
  EXPECT_EQ(t->callById(p, 0), -1);
  EXPECT_EQ(t->setPropByName(p, "nothing", &five, &id), -1);
  EXPECT_EQ(t->getPropById(p, 99, &out), -1);
  ktlValClear(&out);
  ktlValClear(&v);
  t->release(p);
  ktlRunEnd();
}

TEST_F(ExtClassTest, ABaseMemberIsReadAtTheBasePartsAddress) {
  void* p = make("TPoint3");
  ScriptValue v = intCell(7);
  int32_t id = 0;
  EXPECT_EQ(ktlObjTable(p)->setPropByName(p, "Y", &v, &id), 0);
  void* data = nullptr;
  // Answers the object itself if it is of the named class or derived from it, and puts the address
  // of that class's part into data. For an unrelated class both the answer and data become null,
  // as the TBag check shows.
  ASSERT_EQ(extObjStrucField("TPoint", p, &data), p);
  // The TPoint part starts 16 bytes into the TPoint3 data and Y lies 24 bytes into that part, so
  // 40 bytes from the start. An access to Y that used the derived address unchanged would hit the
  // wrong 16 bytes.
  EXPECT_EQ(static_cast<char*>(data) - static_cast<char*>(extInstanceData(p)), 16);
  EXPECT_EQ(ktltest::describe(*reinterpret_cast<ScriptValue*>(static_cast<char*>(data) + 24)),
            "INTEGER 7");
  EXPECT_EQ(extObjStrucField("TBag", p, &data), nullptr);
  EXPECT_EQ(data, nullptr);
  ktlObjTable(p)->release(p);
}

TEST_F(ExtClassTest, ConstructorSwitchesAndTheDestructorCount) {
  struct Row {
    int32_t ctor2, ctor;
    bool made;
    int32_t ctorCalls;
  };
  // The columns are the two constructor answers, whether an instance results, and how often the
  // second constructor step ran. An answer of 3 from the first step skips the second, so {3, 1}
  // still gives an object although the skipped step would have refused; {0, 1} runs it and is
  // refused.
  const Row rows[] = {{0, 0, true, 1}, {3, 0, true, 0}, {0, 1, false, 1}, {3, 1, true, 0}};
  for (const Row& r : rows) {
    counter("ktltestCtor2Answer") = r.ctor2;
    counter("ktltestCtorAnswer") = r.ctor;
    counter("ktltestCtorCalls") = counter("ktltestFinalised") = counter("ktltestDestructed") = 0;
    void* p = make("TPoint");
    EXPECT_EQ(p != nullptr, r.made) << r.ctor2 << r.ctor;
    EXPECT_EQ(counter("ktltestCtorCalls"), r.ctorCalls) << r.ctor2 << r.ctor;
    // This counter is not set back between the rows, so only its being above zero can be checked.
    EXPECT_EQ(counter("ktltestCtor2Calls") > 0, true);
    if (!p) {
      // A refused instance goes away without its Destructor, as its construction was never
      // completed.
      EXPECT_EQ(counter("ktltestDestructed"), 0);
      continue;
    }
    EXPECT_EQ(ktlObjTable(p)->optional18(p, 3), r.ctor2);
    EXPECT_EQ(ktlObjTable(p)->message(p, kObjMsgFinalise, nullptr), 0);
    ktlObjTable(p)->release(p);
    // Finalised once (the message ran it), then the Destructor.
    EXPECT_EQ(counter("ktltestFinalised"), 1);
    EXPECT_EQ(counter("ktltestDestructed"), 1);
  }
  // While OBJECT cells do not release, the end runs neither.
  counter("ktltestCtor2Answer") = counter("ktltestCtorAnswer") = 0;
  counter("ktltestFinalised") = counter("ktltestDestructed") = 0;
  void* p = make("TPoint");
  // The setting stays in force until it is changed again, so it is turned back on right after the
  // release. Left off, later tests would see no Destructor calls.
  ktlSetObjRelease(false);
  ktlObjTable(p)->release(p);
  ktlSetObjRelease(true);
  EXPECT_EQ(counter("ktltestDestructed"), 0);
}

TEST_F(ExtClassTest, AnOuterObjectCountsForItsPart) {
  // A counted outer object: the part forwards its references to it.
  struct Outer {
    const ExtObjTable* table;
    int32_t refs = 1;
  };
  // The instance may call through this table for as long as it has its outer object, so the table
  // is static. Lambdas without captures convert to the plain function pointers it holds.
  static ExtObjTable outerTable{};
  outerTable.size = kExtObjTableSize;
  outerTable.addRef = [](void* o) { return ++static_cast<Outer*>(o)->refs; };
  outerTable.release = [](void* o) { return --static_cast<Outer*>(o)->refs; };
  Outer outer{&outerTable};
  counter("ktltestDestructed") = 0;
  void* p = extInstanceCreate(cls("TPoint"), &outer);
  // The library has noted the word its first constructor step received: the outer pointer was
  // passed through unchanged.
  EXPECT_EQ(*ext().sym<void*>("ktltestCtor2Word"), &outer);
  // outer.refs starts at 1, so addRef through the part answers 2 and release answers 1. These are
  // the outer object's numbers, not a count kept by the part.
  EXPECT_EQ(ktlObjTable(p)->addRef(p), 2);
  EXPECT_EQ(ktlObjTable(p)->release(p), 1);
  // The outer object ends it through its own counter.
  void* own = extObjNative(p);
  ASSERT_NE(own, p);
  EXPECT_EQ(ktlObjTable(own)->release(own), 0);
  EXPECT_EQ(counter("ktltestDestructed"), 1);
}

// Records 100-105 of TPoint3, field by field.
TEST_F(ExtClassTest, MessagesDescribeTheMembers) {
  void* p = make("TPoint3");
  const ExtObjTable* t = ktlObjTable(p);
  KtlMemberCounts c{};
  ASSERT_EQ(t->message(p, kObjMsgCounts, &c), 0);
  EXPECT_EQ(c.dataMembers, 3);
  EXPECT_EQ(c.accessors, 2);
  EXPECT_EQ(c.getters, 2);
  EXPECT_EQ(c.setters, 1);
  EXPECT_EQ(c.methods, 7);  // Move, Sum and the five special members
  EXPECT_EQ(c.dynamic, 0);
  // The groups are sums of the counts above: 2 getters + 1 setter + 7 methods = 10, and 3 data
  // members + 2 accessors = 5. They give the number of valid indexes for the listing messages, so
  // index 10 of message 104 and index 5 of message 102 are the first refused.
  EXPECT_EQ(c.methodGroup, 10);
  EXPECT_EQ(c.dataGroup, 3);
  EXPECT_EQ(c.propertyGroup, 5);
  struct Row {
    int32_t message, key;
    int32_t answer, id;
    const char* name;
    uint8_t type;
    intptr_t extra;
    uint8_t kind, flags;
  };
  // Message 102 lists data members and accessors, 103 data members alone, and 104 getters, setters
  // and then methods. In 104, indexes 0 and 1 are getters, 2 is the setter, 3 is Move, 4 to 8 are
  // the special members and 9 is Sum. Message 105 goes by id and merges the kinds: Tag has a
  // getter (2) and a setter (4), so its kind is 6, while Len has 2.
  const Row rows[] = {
      {102, 0, 0, 0, "X", kValInteger, 11, 8, 0}, {102, 2, 0, 2, "Len", 0, 13, 8, 1},
      {102, 3, 0, 3, "Tag", 0, 14, 8, 0},         {102, 4, 0, 4, "Z", kValInteger, 21, 8, 0},
      {102, 5, -1, 0, nullptr, 0, 0, 0, 0},       {103, 2, 0, 4, "Z", kValInteger, 21, 8, 0},
      {103, 3, -1, 0, nullptr, 0, 0, 0, 0},       {104, 0, 0, 2, "Len", 0, 13, 2, 0},
      {104, 1, 0, 3, "Tag", 0, 14, 2, 0},         {104, 2, 0, 3, "Tag", 0, 14, 4, 0},
      {104, 3, 0, 5, "Move", 0, 15, 1, 0},        {104, 4, 0, -3, "", 0, 0, 1, 4},
      {104, 9, 0, 6, "Sum", 0, 22, 1, 0},         {104, 10, -1, 0, nullptr, 0, 0, 0, 0},
      {105, 6, 0, 6, "Sum", 0, 22, 1, 0},         {105, 2, 0, 2, "Len", 0, 13, 2, 1},
      {105, 3, 0, 3, "Tag", 0, 14, 6, 0},         {105, 1, 0, 1, "Y", kValInteger, 12, 8, 0},
      {105, 40, -1, 40, nullptr, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    KtlMemberInfo rec{};
    // The record is both input and output. Message 105 reads the id from it, the others the index,
    // so the key goes into a different field.
    if (r.message == 105)
      rec.id = r.key;
    else
      rec.index = r.key;
    const std::string at = std::to_string(r.message) + "/" + std::to_string(r.key);
    ASSERT_EQ(t->message(p, r.message, &rec), r.answer) << at;
    if (r.answer == -1) continue;
    EXPECT_EQ(rec.id, r.id) << at;
    EXPECT_STREQ(rec.name, r.name) << at;
    EXPECT_EQ(rec.valueType, r.type) << at;
    EXPECT_EQ(rec.extra, r.extra) << at;
    EXPECT_EQ(rec.kind, r.kind) << at;
    EXPECT_EQ(rec.flags, r.flags) << at;
    EXPECT_EQ(rec.altName, nullptr) << at;
  }
  // The object keeps one word for its user. The first call stores 9 and answers the 0 that was
  // there; the second answers the 9.
  EXPECT_EQ(t->message(p, kObjMsgWord, reinterpret_cast<void*>(uintptr_t(9))), 0);
  EXPECT_EQ(t->message(p, kObjMsgWord, nullptr), 9);
  EXPECT_EQ(t->message(p, 999, nullptr), -1);
  t->release(p);
}

TEST_F(ExtClassTest, MemberFlagsReserveTheDynamicRange) {
  KtlClassDesc* bag = extClassDesc(cls("TBag"));
  // The declared flags moved into the hint byte; the layout is cached.
  EXPECT_EQ(bag->laidOut, 1);
  EXPECT_EQ(bag->members[0].idHint, 2);
  EXPECT_EQ(bag->members[0].id, 0);
  // Fixed takes id 0 and the next three ids are reserved for dynamic members, so the following
  // property would get 4. D1 and D2 are the dynamic members with index 1 and 2, which gives them
  // ids 1 + 1 = 2 and 1 + 2 = 3.
  EXPECT_EQ(bag->dynamicBase, 1);
  EXPECT_EQ(bag->nextProperty, 4);
  ASSERT_TRUE(ktlRunBegin());
  void* b = extInstanceCreate(cls("TBag"), nullptr);
  const ExtObjTable* t = ktlObjTable(b);
  ScriptValue v = intCell(42), out;
  ktlValInit(&out);
  int32_t id = 0;
  // A dynamic property gives -1 as its out id; a dynamic method its id.
  EXPECT_EQ(t->setPropByName(b, "d1", &v, &id), 0);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(t->memberId(b, "D1"), 2);
  EXPECT_EQ(t->getPropById(b, 2, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 42");
  EXPECT_EQ(t->setPropByName(b, "D2", &v, &id), 0);
  EXPECT_EQ(id, 3);
  KtlMemberCounts c{};
  t->message(b, kObjMsgCounts, &c);
  EXPECT_EQ(c.dynamic, 3);
  // One declared property and three dynamic ones.
  EXPECT_EQ(c.propertyGroup, 4);
  KtlMemberInfo rec{};
  rec.index = 2;  // the second dynamic member after Fixed
  ASSERT_EQ(t->message(b, kObjMsgProperty, &rec), 0);
  EXPECT_STREQ(rec.name, "D1");
  EXPECT_EQ(rec.id, 2);
  EXPECT_EQ(rec.kind, 8);
  // The record is emptied before it is used again, so a field left from the last answer cannot
  // pass for a new one.
  rec = {};
  rec.index = 0;
  ASSERT_EQ(t->message(b, kObjMsgProperty, &rec), 0);
  EXPECT_EQ(rec.flags, 2);
  rec = {};
  rec.id = 3;
  ASSERT_EQ(t->message(b, kObjMsgMemberById, &rec), 0);
  EXPECT_STREQ(rec.name, "D2");
  ktlValClear(&out);
  t->release(b);
  ktlRunEnd();
}

TEST_F(ExtClassTest, ExtensionMembersGetIdsFrom2000) {
  ASSERT_TRUE(ktlRunBegin());
  void* p = make("TPoint");
  void* e = reinterpret_cast<void* (*)()>(ext().sym<void>("ktltestNewExt"))();
  extObjAttach(p, e);
  ktlObjTable(e)->release(e);  // the instance holds it now
  const ExtObjTable* t = ktlObjTable(p);
  // Ids for members of attached objects are handed out as names are first asked for: Extra gets
  // 2000 and Hello 2001. Asking in another order would swap them, so the numbers below depend on
  // these lines.
  EXPECT_EQ(t->memberId(p, "Extra"), 2000);
  EXPECT_EQ(t->memberId(p, "Hello"), 2001);
  EXPECT_EQ(t->memberId(p, "EXTRA"), 2000);  // an existing pair keeps its id
  ScriptValue v = intCell(77), out;
  ktlValInit(&out);
  EXPECT_EQ(t->setPropById(p, 2000, &v), 0);
  EXPECT_EQ(t->getPropById(p, 2000, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 77");
  int32_t index = 0;
  EXPECT_EQ(t->memberKind(p, 2001, &index), 0);
  EXPECT_EQ(index, 6);
  // extObjInvoke: operation 3 on a method calls it and answers 2.
  EXPECT_EQ(extObjInvoke(p, 2001, 3, 0, nullptr, &out, nullptr), 2);
  EXPECT_EQ(ktltest::describe(out), "STRING hello");
  EXPECT_EQ(extObjInvoke(p, 2000, 1, 0, nullptr, &out, nullptr), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 77");
  EXPECT_EQ(extObjInvoke(p, 2000, 8, 0, nullptr, &out, nullptr), 0);
  // A native method through invoke, with its arguments.
  ScriptValue args[2] = {intCell(2), intCell(1)};  // the last argument first
  // X and Y are still UNDEFINED and count as 0, so Move(1, 2) gives 1 + 2 = 3. The sum would be
  // the same with the arguments swapped, so this does not check their order.
  EXPECT_EQ(extObjInvoke(p, extObjFindId(p, "Move"), 0, 2, args, &out, nullptr), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 3");
  EXPECT_EQ(st->stackTop, st->stackBase);
  ktlValClear(&out);
  t->release(p);
  ktlRunEnd();
}

// Tag holds a string on the heap. Each round clears its own cell while the instance still holds
// the property, then releases the instance, so the two must not free the same text; a double free
// or a leak adds up over the 10000 rounds.
TEST_F(ExtClassTest, ManyInstancesComeAndGo) {
  ExtClassObj* c = cls("TPoint3");
  for (int i = 0; i < 10000; ++i) {
    void* p = extInstanceCreate(c, nullptr);
    ASSERT_NE(p, nullptr);
    ScriptValue v = ktltest::stringCell("a text that is freed");
    int32_t id = 0;
    ktlObjTable(p)->setPropByName(p, "Tag", &v, &id);
    ktlValClear(&v);
    ktlObjTable(p)->release(p);
  }
}

TEST_F(ExtClassTest, ScriptsCreateAndUseNativeObjects) {
  struct Row {
    const char* source;
    const char* out;
  };
  // The first row converts "12" on the put, so adding 1 gives 13. In the second, (1, 2) moved by
  // (3, 4) becomes (4, 6), and both Move's result and Len are 10. The third passes its argument to
  // the constructor, which sets X.
  const Row rows[] = {
      {"VAR p = TPoint();\np.X = \"12\";\nPrintLn(p.X + 1);", "13\r\n"},
      {"VAR p = TPoint(); p.X = 1; p.Y = 2; VAR s = p.Move(3, 4); PrintLn(s, \" \", p.Len);",
       "10 10\r\n"},
      {"VAR p = TPoint(5); PrintLn(p.X);", "5\r\n"},
      {"VAR q = TPoint3(); q.X = 1; q.Z = 2; PrintLn(q.Sum());", "3\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.source), r.out) << r.source;
}

TEST_F(ExtClassTest, ScriptClassesOverrideAndCheckTheirPropertyTypes) {
  struct Row {
    const char* source;
    const char* out;
    bool ok;
    const char* error;
  };
  // In the first row G is inherited from A but calls B's F, so x.G() gives 2. In the last row the
  // class body sets X to 9 when the instance is made; after X = 2, Shift moves the point to (3,
  // 1), and X + Len is 3 + 4 = 7.
  const Row rows[] = {
      {"CLASS A MACRO F() RETURN 1; END; MACRO G() RETURN F(); END; END;\n"
       "CLASS (A) B MACRO F() RETURN 2; END; END;\n"
       "VAR x = B(); PrintLn(x.G()); VAR y = A(); PrintLn(y.G());",
       "2\r\n1\r\n", true, ""},
      {"CLASS A VAR n = 3; MACRO Twice() RETURN n * 2; END; END;\n"
       "VAR x = A(); PrintLn(x.n); x.n = 5; PrintLn(x.Twice(), \" \", x.n);",
       "3\r\n10 5\r\n", true, ""},
      {"CLASS A END; CLASS B END; CLASS H VAR p : B; END;\n"
       "VAR v = H(); v.p = B(); VAR k = v.p; v.p = A();\nPrintLn(\"not here\");",
       "", false, "Bad class type used"},
      {"CLASS H VAR n : INTEGER; END; VAR v = H(); v.n = \"7\"; PrintLn(v.n + 1);", "8\r\n", true,
       ""},
      // A class derived from a native class passes unknown names to it.
      {"CLASS (TPoint) P VAR name = \"p\"; END;\n"
       "VAR v = P(); v.X = 4; PrintLn(v.X, v.name, v.Len, v._extObj.X);",
       "4p44\r\n", true, ""},
      // Inside the class the native members are reached by their names.
      {"CLASS (TPoint) P X = 9; MACRO Shift() Move(1, 1); RETURN X + Len; END; END;\n"
       "VAR v = P(); PrintLn(v.X); v.X = 2; PrintLn(v.Shift());",
       "9\r\n7\r\n", true, ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(run(r.source), r.out) << r.source;
    EXPECT_EQ(ok, r.ok) << r.source;
    // An empty text is found in any string, so this checks nothing for rows without an expected
    // error. For those, ok carries the check.
    EXPECT_NE(errorText.find(r.error), std::string::npos) << r.source << ": " << errorText;
  }
}

TEST_F(ExtClassTest, ANativeBaseShowsThroughShiftedIds) {
  ASSERT_EQ(compile("CLASS (TPoint) P VAR a; MACRO Go() END; END;"), 1);
  void* v = selfInfoCreate(symbol("P"));
  ASSERT_NE(v, nullptr);
  const ExtObjTable* t = ktlObjTable(v);
  // The native ids come first; its own ids seen from outside are + 4000.
  EXPECT_EQ(t->memberId(v, "a"), 4);
  EXPECT_EQ(t->memberId(v, "Go"), 6);
  // Move has native id 4, which is also the id of the script property a. The native one is
  // therefore answered as 4 + 4000, and memberKind takes that number back.
  EXPECT_EQ(t->memberId(v, "Move"), 4004);
  EXPECT_EQ(t->memberId(v, "_extObj"), -10);
  EXPECT_EQ(t->memberId(v, "none"), -1);
  int32_t out = 0;
  EXPECT_EQ(t->memberKind(v, 4004, &out), 0);
  EXPECT_EQ(t->memberKind(v, 6, &out), 0);
  // Go is method slot 1, because the native Move takes slot 0.
  EXPECT_EQ(out, 1);
  KtlMemberCounts c{};
  ASSERT_EQ(t->message(v, kObjMsgCounts, &c), 0);
  // Two getters, one setter, Move, the five special members and Go. The properties are TPoint's
  // four and a.
  EXPECT_EQ(c.methodGroup, 10);
  EXPECT_EQ(c.propertyGroup, 5);
  struct Row {
    int32_t index, id;
    const char* name;
    uint8_t kind;
  };
  // Only the native method entries move into the instance's slot ids: Move
  // (native id 4) is slot 0, id 5 here; the setter of Tag keeps its id 3.
  const Row rows[] = {{2, 3, "Tag", 4}, {3, 5, "Move", 1}, {9, 6, "Go", 1}};
  for (const Row& r : rows) {
    KtlMemberInfo rec{};
    rec.index = r.index;
    ASSERT_EQ(t->message(v, kObjMsgMethod, &rec), 0) << r.index;
    EXPECT_EQ(rec.id, r.id) << r.index;
    EXPECT_STREQ(rec.name, r.name) << r.index;
    EXPECT_EQ(rec.kind, r.kind) << r.index;
  }
  KtlMemberInfo rec{};
  rec.index = 10;
  EXPECT_EQ(t->message(v, kObjMsgMethod, &rec), -1);
  rec = {};
  rec.index = 4;
  ASSERT_EQ(t->message(v, kObjMsgProperty, &rec), 0);
  EXPECT_STREQ(rec.name, "a");
  EXPECT_EQ(rec.id, 4);
  t->release(v);
  // A native base that refuses to be made leaves no instance.
  counter("ktltestCtorAnswer") = 1;
  // The native part is made along with the script instance, so a refusing native constructor makes
  // the whole creation fail with null.
  EXPECT_EQ(selfInfoCreate(symbol("P")), nullptr);
  counter("ktltestCtorAnswer") = 0;
}

TEST_F(ExtClassTest, TheDestructorRunsOnceWhileARunIsActive) {
  struct Row {
    const char* source;
    const char* out;
    bool ok;
  };
  // In the first row v and w hold the same object. Setting v to 0 leaves one reference, so "one"
  // is printed first; setting w to 0 drops the last, and "gone" comes before "two".
  const Row rows[] = {
      {"CLASS D MACRO Destructor() PrintLn(\"gone\"); END; END;\n"
       "VAR v = D(); VAR w = v; v = 0; PrintLn(\"one\"); w = 0; PrintLn(\"two\");",
       "one\r\ngone\r\ntwo\r\n", true},
      // Reading _extObj of a class without native base: no such member.
      {"CLASS D END; VAR v = D(); VAR n = v._extObj;", "", false},
      {"CLASS (TPoint) P END; VAR v = P();", "", false},
  };
  counter("ktltestCtorAnswer") = 0;
  for (const Row& r : rows) {
    // Makes the native constructor refuse, so P() fails the run. The answer stays at 1 for the
    // rows that follow, so a row that needs a working TPoint has to come earlier.
    if (std::strstr(r.source, "TPoint")) counter("ktltestCtorAnswer") = 1;
    EXPECT_EQ(run(r.source), r.out) << r.source;
    EXPECT_EQ(ok, r.ok) << r.source;
  }
  counter("ktltestCtorAnswer") = 0;
  // Outside a run the destructor is not called.
  ASSERT_EQ(compile("CLASS D MACRO Destructor() PrintLn(\"gone\"); END; END;"), 1);
  // No run clears the buffer here, and the text of the last row must not be mistaken for
  // destructor output.
  printed.clear();
  void* v = selfInfoCreate(symbol("D"));
  ASSERT_NE(v, nullptr);
  ktlObjTable(v)->release(v);
  EXPECT_EQ(printed, "");
  // The state's end destroys what is left without it.
  EXPECT_NE(selfInfoCreate(symbol("D")), nullptr);
}

TEST_F(ExtClassTest, TheProviderDescribesTheClassesInRegistrationOrder) {
  struct Row {
    const char* name;
    const char* className;
  };
  // The system module's KtlTimer comes first.
  const Row rows[] = {{"$KtlSelfInfo0", "KtlTimer"}, {"$KtlSelfInfo1", "TPoint"},
                      {"$KtlSelfInfo2", "TPoint3"},  {"$KtlSelfInfo3", "TBag"},
                      {"$KtlSelfInfo4", nullptr},
                      {"$KtlSelfInfo", nullptr},   {"$KtlSelfInfo1x", nullptr},
                      {"$KtlSelfInfo-1", nullptr}, {"tbag", "TBag"},
                      {"TNone", nullptr}};
  for (const Row& r : rows) {
    auto* desc = static_cast<KtlClassDesc*>(extClassSelfInfo(r.name));
    if (!r.className) {
      EXPECT_EQ(desc, nullptr) << r.name;
      continue;
    }
    ASSERT_NE(desc, nullptr) << r.name;
    EXPECT_STREQ(desc->name, r.className) << r.name;
  }
  // Through the interpreter's providers: objects by class name.
  ktlInitProviders();
  void* p = ktlProviderObject("tpoint3", 0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(ktlObjTable(p)->className(p), "TPoint3");
  ktlObjTable(p)->release(p);
  EXPECT_EQ(ktlProviderObject("TNone", 0), nullptr);
}

// An object that counts its references and keeps the last notification.
struct Noted {
  const ExtObjTable* table;
  int32_t refs = 1, code = 0, notes = 0;
};

TEST_F(ExtClassTest, GlobalsHoldingAnObjectAreNotifiedAndListed) {
  static ExtObjTable notedTable{};
  notedTable.size = kExtObjTableSize;
  notedTable.addRef = [](void* o) { return ++static_cast<Noted*>(o)->refs; };
  notedTable.release = [](void* o) { return --static_cast<Noted*>(o)->refs; };
  notedTable.message = [](void* o, int32_t m, void* data) {
    auto* n = static_cast<Noted*>(o);
    if (m != kObjMsgNotify) return -1;
    ++n->notes;
    // The notification code travels in the data pointer itself, not in memory it points to, so it
    // is cast back and never dereferenced.
    n->code = int32_t(reinterpret_cast<uintptr_t>(data));
    return 0;
  };
  Noted noted{&notedTable};
  ASSERT_EQ(compile("VAR g, h, other = 1;"), 1);
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = &noted;
  // Each copy into a global adds a reference, taking refs from 1 to 3, while cell itself only
  // borrows. The object lives on the stack, so both globals must be cleared before the test ends;
  // the check for refs 1 shows that they gave back what they took.
  ktlValCopy(&cell, &symbol("G")->value);
  ktlValCopy(&cell, &symbol("H")->value);
  ktlNotifyObjects(7);
  // The same object is told twice, once for each global that holds it, not once for each object.
  EXPECT_EQ(noted.notes, 2);
  EXPECT_EQ(noted.code, 7);
  // The listing goes to the print output of a run.
  ASSERT_TRUE(ktlRunBegin());
  printed.clear();
  EXPECT_EQ(ktlDumpObjectGlobals(&noted), 2);
  ktlRunEnd();
  // The globals are listed with the last declared first, so H comes before G.
  EXPECT_EQ(printed, "-- Global var H in module T\r\n-- Global var G in module T\r\n");
  EXPECT_EQ(ktlDumpObjectGlobals(nullptr), 0);
  ktlValClear(&symbol("G")->value);
  ktlValClear(&symbol("H")->value);
  EXPECT_EQ(noted.refs, 1);
}

void fillGlobals(ScriptModule* m) {
  ScriptModule* before = ktlSetCurModule(m);
  ktlAddClassGlobal("gPoint", kValObject, 0, "TPoint3", nullptr, nullptr);
  ktlAddClassGlobal("gCount", kValInteger, 0, nullptr, nullptr, [](ScriptSymbol* g) {
    const int32_t five = 5;
    ktlSetGlobal(g, kValInteger, &five);
  });
  // No class TNone is registered, so this object cannot be made and the start of the module fails.
  ktlAddClassGlobal("gNone", kValObject, 0, "TNone", nullptr, nullptr);
  const int32_t seven = 7;
  // The value is passed by the address of a local, so it has to be taken over during the call;
  // seven is gone once this function returns.
  ktlAddObjectGlobal("GSEVEN", kValInteger, 0x20, &seven);
  ktlSetCurModule(before);
}

TEST_F(ExtClassTest, ClassGlobalsGetTheirObjectsAsTheirModuleStarts) {
  ktlNewNativeModule(st, "globals", fillGlobals, nullptr, nullptr, nullptr);
  // A class global of a class that does not exist cannot be made.
  EXPECT_EQ(run("gPoint.Z = 3; PrintLn(gPoint.Sum(), \" \", gCount, \" \", gSeven);"), "");
  EXPECT_FALSE(ok);
  // The forced drop removes the module and its globals, so that a module with the same name and
  // the same globals, but without gNone, can take its place.
  ktlDropModuleByName("globals", true);
  ktlNewNativeModule(
      st, "globals",
      [](ScriptModule* m) {
        ScriptModule* before = ktlSetCurModule(m);
        ktlAddClassGlobal("gPoint", kValObject, 0, "TPoint3", nullptr, nullptr);
        ktlAddClassGlobal("gCount", kValInteger, 0, nullptr, nullptr, [](ScriptSymbol* g) {
          const int32_t five = 5;
          ktlSetGlobal(g, kValInteger, &five);
        });
        const int32_t seven = 7;
        // Its name is kept as it is: found by its upper-case form.
        ScriptSymbol* s = ktlAddObjectGlobal("GSEVEN", kValInteger, 0x20, &seven);
        // The 0x20 passed in is kept and 0x02 is added by the call. The declared type is OBJECT
        // although the value is an INTEGER.
        EXPECT_EQ(s->flags, 0x22u);
        EXPECT_EQ(ktlGlobalConverterOf(s), nullptr);
        EXPECT_EQ(s->declaredType, kValObject);
        ktlSetCurModule(before);
      },
      nullptr, nullptr, nullptr);
  EXPECT_EQ(run("gPoint.Z = 3; PrintLn(gPoint.Sum(), \" \", gCount, \" \", gSeven);"), "3 5 7\r\n");
  EXPECT_TRUE(ok);
}

// A WITH block over a global that holds an object when the script is
// compiled names the object's members by its member-id slot.
TEST_F(ExtClassTest, WithNamesTheMembersOfAnObjectAGlobalHolds) {
  ktlNewNativeModule(
      st, "objects",
      [](ScriptModule* m) {
        ScriptModule* before = ktlSetCurModule(m);
        // The object has to be there already when the script is compiled, because WITH looks its
        // members up then. A class global would not do: its object is made when the module starts.
        ktlAddObjectGlobal("GPT", kValObject, 0, extInstanceCreate(extClassFind("TPoint"), nullptr));
        ktlSetCurModule(before);
      },
      nullptr, nullptr, nullptr);
  struct Row {
    const char* source;
    const char* out;
  };
  // The second row relies on the first having run, as it reads 4 + 5 = 9 from the same object. Its
  // Z is not a member of TPoint and so becomes a variable of the script, which is why it can be
  // printed outside the block.
  const Row rows[] = {
      {"WITH (gPt) X = 4; Y = X + 1; END; PrintLn(gPt.X, \" \", gPt.Y);", "4 5\r\n"},
      // The object stays between the runs: Len is X + Y.
      {"WITH (gPt) Z = Len; END; PrintLn(Z, \" \", gPt.Len);", "9 9\r\n"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(run(r.source), r.out) << r.source;
    EXPECT_TRUE(ok) << r.source << ": " << errorText;
  }
}

TEST_F(ExtClassTest, FoundMembersAreTracedWhenAsked) {
  std::vector<std::string> seen;
  auto inner = host.onMessage;
  host.onMessage = [&, inner](int code, void* data) {
    if (code == kMsgTraceMethod || code == kMsgTraceProperty)
      seen.push_back(std::to_string(code) + " " + static_cast<ScriptTraceRec*>(data)->name + " " +
                     static_cast<ScriptTraceRec*>(data)->moduleName);
    // inner can be called without a test for empty here, since SetUp has installed a hook.
    return inner(code, data);
  };
  const char* source = "CLASS A VAR n; MACRO M() END; END; VAR x = A(); x.n = 1; x.M();";
  st->traceOptions = kTraceProperties;
  run(source);
  // The assignment x.n = 1 is the one property access in the script and gives one record, with the
  // name in upper case; the call of M is not reported. With kTraceMethods it is the other way
  // round.
  EXPECT_EQ(seen, std::vector<std::string>{"178 N T"});
  seen.clear();
  st->traceOptions = kTraceMethods;
  run(source);
  EXPECT_EQ(seen, std::vector<std::string>{"177 M T"});
  // The hook stays installed and refers to seen, a local of this test. With tracing off, it gets
  // no trace messages that would touch seen after it is gone.
  st->traceOptions = 0;
}

TEST_F(ExtClassTest, ARefusedPropertyKeepsItsValueAndInvokeSurvivesErrors) {
  ASSERT_EQ(
      compile("CLASS H VAR n : INTEGER; VAR p : H; MACRO Bad() VAR z = 0; RETURN 1 / z; END;\n"
              "MACRO Good(a) RETURN a + 1; END; END;"),
      1);
  ASSERT_TRUE(ktlRunBegin());
  void* h = selfInfoCreate(symbol("H"));
  ASSERT_NE(h, nullptr);
  const ExtObjTable* t = ktlObjTable(h);
  ScriptValue five = intCell(5), out;
  ktlValInit(&out);
  ASSERT_EQ(t->setPropById(h, 0, &five), 0);
  // An object for an INTEGER: error 38; one of another class for an H:
  // error 42.  Both keep the old value.
  ScriptValue self;
  ktlValInit(&self);
  self.type = kValObject;
  self.p = h;
  struct Row {
    int32_t id;
    ScriptValue* value;
    int32_t error;
  };
  void* other = extInstanceCreate(cls("TPoint"), nullptr);
  ScriptValue otherCell;
  ktlValInit(&otherCell);
  otherCell.type = kValObject;
  otherCell.p = other;
  const Row rows[] = {{0, &self, 38}, {1, &otherCell, 42}};
  for (const Row& r : rows) {
    st->errorCount = 0;
    // The runtime error unwinds out of setPropById and does not come back as its answer.
    // ktlGuarded stops the unwinding and returns the trap code, which is then cleared before the
    // next row.
    const int32_t code = ktlGuarded([&] { t->setPropById(h, r.id, r.value); });
    EXPECT_EQ(code, kTrapRuntimeError) << r.error;
    ASSERT_FALSE(errorCodes.empty());
    EXPECT_EQ(errorCodes.back(), r.error);
    ktlClearTrapCode();
  }
  EXPECT_EQ(t->getPropById(h, 0, &out), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 5");
  // A class-typed property read while UNDEFINED gets a new object.
  EXPECT_EQ(t->getPropById(h, 1, &out), 0);
  EXPECT_EQ(ktlClassOfInstance(out.p), symbol("H"));
  ktlValClear(&out);
  // Invoke: a runtime error answers -1 and leaves the stack as it was.
  const int32_t bad = extObjFindId(h, "Bad"), good = extObjFindId(h, "Good");
  // Bad divides 1 by 0. Unlike the guarded puts above, invoke catches the error itself and takes
  // off the stack whatever the call had put there.
  EXPECT_EQ(extObjInvoke(h, bad, 4, 0, nullptr, &out, nullptr), -1);
  EXPECT_EQ(st->stackTop, st->stackBase);
  ScriptValue arg = intCell(41);
  EXPECT_EQ(extObjInvoke(h, good, 0, 1, &arg, &out, nullptr), 0);
  EXPECT_EQ(ktltest::describe(out), "INTEGER 42");
  EXPECT_EQ(extObjInvoke(h, good, 9, 1, &arg, &out, nullptr), 0);
  EXPECT_EQ(st->stackTop, st->stackBase);
  ktlValClear(&out);
  ktlObjTable(other)->release(other);
  t->release(h);
  ktlRunEnd();
}

TEST_F(ExtClassTest, AModuleStaysWhileAnInstanceOfItsClassLives) {
  ASSERT_EQ(compile("CLASS K VAR n = 1; END;"), 1);
  void* k = selfInfoCreate(symbol("K"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(module->objectsInUse, 1);
  // The fixture's pointer is emptied as the module is taken out, so the fixture does not go on
  // using a module that has been dropped.
  ScriptModule* m = std::exchange(module, nullptr);
  // Without force, a module with instances in use is not freed but moved to the zombie list. m is
  // still read after the last release below, so that release must not free the module by itself.
  ktlDropModule(m, false);
  ASSERT_EQ(ringCount(&st->zombieModules), 1);
  // The class is still there for the instance.
  EXPECT_STREQ(ktlObjTable(k)->className(k), "K");
  ktlObjTable(k)->release(k);
  EXPECT_EQ(m->objectsInUse, 0);
  // Freed with its module forced, an instance only forgets it.
  ASSERT_EQ(compile("CLASS K END;"), 1);
  EXPECT_NE(selfInfoCreate(symbol("K")), nullptr);
  ktlDropModule(std::exchange(module, nullptr), true);
}

// Counts calls of the module's end function. It is at namespace level because the callback is a
// lambda without captures.
int doneCalls = 0;

TEST_F(ExtClassTest, ShuttingDownReleasesTheGlobalsThenEndsTheModules) {
  doneCalls = 0;
  ktlNewNativeModule(
      st, "ending",
      [](ScriptModule* m) {
        ScriptModule* before = ktlSetCurModule(m);
        ktlAddClassGlobal("GP", kValObject, 0, "TPoint", nullptr, nullptr);
        ktlSetCurModule(before);
      },
      [] { ++doneCalls; }, nullptr, nullptr);
  counter("ktltestDestructed") = 0;
  EXPECT_EQ(run("PrintLn(gp.Len);"), "0\r\n");
  // The end of a run leaves the objects of globals alive. Shutting down then releases them and
  // calls the end function once, and the symbol GP can still be found afterwards, with an
  // UNDEFINED value.
  EXPECT_EQ(counter("ktltestDestructed"), 0);
  ktlShutdownScripts();
  EXPECT_EQ(counter("ktltestDestructed"), 1);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_EQ(ktlFindSymbol("GP", nullptr)->value.type, kValUndefined);
}

TEST_F(ExtClassTest, TheModuleListsItsClassObjectsOnce) {
  ScriptModule* m = ktlFindModule("ktltest");
  ASSERT_NE(m, nullptr);
  // TPoint, TPoint3 and TBag.
  EXPECT_EQ(ringCount(&m->objects), 3);
  ExtClassObj* point = cls("TPoint");
  // A class object starts with a pointer to the class table, which is what is read here.
  EXPECT_EQ(*reinterpret_cast<const KtlClassTable* const*>(point), extClassTable());
  // Registering the class again lists it no second time.
  ScriptModule* before = ktlSetCurModule(m);
  // Classes are listed in the current module, so "ktltest" is made current for the call; otherwise
  // a second entry would not show in the ring that is counted.
  EXPECT_EQ(ktlCreateObject(extClassDesc(point), 1, 1), point);
  ktlSetCurModule(before);
  EXPECT_EQ(ringCount(&m->objects), 3);
  // A class object makes an instance and gives its data.
  void* data = nullptr;
  // Given a class object, this creates a new instance and puts its data address into data. The
  // caller owns the instance and releases it.
  void* p = extObjMember(point, 0, &data);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(data, extInstanceData(p));
  EXPECT_EQ(extObjNativeClass(p), point);
  ktlObjTable(p)->release(p);
  // The address of data is no class object, so the answer is null and the out pointer is reset,
  // not left at the old instance's data.
  EXPECT_EQ(extObjMember(&data, 0, &data), nullptr);
  EXPECT_EQ(data, nullptr);
}

TEST_F(ExtClassTest, AnExtensionModuleStaysWhileItsInstancesLive) {
  ScriptModule* m = ktlFindModule("ktltest");
  ASSERT_NE(m, nullptr);
  void* p = make("TPoint");
  EXPECT_EQ(m->objectsInUse, 1);
  ktlDropModule(m, false);
  ASSERT_EQ(ringCount(&st->zombieModules), 1);
  EXPECT_NE(cls("TPoint"), nullptr);
  ktlObjTable(p)->release(p);
  EXPECT_EQ(m->objectsInUse, 0);
  // Freed by force, the module takes its classes and their instances.
  ASSERT_EQ(ktlReattachModule("ktltest"), m);
  // The instance is deliberately not kept: the forced drop below has to end it. This happens
  // without its Destructor, so the counter, set to 0 after the first instance's end, stays there.
  make("TPoint3");
  counter("ktltestDestructed") = 0;
  ktlDropModule(m, true);
  EXPECT_EQ(cls("TPoint"), nullptr);
  EXPECT_EQ(cls("TPoint3"), nullptr);
  EXPECT_EQ(counter("ktltestDestructed"), 0);
}

}  // namespace ktlextclass_test

/*
 * Provides a small KTCOM runtime inside the test process: environment, application, lock, context,
 * error list, argument blocks and sample objects. Callers reach them through tables of function
 * slots built by tableOf, where a slot left out answers kKtNotSupported. Code under test starts
 * from ktcomTestEnv, gets the application or creates objects through its slots, and then calls
 * those objects through their own tables. Calls leave their traces in the shared stats and errors,
 * which tests read, and clear with ktcomTestReset. The static objects get their tables from a
 * static initializer, so other static initializers must not use them.
 */
#include "ktcomtest.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ktl/ktcom/ktcomobj.h"

namespace {

KtComTestStats stats;

struct RecordedError {
  int32_t code;
  int32_t level;
  std::string text;
};
// The one error list of the process, oldest first. ErrList objects hold nothing themselves and
// read it, so each of them shows the same errors.
std::vector<RecordedError> errors;

int32_t notSupported() { return kKtNotSupported; }

// Fills a table in three layers, later ones winning: kKtNotSupported everywhere, then the five
// common object slots if base is set, then the given pairs. With N = 8, no pairs and base set,
// slots 0 to 4 are the common ones and 5 to 7 answer kKtNotSupported. N must be larger than the
// highest slot given, as the index is not checked.
template <size_t N>
std::array<KtSlot, N> tableOf(std::initializer_list<std::pair<int, KtSlot>> slots, bool base) {
  std::array<KtSlot, N> t;
  t.fill(reinterpret_cast<KtSlot>(notSupported));
  if (base) {
    const KtSlot b[] = {KT_OBJ_SLOTS};
    for (int i = 0; i < 5; ++i) t[i] = b[i];
  }
  for (const auto& [slot, fn] : slots) t[slot] = fn;
  return t;
}

// Objects of the runtime: TKtObjImpl over a class with a name.
class TestObjBase : public TKtObjBase {
 public:
  // Keeps the pointer and does not copy the table, so the table must outlive the object; those
  // used here are at namespace scope. The object counts as live from here to its destructor.
  TestObjBase(KtComEnv* env, const KtSlot* tbl) : TKtObjBase(env) {
    primary_.tbl = tbl;
    ++stats.liveObjects;
  }
  ~TestObjBase() override { --stats.liveObjects; }
  IKtObj* findInterface(KtIid id) override { return id == kIidObj ? primary() : nullptr; }
};

// Goes from an interface pointer back to the object that holds it. The cast is not checked, so a
// function may only sit in the table of the class it names.
template <class T>
T* self(IKtObj* o) {
  return static_cast<T*>(TKtObjBase::of(o));
}

// The error list.
class ErrList : public TestObjBase {
 public:
  // Defined below the slot functions because it needs kErrSlots, which in turn needs those
  // functions; the other classes follow the same order.
  explicit ErrList(KtComEnv* env);
  const char* className() const override { return "TKtErrInfo"; }
};
int32_t errCount(IKtObj*) { return int32_t(errors.size()); }
void errClear(IKtObj*) { errors.clear(); }
// Appends and replaces nothing; a null text is stored as an empty one.
int32_t errSet(IKtObj*, int32_t code, int32_t level, const char* text, int32_t) {
  errors.push_back({code, level, text ? text : ""});
  return 0;
}
// An index outside the list answers 0, as in errCode, and errText gives an empty string, so a
// caller has to use the count to know whether an entry exists.
int32_t errLevel(IKtObj*, int32_t i) {
  return i >= 0 && size_t(i) < errors.size() ? errors[i].level : 0;
}
int32_t errCode(IKtObj*, int32_t i) {
  return i >= 0 && size_t(i) < errors.size() ? errors[i].code : 0;
}
// Points into the stored entry, so it holds only until the list is next changed.
const char* errText(IKtObj*, int32_t i, int32_t) {
  return i >= 0 && size_t(i) < errors.size() ? errors[i].text.c_str() : "";
}
const auto kErrSlots = tableOf<11>({{5, ktSlotOf(errCount)},
                                    {6, ktSlotOf(errClear)},
                                    {7, ktSlotOf(errSet)},
                                    {8, ktSlotOf(errLevel)},
                                    {9, ktSlotOf(errCode)},
                                    {10, ktSlotOf(errText)}},
                                   true);
ErrList::ErrList(KtComEnv* env) : TestObjBase(env, kErrSlots.data()) {}

// An outside error object: interface 10 reads its own errors as an error
// list does.  IDispObj it has not.
class ErrObj : public TestObjBase {
 public:
  ErrObj(KtComEnv* env, std::vector<RecordedError> list);
  const char* className() const override { return "TTestError"; }
  // Interface 10 is a separate part with its own table, so its pointer differs from the primary
  // one; TKtObjBase::of leads back from either to the object.
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidErrObj) return reinterpret_cast<IKtObj*>(&info);
    return id == kIidObj ? primary() : nullptr;
  }
  KtPart info;
  // The object's own errors, apart from the shared list: ktcomTestReset and errClear do not touch
  // them.
  std::vector<RecordedError> list;
};
ErrObj* errObjOf(IKtObj* o) { return static_cast<ErrObj*>(TKtObjBase::of(o)); }
int32_t eoCount(IKtObj* o) { return int32_t(errObjOf(o)->list.size()); }
// An index out of range throws std::out_of_range here, unlike errLevel, which answers 0.
int32_t eoLevel(IKtObj* o, int32_t i) { return errObjOf(o)->list.at(size_t(i)).level; }
int32_t eoCode(IKtObj* o, int32_t i) { return errObjOf(o)->list.at(size_t(i)).code; }
const char* eoText(IKtObj* o, int32_t i, int32_t) {
  return errObjOf(o)->list.at(size_t(i)).text.c_str();
}
const auto kErrObjSlots = tableOf<8>({}, true);
// Slots 6 and 7, clear and set in the runtime's list, are left out, so these errors can be read
// but not changed through the interface.
const auto kErrObjPartSlots = tableOf<11>(
    {{5, ktSlotOf(eoCount)}, {8, ktSlotOf(eoLevel)}, {9, ktSlotOf(eoCode)}, {10, ktSlotOf(eoText)}},
    true);
ErrObj::ErrObj(KtComEnv* env, std::vector<RecordedError> l)
    : TestObjBase(env, kErrObjSlots.data()), list(std::move(l)) {
  // Has to happen before the object is handed out, because the part's functions find their object
  // through it.
  bindPart(&info, kErrObjPartSlots.data());
}

// The lock and its context: static objects whose counts are fixed.
std::recursive_mutex appMutex;
IKtObj lockObj;
IKtObj contextObj;
// Answers a count request without counting, so releasing a static object never brings it to zero.
int32_t one(IKtObj*) { return 1; }
// Counts after the mutex is taken, and lockLeave counts before giving it up, so both counters
// change only under the lock. The mutex is recursive: one thread may enter again and has to leave
// as often.
IKtComContext* lockEnter(IKtObj*) {
  appMutex.lock();
  ++stats.lockEnters;
  return &contextObj;
}
void lockLeave(IKtObj*, IKtComContext*) {
  ++stats.lockLeaves;
  appMutex.unlock();
}
IKtComLock* contextLock(IKtObj*) { return &lockObj; }
int32_t contextErrorInfo(IKtObj*, IKtErrInfo** out);
// The lock's table is laid out differently from an object's: slot 1 enters and slot 2 leaves,
// where the context below has a count function in slot 1.
const auto kLockSlots =
    tableOf<3>({{0, ktSlotOf(one)}, {1, ktSlotOf(lockEnter)}, {2, ktSlotOf(lockLeave)}}, false);
const auto kContextSlots = tableOf<14>({{0, ktSlotOf(one)},
                                        {1, ktSlotOf(one)},
                                        {3, ktSlotOf(contextLock)},
                                        {13, ktSlotOf(contextErrorInfo)}},
                                       false);

// Argument blocks.
struct Element {
  KtArgElem e{};
  // Kept outside the value, so setting a new value leaves the flags as they were.
  uint8_t flags = 0;
  // Owns the characters of a text value; e.v.text is pointed at them when the text is set.
  std::string text;
};
class Args : public TestObjBase {
 public:
  Args(KtComEnv* env, int32_t count);
  // An Element does not release by itself what it refers to, so each one is dropped here.
  ~Args() override {
    for (Element& el : elems) drop(el);
  }
  const char* className() const override { return "TKtArgs"; }
  // Empties an element and gives back the reference of an object or block. The flags stay, so an
  // element marked by reference keeps that mark when a result is stored in it.
  static void drop(Element& el) {
    // The type is the low five bits of the byte, so it is masked before each comparison.
    const int type = el.e.type & 0x1F;
    if ((type == kKtArgObject || type == kKtArgBlock) && el.e.v.obj) ktRelease(el.e.v.obj);
    el.e = KtArgElem{};
    el.text.clear();
  }
  // Null for an index outside the block. The pointer holds only until the block is resized.
  Element* at(int32_t i) { return i >= 0 && size_t(i) < elems.size() ? &elems[i] : nullptr; }
  std::vector<Element> elems;
};
// Stores a value whose meaning depends on the type: for objects and blocks the pointer is the
// object itself, for text its characters, otherwise the address of the value. Types outside 0 to
// 23 are refused with the element unchanged. The old content is dropped first, so value must not
// depend on it.
int32_t argsSet(IKtObj* o, int32_t i, KtArgType type, const void* value) {
  Element* el = self<Args>(o)->at(i);
  if (!el || type < 0 || type > 23) return kKtRefused;
  Args::drop(*el);
  el->e.type = uint8_t(type);
  switch (type) {
    case kKtArgEmpty:
      break;
    case kKtArgObject:
    case kKtArgBlock:
      el->e.v.obj = static_cast<IKtObj*>(const_cast<void*>(value));
      // The element takes a reference of its own and the caller keeps its own; drop gives this one
      // back. A null object is stored as null.
      if (el->e.v.obj) ktAddRef(el->e.v.obj);
      break;
    case kKtArgText:
      el->text = value ? static_cast<const char*>(value) : "";
      el->e.v.text = el->text.c_str();
      break;
    case kKtArgI8:
    case kKtArgU8:
    case kKtArgBool:
      // Reads one byte without sign and then widens it for kKtArgI8: byte 0xFF becomes -1 there
      // and stays 255 for the other two types.
      el->e.v.i32 = value ? *static_cast<const uint8_t*>(value) : 0;
      if (type == kKtArgI8) el->e.v.i32 = int8_t(el->e.v.i32);
      break;
    case kKtArgI16:
      el->e.v.i32 = value ? *static_cast<const int16_t*>(value) : 0;
      break;
    case kKtArgU16:
      el->e.v.i32 = value ? *static_cast<const uint16_t*>(value) : 0;
      break;
    case kKtArgDouble:
    case kKtArgInt64:
    case kKtArgInt64b:
    case kKtArgMoney:
    case kKtArgDecimal:
      // With a null value nothing is copied and the element keeps the zeros left by drop.
      if (value) std::memcpy(&el->e.v.i64, value, 8);
      break;
    case kKtArgHostObject:
      // Stores the bare pointer and takes no reference, and drop releases none for this type.
      if (value) std::memcpy(&el->e.v.i64, value, sizeof(void*));
      break;
    case kKtArgNumeric:
    case kKtArgDateTime:
      if (value) std::memcpy(el->e.v.raw, value, 16);
      break;
    default:
      if (value) std::memcpy(&el->e.v.i32, value, 4);
      break;
  }
  return 0;
}
int32_t argsSetFlags(IKtObj* o, int32_t i, int32_t flags) {
  Element* el = self<Args>(o)->at(i);
  if (!el) return kKtRefused;
  el->flags = uint8_t(flags);
  return 0;
}
int32_t argsCount(IKtObj* o) { return int32_t(self<Args>(o)->elems.size()); }
// Null unless the element exists and holds text; numbers are not converted, so callers use null to
// tell text from other types.
const char* argsText(IKtObj* o, int32_t i, int32_t) {
  Element* el = self<Args>(o)->at(i);
  return el && (el->e.type & 0x1F) == kKtArgText ? el->text.c_str() : nullptr;
}
int32_t argsSetText(IKtObj* o, int32_t i, int32_t, const char* text, int32_t) {
  return argsSet(o, i, kKtArgText, text);
}
// A negative size only asks for the count. Shrinking drops each element before removing it, as its
// reference would otherwise be lost; growing adds empty elements. Pointers to elements got before
// are no longer good.
int32_t argsResize(IKtObj* o, int32_t n) {
  Args* a = self<Args>(o);
  if (n < 0) return int32_t(a->elems.size());
  while (a->elems.size() > size_t(n)) {
    Args::drop(a->elems.back());
    a->elems.pop_back();
  }
  a->elems.resize(size_t(n));
  return n;
}
KtArgElem* argsElement(IKtObj* o, int32_t i) {
  Element* el = self<Args>(o)->at(i);
  return el ? &el->e : nullptr;
}
uint8_t argsFlags(IKtObj* o, int32_t i) {
  Element* el = self<Args>(o)->at(i);
  return el ? el->flags : 0;
}
KtArgType argsType(IKtObj* o, int32_t i) {
  Element* el = self<Args>(o)->at(i);
  return el ? el->e.type & 0x1F : kKtArgEmpty;
}
const auto kArgsSlots = tableOf<25>({{6, ktSlotOf(argsSet)},
                                     {7, ktSlotOf(argsSetFlags)},
                                     {9, ktSlotOf(argsCount)},
                                     {14, ktSlotOf(argsText)},
                                     {15, ktSlotOf(argsSetText)},
                                     {18, ktSlotOf(argsResize)},
                                     {22, ktSlotOf(argsElement)},
                                     {23, ktSlotOf(argsFlags)},
                                     {24, ktSlotOf(argsType)}},
                                    true);
// Here count is the full number of elements, result included; a negative one gives an empty block.
Args::Args(KtComEnv* env, int32_t count)
    : TestObjBase(env, kArgsSlots.data()), elems(size_t(count < 0 ? 0 : count)) {}

// Metadata of TTestObj.
struct Member {
  const char* name;
  int32_t id;
  int32_t mask;  // 0x11 property, 0x80 method, 4 event
  uint8_t flags;
  int32_t level;
};
// The order matters: metaMember numbers the members by it. Rows with mask 0 match no mask, so they
// are neither counted nor listed, yet objIdOfName still finds them.
constexpr Member kMembers[] = {
    {"Name", 1, 0x11, 1, 0},
    {"Count", 2, 0x11, 0x11, 0},
    {"Twice", 3, 0x80, 0x02, 0},
    {"Make", 4, 0x80, 0x40, 0},
    {"Changed", 10, 4, 2, 1},
    {"Self", 5, 0x11, 0x11, 0},
    {"Echo", 6, 0x80, 0x02, 0},
    {"TypeOf", 7, 0x80, 0x02, 0},
    {"Typed", 8, 0x80, 0x02, 0},
    // Known by name only: the metadata leaves them out.
    {"FireClear", 9, 0, 0x02, 0},
    {"CallBack", 11, 0, 0x02, 0},
    {"Ask", 12, 0, 0x02, 0},
    {"Describe", 13, 0, 0x02, 0},
    {"MakeError", 14, 0, 0x02, 0},
    {"MakeStream", 15, 0, 0x02, 0},
    {"StreamText", 16, 0, 0x02, 0},
};
class Meta : public TestObjBase {
 public:
  explicit Meta(KtComEnv* env);
  const char* className() const override { return "TTestMeta"; }
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidMetaInfo ? primary() : nullptr;
  }
};
const char* metaClass(IKtObj*) { return "TTestObj"; }
const char* metaAltClass(IKtObj*) { return "TTestObject"; }
int32_t metaCount(IKtObj*, int32_t mask) {
  int32_t n = 0;
  for (const Member& m : kMembers) n += (m.mask & mask) != 0;
  return n;
}
// The index runs over the members that match the mask, not over the table: with mask 0x11, index 1
// is "Count" and index 2 is "Self". A negative or too large index ends in kKtUnknownMember with
// out untouched.
int32_t metaMember(IKtObj*, int32_t index, int32_t mask, KtMemberInfo* out) {
  for (const Member& m : kMembers) {
    if ((m.mask & mask) == 0) continue;
    if (index-- != 0) continue;
    *out = KtMemberInfo{m.name, m.id, 0, "", m.flags, m.level, uint8_t(m.mask == 4), nullptr};
    if (m.id == 1) out->altName = "Title";
    return 0;
  }
  return kKtUnknownMember;
}
const auto kMetaSlots = tableOf<11>({{5, ktSlotOf(metaClass)},
                                     {6, ktSlotOf(metaAltClass)},
                                     {7, ktSlotOf(metaCount)},
                                     {8, ktSlotOf(metaMember)}},
                                    true);
Meta::Meta(KtComEnv* env) : TestObjBase(env, kMetaSlots.data()) {}

// A stream of the runtime over its own bytes: IDispObj answering 3, and
// IKtStream (interface 8).
class TestStream : public TestObjBase {
 public:
  TestStream(KtComEnv* env, std::string bytes);
  const char* className() const override { return "TTestStream"; }
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidStream) return reinterpret_cast<IKtObj*>(&stream);
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
  KtPart stream;
  std::string bytes;
  // May lie beyond the end after a seek or a cut; a read there gives 0 bytes.
  size_t pos = 0;
};
TestStream* streamOf(IKtObj* o) { return static_cast<TestStream*>(TKtObjBase::of(o)); }
// Reads what is left and answers 0 even when that is less than asked for: with 5 bytes, position 3
// and n = 10 it copies 2.
int32_t tsRead(IKtObj* o, void* buf, int32_t n, int32_t* got) {
  TestStream* t = streamOf(o);
  const size_t k =
      n <= 0 || t->pos >= t->bytes.size() ? 0 : std::min(size_t(n), t->bytes.size() - t->pos);
  if (k) std::memcpy(buf, t->bytes.data() + t->pos, k);
  t->pos += k;
  if (got) *got = int32_t(k);
  return 0;
}
int32_t tsWrite(IKtObj* o, const void* buf, int32_t n, int32_t* put) {
  TestStream* t = streamOf(o);
  if (n < 0) return kKtRefused;
  // Resizing fills a gap with zeros: one byte written at position 6 of a 3-byte stream makes 7
  // bytes, with zeros at 3 to 5.
  if (t->bytes.size() < t->pos + size_t(n)) t->bytes.resize(t->pos + size_t(n));
  std::memcpy(t->bytes.data() + t->pos, buf, size_t(n));
  t->pos += size_t(n);
  if (put) *put = n;
  return 0;
}
// Origins other than 0 and 1 count from the end. The sum is made in 64 bits so that it cannot
// overflow; a position below 0 is refused and the old one kept.
int32_t tsSeek(IKtObj* o, int32_t offset, int32_t origin) {
  TestStream* t = streamOf(o);
  const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(t->pos) : int64_t(t->bytes.size());
  if (base + offset < 0) return kKtRefused;
  t->pos = size_t(base + offset);
  return 0;
}
int32_t tsTell(IKtObj* o, int32_t* pos) {
  *pos = int32_t(streamOf(o)->pos);
  return 0;
}
int32_t tsSize(IKtObj* o, int32_t* size) {
  *size = int32_t(streamOf(o)->bytes.size());
  return 0;
}
// Leaves the position where it is, even if that is now beyond the end.
int32_t tsSetSize(IKtObj* o, int32_t size) {
  if (size < 0) return kKtRefused;
  streamOf(o)->bytes.resize(size_t(size));
  return 0;
}
int32_t tsFlush(IKtObj*) { return 0; }
const auto kTestStreamSlots = tableOf<8>({}, true);
// Slot 12 is left out on purpose of the size 13, so a call to it answers kKtNotSupported instead
// of running past the table.
const auto kTestStreamPartSlots = tableOf<13>({{5, ktSlotOf(tsRead)},
                                               {6, ktSlotOf(tsWrite)},
                                               {7, ktSlotOf(tsSeek)},
                                               {8, ktSlotOf(tsTell)},
                                               {9, ktSlotOf(tsSize)},
                                               {10, ktSlotOf(tsSetSize)},
                                               {11, ktSlotOf(tsFlush)}},
                                              true);
TestStream::TestStream(KtComEnv* env, std::string b)
    : TestObjBase(env, kTestStreamSlots.data()), bytes(std::move(b)) {
  bindPart(&stream, kTestStreamPartSlots.data());
}

// TTestObj.
class TestObj : public TestObjBase {
 public:
  explicit TestObj(KtComEnv* env);
  const char* className() const override { return "TTestObj"; }
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
  std::string name;
  // Raised by Twice alone and read by Count.
  int32_t calls = 0;
};
// A missing element reads as 0 and a double is cut towards zero, so 2.9 gives 2. Text is not
// parsed, so this is meant for numeric elements.
int32_t argInt(IKtArgs* a, int32_t i) {
  KtArgElem* e = ktArgsElement(a, i);
  if (!e) return 0;
  switch (e->type & 0x1F) {
    case kKtArgDouble:
      return int32_t(e->v.d);
    case kKtArgInt64:
    case kKtArgInt64b:
      return int32_t(e->v.i64);
    default:
      return e->v.i32;
  }
}
// Element j of one block into element i of another.
int32_t copyElement(IKtArgs* to, int32_t i, IKtArgs* from, int32_t j) {
  // The source is read directly as an Args, so it must be a block of this runtime, while the
  // target is set through its slot.
  Args* a = self<Args>(from);
  if (j < 0 || size_t(j) >= a->elems.size()) return kKtRefused;
  const Element& src = a->elems[size_t(j)];
  const int type = src.e.type & 0x1F;
  if (type == kKtArgText) return ktArgsSet(to, i, type, src.text.c_str());
  if (type == kKtArgObject || type == kKtArgBlock) return ktArgsSet(to, i, type, src.e.v.obj);
  KtArgElem copy = src.e;
  // Hands over the raw bytes for argsSet to read at the width of the type, which for the narrow
  // types relies on the low byte coming first. Types above 23 are refused there.
  return ktArgsSet(to, i, type, copy.v.raw);
}

// Ask(object, name, flags, values...): the member by name ("_callHost"
// is -10) invoked with the flags; a put takes the first value as element
// 0.  The answer is element 0, or "error CODE TEXT" with the last error.
int32_t ask(IKtArgs* args) {
  const int32_t n = ktArgsCount(args);
  KtArgElem* target = ktArgsElement(args, 1);
  const char* name = ktArgsText(args, 2, 0);
  // The count includes element 0, the result, so object, name and flags need at least 4.
  if (n < 4 || !target || (target->type & 0x1F) != kKtArgObject || !name) return kKtRefused;
  const int32_t flags = argInt(args, 3);
  const bool put = flags & (kKtInvokePut | kKtInvokePutRef);
  IKtObj* disp = nullptr;
  if (!ktGetInterface(target->v.obj, kIidDispObj, &disp)) return kKtNoInterface;
  int32_t id = kKtMemberCallHost, code = 0;
  if (strcasecmp(name, "_callHost") != 0) code = ktIdOfName(disp, name, &id);
  // ktcomTestNewArgs adds element 0 itself. For one value, n is 5: a call gets elements 0 and 1
  // with the value in 1, a put gets only element 0, which holds it. A put without a value gets an
  // empty block.
  IKtArgs* inner = ktcomTestNewArgs(n - 4 - (put ? 1 : 0));
  if (put && n > 4) copyElement(inner, 0, args, 4);
  for (int32_t k = 4 + (put ? 1 : 0), e = 1; k < n; ++k, ++e) copyElement(inner, e, args, k);
  // Marks the result as wanted; in a put, element 0 is the incoming value.
  if (!put) ktArgsSetFlags(inner, 0, kKtArgByRef);
  // Cleared just before the call, so that an error text in the answer belongs to this call.
  errors.clear();
  if (code == 0) code = ktInvoke(disp, id, flags, inner, 0);
  if (code == 0) {
    // After a put, element 0 is still the value that was put unless the member changed it, so that
    // is the answer.
    code = copyElement(args, 0, inner, 0);
  } else {
    // A failed member call becomes a text answer and Ask itself succeeds, so a script can print
    // the failure and go on.
    std::string text = "error " + std::to_string(code);
    if (!errors.empty()) text += " " + errors.back().text;
    code = ktArgsSet(args, 0, kKtArgText, text.c_str());
  }
  ktRelease(inner);
  ktRelease(disp);
  return code;
}

// Describe(object): "class:properties:methods:first property" from its
// metadata.
int32_t describe(IKtArgs* args) {
  KtArgElem* target = ktArgsElement(args, 1);
  if (!target || (target->type & 0x1F) != kKtArgObject) return kKtRefused;
  IKtObj* disp = nullptr;
  if (!ktGetInterface(target->v.obj, kIidDispObj, &disp)) return kKtNoInterface;
  IMetaInfo* meta = nullptr;
  int32_t code = ktMetaInfo(disp, 4095, &meta);
  // The metadata holds a reference of its own, so the dispatch interface can go before it is used,
  // on the failing path too.
  ktRelease(disp);
  if (code != 0) return code;
  KtMemberInfo m{};
  // For TTestObj this gives 3 properties (Name, Count, Self), 5 methods (Twice, Make, Echo,
  // TypeOf, Typed) and "Name" as the first property; members with mask 0 do not count.
  std::string text = std::string(ktMetaClassName(meta)) + ":" +
                     std::to_string(ktMetaCount(meta, 0x11)) + ":" +
                     std::to_string(ktMetaCount(meta, 0x82)) + ":";
  if (ktMetaMember(meta, 0, 0x11, &m) == 0) text += m.name;
  ktRelease(meta);
  return ktArgsSet(args, 0, kKtArgText, text.c_str());
}

// Runs a member by its id. Results go into element 0 and arguments start at 1, except that a
// property put brings its value in element 0. Without a block, members that must return something
// answer kKtRefused.
int32_t objInvoke(IKtObj* o, int32_t id, int32_t flags, IKtArgs* args, int32_t) {
  TestObj* t = self<TestObj>(o);
  ++stats.invokes;
  switch (id) {
    case 1:
      if (flags & (kKtInvokePut | kKtInvokePutRef)) {
        const char* text = args ? ktArgsText(args, 0, 0) : nullptr;
        if (!text) return kKtRefused;
        t->name = text;
        return 0;
      }
      return args ? ktArgsSet(args, 0, kKtArgText, t->name.c_str()) : kKtRefused;
    case 2:
      if (flags & (kKtInvokePut | kKtInvokePutRef)) {
        // The text goes to the error list and kKtErrInfoSet tells the caller to look for it there.
        ktcomTestSetError(4, 10, "Count is read-only");
        return kKtErrInfoSet;
      }
      return args ? ktArgsSet(args, 0, kKtArgI32, &t->calls) : kKtRefused;
    case 3: {
      if (!args || ktArgsCount(args) < 2) return kKtRefused;
      ++t->calls;
      // With 21 in element 1 the result is 42; the call is counted before the result is stored.
      const int32_t v = 2 * argInt(args, 1);
      return ktArgsSet(args, 0, kKtArgI32, &v);
    }
    case 4:
      return args ? ktArgsSet(args, 0, kKtArgText, "made") : 0;
    case 5:
      // The block takes its own reference to the object, so the caller's stays as it was.
      return args ? ktArgsSet(args, 0, kKtArgObject, o) : kKtRefused;
    case 6: {
      // Element 1 as it came, back as the result.
      Args* a = args ? self<Args>(args) : nullptr;
      if (!a || a->elems.size() < 2) return kKtRefused;
      const Element& src = a->elems[1];
      const int type = src.e.type & 0x1F;
      if (type == kKtArgText) return ktArgsSet(args, 0, type, src.text.c_str());
      if (type == kKtArgObject || type == kKtArgBlock) return ktArgsSet(args, 0, type, src.e.v.obj);
      KtArgElem copy = src.e;
      return ktArgsSet(args, 0, type, copy.v.raw);
    }
    case 7: {
      // The type of element 1 as the result.
      const int32_t type = args && ktArgsCount(args) > 1 ? ktArgsType(args, 1) : -1;
      return args ? ktArgsSet(args, 0, kKtArgI32, &type) : kKtRefused;
    }
    case 8: {
      // A result of the given KtArgType (integer 7 inside).
      Args* a = args ? self<Args>(args) : nullptr;
      if (!a || a->elems.size() < 2) return kKtRefused;
      const int32_t type = a->elems[1].e.v.i32;
      const int64_t seven = 7;
      if (type < 0 || type > 31) return kKtRefused;
      a->elems[0].e = KtArgElem{};
      // Written straight into the element because argsSet refuses types above 23, while this
      // member has to produce those up to 31 too.
      a->elems[0].e.type = uint8_t(type);
      std::memcpy(a->elems[0].e.v.raw, &seven, sizeof seven);
      return 0;
    }
    case 9:
      ktcomTestFireClear(args && ktArgsCount(args) > 1 ? argInt(args, 1) : 0);
      return 0;
    case 11: {
      // CallBack(f, x): f is called with x (by reference) and 2 * x; its
      // result and x come back.
      Args* a = args ? self<Args>(args) : nullptr;
      if (!a || a->elems.size() < 3 || (a->elems[1].e.type & 0x1F) != kKtArgObject ||
          !a->elems[1].e.v.obj)
        return kKtRefused;
      // Room for the result and two arguments. With x = 5, f gets 5 and 10; if it changes the
      // first to 8 and returns 1, the answer is "8/1".
      IKtArgs* inner = ktcomTestNewArgs(2);
      const int32_t x = argInt(args, 2), twice = 2 * x;
      ktArgsSet(inner, 1, kKtArgI32, &x);
      ktArgsSetFlags(inner, 1, kKtArgByRef);
      ktArgsSet(inner, 2, kKtArgI32, &twice);
      ktArgsSetFlags(inner, 0, kKtArgByRef);
      const int32_t code = ktInvoke(a->elems[1].e.v.obj, 0, kKtInvokeMethod, inner, 0);
      if (code == 0) {
        // Read after the call, because f may have changed the argument passed by reference.
        const int32_t back = argInt(inner, 1);
        std::string text = std::to_string(back) + "/";
        const char* r = ktArgsText(inner, 0, 0);
        // A text result is used as it is; otherwise the result is read as an integer, so an empty
        // one gives 0.
        text += r ? r : std::to_string(argInt(inner, 0));
        ktArgsSet(args, 0, kKtArgText, text.c_str());
      }
      ktRelease(inner);
      return code;
    }
    case 12:
      return args ? ask(args) : kKtRefused;
    case 14: {
      // MakeError(code, text, ...): an error object with those errors
      // (level 10).
      std::vector<RecordedError> list;
      const int32_t n = args ? ktArgsCount(args) : 0;
      // Goes through code and text in pairs from element 1; a last code without a text is ignored,
      // as k + 1 is then no longer below n.
      for (int32_t k = 1; k + 1 < n; k += 2) {
        const char* text = ktArgsText(args, k + 1, 0);
        list.push_back({argInt(args, k), 10, text ? text : ""});
      }
      auto* made = new TKtObjImpl<ErrObj>(ktObjEnvSlot(o), std::move(list));
      made->addRef();
      const int32_t code = args ? ktArgsSet(args, 0, kKtArgObject, made->primary()) : kKtRefused;
      // Gives back the creator's reference taken by addRef. The result element now holds the only
      // one, or, without a block, the object ends here.
      ktRelease(made->primary());
      return code;
    }
    case 13:
      return args ? describe(args) : kKtRefused;
    case 15: {
      // MakeStream(text): a stream over the text's bytes, at 0.
      const char* text = args && ktArgsCount(args) > 1 ? ktArgsText(args, 1, 0) : nullptr;
      // A missing or non-text argument gives an empty stream; the final zero of the text is not
      // part of the bytes.
      auto* made = new TKtObjImpl<TestStream>(ktObjEnvSlot(o), text ? text : "");
      made->addRef();
      const int32_t code = args ? ktArgsSet(args, 0, kKtArgObject, made->primary()) : kKtRefused;
      ktRelease(made->primary());
      return code;
    }
    case 16: {
      // StreamText(stream): the bytes of a test stream as hex.
      KtArgElem* e = args && ktArgsCount(args) > 1 ? ktArgsElement(args, 1) : nullptr;
      if (!e || (e->type & 0x1F) != kKtArgObject || !e->v.obj) return kKtRefused;
      IKtObj* part = nullptr;
      if (!ktGetInterface(e->v.obj, kIidStream, &part)) return kKtNoInterface;
      std::string hex;
      char b[3];
      // The cast in streamOf is not checked, so the argument has to be a TestStream and not just
      // any object with a stream interface.
      for (unsigned char c : streamOf(part)->bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
      }
      ktRelease(part);
      return ktArgsSet(args, 0, kKtArgText, hex.c_str());
    }
    case kKtMemberSinkFilter:
    case kKtMemberSinkConnect:
    case kKtMemberSinkDisconnect:
      // Sink requests are counted and accepted, and nothing is connected.
      ++stats.sinkCalls;
      return 0;
    default:
      return kKtUnknownMember;
  }
}
// Ignores case and also finds the members that the metadata leaves out. A null or unknown name
// sets the id to -1.
int32_t objIdOfName(IKtObj*, const char* name, int32_t* id) {
  for (const Member& m : kMembers)
    if (name && strcasecmp(m.name, name) == 0) {
      *id = m.id;
      return 0;
    }
  *id = -1;
  return kKtUnknownMember;
}
int32_t objMetaInfo(IKtObj* o, int32_t, IMetaInfo** out) {
  // A new object for each request; the caller gets its one reference and has to release it.
  auto* m = new TKtObjImpl<Meta>(ktObjEnvSlot(o));
  m->addRef();
  *out = m->primary();
  return 0;
}
const auto kObjSlots = tableOf<8>(
    {{5, ktSlotOf(objInvoke)}, {6, ktSlotOf(objIdOfName)}, {7, ktSlotOf(objMetaInfo)}}, true);
TestObj::TestObj(KtComEnv* env) : TestObjBase(env, kObjSlots.data()) {}

// Mark objects ("$KTMK", kind 26): a buffer of the size asked for,
// interface 26 slot 5 giving it and its length; IDispObj answers 3.
class MarkObj : public TestObjBase {
 public:
  MarkObj(KtComEnv* env, int32_t size);
  const char* className() const override { return "TTestMark"; }
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidMarkBuffer) return reinterpret_cast<IKtObj*>(&mark);
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
  KtPart mark;
  std::vector<uint8_t> buffer;
};
void* markBuffer(IKtObj* o, int32_t* length) {
  MarkObj* m = self<MarkObj>(o);
  if (length) *length = int32_t(m->buffer.size());
  // The buffer is never resized, so the pointer stays good as long as the object lives.
  return m->buffer.data();
}
const auto kMarkSlots = tableOf<8>({}, true);
const auto kMarkPartSlots = tableOf<6>({{5, ktSlotOf(markBuffer)}}, true);
MarkObj::MarkObj(KtComEnv* env, int32_t size)
    : TestObjBase(env, kMarkSlots.data()), buffer(size_t(size < 0 ? 0 : size)) {
  bindPart(&mark, kMarkPartSlots.data());
}

// The RCW host object.
int hostLocks = 0;
class Host : public TestObjBase {
 public:
  explicit Host(KtComEnv* env);
  const char* className() const override { return "TRcwTestHost"; }
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidDispObj ? primary() : nullptr;
  }
};
int32_t hostInvoke(IKtObj*, int32_t id, int32_t, IKtArgs*, int32_t) {
  // Member 5 adds a lock and 6 takes one off, so hostLocks is back at 0 once the calls balance.
  if (id == 5) ++hostLocks;
  if (id == 6) --hostLocks;
  return id == 5 || id == 6 ? 0 : kKtUnknownMember;
}
const auto kHostSlots = tableOf<8>({{5, ktSlotOf(hostInvoke)}}, true);
Host::Host(KtComEnv* env) : TestObjBase(env, kHostSlots.data()) {}

// The application object.
IKtObj appObj;
int32_t appUnregister(IKtObj*, IKtObj*) {
  ++stats.unregistered;
  return 0;
}
int32_t appClearRemote(IKtObj*) {
  ++stats.clearRemote;
  return 0;
}
// An open result is element 0 marked by reference: the answer comes back.
int32_t appNewArgs(IKtObj*, int32_t count, int32_t openResult, int32_t, IKtArgs** out) {
  *out = ktcomTestNewArgs(count);
  if (openResult) ktArgsSetFlags(*out, 0, kKtArgByRef);
  return 0;
}
IKtComLock* appLock(IKtObj*) { return &lockObj; }
// Lowers the caller's count and returns the new value; nothing is freed here when it reaches 0.
int32_t appReleaseRegistered(IKtObj*, IKtObj*, int32_t* count) {
  ++stats.releasedRegistered;
  return --*count;
}
KtComEnv* appEnv(IKtObj*) { return ktcomTestEnv(); }
// The dispatch services stubs forward to.
int32_t forward(int slot, IKtObj* first, std::vector<intptr_t> words) {
  stats.forwards.push_back({slot, first, std::move(words)});
  return 0;
}
// Turns an argument into a word: pointers need reinterpret_cast, integers convert. The choice is
// made at compile time because neither form compiles for both.
template <class T>
intptr_t w(T v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<intptr_t>(v);
  else
    return intptr_t(v);
}
int32_t app37(IKtObj*, IKtObj* s, int32_t id, IKtArgs* a, int32_t mode) {
  return forward(37, s, {w(id), w(a), w(mode)});
}
int32_t app62(IKtObj*, IKtObj* s, int32_t id, int32_t flags, IKtArgs* a, int32_t mode) {
  return forward(62, s, {w(id), w(flags), w(a), w(mode)});
}
int32_t app49(IKtObj*, IKtObj* s, int32_t id, int32_t flags, IKtArgs* a, int32_t mode, IKtObj* cb) {
  return forward(49, s, {w(id), w(flags), w(a), w(mode), w(cb)});
}
// Answers the fixed id 77, where slot 53 answers 78 and an extra of 5, so a caller can tell which
// of the two it reached.
int32_t app48(IKtObj*, IKtObj* s, const void* info, const char* name, int32_t* id) {
  *id = 77;
  return forward(48, s, {w(info), w(name)});
}
int32_t app50(IKtObj*, IKtObj* s, const void* info, const char* cls, int32_t mask, void**) {
  return forward(50, s, {w(info), w(cls), w(mask)});
}
int32_t app53(IKtObj*, IKtObj* s, const void* info, const char* name, int32_t* id,
              intptr_t* extra) {
  *id = 78;
  *extra = 5;
  return forward(53, s, {w(info), w(name)});
}
int32_t app54(IKtObj*, IKtObj* s, intptr_t word) { return forward(54, s, {word}); }
int32_t app58(IKtObj*, IKtObj* s, intptr_t a, intptr_t b, intptr_t c) {
  return forward(58, s, {a, b, c});
}
int32_t app60(IKtObj*, IKtObj* s, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return forward(60, s, {a, b, c, d});
}
// 40: the errors of a buffer become the list again; the buffer is kept.
int32_t appRestoreErrors(IKtObj*, const uint8_t* buffer) {
  // The buffer holds a 2-byte count and then, for each error, a 4-byte code, a 4-byte level, a
  // 2-byte length and the text without a final zero. No total size is passed, so the count and
  // lengths must be right.
  if (!buffer) return kKtRefused;
  uint16_t count;
  std::memcpy(&count, buffer, 2);
  const uint8_t* p = buffer + 2;
  // A first pass only finds the end, so that the exact bytes can be kept in stats.restored. One
  // error with a text of 5 bytes takes 2 + 10 + 5 = 17.
  for (uint16_t i = 0; i < count; ++i) p += 10 + (p[8] | p[9] << 8);
  stats.restored.assign(buffer, p);
  errors.clear();
  p = buffer + 2;
  for (uint16_t i = 0; i < count; ++i) {
    RecordedError e;
    uint16_t len;
    // Copied with memcpy because the fields follow texts of any length and so may lie at unaligned
    // addresses.
    std::memcpy(&e.code, p, 4);
    std::memcpy(&e.level, p + 4, 4);
    std::memcpy(&len, p + 8, 2);
    e.text.assign(reinterpret_cast<const char*>(p + 10), len);
    errors.push_back(std::move(e));
    p += 10 + len;
  }
  return 0;
}
// No common object slots here: the count slots 0 and 1 are fixed at 1, and slots not listed answer
// kKtNotSupported.
const auto kAppSlots = tableOf<80>({{0, ktSlotOf(one)},
                                    {1, ktSlotOf(one)},
                                    {4, ktSlotOf(appEnv)},
                                    {5, ktSlotOf(appUnregister)},
                                    {24, ktSlotOf(appClearRemote)},
                                    {25, ktSlotOf(appNewArgs)},
                                    {37, ktSlotOf(app37)},
                                    {40, ktSlotOf(appRestoreErrors)},
                                    {48, ktSlotOf(app48)},
                                    {49, ktSlotOf(app49)},
                                    {50, ktSlotOf(app50)},
                                    {53, ktSlotOf(app53)},
                                    {54, ktSlotOf(app54)},
                                    {58, ktSlotOf(app58)},
                                    {60, ktSlotOf(app60)},
                                    {62, ktSlotOf(app62)},
                                    {71, ktSlotOf(appLock)},
                                    {79, ktSlotOf(appReleaseRegistered)}},
                                   false);

int32_t contextErrorInfo(IKtObj*, IKtErrInfo** out) {
  // Each request makes a new object over the same shared errors; the caller owns its one
  // reference.
  auto* list = new TKtObjImpl<ErrList>(ktcomTestEnv());
  list->addRef();
  *out = list->primary();
  return 0;
}

// The environment.
struct ClearEntry {
  KtClearFn fn;
  void* data;
};
// Kept in step with stats.clearCallbacks, entry for entry; removal relies on one index fitting
// both.
std::vector<ClearEntry> clearCallbacks;
KtComEnv envObj;
KtComTestFactory otherFactory = nullptr;
int32_t envVersionValue = 13;
int32_t longErrorText = 0;
int32_t envVersion(KtComEnv*) { return envVersionValue; }
IKtComApp* envApp(KtComEnv*) { return &appObj; }
KtComTestCreateHook createHook = nullptr;
int32_t envCreateObject(KtComEnv* env, const char* module, const char* cls, const char* parameter,
                        int32_t kind, IKtObj** out, int32_t local, IKtObj* channel, IKtArgs* args,
                        intptr_t extra) {
  *out = nullptr;
  // A type of -1 stands for a creation without arguments, as 0 and up are real types.
  KtComTestCreate made{cls ? cls : "", local, -1, 0, 0};
  if (KtArgElem* e = args ? ktArgsElement(args, 0) : nullptr) {
    made.type0 = e->type & 0x1F;
    // A 32-bit value is read through its own member, which keeps the sign: as 64 bits, -1 would
    // read as 4294967295.
    made.value0 = made.type0 == kKtArgI32 ? e->v.i32 : e->v.i64;
    made.flags0 = ktArgsFlags(args, 0);
  }
  // Recorded before anything is decided, so creations that a hook answers or that fail are listed
  // as well.
  stats.creates.push_back(made);
  int32_t hooked = 0;
  // A hook that returns true takes over: its code is the answer and setting out is left to it. On
  // false the choice goes on below.
  if (createHook &&
      createHook(env, module, cls, parameter, kind, out, local, channel, args, extra, &hooked))
    return hooked;
  if (cls && kind == 26 && std::strcmp(cls, "$KTMK") == 0) {
    // The extra word is the buffer size in bytes.
    auto* m = new TKtObjImpl<MarkObj>(env, int32_t(extra));
    m->addRef();
    *out = m->primary();
    return 0;
  }
  if (cls && kind == 6 && module && strcasecmp(module, "ktcomtest") == 0 &&
      strcasecmp(cls, "TTestObj") == 0) {
    auto* t = new TKtObjImpl<TestObj>(env);
    t->addRef();
    *out = t->primary();
    return 0;
  }
  // Only modules other than ktcomtest go to the factory, so an unknown class of ktcomtest always
  // ends in the error below, with out null.
  if (cls && kind == 6 && module && strcasecmp(module, "ktcomtest") != 0 && otherFactory)
    return otherFactory(env, module, cls, out);
  ktcomTestSetError(4, 10, "no such class");
  return kKtErrInfoSet;
}
const char* envErrorText(KtComEnv*, int32_t code, char* buffer, int32_t size, int32_t cp) {
  // snprintf cuts the text to the size given and ends it with a zero, so a large longErrorText
  // shows how a caller copes with a full buffer.
  std::snprintf(buffer, size_t(size), "test error %d%s%s", code, cp ? " ansi" : "",
                std::string(size_t(longErrorText), 'x').c_str());
  return buffer;
}
const char* envUser(KtComEnv*, char* buffer) {
  std::strcpy(buffer, "tester");
  return buffer;
}
const char* envHome(KtComEnv*, char* buffer) {
  // No size comes with the buffer, so the caller must offer at least 13 bytes here and 7 for the
  // user name.
  std::strcpy(buffer, "/home/tester");
  return buffer;
}
void envAddClear(KtComEnv*, KtClearFn fn, void* data) {
  clearCallbacks.push_back({fn, data});
  stats.clearCallbacks.push_back(reinterpret_cast<intptr_t>(data));
}
void envRemoveClear(KtComEnv*, KtClearFn fn, void* data) {
  // Removes the first entry where both function and data match, so a callback added twice has to
  // be removed twice. An unknown one changes nothing.
  for (size_t i = 0; i < clearCallbacks.size(); ++i)
    if (clearCallbacks[i].fn == fn && clearCallbacks[i].data == data) {
      clearCallbacks.erase(clearCallbacks.begin() + long(i));
      stats.clearCallbacks.erase(stats.clearCallbacks.begin() + long(i));
      return;
    }
}
int32_t envIncrement(KtComEnv*, int32_t* count) {
  ++stats.increments;
  // Works atomically on the caller's plain integer; fetch_add gives the old value, so 1 is added
  // to return the new one, and envDecrement subtracts likewise.
  return std::atomic_ref<int32_t>(*count).fetch_add(1) + 1;
}
int32_t envDecrement(KtComEnv*, int32_t* count) {
  ++stats.decrements;
  return std::atomic_ref<int32_t>(*count).fetch_sub(1) - 1;
}
// Slot 0 is the version and not a count: the environment is never referenced or released, so the
// common object slots are left out.
const auto kEnvSlots = tableOf<46>({{0, ktSlotOf(envVersion)},
                                    {11, ktSlotOf(envApp)},
                                    {19, ktSlotOf(envCreateObject)},
                                    {23, ktSlotOf(ktcomTestEnvCreateChannel)},
                                    {25, ktSlotOf(ktcomTestEnvLoadChannelConfig)},
                                    {26, ktSlotOf(envUser)},
                                    {27, ktSlotOf(envHome)},
                                    {30, ktSlotOf(envErrorText)},
                                    {29, ktSlotOf(envAddClear)},
                                    {36, ktSlotOf(ktcomTestEnvOpenNamedChannel)},
                                    {41, ktSlotOf(envRemoveClear)},
                                    {44, ktSlotOf(envIncrement)},
                                    {45, ktSlotOf(envDecrement)}},
                                   false);

// Defined after the tables because the initializers of a file run in order, so the tables are
// filled when the static objects receive them.
struct Init {
  Init() {
    envObj.tbl = kEnvSlots.data();
    appObj.tbl = kAppSlots.data();
    lockObj.tbl = kLockSlots.data();
    contextObj.tbl = kContextSlots.data();
  }
} init;

}  // namespace

KtComEnv* ktcomTestEnv() { return &envObj; }
KtComTestStats& ktcomTestStats() { return stats; }
// Clears counters, errors and host locks but keeps two things that describe the present: live
// objects, whose destructors will still count down, and registered callbacks, which must match
// clearCallbacks. Version, factory, hook and error length are not reset either.
void ktcomTestReset() {
  std::vector<intptr_t> kept = std::move(stats.clearCallbacks);
  const int live = stats.liveObjects;
  stats = KtComTestStats{};
  stats.clearCallbacks = std::move(kept);
  stats.liveObjects = live;
  errors.clear();
  hostLocks = 0;
}
void ktcomTestFireClear(intptr_t word) {
  // Runs over a copy, since a callback may add or remove entries; one removed during the round is
  // still called in it.
  const std::vector<ClearEntry> now = clearCallbacks;
  for (const ClearEntry& c : now) c.fn(c.data, word);
}
std::vector<std::string> ktcomTestErrors() {
  std::vector<std::string> out;
  for (const RecordedError& e : errors)
    out.push_back(std::to_string(e.code) + ":" + std::to_string(e.level) + ":" + e.text);
  return out;
}
// Appends to the list and takes no lock.
void ktcomTestSetError(int32_t code, int32_t level, const char* text) {
  errors.push_back({code, level, text ? text : ""});
}
IKtObj* ktcomTestNewObj() {
  auto* t = new TKtObjImpl<TestObj>(&envObj);
  t->addRef();
  return t->primary();
}
// The count is that of the arguments; element 0 for the result is added, so 2 gives elements 0 to
// 2. The caller owns the one reference.
IKtArgs* ktcomTestNewArgs(int32_t count) {
  auto* a = new TKtObjImpl<Args>(&envObj, count + 1);
  a->addRef();
  return a->primary();
}
IKtObj* ktcomTestRcwHost() {
  // Made once, on the first call. Its reference is never given back, so it is taken out of the
  // live count, which would otherwise stay one too high.
  static TKtObjImpl<Host>* host = [] {
    auto* h = new TKtObjImpl<Host>(&envObj);
    h->addRef();
    --stats.liveObjects;  // it lives as long as the process
    return h;
  }();
  return host->primary();
}
int ktcomTestHostLocks() { return hostLocks; }

void ktcomTestSetFactory(KtComTestFactory factory) { otherFactory = factory; }
// Null removes the hook, and creation then follows the built-in choice.
void ktcomTestSetCreateHook(KtComTestCreateHook hook) { createHook = hook; }
void ktcomTestSetVersion(int32_t version) { envVersionValue = version; }
void ktcomTestSetLongErrorText(int32_t extra) { longErrorText = extra; }

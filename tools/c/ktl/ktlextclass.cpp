// External classes: layout, registration, class objects, instances and
// their member access, the object messages and the helpers on any object.
#include "ktl/ktlextclass.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlweakref.h"
#include "sys/sysservices.h"

// Keeps external classes, described by tables of member records, and the objects made from them.
// Registering a class lays out its member ids and puts a class object into the registry of the
// thread state; extInstanceCreate then allocates header and data as one block, lists it there and
// runs the constructors. A member access tries the records from the class along its bases, then a
// dynamic provider, then an attached extension object. The last release ends the instance through
// destroy, which still reads the class object, so instances have to end before their class does.
struct ExtClassObj {
  const KtlClassTable* table;
  RingLink link;  // in the object list of the module that registered it
  // Guards the single link above: a second ktlCreateObject for the same class must not append the
  // object to a list again.
  uint8_t listed;
  // That module: it stays while instances of the class live.
  ScriptModule* module;
  // Raised by extInstanceCreate and lowered by destroy, also when a constructor refuses.
  int32_t instances;
  KtlClassDesc* desc;
  uint8_t registered;
  intptr_t symbolWord;
  intptr_t value;
};

// Only the table pointer may stand before link; a field added in front of it stops the build here.
static_assert(offsetof(ExtClassObj, link) == sizeof(void*), "module object lists link here");

namespace {

constexpr int kLayoutLock = 1;

struct ExtInstance;

// The instance's own reference counter. It carries a function table like any other object, so
// instAddRef and instRelease can treat it and an outer object alike; back leads to the instance
// that ends when count reaches 0.
struct OwnCounter {
  const ExtObjTable* table;
  ExtInstance* back;
  uint16_t count;
};

// The header of an instance; the class's data follows it in the same block, at kHeaderSize. The
// block comes from ktlAlloc and is zeroed, so no C++ constructor runs for it, and the members that
// own something (extension, idMap) are released by hand in releaseExtension.
struct ExtInstance {
  const ExtObjTable* table;
  RingLink link;
  ExtClassObj* cls;
  void* data;
  // Cleared when the constructor refuses, so that destroy does not run the end members on an
  // object that was never finished.
  uint8_t alive;
  // Either the address of own or the outer object given at creation; it is set once, before the
  // constructors run.
  void* counter;  // the object that counts the references
  OwnCounter own;
  int32_t ctor2Result;
  // The total msgCounts found last; it is refreshed by that message and not when a provider's
  // members change.
  int32_t dynamicCount;
  void* extension;
  int32_t dynamicBase;
  // {extension member id, kind}: the id of entry i is 2000 + i.
  std::vector<std::pair<int32_t, int32_t>>* idMap;
  uint8_t finalised;
  uint16_t notifyWord;
  uint16_t objectWord;
};

// The header rounded up so that the instance data is aligned for cells.
constexpr size_t kHeaderSize = (sizeof(ExtInstance) + 15) & ~size_t(15);

// One per thread state, hung on st->extClasses and freed by extClassesFree. The classes stand in
// registration order, which extClassAt uses as their index.
struct Registry {
  std::vector<ExtClassObj*> classes;
  RingList instances;
};

// Lookups pass make as false and get null while nothing was registered; registering and creating
// pass true. Null also comes back without a state or without memory, so callers have to test the
// result.
Registry* registry(ScriptThreadState* st, bool make) {
  if (!st) return nullptr;
  if (!st->extClasses && make) {
    auto* r = new (std::nothrow) Registry;
    if (!r) return nullptr;
    // The list gets the byte offset of link inside ExtInstance and does not own its elements:
    // removing one from the ring frees nothing, destroy does that.
    ringInit(&r->instances, RING_NOT_OWNER, int32_t(offsetof(ExtInstance, link)));
    st->extClasses = r;
  }
  return static_cast<Registry*>(st->extClasses);
}

struct LayoutLock {
  // Remembered for the destructor: if the locks become ready while this object lives, it must not
  // unlock what it did not lock.
  bool held = sysLocksReady();
  LayoutLock() {
    if (held) sysLock(kLayoutLock);
  }
  ~LayoutLock() {
    if (held) sysUnlock(kLayoutLock);
  }
  // A copy would unlock the same lock a second time.
  LayoutLock(const LayoutLock&) = delete;
  LayoutLock& operator=(const LayoutLock&) = delete;
};

using MethodFn = int32_t (*)(void* data, ScriptValue* result);
using AccessFn = int32_t (*)(void* data, ScriptValue* cell);
using SpecialFn = int32_t (*)(void* data, void* word);
using OffsetFn = void* (*)(void* data);

// The base record of a class, or null.
KtlMemberRec* baseRecord(KtlClassDesc* d) {
  // A base counts only as the very first record, with its descriptor in fn1; one further down the
  // table is not followed. An empty table, whose first record has no name, has no base.
  KtlMemberRec* r = d ? d->members : nullptr;
  return r && r->name && r->kind == kMemberBase && r->fn1 ? r : nullptr;
}

KtlClassDesc* baseOf(KtlClassDesc* d) {
  KtlMemberRec* r = baseRecord(d);
  return r ? static_cast<KtlClassDesc*>(r->fn1) : nullptr;
}

// The base part's data address from the derived part's.
void* baseData(KtlMemberRec* base, void* data) {
  // The base record's valueType chooses how the address is found: 2 calls fn2 if there is one and
  // otherwise keeps the address, any other value adds the record's id as a byte offset. With id 32
  // the base part starts 32 bytes into the derived part's data.
  if (base->valueType == 2) return base->fn2 ? reinterpret_cast<OffsetFn>(base->fn2)(data) : data;
  return static_cast<char*>(data) + base->id;
}

// Chains deeper than this are taken as a cycle.
constexpr int kMaxChain = 64;

// The records of the class itself (the base record skipped).
template <class Visit>
bool eachOwnRecord(KtlClassDesc* d, Visit visit) {
  KtlMemberRec* r = d->members;
  // The base record has to be left out, since its id is a data offset and layoutLocked would
  // overwrite it with a member id.
  if (baseRecord(d)) ++r;
  for (; r && r->name; ++r)
    if (visit(r)) return true;
  return false;
}

// A record together with the class in the chain that declares it. The data address is that part's,
// not the whole instance's, so it is what the record's functions and offsets expect.
struct Found {
  KtlMemberRec* rec = nullptr;
  void* data = nullptr;
  KtlClassDesc* part = nullptr;
};

// The first record accepted, the class's own first, then along its bases.
// Visits the class and then its bases, each part with its data address
// (null stays null), until visit answers true.
template <class Visit>
bool eachPart(KtlClassDesc* d, void* data, Visit visit) {
  for (int depth = 0; d && depth < kMaxChain; ++depth) {
    if (visit(d, data)) return true;
    KtlMemberRec* b = baseRecord(d);
    if (!b) break;
    data = data ? baseData(b, data) : nullptr;
    d = static_cast<KtlClassDesc*>(b->fn1);
  }
  return false;
}

// The nearest class wins, so a derived class's record hides a base's with the same name or id. out
// is written only when a record is accepted.
template <class Accept>
bool findRecord(KtlClassDesc* d, void* data, Accept accept, Found* out) {
  return eachPart(d, data, [&](KtlClassDesc* part, void* at) {
    return eachOwnRecord(part, [&](KtlMemberRec* r) {
      if (!accept(r)) return false;
      *out = {r, at, part};
      return true;
    });
  });
}

// Every record in declaration order, the base's first (recursively).
template <class Visit>
bool walkRecords(KtlClassDesc* d, void* data, Visit visit, int depth = 0) {
  if (!d || depth > kMaxChain) return false;
  if (KtlMemberRec* b = baseRecord(d))
    if (walkRecords(static_cast<KtlClassDesc*>(b->fn1), data ? baseData(b, data) : nullptr, visit,
                    depth + 1))
      return true;
  return eachOwnRecord(d, [&](KtlMemberRec* r) { return visit(r, data, d); });
}

bool isProperty(const KtlMemberRec* r) {
  return r->kind == kMemberData || r->kind == kMemberAccessor;
}

// Gives each record its id, the base first so that a derived class continues its numbering.
// Properties and methods count separately: if the base used property ids 0 and 1, the derived
// class's first automatic property gets 2, while its methods go on from the base's next method id.
// The caller holds the layout lock.
bool layoutLocked(KtlClassDesc* d, int depth) {
  if (!d || depth > kMaxChain) return false;
  // Needed for correctness as well as speed: with memberFlags set, the first pass replaces idHint
  // by the flags, and a second pass would read those flags as hints. Classes without memberFlags
  // keep their hints and can be laid out again with the same outcome.
  if (d->memberFlags && d->laidOut) return true;
  int32_t nextProp = 0, nextMethod = 0, data = 0, acc = 0, getters = 0, setters = 0, methods = 0;
  if (KtlClassDesc* base = baseOf(d)) {
    if (!layoutLocked(base, depth + 1)) return false;
    nextProp = base->nextProperty;
    nextMethod = base->nextMethod;
    data = base->dataMembers;
    acc = base->accessors;
    getters = base->getters;
    setters = base->setters;
    methods = base->methods;
  }
  eachOwnRecord(d, [&](KtlMemberRec* r) {
    const int32_t hint = r->idHint;
    // Taken before r->id is overwritten below; in a class with memberFlags the low byte of the
    // declared id holds the member's flags.
    const uint8_t declared = uint8_t(r->id & 0xFF);
    int32_t id = hint;
    if (r->kind == kMemberData || r->kind == kMemberAccessor) {
      if (r->kind == kMemberData) {
        ++data;
      } else {
        ++acc;
        getters += r->fn1 != nullptr;
        setters += r->fn2 != nullptr;
      }
      // A hint of -1 asks for the next free id. Any other hint becomes the id as it stands and
      // does not move the counter, which is also how special members keep their fixed ids.
      if (hint == -1) id = nextProp++;
    } else if (r->kind == kMemberMethod) {
      ++methods;
      if (hint == -1) id = nextMethod++;
    }
    r->id = id;
    // From here on idHint means flags for this class; flagsOf relies on that.
    if (d->memberFlags) r->idHint = int8_t(declared);
    return false;
  });
  // Reserves a block of property ids for the provider, after the class's own. With 4 properties
  // and a dynamicCount of 3 the block is 4 to 6, and a derived class's automatic properties start
  // at 7.
  if (d->memberFlags && d->dynamic) {
    d->dynamicBase = nextProp;
    nextProp += d->dynamicCount;
  }
  d->nextProperty = nextProp;
  d->nextMethod = nextMethod;
  d->dataMembers = data;
  d->accessors = acc;
  d->getters = getters;
  d->setters = setters;
  d->methods = methods;
  d->dynamicMembers = d->dynamic ? d->dynamicCount : 0;
  d->laidOut = d->memberFlags;
  return true;
}

// Has to be asked with the class that declares the record: base and derived class may differ in
// memberFlags, and without it idHint still holds the id hint, so the answer is 0.
uint8_t flagsOf(const KtlClassDesc* part, const KtlMemberRec* r) {
  return part->memberFlags ? uint8_t(r->idHint) : 0;
}

// The cell of the current call's result (the frame's return cell).
ScriptValue* resultCell() {
  // Outside a call, or in a frame without a return cell, the result goes to the spare cell, so the
  // caller always has a place to write.
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  return f && f->returnCell ? f->returnCell : ktlSpareCell();
}

ExtInstance* instanceOf(void* object);

// --- the class object ---------------------------------------------------

ExtClassObj* asClass(void* cls) { return static_cast<ExtClassObj*>(cls); }

int32_t classZero(void*) { return 0; }

// Asks the nearest class whose provider has a find function and answers the kind it reports, or
// -1. The provider's index becomes a member id by adding the class's dynamicBase: index 1 with
// base 4 gives 5. id, part and partData are left alone when nothing is found.
int32_t dynamicFind(KtlClassDesc* d, void* data, const char* name, int32_t* id,
                    KtlClassDesc** part = nullptr, void** partData = nullptr) {
  int32_t kind = -1;
  eachPart(d, data, [&](KtlClassDesc* p, void* at) {
    if (!p->dynamic || !p->dynamic->find) return false;
    int32_t index = -1;
    kind = p->dynamic->find(at, name, &index);
    // Answering true ends the walk, so the provider of a base class is not asked after this one
    // has said no.
    if (kind == -1) return true;
    *id = index + p->dynamicBase;
    if (part) *part = p;
    if (partData) *partData = at;
    return true;
  });
  return kind;
}

bool hasDynamic(KtlClassDesc* d) {
  return eachPart(d, nullptr, [](KtlClassDesc* p, void*) { return p->dynamic != nullptr; });
}

int32_t classMemberIdByName(void* c, const char* name, int32_t* id) {
  KtlClassDesc* d = asClass(c)->desc;
  Found f;
  if (name &&
      findRecord(
          d, nullptr, [&](KtlMemberRec* r) { return ktlStrICmp(r->name, name) == 0; }, &f)) {
    if (id) *id = f.rec->kind == kMemberMethod ? f.rec->id : f.rec->id;
    return f.rec->kind == kMemberMethod ? 0 : 1;
  }
  // The class alone has no data to ask a provider with, so any unknown name counts as a possible
  // property, with id -1 to show that no id is known.
  if (hasDynamic(d)) {
    if (id) *id = -1;
    return 1;
  }
  return -1;
}

// The next free id serves as the count; it covers the bases' properties and the ids reserved for
// dynamic members.
int32_t classPropertyCount(void* c) { return asClass(c)->desc->nextProperty; }
int32_t classMethodCount(void* c) { return asClass(c)->desc->nextMethod; }
int32_t classRegistration(void* c) { return asClass(c)->desc->registration; }
void* classCreate(void* c, void* outer) { return extInstanceCreate(asClass(c), outer); }
const char* classNameOf(void* c) { return asClass(c)->desc->name; }
intptr_t* classSymbolWord(void* c) { return &asClass(c)->symbolWord; }

const KtlClassTable classTable = {
    sizeof(KtlClassTable), classZero,         classZero,   classMemberIdByName, classPropertyCount,
    classMethodCount,      classRegistration, classCreate, classNameOf,         classSymbolWord,
};

// --- instances ----------------------------------------------------------

extern const ExtObjTable instanceTable;
extern const ExtObjTable counterTable;

// Tells the instances made here from other objects by the address of their function table; any
// other object, or null, gives null. The exported helpers go through this before they touch the
// header.
ExtInstance* instanceOf(void* object) {
  return object && ktlObjTable(object) == &instanceTable ? static_cast<ExtInstance*>(object)
                                                         : nullptr;
}

// Unchecked, because the slot functions that use it are reached through instanceTable.
ExtInstance* self(void* object) { return static_cast<ExtInstance*>(object); }
KtlClassDesc* descOf(ExtInstance* in) { return in->cls->desc; }
// The border between property and method ids as seen from outside: with 4 properties, ids 0 to 3
// are properties and method record 0 is id 4. It is taken from the instance's own class, also for
// methods a base declares.
int32_t propCount(ExtInstance* in) { return descOf(in)->nextProperty; }

// A special member's record (by its id, along the chain).
bool findSpecial(ExtInstance* in, int32_t id, Found* f) {
  return findRecord(
      descOf(in), in->data,
      [id](KtlMemberRec* r) { return r->kind == kMemberMethod && r->id == id && r->fn1; }, f);
}

// Runs a special member under a trap: a runtime error ends only the call.
void runGuarded(ExtInstance* in, int32_t id) {
  Found f;
  if (!findSpecial(in, id, &f)) return;
  // Takes whatever the member leaves as a result. It lives outside the trap, so it is cleared
  // after an error as well.
  ScriptValue scratch;
  ktlValInit(&scratch);
  ktlGuarded([&] { reinterpret_cast<MethodFn>(f.rec->fn1)(f.data, &scratch); });
  ktlValClear(&scratch);
}

void finalise(ExtInstance* in) {
  if (in->finalised) return;
  // Set before the member runs, so a finalise message sent from inside it does not start it again.
  in->finalised = 1;
  runGuarded(in, kExtIdFinalise);
}

void clearData(ExtInstance* in) {
  walkRecords(descOf(in), in->data, [](KtlMemberRec* r, void* data, KtlClassDesc* part) {
    // Clears only cells that lie wholly inside the declaring part's data. If a cell takes 16 bytes
    // and dataSize is 32, offset 16 is cleared and offset 24 is skipped. Other data of the class
    // is its Destructor's business.
    if (r->kind == kMemberData && r->offset >= 0 &&
        size_t(r->offset) + sizeof(ScriptValue) <= size_t(part->dataSize))
      ktlValClear(reinterpret_cast<ScriptValue*>(static_cast<char*>(data) + r->offset));
    return false;
  });
}

void releaseExtension(ExtInstance* in) {
  // The pointer leaves the instance before the release, so code that runs during it finds no
  // extension any more. The id map goes too, since its ids mean nothing without that object.
  void* ext = std::exchange(in->extension, nullptr);
  if (const ExtObjTable* t = ktlObjTable(ext); ktlObjHas(t, 2, t ? t->release : nullptr))
    t->release(ext);
  delete std::exchange(in->idMap, nullptr);
}

// The end of an instance: with run set, the finalise member and the
// Destructor run first (while OBJECT cells release).
void destroy(ExtInstance* in, bool run) {
  // extClassesFree has already popped the instance from the ring, hence the test before removing
  // it.
  if (Registry* r = registry(ktlThreadState(), false); r && ringIndexOf(&r->instances, in) >= 0)
    ringRemove(&r->instances, in);
  // The end members need the instance whole, so they run before the extension and the data cells
  // go: first finalise, unless a message has already run it, then the Destructor.
  if (run && in->alive && ktlObjReleaseOn()) {
    finalise(in);
    runGuarded(in, kExtIdDestructor);
  }
  in->alive = 0;
  releaseExtension(in);
  clearData(in);
  // The class object and its module are written here, so both must still exist when an instance
  // ends.
  --in->cls->instances;
  if (in->cls->module) --in->cls->module->objectsInUse;
  ktlFree(in);
}

int32_t counterAddRef(void* o) { return ++static_cast<OwnCounter*>(o)->count; }
int32_t counterRelease(void* o) {
  auto* c = static_cast<OwnCounter*>(o);
  // A release that arrives while the instance is already ending finds 0 here and does not end it a
  // second time.
  if (c->count == 0) return 0;
  if (--c->count > 0) return c->count;
  // The counter lies inside the block that destroy frees, so c must not be touched after this
  // call.
  destroy(c->back, true);
  return 0;
}

// References are counted by the counter object. An instance created with an outer object passes
// them on to it, and its own count then stays at 1.
int32_t instAddRef(void* o) {
  ExtInstance* in = self(o);
  const ExtObjTable* t = ktlObjTable(in->counter);
  return ktlObjHas(t, 1, t->addRef) ? t->addRef(in->counter) : 0;
}
int32_t instRelease(void* o) {
  ExtInstance* in = self(o);
  const ExtObjTable* t = ktlObjTable(in->counter);
  return ktlObjHas(t, 2, t->release) ? t->release(in->counter) : 0;
}

// The extension object's table, or null.
const ExtObjTable* extTable(ExtInstance* in) { return ktlObjTable(in->extension); }

// The id of a pair in the map, appended when new.
int32_t mapId(ExtInstance* in, int32_t extId, int32_t kind) {
  if (!in->idMap) return -1;
  auto& map = *in->idMap;
  // The pair's position is its id, so entries are appended and not removed while the extension
  // stays: the first pair gets 2000, the next 2001, and asking for the first again gives 2000. A
  // linear search keeps repeated lookups from growing the map.
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i].first == extId && map[i].second == kind) return kExtIdBase + int32_t(i);
  map.emplace_back(extId, kind);
  return kExtIdBase + int32_t(map.size() - 1);
}

// The extension's own id of a mapped id, or -1.
int32_t unmap(ExtInstance* in, int32_t id, int32_t* kind = nullptr) {
  // Undoes mapId: 2001 leads to entry 1. Without a map, below the base or past the last entry the
  // answer is -1 and kind is not written.
  if (!in->idMap || id < kExtIdBase || size_t(id - kExtIdBase) >= in->idMap->size()) return -1;
  const auto& e = (*in->idMap)[size_t(id - kExtIdBase)];
  if (kind) *kind = e.second;
  return e.first;
}

// A dynamic member by id: the part whose provider's range holds it.
bool dynamicById(ExtInstance* in, int32_t id, KtlClassDesc** part, void** data, int32_t* index) {
  return eachPart(descOf(in), in->data, [&](KtlClassDesc* p, void* at) {
    if (!p->dynamic) return false;
    // The provider's current count is preferred to the fixed one, since members may come and go.
    // With dynamicBase 4 and 3 members, ids 4 to 6 belong to this class and id 5 is index 1.
    const int32_t n = p->dynamic->count ? p->dynamic->count(at) : p->dynamicCount;
    if (id < p->dynamicBase || id >= p->dynamicBase + n) return false;
    *part = p;
    *data = at;
    *index = id - p->dynamicBase;
    return true;
  });
}

bool findByName(ExtInstance* in, const char* name, Found* f) {
  return name && findRecord(
                     descOf(in), in->data,
                     [name](KtlMemberRec* r) { return ktlStrICmp(r->name, name) == 0; }, f);
}

bool findProperty(ExtInstance* in, int32_t id, Found* f) {
  return findRecord(
      descOf(in), in->data, [id](KtlMemberRec* r) { return isProperty(r) && r->id == id; }, f);
}

bool findMethod(ExtInstance* in, int32_t id, Found* f) {
  // Special members have negative ids and are compared as they are; the others are shifted by the
  // property count. With 4 properties, id 5 is the method whose record id is 1.
  const int32_t p = propCount(in);
  return findRecord(
      descOf(in), in->data,
      [id, p](KtlMemberRec* r) {
        return r->kind == kMemberMethod && r->fn1 && (r->id < 0 ? r->id == id : r->id + p == id);
      },
      f);
}

// Puts a value into a static property: 0, or -1 when refused.
int32_t putStatic(const Found& f, ScriptValue* value) {
  KtlMemberRec* r = f.rec;
  if (r->kind == kMemberAccessor) {
    // Without a setter the property is read-only. With one the answer is 0 whatever the setter
    // returns.
    if (!r->fn2) return -1;
    reinterpret_cast<AccessFn>(r->fn2)(f.data, value);
    return 0;
  }
  if (r->fn1) return -1;  // a read-only data member
  ScriptValue copy;
  ktlValInit(&copy);
  // The cast works on a copy: a refused value leaves both the caller's value and the property as
  // they were. UNDEFINED is stored without a cast in a property of any type, and a valueType of 0
  // takes every type.
  ktlValCopy(value, &copy);
  if (copy.type != kValUndefined && r->valueType && copy.type != r->valueType &&
      !ktlValCast(&copy, r->valueType)) {
    ktlValClear(&copy);
    return -1;
  }
  auto* cell = reinterpret_cast<ScriptValue*>(static_cast<char*>(f.data) + r->offset);
  ktlValClear(cell);
  // The content moves over into the cleared cell, so copy is not cleared on this path as it is on
  // the refusing one.
  ktlValMoveRaw(&copy, cell);
  return 0;
}

// A property without a getter answers -1 and leaves out as it was; a getter always finds out
// cleared.
int32_t getStatic(const Found& f, ScriptValue* out) {
  KtlMemberRec* r = f.rec;
  if (r->kind == kMemberAccessor) {
    if (!r->fn1) return -1;
    ktlValClear(out);
    reinterpret_cast<AccessFn>(r->fn1)(f.data, out);
    return 0;
  }
  ktlValCopy(reinterpret_cast<ScriptValue*>(static_cast<char*>(f.data) + r->offset), out);
  return 0;
}

int32_t callStatic(const Found& f, ScriptValue* result) {
  return reinterpret_cast<MethodFn>(f.rec->fn1)(f.data, result);
}

// A name the class's records do not know: the dynamic member provider
// (dynamic gets its table, the part's data and the index; the out id is
// the member's id, -1 for a property), else the extension object (ext
// gets its table and answers -2 when it lacks the slot; the out id is -1).
template <class Dynamic, class Extension>
int32_t beyondRecords(ExtInstance* in, const char* name, int32_t* id, Dynamic dynamic,
                      Extension ext) {
  int32_t dynId = -1;
  KtlClassDesc* part = nullptr;
  void* data = nullptr;
  if (const int32_t kind =
          name ? dynamicFind(descOf(in), in->data, name, &dynId, &part, &data) : -1;
      kind != -1) {
    if (id) *id = kind == 1 ? -1 : dynId;
    dynamic(part->dynamic, data, dynId - part->dynamicBase);
    return 0;
  }
  const ExtObjTable* t = extTable(in);
  const int32_t answer = t ? ext(t) : -2;
  // -2 means there is no extension or it lacks the slot. It must differ from -1, which is an
  // answer of the extension itself and is passed on with id set.
  if (answer == -2) return -1;
  if (id) *id = -1;
  return answer;
}

// The same for an id no property or method has: the dynamic range, else
// the mapped extension ids (ext gets the table and the extension's id).
template <class Dynamic, class Extension>
int32_t beyondIds(ExtInstance* in, int32_t id, Dynamic dynamic, Extension ext) {
  KtlClassDesc* part = nullptr;
  void* data = nullptr;
  int32_t index = 0;
  if (dynamicById(in, id, &part, &data, &index)) {
    dynamic(part->dynamic, data, index);
    return 0;
  }
  // Ids from the map make sense only with the extension that filled it, so both have to be
  // present; otherwise the answer is -1.
  const int32_t extId = unmap(in, id);
  const ExtObjTable* t = extTable(in);
  return extId != -1 && t ? ext(t, extId) : -1;
}

// A method's id as the by-name slots give it.
int32_t methodId(ExtInstance* in, const KtlMemberRec* r) {
  // Record id 1 in a class with 4 properties gives 5, the number findMethod turns back into record
  // id 1.
  return r->id < 0 ? r->id : r->id + propCount(in);
}

// Answers 0 when the value is stored, -1 when it is refused or the name is unknown, and 1 for a
// method, with its id set and nothing stored.
int32_t instPutByName(void* o, const char* name, ScriptValue* value, int32_t* id) {
  ExtInstance* in = self(o);
  Found f;
  if (findByName(in, name, &f)) {
    if (id) *id = f.rec->kind == kMemberMethod ? methodId(in, f.rec) : f.rec->id;
    return f.rec->kind == kMemberMethod ? 1 : putStatic(f, value);
  }
  return beyondRecords(
      in, name, id,
      [value](const KtlDynamicMembers* d, void* data, int32_t i) {
        if (d->put) d->put(data, i, value);
      },
      [&](const ExtObjTable* t) {
        // The extension's id stays local: it belongs to another numbering and could be mistaken
        // for a member id of this instance.
        int32_t extId = -1;
        return ktlObjHas(t, 3, t->setPropByName)
                   ? t->setPropByName(in->extension, name, value, &extId)
                   : -2;
      });
}

// Reading a name that is a method calls it, with out as its result cell. The answer is then 2 if
// it left a value and 0 if it did not, while a property gives 0 or -1.
int32_t instGetByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  ExtInstance* in = self(o);
  Found f;
  if (findByName(in, name, &f)) {
    if (id) *id = f.rec->kind == kMemberMethod ? methodId(in, f.rec) : f.rec->id;
    if (f.rec->kind != kMemberMethod) return getStatic(f, out);
    ktlValClear(out);
    callStatic(f, out);
    return out->type != kValUndefined ? 2 : 0;
  }
  return beyondRecords(
      in, name, id,
      [out](const KtlDynamicMembers* d, void* data, int32_t i) {
        ktlValClear(out);
        if (d->get) d->get(data, i, out);
      },
      [&](const ExtObjTable* t) {
        int32_t extId = -1;
        return ktlObjHas(t, 5, t->getPropByName)
                   ? t->getPropByName(in->extension, name, out, &extId)
                   : -2;
      });
}

// Calling a dynamic member reads it into the call's result cell.
void getIntoResult(const KtlDynamicMembers* d, void* data, int32_t i) {
  ScriptValue* ret = resultCell();
  ktlValClear(ret);
  if (d->get) d->get(data, i, ret);
}

// Only a method record with a function is called here. A name that is a property goes on to the
// provider and the extension, and id is written only on that way.
int32_t instCallByName(void* o, const char* name, int32_t* id) {
  ExtInstance* in = self(o);
  Found f;
  if (findByName(in, name, &f) && f.rec->kind == kMemberMethod && f.rec->fn1)
    return callStatic(f, resultCell());
  return beyondRecords(in, name, id, getIntoResult, [&](const ExtObjTable* t) {
    int32_t extId = -1;
    return ktlObjHas(t, 7, t->callByName) ? t->callByName(in->extension, name, &extId) : -2;
  });
}

// The id is the one the by-name slots and instMemberId give. A method's id finds no property and
// falls through to the dynamic and mapped ids, usually ending in -1.
int32_t instPutById(void* o, int32_t id, ScriptValue* value) {
  ExtInstance* in = self(o);
  Found f;
  if (findProperty(in, id, &f)) return putStatic(f, value);
  return beyondIds(
      in, id,
      [value](const KtlDynamicMembers* d, void* data, int32_t i) {
        if (d->put) d->put(data, i, value);
      },
      [&](const ExtObjTable* t, int32_t extId) {
        return ktlObjHas(t, 4, t->setPropById) ? t->setPropById(in->extension, extId, value) : -1;
      });
}

int32_t instGetById(void* o, int32_t id, ScriptValue* out) {
  ExtInstance* in = self(o);
  Found f;
  if (findProperty(in, id, &f)) return getStatic(f, out);
  return beyondIds(
      in, id,
      [out](const KtlDynamicMembers* d, void* data, int32_t i) {
        ktlValClear(out);
        if (d->get) d->get(data, i, out);
      },
      [&](const ExtObjTable* t, int32_t extId) {
        return ktlObjHas(t, 6, t->getPropById) ? t->getPropById(in->extension, extId, out) : -1;
      });
}

int32_t instCallById(void* o, int32_t id) {
  ExtInstance* in = self(o);
  Found f;
  // The init member takes a word instead of a result cell: it gets argument 1 of the current
  // frame, and its own answer is returned. A frame must therefore be in place when a class has
  // one.
  if (id == kExtIdInit && findSpecial(in, id, &f)) {
    ScriptThreadState* st = ktlThreadState();
    return reinterpret_cast<SpecialFn>(f.rec->fn1)(f.data, ktlFrameArg(1, st));
  }
  if (findMethod(in, id, &f)) return callStatic(f, resultCell());
  return beyondIds(in, id, getIntoResult, [&](const ExtObjTable* t, int32_t extId) {
    return ktlObjHas(t, 8, t->callById) ? t->callById(in->extension, extId) : -1;
  });
}

int32_t instFlagByte(void* o) { return descOf(self(o))->flagByte; }
const char* instClassName(void* o) { return descOf(self(o))->name; }
// Taken from the class object's address, cut to 32 bits, so all instances of one class share it.
// The evaluator keeps a member id cached in a selector while this value stays the same.
uint32_t instIdentity(void* o) {
  return uint32_t(reinterpret_cast<uintptr_t>(self(o)->cls) & 0xFFFFFFFFu);
}
int32_t instAttribute(void*, const char*, void*) { return -1; }

// Asks in the same order as the access by name: records, provider, extension. The id it gives is
// accepted by the by-id slots.
int32_t instMemberId(void* o, const char* name) {
  ExtInstance* in = self(o);
  Found f;
  if (findByName(in, name, &f))
    return f.rec->kind == kMemberMethod ? methodId(in, f.rec) : f.rec->id;
  int32_t dynId = -1;
  if (name && dynamicFind(descOf(in), in->data, name, &dynId) != -1) return dynId;
  const ExtObjTable* t = extTable(in);
  if (name && ktlObjHas(t, 15, t ? t->memberId : nullptr)) {
    const int32_t extId = t->memberId(in->extension, name);
    // The extension's id is mapped into the range from 2000 so that it cannot be taken for one of
    // the instance's own; kind 2 means that its real kind is still to be asked for.
    if (extId != -1) return mapId(in, extId, 2);
  }
  return -1;
}

// Answers 1 for a property, 0 for a method and -1 for an unknown id, with index counted within its
// group. With 4 properties, id 3 gives 1 and index 3, id 5 gives 0 and index 1.
int32_t instMemberKind(void* o, int32_t id, int32_t* index) {
  ExtInstance* in = self(o);
  // Tested first, because a mapped id is also above the property count and would otherwise be
  // looked up as a method.
  if (id >= kExtIdBase) {
    int32_t kind = 0;
    const int32_t extId = unmap(in, id, &kind);
    if (extId == -1) return -1;
    // Any kind but 2 is already the answer; 2 sends the question to the extension with its own id.
    if (kind != 2) return kind;
    const ExtObjTable* t = extTable(in);
    return ktlObjHas(t, 16, t ? t->memberKind : nullptr)
               ? t->memberKind(in->extension, extId, index)
               : -1;
  }
  Found f;
  if (id < 0) {
    if (!findSpecial(in, id, &f)) return -1;
    if (index) *index = id;
    return 0;
  }
  const int32_t p = propCount(in);
  // Decided by range alone, without a record, so ids reserved for dynamic members count as
  // properties too.
  if (id < p) {
    if (index) *index = id;
    return 1;
  }
  if (findMethod(in, id, &f)) {
    if (index) *index = id - p;
    return 0;
  }
  return -1;
}

// --- object messages ----------------------------------------------------

int32_t dynamicCountOf(ExtInstance* in) {
  int32_t n = 0;
  eachPart(descOf(in), in->data, [&](KtlClassDesc* p, void* at) {
    if (p->dynamic && p->dynamic->count) n += p->dynamic->count(at);
    return false;
  });
  return n;
}

// Fills what is the same for each query and zeroes type and offset for anything but a data member.
// The caller sets id, kind and flags.
void fillFrom(KtlMemberInfo* rec, const KtlMemberRec* r) {
  rec->name = r->name;
  rec->valueType = r->kind == kMemberData ? r->valueType : 0;
  rec->offset = r->kind == kMemberData ? r->offset : 0;
  rec->extra = r->extra;
}

// A dynamic member's record through the provider whose range holds it:
// by index within the dynamic members (102, 103) or by id (105).
int32_t dynamicInfo(ExtInstance* in, int32_t message, int32_t n, KtlMemberInfo* rec) {
  // Stays -1 unless a provider fills the record; n is relative to the dynamic members for an index
  // and a full member id otherwise.
  int32_t answer = -1;
  eachPart(descOf(in), in->data, [&](KtlClassDesc* d, void* at) {
    if (!d->dynamic) return false;
    const int32_t count = d->dynamic->count ? d->dynamic->count(at) : d->dynamicCount;
    const bool byId = message == kObjMsgMemberById;
    const bool inRange =
        byId ? n >= d->dynamicBase && n < d->dynamicBase + count : n >= 0 && n < count;
    if (!inRange || !d->dynamic->info) {
      // An index runs on across the providers, the class's own first: with 3 members here, index 4
      // becomes 1 for the next part. An id is absolute and stays as it is.
      if (!byId) n -= count;
      return false;
    }
    rec->kind = 8;
    rec->valueType = 0;
    rec->offset = 0;
    rec->extra = 0;
    if (byId)
      rec->id = n - d->dynamicBase;
    else
      rec->index = n;
    // The provider sees one kind of index query, as a data member request reaches it as a property
    // request. If it answers -1 the search ends there.
    if (d->dynamic->info(at, byId ? message : kObjMsgProperty, rec) == -1) return true;
    // The provider numbers its members from 0; the base makes its id one of the instance's.
    rec->id += d->dynamicBase;
    answer = 0;
    return true;
  });
  return answer;
}

// The counts from the layout already include the bases; only the dynamic members are counted anew,
// as providers can change them.
int32_t msgCounts(ExtInstance* in, KtlMemberCounts* c) {
  KtlClassDesc* d = descOf(in);
  in->dynamicCount = dynamicCountOf(in);
  *c = {};
  c->dataMembers = d->dataMembers;
  c->accessors = d->accessors;
  c->getters = d->getters;
  c->setters = d->setters;
  c->methods = d->methods;
  c->dynamic = in->dynamicCount;
  // These sums are the lengths of the lists the index messages walk. With 3 methods, 2 getters and
  // 1 setter the method message knows indexes 0 to 5, since an accessor gives one entry for each
  // function it has.
  c->methodGroup = c->methods + c->getters + c->setters;
  c->dataGroup = c->dataMembers + c->dynamic;
  c->propertyGroup = c->dataMembers + c->accessors + c->dynamic;
  return 0;
}

// Property n (102) or data member n (103).
int32_t msgProperty(ExtInstance* in, int32_t message, KtlMemberInfo* rec) {
  // Read first, as the same record is overwritten with the answer. Indexes follow declaration
  // order with the base first, so a base's static members keep their index in a derived class.
  int32_t n = rec->index;
  if (n < 0) return -1;
  const bool dataOnly = message == kObjMsgDataMember;
  int32_t seen = 0;
  const bool found =
      walkRecords(descOf(in), in->data, [&](KtlMemberRec* r, void*, KtlClassDesc* part) {
        if (!(dataOnly ? r->kind == kMemberData : isProperty(r))) return false;
        if (seen++ != n) return false;
        rec->id = r->id;
        fillFrom(rec, r);
        rec->kind = 8;
        rec->flags = flagsOf(part, r);
        if (!dataOnly && r->kind == kMemberAccessor && !r->fn2) rec->flags |= 1;
        return true;
      });
  if (found) return 0;
  // After a full walk seen is the number of static members, so the rest is the index among the
  // dynamic ones: with 5 properties, n 6 is dynamic member 1.
  return dynamicInfo(in, message, n - seen, rec);
}

// Lists methods and accessor functions in one sequence. A method followed by an accessor with both
// functions gives index 0 for the method, 1 for the getter (kind 2) and 2 for the setter (kind 4).
int32_t msgMethod(ExtInstance* in, KtlMemberInfo* rec) {
  const int32_t n = rec->index;
  const int32_t p = propCount(in);
  int32_t seen = 0;
  const bool found =
      walkRecords(descOf(in), in->data, [&](KtlMemberRec* r, void*, KtlClassDesc* part) {
        auto entry = [&](uint8_t kind) {
          // Counts each entry passed over, so this has to run exactly once for each method, getter
          // and setter.
          if (seen++ != n) return false;
          fillFrom(rec, r);
          rec->kind = kind;
          rec->flags = flagsOf(part, r);
          if (r->kind == kMemberMethod) {
            rec->id = r->id < 0 ? r->id : r->id + p;
            // Flag 4 marks a special member, whose negative id is given without the property
            // count.
            if (r->id < 0) rec->flags |= 4;
          } else {
            rec->id = r->id;
          }
          return true;
        };
        if (r->kind == kMemberMethod) return entry(1);
        if (r->kind != kMemberAccessor) return false;
        // A getter that is not the wanted entry has still been counted, and the walk goes on to
        // the setter of the same record.
        if (r->fn1 && entry(2)) return true;
        return r->fn2 && entry(4);
      });
  return n >= 0 && found ? 0 : -1;
}

int32_t msgMemberById(ExtInstance* in, KtlMemberInfo* rec) {
  const int32_t id = rec->id;
  const int32_t p = propCount(in);
  Found f;
  // Ids at or above the property count are methods, negative ones special members; the rest are
  // properties, among them those reserved for a provider.
  const bool method = id >= p || id < 0;
  const bool found =
      method ? findRecord(
                   descOf(in), in->data,
                   [&](KtlMemberRec* r) {
                     return r->kind == kMemberMethod && (id < 0 ? r->id == id : r->id == id - p);
                   },
                   &f)
             : findProperty(in, id, &f);
  // No record has the id, but it may lie in a provider's block.
  if (!found) return hasDynamic(descOf(in)) ? dynamicInfo(in, kObjMsgMemberById, id, rec) : -1;
  KtlMemberRec* r = f.rec;
  fillFrom(rec, r);
  rec->flags = flagsOf(f.part, r);
  if (r->kind == kMemberMethod) {
    rec->kind = 1;
    rec->id = r->id < 0 ? r->id : r->id + p;
  } else if (r->kind == kMemberData) {
    rec->kind = 8;
    rec->id = r->id;
  } else {
    // Adds up what the accessor offers: 2 for a getter, 4 for a setter, so 6 for both. Flag 1
    // below marks one that cannot be set.
    rec->kind = uint8_t((r->fn1 ? 2 : 0) + (r->fn2 ? 4 : 0));
    if (!r->fn2) rec->flags |= 1;
    rec->id = r->id;
  }
  return 0;
}

// The messages that fill a record answer -1 without one; the others do not need data or carry a
// number in the pointer itself. Unknown messages answer -1 as well.
int32_t instMessage(void* o, int32_t message, void* data) {
  ExtInstance* in = self(o);
  switch (message) {
    case kObjMsgCounts:
      return data ? msgCounts(in, static_cast<KtlMemberCounts*>(data)) : -1;
    case kObjMsgProperty:
    case kObjMsgDataMember:
      return data ? msgProperty(in, message, static_cast<KtlMemberInfo*>(data)) : -1;
    case kObjMsgMethod:
      return data ? msgMethod(in, static_cast<KtlMemberInfo*>(data)) : -1;
    case kObjMsgMemberById:
      return data ? msgMemberById(in, static_cast<KtlMemberInfo*>(data)) : -1;
    case kObjMsgFinalise:
      finalise(in);
      return 0;
    case kObjMsgFinalise2:
      runGuarded(in, kExtIdFinalise2);
      return 0;
    case kObjMsgExtension: {
      const ExtObjTable* t = extTable(in);
      return ktlObjHas(t, 17, t ? t->message : nullptr) ? t->message(in->extension, message, data)
                                                        : -1;
    }
    case kObjMsgNotify: {
      // The code is the pointer's value, not something it points to. A code equal to notifyWord is
      // not passed on, and the answer is notifyWord, not what the extension replies.
      const auto code = uint16_t(reinterpret_cast<uintptr_t>(data));
      if (code != in->notifyWord) {
        const ExtObjTable* t = extTable(in);
        if (ktlObjHas(t, 17, t ? t->message : nullptr)) t->message(in->extension, message, data);
      }
      return in->notifyWord;
    }
    case kObjMsgWord:
      // Stores the new word, also carried in the pointer itself, and answers the one before.
      return std::exchange(in->objectWord, uint16_t(reinterpret_cast<uintptr_t>(data)));
    default:
      return -1;
  }
}

// Lets the exported helpers get behind the object: kind 0 is the class object, 1 the instance's
// own counter, even when an outer object does the counting, 2 the instance and 3 the second
// constructor's answer.
intptr_t instNative(void* o, int32_t kind) {
  ExtInstance* in = self(o);
  switch (kind) {
    case 0:
      return reinterpret_cast<intptr_t>(in->cls);
    case 1:
      return reinterpret_cast<intptr_t>(&in->own);
    case 2:
      return reinterpret_cast<intptr_t>(in);
    case 3:
      return in->ctor2Result;
    default:
      return 0;
  }
}

// The entries go by position, and the slot numbers passed to ktlObjHas depend on it: 1 and 2 count
// references, 3 to 8 put, get and call, 15 to 18 are id, kind, message and native access. The
// table's address also identifies an instance in instanceOf.
const ExtObjTable instanceTable = {
    kExtObjTableSize, instAddRef,     instRelease,    instPutByName, instPutById,
    instGetByName,    instGetById,    instCallByName, instCallById,  nullptr,
    instFlagByte,     instClassName,  nullptr,        instIdentity,  instAttribute,
    instMemberId,     instMemberKind, instMessage,    instNative,
};

// Only counting is offered, so instanceOf gives null for a counter.
const ExtObjTable counterTable = {
    kExtObjTableSize, counterAddRef, counterRelease, nullptr, nullptr, nullptr, nullptr,
    nullptr,          nullptr,       nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,          nullptr,       nullptr,        nullptr, nullptr,
};

}  // namespace

// --- registration -------------------------------------------------------

bool extClassLayout(KtlClassDesc* desc) {
  // One lock spans the class and its bases, as layoutLocked recurses without locking; it also
  // keeps others from seeing records with some ids or flags still to be set.
  LayoutLock lock;
  return layoutLocked(desc, 0);
}

// Registering the same descriptor again gives the class object already there and leaves its
// registration value alone. Descriptors are compared by address, so two with the same name can
// both be listed; extClassFind then gives the first. Null means no state, no name, a failed layout
// or no memory.
ExtClassObj* extClassRegister(KtlClassDesc* desc, uint8_t registration) {
  Registry* r = registry(ktlThreadState(), true);
  if (!r || !desc || !desc->name) return nullptr;
  for (ExtClassObj* c : r->classes)
    if (c->desc == desc) return c;
  if (!extClassLayout(desc)) return nullptr;
  auto* c = static_cast<ExtClassObj*>(ktlAlloc(sizeof(ExtClassObj)));
  if (!c) return nullptr;
  *c = {&classTable, {nullptr}, 0, nullptr, 0, desc, 1, 0, 0};
  desc->registration = registration;
  r->classes.push_back(c);
  return c;
}

ExtClassObj* extClassFind(const char* name) {
  Registry* r = registry(ktlThreadState(), false);
  if (!r || !name) return nullptr;
  for (ExtClassObj* c : r->classes)
    if (ktlStrICmp(c->desc->name, name) == 0) return c;
  return nullptr;
}

// The word may be a class object or a descriptor. It is only compared, never read through, so a
// word that belongs to neither just gives null.
ExtClassObj* extClassOf(void* word) {
  Registry* r = registry(ktlThreadState(), false);
  if (!r || !word) return nullptr;
  for (ExtClassObj* c : r->classes)
    if (c == word || c->desc == word) return c;
  return nullptr;
}

// An index holds only until a module is forgotten, since extClassesForget closes the gaps.
ExtClassObj* extClassAt(int32_t n) {
  Registry* r = registry(ktlThreadState(), false);
  return r && n >= 0 && size_t(n) < r->classes.size() ? r->classes[size_t(n)] : nullptr;
}

const KtlClassTable* extClassTable() { return &classTable; }
KtlClassDesc* extClassDesc(ExtClassObj* cls) { return cls ? cls->desc : nullptr; }

// Makes an instance with one reference that belongs to the caller. With an outer object,
// references to the instance are counted there instead. Null comes back without a class, a state
// or memory, or when the constructor refuses.
void* extInstanceCreate(ExtClassObj* cls, void* outer) {
  ScriptThreadState* st = ktlThreadState();
  Registry* r = registry(st, true);
  if (!cls || !r) return nullptr;
  KtlClassDesc* d = cls->desc;
  const size_t dataSize = d->dataSize > 0 ? size_t(d->dataSize) : 0;
  auto* in = static_cast<ExtInstance*>(ktlAlloc(kHeaderSize + dataSize));
  if (!in) return nullptr;
  // Data cells have to start as zero, as do the extension, the id map and the flags, because the
  // constructors and destroy read them without further setup.
  std::memset(static_cast<void*>(in), 0, kHeaderSize + dataSize);
  in->table = &instanceTable;
  in->cls = cls;
  in->data = reinterpret_cast<char*>(in) + kHeaderSize;
  in->own = {&counterTable, in, 1};
  in->counter = outer ? outer : &in->own;
  in->alive = 1;
  in->dynamicBase = kExtIdBase;
  // Listed and counted before the constructors run, so that destroy can undo the same steps if the
  // constructor refuses.
  ringAppend(&r->instances, in);
  ++cls->instances;
  if (cls->module) ++cls->module->objectsInUse;
  Found f;
  int32_t answer = 0;
  // The second constructor gets the outer object, or the instance itself without one. A nonzero
  // answer is no failure: it is kept in ctor2Result, the plain constructor is skipped and the
  // instance is returned. In both cases the nearest record is taken, so a base's constructor is
  // not run from here when the derived class has one.
  if (findSpecial(in, kExtIdConstructor2, &f)) {
    answer = reinterpret_cast<SpecialFn>(f.rec->fn1)(f.data, outer ? outer : in);
    in->ctor2Result = answer;
  }
  if ((answer == 0 && findSpecial(in, kExtIdConstructor, &f) &&
       reinterpret_cast<SpecialFn>(f.rec->fn1)(f.data, nullptr) != 0)) {
    in->alive = 0;
    // run is false: neither the finalise member nor the Destructor sees an object whose
    // constructor refused.
    destroy(in, false);
    return nullptr;
  }
  return in;
}

void* extInstanceData(void* object) {
  ExtInstance* in = instanceOf(object);
  return in ? in->data : nullptr;
}

// The instance takes a reference to the extension and drops the one it held before. A null
// extension only detaches; an object not made here is ignored.
void extObjAttach(void* object, void* extension) {
  ExtInstance* in = instanceOf(object);
  if (!in) return;
  releaseExtension(in);
  if (!extension) return;
  in->extension = extension;
  if (const ExtObjTable* t = ktlObjTable(extension); ktlObjHas(t, 1, t->addRef))
    t->addRef(extension);
  // Without memory for the map the extension can still be reached by name, but mapId answers -1
  // and so its members get no ids.
  in->idMap = new (std::nothrow) std::vector<std::pair<int32_t, int32_t>>;
  if (in->idMap) in->idMap->reserve(20);
}

void extClassesForget(ScriptModule* module) {
  Registry* r = registry(ktlThreadState(), false);
  if (!r || !module) return;
  // The instances left end while their class's code is still there (one
  // at a time: an ending instance may end others).
  auto left = [&] {
    return static_cast<ExtInstance*>(ringFind(
        &r->instances,
        [](void* in, void* m) { return static_cast<ExtInstance*>(in)->cls->module == m ? 1 : 0; },
        module));
  };
  while (ExtInstance* in = left()) destroy(in, false);
  // Freed only now, as ending an instance reads its class object. Classes that were registered
  // without a module do not match and stay until extClassesFree.
  std::erase_if(r->classes, [module](ExtClassObj* c) {
    if (c->module != module) return false;
    ktlFree(c);
    return true;
  });
}

// Instances go first, then the class objects they read, then the registry. The modules must still
// be there, because each ending instance lowers its module's count of objects in use. The finalise
// member and the Destructor are not run here.
void extClassesFree(ScriptThreadState* st) {
  Registry* r = registry(st, false);
  if (!r) return;
  while (auto* in = static_cast<ExtInstance*>(ringPopFirst(&r->instances))) destroy(in, false);
  for (ExtClassObj* c : r->classes) ktlFree(c);
  delete r;
  st->extClasses = nullptr;
}

// Answers the descriptor for a class name or for the prefix followed by a registration index:
// "$KtlSelfInfo3" is the fourth class registered. The prefix alone is looked up as an ordinary
// name.
void* extClassSelfInfo(const char* name) {
  constexpr size_t prefix = sizeof "$KtlSelfInfo" - 1;
  if (!name) return nullptr;
  ExtClassObj* c = nullptr;
  if (std::strncmp(name, "$KtlSelfInfo", prefix) == 0 && name[prefix]) {
    char* end = nullptr;
    const long n = std::strtol(name + prefix, &end, 10);
    // Text after the digits, a negative number or one too large for the index gives null and is
    // not tried as a class name.
    if (*end || n < 0 || n > INT32_MAX) return nullptr;
    c = extClassAt(int32_t(n));
  } else {
    c = extClassFind(name);
  }
  return c ? c->desc : nullptr;
}

namespace {

// An unknown name gives a null class, which extInstanceCreate answers with null.
void* providerCreate(void*, const char* name) {
  return extInstanceCreate(extClassFind(name), nullptr);
}
void* providerSelfInfo(void*, const char* name) { return extClassSelfInfo(name); }

}  // namespace

ScriptProvider* extClassAddProvider() {
  return ktlAddGlobalProvider(nullptr, nullptr, providerCreate, providerSelfInfo);
}

// Registers a class for the current module and makes its symbol. Called again for the same class,
// it reuses the class object and takes over the new value, while the list entry and the owning
// module stay those of the first call.
ExtClassObj* ktlCreateObject(KtlClassDesc* desc, uint8_t registration, intptr_t value) {
  ScriptModule* m = ktlCurModule();
  if (!m || !desc || !desc->name) return nullptr;
  ExtClassObj* c = extClassRegister(desc, registration);
  if (!c) return nullptr;
  c->value = value;
  if (!c->listed) ringAppend(&m->objects, c);
  c->listed = 1;
  if (!c->module) c->module = m;
  ktlNewExtClassSymbol(desc->name, c);
  return c;
}

// A class of this registry is created directly and may get an outer object. For any other external
// class a provider is asked by name, the display name if there is one, and outer is not handed on.
void* modSelfInfoEntry(ScriptSymbol* extClass, void* outer) {
  if (!extClass || extClass->kind != kSymExtClass) return nullptr;
  void* word = *static_cast<void**>(ktlSymbolExtra(extClass));
  if (ExtClassObj* c = extClassOf(word)) return extInstanceCreate(c, outer);
  const char* name = extClass->displayName ? extClass->displayName : extClass->name;
  bool isObject = false;
  ScriptProvider* p = ktlFindProvider(name, &isObject);
  return p && p->createByName ? p->createByName(p->data, name) : nullptr;
}

// A class with a dynamic provider answers true for every name, as only an instance could tell; a
// class that is not in this registry answers false.
bool extClassHasMember(ScriptSymbol* extClass, const char* name) {
  if (!extClass || extClass->kind != kSymExtClass || !name) return false;
  ExtClassObj* c = extClassOf(*static_cast<void**>(ktlSymbolExtra(extClass)));
  int32_t id = -1;
  return c && classMemberIdByName(c, name, &id) != -1;
}

// For an instance made here this is the address of its own counter. Objects that lack slot 18 or
// give null stand for themselves.
void* extObjNative(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 18, t ? t->optional18 : nullptr))
    if (void* n = reinterpret_cast<void*>(t->optional18(object, 1))) return n;
  return object;
}

void* extObjNativeClass(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 18, t ? t->optional18 : nullptr)
             ? reinterpret_cast<void*>(t->optional18(object, 0))
             : nullptr;
}

// Finds the part of an instance that belongs to a class name: a base's name gives the same
// instance but the base part's data address. On failure the result and data are null.
void* extObjStrucField(const char* className, void* object, void** data) {
  if (data) *data = nullptr;
  const ExtObjTable* t = ktlObjTable(object);
  if (!className || !ktlObjHas(t, 18, t ? t->optional18 : nullptr)) return nullptr;
  // Asked through slot 18 and not by a cast, and then checked, since the object may be of a
  // foreign kind whose answer is no instance of ours.
  ExtInstance* in = instanceOf(reinterpret_cast<void*>(t->optional18(object, 2)));
  if (!in) return nullptr;
  const bool found = eachPart(descOf(in), in->data, [&](KtlClassDesc* d, void* at) {
    if (ktlStrICmp(d->name, className) != 0) return false;
    if (data) *data = at;
    return true;
  });
  return found ? in : nullptr;
}

// Like extObjStrucField, but the class is matched by descriptor address, so classes of the same
// name are kept apart, and the part's data is the answer itself.
void* extObjClassData(const KtlClassDesc* desc, void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (!desc || !ktlObjHas(t, 18, t ? t->optional18 : nullptr)) return nullptr;
  ExtInstance* in = instanceOf(reinterpret_cast<void*>(t->optional18(object, 2)));
  void* data = nullptr;
  if (in)
    eachPart(descOf(in), in->data, [&](KtlClassDesc* d, void* at) {
      if (d != desc) return false;
      data = at;
      return true;
    });
  return data;
}

// Makes a new instance at each call, and its first reference belongs to the caller. If the
// creation fails, both the result and data are null.
void* extObjMember(void* cls, int32_t, void** data) {
  if (data) *data = nullptr;
  ExtClassObj* c = extClassOf(cls);
  if (!c) return nullptr;
  void* object = c->table->createInstance(c, nullptr);
  if (data) *data = extInstanceData(object);
  return object;
}

// Runs the init member with a word the caller supplies, so unlike the call by id it needs no
// frame. Answers -1 if the object or the member is not there.
int32_t extObjInit(void* object, void* word) {
  ExtInstance* in = instanceOf(object);
  Found f;
  if (!in || !findSpecial(in, kExtIdInit, &f)) return -1;
  return reinterpret_cast<SpecialFn>(f.rec->fn1)(f.data, word);
}

int32_t extObjFindId(void* object, const char* name) {
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 15, t ? t->memberId : nullptr) ? t->memberId(object, name) : -1;
}

int32_t extObjMemberInfo(void* object, int32_t id, int32_t* out) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 16, t ? t->memberKind : nullptr)) return t->memberKind(object, id, out);
  if (out) *out = -1;
  return -1;
}

// Both slots must be present before anything is asked. For an unknown name out is not written,
// unlike extObjMemberInfo, which sets it to -1 when the slot is absent.
int32_t extObjLookup(void* object, const char* name, int32_t* out) {
  const ExtObjTable* t = ktlObjTable(object);
  if (!ktlObjHas(t, 15, t ? t->memberId : nullptr) || !ktlObjHas(t, 16, t->memberKind)) return -1;
  const int32_t id = t->memberId(object, name);
  if (id == -1) return -1;
  return t->memberKind(object, id, out);
}

int32_t extObjInvoke(void* object, int32_t member, int32_t op, int32_t argc, ScriptValue* args,
                     ScriptValue* result, const uint8_t* byRef) {
  // Ops 1 and 5 read the member into result, 2 and 6 store result into it, 3 and 7 read it or else
  // call it, the others up to 7 call it. A higher op answers 0 and does nothing.
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->stackBase || !ktlObjTable(object)) return -1;
  if (op > 7) return 0;
  // A weak reference acts on its target; a gone target is an error.
  if (ktlIsWeakRef(object)) {
    void* target = nullptr;
    // Finding the target can raise an error, so it runs under a trap of its own, before anything
    // is on the stack.
    if (ktlGuarded([&] { target = ktlWeakRefTarget(object); }) != 0 || !target) {
      ktlValClear(&st->spareCell);
      return -1;
    }
    object = target;
  }
  const ExtObjTable* t = ktlObjTable(object);
  // Holds the object for the whole call, which might drop the last other reference. The matching
  // release at the end is reached after an error too, as the trap returns here.
  if (ktlObjHas(t, 1, t->addRef)) t->addRef(object);
  ScriptFrame* before = ktlCurFrame(st);
  ScriptValue* top = st->stackTop;
  int32_t answer = 0;
  const int32_t code = ktlGuarded([&] {
    // The order builds the frame: the return cell first, then the arguments, the object last,
    // which makes it argument 0.
    ScriptValue* ret = ktlPushCopyIn(nullptr, st);
    for (int32_t i = 0; i < argc; ++i) ktlPushCopyIn(&args[i], st);
    // Borrows the pointer without a reference of its own, so it is not cleared afterwards.
    ScriptValue self;
    ktlValInit(&self);
    self.type = kValObject;
    self.p = object;
    ktlPushCopyIn(&self, st);
    ktlEnterArgsFrame(ret, st);
    auto call = [&] {
      answer = ktlObjHas(t, 8, t->callById) ? t->callById(object, member) : -1;
      if (result) ktlValCopy(ret, result);
    };
    switch (op) {
      case 1:
      case 5:
        if (result) ktlValClear(result);
        answer =
            ktlObjHas(t, 6, t->getPropById) && result ? t->getPropById(object, member, result) : -1;
        break;
      case 2:
      case 6:
        answer =
            ktlObjHas(t, 4, t->setPropById) && result ? t->setPropById(object, member, result) : -1;
        break;
      case 3:
      case 7:
        if (result) ktlValClear(result);
        answer =
            ktlObjHas(t, 6, t->getPropById) && result ? t->getPropById(object, member, result) : -1;
        // The member could not be read as a property, so it is called as a method; the answer 2
        // tells the caller that this happened.
        if (answer == -1) {
          call();
          answer = 2;
        }
        break;
      default:
        call();
        break;
    }
    // Arguments count back from the object: with argc 2, args[0] is frame argument 2 and args[1]
    // is argument 1. The copy has to be made before the frame is left, and after an error it does
    // not happen.
    if (byRef)
      for (int32_t i = 0; i < argc; ++i)
        if (byRef[i] & 1) ktlValCopy(ktlFrameArg(argc - i, st), &args[i]);
    ktlLeaveFrame(st);
  });
  // The two exit kinds are not failures of the call, so the answer reached so far is kept; any
  // other code turns it into -1.
  if (code != 0 && code != kTrapExit && code != kTrapEnd2) answer = -1;
  // After an error ktlLeaveFrame has not run, so the frames and cells above the remembered marks
  // are undone here.
  if (code != 0) ktlUnwindTo(before, top, st);
  while (st->stackTop > top) ktlPopIn(st);
  ktlValClear(&st->spareCell);
  if (ktlObjHas(t, 2, t->release)) t->release(object);
  return answer;
}

int32_t extObjCall(void* object, int32_t member, int32_t op, int32_t argc, ScriptValue* args,
                   ScriptValue* result) {
  return extObjInvoke(object, member, op, argc, args, result, nullptr);
}

// Script class instances: the class layout, the instances and their
// ExtObjTable, the calls of their methods and the objects scripts create.
#include "ktl/ktlclassinst.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlgc.h"
#include "ktl/ktllivelist.h"
#include "ktl/ktlnestlimit.h"
#include "ktl/ktlweakref.h"
#include "ktl/ktleval.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"

namespace {

// Gives script classes their objects: layoutOf numbers a class's properties and method slots,
// selfInfoCreate builds an instance from that layout, and the functions in classTable answer for
// it by name or by id. Ids run in bands: the native base's properties, the class's own properties,
// then the method slots from total on; what the class does not know goes to the native object,
// whose other ids are moved up by kClassIdShift. Method calls pass through ktlExtObjCallMember,
// which walks the slot's chain. Live instances hang in a per-state list, and the last release
// leads through destroy, which unlinks first and frees later.
constexpr int32_t kErrRuntime = 42;
constexpr int32_t kErrMethodCall = 41;
constexpr int32_t kErrCreateObject = 56;
// Special ids for callById: this one runs the class's own initialisation, while kIdNativeInit is
// passed to the native base, which receives it as kIdClassInit.
constexpr int32_t kIdClassInit = -3;
constexpr int32_t kIdNativeInit = -2;

// A derived layout starts as a copy of its base's, so a number given in a base class stays valid
// in the classes below it. methods and overrides have one entry per slot; the native base's slots
// come first and have a null method.
struct Layout {
  uint64_t serial = 0;        // numbers every layout made in the process
  int32_t total = 0;          // properties, the native base's included
  int32_t slots = 0;          // method slots, the native base's included
  int32_t nativeIds = 0;      // the native base's property count
  int32_t nativeMethods = 0;  // its method count
  ScriptSymbol* nativeBase = nullptr;
  // The first method of each slot (the base-most class's), and the methods
  // of derived classes that override it, the most derived first.
  std::vector<ScriptSymbol*> methods;
  std::vector<std::vector<ScriptSymbol*>> overrides;
};

// Holds one own property. The symbol is filled in at the end of selfInfoCreate and supplies the
// declared type for putById and getById.
struct PropCell {
  ScriptValue value;
  ScriptSymbol* symbol;
};

// A method slot: its method and the chain that runs before it: bound
// handlers (the latest first), then the class's overrides (the most derived
// first).  A call runs the chain element under the cursor and advances the
// cursor for the calls it makes of the same slot, so that calling the
// member again inside an element reaches the next one and at last the
// method itself; the cursor is put back when the element returns.
struct MethodSlot {
  ScriptSymbol* method;
  // Null while the slot has neither overrides nor handlers. The slot owns the vector, and
  // emptyChains deletes it.
  std::vector<ScriptSymbol*>* chain;
  int32_t cursor;
};

// Allocated by ktlAlloc and zeroed with memset, so no constructor runs: members must be valid when
// all their bytes are zero, which is why the vectors are held by pointer. instanceOf knows such an
// object by its table.
struct ClassInstance {
  const ExtObjTable* table;
  LiveLink link;
  int32_t refs;
  ScriptSymbol* cls;
  // Holds the own properties alone: the cell of property id is props[id - nativeIds].
  PropCell* props;
  MethodSlot* slots;
  int32_t total;
  int32_t slotCount;
  int32_t nativeIds;
  int32_t nativeMethods;
  ScriptSymbol* nativeClass;
  // The object that plays the native base class, or null. Members not found in the script class
  // are passed on to it.
  void* native;
  // Anchors handed in by kObjMsgAttach; they are detached when the instance is destroyed. Null
  // until the first one arrives.
  std::vector<void*>* attached;
  uint16_t word;
  // The module of the class, which stays while the instance lives.
  ScriptModule* module;
  uint64_t layout;  // its class layout's serial
};

// One per thread state. The map's elements keep their addresses when it grows, so the Layout
// pointers that layoutOf returns survive later insertions.
struct Registry {
  LiveList instances;
  std::unordered_map<const ScriptSymbol*, Layout> layouts;
};

// With make false, null also means that no instance or layout was asked for yet, so cleanup paths
// do not create a registry.
Registry* registry(ScriptThreadState* st, bool make) {
  if (!st) return nullptr;
  if (!st->classInstances && make) {
    auto* r = new (std::nothrow) Registry;
    if (!r) return nullptr;
    liveInit(&r->instances);
    st->classInstances = r;
  }
  return static_cast<Registry*>(st->classInstances);
}

const char* nameOf(const ScriptSymbol* s) { return s->displayName ? s->displayName : s->name; }

// Null for anything that is not a script class, which is how the walks along base classes end at a
// native class.
ScriptScopePart* partOf(ScriptSymbol* s) {
  return s && s->kind == kSymClass ? ktlScopePart(s) : nullptr;
}

// The class object behind an extension class symbol, or null.
ExtClassObj* classObjOf(ScriptSymbol* ext) {
  if (!ext || ext->kind != kSymExtClass) return nullptr;
  return extClassOf(*static_cast<void**>(ktlSymbolExtra(ext)));
}

// The members of a class in declaration order.
template <class Visit>
void eachMember(ScriptSymbol* cls, Visit visit) {
  ScriptScopePart* p = partOf(cls);
  if (!p) return;
  // The ring holds the latest declaration first, so it is walked from its last element backwards.
  // Slot numbers follow from this order.
  for (auto* s = static_cast<ScriptSymbol*>(ringLast(&p->locals)); s;
       s = static_cast<ScriptSymbol*>(ringPrev(&p->locals, s)))
    visit(s);
}

// Lays out the base first, copies it, then adds the class's own members and stores their numbers
// in the symbols. The depth bound ends a chain of bases that runs in a circle.
const Layout* layoutOf(ScriptSymbol* cls, int depth = 0) {
  Registry* r = registry(ktlThreadState(), true);
  if (!r || !partOf(cls) || depth > 64) return nullptr;
  // Both the flag and the map entry are needed: the flag sits on the symbol, the map belongs to
  // the thread state. With the flag clear the layout is made anew and replaces an old entry.
  if (cls->flags & kSymLaidOut) {
    auto it = r->layouts.find(cls);
    if (it != r->layouts.end()) return &it->second;
  }
  Layout l;
  ScriptSymbol* base = partOf(cls)->baseClass;
  if (base && base->kind == kSymClass) {
    const Layout* b = layoutOf(base, depth + 1);
    if (!b) return nullptr;
    // The copy brings the base's serial along; a fresh one is set further down.
    l = *b;
  } else if (ExtClassObj* c = classObjOf(base)) {
    const KtlClassTable* t = extClassTable();
    // A native base with 3 properties and 2 methods makes the first own property number 3 and the
    // first own method slot 2.
    l.nativeIds = l.total = t->propertyCount(c);
    l.nativeMethods = l.slots = t->methodCount(c);
    l.nativeBase = base;
    l.methods.assign(size_t(l.slots), nullptr);
    l.overrides.resize(size_t(l.slots));
  } else if (base && base->kind == kSymExtClass) {
    // Without a class object there are no counts to reserve, so own members start at 0.
    l.nativeBase = base;
  }
  eachMember(cls, [&](ScriptSymbol* s) {
    if (s->kind == kSymProperty) {
      s->slot = l.total++;
    } else if (s->kind == kSymMethod) {
      // Starts after the native slots, whose entries are null: a script method with the name of a
      // native one gets a slot of its own.
      for (size_t i = size_t(l.nativeMethods); i < l.methods.size(); ++i)
        if (l.methods[i] && std::strcmp(l.methods[i]->name, s->name) == 0) {
          // An override takes the slot of the method it overrides, so a call by slot number
          // reaches it through the chain. With Draw in slot 0 of a base, a derived Draw lands at
          // the front of overrides[0], and a still more derived one goes before it.
          s->slot = int32_t(i);
          // A second method of that name in one class replaces its first.
          auto& over = l.overrides[i];
          if (!over.empty() && over.front()->owner == s->owner)
            over.front() = s;
          else if (over.empty() && l.methods[i]->owner == s->owner)
            l.methods[i] = s;
          else
            over.insert(over.begin(), s);
          // Leaves the visitor for this member; the walk over the class goes on.
          return;
        }
      // A new name opens a slot; the count and both vectors must grow together.
      s->slot = l.slots++;
      l.methods.push_back(s);
      l.overrides.emplace_back();
    }
  });
  // A call site keeps the slots it found by this number, never by the
  // class's address, which a later class may reuse.
  static std::atomic<uint64_t> serials{0};
  // Counting starts at 1, so serial 0 belongs to no layout.
  l.serial = ++serials;
  cls->flags |= kSymLaidOut;
  return &(r->layouts[cls] = std::move(l));
}

// No check here: this is for the table's functions, which are reached through an instance's own
// table. Use instanceOf where the object may be of another kind.
ClassInstance* asInstance(void* o) { return static_cast<ClassInstance*>(o); }

// Steps back from the embedded link to the start of the instance that contains it.
ClassInstance* instanceOfLink(LiveLink* link) {
  return link ? reinterpret_cast<ClassInstance*>(reinterpret_cast<char*>(link) -
                                                 offsetof(ClassInstance, link))
              : nullptr;
}

extern const ExtObjTable classTable;

ClassInstance* instanceOf(void* object) {
  return object && ktlObjTable(object) == &classTable ? asInstance(object) : nullptr;
}

// Callers test the wanted entry with ktlObjHas before calling it, since native tables need not
// fill every entry.
const ExtObjTable* nativeTable(ClassInstance* in) { return ktlObjTable(in->native); }

// The native structure of a native base for its release: its own counter
// when its table has one.
void releaseNative(ClassInstance* in) {
  // The pointer is cleared before the release, so code reached from the release no longer finds
  // the native object through the instance.
  void* native = std::exchange(in->native, nullptr);
  if (!native) return;
  void* counted = extObjNative(native);
  const ExtObjTable* t = ktlObjTable(counted);
  // The number given to ktlObjHas is the entry's position in the table, where the size is 0,
  // addRef 1 and release 2; it has to agree with the member tested beside it.
  if (ktlObjHas(t, 2, t ? t->release : nullptr)) t->release(counted);
}

// Runs the DESTRUCTOR method of the instance's class through the invoke
// helper, the last trap code kept.
void runDestructor(ClassInstance* in) {
  // The search begins at the instance's own class, so the most derived DESTRUCTOR is found first.
  // The name is matched exactly, in capitals.
  ScriptSymbol* d = classFindMemberQuiet(in->cls, "DESTRUCTOR", true, true);
  if (!d || d->kind != kSymMethod) return;
  const int32_t kept = ktlTrapCode();
  ScriptValue result;
  ktlValInit(&result);
  // Method ids begin after the properties: slot 2 of an object with 5 properties is called as id
  // 7.
  extObjInvoke(in, d->slot + in->total, 4, 0, nullptr, &result, nullptr);
  ktlValClear(&result);
  ktlSetTrapCode(kept);
}

// Climbs the owners until it meets a module. The walk gives up at a symbol that owns itself or
// after 64 steps.
ScriptModule* moduleOf(ScriptSymbol* cls) {
  ScriptSymbol* m = cls->owner;
  for (int hops = 0; m && m->kind != kSymModule && m->owner != m && hops < 64; ++hops) m = m->owner;
  return m && m->kind == kSymModule ? reinterpret_cast<ScriptModule*>(m) : nullptr;
}

// Bound handlers are procedures; the chain's other elements are the class's
// own overriding methods.  A handler keeps its module while it is bound.
bool isHandler(const ScriptSymbol* s) { return s->kind != kSymMethod; }

void emptyChains(ClassInstance* in) {
  for (int32_t i = 0; i < in->slotCount; ++i) {
    // Each chain is taken out of its slot before it is deleted. Dropping a handler gives back the
    // use count that bindHandler took on the handler's module; override methods took none.
    std::vector<ScriptSymbol*>* chain = std::exchange(in->slots[i].chain, nullptr);
    if (!chain) continue;
    for (ScriptSymbol* e : *chain)
      if (isHandler(e))
        if (ScriptModule* m = moduleOf(e)) --m->objectsInUse;
    delete chain;
  }
}

// The method a slot shows: the most derived override, else its method.
ScriptSymbol* shownMethod(const MethodSlot& slot) {
  // Handlers are skipped, so binding one does not change the method that member listings report.
  if (slot.chain)
    for (ScriptSymbol* e : *slot.chain)
      if (!isHandler(e)) return e;
  return slot.method;
}

// The order matters: the destructor runs while the properties, the chains and the native object
// are still there, then those are given up, and the memory goes last.
void destroyNow(ClassInstance* in, bool finalise) {
  ScriptThreadState* st = ktlThreadState();
  if (Registry* r = registry(st, false)) liveRemove(&r->instances, &in->link);
  // Keeps the count above zero during teardown: a destructor that takes and drops a reference to
  // its own object cannot bring it back to 0 and start a second destroy.
  in->refs += 2;
  if (finalise && in->native && ktlObjReleaseOn()) {
    const ExtObjTable* t = nativeTable(in);
    if (ktlObjHas(t, 17, t ? t->message : nullptr))
      t->message(in->native, kObjMsgFinalise, nullptr);
  }
  // Script code needs a running state and a stack; without them the instance goes without its
  // destructor.
  if (st && st->running && st->stackBase) runDestructor(in);
  // Clearing a value may release another instance and come back into destroy, which destroyNest
  // bounds.
  for (int32_t i = 0; i < in->total - in->nativeIds; ++i) ktlValClear(&in->props[i].value);
  emptyChains(in);
  // With finalise false the native object is not released here; the failed creations and
  // ktlClassInstancesFree use that form.
  if (finalise) releaseNative(in);
  if (in->attached) {
    // Tells the anchors before the memory is freed, so that they do not go on pointing at it.
    for (void* anchor : *in->attached) ktlWeakRefDetach(anchor);
    delete in->attached;
  }
  // Pairs with the increment in selfInfoCreate. ktlClassInstancesForget clears the pointer when
  // the module goes first.
  if (in->module) --in->module->objectsInUse;
  ktlFree(in->props);
  ktlFree(in->slots);
  ktlFree(in);
}

// An instance that goes releases its properties, which may destroy
// instances in turn, as deep as they hold each other: it leaves the list
// of live ones at once, and may wait for the outermost destroy.
struct PendingInstance {
  ClassInstance* instance;
  bool finalise;
};
// One per thread, so that nested destroys on the same thread share a single limit.
thread_local KtlNestLimit<PendingInstance> destroyNest;

void destroy(ClassInstance* in, bool finalise) {
  // Unlinked here and not later, since the rest may be put off and a walk over the live list must
  // not meet a dying instance.
  if (Registry* r = registry(ktlThreadState(), false)) liveRemove(&r->instances, &in->link);
  destroyNest.run({in, finalise},
                  [](const PendingInstance& p) { destroyNow(p.instance, p.finalise); });
}

int32_t instAddRef(void* o) { return ++asInstance(o)->refs; }

int32_t instRelease(void* o) {
  ClassInstance* in = asInstance(o);
  // A release on a count already at zero changes nothing and starts no second destroy.
  if (in->refs <= 0) return 0;
  if (--in->refs > 0) return in->refs;
  destroy(in, true);
  return 0;
}

// The property symbol of id, or null when the id is no own property.
PropCell* propCell(ClassInstance* in, int32_t id) {
  // With nativeIds 3 and total 5, ids 3 and 4 give props[0] and props[1]; 2 belongs to the native
  // base and 5 is the first method slot.
  return id >= in->nativeIds && id < in->total ? &in->props[id - in->nativeIds] : nullptr;
}

bool isSlotId(ClassInstance* in, int32_t id) {
  return id >= in->total && id < in->total + in->slotCount;
}

// The member of that name, found without regard to case.
ScriptSymbol* memberNamed(ClassInstance* in, const char* name) {
  // Private members are included, and the lookup goes through classFindMember, so it is reported
  // when tracing is on.
  return name ? classFindMember(in->cls, name, true, false) : nullptr;
}

bool isExtObjName(const char* name) { return name && ktlStrICmp(name, "_extObj") == 0; }

// Stores into an own property after checking the value against its declared type; other ids go to
// the native object. Answers 0 when stored and -1 when refused.
int32_t putById(void* o, int32_t id, ScriptValue* value) {
  ClassInstance* in = asInstance(o);
  PropCell* cell = propCell(in, id);
  if (!cell) {
    const ExtObjTable* t = nativeTable(in);
    if (!ktlObjHas(t, 4, t ? t->setPropById : nullptr)) return -1;
    // Native property ids below nativeIds pass unchanged; ids that memberId moved up by
    // kClassIdShift are moved back first.
    return t->setPropById(in->native, id >= kClassIdShift ? id - kClassIdShift : id, value);
  }
  ScriptSymbol* s = cell->symbol;
  ScriptValue copy;
  ktlValInit(&copy);
  // Checks and casts work on a copy, so the caller's value keeps its type and a refused store
  // leaves the property as it was.
  ktlValCopy(value, &copy);
  // UNDEFINED goes into a typed property without a cast, which also makes the next read of a
  // class-typed one create a fresh object.
  if ((s->flags & kSymTyped) && s->declaredType && copy.type != kValUndefined) {
    if (s->declaredType == kValObject && s->classSymbol && copy.type == kValObject) {
      // A null object passes this test, because ktlInstanceOfClass answers true for it.
      if (!ktlInstanceOfClass(copy.p, s->classSymbol)) {
        ktlValClear(&copy);
        ktlRaiseError(kErrRuntime, "Bad class type used");
        return -1;
      }
    } else if (ktlValCastChecked(&copy, s->declaredType, 1) != 0) {
      ktlValClear(&copy);
      return -1;
    }
  }
  ktlValClear(&cell->value);
  // The payload moves into the cell with its ownership, so copy must not be cleared afterwards.
  ktlValMoveRaw(&copy, &cell->value);
  return 0;
}

int32_t getById(void* o, int32_t id, ScriptValue* out) {
  ClassInstance* in = asInstance(o);
  // This id stands for the native object itself and has to be caught before the range tests, which
  // would send it to the native table.
  if (id == kClassIdNative) {
    if (!in->native) return -1;
    ktlValClear(out);
    // self only lends its pointer to ktlValCopy and is not cleared.
    ScriptValue self;
    ktlValInit(&self);
    self.type = kValObject;
    self.p = in->native;
    ktlValCopy(&self, out);
    return 0;
  }
  PropCell* cell = propCell(in, id);
  if (!cell) {
    const ExtObjTable* t = nativeTable(in);
    if (!ktlObjHas(t, 6, t ? t->getPropById : nullptr)) return -1;
    return t->getPropById(in->native, id >= kClassIdShift ? id - kClassIdShift : id, out);
  }
  ScriptSymbol* s = cell->symbol;
  // A property declared with a class gets its object on the first read. The new object stays in
  // the cell, so later reads return the same one.
  if (cell->value.type == kValUndefined && s->declaredType == kValObject && s->classSymbol)
    ktlNewObjectOf(s->classSymbol, &cell->value, ktlThreadState());
  ktlValCopy(&cell->value, out);
  return 0;
}

// Answers 1 when the name is a method: nothing is stored, and id receives the number to call it
// by. Properties go on to putById.
int32_t putByName(void* o, const char* name, ScriptValue* value, int32_t* id) {
  ClassInstance* in = asInstance(o);
  if (ScriptSymbol* m = memberNamed(in, name)) {
    if (m->kind == kSymProperty) {
      if (id) *id = m->slot;
      return putById(o, m->slot, value);
    }
    if (m->kind == kSymMethod) {
      if (id) *id = m->slot + in->total;
      return 1;
    }
  }
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 3, t ? t->setPropByName : nullptr)
             ? t->setPropByName(in->native, name, value, id)
             : -1;
}

int32_t getByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  ClassInstance* in = asInstance(o);
  if (ScriptSymbol* m = memberNamed(in, name)) {
    if (m->kind == kSymProperty) {
      if (id) *id = m->slot;
      return getById(o, m->slot, out);
    }
    if (m->kind == kSymMethod) {
      if (id) *id = m->slot + in->total;
      return 1;
    }
  }
  // Tested after the class's members, so a property or method that is itself called _extObj wins
  // over the native object.
  if (isExtObjName(name)) {
    if (id) *id = kClassIdNative;
    return getById(o, kClassIdNative, out);
  }
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 5, t ? t->getPropByName : nullptr)
             ? t->getPropByName(in->native, name, out, id)
             : -1;
}

int32_t callByName(void* o, const char* name, int32_t* id) {
  ClassInstance* in = asInstance(o);
  if (ScriptSymbol* m = memberNamed(in, name); m && m->kind == kSymMethod) {
    // Wants the slot, not the id, so total is not added here.
    ktlExtObjCallMember(m->slot, o, ktlThreadState());
    return 0;
  }
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 7, t ? t->callByName : nullptr) ? t->callByName(in->native, name, id) : -1;
}

int32_t callById(void* o, int32_t id) {
  ClassInstance* in = asInstance(o);
  ScriptThreadState* st = ktlThreadState();
  // Runs the class's initialisation for an object that exists already: ktlNewObject gets no
  // arguments and creating false, and the value it leaves on the stack is popped.
  if (id == kIdClassInit) {
    ScriptCallDesc call{in->cls, {}};
    ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
    ktlNewObject(&call, false, st);
    ktlPopIn(st);
    return 0;
  }
  if (isSlotId(in, id)) {
    ktlExtObjCallMember(id - in->total, o, st);
    return 0;
  }
  const ExtObjTable* t = nativeTable(in);
  if (!ktlObjHas(t, 8, t ? t->callById : nullptr)) return -1;
  // The native base knows its own initialisation under kIdClassInit, so the id is translated on
  // the way down.
  if (id == kIdNativeInit) return t->callById(in->native, kIdClassInit);
  return t->callById(in->native, id >= kClassIdShift ? id - kClassIdShift : id);
}

int32_t classTest(void* o, intptr_t word) {
  return ktlInstanceOfClass(o, reinterpret_cast<const ScriptSymbol*>(word)) ? 1 : 0;
}

int32_t byReference(void* o) {
  ClassInstance* in = asInstance(o);
  if (!in->native) return 1;
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 10, t ? t->byReference : nullptr) ? t->byReference(in->native) : 0;
}

const char* className(void* o) { return nameOf(asInstance(o)->cls); }
const char* secondName(void* o) { return asInstance(o)->cls->displayName; }
// The low 32 bits of the class's address: instances of one class share the number.
uint32_t identity(void* o) {
  return uint32_t(reinterpret_cast<uintptr_t>(asInstance(o)->cls) & 0xFFFFFFFFu);
}

// Puts a procedure in front of a method of this one instance. Names that are not a method of the
// class go to the native object.
int32_t bindHandler(void* o, const char* name, void* handler) {
  ClassInstance* in = asInstance(o);
  ScriptSymbol* m = memberNamed(in, name);
  // The slot is checked against this instance, whose slot array was sized when it was created.
  if (!m || m->kind != kSymMethod || m->slot < 0 || m->slot >= in->slotCount) {
    const ExtObjTable* t = nativeTable(in);
    return ktlObjHas(t, 14, t ? t->bindHandler : nullptr)
               ? t->bindHandler(in->native, name, handler)
               : -1;
  }
  auto* proc = static_cast<ScriptSymbol*>(handler);
  // The chain tells handlers from overrides by kind alone, so nothing but a procedure may enter
  // this way.
  if (!proc || proc->kind != kSymProcedure) return -1;
  MethodSlot& slot = in->slots[m->slot];
  if (!slot.chain) slot.chain = new (std::nothrow) std::vector<ScriptSymbol*>;
  if (!slot.chain) return -1;
  // The front is the place that runs first, which puts the latest handler ahead of the earlier
  // ones and of the overrides.
  slot.chain->insert(slot.chain->begin(), proc);
  // An element that runs now keeps its place under the cursor.
  if (slot.cursor > 0) ++slot.cursor;
  // Keeps the handler's module counted as in use until emptyChains takes the handler out.
  if (ScriptModule* mod = moduleOf(proc)) ++mod->objectsInUse;
  return 0;
}

int32_t memberId(void* o, const char* name) {
  ClassInstance* in = asInstance(o);
  if (!name) return -1;
  // The name is raised to capitals in a private copy and then matched exactly, so this finds
  // members whose stored name is in capitals. The native object gets the name as it was written.
  std::string upper = name;
  ktlStrUpr(upper.data());
  if (ScriptSymbol* m = classFindMember(in->cls, upper.c_str(), true, true)) {
    if (m->kind == kSymProperty) return m->slot;
    if (m->kind == kSymMethod) return m->slot + in->total;
  }
  if (upper == "_EXTOBJ") return kClassIdNative;
  const ExtObjTable* t = nativeTable(in);
  if (!ktlObjHas(t, 15, t ? t->memberId : nullptr)) return -1;
  const int32_t id = t->memberId(in->native, name);
  // The shift keeps native ids clear of the instance's own bands; putById, getById, callById and
  // memberKind take it off again. A negative answer passes unshifted, so it still reads as a
  // failure.
  return id < 0 ? id : id + kClassIdShift;
}

// Answers 1 for a property, 0 for a method slot, 2 for a negative id and -1 for none of these; for
// a method, out receives the slot and not the id.
int32_t memberKind(void* o, int32_t id, int32_t* out) {
  ClassInstance* in = asInstance(o);
  if (id >= kClassIdShift) {
    const ExtObjTable* t = nativeTable(in);
    if (ktlObjHas(t, 16, t ? t->memberKind : nullptr))
      return t->memberKind(in->native, id - kClassIdShift, out);
    return -1;
  }
  if (id >= 0 && id < in->total) {
    if (out) *out = id;
    return 1;
  }
  if (isSlotId(in, id)) {
    if (out) *out = id - in->total;
    return 0;
  }
  if (id < 0) {
    if (out) *out = id;
    return 2;
  }
  return -1;
}

int32_t nativeMessage(ClassInstance* in, int32_t message, void* data) {
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 17, t ? t->message : nullptr) ? t->message(in->native, message, data) : -1;
}

int32_t boundCount(ClassInstance* in) {
  int32_t n = 0;
  // Native slots have no method symbol and are left out; the native object counts its own methods.
  for (int32_t i = 0; i < in->slotCount; ++i) n += in->slots[i].method != nullptr;
  return n;
}

ScriptSymbol* boundAt(ClassInstance* in, int32_t n) {
  for (int32_t i = 0; i < in->slotCount; ++i)
    if (in->slots[i].method && n-- == 0) return shownMethod(in->slots[i]);
  return nullptr;
}

void ownProperty(KtlMemberInfo* rec, const PropCell& cell) {
  rec->name = nameOf(cell.symbol);
  rec->altName = cell.symbol->displayName;
  rec->valueType = cell.symbol->declaredType;
  rec->kind = 8;
}

int32_t message(void* o, int32_t code, void* data) {
  ClassInstance* in = asInstance(o);
  KtlMemberCounts native{};
  // Members are listed with the native ones first, so their counts must be known before an index
  // can be split between the native object and the class.
  if (in->native && (code == kObjMsgCounts || code == kObjMsgProperty ||
                     code == kObjMsgDataMember || code == kObjMsgMethod))
    nativeMessage(in, kObjMsgCounts, &native);
  const int32_t own = in->total - in->nativeIds;
  auto* rec = static_cast<KtlMemberInfo*>(data);
  switch (code) {
    case kObjMsgQuery: {
      auto* items = static_cast<void**>(data);
      // Compares the class itself; a query for a base class is not answered here but passed to the
      // native object.
      if (items && items[0] == in->cls) return 1;
      return in->native ? nativeMessage(in, code, data) : -1;
    }
    case kObjMsgIsScript:
      return 1;
    case kObjMsgAttach:
      if (!in->attached) in->attached = new (std::nothrow) std::vector<void*>;
      if (in->attached) in->attached->push_back(data);
      return 0;
    case kObjMsgDetach:
      if (in->attached) std::erase(*in->attached, data);
      return 0;
    case kObjMsgNotify:
      // The mark code travels in the data pointer's own bits; nothing is read through it.
      return ktlInstanceMark(o, uint16_t(reinterpret_cast<uintptr_t>(data)));
    case kObjMsgWord:
      // Sets this instance's word alone, while kObjMsgNotify also passes the code on to what the
      // instance holds.
      return std::exchange(in->word, uint16_t(reinterpret_cast<uintptr_t>(data)));
    case kObjMsgExtension:
    case kObjMsgFinalise2:
      return nativeMessage(in, code, data);
    case kObjMsgCounts: {
      if (!data) return -1;
      auto* c = static_cast<KtlMemberCounts*>(data);
      *c = native;
      // Adds the own members on top of the native counts just copied in.
      c->dataGroup += own;
      c->propertyGroup += own;
      const int32_t bound = boundCount(in);
      c->methods += bound;
      c->methodGroup += bound;
      return 0;
    }
    case kObjMsgProperty:
    case kObjMsgDataMember: {
      if (!rec) return -1;
      // With 4 native entries and 2 own ones, indexes 0 to 3 go to the native object, 4 and 5 are
      // props[0] and props[1], and 6 is refused.
      const int32_t n8 = code == kObjMsgProperty ? native.propertyGroup : native.dataGroup;
      const int32_t n = rec->index;
      if (n < 0) return -1;
      if (n < n8) return nativeMessage(in, code, data);
      if (n - n8 >= own) return -1;
      ownProperty(rec, in->props[n - n8]);
      rec->id = n - n8 + in->nativeIds;
      return 0;
    }
    case kObjMsgMethod: {
      if (!rec) return -1;
      const int32_t n = rec->index;
      if (n < 0) return -1;
      if (n < native.methodGroup) {
        const int32_t answer = nativeMessage(in, code, data);
        // Only the native methods are moved into the instance's slots.
        if (answer != -1 && rec->kind == 1 && rec->id >= 0)
          rec->id = rec->id - in->nativeIds + in->total;
        return answer;
      }
      ScriptSymbol* m = boundAt(in, n - native.methodGroup);
      if (!m) return -1;
      rec->id = m->slot + in->total;
      rec->name = nameOf(m);
      rec->altName = m->displayName;
      rec->kind = 1;
      return 0;
    }
    case kObjMsgMemberById: {
      if (!rec) return -1;
      const int32_t id = rec->id;
      // Below nativeIds the instance and the native object use the same ids, so the record is
      // passed on untouched.
      if (id < 0 || id < in->nativeIds) return nativeMessage(in, code, data);
      if (id < in->total) {
        ownProperty(rec, in->props[id - in->nativeIds]);
        return 0;
      }
      // Undoes the numbering used for kObjMsgMethod. With 3 native properties and total 5, id 6 is
      // slot 1, which the native object knows as id 4. For an own method the record is left
      // holding the slot.
      const int32_t slot = id - in->total;
      rec->id = slot;
      if (slot < in->nativeMethods) {
        rec->id = slot + in->nativeIds;
        return nativeMessage(in, code, data);
      }
      if (slot >= in->slotCount || !in->slots[slot].method) return -1;
      const ScriptSymbol* shown = shownMethod(in->slots[slot]);
      rec->name = nameOf(shown);
      rec->altName = shown->displayName;
      rec->kind = 1;
      return 0;
    }
    default:
      return -1;
  }
}

intptr_t nativeStruct(void* o, int32_t kind) {
  ClassInstance* in = asInstance(o);
  const ExtObjTable* t = nativeTable(in);
  return ktlObjHas(t, 18, t ? t->optional18 : nullptr) ? t->optional18(in->native, kind) : 0;
}

// The order is fixed: the numbers given to ktlObjHas in this code are positions in this list,
// counted from 0 at the size.
const ExtObjTable classTable = {
    kExtObjTableSize, instAddRef, instRelease, putByName,   putById,      getByName,  getById,
    callByName,       callById,   classTest,   byReference, className,    secondName, identity,
    bindHandler,      memberId,   memberKind,  message,     nativeStruct,
};

// The object of the frame running a method or a class body, along the
// static links.
void* frameObject(ScriptFrame* f) {
  for (int hops = 0; f && hops < 4096; ++hops, f = f->staticLink) {
    const ScriptSymbol* p = f->procedure;
    if (!p || (p->kind != kSymMethod && p->kind != kSymClass)) continue;
    // A frame with no cell beyond its return cell holds no object. Otherwise the object is the
    // last cell, as ktlCallThisMember and ktlNewExtObject push it after the arguments.
    if (f->argTop <= f->returnCell + 1) return nullptr;
    const ScriptValue* top = f->argTop - 1;
    return top->type == kValObject ? top->p : nullptr;
  }
  return nullptr;
}

}  // namespace

bool ktlClassLayout(ScriptSymbol* cls) { return layoutOf(cls) != nullptr; }

const ExtObjTable* ktlClassInstanceTable() { return &classTable; }

ScriptSymbol* ktlClassOfInstance(void* object) {
  ClassInstance* in = instanceOf(object);
  return in ? in->cls : nullptr;
}

// Builds an instance with one reference, which is the caller's, or answers null. The own parts
// come first and the native object last, so the native side is handed an instance that is already
// complete.
void* selfInfoCreate(ScriptSymbol* cls) {
  ScriptThreadState* st = ktlThreadState();
  Registry* r = registry(st, true);
  const Layout* l = layoutOf(cls);
  if (!r || !l) return nullptr;
  auto* in = static_cast<ClassInstance*>(ktlAlloc(sizeof(ClassInstance)));
  if (!in) return nullptr;
  // Zeroing leaves the pointers null, so destroy can take apart an instance whose creation stopped
  // halfway.
  std::memset(static_cast<void*>(in), 0, sizeof *in);
  in->table = &classTable;
  in->refs = 1;
  in->cls = cls;
  in->total = l->total;
  in->slotCount = l->slots;
  in->nativeIds = l->nativeIds;
  in->nativeMethods = l->nativeMethods;
  in->nativeClass = l->nativeBase;
  in->layout = l->serial;
  const int32_t own = l->total - l->nativeIds;
  // At least one cell is asked for, so a class without own properties does not depend on how an
  // empty request is answered.
  in->props = static_cast<PropCell*>(ktlAlloc(sizeof(PropCell) * size_t(own > 0 ? own : 1)));
  in->slots =
      static_cast<MethodSlot*>(ktlAlloc(sizeof(MethodSlot) * size_t(l->slots ? l->slots : 1)));
  if (!in->props || !in->slots) {
    ktlFree(in->props);
    ktlFree(in->slots);
    ktlFree(in);
    return nullptr;
  }
  for (int32_t i = 0; i < own; ++i) {
    ktlValInit(&in->props[i].value);
    in->props[i].symbol = nullptr;
  }
  bool chained = true;
  for (int32_t i = 0; i < l->slots; ++i) {
    const auto& over = l->overrides[size_t(i)];
    in->slots[i] = {l->methods[size_t(i)], nullptr, 0};
    if (over.empty()) continue;
    // Each instance has its own copy of the overrides, because bindHandler inserts into the chain
    // of one instance and must not alter the layout.
    in->slots[i].chain = new (std::nothrow) std::vector<ScriptSymbol*>(over);
    // A failure is noted and dealt with after the instance is linked and its module counted,
    // because destroy undoes both of those.
    chained = chained && in->slots[i].chain;
  }
  // Each property cell records its symbol, the bases' first.
  std::vector<ScriptSymbol*> chain;
  // Collects the class and its script bases, at most 64, and stops at a native base.
  for (ScriptSymbol* c = cls; partOf(c) && chain.size() < 64; c = partOf(c)->baseClass)
    chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    eachMember(*it, [&](ScriptSymbol* s) {
      // The range test keeps a symbol's number from writing outside the cells allocated for this
      // layout.
      if (s->kind == kSymProperty && s->slot >= l->nativeIds && s->slot < l->total)
        in->props[s->slot - l->nativeIds].symbol = s;
    });
  liveAppend(&r->instances, &in->link);
  // The count on the module stands as long as the instance lives; destroyNow gives it back.
  in->module = moduleOf(cls);
  if (in->module) ++in->module->objectsInUse;
  if (!chained) {
    destroy(in, false);
    return nullptr;
  }
  if (l->nativeBase) {
    ExtClassObj* c = classObjOf(l->nativeBase);
    // The instance is passed along as the second argument, unlike in ktlNewExtObject, where a
    // native object made by itself gets null.
    in->native = c ? extInstanceCreate(c, in) : modSelfInfoEntry(l->nativeBase, in);
    if (!in->native) {
      destroy(in, false);
      return nullptr;
    }
  }
  return in;
}

namespace {

// Reports a member found while the trace options ask for its kind.
void traceMember(ScriptSymbol* member) {
  // Says nothing without a state or with tracing off, so lookups may call it freely.
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->traceOptions) return;
  const bool property = member->kind == kSymProperty;
  if (!(st->traceOptions & (property ? kTraceProperties : kTraceMethods))) return;
  ktlTraceSymbol(property ? kMsgTraceProperty : kMsgTraceMethod, member);
}

}  // namespace

ScriptSymbol* classFindMember(ScriptSymbol* cls, const char* name, bool allowPrivate,
                              bool exactCase) {
  // The search itself is silent; code that must not show up in a trace calls classFindMemberQuiet
  // directly.
  ScriptSymbol* found = classFindMemberQuiet(cls, name, allowPrivate, exactCase);
  if (found) traceMember(found);
  return found;
}

ScriptSymbol* classFindMemberQuiet(ScriptSymbol* cls, const char* name, bool allowPrivate,
                                   bool exactCase) {
  if (!name) return nullptr;
  // Goes from the class up through its bases, so a derived member hides a base's one of the same
  // name.
  for (int depth = 0; partOf(cls) && depth < 64; ++depth, cls = partOf(cls)->baseClass) {
    ScriptScopePart* p = partOf(cls);
    // Walks the ring forward, latest declaration first, the reverse of eachMember. Of two methods
    // with one name in a class this finds the second, which is also the one layoutOf keeps.
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&p->locals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&p->locals, s))) {
      if (s->kind != kSymProperty && s->kind != kSymMethod) continue;
      // A hidden member is passed over and the search goes on, so a visible one of that name in a
      // base can still be found.
      if ((s->flags & kSymHidden) && !allowPrivate) continue;
      if (exactCase ? std::strcmp(s->name, name) == 0 : ktlStrICmp(s->name, name) == 0) return s;
    }
  }
  return nullptr;
}

bool ktlInstanceOfClass(void* object, const ScriptSymbol* cls) {
  // An absent class or object counts as a match, so callers that need a real object must test for
  // null themselves.
  if (!cls || !object) return true;
  if (ClassInstance* in = instanceOf(object)) {
    for (ScriptSymbol* c = in->cls; c;) {
      // Names are compared as well as addresses, so a class of the same name under another symbol
      // is accepted.
      if (c == cls || ktlStrICmp(c->name, cls->name) == 0) return true;
      ScriptScopePart* p = partOf(c);
      if (!p) break;
      c = p->baseClass;
    }
    // The script bases are done; the native object may still be of the class asked for.
    return in->native && ktlInstanceOfClass(in->native, cls);
  }
  const ExtObjTable* t = ktlObjTable(object);
  // Objects with another table are matched by the class name they report, and failing that by
  // whether extObjStrucField knows a structure of that name for them.
  if (ktlObjHas(t, 11, t ? t->className : nullptr) &&
      ktlStrICmp(t->className(object), cls->name) == 0)
    return true;
  void* data = nullptr;
  return extObjStrucField(nameOf(cls), object, &data) != nullptr;
}

// Runs what the slot has next: a chain element, the method itself, or the native object's method.
// If none of these takes the call, error 41 is raised.
void ktlExtObjCallMember(int32_t slot, void* object, ScriptThreadState* st) {
  ClassInstance* in = instanceOf(object);
  if (in && slot >= 0 && slot < in->slotCount) {
    // The object stays while the call runs: the frame holds it.
    MethodSlot& s = in->slots[slot];
    if (s.chain && s.cursor >= 0 && size_t(s.cursor) < s.chain->size()) {
      ScriptSymbol* element = (*s.chain)[size_t(s.cursor)];
      // With the chain {handler, override}, the first call runs the handler with the cursor at 1.
      // If the handler calls the member again, the override runs with the cursor at 2, and a call
      // from there finds the chain used up and runs the method.
      const int32_t saved = s.cursor++;
      // Errors may leave the call as exceptions; without the restore here, later calls of the slot
      // would skip elements of its chain.
      try {
        ktlRecall(element, 0, st);
      } catch (...) {
        s.cursor = saved;
        throw;
      }
      s.cursor = saved;
      return;
    }
    if (s.method) {
      ktlRecall(s.method, 0, st);
      return;
    }
  }
  if (in && slot >= 0 && slot < in->nativeMethods) {
    const ExtObjTable* t = nativeTable(in);
    if (ktlObjHas(t, 8, t ? t->callById : nullptr) &&
        t->callById(in->native, slot + in->nativeIds) != -1)
      return;
  }
  ktlRaiseError(kErrMethodCall, in ? nameOf(in->cls) : "");
}

// Lets a call site skip the lookup by name. Null sends the caller back to the general path; it is
// not an error.
ScriptSymbol* ktlDirectMethod(void* object, ScriptSelector* sel, ScriptThreadState* st) {
  ClassInstance* in = instanceOf(object);
  // A traced run reports every member it finds: no shortcut then.
  if (!in || st->traceOptions || sel->kind != kSelMember) return nullptr;
  // The lookup is repeated when the selector last saw another layout; instances with one layout
  // share the answer.
  if (sel->methodLayout != in->layout) {
    // A name that is no method of the layout is kept as slot -1.
    const char* name = ktlSelectorName(sel);
    ScriptSymbol* m = *name ? memberNamed(in, name) : nullptr;
    sel->methodLayout = in->layout;
    sel->methodSlot = m && m->kind == kSymMethod ? m->slot : -1;
  }
  const int32_t slot = sel->methodSlot;
  if (slot < 0 || slot >= in->slotCount) return nullptr;
  const MethodSlot& s = in->slots[slot];
  // While chain elements are still due the call must go through ktlExtObjCallMember, which moves
  // the cursor and puts it back.
  if (s.chain && s.cursor >= 0 && size_t(s.cursor) < s.chain->size()) return nullptr;
  return s.method;
}

void* ktlMethodObject(ScriptThreadState* st) { return frameObject(ktlCurFrame(st)); }

// Calls a member of the object whose method is running. The stack is built in a fixed order:
// return cell, arguments, object; frameObject relies on the object being last.
void ktlCallThisMember(ScriptCallDesc* call, ScriptThreadState* st) {
  ScriptSymbol* m = call->procedure;
  void* object = ktlMethodObject(st);
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  // The arguments are evaluated before the new frame is entered, so they still see the caller's
  // frame.
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&call->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&call->args, a)))
    ktlEvalExpr(a->expr, st);
  ScriptValue self;
  ktlValInit(&self);
  self.type = kValObject;
  self.p = object;
  ktlPushCopyIn(object ? &self : nullptr, st);
  ktlEnterArgsFrame(ret, st);
  if (ClassInstance* in = instanceOf(object)) {
    // The slot the method has in the object's class (an override's).
    ScriptSymbol* bound = classFindMemberQuiet(in->cls, m->name, true, true);
    // m->slot is the fallback when the object's class has no method of that name.
    ktlExtObjCallMember(bound && bound->kind == kSymMethod ? bound->slot : m->slot, object, st);
  } else {
    ktlRaiseError(kErrMethodCall, nameOf(m));
  }
  ktlLeaveFrame(st);
}

void ktlThisPropertyGet(ScriptSymbol* property, ScriptValue* out, ScriptThreadState* st) {
  ClassInstance* in = instanceOf(ktlMethodObject(st));
  // A property's slot number is its id, so it can be handed over as it is. Error 40 also covers
  // code running without an instance.
  if (!in || getById(in, property->slot, out) == -1) ktlRaiseError(40, nameOf(property));
}

void ktlThisPropertyPut(ScriptSymbol* property, ScriptValue* value, ScriptThreadState* st) {
  ClassInstance* in = instanceOf(ktlMethodObject(st));
  if (!in || putById(in, property->slot, value) == -1) ktlRaiseError(40, nameOf(property));
}

// Has two uses: with creating true it makes a new native object, otherwise it initialises the
// native base of the instance whose method is running.
void ktlNewExtObject(ScriptCallDesc* call, bool creating, ScriptThreadState* st) {
  ScriptSymbol* cls = call->procedure;
  void* object = nullptr;
  if (creating) {
    object = modSelfInfoEntry(cls, nullptr);
  } else if (ClassInstance* in = instanceOf(ktlMethodObject(st))) {
    object = in->native;
  }
  // Pushed before the object is tested, so that a caller for whom the raise comes back still finds
  // a result cell on the stack, as ktlNewObjectOf expects.
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  if (!object) {
    ktlRaiseError(kErrRuntime, "Class not creatable");
    return;
  }
  ScriptValue self;
  ktlValInit(&self);
  self.type = kValObject;
  self.p = object;
  // The return cell holds the new object's one reference from the start.
  if (creating)
    ktlValMoveRaw(&self, ret);
  else
    ktlValCopy(&self, ret);
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&call->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&call->args, a)))
    ktlEvalExpr(a->expr, st);
  // The object goes on the stack once more, after the arguments, as the last cell of the frame.
  ktlPushCopyIn(ret, st);
  ktlEnterArgsFrame(ret, st);
  const ExtObjTable* t = ktlObjTable(object);
  // A fresh object runs its class initialisation; the native base of an existing instance gets the
  // separate id for that case.
  if (ktlObjHas(t, 8, t->callById)) t->callById(object, creating ? kIdClassInit : kIdNativeInit);
  ktlLeaveFrame(st);
  // Sent after the frame is left, and to newly created objects only.
  if (creating && ktlObjHas(t, 17, t->message)) t->message(object, kObjMsgFinalise2, nullptr);
}

void ktlNewObjectOf(ScriptSymbol* cls, ScriptValue* cell, ScriptThreadState* st) {
  if (!cls || !st) return;
  ScriptCallDesc call{cls, {}};
  ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
  if (cls->kind == kSymExtClass)
    ktlNewExtObject(&call, true, st);
  else
    ktlNewObject(&call, true, st);
  // Both creators leave their result in the top cell. It is moved raw into the target, and the
  // stack top is then lowered without clearing, because the payload now belongs to the target.
  ScriptValue* result = st->stackTop - 1;
  ktlValClear(cell);
  ktlValMoveRaw(result, cell);
  st->stackTop = result;
}

// Follows the bases up to the first native class and returns its descriptor; a class with script
// bases alone gives null.
KtlClassDesc* ktlClassDescriptor(ScriptSymbol* cls) {
  for (int depth = 0; cls && depth < 64; ++depth) {
    if (cls->kind == kSymExtClass) return extClassDesc(classObjOf(cls));
    ScriptScopePart* p = partOf(cls);
    if (!p) break;
    cls = p->baseClass;
  }
  return nullptr;
}

namespace {

// The default converter for class globals: it puts a new object of the global's class into its
// value.
void newObjectConverter(ScriptSymbol* global) {
  ScriptThreadState* st = ktlThreadState();
  ScriptSymbol* cls = global->classSymbol;
  if (!cls) {
    ktlRaiseError(kErrCreateObject, nameOf(global));
    return;
  }
  ktlNewObjectOf(cls, &global->value, st);
}

}  // namespace

ScriptSymbol* ktlAddObjectGlobal(const char* name, int type, uint32_t flags, const void* value) {
  ScriptSymbol* s = ktlNewGlobal(kValObject, name, false, false, true, nullptr);
  if (!s) return nullptr;
  // The given flags replace those the new global has, except that a hidden mark is kept.
  s->flags = flags | (s->flags & kSymHidden);
  // With type 0 the value stays as ktlNewGlobal left it and the global is not marked as typed.
  if (type) {
    ktlValSet(&s->value, type, value);
    s->flags |= kSymTyped;
  }
  return s;
}

ScriptSymbol* ktlAddClassGlobal(const char* name, int type, uint32_t flags, const char* className,
                                ScriptSymbol* classSymbol, KtlGlobalConverter converter) {
  // Reserves room behind the symbol for one converter pointer, which ktlGlobalConverterOf reads
  // back.
  ScriptSymbol* s =
      ktlNewVarOfKind(kSymGlobalVar, sizeof(KtlGlobalConverter), name, kWhereGlobals, false);
  if (!s) return nullptr;
  s->flags |= flags;
  if (type) {
    s->declaredType = uint8_t(type);
    s->flags |= kSymTyped;
  }
  if (type == kValObject) s->classSymbol = className ? ktlFindClass(className) : classSymbol;
  // Also the fallback when ktlFindClass finds nothing under the given name.
  if (!s->classSymbol) s->classSymbol = classSymbol;
  *static_cast<KtlGlobalConverter*>(ktlSymbolExtra(s)) = converter ? converter : newObjectConverter;
  return s;
}

KtlGlobalConverter ktlGlobalConverterOf(ScriptSymbol* global) {
  // Only class globals carry extra bytes: their converter.
  if (!global || global->kind != kSymGlobalVar || ktlSymbolExtra(global) == global->name)
    return nullptr;
  return *static_cast<KtlGlobalConverter*>(ktlSymbolExtra(global));
}

// To be called while the module's symbols can still be read, because moduleOf follows the owners
// of the handlers.
void ktlClassInstancesForget(ScriptModule* module) {
  Registry* r = registry(ktlThreadState(), false);
  if (!r) return;
  for (ClassInstance* in = instanceOfLink(r->instances.first); in;
       in = instanceOfLink(in->link.next)) {
    // destroyNow would otherwise lower a count inside a module that is gone.
    if (in->module == module) in->module = nullptr;
    // Handlers of that module's procedures are bound no more.
    for (int32_t i = 0; i < in->slotCount; ++i)
      if (auto* chain = in->slots[i].chain)
        std::erase_if(*chain, [&](ScriptSymbol* e) { return isHandler(e) && moduleOf(e) == module; });
  }
}

void ktlClassInstancesFree(ScriptThreadState* st) {
  Registry* r = registry(st, false);
  if (!r) return;
  // Starts again from the head on each turn, since destroying one instance may take others out of
  // the list.
  while (ClassInstance* in = instanceOfLink(r->instances.first)) {
    // Unlinked here too, so the list gets shorter on each turn.
    liveRemove(&r->instances, &in->link);
    destroy(in, false);
  }
  // The registry goes after the last instance, because destroy still looks it up through the
  // state.
  delete r;
  st->classInstances = nullptr;
}

// Marks the instance and passes the code to the objects in its properties and to its native
// object. Answers the previous code, or -1 for an object of another kind.
int32_t ktlInstanceMark(void* object, uint16_t code) {
  ClassInstance* in = instanceOf(object);
  if (!in) return -1;
  const uint16_t previous = in->word;
  // An instance that already has the code stops the walk. Together with setting the word before
  // going down, this ends circles of objects that hold each other.
  if (code == previous) return previous;
  in->word = code;
  // Instances that have left the live list are marked but not counted.
  if (in->link.linked) ++ktlNewlyMarked;
  for (int32_t i = in->total - in->nativeIds - 1; i >= 0; --i)
    if (in->props[i].value.type == kValObject) ktlObjNotify(in->props[i].value.p, code);
  if (in->native) ktlObjNotify(in->native, code);
  return previous;
}

uint16_t ktlInstanceMarkWord(void* object) {
  ClassInstance* in = instanceOf(object);
  return in ? in->word : 0;
}

int32_t ktlInstanceRefs(void* object) {
  ClassInstance* in = instanceOf(object);
  return in ? in->refs : 0;
}

int32_t ktlInstancePropCount(void* object) {
  ClassInstance* in = instanceOf(object);
  return in ? in->total - in->nativeIds : 0;
}

// The index counts own properties from 0 and is not an id; add nativeIds to get one. The result
// points into the instance and is valid only while that lives.
ScriptValue* ktlInstanceProp(void* object, int32_t i, ScriptSymbol** symbol) {
  ClassInstance* in = instanceOf(object);
  if (!in || i < 0 || i >= in->total - in->nativeIds) return nullptr;
  if (symbol) *symbol = in->props[i].symbol;
  return &in->props[i].value;
}

void* ktlInstanceFirstLive() {
  Registry* r = registry(ktlThreadState(), false);
  return r ? instanceOfLink(r->instances.first) : nullptr;
}

// An instance that was unlinked in the meantime ends the walk, so fetch the next one before
// releasing the current one.
void* ktlInstanceNextLive(void* object) {
  ClassInstance* in = instanceOf(object);
  return in && in->link.linked ? instanceOfLink(in->link.next) : nullptr;
}

int32_t ktlInstanceLiveCount() {
  Registry* r = registry(ktlThreadState(), false);
  return r ? r->instances.count : 0;
}

// libktltest.so: an extension library declaring native classes, reached
// only through the callback table.
//   TPoint: INTEGER data members X and Y, a read-only accessor Len (|X| +
//     |Y|), an accessor Tag (a STRING kept in the data), a method Move(dx,
//     dy) answering X + Y, Init (-3) setting X from its argument, switches
//     for Constructor2 and Constructor, counters of the finalise member and
//     the Destructor.
//   TPoint3: derived from TPoint through a base record at offset 16, with
//     an INTEGER data member Z and a method Sum.
//   TBag: member flags set; a dynamic member provider of three members
//     "D0".."D2" (D2 a method) and a data member Fixed declared with flag 2.
//   TExt: a plain object with a property "Extra" (id 5) and a method
//     "Hello" (id 6), made by ktltestNewExt for the tests to attach.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "ktl/ktlapi.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlvalue.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* const* table;

template <class F>
F slot(int n) {
  return reinterpret_cast<F>(table[n]);
}

// Callback slots used here.
int getParm(int i, ScriptValue** cell) { return slot<int (*)(int32_t, ScriptValue**)>(3)(i, cell); }
void valSet(ScriptValue* cell, int type, const void* v) {
  slot<void (*)(ScriptValue*, int, const void*)>(85)(cell, type, v);
}
void valClear(ScriptValue* cell) { slot<void (*)(ScriptValue*)>(81)(cell); }
void valCopy(const ScriptValue* a, ScriptValue* b) {
  slot<void (*)(const ScriptValue*, ScriptValue*)>(82)(a, b);
}
bool valCast(ScriptValue* cell, int type) {
  return slot<int (*)(ScriptValue*, int)>(221)(cell, type) != 0;
}

struct Point {
  ScriptValue x;
  ScriptValue y;
  ScriptValue tag;
};

int32_t intOf(const ScriptValue& v) { return v.type == kValInteger ? v.i : 0; }

int32_t getLen(void* data, ScriptValue* out) {
  auto* p = static_cast<Point*>(data);
  const int32_t n = std::abs(intOf(p->x)) + std::abs(intOf(p->y));
  valSet(out, kValInteger, &n);
  return 0;
}

int32_t getTag(void* data, ScriptValue* out) {
  valCopy(&static_cast<Point*>(data)->tag, out);
  return 0;
}
int32_t putTag(void* data, ScriptValue* value) {
  auto* p = static_cast<Point*>(data);
  valClear(&p->tag);
  valCopy(value, &p->tag);
  return 0;
}

int32_t argInt(int i) {
  ScriptValue* cell = nullptr;
  getParm(i, &cell);
  ScriptValue copy{};
  valCopy(cell, &copy);
  const int32_t n = valCast(&copy, kValInteger) ? copy.i : 0;
  valClear(&copy);
  return n;
}

int32_t move(void* data, ScriptValue* result) {
  auto* p = static_cast<Point*>(data);
  const int32_t x = intOf(p->x) + argInt(1), y = intOf(p->y) + argInt(2);
  valClear(&p->x);
  valSet(&p->x, kValInteger, &x);
  valClear(&p->y);
  valSet(&p->y, kValInteger, &y);
  const int32_t sum = x + y;
  if (result) {
    valClear(result);
    valSet(result, kValInteger, &sum);
  }
  return 0;
}

}  // namespace

// The switches and counters the tests read and set.
extern "C" {
__attribute__((visibility("default"))) int32_t ktltestCtor2Answer, ktltestCtorAnswer,
    ktltestCtorCalls, ktltestFinalised, ktltestDestructed, ktltestCtor2Calls;
__attribute__((visibility("default"))) void* ktltestCtor2Word;
}

namespace {

int32_t init(void* data, void* word) {
  auto* p = static_cast<Point*>(data);
  const auto* cell = static_cast<const ScriptValue*>(word);
  if (!cell || cell->type != kValInteger) return 0;
  valClear(&p->x);
  valSet(&p->x, kValInteger, &cell->i);
  return 0;
}
int32_t ctor2(void*, void* outer) {
  ++ktltestCtor2Calls;
  ktltestCtor2Word = outer;
  return ktltestCtor2Answer;
}
int32_t ctor(void*, void*) {
  ++ktltestCtorCalls;
  return ktltestCtorAnswer;
}
int32_t finalise(void*, ScriptValue*) {
  ++ktltestFinalised;
  return 0;
}
// The Tag text is the class's own to free.
int32_t destructor(void* data, ScriptValue*) {
  ++ktltestDestructed;
  valClear(&static_cast<Point*>(data)->tag);
  return 0;
}

template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

KtlMemberRec pointMembers[] = {
    {"X", -1, kMemberData, nullptr, nullptr, kValInteger, offsetof(Point, x), 11, 0},
    {"Y", -1, kMemberData, nullptr, nullptr, kValInteger, offsetof(Point, y), 12, 0},
    {"Len", -1, kMemberAccessor, fn(getLen), nullptr, 0, 0, 13, 0},
    {"Tag", -1, kMemberAccessor, fn(getTag), fn(putTag), 0, 0, 14, 0},
    {"Move", -1, kMemberMethod, fn(move), nullptr, 0, 0, 15, 0},
    {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(ctor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(ctor), nullptr, 0, 0, 0, 0},
    {"", -11, kMemberMethod, fn(finalise), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc pointClass = {
    "TPoint", sizeof(Point), pointMembers, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// TPoint3: {a header word, padding, then the TPoint part at 16, Z after it}.
struct Point3 {
  int64_t header;
  int64_t pad;
  Point point;
  ScriptValue z;
};

int32_t sum(void* data, ScriptValue* result) {
  auto* p = static_cast<Point3*>(data);
  const int32_t n = intOf(p->point.x) + intOf(p->point.y) + intOf(p->z);
  valClear(result);
  valSet(result, kValInteger, &n);
  return 0;
}

KtlMemberRec point3Members[] = {
    {"TPoint", -1, kMemberBase, &pointClass, nullptr, 0, 0, 0, offsetof(Point3, point)},
    {"Z", -1, kMemberData, nullptr, nullptr, kValInteger, offsetof(Point3, z), 21, 0},
    {"Sum", -1, kMemberMethod, fn(sum), nullptr, 0, 0, 22, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc point3Class = {
    "TPoint3", sizeof(Point3), point3Members, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// TBag: three dynamic members, values kept in the data.
struct Bag {
  ScriptValue fixed;
  ScriptValue dyn[3];
};

const char* const bagNames[] = {"D0", "D1", "D2"};

int32_t bagCount(void*) { return 3; }
int32_t bagFind(void*, const char* name, int32_t* index) {
  for (int32_t i = 0; i < 3; ++i)
    if (strcasecmp(name, bagNames[i]) == 0) {
      *index = i;
      return i == 2 ? 0 : 1;
    }
  return -1;
}
int32_t bagPut(void* data, int32_t i, ScriptValue* value) {
  auto* b = static_cast<Bag*>(data);
  valClear(&b->dyn[i]);
  valCopy(value, &b->dyn[i]);
  return 0;
}
int32_t bagGet(void* data, int32_t i, ScriptValue* out) {
  valCopy(&static_cast<Bag*>(data)->dyn[i], out);
  return 0;
}
int32_t bagInfo(void*, int32_t message, KtlMemberInfo* rec) {
  const int32_t i = message == 105 ? rec->id : rec->index;
  if (i < 0 || i > 2) return -1;
  rec->id = i;
  rec->name = bagNames[i];
  return 0;
}

const KtlDynamicMembers bagDynamic = {bagCount, bagFind, bagPut, bagGet, bagInfo};

KtlMemberRec bagMembers[] = {
    {"Fixed", -1, kMemberData, nullptr, nullptr, 0, offsetof(Bag, fixed), 31, 2},
    {"Shake", -1, kMemberMethod, fn(move), nullptr, 0, 0, 32, 1},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc bagClass = {"TBag", sizeof(Bag), bagMembers, 0, 0, 1, 0, &bagDynamic, 3,
                         0,      0,           0,          0, 0, 0, 0, 0,           0};

// TExt: an object of its own table.
struct Ext {
  const ExtObjTable* table;
  int32_t refs;
  int32_t extra;
};

int32_t extAddRef(void* o) { return ++static_cast<Ext*>(o)->refs; }
int32_t extRelease(void* o) {
  auto* e = static_cast<Ext*>(o);
  if (--e->refs > 0) return e->refs;
  delete e;
  return 0;
}
int32_t extId(void*, const char* name) {
  if (strcasecmp(name, "Extra") == 0) return 5;
  if (strcasecmp(name, "Hello") == 0) return 6;
  return -1;
}
int32_t extPutById(void* o, int32_t id, ScriptValue* v) {
  if (id != 5 || v->type != kValInteger) return -1;
  static_cast<Ext*>(o)->extra = v->i;
  return 0;
}
int32_t extGetById(void* o, int32_t id, ScriptValue* out) {
  if (id != 5) return -1;
  valSet(out, kValInteger, &static_cast<Ext*>(o)->extra);
  return 0;
}
int32_t extPutByName(void* o, const char* name, ScriptValue* v, int32_t* id) {
  *id = extId(o, name);
  return extPutById(o, *id, v);
}
int32_t extGetByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  *id = extId(o, name);
  if (*id == 6) return 1;
  return extGetById(o, *id, out);
}
int32_t extCallById(void*, int32_t id) {
  if (id != 6) return -1;
  ScriptValue* ret = slot<ScriptValue* (*)()>(222)();
  valClear(ret);
  valSet(ret, kValString, "hello");
  return 0;
}
int32_t extKind(void*, int32_t id, int32_t* index) {
  *index = id;
  return id == 5 ? 1 : id == 6 ? 0 : -1;
}
const char* extName(void*) { return "TExt"; }

const ExtObjTable extTable = {
    kExtObjTableSize, extAddRef,   extRelease, extPutByName, extPutById, extGetByName, extGetById,
    nullptr,          extCallById, nullptr,    nullptr,      extName,    nullptr,      nullptr,
    nullptr,          extId,       extKind,    nullptr,      nullptr,
};

}  // namespace

EXPORT int KtlSetCallBacks(void* const* t) {
  table = t;
  return 1;
}

EXPORT KtlClassDesc* ktltestClass(int n) {
  KtlClassDesc* classes[] = {&pointClass, &point3Class, &bagClass};
  return n >= 0 && n < 3 ? classes[n] : nullptr;
}

// Registers the classes with the module being filled.
EXPORT void AddModuleObjects() {
  auto create = slot<void* (*)(KtlClassDesc*, int, intptr_t)>(178);
  create(&pointClass, 1, 1);
  create(&point3Class, 1, 1);
  create(&bagClass, 1, 1);
}

// A new TExt object (one reference) for the tests to attach.
EXPORT void* ktltestNewExt() { return new Ext{&extTable, 1, 0}; }

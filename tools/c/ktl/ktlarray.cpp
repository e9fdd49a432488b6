// TArray: chunked element cells with a cumulative index, its method
// table, sorting through a script comparator.
#include "ktl/ktlarray.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlgc.h"
#include "ktl/ktllivelist.h"
#include "ktl/ktlnestlimit.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

// The data of the provider of "TArray" and "$TEnumArray": the arrays and
// the enumerators it made that still live.
struct ArrayProvider {
  LiveList arrays;
  RingList enums;
};

// What a marking pass reads of an array it reaches comes first, within the
// first 16 bytes, so that marking an array without elements reads one
// cache line of it.
struct TArray {
  const ExtObjTable* table;
  uint16_t objectWord;
  uint8_t listed;  // in its provider's list of live arrays
  int32_t count;
  LiveLink link;            // in its provider's list of live arrays
  ArrayProvider* provider;  // the provider that made it, or null
  int32_t refs;
  int32_t allocated;
  int32_t firstChunk;
  int32_t growth;
  struct Chunk {
    int32_t start;  // the index of its first cell
    int32_t cells;
    ScriptValue* cell;
  };
  std::vector<Chunk> chunks;
  uint8_t marshalByValue;
  int32_t binary;
  uint8_t checkBounds;
};

namespace {

constexpr int32_t kErrOutOfBounds = 82;
constexpr int32_t kMsgObjectMark = 116;
constexpr int32_t kMsgObjectWord = 117;
constexpr const char* kEnumClass = "$TEnumArray";

[[noreturn]] void outOfMemory() {
  ktlTrapOutOfMemory();
  ktlThrow(kTrapOutOfMemory);
  throw XScriptTrap{kTrapOutOfMemory};
}

TArray* arrayOf(void* o) { return static_cast<TArray*>(o); }

TArray* arrayOfLink(LiveLink* link) {
  return link ? reinterpret_cast<TArray*>(reinterpret_cast<char*>(link) - offsetof(TArray, link))
              : nullptr;
}

void growTo(TArray* a, int32_t i) {
  const int64_t wanted = int64_t(i) - a->allocated + 1;
  const int64_t size = std::max<int64_t>(wanted, a->allocated == 0 ? a->firstChunk : a->growth);
  if (size <= 0 || a->allocated + size > kArrayMaxCells) outOfMemory();
  auto* cells = static_cast<ScriptValue*>(ktlAlloc(size_t(size) * sizeof(ScriptValue)));
  if (!cells) outOfMemory();
  for (int64_t k = 0; k < size; ++k) ktlValInit(&cells[k]);
  try {
    a->chunks.push_back({a->allocated, int32_t(size), cells});
  } catch (const std::bad_alloc&) {
    ktlFree(cells);
    outOfMemory();
  }
  a->allocated += int32_t(size);
}

ScriptValue* cellAt(TArray* a, int32_t i) {
  const auto it = std::upper_bound(a->chunks.begin(), a->chunks.end(), i,
                                   [](int32_t v, const TArray::Chunk& c) { return v < c.start; });
  const TArray::Chunk& c = *(it - 1);
  return &c.cell[i - c.start];
}

ScriptValue* elem(TArray* a, int32_t i) {
  if (a->checkBounds && (i < 0 || i >= a->count)) {
    char text[24];
    std::snprintf(text, sizeof text, "[%d]", int(i));
    ktlRaiseError(kErrOutOfBounds, text);
    return nullptr;
  }
  if (i < 0) return nullptr;
  if (i >= a->allocated) growTo(a, i);
  if (i >= a->count) a->count = i + 1;
  return cellAt(a, i);
}

// Takes the array out of its provider's list.
void unlist(TArray* a) {
  if (a->provider) liveRemove(&a->provider->arrays, &a->link);
  a->listed = 0;
}

void destroyNow(TArray* a) {
  unlist(a);
  // An element holding the array itself (a cycle) releases it while it
  // goes: the extra count keeps that release from destroying it again.
  a->refs += 2;
  for (const TArray::Chunk& c : a->chunks) {
    for (int32_t k = 0; k < c.cells; ++k) ktlValClear(&c.cell[k]);
    ktlFree(c.cell);
  }
  delete a;
}

// An array that goes releases what it holds, which may destroy arrays in
// turn, as deep as they hold each other: it leaves its provider's list at
// once, and may wait for the outermost destroy.
thread_local KtlNestLimit<TArray*> destroyNest;

void destroy(TArray* a) {
  unlist(a);
  destroyNest.run(a, destroyNow);
}

// Releases the values from index from to the end of the allocation.
void releaseFrom(TArray* a, int32_t from) {
  for (const TArray::Chunk& c : a->chunks)
    for (int32_t k = std::max(0, from - c.start); k < c.cells; ++k) ktlValClear(&c.cell[k]);
}

// An index cell: INTEGER from 0, BIGINT from 0 to 2^31 - 1; else -1.
int32_t indexOf(const ScriptValue* cell) {
  if (!cell) return -1;
  if (cell->type == kValInteger) return cell->i >= 0 ? cell->i : -1;
  if (cell->type == kValBigInt)
    return cell->i64 >= 0 && cell->i64 <= INT32_MAX ? int32_t(cell->i64) : -1;
  return -1;
}

bool isBool(const ScriptValue* cell) { return cell && cell->type == kValBool; }

void setBool(ScriptValue* out, uint8_t v) {
  const uint8_t b = v ? 1 : 0;
  ktlValSet(out, kValBool, &b);
}

void setInt(ScriptValue* out, int32_t v) { ktlValSet(out, kValInteger, &v); }

ScriptValue* callArg(int32_t i) { return ktlFrameArg(i, ktlThreadState()); }

int32_t memberId(void*, const char* name) {
  static const struct {
    const char* name;
    int32_t id;
  } names[] = {{"Size", kArrayIdSize},
               {"Value", kArrayIdValue},
               {"def", kArrayIdValue},
               {"CvtToSafeArray", kArrayIdMarshal},
               {"MarshalByVal", kArrayIdMarshal},
               {"CvtToBinArray", kArrayIdBinary},
               {"CheckBounds", kArrayIdCheck},
               {"createEnum", kArrayIdEnum},
               {"sort", kArrayIdSort}};
  for (const auto& n : names)
    if (name && strcasecmp(name, n.name) == 0) return n.id;
  return -1;
}

bool isMethod(int32_t id) { return id == kArrayIdEnum || id == kArrayIdSort; }

int32_t getById(void* o, int32_t id, ScriptValue* out) {
  TArray* a = arrayOf(o);
  ktlValClear(out);
  switch (id) {
    case kArrayIdSize:
      setInt(out, a->count);
      return 0;
    case kArrayIdValue: {
      const int32_t i = indexOf(callArg(1));
      if (i < 0)
        ktlValSet(out, kValString, "Value container");
      else
        ktlValCopy(elem(a, i), out);
      return 0;
    }
    case kArrayIdMarshal:
      setBool(out, a->marshalByValue);
      return 0;
    case kArrayIdBinary:
      setInt(out, a->binary);
      return 0;
    case kArrayIdCheck:
      setBool(out, a->checkBounds);
      return 0;
    default:
      if (id < 0) return -1;
      ktlValCopy(elem(a, id), out);
      return 0;
  }
}

int32_t getByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  const int32_t found = memberId(o, name);
  if (id) *id = found;
  if (found == -1) return -1;
  return isMethod(found) ? 1 : getById(o, found, out);
}

int32_t setById(void* o, int32_t id, ScriptValue* value) {
  TArray* a = arrayOf(o);
  switch (id) {
    case kArrayIdSize: {
      const int32_t n = indexOf(value);
      if (n < 0) return -1;
      if (n < a->count) releaseFrom(a, n);
      a->count = n;
      return 0;
    }
    case kArrayIdValue: {
      const int32_t i = indexOf(callArg(1));
      if (i < 0) return -1;
      ktlArraySetElem(o, i, value);
      return 0;
    }
    case kArrayIdMarshal:
    case kArrayIdCheck:
      if (!isBool(value)) return -1;
      (id == kArrayIdMarshal ? a->marshalByValue : a->checkBounds) = value->bytes[0] ? 1 : 0;
      return 0;
    case kArrayIdBinary:
      if (isBool(value))
        a->binary = value->bytes[0] ? 1 : 0;
      else if (value->type == kValInteger)
        a->binary = value->i;
      else
        return -1;
      return 0;
    default:
      if (id < 0) return -1;
      ktlArraySetElem(o, id, value);
      return 0;
  }
}

int32_t setByName(void* o, const char* name, ScriptValue* value, int32_t* id) {
  const int32_t found = memberId(o, name);
  if (id) *id = found;
  if (found == -1) return -1;
  return isMethod(found) ? 1 : setById(o, found, value);
}

// Method -3: from argument first on, another array's contents, or the
// marshal flag, the chunk sizes and the check-bounds flag.
void initFrom(TArray* a, int32_t first) {
  ScriptValue* arg = callArg(first);
  if (arg && arg->type == kValObject)
    if (TArray* from = ktlAsArray(arg->p)) {
      if (from == a) return;
      a->firstChunk = from->firstChunk;
      a->growth = from->growth;
      a->checkBounds = 0;
      if (from->count > 0) {
        growTo(a, std::max(from->count, a->firstChunk) - 1);
        for (int32_t i = 0; i < from->count; ++i) ktlValCopy(cellAt(from, i), cellAt(a, i));
      }
      a->count = from->count;
      a->checkBounds = from->checkBounds;
      return;
    }
  if (isBool(arg)) a->marshalByValue = arg->bytes[0] ? 1 : 0, arg = callArg(++first);
  if (indexOf(arg) > 0) a->firstChunk = indexOf(arg), arg = callArg(++first);
  if (indexOf(arg) > 0)
    a->growth = indexOf(arg);
  else if (isBool(arg))
    a->checkBounds = arg->bytes[0] ? 1 : 0;
}

ScriptSymbol* comparatorOf(const ScriptValue* cell) {
  if (cell && cell->type == kValString) return ktlFindProc(cell->s);
  auto* s = cell && cell->type == kValProcRef ? static_cast<ScriptSymbol*>(cell->p) : nullptr;
  return s && s->kind == kSymProcedure ? s : nullptr;
}

// Fewer than two elements answer at once, without looking the comparator
// up by its name.
bool sortArray(TArray* a) {
  if (a->count < 2) return false;
  ScriptSymbol* cmp = comparatorOf(callArg(1));
  if (!cmp) return false;
  ScriptThreadState* st = ktlThreadState();
  ScriptValue none;
  ktlValInit(&none);
  const ScriptValue* extra = callArg(2) ? callArg(2) : &none;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t d = 0; d + 1 < a->count; ++d) {
      ScriptValue* x = cellAt(a, d);
      ScriptValue* y = cellAt(a, d + 1);
      const ScriptValue* cells[] = {extra, y, x};
      ktlCallWithCells(cmp, cells, 3, st);
      const ScriptValue* r = st->stackTop - 1;
      const bool exchange =
          (r->type == kValInteger && r->i > 0) || (r->type == kValBigInt && r->i64 > 0);
      ktlPopIn(st);
      if (exchange) {
        ScriptValue t;
        std::memcpy(static_cast<void*>(&t), x, sizeof t);
        std::memcpy(static_cast<void*>(x), y, sizeof t);
        std::memcpy(static_cast<void*>(y), &t, sizeof t);
        swapped = true;
      }
    }
  }
  return true;
}

// "$TEnumArray": the enumerator of an array.  It holds a reference to the
// array and the index of its current element (-1 before the first);
// "next" (a method) moves to the next element and answers whether there
// is one, "item" (a property) is a copy of the current element (UNDEFINED
// when there is none, also after the array shrank under it).
struct TEnumArray {
  const ExtObjTable* table;
  RingLink link;            // in its provider's list of live enumerators
  ArrayProvider* provider;  // the provider that made it, or null
  int32_t refs;
  TArray* array;
  int32_t index;
};

constexpr int32_t kEnumIdNext = 1;
constexpr int32_t kEnumIdItem = 2;

extern const ExtObjTable enumTable;
extern const ExtObjTable arrayTable;
int32_t bindHandler(void*, const char*, void*);

TEnumArray* enumOf(void* o) { return static_cast<TEnumArray*>(o); }

void* newEnum(ArrayProvider* p) {
  auto* e = new (std::nothrow) TEnumArray{&enumTable, {}, p, 1, nullptr, -1};
  if (!e) outOfMemory();
  if (p) ringAppend(&p->enums, e);
  return e;
}

void destroyEnum(TEnumArray* e) {
  if (e->provider) ringRemove(&e->provider->enums, e);
  TArray* a = std::exchange(e->array, nullptr);
  delete e;
  if (a) arrayTable.release(a);
}

int32_t enumMemberId(void*, const char* name) {
  if (name && strcasecmp(name, "next") == 0) return kEnumIdNext;
  if (name && strcasecmp(name, "item") == 0) return kEnumIdItem;
  return -1;
}

int32_t enumGetById(void* o, int32_t id, ScriptValue* out) {
  if (id == kEnumIdNext) return 1;
  if (id != kEnumIdItem) return -1;
  TEnumArray* e = enumOf(o);
  ktlValClear(out);
  if (e->array && e->index >= 0 && e->index < e->array->count)
    ktlValCopy(cellAt(e->array, e->index), out);
  return 0;
}

int32_t enumGetByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  const int32_t found = enumMemberId(o, name);
  if (id) *id = found;
  return found == -1 ? -1 : enumGetById(o, found, out);
}

int32_t enumSetByName(void* o, const char* name, ScriptValue*, int32_t* id) {
  const int32_t found = enumMemberId(o, name);
  if (id) *id = found;
  return found == kEnumIdNext ? 1 : -1;
}

int32_t enumSetById(void*, int32_t, ScriptValue*) { return -1; }

int32_t enumCallById(void* o, int32_t id) {
  TEnumArray* e = enumOf(o);
  switch (id) {
    case kArrayIdInit: {
      // Argument 0 of the current call: the array, directly or as the
      // object it was given as.
      ScriptValue* arg = callArg(0);
      TArray* a = arg && arg->type == kValObject ? ktlAsArray(arg->p) : nullptr;
      if (a) arrayTable.addRef(a);
      if (TArray* old = std::exchange(e->array, a)) arrayTable.release(old);
      e->index = -1;
      return 0;
    }
    case kEnumIdNext: {
      const bool more = e->array && e->index + 1 < e->array->count;
      e->index = more ? e->index + 1 : (e->array ? e->array->count : 0);
      if (ScriptFrame* f = ktlCurFrame(ktlThreadState())) {
        ktlValClear(f->returnCell);
        setBool(f->returnCell, more);
      }
      return 0;
    }
    default:
      return -1;
  }
}

int32_t enumCallByName(void* o, const char* name, int32_t* id) {
  const int32_t found = enumMemberId(o, name);
  if (id) *id = found;
  return found == kEnumIdNext ? enumCallById(o, found) : -1;
}

int32_t enumAddRef(void* o) { return ++enumOf(o)->refs; }

int32_t enumRelease(void* o) {
  TEnumArray* e = enumOf(o);
  const int32_t left = --e->refs;
  if (left == 0) destroyEnum(e);
  return left;
}

const char* enumClassName(void*) { return kEnumClass; }
uint32_t enumIdentity(void*) { return uint32_t(reinterpret_cast<uintptr_t>(&enumTable)); }
int32_t enumMemberKind(void*, int32_t id, int32_t* index) {
  if (index) *index = id;
  return id == kEnumIdNext ? 0 : id == kEnumIdItem ? 1 : -1;
}

// A mark reaches the array the enumerator walks, which it keeps alive.
int32_t enumMessage(void* o, int32_t code, void* data) {
  if (code != kMsgObjectMark) return -1;
  TEnumArray* e = enumOf(o);
  return e->array ? ktlArrayMark(e->array, uint16_t(reinterpret_cast<uintptr_t>(data))) : 0;
}

const ExtObjTable enumTable = {
    kExtObjTableSize, enumAddRef,     enumRelease,    enumSetByName, enumSetById,
    enumGetByName,    enumGetById,    enumCallByName, enumCallById,  nullptr,
    nullptr,          enumClassName,  enumClassName,  enumIdentity,  bindHandler,
    enumMemberId,     enumMemberKind, enumMessage,    nullptr,
};

int32_t callById(void* o, int32_t id) {
  TArray* a = arrayOf(o);
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  switch (id) {
    case kArrayIdInit:
      initFrom(a, 1);
      return 0;
    case kArrayIdEnum: {
      // The enumerator is made by the array's provider (standing alone for
      // an array of none); its method -3 takes the current call's
      // arguments, argument 0 the array.
      if (!f) return -1;
      void* e = newEnum(a->provider);
      enumTable.callById(e, kArrayIdInit);
      ktlValClear(f->returnCell);
      ktlValSet(f->returnCell, kValObject, e);
      return 0;
    }
    case kArrayIdSort: {
      const bool sorted = sortArray(a);
      if (f) {
        ktlValClear(f->returnCell);
        setBool(f->returnCell, sorted);
      }
      return 0;
    }
    default:
      return -1;
  }
}

int32_t callByName(void* o, const char* name, int32_t* id) {
  const int32_t found = memberId(o, name);
  if (id) *id = found;
  return found == -1 ? -1 : callById(o, found);
}

int32_t addRef(void* o) { return ++arrayOf(o)->refs; }

int32_t release(void* o) {
  TArray* a = arrayOf(o);
  const int32_t left = --a->refs;
  if (left == 0) destroy(a);
  return left;
}

int32_t byReference(void* o) { return arrayOf(o)->marshalByValue ? 0 : 1; }
const char* className(void*) { return "TArray"; }
uint32_t identity(void*) { return uint32_t(reinterpret_cast<uintptr_t>(ktlArrayTable())); }
int32_t bindHandler(void*, const char*, void*) { return -1; }
int32_t memberKind(void*, int32_t id, int32_t* index) {
  if (index) *index = id;
  return id == kArrayIdEnum ? 0 : 1;
}
int32_t message(void* o, int32_t code, void* data) {
  const auto word = uint16_t(reinterpret_cast<uintptr_t>(data));
  if (code == kMsgObjectMark) return ktlArrayMark(o, word);
  if (code != kMsgObjectWord) return -1;
  return std::exchange(arrayOf(o)->objectWord, word);
}

const ExtObjTable arrayTable = {
    kExtObjTableSize, addRef,   release,    setByName,   setById,   getByName, getById,
    callByName,       callById, nullptr,    byReference, className, className, identity,
    bindHandler,      memberId, memberKind, message,     nullptr,
};

// The provider's clean-up destroys the enumerators it made (which
// release their arrays), then the arrays.

void providerInit(void** data) {
  auto* p = new (std::nothrow) ArrayProvider;
  if (p) {
    liveInit(&p->arrays);
    ringInit(&p->enums, RING_NOT_OWNER, int32_t(offsetof(TEnumArray, link)));
  }
  *data = p;
}

void providerCleanup(void* data) {
  auto* p = static_cast<ArrayProvider*>(data);
  if (!p) return;
  while (auto* e = static_cast<TEnumArray*>(ringFirst(&p->enums))) destroyEnum(e);
  // Arrays still holding each other: every one is emptied while all of
  // them exist, so that no release reaches one already destroyed.
  for (LiveLink* l = p->arrays.first; l; l = l->next) ++arrayOfLink(l)->refs;
  for (LiveLink* l = p->arrays.first; l; l = l->next)
    for (const TArray::Chunk& c : arrayOfLink(l)->chunks)
      for (int32_t k = 0; k < c.cells; ++k)
        if (c.cell[k].type == kValObject) ktlValClear(&c.cell[k]);
  while (TArray* a = arrayOfLink(p->arrays.first)) destroy(a);
  delete p;
}

// A new array of the provider, in its list.
TArray* newProvided(ArrayProvider* p) {
  TArray* a = ktlArrayNewDefault();
  if (!a) return nullptr;
  a->provider = p;
  liveAppend(&p->arrays, &a->link);
  a->listed = 1;
  return a;
}

void* providerCreate(void* data, const char* name) {
  auto* p = static_cast<ArrayProvider*>(data);
  if (!p || !name) return nullptr;
  if (strcasecmp(name, kEnumClass) == 0) return newEnum(p);
  return strcasecmp(name, "TArray") == 0 ? newProvided(p) : nullptr;
}

}  // namespace

bool ktlRegisterArrayClass() {
  return ktlAddProvider(providerInit, providerCleanup, providerCreate, nullptr) != nullptr;
}

TArray* ktlArrayNew(int32_t firstChunk, int32_t growth) {
  auto* a = new (std::nothrow) TArray{};
  if (!a) {
    ktlTrapOutOfMemory();
    return nullptr;
  }
  a->table = &arrayTable;
  a->refs = 1;
  a->firstChunk = firstChunk > 0 ? firstChunk : kArrayFirstChunk;
  a->growth = growth > 0 ? growth : kArrayGrowth;
  return a;
}

TArray* ktlArrayNewDefault() { return ktlArrayNew(kArrayFirstChunk, kArrayGrowth); }

namespace {

// The array providers of the state: the global ones, then those of every
// module.
std::vector<ArrayProvider*> arrayProviders() {
  std::vector<ArrayProvider*> out;
  ScriptThreadState* st = ktlThreadState();
  if (!st) return out;
  auto take = [&](RingList* list) {
    for (auto* p = static_cast<ScriptProvider*>(ringFirst(list)); p;
         p = static_cast<ScriptProvider*>(ringNext(list, p)))
      if (p->createByName == providerCreate && p->data)
        out.push_back(static_cast<ArrayProvider*>(p->data));
  };
  take(&st->cleanups);
  RingList* modules = ktlModuleList(st);
  for (auto* m = static_cast<ScriptModule*>(modules ? ringFirst(modules) : nullptr); m;
       m = static_cast<ScriptModule*>(ringNext(modules, m)))
    take(&m->providers);
  return out;
}

void* firstFrom(const std::vector<ArrayProvider*>& list, size_t from) {
  for (size_t i = from; i < list.size(); ++i)
    if (TArray* a = arrayOfLink(list[i]->arrays.first)) return a;
  return nullptr;
}

}  // namespace

void ktlArrayBuiltin() {
  // The first array provider makes it.  Asking the providers by name would
  // leave the object made to answer behind.
  const std::vector<ArrayProvider*> providers = arrayProviders();
  void* made = providers.empty() ? ktlArrayNewDefault() : newProvided(providers[0]);
  TArray* a = ktlAsArray(made);
  if (!a) return;
  initFrom(a, 0);
  if (ScriptValue* ret = ktlRetCell()) {
    ktlValClear(ret);
    ktlValSet(ret, kValObject, a);
  } else {
    release(a);
  }
}

const ExtObjTable* ktlArrayTable() { return &arrayTable; }

TArray* ktlAsArray(void* object) {
  return object && ktlObjTable(object) == &arrayTable ? arrayOf(object) : nullptr;
}

int32_t ktlArraySize(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? a->count : -1;
}

ScriptValue* ktlArrayElem(void* object, int32_t i) {
  TArray* a = ktlAsArray(object);
  return a ? elem(a, i) : nullptr;
}

void ktlArraySetElem(void* object, int32_t i, const ScriptValue* cell) {
  ScriptValue* target = i >= 0 ? ktlArrayElem(object, i) : nullptr;
  if (!target || target == cell) return;
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(cell, &copy);
  ktlValClear(target);
  ktlValMoveRaw(&copy, target);
}

void ktlArrayClear(void* object) {
  TArray* a = ktlAsArray(object);
  if (!a || a->count <= 0) return;
  releaseFrom(a, 0);
  a->count = 0;
}

int32_t ktlArrayAllocated(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? a->allocated : 0;
}

int32_t ktlArrayChunkCount(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? int32_t(a->chunks.size()) : 0;
}

int32_t ktlArraySetMarshal(void* object, int32_t flag) {
  TArray* a = ktlAsArray(object);
  if (!a) return 0;
  const int32_t previous = a->marshalByValue;
  a->marshalByValue = flag ? 1 : 0;
  return previous;
}

int32_t ktlArraySetBinary(void* object, int32_t n) {
  TArray* a = ktlAsArray(object);
  if (!a) return 0;
  const int32_t previous = a->binary;
  if (n >= 0) a->binary = n;
  return previous;
}

int32_t ktlArraySetCheck(void* object, int32_t flag) {
  TArray* a = ktlAsArray(object);
  if (!a) return 0;
  const int32_t previous = a->checkBounds;
  a->checkBounds = flag ? 1 : 0;
  return previous;
}

int32_t ktlArrayMarshal(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? a->marshalByValue : 0;
}

namespace {

// The arrays a marking pass found in arrays and has yet to walk.  A pass
// that reaches another array through some other object starts a pass of
// its own above the first one's part, which it leaves as it found it.
thread_local std::vector<TArray*> arraysToMark;

// Marks the arrays held by arrays here, one after the other, and passes
// the mark to every other object through its handler.  An array without
// elements is marked where it is found.
void markArrays(TArray* first, uint16_t code) {
  std::vector<TArray*>& todo = arraysToMark;
  const size_t base = todo.size();
  uint32_t marked = 0;
  auto take = [&](TArray* a) {
    a->objectWord = code;
    if (a->listed) ++marked;
    if (a->count > 0) todo.push_back(a);
  };
  take(first);
  try {
    while (todo.size() > base) {
      TArray* a = todo.back();
      todo.pop_back();
      for (const TArray::Chunk& c : a->chunks)
        for (int32_t k = 0; k < c.cells && c.start + k < a->count; ++k) {
          if (c.cell[k].type != kValObject) continue;
          void* held = c.cell[k].p;
          if (TArray* inner = ktlAsArray(held)) {
            if (inner->objectWord != code) take(inner);
          } else {
            ktlObjNotify(held, code);
          }
        }
    }
  } catch (...) {
    todo.resize(base);
    ktlNewlyMarked += marked;
    throw;
  }
  ktlNewlyMarked += marked;
}

}  // namespace

int32_t ktlArrayMark(void* object, uint16_t code) {
  TArray* a = ktlAsArray(object);
  if (!a) return -1;
  const uint16_t previous = a->objectWord;
  if (code != previous) markArrays(a, code);
  return previous;
}

uint16_t ktlArrayMarkWord(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? a->objectWord : 0;
}

int32_t ktlArrayRefs(void* object) {
  TArray* a = ktlAsArray(object);
  return a ? a->refs : 0;
}

void* ktlArrayFirstLive() { return firstFrom(arrayProviders(), 0); }

int32_t ktlArrayLiveCount() {
  int32_t n = 0;
  for (const ArrayProvider* p : arrayProviders()) n += p->arrays.count;
  return n;
}

void* ktlArrayNextLive(void* array) {
  TArray* a = ktlAsArray(array);
  if (!a || !a->provider) return nullptr;
  if (TArray* next = arrayOfLink(a->link.next)) return next;
  const std::vector<ArrayProvider*> list = arrayProviders();
  const auto it = std::find(list.begin(), list.end(), a->provider);
  return it == list.end() ? nullptr : firstFrom(list, size_t(it - list.begin()) + 1);
}

/*
 * Walks the members of an object, the visible globals of the loaded modules, the variables of a
 * script frame, or the values of a script enumerator, and gives each in one common item form. An
 * init function sets the kind and the counts, the get functions switch on that kind, and freeing
 * gives up what the enumeration owns. Symbols are looked up again in the module and scope lists on
 * each get, so only counts and pointers are kept between calls. The object and the frame are
 * borrowed and must outlive the enumeration, while the text copy, the value cell and the script
 * enumerator are its own.
 */
#include "ktl/ktlenum.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"

namespace {

const char kEmpty[] = "";

// The visitor returns true to stop the walk. The next symbol is found from the current one after
// the visit, so a visitor must not unlink the symbol it is given.
template <class Visit>
void forEachSymbol(RingList* list, Visit visit) {
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
       s = static_cast<ScriptSymbol*>(ringNext(list, s)))
    if (visit(s)) return;
}

template <class Visit>
void forEachModule(Visit visit) {
  RingList* modules = ktlModuleList(ktlThreadState());
  if (!modules) return;
  for (auto* m = static_cast<ScriptModule*>(ringFirst(modules)); m;
       m = static_cast<ScriptModule*>(ringNext(modules, m)))
    if (visit(m)) return;
}

// The frame's argument cells (parameters and extra arguments).
int32_t argCells(const ScriptFrame* f) {
  // The return cell itself is not counted: with argTop 4 cells past returnCell the answer is 3.
  return f ? int32_t(f->argTop - f->returnCell - 1) : 0;
}

bool isProcKind(uint8_t k) { return k == kSymProcedure || k == kSymClass || k == kSymExtClass; }

bool isFrameLocal(uint8_t k) {
  return k == kSymGlobalVar || k == kSymLocalVar || k == kSymFile || k == kSymRecord ||
         k == kSymArray || k == kSymTxtFile || k == kSymDbfFile;
}

// The n-th non-hidden global symbol over all modules whose kind fits.
template <class Fits>
ScriptSymbol* nthGlobal(int32_t n, Fits fits) {
  // The count n runs across module borders and drops only for symbols that fit: with n = 2 the
  // first two matches bring it to 0 and the third is taken. Each call starts again from the first
  // module.
  ScriptSymbol* found = nullptr;
  forEachModule([&](ScriptModule* m) {
    forEachSymbol(&m->globals, [&](ScriptSymbol* s) {
      // Hidden symbols are passed over exactly as in the counting of ktlEnumInitGlobals; the two
      // must agree or positions below the count would find nothing.
      if ((s->flags & kSymHidden) || !fits(s->kind)) return false;
      if (n-- == 0) found = s;
      return found != nullptr;
    });
    // Stopping the inner walk ends one module only, so the outer walk has to be stopped as well.
    return found != nullptr;
  });
  return found;
}

// The object's table when it has the message slot (17), else null. The slot check runs before the
// table is used, so callers need only test for null.
const ExtObjTable* handlerOf(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 17, t ? t->message : nullptr) ? t : nullptr;
}

// Climbs the owners from the frame's procedure to the enclosing module symbol. The cast relies on
// a module beginning with its symbol.
ScriptModule* frameModule(ScriptFrame* f) {
  ScriptSymbol* s = f ? f->procedure : nullptr;
  while (s && s->kind != kSymModule) s = s->owner;
  return reinterpret_cast<ScriptModule*>(s);
}

// The frame's procedure scope when it runs a procedure (not module code).
ScriptScopePart* frameProc(ScriptFrame* f) {
  return f && f->procedure && f->procedure->kind != kSymModule ? ktlScopePart(f->procedure)
                                                               : nullptr;
}

std::vector<ScriptSymbol*> frameLocals(ScriptFrame* f) {
  std::vector<ScriptSymbol*> out;
  if (ScriptScopePart* p = frameProc(f)) {
    forEachSymbol(&p->locals, [&](ScriptSymbol* s) {
      if (isFrameLocal(s->kind)) out.push_back(s);
      return false;
    });
    // For locals declared a, b, c the list holds c, b, a; reversing makes positions follow the
    // declaration order.
    std::reverse(out.begin(), out.end());  // new ones come first in the list
  }
  return out;
}

std::vector<ScriptSymbol*> frameParams(ScriptFrame* f) {
  std::vector<ScriptSymbol*> out;
  if (ScriptScopePart* p = frameProc(f))
    forEachSymbol(&p->parameters, [&](ScriptSymbol* s) {
      out.push_back(s);
      return false;
    });
  return out;
}

// Empty for a frame that runs a procedure, so a frame yields either locals or module globals, not
// both. Unlike the walk over all modules, hidden variables are included.
std::vector<ScriptSymbol*> moduleGlobals(ScriptFrame* f) {
  std::vector<ScriptSymbol*> out;
  if (frameProc(f)) return out;
  if (ScriptModule* m = frameModule(f))
    forEachSymbol(&m->globals, [&](ScriptSymbol* s) {
      if (s->kind == kSymGlobalVar) out.push_back(s);
      return false;
    });
  return out;
}

// A null symbol stands for an argument cell without a declared parameter: it gets an empty name,
// type 0 and reference 0.
void fillVar(ScriptEnumItem* item, int32_t position, ScriptSymbol* s) {
  item->position = position;
  item->reference = reinterpret_cast<intptr_t>(s);
  item->name = s ? s->name : kEmpty;
  item->type = s ? s->declaredType : 0;
  std::memset(item->zero, 0, sizeof item->zero);
  item->code = kEnumItemVar;
  item->constant = s && (s->flags & kSymConstant) ? 1 : 0;
}

void fillGlobal(ScriptEnumItem* item, int32_t position, ScriptSymbol* s) {
  item->position = position;
  item->reference = reinterpret_cast<intptr_t>(s);
  item->name = s->name;
  std::memset(item->zero, 0, sizeof item->zero);
  if (isProcKind(s->kind)) {
    ScriptScopePart* p = ktlScopePart(s);
    // For a procedure or class the type shown is that of its result; the declared type serves only
    // when there is no scope part.
    item->type = p ? p->resultType : s->declaredType;
    item->code = kEnumItemProc;
    item->constant = 0;
  } else {
    item->type = s->declaredType;
    const bool constant = (s->flags & kSymConstant) != 0;
    item->code = constant ? kEnumItemConst : kEnumItemGlobal;
    item->constant = constant ? 1 : 0;
  }
}

void fillMember(ScriptEnumItem* item, int32_t position, const KtlMemberInfo& info) {
  item->position = position;
  item->reference = info.id;
  item->name = info.name ? info.name : kEmpty;
  item->type = info.valueType;
  std::memset(item->zero, 0, sizeof item->zero);
  item->code = info.kind;
  item->constant = info.flags & 1;
}

int32_t objectItem(ScriptEnum* e, int32_t position, int32_t message, ScriptEnumItem* item) {
  const ExtObjTable* t = handlerOf(e->object);
  if (!t) return -1;
  // The index goes in through the same record that the object fills with its answer; -1 means
  // there is no such member.
  KtlMemberInfo info{};
  info.index = position;
  if (t->message(e->object, message, &info) == -1) return -1;
  fillMember(item, position, info);
  return 0;
}

// Calls a method of the object (op 0), or reads a property and calls
// it when it is none (op 3): 0 when it answered.
int32_t runMember(void* object, int32_t id, int32_t op, ScriptValue* result) {
  return extObjInvoke(object, id, op, 0, nullptr, result, nullptr) == -1 ? -1 : 0;
}

// Runs forward only: the position must equal the number of items already delivered, so after items
// 0 and 1 only position 2 is accepted. Asking again for an earlier one gives -1.
int32_t sequenceItem(ScriptEnum* e, int32_t position, ScriptEnumItem* item) {
  if (!e->enumerator || position != e->delivered) return -1;
  ScriptValue answer;
  ktlValInit(&answer);
  runMember(e->enumerator, e->nextId, 0, &answer);
  // Only a boolean true goes on; an answer of another type ends the sequence like false does.
  const bool more = answer.type == kValBool && answer.bytes[0] != 0;
  ktlValClear(&answer);
  if (!more) return -1;
  ScriptValue value;
  ktlValInit(&value);
  runMember(e->enumerator, e->itemId, 3, &value);
  // The cell holds one value at a time, so the previous item's value is gone once the next is
  // fetched.
  ktlValClear(&e->cell);
  ktlValMove(&value, &e->cell);
  item->position = position;
  item->reference = position;
  item->name = kEmpty;
  // The type field carries the address of the cell here, not a type, which ties the item to this
  // enumeration and its current value.
  item->type = reinterpret_cast<intptr_t>(&e->cell);
  std::memset(item->zero, 0, sizeof item->zero);
  item->code = kEnumItemVar;
  item->constant = 0;
  ++e->delivered;
  return 0;
}

void addRef(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 1, t ? t->addRef : nullptr)) t->addRef(object);
}

void release(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 2, t ? t->release : nullptr)) t->release(object);
}

// Overwrites everything without releasing it, so an enumeration in use must go through ktlEnumFree
// before it is set up again.
void reset(ScriptEnum* e, uint8_t kind) {
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  ktlValInit(&e->cell);
  e->kind = kind;
}

}  // namespace

int32_t ktlEnumInitObject(ScriptEnum* e, void* object) {
  reset(e, kEnumObject);
  e->object = object;
  const ExtObjTable* t = handlerOf(object);
  if (!t) return 0;
  KtlMemberCounts c{};
  // The counts were zeroed by the reset, so a refused message gives 0.
  if (t->message(object, kObjMsgCounts, &c) == -1) return e->counts[2];
  e->counts[0] = c.propertyGroup;
  e->counts[1] = c.methods;
  e->counts[2] = c.dynamic;
  return e->counts[0] + e->counts[1] + e->counts[2];
}

int32_t ktlEnumInitGlobals(ScriptEnum* e) {
  reset(e, kEnumGlobals);
  forEachModule([&](ScriptModule* m) {
    forEachSymbol(&m->globals, [&](ScriptSymbol* s) {
      if (s->flags & kSymHidden) return false;
      if (s->kind == kSymGlobalVar) ++e->globals;
      if (isProcKind(s->kind)) ++e->procedures;
      return false;
    });
    return false;
  });
  // Only variables are in the answer; procedures and classes are counted aside and bound the
  // method positions in ktlEnumGet.
  return e->globals;
}

int32_t ktlEnumInitModule(ScriptEnum* e, ScriptFrame* frame) {
  reset(e, kEnumFrame);
  e->frame = frame;
  if (!frame) return 0;
  e->locals = int32_t(frameLocals(frame).size());
  e->params = int32_t(frameParams(frame).size());
  e->moduleGlobals = int32_t(moduleGlobals(frame).size());
  // Module globals are left out of this sum, though ktlEnumGet serves them at the positions after
  // it.
  return e->locals + argCells(frame);
}

int32_t ktlEnumInitText(ScriptEnum* e, const char* text) {
  reset(e, kEnumText);
  // Null text is kept as an empty string; the answer is 0 only when the allocation fails.
  const size_t n = text ? std::strlen(text) : 0;
  e->text = static_cast<char*>(ktlAlloc(n + 1));
  if (!e->text) return 0;
  std::memcpy(e->text, text ? text : "", n + 1);
  return 1;
}

int32_t ktlEnumInitCreateEnum(ScriptEnum* e, void* object) {
  reset(e, kEnumSequence);
  const ExtObjTable* t = handlerOf(object);
  int32_t mode = 0;
  // The same variable goes with message 3 before and after the calls, so whatever the object
  // leaves in it the first time is handed back at the end.
  if (t) t->message(object, 3, &mode);
  e->createId = extObjFindId(object, "createEnum");
  if (e->createId != -1) {
    ScriptValue result;
    ktlValInit(&result);
    if (runMember(object, e->createId, 0, &result) == 0 && result.type == kValObject && result.p) {
      const int32_t next = extObjFindId(result.p, "next");
      const int32_t itemId = extObjFindId(result.p, "item");
      // Both members are needed; otherwise the enumerator stays null and every get answers -1.
      if (next != -1 && itemId != -1) {
        e->nextId = next;
        e->itemId = itemId;
        e->enumerator = result.p;
        // Must come before the result is cleared below, as the result may hold the only other
        // reference.
        addRef(result.p);
      }
    }
    ktlValClear(&result);
  }
  if (t) t->message(object, 3, &mode);
  // The length of a sequence is not known beforehand; callers read from position 0 until -1.
  return 0;
}

int32_t ktlEnumGet(ScriptEnum* e, int32_t position, int32_t message, ScriptEnumItem* item) {
  if (!e || !item || position < 0) return -1;
  switch (e->kind) {
    case kEnumObject:
      if (message != kObjMsgProperty && message != kObjMsgDataMember && message != kObjMsgMethod)
        return -1;
      return objectItem(e, position, message, item);
    case kEnumGlobals: {
      ScriptSymbol* s = nullptr;
      if (message == kObjMsgProperty || message == kObjMsgDataMember) {
        if (position >= e->globals) return -1;
        s = nthGlobal(position, [](uint8_t k) { return k == kSymGlobalVar; });
      } else if (message == kObjMsgMethod) {
        if (position >= e->procedures) return -1;
        s = nthGlobal(position, isProcKind);
      }
      if (!s) return -1;
      fillGlobal(item, position, s);
      return 0;
    }
    case kEnumFrame: {
      if (message != kObjMsgProperty && message != kObjMsgDataMember) return -1;
      // Positions run through argument cells, then locals, then module globals. With 3 cells and 2
      // locals, 0 to 2 are arguments, 3 and 4 locals, and module globals would start at 5.
      const int32_t n = argCells(e->frame);
      if (position < n) {
        std::vector<ScriptSymbol*> params = frameParams(e->frame);
        // A call with 3 arguments to a procedure of 2 parameters has no symbol for position 2.
        fillVar(item, position, position < int32_t(params.size()) ? params[position] : nullptr);
        return 0;
      }
      if (position < n + e->locals) {
        fillVar(item, position, frameLocals(e->frame)[position - n]);
        return 0;
      }
      if (position < n + e->locals + e->moduleGlobals) {
        fillVar(item, position, moduleGlobals(e->frame)[position - n - e->locals]);
        return 0;
      }
      return -1;
    }
    case kEnumSequence:
      return sequenceItem(e, position, item);
    default:
      return -1;
  }
}

int32_t ktlEnumGetByRef(ScriptEnum* e, intptr_t reference, ScriptEnumItem* item) {
  if (!e || !item) return -1;
  switch (e->kind) {
    case kEnumObject: {
      const ExtObjTable* t = handlerOf(e->object);
      if (!t) return -1;
      KtlMemberInfo info{};
      info.id = int32_t(reference);
      if (t->message(e->object, kObjMsgMemberById, &info) == -1) return -1;
      fillMember(item, info.index, info);
      return 0;
    }
    case kEnumGlobals: {
      // The reference is used as a symbol pointer unchecked beyond null, so it must come from a
      // global's item whose module is still loaded. The position is unknown here and given as -1.
      auto* s = reinterpret_cast<ScriptSymbol*>(reference);
      if (!s) return -1;
      fillGlobal(item, -1, s);
      return 0;
    }
    case kEnumFrame:
      return ktlEnumGet(e, int32_t(reference), kObjMsgProperty, item);
    default:
      return -1;
  }
}

void ktlEnumFree(ScriptEnum* e) {
  if (!e) return;
  switch (e->kind) {
    case kEnumObject:
      ktlValClear(&e->cell);
      break;
    case kEnumText:
      ktlValClear(&e->cell);
      ktlFree(e->text);
      e->text = nullptr;
      break;
    case kEnumSequence:
      ktlValClear(&e->cell);
      if (e->enumerator) release(e->enumerator);
      e->enumerator = nullptr;
      break;
    default:
      break;
  }
  // With the kind changed, a second free does nothing and later gets answer -1.
  e->kind = kEnumReleased;
}

void ktlEnumCopy(ScriptEnum* dst, const ScriptEnum* src, ScriptValue** cell) {
  std::memcpy(static_cast<void*>(dst), src, sizeof *dst);
  // The raw copy left the source's value bits in the new cell; they are reset first so that both
  // cells do not own one value. Text and enumerator are likewise duplicated or counted below, so
  // each copy is freed on its own.
  ktlValInit(&dst->cell);
  if (src->kind == kEnumObject || src->kind == kEnumSequence || src->kind == kEnumText)
    ktlValCopy(&src->cell, &dst->cell);
  if (src->kind == kEnumText && src->text) {
    const size_t n = std::strlen(src->text);
    dst->text = static_cast<char*>(ktlAlloc(n + 1));
    if (dst->text) std::memcpy(dst->text, src->text, n + 1);
  }
  if (src->kind == kEnumSequence && src->enumerator) addRef(src->enumerator);
  if (cell) *cell = &dst->cell;
}

void ktlEnumClearName(char* text) {
  if (text) *text = '\0';
}

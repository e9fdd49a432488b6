/*
 * Finds the script instances and arrays that no call frame or global reaches, breaks them by
 * emptying their object cells, and prints who holds a given object. A collection takes a new mark
 * from the thread state, sends it out from the roots through the objects' own message handlers,
 * and then treats a live object whose mark word differs as unreachable. The report goes the other
 * way, from an object to its holders and their holders, and stops a branch at an object that
 * already answers with the mark. Both share the state's current mark, so each run has to take a
 * new one before it starts.
 */
#include "ktl/ktlgc.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlenum.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlnestlimit.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlvalue.h"

namespace {

void print(ScriptThreadState* st, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void print(ScriptThreadState* st, const char* fmt, ...) {
  if (!st || !st->output) return;
  va_list args;
  va_start(args, fmt);
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so a copy is kept for a second pass. A text of 511
  // characters still fits the small buffer with its terminator; one of 512 is formatted again into
  // a string of exactly that length.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n >= 0 && size_t(n) < sizeof small) {
    st->output(small);
  } else if (n > 0) {
    std::string big(size_t(n), '\0');
    std::vsnprintf(big.data(), size_t(n) + 1, fmt, again);
    st->output(big.c_str());
  }
  va_end(again);
}

void indent(ScriptThreadState* st, uint32_t depth) {
  for (uint32_t i = 0; i < depth; ++i) print(st, "   ");
}

// A missing table or an empty slot answers 0, so reference calls on such an object do nothing.
int32_t addRef(void* o) {
  const ExtObjTable* t = ktlObjTable(o);
  return ktlObjHas(t, 1, t ? t->addRef : nullptr) ? t->addRef(o) : 0;
}

int32_t release(void* o) {
  const ExtObjTable* t = ktlObjTable(o);
  return ktlObjHas(t, 2, t ? t->release : nullptr) ? t->release(o) : 0;
}

int32_t refCount(void* o) {
  // The count is read by taking a reference and giving it back: an object held twice answers 3 to
  // addRef, which makes 2.
  const int32_t n = addRef(o) - 1;
  release(o);
  return n;
}

// The frame's cells: its return cell up to its record.
template <class Visit>
void frameCells(ScriptFrame* f, Visit visit) {
  if (!f || !f->returnCell) return;
  // The cells lie directly below the frame record in memory, so the record's own address is the
  // end of the range.
  auto* end = reinterpret_cast<ScriptValue*>(f);
  for (ScriptValue* c = f->returnCell; c < end; ++c) visit(c);
}

// The instances and the arrays in their lists, with their mark words.
struct Kind {
  // One set of functions for each kind lets the same counting and sweeping code serve both lists.
  // With lastFirst the cells are cleared from the highest index down, as is done for instances.
  void* (*first)();
  void* (*next)(void*);
  uint16_t (*word)(void*);
  int32_t (*cells)(void*);
  ScriptValue* (*cell)(void*, int32_t);
  bool lastFirst;
};

int32_t arrayCells(void* a) { return ktlArraySize(a); }
ScriptValue* arrayCell(void* a, int32_t i) { return ktlArrayElem(a, i); }
ScriptValue* instanceCell(void* o, int32_t i) { return ktlInstanceProp(o, i, nullptr); }

const Kind kInstances = {ktlInstanceFirstLive, ktlInstanceNextLive, ktlInstanceMarkWord,
                         ktlInstancePropCount, instanceCell,        true};
const Kind kArrays = {ktlArrayFirstLive, ktlArrayNextLive, ktlArrayMarkWord,
                      arrayCells,        arrayCell,        false};

int32_t countUnmarked(const Kind& k, uint16_t mark) {
  int32_t n = 0;
  for (void* o = k.first(); o; o = k.next(o))
    if (k.word(o) != mark) ++n;
  return n;
}

void clearCells(const Kind& k, void* o) {
  const int32_t n = k.cells(o);
  for (int32_t j = 0; j < n; ++j) {
    ScriptValue* c = k.cell(o, k.lastFirst ? n - 1 - j : j);
    if (c && c->type == kValObject) ktlValClear(c);
  }
}

void sweep(ScriptThreadState* st, const Kind& k, uint16_t mark, bool report) {
  void* o = k.first();
  while (o) {
    // The successor is fetched first, because clearing this object's cells can take it out of the
    // list.
    void* next = k.next(o);
    if (k.word(o) == mark) {
      o = next;
      continue;
    }
    // The report moves the state's current mark on, which is why the sweep compares with the mark
    // it was given and not with the state's.
    if (report) {
      ktlRefReport(st, nullptr, o);
      print(st, "+++++++++++++++\r\n");
    }
    // Both objects are held during the clearing. If A and B hold only each other, emptying A takes
    // away B's last outside reference; without the extra one B could be freed while the walk still
    // needs its link to the next object.
    addRef(o);
    if (next) addRef(next);
    clearCells(k, o);
    release(o);
    // Settle the successor chain: a successor only the sweep still holds
    // goes now, and the walk goes on with the first one held elsewhere.
    while (next && refCount(next) == 1) {
      void* after = k.next(next);
      // The one after is held before its predecessor is released, since that release may free it
      // as well.
      if (after) addRef(after);
      release(next);
      next = after;
    }
    if (next) release(next);
    o = next;
  }
}

struct Report {
  ScriptFrame* frame;
  ScriptThreadState* st;
  void* target;
  uint32_t depth;
  int32_t reported;
};

const char* nameOr(const char* name) { return name && *name ? name : "??"; }

std::string objectText(void* o) {
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = o;
  // The reference taken here is the one ktlValClear gives back; without it, printing an object
  // would lower its count.
  addRef(o);
  ScriptTextFormat fmt{0, 0, 0, 4, 0, 0};
  ktlValToText(&cell, &fmt);
  ktlValClear(&cell);
  const char* text = ktlWorkBuf();
  return text ? text : "";
}

const char* moduleName(ScriptSymbol* s) {
  while (s && s->kind != kSymModule) s = s->owner;
  return s ? s->name : nullptr;
}

void walk(Report& r);

void walkFrames(Report& r) {
  for (ScriptFrame* f = r.frame; f; f = f->parent) {
    ScriptEnum e;
    ktlEnumInitModule(&e, f);
    const int32_t n = int32_t(f->argTop - f->returnCell - 1);
    const bool proc = f->procedure && f->procedure->kind != kSymModule;
    frameCells(f, [&](ScriptValue* c) {
      if (c->type != kValObject || c->p != r.target) return;
      std::string name = "RetVal";
      if (c != f->returnCell) {
        // Arguments are numbered downwards from argTop and locals upwards after them. With the
        // return cell at index 0 and argTop at 4, n is 3: cell 3 is position 0, cell 1 is position
        // 2, and cell 4, the first local, is position 3.
        const int32_t position = c < f->argTop ? int32_t(f->argTop - 1 - c)
                                               : n + int32_t(c - f->argTop);
        ScriptEnumItem item{};
        name = ktlEnumGet(&e, position, kObjMsgProperty, &item) == 0 ? nameOr(item.name) : "??";
      }
      indent(r.st, r.depth);
      print(r.st, "-- Local var %s in proc %s in module %s\r\n", name.c_str(),
            proc ? nameOr(f->procedure->name) : "??",
            proc ? nameOr(moduleName(f->procedure)) : "??");
      // Only direct holders are counted, so that the total can be compared with the object's
      // reference count; holders of holders are printed but not added.
      if (r.depth == 0) ++r.reported;
    });
    ktlEnumFree(&e);
  }
}

void walk(Report& r) {
  const uint16_t mark = r.st->objectMark;
  const ExtObjTable* t = ktlObjTable(r.target);
  const int32_t answer =
      ktlObjHas(t, 17, t ? t->message : nullptr)
          ? t->message(r.target, kObjMsgMarkWord, reinterpret_cast<void*>(uintptr_t(mark)))
          : -1;
  if (answer == mark) {
    indent(r.st, r.depth);
    print(r.st, "-- cyclic reference found!\r\n");
    return;
  }
  walkFrames(r);
  const int32_t globals = ktlDumpObjectGlobals(r.target);
  if (r.depth == 0) r.reported += globals;
  // The recursion works on the one shared Report, so the target and the depth are put back after
  // each nested walk; the comparisons in these loops rely on it.
  void* target = r.target;
  for (void* o = ktlInstanceFirstLive(); o; o = ktlInstanceNextLive(o)) {
    for (int32_t i = ktlInstancePropCount(o) - 1; i >= 0; --i) {
      ScriptSymbol* sym = nullptr;
      ScriptValue* c = ktlInstanceProp(o, i, &sym);
      if (!c || c->type != kValObject || c->p != target) continue;
      indent(r.st, r.depth);
      print(r.st, "-- Property %s in object %s", nameOr(sym ? sym->name : nullptr),
            objectText(o).c_str());
      indent(r.st, r.depth);
      print(r.st, " in module %s\r\n", nameOr(moduleName(sym)));
      if (r.depth == 0) ++r.reported;
      r.target = o;
      ++r.depth;
      walk(r);
      --r.depth;
      r.target = target;
    }
  }
  for (void* a = ktlArrayFirstLive(); a; a = ktlArrayNextLive(a)) {
    const int32_t n = ktlArraySize(a);
    for (int32_t i = 0; i < n; ++i) {
      ScriptValue* c = ktlArrayElem(a, i);
      if (!c || c->type != kValObject || c->p != target) continue;
      indent(r.st, r.depth);
      print(r.st, "-- TArray elem ind == %d\r\n", int(i));
      if (r.depth == 0) ++r.reported;
      r.target = a;
      ++r.depth;
      walk(r);
      --r.depth;
      r.target = target;
    }
  }
}

}  // namespace

thread_local uint32_t ktlNewlyMarked = 0;

namespace {

struct PendingMark {
  void* object;
  uint16_t code;
};
thread_local KtlNestLimit<PendingMark> markNest;

}  // namespace

int32_t ktlObjNotify(void* object, uint16_t code) {
  const ExtObjTable* t = ktlObjTable(object);
  if (!ktlObjHas(t, 17, t ? t->message : nullptr)) return 0;
  // Marks pass from object to object as deep as the objects hold each
  // other: the notice may wait for the outermost one.
  int32_t answer = 0;
  // A run may also deliver notices that queued up below this one; the answer returned is that of
  // the first, which belongs to this object.
  bool first = true;
  markNest.run({object, code}, [&](const PendingMark& m) {
    const int32_t a = ktlObjTable(m.object)->message(m.object, kObjMsgMark,
                                                     reinterpret_cast<void*>(uintptr_t(m.code)));
    if (first) answer = a;
    first = false;
  });
  return answer;
}

uint16_t ktlNextMark(ScriptThreadState* st) {
  st->objectMark = st->objectMark == 65535 ? 1 : uint16_t(st->objectMark + 1);
  return st->objectMark;
}

void ktlMarkRoots(ScriptThreadState* st) {
  if (!st) return;
  // Sends the current mark without taking a new one. ktlNextMark has to come first, or objects
  // still holding this mark would not pass it on.
  const uint16_t mark = st->objectMark;
  for (ScriptFrame* f = ktlCurFrame(st); f; f = f->parent)
    frameCells(f, [&](ScriptValue* c) {
      if (c->type == kValObject) ktlObjNotify(c->p, mark);
    });
  ktlNotifyObjects(mark);
}

int32_t ktlCollectCycles(ScriptThreadState* st, int32_t* remaining, bool report) {
  if (!st) return 0;
  const uint16_t mark = ktlNextMark(st);
  ktlNewlyMarked = 0;
  ktlMarkRoots(st);
  // Objects that already held the mark (it wraps after 65535 passes) are
  // not counted, so the lists are walked only when the count leaves some
  // unmarked: with none, the walk would find none either.
  const int64_t live = int64_t(ktlInstanceLiveCount()) + ktlArrayLiveCount();
  // With 10 live objects and 10 newly marked, nothing is left to break. If 3 of them already held
  // the mark, the count is 7 and the lists are walked, which finds those 3 marked as well.
  if (live <= int64_t(ktlNewlyMarked)) {
    if (remaining) *remaining = 0;
    return 0;
  }
  const int32_t found = countUnmarked(kInstances, mark) + countUnmarked(kArrays, mark);
  if (found != 0) {
    sweep(st, kInstances, mark, report);
    sweep(st, kArrays, mark, report);
  }
  // Counted afresh, because releasing one object can free others of both kinds.
  if (remaining) *remaining = countUnmarked(kInstances, mark) + countUnmarked(kArrays, mark);
  return found;
}

void ktlRefReport(ScriptThreadState* st, ScriptFrame* frame, void* object) {
  if (!st || !object) return;
  int32_t count = refCount(object);
  if (frame) --count;
  // A fresh mark keeps those left by an earlier pass from being taken for a cycle.
  ktlNextMark(st);
  print(st, "References to object %s:\r\n", objectText(object).c_str());
  Report r{frame, st, object, 0, 0};
  walk(r);
  print(st, "RefCounter: %d, RefReported: %d\r\n", int(count), int(r.reported));
}

void ktlBiGCollect() {
  int32_t remaining = 0;
  const int32_t found = ktlCollectCycles(ktlThreadState(), &remaining, false);
  if (ktlParmCount() > 0) ktlSetParmVal(0, kValInteger, &remaining);
  ktlSetRetVal(kValInteger, &found);
}

void ktlBiPrintRefs() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  if (!cell || cell->type != kValObject || !cell->p) return;
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  // Starting at the caller's frame leaves out the cell that holds this built-in's own argument,
  // the same reference that ktlRefReport takes off the count.
  ktlRefReport(st, f ? f->parent : nullptr, cell->p);
}

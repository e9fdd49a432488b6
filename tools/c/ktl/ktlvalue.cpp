// The type table and the handlers that create, copy, clear, compare, set and
// read cells.  The text handlers are in ktlvaltext.cpp.
#include "ktl/ktlvalue.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "ktl/ktlnumbridge.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"

namespace {

// The counted block of a STRING text.
int32_t* countOf(const char* text) {
  // The count sits directly before the characters, as ktlStrNew lays it out, so this address is
  // also the one to free. It holds only for texts made by ktlStrNew.
  return reinterpret_cast<int32_t*>(const_cast<char*>(text) - sizeof(int32_t));
}

// Zeroes the payload and leaves the type alone; nothing is released, so a cell that owns something
// must be cleared first.
void initEmpty(ScriptValue* cell) { std::memset(cell->bytes, 0, sizeof cell->bytes); }

// Overwrites the target without releasing what it held, like the other copy handlers. ktlValCopy
// therefore deals with the old content before calling them.
void copyPlain(const ScriptValue* source, ScriptValue* target) {
  if (source != target) std::memcpy(target, source, sizeof *target);
}

void copyString(const ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  copyPlain(source, target);
  // Both cells now point at the same characters, so a text must not be changed in place while its
  // count is above 1.
  if (target->s) ++*countOf(target->s);
}

void copyObject(const ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  copyPlain(source, target);
  const ExtObjTable* table = ktlObjTable(target->p);
  // The new reference is counted only if the object's table offers addRef; a null table is allowed
  // for here.
  if (ktlObjHas(table, 1, table ? table->addRef : nullptr)) table->addRef(target->p);
}

void copyNumeric(const ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  const Numeric96_t value = *ktlNumericOf(source);
  // The target is marked empty so that ktlValNumeric gives it a block of its own. Two cells never
  // share a block, and each can release its own.
  target->type = kValUndefined;
  *ktlValNumeric(target) = value;
}

void copyInstance(const ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  copyPlain(source, target);
  const KtlBindingOps* ops = ktlBindingOps(target->type);
  // The bytes are already copied when share runs, so the binding sees the new cell complete and
  // can count it. Without a share operation the copy is a plain one.
  if (ops && ops->share) ops->share(target);
}

// A copied record binding never owns its buffer: the original frees it.
void copyStrucInst(const ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  copyPlain(source, target);
  // Byte 8 is the ownership mark that setStrucInst stores and clearStrucInst tests. The copied
  // pointer is good only as long as the original keeps the buffer.
  target->bytes[8] = 0;
}

void clearPlain(ScriptValue* cell) { cell->type = kValUndefined; }

void clearString(ScriptValue* cell) {
  if (cell->s) {
    int32_t* count = countOf(cell->s);
    // The last holder frees the whole block, which starts at the count; earlier holders only lower
    // it. With two cells on one text, the first clear takes 2 to 1 and the second frees.
    if (*count <= 1)
      ktlFree(count);
    else
      --*count;
    cell->s = nullptr;
  }
  cell->type = kValUndefined;
}

// With releasing switched off for the thread, the cell just forgets the object and its release is
// not called.
void clearObject(ScriptValue* cell) {
  if (cell->p && ktlObjReleaseOn()) {
    const ExtObjTable* table = ktlObjTable(cell->p);
    void* object = cell->p;
    // The cell is emptied before release runs, so code reached from the release finds an UNDEFINED
    // cell and cannot release the object a second time through it.
    cell->p = nullptr;
    cell->type = kValUndefined;
    if (ktlObjHas(table, 2, table->release)) table->release(object);
    return;
  }
  cell->type = kValUndefined;
}

void clearNumeric(ScriptValue* cell) { ktlValNumericRelease(cell); }

void clearInstance(ScriptValue* cell) {
  const KtlBindingOps* ops = ktlBindingOps(cell->type);
  // Must run before the type is reset, since the operation receives the cell and may still need
  // its type and payload.
  if (ops && ops->release) ops->release(cell);
  cell->type = kValUndefined;
}

void clearStrucInst(ScriptValue* cell) {
  const KtlBindingOps* ops = ktlBindingOps(cell->type);
  // An installed release operation takes over completely; the buffer is freed here only when there
  // is none and the cell is marked as owner.
  if (ops && ops->release)
    ops->release(cell);
  else if (cell->bytes[8] == 1)
    ktlFree(cell->p);
  cell->p = nullptr;
  cell->bytes[8] = 0;
  cell->type = kValUndefined;
}

template <size_t N>
int compareBytes(const ScriptValue* a, const ScriptValue* b) {
  // Zero means the same bytes. The sign follows the order of bytes in memory and not the numeric
  // value, and for doubles 0.0 and -0.0 count as different.
  return std::memcmp(a->bytes, b->bytes, N);
}

// For types without a comparison of their own: two cells of the same type are always equal,
// whatever they hold.
int compareEqual(const ScriptValue*, const ScriptValue*) { return 0; }

int compareBool(const ScriptValue* a, const ScriptValue* b) {
  return int(a->bytes[0]) - int(b->bytes[0]);
}

int compareString(const ScriptValue* a, const ScriptValue* b) {
  // A null text equals only another null text; against an empty string the result is 1.
  if (!a->s || !b->s) return a->s == b->s ? 0 : 1;
  return std::strcmp(a->s, b->s);  // strcmp compares as unsigned bytes
}

// Tells equal from different only: -1 does not mean that a is smaller.
int compareMoney(const ScriptValue* a, const ScriptValue* b) { return a->i64 == b->i64 ? 0 : -1; }

int compareNumeric(const ScriptValue* a, const ScriptValue* b) {
  return numericEqual(ktlNumericOf(a), ktlNumericOf(b)) ? 0 : -1;
}

// Looks at the first word alone, so two references to one symbol are equal even when their second
// words differ.
int compareWordA(const ScriptValue* a, const ScriptValue* b) {
  return a->ref.a == b->ref.a ? 0 : 1;
}

int compareMethodRef(const ScriptValue* a, const ScriptValue* b) {
  // The object and the four member bytes that setMethodRef stores at offset 8 must both match.
  return a->ref.a == b->ref.a && std::memcmp(a->bytes + 8, b->bytes + 8, 4) == 0 ? 0 : -1;
}

int compareObject(const ScriptValue* a, const ScriptValue* b) { return a->p == b->p ? 0 : 1; }

template <size_t N>
void setBytes(ScriptValue* cell, const void* native) {
  std::memcpy(cell->bytes, native, N);
}
template <size_t N>
void getBytes(const ScriptValue* cell, void* native) {
  std::memcpy(native, cell->bytes, N);
}

void setZero(ScriptValue* cell, const void*) { initEmpty(cell); }
void getNothing(const ScriptValue*, void*) {}

// Stores the pointer itself and calls no addRef. Since clearObject may later call release, an
// OBJECT cell takes over a reference the caller already holds.
void setPointer(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  cell->p = const_cast<void*>(native);
}
void getPointer(const ScriptValue* cell, void* native) { *static_cast<void**>(native) = cell->p; }

void setRef(ScriptValue* cell, const void* native) {
  const auto* pair = static_cast<const KtlRefPair*>(native);
  cell->ref.a = pair->symbol;
  cell->ref.b = pair->instance;
}
void getRef(const ScriptValue* cell, void* native) {
  auto* pair = static_cast<KtlRefPair*>(native);
  pair->symbol = cell->ref.a;
  pair->instance = cell->ref.b;
}

void setInt(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  // Copied as bytes, so native need not be aligned; the zeroing before it leaves no old data in
  // the rest of the payload.
  std::memcpy(&cell->i, native, sizeof cell->i);
}

void set64(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  std::memcpy(cell->bytes, native, 8);
}

void setDate(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  std::memcpy(cell->bytes, native, 4);
}

void setBool(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  cell->bytes[0] = *static_cast<const uint8_t*>(native);
}

void setDoubleL(ScriptValue* cell, const void* native) {
  initEmpty(cell);
  std::memcpy(cell->bytes, native, sizeof(Ext80));
}

// In money mode 2 every money amount becomes a NUMERIC of four decimals;
// otherwise DECIMAL stays DECIMAL and MONEY and MONEYL become MONEY.
void setMoney(ScriptValue* cell, const void* native) {
  int64_t raw;
  std::memcpy(&raw, native, sizeof raw);
  if (ktlMoneyMode() == 2) {
    // The payload may still be old bytes at this point. With the type UNDEFINED, ktlValNumeric
    // does not take them for a block and fetches a new one.
    cell->type = kValUndefined;
    ktlNumFromMoney(FDecimal_t{raw}, ktlValNumeric(cell));
    return;
  }
  if (cell->type != kValDecimal) cell->type = kValMoney;
  initEmpty(cell);
  cell->i64 = raw;
}

void setString(ScriptValue* cell, const void* native) {
  const char* text = static_cast<const char*>(native);
  initEmpty(cell);
  // The cell gets its own copy with a count of 1, and a null native becomes an empty text, so a
  // cell set here never holds a null pointer.
  cell->s = ktlStrNew(text ? text : "", text ? std::strlen(text) : 0);
}

// Hands out the cell's own pointer without counting it. The caller must not free it, and it is
// good only while some cell still holds the text.
void getString(const ScriptValue* cell, void* native) {
  *static_cast<const char**>(native) = cell->s;
}

void setNumeric(ScriptValue* cell, const void* native) {
  // The value is taken before the cell is touched, so native may point at the block this cell
  // holds now.
  const Numeric96_t value = *static_cast<const Numeric96_t*>(native);
  cell->type = kValUndefined;
  *ktlValNumeric(cell) = value;
}
void getNumeric(const ScriptValue* cell, void* native) {
  std::memcpy(native, ktlNumericOf(cell), sizeof(Numeric96_t));
}

void setMethodRef(ScriptValue* cell, const void* native) {
  const auto* ref = static_cast<const KtlMethodRef*>(native);
  initEmpty(cell);
  cell->ref.a = ref->object;
  std::memcpy(cell->bytes + 8, &ref->member, sizeof ref->member);
}

void setStrucInst(ScriptValue* cell, const void* native) {
  const auto* binding = static_cast<const KtlStrucBinding*>(native);
  initEmpty(cell);
  cell->p = binding->buffer;
  // A mark of 1 hands the buffer to the cell, and clearStrucInst may then free it, so only one
  // cell may be given that mark for a buffer.
  cell->bytes[8] = binding->owned;
}

#define KT_TYPE(flag, code, name, old, w, w2, copy, clear, cmp, text, set, get) \
  { flag, code, name, old, w, w2, initEmpty, copy, clear, cmp, text, set, get }

// Rows are found by position, so each must stand at the index equal to its type code. The copy and
// clear handlers of a row belong together: a type whose copy counts or allocates needs the clear
// that undoes it.
const ScriptTypeInfo typeTable[kValTypeCount] = {
    KT_TYPE(0, 0, "UNDEFINED", nullptr, 0, 0, copyPlain, clearPlain, compareEqual, ktlTextUndefined,
            setZero, getNothing),
    KT_TYPE(0, 1, "INTEGER", nullptr, 1, 1, copyPlain, clearPlain, compareBytes<4>, ktlTextInteger,
            setInt, getBytes<4>),
    KT_TYPE(0, 2, "MONEY", "OLDMON", 5, 4, copyPlain, clearPlain, compareMoney, ktlTextMoney,
            setMoney, getBytes<8>),
    KT_TYPE(0, 3, "DOUBLE", nullptr, 7, 7, copyPlain, clearPlain, compareBytes<8>, ktlTextDouble,
            set64, getBytes<8>),
    KT_TYPE(0, 4, "MONEYL", "OLDMONL", 4, 3, copyPlain, clearPlain, compareMoney, ktlTextMoney,
            setMoney, getBytes<8>),
    KT_TYPE(0, 5, "DOUBLEL", nullptr, 6, 6, copyPlain, clearPlain, compareBytes<10>, ktlTextDoubleL,
            setDoubleL, getBytes<10>),
    KT_TYPE(0, 6, "STRING", nullptr, 90, 90, copyString, clearString, compareString, ktlTextString,
            setString, getString),
    KT_TYPE(0, 7, "BOOL", nullptr, 100, 100, copyPlain, clearPlain, compareBool, ktlTextBool,
            setBool, getBytes<1>),
    KT_TYPE(0, 8, "!!!!", nullptr, 8, 8, copyPlain, clearPlain, compareEqual, ktlTextUndefined,
            setZero, getNothing),
    KT_TYPE(0, 9, "DATE", nullptr, 9, 9, copyPlain, clearPlain, compareBytes<4>, ktlTextDate,
            setDate, getBytes<4>),
    KT_TYPE(0, 10, "TIME", nullptr, 10, 10, copyPlain, clearPlain, compareBytes<4>, ktlTextTime,
            setDate, getBytes<4>),
    KT_TYPE(0, 11, "BTFILEREF", nullptr, 11, 11, copyPlain, clearPlain, compareWordA, ktlTextRef,
            setRef, getRef),
    KT_TYPE(0, 12, "BTFILEINST", nullptr, 12, 12, copyInstance, clearInstance, compareWordA,
            ktlTextUndefined, setRef, getRef),
    KT_TYPE(0, 13, "STRUCREF", nullptr, 13, 13, copyPlain, clearPlain, compareEqual, ktlTextRef,
            setRef, getRef),
    KT_TYPE(0, 14, "STRUCINST", nullptr, 14, 14, copyStrucInst, clearStrucInst, compareEqual,
            ktlTextUndefined, setStrucInst, getNothing),
    KT_TYPE(0, 15, "ARRAYREF", nullptr, 15, 15, copyPlain, clearPlain, compareEqual, ktlTextRef,
            setRef, getRef),
    KT_TYPE(0, 16, "ARRAYINST", nullptr, 16, 16, copyInstance, clearInstance, compareEqual,
            ktlTextUndefined, setZero, getNothing),
    KT_TYPE(0, 17, "TXTFILEREF", nullptr, 17, 17, copyPlain, clearPlain, compareEqual, ktlTextRef,
            setRef, getRef),
    KT_TYPE(0, 18, "TXTFILEINST", nullptr, 18, 18, copyInstance, clearInstance, compareEqual,
            ktlTextUndefined, setZero, getNothing),
    KT_TYPE(0, 19, "OBJECT", nullptr, 19, 19, copyObject, clearObject, compareObject, ktlTextObject,
            setPointer, getPointer),
    KT_TYPE(0, 20, "PROCREF", nullptr, 20, 20, copyPlain, clearPlain, compareWordA, ktlTextProcRef,
            setPointer, getPointer),
    KT_TYPE(0, 21, "DBFFILEREF", nullptr, 21, 21, copyPlain, clearPlain, compareEqual, ktlTextRef,
            setRef, getRef),
    KT_TYPE(0, 22, "DBFFILEINST", nullptr, 22, 22, copyInstance, clearInstance, compareEqual,
            ktlTextUndefined, setZero, getNothing),
    KT_TYPE(0, 23, "DATETIME", nullptr, 23, 23, copyPlain, clearPlain, compareBytes<8>,
            ktlTextDateTime, set64, getBytes<8>),
    KT_TYPE(0, 24, "MEMADDR", nullptr, 24, 24, copyPlain, clearPlain, compareBytes<sizeof(void*)>,
            ktlTextMemAddr, setPointer, getPointer),
    KT_TYPE(0, 25, "METHODREF", nullptr, 0, 0, copyPlain, clearPlain, compareMethodRef,
            ktlTextMethodRef, setMethodRef, getNothing),
    KT_TYPE(0, 26, "SPECVAL", nullptr, 0, 0, copyPlain, clearPlain, compareBytes<4>, ktlTextSpecVal,
            setInt, getBytes<4>),
    KT_TYPE(1, 27, "DECIMAL", "OLDDEC", 3, 2, copyPlain, clearPlain, compareMoney, ktlTextDecimal,
            setMoney, getBytes<8>),
    KT_TYPE(0, 28, "NUMERIC", nullptr, 2, 8, copyNumeric, clearNumeric, compareNumeric,
            ktlTextNumeric, setNumeric, getNumeric),
    KT_TYPE(0, 29, "BIGINT", nullptr, 25, 25, copyPlain, clearPlain, compareBytes<8>, ktlTextBigInt,
            set64, getBytes<8>),
};

#undef KT_TYPE

// Holds the pointers it was given and no copies, so an installed table must stay alive while cells
// of its type exist. The array is shared by the threads of the process.
const KtlBindingOps* bindingOps[kValTypeCount] = {};

}  // namespace

const ScriptTypeInfo* ktlTypeInfoOf(int type) {
  // A code out of range gets the UNDEFINED row, so the result is never null and callers use it
  // untested.
  return &typeTable[type >= 0 && type < kValTypeCount ? type : 0];
}

const ScriptTypeInfo* ktlTypeInfo(const ScriptValue* cell) { return ktlTypeInfoOf(cell->type); }

// Names are matched with exact case, and an unknown or null name gives 0, the UNDEFINED code. In
// money mode 2, "MONEY" yields NUMERIC while "OLDMON" still yields MONEY; in other modes "MONEY"
// yields MONEY and "OLDMON" is unknown.
int ktlTypeByName(const char* name) {
  if (!name) return 0;
  const bool mode2 = ktlMoneyMode() == 2;
  // Declared as DOUBLEL, a value is kept as a DOUBLE; the test must precede the loop, which would
  // return the row's own code.
  if (std::strcmp(name, "DOUBLEL") == 0) return kValDouble;
  for (int code = 1; code < kValTypeCount; ++code) {
    const ScriptTypeInfo& t = typeTable[code];
    const bool money = code == kValMoney || code == kValMoneyL || code == kValDecimal;
    if (std::strcmp(name, t.name) == 0) return money && mode2 ? kValNumeric : code;
    // The money test has to come first: the other rows have a null old name, which strcmp must not
    // receive.
    if (money && mode2 && std::strcmp(name, t.oldName) == 0) return code;
  }
  return 0;
}

// Sets the type only, for a cell whose memory holds nothing yet. On a cell in use it would lose
// the payload without releasing it.
void ktlValInit(ScriptValue* cell) { cell->type = kValUndefined; }

void ktlValInitAs(ScriptValue* cell, int type) {
  cell->type = uint8_t(type);
  ktlTypeInfoOf(type)->init(cell);
}

void ktlValClear(ScriptValue* cell) {
  // Plain types own nothing, so changing the type is enough; their old bytes stay in the payload.
  if (ktlValIsPlain(cell->type))
    cell->type = kValUndefined;
  else
    ktlTypeInfo(cell)->clear(cell);
}

void ktlValCopy(const ScriptValue* source, ScriptValue* target) {
  // Copying a cell onto itself must stop here, because clearing the target would destroy the
  // source.
  if (source == target) return;
  ktlValClearIn(target);
  if (ktlValIsPlain(source->type))
    std::memcpy(static_cast<void*>(target), source, sizeof *target);
  else
    ktlTypeInfo(source)->copy(source, target);
}

void ktlValMove(ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  ktlValClear(target);
  std::memcpy(target, source, sizeof *target);
  // The target now owns the payload and no count has changed, so the source is only marked empty;
  // clearing it would release what was just moved.
  source->type = kValUndefined;
}

// Does not clear the target, whose content is simply overwritten, so it is meant for a target that
// owns nothing. The source ends with a zeroed payload as well.
void ktlValMoveRaw(ScriptValue* source, ScriptValue* target) {
  if (source == target) return;
  std::memcpy(target, source, sizeof *target);
  ktlValInitAs(source, kValUndefined);
}

int ktlValCompare(const ScriptValue* a, const ScriptValue* b) {
  // Different types are never equal and nothing is converted: INTEGER 5 against BIGINT 5 gives 1.
  if (a->type != b->type) return 1;
  return ktlTypeInfo(a)->compare(a, b);
}

// The old payload is not released, so a cell that owns something must be cleared first. The
// handler may change the type again, as setMoney does.
void ktlValSet(ScriptValue* cell, int type, const void* native) {
  cell->type = uint8_t(type);
  ktlTypeInfoOf(type)->set(cell, native);
}

void ktlValGet(const ScriptValue* cell, void* native) { ktlTypeInfo(cell)->get(cell, native); }

char* ktlStrNew(const char* text, size_t length) {
  // Without this limit the sum for the allocation could wrap to a small size and the copy would
  // run past the block.
  if (length > SIZE_MAX - sizeof(int32_t) - 1) {
    ktlHostMsg(kMsgOutOfMemory, nullptr);
    ktlThrow(kTrapOutOfMemory);
    throw std::bad_alloc();
  }
  auto* block = static_cast<char*>(ktlAllocOrThrow(sizeof(int32_t) + length + 1));
  const int32_t one = 1;
  std::memcpy(block, &one, sizeof one);
  std::memcpy(block + sizeof(int32_t), text, length);
  // Callers get the address of the characters, four bytes into the block, and countOf goes back by
  // the same distance.
  return block + sizeof(int32_t);
}

int32_t ktlStrRefCount(const char* text) { return text ? *countOf(text) : 0; }

const Numeric96_t* ktlNumericOf(const ScriptValue* cell) {
  static const Numeric96_t zero{};
  // The shared zero stands in for a missing block and is read-only. The type is not tested, so the
  // cell must be NUMERIC.
  return cell->n ? cell->n : &zero;
}

// Returns the block for writing and makes the cell NUMERIC if it was not. A new block still holds
// old bytes, so the caller must store a whole value in it.
Numeric96_t* ktlValNumeric(ScriptValue* cell) {
  if (cell->type == kValNumeric && cell->n) return cell->n;
  // Done before the allocation, so if that throws the cell is left empty and consistent.
  ktlValClear(cell);
  ScriptThreadState* st = ktlThreadState();
  Numeric96_t* block = st ? st->numericFree : nullptr;
  if (block) {
    // A free block keeps the address of the next free one in its first bytes; taking a block makes
    // that next one the head of the list.
    std::memcpy(&st->numericFree, block, sizeof st->numericFree);
  } else {
    block = static_cast<Numeric96_t*>(ktlAllocOrThrow(sizeof(Numeric96_t)));
  }
  initEmpty(cell);
  cell->type = kValNumeric;
  cell->n = block;
  return block;
}

void ktlValNumericRelease(ScriptValue* cell) {
  if (cell->type == kValNumeric && cell->n) {
    ScriptThreadState* st = ktlThreadState();
    if (st) {
      // The link is written before the head moves, otherwise the rest of the list would be lost.
      // The block joins the list of the thread that releases it and is not returned to the
      // allocator here.
      std::memcpy(cell->n, &st->numericFree, sizeof st->numericFree);
      st->numericFree = cell->n;
    } else {
      ktlFree(cell->n);
    }
    cell->n = nullptr;
  }
  cell->type = kValUndefined;
}

void ktlSetObjRelease(bool on) {
  if (ScriptThreadState* st = ktlThreadState()) st->objRelease = on;
}

bool ktlObjReleaseOn() {
  const ScriptThreadState* st = ktlThreadState();
  // Without a thread state objects are released, so cells cleared outside a running thread still
  // give up their references.
  return !st || st->objRelease;
}

void ktlSetBindingOps(int type, const KtlBindingOps* ops) {
  // Type 0 and codes out of range are ignored silently; passing null removes the operations of a
  // type.
  if (type > 0 && type < kValTypeCount) bindingOps[type] = ops;
}

const KtlBindingOps* ktlBindingOps(int type) {
  return type > 0 && type < kValTypeCount ? bindingOps[type] : nullptr;
}

int ktlMoneyMode() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->moneyMode : 0;
}

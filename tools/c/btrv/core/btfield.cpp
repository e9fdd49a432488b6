// Field access by index and name, and the bindings of caller variables.
#include "btrv/core/btfield.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "btrv/core/btfieldconv.h"

namespace {

// Moves values between a table's record buffer and caller variables. fldGet and fldPut check the
// index with fieldAt, pick a conversion with convFor and run it on the descriptor from descOf.
// BfileBindField does that lookup once and keeps the result in a binding, which fldPushBound and
// fldPullBound replay. A binding holds a raw pointer into the record, so the record buffer must
// stay where it is while bindings exist. fldInitBindings must run before any other binding call,
// as it sets up their ring.
constexpr int32_t kNoTable = -2;
constexpr int32_t kNoField = -1;
constexpr int32_t kStringType = 7;
constexpr int32_t kSnrType = 8;

const BtStrucField* fieldAt(const BtStrucTable* t, int32_t index) {
  const BtStruct* s = t->strucP;
  if (!s || index < 0 || index >= s->fieldCount) return nullptr;
  const BtStrucField* f = &s->fields[index];
  // A field may end exactly at the record's end, such as offset 96 and size 4 in a record of 100;
  // one byte further makes it unavailable.
  return f->offset + f->size <= t->table.recordSize ? f : nullptr;
}

// The index must already have passed fieldAt, because the result is used here without a null test;
// the same holds for convFor.
BtConvDesc descOf(BtStrucTable* t, int32_t index) {
  const BtStrucField* f = fieldAt(t, index);
  return {t, static_cast<uint8_t*>(t->table.record) + f->offset, uint16_t(f->size), int16_t(index)};
}

bool convFor(const BtStrucTable* t, int32_t index, int32_t type, BtConv* read, BtConv* write) {
  const BtStrucField* f = fieldAt(t, index);
  return btFindConv(f->type, f->size, t->table.db->dictVersion, type, read, write);
}

void badType(BtStrucTable* t, int32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "Field ID: %d", index);
  btReportError(t->table.db, kBtEventBadType, text);
}

int freeBinding(void* element) {
  auto* b = static_cast<BtBinding*>(element);
  // The ring hands over only the element, so the database is reached through the binding's table,
  // which must still exist.
  b->table->table.db->release(b);
  return 0;
}

}  // namespace

void fldInitBindings(BtStrucTable* t) {
  ringInit(&t->bindings, 0, int32_t(offsetof(BtBinding, link)));
}

int32_t fldIdByName(BtStrucTable* t, const char* name) {
  if (!t) return kNoTable;
  const int32_t index = StrucFieldIndexAnsi(t->strucP, name);
  if (index < 0) btReportError(t->table.db, kBtEventNoField, const_cast<char*>(name ? name : ""));
  return index;
}

int32_t fldGet(BtStrucTable* t, int32_t index, void* buffer, int32_t type, int32_t length) {
  if (!t) return kNoTable;
  if (!fieldAt(t, index) || !buffer) return kNoField;
  BtConv read, write;
  if (!convFor(t, index, type, &read, &write)) {
    badType(t, index);
    return kNoField;
  }
  read(descOf(t, index), buffer, length);
  return fieldAt(t, index)->type;
}

int32_t fldPut(BtStrucTable* t, int32_t index, const void* value, int32_t type) {
  if (!t) return kNoTable;
  if (!fieldAt(t, index) || !value) return kNoField;
  BtConv read, write;
  if (!convFor(t, index, type, &read, &write)) {
    badType(t, index);
    return kNoField;
  }
  const BtConvDesc d = descOf(t, index);
  // The cast serves the signature shared with reads; the write conversions only read from the
  // caller's value.
  write(d, const_cast<void*>(value), d.size);
  return fieldAt(t, index)->type;
}

int32_t fldInfo(BtStrucTable* t, int32_t index, int32_t* size, bool textLength) {
  // A null table gives -1 here, not the -2 of fldGet and fldPut.
  if (!t) return kNoField;
  const BtStrucField* f = fieldAt(t, index);
  if (!f) return kNoField;
  if (size) {
    *size = f->size;
    if (textLength) {
      // The scan stops at the field's size, so a 20-byte field full of text without a terminator
      // answers 21.
      const auto* at = static_cast<const char*>(t->table.record) + f->offset;
      const bool text = f->type == kStringType || f->type == kSnrType;
      *size = text ? int32_t(strnlen(at, size_t(f->size))) + 1 : 0;
    }
  }
  return f->type;
}

BtBinding* BfileBindField(BtStrucTable* t, const char* name, void* var, int32_t type,
                          int32_t length) {
  if (!t) return nullptr;
  BtDatabase* db = t->table.db;
  const int32_t index = StrucFieldIndexAnsi(t->strucP, name);
  if (index < 0 || !fieldAt(t, index)) {
    btReportError(db, kBtEventNoField, const_cast<char*>(name ? name : ""));
    return nullptr;
  }
  BtConv read, write;
  if (!convFor(t, index, type, &read, &write)) {
    btReportError(db, kBtEventBadType, const_cast<char*>(name));
    return nullptr;
  }
  // Allocated only after the field and the conversion are found, so the earlier exits have nothing
  // to release.
  auto* b = static_cast<BtBinding*>(db->alloc(sizeof(BtBinding)));
  if (!b) {
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("BfileBindField"));
    return nullptr;
  }
  const BtConvDesc d = descOf(t, index);
  *b = {{}, t, d.field, d.size, var, uint16_t(length), read, write, int16_t(index)};
  ringAppend(&t->bindings, b);
  return b;
}

int32_t fldUnbind(BtStrucTable* t, BtBinding* binding) {
  // A binding that is not in this table's ring is ignored, so one belonging to another table is
  // neither unlinked nor released.
  if (t && binding && ringIndexOf(&t->bindings, binding) >= 0)
    ringDelete(&t->bindings, binding, freeBinding);
  return 0;
}

int32_t fldUnbindAll(BtStrucTable* t) {
  if (t) ringClear(&t->bindings, freeBinding);
  return 0;
}

void fldPushBound(BtStrucTable* t) {
  if (!t) return;
  // When two variables are bound to the same field, the one bound later overwrites the earlier.
  for (void* e = ringFirst(&t->bindings); e; e = ringNext(&t->bindings, e)) {
    auto* b = static_cast<BtBinding*>(e);
    // A null variable keeps its place in the list but is skipped. Writes pass the field's size as
    // the length, while fldPullBound passes the variable's.
    if (b->var) b->write({t, b->field, b->size, b->index}, b->var, b->size);
  }
}

void fldPullBound(BtStrucTable* t) {
  if (!t) return;
  for (void* e = ringFirst(&t->bindings); e; e = ringNext(&t->bindings, e)) {
    auto* b = static_cast<BtBinding*>(e);
    if (b->var) b->read({t, b->field, b->size, b->index}, b->var, b->varLen);
  }
}

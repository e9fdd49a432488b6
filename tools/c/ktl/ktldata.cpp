// The data bindings of Array, TxtFile and DbfFile variables (ktldata.h).
#include "ktl/ktldata.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/core/btstruct.h"
#include "core/cpcase.h"
#include "core/ktexception.h"
#include "dates/dates.h"
#include "files/fsname.h"
#include "files/fssysname.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "textfile/unifileapi.h"

namespace {

// Gives array, text file and DBF variables their storage and their read and write behaviour.
// ktlInstallDataBindings registers the handlers for sharing and releasing instances and for
// entering, reading and writing a binding. An instance is made in the variable's cell on first use
// and counted by references. Reads and writes take an element or field from the selector and go on
// to the iarr, itxt or idbf functions; the file ones open their file on demand and work on a line
// or record buffer kept in the instance. Kinds claimed by ktlIsBtVarKind go to the record-access
// layer.
constexpr int32_t kErrCannotCast = 38;
constexpr int32_t kErrFieldNotFound = 39;
constexpr int32_t kErrBadIndex = 43;
constexpr int32_t kErrNotOpen = 47;
constexpr int32_t kErrCannotCreate = 49;
constexpr int32_t kOpAssign = 17;

// Per thread: directories set on one thread are not seen by another.
thread_local std::string textDirs;
thread_local std::string dbfDirs;
std::atomic<uint32_t> dbfSerial{0};

// A cell of another type, or one without an instance, is cleared and given a fresh instance with
// one reference. The result is therefore not null, but whatever else the cell held is gone.
template <class T>
T* instanceOf(ScriptValue* cell, int type) {
  if (cell->type == type && cell->ref.a) return static_cast<T*>(cell->ref.a);
  ktlValClear(cell);
  T* p = new T();
  p->refs = 1;
  cell->type = uint8_t(type);
  cell->ref.a = p;
  cell->ref.b = nullptr;
  return p;
}

template <class T>
void shareInstance(ScriptValue* cell) {
  if (cell->ref.a) ++static_cast<T*>(cell->ref.a)->refs;
}

// The last reference closes and frees the instance.
template <class T, void (*Close)(T*)>
void releaseInstance(ScriptValue* cell) {
  auto* p = static_cast<T*>(cell->ref.a);
  // The cell lets go before the close, so it no longer points at an instance that is being freed.
  cell->ref.a = nullptr;
  if (p && --p->refs == 0) {
    Close(p);
    delete p;
  }
}

const KtlBindingOps arrayOps{shareInstance<ArrayVarInstance>,
                             releaseInstance<ArrayVarInstance, iarrFree>, nullptr};
const KtlBindingOps txtOps{shareInstance<TxtVarInstance>,
                           releaseInstance<TxtVarInstance, itxtClose>, nullptr};
const KtlBindingOps dbfOps{shareInstance<DbfVarInstance>,
                           releaseInstance<DbfVarInstance, idbfClose>, nullptr};

// The thread's spare cell, made UNDEFINED.
void undefinedInto(ScriptValue* out) {
  ktlValClear(out);
  ktlValInit(out);
}

// The error wants two cells, so a blank one carrying just the type tag stands for the target.
void raiseCast(int targetType, const ScriptValue* value) {
  ScriptValue target;
  ktlValInit(&target);
  target.type = uint8_t(targetType);
  ktlRaiseError(kErrCannotCast, kOpAssign, &target, value);
}

// The number an argument selector's expression gives.
int32_t indexOf(ScriptArgSelector* a) {
  if (!a->arg.expr) return 0;
  ScriptThreadState* st = ktlThreadState();
  ktlEvalExpr(a->arg.expr, st);
  // The evaluated value sits on top of the stack. It is converted in place and must be read before
  // the pop gives the cell up.
  ScriptValue* cell = st->stackTop - 1;
  ktlValCastChecked(cell, kValInteger, 1);
  const int32_t i = cell->i;
  ktlPopIn(st);
  return i;
}

// A selector that is a member name instead of an argument raises error 43.
int32_t elementIndex(ScriptSelector* sel) {
  ScriptArgSelector* a = ktlArgSelector(sel);
  if (!a) ktlRaiseError(kErrBadIndex);
  return a ? indexOf(a) : 0;
}

const ScriptBindingDecl* declOf(ScriptSymbol* s) { return ktlBindingDecl(s); }

// The program code page of the current module's texts.
CodePageId moduleCp() {
  const ScriptThreadState* st = ktlThreadState();
  return st && st->ansiSource ? cpKtAnsi : cpKtOem;
}

// When no existing file is found, the name is still completed with directory and extension, so the
// caller has a path to open or to show in an error.
std::string searched(const std::string& name, const std::string& dirs, const char* ext) {
  std::string found;
  if (ktlFindFile(found, name.c_str(), dirs.c_str(), ext, true)) return found;
  return fsQualify(name.c_str(), dirs.c_str(), ext);
}

// The field of a DbfFile selector: a member by name, an argument by number.
int dbfFieldOf(DbfVarInstance* d, ScriptSelector* sel) {
  int index = -1;
  if (ScriptArgSelector* a = ktlArgSelector(sel)) {
    index = indexOf(a);
    if (index < 0 || index >= d->table->fieldCount) {
      ktlRaiseError(kErrBadIndex);
      return -1;
    }
    return index;
  }
  const char* name = ktlSelectorName(sel);
  // Lookups by name are remembered per selector, which spares the search through the fields when
  // the same place in a script runs again. The name is compared too, so an entry made under
  // another name is not used.
  if (auto it = d->fieldsSeen.find(sel); it != d->fieldsSeen.end() && it->second.first == name)
    return it->second.second;
  index = idbfFieldIndex(d, name);
  if (index < 0) ktlRaiseError(kErrFieldNotFound, name);
  d->fieldsSeen[sel] = {name, index};
  return index;
}

// The reference type of a binding kind built here, else 0.
int refTypeOf(int kind) {
  switch (kind) {
    case kSymArray:
      return kValArrayRef;
    case kSymTxtFile:
      return kValTxtFileRef;
    case kSymDbfFile:
      return kValDbfFileRef;
    default:
      return 0;
  }
}

void bindingRead(ScriptSymbol* s, ScriptValue* instance, ScriptSelector* sel, ScriptValue* out) {
  if (ktlIsBtVarKind(s->kind)) {
    ktlBtVarRead(s, instance, sel, out);
    return;
  }
  const int refType = refTypeOf(s->kind);
  if (!refType) {
    ktlBindingNotSupported(s);
    return;
  }
  // Without a selector the result is a reference to the symbol and the instance cell, not a copy
  // of the data. A later change to the variable shows through it.
  if (!sel) {
    ktlValClear(out);
    const KtlRefPair ref{s, instance};
    ktlValSet(out, refType, &ref);
    return;
  }
  if (s->kind == kSymArray) {
    const int32_t i = elementIndex(sel);
    iarrGetElem(iarrInstance(instance), out, i);
  } else if (s->kind == kSymTxtFile) {
    const int32_t i = elementIndex(sel);
    itxtGetField(s, itxtInstance(instance), out, i);
  } else {
    DbfVarInstance* d = idbfInstance(instance);
    // Opening comes before the field lookup, which reads the open table's field list.
    idbfOpen(s, d, nullptr, true);
    const int f = dbfFieldOf(d, sel);
    if (f >= 0) idbfGetField(s, d, out, f);
  }
}

void bindingWrite(ScriptSymbol* s, ScriptValue* instance, ScriptSelector* sel, ScriptValue* value) {
  if (ktlIsBtVarKind(s->kind)) {
    ktlBtVarWrite(s, instance, sel, value);
    return;
  }
  if (!refTypeOf(s->kind)) {
    ktlBindingNotSupported(s);
    return;
  }
  // Assigning to the whole variable works for arrays alone, from another array variable or from an
  // array object. Everything else, text and DBF variables included, raises error 38.
  if (!sel) {
    if (s->kind == kSymArray && value->type == kValArrayRef) {
      auto* source = static_cast<ScriptValue*>(value->ref.b);
      ArrayVarInstance* a = iarrInstance(instance);
      // A source variable whose cell holds no array instance yet counts as an empty array.
      if (source && source->type == kValArrayInst)
        iarrAssign(a, static_cast<ArrayVarInstance*>(source->ref.a));
      else
        iarrAlloc(a, 0);
      return;
    }
    if (s->kind == kSymArray && value->type == kValObject && ktlAsArray(value->p)) {
      ArrayVarInstance* a = iarrInstance(instance);
      const int32_t n = ktlArraySize(value->p);
      iarrAlloc(a, n);
      for (int32_t i = 0; i < n; ++i) iarrSetElem(a, ktlArrayElem(value->p, i), i);
      return;
    }
    raiseCast(refTypeOf(s->kind), value);
    return;
  }
  if (s->kind == kSymArray) {
    const int32_t i = elementIndex(sel);
    // Writing at a negative index raises error 43, while reading there merely gives UNDEFINED.
    if (i < 0) {
      ktlRaiseError(kErrBadIndex);
      return;
    }
    iarrSetElem(iarrInstance(instance), value, i);
  } else if (s->kind == kSymTxtFile) {
    const int32_t i = elementIndex(sel);
    itxtSetField(s, itxtInstance(instance), value, i);
  } else {
    DbfVarInstance* d = idbfInstance(instance);
    idbfOpen(s, d, nullptr, true);
    const int f = dbfFieldOf(d, sel);
    if (f >= 0) idbfSetField(s, d, value, f, true);
  }
}

// File and Record variables are the record-access layer's (ktlbtvar.h).
void bindingEnter(ScriptSymbol* s, ScriptValue* instance) {
  // Other kinds need no step on entry, as instanceOf makes their instance when it is first asked
  // for.
  if (ktlIsBtVarKind(s->kind)) ktlBtVarEnter(s, instance);
}

const KtlBindingTable dataBindings{bindingEnter, bindingEnter, bindingRead, bindingWrite};

}  // namespace

// The tables passed on are static, so the pointers the runtime keeps stay valid as long as the
// program runs.
void ktlInstallDataBindings() {
  ktlSetBindingOps(kValArrayInst, &arrayOps);
  ktlSetBindingOps(kValTxtFileInst, &txtOps);
  ktlSetBindingOps(kValDbfFileInst, &dbfOps);
  ktlSetBindings(&dataBindings);
}

std::string ktlTextFilePath(const char* name) {
  return searched(name ? name : "", textDirs, ".txt");
}

// Null empties a list. Variables that already resolved their path keep it, since the directories
// are consulted only when something is opened or created.
void ktlSetDataDirs(const char* text, const char* dbf) {
  textDirs = text ? text : "";
  dbfDirs = dbf ? dbf : "";
}

// Arrays.

ArrayVarInstance* iarrInstance(ScriptValue* cell) {
  return instanceOf<ArrayVarInstance>(cell, kValArrayInst);
}

// Runs over the capacity, not the count, and resets the fields so that the instance can be filled
// again afterwards.
void iarrFree(ArrayVarInstance* a) {
  for (int32_t i = 0; i < a->capacity; ++i) ktlValClear(a->cells + i);
  ktlFree(a->cells);
  a->cells = nullptr;
  a->count = a->capacity = 0;
}

// The old elements are dropped, not kept. Starting from no room, the new room is exactly count
// cells, without the spare that later growth adds.
void iarrAlloc(ArrayVarInstance* a, int32_t count) {
  iarrFree(a);
  if (count > 0) iarrResize(a, count);
}

void iarrResize(ArrayVarInstance* a, int32_t count) {
  if (count < 0) count = 0;
  if (count > kArrayMaxCells) {
    ktlThrow(kTrapOutOfMemory);
    return;
  }
  if (count > a->capacity) {
    // Room grows by half again, so writing element after element stays
    // linear; cells beyond the count stay UNDEFINED.
    const int64_t grown = std::max<int64_t>(count, int64_t(a->capacity) * 3 / 2);
    // Writing element 10 of a full array of 10 asks for 11 cells and gets max(11, 15) = 15, so the
    // next four appends allocate nothing. The sum is done in 64 bits because three times the
    // capacity could exceed 32, then capped at the limit.
    const int32_t room = int32_t(std::min<int64_t>(grown, kArrayMaxCells));
    auto* cells = static_cast<ScriptValue*>(ktlAllocOrThrow(sizeof(ScriptValue) * size_t(room)));
    for (int32_t i = 0; i < room; ++i) ktlValInit(cells + i);
    // The contents move to the new cells together with what they own. That is why the old block is
    // freed without clearing its cells, which would release the same contents twice.
    for (int32_t i = 0; i < a->count; ++i) ktlValMoveRaw(a->cells + i, cells + i);
    ktlFree(a->cells);
    a->cells = cells;
    a->capacity = room;
  }
  // Shrinking from 8 to 3 clears cells 3 to 7 and keeps the room for 8. Growing again within that
  // room relies on those cells having been cleared.
  for (int32_t i = count; i < a->count; ++i) ktlValClear(a->cells + i);
  a->count = count;
}

void iarrSetElem(ArrayVarInstance* a, const ScriptValue* value, int32_t index) {
  if (index < 0) return;
  // Tested before index + 1 is formed, which would overflow for the largest index.
  if (index >= kArrayMaxCells) {
    ktlThrow(kTrapOutOfMemory);
    return;
  }
  // Writing index 9 into an array of 4 makes the count 10 and leaves elements 4 to 8 UNDEFINED.
  if (index >= a->count) iarrResize(a, index + 1);
  ktlValCopy(value, a->cells + index);
}

// Reading outside the array gives UNDEFINED and does not make it grow.
void iarrGetElem(ArrayVarInstance* a, ScriptValue* out, int32_t index) {
  if (index >= 0 && index < a->count) {
    ktlValCopy(a->cells + index, out);
    return;
  }
  undefinedInto(out);
}

void iarrAssign(ArrayVarInstance* a, const ArrayVarInstance* source) {
  // Self-assignment has to leave before iarrAlloc, which would empty the source along with the
  // target. A null source empties the target.
  if (!source || a == source) {
    if (!source) iarrAlloc(a, 0);
    return;
  }
  if (a->cells && a->cells == source->cells) return;
  iarrAlloc(a, source->count);
  for (int32_t i = 0; i < source->count; ++i) ktlValCopy(source->cells + i, a->cells + i);
}

// Unlike iarrInstance this creates nothing: a cell without an array instance is left alone and
// counts as size 0.
int32_t ktlArrayVarSize(const ScriptValue* cell) {
  if (!cell || cell->type != kValArrayInst || !cell->ref.a) return 0;
  return static_cast<const ArrayVarInstance*>(cell->ref.a)->count;
}

// Text files.

TxtVarInstance* itxtInstance(ScriptValue* cell) {
  return instanceOf<TxtVarInstance>(cell, kValTxtFileInst);
}

// Answers 1 when the file is open, else an error code, with 12 filling in when the opener gave
// none. A file that is already open stays as it is, and name, encoding and line end style are
// ignored.
int itxtOpen(ScriptSymbol* s, TxtVarInstance* t, const char* name, bool raise, const char* encoding,
             int32_t eolStyle) {
  if (t->file) return 1;
  const ScriptBindingDecl* decl = declOf(s);
  // A given name comes first, then the path of an earlier open, and the declared name last. The
  // resolved path is stored, so reopening after a close starts from it.
  if (name)
    t->path = name;
  else if (t->path.empty() && decl)
    t->path = decl->name;
  t->path = searched(t->path, textDirs, ".txt");
  const int32_t mode = decl ? decl->openMode : 0;
  std::string enc = encoding ? encoding : "";
  if (!encoding) {
    // An encoding passed by the caller bypasses the host settings. Otherwise a nonzero open mode
    // looks at the output setting first and falls back to the input one; mode 0 reads just the
    // input one.
    const char* e = mode != 0 ? ktlHostSetting("TXT_ENCODE_OUT") : nullptr;
    if (!e || !*e) e = ktlHostSetting("TXT_ENCODE_IN");
    enc = e ? e : "";
  }
  const TextEncoding te = uniFileEncodingByName(enc.empty() ? nullptr : enc.c_str());
  int err = 0;
  t->file = uniFileOpenEx(t->path.c_str(), mode, te, moduleCp() == cpKtAnsi ? 1 : 0, false,
                          eolStyle, &err);
  // A file whose line buffer is refused counts as not opened, so it is closed again at once.
  if (t->file && !uniFileLineBuffer(t->file, 0)) {
    uniFileClose(t->file);
    t->file = nullptr;
    err = 12;
  }
  if (!t->file) {
    if (err == 0) err = 12;
    if (raise) ktlRaiseError(kErrNotOpen, t->path.c_str(), err);
    return err;
  }
  t->line.clear();
  return 1;
}

// Gives 0 with the text in t->line, or -1 with the line emptied at the end of the file or on a
// failure. A maxLength of 0 or less reads one line, a positive one reads that many characters at
// most.
int itxtReadLine(ScriptSymbol* s, TxtVarInstance* t, int32_t maxLength) {
  itxtOpen(s, t, nullptr, true, nullptr, 0);
  if (!t->file) return -1;
  if (maxLength <= 0) {
    const char* line = uniFileGets(t->file);
    if (!line) {
      t->line.clear();
      return -1;
    }
    t->line = line;
    return 0;
  }
  const ScriptBindingDecl* decl = declOf(s);
  const int32_t declared = decl && decl->recordLength > 1 ? decl->recordLength : kTxtRecordLength;
  // The request is held to one less than the declared record length: 500 asked with 256 declared
  // reads 255. Declared lengths of 0 and 1 count as not set, and the default applies.
  const int32_t n = std::min(maxLength, declared - 1);
  t->line.assign(size_t(std::max(n, 0)), '\0');
  const int32_t got = n > 0 ? uniFileRead(t->file, t->line.data(), n) : 0;
  if (got < 1) {
    t->line.clear();
    return -1;
  }
  // The buffer was sized for the whole request, so a short read must cut off the zero bytes behind
  // what came in.
  t->line.resize(size_t(got));
  return 0;
}

int itxtWriteLine(ScriptSymbol* s, TxtVarInstance* t, const char* text, int32_t length,
                  bool flush) {
  itxtOpen(s, t, nullptr, true, nullptr, 0);
  if (!t->file) return -1;
  // Null text means the variable's current line, which is what a script leaves there by assigning
  // to it.
  const std::string own = text ? std::string() : t->line;
  if (!text) text = own.c_str();
  int rc = 0;
  if (length <= 0) {
    if (!uniFilePuts(t->file, text)) rc = -1;
  } else {
    // A length beyond the text is cut to it: 10 with "abc" writes 3 characters, so nothing behind
    // the terminator is read.
    const int32_t n = int32_t(std::min<size_t>(size_t(length), std::strlen(text)));
    if (uniFileWrite(t->file, text, n) != n) rc = -1;
  }
  if (flush && !uniFileFlush(t->file)) rc = -1;
  return rc;
}

// The line last read stays in t->line; only the file position changes.
bool itxtRewind(TxtVarInstance* t) { return uniFileRewind(t->file); }
bool itxtFlush(TxtVarInstance* t) { return uniFileFlush(t->file); }

void itxtClose(TxtVarInstance* t) {
  if (t->file) uniFileClose(t->file);
  t->file = nullptr;
  t->line.clear();
}

// Finds field index, counted from 0, or gives an empty string when the line has fewer fields. In
// exact mode each separator ends a field, so "a;;b" split at ";" has "b" as field 2. Otherwise
// leading separators are skipped and a run counts as one, so "  a  b" split at blanks has "b" as
// field 1.
std::string itxtSplitField(const char* line, int32_t index) {
  const ScriptThreadState* st = ktlThreadState();
  const char* seps = st ? st->delimiters : "";
  const bool exactFlag = st && st->delimiterOptions[0];
  const bool keep = st && st->delimiterOptions[1];
  // Separators without blank or tab are exact even when the flag is off.
  const bool exact = exactFlag || (!std::strchr(seps, ' ') && !std::strchr(seps, '\t'));
  // strchr also finds the terminator, so the zero test keeps the end of the line from passing as a
  // separator and the scan from running on behind it.
  auto isSep = [seps](char c) { return c != '\0' && std::strchr(seps, c) != nullptr; };
  const char* p = line ? line : "";
  if (!exact)
    while (isSep(*p)) ++p;
  for (;;) {
    const char* q = p;
    while (*q && !isSep(*q)) ++q;
    if (index == 0) return std::string(p, q);
    --index;
    // The second test ends the search for a negative index, which would otherwise count down
    // through the whole line.
    if (!*q || index < 0) return std::string();
    p = q + 1;
    // With both exact and keep set, runs between fields are merged while leading separators still
    // make an empty first field: ";;a" gives an empty field 0 and "a" as field 1.
    if (!exact || keep)
      while (isSep(*p)) ++p;
  }
}

void itxtGetField(ScriptSymbol* s, TxtVarInstance* t, ScriptValue* out, int32_t index) {
  itxtOpen(s, t, nullptr, true, nullptr, 0);
  // Index -1 stands for the whole line, unsplit.
  const std::string text = index == -1 ? t->line : itxtSplitField(t->line.c_str(), index);
  ktlValClear(out);
  ktlValSet(out, kValString, text.c_str());
}

void itxtSetField(ScriptSymbol* s, TxtVarInstance* t, ScriptValue* value, int32_t index) {
  itxtOpen(s, t, nullptr, true, nullptr, 0);
  KtlTempCell text;
  ktlValCopy(value, &text.v);
  if (ktlValCastChecked(&text.v, kValString, 1) != 0) return;
  // Both -1 and 0 replace the whole line; other indexes change nothing, though the value must
  // still convert to text.
  if (index == -1 || index == 0) t->line = text.v.s ? text.v.s : "";
}

void itxtSetDelims(const char* separators, bool exact, bool keep) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  // Separators beyond the buffer are cut off. The setting belongs to the thread state, so it
  // applies to all text variables of that state. With no separators the whole line is field 0.
  const size_t n = std::min(separators ? std::strlen(separators) : 0, sizeof st->delimiters - 1);
  if (n) std::memcpy(st->delimiters, separators, n);
  st->delimiters[n] = '\0';
  st->delimiterOptions[0] = exact;
  st->delimiterOptions[1] = keep;
}

// DBF tables.

DbfVarInstance* idbfInstance(ScriptValue* cell) {
  return instanceOf<DbfVarInstance>(cell, kValDbfFileInst);
}

// With a table already open the name is ignored. The path is picked as in itxtOpen, and the
// variable is writable only when its declared open mode is 1.
bool idbfOpen(ScriptSymbol* s, DbfVarInstance* d, const char* name, bool raise) {
  if (d->table) return true;
  const ScriptBindingDecl* decl = declOf(s);
  if (name)
    d->path = name;
  else if (d->path.empty() && decl)
    d->path = decl->name;
  d->path = searched(d->path, dbfDirs, ".dbf");
  d->writable = decl && decl->openMode == 1;
  // Preset to a failure, so an exception out of the open is reported like a failed one.
  int rc = dbfError;
  try {
    rc = dbfOpenW(fsToSysName(d->path.c_str()).c_str(), &d->table, d->writable);
  } catch (const KTException&) {
    d->table = nullptr;
  }
  d->lastResult = rc;
  if (rc != dbfOk || !d->table) {
    d->table = nullptr;
    if (raise) ktlRaiseError(kErrNotOpen, d->path.c_str(), rc);
    return false;
  }
  // The record length of a DBF table includes the deletion flag in front, which the buffer leaves
  // out: a length of 21 gives 20 blanks.
  d->record.assign(size_t(d->table->recLength) - 1, ' ');
  // Position 0 means on no record; record numbers start at 1.
  d->current = d->remembered = 0;
  // Each open takes a new number, so a table opened again can be told from the earlier one.
  d->serial = ++dbfSerial;
  return true;
}

void idbfClose(DbfVarInstance* d) {
  if (d->table) d->lastResult = dbfClose(d->table);
  d->table = nullptr;
  d->current = 0;
  // The remembered field numbers belong to the closed table and could be wrong for the next one.
  // The path stays, so a later open without a name finds the same file.
  d->fieldsSeen.clear();
}

int idbfFieldIndex(DbfVarInstance* d, const char* name) {
  if (!d->table || !name) return -1;
  for (int i = 0; i < d->table->fieldCount; ++i)
    if (ktlStrICmp(d->table->fields[i].name, name) == 0) return i;
  return -1;
}

// Reads from the record buffer, not the disk, so values set but not yet written are seen. For a
// field number out of range, out is left as it was.
void idbfGetField(ScriptSymbol* s, DbfVarInstance* d, ScriptValue* out, int index) {
  if (!idbfOpen(s, d, nullptr, true) || index < 0 || index >= d->table->fieldCount) return;
  const std::string text = dbfFieldText(d->table, d->record.data(), index);
  const char type = d->table->fields[index].type;
  ScriptThreadState* st = ktlThreadState();
  if (st && st->trace) {
    char line[600];
    std::snprintf(line, sizeof line, "Type %c, Value %.500s", type, text.c_str());
    ktlTraceWrite(st, "c\\ktl\\idbf", 347, "DBF", "GetField", 1, line);
  }
  ktlValClear(out);
  switch (type) {
    case 'D': {
      int y = 0, m = 0, dd = 0;
      dbfDateOf(text, &y, &m, &dd);
      DateRec date{uint8_t(dd), uint8_t(m), uint16_t(y)};
      // A part out of range turns the whole date into the zero date, so month 13 does not end up
      // in a date value.
      if (y < 0 || y > 9999 || m < 0 || m > 12 || dd < 0 || dd > 31) date = DateRec{0, 0, 0};
      ktlValSet(out, kValDate, &date);
      break;
    }
    case 'L': {
      const uint8_t b = dbfLogicalOf(text) ? 1 : 0;
      ktlValSet(out, kValBool, &b);
      break;
    }
    case 'N': {
      const double v = dbfNumberOf(text);
      ktlValSet(out, kValDouble, &v);
      break;
    }
    default:
      ktlValSet(out, kValString, text.c_str());
      break;
  }
}

// Changes only the record buffer; idbfInsert or idbfUpdate has to follow to store it. With raise
// off, a value that does not convert is passed over in silence, which idbfCopy uses.
void idbfSetField(ScriptSymbol* s, DbfVarInstance* d, ScriptValue* value, int index, bool raise) {
  if (!idbfOpen(s, d, nullptr, raise) || index < 0 || index >= d->table->fieldCount) return;
  const char type = d->table->fields[index].type;
  const int target = type == 'D'   ? kValDate
                     : type == 'L' ? kValBool
                     : type == 'N' ? kValDouble
                                   : kValString;
  // The conversion works on a copy, so the caller's value keeps its type.
  KtlTempCell cell;
  ScriptValue& v = cell.v;
  ktlValCopy(value, &v);
  // A failed cast leaves the field as it was.
  if (ktlValCastChecked(&v, target, raise ? 1 : 0) != 0) return;
  char* rec = d->record.data();
  switch (type) {
    case 'D': {
      DateRec date{};
      ktlValGet(&v, &date);
      dbfPutDate(d->table, rec, index, date.year, date.month, date.day);
      break;
    }
    case 'L':
      dbfPutLogical(d->table, rec, index, v.bytes[0] != 0);
      break;
    case 'N':
      dbfPutNumber(d->table, rec, index, v.d);
      break;
    default:
      dbfPutText(d->table, rec, index, v.s ? v.s : "", v.s ? std::strlen(v.s) : 0);
      break;
  }
}

namespace {

// Reads record n into the buffer: 1 a valid record, 0 a deleted one, -1
// a failure.
int readInto(DbfVarInstance* d, uint32_t n) {
  bool deleted = false;
  d->lastResult = dbfReadRec(d->table, n, false, d->record.data(), &deleted);
  if (d->lastResult != dbfOk) return -1;
  return deleted ? 0 : 1;
}

// Steps to the nearest record that is not deleted and loads it. Running off either end answers
// false with lastResult still dbfOk, while a failed count or read leaves its own code there.
bool walk(DbfVarInstance* d, bool forward) {
  if (!d->table) return false;
  uint32_t count = 0;
  d->lastResult = dbfRecCount(d->table, &count);
  if (d->lastResult != dbfOk) return false;
  // From position 0 forward begins at record 1 and backward at the last one: with 5 records, 1 or
  // 5. The count is read anew on each step, so records added meanwhile are reached.
  uint32_t n = forward ? d->current + 1 : (d->current == 0 ? count : d->current - 1);
  while (n >= 1 && n <= count) {
    const int r = readInto(d, n);
    if (r < 0) break;
    if (r == 1) {
      d->current = n;
      return true;
    }
    n = forward ? n + 1 : n - 1;
  }
  // Back on no record, so the next step forward starts over at record 1, and updates and deletes
  // are refused until a record is loaded.
  d->current = 0;
  return false;
}

}  // namespace

bool idbfNext(DbfVarInstance* d) { return walk(d, true); }
bool idbfPrev(DbfVarInstance* d) { return walk(d, false); }

// Number 0 returns to the position idbfGetPos saved. Unlike the stepping functions this also
// accepts a deleted record. When the read fails, the position stays.
bool idbfGetDirect(DbfVarInstance* d, uint32_t n) {
  if (!d->table) return false;
  if (n == 0) n = d->remembered;
  if (readInto(d, n) < 0) return false;
  d->current = n;
  return true;
}

bool idbfInsert(DbfVarInstance* d) {
  if (!d->table || !d->writable) return false;
  uint32_t count = 0;
  d->lastResult = dbfRecCount(d->table, &count);
  // Writing one past the last record appends. The current position does not move to the new
  // record.
  if (d->lastResult == dbfOk) d->lastResult = dbfWriteRec(d->table, count + 1, d->record.data());
  return d->lastResult == dbfOk;
}

bool idbfUpdate(DbfVarInstance* d) {
  // Needs a loaded record; a refusal here leaves lastResult as it was.
  if (!d->table || !d->writable || !d->current) return false;
  d->lastResult = dbfUpdate(d->table, d->current, d->record.data());
  return d->lastResult == dbfOk;
}

bool idbfDelete(DbfVarInstance* d) {
  if (!d->table || !d->writable || !d->current) return false;
  // The position stays on the deleted record, so idbfNext goes on with the one behind it.
  d->lastResult = dbfDelete(d->table, d->current);
  return d->lastResult == dbfOk;
}

void idbfClearRecord(DbfVarInstance* d) { std::fill(d->record.begin(), d->record.end(), ' '); }

uint32_t idbfGetPos(DbfVarInstance* d) { return d->remembered = d->current; }

// The buffer keeps its contents. idbfNext then gives the first record and idbfPrev the last.
void idbfRewind(DbfVarInstance* d) { d->current = 0; }

// Deleted records are counted too, as walk takes the same number for the last record. A table not
// open gives -1.
int64_t idbfRecords(DbfVarInstance* d) {
  uint32_t count = 0;
  if (!d->table) return -1;
  d->lastResult = dbfRecCount(d->table, &count);
  return d->lastResult == dbfOk ? int64_t(count) : -1;
}

// Fills the target's buffer from the source's by field name, so order and types may differ. Source
// fields the target lacks are skipped, and target fields without a counterpart or a convertible
// value stay blank. Nothing is written to the file.
void idbfCopy(ScriptSymbol* ds, DbfVarInstance* dst, ScriptSymbol* ss, DbfVarInstance* src) {
  if (!idbfOpen(ds, dst, nullptr, true) || !idbfOpen(ss, src, nullptr, true)) return;
  idbfClearRecord(dst);
  for (int i = 0; i < src->table->fieldCount; ++i) {
    const int j = idbfFieldIndex(dst, src->table->fields[i].name);
    if (j < 0) continue;
    KtlTempCell value;
    idbfGetField(ss, src, &value.v, i);
    idbfSetField(ds, dst, &value.v, j, false);
  }
}

std::vector<DbfFieldDesc> idbfFieldsOf(const BtStruct* s) {
  std::vector<DbfFieldDesc> fields;
  if (!s) return fields;
  for (int32_t i = 0; i < s->fieldCount; ++i) {
    DbfFieldDesc f = {};
    const char* name = StrucFieldName(s, i);
    // DBF field names hold 10 characters, so "CUSTOMERNUMBER" becomes "CUSTOMERNU". strncpy sets
    // no terminator when it cuts, hence the zero after it.
    std::strncpy(f.name, name ? name : "", 10);
    f.name[10] = 0;
    cpStrUpr(f.name, cpKtOem);
    const int32_t type = s->fields[i].type;
    auto number = [&f](int length, int decimals) {
      f.type = 'N';
      f.length = uint8_t(length);
      f.decimals = uint8_t(decimals);
    };
    auto text = [&f](int32_t length) {
      f.type = 'C';
      // A text length over 255 is split over two bytes, the high one in decimals: 300 gives length
      // 44 and decimals 1, as 256 + 44.
      const int32_t n = std::clamp<int32_t>(length, 0, 0xFFFF);
      f.length = uint8_t(n & 0xFF);
      f.decimals = uint8_t(n >> 8);
    };
    switch (type) {
      case 0:
        number(5, 0);
        break;
      case 1:
        number(9, 0);
        break;
      case 2:
      case 3:
        number(15, 4);
        break;
      case 4:
      case 5:
      case 6:
      case 14:
      case 15:
      case 16:
      case 17:
        number(20, 4);
        break;
      case 7:
      case 8:
      case 18:
        // One less than the structure's field size: a size of 31 gives 30 characters.
        text(s->fields[i].size - 1);
        break;
      case 9:
        f.type = 'D', f.length = 8;
        break;
      case 10:
      case 11:
        number(6, 0);
        break;
      case 12:
        text(1);
        break;
      case 13:
        number(3, 0);
        break;
      default:
        // Type codes not listed become text of 10 characters, so each field of the structure gets
        // a column.
        text(10);
        break;
    }
    fields.push_back(f);
  }
  return fields;
}

namespace {

// An exception counts as a failed create, so callers deal only with the result and, when asked
// for, error 49.
bool createTable(const std::string& path, const std::vector<DbfFieldDesc>& fields, bool raise) {
  int rc = dbfError;
  try {
    rc = dbfCreate(fsToSysName(path.c_str()).c_str(), int(fields.size()), fields.data());
  } catch (const KTException&) {
    rc = dbfError;
  }
  if (rc != dbfOk && raise) ktlRaiseError(kErrCannotCreate, path.c_str());
  return rc == dbfOk;
}

}  // namespace

bool idbfCreateFromStruct(BtDatabase* db, const char* structName, const char* fileName,
                          bool raise) {
  // The path is only completed, not searched for, since the file is to be created.
  const std::string path = fsQualify(fileName ? fileName : "", dbfDirs.c_str(), ".dbf");
  const BtStruct* s = db && structName ? StrucGetByName(db, structName) : nullptr;
  if (!s) {
    if (raise) ktlRaiseError(kErrCannotCreate, path.c_str());
    return false;
  }
  return createTable(path, idbfFieldsOf(s), raise);
}

bool idbfClone(ScriptSymbol* s, DbfVarInstance* d, const char* newName, bool raise) {
  // Opened without raising, so that a failure here is reported as error 49 and not as error 47
  // from the open.
  if (!idbfOpen(s, d, nullptr, false)) {
    if (raise) ktlRaiseError(kErrCannotCreate, d->path.c_str());
    return false;
  }
  const std::string path = fsQualify(newName ? newName : "", dbfDirs.c_str(), ".dbf");
  // Copied out because the list belongs to the table that is closed below. Only the layout is
  // taken over; no records are copied.
  const std::vector<DbfFieldDesc> fields(d->table->fields, d->table->fields + d->table->fieldCount);
  if (!createTable(path, fields, raise)) return false;
  // The old table is closed only after the new file exists, so a failed create leaves the variable
  // on its old table. On success it moves to the new one.
  idbfClose(d);
  d->path = path;
  return idbfOpen(s, d, path.c_str(), raise);
}

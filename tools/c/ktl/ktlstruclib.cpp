// Structure libraries and structures built from field lists and arrays.
#include "ktl/ktlstruclib.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "btrv/core/btstruct.h"
#include "core/fieldtype.h"
#include "files/fsapi.h"
#include "files/fsname.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

// Turns field descriptions, taken from the host's library messages or from script arrays, into
// BtStruct blocks in the default structure database, and keeps for each thread the libraries it
// has opened. Both sources are first reduced to a vector of FieldSpec, which build lays out and
// enters in the structure list. Library handles come from lbrOpen, with lbrHandle adding the
// default library and raising an error instead of returning 0. The thread's record is made on
// first use and lives until lbrReset. Only the process-wide default name is shared between
// threads, under its own mutex.
struct KtlStrucLibs {
  struct Opened {
    std::string name;
    intptr_t handle;
  };
  std::vector<Opened> opened;
  intptr_t defaultHandle = 0;
  // Empty until the host answers kMsgLbrPath with a path; later searches then try that path before
  // asking again.
  std::string path;
};

namespace {

constexpr int32_t kErrNoLibrary = 51;
constexpr int kSettingStrucLib = 5;

std::mutex defaultMutex;
std::string processDefault;

KtlStrucLibs* libsOf(ScriptThreadState* st) {
  if (!st) return nullptr;
  // Made on demand here. lbrCloseAll and lbrReset read the pointer directly, so neither creates a
  // record just to drop it.
  if (!st->strucLibs) st->strucLibs = new KtlStrucLibs;
  return st->strucLibs;
}

// The fields of a structure to be built: type, length, decimals, view.
struct FieldSpec {
  std::string name;
  int32_t type, length;
  int16_t decimals;
  uint16_t width;
  uint8_t blank;
};

// One allocation of the structure database: header, field table, views
// and names; entered in the structure list with one reference.
BtStruct* build(BtDatabase* db, const char* name, const std::vector<FieldSpec>& fields,
                intptr_t library, bool findable) {
  const size_t n = fields.size();
  size_t names = 0;
  for (const FieldSpec& f : fields) names += f.name.size() + 1;
  // Fields "ID" and "NAME" add 3 + 5 = 8 bytes of names to the header, two BtStrucField and two
  // BtFieldView. The names come last because characters need no alignment.
  const size_t size = sizeof(BtStruct) + n * (sizeof(BtStrucField) + sizeof(BtFieldView)) + names;
  auto* s = static_cast<BtStruct*>(db->alloc(size));
  if (!s) ktlThrow(kTrapOutOfMemory);
  // The zeroed block also ends s->name, since the copy below stops one byte short of the array.
  std::memset(s, 0, size);
  s->db = db;
  s->loaded = findable;
  s->library = library;
  s->refCount = 1;
  s->primaryKey = -1;
  ringInit(&s->tables, 0, int32_t(offsetof(BtStrucTable, link)));
  if (name) std::memcpy(s->name, name, strnlen(name, sizeof s->name - 1));
  s->fieldCount = int32_t(n);
  s->fields = reinterpret_cast<BtStrucField*>(s + 1);
  s->views = reinterpret_cast<BtFieldView*>(s->fields + n);
  char* text = reinterpret_cast<char*>(s->views + n);
  s->names = text;
  // Offsets run without padding: lengths 2, 8 and 4 give offsets 0, 2 and 10.
  int32_t offset = 0;
  for (size_t i = 0; i < n; ++i) {
    const FieldSpec& f = fields[i];
    s->fields[i] = {f.type, f.length, offset};
    offset += f.length;
    s->views[i] = {f.width, uint16_t(f.decimals), f.blank};
    std::memcpy(text, f.name.c_str(), f.name.size() + 1);
    text += f.name.size() + 1;
  }
  StrucListAdd(db, s);
  return s;
}

BtDatabase* structureDatabase() { return altDbDefault(); }

[[noreturn]] void raiseNoLibrary(const char* name, int32_t status) {
  ktlRaiseError(kErrNoLibrary, name ? name : "", int(status));
  ktlThrow(kTrapRuntimeError);
  // Keeps the [[noreturn]] promise whatever ktlThrow does.
  throw XScriptTrap{kTrapRuntimeError};
}

// The field list of a library structure, as the host filled it.
std::vector<FieldSpec> fieldsOf(const LbrStructReq& req, bool decimals) {
  std::vector<FieldSpec> out;
  for (void* e = ringFirst(const_cast<RingList*>(&req.fields)); e;
       e = ringNext(const_cast<RingList*>(&req.fields), e)) {
    FieldSpec f{};
    if (decimals) {
      const auto* d = static_cast<const LbrFieldDec*>(e);
      f = {std::string(d->name, strnlen(d->name, sizeof d->name)), d->type, d->length, d->decimals,
           0, 0};
    } else {
      const auto* d = static_cast<const LbrField*>(e);
      f = {std::string(d->name, strnlen(d->name, sizeof d->name)), d->type, d->length, 0, 0, 0};
    }
    out.push_back(std::move(f));
  }
  return out;
}

// A field of the array form: its value type and length given.
void typeAndLength(int32_t valueType, int32_t given, bool sixteenByteNumeric, FieldSpec* f) {
  switch (valueType) {
    case kValInteger:
      f->type = given == 1   ? FT_UCHR
                : given == 4 ? FT_INT32
                : given == 8 ? FT_INT64
                             : FT_INT16;
      f->length = given == 1 || given == 4 || given == 8 ? given : 2;
      return;
    case kValMoney:
      f->type = FT_DOUBLEM, f->length = 8;
      return;
    case kValDouble:
      f->type = given == 4 ? FT_FLOAT : FT_DOUBLE;
      f->length = given == 4 ? 4 : 8;
      return;
    case kValString:
      // A missing, zero or negative length becomes 1, so a string field takes at least one byte.
      f->type = FT_STRING, f->length = std::max(given, 1);
      return;
    case kValDate:
      f->type = FT_DATE, f->length = 4;
      return;
    case kValTime:
      f->type = FT_TIME, f->length = 4;
      return;
    case kValNumeric:
      f->type = FT_NUMERIC, f->length = sixteenByteNumeric ? 16 : 15;
      return;
    case kValBigInt:
      f->type = FT_INT64, f->length = 8;
      return;
    default:
      f->type = FT_INT16, f->length = 2;
  }
}

// The fallback also covers a present element of another type: a length given as a double is not
// converted.
int32_t intElem(void* array, int32_t i, int32_t fallback) {
  const ScriptValue* v = i < ktlArraySize(array) ? ktlArrayElem(array, i) : nullptr;
  return v && v->type == kValInteger ? v->i : fallback;
}

}  // namespace

intptr_t lbrOpen(const char* name, int32_t* status) {
  ScriptThreadState* st = ktlThreadState();
  KtlStrucLibs* libs = libsOf(st);
  *status = -1;
  if (!libs || !name) return 0;
  std::string wanted = name;
  fsNormSlashes(wanted);
  std::string found;
  if (!ktlFindFile(found, wanted.c_str(), libs->path.c_str(), ".lbr", true)) {
    LbrPathReq req{};
    for (int i = 0; i < 7; ++i) req.settings[i] = st->hostSettings[i];
    req.ask = 1;
    ktlHostMsg(kMsgLbrPath, &req);
    if (req.path) libs->path = req.path;
    // The second search differs only if the host supplied a path. If it fails too, "prices"
    // becomes "prices.lbr", while a name with an extension stays as written.
    if (!ktlFindFile(found, wanted.c_str(), libs->path.c_str(), ".lbr", true)) {
      // Not on disk: the host may know it by that name.
      std::string ext;
      fsSplitPath(wanted.c_str(), nullptr, nullptr, &ext);
      found = ext.empty() ? wanted + ".lbr" : wanted;
    }
  }
  char full[PATH_MAX];
  if (fsFullPath(full, found.c_str(), sizeof full)) found = full;
  for (const auto& o : libs->opened)
    if (o.name == found) {
      *status = 0;
      return o.handle;
    }
  LbrOpenReq req{found.c_str(), 0, -1};
  ktlHostMsg(kMsgLbrOpen, &req);
  *status = req.handle ? 0 : req.status;
  // Only successful opens are remembered, so a failed library is asked for again on the next call.
  if (req.handle) libs->opened.push_back({found, req.handle});
  return req.handle;
}

intptr_t lbrHandle(const char* name) {
  ScriptThreadState* st = ktlThreadState();
  KtlStrucLibs* libs = libsOf(st);
  if (!libs || !structureDatabase()) raiseNoLibrary("", 0);
  int32_t status = 0;
  if (name && *name) {
    const intptr_t h = lbrOpen(name, &status);
    if (!h) raiseNoLibrary(name, status);
    return h;
  }
  // The kept handle wins over any later lbrSetDefault or changed setting on this thread, until
  // lbrCloseAll or lbrReset clears it.
  if (libs->defaultHandle) return libs->defaultHandle;
  std::string def = st->hostSettings[kSettingStrucLib] ? st->hostSettings[kSettingStrucLib] : "";
  if (def.empty()) {
    // The name is copied under the lock, so lbrOpen and its host messages run without holding it.
    std::lock_guard lock(defaultMutex);
    def = processDefault;
  }
  if (def.empty()) raiseNoLibrary("", 0);
  libs->defaultHandle = lbrOpen(def.c_str(), &status);
  if (!libs->defaultHandle) raiseNoLibrary(def.c_str(), status);
  return libs->defaultHandle;
}

void lbrCloseAll() {
  ScriptThreadState* st = ktlThreadState();
  KtlStrucLibs* libs = st ? st->strucLibs : nullptr;
  if (!libs) return;
  for (const auto& o : libs->opened) {
    LbrCloseReq req{o.name.c_str(), o.handle};
    ktlHostMsg(kMsgLbrClose, &req);
  }
  // Emptied only after the loop, because each request points into the stored names. The default
  // handle is one of those just closed and must go too; the search path stays.
  libs->opened.clear();
  libs->defaultHandle = 0;
}

// Sends no close messages: call lbrCloseAll first when the host has to release the libraries.
void lbrReset() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  delete std::exchange(st->strucLibs, nullptr);
}

// A null name changes nothing, so the call can also just read the current default.
std::string lbrSetDefault(const char* name) {
  std::lock_guard lock(defaultMutex);
  std::string before = processDefault;
  if (name) processDefault = name;
  return before;
}

BtStruct* strucFromLibrary(intptr_t library, const char* name) {
  BtDatabase* db = structureDatabase();
  if (!db || !name) return nullptr;
  // The lookup goes by name alone; the library argument matters only when the structure has to be
  // fetched.
  if (BtStruct* s = StrucFind(db, name)) return s;
  LbrStructReq req{name, library, -1, {}};
  // The entries stay the host's, hence the non-owning list. Offset 0 fits both field records,
  // whose link is the first member.
  ringInit(&req.fields, RING_NOT_OWNER, 0);
  bool decimals = ktlHostMsg(kMsgLbrStructDec, &req) != 0;
  int32_t freeMsg = kMsgLbrFreeListDec;
  if (!decimals) {
    freeMsg = kMsgLbrFreeList;
    ktlHostMsg(kMsgLbrStruct, &req);
  }
  BtStruct* s = nullptr;
  if (req.status == 0) {
    const std::vector<FieldSpec> fields = fieldsOf(req, decimals);
    ktlHostMsg(freeMsg, &req);
    s = build(db, name, fields, library, true);
  } else {
    // The list is handed back after a failing status as well, with the message that pairs with the
    // one last asked.
    ktlHostMsg(freeMsg, &req);
  }
  return s;
}

BtStruct* strucFromArray(void* array, const char* name, bool reuse) {
  BtDatabase* db = structureDatabase();
  const int32_t size = ktlArraySize(array);
  if (!db || size < 0) return nullptr;
  if (reuse && name)
    if (BtStruct* s = StrucFind(db, name)) return s;
  ScriptThreadState* st = ktlThreadState();
  const bool sixteen = st && st->hostRunsSql;
  std::vector<FieldSpec> fields;
  // An incomplete last group is ignored: 12 elements give two fields, and elements 10 and 11 are
  // not read.
  for (int32_t i = 0; i + 5 <= size; i += 5) {
    FieldSpec f{};
    const ScriptValue* n = ktlArrayElem(array, i);
    if (n && n->type == kValString && n->s) f.name = n->s;
    const int32_t type = intElem(array, i + 1, kValInteger);
    typeAndLength(type, intElem(array, i + 2, 0), sixteen, &f);
    if (type == kValNumeric) f.decimals = int16_t(intElem(array, i + 3, 4));
    const int32_t view = intElem(array, i + 4, 0);
    // -1 marks the field blank, and a positive value is a width capped at 65535. Zero and other
    // negative values leave both unset.
    if (view == -1) f.blank = 1;
    if (view > 0) f.width = uint16_t(std::min(view, 0xFFFF));
    fields.push_back(std::move(f));
  }
  return build(db, name, fields, 0, reuse);
}

void* strucGetUiLink(const BtStruct* s) { return s ? s->uiLink : nullptr; }
void strucSetUiLink(BtStruct* s, void* object) {
  if (s) s->uiLink = object;
}

void strucFreeMem(void* block) { ktlFree(block); }

// The output is written only on success, so after false it still holds what the caller had there.
bool strucInstanceInfo(const ScriptValue* cell, StrucInstanceInfo* out) {
  if (!cell || !out || cell->type != kValStrucRef || !cell->ref.a) return false;
  auto* symbol = static_cast<ScriptSymbol*>(cell->ref.a);
  auto* instance = static_cast<ScriptValue*>(cell->ref.b);
  BtStruct* s = ibfStructOf(symbol);
  void* buffer = ibfRecordOf(symbol, instance);
  if (!s || !buffer) return false;
  *out = {s, StrucRecordLength(s), buffer, s->library, s->name};
  return true;
}

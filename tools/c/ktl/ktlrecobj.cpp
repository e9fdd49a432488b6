// TRecHandler and TBFile objects.
#include "ktl/ktlrecobj.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "btrv/core/btdatabase.h"
#include "files/fsname.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlstream.h"
#include "ktl/ktlstruclib.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "money/cp866lit.h"
#include "sys/ktlhost.h"

namespace {

// The numbers given to ibfRaise. Where both checks apply, altDbRaisePending comes first, so an
// error already pending in the database layer is reported instead of one of these general ones.
inline constexpr int32_t kErrNoStructure = 46;
inline constexpr int32_t kErrNotOpen = 47;
inline constexpr int32_t kErrCannotCreate = 49;
inline constexpr int32_t kErrRecordBounds = 50;
// Open modes handed to tblOpenStruct. Plain read and write access is 0, which initFile sets
// directly for the letter W.
inline constexpr int32_t kModeAccelerated = -1;
inline constexpr int32_t kModeReadOnly = -2;
inline constexpr int32_t kModeExclusive = -4;

// The state behind both TRecHandler and TBFile; the two classes share this layout, so the same
// methods serve both. The constructor puts an object into live, the init member fills in s and
// buffer, and release empties it again. Until init has run, or after release, s and buffer are
// null while the object still exists, so members must test them.
struct RecObj {
  ScriptThreadState* state = nullptr;
  uint64_t serial = 0;  // tells a record object from a later one at its address
  bool isFile = false;
  std::string tblName;  // with ".dbt" when it had no extension
  // Obtained by loadStruct, strucFromArray or strucFromLibrary and given back through StrucRelease
  // in release.
  BtStruct* s = nullptr;
  std::string dicName;
  bool hasDicName = false;
  // The current record. With an open table it is the table's own record area; otherwise it is a
  // block allocated here, a window into another object's record or an outside address.
  void* buffer = nullptr;
  // True only when buffer must be passed to ktlFree. Borrowed windows and table records keep it
  // false, or letBufferGo would free memory belonging to something else.
  bool owned = false;
  int32_t cnvMode = 0;
  // TBFile only.
  std::string fileName;
  // Non-null only while a TBFile is open. Calls that replace the buffer refuse to work while it is
  // set, because buffer must stay the table's record.
  BtStrucTable* table = nullptr;
  bool blob = false;
  int32_t openMode = kModeReadOnly;
  int32_t keyNum = 0;
};

RecObj* dataOf(void* d) { return static_cast<RecObj*>(d); }

// The live objects: what they hold goes before the run's databases close.
std::mutex liveLock;
// Holds objects from every thread; RecObj::state tells whose each one is. Access it only under
// liveLock.
std::unordered_set<RecObj*> live;
// Raised before use, so the first object gets serial 1 and 0 stays free for a TRecord without an
// owner.
uint64_t lastSerial = 0;

// A TRecord: the fields of its owner's record as properties.  It names
// its owner by address and serial, so a record outliving its owner reads
// nothing.
struct RecordData {
  // Never dereference this directly: the owner may be gone. Go through ownerOf.
  RecObj* owner;
  uint64_t serial;
  // The last name looked up, as written (exact bytes; names too long for
  // it are not kept), and its field.
  char lastName[32];
  // Belongs to lastName and may be -1, so a repeated lookup of an unknown name is also answered
  // from here.
  int32_t lastIndex;
};

// Membership in live is tested first, so the serial is read only from an object that still exists.
// If an owner with serial 7 is destroyed and a new object with serial 8 lands at the same address,
// the address matches but 7 != 8, and the result is null.
RecObj* ownerOf(void* d) {
  auto* rd = static_cast<RecordData*>(d);
  std::lock_guard<std::mutex> hold(liveLock);
  return live.count(rd->owner) && rd->owner->serial == rd->serial ? rd->owner : nullptr;
}

int32_t recordCount(void* d) {
  RecObj* r = ownerOf(d);
  return r && r->s ? r->s->fieldCount : 0;
}
// Repeated access to the same field skips the search by name. The comparison is by exact bytes, so
// the same name in another letter case goes through ibfFieldIndexByName again. Returns 1 when
// found and -1 when not, with the index stored either way.
int32_t recordFind(void* d, const char* name, int32_t* index) {
  auto* rd = static_cast<RecordData*>(d);
  RecObj* r = ownerOf(d);
  int32_t i = -1;
  if (r && r->s && name && rd->lastName[0] && std::strcmp(name, rd->lastName) == 0) {
    i = rd->lastIndex;
  } else if (r && r->s) {
    i = ibfFieldIndexByName(r->s, name);
    const size_t n = name ? std::strlen(name) : 0;
    // The cached name is dropped before the new one is tried. A name of 32 bytes or more then
    // leaves the cache empty, and lastIndex is not used, because an empty lastName never counts as
    // a hit.
    rd->lastName[0] = 0;
    if (n < sizeof rd->lastName) std::memcpy(rd->lastName, name, n + 1);
    rd->lastIndex = i;
  }
  *index = i;
  return i >= 0 ? 1 : -1;
}
// A record whose owner has gone, or whose owner has no structure or buffer, answers -1 instead of
// a value. The owner's cnvMode is read at each access, so changing it affects records already
// handed out.
int32_t recordGet(void* d, int32_t index, ScriptValue* out) {
  RecObj* r = ownerOf(d);
  if (!r || !r->s || !r->buffer) return -1;
  return recFieldToValue(r->buffer, r->s, out, index, r->cnvMode);
}
int32_t recordPut(void* d, int32_t index, ScriptValue* value) {
  RecObj* r = ownerOf(d);
  if (!r || !r->s || !r->buffer) return -1;
  return ibfFieldPut(r->buffer, r->s, value, index, 1, r->cnvMode);
}

// Leaves the object without a buffer; freeing happens only for an owned one. Calling it twice does
// no harm, since the first call clears both fields.
void letBufferGo(RecObj* r) {
  if (r->owned) ktlFree(r->buffer);
  r->buffer = nullptr;
  r->owned = false;
}

void ownZeroed(RecObj* r) {
  letBufferGo(r);
  // At least one byte is allocated, so buffer is non-null even for a structure of length 0 or none
  // at all. Other members take a null buffer to mean there is no record.
  const int32_t n = std::max<int32_t>(r->s ? StrucRecordLength(r->s) : 0, 1);
  r->buffer = ktlAllocOrThrow(size_t(n));
  std::memset(r->buffer, 0, size_t(n));
  r->owned = true;
}

// Can run twice on one object: ktlRecObjReleaseAll may empty it before the destructor comes. Each
// pointer is set to null once dealt with, so the second call finds nothing to do.
void release(RecObj* r) {
  if (r->table) {
    // The blob is closed while the table is still attached, since it is reached through the table.
    // The buffer pointed into that table's record, so it is forgotten here and not freed.
    btBlobClose(&r->table->table);
    tblDetach(r->table);
    r->table = nullptr;
    r->buffer = nullptr;
  }
  letBufferGo(r);
  if (r->s) StrucRelease(r->s);
  r->s = nullptr;
}

// The table name as kept: ".dbt" added to a name without an extension.
std::string tableName(const char* name) {
  std::string n = name ? name : "";
  // A dot anywhere counts as an extension. "ORDERS" becomes "ORDERS.dbt" and "ORDERS.dat" stays as
  // it is. The suffix goes only on names of up to 21 characters, so the result is at most 25; a
  // longer name without a dot is kept unchanged.
  if (n.find('.') == std::string::npos && n.size() < 22) n += ".dbt";
  return n;
}

// Cuts at the first dot, so "ORDERS.dbt" gives "ORDERS" and "A.B.dbt" gives "A".
std::string structNameOf(const std::string& tbl) {
  const size_t dot = tbl.find('.');
  return dot == std::string::npos ? tbl : tbl.substr(0, dot);
}

// Callers use r->s straight afterwards without a test, relying on the raise to end the operation
// when no structure was found.
void loadStruct(RecObj* r) {
  BtDatabase* db = altDbGet(r->hasDicName ? r->dicName.c_str() : nullptr);
  r->s = StrucGet(db, structNameOf(r->tblName).c_str(), false, false);
  altDbRaisePending();
  if (!r->s) ibfRaise(kErrNoStructure, r->tblName.c_str());
}

// The arguments of the constructor from the one the word is.
int32_t firstArg(void* word) {
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlFrameArgCount(st);
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  return n < count ? n : -1;
}

ScriptValue* frameArg(int32_t i) {
  // Stands in for arguments that were not passed, so callers can read the type without a null
  // test. It is shared by all calls and must not be written to.
  static ScriptValue none{};
  ScriptThreadState* st = ktlThreadState();
  ScriptValue* c = i >= 0 && i < ktlFrameArgCount(st) ? ktlFrameArg(i, st) : nullptr;
  return c ? c : &none;
}

// Null means that the argument is absent or not a string, which lets initHandler tell a dictionary
// name from a field list in the same position.
const char* frameText(int32_t i) {
  const ScriptValue* c = frameArg(i);
  return c->type == kValString && c->s ? c->s : nullptr;
}

int64_t frameWhole(int32_t i, int64_t fallback) {
  const ScriptValue* c = frameArg(i);
  if (c->type == kValInteger) return c->i;
  if (c->type == kValBigInt) return c->i64;
  return fallback;
}

// Points r at a source (a TBFile's table buffer, a TRecHandler's buffer,
// an address) or, without a usable one, an owned zeroed buffer; true when
// a source was used.  A window past the source is error 50.
bool setRecordAddr(RecObj* r, const ScriptValue* source, int64_t index, int64_t offset,
                   bool whole) {
  // The window is as long as r's own structure, and index counts in steps of that length, whatever
  // structure the source has.
  const int64_t length = r->s ? StrucRecordLength(r->s) : 0;
  RecObj* from = source->type == kValObject ? dataOf(ktlRecObjOf(source->p)) : nullptr;
  unsigned char* at = nullptr;
  if (from && from->table) {
    const BtTable& t = from->table->table;
    // For a table, the window starts after the fixed part unless whole is set. With recordSize
    // 100, fixedLen 40, length 20, index 1 and offset 4, start is 40 + 4 + 20 = 64 and the window
    // ends at 84, which fits. Index 3 would start at 104 and raise error 50. With whole set, index
    // 1 starts at 24.
    const int64_t start = (whole ? 0 : t.fixedLen) + offset + index * length;
    if (start < 0 || start + length > t.recordSize) ibfRaise(kErrRecordBounds, r->s->name);
    at = static_cast<unsigned char*>(t.record) + start;
  } else if (from && from->buffer) {
    const int64_t start = index * length + offset;
    // A source without a structure has end 0, so a window of non-zero length on it raises error
    // 50.
    const int64_t end = from->s ? StrucRecordLength(from->s) : 0;
    if (start < 0 || start + length > end) ibfRaise(kErrRecordBounds, r->s->name);
    at = static_cast<unsigned char*>(from->buffer) + start;
  } else if (source->type == kValMemAddr && source->p) {
    // A plain address is used as given; index, offset and whole play no part.
    at = static_cast<unsigned char*>(source->p);
  }
  if (!at) {
    ownZeroed(r);
    return false;
  }
  // The old buffer is let go only after the bounds checks, so a window that raises leaves the
  // record as it was. The new one is borrowed: letBufferGo has set owned to false.
  letBufferGo(r);
  r->buffer = at;
  return true;
}

bool frameBool(int32_t i, bool fallback) {
  const ScriptValue* c = frameArg(i);
  return c->type == kValBool ? c->bytes[0] != 0 : fallback;
}

// The second argument picks the source of the structure: an object is a field list, while a string
// is a dictionary name. With a string or nothing there, a true third argument means a panel
// library, and otherwise the structure comes from the database. That flag moves the buffer source
// from a + 2 to a + 3; index, offset and whole follow the source.
void initHandler(RecObj* r, int32_t a) {
  const char* given = frameText(a);
  r->tblName = tableName(given);
  int32_t sourceAt = a + 2;
  if (const char* dic = frameText(a + 1)) {
    r->dicName = dic;
    r->hasDicName = true;
  }
  const ScriptValue* list = frameArg(a + 1);
  if (list->type == kValObject) {
    // A field list, as the panel libraries' structures are built.
    r->tblName = given ? given : "";
    r->s = strucFromArray(list->p, r->tblName.c_str(), frameBool(a + 2, true));
    if (!r->s) ibfRaise(kErrNoStructure, r->tblName.c_str());
    sourceAt = a + 3;
  } else if (frameBool(a + 2, false)) {
    // The panel library the dictionary name gives (the default one without).
    r->tblName = given ? given : "";
    r->s = strucFromLibrary(lbrHandle(r->hasDicName ? r->dicName.c_str() : nullptr),
                            r->tblName.c_str());
    if (!r->s) ibfRaise(kErrNoStructure, r->tblName.c_str());
    sourceAt = a + 3;
  } else {
    loadStruct(r);
  }
  const ScriptValue* source = frameArg(sourceAt);
  setRecordAddr(r, source, frameWhole(sourceAt + 1, 0), frameWhole(sourceAt + 2, 0),
                frameArg(sourceAt + 3)->type == kValBool && frameArg(sourceAt + 3)->bytes[0]);
}

// Empty when there is no thread state or the host set no directories.
std::string dataDirs() {
  const ScriptThreadState* st = ktlThreadState();
  return st && st->hostSettings[1] ? st->hostSettings[1] : "";
}

// The table's file found along the data directories, else its path in
// the first one.
bool findTable(const std::string& name, std::string* path) {
  if (ktlFindFileHost(*path, name.c_str(), dataDirs().c_str(), ".dbt", true)) return true;
  *path = fsQualify(name.c_str(), dataDirs().c_str(), ".dbt");
  return false;
}

// The arguments in order are table, mode letters, key number, file name, dictionary and new file
// name. The structure must be loaded before any file work, because it supplies the database used
// to create and open the table.
void initFile(RecObj* r, int32_t a) {
  r->isFile = true;
  r->tblName = tableName(frameText(a));
  bool create = false, recreate = false, empty = false;
  if (const char* modes = frameText(a + 1)) {
    // Letters are read left to right and case does not matter. A later access letter replaces an
    // earlier one, so "RW" ends with mode 0, while B, C, P and O add up with the others. Unknown
    // letters are skipped, including the "+" already seen by looking ahead from C or P.
    for (const char* m = modes; *m; ++m) {
      switch (std::toupper(static_cast<unsigned char>(*m))) {
        case 'A':
          r->openMode = kModeAccelerated;
          break;
        case 'B':
          r->blob = true;
          break;
        case 'C':
        case 'P':
          create = true;
          if (m[1] == '+') recreate = true;
          break;
        case 'E':
          r->openMode = kModeExclusive;
          break;
        case 'O':
          empty = true;
          break;
        case 'R':
          r->openMode = kModeReadOnly;
          break;
        case 'W':
          r->openMode = 0;
          break;
        default:
          break;
      }
    }
  }
  r->keyNum = int32_t(frameWhole(a + 2, 0));
  const char* file = frameText(a + 3);
  // An absent or empty file name means that the file is named after the table.
  r->fileName = file && file[0] ? file : r->tblName;
  if (const char* dic = frameText(a + 4)) {
    r->dicName = dic;
    r->hasDicName = true;
  }
  const char* newFile = frameText(a + 5);
  loadStruct(r);
  BtDatabase* db = r->s->db;
  // The blob type is a setting of the database, not of this object. It stays in force through
  // creating and opening below, and restore puts the old value back on leaving the function.
  const int32_t oldBlob = btSetBlobTypeRaw(db, r->blob ? 1 : 0);
  struct Restore {
    BtDatabase* db;
    int32_t blob;
    ~Restore() { btSetBlobTypeRaw(db, blob); }
  } restore{db, oldBlob};
  std::string path;
  // The search runs only for modes that may create a file. For a plain open, path stays empty and
  // tblOpenStruct gets the file name as written.
  const bool exists = (empty || create) && findTable(r->fileName, &path);
  // Empty over an existing file: its own specification is read and a new file is created from it,
  // at the same path or at the new file's path if one is given. This keeps the layout of the
  // actual file, which the dictionary is not asked for.
  if (empty && exists) {
    std::string target = path;
    if (newFile && newFile[0]) findTable(newFile, &target);
    BtStrucTable* t = tblOpenStruct(db, r->s, r->openMode, r->keyNum, path.c_str());
    std::vector<uint8_t> spec;
    const bool specified = t && ibfFileSpec(&t->table, &spec);
    // The table is open only to read its specification and must be detached before the create,
    // which may target the same path.
    if (t) tblDetach(t);
    altDbRaisePending();
    const bool made = specified && ibfCreateFromSpec(db, target.c_str(), spec);
    if (newFile && newFile[0]) r->fileName = newFile;
    if (!made) ibfRaise(kErrCannotCreate, target.c_str());
    path = target;
  } else {
    if (empty && newFile && newFile[0]) r->fileName = newFile;
    // "C" with a file already there creates nothing and just opens it; "C+" creates it again from
    // the dictionary. A file that is absent is created for both, and for O as well.
    if ((create || empty) && (!exists || recreate)) {
      const int32_t status = bshCreateFile(db, r->s->name, path.c_str());
      altDbRaisePending();
      if (status != 0) ibfRaise(kErrCannotCreate, path.c_str());
    }
  }
  r->table = tblOpenStruct(db, r->s, r->openMode, r->keyNum,
                           path.empty() ? r->fileName.c_str() : path.c_str());
  altDbRaisePending();
  if (!r->table) {
    ibfRaiseStatus(kErrNotOpen, r->fileName.c_str(), db->lastStatus);
  }
  // The record belongs to the table and owned stays false, so release must not free it.
  r->buffer = r->table->table.record;
}

// Members: results go to the result cell.
void setResultInt(ScriptValue* out, int32_t v) {
  if (!out) return;
  ktlValClear(out);
  ktlValSet(out, kValInteger, &v);
}
void setResultText(ScriptValue* out, const char* text) {
  if (!out) return;
  ktlValClear(out);
  ktlValSet(out, kValString, text ? text : "");
}
void setResultBool(ScriptValue* out, bool v) {
  if (!out) return;
  const uint8_t b = v ? 1 : 0;
  ktlValClear(out);
  ktlValSet(out, kValBool, &b);
}

// Turns argument i of the method into a field index; a negative result means no such field or no
// structure.
int32_t fieldArg(const RecObj* r, int32_t i) { return r->s ? ibfFieldArg(r->s, i) : -1; }

int32_t mFldNumber(void* d, ScriptValue* out) {
  setResultInt(out, dataOf(d)->s ? dataOf(d)->s->fieldCount : 0);
  return 0;
}
int32_t mFldIndex(void* d, ScriptValue* out) {
  const RecObj* r = dataOf(d);
  setResultInt(out, r->s ? ibfFieldIndexByName(r->s, ktlArgText(1, "")) : -1);
  return 0;
}
int32_t mFldName(void* d, ScriptValue* out) {
  const RecObj* r = dataOf(d);
  setResultText(out, r->s ? ibfFieldName(r->s, ktlArgWhole(1, 0)) : "");
  return 0;
}
// Gives 0 for an unknown field, the same answer as for a field placed at offset 0. FldIndex tells
// the two apart, since it gives -1 for an unknown name.
int32_t mFldOffset(void* d, ScriptValue* out) {
  const int32_t i = fieldArg(dataOf(d), 1);
  setResultInt(out, i >= 0 ? dataOf(d)->s->fields[i].offset : 0);
  return 0;
}
int32_t mFldSize(void* d, ScriptValue* out) {
  const int32_t i = fieldArg(dataOf(d), 1);
  setResultInt(out, i >= 0 ? dataOf(d)->s->fields[i].size : 0);
  return 0;
}
int32_t mRecSize(void* d, ScriptValue* out) {
  setResultInt(out, dataOf(d)->s ? StrucRecordLength(dataOf(d)->s) : 0);
  return 0;
}
int32_t mClear(void* d, ScriptValue*) {
  RecObj* r = dataOf(d);
  if (r->s && r->buffer) StrucClearRecord(r->s, r->buffer, StrucRecordLength(r->s));
  return 0;
}
// True only when the argument served as a source. False means either that a table is open and
// nothing changed, or that the object now has a fresh zeroed buffer of its own.
int32_t mSetRecordAddr(void* d, ScriptValue* out) {
  RecObj* r = dataOf(d);
  setResultBool(out, r->table ? false
                              : setRecordAddr(r, ktlArg(1), ktlArgWhole(2, 0), ktlArgWhole(3, 0),
                                              ktlArgBool(4, false)));
  return 0;
}

// The dictionary's value type of a field for GetFldInfo.
int32_t infoType(int32_t type) {
  const ScriptThreadState* st = ktlThreadState();
  // Only types 6, 14, 15 and 16 depend on this: they are reported as numeric in money mode 2 and
  // as money otherwise. Type 25 is numeric in every mode.
  const bool numeric = st && st->moneyMode == 2;
  switch (type) {
    case 0:
    case 1:
    case 13:
      return kValInteger;
    case 2:
    case 3:
    case 4:
    case 5:
    case 17:
      return kValDouble;
    case 6:
    case 14:
    case 15:
    case 16:
      return numeric ? kValNumeric : kValMoney;
    case 25:
      return kValNumeric;
    case 7:
    case 8:
    case 12:
    case 18:
      return kValString;
    case 9:
      return kValDate;
    case 10:
    case 11:
      return kValTime;
    case 26:
      return kValBigInt;
    default:
      return 0;
  }
}

// The caller's counter moves on with each push, so the order of the calls is the layout of the
// array.
void pushInt(void* array, int32_t* n, int32_t v) {
  ScriptValue c;
  ktlValInit(&c);
  ktlValSet(&c, kValInteger, &v);
  ktlArraySetElem(array, (*n)++, &c);
}

void pushText(void* array, int32_t* n, const char* text) {
  ScriptValue c;
  ktlValInit(&c);
  ktlValSet(&c, kValString, text ? text : "");
  ktlArraySetElem(array, (*n)++, &c);
  // A string cell may hold storage of its own, so it is cleared after use; the integer cell in
  // pushInt has none to give back.
  ktlValClear(&c);
}

// Passes the array to the result cell as an object. When the array could not be made, the result
// is left cleared.
void returnArray(ScriptValue* out, TArray* a) {
  if (!out) return;
  ktlValClear(out);
  if (!a) return;
  out->type = kValObject;
  out->p = a;
}

// The array is flat, with five elements per field: name, value type, size, scale and width. Field
// 2 thus takes elements 10 to 14. Scripts depend on this step of five, so an added value would
// shift all later fields.
int32_t mGetFldInfo(void* d, ScriptValue* out) {
  const RecObj* r = dataOf(d);
  TArray* a = ktlArrayNewDefault();
  int32_t n = 0;
  for (int32_t i = 0; a && r->s && i < r->s->fieldCount; ++i) {
    const BtStrucField& f = r->s->fields[i];
    pushText(a, &n, ibfFieldName(r->s, i));
    pushInt(a, &n, infoType(f.type));
    pushInt(a, &n, f.size);
    const bool text = infoType(f.type) == kValString;
    // Text fields report scale 0 even if their view has one. A width of -1 marks a field that is
    // hidden or has no view.
    pushInt(a, &n, text || !r->s->views ? 0 : r->s->views[i].scale);
    pushInt(a, &n, r->s->views && !r->s->views[i].hidden ? r->s->views[i].width : -1);
  }
  returnArray(out, a);
  return 0;
}

// Also flat, with five elements per key segment: key number, segment number, field, 1 for
// ascending or 0 for descending, and a constant 0. Segment 1 starts at element 5. Without key
// attributes each segment counts as ascending.
int32_t mGetKeyInfo(void* d, ScriptValue* out) {
  const RecObj* r = dataOf(d);
  TArray* a = ktlArrayNewDefault();
  int32_t n = 0;
  for (int32_t i = 0; a && r->s && i < r->s->segCount; ++i) {
    const BtStrucSeg& seg = r->s->segs[i];
    const bool descending = r->s->keyAttrs && (r->s->keyAttrs[i].flags & 0x40);
    pushInt(a, &n, seg.keyNum);
    pushInt(a, &n, seg.segNum);
    pushInt(a, &n, seg.field);
    pushInt(a, &n, descending ? 0 : 1);
    pushInt(a, &n, 0);
  }
  returnArray(out, a);
  return 0;
}

// item(i or name): the field's value; without a field "Container of
// fields".  A method, so that the field can be given as its argument.
int32_t mItem(void* d, ScriptValue* out) {
  const RecObj* r = dataOf(d);
  // The object itself is argument 0, so a count above 1 means that a field was given.
  const int32_t i = ktlParmCount() > 1 ? fieldArg(r, 1) : -1;
  if (i < 0 || !r->buffer) {
    setResultText(out, cp866Stored<cp866Lit("Container of fields")>.data());
    return 0;
  }
  if (!out) return 0;
  ktlValClear(out);
  recFieldToValue(r->buffer, r->s, out, i, r->cnvMode);
  return 0;
}
// Each read makes a new TRecord tied to this object by address and serial. It copies no field
// data, so changes to the buffer show through it. The result stays cleared if the object could not
// be made.
int32_t getRec(void* d, ScriptValue* out) {
  ktlValClear(out);
  ExtClassObj* cls = extClassFind("TRecord");
  void* data = nullptr;
  void* object = cls ? extObjMember(cls, 0, &data) : nullptr;
  if (!object || !data) return 0;
  *static_cast<RecordData*>(data) = {dataOf(d), dataOf(d)->serial, {}, -1};
  out->type = kValObject;
  out->p = object;
  return 0;
}
int32_t getTblName(void* d, ScriptValue* out) {
  setResultText(out, dataOf(d)->tblName.c_str());
  return 0;
}
// The name given to the constructor wins; without one, the host's setting is used, or an empty
// string when that is missing too.
std::string dicNameOf(const RecObj* r) {
  const ScriptThreadState* st = ktlThreadState();
  return r->hasDicName ? r->dicName : st && st->hostSettings[0] ? st->hostSettings[0] : "";
}
int32_t getDicName(void* d, ScriptValue* out) {
  setResultText(out, dicNameOf(dataOf(d)).c_str());
  return 0;
}
int32_t getCnvMode(void* d, ScriptValue* out) {
  setResultInt(out, dataOf(d)->cnvMode);
  return 0;
}
// Values of other types are ignored, leaving the mode as it was.
int32_t putCnvMode(void* d, ScriptValue* v) {
  if (v->type == kValInteger) dataOf(d)->cnvMode = v->i;
  if (v->type == kValBigInt) dataOf(d)->cnvMode = int32_t(v->i64);
  return 0;
}
int32_t getKeyNum(void* d, ScriptValue* out) {
  setResultInt(out, dataOf(d)->keyNum);
  return 0;
}
int32_t putKeyNum(void* d, ScriptValue* v) {
  RecObj* r = dataOf(d);
  // Other types become -2, which the range check rejects together with real out-of-range numbers.
  // Thus -1 and 0 to 2147483647 are accepted, and 2147483648 leaves the key unchanged.
  int64_t k = v->type == kValInteger ? v->i : v->type == kValBigInt ? v->i64 : -2;
  if (k < -1 || k > INT32_MAX) return 0;
  r->keyNum = int32_t(k);
  // The open table keeps its own copy of the key number, which must follow for later table calls
  // to see the change.
  if (r->table) r->table->table.keyNum = r->keyNum;
  return 0;
}
int32_t getOpenMode(void* d, ScriptValue* out) {
  setResultInt(out, dataOf(d)->openMode);
  return 0;
}

// The record procedures as TBFile methods: the object is argument 0.
template <void (*proc)()>
int32_t viaProc(void*, ScriptValue* out) {
  proc();
  ScriptValue* ret = ktlRetCell();
  if (out && ret && out != ret) {
    ktlValClear(out);
    ktlValCopy(ret, out);
  }
  return 0;
}

// Serves AddFilter and DropFilter, which answer false and leave the object untouched.
int32_t mFalse(void*, ScriptValue* out) {
  setResultBool(out, false);
  return 0;
}

int32_t handlerInit(void* d, void* word) {
  const int32_t a = firstArg(word);
  if (a >= 0) initHandler(dataOf(d), a);
  return 0;
}
int32_t fileInit(void* d, void* word) {
  const int32_t a = firstArg(word);
  if (a >= 0) initFile(dataOf(d), a);
  return 0;
}
int32_t constructor(void* d, void*) {
  // The class system supplies raw memory of sizeof(RecObj), so the object is built in place. It is
  // entered in live only with its serial set, both under one lock, so ownerOf cannot see it with
  // serial 0.
  RecObj* r = new (d) RecObj;
  r->state = ktlThreadState();
  std::lock_guard<std::mutex> hold(liveLock);
  r->serial = ++lastSerial;
  live.insert(r);
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  RecObj* r = dataOf(d);
  {
    std::lock_guard<std::mutex> hold(liveLock);
    // Leaving live comes before release, so a TRecord looking up its owner from here on gets null,
    // not an object being taken apart.
    live.erase(r);
  }
  release(r);
  r->~RecObj();
  return 0;
}

template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

#define KT_METHOD(name, f) \
  { name, -1, kMemberMethod, fn(f), nullptr, 0, 0, 0, 0 }
// The getter is wrapped here but the setter is not, so callers write fn(put), or nullptr for a
// read-only property.
#define KT_PROP(name, get, put) \
  { name, -1, kMemberAccessor, fn(get), put, 0, 0, 0, 0 }
// Members common to both classes. Each must cope with an object that has no table, since a
// TRecHandler never opens one.
#define KT_HANDLER_MEMBERS                                                                \
  KT_METHOD("item", mItem), KT_PROP("rec", getRec, nullptr),                              \
      KT_PROP("TblName", getTblName, nullptr), KT_PROP("DicName", getDicName, nullptr),   \
      KT_PROP("CnvMode", getCnvMode, fn(putCnvMode)), KT_METHOD("FldNumber", mFldNumber), \
      KT_METHOD("FldIndex", mFldIndex), KT_METHOD("FldName", mFldName),                   \
      KT_METHOD("FldOffset", mFldOffset), KT_METHOD("RecSize", mRecSize),                 \
      KT_METHOD("Clear", mClear), KT_METHOD("SetRecordAddr", mSetRecordAddr),             \
      KT_METHOD("GetFldInfo", mGetFldInfo), KT_METHOD("GetKeyInfo", mGetKeyInfo),         \
      KT_METHOD("FldSize", mFldSize)
// The init, constructor and destructor entries, known by their ids -3, -8 and -7, followed by the
// entry with a null name that ends the table. It must therefore come last in a member list.
#define KT_SPECIALS(init)                                             \
  {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},             \
      {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},  \
      {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0}, { \
    nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0                       \
  }

KtlMemberRec handlerMembers[] = {KT_HANDLER_MEMBERS, KT_SPECIALS(handlerInit)};

}  // namespace

namespace {

KtlMemberRec fileMembers[] = {
    KT_HANDLER_MEMBERS,
    KT_PROP("KeyNum", getKeyNum, fn(putKeyNum)),
    KT_PROP("OpenMode", getOpenMode, nullptr),
    KT_METHOD("Next", viaProc<ibfProcNext>),
    KT_METHOD("Prev", viaProc<ibfProcPrev>),
    KT_METHOD("GetPos", viaProc<ibfProcGetPos>),
    KT_METHOD("GetDirect", viaProc<ibfProcGetDirect>),
    KT_METHOD("Insert", viaProc<ibfProcInsert>),
    KT_METHOD("Update", viaProc<ibfProcUpdate>),
    KT_METHOD("Delete", viaProc<ibfProcDelete>),
    KT_METHOD("GetEQ", viaProc<ibfProcGetEQ>),
    KT_METHOD("GetGE", viaProc<ibfProcGetGE>),
    KT_METHOD("GetLE", viaProc<ibfProcGetLE>),
    KT_METHOD("GetGT", viaProc<ibfProcGetGT>),
    KT_METHOD("GetLT", viaProc<ibfProcGetLT>),
    KT_METHOD("Rewind", viaProc<ibfProcRewind>),
    KT_METHOD("NRecords", viaProc<ibfProcNRecords>),
    KT_METHOD("VarSize", viaProc<ibfProcGetVarSize>),
    KT_METHOD("FileName", viaProc<ibfProcFileName>),
    KT_METHOD("PackVarBuff", viaProc<ibfProcPackVarBuff>),
    KT_METHOD("UnPackVarBuff", viaProc<ibfProcUnPackVarBuff>),
    KT_METHOD("WriteBlob", viaProc<ibfProcWriteBlob>),
    KT_METHOD("ReadBlob", viaProc<ibfProcReadBlob>),
    KT_METHOD("AddFilter", mFalse),
    KT_METHOD("DropFilter", mFalse),
    KT_METHOD("ClearBlob", viaProc<ibfProcClearBlob>),
    KT_METHOD("RewindBlob", viaProc<ibfProcRewindBlob>),
    KT_SPECIALS(fileInit),
};

// A TRecord made by name has no owner until a record object hands it out.
int32_t recordConstructor(void* d, void*) {
  *static_cast<RecordData*>(d) = {nullptr, 0, {}, -1};
  return 0;
}

// There is no destructor entry, as RecordData owns nothing that would need freeing.
KtlMemberRec recordMembers[] = {{"", -8, kMemberMethod, fn(recordConstructor), nullptr, 0, 0, 0, 0},
                                {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0}};
// The setter stands before the getter. Both have the same signature, so swapping them would
// compile and turn reads into writes.
const KtlDynamicMembers recordFields = {recordCount, recordFind, recordPut, recordGet, nullptr};
// Field indexes are property ids up to this count.
inline constexpr int32_t kRecordFieldIds = 4096;
KtlClassDesc recordClass = {"TRecord",
                            sizeof(RecordData),
                            recordMembers,
                            1,
                            1,
                            0,
                            0,
                            &recordFields,
                            kRecordFieldIds,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};

KtlClassDesc handlerClass = {"TRecHandler",
                             sizeof(RecObj),
                             handlerMembers,
                             1,
                             1,
                             0,
                             0,
                             nullptr,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
// The size must be that of RecObj, as for handlerClass, because dataOf treats the data of both
// classes as that type.
KtlClassDesc fileClass = {
    "TBFile", sizeof(RecObj), fileMembers, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Gives null for an object of neither class, which the functions below test before using it.
RecObj* recOf(void* object) { return dataOf(ktlRecObjOf(object)); }

}  // namespace

namespace {

// What a stream's Write2/Read2 moves of a record object: its record.
bool streamRecord(void* object, KtlStreamRecord* out) {
  RecObj* r = recOf(object);
  if (!r || !r->s) return false;
  void* buffer = r->buffer ? r->buffer : r->table ? r->table->table.record : nullptr;
  if (!buffer) return false;
  *out = KtlStreamRecord{buffer, StrucRecordLength(r->s)};
  return true;
}

}  // namespace

// Must run before scripts use these objects: getRec finds TRecord by its name, and streams reach
// records only through the function set here.
void ktlRegisterRecObjects() {
  ktlCreateObject(&recordClass, 1, 1);
  ktlCreateObject(&handlerClass, 1, 1);
  ktlCreateObject(&fileClass, 1, 1);
  ktlStreamSetRecordAccess(streamRecord);
}

// Tries TBFile first and then TRecHandler. Callers can treat either result as a RecObj, as both
// classes use that layout.
void* ktlRecObjOf(void* object) {
  if (!object) return nullptr;
  if (void* data = extObjClassData(&fileClass, object)) return data;
  return extObjClassData(&handlerClass, object);
}

const BtStruct* ktlRecObjStruct(void* object) {
  RecObj* r = recOf(object);
  return r ? r->s : nullptr;
}
void* ktlRecObjBuffer(void* object) {
  RecObj* r = recOf(object);
  return r ? r->buffer : nullptr;
}
BtStrucTable* ktlRecObjTable(void* object) {
  RecObj* r = recOf(object);
  return r ? r->table : nullptr;
}
// An open table gives the name it holds; otherwise the table name kept by the constructor is
// returned. The text belongs to the object, so it must not be kept past its release.
const char* ktlRecObjFileName(void* object) {
  RecObj* r = recOf(object);
  if (!r) return "";
  if (r->table) return r->table->table.name;
  return r->tblName.c_str();
}
void ktlRecObjClear(void* object) {
  if (RecObj* r = recOf(object)) mClear(r, nullptr);
}
bool ktlRecObjNext(void* object, bool back) {
  RecObj* r = recOf(object);
  return r && r->table && ibfRecNext(r->table, back);
}
// Refused while a table is open, as the buffer must remain the table's record. With owned set, the
// address must come from the allocator that ktlFree serves, because letBufferGo will free it
// there.
bool ktlRecObjSetBuffer(void* object, void* address, bool owned) {
  RecObj* r = recOf(object);
  if (!r || r->table) return false;
  letBufferGo(r);
  r->buffer = address;
  r->owned = owned;
  return true;
}
// Here first is the position of the source among the current call's arguments; index, offset and
// whole follow it. With first 2 they are arguments 3, 4 and 5.
bool ktlRecObjSetRecordAddr(void* object, int32_t first) {
  RecObj* r = recOf(object);
  return r && !r->table &&
         setRecordAddr(r, ktlArg(first), ktlArgWhole(first + 1, 0), ktlArgWhole(first + 2, 0),
                       ktlArgBool(first + 3, false));
}

// Empties only the objects of the calling thread. They are gathered under the lock and released
// after it is dropped, so the lock is not held while tables are detached. The objects stay in live
// and still get their destructor later, and until then their members find no structure or buffer.
void ktlRecObjReleaseAll() {
  ScriptThreadState* st = ktlThreadState();
  std::vector<RecObj*> mine;
  {
    std::lock_guard<std::mutex> hold(liveLock);
    for (RecObj* r : live)
      if (r->state == st) mine.push_back(r);
  }
  for (RecObj* r : mine) release(r);
}

const char* ktlRecObjTblName(void* object) {
  RecObj* r = recOf(object);
  return r ? r->tblName.c_str() : "";
}
std::string ktlRecObjDicName(void* object) {
  RecObj* r = recOf(object);
  return r ? dicNameOf(r) : "";
}

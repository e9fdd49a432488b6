/*
 * Gives scripts the classes TImage and TImageList and the function ImageViewer, on top of the
 * native pictures and lists. Each script instance is a MediaData with one native object, owned or
 * borrowed. Borrowed ones are kept in a map shared by the process, so that the destruction hook
 * can give their viewers an empty replacement. Methods take arguments from the current script
 * frame, work on the native object and mostly leave a code in lastError. ktlMediaModule has to run
 * first, as it installs the hook and registers the classes that the object-making functions look
 * up by name.
 */
#include "ktl/media/ktlmedia.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlstream.h"
#include "ktl/ktlvalue.h"

namespace {

// The instance data of both classes. With owns set, the native object is deleted on detaching;
// with owns clear and a native object present, the views map holds an entry for this instance.
// native can be null when an allocation failed.
struct MediaData {
  void* outer;
  CKTImageBase* native;
  // Code of the last call that reports one, 0 for success. Copy and Delete, for example, leave it
  // alone.
  int32_t lastError;
  uint8_t owns;
};
MediaData* dataOf(void* d) { return static_cast<MediaData*>(d); }
// The cast does not look at the kind, so this belongs only in functions of the TImage table, and
// listOf only in those of the list table. Functions used by both tables go through the base
// pointer.
CKTImage* pictureOf(void* d) { return static_cast<CKTImage*>(dataOf(d)->native); }
CKTImageList* listOf(void* d) { return static_cast<CKTImageList*>(dataOf(d)->native); }

// The script objects that show a native object they do not own: when it
// is destroyed they take an empty one of their own, so that none of them
// reads a freed picture.
std::mutex viewsLock;
// A multimap, since several script objects may show the same native object. Use it only with
// viewsLock held.
std::multimap<CKTImageBase*, MediaData*>& views() {
  static std::multimap<CKTImageBase*, MediaData*> map;
  return map;
}
// Removes the entry of this one instance, leaving other viewers of the same object. The caller
// already holds viewsLock, which is not recursive, so it must not be taken here. An instance
// without an entry changes nothing.
void unview(MediaData* m) {
  auto [from, to] = views().equal_range(m->native);
  for (auto it = from; it != to; ++it)
    if (it->second == m) {
      views().erase(it);
      return;
    }
}
void nativeGone(CKTImageBase* gone) {
  std::lock_guard<std::mutex> hold(viewsLock);
  auto [from, to] = views().equal_range(gone);
  for (auto it = from; it != to; ++it) {
    MediaData* m = it->second;
    // The base destructor calls this, when the derived part is already gone. kind() reads a plain
    // base field and still works; virtual calls or casts to the derived class would not.
    if (gone->kind() == kImageKindList)
      m->native = new (std::nothrow) CKTImageList();
    else
      m->native = new (std::nothrow) CKTImage();
    // Set even if the allocation gave null: the instance no longer borrows anything, and deleting
    // null later does nothing.
    m->owns = 1;
  }
  // Erased together after the loop, because erasing inside it would invalidate the iterator in
  // use.
  views().erase(from, to);
}

// Points an instance at another native object, or at none, and settles the old one: an owned
// object is deleted, a borrowed one only loses its map entry. Passing the object already held
// never deletes it.
void attach(MediaData* m, CKTImageBase* native, bool owns) {
  CKTImageBase* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(viewsLock);
    // Must come before native is replaced, as unview finds the entry by the old pointer.
    if (!m->owns) unview(m);
    if (m->owns && m->native != native) old = m->native;
    m->native = native;
    m->owns = owns ? 1 : 0;
    if (native && !owns) views().emplace(native, m);
  }
  // Deleted after the lock is released: the destructor calls nativeGone, which takes viewsLock
  // itself and would deadlock on it. Deleting a list can also destroy its owned pictures, each
  // with its own hook call.
  delete old;
}

void setBool(ScriptValue* out, bool v) {
  if (!out) return;
  const uint8_t b = v ? 1 : 0;
  ktlValClear(out);
  ktlValSet(out, kValBool, &b);
}
void setInt(ScriptValue* out, int32_t v) {
  if (!out) return;
  ktlValClear(out);
  ktlValSet(out, kValInteger, &v);
}
// The common ending of methods: the code goes to LastError and the script gets true only for 0.
// The function result is 0 whatever the code, so a failed operation shows only in those two
// places.
int32_t answer(void* d, ScriptValue* out, int32_t code) {
  dataOf(d)->lastError = code;
  setBool(out, code == 0);
  return 0;
}

// The stream behind a script object, counted: a TStream's or a KTCOM
// object's IKtStream.
IKtStream* streamOfArg(const ScriptValue* arg, int32_t* code) {
  // Code 1 means the argument is no object, 2 an object without a stream. A stream that is
  // returned carries a reference which the caller has to release.
  if (arg->type != kValObject || !arg->p) {
    *code = 1;
    return nullptr;
  }
  IKtStream* s = ktlStreamTake(arg->p);
  if (!s) *code = 2;
  return s;
}

// Needs a size above 0, which both callers check first. A negative one would become a huge size_t
// and throw length_error, which is not caught here.
bool allocate(std::vector<uint8_t>* buffer, int32_t size) {
  try {
    buffer->resize(size_t(size));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Builds the whole stored form in memory before it moves or writes the stream, so a picture that
// cannot be stored leaves the stream untouched. Positive codes are made here: 3 nothing to store,
// 4 no memory, 5 seek failed, 6 short write. Negative ones come from the native object, whose code
// the empty branch below keeps.
int32_t storeTo(CKTImageBase* native, const ScriptValue* arg) {
  int32_t code = 0;
  IKtStream* s = streamOfArg(arg, &code);
  if (!s) return code;
  const int32_t size = native ? native->byteSize(false) : 0;
  std::vector<uint8_t> buffer;
  if (size <= 0) {
    code = 3;
  } else if (!allocate(&buffer, size)) {
    code = 4;
  } else if ((code = native->storeToBuffer(buffer.data(), false)) != 0) {
  } else if (ktStrmSeek(s, 0, 0) != 0) {
    code = 5;
  } else {
    int32_t put = 0;
    if (ktStrmWrite(s, buffer.data(), size, &put) != 0 || put != size) code = 6;
  }
  // Reached on every path once the stream was taken, which is why the steps above set a code
  // instead of returning.
  ktRelease(s);
  return code;
}

// Reads the stream from its start to its end, wherever it stood, and hands all of it to the native
// object as one stored form. Codes are numbered as in storeTo, with 3 for an empty or unmeasurable
// stream and 6 for a short read. The native object is not touched until every byte has arrived.
int32_t restoreFrom(CKTImageBase* native, const ScriptValue* arg) {
  int32_t code = 0;
  IKtStream* s = streamOfArg(arg, &code);
  if (!s) return code;
  int32_t size = 0;
  std::vector<uint8_t> buffer;
  if (!native || ktStrmSize(s, &size) != 0 || size <= 0) {
    code = 3;
  } else if (!allocate(&buffer, size)) {
    // The stream's own size bounds the buffer: nothing the data claims
    // grows it.
    code = 4;
  } else if (ktStrmSeek(s, 0, 0) != 0) {
    code = 5;
  } else {
    int32_t got = 0;
    if (ktStrmRead(s, buffer.data(), size, &got) != 0 || got != size)
      code = 6;
    else if (native->kind() == kImageKindList)
      code = native->loadFromBuffer(buffer.data(), size);
    else
      code = static_cast<CKTImage*>(native)->loadFromBufferEx(buffer.data(), size, false, nullptr);
  }
  ktRelease(s);
  return code;
}

// A TImage argument's picture, null for another value; *isImage tells a
// TImage holding none from a value that is no TImage.
CKTImage* imageArg(const ScriptValue* arg, bool* isImage) {
  *isImage = false;
  if (arg->type != kValObject || !arg->p) return nullptr;
  void* data = nullptr;
  if (!extObjStrucField("TImage", arg->p, &data) || !data) return nullptr;
  *isImage = true;
  return static_cast<CKTImage*>(dataOf(data)->native);
}

// The arguments of an initialiser: from the cell the word points at.
std::vector<const ScriptValue*> initArgs(void* word) {
  // The starting cell is found by address. With three arguments and word pointing at the second,
  // the answer is the second and third; if no cell matches, it is empty. The pointers lead into
  // the frame, so they are good only during the call.
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlFrameArgCount(st);
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  std::vector<const ScriptValue*> out;
  for (; n < count; ++n) out.push_back(ktlFrameArg(n, st));
  return out;
}

// Index arguments: an INTEGER, else the current item.
int32_t indexArg(int32_t i) { return ktlArgIsInt(i) ? ktlArgInt(i, -1) : -1; }

template <class F>
void* fn(F f) {
  // The member tables keep functions of several signatures in one pointer column. The cast drops
  // the type, so the compiler cannot tell when a function is put in a row of another shape.
  return reinterpret_cast<void*>(f);
}

// ---- TImage

int32_t imgLoad(void* d, ScriptValue* out) {
  // Code 1 is a missing name; 2 covers a file that is empty, cannot be opened or is over the size
  // limit. The limit is tested without its message box, so a script learns of it only through the
  // code.
  const char* name = ktlArgFilled(1);
  if (!name) return answer(d, out, 1);
  const int32_t size = CKTImage::fileSize(name);
  if (size <= 0 || !CKTImage::sizeAllowed(size, false)) return answer(d, out, 2);
  return answer(d, out, pictureOf(d)->loadFromFile(name));
}
int32_t imgSave(void* d, ScriptValue* out) {
  // Without a filled argument the name is null, and saveToFile falls back on the picture's own
  // name.
  return answer(d, out, pictureOf(d)->saveToFile(ktlArgFilled(1)));
}
int32_t imgClear(void* d, ScriptValue*) {
  pictureOf(d)->clear(ktlArgBool(1, false));
  return 0;
}
int32_t imgCopy(void* d, ScriptValue* out) {
  bool isImage = false;
  const CKTImage* from = imageArg(ktlArg(1), &isImage);
  setBool(out, from && pictureOf(d)->copyFrom(*from, ktlArgBool(2, false)));
  return 0;
}
int32_t imgStore(void* d, ScriptValue* out) {
  return answer(d, out, storeTo(dataOf(d)->native, ktlArg(1)));
}
int32_t imgRestore(void* d, ScriptValue* out) {
  return answer(d, out, restoreFrom(dataOf(d)->native, ktlArg(1)));
}
int32_t getName(void* d, ScriptValue* out) {
  ktlValClear(out);
  ktlValSet(out, kValString, pictureOf(d)->name().c_str());
  return 0;
}
int32_t getSize(void* d, ScriptValue* out) {
  setInt(out, pictureOf(d)->dataSize());
  return 0;
}
int32_t getLastError(void* d, ScriptValue* out) {
  setInt(out, dataOf(d)->lastError);
  return 0;
}
int32_t putStamp(ScriptValue* out, ImageStamp s) {
  const uint32_t words[2] = {s.date, s.time};
  ktlValClear(out);
  ktlValSet(out, kValDateTime, words);
  return 0;
}
int32_t getCreateDT(void* d, ScriptValue* out) { return putStamp(out, pictureOf(d)->created()); }
int32_t getModifyDT(void* d, ScriptValue* out) { return putStamp(out, pictureOf(d)->modified()); }
int32_t getLoadDT(void* d, ScriptValue* out) { return putStamp(out, pictureOf(d)->loaded()); }
int32_t getReadOnly(void* d, ScriptValue* out) {
  setBool(out, dataOf(d)->native->readOnly());
  return 0;
}
int32_t putReadOnly(void* d, ScriptValue* value) {
  if (value->type == kValBool) dataOf(d)->native->setReadOnly(value->bytes[0] != 0);
  return 0;
}

// With no arguments the new picture stays empty. A string is loaded as a file and sets LastError;
// a TImage is copied, data alone when a BOOLEAN true follows it. Other values are passed over.
int32_t imgInit(void* d, void* word) {
  const std::vector<const ScriptValue*> args = initArgs(word);
  if (args.empty()) return 0;
  CKTImage* p = pictureOf(d);
  if (args[0]->type == kValString) {
    dataOf(d)->lastError = p->loadFromFile(args[0]->s);
  } else {
    bool isImage = false;
    const CKTImage* from = imageArg(args[0], &isImage);
    const bool dataOnly = args.size() > 1 && args[1]->type == kValBool && args[1]->bytes[0];
    if (from) p->copyFrom(*from, dataOnly);
  }
  return 0;
}

// Overwrites the instance data without freeing anything, so it may run only on fresh memory: a
// native object already held there would be lost.
template <class Native>
void start(MediaData* m) {
  *m = MediaData{};
  m->native = new (std::nothrow) Native();
  m->owns = m->native ? 1 : 0;
  m->lastError = m->native ? 0 : 1;
}
// Without the native object there is no instance.
template <class Native>
intptr_t constructor2(void* d, void* outer) {
  start<Native>(dataOf(d));
  dataOf(d)->outer = outer;
  return dataOf(d)->native ? reinterpret_cast<intptr_t>(d) : 0;
}
// Does the same start as constructor2 but answers the other way round: here 0 is success and 1
// failure, there 0 is failure and success is the instance pointer. The outer pointer is not kept.
template <class Native>
int32_t constructor(void* d, void*) {
  start<Native>(dataOf(d));
  return dataOf(d)->native ? 0 : 1;
}
int32_t nothing(void*, void*) { return 0; }
int32_t destructor(void* d, ScriptValue*) {
  // An owned native object is deleted, a borrowed one stays alive and only loses this viewer.
  attach(dataOf(d), nullptr, false);
  return 0;
}

// Rows with a name are what scripts see. Those with an empty name are told apart by their number:
// -3 the initialiser, -9 and -8 the two constructors, -7 the destructor. The null name ends the
// table.
KtlMemberRec imageMembers[] = {
    {"Load", -1, kMemberMethod, fn(imgLoad), nullptr, 0, 0, 0, 0},
    {"Save", -1, kMemberMethod, fn(imgSave), nullptr, 0, 0, 0, 0},
    {"Clear", -1, kMemberMethod, fn(imgClear), nullptr, 0, 0, 0, 0},
    {"Copy", -1, kMemberMethod, fn(imgCopy), nullptr, 0, 0, 0, 0},
    {"Store", -1, kMemberMethod, fn(imgStore), nullptr, 0, 0, 0, 0},
    {"Restore", -1, kMemberMethod, fn(imgRestore), nullptr, 0, 0, 0, 0},
    {"Name", -1, kMemberAccessor, fn(getName), nullptr, 0, 0, 0, 0},
    {"Size", -1, kMemberAccessor, fn(getSize), nullptr, 0, 0, 0, 0},
    {"LastError", -1, kMemberAccessor, fn(getLastError), nullptr, 0, 0, 0, 0},
    {"CreateDT", -1, kMemberAccessor, fn(getCreateDT), nullptr, 0, 0, 0, 0},
    {"ModifyDT", -1, kMemberAccessor, fn(getModifyDT), nullptr, 0, 0, 0, 0},
    {"LoadDT", -1, kMemberAccessor, fn(getLoadDT), nullptr, 0, 0, 0, 0},
    {"ReadOnly", -1, kMemberAccessor, fn(getReadOnly), fn(putReadOnly), 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(imgInit), nullptr, 0, 0, 0, 0},
    {"", -11, kMemberMethod, fn(nothing), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2<CKTImage>), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor<CKTImage>), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};
// The instance size must stay that of MediaData, as dataOf casts the instance memory straight to
// it.
KtlClassDesc imageClass = {
    "TImage", sizeof(MediaData), imageMembers, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// ---- TImageList

// A file's new owned picture appended: the load's code, 3 when it could not
// be made, 4 when it could not be added.
int32_t addFile(CKTImageList* list, const char* name) {
  CKTImage* p = new (std::nothrow) CKTImage();
  if (!p) return 3;
  // Until add succeeds the picture belongs to this function, so both failures delete it;
  // afterwards the list destroys it.
  if (const int32_t rc = p->loadFromFile(name)) {
    delete p;
    return rc;
  }
  if (!list->add(p, true)) {
    delete p;
    return 4;
  }
  return 0;
}

// The limit comes first, so a full list answers 2 for any argument. A file name creates a picture
// the list owns. A TImage is shared, not copied: the list holds the script object's own picture
// without owning it, and later changes show in both. Code 1 is a wrong argument, 5 a TImage
// holding no picture, 6 a refused add.
int32_t lstAdd(void* d, ScriptValue* out) {
  CKTImageList* list = listOf(d);
  if (list->count() >= imageMaxCount()) return answer(d, out, 2);
  const ScriptValue* a = ktlArg(1);
  if (a->type == kValString) return answer(d, out, addFile(list, a->s));
  bool isImage = false;
  CKTImage* p = imageArg(a, &isImage);
  if (!isImage) return answer(d, out, 1);
  if (!p) return answer(d, out, 5);
  return answer(d, out, list->add(p, false) ? 0 : 6);
}
int32_t lstGet(void* d, ScriptValue* out) {
  CKTImage* p = listOf(d)->itemAt(indexArg(1));
  ktlValClear(out);
  if (!p) {
    dataOf(d)->lastError = 2;
    return 0;
  }
  // The new object borrows the list's picture, so changes made through it reach the list. If the
  // item is destroyed first, the hook leaves the object with an empty picture.
  void* object = imageObjectNew(p);
  dataOf(d)->lastError = object ? 0 : 1;
  if (object) {
    out->type = kValObject;
    out->p = object;
  }
  return 0;
}
// The source is the second argument after an index, else the first: Update(2, name) loads into
// item 2, Update(name) into the current one. The item object stays and only its contents change,
// so script objects showing it see the new picture. Code 3 means no item for a file, 6 no item for
// a TImage, 7 that no data was copied.
int32_t lstUpdate(void* d, ScriptValue* out) {
  // Update([index], source): a first INTEGER is the index.
  const bool indexed = ktlArgIsInt(1);
  const int32_t index = indexed ? ktlArgInt(1, -1) : -1;
  const ScriptValue* a = ktlArg(indexed ? 2 : 1);
  CKTImage* item = listOf(d)->itemAt(index);
  MediaData* m = dataOf(d);
  if (a->type == kValString) {
    m->lastError = item ? item->loadFromFile(a->s) : 3;
  } else if (a->type == kValObject) {
    bool isImage = false;
    const CKTImage* from = imageArg(a, &isImage);
    if (!isImage)
      m->lastError = 1;
    else if (!from)
      m->lastError = 5;
    else if (!item)
      m->lastError = 6;
    else
      m->lastError = item->copyFrom(*from, false) ? 0 : 7;
  }
  setBool(out, m->lastError == 0);
  return 0;
}
int32_t lstDelete(void* d, ScriptValue* out) {
  setBool(out, listOf(d)->removeAt(indexArg(1)));
  return 0;
}
int32_t lstClear(void* d, ScriptValue*) {
  listOf(d)->clear(false);
  return 0;
}
int32_t lstPos(void* d, ScriptValue* out) {
  setInt(out, listOf(d)->setCurrent(indexArg(1)));
  return 0;
}
int32_t getCount(void* d, ScriptValue* out) {
  setInt(out, listOf(d)->count());
  return 0;
}

// Takes any mix of file names and TImage objects; empty strings and other values are skipped and
// not counted as tried. The limit is tested again for each argument, because the loop itself fills
// the list. Pictures from TImage objects are shared without ownership, as in lstAdd.
int32_t lstInit(void* d, void* word) {
  CKTImageList* list = listOf(d);
  int32_t tried = 0, added = 0;
  for (const ScriptValue* a : initArgs(word)) {
    if (a->type == kValString && a->s && *a->s) {
      ++tried;
      if (list->count() < imageMaxCount() && addFile(list, a->s) == 0) ++added;
    } else {
      bool isImage = false;
      CKTImage* p = imageArg(a, &isImage);
      if (!isImage) continue;
      ++tried;
      if (p && list->count() < imageMaxCount() && list->add(p, false)) ++added;
    }
  }
  dataOf(d)->lastError = added == tried ? 0 : added;
  return 0;
}

// Store, Restore, LastError and ReadOnly use the same functions as TImage, which is possible
// because those go through the base pointer and, where it matters, ask for the kind.
KtlMemberRec listMembers[] = {
    {"Add", -1, kMemberMethod, fn(lstAdd), nullptr, 0, 0, 0, 0},
    {"Get", -1, kMemberMethod, fn(lstGet), nullptr, 0, 0, 0, 0},
    {"Update", -1, kMemberMethod, fn(lstUpdate), nullptr, 0, 0, 0, 0},
    {"Delete", -1, kMemberMethod, fn(lstDelete), nullptr, 0, 0, 0, 0},
    {"Clear", -1, kMemberMethod, fn(lstClear), nullptr, 0, 0, 0, 0},
    {"Pos", -1, kMemberMethod, fn(lstPos), nullptr, 0, 0, 0, 0},
    {"Store", -1, kMemberMethod, fn(imgStore), nullptr, 0, 0, 0, 0},
    {"Restore", -1, kMemberMethod, fn(imgRestore), nullptr, 0, 0, 0, 0},
    {"Count", -1, kMemberAccessor, fn(getCount), nullptr, 0, 0, 0, 0},
    {"LastError", -1, kMemberAccessor, fn(getLastError), nullptr, 0, 0, 0, 0},
    {"ReadOnly", -1, kMemberAccessor, fn(getReadOnly), fn(putReadOnly), 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(lstInit), nullptr, 0, 0, 0, 0},
    {"", -11, kMemberMethod, fn(nothing), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2<CKTImageList>), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor<CKTImageList>), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};
KtlClassDesc listClass = {"TImageList",
                          sizeof(MediaData),
                          listMembers,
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

void* objectShowing(const char* className, CKTImageBase* native) {
  ExtClassObj* cls = extClassFind(className);
  void* data = nullptr;
  void* object = cls && native ? extObjMember(cls, 0, &data) : nullptr;
  if (!object || !data) return nullptr;
  // Whatever native object the new instance owns is deleted here, and the shown one is entered as
  // borrowed, so the script object never deletes it.
  attach(dataOf(data), native, false);
  return object;
}

// Arguments count from 0 here, while the class methods find their first at 1. A string is shown as
// a file, a TImage through its picture and name; an object without a picture gives false at once,
// and any other value leaves -1, which also answers false.
void biImageViewer() {
  const ScriptValue* a = ktlArg(0);
  const char* title = ktlArgText(1);
  int32_t result = -1;
  if (a->type == kValString && a->s && *a->s) {
    result = imageViewerRun(nullptr, a->s, title, 32);
  } else if (a->type == kValObject) {
    CKTImage* p = imageOfObject(a->p);
    if (!p) {
      ktlRetBool(false);
      return;
    }
    result = imageViewerRun(p, p->name().c_str(), title, 32);
  }
  ktlRetBool(result == 0);
}

}  // namespace

CKTImage* imageOfObject(void* script) {
  void* data = nullptr;
  if (!script || !extObjStrucField("TImage", script, &data) || !data) return nullptr;
  return static_cast<CKTImage*>(dataOf(data)->native);
}
CKTImageList* imageListOfObject(void* script) {
  void* data = nullptr;
  if (!script || !extObjStrucField("TImageList", script, &data) || !data) return nullptr;
  return static_cast<CKTImageList*>(dataOf(data)->native);
}
// The caller gets only the base pointer and has to ask kind() before casting it.
CKTImageBase* imageBaseOfObject(void* script) {
  if (CKTImage* p = imageOfObject(script)) return p;
  return imageListOfObject(script);
}
void* imageObjectNew(CKTImage* picture) { return objectShowing("TImage", picture); }
void* imageListObjectNew(CKTImageList* list) { return objectShowing("TImageList", list); }
void* imageObjectFor(CKTImageBase* native) {
  if (!native) return nullptr;
  if (native->kind() == kImageKindPicture) return imageObjectNew(static_cast<CKTImage*>(native));
  if (native->kind() == kImageKindList)
    return imageListObjectNew(static_cast<CKTImageList*>(native));
  return nullptr;
}

ScriptModule* ktlMediaModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  // The given state is current during registration and the former one comes back at the single
  // exit, also when the module could not be made.
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("ktmedia");
  // A module already present is returned as it is, so repeated calls do not register the classes
  // twice.
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "ktmedia");
    if (m) {
      // Makes the new module current so that the classes and the function are registered into it;
      // the former one is put back before the module is added.
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kModuleNative;
      // Installed before the classes exist, so no script object can borrow a picture while its
      // destruction would go unnoticed.
      imageSetDestroyHook(nativeGone);
      ktlCreateObject(&imageClass, 1, 1);
      ktlCreateObject(&listClass, 1, 1);
      ktlAddProc(kValBool, "ImageViewer", biImageViewer, 0);
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  ktlSwitchState(before);
  return m;
}

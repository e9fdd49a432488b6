// The debugger bridge to a debugger library.
#include "ktl/host/ktldbg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ktexception.h"
#include "files/fsexe.h"
#include "files/fssysname.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"
#include "os/osmodule.h"
#include "ui/con/coninput.h"
#include "ui/con/keyqueue.h"
#include "ui/term/conterm.h"

namespace {

using GetInterfaceFn = DbgLibInterface* (*)();

// Both fields stay null until dbgLibLoad has found a usable interface, and dbgLibRelease sets them
// back, so a non-null iface means that the module is loaded too.
struct Library {
  void* module = nullptr;
  DbgLibInterface* iface = nullptr;
};
Library& lib() {
  static Library l;
  return l;
}

// The kernel's thread number. dbgSessionStop stores it at a stop and post compares it with the
// caller's, so both sides must take it from here.
int32_t threadId() { return int32_t(gettid()); }

}  // namespace

// One script thread under a debugger. The address of libSession is what the library hands back to
// the services, so a session lives on the heap and must not be moved or copied while it is open.
struct DbgSession {
  // 0 for a session served by the loaded library, 1 for one served by the terminal's debugger.
  uint8_t kind = 0;
  DbgLibSession libSession{};
  // The interpreter's own table, called through entry(). The library gets a different table with
  // the same slot layout, made by services(), whose functions turn a call back into a request.
  const KtlDebugApi* api = nullptr;
  ScriptThreadState* state = nullptr;
  // What the stop function returns to the interpreter. It is written by sResume or by request 21
  // before resumed is seen.
  int32_t resumeCode = kDbgContinue;
  uint8_t resumed = 0;
  // The key in sessions() and the first word of a request record. It comes from a counter that is
  // raised before use, so the first session has number 1.
  int32_t number = 0;
  // Remote: the terminal's handle, and whether the stop's own idle turn is
  // delivering the terminal's requests (a resume then needs no wake key).
  uint32_t termHandle = 0;
  bool idleTurn = false;
  // The handles the library knows, by id (index + 1).
  std::vector<void*> handles;
  // The request in progress between a stub and the interpreter thread.
  std::mutex lock;
  // The stubs and the stopped thread share this one condition and wait on it for different things,
  // which is why the changes are announced with notify_all and each wait has its own predicate.
  std::condition_variable wake;
  // For a local session this and the fields below are read and written under the lock. A request
  // is posted only while it is set, and clearing it sends waiting stubs home with 0.
  bool stopped = false;
  // The slot is taken by one request. It stays set until the stub that posted it has collected the
  // answer or withdrawn it, so a second stub cannot overwrite the fields below.
  bool pending = false;
  bool done = false;
  int32_t request = 0;
  // The record and reply belong to the posting stub's call. They are valid only while that stub
  // waits in post, which therefore clears them when it leaves without an answer.
  const std::vector<unsigned char>* record = nullptr;
  std::vector<unsigned char>* reply = nullptr;
  int32_t replyLength = 0;
};

namespace {

// Kept past the static destructors: the sessions end at exit after them.
std::map<int32_t, DbgSession*>& sessions() {
  // The map is allocated and not freed, so that dbgSessionsEnd can still walk it when it runs at
  // exit.
  static auto* list = new std::map<int32_t, DbgSession*>;
  return *list;
}
int32_t nextNumber = 0;

DbgSession* sessionOf(uint32_t word) {
  const auto it = sessions().find(int32_t(word));
  return it == sessions().end() ? nullptr : it->second;
}
// The library knows a session by the address of its libSession, so the search compares addresses
// and does not look inside ls. A pointer to a session already freed is simply not found.
DbgSession* sessionOfLib(DbgLibSession* ls) {
  if (!ls) return nullptr;
  for (auto& [n, s] : sessions())
    if (&s->libSession == ls) return s;
  return nullptr;
}

// Gives a handle its number for the wire. Null is 0; a handle seen before keeps its id, and a new
// one is appended, so the first is 1 and the second 2. Entries are not removed when the object is
// released, because that would shift the ids the debugger already holds.
uint32_t idOf(DbgSession* s, const void* handle) {
  if (!handle) return 0;
  auto it = std::find(s->handles.begin(), s->handles.end(), handle);
  if (it == s->handles.end()) it = s->handles.insert(s->handles.end(), const_cast<void*>(handle));
  return uint32_t(it - s->handles.begin() + 1);
}
template <class T>
T* handleOf(DbgSession* s, uint32_t id) {
  // An id of 0 or one past the end of the table gives null, so an unknown id looks to the caller
  // like a null handle. The stored type is not checked: T must match what the request expects.
  return id && id <= s->handles.size() ? static_cast<T*>(s->handles[id - 1]) : nullptr;
}

// Reading a request record: every read checks the room left.
struct Reader {
  const unsigned char* p;
  int32_t left;
  bool ok = true;
  bool take(int32_t n) {
    if (!ok || left < n) return ok = false;
    left -= n;
    return true;
  }
  uint32_t u32() {
    if (!take(4)) return 0;
    // Copied byte by byte because a word in a record may stand at an unaligned address, for
    // example after a text or a 16-bit field.
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  uint16_t u16() {
    if (!take(2)) return 0;
    const uint16_t v = uint16_t(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
  // The result points into the record itself and lives only as long as it. A text with no zero in
  // the bytes left fails the reader and gives an empty string, so no caller runs past the end.
  const char* text() {
    const void* zero = ok && left > 0 ? std::memchr(p, 0, size_t(left)) : nullptr;
    if (!zero) {
      ok = false;
      return "";
    }
    const char* t = reinterpret_cast<const char*>(p);
    // The length counts the zero, so the next read begins right after it: for "ab" three bytes are
    // taken.
    const int32_t n = int32_t(static_cast<const unsigned char*>(zero) - p + 1);
    take(n);
    p += n;
    return t;
  }
  const unsigned char* bytes(int32_t n) {
    const unsigned char* at = p;
    if (n < 0 || !take(n)) return nullptr;
    p += n;
    return at;
  }
};

// Writing a reply within its buffer.
struct Writer {
  unsigned char* p;
  int32_t room;
  int32_t length = 0;
  bool ok = true;
  void put(const void* v, int32_t n) {
    if (!ok || room - length < n) {
      ok = false;
      return;
    }
    std::memcpy(p + length, v, size_t(n));
    length += n;
  }
  void u32(uint32_t v) { put(&v, 4); }
  void u16(uint16_t v) { put(&v, 2); }
  // A null text is written as an empty one, a single zero byte, which keeps the fields after it in
  // their places.
  void text(const char* t) { put(t ? t : "", int32_t(std::strlen(t ? t : "")) + 1); }
  int32_t answer() const { return ok ? length : 0; }
};

template <class F>
F entry(DbgSession* s, int n) {
  // Slots are numbered from 1 here and from 0 in the table: entry 25 is api->entry[24]. F must be
  // the slot's exact signature, since the cast checks nothing.
  return reinterpret_cast<F>(s->api->entry[n - 1]);
}

// Text fields of a size the request names: at most that many bytes, kept
// within the reply.
std::string sized(int32_t size) { return std::string(size_t(std::max(size, 1)), '\0'); }

// The element answers of requests 10-13 and 33.
int32_t elementReply(DbgSession* s, void* view, ScriptValue* cell, int32_t object,
                     const std::string& name, const std::string& value, const std::string& type,
                     Writer& w) {
  // The order is fixed by viewCall, which reads it back: two words, a 16-bit flag, then name,
  // value and type. The ids come from idOf, so a view or cell met here for the first time is
  // entered in the session's table.
  w.u32(idOf(s, view));
  w.u32(idOf(s, cell));
  w.u16(uint16_t(object));
  w.text(name.c_str());
  w.text(value.c_str());
  w.text(type.c_str());
  return w.answer();
}

// The time of a module's source and its file name: the file's
// modification time, the dictionary text's date at midnight, else now.
struct SourceStamp {
  int64_t when;
  std::string name;
};
SourceStamp sourceStamp(const ScriptModule* module) {
  // Starts with the current time, which remains the answer when there is no module, no usable date
  // or no readable file.
  SourceStamp stamp{int64_t(std::time(nullptr)), ""};
  if (!module) return stamp;
  stamp.name = module->fileName ? module->fileName : "";
  if (module->fromDictionary) {
    const time_t t = time_t(module->timeStamp);
    struct tm parts;
    if (module->timeStamp > 0 && localtime_r(&t, &parts)) {
      // Clearing the clock fields keeps the local day alone, so 15:42:10 becomes 00:00:00 of that
      // day. With tm_isdst at -1, mktime works out for itself whether summer time held at
      // midnight.
      parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
      parts.tm_isdst = -1;
      stamp.when = int64_t(mktime(&parts));
    }
    return stamp;
  }
  struct stat status;
  try {
    if (!stamp.name.empty() && stat(fsToSysName(stamp.name.c_str()).c_str(), &status) == 0)
      stamp.when = int64_t(status.st_mtime);
  } catch (const KTException&) {
    // A name the system cannot take: no file time.
  }
  return stamp;
}

using ViewFn = void* (*)(ScriptThreadState*, void*, ScriptValue**, int32_t*, char*, int32_t,
                         char*, int32_t, char*, int32_t);
using RefreshFn = void (*)(ScriptThreadState*, void*, ScriptValue**, int32_t*, char*, int32_t,
                           char*, int32_t, char*, int32_t);

// Carries out one request on the interpreter's table: arguments are read from r, ids become
// pointers through handleOf, and results go to w with pointers turned back into ids. The answer is
// the reply's length; 0 stands for a refused record, a reply that does not fit or a request that
// has none. The field order in each case must match the stub that sends the request.
int32_t run(DbgSession* s, int32_t request, Reader& r, Writer& w) {
  ScriptThreadState* st = s->state;
  switch (request) {
    case 0: {
      void* frame = handleOf<void>(s, r.u32());
      const int32_t nameSize = r.u16(), moduleSize = r.u16();
      // Tested after the last argument is read and before the interpreter is called, so a short
      // record changes nothing.
      if (!r.ok) return 0;
      void *scope = nullptr, *module = nullptr, *stmt = nullptr;
      int32_t position = 0, length = 0;
      std::string name = sized(nameSize), moduleName = sized(moduleSize);
      using Fn = void* (*)(ScriptThreadState*, void*, void**, void**, void**, int32_t*,
                           int32_t*, char*, int32_t, char*, int32_t);
      void* f = entry<Fn>(s, 1)(st, frame, &scope, &module, &stmt, &position, &length,
                                name.data(), nameSize, moduleName.data(), moduleSize);
      // The four ids go out in the order in which sFrames reads them back: frame, scope, module,
      // statement.
      for (void* h : {f, scope, module, stmt}) w.u32(idOf(s, h));
      w.u32(uint32_t(position));
      w.u32(uint32_t(length));
      w.text(name.c_str());
      w.text(moduleName.c_str());
      return w.answer();
    }
    case 1: {
      void* module = handleOf<void>(s, r.u32());
      const int32_t size = r.u16();
      if (!r.ok) return 0;
      std::string name = sized(size);
      int32_t word = 0;
      using Fn = void* (*)(ScriptThreadState*, void*, char*, int32_t, int32_t*);
      void* m = entry<Fn>(s, 2)(st, module, name.data(), size, &word);
      w.u32(idOf(s, m));
      w.u32(uint32_t(word));
      w.text(name.c_str());
      return w.answer();
    }
    case 2: {
      void* module = handleOf<void>(s, r.u32());
      const int32_t position = int32_t(r.u32()), word = int32_t(r.u32());
      if (!r.ok) return 0;
      int32_t at = 0, length = 0, line = 0;
      using Fn = void* (*)(ScriptThreadState*, void*, int32_t, int32_t, int32_t*, int32_t*,
                           int32_t*);
      void* stmt = entry<Fn>(s, 3)(st, module, position, word, &at, &length, &line);
      w.u32(idOf(s, stmt));
      w.u32(uint32_t(at));
      w.u32(uint32_t(length));
      w.u32(uint32_t(line));
      return w.answer();
    }
    case 3:
    case 4: {
      void* stmt = handleOf<void>(s, r.u32());
      const int32_t value = int32_t(r.u32());
      // Request 4 carries no value, so its record ends after the statement and the read of the
      // second word fails. That failure is expected, and ok therefore counts for request 3 alone.
      if (!stmt || (request == 3 && !r.ok)) return 0;
      if (request == 3)
        entry<void (*)(ScriptThreadState*, void*, int32_t)>(s, 4)(st, stmt, value);
      else
        entry<void (*)(ScriptThreadState*, void*)>(s, 5)(st, stmt);
      return 0;
    }
    case 5:
    case 6: {
      void* module = handleOf<void>(s, r.u32());
      const int32_t count = r.u16();
      // The count is a 16-bit field, which holds the list to 65535 entries before the record has
      // shown whether it really contains them. A record that is too short is refused below, before
      // the interpreter sees the list.
      std::vector<KtlBpEntry> entries(static_cast<size_t>(count));
      for (KtlBpEntry& e : entries) {
        e.value = int32_t(r.u32());
        e.offset = int32_t(r.u32());
      }
      if (!r.ok || !module) return 0;
      using Fn = int32_t (*)(ScriptThreadState*, void*, int32_t, KtlBpEntry*);
      entry<Fn>(s, request == 5 ? 6 : 7)(st, module, count, entries.data());
      // Clearing breakpoints has no reply. Setting them answers 12 bytes for an entry: the
      // statement's id, its offset, and 16 bits each for length and line.
      if (request == 6) return 0;
      for (const KtlBpEntry& e : entries) {
        w.u32(idOf(s, e.statement));
        w.u32(uint32_t(e.offset));
        w.u16(e.length);
        w.u16(e.line);
      }
      return w.answer();
    }
    case 7: {
      void* scope = handleOf<void>(s, r.u32());
      const char* text = r.text();
      if (!r.ok) return 0;
      int32_t target = 0;
      using Fn = void* (*)(ScriptThreadState*, void*, const char*, int32_t*);
      void* watch = entry<Fn>(s, 8)(st, scope, text, &target);
      // A leading word of zero is part of this reply's form. sWatchNew reads and drops it, so the
      // watch id must stay second.
      w.u32(0);
      w.u32(idOf(s, watch));
      w.u32(uint32_t(target));
      return w.answer();
    }
    case 8:
    case 15:
    case 19: {
      void* h = handleOf<void>(s, r.u32());
      if (!r.ok || !h) return 0;
      // These three release a watch (8), a view (15) or a source (19). The handle's place in the
      // id table is kept, so the ids after it do not change.
      entry<void (*)(ScriptThreadState*, void*)>(s, request == 8 ? 9 : request == 15 ? 16 : 21)(
          st, h);
      return 0;
    }
    case 9: {
      void* watch = handleOf<void>(s, r.u32());
      void* frame = handleOf<void>(s, r.u32());
      const int32_t typeSize = int32_t(r.u32()), valueSize = int32_t(r.u32());
      // The sizes come from the record and decide how much is allocated, so they are held to the
      // reply's room first.
      if (!r.ok || typeSize < 0 || valueSize < 0 || typeSize > w.room || valueSize > w.room)
        return 0;
      // Both buffers get the larger size because the value is fetched with it, not with its own.
      // With a type size of 64 and a value size of 16, the value may come back with up to 63
      // characters.
      const int32_t size = std::max(typeSize, valueSize);
      std::string type = sized(size), value = sized(size);
      int32_t object = 0;
      using Fn = ScriptValue* (*)(ScriptThreadState*, void*, void*, int32_t*, char*, intptr_t,
                                  char*, int32_t);
      ScriptValue* cell = entry<Fn>(s, 10)(st, watch, frame, &object, type.data(), typeSize,
                                           value.data(), size);
      // Cuts each text to the size asked for, less one for the zero: in the case of a value size
      // of 16, to 15 characters. A size of 0 leaves an empty text.
      type.resize(std::min(std::strlen(type.c_str()), size_t(std::max(typeSize - 1, 0))));
      value.resize(std::min(std::strlen(value.c_str()), size_t(std::max(valueSize - 1, 0))));
      w.u32(idOf(s, cell));
      w.u16(uint16_t(object));
      w.text(type.c_str());
      w.text(value.c_str());
      return w.answer();
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 33: {
      void* h = handleOf<void>(s, r.u32());
      const int32_t nameSize = int32_t(r.u32()), valueSize = int32_t(r.u32()),
                    typeSize = int32_t(r.u32());
      if (!r.ok || nameSize < 0 || valueSize < 0 || typeSize < 0 || nameSize > w.room ||
          valueSize > w.room || typeSize > w.room)
        return 0;
      std::string name = sized(nameSize), value = sized(valueSize), type = sized(typeSize);
      ScriptValue* cell = nullptr;
      int32_t object = 0;
      void* view = h;
      // Requests 10, 11 and 12 go to entries 12, 13 and 14, request 13 to entry 15 and request 33
      // to entry 51. makeServices holds the same pairing from the other side, so a change here
      // needs one there.
      const int n = request == 10 ? 12 : request == 11 ? 13 : request == 12 ? 14
                  : request == 13 ? 15 : 51;
      // Entry 15 refreshes a view in place and returns nothing, so view keeps the handle that came
      // in and the reply names it again.
      if (request == 13)
        entry<RefreshFn>(s, n)(st, h, &cell, &object, name.data(), nameSize, value.data(),
                               valueSize, type.data(), typeSize);
      else
        view = entry<ViewFn>(s, n)(st, h, &cell, &object, name.data(), nameSize, value.data(),
                                   valueSize, type.data(), typeSize);
      // Passing c_str() cuts each padded buffer at its first zero before the reply is built.
      return elementReply(s, view, cell, object, name.c_str(), value.c_str(), type.c_str(), w);
    }
    case 14:
    case 26: {
      void* h = handleOf<void>(s, r.u32());
      void* frame = handleOf<void>(s, r.u32());
      const char* text = r.text();
      if (!r.ok) return 0;
      using Fn = int32_t (*)(ScriptThreadState*, void*, void*, const char*);
      w.u32(uint32_t(entry<Fn>(s, request == 14 ? 17 : 11)(st, h, frame, text)));
      w.u32(0);
      return w.answer();
    }
    case 16: {
      void* module = handleOf<void>(s, r.u32());
      if (!r.ok) return 0;
      // Stays -1 when the interpreter's version is 3 or lower, since entry 18 opens the source
      // without telling its size.
      int32_t size = -1;
      void* source;
      uint16_t minor = 0;
      // Entry 44 is looked at only when entry 26 reports a version above 3; an older table is not
      // asked for it.
      if (entry<int32_t (*)(ScriptThreadState*, uint16_t*)>(s, 26)(st, &minor) > 3) {
        using Fn = void* (*)(ScriptThreadState*, void*, intptr_t, intptr_t, int32_t*);
        source = entry<Fn>(s, 44)(st, module, 0, 0, &size);
      } else {
        using Fn = void* (*)(ScriptThreadState*, void*, intptr_t, intptr_t);
        source = entry<Fn>(s, 18)(st, module, 0, 0);
      }
      w.u32(0);
      w.u32(idOf(s, source));
      w.u32(uint32_t(size));
      return w.answer();
    }
    case 17: {
      void* source = handleOf<void>(s, r.u32());
      const int32_t count = int32_t(r.u32());
      // Four bytes of the room are set aside for the count word in front of the text. With a room
      // of 100, at most 96 bytes can be asked for.
      if (!r.ok || count < 0 || count > w.room - 4) return 0;
      std::vector<char> bytes(size_t(count) + 1);
      using Fn = int32_t (*)(ScriptThreadState*, void*, char*, int32_t);
      const int32_t got = source ? entry<Fn>(s, 19)(st, source, bytes.data(), count) : 0;
      w.u32(uint32_t(got));
      // The count word carries the interpreter's own answer, while the bytes copied are held
      // between 0 and the count requested, so a negative answer copies none.
      w.put(bytes.data(), std::clamp(got, 0, count));
      return w.answer();
    }
    case 18: {
      void* source = handleOf<void>(s, r.u32());
      if (!r.ok) return 0;
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*, void*)>(s, 20)(st, source)));
      w.u32(0);
      return w.answer();
    }
    case 21:
      s->resumeCode = int32_t(r.u32());
      if (r.ok) s->resumed = 1;
      // A remote session may be waiting in keyGetEx inside remoteStop, and the injected key ends
      // that wait. During the idle turn the loop looks at resumed as soon as conTermIdle returns,
      // and a key injected then would be left over in the queue.
      if (r.ok && s->kind == 1 && !s->idleTurn) conInjectKey(kDbgResumeKey, 0, 0);
      return 0;
    case 23: {
      const int32_t value = int32_t(r.u32());
      if (!r.ok) return 0;
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*, int32_t)>(s, 25)(st, value)));
      w.u32(0);
      return w.answer();
    }
    case 24: {
      uint16_t minor = 0;
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*, uint16_t*)>(s, 26)(st, &minor)));
      w.u32(minor);
      return w.answer();
    }
    case 27:
    case 30: {
      void* h = handleOf<void>(s, r.u32());
      if (!r.ok) return 0;
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*, void*)>(s, request == 27 ? 45 : 48)(
          st, h)));
      return w.answer();
    }
    case 28:
    case 31: {
      void* h = handleOf<void>(s, r.u32());
      const int32_t count = int32_t(r.u32()), offset = int32_t(r.u32());
      // One request moves at most kDbgChunk bytes. Longer texts are split by sTextRead, which
      // repeats the request with a growing offset.
      if (!r.ok || count < 0 || count > kDbgChunk || count > w.room - 4) return 0;
      std::vector<char> bytes(size_t(count) + 1);
      int32_t got = 0;
      using Fn = int32_t (*)(ScriptThreadState*, void*, char*, int32_t, int32_t, int32_t*);
      entry<Fn>(s, request == 28 ? 46 : 49)(st, h, bytes.data(), count, offset, &got);
      // The number of bytes comes through the last argument, not the return value. It is limited
      // before being sent, so the count word and the bytes after it agree.
      got = std::clamp(got, 0, count);
      w.u32(uint32_t(got));
      w.put(bytes.data(), got);
      return w.answer();
    }
    case 29:
    case 32: {
      void* h = handleOf<void>(s, r.u32());
      const int32_t mode = int32_t(r.u32()), count = int32_t(r.u32());
      const unsigned char* bytes = r.bytes(count);
      if (!r.ok) return 0;
      using Fn = void (*)(ScriptThreadState*, void*, int32_t, const char*, int32_t);
      entry<Fn>(s, request == 29 ? 47 : 50)(st, h, mode, reinterpret_cast<const char*>(bytes),
                                             count);
      // The count is sent back as the receipt that sTextWrite compares with what it sent; another
      // number stops a split write.
      w.u32(uint32_t(count));
      return w.answer();
    }
    case 34: {
      std::string text(kDbgChunk, '\0');
      entry<void (*)(ScriptThreadState*, char*, int32_t)>(s, 52)(st, text.data(), kDbgChunk);
      w.text(text.c_str());
      return w.answer();
    }
    case 35: {
      // The first word is read only to reach the text behind it; sSetErrorText sends 0 there.
      r.u32();
      const char* text = r.text();
      if (!r.ok) return 0;
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*, const char*)>(s, 53)(st, text)));
      w.u32(0);
      w.u32(0);
      return w.answer();
    }
    case 36:
      // The reason stands in the second word. sBreakReason skips the first one.
      w.u32(0);
      w.u32(uint32_t(entry<int32_t (*)(ScriptThreadState*)>(s, 54)(st)));
      return w.answer();
    case 25: {
      const auto* module = handleOf<ScriptModule>(s, r.u32());
      const int32_t size = int32_t(r.u32());
      if (!r.ok) return 0;
      const SourceStamp stamp = sourceStamp(module);
      // The time is sent as its low 32 bits; the name after it is cut to size - 1 bytes, and to
      // nothing for a size of 0 or 1.
      w.u32(uint32_t(stamp.when));
      w.text(stamp.name.substr(0, std::size_t(std::max(size - 1, 0))).c_str());
      return w.answer();
    }
    default:
      return 0;  // 20, 22, 37 and above
  }
}

// Appends one line of hex bytes for a request or reply when the KTLDBG_LOG variable names a file,
// and does nothing otherwise. The file is closed after each line, so the lines written so far
// survive if the program then crashes.
void logHex(const char* tag, int32_t request, const unsigned char* p, int32_t n) {
  const char* path = std::getenv("KTLDBG_LOG");
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::fprintf(f, "%s %d ", tag, int(request));
  for (int32_t i = 0; i < n; ++i) std::fprintf(f, "%02x", p[i]);
  std::fputc('\n', f);
  std::fclose(f);
}

// The interpreter thread's part of one request.
int32_t serve(DbgSession* s, int32_t request, const std::vector<unsigned char>& record,
              std::vector<unsigned char>* reply) {
  logHex("REQ", request, record.data(), int32_t(record.size()));
  unsigned char none = 0;
  // Without a reply buffer the room is 0, so the first write fails and the answer is 0. The spare
  // byte only gives the call a valid address.
  const int32_t n = dbgDispatch(request, record.data(), int32_t(record.size()),
                                reply ? reply->data() : &none, reply ? int32_t(reply->size()) : 0);
  if (reply) logHex("REPLY", request, reply->data(), n);
  (void)s;
  return n;
}

// A stub's request: run at once on the stopped thread, else handed to it
// and waited for.  0 while the library holds no stop, or when a resume
// comes first.
int32_t post(DbgLibSession* ls, int32_t request, std::vector<unsigned char> record,
             std::vector<unsigned char>* reply) {
  DbgSession* s = sessionOfLib(ls);
  if (!s) return 0;
  const uint32_t number = uint32_t(s->number);
  // The stubs build records without the session number; it is put in front here because
  // dbgDispatch reads it as the first word.
  record.insert(record.begin(), reinterpret_cast<const unsigned char*>(&number),
                reinterpret_cast<const unsigned char*>(&number) + 4);
  std::unique_lock<std::mutex> hold(s->lock);
  if (!s->stopped) return 0;
  // The library may call a service from inside its stop function, on the interpreter thread
  // itself. Waiting there would last forever, since this is the thread that serves the requests,
  // so the request is run directly and the lock given up first.
  if (threadId() == ls->threadId) {
    hold.unlock();
    return serve(s, request, record, reply);
  }
  // Waits for the slot to be free. With two library threads asking at once, the second stays here
  // until the first has taken its answer.
  s->wake.wait(hold, [s] { return !s->pending || !s->stopped; });
  if (!s->stopped) return 0;
  s->pending = true;
  s->done = false;
  s->request = request;
  // The address of this call's own copy is handed over, which holds because the function does not
  // return before the request is done or withdrawn.
  s->record = &record;
  s->reply = reply;
  s->wake.notify_all();
  s->wake.wait(hold, [s] { return s->done || !s->stopped; });
  // When the request was served and the resume came right after, done is set and the answer is
  // still used; only an unserved one is dropped.
  if (!s->done) {
    // The resume came first: the request is withdrawn unserved.
    s->pending = false;
    s->record = nullptr;
    s->reply = nullptr;
    s->wake.notify_all();
    return 0;
  }
  // Both marks are cleared by the stub and not by the serving thread, so the next stub cannot take
  // the slot before replyLength has been read.
  s->done = false;
  s->pending = false;
  const int32_t n = s->replyLength;
  s->wake.notify_all();
  return n;
}

// Lays the words out one after another in the machine's byte order, as Reader::u32 reads them:
// words({1, 2}) gives 8 bytes.
std::vector<unsigned char> words(std::initializer_list<uint32_t> list) {
  std::vector<unsigned char> out;
  for (uint32_t v : list)
    out.insert(out.end(), reinterpret_cast<const unsigned char*>(&v),
               reinterpret_cast<const unsigned char*>(&v) + 4);
  return out;
}
// The zero is sent along, because Reader::text refuses a text without one. Null becomes a single
// zero byte.
void appendText(std::vector<unsigned char>& out, const char* text) {
  const char* t = text ? text : "";
  out.insert(out.end(), t, t + std::strlen(t) + 1);
}
// Low byte first, matching Reader::u16: 0x0102 is stored as 02 01.
void appendU16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Reading a reply in the stub.
struct ReplyReader {
  Reader r;
  ReplyReader(const std::vector<unsigned char>& reply, int32_t n) : r{reply.data(), n} {}
  // The library receives the id itself dressed as a pointer, 3 as address 3. It must treat it as
  // an opaque token and hand it back, when word() recovers the number.
  void* id() { return reinterpret_cast<void*>(uintptr_t(r.u32())); }
  int32_t i32() { return int32_t(r.u32()); }
  void text(char* out, int32_t size) {
    // The text is read even when the caller gave no buffer, so that the next field is found in the
    // right place.
    const char* t = r.text();
    if (out && size > 0) std::snprintf(out, size_t(size), "%s", t);
  }
};

// Two or three texts of the largest size a 16-bit field can name, plus the fixed words: 3 * 65536
// + 64 is 196672 bytes.
constexpr std::size_t kReplyRoom = 3 * 65536 + 64;

uint32_t word(const void* id) { return uint32_t(reinterpret_cast<uintptr_t>(id)); }
template <class T>
void setOut(T** out, void* v) {
  if (out) *out = static_cast<T*>(v);
}

// The services the library calls, with the interface's signatures and the
// library's session first.
void* sFrames(DbgLibSession* ls, void* frame, void** scope, void** module, void** stmt,
              int32_t* offset, int32_t* length, char* name, int32_t nameSize, char* moduleName,
              int32_t moduleNameSize) {
  std::vector<unsigned char> rec = words({word(frame)}), reply(kReplyRoom);
  // The sizes travel in 16 bits. Clamping makes 70000 into 65535, where a plain cast would have
  // made it 4464.
  appendU16(rec, uint16_t(std::clamp(nameSize, 0, 0xFFFF)));
  appendU16(rec, uint16_t(std::clamp(moduleNameSize, 0, 0xFFFF)));
  const int32_t n = post(ls, 0, rec, &reply);
  ReplyReader r(reply, n);
  void* f = r.id();
  // The id is read before setOut looks at the pointer, so a null output still consumes its field.
  setOut(scope, r.id());
  setOut(module, r.id());
  setOut(stmt, r.id());
  const int32_t at = r.i32(), len = r.i32();
  if (offset) *offset = at;
  if (length) *length = len;
  r.text(name, nameSize);
  r.text(moduleName, moduleNameSize);
  // A reply broken off anywhere gives null, though the outputs read before the break have been
  // filled by then.
  return r.r.ok ? f : nullptr;
}

void* sModules(DbgLibSession* ls, void* module, char* name, int32_t size, int32_t* wordOut) {
  std::vector<unsigned char> rec = words({word(module)}), reply(kReplyRoom);
  appendU16(rec, uint16_t(std::clamp(size, 0, 0xFFFF)));
  ReplyReader r(reply, post(ls, 1, rec, &reply));
  void* m = r.id();
  const int32_t w = r.i32();
  if (wordOut) *wordOut = w;
  r.text(name, size);
  return r.r.ok ? m : nullptr;
}

void* sStmtAt(DbgLibSession* ls, void* module, int32_t offset, int32_t w, int32_t* outOffset,
              int32_t* length, int32_t* line) {
  // Exactly the four words of the answer: statement id, offset, length and line.
  std::vector<unsigned char> reply(16);
  ReplyReader r(reply, post(ls, 2, words({word(module), uint32_t(offset), uint32_t(w)}), &reply));
  void* s = r.id();
  const int32_t a = r.i32(), b = r.i32(), c = r.i32();
  if (outOffset) *outOffset = a;
  if (length) *length = b;
  if (line) *line = c;
  return r.r.ok ? s : nullptr;
}

void sBpSet(DbgLibSession* ls, void* stmt, int32_t value) {
  post(ls, 3, words({word(stmt), uint32_t(value)}), nullptr);
}
void sBpClear(DbgLibSession* ls, void* stmt) { post(ls, 4, words({word(stmt)}), nullptr); }

// Builds the shared record of requests 5 and 6: the module's id, a 16-bit count, then value and
// offset for each entry. Two entries take 4 + 2 + 16 = 22 bytes. A null list is sent with a count
// of 0.
std::vector<unsigned char> bpRecord(void* module, int32_t count, const KtlBpEntry* entries) {
  std::vector<unsigned char> rec = words({word(module)});
  const int32_t n = entries ? std::clamp(count, 0, 0xFFFF) : 0;
  appendU16(rec, uint16_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const auto more = words({uint32_t(entries[i].value), uint32_t(entries[i].offset)});
    rec.insert(rec.end(), more.begin(), more.end());
  }
  return rec;
}
int32_t sBpSetAt(DbgLibSession* ls, void* module, int32_t count, KtlBpEntry* entries) {
  // Must be worked out as in bpRecord, since the reply is sized by it and holds as many entries as
  // were sent. Two entries need 24 bytes of the 28 provided.
  const int32_t n = entries ? std::clamp(count, 0, 0xFFFF) : 0;
  std::vector<unsigned char> reply(size_t(n) * 12 + 4);
  ReplyReader r(reply, post(ls, 5, bpRecord(module, count, entries), &reply));
  int32_t resolved = 0;
  for (int32_t i = 0; i < n && r.r.ok; ++i) {
    void* s = r.id();
    const int32_t at = r.i32();
    const uint16_t length = r.r.u16(), line = r.r.u16();
    // An entry is changed only after its four fields have been read, so a short reply leaves the
    // remaining ones as the caller had them.
    if (!r.r.ok) break;
    entries[i].statement = static_cast<ScriptStmt*>(s);
    entries[i].offset = at;
    entries[i].length = length;
    entries[i].line = line;
    // Counts the entries for which the interpreter found a statement; a null one is still written
    // back.
    if (s) ++resolved;
  }
  return resolved;
}
void sBpClearAt(DbgLibSession* ls, void* module, int32_t count, KtlBpEntry* entries) {
  post(ls, 6, bpRecord(module, count, entries), nullptr);
}

void* sWatchNew(DbgLibSession* ls, void* scope, const char* text, int32_t* target) {
  std::vector<unsigned char> rec = words({word(scope)}), reply(12);
  appendText(rec, text);
  ReplyReader r(reply, post(ls, 7, rec, &reply));
  // Skips the leading word that request 7 puts before the id.
  r.i32();
  void* w = r.id();
  const int32_t t = r.i32();
  if (target) *target = t;
  return r.r.ok ? w : nullptr;
}
void sWatchFree(DbgLibSession* ls, void* w) { post(ls, 8, words({word(w)}), nullptr); }

void* sWatchEval(DbgLibSession* ls, void* w, void* frame, int32_t* object, char* type,
                 intptr_t typeSize, char* value, int32_t size) {
  // The type size arrives as a pointer-sized number and is clamped before it is narrowed, so a
  // very large value becomes 65535 and not a negative number.
  const int32_t ts = int32_t(std::clamp<intptr_t>(typeSize, 0, 0xFFFF));
  const int32_t vs = std::clamp(size, 0, 0xFFFF);
  std::vector<unsigned char> reply(size_t(ts + vs) + 16);
  ReplyReader r(reply,
                post(ls, 9, words({word(w), word(frame), uint32_t(ts), uint32_t(vs)}), &reply));
  void* cell = r.id();
  const uint16_t flag = r.r.u16();
  // The flag goes through int16_t to recover its sign: 0xFFFF on the wire is -1 for the library.
  if (object) *object = int16_t(flag);
  r.text(type, ts);
  r.text(value, vs);
  return r.r.ok ? cell : nullptr;
}

// Requests 10-13 and 33.
void* viewCall(DbgLibSession* ls, int32_t request, void* h, void** cell, int32_t* object,
               char* name, int32_t nameSize, char* value, int32_t valueSize, char* type,
               int32_t typeSize) {
  const int32_t ns = std::clamp(nameSize, 0, 0xFFFF), vs = std::clamp(valueSize, 0, 0xFFFF),
                ts = std::clamp(typeSize, 0, 0xFFFF);
  // The fixed part takes 10 bytes, two ids and the flag. The other 6 leave room for the zeros that
  // end the three texts.
  std::vector<unsigned char> reply(size_t(ns + vs + ts) + 16);
  ReplyReader r(reply, post(ls, request,
                            words({word(h), uint32_t(ns), uint32_t(vs), uint32_t(ts)}), &reply));
  void* view = r.id();
  setOut(cell, r.id());
  const uint16_t flag = r.r.u16();
  if (object) *object = int16_t(flag);
  r.text(name, ns);
  r.text(value, vs);
  r.text(type, ts);
  return r.r.ok ? view : nullptr;
}
// A separate function for each request number, because a table slot holds a plain function address
// with no place for the number.
template <int32_t Request>
void* sView(DbgLibSession* ls, void* h, void** cell, int32_t* object, char* name,
            int32_t nameSize, char* value, int32_t valueSize, char* type, int32_t typeSize) {
  return viewCall(ls, Request, h, cell, object, name, nameSize, value, valueSize, type, typeSize);
}
void sViewRefresh(DbgLibSession* ls, void* h, void** cell, int32_t* object, char* name,
                  int32_t nameSize, char* value, int32_t valueSize, char* type,
                  int32_t typeSize) {
  viewCall(ls, 13, h, cell, object, name, nameSize, value, valueSize, type, typeSize);
}
void sViewFree(DbgLibSession* ls, void* v) { post(ls, 15, words({word(v)}), nullptr); }

// Sends an object, a frame and a text, and returns the interpreter's result. makeServices uses it
// for two slots, with request 26 in slot 10 and request 14 in slot 16.
template <int32_t Request>
int32_t sAssign(DbgLibSession* ls, void* h, void* frame, const char* text) {
  std::vector<unsigned char> rec = words({word(h), word(frame)}), reply(8);
  appendText(rec, text);
  ReplyReader r(reply, post(ls, Request, rec, &reply));
  const int32_t v = r.i32();
  return r.r.ok ? v : 0;
}

// The two unnamed arguments keep the slot's signature and are not sent; run passes zeros in their
// place.
void* sSourceOpenSized(DbgLibSession* ls, void* module, intptr_t, intptr_t, int32_t* size) {
  std::vector<unsigned char> reply(12);
  ReplyReader r(reply, post(ls, 16, words({word(module)}), &reply));
  r.i32();
  void* src = r.id();
  const int32_t n = r.i32();
  // The size is 0 when the request failed, but -1 when the source was opened through an
  // interpreter table that does not tell it.
  if (size) *size = r.r.ok ? n : 0;
  return r.r.ok ? src : nullptr;
}
void* sSourceOpen(DbgLibSession* ls, void* module, intptr_t a, intptr_t b) {
  return sSourceOpenSized(ls, module, a, b, nullptr);
}
// Reads a source in pieces. The request carries no offset, so each piece depends on the source
// going on from where the last read ended, and the pieces must be asked for in order.
int32_t sSourceRead(DbgLibSession* ls, void* src, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  int32_t done = 0;
  while (done < length) {
    const int32_t want = std::min(kDbgChunk, length - done);
    std::vector<unsigned char> reply(size_t(want) + 4);
    ReplyReader r(reply, post(ls, 17, words({word(src), uint32_t(want)}), &reply));
    const int32_t got = std::clamp(r.i32(), 0, want);
    const unsigned char* bytes = r.r.bytes(got);
    if (!r.r.ok || !bytes || got == 0) break;
    std::memcpy(buffer + done, bytes, size_t(got));
    done += got;
    // A piece shorter than asked for is taken as the end of the source, which saves one more
    // request that would come back empty.
    if (got < want) break;
  }
  return done;
}
int32_t sSourceSize(DbgLibSession* ls, void* src) {
  std::vector<unsigned char> reply(8);
  ReplyReader r(reply, post(ls, 18, words({word(src)}), &reply));
  const int32_t n = r.i32();
  return r.r.ok ? n : 0;
}
void sSourceClose(DbgLibSession* ls, void* src) { post(ls, 19, words({word(src)}), nullptr); }

void sBreak(DbgLibSession* ls) {
  DbgSession* s = sessionOfLib(ls);
  // Called directly from the library's thread and not through post, which answers 0 while the
  // script is running, the very time when a break is wanted.
  if (s) entry<void (*)(ScriptThreadState*)>(s, 22)(s->state);
}
// Ends a local stop. It may come from another thread or from inside the library's stop function;
// in that case dbgSessionStop finds resumed already set and does not wait.
void sResume(DbgLibSession* ls, int32_t code) {
  DbgSession* s = sessionOfLib(ls);
  if (!s) return;
  std::lock_guard<std::mutex> hold(s->lock);
  // A second resume for the same stop ends here and cannot replace the first code.
  if (!s->stopped) return;
  s->libSession.flags[1] = 0;
  // Cleared at once and not left to the interpreter thread, so that a request posted after the
  // resume is turned away.
  s->stopped = false;
  s->resumeCode = code;
  s->resumed = 1;
  // Logged here as request 21, since a local resume does not pass through serve.
  logHex("REQ", 21, reinterpret_cast<const unsigned char*>(&code), 4);
  s->wake.notify_all();
}
void sAskClear(DbgLibSession*, intptr_t* w) {
  if (w) *w = 0;
}
int32_t sSwapBreak(DbgLibSession* ls, int32_t value) {
  std::vector<unsigned char> reply(8);
  ReplyReader r(reply, post(ls, 23, words({uint32_t(value)}), &reply));
  const int32_t v = r.i32();
  return r.r.ok ? v : 0;
}
int32_t sVersion(DbgLibSession* ls, uint16_t* minor) {
  std::vector<unsigned char> reply(8);
  ReplyReader r(reply, post(ls, 24, {}, &reply));
  const int32_t v = r.i32(), m = r.i32();
  if (minor) *minor = uint16_t(m);
  return r.r.ok ? v : 0;
}

template <int32_t Request>
int32_t sTextLength(DbgLibSession* ls, void* h) {
  std::vector<unsigned char> reply(4);
  ReplyReader r(reply, post(ls, Request, words({word(h)}), &reply));
  const int32_t n = r.i32();
  return r.r.ok ? n : 0;
}
// A read in pieces of at most 4096 bytes until the size is reached or a
// piece comes back empty.
template <int32_t Request>
int32_t sTextRead(DbgLibSession* ls, void* h, char* buffer, int32_t size, int32_t offset,
                  int32_t* count) {
  if (count) *count = 0;
  if (!buffer || size <= 0) return 0;
  int32_t done = 0;
  while (done < size) {
    const int32_t want = std::min(kDbgChunk, size - done);
    std::vector<unsigned char> reply(size_t(want) + 4);
    // Unlike a source read, this request names its offset: the caller's start plus what has
    // arrived. With pieces of 4096 bytes and a start of 100, the second piece is asked for at
    // 4196.
    ReplyReader r(reply, post(ls, Request, words({word(h), uint32_t(want), uint32_t(offset + done)}),
                              &reply));
    const int32_t got = std::clamp(r.i32(), 0, want);
    const unsigned char* bytes = r.r.bytes(got);
    if (!r.r.ok || !bytes || got == 0) break;
    std::memcpy(buffer + done, bytes, size_t(got));
    done += got;
  }
  // The zero is added only when there is room after the bytes. A text that fills the buffer
  // exactly comes back without one, so the caller must go by the count.
  if (done < size) buffer[done] = '\0';
  if (count) *count = done;
  return done;
}
// The mode of piece i of n in a split write for the caller's mode.
int32_t pieceMode(int32_t caller, int32_t i, int32_t n) {
  const bool first = i == 0, last = i == n - 1;
  // Mode 0 covers a whole write, so its pieces are opened with 1, continued with 2 and closed with
  // 3. A caller in mode 1 has more to send, so its last piece stays 2; one in mode 3 has already
  // begun, so its first piece is 2 as well.
  switch (caller) {
    case 0:
      return first ? 1 : last ? 3 : 2;
    case 1:
      return first ? 1 : 2;
    case 3:
      return last ? 3 : 2;
    default:
      return 2;
  }
}
template <int32_t Request>
void sTextWrite(DbgLibSession* ls, void* h, int32_t mode, const char* bytes, int32_t count) {
  if (count < 0 || (count > 0 && !bytes)) return;
  // Rounds up: with pieces of 4096 bytes, 10000 bytes make three, of 4096, 4096 and 1808, which in
  // mode 0 go out as modes 1, 2 and 3. A count of 0 still sends one empty piece, so the mode
  // reaches the interpreter.
  const int32_t pieces = count <= kDbgChunk ? 1 : (count + kDbgChunk - 1) / kDbgChunk;
  for (int32_t i = 0; i < pieces; ++i) {
    const int32_t at = i * kDbgChunk, n = std::min(kDbgChunk, count - at);
    // A write that fits in one piece keeps the caller's mode unchanged.
    const int32_t m = pieces == 1 ? mode : pieceMode(mode, i, pieces);
    std::vector<unsigned char> rec = words({word(h), uint32_t(m), uint32_t(n)}), reply(4);
    rec.insert(rec.end(), bytes + at, bytes + at + n);
    ReplyReader r(reply, post(ls, Request, rec, &reply));
    // The second test of ok is needed for an empty piece: a failed read gives 0, which would
    // otherwise equal n. A piece that is not confirmed ends the write, and the ones after it are
    // not sent.
    if (!r.r.ok || r.i32() != n || !r.r.ok) return;
  }
}

void sErrorText(DbgLibSession* ls, char* buffer, int32_t size) {
  std::vector<unsigned char> reply(kDbgChunk);
  ReplyReader r(reply, post(ls, 34, {}, &reply));
  if (buffer && size > 0) buffer[0] = '\0';
  r.text(buffer, size);
}
int32_t sSetErrorText(DbgLibSession* ls, const char* text) {
  // The record starts with a zero word that request 35 skips.
  std::vector<unsigned char> rec = words({0}), reply(12);
  appendText(rec, text);
  ReplyReader r(reply, post(ls, 35, rec, &reply));
  const int32_t v = r.i32();
  return r.r.ok ? v : 0;
}
int32_t sBreakReason(DbgLibSession* ls) {
  std::vector<unsigned char> reply(8);
  ReplyReader r(reply, post(ls, 36, {}, &reply));
  r.i32();
  const int32_t v = r.i32();
  return r.r.ok ? v : 0;
}
// Entries 23 and 24 stand for the interpreter's host word and question.
void sHostWord(DbgLibSession*, intptr_t) {}

template <class F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

// Fills the library's table. Index k here is entry k + 1 in run, so sAssign<26> at index 10 is
// what request 26 calls as entry 11. Both numberings and the signatures must be kept in step,
// because the addresses are stored without their types.
KtlDebugApi makeServices() {
  // The empty braces clear the table, so the slots not set below, such as 26 to 42, are null.
  KtlDebugApi t{};
  t.version = kKtlDebugApiVersion;
  t.entry[0] = fn(sFrames);
  t.entry[1] = fn(sModules);
  t.entry[2] = fn(sStmtAt);
  t.entry[3] = fn(sBpSet);
  t.entry[4] = fn(sBpClear);
  t.entry[5] = fn(sBpSetAt);
  t.entry[6] = fn(sBpClearAt);
  t.entry[7] = fn(sWatchNew);
  t.entry[8] = fn(sWatchFree);
  t.entry[9] = fn(sWatchEval);
  t.entry[10] = fn(sAssign<26>);
  t.entry[11] = fn(sView<10>);
  t.entry[12] = fn(sView<11>);
  t.entry[13] = fn(sView<12>);
  t.entry[14] = fn(sViewRefresh);
  t.entry[15] = fn(sViewFree);
  t.entry[16] = fn(sAssign<14>);
  t.entry[17] = fn(sSourceOpen);
  t.entry[18] = fn(sSourceRead);
  t.entry[19] = fn(sSourceSize);
  t.entry[20] = fn(sSourceClose);
  t.entry[21] = fn(sBreak);
  t.entry[22] = fn(sResume);
  t.entry[23] = fn(sAskClear);
  t.entry[24] = fn(sSwapBreak);
  t.entry[25] = fn(sVersion);
  t.entry[43] = fn(sSourceOpenSized);
  t.entry[44] = fn(sTextLength<27>);
  t.entry[45] = fn(sTextRead<28>);
  t.entry[46] = fn(sTextWrite<29>);
  t.entry[47] = fn(sTextLength<30>);
  t.entry[48] = fn(sTextRead<31>);
  t.entry[49] = fn(sTextWrite<32>);
  t.entry[50] = fn(sView<33>);
  t.entry[51] = fn(sErrorText);
  t.entry[52] = fn(sSetErrorText);
  t.entry[53] = fn(sBreakReason);
  (void)sHostWord;
  return t;
}
const KtlDebugApi* services() {
  // Built once and kept for the life of the program, as the library is given its address.
  static const KtlDebugApi t = makeServices();
  return &t;
}

void releaseLibrary() {
  Library& l = lib();
  if (!l.module) return;
  // The library is asked first and keeps itself loaded by answering other than 0. One without a
  // release function is unloaded without asking.
  if (l.iface && l.iface->release && l.iface->release() != 0) return;
  dbgLibRelease();
}

void freeSession(DbgSession* s) {
  // The number is taken out of the map before the memory goes, so a lookup cannot return a freed
  // session.
  sessions().erase(s->number);
  delete s;
}

// Which debugger serves the process, chosen at the first session.
enum class Choice { unset, local, remote };
Choice choice = Choice::unset;

bool chooseLocal(int kindFlag) {
  if (choice == Choice::unset) {
    TermInfo info{};
    conGetTermInfo(&info);
    // An attached terminal chooses the local library by flag bit 8; without a terminal it is
    // chosen unless bit 4 is set.
    const bool local = info.attached ? (info.flags & 8) != 0 : (info.flags & 4) == 0;
    // Decided once for the process: if the first session comes with a kindFlag of 0, later ones
    // are remote as well, whatever they pass.
    choice = kindFlag && local ? Choice::local : Choice::remote;
  }
  return choice == Choice::local;
}

// A request to the terminal's debugger: the reply's bytes, false when none
// came.
bool termDebugCall(int32_t procedure, const std::vector<unsigned char>& body,
                   std::vector<unsigned char>* reply) {
  void* request = conTermAllocRequest(body.size(), kDbgTermModule, procedure);
  if (!request) return false;
  std::memcpy(request, body.data(), body.size());
  int32_t size = int32_t(body.size());
  const auto* answer = static_cast<const unsigned char*>(conTermCall(request, &size));
  const bool ok = answer && size >= 0;
  // The answer is copied out before the request is freed. A reply of no bytes still counts as
  // success; the callers that need words check its size themselves.
  if (ok && reply) reply->assign(answer, answer + size);
  conTermFreeRequest(request);
  return ok;
}

// A reply of at least 8 bytes whose first word is positive: the second
// word, else 0 (refused).
uint32_t acceptedWord(const std::vector<unsigned char>& reply, int which) {
  if (reply.size() < 8) return 0;
  int32_t w[2];
  std::memcpy(w, reply.data(), 8);
  // For a reply of 1 and 7, word 1 gives 7; for 0 and 7 the answer is 0.
  return w[0] > 0 ? uint32_t(w[which]) : 0;
}

int remoteCount() {
  int n = 0;
  for (auto& [number, s] : sessions()) n += s->kind == 1;
  return n;
}

DbgSession* remoteCreate(ScriptThreadState* state, const KtlDebugApi* api) {
  // One handler serves the remote sessions together. It is registered before the first of them is
  // announced, and removed again when the last has gone.
  if (remoteCount() == 0) conTermRegisterDispatch(kDbgHandlerName, dbgDispatchRemote);
  auto* s = new DbgSession;
  s->kind = 1;
  s->api = api;
  s->state = state;
  s->number = ++nextNumber;
  sessions()[s->number] = s;
  std::vector<unsigned char> reply;
  const uint32_t number = uint32_t(s->number);
  std::vector<unsigned char> body(4);
  std::memcpy(body.data(), &number, 4);
  // Procedure 10 sends the session's number, by which the terminal will address it, and brings
  // back the terminal's own handle for use in later calls.
  if (termDebugCall(10, body, &reply)) s->termHandle = acceptedWord(reply, 1);
  if (!s->termHandle) {
    freeSession(s);
    // Counted after the session has been freed, so a refusal does not take the handler away from
    // other remote sessions.
    if (remoteCount() == 0) conTermUnregisterDispatch(kDbgHandlerName);
    return nullptr;
  }
  return s;
}

void remoteEnd(DbgSession* s) {
  // Sent while the session still exists, since it holds the terminal's handle.
  termDebugCall(11, words({s->termHandle}), nullptr);
  freeSession(s);
  if (remoteCount() == 0) conTermUnregisterDispatch(kDbgHandlerName);
}

// The terminal holds the stop: its requests and the resume come through
// the console's input, polled until the resume.
int32_t remoteStop(DbgSession* s, int32_t value) {
  std::vector<unsigned char> reply;
  // Procedure 12 announces the stop. Without a reply of 8 bytes whose first word is positive there
  // is nobody to send a resume, so the script goes on at once.
  if (!termDebugCall(12, words({s->termHandle, uint32_t(value)}), &reply) ||
      reply.size() < 8 || int32_t(reply[0] | reply[1] << 8 | reply[2] << 16 | reply[3] << 24) <= 0)
    return kDbgContinue;
  // Cleared before the loop, as it may still be set from the previous stop.
  s->resumed = 0;
  // From here on dbgDispatchRemote accepts requests for this session.
  s->stopped = true;
  conTermInputState(kDbgStopMode, 1);
  while (!s->resumed) {
    s->idleTurn = true;
    const int delivered = conTermIdle();
    s->idleTurn = false;
    // Waits for input only when the turn brought nothing, so queued requests are taken one after
    // another without a pause. The wait is limited by kDbgStopWaitMs, and the key injected by
    // request 21 can end it sooner.
    if (!s->resumed && !delivered) keyGetEx(kDbgStopWaitMs);
  }
  conTermInputState(kDbgStopMode, 0);
  s->stopped = false;
  // Entry 25 is called with 0 before the script goes on, as at the end of a local stop; the value
  // it returns is not used.
  entry<int32_t (*)(ScriptThreadState*, int32_t)>(s, 25)(s->state, 0);
  return s->resumeCode;
}

}  // namespace

// Loads the library from the start folder and asks it for its interface. Once that has succeeded,
// later calls return true without loading again.
bool dbgLibLoad() {
  Library& l = lib();
  if (l.iface) return true;
  std::string path = "KTLDBG.DLL";
  fsStartDirPath(path, true);
  void* module = osModuleLoad(path);
  if (!module) return false;
  // The first name is the decorated form of a stdcall function without arguments on 32-bit
  // Windows; the plain name is tried after it.
  auto get = reinterpret_cast<GetInterfaceFn>(osModuleSymbol(module, "_KtlGetInterface@0"));
  if (!get) get = reinterpret_cast<GetInterfaceFn>(osModuleSymbol(module, "KtlGetInterface"));
  DbgLibInterface* iface = get ? get() : nullptr;
  // A session cannot work without these two functions, so a library lacking either is refused. The
  // other functions are optional and are tested where they are used.
  if (!iface || !iface->createSession || !iface->stop) {
    osModuleFree(module);
    return false;
  }
  l.module = module;
  l.iface = iface;
  return true;
}

void dbgLibRelease() {
  Library& l = lib();
  if (l.module) osModuleFree(l.module);
  l = Library{};
  // Local sessions cannot outlive the library that serves them, so they are freed here, without a
  // call to destroySession because the module is already gone. They are gathered first, since
  // freeSession changes the map being walked.
  std::vector<DbgSession*> left;
  for (auto& [n, s] : sessions())
    if (s->kind == 0) left.push_back(s);
  for (DbgSession* s : left) freeSession(s);
}

DbgSession* dbgSessionCreate(ScriptThreadState* state, const KtlDebugApi* api, int kindFlag) {
  if (!api) return nullptr;
  // Sessions still open when the program ends are ended first, so the
  // debugger can finish with them.
  static const bool atEnd = std::atexit(dbgSessionsEnd) == 0;
  (void)atEnd;
  if (!chooseLocal(kindFlag)) return remoteCreate(state, api);
  if (!dbgLibLoad()) return nullptr;
  auto* s = new DbgSession;
  s->api = api;
  s->state = state;
  s->libSession.owner = s;
  s->number = ++nextNumber;
  // The session is listed before the library hears of it, because a service called from inside
  // createSession looks it up in the map. A request made that early gets 0, as there is no stop
  // yet.
  sessions()[s->number] = s;
  s->libSession.handle = lib().iface->createSession(&s->libSession, services());
  if (!s->libSession.handle) {
    freeSession(s);
    releaseLibrary();
    return nullptr;
  }
  return s;
}

void dbgSessionEnd(DbgSession* s) {
  if (!s || !sessionOf(uint32_t(s->number))) return;
  if (s->kind == 1) return remoteEnd(s);
  // The library ends its side first, while libSession still exists; then the session is freed, and
  // the library is asked whether it can be unloaded.
  if (lib().iface && lib().iface->destroySession) lib().iface->destroySession(s->libSession.handle);
  freeSession(s);
  releaseLibrary();
}

void dbgSessionsEnd() {
  // Works on a copy of the list, because ending a session removes it from the map.
  std::vector<DbgSession*> open;
  for (auto& [n, s] : sessions()) open.push_back(s);
  for (DbgSession* s : open) dbgSessionEnd(s);
}

// Holds the interpreter thread at a stop and returns the code to go on with. The library is told,
// and then this thread serves the requests that other threads post until a resume arrives. With no
// session, no library or a refused stop the answer is kDbgContinue.
int32_t dbgSessionStop(DbgSession* s, int32_t value) {
  if (s && s->kind == 1) return remoteStop(s, value);
  if (!s || !lib().iface) return kDbgContinue;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    // Recorded anew at each stop, before stopped is set, so that post can tell this thread from
    // the library's others.
    s->libSession.threadId = threadId();
    s->libSession.flags[1] = 1;
    s->stopped = true;
    s->resumed = 0;
  }
  // Called without the lock, since the library may use the services from within it and both post
  // and sResume take the lock. An answer of 0 refuses the stop: the marks are taken back, and
  // stubs already waiting are woken to return 0.
  if (!lib().iface->stop(s->libSession.handle, value)) {
    std::lock_guard<std::mutex> hold(s->lock);
    s->libSession.flags[1] = 0;
    s->stopped = false;
    s->wake.notify_all();
    return kDbgContinue;
  }
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    // The done mark keeps this thread from serving the same request twice while the stub has not
    // yet collected the answer.
    s->wake.wait(hold, [s] { return (s->pending && !s->done) || s->resumed; });
    // Looked at before resumed: a request still in the slot when the resume arrives is served if
    // this thread gets the lock first. Otherwise its stub has withdrawn it, and record is null.
    if (s->pending && !s->done && s->record) {
      const std::vector<unsigned char>* record = s->record;
      std::vector<unsigned char>* reply = s->reply;
      const int32_t request = s->request;
      s->replyLength = serve(s, request, *record, reply);
      s->done = true;
      s->wake.notify_all();
      continue;
    }
    if (s->resumed) break;
  }
  // sResume has done this already, but request 21 sets only the code and the resumed mark, so both
  // are cleared here for either way out.
  s->stopped = false;
  s->libSession.flags[1] = 0;
  s->wake.notify_all();
  const int32_t code = s->resumeCode;
  // The lock is released before calling into the interpreter.
  hold.unlock();
  entry<int32_t (*)(ScriptThreadState*, int32_t)>(s, 25)(s->state, 0);
  return code;
}

void dbgSessionTrace(DbgSession* s, const char* text) {
  if (s && s->kind == 1 && text) {
    // Procedure 13 takes the handle, the length without the zero, then the text with it: "abc" is
    // sent with a length of 3 and makes a body of 12 bytes.
    std::vector<unsigned char> body = words({s->termHandle, uint32_t(std::strlen(text))});
    appendText(body, text);
    termDebugCall(13, body, nullptr);
    return;
  }
  if (s && lib().iface && lib().iface->trace) lib().iface->trace(s->libSession.handle, text);
}

void dbgSessionModule(DbgSession* s, void* module, int added) {
  if (s && s->kind == 1) {
    // Procedure 14 names the module by its id, which the terminal can use in later requests. A
    // module not met before is given its id here, also when it is being removed.
    termDebugCall(14, words({s->termHandle, idOf(s, module), uint32_t(added ? 1 : 0)}), nullptr);
    return;
  }
  if (!s || !lib().iface) return;
  auto call = added ? lib().iface->moduleAdded : lib().iface->moduleRemoved;
  if (call) call(s->libSession.handle, module);
}

int32_t dbgDispatch(int32_t request, const unsigned char* record, int32_t size,
                    unsigned char* reply, int32_t replySize) {
  // The last request number is 36. The four bytes are the session number that heads each record.
  if (request < 0 || request >= 37 || !record || size < 4) return 0;
  Reader r{record, size};
  DbgSession* s = sessionOf(r.u32());
  if (!s) return 0;
  Writer w{reply, reply ? replySize : 0};
  // The reader has already passed the session number, so run begins at the request's own
  // arguments. Without a reply buffer the room is 0, and requests that answer nothing still take
  // effect.
  return run(s, request, r, w);
}

int32_t dbgDispatchRemote(int32_t request, const unsigned char* record, int32_t size,
                          unsigned char* reply, int32_t replySize) {
  if (!record || size < 4) return 0;
  uint32_t number;
  std::memcpy(&number, record, 4);
  // Only a remote session held at its stop is served: between stops the
  // interpreter's data is in use.
  DbgSession* s = sessionOf(number);
  if (!s || s->kind != 1 || !s->stopped) return 0;
  logHex("REQ", request, record, size);
  const int32_t n = dbgDispatch(request, record, size, reply, replySize);
  if (reply) logHex("REPLY", request, reply, n);
  return n;
}

TermDispatchFn dbgDispatcherFor(int remote) { return remote ? dbgDispatchRemote : dbgDispatch; }

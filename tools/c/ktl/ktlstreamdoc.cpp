// TStreamDoc: text lines through a KTCOM stream (ktlstream.h).
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktcom/ktcomstrm.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktldata.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlstream.h"
#include "money/cp866lit.h"
#include "textfile/unifileapi.h"
#include "textfile/unifilebase.h"

namespace {

constexpr int32_t kErrStream = 42;
constexpr size_t kDocBuffer = 2048;

// A text file whose bytes go to a stream (one reference held).
class TUniFileOnStream : public TUniFileBase {
 public:
  TUniFileOnStream(IKtStream* stream, TextEncoding encoding, CodePageId cp, int32_t eolStyle)
      : TUniFileBase(encoding, cp, eolStyle), stream_(stream) {
    // The file holds its own reference, apart from the one init keeps for DocData.
    ktAddRef(stream_);
  }
  ~TUniFileOnStream() override {
    // Must run here and not be left to the base destructor: the raw overrides can be reached only
    // while this class is alive, and they need stream_ before rawClose drops it.
    closeFile();
    rawClose();
  }
  bool start(int32_t mode) { return setUp(mode, kDocBuffer); }
  int32_t last() const { return last_; }

 protected:
  int rawRead(void* buffer, int size) override {
    int32_t got = 0;
    // The base class gets a byte count or -1, while the KTCOM code behind a failure is kept in
    // last_ for ioError.
    return note(stream_ ? ktStrmRead(stream_, buffer, size, &got) : kKtRefused) ? got : -1;
  }
  int rawWrite(const void* buffer, int size) override {
    int32_t put = 0;
    return note(stream_ ? ktStrmWrite(stream_, buffer, size, &put) : kKtRefused) ? put : -1;
  }
  void rawClose() override {
    // Emptying the field makes a second call harmless, which the destructor relies on when
    // closeFile has already closed.
    if (IKtStream* s = std::exchange(stream_, nullptr)) ktRelease(s);
  }
  bool rawSeek(int64_t offset, int origin) override {
    // The stream takes 32-bit offsets. One outside that range fails before the cast could wrap it,
    // and leaves last_ unchanged.
    if (offset < INT32_MIN || offset > INT32_MAX) return false;
    return note(stream_ ? ktStrmSeek(stream_, int32_t(offset), origin) : kKtRefused);
  }
  bool rawTruncate(int64_t) override { return false; }
  bool rawCommit() override { return note(stream_ ? ktStrmFlush(stream_) : kKtRefused); }

 private:
  // Keeps the latest failure; a later success does not reset it.
  bool note(int32_t code) {
    if (code != 0) last_ = code;
    return code == 0;
  }
  IKtStream* stream_;
  int32_t last_ = 0;
};

// The file and the stream field each hold a reference to the same stream, so the two can be
// released separately.
struct DocData {
  ScriptValue name;
  TUniFileOnStream* file;
  IKtStream* stream;  // one reference, for the Stream property
  ScriptValue line;   // the last line read, UNDEFINED for none
};
DocData* dataOf(void* d) { return static_cast<DocData*>(d); }

// A failed text operation as the KTCOM error: the stream's last result,
// else "I/O error: %s" with the system's text and 1.
int32_t ioError(DocData* t) {
  // Both paths return a non-zero code, so the callers' tests of the result lead to -1.
  if (t->file && t->file->last() != 0) {
    ktcomSetError(t->file->last());
    return t->file->last();
  }
  if (IRCW* rcw = ktcomThreadRcw())
    ktcomEnvError(ktEnv(rcw), errno, 10, "I/O error: %s", std::strerror(errno));
  ktcomSetError(kKtErrInfoSet);
  return kKtErrInfoSet;
}

void setBool(ScriptValue* result, bool v) {
  if (!result) return;
  const uint8_t b = v ? 1 : 0;
  ktlValClear(result);
  ktlValSet(result, kValBool, &b);
}

int32_t mWriteLine(void* d, ScriptValue* result) {
  DocData* t = dataOf(d);
  if (!t->file) {
    ktcomSetError(kKtRefused);
    return -1;
  }
  const ScriptValue* v = ktlArg(1);
  if (v->type == kValString) {
    if (!t->file->putLine(v->s ? v->s : "") && ioError(t) != 0) return -1;
  } else if (v->type == kValObject && ktlAsArray(v->p)) {
    const int32_t n = ktlArraySize(v->p);
    // The count limits the strings written, not the elements visited: for "a", 5, "b" and a count
    // of 2, the number is skipped and both texts go out. Without a count, all strings do.
    const int32_t most = ktlArgWhole(2, n);
    for (int32_t i = 0, put = 0; i < n && put < most; ++i) {
      const ScriptValue* e = ktlArrayElem(v->p, i);
      if (e->type != kValString) continue;
      t->file->putLine(e->s ? e->s : "");
      ++put;
    }
  } else {
    ktcomSetError(kKtRefused);
    return -1;
  }
  setBool(result, true);
  return 0;
}

// The next line into the last-line cell; false at the end.
bool nextLine(DocData* t) {
  // Cleared before the read, so after the end of the text Str gives "" and not the previous line.
  ktlValClear(&t->line);
  const char* line = t->file->getLine();
  if (!line) return false;
  ktlValSet(&t->line, kValString, line);
  return true;
}

int32_t mReadLine(void* d, ScriptValue* result) {
  DocData* t = dataOf(d);
  if (!t->file) {
    ktcomSetError(kKtRefused);
    return -1;
  }
  const ScriptValue* target = ktlArg(1);
  bool got = false;
  if (target->type == kValObject && ktlAsArray(target->p)) {
    void* array = target->p;
    ktlArrayClear(array);
    // 0, also the default, means no limit.
    const int32_t most = ktlArgWhole(2, 0);
    for (int32_t stored = 0;;) {
      got = nextLine(t);
      // The limit is tested after the read. With a count of 2, lines one and two are stored, the
      // third is held in t->line and the answer is TRUE; the next ReadLine goes on with line four.
      // Without a limit the loop runs to the end and the answer is FALSE, even though lines were
      // stored.
      if (!got || (most != 0 && stored == most)) break;
      ktlArraySetElem(array, stored++, &t->line);
    }
  } else {
    got = nextLine(t);
    if (got) ktlSetParm(1, &t->line);
  }
  // A plain end of text answers FALSE; only a recorded file error fails the method.
  if (!got && t->file->error() && ioError(t) != 0) return -1;
  setBool(result, got);
  return 0;
}

int32_t mFlush(void* d, ScriptValue* result) {
  DocData* t = dataOf(d);
  // Without a file this answers FALSE and sets no error, unlike WriteLine and ReadLine.
  const bool ok = t->file && t->file->flushBuffer();
  if (!ok && t->file && ioError(t) != 0) return -1;
  setBool(result, ok);
  return 0;
}

int32_t getStr(void* d, ScriptValue* out) {
  const ScriptValue& line = dataOf(d)->line;
  ktlValClear(out);
  // UNDEFINED, as before the first read, is shown to the script as "".
  ktlValSet(out, kValString, line.type == kValString && line.s ? line.s : "");
  return 0;
}

int32_t getStream(void* d, ScriptValue* out) {
  ktlStreamWrapInto(dataOf(d)->stream, out);
  return 0;
}

const char* cannotCreate() {
  return cp866Stored<cp866Lit("Невозможно создать объект FileStream")>.data();
}

// Null means that no text was given, which init keeps apart from an empty text.
const char* textArg(const ScriptValue* c) { return c && c->type == kValString ? c->s : nullptr; }

int32_t init(void* d, void* word) {
  DocData* t = dataOf(d);
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlFrameArgCount(st);
  // Looks up the first constructor argument by its address; with no match, param gives null for
  // every index.
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  auto param = [&](int32_t k) { return n + k < count ? ktlFrameArg(n + k, st) : nullptr; };
  const ScriptValue* source = param(0);
  IKtStream* made = nullptr;
  int32_t textMode = 0;
  const char* encoding = nullptr;
  int32_t eol = 0;
  // textMode stays 0 for an object source, so its stream is opened for reading.
  if (source && source->type == kValObject) {
    if (IKtObj* k = strmKtcomObj(source->p)) ktGetInterface(k, kIidStream, &made);
    encoding = textArg(param(1));
    const ScriptValue* e = param(2);
    eol = e && e->type == kValInteger ? e->i : 0;
  } else if (source && source->type == kValString) {
    int32_t streamMode = 0;
    // Setting bit 0x20 folds ASCII capitals to small letters. The text file and the stream number
    // their modes differently, so both are set together; the last known letter wins.
    for (const char* p = textArg(param(1)) ? textArg(param(1)) : ""; *p; ++p) switch (*p | 0x20) {
        case 'a':
          textMode = 2, streamMode = 4;
          break;
        case 'c':
        case 'w':
          textMode = 1, streamMode = 3;
          break;
        case 'r':
          textMode = 0, streamMode = 0;
          break;
        default:
          break;
      }
    encoding = textArg(param(2));
    const ScriptValue* e = param(3);
    eol = e && e->type == kValInteger ? e->i : 0;
    const std::string path = ktlTextFilePath(source->s);
    made = ktlStreamOpen(path.c_str(), streamMode, true, &t->name);
    if (!made) return -1;
  } else if (!source || source->type == kValUndefined) {
    made = ktlStreamOpen(nullptr, 0, true, &t->name);
    if (!made) return -1;
  }
  if (!made) {
    ktlStreamBadParameters();
    return -1;
  }
  std::string enc = encoding ? encoding : "";
  // The host settings are consulted only when no encoding was passed. An empty text skips them and
  // reaches uniFileEncodingByName as null.
  if (!encoding) {
    const char* e = textMode != 0 ? ktlHostSetting("TXT_ENCODE_OUT") : nullptr;
    if (!e || !*e) e = ktlHostSetting("TXT_ENCODE_IN");
    enc = e ? e : "";
  }
  const CodePageId cp = st && st->ansiSource ? cpKtAnsi : cpKtOem;
  // Owns the reference from ktlStreamOpen or ktGetInterface, so the error return below releases it
  // without further code.
  TKtObjPtr held(made);
  auto* file = new (std::nothrow)
      TUniFileOnStream(made, uniFileEncodingByName(enc.empty() ? nullptr : enc.c_str()), cp, eol);
  if (!file || !file->start(textMode)) {
    delete file;
    ktlRaiseError(kErrStream, cannotCreate());
    return -1;
  }
  // The old file goes only once the new one has started, so a failed start leaves the object with
  // its former file and stream.
  delete t->file;
  t->file = file;
  if (t->stream) ktRelease(t->stream);
  // Moves the reference out of the holder, which then releases nothing.
  t->stream = held.take();
  return 0;
}

// Gives all fields a defined value, as init and the destructor test or free each of them.
void start(DocData* t) {
  ktlValInit(&t->name);
  ktlValInit(&t->line);
  t->file = nullptr;
  t->stream = nullptr;
}
intptr_t constructor2(void* d, void*) {
  start(dataOf(d));
  return reinterpret_cast<intptr_t>(d);
}
int32_t constructor(void* d, void*) {
  start(dataOf(d));
  return 0;
}
int32_t nothing(void*, void*) { return 0; }
int32_t destructor(void* d, ScriptValue*) {
  DocData* t = dataOf(d);
  ktlValClear(&t->name);
  ktlValClear(&t->line);
  // The file closes through its own stream reference; the property's reference is dropped after
  // it.
  delete std::exchange(t->file, nullptr);
  if (IKtStream* s = std::exchange(t->stream, nullptr)) ktRelease(s);
  return 0;
}

template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

// Laid out like the TStream table: name is reached by offset, and rows with an empty name bind the
// object's life cycle. Stream and Str have only a getter.
KtlMemberRec members[] = {
    {"name", -1, kMemberData, nullptr, nullptr, 0, int32_t(offsetof(DocData, name)), 0, 0},
    {"Stream", -1, kMemberAccessor, fn(getStream), nullptr, 0, 0, 0, 0},
    {"Str", -1, kMemberAccessor, fn(getStr), nullptr, 0, 0, 0, 0},
    {"WriteLine", -1, kMemberMethod, fn(mWriteLine), nullptr, 0, 0, 0, 0},
    {"ReadLine", -1, kMemberMethod, fn(mReadLine), nullptr, 0, 0, 0, 0},
    {"Flush", -1, kMemberMethod, fn(mFlush), nullptr, 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},
    {"", -11, kMemberMethod, fn(nothing), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc docClass = {
    "TStreamDoc", sizeof(DocData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void ktlRegisterStreamDocClass() { ktlCreateObject(&docClass, 1, 1); }

/*
 * Gives scripts the TStream class, a layer between script values and a KTCOM byte stream. The
 * constructors only blank the object's data, init then opens or takes the stream, and the script
 * methods fetch it through streamOf, which refuses while there is none. Values pass through
 * writeNative and readNative, whose layout depends on type and length, or through
 * ktlStreamWriteVal and ktlStreamReadVal, which put a type byte in front and mostly reuse the
 * native pair. A stream error normally makes a method return -1, while a short transfer or an
 * unsupported type makes it answer FALSE.
 */
#include "ktl/ktlstream.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktcom/ktcomstrm.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktldata.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "money/cp866lit.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"

namespace {

constexpr int32_t kErrStream = 42;
constexpr int32_t kCopyPiece = 2048;

// Null until ktlStreamSetRecordAccess is called; until then Write2 and Read2 can handle arrays
// only.
KtlStreamRecordFn recordAccess = nullptr;

// The data block of one script object. The stream is null between the constructor and a successful
// init, so code that uses it must test it first.
struct StreamData {
  IKtStream* stream;  // one reference
  ScriptValue name;
};
StreamData* dataOf(void* d) { return static_cast<StreamData*>(d); }

// A short write gives false with *err still 0, which lets callers tell it from a stream error.
bool putBytes(IKtStream* s, const void* p, int32_t n, int32_t* err) {
  int32_t put = 0;
  *err = ktStrmWrite(s, p, n, &put);
  return *err == 0 && put == n;
}
// A short read gives false with *err 0, and the bytes that did come stay consumed: the position is
// not put back.
bool getBytes(IKtStream* s, void* p, int32_t n, int32_t* err) {
  int32_t got = 0;
  *err = ktStrmRead(s, p, n, &got);
  return *err == 0 && got == n;
}

// The bytes between the position and the end; INT32_MAX when the stream
// cannot tell.
int32_t bytesLeft(IKtStream* s) {
  int32_t pos = 0, size = 0;
  if (ktStrmTell(s, &pos) != 0 || ktStrmSize(s, &size) != 0) return INT32_MAX;
  // A position at or past the end counts as 0 bytes left, so the result is never negative.
  return size > pos ? size - pos : 0;
}

// A text of up to n bytes; false when no byte came.
bool getText(IKtStream* s, int32_t n, ScriptValue* cell, int32_t* err) {
  // A missing or negative length means one byte, so a plain Read of a STRING takes a single
  // character.
  if (n <= 0) n = 1;
  const int32_t left = bytesLeft(s);
  // The cut comes before the buffer is allocated, so a huge length costs no more memory than the
  // stream has data: 100 asked with 30 left allocates 30. When the size is unknown, n stays as
  // asked.
  if (n > left) n = left;
  if (n <= 0) return false;
  std::string text(size_t(n), '\0');
  int32_t got = 0;
  *err = ktStrmRead(s, text.data(), n, &got);
  if (*err != 0 || got <= 0) return false;
  // Fewer bytes than asked still make a value here, unlike the fixed-size types, which need all
  // their bytes.
  text.resize(size_t(got));
  ktlValClear(cell);
  // No length is passed along, so a zero byte among the data ends the text there.
  ktlValSet(cell, kValString, text.c_str());
  return true;
}

// Picks the NUMERIC layout: a length of 15 or 16 decides by itself, and any other length follows
// the thread's sqlMode. Data written with length 0 must therefore be read back under the same
// mode, or the two sides disagree by one byte.
int numericForm(int32_t n) {
  if (n == 15 || n == 16) return n;
  const ScriptThreadState* st = ktlThreadState();
  return st && st->sqlMode ? 16 : 15;
}
// Accepts 0 to 28 decimals and turns anything else into 4, so both -1 and 29 give 4.
int validDecimals(int32_t decimals) { return decimals < 0 || decimals > 28 ? 4 : decimals; }

// The native form by type and length; false for a type it has none for.
bool writeNative(IKtStream* s, const ScriptValue* c, int32_t n, int32_t decimals, int32_t* err) {
  *err = 0;
  switch (c->type) {
    case kValInteger: {
      if (n == 1) {
        // Only the low byte is kept: 300 is written as 44.
        const uint8_t b = uint8_t(c->i);
        return putBytes(s, &b, 1, err);
      }
      if (n == 2) {
        // Only the low 16 bits are kept: 70000 is written as 4464.
        const int16_t h = int16_t(c->i);
        return putBytes(s, &h, 2, err);
      }
      return putBytes(s, &c->i, 4, err);
    }
    case kValMoney:
    case kValBigInt:
      return putBytes(s, &c->i64, 8, err);
    // Lengths 4 and 10 convert to the narrower and the wider float; any other length, 0 included,
    // writes the 8-byte double.
    case kValDouble: {
      if (n == 4) {
        const float f = float(c->d);
        return putBytes(s, &f, 4, err);
      }
      if (n == 10) {
        Ext80 e;
        ext80FromDouble(c->d, &e);
        return putBytes(s, &e, 10, err);
      }
      return putBytes(s, &c->d, 8, err);
    }
    case kValString: {
      const char* text = c->s ? c->s : "";
      int32_t len = int32_t(std::strlen(text));
      // The length can shorten a text but never pads it: "abcdef" with 4 writes four bytes, with 0
      // or 10 all six. Neither a length nor a terminator is written, so the reader has to know the
      // size.
      if (n >= 1 && n <= len) len = n;
      return putBytes(s, text, len, err);
    }
    case kValDate:
    case kValTime:
      return putBytes(s, &c->w.a, 4, err);
    case kValNumeric: {
      const Numeric96_t* v = ktlNumericOf(c);
      if (numericForm(n) == 16) return putBytes(s, v, 16, err);
      BtrDecimal packed;
      numericToBtrDecimal(&packed, v, validDecimals(decimals));
      return putBytes(s, &packed, 15, err);
    }
    default:
      // *err is still 0 here, so an unsupported type ends as FALSE and not as a failed method.
      return false;
  }
}

// Reads one fixed-size value of type T, whose size must equal what writeNative puts out for that
// type code. The cell is changed only after all the bytes have come.
template <class T>
bool getAs(IKtStream* s, int type, ScriptValue* cell, int32_t* err) {
  T v{};
  if (!getBytes(s, &v, int32_t(sizeof v), err)) return false;
  ktlValClear(cell);
  ktlValSet(cell, type, &v);
  return true;
}

// The reverse of writeNative: type, length and decimals must be those used for writing, since the
// native form stores none of them. On false the cell keeps what it held.
bool readNative(IKtStream* s, int type, int32_t n, int32_t decimals, ScriptValue* cell,
                int32_t* err) {
  *err = 0;
  switch (type) {
    case kValInteger: {
      int32_t v = 0;
      if (n == 1) {
        // One byte is read as unsigned, so -1 written with length 1 comes back as 255.
        uint8_t b = 0;
        if (!getBytes(s, &b, 1, err)) return false;
        v = b;
      } else if (n == 2) {
        // Two bytes are read as signed, so -1 survives the round trip, while 40000 comes back as
        // -25536.
        int16_t h = 0;
        if (!getBytes(s, &h, 2, err)) return false;
        v = h;
      } else if (!getBytes(s, &v, 4, err)) {
        return false;
      }
      ktlValClear(cell);
      ktlValSet(cell, kValInteger, &v);
      return true;
    }
    case kValMoney:
      return getAs<int64_t>(s, kValMoney, cell, err);
    case kValBigInt:
      return getAs<int64_t>(s, kValBigInt, cell, err);
    case kValDouble: {
      double d = 0;
      if (n == 4) {
        float f = 0;
        if (!getBytes(s, &f, 4, err)) return false;
        d = f;
      } else if (n == 10) {
        Ext80 e;
        if (!getBytes(s, &e, 10, err)) return false;
        d = ext80ToDouble(&e);
      } else if (!getBytes(s, &d, 8, err)) {
        return false;
      }
      ktlValClear(cell);
      ktlValSet(cell, kValDouble, &d);
      return true;
    }
    case kValString:
      return getText(s, n, cell, err);
    case kValDate:
      return getAs<uint32_t>(s, kValDate, cell, err);
    case kValTime:
      return getAs<uint32_t>(s, kValTime, cell, err);
    case kValNumeric: {
      Numeric96_t v{};
      if (numericForm(n) == 16) {
        if (!getBytes(s, &v, 16, err)) return false;
      } else {
        BtrDecimal packed;
        if (!getBytes(s, &packed, 15, err)) return false;
        btrDecimalToNumeric(&packed, &v, validDecimals(decimals));
      }
      ktlValClear(cell);
      ktlValSet(cell, kValNumeric, &v);
      return true;
    }
    default:
      return false;
  }
}

// Tells Write2 which array elements to send. Others are skipped whole, because ktlStreamWriteVal
// would leave their lone type byte in the stream and answer false.
bool hasTypedForm(int type) {
  switch (type) {
    case kValInteger:
    case kValMoney:
    case kValDouble:
    case kValString:
    case kValDate:
    case kValTime:
    case kValNumeric:
    case kValBigInt:
      return true;
    default:
      return false;
  }
}

// The method's BOOL, or -1 with the KTCOM error for a stream error.
int32_t boolOrError(ScriptValue* result, bool ok, int32_t err) {
  // An error code outweighs ok, and result is left untouched in that case.
  if (err != 0) {
    ktcomSetError(err);
    return -1;
  }
  // A null result is allowed; the outcome is then dropped and only the return code remains.
  if (result) {
    const uint8_t b = ok ? 1 : 0;
    ktlValClear(result);
    ktlValSet(result, kValBool, &b);
  }
  return 0;
}

int32_t intOrError(ScriptValue* result, int32_t v, int32_t err) {
  if (err != 0) {
    ktcomSetError(err);
    return -1;
  }
  if (result) {
    ktlValClear(result);
    ktlValSet(result, kValInteger, &v);
  }
  return 0;
}

// The stream of a method call, or -1 with the KTCOM error.
IKtStream* streamOf(void* d) {
  IKtStream* s = dataOf(d)->stream;
  // Callers turn the null into -1 themselves; the error is already recorded here.
  if (!s) ktcomSetError(kKtRefused);
  return s;
}

int32_t mWrite(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  ScriptValue value;
  ktlValInit(&value);
  // Works on a copy, so that the cast below does not change the script's own variable.
  ktlValCopy(ktlArg(1), &value);
  // The cast happens only when a type is given as an integer; without it the value goes out in the
  // type it already has.
  if (ktlArgIsInt(2) && !ktlValCast(&value, ktlArgInt(2, 0))) {
    ktlValClear(&value);
    return -1;
  }
  int32_t err = 0;
  const bool ok = writeNative(s, &value, ktlArgInt(3, 0), ktlArgInt(4, 4), &err);
  // The copy is cleared before the outcome is looked at, so no path leaks its text.
  ktlValClear(&value);
  return boolOrError(result, ok, err);
}

int32_t mRead(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  ScriptValue cell;
  ktlValInit(&cell);
  int32_t err = 0;
  // Without further arguments this reads an INTEGER of 4 bytes. A NUMERIC read in packed form
  // takes 4 decimals by default.
  const bool ok =
      readNative(s, ktlArgInt(2, kValInteger), ktlArgInt(3, 0), ktlArgInt(4, 4), &cell, &err);
  // The script's variable is assigned only after a complete read and keeps its old value
  // otherwise.
  if (ok) ktlSetParm(1, &cell);
  ktlValClear(&cell);
  return boolOrError(result, ok, err);
}

int32_t mWriteVal(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  int32_t err = 0;
  const bool ok = ktlStreamWriteVal(s, ktlArg(1), &err);
  return boolOrError(result, ok, err);
}

int32_t mReadVal(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  ScriptValue cell;
  ktlValInit(&cell);
  int32_t err = 0;
  const bool ok = ktlStreamReadVal(s, &cell, &err);
  // As in mRead, a failed read leaves the script's variable alone.
  if (ok) ktlSetParm(1, &cell);
  ktlValClear(&cell);
  return boolOrError(result, ok, err);
}

void* objectArg(int32_t i) {
  const ScriptValue* c = ktlArg(i);
  return c->type == kValObject ? c->p : nullptr;
}

// Chooses between one byte an element and typed elements for both Write2 and Read2, so the array
// must be in the same mode when it is read back.
bool binaryArray(void* array) { return ktlArraySetBinary(array, -1) != 0; }

int32_t mWrite2(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  void* object = objectArg(1);
  KtlStreamRecord rec{};
  int32_t err = 0;
  // The record seam is asked first, and only an object it declines is tried as an array. A record
  // moves as one block of rec.length bytes with no header.
  if (object && recordAccess && recordAccess(object, &rec)) {
    const bool ok = putBytes(s, rec.buffer, rec.length, &err);
    return boolOrError(result, ok, err);
  }
  // Something that is neither a record nor an array answers FALSE without an error.
  if (!object || !ktlAsArray(object)) return boolOrError(result, false, 0);
  // Every element of a written type must go for TRUE; single failures
  // are not errors of the method.
  bool all = true;
  const int32_t n = ktlArraySize(object);
  const bool bytes = binaryArray(object);
  for (int32_t i = 0; i < n; ++i) {
    const ScriptValue* c = ktlArrayElem(object, i);
    if (bytes) {
      // Other element types put out no byte, so later elements move up: an array of 65, "x", 66
      // writes two bytes and reads back with two elements.
      if (c->type != kValInteger && c->type != kValBigInt) continue;
      const uint8_t b = uint8_t(c->type == kValInteger ? c->i : c->i64);
      // The write stands to the left of &&, so the remaining elements are still tried after one
      // has failed.
      all = putBytes(s, &b, 1, &err) && all;
    } else if (hasTypedForm(c->type)) {
      all = ktlStreamWriteVal(s, c, &err) && all;
    }
  }
  return boolOrError(result, all, 0);
}

int32_t mRead2(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  void* object = objectArg(1);
  KtlStreamRecord rec{};
  int32_t err = 0;
  if (object && recordAccess && recordAccess(object, &rec)) {
    // The bytes land directly in the record's buffer, so a short read may already have changed its
    // beginning.
    const bool ok = getBytes(s, rec.buffer, rec.length, &err);
    return boolOrError(result, ok, err);
  }
  if (!object || !ktlAsArray(object)) return boolOrError(result, false, 0);
  const bool bytes = binaryArray(object);
  // Cleared only after the mode has been asked for and before the first read, so an empty stream
  // leaves an empty array.
  ktlArrayClear(object);
  int32_t stored = 0;
  ScriptValue cell;
  ktlValInit(&cell);
  if (bytes) {
    uint8_t piece[kCopyPiece];
    // Reads to the end of the stream in pieces; there is no count, so whatever follows the array's
    // bytes is taken into it too.
    for (;;) {
      int32_t got = 0;
      if (ktStrmRead(s, piece, kCopyPiece, &got) != 0 || got <= 0) break;
      for (int32_t k = 0; k < got; ++k) {
        const int32_t v = piece[k];
        ktlValSet(&cell, kValInteger, &v);
        ktlArraySetElem(object, stored++, &cell);
      }
    }
  } else {
    // Stops at the first value that cannot be read, be it the end, a truncated value or an unknown
    // type byte. The elements stored before it stay.
    while (ktlStreamReadVal(s, &cell, &err)) {
      ktlArraySetElem(object, stored++, &cell);
      ktlValClear(&cell);
    }
  }
  ktlValClear(&cell);
  // TRUE needs at least one stored element. The error code is passed as 0, so a stream error that
  // ended the loop does not fail the method.
  return boolOrError(result, stored > 0, 0);
}

// The stream of a copy source: a KTCOM object's or a TStream's (counted),
// null when the object gives none.
IKtStream* sourceStream(void* object) {
  IKtStream* out = nullptr;
  // A KTCOM wrapper is settled here: if its object has no stream interface, the result is null and
  // the TStream test below is not made.
  if (IKtObj* k = strmKtcomObj(object)) {
    ktGetInterface(k, kIidStream, &out);
    return out;
  }
  void* data = nullptr;
  if (extObjStrucField("TStream", object, &data) && data && dataOf(data)->stream) {
    out = dataOf(data)->stream;
    // The extra reference makes both branches return a counted stream, which mCopy's holder can
    // release alike.
    ktAddRef(out);
  }
  return out;
}

// The COM stream the "ktlx" bridge gives for an object (counted), or null.
ComStream* ktlxStream(void* object) {
  KtlProviderQuery query{kKtlxProviderName, nullptr};
  if (ktlHostMsg(kMsgFindProvider, &query) == 0 || !query.result) return nullptr;
  const auto* provider = static_cast<const KtlxProvider*>(query.result);
  void* out = nullptr;
  // The provider signals success with 0, so a non-zero answer means no stream.
  if (!provider->comInterface || provider->comInterface(object, &IID_IStream, &out) != 0)
    return nullptr;
  return static_cast<ComStream*>(out);
}

int32_t mCopy(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  void* object = objectArg(1);
  if (!object) return boolOrError(result, false, 0);
  TKtObjPtr from(sourceStream(object));
  // The bridge is asked only when no KTCOM stream was found, so at most one of from and com is
  // set.
  ComStream* com = from ? nullptr : ktlxStream(object);
  if (!from && !com) return boolOrError(result, true, 0);
  // One piece from the source: false on a read error.
  auto read = [&](void* buffer, int32_t want, int32_t* got) {
    if (from) return ktStrmRead(from.get(), buffer, want, got) == 0;
    uint32_t n = 0;
    // Negative results are failures; positive ones, such as S_FALSE for a short read, pass. A
    // count above what was asked is rejected, as the buffer holds no more than that.
    const bool ok = com->Read(buffer, uint32_t(want), &n) >= 0 && n <= uint32_t(want);
    *got = ok ? int32_t(n) : 0;
    return ok;
  };
  const bool limited = ktlArgIsInt(2);
  // Without a count the copy runs until the source is empty. A count of 0 or less skips the loop,
  // copies nothing and answers TRUE.
  int64_t left = limited ? ktlArgInt(2, 0) : INT64_MAX;
  std::vector<uint8_t> piece(kCopyPiece);
  int32_t err = 0;
  bool ok = true;
  while (left > 0) {
    // A count of 5000 is copied in pieces of 2048, 2048 and 904 when the source fills each
    // request.
    const int32_t want = left < kCopyPiece ? int32_t(left) : kCopyPiece;
    int32_t got = 0;
    // A failing source leaves err at 0 and so gives FALSE, whereas a failing write below sets err
    // and fails the method with -1.
    if (!read(piece.data(), want, &got)) {
      ok = false;
      break;
    }
    // A source that ends before the count is reached is no failure.
    if (got <= 0) break;
    if (!putBytes(s, piece.data(), got, &err)) {
      ok = false;
      break;
    }
    // Subtracts what came, not what was asked, so short reads do not cut the total.
    left -= got;
  }
  // The loop leaves by break on errors so that every path passes this release; the KTCOM source is
  // released by its holder.
  if (com) com->Release();
  return boolOrError(result, ok, err);
}

int32_t mSetPos(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  // The stream's own code alone decides: TRUE when it is 0, else -1.
  return boolOrError(result, true, ktStrmSeek(s, ktlArgWhole(1, 0), ktlArgInt(2, 0)));
}
int32_t mGetPos(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  int32_t v = 0;
  const int32_t err = ktStrmTell(s, &v);
  return intOrError(result, v, err);
}
int32_t mGetSize(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  int32_t v = 0;
  const int32_t err = ktStrmSize(s, &v);
  return intOrError(result, v, err);
}
int32_t mSetSize(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  return boolOrError(result, true, ktStrmSetSize(s, ktlArgWhole(1, 0)));
}
int32_t mFlush(void* d, ScriptValue* result) {
  IKtStream* s = streamOf(d);
  if (!s) return -1;
  return boolOrError(result, true, ktStrmFlush(s));
}

int32_t getStream(void* d, ScriptValue* out) {
  ktlStreamWrapInto(dataOf(d)->stream, out);
  return 0;
}

// Turns the mode letters into the stream's mode number. Unknown letters are ignored, so "rw" gives
// 1, and "" or null gives 0.
int32_t modeOf(const char* letters) {
  int32_t mode = 0;
  for (const char* p = letters ? letters : ""; *p; ++p) switch (std::tolower(uint8_t(*p))) {
      case 'a':
        mode = 4;
        break;
      case 'c':
        mode = 3;
        break;
      case 'r':
        mode = 0;
        break;
      case 'w':
        mode = 1;
        break;
      default:
        break;
    }
  return mode;
}

int32_t init(void* d, void* word) {
  StreamData* t = dataOf(d);
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlFrameArgCount(st);
  // Finds the constructor's first argument by comparing word with the address of each frame
  // argument. If none matches, n ends equal to count and the source counts as missing.
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  const ScriptValue* source = n < count ? ktlFrameArg(n, st) : nullptr;
  const ScriptValue* modes = n + 1 < count ? ktlFrameArg(n + 1, st) : nullptr;
  IKtStream* made = nullptr;
  if (source && source->type == kValObject) {
    if (IKtObj* k = strmKtcomObj(source->p)) ktGetInterface(k, kIidStream, &made);
  } else if (source && source->type == kValString) {
    const std::string path = ktlTextFilePath(source->s);
    const int32_t mode = modeOf(modes && modes->type == kValString ? modes->s : nullptr);
    made = ktlStreamOpen(path.c_str(), mode, false, &t->name);
    // ktlStreamOpen has dealt with the error already, so the bad-parameters error is not raised on
    // top of it.
    if (!made) return -1;
  } else if (!source || source->type == kValUndefined) {
    made = ktlStreamOpen(nullptr, 0, false, &t->name);
    if (!made) return -1;
  }
  // Matters when init runs again on a live object: the new stream has been obtained by now, so the
  // old reference can go.
  if (t->stream) ktRelease(t->stream);
  t->stream = made;
  // Reached for an object without a stream interface and for a source of an unsupported type.
  if (!made) {
    ktlStreamBadParameters();
    return -1;
  }
  return 0;
}

// Both constructors need this, because init and the destructor read the stream field before
// anything else has set it.
void start(StreamData* t) {
  t->stream = nullptr;
  ktlValInit(&t->name);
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
  StreamData* t = dataOf(d);
  ktlValClear(&t->name);
  // The field is emptied as it is read, so a repeated call releases nothing twice.
  if (IKtStream* s = std::exchange(t->stream, nullptr)) ktRelease(s);
  return 0;
}

// The table holds plain pointers, so the signature is lost here; a function must have the shape
// its row is called with.
template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

// The name row exposes the field by its offset, so it must stay a ScriptValue in StreamData. Rows
// with an empty name bind init, the constructors and the destructor through negative codes, and
// the null name ends the table.
KtlMemberRec members[] = {
    {"name", -1, kMemberData, nullptr, nullptr, 0, int32_t(offsetof(StreamData, name)), 0, 0},
    {"Stream", -1, kMemberAccessor, fn(getStream), nullptr, 0, 0, 0, 0},
    {"Write", -1, kMemberMethod, fn(mWrite), nullptr, 0, 0, 0, 0},
    {"Read", -1, kMemberMethod, fn(mRead), nullptr, 0, 0, 0, 0},
    {"Write2", -1, kMemberMethod, fn(mWrite2), nullptr, 0, 0, 0, 0},
    {"Read2", -1, kMemberMethod, fn(mRead2), nullptr, 0, 0, 0, 0},
    {"WriteVal", -1, kMemberMethod, fn(mWriteVal), nullptr, 0, 0, 0, 0},
    {"ReadVal", -1, kMemberMethod, fn(mReadVal), nullptr, 0, 0, 0, 0},
    {"Copy", -1, kMemberMethod, fn(mCopy), nullptr, 0, 0, 0, 0},
    {"SetPos", -1, kMemberMethod, fn(mSetPos), nullptr, 0, 0, 0, 0},
    {"GetPos", -1, kMemberMethod, fn(mGetPos), nullptr, 0, 0, 0, 0},
    {"GetSize", -1, kMemberMethod, fn(mGetSize), nullptr, 0, 0, 0, 0},
    {"SetSize", -1, kMemberMethod, fn(mSetSize), nullptr, 0, 0, 0, 0},
    {"Flush", -1, kMemberMethod, fn(mFlush), nullptr, 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},
    {"", -11, kMemberMethod, fn(nothing), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

// The address of this descriptor also serves to recognise TStream objects in ktlStreamOfObject, so
// there must be just one.
KtlClassDesc streamClass = {
    "TStream", sizeof(StreamData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void ktlRegisterStreamClass() { ktlCreateObject(&streamClass, 1, 1); }

IKtObj* strmKtcomObj(void* script) { return ktcomUnwrapObj(script); }

IKtStream* ktlStreamOfObject(void* script) {
  // Also gives null for a TStream that has no stream yet.
  const void* d = script ? extObjClassData(&streamClass, script) : nullptr;
  return d ? static_cast<const StreamData*>(d)->stream : nullptr;
}

IKtStream* ktlStreamTake(void* script) {
  if (!script) return nullptr;
  if (IKtStream* s = ktlStreamOfObject(script)) {
    // The caller must release the result; this reference keeps the stream alive even if the script
    // object goes first.
    ktAddRef(s);
    return s;
  }
  IKtStream* s = nullptr;
  if (IKtObj* k = strmKtcomObj(script))
    if (ktGetInterface(k, kIidStream, &s) && s) return s;
  return nullptr;
}

IKtStream* ktlStreamOpen(const char* path, int32_t mode, bool raw, ScriptValue* name) {
  // Taken before the create call, so it tells whether the thread had an RCW beforehand; without
  // one, error 42 is not raised here.
  const bool hadRcw = ktcomThreadRcw() != nullptr;
  IKtStream* made = nullptr;
  if (ktcomCreateStream(path, mode, raw, &made) != 0) {
    if (hadRcw)
      ktlRaiseError(kErrStream,
                    cp866Stored<cp866Lit("Невозможно создать объект FileStream")>.data());
    return nullptr;
  }
  // The name is replaced only after success, so a failed open leaves the old one.
  ktlValClear(name);
  ktlValSet(name, kValString, path ? path : "MemStream");
  return made;
}

void ktlStreamBadParameters() {
  ktlRaiseError(kErrStream, cp866Stored<cp866Lit("Неправильно заданы параметры")>.data());
}

void ktlStreamWrapInto(IKtStream* s, ScriptValue* out) {
  // Cleared first, so each early return below leaves UNDEFINED.
  ktlValClear(out);
  IRCW* rcw = ktcomThreadRcw();
  if (!s || !rcw) return;
  TKtObjPtr disp;
  if (!ktGetInterface(s, kIidDispObj, disp.out())) return;
  void* wrapped = nullptr;
  int32_t isNew = 0;
  if (ktCall<int32_t>(rcw, 5, disp.get(), &wrapped, &isNew) == 0 && wrapped)
    ktlValSet(out, kValObject, wrapped);
}

bool ktlStreamWriteVal(IKtStream* s, const ScriptValue* c, int32_t* err) {
  *err = 0;
  const uint8_t type = c->type == kValMoneyL ? uint8_t(kValMoney) : c->type;
  if (!putBytes(s, &type, 1, err)) return false;
  switch (type) {
    case kValString: {
      const char* text = c->s ? c->s : "";
      const int32_t len = int32_t(std::strlen(text));
      // The length leaves out the terminator: "abc" takes 8 bytes in all, one for the type, four
      // for the length 3 and three for the text.
      return putBytes(s, &len, 4, err) && putBytes(s, text, len, err);
    }
    case kValNumeric:
      // Fixed at 16 bytes, so the typed form does not depend on the thread's sqlMode.
      return putBytes(s, ktlNumericOf(c), 16, err);
    case kValInteger:
    case kValMoney:
    case kValDouble:
    case kValDate:
    case kValTime:
    case kValBigInt:
      // Length 0 selects the full-size forms, 4 bytes for INTEGER and 8 for DOUBLE, which
      // ktlStreamReadVal expects.
      return writeNative(s, c, 0, 4, err);
    default:
      return false;
  }
}

bool ktlStreamReadVal(IKtStream* s, ScriptValue* cell, int32_t* err) {
  *err = 0;
  uint8_t type = 0;
  if (!getBytes(s, &type, 1, err)) return false;
  switch (type) {
    case kValString: {
      int32_t len = 0;
      // A negative length must stop here, since getText would take it for one byte.
      if (!getBytes(s, &len, 4, err) || len < 0) return false;
      // An empty text is handled apart because getText raises 0 to 1 and would swallow the type
      // byte of the next value.
      if (len == 0) {
        ktlValClear(cell);
        ktlValSet(cell, kValString, "");
        return true;
      }
      // A length past the data is a truncated value: nothing is read.
      if (len > bytesLeft(s)) return false;
      return getText(s, len, cell, err);
    }
    case kValNumeric:
      return readNative(s, kValNumeric, 16, 4, cell, err);
    case kValInteger:
    case kValMoney:
    case kValDouble:
    case kValDate:
    case kValTime:
    case kValBigInt:
      return readNative(s, type, 0, 4, cell, err);
    default:
      return false;
  }
}

// Replaces the single hook shared by all TStream objects; null switches record support off.
void ktlStreamSetRecordAccess(KtlStreamRecordFn fn) { recordAccess = fn; }

/*
 * Moves values between the program's field types and a COM argument block, and runs service
 * objects with such a block. termArgBind creates the block that a TermArgs owns; the put functions
 * fill its elements by position, termRunService passes it to a method, and termGetArg or
 * termCallCheck read elements back. The put functions and termGetArg do nothing without a block,
 * whereas termCallCheck throws. The ansi choice made at binding goes with each text set or read.
 */
#include "ui/term/termargs.h"

#include <cstring>

#include "core/fieldtype.h"
#include "core/ktexception.h"
#include "ktl/ktcom/ktcomobj.h"
#include "numeric/ext80.h"

namespace {

constexpr int32_t kMsgBoxMethod = 1;
constexpr int32_t kMsgBoxFallbackSlot = 86;

// Copying the bytes lets a value sit at any address, even one not aligned for T.
template <class T>
T loadAs(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void storeAs(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

bool isFloat(int type) { return type == FT_FLOAT || type == FT_FLOATG; }
bool isDouble(int type) {
  return type == FT_DOUBLE || type == FT_DOUBLEG || type == FT_MONEY_OLD || type == FT_MONEYR_OLD;
}
bool isExtended(int type) {
  return type == FT_LDOUBLE || type == FT_LMONEY_OLD || type == FT_LMONEYR_OLD;
}
// FT_DOUBLER belongs here and not to the doubles, so termPutArg hands it over as money without
// conversion.
bool isMoney(int type) {
  return type == FT_DOUBLEM || type == FT_LDMON || type == FT_LDMONR || type == FT_DOUBLER;
}
bool isText(int type) { return type == FT_STRING || type == FT_SNR || type == FT_NUMSTR; }

// The element of the position when it holds the kind, else null.
KtArgElem* elementOf(TermArgs& args, int32_t position, KtArgType kind) {
  if (!args.block) return nullptr;
  KtArgElem* e = ktArgsElement(args.block, position);
  // The kind must match exactly and nothing is converted: an element of kind kKtArgI32 gives null
  // when kKtArgI16 is asked for.
  if (!e || ktArgsType(args.block, position) != kind) return nullptr;
  return e;
}

}  // namespace

// A TermArgs holds one reference to its block and gives it up here.
TermArgs::~TermArgs() {
  if (block) ktRelease(block);
}

bool termArgBind(TermArgs& args, TermApp* termApp, int32_t count, int ansi) {
  // Binding again first lets go of the old block, so its elements are lost even when the new
  // binding fails.
  if (args.block) ktRelease(args.block);
  args.block = nullptr;
  args.ansi = ansi;
  IKtComApp* app = termApp ? ktEnvApp(termApp) : nullptr;
  if (!app || count < 0) return false;
  if (ktAppNewArgs(app, count, 1, ansi ? 1 : 0, &args.block) != kKtOk) {
    // A failing call may still have stored a block. Releasing it keeps the rule that block is
    // non-null only after a successful binding.
    if (args.block) ktRelease(args.block);
    args.block = nullptr;
  }
  return args.block != nullptr;
}

void termPutText(TermArgs& args, int32_t position, const char* text) {
  // A null text leaves the element as it is.
  if (args.block && text) ktArgsSetText(args.block, position, text, args.ansi ? 1 : 0);
}

void termPutI32(TermArgs& args, int32_t position, int32_t value) {
  if (args.block) ktArgsSet(args.block, position, kKtArgI32, &value);
}

void termPutU32(TermArgs& args, int32_t position, uint32_t value) {
  if (args.block) ktArgsSet(args.block, position, kKtArgU32, &value);
}

void termPutBool(TermArgs& args, int32_t position, bool value) {
  const uint8_t b = value ? 1 : 0;
  if (args.block) ktArgsSet(args.block, position, kKtArgBool, &b);
}

void termSetOwner(TermArgs& args, int32_t position, intptr_t owner) {
  if (!args.block) return;
  // The values 1 and 2 travel as numbers and all others as object pointers: owner 2 becomes the
  // integer 2, owner 0 an object element with a null pointer.
  if (owner == 1 || owner == 2)
    termPutI32(args, position, static_cast<int32_t>(owner));
  else
    ktArgsSet(args.block, position, kKtArgObject, reinterpret_cast<void*>(owner));
}

// Each branch picks the element kind and points stored either at the caller's value or at a
// converted local copy; the end of the function then sets the element once. False means no block,
// no value, an unknown type or a refusal by the block.
bool termPutArg(TermArgs& args, int32_t position, int fieldType, const void* value) {
  if (!args.block || !value) return false;
  const int type = fieldType & kFtCodeMask;
  KtArgType kind;
  unsigned char bytes[8] = {};
  const void* stored = bytes;
  // The second byte stays zero, so the single character 'A' becomes the text "A" and a zero
  // character the empty text.
  char chr[2] = {};
  if (type == FT_INT16) {
    kind = kKtArgI16;
    stored = value;
  } else if (type == FT_INT32) {
    kind = kKtArgI32;
    stored = value;
  } else if (isFloat(type) || isDouble(type) || isExtended(type)) {
    // All three floating widths travel as one kind: a 4-byte 1.5 is widened to an 8-byte 1.5,
    // while an extended value is reduced to the precision of a double.
    kind = kKtArgDouble;
    double d;
    if (isFloat(type))
      d = loadAs<float>(value);
    else if (isDouble(type))
      d = loadAs<double>(value);
    else
      d = ext80ToDouble(static_cast<const Ext80*>(value));
    storeAs(bytes, d);
  } else if (isMoney(type) || type == FT_DECIMAL) {
    kind = type == FT_DECIMAL ? kKtArgDecimal : kKtArgMoney;
    stored = value;
  } else if (isText(type) || type == FT_CHR) {
    kind = kKtArgText;
    if (type == FT_CHR) {
      chr[0] = *static_cast<const char*>(value);
      stored = chr;
    } else {
      stored = value;
    }
  } else if (type == FT_UCHR) {
    kind = kKtArgU8;
    stored = value;
  } else if (type == FT_DATE) {
    kind = kKtArgDate;
    stored = value;
  } else if (type == FT_TIME || type == FT_SHTM) {
    kind = kKtArgTime;
    stored = value;
  } else {
    return false;
  }
  // By now the type is known to be supported, so an unknown one leaves the element's flags
  // untouched.
  ktArgsSetFlags(args.block, position, kKtArgByRef);
  if (kind == kKtArgText)
    return ktArgsSetText(args.block, position, static_cast<const char*>(stored),
                         args.ansi ? 1 : 0) == kKtOk;
  return ktArgsSet(args.block, position, kind, stored) == kKtOk;
}

// Reads an element back into a field of the given type. On false the caller's value is unchanged,
// since each test comes before the write. Only the text types look at size; for the others value
// must have room for the whole type.
bool termGetArg(TermArgs& args, int32_t position, int fieldType, void* value, std::size_t size) {
  if (!args.block || !value) return false;
  const int type = fieldType & kFtCodeMask;
  if (type == FT_INT16) {
    const KtArgElem* e = elementOf(args, position, kKtArgI16);
    if (!e) return false;
    // The element holds its 16-bit number in the 32-bit member, so it is narrowed before it is
    // stored.
    storeAs(value, static_cast<int16_t>(e->v.i32));
  } else if (type == FT_INT32) {
    const KtArgElem* e = elementOf(args, position, kKtArgI32);
    if (!e) return false;
    storeAs(value, e->v.i32);
  } else if (isFloat(type) || isDouble(type) || isExtended(type)) {
    const KtArgElem* e = elementOf(args, position, kKtArgDouble);
    if (!e) return false;
    if (isFloat(type))
      storeAs(value, static_cast<float>(e->v.d));
    else if (isDouble(type))
      storeAs(value, e->v.d);
    else
      ext80FromDouble(e->v.d, static_cast<Ext80*>(value));
  } else if (type == FT_DECIMAL) {
    const KtArgElem* e = elementOf(args, position, kKtArgDecimal);
    if (!e) return false;
    std::memcpy(value, e->v.raw, 8);
  } else if (isText(type) || type == FT_CHR) {
    if (!elementOf(args, position, kKtArgText)) return false;
    const char* text = ktArgsText(args.block, position, args.ansi ? 1 : 0);
    if (!text) return false;
    if (type == FT_CHR) {
      *static_cast<char*>(value) = text[0];
    } else {
      if (size == 0) return false;
      // Long text is cut to leave room for the zero: with size 8, a text of 10 characters gives n
      // 7, and the zero goes to index 7. Size 0 was refused above because not even the zero would
      // fit.
      const std::size_t n = std::min(std::strlen(text), size - 1);
      std::memcpy(value, text, n);
      static_cast<char*>(value)[n] = '\0';
    }
  } else if (type == FT_UCHR) {
    const KtArgElem* e = elementOf(args, position, kKtArgU8);
    if (!e) return false;
    *static_cast<uint8_t*>(value) = static_cast<uint8_t>(e->v.i32);
  } else if (type == FT_DATE || type == FT_TIME || type == FT_SHTM) {
    const KtArgElem* e = elementOf(args, position, type == FT_DATE ? kKtArgDate : kKtArgTime);
    if (!e) return false;
    // Dates and times are stored as the raw 32-bit word.
    storeAs(value, e->v.u32);
  } else {
    return false;
  }
  return true;
}

// The strict reader: a missing block or element throws kKtRefused and an element of another kind
// kKtNotSupported, both before out is written. Without a block the exception carries a null
// environment.
void termCallCheck(TermArgs& args, int32_t position, KtArgType kind, void* out) {
  KtComEnv* env = args.block ? ktEnv(args.block) : nullptr;
  const KtArgElem* e = args.block ? ktArgsElement(args.block, position) : nullptr;
  if (!e) throw XKTComError(env, kKtRefused);
  if (ktArgsType(args.block, position) != kind) throw XKTComError(env, kKtNotSupported);
  // The kind decides how many bytes go to out: a pointer for text and objects, one byte for the
  // small kinds, eight for double, money and decimal.
  switch (kind) {
    case kKtArgText:
      // The caller gets the pointer that ktArgsText answers, not a copy of the characters.
      storeAs(out, ktArgsText(args.block, position, args.ansi ? 1 : 0));
      break;
    case kKtArgObject:
      storeAs(out, e->v.obj);
      break;
    case kKtArgBool:
    case kKtArgU8:
    case kKtArgI8:
      *static_cast<uint8_t*>(out) = static_cast<uint8_t>(e->v.i32);
      break;
    case kKtArgDouble:
    case kKtArgMoney:
    case kKtArgDecimal:
      std::memcpy(out, e->v.raw, 8);
      break;
    default:
      // Kinds not listed, kKtArgI16 among them, write four bytes, so out needs room for an int32_t
      // even when the value has 16 bits.
      storeAs(out, e->v.i32);
      break;
  }
}

int32_t termNewService(TermApp* termApp, const char* className, IKtObj** out) {
  *out = nullptr;
  int32_t result = ktEnvCreateObject(termApp, kTermServiceModule, className, nullptr, kIidDispObj,
                                     out, 0, nullptr, nullptr, 0);
  // An object delivered along with an error is released here, so the caller has nothing to free
  // after a failure.
  if (result != kKtOk && *out) {
    ktRelease(*out);
    *out = nullptr;
  }
  // Success without an object is turned into kKtNotSupported, so kKtOk guarantees a usable pointer
  // in out.
  return result == kKtOk && !*out ? kKtNotSupported : result;
}

// Creates the service, invokes the method with the bound block and answers the first error. The
// block stays with args, so results can be read from it afterwards.
int32_t termRunService(TermArgs& args, TermApp* termApp, const char* className, int32_t method) {
  if (!termApp || !args.block) return kKtNotSupported;
  TKtObjPtr service;
  int32_t result = termNewService(termApp, className, service.out());
  if (result == kKtOk) result = ktInvoke(service.get(), method, kKtInvokeMethod, args.block, 0);
  service.reset();
  // Any failure of method 1, whether in creating the object or in the call, goes on to the
  // fallback; other methods answer their result at once.
  if (result == kKtOk || method != kMsgBoxMethod) return result;
  // The slot called below is used only from this version on; for an older terminal the first error
  // is replaced by kKtNotSupported.
  if (ktEnvVersion(termApp) < kTermMsgBoxFallbackVersion) return kKtNotSupported;
  IKtComApp* app = ktEnvApp(termApp);
  if (!app) return kKtNotSupported;
  // The same argument block goes to the application object directly, and its answer replaces the
  // service's error.
  return ktCall<int32_t>(app, kMsgBoxFallbackSlot, int32_t(1), args.block);
}

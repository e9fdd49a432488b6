// The text forms of the value types and the finishing every text goes
// through: the handlers write a raw text into the work buffer, then
// ktlTextFinish applies the host's rewrite, separators and the field width.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dates/dates.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "ktl/ktlvalue.h"
#include "money/inwords.h"
#include "money/ktlmoney.h"

namespace {

// Data of message 109 (an amount in words) and of messages 130 and 110 (the
// words of a long date).
struct KtlWordsMsg {
  ScriptValue* cell;
  int32_t zero1;
  int32_t zero2;
  // This is the thread's work buffer itself, so the host writes its words in place and
  // wordsFromHost reads them back from there.
  char* buffer;
  int32_t zero3;
  uint8_t zero4;
};
struct KtlDateWordsMsg {
  ScriptValue* cell;
  char month[40];
  char year[40];
  ScriptTextFormat* format;
};

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and measures by the result: a text of 300 characters does not
// fit in small, so it is printed again into a string of 301 bytes, which is then cut back to 300
// to drop the terminator. A formatting error gives an empty string.
std::string formatText(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n >= 0 && size_t(n) < sizeof small) {
    out.assign(small, size_t(n));
  } else if (n >= 0) {
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(size_t(n));
  }
  va_end(again);
  return out;
}

// Makes the work buffer hold at least n bytes; its text is not kept.
bool reserve(ScriptThreadState* st, size_t n) {
  if (st->workBuf && size_t(st->workBufCapacity) >= n) return true;
  if (n > size_t(INT32_MAX)) return false;
  // The first allocation is at least kRunWorkBufSize, so short texts do not make the buffer grow
  // step by step; later growth asks for exactly n.
  const size_t want = st->workBuf ? n : std::max<size_t>(n, kRunWorkBufSize);
  return ktlSetWorkBufSize(int32_t(want));
}

// The text into the work buffer, which grows to room + 1 bytes (room at
// least the text's length); when it cannot, the text is cut at its
// capacity.
void putText(ScriptThreadState* st, const std::string& text, size_t room) {
  // The result is not tested because a failed growth is handled below: whatever buffer exists is
  // used up to its capacity, with one byte kept for the terminator.
  reserve(st, std::max(room, text.size()) + 1);
  if (!st->workBuf || st->workBufCapacity <= 0) return;
  const size_t n = std::min(text.size(), size_t(st->workBufCapacity) - 1);
  std::memcpy(st->workBuf, text.data(), n);
  st->workBuf[n] = '\0';
}

std::string workText(const ScriptThreadState* st) {
  if (!st->workBuf || st->workBufCapacity <= 0) return {};
  // The scan is bounded by the capacity because the host may have written into the buffer, and a
  // text without a terminator must not lead past its end.
  return std::string(st->workBuf, strnlen(st->workBuf, size_t(st->workBufCapacity)));
}

int32_t overflowOf(int32_t flags) { return (flags & kTxtOverflowMask) >> 3; }

// Default flags of the type families.
int32_t numberFlags(int32_t f) {
  if (!(f & kTxtAlignMask)) f |= kTxtAlignRight;
  if (!(f & kTxtOverflowMask)) f |= kTxtOverflowStars;
  return f;
}
int32_t dateFlags(int32_t f) {
  if (!(f & kTxtAlignMask)) f |= kTxtAlignLeft;
  if (!(f & kTxtOverflowMask)) f |= kTxtOverflowStars;
  return f & ~kTxtBlankZero;
}
int32_t textFlags(int32_t f) {
  if (!(f & kTxtAlignMask)) f |= kTxtAlignLeft;
  if (!(f & kTxtOverflowMask)) f |= kTxtOverflowCut;
  // Separators and zero blanking make sense for numbers alone; left on, ktlTextFinish would apply
  // them to the characters of an ordinary text.
  return f & ~(kTxtThousands | kTxtBlankZero);
}
int32_t markFlags(int32_t f) { return f | kTxtOverflowCut; }

// Keeps the blank-zero flag only for a zero value. ktlTextFinish blanks the field whenever it sees
// the flag and never looks at the value, so the handlers must settle the question here.
int32_t blankUnless(bool zero, int32_t f) { return zero ? f : f & ~kTxtBlankZero; }

// Stores the raw text and finishes it; the flags are those the type used.
void emit(ScriptValue* cell, const ScriptTextFormat* format, int type, int32_t flags,
          const std::string& raw) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  st->lastTextFlags = uint16_t(flags);
  // The buffer is grown to the field width before the host sees it, so a rewrite in place has the
  // whole field to work with and not just the raw text's length.
  putText(st, raw, size_t(std::max(format->width, 0)));
  ktlTextFinish(format->width, flags, type, cell);
}

std::string symbolName(const void* symbol) {
  // Relies on the symbol starting with a pointer to its name: the first pointer at that address is
  // read as the text. A null symbol or null name gives an empty string.
  const char* name = symbol ? *static_cast<const char* const*>(symbol) : nullptr;
  return name ? name : "";
}

std::string className(void* object) {
  const ExtObjTable* table = ktlObjTable(object);
  const char* name =
      ktlObjHas(table, 11, table ? table->className : nullptr) ? table->className(object) : nullptr;
  return name ? name : "";
}

std::string doubleText(double x, int p) {
  // Fixed notation of the largest double takes 309 digits before the point, so 340 bytes beyond
  // the decimals also cover the sign and the point. to_chars writes no terminator, hence the
  // resize to the end it returns.
  std::string out(size_t(p) + 340, '\0');
  const auto r = std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed, p);
  out.resize(size_t(r.ptr - out.data()));
  return out;
}

// The amount in words: the host's (message 109) when it answers nonzero.
std::string wordsFromHost(ScriptThreadState* st, ScriptValue* cell, bool* handled) {
  reserve(st, kRunWorkBufSize);
  KtlWordsMsg msg{cell, 0, 0, st->workBuf, 0, 0};
  // Emptied first, so that a host which answers nonzero without writing anything yields an empty
  // text and not the previous one.
  if (st->workBuf) st->workBuf[0] = '\0';
  *handled = ktlHostMsg(kMsgMoneyWords, &msg) != 0;
  return *handled ? workText(st) : std::string();
}

}  // namespace

// Pushes a value away from zero when the first digit to be dropped is 5 and the next is not 0.
// With p = 2, 1.0051 prints as "1.0051" at four decimals, the digits after the second are 5 and 1,
// and 0.001 is added; 1.0061 then prints as "1.01". Precisions outside 0 to 9 return x unchanged.
double ktlRoundForText(double x, int p) {
  if (p < 0 || p > 9) return x;
  const std::string text = doubleText(x, p + 2);
  // Infinities and NaN print without a point and are returned as they are.
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot + p + 2 >= text.size()) return x;
  if (text[dot + p + 1] != '5' || text[dot + p + 2] == '0') return x;
  const double step = std::pow(10.0, -(p + 1));
  return x > 0 ? x + step : x - step;
}

// Works on the text already in the work buffer and puts the result back there. The order matters:
// the host rewrites first, separators come next because they lengthen the text, and only then is
// it measured against the width. A width of zero or less skips cutting, padding and blanking.
void ktlTextFinish(int32_t width, int32_t flags, int type, ScriptValue* cell) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->workBuf) return;
  KtlTextMsg msg{st->workBuf, 0, type, width, flags, cell};
  const bool hostDid = ktlHostMsg(kMsgTextFinish, &msg) != 0;
  // Read again from the thread state after the host call, so the host's rewrite is what the later
  // steps work on.
  std::string text = workText(st);
  if (!hostDid && (flags & kTxtMoneyDash) && type == kValMoney) {
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text[dot] = '-';
  }
  if (flags & kTxtThousands) ktlThousands(text);
  if (width > 0) {
    // A field the buffer could not grow to is cut at its capacity.
    const size_t w = std::min(size_t(width), size_t(st->workBufCapacity) - 1);
    if (text.size() > w) {
      // Overflow 1 cuts the text to the field and 2 fills the field with stars; with other values
      // the text stays longer than the field.
      if (overflowOf(flags) == 1) text.resize(w);
      if (overflowOf(flags) == 2) text.assign(w, '*');
    } else {
      const size_t gap = w - text.size();
      const int align = flags & kTxtAlignMask;
      const char fill = flags & kTxtZeroPad ? '0' : ' ';
      if (align == kTxtAlignRight)
        text.insert(0, gap, fill);
      else if (align == kTxtAlignCentre)
        text.insert(0, gap / 2, fill);
      // Adds whatever is still lacking on the right. Centring "abc" in 8 leaves a gap of 5: two
      // fill characters go in front and three blanks behind. Left alignment gets all its blanks
      // here.
      text.resize(w, ' ');
    }
    // Comes last so that it replaces the padded field, zero padding included.
    if (flags & kTxtBlankZero) text.assign(w, ' ');
  }
  putText(st, text, text.size());
}

void ktlTextUndefined(ScriptValue* cell, ScriptTextFormat* format) {
  const int32_t f = markFlags(format->flags);
  emit(cell, format, cell->type, f, f & kTxtEmptyUndefined ? "" : "Undefined");
}

void ktlTextInteger(ScriptValue* cell, ScriptTextFormat* format) {
  const int32_t f = blankUnless(cell->i == 0, numberFlags(format->flags));
  emit(cell, format, cell->type, f,
       f & kTxtHex ? formatText("%X", uint32_t(cell->i)) : formatText("%d", cell->i));
}

void ktlTextBigInt(ScriptValue* cell, ScriptTextFormat* format) {
  const int32_t f = blankUnless(cell->i64 == 0, numberFlags(format->flags));
  emit(cell, format, cell->type, f,
       f & kTxtHex ? formatText("%llX", static_cast<unsigned long long>(cell->i64))
                   : formatText("%lld", static_cast<long long>(cell->i64)));
}

// A magnitude up to 1e-8 counts as zero for blanking, so 0.000000005 is blanked when the caller
// asks for it. A negative precision means the thread's default.
void ktlTextDouble(ScriptValue* cell, ScriptTextFormat* format) {
  const ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const int p = format->precision < 0 ? st->defaultPrecision : format->precision;
  const double x = cell->d;
  const int32_t f = blankUnless(std::fabs(x) <= 1e-8, numberFlags(format->flags));
  emit(cell, format, cell->type, f, doubleText(ktlRoundForText(x, p), p));
}

// Converts the cell itself: it is a DOUBLE afterwards and stays one, so the caller sees a changed
// type. The extended value must be copied out before the payload is zeroed.
void ktlTextDoubleL(ScriptValue* cell, ScriptTextFormat* format) {
  Ext80 e;
  std::memcpy(&e, cell->bytes, sizeof e);
  const double x = ext80ToDouble(&e);
  std::memset(cell->bytes, 0, sizeof cell->bytes);
  cell->type = kValDouble;
  cell->d = x;
  ktlTextDouble(cell, format);
}

void ktlTextMoney(ScriptValue* cell, ScriptTextFormat* format) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  int32_t f = blankUnless(cell->i64 == 0, numberFlags(format->flags));
  const FDecimal_t value{cell->i64};
  std::string text;
  if (f & kTxtLongForm) {
    // Separators belong to digits and would otherwise be applied to the words as well.
    f &= ~kTxtThousands;
    bool handled;
    text = wordsFromHost(st, cell, &handled);
    if (!handled) {
      char words[512] = "";
      ktlMoneyWords(value, 0, words, sizeof words);
      text = words;
    }
  } else {
    int p = format->precision == -1 ? st->moneyPrecision : format->precision;
    // Money is printed with 0, 2 or 4 decimals; another precision, such as 3, falls back to 2.
    if (p != 0 && p != 2 && p != 4) p = 2;
    char out[kKtlMoneyTextMax + 1];
    ktlMoneyToStr(value, out, 0, p, 0);
    text = out;
  }
  emit(cell, format, cell->type, f, text);
}

void ktlTextDecimal(ScriptValue* cell, ScriptTextFormat* format) {
  const int32_t f = blankUnless(cell->i64 == 0, numberFlags(format->flags));
  int p = format->precision;
  // Unlike MONEY, a precision outside 0 to 4 gives the full four decimals and the thread's money
  // precision is not consulted.
  if (p < 0 || p > 4) p = 4;
  char out[kKtlMoneyTextMax + 1];
  ktlMoneyToStr(FDecimal_t{cell->i64}, out, 0, p, 0);
  emit(cell, format, cell->type, f, out);
}

void ktlTextNumeric(ScriptValue* cell, ScriptTextFormat* format) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const int32_t f = blankUnless(ktlNumIsZero(ktlNumericOf(cell)), numberFlags(format->flags));
  std::string text;
  if (f & kTxtLongForm) {
    bool handled;
    text = wordsFromHost(st, cell, &handled);
    if (!handled) {
      char words[512] = "";
      ktlNumWords(ktlNumericOf(cell), 2, words, sizeof words);
      text = words;
    }
  } else {
    const int p = format->precision < 0 ? st->moneyPrecision : format->precision;
    char out[128];
    // A negative result means the number could not be printed, and the text stays empty.
    if (ktlNumToStr(ktlNumericOf(cell), out, sizeof out, 0, p, 0) >= 0) text = out;
  }
  emit(cell, format, cell->type, f, text);
}

void ktlTextString(ScriptValue* cell, ScriptTextFormat* format) {
  emit(cell, format, cell->type, textFlags(format->flags), cell->s ? cell->s : "");
}

void ktlTextBool(ScriptValue* cell, ScriptTextFormat* format) {
  // The caller's flags are used without family defaults, so an overlong text is neither cut nor
  // starred unless the caller asked for it.
  emit(cell, format, cell->type, format->flags & ~kTxtBlankZero, cell->bytes[0] ? "True" : "False");
}

void ktlTextDate(ScriptValue* cell, ScriptTextFormat* format) {
  DateRec d;
  std::memcpy(&d, cell->bytes, sizeof d);
  const int32_t f = dateFlags(format->flags);
  std::string text;
  // A date whose parts are all zero is an empty date and prints as an empty text, which is then
  // padded to the field.
  if (d.day || d.month || d.year) {
    if (f & kTxtLongForm) {
      KtlDateWordsMsg msg{cell, {}, {}, format};
      if (ktlHostMsg(kMsgDateWords, &msg) == 0) {
        // Asked only when the first message was declined. If this one is answered, the host's
        // month text is kept but the year text is replaced by a fixed one; if both are declined,
        // the built-in words are used.
        if (ktlHostMsg(kMsgDateWordsAlt, &msg) != 0) {
          std::strcpy(msg.year, "?.");
        } else {
          inWordsMonthText(d.month, msg.month, sizeof msg.month);
          inWordsYearText(msg.year, sizeof msg.year);
        }
      }
      // The host fills these arrays, so the last byte is forced to a terminator before they are
      // printed as strings.
      msg.month[sizeof msg.month - 1] = msg.year[sizeof msg.year - 1] = '\0';
      text = formatText("%2d %s %04d %s", d.day, msg.month, d.year, msg.year);
    } else {
      text = formatText("%2d.%02d.%04d", d.day, d.month, d.year);
    }
  }
  emit(cell, format, cell->type, f, text);
}

void ktlTextTime(ScriptValue* cell, ScriptTextFormat* format) {
  TimeRec t;
  std::memcpy(&t, cell->bytes, sizeof t);
  const int32_t f = numberFlags(format->flags) & ~kTxtBlankZero;
  emit(cell, format, cell->type, f,
       f & kTxtLongForm ? formatText("%2d:%02d:%02d.%02d", t.hour, t.min, t.sec, t.hund)
                        : formatText("%2d:%02d:%02d", t.hour, t.min, t.sec));
}

void ktlTextDateTime(ScriptValue* cell, ScriptTextFormat* format) {
  DateTimeRec dt;
  std::memcpy(&dt, cell->bytes, sizeof dt);
  const int32_t f = numberFlags(format->flags) & ~kTxtBlankZero;
  const TimeRec& t = dt.time;
  std::string text;
  // With both words zero the text stays empty. A zero w.a leaves only the time, and a nonzero one
  // prints the date with the time in parentheses, even at midnight.
  if (cell->w.a == 0 && cell->w.b != 0)
    text = formatText("%2d:%02d:%02d.%02d", t.hour, t.min, t.sec, t.hund);
  else if (cell->w.a != 0)
    text = formatText("%2d.%02d.%04d (%02d:%02d:%02d.%02d)", dt.date.day, dt.date.month,
                      dt.date.year, t.hour, t.min, t.sec, t.hund);
  emit(cell, format, cell->type, f, text);
}

void ktlTextRef(ScriptValue* cell, ScriptTextFormat* format) {
  const KtlBindingOps* ops = ktlBindingOps(cell->type);
  // A type with no installed operations, or without a target operation, prints empty parentheses.
  const char* target = ops && ops->target ? ops->target(cell) : nullptr;
  const std::string name = symbolName(cell->ref.a);
  const char* of = target ? target : "";
  std::string text;
  switch (cell->type) {
    case kValBtFileRef:
      text = formatText("File %s (%s)", name.c_str(), of);
      break;
    case kValStrucRef:
      text = formatText("Record %s (%s)", name.c_str(), of);
      break;
    case kValArrayRef:
      text = formatText("Array %s", name.c_str());
      break;
    case kValTxtFileRef:
      text = formatText("TxtFile %s (%s)", name.c_str(), of);
      break;
    default:
      text = formatText("DbfFile %s (%s)", name.c_str(), of);
      break;
  }
  emit(cell, format, cell->type, textFlags(format->flags), text);
}

void ktlTextMemAddr(ScriptValue* cell, ScriptTextFormat* format) {
  emit(cell, format, cell->type, textFlags(format->flags), formatText("%p", cell->p));
}

void ktlTextProcRef(ScriptValue* cell, ScriptTextFormat* format) {
  emit(cell, format, cell->type, markFlags(format->flags), "Reference to " + symbolName(cell->p));
}

void ktlTextSpecVal(ScriptValue* cell, ScriptTextFormat* format) {
  // Written back into the caller's format, so the added overflow flag is still there if the same
  // format is used again.
  format->flags = markFlags(format->flags);
  emit(cell, format, cell->type, format->flags, formatText("Special value %d", cell->i));
}

void ktlTextMethodRef(ScriptValue* cell, ScriptTextFormat* format) {
  emit(cell, format, cell->type, markFlags(format->flags),
       cell->ref.a ? "Ref to Object " + className(cell->ref.a) : "Ref to NULL object");
}

void ktlTextObject(ScriptValue* cell, ScriptTextFormat* format) {
  emit(cell, format, cell->type, markFlags(format->flags),
       cell->p ? "Object " + className(cell->p) : "NULL object");
}

// The text is left in the thread's work buffer, where the next conversion overwrites it;
// ktlValToTextBuf is the way to keep one.
void ktlValToText(ScriptValue* cell, ScriptTextFormat* format) {
  ktlTypeInfo(cell)->toText(cell, format);
}

void ktlValToTextBuf(ScriptValue* cell, int32_t width, int32_t precision, int32_t flags,
                     char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // Set before converting, so the caller has a valid empty string if there is no thread state or
  // work buffer.
  buffer[0] = '\0';
  ScriptTextFormat format{0, 0, width, precision, flags, 0};
  ktlValToText(cell, &format);
  const ScriptThreadState* st = ktlThreadState();
  if (!st || !st->workBuf) return;
  const size_t n = std::min(size - 1, strnlen(st->workBuf, size_t(st->workBufCapacity)));
  std::memcpy(buffer, st->workBuf, n);
  buffer[n] = '\0';
}

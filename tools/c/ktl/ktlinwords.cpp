// Amounts in words: the host first, the amount-in-words engines after.
#include "ktl/ktlinwords.h"

#include <cstdlib>
#include <mutex>

#include "ktl/ktlargs.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "money/fmoney.h"
#include "money/inwords.h"

namespace {

// Turns amounts into words for four script built-ins. The three money built-ins pack their
// arguments into an AmountCall and share amountInWords, which offers the host two requests, split
// and whole, and runs the engines itself where the host answers 0. NumToStr follows the same
// host-first pattern with its own record. The words pass through the thread's one work buffer, so
// the split text has to be handed to the arguments before the whole request reuses that buffer.
constexpr int32_t kDefaultDigits = 2;
constexpr int32_t kMaxPrecision = 15;

// Selects the engine for the whole text only; the split step ignores it and goes by the currency.
enum class Whole { kDefault, kCurrency, kPlain };

struct AmountCall {
  int32_t currency;
  uint8_t flag;
  int32_t digits;
  Whole whole;
  bool setsTexts;  // arguments 1 and 2 receive the split texts
};

// The engines write into the work buffer of the state.
struct Buffer {
  char* text;
  size_t size;
};

// Empties the buffer up front, so a host that claims the job without writing anything still yields
// "". Callers must test text before using size - 1.
Buffer workBuffer() {
  ScriptThreadState* st = ktlThreadState();
  char* text = ktlWorkBuf();
  if (!st || !text || st->workBufCapacity <= 0) return {nullptr, 0};
  text[0] = 0;
  return {text, size_t(st->workBufCapacity)};
}

// The digits setting reaches the NUMERIC engine only; the MONEY engine is called without it.
void splitWords(ScriptValue* value, const AmountCall& call, Buffer out, char* fraction) {
  if (value->type == kValNumeric) {
    ktlBridged([&] {
      inWordsNumericSplit(value->n, out.text, out.size, fraction, kAmountFractionSize, call.digits,
                          call.currency);
    });
    return;
  }
  FDecimal_t raw;
  ktlCellMoney(value, &raw);
  ktlBridged(
      [&] { inWordsDecimalUnitsCur(FMoney(raw), out.text, out.size, fraction, call.currency); });
}

void wholeWords(ScriptValue* value, const AmountCall& call, Buffer out) {
  if (value->type == kValNumeric) {
    const Numeric96_t* n = value->n;
    ktlBridged([&] {
      switch (call.whole) {
        case Whole::kDefault:
          inWordsNumericFraction(n, out.text, out.size, call.digits);
          break;
        case Whole::kCurrency:
          inWordsNumericFractionCur(n, out.text, out.size, call.currency, call.digits);
          break;
        case Whole::kPlain:
          inWordsNumber(n, out.text, out.size, call.digits);
      }
    });
    return;
  }
  FDecimal_t raw;
  ktlCellMoney(value, &raw);
  const FMoney money(raw);
  ktlBridged([&] {
    switch (call.whole) {
      case Whole::kDefault:
        inWordsDecimalMoney(money, out.text, out.size);
        break;
      case Whole::kCurrency:
        inWordsDecimalMoneyCur(money, out.text, out.size, call.currency);
        break;
      case Whole::kPlain:
        inWordsDecimalUnits(money, out.text, out.size);
    }
  });
}

void amountInWords(const AmountCall& call) {
  const Buffer out = workBuffer();
  ScriptThreadState* st = ktlThreadState();
  // A non-null text also proves that the thread state exists, so st needs no check of its own
  // below.
  if (!out.text) return;
  const bool numericMoney = st->moneyMode == 2;
  const int code = numericMoney ? kMsgNumericMoneyWords : kMsgMoneyWords;
  ScriptValue* value = ktlArg(0);
  ktlValCast(value, numericMoney ? kValNumeric : kValMoney);
  // The cast is judged by the type it leaves behind. The buffer is still empty here, so the result
  // is "".
  if (value->type != kValNumeric && value->type != kValMoney) {
    ktlRetText(out.text);
    return;
  }
  char fraction[kAmountFractionSize] = "";
  KtlAmountReq req{value, fraction, out.text, nullptr, call.currency, call.flag, call.digits};
  if (ktlHostMsg(code, &req) == 0) {
    ktlInWordsEnsure();
    splitWords(value, call, out, fraction);
  }
  // Terminates both texts whether the host or an engine filled them. The capacity is at least 1,
  // so the index is valid.
  out.text[out.size - 1] = 0;
  fraction[kAmountFractionSize - 1] = 0;
  if (call.setsTexts) {
    ktlSetParmVal(1, kValString, out.text);
    ktlSetParmVal(2, kValString, fraction);
  }
  // Both requests carry the same message code; the host tells them apart by which of the text
  // pointers are null.
  req = KtlAmountReq{value, nullptr, nullptr, out.text, call.currency, call.flag, call.digits};
  if (ktlHostMsg(code, &req) == 0) {
    ktlInWordsEnsure();
    wholeWords(value, call, out);
  }
  out.text[out.size - 1] = 0;
  ktlRetText(out.text);
}

}  // namespace

void ktlInWordsEnsure() {
  // Keeps inWordsDone from being registered for exit more than once, even when several threads
  // arrive together.
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    inWordsInit(nullptr);
    std::atexit(inWordsDone);
  });
}

void ktlBiRubToStrAlt() {
  amountInWords({0, 1, ktlArgInt(3, kDefaultDigits), Whole::kDefault, true});
}

void ktlBiCurToStrAlt() {
  // Without an integer currency the result is "", and neither the cast of argument 0 nor a host
  // request takes place.
  if (!ktlArgIsInt(3)) {
    if (char* text = ktlWorkBuf()) text[0] = 0;
    ktlRetText("");
    return;
  }
  amountInWords({ktlArgInt(3, 0), 1, ktlArgInt(4, kDefaultDigits), Whole::kCurrency, true});
}

// rubtostr(value, flag, digits) or (value, words, fraction, flag, digits).
// Only the second form has variables for the texts: a flag or digits
// variable of the first form keeps its value.
void ktlBiRubtostr() {
  // The flag sits at 1 in the short form and at 3 in the long one. For rubtostr(v, true, 0)
  // argument 1 gives the flag, argument 2 gives 0 digits, and no texts are set.
  const bool flag = ktlArgBool(1, false) || ktlArgBool(3, false);
  const int32_t digits = ktlArgIsInt(2) ? ktlArgInt(2, 0) : ktlArgInt(4, kDefaultDigits);
  const bool shortForm = ktlArgIsBool(1) || ktlArgIsInt(2);
  amountInWords(
      {0, uint8_t(flag ? 1 : 0), digits, flag ? Whole::kDefault : Whole::kPlain, !shortForm});
}

void ktlBiNumToStr() {
  const Buffer out = workBuffer();
  ScriptValue* value = ktlArg(0);
  // On a failed cast the function leaves without setting a result.
  if (ktlValCastChecked(value, kValNumeric, 1) != 0 || !out.text) return;
  const Numeric96_t* n = ktlValNumeric(value);
  // An out-of-range precision falls back to the default instead of being clamped: 16 becomes 2,
  // not 15.
  const int32_t precision = ktlArgInt(5, kDefaultDigits);
  KtlNumericWordsReq req{n,
                         ktlArgText(1, ""),
                         ktlArgText(2, ""),
                         ktlArgText(3, ""),
                         ktlArgBool(4, false) ? 1 : 2,
                         precision >= 0 && precision <= kMaxPrecision ? precision : kDefaultDigits,
                         out.text};
  if (ktlHostMsg(kMsgNumericWords, &req) == 0) {
    ktlInWordsEnsure();
    ktlBridged([&] {
      inWordsNumericAmount(n, out.text, out.size, req.units, req.subunits, req.third, req.mode,
                           req.precision);
    });
  }
  out.text[out.size - 1] = 0;
  ktlRetText(out.text);
}

void ktlInWordsRegister() {
  ktlAddProc(kValString, "RubToStrAlt", ktlBiRubToStrAlt, 0);
  ktlAddProc(kValString, "CurToStrAlt", ktlBiCurToStrAlt, 0);
  ktlAddProc(kValString, "rubtostr", ktlBiRubtostr, 0);
  ktlAddProc(kValString, "NumToStr", ktlBiNumToStr, 0);
}

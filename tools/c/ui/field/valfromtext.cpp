#include "ui/field/valfromtext.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "console/msgbox.h"
#include "console/strblanks.h"
#include "core/fieldtype.h"
#include "dates/dates.h"
#include "money/fmoney.h"
#include "numeric/amounttext.h"
#include "numeric/decfloat.h"
#include "numeric/dectext.h"
#include "numeric/numeric96err.h"
#include "ui/field/valsnr.h"
#include "ui/field/valvalue.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"

namespace {

template <class T>
void put(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The stored integer of a text shown with dec implied decimals: the text's
// value times 10^dec, digits beyond dec decimals cut; false when the text
// holds no number or it lies outside [low, high].
bool scaledInteger(const char* text, int dec, int64_t low, int64_t high, int64_t* out) {
  char work[kDecTextMax + 1];
  if (!strSkipBlanksCopy(work, sizeof work, text) ||
      decFixDecimals(work, dec > 0 ? dec : 0, sizeof work) < 0)
    return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(work, &end, 10);
  if (end == work || errno == ERANGE || v < low || v > high) return false;
  *out = v;
  return true;
}

template <class T>
int storeInteger(const char* text, void* value, int dec) {
  int64_t v = 0;
  if (!scaledInteger(text, dec, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &v))
    return 1;
  put(value, static_cast<T>(v));
  return 0;
}

void storeExtended(void* value, long double x) {
  Ext80 e;
  ext80FromDouble(static_cast<double>(x), &e);
  put(value, e);
}

int storeString(const char* text, void* value, int dec) {
  char* out = static_cast<char*>(value);
  std::size_t n = dec > 1 ? strnlen(text, static_cast<std::size_t>(dec - 1)) : 0;
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return 0;
}

// FT_NUMERIC: the decimal of the whole text (blanks around it allowed), packed with the stored
// scale unless the value is held in computation form.
int storeNumeric(const char* text, void* value, int dec, bool computed) {
  std::string trimmed = text;
  trimmed.erase(0, std::min(trimmed.find_first_not_of(' '), trimmed.size()));
  trimmed.erase(std::min(trimmed.find_last_not_of(' ') + 1, trimmed.size()));
  Numeric96_t n;
  numericParse(&n, trimmed.c_str());
  if (n.state != kNumericNormal) return 1;
  if (computed) {
    put(value, n);
    return 0;
  }
  BtrDecimal packed;
  numericToBtrDecimal(&packed, &n, valNumericScale(dec));
  put(value, packed);
  return 0;
}

int store(const char* text, void* value, int dec, int type) {
  const int code = type & kFtCodeMask;
  const bool computed = (type & kFtComputed) != 0;
  switch (code) {
    case FT_INT16:
      return storeInteger<int16_t>(text, value, dec);
    case FT_INT32:
      return storeInteger<int32_t>(text, value, dec);
    case FT_INT64:
      return storeInteger<int64_t>(text, value, dec);
    case FT_FLOAT:
    case FT_FLOATG:
      put(value, static_cast<float>(decAtof(text, 0)));
      return 0;
    case FT_DOUBLEG:
      put(value, decAtof(text, 0));
      return 0;
    case FT_DOUBLE:
      put(value, decAtof(text, dec));
      return 0;
    case FT_LDOUBLE:
      if (computed)
        put(value, decAtof(text, dec));
      else
        storeExtended(value, decAtofL(text, dec));
      return 0;
    case FT_DOUBLEM:
    case FT_DOUBLER:
    case FT_LDMON:
    case FT_LDMONR: {
      FMoney m;
      fmoneyFromScaledText(&m, text, dec);
      m.copyTo(value);
      return 0;
    }
    case FT_DECIMAL: {
      FDecimal d;
      fdecFromText(&d, text, 0);
      d.copyTo(value);
      return 0;
    }
    case FT_DATE: {
      DateRec d;
      dateParseSep(text, &d, '.');
      put(value, d);
      return 0;
    }
    case FT_TIME: {
      TimeRec t;
      timeParse(text, &t);
      put(value, t);
      return 0;
    }
    case FT_SHTM: {
      TimeRec t;
      timeParseHM(text, &t);
      put(value, t);
      return 0;
    }
    case FT_NUMERIC:
      return storeNumeric(text, value, dec, computed);
    default:
      break;
  }
  if (!computed) {
    switch (code) {
      case FT_STRING:
      case FT_SNR:
        return storeString(text, value, dec);
      case FT_NUMSTR:
        if (dec > 1)
          valRightJustify(dec - 1, text, static_cast<char*>(value));
        else
          *static_cast<char*>(value) = '\0';
        return 0;
      case FT_CHR:
        *static_cast<char*>(value) = text[0];
        return 0;
      case FT_UCHR:
        return storeInteger<uint8_t>(text, value, dec);
      case FT_MONEY_OLD:
      case FT_MONEYR_OLD:
        put(value, decAtofScaled(text, dec));
        return 0;
      case FT_LMONEY_OLD:
      case FT_LMONEYR_OLD:
        storeExtended(value, decAtofScaledL(text, dec));
        return 0;
      default:
        break;
    }
  }
  *static_cast<char*>(value) = '\0';
  return 0;
}

// The value a field's formatter holds: a text type's text is read into a
// buffer of its own first and copied within the value's size (dec), so a
// formatter that fills the whole buffer cannot write past the value or
// leave it unterminated.
int fromFormatter(void* formatter, void* value, int dec, int type, int bufSize) {
  switch (type & kFtCodeMask) {
    case FT_STRING:
    case FT_SNR:
    case FT_CHR:
    case FT_NUMSTR: {
      const std::size_t size = static_cast<std::size_t>(std::max(bufSize, 1));
      char* text = static_cast<char*>(std::calloc(size, 1));
      if (!text) {
        uiOutOfMemory();
        return 1;
      }
      const KtFormatValue record{FT_STRING, text,
                                 static_cast<int16_t>(std::min<std::size_t>(size, INT16_MAX))};
      fmtCall(formatter, kFmtGetValue, reinterpret_cast<intptr_t>(&record));
      char* out = static_cast<char*>(value);
      if ((type & kFtCodeMask) == FT_CHR) {
        *out = text[0];
      } else {
        const std::size_t room = dec > 0 ? std::min(size, static_cast<std::size_t>(dec)) : size;
        const std::size_t length = strnlen(text, room - 1);
        std::memcpy(out, text, length);
        out[length] = '\0';
      }
      std::free(text);
      return 0;
    }
    default: {
      const KtFormatValue record{type, value, static_cast<int16_t>(dec)};
      fmtCall(formatter, kFmtGetValue, reinterpret_cast<intptr_t>(&record));
      return 0;
    }
  }
}

}  // namespace

int valFromText(const char* text, void* value, int dec, int type, int) {
  if (!value) return 0;
  if (!text) text = "";
  try {
    return store(text, value, dec, type & 0xFF);
  } catch (const FDecimal_Exception&) {
    return 1;
  } catch (const Numeric96Err&) {
    return 1;
  }
}

int valFromTextField(const char* text, void* value, int dec, int type, int bufSize,
                     const PanelField* field) {
  if (value && field && field->att && field->att->formatter)
    return fromFormatter(field->att->formatter, value, dec, type, bufSize);
  if (value && text && (type & kFtCodeMask) == FT_DATE && field && (field->state & kStateRawDate)) {
    DateRec d;
    dateParseRaw(text, &d, '.');
    put(value, d);
    return 0;
  }
  return valFromText(text, value, dec, type, bufSize);
}

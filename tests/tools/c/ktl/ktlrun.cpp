// ktlrun: tries the interpreter's value cells from the command line.
//
//   ktlrun [--raw] --text TYPE VALUE [WIDTH [PREC [FLAGS]]]
//   ktlrun [--raw] --error-text CODE
//
// The first sets a cell of the named type (DATE d.m.y, TIME h:m:s.hh) in a state with
// the defaults of an initialised interpreter (precisions 4 and 2, money
// mode 1) and prints its text form; the second prints the text of an error
// code (above 82: the text of code 1).  Texts are printed in UTF-8 unless
// --raw.  A usage error exits 3.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dates/dates.h"
#include "files/fssysname.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"
#include "money/ktlmoney.h"
#include "numeric/numericformat.h"
#include "sys/rtinit.h"

TRuntimeInit runtimeInit;

namespace {

constexpr int kUsageExit = 3;

int usage(const char* why) {
  if (why) std::fprintf(stderr, "ktlrun: %s\n", why);
  std::fprintf(stderr,
               "usage: ktlrun [--raw] --text TYPE VALUE [WIDTH [PREC [FLAGS]]]\n"
               "       ktlrun [--raw] --error-text CODE\n");
  return kUsageExit;
}

bool readLong(const char* text, long long* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoll(text, &end, 0);
  return errno == 0 && end && *end == '\0';
}

bool readInt(const char* text, int32_t* out) {
  long long v;
  if (!readLong(text, &v) || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = int32_t(uint32_t(v));
  return true;
}

// A line of CP866 text, as it is with --raw, else in UTF-8.
void print(const std::string& text, bool raw) {
  const std::string out = raw ? text : fsCpToUtf8(text, cpKtOem);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

// An optional sign, digits and an optional fraction, nothing else.
bool isDecimalText(const char* text) {
  const char* p = text + (*text == '-' || *text == '+');
  size_t digits = std::strspn(p, "0123456789");
  p += digits;
  if (*p == '.') {
    const size_t fraction = std::strspn(p + 1, "0123456789");
    digits += fraction;
    p += 1 + fraction;
  }
  return digits > 0 && *p == '\0';
}

// The value text into the cell; false when it does not read as the type.
bool setCell(ScriptValue* cell, int type, const char* text) {
  switch (type) {
    case kValInteger:
    case kValSpecVal: {
      int32_t v;
      if (!readInt(text, &v)) return false;
      ktlValSet(cell, type, &v);
      return true;
    }
    case kValBigInt: {
      long long v;
      if (!readLong(text, &v)) return false;
      const int64_t v64 = v;
      ktlValSet(cell, type, &v64);
      return true;
    }
    case kValDouble:
    case kValDoubleL: {
      char* end = nullptr;
      const double d = std::strtod(text, &end);
      if (!*text || *end) return false;
      if (type == kValDouble) {
        ktlValSet(cell, type, &d);
      } else {
        Ext80 e;
        ext80FromDouble(d, &e);
        ktlValSet(cell, type, &e);
      }
      return true;
    }
    case kValMoney:
    case kValMoneyL:
    case kValDecimal: {
      FDecimal_t v;
      if (!isDecimalText(text) || !ktlMoneyFromStr(text, 4, int(std::strlen(text)), &v))
        return false;
      ktlValSet(cell, type, &v.value);
      return true;
    }
    case kValNumeric: {
      Numeric96_t n;
      numericParse(&n, text);
      if (n.state != kNumericNormal) return false;
      ktlValSet(cell, type, &n);
      return true;
    }
    case kValString: {
      const std::string oem = fsUtf8ToCp(text, cpKtOem);
      ktlValSet(cell, type, oem.c_str());
      return true;
    }
    case kValBool: {
      uint8_t b;
      if (std::strcmp(text, "1") == 0 || std::strcmp(text, "True") == 0)
        b = 1;
      else if (std::strcmp(text, "0") == 0 || std::strcmp(text, "False") == 0)
        b = 0;
      else
        return false;
      ktlValSet(cell, type, &b);
      return true;
    }
    case kValDate: {
      DateRec d{};
      if (dateParseRaw(text, &d, '.') != 0) return false;
      ktlValSet(cell, type, &d);
      return true;
    }
    case kValTime: {
      int h = 0, m = 0, s = 0, hh = 0, used = 0;
      if (std::sscanf(text, "%d:%d:%d%n.%d%n", &h, &m, &s, &used, &hh, &used) < 3 ||
          text[used] != '\0' || h < 0 || h > 255 || m < 0 || m > 255 || s < 0 || s > 255 ||
          hh < 0 || hh > 255)
        return false;
      const TimeRec t{uint8_t(hh), uint8_t(s), uint8_t(m), uint8_t(h)};
      ktlValSet(cell, type, &t);
      return true;
    }
    case kValUndefined:
    case kValBang:
      ktlValSet(cell, type, nullptr);
      return true;
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--raw") == 0) {
    raw = true;
    ++i;
  }
  if (i < argc && std::strcmp(argv[i], "--error-text") == 0) {
    int32_t code;
    if (argc - i != 2 || !readInt(argv[i + 1], &code)) return usage("--error-text takes a CODE");
    print(ktlErrorText(code), raw);
    return 0;
  }
  if (i >= argc || std::strcmp(argv[i], "--text") != 0) return usage(nullptr);
  ++i;
  if (argc - i < 2 || argc - i > 5) return usage("--text takes TYPE VALUE [WIDTH [PREC [FLAGS]]]");
  const char* typeName = argv[i];
  const char* valueText = argv[i + 1];
  int32_t numbers[3] = {0, -1, 0};
  for (int k = 0; k < 3 && i + 2 + k < argc; ++k)
    if (!readInt(argv[i + 2 + k], &numbers[k])) return usage("WIDTH, PREC and FLAGS are numbers");

  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return usage("out of memory");
  ktlSwitchState(st);
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  st->moneyMode = 1;
  int status = 0;
  const int type =
      std::strcmp(typeName, "UNDEFINED") == 0 ? kValUndefined : ktlTypeByName(typeName);
  ScriptValue cell;
  ktlValInit(&cell);
  if (type == 0 && std::strcmp(typeName, "UNDEFINED") != 0) {
    status = usage("unknown type");
  } else if (!setCell(&cell, type, valueText)) {
    status = usage("the value does not read as that type");
  } else {
    ScriptTextFormat format{0, 0, numbers[0], numbers[1], numbers[2], 0};
    ktlValToText(&cell, &format);
    print(ktlWorkBuf() ? ktlWorkBuf() : "", raw);
  }
  ktlValClear(&cell);
  ktlStateDestroy(st);
  return status;
}

/*
 * Four sub-commands turn command-line words into typed stored values, run one conversion, check or
 * edit of the field library on them, and print the outcome. demoFieldCommand picks the handler by
 * the first word and the word count. VALUE words go in through demoStoreValue and stored bytes
 * come back as text through written, so input and output share one notation. The edit command
 * alone opens the console, and it does so after its last usage check.
 */
#include "demofield.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "dates/dates.h"
#include "demoargs.h"
#include "money/fdecimal.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/field/fieldedit.h"
#include "ui/field/valcheck.h"
#include "ui/field/valfromtext.h"
#include "ui/field/valtotext.h"
#include "ui/field/valvalue.h"
#include "ui/format/fieldformat.h"
#include "ui/format/fmtlib.h"

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

// A value buffer big enough for every type's stored form.
struct Value {
  // Zero-filled, with 64 bytes as the floor: a dec of 200 gives 200 bytes, a dec of 5 or -1 gives
  // 64. The zeros also end a string shorter than the buffer.
  explicit Value(int dec) : bytes(static_cast<std::size_t>(dec > 64 ? dec : 64), '\0') {}
  void* data() { return bytes.data(); }
  std::string bytes;
};

// The decimals under which valFromText reads VALUE as the stored number
// itself: whole units for money, the field's scale for FT_NUMERIC, the
// buffer size for strings, no scaling for the rest.
int neutralDec(int type, int dec) {
  switch (type & kFtCodeMask) {
    case FT_DOUBLEM:
    case FT_LDMON:
    case FT_LDMONR:
    case FT_DOUBLER:
      return 2;
    case FT_NUMERIC:
      // Keeps the second byte and drops the low one, so 0x0203 becomes 0x0200.
      return dec & 0xFF00;
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      return dec;
    default:
      return 0;
  }
}

void storeValue(Value* v, int type, int dec, const std::string& text) {
  demoStoreValue(v->data(), type, dec, text);
}

// An amount's raw text with `least` decimals at least and no trailing zeros
// beyond them.
std::string amount(const void* p, int least) {
  FDecimal_t v;
  // Copied out rather than dereferenced, because the caller's byte buffer need not be aligned for
  // FDecimal_t.
  std::memcpy(&v, p, sizeof v);
  char text[40];
  fdecToText(v, 4, text, sizeof text - 1);
  std::string s = text;
  // With least 2 a text 12.5000 is cut to 12.50. With least 0 a text 12.0000 loses its zeros up to
  // the point, and then the point as well, giving 12.
  const std::size_t point = s.find('.');
  while (s.size() > point + 1 + static_cast<std::size_t>(least) && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string number(double x) {
  char text[64];
  // Fifteen significant digits hide the binary rounding of a double, so 0.1 prints as 0.1. A float
  // widened to double still shows its own: 0.1 prints as 0.100000001490116.
  std::snprintf(text, sizeof text, "%.15g", x);
  return text;
}

std::string extended(const void* p) { return number(valDoubleOf(p, true)); }

std::string written(const void* p, int type, int dec) {
  // The computed bit changes how some codes are read: FT_LDOUBLE is then taken as a plain double,
  // while FT_UCHR and the old money codes print as [].
  const bool computed = (type & kFtComputed) != 0;
  char text[64];
  switch (type & kFtCodeMask) {
    case FT_INT16:
      return std::to_string(valLoad<int16_t>(p));
    case FT_INT32:
      return std::to_string(valLoad<int32_t>(p));
    case FT_INT64:
      return std::to_string(valLoad<int64_t>(p));
    case FT_UCHR:
      return computed ? "[]" : std::to_string(valLoad<uint8_t>(p));
    case FT_FLOAT:
    case FT_FLOATG:
      return number(valLoad<float>(p));
    case FT_DOUBLE:
    case FT_DOUBLEG:
      return number(valLoad<double>(p));
    case FT_LDOUBLE:
      return computed ? number(valLoad<double>(p)) : extended(p);
    case FT_MONEY_OLD:
    case FT_MONEYR_OLD:
      return computed ? "[]" : number(valLoad<double>(p));
    case FT_LMONEY_OLD:
    case FT_LMONEYR_OLD:
      return computed ? "[]" : extended(p);
    case FT_DOUBLEM:
    case FT_LDMON:
    case FT_LDMONR:
    case FT_DOUBLER:
      return amount(p, 2);
    case FT_DECIMAL:
      return amount(p, 0);
    case FT_NUMERIC: {
      const Numeric96_t n = valNumericOf(p, dec, computed);
      return numericToString(&n);
    }
    case FT_DATE: {
      const auto d = valLoad<DateRec>(p);
      std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
      return text;
    }
    case FT_TIME:
    case FT_SHTM: {
      const auto t = valLoad<TimeRec>(p);
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hour, t.min, t.sec, t.hund);
      return text;
    }
    default:
      // Strings and the codes without a case above are read up to the first NUL, so the buffer
      // must hold one. The brackets make leading and trailing blanks visible.
      return "[" + std::string(static_cast<const char*>(p)) + "]";
  }
}

// Parses the options from index `from` on. A null edit means the command has no --edit, which is
// then refused like an unknown word. A --state that ends the line without a number is refused too,
// and when it is repeated the last one counts.
uint32_t stateOption(const std::vector<std::string>& args, std::size_t from, bool* edit) {
  uint32_t state = 0;
  for (std::size_t i = from; i < args.size(); ++i) {
    if (edit && args[i] == "--edit") {
      *edit = true;
    } else if (args[i] == "--state" && i + 1 < args.size()) {
      state = static_cast<uint32_t>(demoNumber(args[++i]));
    } else {
      throw DemoUsage("unknown option: " + args[i]);
    }
  }
  return state;
}

void printText(const std::vector<std::string>& args) {
  const int type = static_cast<int>(demoNumber(args[1]));
  const int width = static_cast<int>(demoNumber(args[3]));
  const int dec = static_cast<int>(demoNumber(args[4]));
  bool edit = false;
  const uint32_t state = stateOption(args, 5, &edit);
  Value v(dec);
  storeValue(&v, type, dec, args[2]);
  int size = 0;
  // The returned text belongs to this function and is released with free. Null is a result of its
  // own, printed as "no text".
  char* text = valToText(v.data(), width, dec, type, &size, edit, state);
  if (!text) {
    std::printf("no text\n");
    return;
  }
  std::printf("[%s]\n", text);
  std::free(text);
}

void printStored(const std::vector<std::string>& args) {
  const int type = static_cast<int>(demoNumber(args[1]));
  const int dec = static_cast<int>(demoNumber(args[2]));
  Value v(dec);
  // Uses the field's own decimals for reading, unlike demoStoreValue, which reads with neutral
  // ones. A text that does not convert is an expected result here, not a usage error.
  if (valFromText(args[3].c_str(), v.data(), dec, type, dec) != 0) {
    std::printf("refused\n");
    return;
  }
  std::printf("%s\n", written(v.data(), type, dec).c_str());
}

void printCheck(const std::vector<std::string>& args) {
  PanelField field{};
  field.kind = kFieldInput;
  field.valueType = static_cast<uint8_t>(demoNumber(args[1]));
  // DEC goes into the length member, which carries the decimals or the string size of a field.
  field.length = static_cast<int32_t>(demoNumber(args[2]));
  field.width = static_cast<int16_t>(demoNumber(args[3]));
  field.state = stateOption(args, 5, nullptr);
  std::printf("%d\n", valCheckText(args[4].c_str(), &field));
}

void editField(const std::vector<std::string>& args) {
  PanelField field{};
  FieldAtt att{};
  field.kind = kFieldInput;
  field.valueType = static_cast<uint8_t>(demoNumber(args[1]));
  std::string picture;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--width" && i + 1 < args.size()) {
      field.width = static_cast<int16_t>(demoNumber(args[++i]));
    } else if (args[i] == "--len" && i + 1 < args.size()) {
      field.length = static_cast<int32_t>(demoNumber(args[++i]));
    } else if (args[i] == "--picture" && i + 1 < args.size()) {
      picture = args[++i];
    } else {
      throw DemoUsage("unknown edit option: " + args[i]);
    }
  }
  // Checked after the loop, so the options may come in any order; a missing --width leaves 0 and
  // ends here.
  if (field.width <= 0) throw DemoUsage("edit needs --width W above 0");
  if (!picture.empty()) {
    field.picture = picture.c_str();
    field.att = &att;
    // The formatter is made from the field, so width and length must be set by now. The field also
    // keeps a pointer into the local picture string, which must stay unchanged until the edit
    // ends.
    att.formatter = fieldFormatter(field.picture, &field);
    if (!att.formatter) throw DemoUsage("no formatter for the picture: " + picture);
  }
  Value v(field.length);
  storeValue(&v, field.valueType, field.length, args[2]);
  field.value = v.data();
  int size = 0;
  char* text =
      valToTextField(v.data(), field.width, field.length, field.valueType, &size, 1, &field);
  if (!text) throw DemoUsage("the value has no edit text");
  conOpen(-1);
  conSetTextAttr(0x1F);
  // These live outside the loop because the editor also returns on keys other than Enter and Esc.
  // The next call then goes on at the same scroll and cursor position.
  int scroll = 0, cursor = 0, state = 0, changed = 0, key = 0;
  bool anyChange = false;
  while (key != kKeyEnter && key != kKeyEsc) {
    // Chosen again on each pass, from the field as it is at that moment.
    const auto editor = fieldEditsThroughFormatter(&field) ? fieldEditFormatted : fieldEditLine;
    key = editor(0, 0, text, &scroll, &cursor, field.width, size, &state, fieldInsertFlag(), &field,
                 1, &changed);
    // Adds up over the calls, so that a change made before an earlier return still counts when
    // Enter comes.
    anyChange = anyChange || changed;
  }
  conClose();
  // The text is converted back only on Enter after a change. After Esc or an untouched text the
  // buffer still holds the value stored at the start, and that one is printed.
  const bool refused =
      key == kKeyEnter && anyChange &&
      valFromTextField(text, v.data(), field.length, field.valueType,
                       std::max(size, static_cast<int>(field.length)), &field) != 0;
  std::free(text);
  fmtLibDelete(att.formatter);
  std::printf("%s\n",
              refused ? "refused" : written(v.data(), field.valueType, field.length).c_str());
}

}  // namespace

// Reads with neutralDec but stores with the real dec, so the word means the stored number itself.
// A word that does not convert throws DemoUsage.
void demoStoreValue(void* value, int type, int dec, const std::string& text) {
  if (valFromText(text.c_str(), value, neutralDec(type, dec), type, dec) != 0)
    throw DemoUsage("not a value of type " + std::to_string(type) + ": " + text);
}

bool demoStringType(int type) {
  // Flag bits are masked off first, so a string code with the computed bit set still counts as a
  // string.
  const int code = type & kFtCodeMask;
  return code == FT_STRING || code == FT_SNR || code == FT_NUMSTR;
}

std::string demoWrittenValue(const void* p, int type, int dec) { return written(p, type, dec); }

bool demoFieldCommand(const std::vector<std::string>& args) {
  // A known word with too few arguments matches no branch and gives false, as an unknown command
  // does.
  if (args.size() >= 5 && args[0] == "valtext") {
    printText(args);
  } else if (args.size() == 4 && args[0] == "valfrom") {
    printStored(args);
  } else if (args.size() >= 5 && args[0] == "valcheck") {
    printCheck(args);
  } else if (args.size() >= 3 && args[0] == "edit") {
    editField(args);
  } else {
    return false;
  }
  return true;
}

// A formatting library for the tests only: its formatters remember the
// alignment, value type and edit switch they were given and answer them,
// and every call is appended as a line to the file KTFORMAT_FAKE_LOG names
// ("create", "delete", "mode M", "SLOT A B", "0 NAME", "1 TEXT", for a
// value record "2 TYPE LENGTH FIRST-WORD" and for a value asked
// "6 TYPE LENGTH").  A formatter holds a text: the one set, or
// "TYPE:LENGTH:FIRST-WORD" of a value record; formatting puts it in square
// brackets.  Asked for a value it gives that text (type 7, within the
// length) or, for other types, the number in it as a 32-bit word.
// KTFORMAT_FAKE_VERSION
// is the library version its formatters report (1 when unset);
// KTFORMAT_FAKE_FAIL makes creation fail; KTFORMAT_FAKE_EDITS makes the
// capability query 255 answer 1.
// Editing works on the text at a cursor (at the end after the start):
// moves, deletes, puts (inserting or overwriting; "!" is refused),
// clearing; the delimiters are "-" and "."; a text holding "?" is not
// complete.  Cursor and capability queries are not logged.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ui/format/ktformat.h"

#define KT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void logLine(const std::string& line) {
  const char* path = std::getenv("KTFORMAT_FAKE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Without std::to_string, whose digit table is a unique symbol that would
// keep the library loaded after its last dlclose.
std::string number(intptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

struct FakeFormat {
  const KtFormatSlot* slots = nullptr;
  intptr_t align = 0, type = -1, editable = 1;
  std::string text;
  std::size_t cursor = 0;
  bool insert = true;
};

std::string recordText(const KtFormatValue* v) {
  int32_t word = 0;
  std::memcpy(&word, v->value, sizeof word);
  return number(v->type) + ":" + number(v->dec) + ":" + number(word);
}

void giveValue(const FakeFormat* f, const KtFormatValue* v) {
  char* out = static_cast<char*>(const_cast<void*>(v->value));
  if (v->type == 7) {
    if (v->dec <= 0) return;
    const std::size_t n = std::min(f->text.size(), static_cast<std::size_t>(v->dec - 1));
    std::memcpy(out, f->text.data(), n);
    out[n] = '\0';
    return;
  }
  const int32_t word = std::atoi(f->text.c_str() + f->text.find_first_not_of('['));
  std::memcpy(out, &word, sizeof word);
}

intptr_t answer(FakeFormat* f, int slot, intptr_t a) {
  switch (slot) {
    case kFmtSetText:
      f->text = reinterpret_cast<const char*>(a);
      return 0;
    case kFmtSetValue:
      f->text = recordText(reinterpret_cast<const KtFormatValue*>(a));
      return 0;
    case kFmtFormat:
      f->text = "[" + f->text + "]";
      return 0;
    case kFmtGetText:
      return reinterpret_cast<intptr_t>(f->text.c_str());
    case kFmtTextLength:
      return static_cast<intptr_t>(f->text.size());
    case kFmtGetValue:
      giveValue(f, reinterpret_cast<const KtFormatValue*>(a));
      return 0;
    case kFmtOwned:
      return 1;
    case kFmtVersion: {
      const char* version = std::getenv("KTFORMAT_FAKE_VERSION");
      return version ? std::atoi(version) : 1;
    }
    case kFmtType:
      return f->type;
    case kFmtAlign:
      return a == 255 ? f->align : (f->align = a);
    case kFmtSetType:
      return a >= 0 ? (f->type = a) : f->type;
    case kFmtEditable:
      return a == 255 ? f->editable : (f->editable = a);
    case kFmtEditInsert:
      f->insert = a != 0;
      return 0;
    case kFmtEditStart:
      f->cursor = f->text.size();
      return 0;
    case kFmtEditMove:
      if (a == 0) f->cursor = 0;
      if (a == 1 && f->cursor > 0) --f->cursor;
      if (a == 2 && f->cursor < f->text.size()) ++f->cursor;
      if (a == 3) f->cursor = f->text.size();
      return 0;
    case kFmtEditDelete:
      if (a == 0 && f->cursor > 0) f->text.erase(--f->cursor, 1);
      if (a == 1 && f->cursor < f->text.size()) f->text.erase(f->cursor, 1);
      return 0;
    case kFmtEditPut:
      if (a == '!') return 0;
      if (f->insert || f->cursor >= f->text.size()) {
        f->text.insert(f->cursor, 1, static_cast<char>(a));
      } else {
        f->text[f->cursor] = static_cast<char>(a);
      }
      ++f->cursor;
      return 1;
    case kFmtEditCursor:
      if (a >= 0) f->cursor = std::min(static_cast<std::size_t>(a), f->text.size());
      return static_cast<intptr_t>(f->cursor);
    case kFmtEditClear:
      f->text.clear();
      f->cursor = 0;
      return 0;
    case kFmtDelimiters:
      return reinterpret_cast<intptr_t>("-.");
    case kFmtEditComplete:
      return f->text.find('?') == std::string::npos ? 1 : 0;
    case kFmtCapability:
      return a == 255 && std::getenv("KTFORMAT_FAKE_EDITS") ? 1 : 0;
    default:
      return 0;
  }
}

// A call as its log line: texts and value records by what they hold.
std::string line(int slot, intptr_t a, intptr_t b) {
  switch (slot) {
    case kFmtSetName:
    case kFmtSetText:
      return number(slot) + " " + reinterpret_cast<const char*>(a);
    case kFmtSetValue: {
      const auto* v = reinterpret_cast<const KtFormatValue*>(a);
      int32_t word = 0;
      std::memcpy(&word, v->value, sizeof word);
      return number(slot) + " " + number(v->type) + " " + number(v->dec) + " " + number(word);
    }
    case kFmtGetValue: {
      const auto* v = reinterpret_cast<const KtFormatValue*>(a);
      return number(slot) + " " + number(v->type) + " " + number(v->dec);
    }
    default:
      return number(slot) + " " + number(a) + " " + number(b);
  }
}

template <int Slot>
intptr_t slot(void* formatter, intptr_t a, intptr_t b) {
  const bool query = Slot == kFmtOwned || Slot == kFmtVersion || Slot == kFmtType ||
                     (Slot == kFmtEditCursor && a < 0) || Slot == kFmtCapability;
  if (!query) logLine(line(Slot, a, b));
  return answer(static_cast<FakeFormat*>(formatter), Slot, a);
}

template <int... Slots>
constexpr std::array<KtFormatSlot, sizeof...(Slots)> table(std::integer_sequence<int, Slots...>) {
  return {slot<Slots>...};
}

constexpr auto kSlots = table(std::make_integer_sequence<int, kFmtSlotCount>());

}  // namespace

KT_EXPORT void* KTCreateFormatC() {
  logLine("create");
  if (std::getenv("KTFORMAT_FAKE_FAIL")) return nullptr;
  auto* formatter = new FakeFormat;
  formatter->slots = kSlots.data();
  return formatter;
}

KT_EXPORT void KTDeleteFormatC(void* formatter) {
  logLine("delete");
  delete static_cast<FakeFormat*>(formatter);
}

KT_EXPORT void KTSetBtrDecimal(int mode) { logLine("mode " + number(mode)); }

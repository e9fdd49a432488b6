// A formatting library for the tests only: its formatters remember the
// alignment, value type and edit switch they were given and answer them,
// and every call is appended as a line to the file KTFORMAT_FAKE_LOG names
// ("create", "delete", "mode M", "SLOT A B", "0 NAME", "1 TEXT" and, for a
// value record, "2 TYPE LENGTH FIRST-WORD").  KTFORMAT_FAKE_VERSION
// is the library version its formatters report (1 when unset);
// KTFORMAT_FAKE_FAIL makes creation fail.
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
  const KtFormatSlot* slots;
  intptr_t align = 0, type = -1, editable = 1;
};

intptr_t answer(FakeFormat* f, int slot, intptr_t a) {
  switch (slot) {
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
    default:
      return number(slot) + " " + number(a) + " " + number(b);
  }
}

template <int Slot>
intptr_t slot(void* formatter, intptr_t a, intptr_t b) {
  if (Slot != kFmtOwned && Slot != kFmtVersion && Slot != kFmtType) logLine(line(Slot, a, b));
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
  return new FakeFormat{kSlots.data()};
}

KT_EXPORT void KTDeleteFormatC(void* formatter) {
  logLine("delete");
  delete static_cast<FakeFormat*>(formatter);
}

KT_EXPORT void KTSetBtrDecimal(int mode) { logLine("mode " + number(mode)); }

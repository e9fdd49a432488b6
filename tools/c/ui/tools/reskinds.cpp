/*
 * Translates between resource numbers, codes and names over one flat table of texts. A run's start
 * constant plus an index picks a text, so the order of kPick, the start constants and kTypeNumbers
 * must change together. The parsers point the caller's code and name at fixed texts, which the
 * caller does not free.
 */
#include "ui/tools/reskinds.h"

#include <cctype>

#include "money/cp866lit.h"

namespace {

#define KT_OEM(text) cp866Stored<cp866Lit(text)>.data()

// Codes and names of one item lie in separate runs at the same offset: kind 2 reads slots 3 + 2 =
// 5 and 7 + 2 = 9.
const char* const kPick[] = {
    nullptr,
    KT_OEM("Источник"),
    KT_OEM("Справка"),
    "",
    "LBR",
    "MSG",
    "ITEMSYST",
    KT_OEM("Все"),
    KT_OEM("Ресурсы"),
    KT_OEM("Сообщения"),
    KT_OEM("Системные модули"),
    "M",
    "P",
    "S",
    "B",
    "L",
    "MENU",
    "PANEL",
    "SCROL",
    "BSCROL",
    "LSCROL",
};

#undef KT_OEM

// In the order of the type texts: index 1 is number 8, code "P", name "PANEL".
constexpr int32_t kTypeNumbers[kResTypes] = {15, 8, 9, 11, 12};

int firstLetter(const char* const* code) {
  // The cast keeps toupper defined for bytes above 127, which are negative where char is signed.
  return code && *code ? std::toupper(static_cast<unsigned char>(**code)) : 0;
}

// The caller's number stays as it was; only code and name change.
int outside(const char* code, const char** outCode, const char** outName) {
  *outCode = code;
  *outName = "???";
  return 1;
}

}  // namespace

const char* const* toolsPickTexts() { return kPick; }

int helpKindName(int index, const char** text) {
  if (index < 0 || index >= kHelpKinds) return 1;
  *text = kPick[kPickHelpKinds + index];
  return 0;
}

int resKindParse(int32_t* kind, const char** code, const char** name) {
  // 0 is a real kind as well as the sign to read the code, so *kind 0 with code "L" ends as kind
  // 1.
  if (*kind == 0) {
    switch (firstLetter(code)) {
      case 0:
        break;
      case 'I':
        *kind = 3;
        break;
      case 'L':
        *kind = 1;
        break;
      case 'M':
        *kind = 2;
        break;
      default:
        return outside("???", code, name);
    }
  }
  if (*kind < 0 || *kind >= kResKinds) return outside("???", code, name);
  *code = kPick[kPickKindCodes + *kind];
  *name = kPick[kPickKindNames + *kind];
  return 0;
}

int resTypeParse(int32_t* type, const char** code, const char** name) {
  int index = -1;
  if (*type == 0) {
    // The letters follow the order of kTypeNumbers: "S" gives index 2, number 9. An empty code
    // matches none of them and fails, unlike in resKindParse.
    static const char kLetters[] = "MPSBL";
    for (int i = 0; i < kResTypes; ++i)
      if (firstLetter(code) == kLetters[i]) index = i;
  } else {
    index = resTypeIndex(*type);
  }
  if (index < 0) return outside("?", code, name);
  *type = kTypeNumbers[index];
  *code = kPick[kPickTypeCodes + index];
  *name = kPick[kPickTypeNames + index];
  return 0;
}

int32_t resTypeByIndex(int index) {
  return index >= 0 && index < kResTypes ? kTypeNumbers[index] : -1;
}

int resTypeIndex(int32_t type) {
  for (int i = 0; i < kResTypes; ++i)
    if (kTypeNumbers[i] == type) return i;
  return -1;
}

int32_t resTypeLookup(int32_t value, bool toIndex) {
  return toIndex ? resTypeIndex(value) : resTypeByIndex(value);
}

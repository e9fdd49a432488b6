// Locale answers from a small table: the suite runs under Russian or US
// English settings, chosen for this system by LANG.
#include <cstdlib>
#include <cstring>

#include "sys/sysservices.h"

namespace {

constexpr uint16_t langRussian = 0x0419, langEnglish = 0x0409;

struct LocaleItem {
  int item;
  const char* russian;  // ANSI code page
  const char* english;
};

const LocaleItem localeItems[] = {
    {14, ",", "."},
    {22, ",", "."},
    {29, ".", "/"},
    {30, ":", ":"},
    {31, "dd.MM.yyyy", "M/d/yyyy"},
    {32, "d MMMM yyyy '\xE3.'", "dddd, MMMM d, yyyy"},
    {4097, "Russian", "English"},
    {4099, "H:mm:ss", "h:mm:ss tt"},
};

uint16_t localLanguage() {
  const char* lang = std::getenv("LANG");
  return lang && std::strncmp(lang, "ru", 2) == 0 ? langRussian : langEnglish;
}

}  // namespace

uint16_t sysGetLangId(int selector) {
  return selector == 0 || selector == 1 ? localLanguage() : langRussian;
}

bool sysGetLocaleInfo(int selector, int item, char* buffer, int size) {
  bool russian = sysGetLangId(selector) == langRussian;
  for (const auto& entry : localeItems) {
    if (entry.item != item) continue;
    const char* text = russian ? entry.russian : entry.english;
    size_t need = std::strlen(text) + 1;
    if (!buffer || size < 0 || need > static_cast<size_t>(size)) return false;
    std::memcpy(buffer, text, need);
    return true;
  }
  return false;
}

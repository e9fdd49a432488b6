/*
 * Switches one locale category of the calling thread to "C" and later puts the thread's earlier
 * locale back. conLocaleSave builds a changed copy of the current locale and records it in
 * thread-local state; conLocaleRestore reads that state, so both calls have to come from the same
 * thread.
 */
#include "ui/con/conlocale.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace {

struct KeptLocale {
  bool kept = false;
  std::string name;
  // Only a handle to go back to, not freed here; inForce is the locale object this state owns.
  locale_t previous = nullptr;
  locale_t inForce = nullptr;
};

thread_local KeptLocale keptLocale;

// LC_ values are plain category numbers, while newlocale wants bit masks; 0 marks a category that
// conLocaleSave ignores.
int maskOf(int category) {
  switch (category) {
    case LC_CTYPE:
      return LC_CTYPE_MASK;
    case LC_NUMERIC:
      return LC_NUMERIC_MASK;
    case LC_TIME:
      return LC_TIME_MASK;
    case LC_COLLATE:
      return LC_COLLATE_MASK;
    case LC_MONETARY:
      return LC_MONETARY_MASK;
    case LC_MESSAGES:
      return LC_MESSAGES_MASK;
    case LC_ALL:
      return LC_ALL_MASK;
    default:
      return 0;
  }
}

// The calling thread's name of the category.
const char* threadLocaleName(int category) {
  const locale_t current = uselocale(nullptr);
  if (current == LC_GLOBAL_LOCALE || category == LC_ALL) return setlocale(category, nullptr);
  return nl_langinfo_l(_NL_LOCALE_NAME(category), current);
}

}  // namespace

void conLocaleSave(int category) {
  const int mask = maskOf(category);
  if (!mask) return;
  const char* name = threadLocaleName(category);
  if (!name || name[0] == 'C' || name[0] == '\0' || name[1] == '\0') return;
  const locale_t current = uselocale(nullptr);
  // newlocale takes over its base when it succeeds, so it gets a copy; when it fails the copy is
  // still ours to free.
  const locale_t base = duplocale(current);
  if (!base) return;
  const locale_t cLocale = newlocale(mask, "C", base);
  if (!cLocale) {
    freelocale(base);
    return;
  }
  KeptLocale& k = keptLocale;
  if (k.kept) {
    uselocale(k.previous);
    freelocale(k.inForce);
  }
  k.name = name;
  k.previous = uselocale(cLocale);
  k.inForce = cLocale;
  k.kept = true;
}

// The category is not looked at: the thread's whole earlier locale comes back.
int conLocaleRestore(int) {
  KeptLocale& k = keptLocale;
  if (!k.kept) return 0;
  // The thread has to leave the locale before it is freed.
  uselocale(k.previous);
  freelocale(k.inForce);
  k = KeptLocale{};
  return 1;
}

// The pointer holds only until this thread's next save or restore changes the name.
const char* conLocaleKept() { return keptLocale.kept ? keptLocale.name.c_str() : nullptr; }

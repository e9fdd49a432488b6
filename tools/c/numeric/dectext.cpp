/*
 * Edits number texts by moving characters, never by converting them to a number, so no precision
 * is lost. Routines that may lengthen a text build the result in a string and hand it to store,
 * which checks the size before it touches the buffer; decAlignRight makes its own check, and the
 * two that can only shorten a text take no size. The locale pair shares two thread-local handles:
 * a set that installs a copy fills them, and the restore clears them.
 */
#include "numeric/dectext.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

thread_local locale_t tSaved = nullptr;      // the thread's locale before the switch
thread_local locale_t tInstalled = nullptr;  // the "C"-numeric copy made for it

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every routine works on a std::string copy and stores it back only when it
// fits; this is the check and the store.
int store(char* text, size_t size, const std::string& work, int result) {
  // The size counts the terminator, so a text of exactly size characters is refused.
  if (work.size() + 1 > size) return -1;
  std::memcpy(text, work.c_str(), work.size() + 1);
  return result;
}

bool tooLong(const char* text) { return std::strlen(text) > kDecTextMax; }

}  // namespace

void decSetCLocale() {
  const locale_t current = uselocale(nullptr);
  const char* name = current == LC_GLOBAL_LOCALE
                         ? setlocale(LC_NUMERIC, nullptr)
                         : nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), current);
  // Nothing is installed when the numeric locale is already "C", so the matching restore does
  // nothing. A nested set ends here too, because the installed copy reports "C", and the first
  // saved locale stays.
  if (!name || name[0] == 'C' || std::strlen(name) <= 1) return;
  // newlocale takes over its base when it succeeds, so it gets a duplicate and the thread's own
  // locale stays valid for the restore. When it fails, the duplicate is still ours to free.
  const locale_t base = duplocale(current);
  if (!base) return;
  const locale_t c = newlocale(LC_NUMERIC_MASK, "C", base);
  if (!c) {
    freelocale(base);
    return;
  }
  if (tInstalled) freelocale(tInstalled);
  tSaved = current;
  tInstalled = c;
  uselocale(c);
}

void decRestoreLocale() {
  if (!tInstalled) return;
  // The thread must leave the installed locale before that is freed.
  uselocale(tSaved);
  freelocale(tInstalled);
  tSaved = tInstalled = nullptr;
}

int decInsertThousands(char* text, size_t size) {
  if (tooLong(text)) return -1;
  std::string s = text;
  const size_t point = s.find('.');
  size_t pos = point == std::string::npos ? s.size() : point;
  int grown = 0;
  // A separator needs a digit in front of the group of three, so "123" and "-123" stay as they
  // are.
  while (pos >= 4 && isDigit(s[pos - 4])) {
    // Erasing the blank moves the rest one place left, hence pos - 4 here and pos - 3 below.
    // Either way pos ends on the new separator, the end of the next group: "1234567" becomes
    // "1234'567", then "1'234'567".
    if (s[0] == ' ') {
      s.erase(0, 1);
      s.insert(pos - 4, 1, '\'');
    } else {
      s.insert(pos - 3, 1, '\'');
      ++grown;
      ++pos;
    }
    pos -= 4;
  }
  return store(text, size, s, grown);
}

int decTrimFraction(char* text) {
  char* point = std::strchr(text, '.');
  if (!point) return 0;
  char* end = point + 1;
  while (isDigit(*end)) ++end;
  // Only zeros at the end of the digits go, and whatever follows them is moved up: "1.500" becomes
  // "1.5" and "2.00" becomes "2.".
  char* cut = end;
  while (cut > point + 1 && cut[-1] == '0') --cut;
  const int removed = static_cast<int>(end - cut);
  std::memmove(cut, end, std::strlen(end) + 1);
  return removed;
}

int decDigitsOnly(char* text) {
  char* out = text;
  const char* p = text;
  while (*p && !isDigit(*p)) *out++ = *p++;
  // Zeros are dropped until the first other digit, so "-0.050" becomes "-50" and a zero keeps no
  // digit at all.
  bool leading = true;
  for (; *p; ++p) {
    if (!isDigit(*p) || (leading && *p == '0')) continue;
    leading = false;
    *out++ = *p;
  }
  *out = '\0';
  return 0;
}

int decShiftPoint(char* text, int n, size_t size) {
  if (tooLong(text)) return -1;
  std::string s = text;
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) first = s.size();
  size_t digit = first;
  while (digit < s.size() && !isDigit(s[digit])) ++digit;
  const std::string prefix = s.substr(first, digit - first);
  // Counts everything from the first digit to the end, so the text must hold nothing but digits
  // from there on.
  const long length = static_cast<long>(s.size() - digit);
  // Cutting 2 digits of "12345" leaves "123"; when no digit would be left, the result is the sign
  // and a 0. Widening n to long before negating it covers the smallest int.
  if (n < 0 && length > -static_cast<long>(n)) {
    s.resize(s.size() - static_cast<size_t>(-static_cast<long>(n)));
  } else if (n < 0) {
    s = prefix + "0";
  } else if (length <= n) {
    const std::string digits = s.substr(digit);
    s = prefix + "0";
    // Zeros fill the gap after the point: "-5" with n = 3 becomes "-0.005".
    if (n > 0) s += "." + std::string(static_cast<size_t>(n - length), '0') + digits;
  } else if (n > 0) {
    s.insert(s.size() - static_cast<size_t>(n), 1, '.');
  }
  return store(text, size, s, 0);
}

int decInsertPoint(char* text, int n, size_t size) {
  if (n <= 0) return 0;
  if (tooLong(text)) return -1;
  std::string s = text;
  int trailing = 0;
  while (trailing < n && trailing < static_cast<int>(s.size()) &&
         isDigit(s[s.size() - 1 - static_cast<size_t>(trailing)]))
    ++trailing;
  const size_t at = s.size() - static_cast<size_t>(trailing);
  s.insert(at, "." + std::string(static_cast<size_t>(n - trailing), '0'));
  int grown = 1 + n - trailing;
  // At most as many blanks go as characters were added, so a padded field keeps its width if it
  // has enough of them: "   12345" with n = 2 becomes "  123.45" and the growth is 0.
  for (int blanks = grown; blanks > 0 && !s.empty() && s[0] == ' '; --blanks) {
    s.erase(0, 1);
    --grown;
  }
  return store(text, size, s, grown);
}

int decFixDecimals(char* text, int n, size_t size) {
  if (tooLong(text)) return -1;
  if (n < 0) n = 0;
  std::string s = text;
  const size_t end = s.find_first_not_of("+-0123456789.");
  if (end != std::string::npos) s.resize(end);
  const size_t point = s.find('.');
  std::string fraction;
  if (point != std::string::npos) {
    fraction = s.substr(point + 1);
    s.resize(point);
    // Further points are dropped, so the fraction of "1.2.3" is "23".
    fraction.erase(std::remove(fraction.begin(), fraction.end(), '.'), fraction.end());
  }
  // Cuts or pads without rounding: "-12.345" gives "-1234" for n = 2 and "-123450" for n = 4.
  fraction.resize(static_cast<size_t>(n), '0');
  return store(text, size, s + fraction, 0);
}

int decAlignRight(char* text, size_t size, int width, bool left) {
  const size_t len = std::strlen(text);
  if (width <= 0 || len >= static_cast<size_t>(width)) return static_cast<int>(len);
  if (!left) {
    const size_t pad = static_cast<size_t>(width) - len;
    if (static_cast<size_t>(width) >= size) {
      if (size) *text = '\0';
      return -1;
    }
    std::memmove(text + pad, text, len + 1);
    std::memset(text, ' ', pad);
  }
  // With the left flag the text is unchanged and shorter than the width returned.
  return width;
}

/*
 * Turns the option text of a field's picture into the name of a format. pictureOption cuts out one
 * option, pictureFormatName adds the check of the formatter kind, and pictureFieldFormatName then
 * tests the name against the value type and fills in its placeholders. An empty string at one step
 * ends the work with an empty result. The functions share no changing state, just constant tables.
 */
#include "ui/format/picture.h"

#include <algorithm>
#include <cctype>

#include "core/fieldtype.h"

namespace {

constexpr std::string_view kNumber = "FMT_NUMBER";
constexpr std::string_view kDefault = "FMT_DEFAULT";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) ==
                  std::toupper(static_cast<unsigned char>(b));
         });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

// Value types 0-25 as a bit set.
constexpr uint32_t bits(int from, int to) {
  uint32_t set = 0;
  for (int i = from; i <= to; ++i) set |= 1u << i;
  return set;
}

struct FormatFit {
  std::string_view prefix;
  uint32_t types;
};
// The first prefix that matches decides alone, and a name that matches none fits no type. For
// example bits(7, 9) | bits(18, 18) lets a FMT_DATE name go with types 7, 8, 9 and 18.
constexpr FormatFit kFits[] = {
    {kNumber, bits(0, 8) | bits(13, 23) | bits(25, 25)},
    {"FMT_DATE", bits(7, 9) | bits(18, 18)},
    {"FMT_TIME", bits(7, 8) | bits(10, 11) | bits(18, 18)},
    {"FMT_USERDEFINED", bits(7, 8) | bits(18, 18)},
    {kDefault, bits(0, 23) | bits(25, 25)},
};

// The types whose "-" decimals count becomes "0".
constexpr uint32_t kSignedDecimals = bits(6, 6) | bits(14, 16) | bits(19, 23) | bits(25, 25);

constexpr std::size_t kNone = std::string::npos;

// The decimals mark of a name and the start of its decimals count.
struct NamePlaces {
  std::size_t mark = kNone;
  std::size_t decimals = kNone;
};

// In a number name the mark is the first "." from index 12, or from 13 when index 11 holds "[", so
// that a "." right after the bracket is passed over: in "FMT_NUMBER([.]8.2)" the mark is at 15 and
// the decimals at 16. A default name has fixed places, decimals at 12 and mark at 13, so there the
// count comes before the mark.
NamePlaces namePlaces(const std::string& name, bool number) {
  NamePlaces at;
  if (number) {
    const std::size_t from =
        kNumber.size() +
        (name.size() > kNumber.size() + 1 && name[kNumber.size() + 1] == '[' ? 3 : 2);
    if (from > name.size()) return at;
    at.mark = name.find('.', from);
    if (at.mark != kNone) at.decimals = at.mark + 1;
  } else if (name.size() >= kDefault.size() + 2) {
    at.decimals = kDefault.size() + 1;
    at.mark = kDefault.size() + 2;
  }
  return at;
}

// Replaces at most one star before the mark and one after it. With width 12 and length 2,
// "FMT_NUMBER(*.*)" becomes "FMT_NUMBER(12.*)" and then "FMT_NUMBER(12.2)". Without a mark the
// first star takes the size and later ones stay.
void substituteStars(std::string* name, bool number, int width, int32_t length, int valueType) {
  std::size_t star = name->find('*');
  if (star == kNone) return;
  NamePlaces at = namePlaces(*name, number);
  if (at.mark == kNone || star < at.mark) {
    const int size = number ? std::min(width, 99) : std::min<int32_t>(length, 9);
    name->replace(star, 1, std::to_string(size));
  }
  // The places are looked up again because a two-digit size moves the mark one place to the right.
  at = namePlaces(*name, number);
  star = name->find('*');
  if (star == kNone || at.mark == kNone || star <= at.mark) return;
  // For FT_NUMERIC only the low byte of the length counts: 0x0205 gives 5.
  const int32_t shown = (valueType & kFtCodeMask) == FT_NUMERIC ? (length & 0xFF) : length;
  name->replace(star, 1, std::to_string(shown));
}

std::string trimCopy(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string pictureOption(std::string_view picture, std::string_view keyword, bool bracketAware) {
  const std::size_t at = picture.find(keyword);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + keyword.size();
  std::size_t end = picture.find(',', start);
  if (bracketAware && end != std::string_view::npos) {
    const std::size_t open = picture.find('[', start);
    // The "]" is searched from the comma onwards. In "Name:X[a,b]c,Align:r" the first comma lies
    // inside the brackets, so the end moves to the comma after "c" and the value is "X[a,b]c".
    // When no comma follows the "]", end becomes npos and the value runs to the end of the
    // picture.
    const std::size_t close = picture.find(']', end);
    if (open < end && close != std::string_view::npos) end = picture.find(',', close);
  }
  return trimCopy(picture.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string pictureFormatName(std::string_view picture, std::string* align) {
  // Filled before the kind is checked, so align is set even when the name comes back empty.
  if (align) *align = pictureOption(picture, "Align:", false);
  if (picture.find("Type:") != std::string_view::npos) {
    const std::string type = pictureOption(picture, "Type:", false);
    // A "Type:" with an empty value counts as if it were absent.
    if (!type.empty() && !equalsIgnoringCase(type, "C")) return {};
  }
  return pictureOption(picture, "Name:", true);
}

bool fieldFormatFitsType(int valueType, std::string_view formatName) {
  const int type = valueType & kFtCodeMask;
  // A type of 32 or more fits no name; testing that first keeps the shift within the 32 bits of
  // the set.
  for (const FormatFit& fit : kFits)
    if (startsWithIgnoringCase(formatName, fit.prefix))
      return type < 32 && (fit.types >> type & 1) != 0;
  return false;
}

std::string pictureFieldFormatName(std::string_view picture, int valueType, int width,
                                   int32_t length) {
  std::string name = pictureFormatName(picture, nullptr);
  if (name.empty() || !fieldFormatFitsType(valueType, name)) return {};
  const bool number = startsWithIgnoringCase(name, kNumber);
  if (!number && !startsWithIgnoringCase(name, kDefault)) return name;
  substituteStars(&name, number, width, length, valueType);
  const NamePlaces at = namePlaces(name, number);
  const int type = valueType & kFtCodeMask;
  // A missing decimals place is npos and so fails the size test. The "-" is replaced together with
  // the character after it: for type 6, "FMT_NUMBER(8.-2)" becomes "FMT_NUMBER(8.0)".
  if (at.decimals < name.size() && name[at.decimals] == '-' && type < 32 &&
      (kSignedDecimals >> type & 1))
    name.replace(at.decimals, std::min<std::size_t>(2, name.size() - at.decimals), "0");
  return name;
}

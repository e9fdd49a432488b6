/*
 * Translates between names and numeric codes for three separate code sets. Each set is a list of
 * rows from which a table with one map per direction is built at the first lookup; the public
 * functions only choose the table. Nothing changes a table after that, so the references to names
 * stay valid as long as the table lives. The text helpers at the end share the tables' ASCII-only
 * case folding.
 */
#include "fmtcodes.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "fmttext.h"
#include "money/cp866lit.h"

namespace {

struct CodeRow {
  std::u16string name;
  int32_t value;
};

const std::vector<CodeRow> kFieldTypes = {
    {u"FT_INT16", 0},      {u"FT_INT32", 1},       {u"FT_FLOAT", 2},       {u"FT_FLOATG", 3},
    {u"FT_DOUBLE", 4},     {u"FT_DOUBLEG", 5},     {u"FT_DOUBLEM", 6},     {u"FT_STRING", 7},
    {u"FT_SNR", 8},        {u"FT_DATE", 9},        {u"FT_TIME", 10},       {u"FT_SHTM", 11},
    {u"FT_CHR", 12},       {u"FT_UCHR", 13},       {u"FT_LDMON", 14},      {u"FT_LDMONR", 15},
    {u"FT_DOUBLER", 16},   {u"FT_LDOUBLE", 17},    {u"FT_NUMSTR", 18},     {u"FT_DECIMAL", 19},
    {u"FT_MONEY_OLD", 20}, {u"FT_LMONEY_OLD", 21}, {u"FT_MONEYR_OLD", 22}, {u"FT_LMONEYR_OLD", 23},
    {u"FT_BINARY", 24},    {u"FT_NUMERIC", 25},    {u"FT_INT64", 26},
};

// The values have gaps: 12, 13 and 16 to 18 have no row, so looking up their names throws.
const std::vector<CodeRow> kSegmentTypes = {
    {u"Estring", 0},   {u"Einteger", 1},  {u"Efloat", 2},   {u"Edate", 3},     {u"Etime", 4},
    {u"Edecimal", 5},  {u"Emoney", 6},    {u"Elogical", 7}, {u"Enumeric", 8},  {u"Ebfloat", 9},
    {u"Elstring", 10}, {u"Ezstring", 11}, {u"Eunbin", 14},  {u"Eautoinc", 15}, {u"Ecurrency", 19},
};

const std::vector<CodeRow> kBlobTypes = {
    {u"BT_BLOB_NO", 0}, {u"BT_BLOB_VAR", 1}, {u"BT_BLOB_STREAM", 2}, {u"BT_CLOB", 3}};

// Only A to Z are folded; any other letter, Cyrillic included, compares by its exact code.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

struct CaseBlindLess {
  using is_transparent = void;
  // Names differing only in ASCII case are equivalent keys, as neither is less: "ft_date" finds
  // "FT_DATE". When one name begins the other, the shorter sorts first, so "FT_DOUBLE" precedes
  // "FT_DOUBLEG".
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      char16_t x = asciiLower(a[i]), y = asciiLower(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// One code table with its two maps, built on first use.
class CCodeTable {
 public:
  CCodeTable(const std::vector<CodeRow>& rows, const char* unknownName, const char* unknownValue)
      : unknownName_(unknownName), unknownValue_(unknownValue) {
    // emplace() keeps the first entry of a key, so a later row repeating a name, in whatever case,
    // or a value would be ignored in that map.
    for (const CodeRow& row : rows) {
      byName_.emplace(row.name, row.value);
      byValue_.emplace(row.value, row.name);
    }
  }
  int32_t value(std::u16string_view name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) throw std::runtime_error(unknownName_ + wideToNarrow(name));
    return it->second;
  }
  // Returns the spelling of the row, which lets a caller check a name's exact case by looking it
  // up both ways.
  const std::u16string& name(int32_t value) const {
    auto it = byValue_.find(value);
    if (it == byValue_.end()) throw std::runtime_error(unknownValue_ + std::to_string(value));
    return it->second;
  }

 private:
  std::string unknownName_, unknownValue_;
  std::map<std::u16string, int32_t, CaseBlindLess> byName_;
  std::map<int32_t, std::u16string> byValue_;
};

// The row lists are initialised at program start, so no static initialiser of another file may be
// the first to look up a code. The table copies its rows and message prefixes.
const CCodeTable& fieldTypes() {
  static const CCodeTable table(kFieldTypes, cp866Lit("Неизвестный тип поля: ").data(),
                                cp866Lit("Неизвестное значение типа поля: ").data());
  return table;
}

const CCodeTable& segmentTypes() {
  static const CCodeTable table(kSegmentTypes,
                                cp866Lit("Неизвестное название типа сегмента: ").data(),
                                cp866Lit("Неизвестное значение типа сегмента: ").data());
  return table;
}

const CCodeTable& blobTypes() {
  static const CCodeTable table(kBlobTypes, cp866Lit("Неизвестный типа блоба: ").data(),
                                cp866Lit("Неизвестное значение типа блоба: ").data());
  return table;
}

}  // namespace

int32_t fieldTypeByName(std::u16string_view name) { return fieldTypes().value(name); }
const std::u16string& fieldTypeName(int32_t value) { return fieldTypes().name(value); }
int32_t segmentTypeByName(std::u16string_view name) { return segmentTypes().value(name); }
const std::u16string& segmentTypeName(int32_t value) { return segmentTypes().name(value); }
int32_t blobTypeByName(std::u16string_view name) { return blobTypes().value(name); }
const std::u16string& blobTypeName(int32_t value) { return blobTypes().name(value); }

// The texts are static so that the returned reference outlives the call.
const std::u16string& xmlBoolText(bool value) {
  static const std::u16string yes = u"true", no = u"false";
  return value ? yes : no;
}

// Anything else, "1" and an empty text included, gives false without an error.
bool xmlBoolFromText(std::u16string_view text) { return elementNameIs(text, u"true"); }

// With several bits in the mask one is enough: value 4 with mask 6 gives true, value 1 gives
// false.
bool flagSet(int32_t value, int32_t mask) { return (value & mask) != 0; }

bool elementNameIs(std::u16string_view name, std::u16string_view expected) {
  // Equal lengths are needed before the loop, which indexes both texts with one counter.
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (asciiLower(name[i]) != asciiLower(expected[i])) return false;
  return true;
}

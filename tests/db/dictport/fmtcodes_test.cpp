// The dictionary's code tables: lookups both ways and their failures.
#include "fmtcodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "fmttext.h"

namespace {

// Gives back the message of the runtime_error that a lookup throws, so a table of cases can
// compare texts. A lookup that returns normally yields "no failure", which equals none of the
// expected messages; an exception of another type is not caught and fails the test.
std::string failure(const std::function<void()>& lookup) {
  try {
    lookup();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(FmtCodes, NamesAndValuesBothWays) {
  EXPECT_EQ(fieldTypeByName(u"ft_string"), 7);
  EXPECT_EQ(fieldTypeByName(u"FT_STRING"), 7);
  EXPECT_EQ(fieldTypeByName(u"FT_INT64"), 26);
  EXPECT_EQ(segmentTypeByName(u"ESTRING"), 0);
  EXPECT_EQ(segmentTypeName(19), u"Ecurrency");
  EXPECT_EQ(blobTypeByName(u"bt_clob"), 3);
  EXPECT_EQ(blobTypeName(1), u"BT_BLOB_VAR");
  EXPECT_EQ(fieldTypeName(0), u"FT_INT16");
  // Going from value to name and back shows that 0 to 26 has no gap and that no two values share a
  // name. Segment types do have gaps: 19 has a name, 12 is refused.
  for (int32_t v = 0; v <= 26; ++v) EXPECT_EQ(fieldTypeByName(fieldTypeName(v)), v);
}

TEST(FmtCodes, UnknownNamesAndValuesAreNamedInTheFailure) {
  struct Case {
    std::function<void()> lookup;
    std::u16string message;
  } cases[] = {
      {[] { segmentTypeName(12); }, u"Неизвестное значение типа сегмента: 12"},
      {[] { fieldTypeName(27); }, u"Неизвестное значение типа поля: 27"},
      {[] { fieldTypeName(-1); }, u"Неизвестное значение типа поля: -1"},
      {[] { fieldTypeByName(u""); }, u"Неизвестный тип поля: "},
      {[] { segmentTypeByName(u"Eno"); }, u"Неизвестное название типа сегмента: Eno"},
      {[] { blobTypeByName(u"BT_X"); }, u"Неизвестный типа блоба: BT_X"},
      {[] { blobTypeName(4); }, u"Неизвестное значение типа блоба: 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.lookup), wideToNarrow(c.message));
}

TEST(FmtCodes, BooleansAndElementNames) {
  EXPECT_TRUE(xmlBoolFromText(u"TRUE"));
  EXPECT_TRUE(xmlBoolFromText(u"true"));
  // Text other than the word itself is false, not an error. Nothing is trimmed, so "true " is
  // false, and so is "1", which an XML Schema boolean would take as true.
  for (const char16_t* no : {u"1", u"yes", u"", u"true ", u"false"})
    EXPECT_FALSE(xmlBoolFromText(no));
  EXPECT_EQ(xmlBoolText(true), u"true");
  EXPECT_EQ(xmlBoolText(false), u"false");
  EXPECT_TRUE(elementNameIs(u"SEGMENT", u"segment"));
  EXPECT_FALSE(elementNameIs(u"Segments", u"segment"));
  EXPECT_TRUE(flagSet(0x30, 0x10));
  EXPECT_FALSE(flagSet(0x20, 0x10));
}

}  // namespace

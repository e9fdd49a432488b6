// Picture options, the format names they give a field, and the templates.
#include "ui/format/picture.h"

#include <gtest/gtest.h>

#include "ui/format/fmttemplates.h"
#include "ui/panel/panel.h"

namespace {

// The value runs from the keyword to the next comma, with spaces and tabs trimmed at both ends.
// With brackets set, a comma inside a closed "[...]" does not end it: " FMT_X[a,b]c " gives
// "FMT_X[a,b]c", but "FMT_X[a" without the flag. A missing keyword and a blank value both come out
// as the empty string.
TEST(Picture, Options) {
  const struct {
    const char* picture;
    const char* keyword;
    bool brackets;
    const char* value;
  } cases[] = {
      {"Type:C, Name:FMT_NUMBER*.2", "Name:", true, "FMT_NUMBER*.2"},
      {"Name: FMT_X[a,b]c ,Align:r", "Name:", true, "FMT_X[a,b]c"},
      {"Name: FMT_X[a,b]c ,Align:r", "Name:", false, "FMT_X[a"},
      {"Name:FMT_X, Other:[a,b]", "Name:", true, "FMT_X"},  // "[" beyond the comma
      {"Name:FMT_[a,b", "Name:", true, "FMT_[a"},           // no "]"
      {"Name:\t \t,x", "Name:", false, ""},
      {"Type:C", "Align:", false, ""},
      {"Align:\tl12\t", "Align:", false, "l12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pictureOption(c.picture, c.keyword, c.brackets), c.value) << c.picture;
}

// A name comes back only when the type is C in either case, blank, or not given at all; other
// types hide the name even though the picture holds one.
TEST(Picture, TypeChoosesWhetherThereIsAName) {
  const struct {
    const char* picture;
    const char* name;
  } cases[] = {
      {"Type:KTL, Name:FMT_NUMBER", ""},
      {"Type:ktl,Name:FMT_NUMBER", ""},
      {"Type:X, Name:FMT_NUMBER", ""},
      {"Type:c,Name:FMT_DATE", "FMT_DATE"},
      {"Type: , Name:FMT_DATE", "FMT_DATE"},
      {"Name:FMT_DATE", "FMT_DATE"},
      {"Type:C", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureFormatName(c.picture, nullptr), c.name) << c.picture;
  // The second argument may be null, as above; given a string, it receives the Align option from
  // the same picture, here "l5" without its leading blank.
  std::string align;
  EXPECT_EQ(pictureFormatName("Name:FMT_TIME, Align: l5", &align), "FMT_TIME");
  EXPECT_EQ(align, "l5");
}

// The 0x80 bit does not change the answer: 0x84 is judged as 4, and 153 (25 + 128) as 25. Names
// match without regard to case and may carry a tail such as ".2".
TEST(Picture, NamesFitValueTypes) {
  const struct {
    int type;
    const char* name;
    bool fits;
  } cases[] = {
      {4, "FMT_NUMBER", true},       {9, "FMT_NUMBER", false},      {0x84, "fmt_number.2", true},
      {25, "FMT_NUMBER", true},      {24, "FMT_NUMBER", false},     {9, "FMT_DATE", true},
      {10, "FMT_DATE", false},       {11, "FMT_TIME", true},        {9, "FMT_TIME", false},
      {18, "FMT_USERDEFINED", true}, {9, "FMT_USERDEFINED", false}, {23, "FMT_DEFAULT", true},
      {24, "FMT_DEFAULT", false},    {153, "FMT_DEFAULT", true},    {7, "FMT_OTHER", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fieldFormatFitsType(c.type, c.name), c.fits) << c.type << " " << c.name;
}

// A "*" before the point becomes the width, at most 99, so 150 gives "99"; one after the point
// becomes the length. For FMT_DEFAULT a length of 4 gives "4", while 30 is held to the single
// digit 9. A negative part turns into 0 for types 6 and 0x99 but stays for type 4. A name that
// does not fit the type yields an empty string.
TEST(Picture, FieldFormatNames) {
  const struct {
    const char* picture;
    int type, width, length;
    const char* name;
  } cases[] = {
      {"Type:C, Name:FMT_NUMBER*.2", 4, 12, 8, "FMT_NUMBER12.2"},
      {"Name:FMT_NUMBER*.2", 4, 150, 8, "FMT_NUMBER99.2"},
      {"Name:FMT_NUMBER*.*", 4, 12, 8, "FMT_NUMBER12.8"},
      {"Name:FMT_NUMBER*.*", 25, 12, 0x0204, "FMT_NUMBER12.4"},  // FT_NUMERIC: the low byte
      {"Name:FMT_NUMBER12.*", 4, 30, 3, "FMT_NUMBER12.3"},
      {"Name:FMT_NUMBER[*.2]", 4, 12, 8, "FMT_NUMBER[12.2]"},
      {"Name:FMT_NUMBER10.-2", 6, 12, 8, "FMT_NUMBER10.0"},
      {"Name:FMT_NUMBER10.-2", 4, 12, 8, "FMT_NUMBER10.-2"},
      {"Name:FMT_NUMBER10.-", 0x99, 12, 8, "FMT_NUMBER10.0"},
      {"Name:FMT_DEFAULT*", 7, 20, 30, "FMT_DEFAULT9"},
      {"Name:FMT_DEFAULT*", 7, 20, 4, "FMT_DEFAULT4"},
      {"Name:FMT_DEFAULTx-5", 14, 10, 10, "FMT_DEFAULTx0"},
      {"Name:FMT_DATE*", 9, 12, 8, "FMT_DATE*"},
      {"Name:FMT_DATE", 4, 12, 8, ""},
      {"Name:MY_FORMAT", 7, 12, 8, ""},
      {"Type:KTL, Name:FMT_NUMBER", 4, 12, 8, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pictureFieldFormatName(c.picture, c.type, c.width, c.length), c.name) << c.picture;
}

// Widths and texts set here are kept between calls, so the order matters: the field checks at the
// end rely on the width 20 given to key 1 at the start. Key 100 is out of range and is refused.
TEST(Templates, KeysAndWidths) {
  EXPECT_EQ(fmtTemplateSetWidth(1, 20), 20);
  EXPECT_EQ(fmtTemplateSetWidth(2, 9), 9);
  EXPECT_EQ(fmtTemplateSetWidth(0, 0), 0);
  EXPECT_EQ(fmtTemplateSetWidth(100, 5), 0);
  EXPECT_FALSE(fmtTemplateSet(100, "Name:FMT_DATE"));

  // The key is the number after the first lower-case "/w", so "a/w3/w4" gives 3; no digits, a
  // number too large or a null picture gives -1.
  const struct {
    const char* picture;
    int key;
  } keys[] = {{"/w7", 7},    {"Name:FMT_DATE,/w99", 99},
              {"/w120", -1}, {"/w", -1},
              {"/W3", -1},   {"a/w3/w4", 3},
              {nullptr, -1}};
  for (const auto& c : keys) EXPECT_EQ(fmtTemplateKey(c.picture), c.key) << c.picture;

  // Without a usable key the field's own width of 14 counts; with key 1 the template's 20 replaces
  // it.
  PanelField field{};
  field.width = 14;
  field.picture = "/w120";
  EXPECT_EQ(fieldDisplayWidth(&field), 14);
  EXPECT_EQ(fieldFormatByKey(&field), nullptr);
  field.picture = "/w1";
  EXPECT_EQ(fieldDisplayWidth(&field), 20);
  EXPECT_EQ(fieldFormatByKey(&field), nullptr);  // empty
  ASSERT_TRUE(fmtTemplateSet(1, "Name:FMT_DATE"));
  EXPECT_STREQ(fieldFormatByKey(&field), "Name:FMT_DATE");
  // Null removes the text again, so key 1 is left empty as it was found.
  ASSERT_TRUE(fmtTemplateSet(1, nullptr));
  EXPECT_EQ(fieldFormatByKey(&field), nullptr);
}

TEST(Templates, ByValueType) {
  EXPECT_FALSE(typeTemplateSet(25, "Name:FMT_NUMBER"));
  EXPECT_EQ(typeTemplate(25), nullptr);
  ASSERT_TRUE(typeTemplateSet(24, "Name:FMT_DEFAULT"));
  PanelField field{};
  field.valueType = 24;
  EXPECT_STREQ(fieldFormatByType(&field), "Name:FMT_DEFAULT");
  // Unlike the fit test, this lookup does not drop the 0x80 bit: 24 | 0x80 is 152, which finds
  // nothing although 24 still has its template.
  field.valueType = 24 | 0x80;
  EXPECT_EQ(fieldFormatByType(&field), nullptr);
  ASSERT_TRUE(typeTemplateSet(24, nullptr));
  EXPECT_EQ(typeTemplate(24), nullptr);
}

}  // namespace

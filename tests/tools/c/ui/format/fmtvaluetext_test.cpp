// Field values shown and stored through a formatter of the test-only
// formatting library, judged by the calls it records and the texts and
// values that come out.  That library formats a text by putting it in
// square brackets and a value record as "[TYPE:LENGTH:FIRST-WORD]".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "fakecalls.h"
#include "kttest.h"
#include "ui/field/valfromtext.h"
#include "ui/field/valtotext.h"
#include "ui/format/fmtlib.h"
#include "ui/panel/panelbits.h"

namespace {

class FormatValues : public testing::Test {
 protected:
  void SetUp() override {
    formatter_ = fmtLibLoad(1);
    ASSERT_NE(formatter_, nullptr);
    calls();
    att_.formatter = formatter_;
  }
  void TearDown() override { fmtLibDelete(formatter_); }

  // The calls recorded since the last look, one a line.
  std::string calls() { return fakeFormatCalls(dir_.file("calls")); }
  PanelField field(int type, int32_t length, void* value) {
    PanelField f{};
    f.kind = kFieldInput;
    f.valueType = static_cast<uint8_t>(type);
    f.width = 12;
    f.length = length;
    f.value = value;
    f.att = &att_;
    return f;
  }
  static std::string take(char* text) {
    std::string s = text ? text : "(null)";
    std::free(text);
    return s;
  }

  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_FAKE_FORMAT_DIR};
  kttest::ScopedEnv log_{"KTFORMAT_FAKE_LOG", dir_.file("calls").c_str()};
  void* formatter_ = nullptr;
  FieldAtt att_{};
};

TEST_F(FormatValues, EachTypeFamilyReachesTheFormatterItsOwnWay) {
  char text[10] = "abc";
  char chr = 'x';
  char numstr[6] = "00042";
  int32_t number = 1234;
  const struct {
    int type;
    int dec;
    const void* value;
    const char* calls;
    const char* text;
  } cases[] = {
      {FT_STRING, 10, text, "1 abc\n5 0 0\n3 0 0\n4 0 0\n5 0 0\n", "[abc]"},
      {FT_SNR, 10, text, "1 abc\n5 0 0\n3 0 0\n4 0 0\n5 0 0\n", "[abc]"},
      {FT_NUMSTR, 6, numstr, "1 00042\n5 0 0\n3 0 0\n4 0 0\n5 0 0\n", "[00042]"},
      {FT_STRING | kFtComputed, 10, text, "1 abc\n5 0 0\n3 0 0\n4 0 0\n5 0 0\n", "[abc]"},
      {FT_CHR, 1, &chr, "1 x\n5 0 0\n3 0 0\n4 0 0\n5 0 0\n", "[x]"},
      {FT_INT32, 2, &number, "2 1 2 1234\n3 0 0\n4 0 0\n5 0 0\n", "[1:2:1234]"},
      {FT_INT32 | kFtComputed, 3, &number, "2 129 3 1234\n3 0 0\n4 0 0\n5 0 0\n", "[129:3:1234]"},
  };
  for (const auto& c : cases) {
    int size = 0;
    EXPECT_EQ(take(valToTextFmt(formatter_, c.value, c.dec, c.type, &size)), c.text) << c.type;
    EXPECT_EQ(calls(), c.calls) << c.type;
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.text)) + 1) << c.type;
  }
}

TEST_F(FormatValues, ALongTextWidensTheBufferItIsReadInto) {
  // The formatter's text is two characters longer than the one handed over;
  // what it makes is read within the buffer, and the answer is as large as
  // the longer of the formatter's text and what was read, plus one.
  const struct {
    std::size_t length;
    std::size_t read;
    int size;
  } cases[] = {
      {509, 511, 512},  // fits the 512 bytes
      {510, 511, 513},  // cut to 511
      {511, 511, 514},  // 512 with the terminator: no wider
      {512, 512, 515},  // wider by one
      {600, 600, 603},
  };
  for (const auto& c : cases) {
    const std::string value(c.length, 'a');
    int size = 0;
    char* text = valToTextFmt(formatter_, value.c_str(), 0, FT_STRING, &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), ("[" + value + "]").substr(0, c.read)) << c.length;
    EXPECT_EQ(size, c.size) << c.length;
    std::free(text);
    calls();
  }
}

TEST_F(FormatValues, AFieldWithAFormatterShowsItsText) {
  int32_t number = 77;
  PanelField f = field(FT_INT32, 0, &number);
  int size = 0;
  EXPECT_EQ(take(valToTextField(&number, 12, 0, FT_INT32, &size, 0, &f)), "[1:0:77]");
  EXPECT_EQ(size, 9);
  EXPECT_EQ(calls(), "2 1 0 77\n3 0 0\n4 0 0\n5 0 0\n");
  f.state |= kStateNoText;
  EXPECT_EQ(take(valToTextField(&number, 12, 0, FT_INT32, &size, 0, &f)), "");
  EXPECT_EQ(size, 1);
  EXPECT_EQ(calls(), "");
}

TEST_F(FormatValues, WithoutAFormatterAFieldShowsAndStoresItsPlainText) {
  int32_t number = 1234;
  PanelField withAtt = field(FT_INT32, 2, &number);
  withAtt.att = nullptr;
  FieldAtt empty{};
  PanelField emptyAtt = field(FT_INT32, 2, &number);
  emptyAtt.att = &empty;
  for (const PanelField* f : {&withAtt, &emptyAtt}) {
    for (int forEdit : {0, 1}) {
      int size = 0, plainSize = 0;
      EXPECT_EQ(take(valToTextField(&number, 12, 2, FT_INT32, &size, forEdit, f)),
                take(valToTextPlain(&number, 12, 2, FT_INT32, &plainSize, forEdit)));
      EXPECT_EQ(size, plainSize);
    }
    EXPECT_EQ(valFromTextField("56.78", &number, 2, FT_INT32, 16, f), 0);
    EXPECT_EQ(number, 5678);
  }
  EXPECT_EQ(calls(), "");
}

TEST_F(FormatValues, AFieldWithAFormatterStoresTheFormattersValue) {
  char text[8] = "";
  char chr = '-';
  int32_t number = 0;
  const struct {
    int type;
    int dec;
    int bufSize;
    void* value;
    const char* held;
    const char* calls;
    std::string stored;
  } cases[] = {
      {FT_STRING, 8, 20, text, "hello", "6 7 20\n", "hello"},
      // the formatter fills its buffer; the value keeps what fits it
      {FT_STRING, 8, 20, text, "longer than eight", "6 7 20\n", "longer "},
      {FT_SNR, 8, 4, text, "12345", "6 7 4\n", "123"},
      {FT_NUMSTR | kFtComputed, 8, 8, text, "42", "6 7 8\n", "42"},
      {FT_CHR, 1, 2, &chr, "yes", "6 7 2\n", "y"},
      {FT_INT32, 2, 16, &number, "905", "6 1 2\n", std::string("\x89\x03\0\0", 4)},
  };
  for (const auto& c : cases) {
    PanelField f = field(c.type, c.dec, c.value);
    std::memset(text, '#', sizeof text);
    fmtCall(formatter_, 1, reinterpret_cast<intptr_t>(c.held));
    calls();
    // the text handed in is not what is stored: the formatter holds the value
    EXPECT_EQ(valFromTextField("ignored", c.value, c.dec, c.type, c.bufSize, &f), 0) << c.held;
    EXPECT_EQ(calls(), c.calls) << c.held;
    const std::string stored = c.value == text   ? std::string(text)
                               : c.value == &chr ? std::string(1, chr)
                                                 : std::string(reinterpret_cast<char*>(&number), 4);
    EXPECT_EQ(stored, c.stored) << c.held;
  }
}

TEST_F(FormatValues, APictureFormatsOneValueThroughAFormatterOfItsOwn) {
  int32_t number = 5;
  int size = 0;
  EXPECT_EQ(take(valToTextPicture(&number, 6, 0, FT_INT32, &size, 0, "Name:FMT_NUMBER")),
            "[1:0:5]");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(calls(),
            "create\n22 32 0\n29 1 0\n0 FMT_NUMBER\n2 1 0 5\n3 0 0\n4 0 0\n5 0 0\ndelete\n");
  int plainSize = 0;
  const std::string plain = take(valToTextPlain(&number, 6, 0, FT_INT32, &plainSize, 0));
  for (const char* picture :
       {static_cast<const char*>(nullptr), "x", "Type:KTL, Name:FMT_NUMBER"}) {
    EXPECT_EQ(take(valToTextPicture(&number, 6, 0, FT_INT32, &size, 0, picture)), plain);
    EXPECT_EQ(size, plainSize);
  }
  EXPECT_EQ(calls(), "");
  kttest::ScopedEnv elsewhere("KTEXEDIR", dir_.path().c_str());
  fmtLibDelete(formatter_);  // the last reference: the library goes
  formatter_ = nullptr;
  EXPECT_EQ(take(valToTextPicture(&number, 6, 0, FT_INT32, &size, 0, "Name:FMT_NUMBER")), plain);
}

}  // namespace

// The code-page built-ins: byte-for-byte ANSI/OEM conversion with its
// forcing flag, the UTF-8 conversions both ways and their refusals.
#include "ktl/ktlbicp.h"

#include <string>

#include "ktlbitest.h"
#include "kttest.h"

namespace {

class CodePageBuiltins : public ktltest::BuiltinTest {};

std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }
std::string ansi(const std::string& utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

// Each row prints the built-in's result for a literal of the script's own
// (OEM) bytes.
TEST_F(CodePageBuiltins, ConversionsGiveTheBytesOfTheTargetPage) {
  const struct {
    std::string call;
    std::string out;
  } rows[] = {
      {"oem_to_ansi(\"" + oem("Жук z") + "\")", ansi("Жук z")},
      {"ToANSI(\"" + oem("Ёж") + "\")", ansi("Ёж")},
      {"oem_to_utf8(\"" + oem("Щука") + "\")", "Щука"},
      {"utf8_to_oem(oem_to_utf8(\"" + oem("Мир") + "\"))", oem("Мир")},
      {"ansi_to_oem(oem_to_ansi(\"" + oem("Юла") + "\"))", oem("Юла")},
      {"ToOEM(utf8_to_ansi(oem_to_utf8(\"" + oem("Ель") + "\")))", oem("Ель")},
      {"ansi_to_utf8(utf8_to_ansi(oem_to_utf8(\"" + oem("Дом") + "\")))", "Дом"},
      // Empty and non-text arguments, and UTF-8 that is not, give "".
      {"oem_to_utf8(\"\")", ""},
      {"ansi_to_oem(5)", ""},
      {"utf8_to_ansi(TRUE)", ""},
      {"utf8_to_oem(\"\\xC3\\x28\")", ""},
      {"utf8_to_oem(\"\\xFF\")", ""},
      {"utf8_to_ansi(\"\\xE0\\x80\\xAF\")", ""},
  };
  for (const auto& r : rows) EXPECT_EQ((run("Print(" + r.call + ");\n")), r.out) << r.call;
}

TEST_F(CodePageBuiltins, WithoutForcedConversionOnlyAForcedCallConverts) {
  st->noForcedCpConversion = 1;
  const std::string text = oem("Жук");
  EXPECT_EQ((run("Print(ToANSI(\"" + text + "\"));\n")), text);
  EXPECT_EQ((run("Print(oem_to_ansi(\"" + text + "\", TRUE));\n")), ansi("Жук"));
  EXPECT_EQ((run("Print(ansi_to_oem(\"" + ansi("Жук") + "\", FALSE));\n")), ansi("Жук"));
}

}  // namespace

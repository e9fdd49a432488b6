// condemo's value and editor commands as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs the condemo program as a child process and compares what it prints. Given a key script, it
// makes the child open a headless 80 x 25 console and read its keys from the environment; without
// one both variables are passed as null. The value tests check plain output, the editor tests
// check the value left after the script, and the last test checks the exit status as well.
std::string condemo(std::vector<std::string> args, const char* keys = nullptr,
                    int* status = nullptr) {
  kttest::ScopedEnv console("KTCON", keys ? "headless:80x25" : nullptr);
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  // The program's path has to come before the arguments the test gives.
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  std::string out;
  const int rc = kttest::runProgram(args, &out);
  if (status) *status = rc;
  return out;
}

TEST(CondemoField, ValueTexts) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"valtext", "1", "-5", "8", "2"}, "[    -.05]\n"},
      {{"valtext", "16", "1234567.5", "14", "2"}, "[  1'234'567.50]\n"},
      {{"valtext", "16", "1234567.5", "14", "2", "--edit"}, "[1234567.50]\n"},
      {{"valtext", "25", "12.5", "10", "0x0404", "--state", "0x8000"}, "[      12.5]\n"},
      {{"valfrom", "1", "2", "123.45"}, "12345\n"},
      {{"valfrom", "4", "-2", "123.45"}, "12345\n"},
      {{"valfrom", "18", "6", "123"}, "[  123]\n"},
      {{"valfrom", "9", "0", "01.02.09"}, "01.02.2009\n"},
      {{"valfrom", "16", "0", "1234"}, "12.34\n"},
      {{"valfrom", "0", "0", "40000"}, "refused\n"},
      {{"valcheck", "19", "2", "10", "12.345"}, "1\n"},
      {{"valcheck", "4", "2", "10", " -12.5 "}, "0\n"},
      {{"valcheck", "9", "0", "10", "31.04.2010", "--state", "0x40000000"}, "0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(condemo(c.args), c.out) << c.args[0] << " " << c.args[2];
}

TEST(CondemoField, EditsUntilEnter) {
  // The first character typed replaces the old value, so 12345 becomes 7.
  EXPECT_EQ(condemo({"edit", "1", "12345", "--width", "3"}, "\"7\" Enter"), "7\n");
  // With two decimals 12345 is edited as 123.45. Backspace and "6" make it 123.46, printed as
  // 12346.
  EXPECT_EQ(condemo({"edit", "1", "12345", "--width", "8", "--len", "2"}, "End BS \"6\" Enter"),
            "12346\n");
  EXPECT_EQ(condemo({"edit", "1", "12345", "--width", "8", "--len", "2"}, "End \"6\" Enter"),
            "12345\n");  // a third decimal is refused
  EXPECT_EQ(condemo({"edit", "7", "abc", "--width", "8", "--len", "9"}, "Home Del \"x\" Enter"),
            "[xbc]\n");
  // Enter is refused on an emptied number; the first Esc brings 12 back and the second leaves.
  EXPECT_EQ(condemo({"edit", "1", "12", "--width", "8"}, "End BS BS Enter Esc Esc"), "12\n");
}

// Every character of the code page types, also those no key of the two
// layouts has: "Счёт №5" pasted arrives whole.
TEST(CondemoField, EveryCodePageCharacterTypes) {
  const std::string texts[] = {"Счёт №5", "№ ° · √ ■ ¤", "╔═╗║╚╝░▒▓█", "ЁёЄєЇїЎў"};
  for (const std::string& text : texts) {
    // The script is UTF-8 with the typed text in quotes, while the program prints code page bytes,
    // so the expected text is converted before comparing.
    const std::string keys = "\"" + text + "\" Enter";
    EXPECT_EQ(condemo({"edit", "7", "", "--width", "30", "--len", "40"}, keys.c_str()),
              "[" + kttest::iconvFromUtf8("CP866", text) + "]\n")
        << text;
  }
  // A character outside the code page is dropped, as a terminal drops it.
  EXPECT_EQ(condemo({"edit", "7", "", "--width", "30", "--len", "40"}, "\"a\xe2\x82\xac\" Enter"),
            "[a]\n");
}

TEST(CondemoField, BadArgumentsShowTheUsage) {
  int status = 0;
  // "abc" is no number for this value type, so the command stops with status 2 and prints its
  // usage.
  const std::string out = condemo({"valtext", "1", "abc", "8", "2"}, nullptr, &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("usage: condemo"), std::string::npos);
}

}  // namespace

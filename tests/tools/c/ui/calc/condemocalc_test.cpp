// The calculator panel as a user drives it: keys typed into condemo calc,
// the display (and the field's value) printed after the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

std::string calc(const char* keys, std::vector<std::string> field = {}) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv script("KTCON_KEYS", keys);
  std::vector<std::string> args{kttest::testBinDir() + "/condemo", "calc"};
  if (!field.empty()) {
    args.push_back("--field");
    args.insert(args.end(), field.begin(), field.end());
  }
  std::string out;
  EXPECT_EQ(kttest::runProgram(args, &out), 0) << keys;
  return out;
}

TEST(CondemoCalc, KeyScripts) {
  const struct {
    const char* keys;
    const char* out;
  } cases[] = {
      {"A-F1 \"7+5=\" \"*2=\" Esc Esc", "24\n"},
      {"A-F1 \"7%3=\" Esc Esc", "1\n"},
      {"A-F1 \"8/0=\" Esc Esc", "0\n"},
      {"A-F1 \"1.5*3=\" Esc Esc", "4.5\n"},
      {"A-F1 \"12\" BS \"+1=\" Esc Esc", "2\n"},
      // memory store after "=", clear, recall as the operand
      {"A-F1 \"7%3=m\" \"c\" \"r*2=\" Esc Esc", "2\n"},
      // Ctrl/Alt-F1 inside the calculator are ignored
      {"A-F1 \"2+2\" C-F1 A-F1 \"=\" Esc Esc", "4\n"},
      // the calculator ended by Shift-F1 goes back to the field's panel
      {"A-F1 \"3*3=\" S-F1 Esc", "9\n"},
      // the values survive between runs
      {"A-F1 \"3+4=\" Esc A-F1 \"*2=\" Esc Esc", "14\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(calc(c.keys), c.out) << c.keys;
}

TEST(CondemoCalc, TakesAndGivesTheFieldsValue) {
  const struct {
    const char* keys;
    std::vector<std::string> field;
    const char* out;
  } cases[] = {
      // Ctrl-F1 takes the value in (money in minor units), Shift-F1 gives it back
      {"C-F1 \"*2=\" S-F1 Esc", {"16", "12.5"}, "2500.00\n25.00\n"},
      // Esc leaves the field as it was
      {"C-F1 \"*2=\" Esc Esc", {"16", "12.5"}, "2500.00\n12.50\n"},
      // without a result shown nothing is stored
      {"A-F1 \"1+1\" S-F1 Esc", {"16", "12.5"}, "0\n12.50\n"},
      // Shift-F1 on the field stores the result shown
      {"A-F1 \"7+5=\" Esc S-F1 Esc", {"16", "1"}, "12\n0.12\n"},
      // a field of another type is left alone
      {"A-F1 \"7+5=\" S-F1 Esc", {"7", "abc"}, "12\n[abc]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(calc(c.keys, c.field), c.out) << c.keys;
}

// Ctrl-F1 takes the value of every numeric type, Shift-F1 gives the result
// back in that type.
TEST(CondemoCalc, EveryNumericTypeBothWays) {
  const struct {
    const char* type;
    const char* value;
    const char* out;
  } cases[] = {
      {"0", "-7", "-14\n-14\n"},        {"1", "-7", "-14\n-14\n"},
      {"2", "1.5", "3.0\n3\n"},         {"3", "1.5", "3.0\n3\n"},
      {"4", "-7", "-14\n-14\n"},        {"5", "2.5", "5.0\n5\n"},
      {"6", "1.25", "250.00\n2.50\n"},  {"13", "7", "14\n14\n"},
      {"14", "1.25", "2.5000\n2.50\n"}, {"17", "-3.5", "-7.0\n-7\n"},
      {"19", "1.25", "2.5000\n2.5\n"},  {"26", "-7", "-14\n-14\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calc("C-F1 \"*2=\" S-F1 Esc", {c.type, c.value}), c.out) << c.type;
}

}  // namespace

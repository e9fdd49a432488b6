// The calculator's keys on its state, as key scripts: a number is typed
// into the current operand, any other word is one key (a character, in
// UTF-8, or a key code after '#').
#include "ui/calc/calcstate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "calcfixture.h"

namespace {

class CalcKeys : public CalcBoxes {
 protected:
  void SetUp() override {
    CalcBoxes::SetUp();
    reset();
  }
  static void reset() {
    const Numeric96_t zero = calcNumber("0");
    calcState() = {zero, zero, zero, zero, 0, false};
  }
  // Runs the script; the keys passed on.
  static std::vector<int> run(const std::string& script) {
    std::vector<int> passed;
    std::istringstream words(script);
    for (std::string w; words >> w;) {
      if (w[0] == '#') {
        passed.push_back(calcKey(std::stoi(w.substr(1))));
      } else if (std::isdigit(static_cast<unsigned char>(w[0])) || (w[0] == '-' && w.size() > 1)) {
        calcState().current = calcNumber(w);
      } else {
        passed.push_back(calcKey(static_cast<uint8_t>(fsUtf8ToCp(w, cpKtOem)[0])));
      }
    }
    return passed;
  }
  static bool is(const Numeric96_t& value, const char* text) {
    const Numeric96_t want = calcNumber(text);
    return numericEqual(&value, &want);
  }
};

TEST_F(CalcKeys, Scripts) {
  const struct {
    const char* script;
    const char* display;
    bool shown;
  } cases[] = {
      {"7 + 5 =", "12", true},     {"7 + 5 = * 2 =", "24", true},
      {"7 + 5 * 2 =", "24", true},  // the pending "+" is done first
      {"7 % 3 =", "1", true},      {"-7 % 3 =", "-1", true},
      {"7.5 % 2 =", "1.5", true},  {"8 / 0 =", "0", true},
      {"8 % 0 =", "0", true},      {"1 / 4 =", "0.25", true},
      {"7 + 5 = =", "12", true},   {"7 + 5 = c", "0", false},
      {"7 + 5 = С", "0", false},                         // Cyrillic С on the C key
      {"7 + 5 = #9", "0", false},  {"9 =", "0", false},  // nothing pending
  };
  for (const auto& c : cases) {
    reset();
    run(c.script);
    EXPECT_TRUE(is(calcState().display, c.display))
        << c.script << ": " << numericToString(&calcState().display);
    EXPECT_EQ(calcState().shown, c.shown) << c.script;
  }
  EXPECT_TRUE(shown().empty());
}

TEST_F(CalcKeys, MemoryKeepsTheShownResult) {
  EXPECT_EQ(run("7 + 5 = м"), (std::vector<int>{331, '=', 0xAC}));
  EXPECT_TRUE(is(calcState().memory, "12"));
  EXPECT_EQ(run("r"), (std::vector<int>{331}));  // recall after a result
  EXPECT_TRUE(is(calcState().current, "12"));
  EXPECT_FALSE(calcState().shown);
  EXPECT_TRUE(is(calcState().display, "0"));
  run("3 M к");
  EXPECT_TRUE(is(calcState().current, "3"));
  run("ы");
  EXPECT_TRUE(is(calcState().memory, "0"));
}

TEST_F(CalcKeys, OtherKeysPassUnchanged) {
  EXPECT_EQ(run("#500 x #65"), (std::vector<int>{500, 'x', 65}));
  EXPECT_EQ(calcState().op, 0);
}

TEST_F(CalcKeys, OverflowShowsItsBoxAndGivesZero) {
  run("79228162514264337593543950 * 1000000 =");
  EXPECT_TRUE(is(calcState().display, "0"));
  EXPECT_EQ(shown(), std::vector<std::string>{"Переполнение!"});
}

}  // namespace

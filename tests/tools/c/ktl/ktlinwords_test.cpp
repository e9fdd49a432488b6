// Amounts in words from scripts: the host's requests and the interpreter's
// own words, compared with the amount-in-words engines called directly.
#include "ktl/ktlinwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktl/ktlnumbridge.h"
#include "ktlsysrun.h"
#include "kttest.h"
#include "money/fmoney.h"
#include "money/inwords.h"

namespace {

// Runs short scripts whose output is compared with the text the amount-in-words engines give when
// called directly. The fixture's hook sees the interpreter's requests first, records each amount
// request as one line of text and returns 0, so that the interpreter makes the words itself; with
// an answer switch set it fills in the text and returns 1 instead. The money and numeric helpers
// build the expected words, and call wraps a script expression so that its result and both stored
// variables are printed. The request lines show what was asked for, in which order and with which
// defaults, which the printed words alone would not tell.
struct Words {
  std::string words, fraction, whole;
};

FDecimal_t moneyOf(const char* text) {
  FDecimal_t raw;
  ktlMoneyFromStr(text, &raw);
  return raw;
}

Numeric96_t numericOf(const char* text) {
  Numeric96_t n;
  ktlNumFromStr(text, &n);
  return n;
}

class InWordsTest : public ktltest::SystemRunTest {
 protected:
  // The base class goes first because the hook reads st, and the words functions are ensured
  // before a script can name them.
  void SetUp() override {
    SystemRunTest::SetUp();
    ktlInWordsEnsure();
    hook = [this](int code, void* data) {
      // The error is noted but not answered: control runs on to the final return 0, so the
      // interpreter handles it as usual.
      if (code == kMsgErrorPrinted) errorCode = static_cast<ScriptErrRec*>(data)->code;
      if (code == kMsgMoneyWords || code == kMsgNumericMoneyWords) {
        auto* r = static_cast<KtlAmountReq*>(data);
        // A request becomes text such as "109 fraction words cur=0 flag=1 digits=2 type=2". The
        // fraction is named when its pointer is not null, but words and whole only when they point
        // at st->workBuf, so the comparison also checks which buffer was handed out.
        requests.push_back(
            std::to_string(code) + (r->fraction ? " fraction" : "") +
            (r->words == st->workBuf ? " words" : "") + (r->whole == st->workBuf ? " whole" : "") +
            " cur=" + std::to_string(r->currency) + " flag=" + std::to_string(r->flag) +
            " digits=" + std::to_string(r->digits) + " type=" + std::to_string(r->value->type));
        // The second request of a call brings no words buffer, so it passes this test and gets
        // return 0 even while the switch is on.
        if (answerSplit && r->words) {
          std::snprintf(r->words, 16, "SPLIT");
          std::snprintf(r->fraction, kAmountFractionSize, "07");
          return 1;
        }
      }
      if (code == kMsgNumericWords) {
        auto* r = static_cast<KtlNumericWordsReq*>(data);
        // Empty texts leave just the slashes, as in "158 // mode=2 precision=2".
        requests.push_back("158 " + std::string(r->units) + "/" + r->subunits + "/" + r->third +
                           " mode=" + std::to_string(r->mode) +
                           " precision=" + std::to_string(r->precision));
        if (answerNumeric) {
          std::snprintf(r->out, 16, "HOST");
          return 1;
        }
      }
      return 0;
    };
  }

  // "whole|words|fraction" of a call that stores into w and f.
  std::string call(const std::string& c) {
    // Cleared here so that requests holds the lines of the latest call. Both variables start as
    // "-", which tells a variable left alone from one that was given an empty text.
    requests.clear();
    return run("VAR w = \"-\", f = \"-\"; VAR r = " + c + "; PrintLn(r, \"|\", w, \"|\", f);");
  }

  static std::string expect(const Words& w) {
    return w.whole + "|" + w.words + "|" + w.fraction + "\r\n";
  }

  // The split words come from the same engine whatever the switches say; these pick the engine for
  // the whole text. plain stands for a request with flag=0 and wins over cur, which stands for a
  // call with a currency key.
  static Words money(const char* text, int32_t currency, bool plain = false, bool cur = false) {
    const FMoney m(moneyOf(text));
    char words[2048], fraction[80], whole[2048];
    inWordsDecimalUnitsCur(m, words, sizeof words, fraction, currency);
    if (plain)
      inWordsDecimalUnits(m, whole, sizeof whole);
    else if (cur)
      inWordsDecimalMoneyCur(m, whole, sizeof whole, currency);
    else
      inWordsDecimalMoney(m, whole, sizeof whole);
    return {words, fraction, whole};
  }

  // form must be 0, 1 or 2, since another value would leave whole unset: 0 matches RubToStrAlt, 1
  // CurToStrAlt with its currency key, and 2 rubtostr with a false flag.
  static Words numeric(const char* text, int digits, int32_t currency, int form) {
    const Numeric96_t n = numericOf(text);
    char words[2048], fraction[80], whole[2048];
    inWordsNumericSplit(&n, words, sizeof words, fraction, sizeof fraction, digits, currency);
    if (form == 0) inWordsNumericFraction(&n, whole, sizeof whole, digits);
    if (form == 1) inWordsNumericFractionCur(&n, whole, sizeof whole, currency, digits);
    if (form == 2) inWordsNumber(&n, whole, sizeof whole, digits);
    return {words, fraction, whole};
  }

  std::vector<std::string> requests;
  bool answerSplit = false, answerNumeric = false;
  int32_t errorCode = 0;
};

// A call sends two requests with equal parameters, first for words and fraction, then for the
// whole text. The digits argument shows up in the request alone: "21" with 4 digits is expected to
// read exactly as money gives it, and money takes no digits.
TEST_F(InWordsTest, MoneyAmountsSplitThenWhole) {
  struct Row {
    const char* call;
    std::string out;
    std::vector<std::string> requests;
  };
  // The forms of rubtostr differ in the flag: the one without it sends flag=0 and yields the plain
  // text, while a true sends flag=1. The two-argument form has no variables to fill, so both stay
  // "-", yet the split request is still sent.
  const Row rows[] = {
      {"RubToStrAlt(\"1234.56\", w, f)",
       expect(money("1234.56", 0)),
       {"109 fraction words cur=0 flag=1 digits=2 type=2",
        "109 whole cur=0 flag=1 digits=2 type=2"}},
      {"RubToStrAlt(\"21\", w, f, 4)",
       expect(money("21", 0)),
       {"109 fraction words cur=0 flag=1 digits=4 type=2",
        "109 whole cur=0 flag=1 digits=4 type=2"}},
      {"CurToStrAlt(\"2.01\", w, f, 3, 1)",
       expect(money("2.01", 3, false, true)),
       {"109 fraction words cur=3 flag=1 digits=1 type=2",
        "109 whole cur=3 flag=1 digits=1 type=2"}},
      // rubtostr's five-argument form with the flag, and its short forms.
      {"rubtostr(\"1234.56\", w, f, true)",
       expect(money("1234.56", 0)),
       {"109 fraction words cur=0 flag=1 digits=2 type=2",
        "109 whole cur=0 flag=1 digits=2 type=2"}},
      {"rubtostr(\"1234.56\", w, f)",
       expect(money("1234.56", 0, true)),
       {"109 fraction words cur=0 flag=0 digits=2 type=2",
        "109 whole cur=0 flag=0 digits=2 type=2"}},
      {"rubtostr(\"1234.56\", true)",
       money("1234.56", 0).whole + "|-|-\r\n",
       {"109 fraction words cur=0 flag=1 digits=2 type=2",
        "109 whole cur=0 flag=1 digits=2 type=2"}},
      // Without an INTEGER currency key nothing is sent.
      {"CurToStrAlt(\"2.01\", w, f)", "|-|-\r\n", {}},
      {"CurToStrAlt(\"2.01\", w, f, \"3\")", "|-|-\r\n", {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(call(r.call), r.out) << r.call;
    // Checked after the output, because the call on the line above is what fills requests.
    EXPECT_EQ(requests, r.requests) << r.call;
  }
  // rubtostr(value, true) is RubToStrAlt(value); rubtostr(value) the
  // integer part in words.
  EXPECT_EQ(call("rubtostr(\"7.50\", true)"), call("RubToStrAlt(\"7.50\")"));
  EXPECT_EQ(call("rubtostr(\"7.50\")"), money("7.50", 0, true).whole + "|-|-\r\n");
}

TEST_F(InWordsTest, NumericAmountsInMoneyModeTwo) {
  // In this mode the same functions send 159 in place of 109, with a value of type 28 in place of
  // 2.
  st->moneyMode = 2;
  struct Row {
    const char* call;
    std::string out;
    // Just the first request is spelled out; the second is checked by the count of two.
    const char* first;
  };
  // The argument after the variables depends on the function: the 3 is the currency for
  // CurToStrAlt, which then keeps 2 digits, but the digits for rubtostr, where it follows the
  // flag.
  const Row rows[] = {
      {"RubToStrAlt(\"1234.5678\", w, f, 4)", expect(numeric("1234.5678", 4, 0, 0)),
       "159 fraction words cur=0 flag=1 digits=4 type=28"},
      {"CurToStrAlt(\"12.5\", w, f, 3)", expect(numeric("12.5", 2, 3, 1)),
       "159 fraction words cur=3 flag=1 digits=2 type=28"},
      {"rubtostr(\"12.5\", w, f, false, 3)", expect(numeric("12.5", 3, 0, 2)),
       "159 fraction words cur=0 flag=0 digits=3 type=28"},
      {"rubtostr(\"12.5\", false, 3)", numeric("12.5", 3, 0, 2).whole + "|-|-\r\n",
       "159 fraction words cur=0 flag=0 digits=3 type=28"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(call(r.call), r.out) << r.call;
    // Stops the test unless there are two requests, as the next line reads the first one.
    ASSERT_EQ(requests.size(), 2u) << r.call;
    EXPECT_EQ(requests[0], r.first) << r.call;
  }
  // A MONEY value is made NUMERIC before anything is sent.
  EXPECT_EQ(run("VAR m : MONEY = \"3.25\"; PrintLn(RubToStrAlt(m));"),
            numeric("3.25", 2, 0, 0).whole + "\r\n");
  st->moneyMode = 1;
}

// The host's "07" differs from the 05 of the amount, so a fraction from the engine could not pass
// for the host's. The expected whole text is left as the engine made it.
TEST_F(InWordsTest, TheHostsSplitTextsStayWithTheEnginesWholeWords) {
  answerSplit = true;
  Words w = money("5.05", 0);
  w.words = "SPLIT";
  w.fraction = "07";
  EXPECT_EQ(call("RubToStrAlt(\"5.05\", w, f)"), expect(w));
}

// The second script puts a truth value and a number where other calls have their text variables.
// If rubtostr took them for variables to fill, the PrintLn would show words instead of "True 3".
TEST_F(InWordsTest, BadValuesAndVariablesThatAreNoTexts) {
  // Neither MONEY nor NUMERIC: an empty text, the variables untouched.
  EXPECT_EQ(run("VAR d : DATE = \"01.02.2003\"; VAR w = \"-\", f = \"-\";\n"
                "PrintLn(\"[\", RubToStrAlt(d, w, f), \"]\", w, f);"),
            "[]--\r\n");
  // The short form's flag and digits variables keep their values.
  EXPECT_EQ(run("VAR t = true, n = 3; VAR r = rubtostr(\"1.50\", t, n); PrintLn(t, \" \", n);"),
            "True 3\r\n");
}

TEST_F(InWordsTest, NumToStrAsksWithTheNumericWordsRequest) {
  const Numeric96_t n = numericOf("12.5");
  const std::string forms[3] = {"one", "two", "five"};
  // Gives the expected output for one mode and precision, with the same three unit texts as the
  // rows below.
  auto engine = [&](int mode, int precision) {
    char out[2048];
    inWordsNumericAmount(&n, out, sizeof out, "one", "two", "five", mode, precision);
    return std::string(out) + "\r\n";
  };
  struct Row {
    const char* args;
    int mode, precision;
    const char* request;
  };
  // A true gives mode 1 and a false mode 2. The 1 in the last row is a number, not a truth value,
  // and gives mode 2 as well.
  const Row rows[] = {
      {"\"one\", \"two\", \"five\", true, 3", 1, 3, "158 one/two/five mode=1 precision=3"},
      {"\"one\", \"two\", \"five\", false, 0", 2, 0, "158 one/two/five mode=2 precision=0"},
      {"\"one\", \"two\", \"five\", true, 15", 1, 15, "158 one/two/five mode=1 precision=15"},
      // Outside 0..15 (or no INTEGER) the precision is 2.
      {"\"one\", \"two\", \"five\", true, 16", 1, 2, "158 one/two/five mode=1 precision=2"},
      {"\"one\", \"two\", \"five\", 1, -1", 2, 2, "158 one/two/five mode=2 precision=2"},
  };
  for (const Row& r : rows) {
    // These scripts go through run directly, so the list is emptied by hand.
    requests.clear();
    EXPECT_EQ(run(std::string("PrintLn(NumToStr(\"12.5\", ") + r.args + "));"),
              engine(r.mode, r.precision))
        << r.args;
    EXPECT_EQ(requests, std::vector<std::string>{r.request}) << r.args;
  }
  requests.clear();
  // Numbers in the places of the unit texts count as empty ones, and the missing flag and
  // precision arrive as mode 2 and precision 2.
  run("PrintLn(NumToStr(12, 1, 2));");
  EXPECT_EQ(requests, std::vector<std::string>{"158 // mode=2 precision=2"});
  answerNumeric = true;
  EXPECT_EQ(run("PrintLn(NumToStr(\"12.5\"));"), "HOST\r\n");
  // A value that does not convert to NUMERIC stops the run with error 38.
  EXPECT_EQ(run("VAR d : DATE = \"01.02.2003\"; PrintLn(NumToStr(d)); PrintLn(\"after\");"), "");
  // The code was stored by the hook when the error was printed; the empty output above shows that
  // the second PrintLn did not run.
  EXPECT_EQ(errorCode, 38);
}

}  // namespace

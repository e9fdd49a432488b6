/*
 * Tests a process-wide list of named parameters, the text encodings read from two of them, and a
 * string that carries its own free function. The fixture sets the list up before a test and clears
 * it afterwards, so entries do not leak from one test to the next. The string tests need no
 * fixture.
 */
#include "app/apparams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class AppParams : public testing::Test {
 protected:
  void SetUp() override { appParamsInit(); }
  void TearDown() override { appParamsDone(); }

  // Walks the list from a null entry to its end. A missing value is written as "(null)", so an
  // entry without a value can be told from an absent one.
  static std::vector<std::pair<std::string, std::string>> all() {
    std::vector<std::pair<std::string, std::string>> out;
    AppParamPair pair{};
    for (AppParamEntry* e = appParamNext(nullptr, &pair); e; e = appParamNext(e, &pair))
      out.emplace_back(pair.name, pair.value ? pair.value : "(null)");
    return out;
  }
};

TEST_F(AppParams, SetReplaceRemoveKeepOrder) {
  EXPECT_TRUE(appParamSet("B", "1"));
  EXPECT_TRUE(appParamSet("A", "2"));
  EXPECT_TRUE(appParamSet("b", "3"));  // names are case-sensitive
  EXPECT_TRUE(appParamSet("B", "4"));  // replaced in place
  using List = std::vector<std::pair<std::string, std::string>>;
  // B keeps its first place although its value was set last.
  EXPECT_EQ(all(), (List{{"B", "4"}, {"A", "2"}, {"b", "3"}}));
  EXPECT_STREQ(appParamGet("B"), "4");
  EXPECT_STREQ(appParamGet("b"), "3");
  EXPECT_EQ(appParamGet("a"), nullptr);

  // A null value has two effects: it removes B, which is present, but adds C, which is not.
  // Reading C still gives null, so only the walk shows the entry.
  EXPECT_TRUE(appParamSet("B", nullptr));  // removes
  EXPECT_EQ(all(), (List{{"A", "2"}, {"b", "3"}}));
  EXPECT_TRUE(appParamSet("C", nullptr));  // adds an entry without a value
  EXPECT_EQ(all(), (List{{"A", "2"}, {"b", "3"}, {"C", "(null)"}}));
  EXPECT_EQ(appParamGet("C"), nullptr);
  EXPECT_TRUE(appParamSet("C", "5"));
  EXPECT_STREQ(appParamGet("C"), "5");
  EXPECT_FALSE(appParamSet(nullptr, "x"));
  EXPECT_EQ(appParamGet(nullptr), nullptr);
}

TEST_F(AppParams, ClearedAtTheEndAndUsableAgain) {
  appParamSet("X", "1");
  appParamSet("Y", "2");
  // TearDown calls appParamsDone once more, after the list has been set up again here.
  appParamsDone();
  EXPECT_TRUE(all().empty());
  appParamsInit();
  EXPECT_TRUE(appParamSet("X", "3"));
  EXPECT_STREQ(appParamGet("X"), "3");
}

// Without an output name the output follows the input, as "utf8" alone gives teUtf8 for both.
// Names are matched by case, so "UTF8" falls back to teKtOem.
TEST_F(AppParams, TextEncodingsOfScriptFiles) {
  struct Case {
    const char* in;
    const char* out;
    TextEncoding wantIn, wantOut;
  } cases[] = {
      {nullptr, nullptr, teKtOem, teKtOem},       {"utf8", nullptr, teUtf8, teUtf8},
      {"ktansi", "utf16le", teKtAnsi, teUtf16Le}, {nullptr, "lcansi", teKtOem, teLcAnsi},
      {"UTF8", nullptr, teKtOem, teKtOem},        {"utf8", "ktoem", teUtf8, teKtOem},
  };
  for (const auto& c : cases) {
    appParamSet("TXT_ENCODE_IN", c.in);
    appParamSet("TXT_ENCODE_OUT", c.out);
    EXPECT_EQ(appParamTxtEncodeIn(), c.wantIn) << (c.in ? c.in : "-");
    EXPECT_EQ(appParamTxtEncodeOut(), c.wantOut) << (c.out ? c.out : "-");
  }
}

TEST(OwnedStr, SetCopiesFreesAndClears) {
  OwnedStr s{};
  char text[] = "abc";
  ASSERT_TRUE(ownedStrSet(&s, text));
  // Changing the source afterwards proves that the string holds a copy.
  text[0] = 'z';
  EXPECT_STREQ(s.text, "abc");
  EXPECT_EQ(s.freeFn, memFreeCb);
  ASSERT_TRUE(ownedStrSet(&s, "second"));
  EXPECT_STREQ(s.text, "second");
  ASSERT_TRUE(ownedStrSet(&s, nullptr));
  EXPECT_EQ(s.text, nullptr);
  ownedStrFree(&s);  // nothing left to free
  EXPECT_EQ(s.text, nullptr);

  // A text without a free function is not freed by the string.
  static char fixed[] = "fixed";
  OwnedStr borrowed{fixed, nullptr};
  ownedStrFree(&borrowed);
  EXPECT_EQ(borrowed.text, fixed);
}

}  // namespace

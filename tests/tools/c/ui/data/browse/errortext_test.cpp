// The record layer's error message: the format, the shortening of long
// file names and texts as a table, the empty text after success, the hook
// and a caller's buffer that is too small.
#include <gtest/gtest.h>

#include <string>

#include "btrv/btrvstatus.h"
#include "btrv/btrvthread.h"
#include "files/fssysname.h"
#include "ui/data/browse/btrverror.h"

namespace {

// The message functions work on OEM text while the literals here are UTF-8, so Cyrillic goes
// through oem() on the way in and through utf8() before a readable comparison.
std::string oem(const std::string& utf8) { return fsUtf8ToCp(utf8, cpKtOem); }
std::string utf8(const std::string& oemText) { return fsCpToUtf8(oemText, cpKtOem); }

std::string hooked;
// Copies the message, so the test can read it after btrvShowError has returned.
int takeMessage(int32_t, const char* message) {
  hooked = message;
  return 1;
}

class ErrorText : public testing::Test {
 protected:
  void SetUp() override { btrvStatusInit(); }
  // The hook is cleared first, so no later test can end up in takeMessage.
  void TearDown() override {
    btrvSetShowErrorHook(nullptr);
    btrvStatusDone();
  }
  // Sets by hand what the message is built from, so no file operation has to fail.
  void fail(int32_t status, int32_t op, const std::string& name) {
    btrvStatus()->lastStatus = status;
    btrvStatus()->lastOp = op;
    btrvSetFailName(name.c_str());
  }
  // The message the window would show.
  std::string shown(const std::string& text) {
    // If the hook isn't called, the result is "" and not the message of an earlier call.
    hooked.clear();
    btrvSetShowErrorHook(takeMessage);
    EXPECT_EQ(btrvShowError(text.c_str()), 0);
    return hooked;
  }
  std::string toText(const std::string& text, std::size_t size = 1004) {
    // The buffer starts without any zero byte, so the terminator must come from btrvErrorToText;
    // without one the whole filled buffer is returned and the comparison fails.
    std::string out(size, '\x7F');
    btrvErrorToText(text.c_str(), out.data(), size);
    return out.substr(0, out.find('\0'));
  }
};

TEST_F(ErrorText, FormatsTheLastFailure) {
  fail(4, 5, "demo.dbt");
  const std::string want = "Ошибка|Файл: demo.dbt|(4) " + utf8(btrvStatusText(4)) + "|Операция 5";
  EXPECT_EQ(utf8(shown(oem("Ошибка"))), want);
  EXPECT_EQ(utf8(toText(oem("Ошибка"))), want);
}

// The operation and file name are set here too, so it is status 0 alone that empties the message.
TEST_F(ErrorText, NothingAfterSuccess) {
  fail(0, 5, "demo.dbt");
  EXPECT_EQ(shown("text"), "");
  EXPECT_EQ(toText("text"), "");
}

TEST_F(ErrorText, ShortensLongNamesAndTexts) {
  const std::string name20 = "abcdefghij0123456789";     // 20 characters
  const std::string cutName = "..." + name20.substr(7);  // "..." and the last 13
  const std::string text200(200, 'x'), text100(100, 'y');
  // 113 characters and three dots make 116; the shortened name has 3 + 13 = 16.
  const std::string cutText = std::string(113, 'x') + "...";
  const std::string status = btrvStatusText(12);
  // Length alone doesn't decide: the 20-character name stays whole beside "short", and the
  // 200-character text stays whole beside "a.dbt". Only the window cuts the text; btrvErrorToText
  // cuts just the name.
  const struct {
    const char* what;
    std::string text;
    std::string name;
    bool window;  // btrvShowError, else btrvErrorToText
    std::string wantText;
    std::string wantName;
  } cases[] = {
      {"short text, long name", "short", name20, true, "short", name20},
      {"long text, long name", text200, name20, true, cutText, cutName},
      {"long text, short name", text200, "a.dbt", true, text200, "a.dbt"},
      {"into text: short text, long name", "short", name20, false, "short", name20},
      {"into text: 100 characters, long name", text100, name20, false, text100, cutName},
      {"into text: long text is never cut", text200, name20, false, text200, cutName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fail(12, 0, c.name);
    const std::string got = c.window ? shown(c.text) : toText(c.text);
    EXPECT_EQ(got, c.wantText + "|" + oem("Файл: ") + c.wantName + "|(12) " + status + "|" +
                       oem("Операция 0"));
  }
}

TEST_F(ErrorText, CutsToTheCallersBuffer) {
  fail(4, 5, "demo.dbt");
  // The size counts the terminator: 10 bytes hold nine characters, and 1 byte holds only the zero.
  EXPECT_EQ(toText("abcdefghijkl", 10), "abcdefghi");
  EXPECT_EQ(toText("abc", 1), "");
}

}  // namespace

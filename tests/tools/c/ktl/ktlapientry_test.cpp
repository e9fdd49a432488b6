// The formatted output and error entries of the extension table, called
// through their slots as an extension calls them.
#include "ktl/ktlapientry.h"

#include <string>

#include "ktl/ktlapi.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"
#include "kttest.h"

namespace {

using Printf = int32_t (*)(const char*, ...);
using Errorf = void (*)(const char*, ...);

Printf slot(int n) { return reinterpret_cast<Printf>(ktlApiTable()[n]); }

std::string& heard() {
  static std::string text;
  return text;
}

void entries() {
  const int32_t printed = slot(0)("p=%d|", 7);
  const int32_t status = slot(1)("s=%s", "on");
  const std::string long259(259, 'x');
  const int32_t box = slot(2)("%s", long259.c_str());
  const int32_t cut = slot(2)("%s%s", long259.c_str(), "yz");
  heard() += std::to_string(printed) + " " + std::to_string(status) + " " +
             std::to_string(box) + " " + std::to_string(cut) + "\n";
  reinterpret_cast<Errorf>(ktlApiTable()[12])("bad %d", 3);
  heard() += "returned\n";
}

class ApiEntries : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    heard().clear();
    auto inner = host.onMessage;
    host.onMessage = [inner](int code, void* data) {
      if (code == kMsgMessage) heard() += std::string("26:") + static_cast<char*>(data) + "\n";
      if (code == kMsgMsgBox)
        heard() += "44:" + std::to_string(std::string(static_cast<char*>(data)).size()) + "\n";
      return inner ? inner(code, data) : 0;
    };
    ktlNewNativeModule(
        st, "probe", [](ScriptModule*) { ktlAddProc(kValUndefined, "Entries", entries, 0); },
        nullptr, nullptr, nullptr);
  }
};

TEST_F(ApiEntries, OutputGoesToItsPlaceAndErrorfRaises42) {
  EXPECT_EQ(run("Entries();\nPrintLn(\"not reached\");\n"), "p=7|!42 bad 3");
  // The 259 characters go whole, a longer text is cut to the 260 bytes.
  EXPECT_EQ(heard(), "26:s=on\n44:259\n44:259\n4 4 259 259\n");
}

TEST_F(ApiEntries, WithoutAWorkBufferNothingIsSentAndErrorfHasNoText) {
  ASSERT_EQ(st->workBuf, nullptr);
  EXPECT_EQ(slot(0)("p=%d", 1), 0);
  EXPECT_EQ(slot(1)("s"), 0);
  EXPECT_EQ(heard(), "");
  int32_t code = -1;
  std::string text = "unset";
  auto inner = host.onMessage;
  host.onMessage = [&, inner](int c, void* data) {
    if (c == kMsgErrorPrinted) {
      const auto* rec = static_cast<ScriptErrRec*>(data);
      code = rec->code;
      text = rec->text ? rec->text : "";
    }
    return inner ? inner(c, data) : 0;
  };
  ktlGuarded([] { reinterpret_cast<Errorf>(ktlApiTable()[12])("ignored %d", 1); });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(text.find("ignored"), std::string::npos) << text;
}

using Walk = int (*)(const char*, KtlIniKeyFn, void*);

TEST_F(ApiEntries, SettingsFilesAreFoundFromTheScriptHomeDirectory) {
  kttest::TempDir home;
  kttest::writeFile(home.file("bank.ini"), "Branch = %HOME%/x\nLimit = 5\n");
  const char* before = std::getenv("KTHOME");
  const std::string kept = before ? before : "";
  setenv("KTHOME", home.path().c_str(), 1);
  std::string keys;
  const int answer = reinterpret_cast<Walk>(ktlApiTable()[149])(
      "bank",
      [](const char* key, const char* value, void* user) {
        *static_cast<std::string*>(user) += std::string(key) + "=" + value + ";";
        return 0;
      },
      &keys);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(keys, "BRANCH=" + home.path() + "/x;LIMIT=5;");
  unsetenv("KTHOME");
  EXPECT_EQ(reinterpret_cast<Walk>(ktlApiTable()[149])(
                "bank", [](const char*, const char*, void*) { return 0; }, nullptr),
            -1);
  if (before) setenv("KTHOME", kept.c_str(), 1);
}

}  // namespace

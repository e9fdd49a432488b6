// The formatted output and error entries of the extension table, called
// through their slots as an extension calls them.
#include "ktl/ktlapientry.h"

#include <cstring>
#include <string>

#include "btrv/btrvcall.h"
#include "btrv/core/btcore.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsysfiles.h"
#include "ktlbitest.h"
#include "ktltest.h"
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

using Open29 = BtDatabase* (*)(const char*, const char*, const char*, int32_t);
using Open30 = BtDatabase* (*)(const char*, const char*, BtErrorProc, BtAllocFn, BtReleaseFn,
                               const char*, int32_t);
using Open191 = BtDatabase* (*)(const char*, const char*, int32_t, BtErrorInfo*);

int32_t quietProc(BtDatabase* db, int32_t, void*) { return db->lastStatus; }

// The three opens reach the record manager with the state's client slot
// and identifier; in SQL mode the name asked for is not opened at all.
TEST_F(ApiEntries, DatabaseOpensCarryTheStatesClientAndSqlMode) {
  ktltest::useRecordManager();
  kttest::TempDir dir;
  const std::string dict =
      ktltest::writeDictionary(dir, "bank", "struct acct\nfield Num 1 4\nsegment Num INTEGER\n"
                                            "version 1\n");
  const std::string data = dir.path();
  int32_t code = 0;
  const uint16_t client = btrvAllocClient("probe", &code);
  ASSERT_NE(client, 0) << code;
  std::memcpy(st->hostClientId, "client-id-bytes!", 16);
  // An allocated slot, and the slot of an identifier the host gave.
  for (const uint16_t slot : {client, uint16_t(0xFFFE)}) {
    st->btrvClientSlot = slot;
    BtDatabase* opened[] = {
        reinterpret_cast<Open29>(ktlApiTable()[29])(dict.c_str(), data.c_str(), nullptr, 1),
        reinterpret_cast<Open30>(ktlApiTable()[30])(dict.c_str(), data.c_str(), quietProc,
                                                    nullptr, nullptr, nullptr, 0),
        reinterpret_cast<Open191>(ktlApiTable()[191])(dict.c_str(), data.c_str(), 1, nullptr),
    };
    for (BtDatabase* db : opened) {
      ASSERT_NE(db, nullptr) << slot;
      EXPECT_EQ(db->slot, slot);
      if (slot == 0xFFFE) {
        EXPECT_EQ(std::memcmp(&db->clientId, "client-id-bytes!", 16), 0);
      }
      EXPECT_EQ(db->dataDir, data.c_str());
      EXPECT_NE(db->dictTable, nullptr);
    }
    EXPECT_EQ(opened[0]->reportErrors, 1);
    EXPECT_EQ(opened[1]->errorProc, quietProc);
    EXPECT_EQ(opened[1]->reportErrors, 0);
    for (BtDatabase* db : opened) BtCloseDataBase(db);
  }
  st->btrvClientSlot = 0;

  BtErrorInfo info{};
  const auto open191 = reinterpret_cast<Open191>(ktlApiTable()[191]);
  EXPECT_EQ(open191(dir.file("nosuch").c_str(), data.c_str(), 0, &info), nullptr);
  EXPECT_EQ(info.code, 2);
  st->sqlMode = 1;
  BtDatabase* sql = open191(dir.file("nosuch").c_str(), data.c_str(), 0, &info);
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->dictTable, nullptr);
  BtCloseDataBase(sql);
  st->sqlMode = 0;
  btrvFreeClient(client);
}

using Start = int32_t (*)(const char*, const char*, const char*, const char*);

// A program is found along PATH and the host is asked to start it; one
// that is not there never reaches the host.
TEST_F(ApiEntries, ProgramStartFindsTheProgramAlongPathAndAsksTheHost) {
  std::string asked;
  auto inner = host.onMessage;
  host.onMessage = [&, inner](int code, void* data) {
    if (code == kMsgRunProgram) {
      auto* req = static_cast<KtlRunReq*>(data);
      asked += std::string(req->program) + "|" + req->args + "|" + (req->dir ? req->dir : "-");
      req->result = 7;
    }
    return inner ? inner(code, data) : 0;
  };
  const auto start = reinterpret_cast<Start>(ktlApiTable()[150]);
  EXPECT_EQ(start("sh", nullptr, "/tmp", nullptr), 7);
  EXPECT_NE(asked.find("/sh||/tmp"), std::string::npos) << asked;
  asked.clear();
  EXPECT_EQ(start("no-such-program-here", "x", nullptr, nullptr), -1);
  EXPECT_EQ(start("", "x", nullptr, nullptr), -1);
  EXPECT_EQ(asked, "");
}

}  // namespace

namespace {

using TextArgCall = intptr_t (*)(KtlTextArgFn, void*);

TextArgCall textArgSlot() { return reinterpret_cast<TextArgCall>(ktlApiTable()[166]); }

// What the function called through slot 166 sees of the call it runs in:
// the argument count, argument 0, the text and the value; it gives the
// variable the caller wrote third the number 9 as its argument 1.
intptr_t seeText(void* value, const char* text) {
  ScriptValue* first = nullptr;
  ktlGetParm(0, &first);
  const int32_t nine = 9;
  heard() += std::to_string(ktlParmCount()) + " " +
             (first->type == kValString ? first->s : "-") + " " + (text ? text : "null") + " " +
             static_cast<const char*>(value) + " set " +
             std::to_string(ktlSetParmVal(1, kValInteger, &nine)) + "\n";
  return 7;
}

intptr_t failText(void*, const char* text) {
  heard() += std::string("fail ") + text + "\n";
  ktlRaiseError(42, "bad text");
  ktlThrow(kTrapRuntimeError);
  return 0;
}

void withText() {
  static char tag[] = "tag";
  const intptr_t answer = textArgSlot()(seeText, tag);
  const int32_t result = int32_t(answer);
  ktlSetRetVal(kValInteger, &result);
}

void failingText() {
  textArgSlot()(failText, nullptr);
  heard() += "not reached\n";
}

class TextArgEntry : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    heard().clear();
    ktlNewNativeModule(
        st, "probe",
        [](ScriptModule*) {
          ktlAddProc(kValInteger, "WithText", withText, 0);
          ktlAddProc(kValUndefined, "FailingText", failingText, 0);
        },
        nullptr, nullptr, nullptr);
  }
};

// The first argument leaves the call: the text is argument 0 of it, the
// later written arguments move down with their cells, the function's
// answer comes back.  An argument 1 that is no STRING gives no text.
TEST_F(TextArgEntry, TheTextBecomesArgumentZero) {
  EXPECT_EQ(run("VAR v = 0;\nVAR n = WithText(1, \"abc\", v);\nPrintLn(n, \" \", v);\n"
                "PrintLn(WithText(\"x\", 5));\nPrintLn(WithText(\"only\"));\n"),
            "7 9\r\n7\r\n7\r\n");
  EXPECT_EQ(heard(),
            "2 abc abc tag set 1\n"
            "1 - null tag set 0\n"
            "0 - null tag set 0\n");
}

// An error of the function reaches the script's trap after the copy of
// the text is freed (the sanitizer build sees a leak otherwise).
TEST_F(TextArgEntry, AnErrorOfTheFunctionPassesOn) {
  EXPECT_EQ(run("MACRO G() FailingText(0, \"t\"); ONERROR (e) PrintLn(\"caught \", e.Code); END;\n"
                "G();\nPrintLn(\"after\");\n"),
            "caught 42\r\nafter\r\n");
  EXPECT_EQ(heard(), "fail t\n");
}

}  // namespace

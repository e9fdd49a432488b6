// TDbError through ktlRecordDbError: the error object's Err value, its
// read-only properties, toString and Init.
#include "ktl/ktldberror.h"

#include "ktl/ktlerror.h"
#include "ktl/ktlparm.h"
#include "ktlbitest.h"

namespace {

// LastDb(status, text): records a database error and answers the Err value.
void lastDb() {
  ScriptValue* text = nullptr;
  ktlGetParm(1, &text);
  ScriptValue* status = nullptr;
  ktlGetParm(0, &status);
  // LastDb(5) leaves the text out, so the message goes in as nullptr and toString ends right after
  // its colon. The fixed 3 and "accounts" are what e.Oper and e.Table print.
  ktlRecordDbError(status->type == kValInteger ? status->i : 0, 3, "accounts",
                   text->type == kValString ? text->s : nullptr, nullptr);
  ktlSetRetCell(ktlErrObjErrCell());
}

class DbErrors : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    // The base class sets up first, because the probe module is added to st.
    BuiltinTest::SetUp();
    ktlNewNativeModule(
        st, "probe",
        [](ScriptModule*) {
          ktlAddProc(kValObject, "LastDb", lastDb, 0);
        },
        nullptr, nullptr, nullptr);
  }
};

TEST_F(DbErrors, NothingIsRecordedBeforeTheClassIsRegistered) {
  // ValType 0 is also what the unset Message of an empty TDbError() gives in the last test.
  EXPECT_EQ(run("VAR e = LastDb(4, \"Key not found\");\nPrintLn(ValType(e));\n"), "0\r\n");
}

TEST_F(DbErrors, TheRecordedErrorAnswersItsFields) {
  ktlRegisterDbError();
  EXPECT_EQ(run("VAR e = LastDb(4, \"Key not found\");\n"
                "PrintLn(e.Stat, \" \", e.Oper, \" \", e.Table, \" [\", e.ExtMessage, \"]\");\n"
                "PrintLn(e.toString());\n"
                "e = LastDb(5);\nPrintLn(e.toString(), \"|\");\n"),
            "4 3 accounts []\r\nTDbError: Key not found\r\n"
            "TDbError: |\r\n");
  // The failed assignment shows up as "!", the error number 40 and the name of the read-only
  // property.
  EXPECT_EQ(run("VAR e = LastDb(4, \"x\");\ne.Stat = 5;\n"), "!40 Stat");
}

TEST_F(DbErrors, InitTakesOnlyValuesOfTheRightType) {
  ktlRegisterDbError();
  // TRUE is no integer, so Stat stays 0, while the four values after it have fitting types and are
  // taken.
  EXPECT_EQ(run("VAR e = TDbError(TRUE, 7, \"t\", \"m\", \"x\");\n"
                "PrintLn(e.Stat, \" \", e.Oper, \" \", e.Table, \" \", e.Message, \" \", "
                "e.ExtMessage);\n"
                "VAR u = TDbError();\nPrintLn(ValType(u.Message), \" \", u.toString(), \"|\");\n"),
            "0 7 t m x\r\n0 TDbError: |\r\n");
}

}  // namespace

// CKtdEnvironment: the result rule, the error list and the binding of a
// driver module, against the fake driver module.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "fakedriver.h"

namespace {

// The message must fit its field together with the terminator, since it is copied without a bound.
// The native error is the negated code, so a getter returning the wrong one of the two is noticed.
tagKTDErrorInfo errorRecord(int32_t code, const char* message) {
  tagKTDErrorInfo info{};
  info.code = code;
  std::strcpy(info.message, message);
  std::strcpy(info.sqlState, "HY000");
  info.nativeError = -code;
  info.notify = 1;
  return info;
}

// What a module does with an error: the sink's first word is its table.
void report(CKtdEnvironment& env, const tagKTDErrorInfo& info) {
  tagKTDErrorSink* sink = env.getErrSink();
  // The sink is passed to its own method, as a C table has no implicit object. Callers hand in a
  // temporary record that dies with the statement, so the list has to keep a copy of its contents.
  sink->methods->pAddError(sink, &info);
}

// isSql counts only for rows with a message; in a passing row it is filler.
struct CheckCase {
  int32_t result;
  const char* message;  // null: passes
  bool isSql;
};

TEST(CKtdEnvironmentTest, CheckJudgesResults) {
  // Only 2 and 3 pass here, so zero is a failure and not the usual success value. Among the
  // failing rows the odd results 1, 5 and -1 give the plain error, and the even ones, zero and -4
  // included, give the SQL error.
  const CheckCase cases[] = {
      {3, nullptr, false},
      {2, nullptr, false},
      {1, "Plain error. ", false},
      {5, "Plain error. ", false},
      {-1, "Plain error. ", false},
      {0, "SQL Errors occured. ", true},
      {4, "SQL Errors occured. ", true},
      {256, "SQL Errors occured. ", true},
      {512, "SQL Errors occured. ", true},
      {-4, "SQL Errors occured. ", true},
  };
  CKtdEnvironment env;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.result);
    if (!c.message) {
      EXPECT_NO_THROW(env.check(c.result, XKtdError::srcCommand));
      continue;
    }
    auto error = ktdErrorOf([&] { env.check(c.result, XKtdError::srcCommand); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), c.message);
    EXPECT_EQ(error->IsSQL(), c.isSql);
    EXPECT_EQ(error->GetSource(), XKtdError::srcCommand);
    EXPECT_EQ(error->getEnv(), &env);
  }
}

TEST(CKtdEnvironmentTest, ReadErrorsGoAtTheNextCheck) {
  CKtdEnvironment env;
  report(env, errorRecord(4, "first"));
  report(env, errorRecord(64, "second"));
  EXPECT_STREQ(env.getError(0).getDescr(), "first");
  // Reading "first" only marked it. Both records stay in the list until the next check, so indexes
  // do not shift while a caller walks through the errors.
  EXPECT_EQ(env.getErrorCount(), 2);
  // The result passes, yet the call still drops the marked record, so pruning does not depend on a
  // failure.
  env.check(3, XKtdError::srcEnvironment);
  ASSERT_EQ(env.getErrorCount(), 1);
  // With "first" gone, "second" has moved from index 1 to index 0. The reference points into the
  // list and is used only before the calls that may change it.
  const CKtdError& left = env.getErrorWithoutDelete(0);
  EXPECT_STREQ(left.getDescr(), "second");
  EXPECT_EQ(left.getCode(), 64);
  EXPECT_EQ(left.getNativeError(), -64);
  EXPECT_STREQ(left.getSQLState(), "HY000");
  env.check(3, XKtdError::srcEnvironment);
  EXPECT_EQ(env.getErrorCount(), 1);  // read without the mark, so it stays
  env.clearErrors();
  EXPECT_EQ(env.getErrorCount(), 0);
}

TEST(CKtdEnvironmentTest, BadErrorIndexIsRefused) {
  CKtdEnvironment env;
  report(env, errorRecord(4, "only"));
  // With one record in the list, -1 and 1 are the nearest indexes outside it on either side.
  for (int32_t index : {-1, 1}) {
    EXPECT_KTD_ERROR(env.getError(index), "Invalid error index. ", srcEnvironment);
    EXPECT_KTD_ERROR(env.getErrorWithoutDelete(index), "Invalid error index. ", srcEnvironment);
  }
  // A refused index must not mark a record as read. If it did, this check would drop "only" and
  // the count below would be 0.
  env.check(3, XKtdError::srcEnvironment);
  EXPECT_EQ(env.getErrorCount(), 1);
}

TEST(CKtdEnvironmentTest, FullMessageFieldGivesItsWholeText) {
  CKtdEnvironment env;
  tagKTDErrorInfo info = errorRecord(4, "");
  // The fill covers the whole field, terminator included. A reader looking for a zero byte would
  // run on into the neighbouring fields, so the length must be bounded by the field size, which
  // gives exactly 1024 characters.
  std::memset(info.message, 'x', sizeof info.message);
  std::memcpy(info.sqlState, "08S01X", 6);  // no terminator either
  report(env, info);
  EXPECT_EQ(std::strlen(env.getError(0).getDescr()), 1024u);
  EXPECT_STREQ(env.getError(0).getSQLState(), "08S01X");
}

using CKtdEnvironmentModuleTest = FakeDriverTest;

TEST_F(CKtdEnvironmentModuleTest, OpenFailuresNameTheirCause) {
  // The first two rows pair a missing name with a good library path, so only the name can be the
  // cause; null and "" count alike. The next two separate a library that is not there from one
  // that loads but lacks the entry function. In the last one loading works and the module itself
  // refuses the environment.
  struct Case {
    const char* driver;
    std::string library;
    const char* message;
  } cases[] = {
      {nullptr, path(), "Driver name is not specified. "},
      {"", path(), "Driver name is not specified. "},
      {"fake", kttest::testBinDir() + "/libktdabsent.so", "Cannot load library. "},
      {"fake", kttest::testBinDir() + "/libktdnoentry.so",
       "Cannot find KTDGetModuleInterface in library. "},
      {"fake-envfail", path(), "Error creating environment. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CKtdEnvironment env(c.driver, c.library.c_str());
    EXPECT_KTD_ERROR(env.open(), c.message, srcEnvironment);
    EXPECT_FALSE(env.IsOpened());
  }
}

TEST_F(CKtdEnvironmentModuleTest, FailedCreationLeavesTheModuleReport) {
  CKtdEnvironment env("fake-envfail", path().c_str());
  // The thrown error carries only the general message. The module's own reason waits unread in the
  // list, so it must survive the check that throws.
  EXPECT_THROW(env.open(), XKtdError);
  ASSERT_EQ(env.getErrorCount(), 1);
  EXPECT_STREQ(env.getError(0).getDescr(), "environment refused");
}

TEST_F(CKtdEnvironmentModuleTest, OpenSendsVersionDefaultAndClientEncoding) {
  CKtdEnvironment env("fake", path().c_str());
  // The encoding has to be chosen before open(), since its setter is refused afterwards. The exact
  // log comparison below also fixes the order in which open() sends its two settings.
  env.setClientEncoding(KTDENC_ANSI);
  env.open();
  EXPECT_EQ(env.getState(), 1);
  EXPECT_EQ(log(), "env 0 mode 2 type 64\nenv 33 mode 0 type 64 = 2\n");
  EXPECT_NE(env.GetHLib(), nullptr);
  env.close();
  EXPECT_EQ(env.getState(), 0);
  // The library handle is there only between open and close; a symbol looked up through it must
  // not be used after this point.
  EXPECT_EQ(env.GetHLib(), nullptr);
  EXPECT_NE(log().find("free env"), std::string::npos);
}

TEST_F(CKtdEnvironmentModuleTest, SettingsAreReadOnlyWhileOpen) {
  CKtdEnvironment env("fake", path().c_str());
  env.open();
  EXPECT_KTD_ERROR(env.setDriver("other"), "Property is read-only while object is opened. ",
                   srcEnvironment);
  EXPECT_KTD_ERROR(env.setLibrary("other"), "Property is read-only while object is opened. ",
                   srcEnvironment);
  EXPECT_KTD_ERROR(env.setClientEncoding(KTDENC_ANSI),
                   "Property is read-only while object is opened. ", srcRecordsetModule);
  EXPECT_STREQ(env.getDriver(), "fake");
  // KTDENC_OEM is what an environment has when no encoding was set, so this shows that the refused
  // ANSI value was not stored.
  EXPECT_EQ(env.getClientEncoding(), KTDENC_OEM);
}

TEST_F(CKtdEnvironmentModuleTest, MissingInterfaceIsIllegal) {
  CKtdEnvironment env("fake", path().c_str());
  env.open();
  EXPECT_NE(env.GetDriverInterface("IKTCon"), nullptr);
  // The lookup is exact and case-sensitive: "iktcon" fails although "IKTCon" was found just above.
  // An unknown name throws, so callers do not get a null table back.
  for (const char* name : {"IKTNull", "iktcon", "IKTRecordSet"})
    EXPECT_KTD_ERROR(env.GetDriverInterface(name), "Illegal interface. ", srcEnvironment);
}

TEST_F(CKtdEnvironmentModuleTest, InjectedEntryReplacesTheExport) {
  // Being static, the counter can be used by the lambda without a capture, and only a lambda
  // without captures converts to a plain function pointer.
  static int calls = 0;
  // The unary plus forces that conversion, as a closure object could not be cast to void* below.
  auto entry = +[](const char*, const char*) -> const tagKTDModuleInterface* {
    ++calls;
    return nullptr;
  };
  CKtdEnvironment env("fake", path().c_str());
  env.SetOdbcInterface(reinterpret_cast<void*>(entry));
  EXPECT_KTD_ERROR(env.open(), "Illegal interface. ", srcEnvironment);
  // One call shows that the injected entry was used, and that open() gave up at the first
  // interface it could not get.
  EXPECT_EQ(calls, 1);
  // Null removes the injected entry, and the next open() uses the library's own export again. The
  // same object serves for this, so a failed open must leave it fit for another try.
  env.SetOdbcInterface(nullptr);
  env.open();
  EXPECT_TRUE(env.IsOpened());
}

// A copy shares the module's handle but frees it only once, through the
// source, and has errors of its own.
TEST_F(CKtdEnvironmentModuleTest, CopyOfOpenEnvironmentFreesHandleOnce) {
  {
    // The outer block ends the environment's life before the log is read, since the one expected
    // release comes from its destructor.
    CKtdEnvironment env("fake", path().c_str());
    env.open();
    report(env, errorRecord(4, "kept"));
    {
      CKtdEnvironment copy(env);
      EXPECT_TRUE(copy.IsOpened());
      EXPECT_EQ(copy.GetHandle(), env.GetHandle());
      ASSERT_EQ(copy.getErrorCount(), 1);
      EXPECT_STREQ(copy.getError(0).getDescr(), "kept");
    }
    // The copy has been destroyed here and must not have released the shared handle, which env
    // still uses.
    EXPECT_EQ(log().find("free env"), std::string::npos);
    EXPECT_EQ(env.getErrorCount(), 1);
  }
  std::string text = log();
  size_t first = text.find("free env");
  ASSERT_NE(first, std::string::npos);
  // The search resumes one character after the first release, so a hit would be a second release
  // of the same handle.
  EXPECT_EQ(text.find("free env", first + 1), std::string::npos);
}

// "UNICODEDB" in the settings makes the plain ODBC module's names load its
// wide-text variant when one is installed (here the fake module under the
// variant's name); otherwise, or without the variant, the plain module loads.
TEST_F(CKtdEnvironmentModuleTest, UnicodeDbSettingPicksTheVariant) {
  // One directory holds the settings file and the other stands for the program's own directory, so
  // the test depends on nothing installed on the machine.
  kttest::TempDir cfg, exe;
  ASSERT_EQ(::symlink(path().c_str(), exe.file("libodbcgateu.so").c_str()), 0);
  ::setenv("KTCNFG", cfg.path().c_str(), 1);
  ::setenv("KTEXEDIR", exe.path().c_str(), 1);
  // A null library and "odbcgate.dll" in either case count as the plain module's names and are
  // redirected. "libodbcgate.so" is taken literally, even with the setting on. "Y", "yes" and "1"
  // switch it on; "N" or a missing key leaves it off.
  struct Case {
    const char* setting;
    const char* library;
    bool variant;
  } cases[] = {
      {"UNICODEDB = Y\n", nullptr, true},        {"UNICODEDB=yes\n", "odbcgate.dll", true},
      {"UNICODEDB = 1\n", "ODBCGATE.DLL", true}, {"UNICODEDB = N\n", nullptr, false},
      {"OTHER = Y\n", nullptr, false},           {"UNICODEDB = Y\n", "libodbcgate.so", false},
  };
  auto loadsVariant = [](const char* library) {
    CKtdEnvironment env("odbcgate", library);
    env.open();
    // Both modules open without error, so success alone tells nothing. The ktdFakeLog symbol
    // exists only in the fake module, which here is reachable under the variant's name.
    return osModuleSymbol(env.GetHLib(), "ktdFakeLog") != nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // The file is rewritten for each case within one process, so the setting has to be read afresh
    // for a new environment and not cached.
    kttest::writeFile(cfg.file("ktreq.ini"), c.setting);
    EXPECT_EQ(loadsVariant(c.library), c.variant);
  }
  ::unlink(exe.file("libodbcgateu.so").c_str());
  // The link to the variant has just been removed, so the setting is on with nothing to load for
  // it. open() must fall back to the plain module instead of failing.
  kttest::writeFile(cfg.file("ktreq.ini"), "UNICODEDB = Y\n");
  EXPECT_FALSE(loadsVariant(nullptr));
  ::unsetenv("KTCNFG");
  ::unsetenv("KTEXEDIR");
}

}  // namespace

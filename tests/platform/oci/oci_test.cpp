// The OCI-shaped layer on an SQLite file through the real driver manager:
// statement types and iteration counts, the error handle, and NULLs.
#include "oci.h"

#include <cstring>
#include <string>

#include "kttest.h"

namespace {

// Gives each test a logged-on session and a statement handle on a fresh SQLite file, whose table T
// holds one row with a NULL in S.
class OciLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string conn = kttest::sqliteConnString(dir_);
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(conn, "CREATE TABLE T(S text); INSERT INTO T VALUES(NULL)", &out),
              0)
        << out;
    ASSERT_EQ(ociEnvCreate(&env_), kOciSuccess);
    ASSERT_EQ(ociErrorAlloc(env_, &err_), kOciSuccess);
    // User and password are empty with length 0; the whole connection string goes in the last pair
    // of arguments. err_ already exists, so a failed logon can be described.
    ASSERT_EQ(ociLogon(env_, err_, &svc_, "", 0, "", 0, conn.data(), conn.size()), kOciSuccess)
        << errorText();
    ASSERT_EQ(ociStmtAlloc(svc_, err_, &stmt_), kOciSuccess);
  }
  // Releases the handles in the reverse order of their making, so err_ is still there for the
  // logoff. This runs even when SetUp stopped early, and svc_ may then be null.
  void TearDown() override {
    ociStmtFree(stmt_);
    if (svc_) ociLogoff(svc_, err_);
    ociErrorFree(err_);
    ociEnvFree(env_);
  }
  int prepare(const char* text) { return ociStmtPrepare(stmt_, err_, text, std::strlen(text)); }
  // size counts the terminator, so 9 leaves room for 8 characters. Returning through c_str() drops
  // the unused zeros after the text.
  std::string errorText(size_t size = 1000) {
    std::string text(size, '\0');
    ociErrorGet(err_, text.data(), size);
    return text.c_str();
  }

  kttest::TempDir dir_;
  OciEnv* env_ = nullptr;
  OciError* err_ = nullptr;
  OciSvc* svc_ = nullptr;
  OciStmt* stmt_ = nullptr;
};

TEST_F(OciLayer, AQueryIsAStatementWhoseFirstWordIsSelectOrWith) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"SELECT 1", kOciStmtSelect},
      {"  select 1", kOciStmtSelect},
      {"(SELECT 1)", kOciStmtSelect},
      {"with x as (select 1 as a) select a from x", kOciStmtSelect},
      {"SELECTED", kOciStmtOther},
      {"UPDATE T SET S = 'a'", kOciStmtOther},
      {"", kOciStmtOther},
  };
  for (const auto& c : cases) {
    // The status is left unchecked because some of these texts are no valid SQL; only the type is
    // under test. Starting it at -1 exposes a call that does not set it.
    prepare(c.text);
    int type = -1;
    EXPECT_EQ(ociStmtType(stmt_, &type), kOciSuccess);
    EXPECT_EQ(type, c.type) << c.text;
  }
}

TEST_F(OciLayer, AStatementThatIsNoQueryNeedsAnIteration) {
  // The condition matches no row, so one iteration answers kOciNoData rather than success, while
  // zero iterations is refused as an error.
  ASSERT_EQ(prepare("UPDATE T SET S = 'a' WHERE 1 = 0"), kOciSuccess);
  EXPECT_EQ(ociStmtExecute(svc_, stmt_, err_, 0), kOciError);
  EXPECT_NE(errorText().find("iteration"), std::string::npos);
  EXPECT_EQ(ociStmtExecute(svc_, stmt_, err_, 1), kOciNoData);
  ASSERT_EQ(prepare("SELECT S FROM T"), kOciSuccess);
  // For a query, zero iterations is valid: it runs the statement and leaves the rows to later
  // fetches.
  EXPECT_EQ(ociStmtExecute(svc_, stmt_, err_, 0), kOciSuccess);
}

TEST_F(OciLayer, TheErrorHandleKeepsTheFirstDiagnosticCutToTheCallersBuffer) {
  EXPECT_EQ(ociErrorGet(err_, nullptr, 0), kOciInvalidHandle);
  // Starts as "x" to show that the call empties the buffer when there is no diagnostic. This must
  // come before the failing prepare below, which leaves one in err_.
  char none[8] = "x";
  EXPECT_EQ(ociErrorGet(err_, none, sizeof none), kOciNoData);
  EXPECT_STREQ(none, "");
  ASSERT_EQ(prepare("SELECT * FROM NOPE"), kOciError);
  const std::string whole = errorText();
  EXPECT_NE(whole.find("no such table: NOPE"), std::string::npos) << whole;
  // A 9-byte buffer receives the first 8 characters and a terminator.
  EXPECT_EQ(errorText(9), whole.substr(0, 8));
}

TEST_F(OciLayer, ANullValueFailsTheFetch) {
  ASSERT_EQ(prepare("SELECT S FROM T"), kOciSuccess);
  ASSERT_EQ(ociStmtExecute(svc_, stmt_, err_, 0), kOciSuccess);
  int type = 0;
  uint32_t size = 0;
  // Columns count from 1, and the describe comes after the execute.
  ASSERT_EQ(ociColumnDescribe(stmt_, err_, 1, &type, &size), kOciSuccess);
  EXPECT_EQ(type, kOciTypeChar);
  EXPECT_LE(size, kOciMaxColumnSize);
  char buffer[64] = {};
  ASSERT_EQ(ociDefineByPos(stmt_, err_, 1, buffer, sizeof buffer, kOciTypeString), kOciSuccess);
  // The define passes no place to report a NULL, so fetching the row's NULL must fail. 22002 is
  // the standard SQLSTATE for a null value without an indicator variable.
  EXPECT_EQ(ociStmtFetch(stmt_, err_), kOciError);
  EXPECT_NE(errorText().find("22002"), std::string::npos);
}

TEST(OciCharset, TheNameComesFromNlsLangAndMustFitItsBuffer) {
  // NLS_LANG has the form language_territory.charset, and the name expected is the part after the
  // dot.
  kttest::ScopedEnv nls("NLS_LANG", "AMERICAN_CIS.RU8PC866");
  OciEnv* env = nullptr;
  OciError* err = nullptr;
  ASSERT_EQ(ociEnvCreate(&env), kOciSuccess);
  ASSERT_EQ(ociErrorAlloc(env, &err), kOciSuccess);
  // RU8PC866 is 8 characters, so 9 bytes just hold it with its terminator, and the call told of
  // only 8 must fail.
  char name[9];
  EXPECT_EQ(ociEnvCharset(env, err, name, sizeof name), kOciSuccess);
  EXPECT_STREQ(name, "RU8PC866");
  EXPECT_EQ(ociEnvCharset(env, err, name, 8), kOciError);
  ociErrorFree(err);
  ociEnvFree(env);
}

}  // namespace

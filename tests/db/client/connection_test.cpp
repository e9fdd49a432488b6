// CKtdConnection: the connection-text parser, opening, transactions and the
// queries, against the fake driver module.
#include "fakedriver.h"

namespace {

// Every row sets its text on a fresh connection; the last four fields are what the getters must
// return afterwards, not what the text literally contains.
struct ConnText {
  const char* text;
  const char* conString;
  const char* user;
  const char* password;
  const char* custom;
};

// Each text is set on a connection that had "u0", "p0" and "c0" before.
TEST(CKtdConnectionTextTest, ParsesKeyedAndBareTexts) {
  // A bare text replaces the connection string and keeps the other three values, while a keyed
  // text blanks those it does not name. The first of two equal keys wins, so "dsn=a;dsn=b" gives
  // "a". Blanks before a semicolon are dropped, yet those at the very end of "dsn=a b  " stay.
  // Inside quotes a semicolon is plain text and a doubled quote stands for one, so "p;w""d" reads
  // as p;w"d. An unterminated quote blanks everything, "user id=u" included, and so does the empty
  // text. "=abc" has no key and counts as bare.
  const ConnText cases[] = {
      {"ORCL", "ORCL", "u0", "p0", "c0"},
      {"dsn = ORCL ; user id = u1", "ORCL", "u1", "", ""},
      {"Dsn=Orcl;User Id=Ux;PASSWORD=Se Cret", "Orcl", "Ux", "Se Cret", ""},
      {"dsn=a;dsn=b", "a", "", "", ""},
      {"user id=u;dsn=", "", "u", "", ""},
      {"dsn=   ;user id=u", "", "u", "", ""},
      {"dsn=a b  ", "a b  ", "", "", ""},
      {"dsn=x;password=\"p;w\"\"d\" ; user id=q", "x", "q", "p;w\"d", ""},
      {"custom=\"Driver=SQLite3;Database=/tmp/a b.db\"", "", "", "",
       "Driver=SQLite3;Database=/tmp/a b.db"},
      {"dsn=\"open;user id=u", "", "", "", ""},
      {"=abc", "=abc", "u0", "p0", "c0"},
      {"", "", "", "", ""},
  };
  for (const ConnText& c : cases) {
    SCOPED_TRACE(c.text);
    CKtdConnection con;
    // The old values go in first, so that a row expecting "" proves the parser cleared the field
    // and a row expecting "u0" proves it left it alone.
    con.setUser("u0");
    con.setPassword("p0");
    con.setCustomConString("c0");
    con.setConString(c.text);
    EXPECT_STREQ(con.getConString(), c.conString);
    EXPECT_STREQ(con.getUser(), c.user);
    EXPECT_STREQ(con.getPassword(), c.password);
    EXPECT_STREQ(con.getCustomConString(), c.custom);
  }
}

TEST(CKtdConnectionTextTest, ConstructorArgumentsOverrideTheText) {
  CKtdEnvironment env;
  env.setClientEncoding(KTDENC_ANSI);
  // The user argument "user" beats the "u" in the text, while the null password argument leaves
  // the text's "p" in place.
  CKtdConnection con(env, "dsn=d;user id=u;password=p", "user", nullptr, -5);
  EXPECT_STREQ(con.getConString(), "d");
  EXPECT_STREQ(con.getUser(), "user");
  EXPECT_STREQ(con.getPassword(), "p");
  EXPECT_EQ(con.getTimeout(), -5);
  EXPECT_EQ(con.getClientEncoding(), KTDENC_ANSI);
  EXPECT_EQ(con.getEnvironment(), &env);
  // The setter turns -5 into -1, whereas the constructor stored -5 unchanged, so the two ways of
  // giving a timeout differ for negative values.
  con.setTimeout(-5);
  EXPECT_EQ(con.getTimeout(), -1);
}

TEST(CKtdConnectionTextTest, OpeningNeedsEnvironmentAndText) {
  CKtdConnection bare;
  // The text is present, so the missing environment is the only thing left for open() to refuse.
  bare.setConString("ORCL");
  EXPECT_KTD_ERROR(bare.open(), "Invalid environment. ", srcConnection);
  CKtdEnvironment env;
  CKtdConnection closed(env, "ORCL", nullptr, nullptr, 0);
  // The four members share one signature, which lets the braced list deduce a single
  // pointer-to-member type. A member with other parameters has to be tested on its own, as
  // TestTable and getDbmsName are below.
  for (auto op : {&CKtdConnection::beginTrans, &CKtdConnection::commitTrans,
                  &CKtdConnection::rollbackTrans, &CKtdConnection::cancelCurrentQuery})
    EXPECT_KTD_ERROR((closed.*op)(), "Object is not opened.", srcConnection);
  EXPECT_KTD_ERROR(closed.TestTable("t"), "Object is not opened.", srcConnection);
  EXPECT_KTD_ERROR(closed.getDbmsName(), "Object is not opened.", srcConnection);
}

using CKtdConnectionModuleTest = FakeDriverTest;

// The parser reports nothing about the open quote; it just leaves the connection string empty. The
// mistake therefore surfaces at open(), as a missing connection string.
TEST_F(CKtdConnectionModuleTest, UnterminatedQuoteLeavesNoDataSource) {
  CKtdEnvironment env("fake", path().c_str());
  CKtdConnection con(env, "dsn=\"ORCL", nullptr, nullptr, 0);
  EXPECT_KTD_ERROR(con.open(), "Connection string is not specified", srcConnection);
  EXPECT_FALSE(con.IsOpened());
}

TEST_F(CKtdConnectionModuleTest, OpenSendsTheConnectionTexts) {
  // The sent column is the exact log text of one open. Data source, user and password go as
  // separate lines under 1, 2 and 3, and an empty one is skipped, so "dsn=d;password=p" logs 1 and
  // 3 only. A custom string goes alone under 6 and suppresses the others. In the last row the dsn
  // key makes the text a keyed one, so its driver part is not sent.
  struct Case {
    const char* text;
    const char* sent;
  } cases[] = {
      {"ORCL", "con 1 mode 0 type 512 = ORCL\n"},
      {"dsn=d;user id=u;password=p",
       "con 1 mode 0 type 512 = d\ncon 2 mode 0 type 512 = u\ncon 3 mode 0 type 512 = p\n"},
      {"dsn=d;password=p", "con 1 mode 0 type 512 = d\ncon 3 mode 0 type 512 = p\n"},
      {"dsn=d;user id=u;password=p;custom=\"Driver=X\"", "con 6 mode 0 type 512 = Driver=X\n"},
      // A driver's own connection string names no data source: it goes whole.
      {"Driver=SQLite3;Database=/tmp/x.db",
       "con 6 mode 0 type 512 = Driver=SQLite3;Database=/tmp/x.db\n"},
      {"DRIVER={PostgreSQL ANSI};UID=u;PWD=p",
       "con 6 mode 0 type 512 = DRIVER={PostgreSQL ANSI};UID=u;PWD=p\n"},
      {"dsn=d;driver=X", "con 1 mode 0 type 512 = d\n"},
  };
  CKtdEnvironment env("fake", path().c_str());
  // Opening the environment here keeps its own log lines ahead of the first case's starting mark.
  env.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The log keeps growing over the cases. The mark is taken after the previous connection was
    // destroyed, so that one's release is not counted in this case.
    size_t before = log().size();
    CKtdConnection con(env, c.text, nullptr, nullptr, 0);
    con.open();
    EXPECT_TRUE(con.IsOpened());
    // The comparison runs while con is still alive; after its destruction the tail would also hold
    // the release of the handle.
    EXPECT_EQ(log().substr(before), c.sent);
  }
}

// The digits in the data source name are the result the module answers with. Results 4 and 64 must
// surface as SQL errors and 5 as a plain one, the same split that CKtdEnvironment::check makes.
TEST_F(CKtdConnectionModuleTest, ModuleFailureOnOpenIsChecked) {
  struct Case {
    const char* dsn;
    const char* message;
    bool isSql;
  } cases[] = {
      {"fail4", "SQL Errors occured. ", true},
      {"fail64", "SQL Errors occured. ", true},
      {"fail5", "Plain error. ", false},
  };
  // The environment is never opened explicitly. The module's report still arrives, because opening
  // a connection brings its environment up first.
  CKtdEnvironment env("fake", path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    CKtdConnection con(env, c.dsn, nullptr, nullptr, 0);
    auto error = ktdErrorOf([&] { con.open(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), c.message);
    EXPECT_EQ(error->IsSQL(), c.isSql);
    EXPECT_EQ(error->GetSource(), XKtdError::srcConnection);
    EXPECT_EQ(error->getEnv(), &env);
    ASSERT_EQ(env.getErrorCount(), 1);
    // Skipping the four letters of "fail" leaves the number, so "fail64" expects "refused with
    // 64". Reading through getError also marks the record for removal, which keeps the count at
    // one in the next case although env is shared.
    EXPECT_EQ(std::string(env.getError(0).getDescr()), std::string("refused with ") + (c.dsn + 4));
    EXPECT_FALSE(con.IsOpened());
  }
}

TEST_F(CKtdConnectionModuleTest, SettersAreReadOnlyWhileOpen) {
  CKtdEnvironment env("fake", path().c_str());
  CKtdConnection con(env, "ORCL", nullptr, nullptr, 0);
  con.open();
  EXPECT_KTD_ERROR(con.setConString("other"), "Property is read-only while object is opened. ",
                   srcConnection);
  EXPECT_KTD_ERROR(con.setPassword("x"), "Property is read-only while object is opened. ",
                   srcConnection);
  EXPECT_KTD_ERROR(con.setTimeout(3), "Property is read-only while object is opened. ",
                   srcConnection);
  // A refused setter must leave the old value untouched, not merely throw.
  EXPECT_STREQ(con.getConString(), "ORCL");
  // Closing lifts the read-only rule; the same setter call that threw above is accepted below.
  con.close();
  EXPECT_NE(log().find("free con"), std::string::npos);
  con.setConString("other");
  EXPECT_STREQ(con.getConString(), "other");
}

TEST_F(CKtdConnectionModuleTest, FailedCommitLeavesNoTransaction) {
  CKtdEnvironment env("fake", path().c_str());
  CKtdConnection con(env, "commitfail", nullptr, nullptr, 0);
  con.open();
  con.beginTrans();
  EXPECT_TRUE(con.isInTrans());
  // The exception reports the failed commit, but the connection must drop its transaction state
  // before throwing. Otherwise isInTrans() would stay true for a transaction that is over.
  EXPECT_KTD_ERROR(con.commitTrans(), "SQL Errors occured. ", srcConnection);
  EXPECT_FALSE(con.isInTrans());
  // Beginning again on the same connection shows that the failed commit left nothing that blocks a
  // new transaction.
  con.beginTrans();
  con.rollbackTrans();
  EXPECT_FALSE(con.isInTrans());
}

TEST_F(CKtdConnectionModuleTest, AnswersTablesNameAndNativeHandles) {
  CKtdEnvironment env("fake", path().c_str());
  CKtdConnection con(env, "ORCL", nullptr, nullptr, 0);
  con.open();
  EXPECT_TRUE(con.TestTable("present"));
  EXPECT_FALSE(con.TestTable("absent"));
  EXPECT_EQ(con.getDbmsName(), "FakeDBMS");
  intptr_t henv = 0;
  // The return value is the connection's native handle and the environment's is written through
  // the pointer. The two constants differ in all their bytes, so swapped or truncated handles
  // would show. A null pointer just skips the second answer.
  EXPECT_EQ(con.getOdbcHandle(&henv), intptr_t{0x1122334455667788});
  EXPECT_EQ(henv, intptr_t{0x0102030405060708});
  EXPECT_EQ(con.getOdbcHandle(nullptr), intptr_t{0x1122334455667788});
  con.cancelCurrentQuery();
  EXPECT_NE(log().find("cancel"), std::string::npos);
}

// A copy shares the open handle without owning it; the attaching form
// takes a foreign handle and never frees it.
TEST_F(CKtdConnectionModuleTest, OnlyTheCreatorFreesTheHandle) {
  CKtdEnvironment env("fake", path().c_str());
  CKtdConnection con(env, "ORCL", nullptr, nullptr, 0);
  con.open();
  {
    // Both objects live in an inner block so that their destructors run while con is still open.
    CKtdConnection copy(con);
    CKtdConnection attached(env, con.GetHandle());
    EXPECT_TRUE(attached.IsOpened());
    EXPECT_TRUE(attached.TestTable("present"));
    EXPECT_EQ(copy.getDbmsName(), "FakeDBMS");
  }
  // Both borrowers are gone by now, so a release in the log at this point would mean that one of
  // them freed a handle con still uses.
  EXPECT_EQ(log().find("free con"), std::string::npos);
  con.close();
  EXPECT_NE(log().find("free con"), std::string::npos);
}

}  // namespace

// The Oracle statement paths of odbcgate through its command table, the
// real driver manager and the shim over PostgreSQL: row locks in the text,
// the "no data found" warning, national markers, the client character set
// and numbers as numeric structures.  The shim's log shows the text the
// driver received; a plain connection shows what the server stored.
#include <cstdlib>
#include <cstring>

#include "conversions.h"
#include "gatefixture.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "odbcplain.h"
#include "orafixture.h"

using namespace gatetest;
using namespace oratest;

constexpr uint32_t kColumn = KTDBIND_COLUMN;

namespace {

class OracleCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    connectTo(true);
  }
  // A fresh database (with or without the UTF-8 character set) and a
  // connection to it through the shim.  The module is loaded first, so the
  // stand-in client library is what KTEXEDIR finds next.
  void connectTo(bool al32utf8) {
    module();
    setenv("KTEXEDIR", KT_FAKE_OCI_DIR, 1);
    conn_.reset();
    db_ = std::make_unique<OraDatabase>("oracmd", al32utf8);
    kttest::OdbcPlain(db_->plainConnString())
        .exec(
            "CREATE TABLE acct (id INTEGER, name VARCHAR(40), amount DECIMAL(19,4), "
            "num NUMERIC(30,12), t TIMESTAMP)");
    conn_ = std::make_unique<Conn>(db_->shimConnString());
    clearShimLog();
  }
  const tagIKTCmd& t() const { return *module().cmd; }
  std::string plainScalar(const std::string& sql) const {
    return kttest::OdbcPlain(db_->plainConnString()).scalar(sql);
  }
  std::unique_ptr<OraDatabase> db_;
  std::unique_ptr<Conn> conn_;
};

TEST_F(OracleCommand, LockModeEndsTheTextWithForUpdate) {
  struct Case {
    int32_t lockMode;
    const char* suffix;
  };
  const Case cases[] = {{-1, ""},
                        {0, " FOR UPDATE"},
                        {1, " FOR UPDATE NOWAIT"},
                        {1 | 0x100000, ""},
                        {0 | 0x100000, ""}};
  for (const Case& c : cases) {
    int32_t mode = c.lockMode;
    Cmd cmd(*conn_, {longProp(KTDPROP_LOCK_MODE, &mode)});
    clearShimLog();
    EXPECT_EQ(cmd.exec("SELECT id FROM acct"), KTD_RC_SUCCESS)
        << c.lockMode << ::testing::PrintToString(conn_->env.sink.messages());
    EXPECT_EQ(shimLog(), std::string("SELECT id FROM acct") + c.suffix + "\n") << c.lockMode;
  }
}

TEST_F(OracleCommand, NoDataFoundWarningIsAFault) {
  struct Case {
    const char* text;
    int32_t mode;
    int32_t rc;
  };
  const Case cases[] = {
      {"SELECT 1 /*shim-native:1403*/", KTDEXEC_DIRECT, 4},
      {"SELECT 1 /*shim-native:1403*/", KTDEXEC_PREPARE_EXECUTE, 4},
      {"SELECT 1 /*shim-native:1404*/", KTDEXEC_DIRECT, KTD_RC_SUCCESS},
      {"SELECT 1", KTDEXEC_DIRECT, KTD_RC_SUCCESS},
  };
  for (const Case& c : cases) {
    conn_->env.sink.errors.clear();
    Cmd cmd(*conn_);
    EXPECT_EQ(cmd.exec(c.text, -1, nullptr, c.mode), c.rc) << c.text << " mode " << c.mode;
    EXPECT_EQ(conn_->env.sink.has("General fault."), c.rc == 4) << c.text;
    if (c.rc == 4) {
      EXPECT_TRUE(conn_->env.sink.has("ORA-01403")) << c.text;
    }
  }
}

TEST_F(OracleCommand, TextParametersAreWrappedOnAUtf8Server) {
  for (bool utf8 : {true, false}) {
    connectTo(utf8);
    kttest::OdbcPlain(db_->plainConnString()).exec("INSERT INTO acct (id, name) VALUES (7, 'x7')");
    Cmd select(*conn_);
    char name[41] = "x7";
    int32_t nameInd = 3;
    tagKTDBINDING param{1, KTDPARAM_INPUT, {},      KTDLPSTR, name, &nameInd,
                        0, sizeof name,    nullptr, 0};
    int32_t set = -1;
    ASSERT_EQ(t().KTDCmd_Bind(select.handle, 1, &param, &set), KTD_RC_SUCCESS);
    ASSERT_EQ(select.exec("SELECT id FROM acct WHERE name = ?", set), KTD_RC_SUCCESS)
        << ::testing::PrintToString(conn_->env.sink.messages());
    EXPECT_EQ(shimLog(), utf8 ? "SELECT id FROM acct WHERE name = to_char(?)\n"
                              : "SELECT id FROM acct WHERE name = ?\n");
    int32_t id = 0, idInd = 0;
    tagKTDBINDING col{1, KTDPARAM_OUTPUT, {}, KTDLONG | kColumn, &id, &idInd, 0, 4, nullptr, 0};
    int32_t colSet = -1;
    ASSERT_EQ(t().KTDCmd_Bind(select.handle, 1, &col, &colSet), KTD_RC_SUCCESS);
    int32_t fetched = 0;
    ASSERT_EQ(t().KTDCmd_Fetch(select.handle, colSet, KTDFETCH_NEXT, 0, &fetched), KTD_RC_SUCCESS);
    EXPECT_EQ(id, 7) << "utf8 " << utf8;
  }
}

TEST_F(OracleCommand, OemClientSendsTheTextInTheAnsiCodePage) {
  const std::string oem = kttest::iconvFromUtf8("CP866", "Счёт");
  const std::string ansi = kttest::iconvFromUtf8("CP1251", "Счёт");
  struct Case {
    const char* charset;
    const std::string& sent;
  };
  const Case cases[] = {{"152", ansi}, {"31", oem}};
  for (const Case& c : cases) {
    ScopedEnv charset("KT_FAKE_OCI_CHARSET", c.charset);
    conn_ = std::make_unique<Conn>(db_->shimConnString());
    clearShimLog();
    Cmd cmd(*conn_);
    // The server may refuse bytes outside its encoding; the text sent is
    // what counts here.
    cmd.exec("SELECT 1 -- " + oem);
    EXPECT_EQ(shimLog(), "SELECT 1 -- " + c.sent + "\n") << "charset " << c.charset;
  }
}

TEST_F(OracleCommand, DecimalsTravelAsNumericStructuresAndComeBackExact) {
  struct Case {
    int64_t amount;  // x 10,000
    const char* amountText;
    const char* num;
  };
  const Case cases[] = {
      {-12345678, "-1234.5678", "12345678.000000000001"},
      {1, "0.0001", "-0.000000000001"},
      {9223372036854775807LL, "922337203685477.5807", "12345678901234567.123456789012"},
      {0, "0.0000", "0.000000000000"},
  };
  int32_t id = 0;
  for (const Case& c : cases) {
    ++id;
    FDecimal_t amount{c.amount};
    Numeric96_t num{};
    numericParse(&num, c.num);
    int32_t ind[3] = {0, 0, 0};
    tagKTDBINDING params[] = {
        {1, KTDPARAM_INPUT, {}, KTDLONG, &id, &ind[0], 0, 4, nullptr, 0},
        {2, KTDPARAM_INPUT, {}, KTDDECIMAL, &amount, &ind[1], 0, 8, nullptr, 0},
        {3, KTDPARAM_INPUT, {}, KTDNUMERIC, &num, &ind[2], 0, 16, nullptr, 0}};
    Cmd insert(*conn_);
    int32_t set = -1;
    ASSERT_EQ(t().KTDCmd_Bind(insert.handle, 3, params, &set), KTD_RC_SUCCESS);
    ASSERT_EQ(insert.exec("INSERT INTO acct (id, amount, num) VALUES (?, ?, ?)", set),
              KTD_RC_SUCCESS)
        << c.num << ::testing::PrintToString(conn_->env.sink.messages());
    std::string where = " FROM acct WHERE id = " + std::to_string(id);
    EXPECT_EQ(plainScalar("SELECT amount" + where), c.amountText);
    EXPECT_EQ(plainScalar("SELECT num" + where), c.num);

    Cmd select(*conn_);
    ASSERT_EQ(select.exec("SELECT amount, num" + where), KTD_RC_SUCCESS);
    FDecimal_t amountOut{-1};
    Numeric96_t numOut{};
    tagKTDBINDING cols[] = {
        {1, KTDPARAM_OUTPUT, {}, KTDDECIMAL | kColumn, &amountOut, &ind[1], 0, 8, nullptr, 0},
        {2, KTDPARAM_OUTPUT, {}, KTDNUMERIC | kColumn, &numOut, &ind[2], 0, 16, nullptr, 0}};
    int32_t colSet = -1, fetched = 0;
    ASSERT_EQ(t().KTDCmd_Bind(select.handle, 2, cols, &colSet), KTD_RC_SUCCESS);
    ASSERT_EQ(t().KTDCmd_Fetch(select.handle, colSet, KTDFETCH_NEXT, 0, &fetched), KTD_RC_SUCCESS)
        << ::testing::PrintToString(conn_->env.sink.messages());
    EXPECT_EQ(amountOut.value, c.amount) << c.amountText;
    EXPECT_EQ(numericToString(&numOut), numericToString(&num)) << c.num;
  }
}

TEST_F(OracleCommand, TimeGoesAsATimeStamp) {
  ClientTime time{45, 30, 20, 10};
  int32_t id = 1, ind[2] = {0, 0};
  tagKTDBINDING params[] = {{1, KTDPARAM_INPUT, {}, KTDLONG, &id, &ind[0], 0, 4, nullptr, 0},
                            {2, KTDPARAM_INPUT, {}, KTDTIME, &time, &ind[1], 0, 4, nullptr, 0}};
  Cmd insert(*conn_);
  int32_t set = -1;
  ASSERT_EQ(t().KTDCmd_Bind(insert.handle, 2, params, &set), KTD_RC_SUCCESS);
  ASSERT_EQ(insert.exec("INSERT INTO acct (id, t) VALUES (?, ?)", set), KTD_RC_SUCCESS)
      << ::testing::PrintToString(conn_->env.sink.messages());
  EXPECT_EQ(plainScalar("SELECT t::time FROM acct WHERE id = 1"), "10:20:30.45");
}

}  // namespace

// The Oracle statement paths of odbcgate through the client's CKtdCommand
// and CKtdRecordset, the real driver manager and the shim over PostgreSQL:
// the "no data found" warning, national markers, the client character set,
// decimals as numeric structures and time as a time stamp.  The shim's logs
// show the text and the parameter bindings the driver received; a plain
// connection shows what the server stored.
#include <cstdlib>
#include <memory>
#include <string>

#include "ktdclient.h"
#include "ktderrorexpect.h"
#include "odbcplain.h"
#include "orafixture.h"

using namespace oratest;

namespace {

// The driver name that makes the shim a plain PostgreSQL driver.
constexpr const char* kPlainDriver = "psqlodbca.so";

// ODBC codes as the shim's binding log shows them.
constexpr int kCChar = 1, kCNumeric = 2, kCSlong = -16, kCTime = 92, kCTimestamp = 93;
constexpr int kSqlDecimal = 3, kSqlInteger = 4, kSqlVarchar = 12, kSqlWvarchar = -9, kSqlTime = 92,
              kSqlTimestamp = 93;

std::string binding(int ordinal, int cType, int sqlType, int size, int digits) {
  return std::to_string(ordinal) + " " + std::to_string(cType) + " " + std::to_string(sqlType) +
         " " + std::to_string(size) + " " + std::to_string(digits) + "\n";
}

class OracleStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    KT_REQUIRE_PG();
    connectTo(true);
  }
  // A fresh database (with or without the UTF-8 character set) and the
  // connection to it through the shim.
  void connectTo(bool al32utf8) {
    con_.close();
    db_ = std::make_unique<OraDatabase>("orastmt", al32utf8);
    plain(
        "CREATE TABLE acct (id INTEGER, name VARCHAR(40), amount DECIMAL(19,4), "
        "num NUMERIC(30,12), tm TIME(2))");
    con_.setEnvironment(&env_);
    con_.setCustomConString(db_->shimConnString().c_str());
    reconnect();
  }
  // Connects again, so that the driver persona and the client library the
  // environment names now are what the connection sees.
  void reconnect() {
    con_.close();
    con_.open();
    env_.clearErrors();
    clearShimLog();
  }
  void plain(const std::string& sql) const { kttest::OdbcPlain(db_->plainConnString()).exec(sql); }
  std::string plainScalar(const std::string& sql) const {
    return kttest::OdbcPlain(db_->plainConnString()).scalar(sql);
  }

  ScopedEnv oci_{"KTEXEDIR", KT_FAKE_OCI_DIR};
  std::unique_ptr<OraDatabase> db_;
  CKtdEnvironment env_{"odbcgate", "odbcgate.dll"};
  CKtdConnection con_;
};

// A warning whose first diagnostic is native error 1403 means the PL/SQL
// block stopped at "no data found": the statement fails on every driver,
// with the driver's own diagnostic reported before the module's.  A message
// too long to be read whole still fails the statement; such a diagnostic
// is not passed on.
TEST_F(OracleStatement, NoDataFoundWarningFailsTheStatement) {
  struct Case {
    const char* driverName;  // null: the Oracle persona
    const char* text;
    bool fails;
    bool driverDiagnostic;
  };
  const Case cases[] = {
      {nullptr, "SELECT 1 /*shim-native:1403*/", true, true},
      {kPlainDriver, "SELECT 1 /*shim-native:1403*/", true, true},
      {nullptr, "SELECT 1 /*shim-native:1403:600*/", true, false},
      {kPlainDriver, "SELECT 1 /*shim-native:1403:600*/", true, false},
      {nullptr, "SELECT 1 /*shim-native:1404*/", false, false},
      {kPlainDriver, "SELECT 1 /*shim-native:1404*/", false, false},
      {nullptr, "SELECT 1", false, false},
  };
  for (const Case& c : cases) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", c.driverName);
    reconnect();
    const std::string label = std::string(c.driverName ? c.driverName : "Oracle") + ": " + c.text;
    CKtdCommand cmd(con_, c.text);
    if (!c.fails) {
      EXPECT_EQ(cmd.execute(), KTD_RC_SUCCESS) << label;
      EXPECT_EQ(env_.getErrorCount(), 0) << label;
      continue;
    }
    EXPECT_KTD_ERROR(cmd.execute(), "SQL Errors occured. ", srcCommand);
    const int count = c.driverDiagnostic ? 2 : 1;
    ASSERT_EQ(env_.getErrorCount(), count) << label;
    if (c.driverDiagnostic) {
      EXPECT_EQ(env_.getErrorWithoutDelete(0).getNativeError(), 1403) << label;
      EXPECT_NE(std::string(env_.getErrorWithoutDelete(0).getDescr()).find("ORA-01403"),
                std::string::npos)
          << label;
    }
    EXPECT_STREQ(env_.getErrorWithoutDelete(count - 1).getDescr(), "General fault.") << label;
  }
}

// On an AL32UTF8 database every text parameter is national: it is bound as
// wide text and its marker is wrapped in to_char(?); elsewhere only a
// parameter the program marks national is.
TEST_F(OracleStatement, NationalTextParametersAreWrapped) {
  struct Case {
    bool al32utf8;
    bool national;
    bool wrapped;
  };
  const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    connectTo(c.al32utf8);
    plain("INSERT INTO acct (id, name) VALUES (7, 'x7')");
    CKtdCommand cmd(con_, "SELECT id FROM acct WHERE name = ?");
    cmd.addParam("name", KTDLPSTR, nullptr, nullptr, 41, KTDPARAM_INPUT, c.national)->setVal("x7");
    CKtdRecordset rs(cmd);
    const std::string label = std::string("utf8 ") + (c.al32utf8 ? "yes" : "no") + ", national " +
                              (c.national ? "yes" : "no");
    ASSERT_TRUE(rs.moveNext()) << label;
    EXPECT_EQ(rs.getFld(0).AsKTDLONG(), 7) << label;
    EXPECT_EQ(shimLog(), c.wrapped ? "SELECT id FROM acct WHERE name = to_char(?)\n"
                                   : "SELECT id FROM acct WHERE name = ?\n")
        << label;
    EXPECT_EQ(shimBindLog(), c.wrapped ? binding(1, kCChar, kSqlWvarchar, 20, 0)
                                       : binding(1, kCChar, kSqlVarchar, 41, 0))
        << label;
  }
}

// An Oracle client whose character set is RU8PC866 gets its statement
// texts in the ANSI code page; any other client, or none, gets them as the
// program wrote them.  A program whose texts are ANSI against an OEM server
// has them turned into OEM, except for such a client, which takes them as
// they are.
TEST_F(OracleStatement, OemClientSendsTheTextInTheAnsiCodePage) {
  const std::string oem = kttest::iconvFromUtf8("CP866", "Счёт");
  const std::string ansi = kttest::iconvFromUtf8("CP1251", "Счёт");
  kttest::TempDir noClient;
  struct Case {
    const char* clientDir;
    const char* charset;
    KTDEncoding_t server, client;
    const std::string& written;
    const std::string& sent;
  };
  const Case cases[] = {
      {KT_FAKE_OCI_DIR, "152", KTDENC_OEM, KTDENC_OEM, oem, ansi},
      {KT_FAKE_OCI_DIR, "31", KTDENC_OEM, KTDENC_OEM, oem, oem},
      {noClient.path().c_str(), "152", KTDENC_OEM, KTDENC_OEM, oem, oem},
      {KT_FAKE_OCI_DIR, "152", KTDENC_OEM, KTDENC_ANSI, ansi, ansi},
      {KT_FAKE_OCI_DIR, "31", KTDENC_OEM, KTDENC_ANSI, ansi, oem},
  };
  for (const Case& c : cases) {
    ScopedEnv dir("KTEXEDIR", c.clientDir);
    ScopedEnv charset("KT_FAKE_OCI_CHARSET", c.charset);
    con_.close();
    con_.setServerEncoding(c.server);
    con_.setClientEncoding(c.client);
    reconnect();
    CKtdCommand cmd(con_, ("SELECT 1 -- " + c.written).c_str());
    // The server may refuse bytes outside its encoding; the text sent is
    // what counts here.
    try {
      cmd.execute();
    } catch (const XKtdError&) {
    }
    EXPECT_EQ(shimLog(), "SELECT 1 -- " + c.sent + "\n")
        << c.clientDir << " charset " << c.charset << " encodings " << c.server << "/" << c.client;
  }
}

// Oracle takes decimals as numeric structures (precision 19 scale 4 for
// FDecimal, 32 and 12 for Numeric96), a plain driver as text; both arrive
// and come back exact.
TEST_F(OracleStatement, DecimalsTravelAsNumericStructuresAndComeBackExact) {
  struct Value {
    int64_t amount;  // x 10,000
    const char* amountText;
    const char* num;
  };
  const Value values[] = {
      {-12345678, "-1234.5678", "12345678.000000000001"},
      {1, "0.0001", "-0.000000000001"},
      {9223372036854775807LL, "922337203685477.5807", "12345678901234567.123456789012"},
      {0, "0.0000", "0.000000000000"},
  };
  struct Persona {
    const char* driverName;
    int cType;
  };
  const Persona personas[] = {{nullptr, kCNumeric}, {kPlainDriver, kCChar}};
  int32_t id = 0;
  for (const Persona& p : personas) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", p.driverName);
    reconnect();
    const char* label = p.driverName ? p.driverName : "Oracle";
    for (const Value& v : values) {
      ++id;
      CKtdCommand insert(con_, "INSERT INTO acct (id, amount, num) VALUES (?, ?, ?)");
      insert.addParam("id", KTDLONG, nullptr, nullptr, 0)->setVal(id);
      insert.addParam("amount", KTDDECIMAL, nullptr, nullptr, 0)->setVal(FDecimal_t{v.amount});
      Numeric96_t num{};
      numericParse(&num, v.num);
      insert.addParam("num", KTDNUMERIC, nullptr, nullptr, 0)->setVal(num);
      clearShimLog();
      ASSERT_EQ(insert.execute(), KTD_RC_SUCCESS) << label << " " << v.num;
      EXPECT_EQ(shimBindLog(), binding(1, kCSlong, kSqlInteger, 4, 0) +
                                   binding(2, p.cType, kSqlDecimal, 19, 4) +
                                   binding(3, p.cType, kSqlDecimal, 32, 12))
          << label;
      const std::string where = " FROM acct WHERE id = " + std::to_string(id);
      EXPECT_EQ(plainScalar("SELECT amount" + where), v.amountText) << label;
      EXPECT_EQ(plainScalar("SELECT num" + where), v.num) << label;

      CKtdCommand select(con_, ("SELECT amount, num" + where).c_str());
      CKtdRecordset rs(select);
      ASSERT_TRUE(rs.moveNext()) << label << " " << v.num;
      EXPECT_EQ(rs.getFld(0).AsKTDDECIMAL().value, v.amount) << label << " " << v.amountText;
      Numeric96_t numOut = rs.getFld(1).AsKTDNUMERIC();
      EXPECT_EQ(numericToString(&numOut), numericToString(&num)) << label << " " << v.num;
    }
  }
}

// A NULL decimal goes as NULL whether it travels as a numeric structure or
// as text, and reads back as NULL.
TEST_F(OracleStatement, NullDecimalsStayNull) {
  int32_t id = 0;
  for (const char* driverName : {static_cast<const char*>(nullptr), kPlainDriver}) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", driverName);
    reconnect();
    const char* label = driverName ? driverName : "Oracle";
    ++id;
    CKtdCommand insert(con_, "INSERT INTO acct (id, amount, num) VALUES (?, ?, ?)");
    insert.addParam("id", KTDLONG, nullptr, nullptr, 0)->setVal(id);
    insert.addParam("amount", KTDDECIMAL, nullptr, nullptr, 0)->setNull();
    insert.addParam("num", KTDNUMERIC, nullptr, nullptr, 0)->setNull();
    ASSERT_EQ(insert.execute(), KTD_RC_SUCCESS) << label;
    const std::string where = " FROM acct WHERE id = " + std::to_string(id);
    EXPECT_EQ(plainScalar("SELECT count(*)" + where + " AND amount IS NULL AND num IS NULL"), "1")
        << label;
    CKtdCommand select(con_, ("SELECT amount, num" + where).c_str());
    CKtdRecordset rs(select);
    ASSERT_TRUE(rs.moveNext()) << label;
    EXPECT_TRUE(rs.getFld(0).isNull()) << label;
    EXPECT_TRUE(rs.getFld(1).isNull()) << label;
  }
}

// Oracle has no time type: a time goes as a time stamp and keeps its
// hundredths on the way in; a plain driver takes a time structure, which
// has none.  Read back, Oracle's time has no hundredths (its dates keep
// none).
TEST_F(OracleStatement, TimeGoesAsATimeStamp) {
  struct Persona {
    const char* driverName;
    std::string bound;
    const char* stored;
  };
  const Persona personas[] = {
      {nullptr, binding(2, kCTimestamp, kSqlTimestamp, 22, 2), "10:20:30.45"},
      {kPlainDriver, binding(2, kCTime, kSqlTime, 6, 0), "10:20:30"},
  };
  int32_t id = 0;
  for (const Persona& p : personas) {
    ScopedEnv persona("KT_ORASHIM_DRIVER_NAME", p.driverName);
    reconnect();
    ++id;
    CKtdCommand insert(con_, "INSERT INTO acct (id, tm) VALUES (?, ?)");
    insert.addParam("id", KTDLONG, nullptr, nullptr, 0)->setVal(id);
    insert.addParam("tm", KTDTIME, nullptr, nullptr, 0)->setVal(btime{45, 30, 20, 10});
    ASSERT_EQ(insert.execute(), KTD_RC_SUCCESS);
    const char* label = p.driverName ? p.driverName : "Oracle";
    EXPECT_EQ(shimBindLog(), binding(1, kCSlong, kSqlInteger, 4, 0) + p.bound) << label;
    const std::string where = " FROM acct WHERE id = " + std::to_string(id);
    EXPECT_EQ(plainScalar("SELECT tm" + where), p.stored) << label;

    CKtdCommand select(con_, ("SELECT tm" + where).c_str());
    CKtdRecordset rs(select);
    ASSERT_TRUE(rs.moveNext()) << label;
    const btime back = rs.getFld(0).AsKTDTIME();
    EXPECT_EQ(back.hour, 10) << label;
    EXPECT_EQ(back.minute, 20) << label;
    EXPECT_EQ(back.second, 30) << label;
    if (!p.driverName) {
      EXPECT_EQ(back.hundredths, 0) << label;
    }
  }
}

}  // namespace

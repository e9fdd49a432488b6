// Recognising the driver behind a connection, and the Oracle driver's
// least version.
#include "driverid.h"

#include "connection.h"
#include "gtest/gtest.h"

namespace {

// Checks two decisions made from strings alone, with no driver loaded: which driver family a file
// name belongs to, and whether a version is recent enough. Names match in either case, with a
// leading directory and with a version after ".so", but an extra ".bak" or a merely similar name
// sets no flag. At most one flag is expected per name.
TEST(DriverFlags, ByTheFileNameTheDriverReports) {
  struct Case {
    const char* file;
    bool jet, w3, oracle, sqlServer;
  } cases[] = {
      {"SQORA32.DLL", false, false, true, false},
      {"sqora32.dll", false, false, true, false},
      {"libsqora.so.19.1", false, false, true, false},
      {"/opt/oracle/lib/libsqora.so.21.1", false, false, true, false},
      {"SQLSRV32.DLL", false, false, false, true},
      {"sqlncli.dll", false, false, false, true},
      {"libmsodbcsql-18.3.so.2.1", false, false, false, true},
      {"ODBCJT32.DLL", true, false, false, false},
      {"W3ODBCCI.DLL", false, true, false, false},
      {"w3odbcei.dll", false, true, false, false},
      {"sqlite3odbc.so", false, false, false, false},
      {"psqlodbca.so", false, false, false, false},
      {"psqlodbcw.so", false, false, false, false},
      {"SQORA32.DLL.bak", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    KTDDriverFlags f = odbcDriverFlags(c.file);
    EXPECT_EQ(f.isJet, c.jet) << c.file;
    EXPECT_EQ(f.isW3, c.w3) << c.file;
    EXPECT_EQ(f.isOracle, c.oracle) << c.file;
    EXPECT_EQ(f.isSqlServer, c.sqlServer) << c.file;
  }
}

TEST(DriverVersion, OracleDriverMustBeAtLeast926) {
  // Parts compare as numbers from the left, so "9.2.6" equals "09.02.0006". "09.03" is settled by
  // its second part, but "09.02" ties there and fails without a third.
  struct Case {
    const char* version;
    bool ok;
  } cases[] = {
      {"09.02.0006", true}, {"10.01.0000", true},  {"9.2.6", true},       {"09.03", true},
      {"19.00.0000", true}, {"09.02.0005", false}, {"09.01.0009", false}, {"08.99.9999", false},
      {"9", false},         {"09.02", false},      {"", false},           {"09-02-0006", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KTDConnectionO::CheckDriverVersion(c.version), c.ok) << c.version;
}

}  // namespace

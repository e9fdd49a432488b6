// Which ODBC driver a connection talks to, from the file name the driver
// reports (SQL_DRIVER_NAME).  The Windows file names of the drivers the
// module treats specially are recognised, and on Linux the names of the same
// drivers there.  A path is reduced to its file name; case does not matter.
#pragma once

#include <string_view>

struct KTDDriverFlags {
  bool isJet = false;
  bool isW3 = false;
  bool isOracle = false;
  bool isSqlServer = false;
};

KTDDriverFlags odbcDriverFlags(std::string_view driverFile);

// listnames: prints one "id name" line for every row of a dictionary's
// table list (fmt_names) in a SQLite database file.  It is the client
// library's main road in a few lines: environment, connection, command,
// recordset, typed getters.
//   listnames DATABASE-FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "ktdclient.h"

namespace {

// The driver's messages behind an error, then the error itself.
void report(const XKtdError& error, CKtdEnvironment& env) {
  for (int32_t i = 0; i < env.getErrorCount(); ++i)
    std::fprintf(stderr, "listnames: %s\n", env.getErrorWithoutDelete(i).getDescr());
  std::fprintf(stderr, "listnames: %s\n", error.what());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listnames DATABASE-FILE\n");
    return 2;
  }
  // The name becomes one attribute of the connection string: a ';' or a
  // brace would let it add others.
  if (std::strpbrk(argv[1], ";{}")) {
    std::fprintf(stderr, "listnames: the file name must not contain ';', '{' or '}'\n");
    return 2;
  }
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  try {
    env.open();
    CKtdConnection con;
    con.setEnvironment(&env);
    const std::string connString = std::string("Driver=SQLite3;Database=") + argv[1];
    con.setCustomConString(connString.c_str());
    con.open();
    CKtdCommand cmd(con, "select t_id, t_name from fmt_names");
    CKtdRecordset rs(cmd);
    while (rs.moveNext())
      std::printf("%d %s\n", rs.getFld(0).AsKTDLONG(), rs.getFld(1).AsKTDLPSTR());
  } catch (const XKtdError& error) {
    report(error, env);
    return 1;
  }
  return 0;
}

// Opens a recordset over the fake modules, with "ktreq.ini" of the current
// directory, and prints for each of its decimal columns (ten and four
// decimal digits) the kind of field the recordset made.
#include <cstdio>
#include <string>

#include "fakerset.h"
#include "ktdclient.h"
#include "kttest.h"

int main() {
  fakerset::reset();
  fakerset::state().columns = {{"BALANCE", KTDDECIMAL, 8, 10}, {"RATE", KTDDECIMAL, 8, 4}};
  const std::string driver = kttest::testBinDir() + "/libktdfakecmd.so";
  CKtdEnvironment env("fake", driver.c_str());
  CKtdConnection con(env, nullptr, nullptr, nullptr, 0);
  con.setConString("fake");
  CKtdCommand cmd(con, "select balance, rate from accounts");
  CKtdRecordset rs(cmd);
  rs.open();
  for (int32_t i = 0; i < rs.getFldCount(); ++i) {
    const bool number10 = dynamic_cast<CKtdFieldNumber10*>(&rs.getFld(i)) != nullptr;
    std::printf("%s %s\n", rs.getFld(i).getName(), number10 ? "number10" : "field");
  }
  return 0;
}

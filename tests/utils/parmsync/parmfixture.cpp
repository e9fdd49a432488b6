/*
 * Runs test work against the updater's global protocol and connection: protocolOf closes the
 * protocol before reading it back, and Connection sets the OEM flag after a successful logon.
 */
#include "parmfixture.h"

#include "parmdb.h"
#include "protocol.h"

namespace parmtest {

std::string protocolOf(const std::function<void()>& work) {
  kttest::TempDir dir;
  const std::string path = JoinPath(dir.path(), kProtocolFileName);
  EXPECT_TRUE(OpenProtocol(path));
  work();
  CloseProtocol();
  return kttest::readFile(path);
}

std::string ansi(const std::string& utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

Connection::Connection(const std::string& connect, const std::string& user,
                       const std::string& password)
    : ok_(ConnectDb(user.c_str(), password.c_str(), connect.c_str(), &message_) == 1) {
  // message_ is declared before ok_, so it exists when ConnectDb fills it.
  if (ok_) SetOemFlag(IsOemCharset());
}

// This also runs after a failed logon, so the next test starts disconnected and with the flag off.
Connection::~Connection() {
  DisconnectDb();
  SetOemFlag(false);
}

}  // namespace parmtest

// A statement running on a module connection is cancelled from another
// thread.  The module's objects are linked in so that the test can run the
// statement under the connection's execution lock as a command does.
#include <sqlext.h>

#include <chrono>
#include <thread>

#include "connection.h"
#include "gatefixture.h"
#include "odbcplain.h"
#include "slots.h"

using namespace gatetest;

namespace {

TEST(Cancel, StopsARunningStatementFromAnotherThread) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatecancel");
  Sink sink;
  int32_t encoding = KTDENC_OEM;
  tagKTDPROPERTY envProps[] = {longProp(KTDPROP_ODBC_VERSION, nullptr, KTDMODE_DEFAULT),
                               longProp(KTDPROP_CLIENT_ENCODING, &encoding)};
  KTDHEN__* env = nullptr;
  ASSERT_EQ(odbcEnvTable.KTDEnv_Create(&env, 2, envProps, &sink), KTD_RC_SUCCESS);
  tagKTDPROPERTY prop = textProp(KTDPROP_CONNECT_STRING, db.connString().c_str());
  KTDHCN__* handle = nullptr;
  ASSERT_EQ(odbcConTable.KTDCon_Create(env, &handle, 1, &prop), KTD_RC_SUCCESS)
      << ::testing::PrintToString(sink.messages());
  auto* con = reinterpret_cast<KTDConnectionO*>(reinterpret_cast<KTDConBase*>(handle));

  SQLHSTMT st = nullptr;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con->hdbc(), &st)));
  SQLRETURN rc = SQL_SUCCESS;
  std::thread runner([&] {
    con->SetExecuting(st);
    rc = SQLExecDirect(st, (SQLCHAR*)"select pg_sleep(30)", SQL_NTS);
    con->SetExecuting(nullptr);
  });

  // Cancel once the server is really sleeping on it.
  kttest::OdbcPlain watcher(db.connString());
  const std::string running =
      "SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
      "query = 'select pg_sleep(30)'";
  for (int i = 0; i < 500 && watcher.scalar(running) == "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(odbcConTable.KTDCon_Cancel(handle), KTD_RC_SUCCESS);
  runner.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  EXPECT_EQ(rc, SQL_ERROR);
  SQLCHAR state[6] = {};
  SQLINTEGER native;
  SQLCHAR message[512];
  SQLSMALLINT length;
  SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, message, sizeof message, &length);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "57014");
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(odbcEnvTable.KTDEnv_Free(env), KTD_RC_SUCCESS);
}

}  // namespace

// Closing a command's cursor cancels it and closes it in the driver.  With
// psqlODBC reading through a server cursor (UseDeclareFetch), a result the
// driver keeps holds its transaction open on the server: every closing mode
// must leave the session idle, as another session sees it.
TEST(Cancel, CursorCloseReachesTheDriver) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("gatecloseafter");
  kttest::OdbcPlain watcher(db.connString());
  const std::string state =
      "SELECT state FROM pg_stat_activity WHERE datname = current_database() AND "
      "pid <> pg_backend_pid() AND backend_type = 'client backend'";
  for (int32_t mode : {1, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    Conn conn(db.connString() + ";UseDeclareFetch=1;Fetch=2");
    Cmd select(conn);
    ASSERT_EQ(select.exec("SELECT x FROM generate_series(1, 10) x"), KTD_RC_SUCCESS);
    int32_t x = 0, ind = 0;
    tagKTDBINDING col{1, KTDPARAM_OUTPUT, {}, KTDLONG | uint32_t(KTDBIND_COLUMN), &x, &ind, 0,
                      4, nullptr,         0};
    int32_t set = -1, fetched = 0;
    ASSERT_EQ(module().cmd->KTDCmd_Bind(select.handle, 1, &col, &set), KTD_RC_SUCCESS);
    ASSERT_EQ(module().cmd->KTDCmd_Fetch(select.handle, set, KTDFETCH_NEXT, 0, &fetched),
              KTD_RC_SUCCESS);
    EXPECT_EQ(watcher.scalar(state), "idle in transaction");
    module().cmd->KTDCmd_CloseCursor(select.handle, mode);
    EXPECT_EQ(watcher.scalar(state), "idle");
  }
}

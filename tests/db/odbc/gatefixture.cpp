/*
 * Loads the module once per process and wraps its function tables in small objects that the tests
 * hold. module() fills the tables, Env creates an environment that reports to its own Sink, Conn
 * opens a connection inside an Env it owns, and Cmd adds a command to a Conn. Only Env frees
 * anything through the module, so connections and commands live until their environment goes. The
 * two SetUp methods choose the database first and connect second.
 */
#include "gatefixture.h"

#include <sqlext.h>

#include <cstdlib>

#include "os/osmodule.h"

namespace gatetest {

const Module& module() {
  // Runs on first use only. Each early return leaves the remaining pointers null, which callers
  // can test.
  static const Module m = [] {
    Module r;
    // Set before the load, so it is in place when the module's code first runs.
    setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
    r.lib = osModuleLoad("odbcgate.dll");
    if (!r.lib) return r;
    r.entry =
        reinterpret_cast<KTDGetModuleInterface_t>(osModuleSymbol(r.lib, "KTDGetModuleInterface"));
    if (!r.entry) return r;
    // An interface the module does not offer yields a null table instead of a null dereference.
    auto table = [&](const char* name) {
      const tagKTDModuleInterface* rec = r.entry(name, "odbcgate");
      return rec ? rec->table : nullptr;
    };
    r.env = static_cast<const tagIKTEnv*>(table("IKTEnv"));
    r.con = static_cast<const tagIKTCon*>(table("IKTCon"));
    r.cmd = static_cast<const tagIKTCmd*>(table("IKTCmd"));
    return r;
  }();
  return m;
}

namespace {

void keep(tagKTDErrorSink* sink, const tagKTDErrorInfo* error) {
  // The cast holds because only Sink's constructor installs this method table. The record is
  // copied, so it stays readable after the call.
  static_cast<Sink*>(sink)->errors.push_back(*error);
}

const tagIKTDErrorSink kSinkMethods = {keep};

}  // namespace

Sink::Sink() : tagKTDErrorSink{&kSinkMethods} {}

std::vector<std::string> Sink::messages() const {
  std::vector<std::string> out;
  for (const auto& e : errors) out.emplace_back(e.message);
  return out;
}

bool Sink::has(const std::string& text) const {
  for (const auto& e : errors)
    if (std::string(e.message).find(text) != std::string::npos) return true;
  return false;
}

tagKTDPROPERTY textProp(int32_t id, const char* text, uint8_t mode) {
  // The record keeps the pointer and not the text, so the string must outlive the call that reads
  // it.
  return {id, mode, 0, {}, KTDLPSTR, const_cast<char*>(text)};
}

tagKTDPROPERTY longProp(int32_t id, int32_t* value, uint8_t mode) {
  return {id, mode, 0, {}, KTDLONG, value};
}

Env::Env() {
  const Module& m = module();
  if (!m.env) {
    ADD_FAILURE() << "odbcgate.dll did not load: " << osModuleError();
    return;
  }
  int32_t encoding = KTDENC_OEM;
  tagKTDPROPERTY props[] = {longProp(KTDPROP_ODBC_VERSION, nullptr, KTDMODE_DEFAULT),
                            longProp(KTDPROP_CLIENT_ENCODING, &encoding)};
  EXPECT_EQ(m.env->KTDEnv_Create(&handle, 2, props, &sink), KTD_RC_SUCCESS);
}

Env::~Env() {
  // Stays null when the module did not load, and then there is nothing to free.
  if (handle) {
    EXPECT_EQ(module().env->KTDEnv_Free(handle), KTD_RC_SUCCESS);
  }
}

int32_t Env::connect(const std::string& connString, KTDHCN__** out) {
  tagKTDPROPERTY prop = textProp(KTDPROP_CONNECT_STRING, connString.c_str());
  return module().con->KTDCon_Create(handle, out, 1, &prop);
}

Conn::Conn(const std::string& connString) {
  int32_t rc = env.connect(connString, &handle);
  EXPECT_EQ(rc, KTD_RC_SUCCESS) << ::testing::PrintToString(env.sink.messages());
}

SQLHDBC Conn::hdbc() const {
  // Pointer-sized although the type passed is KTDLONG, since it receives a whole handle.
  intptr_t h = 0;
  EXPECT_EQ(module().con->KTDCon_GetAttribute(handle, KTDPROP_ODBC_HDBC, KTDLONG, &h),
            KTD_RC_SUCCESS);
  return reinterpret_cast<SQLHDBC>(h);
}

void Conn::exec(const std::string& sql) const {
  SQLHSTMT st;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc(), &st)));
  SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
  // Freed before the result is checked, because a failing ASSERT returns at once and would leak
  // the statement.
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql;
}

Cmd::Cmd(const Conn& c, std::vector<tagKTDPROPERTY> props) {
  EXPECT_EQ(module().cmd->KTDCmd_Create(c.handle, &handle, static_cast<int32_t>(props.size()),
                                        props.data()),
            KTD_RC_SUCCESS)
      << ::testing::PrintToString(c.env.sink.messages());
}

int32_t Cmd::exec(const std::string& text, int32_t accessorId, int32_t* rows, int32_t mode) {
  std::vector<tagKTDPROPERTY> props = {textProp(KTDPROP_SQL_TEXT, text.c_str()),
                                       longProp(KTDPROP_EXEC_MODE, &mode)};
  // Added only on request, so the module never gets a null place for the count.
  if (rows) props.push_back({KTDPROP_ROWS_AFFECTED, KTDMODE_REQUIRED, 0, {}, 1024, rows});
  return module().cmd->KTDCmd_Execute(handle, static_cast<int32_t>(props.size()), props.data(),
                                      accessorId);
}

void OnDatabase::SetUp() {
  if (std::string(GetParam()) == "PostgreSQL") {
    KT_REQUIRE_PG();
    pg_ = std::make_unique<kttest::PgDatabase>("gate");
    cs_ = pg_->connString();
  } else {
    cs_ = kttest::sqliteConnString(dir_);
  }
}

void OnConnection::SetUp() {
  OnDatabase::SetUp();
  // A skip in the base method returns only from that method, so without this check a connection
  // would be tried with an empty string.
  if (IsSkipped()) return;
  conn_ = std::make_unique<Conn>(cs_);
}

}  // namespace gatetest

// Shared pieces of the odbcgate tests: the module loaded by name, an error
// sink that keeps what it receives, and property records.
#pragma once

#include <sql.h>

#include <memory>
#include <string>
#include <vector>

#include "ktdproto.h"
#include "kttest.h"

namespace gatetest {

// The module as the client reaches it: "odbcgate.dll" through the module
// loader, and its three tables.
struct Module {
  void* lib = nullptr;
  KTDGetModuleInterface_t entry = nullptr;
  const tagIKTEnv* env = nullptr;
  const tagIKTCon* con = nullptr;
  const tagIKTCmd* cmd = nullptr;
};
const Module& module();

// Keeps a copy of every error record the module reports.
struct Sink : tagKTDErrorSink {
  Sink();
  std::vector<tagKTDErrorInfo> errors;
  std::vector<std::string> messages() const;
  // True when some record's message contains text.
  bool has(const std::string& text) const;
};

tagKTDPROPERTY textProp(int32_t id, const char* text, uint8_t mode = KTDMODE_REQUIRED);
tagKTDPROPERTY longProp(int32_t id, int32_t* value, uint8_t mode = KTDMODE_REQUIRED);

// An environment of the named-loaded module, freed at the end.
struct Env {
  Sink sink;
  KTDHEN__* handle = nullptr;
  Env();
  ~Env();
  // Connects with a full connection string; the result code.
  int32_t connect(const std::string& connString, KTDHCN__** out);
};

// An open connection (the test fails when it cannot connect).
struct Conn {
  Env env;
  KTDHCN__* handle = nullptr;
  explicit Conn(const std::string& connString);
  SQLHDBC hdbc() const;
  // Runs one statement on the module's own ODBC connection.
  void exec(const std::string& sql) const;
};

// A command on an open connection, freed with it.
struct Cmd {
  KTDHCM__* handle = nullptr;
  Cmd(const Conn& c, std::vector<tagKTDPROPERTY> props = {});
  // Executes text directly (no parameters, or the set accessorId); the code.
  int32_t exec(const std::string& text, int32_t accessorId = -1, int32_t* rows = nullptr,
               int32_t mode = KTDEXEC_DIRECT);
};

// A fresh database of the kind the parameter names, "SQLite" (a temporary
// file) or "PostgreSQL" (skipped without a server); both names are also what
// the databases call themselves.
class OnDatabase : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  std::string cs_;

 private:
  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> pg_;
};

// The fresh database with the module connected to it.
class OnConnection : public OnDatabase {
 protected:
  void SetUp() override;
  bool pg() const { return std::string(GetParam()) == "PostgreSQL"; }
  const tagIKTCmd& t() const { return *module().cmd; }
  std::unique_ptr<Conn> conn_;
};

#define GATE_ON_BOTH_DATABASES(suite)                                                   \
  INSTANTIATE_TEST_SUITE_P(Databases, suite, ::testing::Values("SQLite", "PostgreSQL"), \
                           [](const auto& info) { return std::string(info.param); })

}  // namespace gatetest

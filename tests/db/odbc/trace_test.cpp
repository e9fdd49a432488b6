// What the module writes to its trace channel, through the test double of
// the trace library beside the test program: errors, executions and
// parameter values, and never the connection text.
#include <cstdlib>

#include "gatefixture.h"
#include "slots.h"
#include "trace/kttrace.h"

using namespace gatetest;

namespace {

// Creates, inserts and fails a select with tracing on, then searches the log file the trace double
// wrote. The checks come last because the expected lines include the release, so the environment
// has to be freed first.
TEST(ModuleTrace, TracesErrorsExecutionsAndParametersButNoSecrets) {
  kttest::TempDir dir;
  const std::string log = dir.file("trace.log");
  // Both variables are set before the first module call, so they are in place whenever the double
  // reads them.
  setenv("KTTRACE_DOUBLE_LOG", log.c_str(), 1);
  setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
  Sink sink;
  tagKTDPROPERTY envProp = longProp(KTDPROP_ODBC_VERSION, nullptr, KTDMODE_DEFAULT);
  KTDHEN__* env = nullptr;
  ASSERT_EQ(odbcEnvTable.KTDEnv_Create(&env, 1, &envProp, &sink), KTD_RC_SUCCESS);
  TraceEnable(true);
  // Plants a password in the connection text, so that the final search has a secret to look for.
  std::string cs = kttest::sqliteConnString(dir) + ";PWD=s3cret";
  tagKTDPROPERTY conProp = textProp(KTDPROP_CONNECT_STRING, cs.c_str());
  KTDHCN__* con = nullptr;
  ASSERT_EQ(odbcConTable.KTDCon_Create(env, &con, 1, &conProp), KTD_RC_SUCCESS);
  KTDHCM__* cmd = nullptr;
  ASSERT_EQ(odbcCmdTable.KTDCmd_Create(con, &cmd, 0, nullptr), KTD_RC_SUCCESS);

  int32_t direct = KTDEXEC_DIRECT;
  auto exec = [&](const char* sql, int32_t set) {
    tagKTDPROPERTY p[] = {textProp(KTDPROP_SQL_TEXT, sql), longProp(KTDPROP_EXEC_MODE, &direct)};
    return odbcCmdTable.KTDCmd_Execute(cmd, 2, p, set);
  };
  ASSERT_EQ(exec("CREATE TABLE t (id INTEGER, name VARCHAR(20))", -1), 3);
  // The lengths count bytes: 4 for the integer, 5 for "acct" with its terminating zero, in a
  // buffer of 20.
  int32_t id = 42, idInd = 4, nameInd = 5;
  char name[20] = "acct";
  tagKTDBINDING b[] = {{1, KTDPARAM_INPUT, {}, KTDLONG, &id, &idInd, 0, 4, nullptr, 0},
                       {2, KTDPARAM_INPUT, {}, KTDLPSTR, name, &nameInd, 0, 20, nullptr, 0}};
  int32_t set = -1;
  ASSERT_EQ(odbcCmdTable.KTDCmd_Bind(cmd, 2, b, &set), 3);
  ASSERT_EQ(exec("INSERT INTO t VALUES (?, ?)", set), 3);
  // The table does not exist. This failure produces the exception and SQL error lines expected
  // below.
  EXPECT_EQ(exec("SELECT * FROM no_such_table", -1), 4);
  TraceEnable(false);
  ASSERT_EQ(odbcEnvTable.KTDEnv_Free(env), KTD_RC_SUCCESS);
  unsetenv("KTTRACE_DOUBLE_LOG");
  unsetenv("KTTRACE_DOUBLE_ANALISE");

  std::string text = kttest::readFile(log);
  // Each fragment is searched for from the start of the log, so their order is not checked.
  for (const char* want :
       {"trace KTDODBC|KtdCmdSp|", "|Parameter|Input|4|#1, type KTDLONG, value: 42",
        "|Parameter|Input|4|#2, type KTDLPSTR, value: acct", "|SQL|Execute|1|Result= 0",
        "|KTDEngine|Exception|1|Exception: General fault.", "|SQL|Error|1|Text: \"",
        "TraceInit MultIns", "TraceRelease KTDODBC"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

}  // namespace

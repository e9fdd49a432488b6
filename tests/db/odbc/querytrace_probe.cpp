// Runs a fixed set of statements through the module on the SQLite database
// named by the argument, with tracing switched on; the statement trace mode
// comes from "ktreq.ini" in the current directory, which a process reads
// once.  Each statement is preceded by an execution of "SELECT 'step N'" so
// that the reader can tell the steps apart.
#include <cstdio>
#include <string>

#include "slots.h"
#include "trace/kttrace.h"

namespace {

tagKTDPROPERTY text(int32_t id, const char* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, const_cast<char*>(value)};
}

tagKTDPROPERTY number(int32_t id, int32_t* value) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLONG, value};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tagKTDPROPERTY envProp{KTDPROP_ODBC_VERSION, KTDMODE_DEFAULT, 0, {}, KTDLONG, nullptr};
  KTDHEN__* env = nullptr;
  if (odbcEnvTable.KTDEnv_Create(&env, 1, &envProp, nullptr) != KTD_RC_SUCCESS) return 1;
  TraceEnable(true);
  tagKTDPROPERTY conProp = text(KTDPROP_CONNECT_STRING, argv[1]);
  KTDHCN__* con = nullptr;
  KTDHCM__* cmd = nullptr;
  if (odbcConTable.KTDCon_Create(env, &con, 1, &conProp) != KTD_RC_SUCCESS ||
      odbcCmdTable.KTDCmd_Create(con, &cmd, 0, nullptr) != KTD_RC_SUCCESS)
    return 1;

  int32_t direct = KTDEXEC_DIRECT;
  auto exec = [&](const std::string& sql, int32_t set) {
    tagKTDPROPERTY p[] = {text(KTDPROP_SQL_TEXT, sql.c_str()), number(KTDPROP_EXEC_MODE, &direct)};
    return odbcCmdTable.KTDCmd_Execute(cmd, 2, p, set);
  };
  int32_t id = 5, idInd = 4, nullInd = KTD_IND_NULL, noteInd = 4;
  char note[8] = "abc";
  tagKTDBINDING one[] = {{1, KTDPARAM_INPUT, {}, KTDLONG, &id, &idInd, 0, 4, nullptr, 0}};
  tagKTDBINDING nullNote[] = {
      {1, KTDPARAM_INPUT, {}, KTDLPSTR, note, &nullInd, 0, sizeof note, nullptr, 0}};
  tagKTDBINDING textNote[] = {
      {1, KTDPARAM_INPUT, {}, KTDLPSTR, note, &noteInd, 0, sizeof note, nullptr, 0}};
  int32_t idSet = -1, nullSet = -1, textSet = -1;
  odbcCmdTable.KTDCmd_Bind(cmd, 1, one, &idSet);
  odbcCmdTable.KTDCmd_Bind(cmd, 1, nullNote, &nullSet);
  odbcCmdTable.KTDCmd_Bind(cmd, 1, textNote, &textSet);

  std::string padding;
  for (int i = 0; i < 9000; ++i) padding += static_cast<char>('a' + i % 26);
  const struct {
    std::string sql;
    int32_t set;
  } steps[] = {
      {"CREATE TABLE t (id INTEGER, note VARCHAR(20))", -1},
      {"UPDATE t SET id = ? WHERE note = 'what?'", idSet},
      {"SELECT id FROM t WHERE id = ? OR id = ?", idSet},
      {"SELECT id FROM t WHERE note = 'open", idSet},
      {"UPDATE t SET note = ? WHERE id = 7", nullSet},
      {"SELECT id FROM t WHERE note = ? OR note = '" + padding + "'", textSet},
  };
  int n = 0;
  for (const auto& s : steps) {
    exec("SELECT 'step " + std::to_string(++n) + "'", -1);
    exec(s.sql, s.set);
  }
  TraceEnable(false);
  return odbcEnvTable.KTDEnv_Free(env) == KTD_RC_SUCCESS ? 0 : 1;
}

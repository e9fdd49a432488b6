// The work tables of a run, dropped before the stages and after them.
#include "parmdb.h"
#include "protocol.h"
#include "registryrun.h"
#include "runargs.h"

namespace {

// Later DROP statements use unqualified table names, so the schema set here decides whose tables
// go.
void setSchema(const char* schema) {
  ExecSql(FormatText("ALTER SESSION SET CURRENT_SCHEMA = %s", schema).c_str(), nullptr, true);
}

void dropTables(std::initializer_list<const char*> tables) {
  for (const char* table : tables)
    ExecSql(FormatText("DROP TABLE %s", table).c_str(), nullptr, false);
}

}  // namespace

void DropWorkTables(bool logTables) {
  setSchema(Args().target);
  // The log tables go only when the caller asks.
  if (logTables)
    dropTables({"DELETE_PARM_LOG", "UPDATE_PARM_LOG_RP", "UPDATE_PARM_LOG_RV", "INSERT_PARM_LOG"});
  dropTables({"DREGPARM_USER_TEMP"});
  // Both schemas have a DREGPARM_USER_TEMP to drop, so this switch must stay between the two
  // calls; the session is left on dist.
  setSchema(Args().dist);
  dropTables({"PARMSYNC_TEMP_DEL", "PARMSYNC_TEMP_UPD", "PARMSYNC_TEMP_INS", "DREGPARM_USER_TEMP"});
}

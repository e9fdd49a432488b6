// The stages of a run: the informational section, the preparation and the
// three package calls.
#include "ansitext.h"
#include "parmdb.h"
#include "progresswin.h"
#include "protocol.h"
#include "registryrun.h"
#include "reports.h"
#include "runargs.h"
#include "settings.h"

namespace {

void ruler() { ProtocolLine(std::string(150, '-')); }

void stage(const char* text) { ShowProgress(AnsiText(text).c_str()); }

bool detailsOn() { return Options().parmDetails || Options().valueDetails; }

// The quotes are part of the value, as it is pasted into the PL/SQL text as a string literal.
const char* flag(bool on) { return on ? "'TRUE'" : "'FALSE'"; }

bool exec(const std::string& statement) { return ExecSql(statement.c_str(), nullptr, true) == 1; }

// The work table of names in the current schema, named by the
// distribution's GetFullName.
bool createNameTable() {
  return exec(FormatText(
      "CREATE TABLE DREGPARM_USER_TEMP AS SELECT T_KEYID, %s.GetFullName( T_KEYID ) T_NAME, T_TYPE "
      "FROM DREGPARM_DBT",
      Args().dist));
}

// One procedure of the distribution's package.
bool callPackage(const char* procedure, bool apply) {
  // With dist RS, details off and apply true, "delete_parm" becomes: begin
  // "RS".PARMSYNC.delete_parm( 'FALSE', 'TRUE' ); end;
  return exec(FormatText("begin \"%s\".PARMSYNC.%s( %s, %s ); end;", Args().dist, procedure,
                         flag(detailsOn()), flag(apply)));
}

// Each procedure is called even when its option is off; the option only sets the second argument.
// The first failure ends the sequence. The report on inserted parameters is left to RunUpdate.
bool runStages() {
  const ParmOptions& o = Options();
  HideProgress();
  stage("PARMSYNC: Обработка лишних параметров");
  if (!callPackage("delete_parm", o.del)) return false;
  ReportParmList("DELETE_PARM_LOG");
  HideProgress();
  stage("PARMSYNC: Обработка измененных параметров");
  if (!callPackage("update_parm", o.update)) return false;
  ReportParmUpdates();
  HideProgress();
  stage("PARMSYNC: Обработка новых параметров");
  return callPackage("insert_parm", o.add);
}

}  // namespace

int PrepareUpdate() {
  if (!RunSqlScript()) return 0;
  ruler();
  ProtocolLine(AnsiText("Далее следует информация непосредственно по процессу обновления."));
  ProtocolLine();
  const RunArgs& a = Args();
  exec(FormatText("ALTER SESSION SET CURRENT_SCHEMA = %s", a.dist));
  // Builds the name table in each schema and compares them, stopping at the first failure. From
  // the second ALTER SESSION on, unqualified names mean the target. If the target has A and B and
  // the distribution B and C, DEL gets the key of A, UPD pairs the keys of B and INS gets the key
  // of C. NVL matters because one null in a NOT IN list would leave no row selected.
  const bool done =
      createNameTable() && exec(FormatText("ALTER SESSION SET CURRENT_SCHEMA = %s", a.target)) &&
      createNameTable() &&
      exec(FormatText("CREATE TABLE %s.PARMSYNC_TEMP_DEL AS SELECT T_KEYID FROM DREGPARM_USER_TEMP "
                      "WHERE T_NAME NOT IN ( SELECT NVL(T_NAME,' ') FROM %s.DREGPARM_USER_TEMP )",
                      a.dist, a.dist)) &&
      exec(FormatText("CREATE TABLE %s.PARMSYNC_TEMP_UPD AS SELECT a.T_KEYID T_DSTID, b.T_KEYID "
                      "T_SRCID FROM DREGPARM_USER_TEMP a, %s.DREGPARM_USER_TEMP b WHERE a.T_NAME = "
                      "b.T_NAME",
                      a.dist, a.dist)) &&
      exec(FormatText("CREATE TABLE %s.PARMSYNC_TEMP_INS AS SELECT T_KEYID FROM "
                      "%s.DREGPARM_USER_TEMP WHERE T_NAME NOT IN( SELECT NVL(T_NAME,' ') FROM "
                      "DREGPARM_USER_TEMP )",
                      a.dist, a.dist)) &&
      exec(FormatText("ALTER PACKAGE \"%s\".PARMSYNC COMPILE", a.dist));
  return done ? 1 : 0;
}

int RunUpdate() {
  stage("PARMSYNC: Подготовка к обновлению");
  ruler();
  ProtocolLine(AnsiText(
      "Внимание! Информация в данной секции протокола носит чисто информативный характер,"));
  ProtocolLine(AnsiText("и наличие в ней ошибок не влияет на корректность работы программы."));
  ProtocolLine();
  // Comes before the preparation, whose CREATE TABLE statements fail if a table of that name is
  // still there.
  DropWorkTables(true);
  GrantInherit();
  // The stages run only after a complete preparation. The revoke that follows is outside this
  // condition, so it pairs with the grant on failure too.
  const bool done = PrepareUpdate() && runStages();
  RevokeInherit();
  if (done) {
    // Read before the work tables are dropped below. After a failure this whole block is skipped,
    // with no totals written.
    ReportParmList("INSERT_PARM_LOG");
    HideProgress();
    stage("PARMSYNC: Завершающие операции");
    DropWorkTables(detailsOn());
    if (detailsOn()) WriteTotals();
  }
  HideProgress();
  return done ? 1 : 0;
}

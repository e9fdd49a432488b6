// Whole runs of UpdateRegistry from libparmsync.so on the test PostgreSQL
// through the Oracle test shim, whose rule file turns the Oracle-only
// statements into PostgreSQL's: a target schema and a distribution schema
// with their registries, GetFullName, NVL, v$instance and PL/pgSQL
// stand-ins for the PARMSYNC package.  The shim's log is the record of
// what was sent, in order; the protocol is compared as CP1251 text.
#include <regex>

#include "odbcplain.h"
#include "orafixture.h"
#include "parmfixture.h"
#include "runfixture.h"

using parmtest::ansi;
using parmtest::RunFolders;

namespace {

// Oracle's words for PostgreSQL.
const char kRewriteRules[] =
    "^ALTER SESSION SET CURRENT_SCHEMA = (\\w+)$ => SET search_path TO $1, public\n"
    "^(GRANT|REVOKE) INHERIT PRIVILEGES .*$ => SELECT 1\n"
    "^ALTER PACKAGE .*$ => SELECT 1\n"
    "^begin \"(\\w+)\"\\.PARMSYNC\\.(\\w+)\\( (.*) \\); end;$ => CALL $1.parmsync_$2($3)\n";

// The package's procedures fill the target's log tables (details 'TRUE')
// and change its registry (apply 'TRUE'); a row of dist.parmsync_fail
// makes the procedure it names fail.
const char* const kSchema[] = {
    "CREATE SCHEMA tgt",
    "CREATE SCHEMA dist",
    "CREATE TABLE tgt.dregparm_dbt(t_keyid integer, t_name varchar(60) NOT NULL, t_type integer)",
    "CREATE TABLE dist.dregparm_dbt(t_keyid integer, t_name varchar(60) NOT NULL, t_type integer)",
    "CREATE TABLE dist.parmsync_fail(t_proc varchar(30))",
    "CREATE FUNCTION public.nvl(anyelement, anyelement) RETURNS anyelement LANGUAGE sql AS "
    "'SELECT coalesce($1, $2)'",
    "CREATE FUNCTION dist.getfullname(key integer) RETURNS varchar LANGUAGE plpgsql STABLE AS "
    "'BEGIN RETURN (SELECT t_name FROM dregparm_dbt WHERE t_keyid = key); END'",
    "CREATE FUNCTION dist.parmsync_check(proc text) RETURNS void LANGUAGE plpgsql AS "
    "'BEGIN IF EXISTS (SELECT 1 FROM dist.parmsync_fail WHERE t_proc = proc) THEN "
    "RAISE EXCEPTION ''PARMSYNC.% failed'', proc; END IF; END'",
    "CREATE PROCEDURE dist.parmsync_delete_parm(details text, apply text) LANGUAGE plpgsql AS '"
    "BEGIN PERFORM dist.parmsync_check(''delete_parm'');"
    " CREATE TABLE delete_parm_log(t_name varchar(60), t_cnt integer);"
    " IF details = ''TRUE'' THEN INSERT INTO delete_parm_log SELECT u.t_name, 1"
    "  FROM dregparm_user_temp u JOIN dist.parmsync_temp_del d USING (t_keyid); END IF;"
    " IF apply = ''TRUE'' THEN DELETE FROM dregparm_dbt"
    "  WHERE t_keyid IN (SELECT t_keyid FROM dist.parmsync_temp_del); END IF; END'",
    "CREATE PROCEDURE dist.parmsync_update_parm(details text, apply text) LANGUAGE plpgsql AS '"
    "BEGIN PERFORM dist.parmsync_check(''update_parm'');"
    " CREATE TABLE update_parm_log_rp(t_name varchar(60), t_type integer, t_newtype integer,"
    "  t_blocked char(1), t_newblocked char(1));"
    " CREATE TABLE update_parm_log_rv(t_name varchar(60), t_num integer, t_blocked char(1),"
    "  t_type integer, t_value varchar(60), t_opr char(3));"
    " IF details = ''TRUE'' THEN"
    "  INSERT INTO update_parm_log_rp SELECT a.t_name, a.t_type, b.t_type, ''N'', ''N''"
    "   FROM dist.parmsync_temp_upd p JOIN dregparm_user_temp a ON a.t_keyid = p.t_dstid"
    "   JOIN dist.dregparm_user_temp b ON b.t_keyid = p.t_srcid WHERE a.t_type <> b.t_type;"
    "  INSERT INTO update_parm_log_rv SELECT t_name, 1, ''N'', t_newtype, ''v'', ''UPD''"
    "   FROM update_parm_log_rp; END IF;"
    " IF apply = ''TRUE'' THEN UPDATE dregparm_dbt r SET t_type = b.t_type"
    "  FROM dist.parmsync_temp_upd p JOIN dist.dregparm_user_temp b ON b.t_keyid = p.t_srcid"
    "  WHERE r.t_keyid = p.t_dstid; END IF; END'",
    "CREATE PROCEDURE dist.parmsync_insert_parm(details text, apply text) LANGUAGE plpgsql AS '"
    "BEGIN PERFORM dist.parmsync_check(''insert_parm'');"
    " CREATE TABLE insert_parm_log(t_name varchar(60), t_cnt integer);"
    " IF details = ''TRUE'' THEN INSERT INTO insert_parm_log SELECT u.t_name, 1"
    "  FROM dist.dregparm_user_temp u JOIN dist.parmsync_temp_ins i USING (t_keyid); END IF;"
    " IF apply = ''TRUE'' THEN INSERT INTO dregparm_dbt SELECT t_keyid, t_name, t_type"
    "  FROM dist.dregparm_dbt WHERE t_keyid IN (SELECT t_keyid FROM dist.parmsync_temp_ins);"
    " END IF; END'",
};

// The log tables and one DREGPARM_USER_TEMP sit in the target schema, the PARMSYNC_TEMP tables and
// the other DREGPARM_USER_TEMP in the distribution schema. SetUp drops the whole list and tests
// check it after a run, so a new work table belongs here too.
const char* const kWorkTables[] = {
    "tgt.delete_parm_log",    "tgt.update_parm_log_rp", "tgt.update_parm_log_rv",
    "tgt.insert_parm_log",    "tgt.dregparm_user_temp", "dist.parmsync_temp_del",
    "dist.parmsync_temp_upd", "dist.parmsync_temp_ins", "dist.dregparm_user_temp"};

const char kAllOn[] =
    "BATCHMODE=ON\nADD=ON\nUPDATE=ON\nDELETE=ON\nPARMDETAILS=ON\nVALUEDETAILS=ON\n";
const char kFailed[] = "Обновление реестра завершено с ошибкой";
const std::string kRuler = std::string(150, '-') + "\n";

// The statements of the informational section up to the version query.
const char kDropsSent[] =
    "ALTER SESSION SET CURRENT_SCHEMA = TGT\n"
    "DROP TABLE DELETE_PARM_LOG\n"
    "DROP TABLE UPDATE_PARM_LOG_RP\n"
    "DROP TABLE UPDATE_PARM_LOG_RV\n"
    "DROP TABLE INSERT_PARM_LOG\n"
    "DROP TABLE DREGPARM_USER_TEMP\n"
    "ALTER SESSION SET CURRENT_SCHEMA = DIST\n"
    "DROP TABLE PARMSYNC_TEMP_DEL\n"
    "DROP TABLE PARMSYNC_TEMP_UPD\n"
    "DROP TABLE PARMSYNC_TEMP_INS\n"
    "DROP TABLE DREGPARM_USER_TEMP\n"
    "select version from v$instance\n";

// The client script's statements, through the built-in runner.
const char kScriptSent[] =
    "ALTER SESSION SET CURRENT_SCHEMA = DIST\n"
    "SELECT t_name FROM DIST.dregparm_dbt ORDER BY t_keyid\n";

// The preparation's statements.
const char kPreparationSent[] =
    "ALTER SESSION SET CURRENT_SCHEMA = DIST\n"
    "CREATE TABLE DREGPARM_USER_TEMP AS SELECT T_KEYID, DIST.GetFullName( T_KEYID ) T_NAME, "
    "T_TYPE FROM DREGPARM_DBT\n"
    "ALTER SESSION SET CURRENT_SCHEMA = TGT\n"
    "CREATE TABLE DREGPARM_USER_TEMP AS SELECT T_KEYID, DIST.GetFullName( T_KEYID ) T_NAME, "
    "T_TYPE FROM DREGPARM_DBT\n"
    "CREATE TABLE DIST.PARMSYNC_TEMP_DEL AS SELECT T_KEYID FROM DREGPARM_USER_TEMP WHERE T_NAME "
    "NOT IN ( SELECT NVL(T_NAME,' ') FROM DIST.DREGPARM_USER_TEMP )\n"
    "CREATE TABLE DIST.PARMSYNC_TEMP_UPD AS SELECT a.T_KEYID T_DSTID, b.T_KEYID T_SRCID FROM "
    "DREGPARM_USER_TEMP a, DIST.DREGPARM_USER_TEMP b WHERE a.T_NAME = b.T_NAME\n"
    "CREATE TABLE DIST.PARMSYNC_TEMP_INS AS SELECT T_KEYID FROM DIST.DREGPARM_USER_TEMP WHERE "
    "T_NAME NOT IN( SELECT NVL(T_NAME,' ') FROM DREGPARM_USER_TEMP )\n"
    "ALTER PACKAGE \"DIST\".PARMSYNC COMPILE\n";

// The option block with the options' marks in file order.
std::string optionBlock(const char* marks) {
  const char* const lines[] = {
      "  ONLYTEST     = [%c] (только тестировать)\n",
      "  ADD          = [%c] (добавлять новые параметры)\n",
      "  UPDATE       = [%c] (обновлять текущие параметры)\n",
      "  DELETE       = [%c] (удалять лишние текущие параметры)\n",
      "  PARMDETAILS  = [%c] (выводить в отчет информацию по параметрам)\n",
      "  VALUEDETAILS = [%c] (выводить в отчет информацию о значениях параметров)\n",
      "  BATCHMODE    = [%c] (не выводить интерактивных окон пользователю)\n"};
  std::string out = "Параметры работы:\n";
  // marks must hold seven characters, one for each line above. " XXXXXX" leaves ONLYTEST blank and
  // marks the other six. The %c is a place to search for, not a printf conversion, and its two
  // bytes give way to one.
  for (int i = 0; i < 7; ++i) {
    std::string line = lines[i];
    out += line.replace(line.find("%c"), 2, 1, marks[i]);
  }
  return out + "\n";
}

// The informational section of a run that finds no work table, up to the
// INHERIT lines.
std::string dropEntries() {
  std::string out = kRuler +
                    "Внимание! Информация в данной секции протокола носит чисто информативный "
                    "характер,\n"
                    "и наличие в ней ошибок не влияет на корректность работы программы.\n\n";
  // The order is that of kDropsSent. DREGPARM_USER_TEMP comes twice because it is dropped once in
  // each schema, and the session's current schema tells the two apart.
  for (const char* table : {"DELETE_PARM_LOG", "UPDATE_PARM_LOG_RP", "UPDATE_PARM_LOG_RV",
                            "INSERT_PARM_LOG", "DREGPARM_USER_TEMP", "PARMSYNC_TEMP_DEL",
                            "PARMSYNC_TEMP_UPD", "PARMSYNC_TEMP_INS", "DREGPARM_USER_TEMP"}) {
    std::string lower = table;
    // PostgreSQL folds unquoted names to lower case and reports them so, while the statement keeps
    // its upper case. The cast keeps a negative value from tolower, for which the result is
    // undefined.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // In this section an entry has no "Ошибка при выполнении SQL-запроса" heading, unlike the
    // entry of a failed package call later in the run.
    out += std::string("DROP TABLE ") + table + "\n    ERROR: table \"" + lower +
           "\" does not exist;\nError while executing the query\n";
  }
  return out;
}

// One database with its schemas serves the whole suite, while the registries, the version, the
// script and the shim's log are set afresh before each test. Set-up and checks use plain
// connections; the run goes through the shim, and its log and the protocol show what was done.
class ParmOracleRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server the statics stay null, and SetUp must then stop before it uses them.
    if (kttest::pgServerConnString().empty()) return;
    db_ = new oratest::OraDatabase("parmrun", false);
    kttest::OdbcPlain plain(db_->plainConnString());
    // Schemas come before the tables and functions in them. The routines name dregparm_dbt and the
    // log tables without a schema, and PL/pgSQL looks them up when it runs. So the search_path set
    // by the first rewrite rule decides whose registry GetFullName reads and where a procedure
    // creates its logs.
    for (const char* statement : kSchema) plain.exec(statement);
    rules_ = new kttest::TempDir;
    // Each line is a pattern and its replacement, split by =>. The last one turns begin
    // "DIST".PARMSYNC.delete_parm( 'TRUE', 'TRUE' ); end; into CALL
    // DIST.parmsync_delete_parm('TRUE', 'TRUE'), which PostgreSQL folds to the lower-case name in
    // kSchema.
    kttest::writeFile(rules_->file("rules"), kRewriteRules);
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
    delete rules_;
    rules_ = nullptr;
  }
  void SetUp() override {
    // This has to come first: without a server db_ and rules_ are null, and the lines below use
    // them.
    KT_REQUIRE_PG();
    rewrite_ =
        std::make_unique<kttest::ScopedEnv>("KT_ORASHIM_REWRITE", rules_->file("rules").c_str());
    // A registry with one parameter of each kind: extra in the target, the
    // same, changed in type, and new in the distribution.
    for (const char* table : kWorkTables) sql({std::string("DROP TABLE IF EXISTS ") + table});
    // The two sides share names but not keys: B.SAME is 2 and 12, C.CHANGED 3 and 13. Matching
    // goes by name, so PARMSYNC_TEMP_DEL gets 1, PARMSYNC_TEMP_UPD the pairs (2, 12) and (3, 13),
    // and PARMSYNC_TEMP_INS 14.
    sql({"DELETE FROM tgt.dregparm_dbt", "DELETE FROM dist.dregparm_dbt",
         "DELETE FROM dist.parmsync_fail",
         "INSERT INTO tgt.dregparm_dbt VALUES (1, 'A.EXTRA', 0), (2, 'B.SAME', 2), "
         "(3, 'C.CHANGED', 1)",
         "INSERT INTO dist.dregparm_dbt VALUES (12, 'B.SAME', 2), (13, 'C.CHANGED', 4), "
         "(14, 'D.NEW', 3)"});
    version("19.3.0.0.0");
    // The first dot ends the variable's name and the second stays as the qualifier, so
    // &_DstSchema..dregparm_dbt becomes DIST.dregparm_dbt.
    f_.script("SELECT t_name FROM &_DstSchema..dregparm_dbt ORDER BY t_keyid;\n");
    // This comes last, so the log a test reads begins with the run's first statement.
    oratest::clearShimLog();
  }
  void TearDown() override { rewrite_.reset(); }

  static void sql(std::initializer_list<std::string> statements) {
    // This session is separate from the run's and does not follow its changes of schema, so the
    // statements passed in name the schema themselves.
    kttest::OdbcPlain plain(db_->plainConnString());
    for (const std::string& statement : statements) plain.exec(statement);
  }
  static void version(const std::string& text) {
    // CREATE OR REPLACE VIEW demands the column type it had before, and the cast fixes it for
    // texts of different lengths. The view sits in public, which the search_path rule keeps in
    // reach from either schema. text goes between quotes and must not hold one.
    sql({"CREATE OR REPLACE VIEW public.\"v$instance\" AS SELECT '" + text +
         "'::varchar(17) AS version"});
  }
  static bool exists(const char* table) {
    kttest::OdbcPlain plain(db_->plainConnString());
    // to_regclass gives NULL for a missing table, where a SELECT from it would raise an error. "1"
    // is how true arrives as text.
    return plain.scalar(std::string("SELECT to_regclass('") + table + "') IS NOT NULL") == "1";
  }
  static std::string registry(const char* schema) {
    kttest::OdbcPlain plain(db_->plainConnString());
    std::string out;
    for (const auto& row : plain.query(std::string("SELECT t_keyid, t_name, t_type FROM ") +
                                       schema + ".dregparm_dbt ORDER BY t_keyid"))
      out += row[0] + " " + row[1] + " " + row[2] + "\n";
    return out;
  }
  parmtest::RegistryResult run() {
    // The user is passed as an argument of its own, so UID is cut from the string together with
    // the semicolon before it: "A=1;UID=x;B=2" becomes "A=1;B=2".
    static const std::regex uid(";?UID=[^;]*", std::regex::icase);
    parmtest::RegistryArgs args = f_.args(std::regex_replace(db_->shimConnString(), uid, ""));
    args.user = "postgres";
    // Given in lower case, yet the expected logs hold TGT: the run raises the schema's name to
    // upper case, while the user's name is sent as it stands.
    args.target = "tgt";
    return f_.run(args);
  }

  static oratest::OraDatabase* db_;
  static kttest::TempDir* rules_;
  std::unique_ptr<kttest::ScopedEnv> rewrite_;
  RunFolders f_;
};

oratest::OraDatabase* ParmOracleRun::db_ = nullptr;
kttest::TempDir* ParmOracleRun::rules_ = nullptr;

TEST_F(ParmOracleRun, WithEveryOptionOnThePackageAppliesAndTheProtocolReportsEachStage) {
  f_.settings(kAllOn);
  const auto r = run();
  EXPECT_EQ(r.out, "");
  // The version is asked before the GRANT and again before the REVOKE. The added parameters are
  // reported after the REVOKE. The clean-up repeats the opening drops without the version query,
  // which rfind("select") cuts off, as the other statements there have no lower-case select.
  EXPECT_EQ(oratest::shimLog(),
            std::string(kDropsSent) + "GRANT INHERIT PRIVILEGES ON USER postgres TO DIST\n" +
                kScriptSent + kPreparationSent +
                "begin \"DIST\".PARMSYNC.delete_parm( 'TRUE', 'TRUE' ); end;\n"
                "SELECT * FROM DELETE_PARM_LOG ORDER BY 1\n"
                "begin \"DIST\".PARMSYNC.update_parm( 'TRUE', 'TRUE' ); end;\n"
                "SELECT * FROM UPDATE_PARM_LOG_RP ORDER BY 1\n"
                "SELECT * FROM UPDATE_PARM_LOG_RV WHERE T_OPR = 'DEL' ORDER BY 1\n"
                "SELECT * FROM UPDATE_PARM_LOG_RV WHERE T_OPR = 'UPD' ORDER BY 1\n"
                "SELECT * FROM UPDATE_PARM_LOG_RV WHERE T_OPR = 'INS' ORDER BY 1\n"
                "begin \"DIST\".PARMSYNC.insert_parm( 'TRUE', 'TRUE' ); end;\n"
                "select version from v$instance\n"
                "REVOKE INHERIT PRIVILEGES ON USER postgres FROM DIST\n"
                "SELECT * FROM INSERT_PARM_LOG ORDER BY 1\n" +
                std::string(kDropsSent).substr(0, std::string(kDropsSent).rfind("select")));
  const std::string valueHeading =
      " Наименование параметра    |    Опер |      Блок. |        Тип | Значение\n\n";
  // The drops at the end succeed and leave nothing in the protocol, unlike the same drops at the
  // start. C.CHANGED goes from type 1, DOUBLE, to 4, FLAG, and its one UPD row is the changed
  // value in the totals.
  EXPECT_EQ(
      f_.protocol(),
      ansi(optionBlock(" XXXXXX") + dropEntries() +
           "Назначение привилегий INHERIT\n"
           "B.SAME\nC.CHANGED\nD.NEW\n" +
           kRuler +
           "Далее следует информация непосредственно по процессу обновления.\n"
           "\n"
           "\nУдалены следующие параметры:\n\n"
           " Наименование параметра    |  Количество значений |\n"
           " A.EXTRA                   |                    1 |\n"
           "\n"
           "\nОбновлены следующие параметры:\n\n"
           " Наименование параметра    |        Тип |   Тип изм. |      Блок. |  Блок изм. |\n\n"
           " C.CHANGED                 |     DOUBLE |       FLAG |          N |          N |\n"
           "\n"
           "Удалены следующие значения параметров:\n\n" +
           valueHeading + "\nОбновлены следующие значения параметров:\n\n" + valueHeading +
           " C.CHANGED                 |       1 |          N |       FLAG | v\n"
           "\nДобавлены следующие значения параметров:\n\n" +
           valueHeading +
           "\nСнятие привилегий INHERIT\n"
           "\nДобавлены следующие параметры:\n\n"
           " Наименование параметра    |  Количество значений |\n"
           " D.NEW                     |                    1 |\n"
           "\n" +
           kRuler +
           "\n"
           "Всего добавлено новых параметров: 1\n"
           "Всего добавлено новых значений:   1\n"
           "\n"
           "Всего обновлено измененных параметров: 1\n"
           "Всего обновлено измененных значений:   1\n"
           "\n"
           "Всего удалено лишних параметров: 1\n"
           "Всего удалено лишних значений:   1\n"));
  // Key 1 is deleted, key 3 stays and takes the type of key 13, and D.NEW comes over with the
  // distribution's key 14.
  EXPECT_EQ(registry("tgt"), "2 B.SAME 2\n3 C.CHANGED 4\n14 D.NEW 3\n");
  for (const char* table : kWorkTables) EXPECT_FALSE(exists(table)) << table;
}

TEST_F(ParmOracleRun, WithEveryOptionOffNothingChangesAndOnlyTheSectionsAreWritten) {
  // A server of version 11.2 gets neither GRANT nor REVOKE, though its version is still asked
  // twice.
  version("11.2.0.4.0");
  f_.settings("BATCHMODE=ON\n");
  const auto r = run();
  EXPECT_EQ(r.out, "");
  const std::string drops = kDropsSent;
  // Without details no log table is read, and the closing drops leave the four log tables out, so
  // they are still there at the end of the test.
  EXPECT_EQ(oratest::shimLog(),
            drops + kScriptSent + kPreparationSent +
                "begin \"DIST\".PARMSYNC.delete_parm( 'FALSE', 'FALSE' ); end;\n"
                "begin \"DIST\".PARMSYNC.update_parm( 'FALSE', 'FALSE' ); end;\n"
                "begin \"DIST\".PARMSYNC.insert_parm( 'FALSE', 'FALSE' ); end;\n"
                "select version from v$instance\n"
                "ALTER SESSION SET CURRENT_SCHEMA = TGT\n"
                "DROP TABLE DREGPARM_USER_TEMP\n"
                "ALTER SESSION SET CURRENT_SCHEMA = DIST\n"
                "DROP TABLE PARMSYNC_TEMP_DEL\n"
                "DROP TABLE PARMSYNC_TEMP_UPD\n"
                "DROP TABLE PARMSYNC_TEMP_INS\n"
                "DROP TABLE DREGPARM_USER_TEMP\n");
  // The procedures got FALSE for both arguments, so the protocol stops after the opening line of
  // the update section: no tables, no second ruler and no totals.
  EXPECT_EQ(f_.protocol(),
            ansi(optionBlock("      X") + dropEntries() + "B.SAME\nC.CHANGED\nD.NEW\n" + kRuler +
                 "Далее следует информация непосредственно по процессу обновления.\n\n"));
  EXPECT_EQ(registry("tgt"), "1 A.EXTRA 0\n2 B.SAME 2\n3 C.CHANGED 1\n");
  for (const char* table : {"tgt.delete_parm_log", "tgt.update_parm_log_rp",
                            "tgt.update_parm_log_rv", "tgt.insert_parm_log"})
    EXPECT_TRUE(exists(table)) << table;
}

TEST_F(ParmOracleRun, TheServerVersionDecidesTheInheritGrant) {
  // 12.1 is the lowest version here that gets the grant. "12.1." is not accepted as a version: the
  // error is written twice, once for each query, and the run goes on without GRANT or REVOKE.
  const struct {
    const char* version;
    size_t grants;  // GRANT and REVOKE each
    size_t errors;  // version error lines
  } cases[] = {{"11.2", 0, 0}, {"19.3", 1, 0}, {"12.1", 1, 0}, {"12.1.", 0, 2}};
  // SetUp does not run between the cases. The log tables left by one case are removed by the
  // opening drops of the next, so the procedures can create them again.
  for (const auto& c : cases) {
    version(c.version);
    f_.settings("BATCHMODE=ON\n");
    oratest::clearShimLog();
    run();
    const std::string log = oratest::shimLog();
    const std::string protocol = f_.protocol();
    EXPECT_EQ(oratest::countOf(log, "GRANT INHERIT PRIVILEGES ON USER postgres TO DIST\n"),
              c.grants)
        << c.version;
    EXPECT_EQ(oratest::countOf(log, "REVOKE INHERIT PRIVILEGES ON USER postgres FROM DIST\n"),
              c.grants)
        << c.version;
    EXPECT_EQ(oratest::countOf(protocol, ansi("\n\nОшибка получения версии оракл\n\n")), c.errors)
        << c.version;
    EXPECT_EQ(protocol.find(ansi(kFailed)), std::string::npos) << c.version;
  }
}

TEST_F(ParmOracleRun, AnSp2LineInTheSpoolEndsTheRunBeforeAnyWorkTableAndStillRevokes) {
  // The built-in runner does not know FOO and writes SP2-0734 for it. The SELECT before it works,
  // which shows that one SP2- line is enough to end the run.
  f_.script("SELECT t_name FROM &_DstSchema..dregparm_dbt WHERE t_keyid = 12;\nFOO bar\n");
  f_.settings(kAllOn);
  run();
  // The REVOKE is sent although the preparation was not reached, so the grant does not outlast a
  // failed run. No drops follow, as no work table was created.
  EXPECT_EQ(oratest::shimLog(), std::string(kDropsSent) +
                                    "GRANT INHERIT PRIVILEGES ON USER postgres TO DIST\n" +
                                    "ALTER SESSION SET CURRENT_SCHEMA = DIST\n"
                                    "SELECT t_name FROM DIST.dregparm_dbt WHERE t_keyid = 12\n"
                                    "select version from v$instance\n"
                                    "REVOKE INHERIT PRIVILEGES ON USER postgres FROM DIST\n");
  EXPECT_EQ(f_.protocol(), ansi(optionBlock(" XXXXXX") + dropEntries() +
                                "Назначение привилегий INHERIT\n"
                                "B.SAME\n"
                                "SP2-0734: unknown command beginning \"FOO...\"\n"
                                "Снятие привилегий INHERIT\n" +
                                kFailed));
  for (const char* table : kWorkTables) EXPECT_FALSE(exists(table)) << table;
}

TEST_F(ParmOracleRun, AFailingPackageCallEndsTheRunKeepsTheWorkTablesAndStillRevokes) {
  // parmsync_check finds this row and raises before update_parm creates its log tables. By then
  // delete_parm has finished.
  sql({"INSERT INTO dist.parmsync_fail VALUES ('update_parm')"});
  f_.settings(kAllOn);
  run();
  const std::string log = oratest::shimLog();
  const std::string tail =
      "begin \"DIST\".PARMSYNC.delete_parm( 'TRUE', 'TRUE' ); end;\n"
      "SELECT * FROM DELETE_PARM_LOG ORDER BY 1\n"
      "begin \"DIST\".PARMSYNC.update_parm( 'TRUE', 'TRUE' ); end;\n"
      "select version from v$instance\n"
      "REVOKE INHERIT PRIVILEGES ON USER postgres FROM DIST\n";
  EXPECT_TRUE(log.ends_with(std::string(kPreparationSent) + tail)) << log;
  const std::string protocol = f_.protocol();
  const std::string entry = ansi(
      "Ошибка при выполнении SQL-запроса:\n"
      "begin \"DIST\".PARMSYNC.update_parm( 'TRUE', 'TRUE' ); end;\n"
      "    ERROR: PARMSYNC.update_parm failed");
  EXPECT_NE(protocol.find(entry), std::string::npos) << protocol;
  EXPECT_TRUE(protocol.ends_with(ansi(std::string("\nСнятие привилегий INHERIT\n") + kFailed)))
      << protocol;
  // The stages are not undone together: the deletion of key 1 stays, while key 3 keeps type 1 and
  // D.NEW is not added.
  EXPECT_EQ(registry("tgt"), "2 B.SAME 2\n3 C.CHANGED 1\n");
  // A failed run does not reach its closing drops, so these tables remain until the opening drops
  // of a later run.
  for (const char* table : {"dist.parmsync_temp_del", "dist.parmsync_temp_upd",
                            "dist.parmsync_temp_ins", "tgt.dregparm_user_temp"})
    EXPECT_TRUE(exists(table)) << table;
}

}  // namespace

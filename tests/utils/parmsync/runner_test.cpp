// The built-in script runner on an SQLite file: what each command the
// updater writes does to the spool, and how failures read there.
#include <map>

#include "kttest.h"
#include "scriptrunner.h"

namespace {

// Each test gets a database of its own with the rows (1, 'a') and (2, 'b'), which the expected
// spools below rely on.
class ParmRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = kttest::sqliteConnString(db_);
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(conn_,
                                  "CREATE TABLE T(n int, s text);"
                                  "INSERT INTO T VALUES(1, 'a'), (2, 'b')",
                                  &out),
              0)
        << out;
  }
  // Runs main.sql after "SPOOL out.log" in a fresh folder beside the other
  // files; the spool's text, "<none>" when it was not written.
  std::string spoolOf(const std::string& main, const std::map<std::string, std::string>& files = {},
                      const std::string& connect = "") {
    kttest::TempDir folder;
    // The spool is named without a folder and read back from the script's folder, so the runner
    // has to resolve it there.
    kttest::writeFile(folder.file("main.sql"), "SPOOL out.log\n" + main + "\n");
    for (const auto& [name, text] : files) kttest::writeFile(folder.file(name), text);
    // An empty connect means the fixture's database; a test passes its own string to make
    // connecting fail.
    const std::string conn = connect.empty() ? conn_ : connect;
    // True says that the script was run, not that its statements worked: failed statements and a
    // failed connection are expected to show in the spool alone.
    EXPECT_TRUE(RunBuiltinScript({"", "", conn.c_str(), folder.path().c_str(), "main.sql"}));
    try {
      return kttest::readFile(folder.file("out.log"));
    } catch (const std::exception&) {
      return "<none>";
    }
  }
  kttest::TempDir db_;
  std::string conn_;
};

TEST_F(ParmRunner, EachCommandSpoolsWhatTheClientWould) {
  const struct {
    const char* what;
    std::string script;
    std::map<std::string, std::string> files;
    std::string spool;
  } cases[] = {
      {"rows one a line, columns by a blank", "SELECT n, s FROM T ORDER BY n;", {}, "1 a\n2 b\n"},
      {"a statement over several lines", "SELECT n\nFROM T\n  WHERE n = 2 ;", {}, "2\n"},
      {"a substitution variable, & and && and the ending dot",
       "DEFINE tab = 'T'\nSELECT s FROM &tab WHERE n = 1;\nSELECT '&&tab.x' FROM &tab. WHERE n = "
       "1;",
       {},
       "a\nTx\n"},
      {"a name is found without regard to case",
       "define Tab = T\nSELECT s FROM &TAB WHERE n = 2;",
       {},
       "b\n"},
      {"an undefined name stays", "SELECT '&nope' FROM T WHERE n = 1;", {}, "&nope\n"},
      {"SET has no effect", "SET HEADING OFF\nSET TRIMSPOOL ON;\nset linesize 256", {}, ""},
      {"a failed statement",
       "SELECT * FROM NOPE;",
       {},
       "ORA-20000: [SQLite]no such table: NOPE (1)\n"},
      {"an error text that holds ORA- stays as it is",
       "SELECT * FROM \"ORA-1\";",
       {},
       "[SQLite]no such table: ORA-1 (1)\n"},
      {"Oracle's session statement fails here",
       "ALTER SESSION SET CURRENT_SCHEMA = DIST;",
       {},
       "ORA-20000: [SQLite]near \"SESSION\": syntax error (1)\n"},
      {"an unknown command",
       "FOO bar\nSELECT 1;",
       {},
       "SP2-0734: unknown command beginning \"FOO...\"\n1\n"},
      {"a nested script in the working folder",
       "@inner.sql\nSELECT s FROM T WHERE n = 1;",
       {{"inner.sql", "SELECT s FROM T WHERE n = 2;\n"}},
       "b\na\n"},
      {"a missing nested script", "@gone.sql", {}, "SP2-0310: unable to open file \"gone.sql\"\n"},
      {"EXIT ends the run, also from a nested script",
       "@inner.sql\nSELECT 2;",
       {{"inner.sql", "SELECT 1;\nexit;\nSELECT 3;\n"}},
       "1\n"},
      {"SPOOL OFF stops the spool", "SELECT 1;\nSPOOL OFF\nSELECT 2;", {}, "1\n"},
      {"a script that runs itself stops at depth 20",
       "@self.sql",
       {{"self.sql", "@self.sql\n"}},
       "SP2-0309: SQL*Plus command procedures may only be nested to a depth of 20.\n"},
      {"CR LF line ends", "SELECT s FROM T\r\nWHERE n = 1;\r", {}, "a\n"},
  };
  // Each case gets a fresh folder, so no spool or nested script carries over to the next; the
  // database is shared by the cases.
  for (const auto& c : cases) EXPECT_EQ(spoolOf(c.script, c.files), c.spool) << c.what;
}

// The script goes on after a failed connection: the statement gives SP2-0640, and the unknown
// command after it is still reported as such.
TEST_F(ParmRunner, WithoutAConnectionStatementsAreNotConnected) {
  EXPECT_EQ(spoolOf("SELECT 1;\nFOO\n", {}, "Driver=No Such Driver"),
            "SP2-0640: Not connected\nSP2-0734: unknown command beginning \"FOO...\"\n");
}

// Only the main script counts here. A missing nested script is reported in the spool as SP2-0310,
// and the run still returns true.
TEST_F(ParmRunner, AMissingScriptIsNoRun) {
  kttest::TempDir folder;
  EXPECT_FALSE(RunBuiltinScript({"", "", conn_.c_str(), folder.path().c_str(), "none.sql"}));
}

}  // namespace

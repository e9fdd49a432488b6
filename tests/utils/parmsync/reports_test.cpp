// The report tables and totals, read from log tables in SQLite files and
// compared as whole CP1251 texts.
#include "reports.h"

#include "parmfixture.h"
#include "settings.h"

using parmtest::ansi;
using parmtest::Connection;
using parmtest::protocolOf;

namespace {

class ParmReports : public ::testing::Test {
 protected:
  // Options() and Counters() hand out state that outlives a test, so both are cleared here;
  // otherwise the flags and sums of one test would show in the next.
  void SetUp() override {
    conn_ = kttest::sqliteConnString(dir_);
    Options() = {};
    Counters() = {};
  }
  // Runs statements in the sqlite3 shell on the test database.
  void sql(const std::string& statements) {
    std::string out;
    ASSERT_EQ(kttest::sqliteShell(conn_, statements, &out), 0) << out;
  }
  // The protocol of work done on a connection to the test database.
  std::string reported(const std::function<void()>& work) {
    // The reports take no connection as an argument, so db has to be open before work runs and
    // stay alive until protocolOf has returned the text.
    Connection db(conn_);
    EXPECT_TRUE(db.ok()) << db.message();
    return protocolOf(work);
  }

  kttest::TempDir dir_;
  std::string conn_;
};

// The name is padded to 25 characters and the count set right in 20. The widths hold after ansi,
// where a Cyrillic letter is one byte.
const char kHeading[] = " Наименование параметра    |  Количество значений |\n";

TEST_F(ParmReports, AnEmptyTableGivesTitleHeadingOfWidth25AndAnEmptyLine) {
  sql("CREATE TABLE DELETE_PARM_LOG(T_NAME text, T_CNT int)");
  Options().parmDetails = Options().valueDetails = true;
  EXPECT_EQ(reported([] { ReportParmList("DELETE_PARM_LOG"); }),
            ansi(std::string("\nОбнаружены следующие лишние (подлежащие удалению) параметры:\n\n") +
                 kHeading + "\n"));
  EXPECT_EQ(Counters().extraParms, 0);
}

TEST_F(ParmReports, AFortyCharacterNameWidensTheNameColumnTo41) {
  // The column is one wider than the longest name: 40 + 1 = 41. With the format's own blank, two
  // blanks stand between longName and the bar. This name is inserted first, but ORDER BY 1 puts
  // B.X ahead of it.
  const std::string longName(40, 'N');
  sql("CREATE TABLE INSERT_PARM_LOG(T_NAME text, T_CNT int);"
      "INSERT INTO INSERT_PARM_LOG VALUES('" +
      longName + "', 3), ('B.X', 12)");
  Options().add = Options().valueDetails = true;
  EXPECT_EQ(reported([] { ReportParmList("insert_parm_log"); }),
            ansi("\nДобавлены следующие параметры:\n\n"
                 " Наименование параметра                    |  Количество значений |\n"
                 " B.X                                       |                   12 |\n"
                 " " +
                 longName +
                 "  |                    3 |\n"
                 "\n"));
  EXPECT_EQ(Counters().newParms, 2);
  // The values are the sum of T_CNT, 12 + 3 = 15, while newParms counts the rows.
  EXPECT_EQ(Counters().newValues, 15);
}

TEST_F(ParmReports, ParmDetailsAloneShowsNoCountsButCountsTheValues) {
  sql("CREATE TABLE DELETE_PARM_LOG(T_NAME text, T_CNT int);"
      "INSERT INTO DELETE_PARM_LOG VALUES('C.D', 3), ('A.B', 2)");
  // parmDetails without valueDetails drops the count column and its bars, yet T_CNT is still added
  // up: 3 + 2 = 5.
  Options().parmDetails = Options().del = true;
  EXPECT_EQ(reported([] { ReportParmList("DELETE_PARM_LOG"); }),
            ansi("\nУдалены следующие параметры:\n\n"
                 " Наименование параметра    \n"
                 " A.B                       \n"
                 " C.D                       \n"
                 "\n"));
  EXPECT_EQ(Counters().extraParms, 2);
  EXPECT_EQ(Counters().extraValues, 5);
}

TEST_F(ParmReports, NothingIsReportedWithoutDetails) {
  sql("CREATE TABLE DELETE_PARM_LOG(T_NAME text, T_CNT int);"
      "INSERT INTO DELETE_PARM_LOG VALUES('A.B', 2)");
  // The tables of the change report do not exist here. A query on them would fail and leave an
  // entry, so the empty protocol also shows that none was sent.
  EXPECT_EQ(reported([] {
              ReportParmList("DELETE_PARM_LOG");
              ReportParmUpdates();
            }),
            "");
  EXPECT_EQ(Counters().extraValues, 0);
}

TEST_F(ParmReports, TheChangeReportNamesTypesAndShowsFlagsAndValueTables) {
  // The rows cover types 0 to 4, which have names, and 7, which has none and is printed as a
  // number. 'Yes' is cut to its first character. P.TWO is inserted first to show the ordering by
  // name.
  sql("CREATE TABLE UPDATE_PARM_LOG_RP(T_NAME text, T_TYPE int, T_NEWTYPE int, T_BLOCKED text,"
      " T_NEWBLOCKED text);"
      "INSERT INTO UPDATE_PARM_LOG_RP VALUES('P.TWO', 4, 7, '', 'Yes'), ('P.ONE', 0, 1, 'X', '');"
      "CREATE TABLE UPDATE_PARM_LOG_RV(T_NAME text, T_NUM int, T_BLOCKED text, T_TYPE int,"
      " T_VALUE text, T_OPR text);"
      "INSERT INTO UPDATE_PARM_LOG_RV VALUES('P.ONE', 5, 'X', 2, 'abc', 'DEL'),"
      " ('P.TWO', 6, '', 3, '', 'UPD')");
  // With update on and the other two off, the updated values get the title of work done, while
  // those to delete and to add are titled as still pending.
  Options().valueDetails = Options().update = true;
  const std::string valueHeading =
      " Наименование параметра    |    Опер |      Блок. |        Тип | Значение\n\n";
  EXPECT_EQ(
      reported([] { ReportParmUpdates(); }),
      ansi("\nОбновлены следующие параметры:\n\n"
           " Наименование параметра    |        Тип |   Тип изм. |      Блок. |  Блок изм. |\n"
           "\n"
           " P.ONE                     |    INTEGER |     DOUBLE |          X |            |\n"
           " P.TWO                     |       FLAG |          7 |            |          Y |\n"
           "\n"
           "Обнаружены следующие лишние (подлежащие удалению) значения параметров:\n\n" +
           valueHeading +
           " P.ONE                     |       5 |          X |     STRING | abc\n"
           "\n"
           "Обновлены следующие значения параметров:\n\n" +
           valueHeading +
           " P.TWO                     |       6 |            |     BINARY | \n"
           "\n"
           "Обнаружены следующие новые (подлежащие добавлению) значения параметров:\n\n" +
           valueHeading + "\n"));
  // DEL rows feed extraValues, UPD rows changedValues and INS rows newValues, which stays 0
  // because the table has no such row.
  EXPECT_EQ(Counters().changedParms, 2);
  EXPECT_EQ(Counters().extraValues, 1);
  EXPECT_EQ(Counters().changedValues, 1);
  EXPECT_EQ(Counters().newValues, 0);
}

TEST_F(ParmReports, ColumnsARowLacksAreEmptyOrZero) {
  sql("CREATE TABLE UPDATE_PARM_LOG_RP(T_NAME text);"
      "INSERT INTO UPDATE_PARM_LOG_RP VALUES('P.ONE');"
      "CREATE TABLE DELETE_PARM_LOG(T_NAME text);"
      "INSERT INTO DELETE_PARM_LOG VALUES('A.B')");
  // parmDetails alone leaves the value tables unread: UPDATE_PARM_LOG_RV does not exist, and no
  // failure entry appears. That is why valueDetails is turned on after this report. A missing type
  // counts as 0, hence INTEGER.
  Options().parmDetails = true;
  EXPECT_EQ(
      reported([] { ReportParmUpdates(); }),
      ansi("\nОбнаружены следующие подлежащие изменению параметры:\n\n"
           " Наименование параметра    |        Тип |   Тип изм. |      Блок. |  Блок изм. |\n"
           "\n"
           " P.ONE                     |    INTEGER |    INTEGER |            |            |\n"
           "\n"));
  Options().valueDetails = true;
  EXPECT_EQ(reported([] { ReportParmList("DELETE_PARM_LOG"); }),
            ansi("\nОбнаружены следующие лишние (подлежащие удалению) параметры:\n\n" +
                 std::string(kHeading) +
                 " A.B                       |                    0 |\n"
                 "\n"));
}

TEST_F(ParmReports, AFailedQueryStillWritesTitleAndHeadingAfterItsEntry) {
  Options().parmDetails = Options().valueDetails = true;
  // The table was not created, so the query fails. Head and tail are compared exactly, while the
  // driver's message between them need only name the table.
  const std::string text = reported([] { ReportParmList("DELETE_PARM_LOG"); });
  const std::string entry =
      ansi("Ошибка при выполнении SQL-запроса:\nSELECT * FROM DELETE_PARM_LOG ORDER BY 1\n    ");
  const std::string tail =
      ansi("\n\nОбнаружены следующие лишние (подлежащие удалению) параметры:\n\n" +
           std::string(kHeading) + "\n");
  // Without this bound the subtraction below could wrap, or head and tail could overlap and both
  // match on shared bytes.
  ASSERT_GT(text.size(), entry.size() + tail.size()) << text;
  EXPECT_EQ(text.substr(0, entry.size()), entry);
  EXPECT_NE(text.find("DELETE_PARM_LOG", entry.size()), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ParmReports, TotalsNameWhatWasDone) {
  Options().add = Options().del = true;
  // Six different numbers, so a swapped pair would show. By the expected text their order is new,
  // extra, changed, with parameters before values. As update is off, the changed ones are not
  // called updated.
  Counters() = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(protocolOf([] { WriteTotals(); }),
            ansi(std::string(150, '-') + "\n\n"
                                         "Всего добавлено новых параметров: 1\n"
                                         "Всего добавлено новых значений:   2\n"
                                         "\n"
                                         "Всего измененных параметров: 5\n"
                                         "Всего измененных значений:   6\n"
                                         "\n"
                                         "Всего удалено лишних параметров: 3\n"
                                         "Всего удалено лишних значений:   4\n"));
}

TEST(ParmReportHelpers, HeaderFormatTurnsIntegerAndCharacterConversionsIntoText) {
  // Flags and widths stay while d and c become s, so a heading lines up with rows printed by the
  // same format. A line break is added at the end, which here makes an empty line under the
  // heading.
  EXPECT_EQ(HeaderFormat(" %-25s | %7d | %10c | %10s | %s\n"),
            " %-25s | %7s | %10s | %10s | %s\n\n");
  EXPECT_EQ(HeaderFormat(""), "\n");
}

}  // namespace

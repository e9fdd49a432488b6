// The report tables of the package's log tables.
#include "reports.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "ansitext.h"
#include "parmdb.h"
#include "protocol.h"
#include "settings.h"

namespace {

bool detailsOn() { return Options().parmDetails || Options().valueDetails; }

// The rows of a log-table query; none when it fails (its entry is written).
CDBResultSet fetch(const std::string& statement) {
  CDBResultSet rows;
  ExecSql(statement.c_str(), &rows, true);
  return rows;
}

// A code outside 0 to 4 shows as its number: 2 gives STRING, 7 gives "7". CellInt answers 0 for a
// column the row lacks, which therefore reads as INTEGER.
std::string typeName(int32_t code) {
  static const char* const names[] = {"INTEGER", "DOUBLE", "STRING", "BINARY", "FLAG"};
  return code >= 0 && code < 5 ? names[code] : std::to_string(code);
}

// The first character of a flag column; a blank when the text is empty.
int flagChar(const CDBRecord& row, size_t column) {
  std::string text = CellText(row, column);
  // The cast keeps a CP1251 letter (byte 0x80 or above) from becoming a negative int where char is
  // signed.
  return text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
}

// " <name padded to the width>" and the rest of a row format.
std::string rowFormat(int width, const char* rest) {
  // The width becomes part of the format text: 25 with " | %s" gives " %-25s | %s" and a line
  // break.
  return " %-" + std::to_string(width) + "s" + rest + "\n";
}

void titled(const std::string& title) {
  ProtocolLine();
  ProtocolLine(title);
  ProtocolLine();
}

std::string nameHeading() { return AnsiText("Наименование параметра"); }

}  // namespace

int NameColumnWidth(const CDBResultSet& rows) {
  size_t width = 25;
  // A 30-character name gives 31, which keeps a blank before the next column; with no rows the 25
  // still holds the 22-character heading.
  for (const CDBRecord& row : rows) width = std::max(width, CellText(row, 1).size() + 1);
  return static_cast<int>(width);
}

std::string HeaderFormat(const std::string& rowFormat) {
  std::string header = rowFormat;
  // Headings are all text, so %7d and %10c must become %7s and %10s, widths kept. The swap hits
  // every 'd' and 'c' in the string, so a row format must not hold literal words with these
  // letters.
  std::replace_if(
      header.begin(), header.end(), [](char c) { return c == 'd' || c == 'c'; }, 's');
  return header + "\n";
}

void ReportParmList(const char* table) {
  if (!detailsOn()) return;
  // Cells are read by position, so the log table's column order matters: the name first, the
  // number of values second. The query runs before the title is written, which puts the error
  // entry of a failed one above the report.
  CDBResultSet rows = fetch(FormatText("SELECT * FROM %s ORDER BY 1", table));
  const bool added = strcasecmp(table, "INSERT_PARM_LOG") == 0;
  const ParmOptions& o = Options();
  if (added)
    titled(AnsiText(o.add ? "Добавлены следующие параметры:"
                          : "Обнаружены следующие новые (подлежащие добавлению) параметры:"));
  else
    titled(AnsiText(o.del ? "Удалены следующие параметры:"
                          : "Обнаружены следующие лишние (подлежащие удалению) параметры:"));
  // Without VALUEDETAILS the format has a single %s, and printf ignores the extra count argument.
  // Both columns are text here, so heading and rows share the format without HeaderFormat.
  const std::string format = rowFormat(NameColumnWidth(rows), o.valueDetails ? " | %20s |" : " ");
  ProtocolWrite(
      FormatText(format.c_str(), nameHeading().c_str(), AnsiText("Количество значений").c_str()));
  // These totals also take the DEL and INS rows of ReportParmUpdates, so both places add to them
  // and neither assigns.
  int32_t& values = added ? Counters().newValues : Counters().extraValues;
  for (const CDBRecord& row : rows) {
    const int32_t count = CellInt(row, 2);
    ProtocolWrite(FormatText(format.c_str(), CellText(row, 1).c_str(),
                             o.valueDetails ? std::to_string(count).c_str() : ""));
    values += count;
  }
  ProtocolLine();
  ProtocolFlush();
  (added ? Counters().newParms : Counters().extraParms) += static_cast<int32_t>(rows.size());
}

int ReportValueTable(const CDBResultSet& rows) {
  // The value comes last and without a width, so a long one shifts no other column.
  const std::string format = rowFormat(NameColumnWidth(rows), " | %7d | %10c | %10s | %s");
  ProtocolWrite(FormatText(HeaderFormat(format).c_str(), nameHeading().c_str(),
                           AnsiText("Опер").c_str(), AnsiText("Блок.").c_str(),
                           AnsiText("Тип").c_str(), AnsiText("Значение").c_str()));
  for (const CDBRecord& row : rows)
    ProtocolWrite(FormatText(format.c_str(), CellText(row, 1).c_str(), CellInt(row, 2),
                             flagChar(row, 3), typeName(CellInt(row, 4)).c_str(),
                             CellText(row, 5).c_str()));
  ProtocolLine();
  ProtocolFlush();
  return static_cast<int>(rows.size());
}

void ReportParmUpdates() {
  if (!detailsOn()) return;
  const ParmOptions& o = Options();
  CDBResultSet rows = fetch("SELECT * FROM UPDATE_PARM_LOG_RP ORDER BY 1");
  titled(AnsiText(o.update ? "Обновлены следующие параметры:"
                           : "Обнаружены следующие подлежащие изменению параметры:"));
  const std::string format = rowFormat(NameColumnWidth(rows), " | %10s | %10s | %10c | %10c |");
  ProtocolWrite(FormatText(HeaderFormat(format).c_str(), nameHeading().c_str(),
                           AnsiText("Тип").c_str(), AnsiText("Тип изм.").c_str(),
                           AnsiText("Блок.").c_str(), AnsiText("Блок изм.").c_str()));
  for (const CDBRecord& row : rows)
    ProtocolWrite(FormatText(format.c_str(), CellText(row, 1).c_str(),
                             typeName(CellInt(row, 2)).c_str(), typeName(CellInt(row, 3)).c_str(),
                             flagChar(row, 4), flagChar(row, 5)));
  ProtocolLine();
  Counters().changedParms += static_cast<int32_t>(rows.size());
  ProtocolFlush();
  // PARMDETAILS alone ends here; the value tables are then neither queried nor counted.
  if (!o.valueDetails) return;
  const struct {
    const char* operation;
    const char* applied;
    const char* found;
    bool on;
    // A reference to the run's own counter: the const of the array does not reach through it, so
    // the += in the loop changes the counter itself.
    int32_t& counter;
  } tables[] = {
      {"DEL", "Удалены следующие значения параметров:",
       "Обнаружены следующие лишние (подлежащие удалению) значения параметров:", o.del,
       Counters().extraValues},
      {"UPD", "Обновлены следующие значения параметров:",
       "Обнаружены следующие подлежащие изменению значения параметров:", o.update,
       Counters().changedValues},
      {"INS", "Добавлены следующие значения параметров:",
       "Обнаружены следующие новые (подлежащие добавлению) значения параметров:", o.add,
       Counters().newValues},
  };
  for (const auto& table : tables) {
    CDBResultSet values = fetch(FormatText(
        "SELECT * FROM UPDATE_PARM_LOG_RV WHERE T_OPR = '%s' ORDER BY 1", table.operation));
    // The option only picks the title; when it is off the table is still queried, printed and
    // counted, as differences found.
    ProtocolLine(AnsiText(table.on ? table.applied : table.found));
    ProtocolLine();
    table.counter += ReportValueTable(values);
  }
}

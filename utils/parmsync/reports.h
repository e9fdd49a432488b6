// What the protocol shows of the options and of the package's log tables:
// the option block at its head, the report tables after each stage (read
// with "SELECT * FROM ... ORDER BY 1"), and the totals.  The reports do
// nothing while PARMDETAILS and VALUEDETAILS are both off; a report whose
// query fails still writes its title and heading.  Every report adds to the
// run's counters, shown or not.
#pragma once

#include <string>

#include "dbvalue.h"

void WriteOptionBlock();

// The report of DELETE_PARM_LOG or INSERT_PARM_LOG (the new-parameter list
// when the name is INSERT_PARM_LOG, case ignored; else the extra list).
void ReportParmList(const char* table);
// The report of UPDATE_PARM_LOG_RP and, under VALUEDETAILS, the three value
// tables of UPDATE_PARM_LOG_RV.
void ReportParmUpdates();
// One value table's heading, rows and empty line; returns the row count.
int ReportValueTable(const CDBResultSet& rows);

// The width of the name column: the longest first column plus one, at
// least 25.
int NameColumnWidth(const CDBResultSet& rows);
// A row format with every 'd' and 'c' turned into 's' and one more line
// break, the format of the heading above such rows.
std::string HeaderFormat(const std::string& rowFormat);

void WriteTotals();

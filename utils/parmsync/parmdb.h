// The updater's database layer: one connection at a time with one reusable
// statement, a call that executes a statement and fetches all its rows, the
// client character set, and the error entries it writes into the protocol.
//
// Results: 1 success, 0 failure (ReportSqlError: 0 when the status is a
// success, 1 otherwise).  An error entry in the protocol is the heading
// "Ошибка при выполнении SQL-запроса:" (reported statements only), the
// statement, and the error text indented by four blanks; a warning (status
// 1) writes the statement, the text as the driver gave it and two empty
// lines, and the work goes on.  Error texts of status -1 and fetched texts
// are converted from OEM to ANSI while the OEM flag is set.  The user,
// password and connect string go to the driver and nowhere else.
#pragma once

#include <string>

#include "dbvalue.h"

// Connects; on failure message holds the driver's text (at most 999
// characters) when there is one, and DisconnectDb releases what was made.
int ConnectDb(const char* user, const char* password, const char* connect, std::string* message);
// Releases the connection; harmless when nothing is open.
void DisconnectDb();

// 1 when the client character set is RU8PC866 (case ignored).
int IsOemCharset();
// The flag that converts fetched and error texts (the run keeps the answer
// of IsOemCharset here).
void SetOemFlag(bool on);
bool OemFlag();

// Prepares and executes statement; with rows, a query's rows replace rows'
// content.  report asks for the heading of an error entry.
int ExecSql(const char* statement, CDBResultSet* rows, bool report);

// Writes the entry for an OCI status (see above); with text, the error text
// goes there instead of into the protocol.
int ReportSqlError(std::string* text, const char* statement, int status, bool report);

// ODBC diagnostic records as error records.  Every error of an ODBC handle
// reaches the client's sink as the handle's diagnostics first, then the
// module's own record.
#pragma once

#include <sql.h>

#include <vector>

#include "ktderr.h"

// The diagnostic records now held by the ODBC handle (kind SQL_HANDLE_ENV,
// _DBC or _STMT), each formatted as "ODBC error. SQLState: ...  Message: ...
// Native Error: ..." and raised by raiser.  The walk stops at the first record
// that cannot be read whole.
std::vector<KTDErrBase> odbcCollectDiag(SQLSMALLINT kind, SQLHANDLE handle, KTDHndBase* raiser);

// Passes the handle's diagnostics and then err to the sink of err's handle;
// returns err's code.
int32_t odbcReportDiag(SQLSMALLINT kind, SQLHANDLE handle, KTDErrBase* err);

// The exported classes of the client library dbclient: environments bind a
// driver module and collect its errors, connections open databases through
// it, commands run statements with parameters, recordsets read their rows
// through typed fields.  Every failure is thrown as XKtdError; the errors a
// module reported behind it are read through the environment (getErrorCount,
// getError).
#pragma once

#include "ktdaccessor.h"
#include "ktdbase.h"
#include "ktdcommand.h"
#include "ktdconnection.h"
#include "ktdenvironment.h"
#include "ktderror.h"
#include "ktdfield.h"
#include "ktdparameter.h"
#include "ktdrecordset.h"
#include "ktdvalues.h"

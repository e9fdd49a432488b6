// The exported classes of the client library dbclient: environments bind a
// driver module and collect its errors, connections open databases through
// it.  Every failure is thrown as XKtdError; the errors a module reported
// behind it are read through the environment (getErrorCount, getError).
#pragma once

#include "ktdbase.h"
#include "ktdconnection.h"
#include "ktdenvironment.h"
#include "ktderror.h"

/*
 * Defines the SQL-mode flag, which is off at program start.
 */
#include "appsvc/bapp.h"

bool bappSqlMode = false;

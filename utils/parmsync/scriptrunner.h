// The built-in stand-in for the Oracle command-line client, used when no
// sqlplus is on PATH.  It has the client's file interface (it reads the
// script and writes the spool) and knows exactly what the updater writes:
//  - "SPOOL file" opens the spool (truncated), "SPOOL OFF" closes it;
//  - "SET ..." has no effect;
//  - "DEFINE name = 'value'" defines a substitution variable; "&name" and
//    "&&name" in later lines become its value (a '.' right after the name
//    ends it and goes too; an undefined name stays as written);
//  - SQL (a line beginning with SELECT, WITH, INSERT, UPDATE, DELETE,
//    MERGE, CREATE, DROP, ALTER, GRANT, REVOKE, TRUNCATE, COMMENT, COMMIT,
//    ROLLBACK or CALL) runs up to the line that ends with ';', on a
//    connection of its own; a query spools its rows, one a line, columns
//    separated by a blank;
//  - "@file" runs another script, a relative name taken in the working
//    folder, nested at most 20 deep;
//  - "EXIT" (or QUIT) ends the run.
// A failed statement spools "ORA-20000: <driver text>", or the text alone
// when it holds "ORA-"; SQL without a connection "SP2-0640: Not
// connected"; any other command "SP2-0734: unknown command beginning
// "<word>..."".  Nothing goes anywhere while no spool is open.
#pragma once

#include "scriptclient.h"

// Runs the call's script; false when the script file cannot be read.
bool RunBuiltinScript(const ScriptClientCall& call);

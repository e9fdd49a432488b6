// The registry update run behind UpdateRegistry, step by step.  Every
// statement goes through ExecSql (parmdb.h); "reported" statements get the
// error heading in the protocol.  Results: 1 success, 0 failure.
//
// The run: the arguments are copied and checked, the settings read, the
// database connected, the target schema upper-cased, the protocol created
// with its option block, the stages run, and the end reported: in batch
// mode on standard output and in the protocol, otherwise in message boxes
// and the protocol viewer.  An argument that fails its check, or a call
// while another run is under way, ends the run before anything is
// connected or written, the way a failed connection does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t UpdateRegistryRun(const char* user, const char* password, const char* connect,
                          const char* target, const char* scriptFolder, const char* workFolder,
                          const char* dist);
// What unloading the library does: closes the protocol and the connection
// of a run that never ended.
void EndRegistryRun();

// The stages, from the informational section to the last package call;
// the INHERIT grant is always revoked before it returns.
int RunUpdate();
// The client script, then the work tables of both schemas.
int PrepareUpdate();
// Drops the work tables of both schemas (and the package's log tables
// when asked); every failure is only recorded.
void DropWorkTables(bool logTables);

// The server version's numbers from "select version from v$instance":
// one row, its text cut at each '.', each piece's leading digits (0 when
// it has none).  Fails on any other row count, on a trailing '.' and
// beyond 50 pieces.
int GetServerVersion(std::vector<int>& numbers);
// GRANT / REVOKE INHERIT PRIVILEGES for the user to the distribution
// schema, on servers of version 12 and above.
void GrantInherit();
void RevokeInherit();

// Writes the client script, runs it (scriptclient.h) and scans its spool;
// succeeds only when the client ran and its spool holds no error line.
// A client that leaves no spool, or that a signal ended, fails with a
// line in the protocol.
int RunSqlScript();
// Copies the spool's lines into the protocol (pieces of at most 259
// characters, empty ones skipped, OEM texts converted) and counts those
// that hold "ORA-" or "SP2-"; false when it cannot be read.
bool ScanScriptLog(const std::string& spool, int* errorLines);

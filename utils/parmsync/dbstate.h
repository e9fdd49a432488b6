// The process-wide connection state behind parmdb.h.
#pragma once

#include "oci.h"

struct DbConnection {
  OciEnv* env = nullptr;
  OciError* err = nullptr;
  OciSvc* svc = nullptr;
  OciStmt* stmt = nullptr;
  // When set, fetched strings and error diagnostics are converted from OEM to ANSI.
  bool oem = false;
};

DbConnection& Db();

// A warning still counts as success.
inline bool OciOk(int status) { return status == kOciSuccess || status == kOciSuccessWithInfo; }

// The application frame's start and end of the record-access layer.
//
// bappInit loads the request settings ("ktreq.ini"), opens the operation
// log on the channels "BtrieveSource" and "MdbSource", takes one reference
// on the structure dictionary manager and sets bappSqlMode when the
// request setting REQTYPE is 4; answers 0, or -1 when the dictionary
// manager cannot be had.
// bappDone aborts the thread's open transaction, tells the operation
// handlers (25, -1), closes every file, closes the operation log, stops
// every client and drops the dictionary manager's reference.
//
// bappSqlMode is the process-wide SQL-mode flag: set by bappInit, never
// cleared; the structure dictionary reads it.  isamgate (KT_ISAMGATE) has
// no application frame, so there it is never set.
#pragma once

inline constexpr int kBappSqlReqType = 4;

#ifdef KT_ISAMGATE
inline constexpr bool bappSqlMode = false;
#else
extern bool bappSqlMode;
#endif

int bappInit();
void bappDone();

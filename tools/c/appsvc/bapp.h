// bappSqlMode: the process-wide SQL-mode flag of the application frame
// (ui/data/frame/bappframe.h): set by bappInit when the request setting
// REQTYPE is 4, never cleared; the structure dictionary reads it.
// isamgate (KT_ISAMGATE) has no application frame, so there it is never
// set.
#pragma once

inline constexpr int kBappSqlReqType = 4;

#ifdef KT_ISAMGATE
inline constexpr bool bappSqlMode = false;
#else
extern bool bappSqlMode;
#endif

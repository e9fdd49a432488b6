// The request settings of the record-access library: one process-wide
// record of tuning values read from "ktreq.ini".
//
// The record starts with its load values; btrvReadReqIni first sets the
// reader's defaults (retries, lock bias, optimistic locking, the debug
// switches, MINIDUMP), then hands every key of the file to btrvReqIniKey.
// Keys arrive upper-cased; unknown keys are ignored; an integer value is the
// leading run of decimal digits (0 when the text does not begin with one).
// Texts are cut to their field, always terminated.  A missing file leaves
// the defaults.
#pragma once

#include <cstdint>

struct BtrvReqSettings {
  int32_t repCount;          // REPCOUNT: tries on a lock conflict
  int32_t sleepTime;         // SLEEPTIME: ms between them
  int32_t randomTime;        // RANDOMTIME: random part of the sleep, ms
  int32_t noConcurrentTrn;   // DSBLCNTRN
  int32_t port;              // PORT
  int32_t reqType;           // REQTYPE: 4 is the SQL mode of the application frame
  int32_t mapType;           // MAPTYPE
  int32_t bufSize;           // BUFSIZE
  char host[28];             // HOST, upper case
  int32_t lockBias;          // LOCKTYPE: 400 no wait, 300 wait
  int32_t waitLock;          // LOCKTYPE: 1 for W
  int32_t opRepCount;        // OPREPCOUNT
  int32_t opSleepTime;       // OPSLEEPTIME
  char trnLog[80];           // TRNLOG
  int32_t optLock;           // OPTLOCK
  char connString[256];      // CONNSTRING
  int32_t joinOptimization;  // JOINOPTIMIZATION
  int32_t resetOnSwitch;     // RESETONSWITCH
  int32_t cacheSize;         // CACHESIZE
  int32_t useTrnMgr;         // USETRNMGR: 1 KTMGR, 2 MSDTC
  int32_t maxBlobSize;       // MAXBLOBSIZE
  int32_t sqlBreak;          // SQLBREAK
  int32_t getRecCount;       // GETRECCOUNT
  int32_t useNulls;          // USENULLS
  char nlsLang[80];          // NLS_LANG
  int32_t nlsLangSpare;      // cleared after every read
  int32_t miniDump;          // MINIDUMP
  uint8_t miniDumpGiven;     // MINIDUMP occurred in the last read
  int32_t testMode;          // TESTMODE
  int32_t dbgRmt;            // DBGRMT
  int32_t dbgBrk;            // DBGBRK: 1 for Y
  int32_t stackSize;         // STACKSIZE
  int32_t traceMode;         // TRACEMODE
  char btrmacOwner[9];       // BTRMACOWNER: owner name of the module dictionary
};

BtrvReqSettings* btrvReqSettings();
#ifndef KT_ISAMGATE
// Reads the file (null: "ktreq.ini") into the process-wide record; answers 0.
// isamgate (KT_ISAMGATE) never reads it and has neither reader.
int btrvLoadReqSettings(const char* fileName);
// Reads the file into the given record; answers the settings reader's
// result (0 read, -1 not found).
int btrvReadReqIni(const char* fileName, BtrvReqSettings* settings);
#endif
// Stores one key; always answers 0 so the walk goes on.
int btrvReqIniKey(const char* key, const char* value, void* settings);
// Set DSBLCNTRN and OPTLOCK of the process-wide record; answer the value
// before.
int32_t btrvSetNoConcurrentTrn(int32_t value);
int32_t btrvSetOptLock(int32_t value);
// Shut-down step of the request layer: nothing to release; answers 0.
int btrvReqRelease();

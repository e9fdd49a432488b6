// The counted start and end of the runtime for programs built on the
// console frame (dictport does not call them).
//
// The first KTRTLInit, in this order: the terminal channel's start hook
// (no terminal here: nothing), the user number (rtlUserNumber of
// console/rtluser.h: the process id), the tools settings, references on
// the record-access status blocks, open-file list lock and call lock, the
// exit-procedure list, the amounts-in-words
// descriptions "locale.ini", the random seed and the time zone, the script
// host's screen operations, the idle step (the notification timers and the
// panels' refresh, ui/engine/refresh.h) as the console port's idle
// callback, PanelInit (a non-zero answer ends the start with it), bappInit
// (its answer is the start's), the trace channel "ToolsTrace" and a
// reference on the shared "MdbOp" channel (sys/mdbop.h), and, when the
// application parameter "USE_OLD_DB_CONVERT" begins with "Y" or "y", the
// older packed-decimal converters (portable mode off).  Later
// calls only count and answer the first call's result.
//
// The KTRTLDone that brings the count to zero ends in this order: the
// amounts-in-words descriptions, bappDone, PanelDone, the trace channels
// (the "MdbOp" reference only when the start took it), the exit-procedure
// list (its entries are dropped unrun), the references on the record-access
// call lock, open-file list lock and status blocks.
// Further calls do nothing.  KTRTLDoneAll forces the end of a started
// runtime; KTRTLDoneModule first runs and removes the exit procedures of a
// non-zero module key.  Main thread only.
#pragma once

#include <cstdint>

struct TraceObj;

int KTRTLInit();
int KTRTLDone();
void KTRTLDoneModule(intptr_t key);
void KTRTLDoneAll();

// The channels opened by the start; null before it or without the trace
// library.
TraceObj* rtlToolsTrace();
TraceObj* rtlMdbTrace();
// Releases the "ToolsTrace" channel before the end (an abnormal end).
void rtlReleaseToolsTrace();

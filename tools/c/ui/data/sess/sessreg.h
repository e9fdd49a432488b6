// The registry of logged-in users: one record-manager file, "registry" in
// the tools folder (".dbt"), where every interactive process takes a user
// number and holds a no-wait lock on its own record while it runs.  A
// record that another process can lock belongs to a process that died.
//
// Record (157 bytes, little-endian): i16 user number (key 0, unique), the
// date and time of the first registration, 117 bytes for the program, the
// station's MAC address, 12 zero bytes, the owner's process id, the id of
// the thread that registered and the owner's registration count.  The file
// is opened with a 1000-byte buffer and a 4-byte key; it is never created
// here.
//
// netLockRegister (mode, fill): a null mode or exactly "OFF" keeps the
// number there is; any other registers through sessRegister and makes the
// number the runtime's user number (rtlUserNumber).  A registered process
// leaves at exit (exit procedure) or at the runtime's stop (operation 25),
// whichever comes first.  USERNUM, when set, replaces the runtime's user
// number last.  The line "CNum = %d" goes to "ToolsTrace".
// sessRegister (fill) -> the user number; -1 when another process holds the
// registry exclusively; 0 after a reported failure.  The lowest number that
// is free or dead is taken (dead records are deleted on the way); a process
// registering again keeps its number and counts one more registration.
// The process's own record is the one of its process id and the number it
// registered (sessOwnNumber): a dead record of an earlier process with the
// same id is dead like any other.  The fill callback writes the program's
// part of the record.  OPREPCOUNT is 1 while it works.
// sessUnregister (number): a count above 1 is lowered; else the record is
// deleted and the registry closed.
// sessOpenRegistry (mode) -> the open's status: the registry opened anew in
// the record-manager open mode (an open one is closed first).
//
// sessSetExclusive (on) -> true when nothing was done: an unregistered
// process, or exclusive access refused because others are registered (the
// registry reopened normally).  While held, the others' registrations
// answer -1; dead records are deleted on entry.  Leaving reopens the
// registry normally and locks the own record again.  A second
// administrator ("Администратор уже работает!") or a failed reopen ends the
// process with exit code -1 after the message.
// sessCleanDead (own): deletes every record but the own one that can be
// locked; the first failure is shown and ends the walk.
// sessShowRegistry (own) -> 0: the browser "SHOWREG" of the tools resource
// library over the open registry (nothing without either); columns number,
// date, time, MAC text (empty when zero), the program's part and "Вы" on
// the own row.  Dead records are cleaned when the list starts and before
// each page key; F8 and F9 do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates/dates.h"

struct BtrvFile;

#pragma pack(push, 1)
struct SessRecord {
  int16_t number;
  DateRec date;
  TimeRec time;
  char application[117];
  uint8_t mac[6];
  uint8_t unused[12];
  uint32_t pid;
  uint32_t tid;
  uint32_t count;
};
#pragma pack(pop)
static_assert(sizeof(SessRecord) == 157 && offsetof(SessRecord, application) == 10 &&
              offsetof(SessRecord, mac) == 127 && offsetof(SessRecord, pid) == 145 &&
              offsetof(SessRecord, count) == 153);

inline constexpr int kSessExclusive = 3;

typedef void (*SessFillFn)(void* record);
typedef void (*SessStationHook)(void* station);

extern BtrvFile* sessRegistryFile;
extern int32_t sessOwnNumber;
extern int32_t sessExclusiveState;
extern SessStationHook sessStationHook;
extern uint8_t sessStationBuf[539];

void netLockRegister(const char* mode, SessFillFn fill = nullptr);
int32_t sessRegister(SessFillFn fill);
int32_t sessRegisterPlain();
void sessUnregister(int32_t number);
int32_t sessOpenRegistry(int32_t mode);
void sessUnregisterExitCb();
void sessStopOpCb(int32_t op, int32_t client, intptr_t user);

bool sessSetExclusive(bool on);
int sessEnterExclusive(int32_t own);
void sessLeaveExclusive();
void sessExclusiveExitCb();

void sessCleanDead(int32_t own);
void sessCleanDeadOwn();
int sessShowRegistry(int32_t own);
int sessShowOwnRegistry();

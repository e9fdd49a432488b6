/*
 * Keeps a counted list of callbacks ordered by priority and calls each entry at most once. The
 * adding functions all end in insert, and the runs go through runOnce, which picks the next entry
 * and lets callOff unlink and call it. One recursive mutex guards both the list and its reference
 * count. exitListInit must come before the first add.
 */
#include <algorithm>
#include <list>
#include <mutex>

#include "sysexc/sysexc.h"
#include "ui/app/exitproc.h"

namespace {

struct ExitEntry {
  ExitProcFn proc;
  intptr_t key;
  int32_t priority;
};

// Procedures are called with the lock held and may add or delete entries on the same thread, which
// a plain mutex would block.
std::recursive_mutex listLock;
int listRefs = 0;
std::list<ExitEntry> entries;

using Hold = std::lock_guard<std::recursive_mutex>;

std::list<ExitEntry>::iterator findProc(ExitProcFn proc) {
  return std::find_if(entries.begin(), entries.end(),
                      [proc](const ExitEntry& e) { return e.proc == proc; });
}

int insert(ExitProcFn proc, intptr_t key, int32_t priority) {
  Hold hold(listLock);
  if (listRefs == 0) return -1;
  if (findProc(proc) != entries.end()) return -1;
  // Stops at the first entry of equal or higher priority, so a newcomer precedes its equals: into
  // 0, 5, 5, 9 a new 5 goes right after the 0.
  const auto place = std::find_if(entries.begin(), entries.end(), [priority](const ExitEntry& e) {
    return e.priority >= priority;
  });
  entries.insert(place, {proc, key, priority});
  return 0;
}

// Takes the entry off the list, then calls it.
void callOff(std::list<ExitEntry>::iterator entry) {
  // The pointer is copied because erase destroys the entry. Erasing first also lets a procedure
  // register itself again and keeps a failing one from being retried.
  const ExitProcFn proc = entry->proc;
  entries.erase(entry);
  proc();
}

// The first entry the walk of a run may call: the first of priority 0 or
// more, when it is not above the limit.  A procedure may change the list,
// so the walk looks again from the front after every call.
std::list<ExitEntry>::iterator nextInWalk(int32_t limit) {
  // The order is ascending, so if this entry is above the limit, all later ones are too. With -5,
  // 0, 20 and limit 10, the 0 is called and the 20 ends the walk.
  const auto first = std::find_if(entries.begin(), entries.end(),
                                  [](const ExitEntry& e) { return e.priority >= 0; });
  if (first == entries.end() || first->priority > limit) return entries.end();
  return first;
}

bool headDue(int32_t limit) {
  if (entries.empty()) return false;
  const int32_t priority = entries.front().priority;
  // For a limit of 10, a head of -5 is due and a head of 3 is not, so the second phase stays with
  // negative entries. For a limit of -3, -5 is due and -1 is not.
  return priority <= limit && (limit >= 0 || priority < 0);
}

void runOnce(int32_t limit) {
  if (limit >= 0)
    for (auto next = nextInWalk(limit); next != entries.end(); next = nextInWalk(limit))
      callOff(next);
  while (headDue(limit)) callOff(entries.begin());
}

}  // namespace

void exitListInit() {
  Hold hold(listLock);
  ++listRefs;
}

void exitListDone() {
  Hold hold(listLock);
  // A surplus call leaves the count at zero instead of taking it below.
  if (listRefs == 0 || --listRefs > 0) return;
  entries.clear();
}

int exitProcAdd(ExitProcFn proc) { return insert(proc, 0, 0); }
int exitProcAddPrio(ExitProcFn proc, int32_t priority) { return insert(proc, 0, priority); }
int exitProcInsert(ExitProcFn proc, intptr_t key) { return insert(proc, key, 0); }
int exitProcInsertPrio(ExitProcFn proc, intptr_t key, int32_t priority) {
  return insert(proc, key, priority);
}

int exitProcDel(ExitProcFn proc) {
  Hold hold(listLock);
  const auto entry = findProc(proc);
  if (entry == entries.end()) return -1;
  entries.erase(entry);
  return 0;
}

void exitProcRunUpTo(int32_t limit) {
  Hold hold(listLock);
  CExcGuard guard;
  for (;;) {
    try {
      runOnce(limit);
      return;
    } catch (const KTSystemException&) {
      // The failing entry is already off the list: run what is left.
    }
  }
}

void exitProcRunAll() { exitProcRunUpTo(kExitRunAll); }

void exitListRemoveKey(intptr_t key) {
  Hold hold(listLock);
  // The search starts afresh each time, since the procedure just called may have changed the list
  // and left an older iterator dangling.
  for (;;) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [key](const ExitEntry& e) { return e.key == key; });
    if (entry == entries.end()) return;
    callOff(entry);
  }
}

int KtlAddExitProc(ExitProcFn proc) { return exitProcAdd(proc); }
int KtlAddExitProcEx(ExitProcFn proc, int32_t priority) { return exitProcAddPrio(proc, priority); }
int KtlDelExitProc(ExitProcFn proc) { return exitProcDel(proc); }
void KtlRunExitProc() { exitProcRunAll(); }
void KtlRunExitProcEx(int32_t limit) { exitProcRunUpTo(limit); }

// Transactions over several files, all or nothing: a redo journal.
//
// A client's transaction that wrote to one file commits it as SQLite
// commits it.  One that wrote to several commits them so:
//   1. every file's sidecar is marked with the journal's name (its content:
//      the name and a newline), while the transaction holds every file's
//      write lock;
//   2. the journal "<first file>-redo-<random>" gets the after-images of
//      every record, key entry and meta value the transaction changed in
//      each file, with a checksum, and is synced: from here on the
//      transaction is committed;
//   3. each file commits; 4. the journal is removed.
// A stale mark names a journal that is gone, or one cut short before its
// checksum (the transaction never committed, and nothing of it is in any
// file): either is cleared by the next writer.  A mark that names a whole
// journal is finished before anyone writes that file again: its after-
// images go into every file of the journal that still is the one it names
// (replaying them twice gives the same file, as nobody else writes to those
// files while the journal exists), then the journal is removed.  The
// marks are read while the file's write lock is held, so a live commit is
// never taken for a dead one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BtrStore;

// A journal is gone, cut short (or damaged), whole, or cannot be read here.
enum class BtrJournalState { kMissing, kPartial, kWhole, kUnreadable };
BtrJournalState btrJournalState(const std::string& journal);

// Commits the stores, each with writes of the client's transaction, as one;
// 0 when the transaction is in every file, else the status (nothing of it
// is in any file when the journal could not be made).  Every store's
// transaction ends either way.
int16_t btrCommitAll(const std::vector<std::shared_ptr<BtrStore>>& stores);

// Puts a whole journal's after-images into its files and removes it: 0, or
// the status of the file that could not take them (the journal stays).
int16_t btrFinishJournal(const std::string& journal);

// A test's way to kill the process at a step of the commit: the step named
// by KT_BTRV_CRASH_AT ("marked", "journaled", "committed" after the first
// file's commit, "done" once every file committed).
void btrCrashPoint(const char* step);

// Synchronising a set of files described in a settings file: the dates
// asked in batches, the differing files sent under one progress window,
// the settings' time told to the terminal and the report shown.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/iniwalk.h"
#include "console/toolshome.h"
#include "data/files/copyask.h"
#include "data/files/termbody.h"
#include "data/files/termsync.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/dialog/inputbox.h"
#include "ui/engine/statline.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr std::size_t kBatchNames = 28;
constexpr std::size_t kDateRecord = 27;
// Serves both as the name sent with request 108 and as the name reported when that request fails.
constexpr const char* kStateName = "term.syn";
constexpr const char* kDialogLibrary = "KTDlgs.d32";

const char* title() { return OEM("Синхронизация файлов на терминале"); }

// One terminal record of request 107 as a FileInfo for the comparison.
struct DateRecord {
  int32_t result;
  FileInfo info;
};

DateRecord readRecord(const unsigned char* p) {
  DateRecord r{};
  r.result = static_cast<int32_t>(termGetU32(p));
  r.info.date = {p[4], p[5], termGetU16(p + 6)};
  // The braces run from the smallest unit up: a zero, then second, minute and hour, the reverse of
  // their order in the record.
  r.info.time = {0, p[10], p[9], p[8]};
  r.info.size = termGetU32(p + 11);
  // The signed cast turns the bytes FF FF FF FF into -1, the value allTimesSet looks for.
  r.info.atime = static_cast<int32_t>(termGetU32(p + 15));
  r.info.mtime = static_cast<int32_t>(termGetU32(p + 19));
  r.info.ctime = static_cast<int32_t>(termGetU32(p + 23));
  // No copy on the terminal: an empty date and time, which differ from any.
  if (r.result == -1) r.info.date = {}, r.info.time = {};
  return r;
}

bool allTimesSet(const FileInfo& info) {
  return info.atime != -1 && info.mtime != -1 && info.ctime != -1;
}

// Marks an item after the terminal's record: an error when the local file
// has no information, to send (its size counted) when the two differ.
void compare(SyncItem* item, const FileInfo& terminal, int64_t* total) {
  FileInfo local;
  FsStat64 status;
  if (fileInfoLocal64(item->local.c_str(), &local, &status) != 0) {
    item->status = kSyncError;
    return;
  }
  // Equal files keep kSyncToDo, which from here on means "nothing to send" and later becomes
  // kSyncActual.
  if (fileInfoCompare(&local, &terminal) != 0) {
    item->status = kSyncToSend;
    item->size = status.size;
    *total += status.size;
  }
}

// Asks about one batch; false when the query failed.
bool askBatch(const std::vector<SyncItem*>& batch, int64_t* total) {
  std::string folder;
  std::vector<std::string> names;
  if (!termNameOut(batch[0]->folder.c_str(), &folder)) return false;
  // Counts the leading 1, the folder with its zero and the final zero byte. Folder "pub" and the
  // single name "a.txt" give 1+3+1+1 = 6, plus 6 for the name, 12 bytes in all.
  std::size_t size = 1 + folder.size() + 1 + 1;
  for (const SyncItem* item : batch) {
    std::string name;
    if (!termNameOut(item->name.c_str(), &name)) return false;
    size += name.size() + 1;
    names.push_back(name);
  }
  TermRequest request(107, size, batch[0]->folder.c_str());
  if (!request) return false;
  request.putU8(0, 1);
  std::size_t at = 1;
  request.putText(at, folder);
  at += folder.size() + 1;
  for (const std::string& name : names) {
    request.putText(at, name);
    at += name.size() + 1;
  }
  int32_t replySize = 0;
  const unsigned char* reply = request.call(kDateRecord, &replySize);
  if (!reply) return false;
  const unsigned char* p = reply;
  const unsigned char* end = reply + replySize;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // The position no longer moves once the reply runs short, so the remaining items of the batch
    // end up here too.
    if (static_cast<std::size_t>(end - p) < kDateRecord) {
      batch[i]->status = kSyncError;
      continue;
    }
    const DateRecord record = readRecord(p);
    // Only the first record can signal a failed query. A result of -1 with some time unset is a
    // file the terminal lacks, and goes on to compare() with an empty date.
    if (i == 0 && record.result == -1 && allTimesSet(record.info)) {
      termSetError(kTermErrIo, batch[0]->folder.c_str());
      return false;
    }
    // Skips the record and the name after it: "a.txt" takes 27+5+1 = 33 bytes, a lone zero 28.
    // Both steps stop at the end of the reply if the zero is absent.
    p += kDateRecord;
    while (p < end && *p) ++p;
    if (p < end) ++p;
    compare(batch[i], record.info, total);
  }
  return true;
}

// Asks about every item still to do, group by group; after a failed query
// the items not yet answered are errors.
bool askDates(std::vector<SyncItem>* items, int64_t* total) {
  bool queried = true;
  // Holds pointers into the items vector, which must not grow or shrink until the last flush.
  std::vector<SyncItem*> batch;
  const auto flush = [&] {
    if (batch.empty()) return;
    // The second test is no else branch, because askBatch may have just failed. Once it has, later
    // batches are marked without being asked.
    if (queried) queried = askBatch(batch, total);
    if (!queried)
      for (SyncItem* item : batch)
        if (item->status == kSyncToDo) item->status = kSyncError;
    batch.clear();
  };
  for (SyncItem& item : *items) {
    if (item.status != kSyncToDo) continue;
    // A name too long for a request is that item's error alone.
    std::string name;
    if (!termNameOut(item.folder.c_str(), &name) || !termNameOut(item.name.c_str(), &name)) {
      item.status = kSyncError;
      continue;
    }
    // Flushing before the push keeps each batch within the limit and one folder: 30 items of the
    // same folder go out as 28 and 2.
    if (!batch.empty() && (batch.size() == kBatchNames || batch[0]->folder != item.folder)) flush();
    batch.push_back(&item);
  }
  flush();
  return queried;
}

// The totals span the whole set, not one file. The broken flag lets send() tell a user's break
// from a failed copy, since both make the copy return a negative value.
struct SyncProgress {
  int64_t total = 0;
  int64_t done = 0;
  bool broken = false;
  CopyProgressLabel label{nullptr, nullptr};
};

int syncProgress(int phase, intptr_t size, int64_t done, void* user) {
  auto* progress = static_cast<SyncProgress*>(user);
  // Progress within the current file is added to the files already finished: with 100 bytes done
  // and 50 of the next file copied, a total of 300 shows 150.
  if (phase == 1 && fileCopyProgress(1, static_cast<intptr_t>(progress->total),
                                     progress->done + done, &progress->label) != 0) {
    progress->broken = true;
    return -1;
  }
  // A finished file is added once, by its whole size, so the next file's count starts from there.
  if (phase == 2) progress->done += static_cast<int64_t>(size);
  return 0;
}

bool needsDialogLibrary(const std::vector<SyncItem>& items) {
  for (const SyncItem& item : items)
    if (item.status == kSyncToSend && strcasecmp(item.name.c_str(), kDialogLibrary) == 0)
      return true;
  return false;
}

// Sends the items to send; false when one failed or a break stopped it.
bool send(std::vector<SyncItem>* items, int64_t total) {
  SyncProgress progress;
  progress.total = total;
  progress.label.label = title();
  const bool window = !needsDialogLibrary(*items);
  if (window) fileCopyProgress(0, static_cast<intptr_t>(total), 0, &progress.label);
  bool clean = true;
  for (SyncItem& item : *items) {
    statLineSetText(item.local.c_str());
    // Items still to do were compared and found equal.
    if (item.status == kSyncToDo) {
      item.status = kSyncActual;
    } else if (item.status == kSyncToSend) {
      if (termCopyToTerminal(item.local.c_str(), item.terminal.c_str(), nullptr, syncProgress,
                             &progress, true) >= 0) {
        // Leaves kSyncToSend, so the done flag alone makes the item "OK!".
        item.status = kSyncToDo;
        item.done = true;
      } else if (progress.broken) {
        // Stops the loop but not the function, so the progress window is still closed below. Later
        // items keep kSyncToSend and are reported as "not sended!". A plain copy error, by
        // contrast, moves on to the next file.
        item.status = kSyncUserBreak;
        clean = false;
        break;
      } else {
        item.status = kSyncSendError;
        clean = false;
      }
    }
  }
  if (window) fileCopyProgress(2, static_cast<intptr_t>(total), progress.done, &progress.label);
  return clean;
}

bool tellTime(const SyncRecord* record, int64_t mtime) {
  // Ten fixed bytes, the eight of "term.syn" and its zero make 19.
  const std::size_t size = 10 + std::strlen(kStateName) + 1;
  TermRequest request(108, size, kStateName);
  if (!request) return false;
  request.putU16(0, record->mode);
  request.putU32(2, static_cast<uint32_t>(mtime));
  request.putText(10, kStateName);
  const unsigned char* reply = request.call(4);
  return reply && static_cast<int32_t>(termGetU32(reply)) != -1;
}

// Adapts the text buffer to the report procedure's form: user is the buffer, and a failed append
// returns false, which ends the report.
bool addToBuffer(void* user, const char* name, const char* text) {
  return infoBufAdd(static_cast<char*>(user), termSyncReportLine(name, text).c_str()) == 0;
}

// Reports the items; false once the procedure stopped it.
bool reportItems(const std::vector<SyncItem>& items, int mode, SyncReportFn report, void* user) {
  for (const SyncItem& item : items) {
    if (!termSyncReported(item.status, item.done, mode)) continue;
    char shortName[36];
    fsAbbrev(shortName, sizeof shortName, item.local.c_str());
    // The text is not null here, because termSyncReported lets through only items that have one.
    if (!report(user, shortName, termSyncStatusText(item.status, item.done))) return false;
  }
  return true;
}

bool sendAndReport(const std::string& path, int64_t mtime, const SyncRecord* record,
                   SyncReportFn report, void* user, int mode) {
  std::vector<SyncItem> items;
  if (!termSyncReadSettings(path.c_str(), &items)) return false;
  int64_t total = 0;
  bool clean = askDates(&items, &total);
  // Catches items that failed on their own, such as an unreadable local file, although the queries
  // succeeded. A file that was not found does not spoil the run.
  for (const SyncItem& item : items) clean = clean && item.status != kSyncError;
  bool reporting = true;
  bool anyToSend = false;
  for (const SyncItem& item : items) anyToSend = anyToSend || item.status == kSyncToSend;
  if (anyToSend) {
    // send() stands first so that it runs even when clean is already false; the other order would
    // skip the copying after one bad item.
    clean = send(&items, total) && clean;
    // The time is told only after a run that sent something and had no failure.
    if (clean && record && !tellTime(record, mtime)) {
      clean = false;
      reporting = report(user, kStateName, termSyncStatusText(kSyncError, false));
    }
  } else {
    // send() did not run, so the equal items get their final status here.
    for (SyncItem& item : items)
      if (item.status == kSyncToDo) item.status = kSyncActual;
  }
  if (reporting) reportItems(items, mode, report, user);
  return clean;
}

}  // namespace

// The checks go from the terminal to the settings file and its time, so a run that cannot work
// ends before any item is read.
bool termSyncRunWith(const char* settingsFile, const SyncRecord* record, SyncReportFn report,
                     void* user, int mode) {
  const char* name = settingsFile ? settingsFile : "";
  if (!termAttached()) {
    termSetError(kTermErrNoTerminal, name);
    return false;
  }
  char home[260];
  std::string path;
  if (!iniFind(toolsHomeDir(home) ? home : nullptr, path, name)) {
    termSetError(ENOENT, name);
    return false;
  }
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    termSetError(errno, path.c_str());
    return false;
  }
  // With a recorded time of 1000, a file time of 1000 ends the run as a success and 1001 lets it
  // go on.
  if (record && (record->mode & 1) && status.st_mtime <= static_cast<int64_t>(record->time))
    return true;
  if (report) return sendAndReport(path, status.st_mtime, record, report, user, mode);
  char* buffer = nullptr;
  if (!infoBufNew(&buffer)) {
    termSetError(kTermErrNoMemory, name);
    return false;
  }
  // The window is shown whatever the outcome, and the buffer is freed only after that.
  const bool clean = sendAndReport(path, status.st_mtime, record, addToBuffer, buffer, mode);
  infoBufShow(title(), buffer);
  infoBufFree(&buffer);
  return clean;
}

// A null record is replaced by one with mode 0 and time 0, so request 108 can still be sent. The
// mode word has two uses: bit 0 skips unchanged settings, and flag 4 widens the report.
bool termSyncRun(SyncRecord* record) {
  const SyncRecord none{0, 0};
  const SyncRecord* used = record ? record : &none;
  return termSyncRunWith("ktsync.ini", used, nullptr, nullptr, used->mode);
}

// Without a record the settings' time is neither checked nor told, and mode 0 leaves "OK!" and
// "actual!" out of the report.
bool termSyncRunFile(const char* settingsFile) {
  return termSyncRunWith(settingsFile, nullptr, nullptr, nullptr, 0);
}

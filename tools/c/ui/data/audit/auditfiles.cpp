// Journal files: their creation, their open, and the process-wide list of
// the journals opened with their chained flags.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "ui/app/exitproc.h"
#include "ui/data/audit/audit.h"

namespace {

struct JournalEntry {
  RingLink link;
  char* name;  // heap copy
  int chained;
};

// Callback for ringDone. The name came from strdup and the entry from new, so each goes back
// through its own release call.
int freeEntry(void* element) {
  auto* entry = static_cast<JournalEntry*>(element);
  std::free(entry->name);
  delete entry;
  return 0;
}

RingLockStore lockStore;
RingList* journals = nullptr;

void freeJournals() {
  if (!journals) return;
  ringDone(journals, freeEntry);
  delete journals;
  journals = nullptr;
}

// Makes the list on first use and registers freeJournals along with it. freeJournals resets the
// pointer, so a call after it would build and register a fresh list. Null means memory ran out.
RingList* journalList() {
  if (journals) return journals;
  journals = new (std::nothrow) RingList{};
  if (!journals) return nullptr;
  ringInitLocked(journals, 0, offsetof(JournalEntry, link), &lockStore);
  exitProcAdd(freeJournals);
  return journals;
}

// Compares byte for byte, so the same file spelled in another case or with another path counts as
// a different journal.
int sameName(void* element, void* user) {
  return std::strcmp(static_cast<JournalEntry*>(element)->name, static_cast<const char*>(user)) ==
         0;
}

// Low byte first whatever the host's byte order: 2048 (0x0800) becomes 00 08.
void putLe16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// One key of one segment: position (1-based), length, flags, type.
void putKey(std::string& out, uint16_t position, uint16_t length, uint16_t flags, uint8_t type) {
  putLe16(out, position);
  putLe16(out, length);
  putLe16(out, flags);
  out.append(4, '\0');  // the count of distinct values
  out += static_cast<char>(type);
  out.append(5, '\0');  // null value 0, reserved
}

constexpr uint16_t kPageSize = 2048;
constexpr uint16_t kFileFlags = 129;  // variable-length records, 20 % free space
constexpr uint16_t kKeyDuplicates = 0x1, kKeyModifiable = 0x2, kKeyNull = 0x8, kKeyExtended = 0x100;
constexpr uint8_t kTypeInteger = 1, kTypeDate = 3;
// A stat's layout and key segments are 16 bytes each; this is room for
// every segment a file can have, so a journal of many keys opens too.
constexpr int32_t kStatSegments = 140;
constexpr size_t kStatBytes = (kStatSegments + 1) * 16;

}  // namespace

// Builds the create request as 16 bytes of file data and two key segments of 16 bytes each, 48 in
// all. Any change to a field here must keep those sizes.
int32_t auditCreate(const char* name) {
  std::string layout;
  putLe16(layout, kAuditFixedLen);
  putLe16(layout, kPageSize);
  putLe16(layout, 2);
  layout.append(4, '\0');
  putLe16(layout, kFileFlags);
  layout.append(4, '\0');
  putKey(layout, offsetof(AuditRecord, date) + 1, sizeof(DateRec),
         kKeyDuplicates | kKeyModifiable | kKeyExtended, kTypeDate);
  // Without the duplicates flag, two writers that take the same sequence number collide: the
  // second insert fails with status 5, which auditWrite cures by reading the last record again.
  putKey(layout, offsetof(AuditRecord, sequence) + 1, sizeof(uint32_t), kKeyNull | kKeyExtended,
         kTypeInteger);
  uint32_t length = static_cast<uint32_t>(layout.size());
  return btrvCreate(name, layout.data(), &length, 0);
}

// Opens a journal and finds out from its key count whether its records are chained. On failure the
// file is closed again and the answer is null.
BtrvFile* auditOpen(int32_t mode, const char* name, uint16_t client) {
  BtrvFile* file = nullptr;
  if (btrvOpenEx(&file, client, name, mode, kAuditBufLen, kAuditKeyLen, 0, nullptr, nullptr,
                 nullptr, nullptr) != 0)
    return nullptr;
  auto* stat = static_cast<unsigned char*>(std::calloc(1, kStatBytes));
  const int32_t status = stat ? btrvStatEx(file, stat, kStatSegments) : -1;
  if (status != 0) {
    std::free(stat);
    // The status is stored after the close, so the caller finds the reason the stat failed and not
    // the result of the close.
    btrvClose(&file);
    *btrvLastStatusPtr() = status;
    return nullptr;
  }
  // The key count sits in bytes 4 and 5, where auditCreate put its 2. A file with the date key
  // alone gives 1 and is treated as unchained.
  const uint16_t keys = static_cast<uint16_t>(stat[4] | stat[5] << 8);
  std::free(stat);
  auditFileSetChained(file->name, keys > 1);
  return file;
}

// A name already listed only has its flag updated, so opening a journal again adds no second
// entry.
void auditFileSetChained(const char* name, int chained) {
  if (!name) return;
  RingList* list = journalList();
  if (!list) return;
  auto* entry = static_cast<JournalEntry*>(ringFind(list, sameName, const_cast<char*>(name)));
  if (!entry) {
    entry = new (std::nothrow) JournalEntry{};
    if (!entry) return;
    entry->name = strdup(name);
    if (!entry->name) {
      delete entry;
      return;
    }
    // The entry joins the list only once its name is copied, as sameName and freeEntry both use
    // the name.
    ringAppend(list, entry);
  }
  entry->chained = chained != 0;
}

// Never creates the list: an unknown name, or no list yet, answers 0.
int auditFileIsChained(const char* name) {
  if (!name || !journals) return 0;
  const auto* entry =
      static_cast<JournalEntry*>(ringFind(journals, sameName, const_cast<char*>(name)));
  return entry ? entry->chained : 0;
}

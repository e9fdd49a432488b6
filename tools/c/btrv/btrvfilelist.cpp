// The open-file list: every BtrvFile, newest first, under its own lock.
#include <cstdlib>

#include "btrv/btrvfile.h"
#include "btrv/btrvsharedlock.h"
#include "btrv/btrvthread.h"

namespace {

// Holds the doubly linked list of open files and the lock that guards changes to it. btrvAllocFile
// creates an object and links it at the head, and btrvFreeFile unlinks and frees it.
constinit BtrvSharedLock listLock;
BtrvFile* head = nullptr;

// Leaves the lock at the end of its scope, on every path out.
class ListLockHeld {
 public:
  ListLockHeld() { listLock.enter(); }
  ~ListLockHeld() { listLock.leave(); }
  ListLockHeld(const ListLockHeld&) = delete;
  ListLockHeld& operator=(const ListLockHeld&) = delete;
};

}  // namespace

void btrvFileListInit() { listLock.init(); }

void btrvFileListDone() { listLock.done(); }

int32_t btrvFileListRefs() { return listLock.refs(); }

BtrvFile* btrvAllocFile(size_t size) {
  // A larger size leaves room behind the object for its buffers and name.
  if (size < sizeof(BtrvFile)) size = sizeof(BtrvFile);
  auto* file = static_cast<BtrvFile*>(std::calloc(1, size));
  if (!file) return nullptr;
  ListLockHeld held;
  file->older = head;
  if (head) head->newer = file;
  head = file;
  return file;
}

void btrvFreeFile(BtrvFile* file) {
  if (!file) return;
  {
    ListLockHeld held;
    // Without a newer neighbour the head moves only if it is this file.
    if (file->newer)
      file->newer->older = file->older;
    else if (head == file)
      head = file->older;
    if (file->older) file->older->newer = file->newer;
  }
  // The thread's block must not keep pointing at freed memory.
  void** current = btrvLastFilePtr();
  if (*current == file || *current == file->name) *current = nullptr;
  std::free(file);
}

BtrvFile* btrvFirstOpenFile() { return head; }

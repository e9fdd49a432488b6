// btrvCloseEx and btrvCloseAll: the record-manager close, then the object
// leaves the list.
#include <string>

#include "btrv/btrvblob.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvmemkind.h"
#include "btrv/btrvthread.h"

// Closes one file or all of them. btrvCloseEx ends an open blob stream, closes through the record
// manager or the memory database by kind, then frees the object and clears the caller's pointer
// whatever the status was. btrvCloseAll repeats this on the list head until none is left, which
// ends because each close unlinks its file.
int32_t btrvCloseEx(BtrvFile** ref) {
  if (!ref || !*ref || !btrvFirstOpenFile()) return 0;
  BtrvFile* file = *ref;
  BtrvThreadStatus* st = btrvStatus();
  int32_t status = 0;
  if (file->blob) btrvBlobClose(file);  // what a writing stream holds is kept
  if (file->kind == BTRV_KIND_FILE) {
    st->lastOp = kBtrvOpClose;
    st->currentFile = file->name;
    uint32_t len = 0;
    status = btrvCall(kBtrvOpClose, file->pos, nullptr, &len, nullptr, 0, 0, file->slot);
    st->lastStatus = status;
    if (status != 0) btrvSetFailName(file->name);
    btrvLogLastOp("btrvclos", __LINE__, file->openMode);
  } else if (file->kind == BTRV_KIND_MEMORY) {
    if (const BtrvMemoryOps* ops = btrvMemoryOps()) ops->close(file);
    st->lastOp = kBtrvOpClose;
    st->lastStatus = 0;
  }
  // The current file moves to the thread's own copy of the name, since file->name goes away with
  // the object.
  btrvSetFailName(file->name);
  st->currentFile = st->failName;
  delete file->blob;
  btrvFreeFile(file);
  *ref = nullptr;
  return status;
}

int32_t btrvClose(BtrvFile** ref) { return btrvCloseEx(ref); }

int32_t btrvCloseAll() {
  int32_t result = 0;
  std::string failed;
  while (BtrvFile* file = btrvFirstOpenFile()) {
    // Copied first, because the close frees the name.
    std::string name = file->name ? file->name : "";
    if (int32_t status = btrvCloseEx(&file); status != 0) {
      result = status;
      failed = std::move(name);
    }
  }
  // A later close that succeeds overwrites the thread's status, so the last failure is put back
  // here.
  if (result != 0) {
    BtrvThreadStatus* st = btrvStatus();
    st->lastOp = kBtrvOpClose;
    st->lastStatus = result;
    btrvSetFailName(failed.c_str());
    st->currentFile = st->failName;
  }
  return result;
}

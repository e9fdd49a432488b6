// One client of the record manager: its open files, each behind a
// position block, its own SQLite connection and lock file description for
// every file it opens, its transaction and its record locks.  A client
// serves one call at a time; distinct clients run side by side.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "btrhandle.h"

class BtrClient {
 public:
  // Serves one call; the status is the record manager's answer.
  int16_t call(BtrCall& c);

 private:
  int16_t dispatch(BtrCall& c);
  int16_t open(BtrCall& c);
  int16_t storeOf(const std::string& path, bool exclusive, std::shared_ptr<BtrStore>& store);
  int16_t close(BtrCall& c);
  int16_t begin(bool concurrent);
  int16_t end(bool commit);
  int16_t stop();
  int16_t setDirectory(BtrCall& c);
  int16_t onHandle(BtrHandle& h, BtrCall& c, int base);
  BtrHandle* handleOf(const uint8_t* pos);

  std::mutex mutex_;
  BtrTrnState trn_;
  // The folder relative names are taken in; empty: the current directory.
  std::string base_;
  std::map<uint64_t, BtrHandle> handles_;
  // Connections by file (device, inode), shared by this client's handles.
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<BtrStore>> stores_;
};

// Create (14) needs no client: it leaves nothing open.
int16_t btrCreate(BtrCall& c, const std::string& base = std::string());

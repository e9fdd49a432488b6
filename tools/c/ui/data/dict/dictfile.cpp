/*
 * Opens a dictionary file of the tools folder once; a file already open is left as it is, whatever
 * mode is asked for.
 */
#include "ui/data/dict/dictfile.h"

#include "btrv/btrvfile.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr int32_t kBadName = 11;

}  // namespace

int32_t dictOpenFile(BtrvFile** file, const char* name, int32_t mode, uint32_t bufLen,
                     uint32_t keyLen) {
  if (*file) return 0;
  char path[kToolsPathMax];
  if (toolsDbtName(path, sizeof path, name) != 0) return kBadName;
  return btrvOpen(file, path, mode, bufLen, keyLen, 0, nullptr, nullptr, nullptr, nullptr);
}

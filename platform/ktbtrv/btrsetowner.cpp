// Set owner (29): the name in both buffers, the access mode as key number.
#include "btrowner.h"
#include "btrrecord.h"
#include "btrstatus.h"

int16_t btrSetOwner(BtrHandle& h, BtrCall& c) {
  if (!btrHasData(c) || !c.key) return kBtrBadDataLength;
  // Modes 2 and 3 would encrypt the file, which the sqlite3 shell must read.
  if (c.keyNum != 0 && c.keyNum != 1) return kBtrBadOp;
  if (h.readOnly) return kBtrReadOnly;
  std::string name, again;
  bool valid = btrOwnerName(c.data, *c.dataLen, name) && btrOwnerName(c.key, c.keyLen, again) &&
               name == again;
  btrForget(again);
  if (!valid) {
    btrForget(name);
    return kBtrBadOwner;
  }
  if (!h.store->ownerRecord().empty()) {
    btrForget(name);
    return kBtrOwnerSet;
  }
  std::string record = btrOwnerRecord(name, static_cast<uint8_t>(c.keyNum));
  btrForget(name);
  h.store->setOwnerRecord(record);
  return kBtrOk;
}

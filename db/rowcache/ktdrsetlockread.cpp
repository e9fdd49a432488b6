// Oracle's locking read of a page (lock type 2).  Before the page
// statement of a move runs, the first row of the same page is read under
// FOR UPDATE on a lock command made for it, with the page's own
// parameters: the row the move lands on is then locked before it is read.
// A read that fails (the row busy, a deadlock) answers 512 before the move
// has changed anything.  A pending table lock is carried out instead, and
// either way the request is used up.  Elsewhere lock type 2 locks the new
// current row after the page read, as lock type 1 does.
#include "ktdrecordsetimpl.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

}  // namespace

bool KTDRecordSetImpl::LockingPageRead(const std::string& page, KeySource values,
                                       const std::vector<tagKTDRSNAMEBINDING>& keys,
                                       const void* firstValues, const void* secondValues,
                                       int32_t hintKind, int32_t cond) {
  if (lockFlags_ == -1 || lockType_ != 2 || locksAfterPageRead()) return true;
  if ((lockFlags_ & KTDLOCK_TABLE) != 0) return LockRow(0);
  struct UsedUp {
    int32_t& flags;
    ~UsedUp() { flags = -1; }
  } usedUp{lockFlags_};
  KTDHCM__* command = newLockCommand(true);
  Statement& s = statements_[kLock];
  s.text = LockingWrapper(page);
  bindSearchParameters(s, values, keys, firstValues, secondValues, hintKind, cond);
  tagKTDPROPERTY text{KTDPROP_SQL_TEXT, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, s.text.data()};
  const bool locked = succeeded(cmd_->KTDCmd_Execute(command, 1, &text, s.params));
  s.cursorOpen = true;
  closeCursor(s);
  return locked;
}

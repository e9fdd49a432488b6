/*
 * Keeps a stack of menu contexts for the commands that arrive while a menu bar runs, and copies or
 * deletes one operator's menu entries with their overrides. A command does not call a context's
 * procedure itself: operMenuCommand stores its number and text in the parameter channel and queues
 * a key, and operMenuLoop calls the procedure when the bar returns that key. Copying and deleting
 * work on the shared file handles operMenuFile and operParmFile, whose key and data buffers must
 * be filled before each operation and are overwritten by reads.
 */
#include "ui/data/oper/opermenu.h"

#include <cstring>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "money/cp866lit.h"
#include "ui/con/coninput.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/frame/trnrun.h"
#include "ui/data/oper/operfiles.h"
#include "ui/edit/remote/designer.h"
#include "ui/edit/remote/globaleditor.h"
#include "ui/help/uicontext.h"
#include "ui/menu/menuitem.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/menu/operparm.h"

namespace {

constexpr BtrvOp kInsert = 2, kDelete = 4, kGetEqual = 5, kGetNext = 6, kGetFirst = 12;
// These are statuses, while the constants above are operation codes, so equal numbers do not mean
// the same thing: 4 is a delete as an operation but a missing key as a status, and 5 is a read by
// key or a duplicate key.
constexpr int32_t kNotFound = 4, kDuplicate = 5, kEndOfRange = 9;
constexpr int kChangeInsert = 2, kChangeDelete = 4;
constexpr uint32_t kMenuBarStyle = 1u << 24;
constexpr int kChosen = 501;
constexpr int kContextCommand = 7;

constexpr auto kBorrowCaption = cp866Lit("Заимствование меню операциониста");
constexpr auto kDeleteCaption = cp866Lit("Удаление меню операциониста");

// While busy is set on the top context, command 7 neither changes the channel nor queues a key,
// and the loop does not enter the procedure a second time.
struct MenuContext {
  void* menu;
  OperMenuProc procedure;
  intptr_t user;
  bool busy;
};
std::vector<MenuContext>& contexts() {
  static std::vector<MenuContext> stack;
  return stack;
}

// Opens "opermenu" and "operparm" for the call, closing again only what
// was closed before.
class MenuFiles {
 public:
  // The two flags must be taken before the opens below, because afterwards an open handle no
  // longer tells who opened it. If the menu file fails to open, the parameter file is not tried
  // and the first status is kept.
  MenuFiles() : menuWasOpen_(operMenuFile != nullptr), parmWasOpen_(operParmFile != nullptr) {
    status_ = operMenuFileOpen(0);
    if (status_ == 0) status_ = operParmOpen(0);
  }
  ~MenuFiles() {
    if (!menuWasOpen_) operMenuClose();
    // The handle can still be null here, when the menu file's failure kept the parameter file from
    // being opened.
    if (!parmWasOpen_ && operParmFile) btrvClose(&operParmFile);
  }
  int32_t status() const { return status_; }

 private:
  bool menuWasOpen_, parmWasOpen_;
  int32_t status_ = 0;
};

// Reads the override with exactly this key into the parameter file's
// buffer.
int32_t findOverride(int16_t oper, char letter, int16_t number, uint8_t marker) {
  unsigned char* key = static_cast<unsigned char*>(operParmFile->key);
  // The key is packed by hand: bytes 0-1 operator, 2 letter, 3-4 number, 5 marker. The number
  // starts at the odd offset 3, hence memcpy instead of a typed store.
  std::memset(key, 0, kOperParmKeyLen);
  std::memcpy(key, &oper, 2);
  key[2] = static_cast<unsigned char>(letter);
  std::memcpy(key + 3, &number, 2);
  key[5] = marker;
  operParmFile->dataLen = sizeof(OperParmRec);
  return btrvGet(operParmFile, kGetEqual);
}

// Copies one override of the source to the target; a missing one or one
// the target has already is no failure.
int32_t copyOverride(int16_t source, int16_t target, char letter, int16_t number,
                     uint8_t marker) {
  int32_t status = findOverride(source, letter, number, marker);
  if (status == kNotFound) {
    // Nothing to copy: the transaction must not take the miss for a failure.
    *btrvLastStatusPtr() = 0;
    return 0;
  }
  if (status != 0) return status;
  // The record just read stays in the file's buffer, so changing its owner there and inserting it
  // copies the remaining fields unchanged.
  auto* rec = static_cast<OperParmRec*>(operParmFile->data);
  rec->oper = target;
  operParmFile->dataLen = sizeof(OperParmRec);
  status = btrvDoOp(operParmFile, kInsert);
  // The target keeps its own override. The last status is cleared along with the result, for the
  // same reason as after the miss above.
  if (status == kDuplicate) *btrvLastStatusPtr() = status = 0;
  return status;
}

// Carries one entry into the transaction callback and the duplicate flag back out. The entry is
// held by value because the insert reuses the menu file's data buffer.
struct CopyStep {
  OperMenuRec entry;
  int16_t source;
  int16_t target;
  bool duplicate;
};

// Returns 0 both for a copied and for a skipped entry; only step.duplicate tells them apart. A
// skipped entry brings no overrides with it, since the function returns before they are looked at.
int32_t copyEntry(void* data) {
  CopyStep& step = *static_cast<CopyStep*>(data);
  OperMenuRec entry = step.entry;
  entry.oper = step.target;
  std::memcpy(operMenuFile->data, &entry, sizeof entry);
  operMenuFile->dataLen = sizeof entry;
  int32_t status = btrvDoOp(operMenuFile, kInsert);
  if (status == kDuplicate) {
    // The target has this entry: skipped, and no failure of the transaction.
    step.duplicate = true;
    *btrvLastStatusPtr() = 0;
    return 0;
  }
  if (status != 0) return status;
  const char letter = static_cast<char>(entry.letter);
  // A zero entry or item number means there is no override to look for. The item's override is
  // looked up under the entry's own marker, not the fixed menu marker.
  if (entry.entry != 0)
    status = copyOverride(step.source, step.target, letter, entry.entry, kOperMarkerMenu);
  if (status == 0 && entry.item != 0)
    status = copyOverride(step.source, step.target, letter, entry.item, entry.marker);
  return status;
}

}  // namespace

void operMenuPushContext(void* menu, OperMenuProc procedure, intptr_t user) {
  contexts().push_back({menu, procedure, user, false});
}

void operMenuPopContext() {
  if (!contexts().empty()) contexts().pop_back();
}

int operMenuCommand(int command, const char* text, int32_t number) {
  switch (command) {
    case 1:
      if (operSetParm(number, text) != 0) return -1;
      [[fallthrough]];
    case 2:
    case 3:
      if (globalEditorCommand(command, text, number) == -1)
        conInjectKey(kOperMenuKey, command, 0);
      return 0;
    case 4:
    case 5:
    case 6:
      return 0;
    case kContextCommand:
      // With no usable context the command is dropped but still answers 0, so the caller cannot
      // tell this from a queued key.
      if (!contexts().empty() && !contexts().back().busy && contexts().back().menu) {
        if (operSetParm(number, text) != 0) return -1;
        conInjectKey(kOperMenuKey, kContextCommand, 0);
      }
      return 0;
    case 8: {
      int32_t process = 0;
      // Copies up to and including the terminator, four bytes at most, so a short text is not read
      // past its end. The bytes 34 12 00 (hex) have length 2, three are copied, and the zeroed
      // word becomes 0x1234 on a little-endian machine.
      if (text) std::memcpy(&process, text, std::min<std::size_t>(strnlen(text, 4) + 1, 4));
      designerSetProcess(process);
      return 0;
    }
    default:
      return -1;
  }
}

int operMenuLoop(Panel* bar, void* menu, OperMenuProc procedure) {
  if (!bar || !(bar->style & kMenuBarStyle)) return 0;
  if (menu) operMenuPushContext(menu, procedure, 0);
  int answer = 0;
  for (;;) {
    uiSetContext(nullptr);
    const int result = menuLoop(bar, 0);
    if (result == kChosen) {
      answer = menuRecordOf(bar)->command;
      break;
    }
    if (result == 0) break;
    // The same key with flags 1 to 3, as queued for the editor commands, fails this test and the
    // bar simply runs again.
    if (result == kOperMenuKey && conGetModFlags() == kContextCommand && !contexts().empty()) {
      MenuContext& top = contexts().back();
      if (!top.busy && top.procedure) {
        top.busy = true;
        top.procedure(operParmNumber(), operParmText(), top.user);
        // The top is fetched again instead of using the reference: a nested operMenuLoop inside
        // the procedure may push a context, and the vector's growth would leave the reference
        // dangling.
        contexts().back().busy = false;
      }
    }
  }
  if (menu) operMenuPopContext();
  return answer;
}

int32_t operMenuBorrow(int16_t target, int16_t letter, int16_t source) {
  MenuFiles files;
  int32_t status = files.status();
  // Stays true when a transaction fails, so that a status 4 from inside the copy is not taken for
  // an empty range below.
  bool copying = false;
  if (status == 0) {
    operMenuSetFilter(0, source, letter, 0);
    std::memcpy(operMenuFile->key, operMenuFile->key2, kOperMenuKeyLen);
    operMenuFile->dataLen = sizeof(OperMenuRec);
    status = btrvGetRecord(operMenuFile, kGetFirst, nullptr);
    while (status == 0) {
      CopyStep step;
      std::memcpy(&step.entry, operMenuFile->data, sizeof step.entry);
      step.source = source;
      step.target = target;
      step.duplicate = false;
      if (!step.entry.notCopied) {
        // The insert goes into the file being walked and moves its position. The source's place is
        // therefore saved first and restored after the copy, or the next read would go on from the
        // target's entry.
        if ((status = btrvGetPos(operMenuFile)) != 0) break;
        const int32_t position = operMenuFile->savedPos;
        copying = true;
        // Each entry has its own transaction, so a failure ends the borrowing but keeps the
        // entries copied earlier; a second run meets those as duplicates and skips them.
        status = trnRun(copyEntry, &step, "", 1);
        if (status != 0) break;
        copying = false;
        // The hook hears only real inserts: with three source entries, one of which the target
        // already has, it is called twice.
        if (!step.duplicate) {
          step.entry.oper = target;
          browseCallChangeHook(kChangeInsert, operMenuFile, &step.entry, sizeof step.entry);
        }
        if ((status = btrvGotoPos(operMenuFile, position)) != 0) break;
      }
      operMenuFile->dataLen = sizeof(OperMenuRec);
      status = btrvGetRecord(operMenuFile, kGetNext, nullptr);
    }
    // The first read of an empty range ends with 9 or 4; a copy never does.
    if (status == kNotFound && !copying) status = kEndOfRange;
  }
  if (status == kEndOfRange) return 0;
  btrvShowError(kBorrowCaption.data());
  return status;
}

int32_t operMenuDelete(int16_t oper, int16_t letter) {
  MenuFiles files;
  int32_t status = files.status();
  if (status == 0) {
    operMenuSetFilter(0, oper, letter, 0);
    for (;;) {
      // Each round starts again from the beginning of the range, because the deleted record was
      // the first one. The key is restored from key2 every time, and the loop ends when the range
      // has nothing left.
      std::memcpy(operMenuFile->key, operMenuFile->key2, kOperMenuKeyLen);
      operMenuFile->dataLen = sizeof(OperMenuRec);
      if ((status = btrvGetRecord(operMenuFile, kGetFirst, nullptr)) != 0) break;
      OperMenuRec entry;
      std::memcpy(&entry, operMenuFile->data, sizeof entry);
      if ((status = btrvDoOp(operMenuFile, kDelete)) != 0) break;
      browseCallChangeHook(kChangeDelete, operMenuFile, &entry, sizeof entry);
    }
  }
  // The overrides are deleted only after the entries have run out. A failed open or delete skips
  // this part and goes straight to the error message.
  if (status == kEndOfRange || status == kNotFound) {
    operParmSetFilter(0, oper, static_cast<char>(letter), 0, 0);
    for (;;) {
      std::memcpy(operParmFile->key, operParmFile->key2, kOperParmKeyLen);
      operParmFile->dataLen = sizeof(OperParmRec);
      if ((status = btrvGetRecord(operParmFile, kGetFirst, nullptr)) != 0) break;
      if ((status = btrvDoOp(operParmFile, kDelete)) != 0) break;
    }
  }
  if (status == kEndOfRange || status == kNotFound) return 0;
  btrvShowError(kDeleteCaption.data());
  return status;
}

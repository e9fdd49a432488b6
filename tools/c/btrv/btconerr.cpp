// The console's error procedure of a database, and the message of a
// structure that does not match its file.
#include "btrv/btmsg.h"
#include "btrv/core/btcore.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"

namespace {

constexpr auto kBufferMismatch = cp866Lit("Несоответствие длины буфера в словаре и файле|%s");
constexpr auto kKeyBufferMismatch =
    cp866Lit("Несоответствие длины буфера ключа в словаре и файле|%s");
constexpr auto kBadKey = cp866Lit("Неверный ключ %d в|%s");
constexpr int kErrorStyle = 1;

// Gives the %s in the messages a string to print even when the mismatch carries no table.
const char* nameOf(const BtTable* table) { return table ? table->name : ""; }

}  // namespace

void btDictMismatchMessage(const BtMismatch* m) {
  if (!m) return;
  switch (m->kind) {
    case 1:
      msgBoxf(kErrorStyle, kBufferMismatch.data(), nameOf(m->table));
      break;
    case 5:
      msgBoxf(kErrorStyle, kKeyBufferMismatch.data(), nameOf(m->table));
      break;
    // These six kinds share one text, so the key number is the only detail the user sees; which
    // kind it was is not shown.
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
      msgBoxf(kErrorStyle, kBadKey.data(), m->keyNum, nameOf(m->table));
      break;
  }
}

// What data points to depends on the event: a name for the two field events, a BtMismatch for the
// mismatch event, and whatever btRetrySleep expects for a retry.
int32_t btConsoleErrorProc(BtDatabase* db, int32_t event, void* data) {
  // Formed for every event but read as text only by the two field events, so the cast does no harm
  // when data points to something else.
  const char* text = data ? static_cast<const char*>(data) : "";
  switch (event) {
    case kBtEventStatus:
    case kBtEventLockConflict: {
      BtTable* table = nullptr;
      int32_t op = 0;
      const int32_t status = btGetLastError(db, &table, &op);
      // The status goes along as the fallback: if the question cannot be built, the caller gets
      // the original status back, not a made-up answer.
      if (event == kBtEventLockConflict)
        return btLockRetryPrompt(table ? table->name : nullptr, status);
      btErrorMessage(status, table ? table->name : nullptr, op);
      return status;
    }
    case kBtEventRetry:
      btRetrySleep(data);
      return 0;
    case kBtEventNoMemory:
      uiOutOfMemory();
      return -1;
    case kBtEventMismatch:
      btDictMismatchMessage(static_cast<const BtMismatch*>(data));
      return 0;
    case kBtEventBadType:
      msgBoxf(kErrorStyle, "Bad type used for bind field %s", text);
      return 0;
    case kBtEventNoField:
      msgBoxf(kErrorStyle, "Field %s not found", text);
      return 0;
    default:
      return 0;
  }
}

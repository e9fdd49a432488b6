#include "ui/data/frame/trnrun.h"

#include <cstdio>
#include <random>
#include <string>

#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/trnlog.h"
#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "money/cp866lit.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/engine/statline.h"
#include "ui/help/uisilent.h"

namespace {

constexpr auto kBusyQuestion = cp866Lit("Файл занят. Повторить?");
constexpr auto kCancelled = cp866Lit("Транзакция отменена");
constexpr auto kTrnError = cp866Lit("Ошибка в транзакции");

bool isBusy(int32_t status) { return status == 78 || status == 84 || status == 85; }

int32_t lockMode(int32_t concurrency) {
  const int32_t bias = btrvReqSettings()->waitLock ? 300 : 400;
  if (concurrency == 0) return bias;
  return concurrency > 0 ? 1000 + bias : 1000;
}

// The random part of a pause: 0..32767, each thread drawing from its own
// generator.
int32_t pauseRandom() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(0, 32767)(generator);
}

// A count of 0 or less would retry a busy file without end.
int32_t attemptsAllowed() {
  const int32_t count = btrvReqSettings()->repCount;
  return count > 0 ? count : 1;
}

int32_t beginOn(int32_t mode, uint16_t client) {
  return *btrvUseTrnMgrPtr() ? trnMgrBegin(mode) : btrvBeginTransaction(mode, client);
}
// A commit the manager refuses is aborted, as the record layer's own end
// does, so that no transaction stays open behind the caller's back.
int32_t commitOn(uint16_t client) {
  if (!*btrvUseTrnMgrPtr()) return btrvEndTransaction(client);
  const int32_t status = trnMgrCommit();
  if (status != 0) trnMgrAbort();
  return status;
}
int32_t abortOn(uint16_t client) {
  return *btrvUseTrnMgrPtr() ? trnMgrAbort() : btrvAbortTransaction(client);
}

// Yes when the user asks for another round of attempts.
bool askRetry() {
  if (uiIsSilent()) return false;
  std::string text;
  try {
    text = std::string(kBusyQuestion.data()) + "|" + btrvLastFileName();
  } catch (const std::bad_alloc&) {
    uiOutOfMemory();
    return false;
  }
  return msgAsk(text.c_str(), 1, -1, -1) == 1;
}

// What every way out of a run puts back.
class RunScope {
 public:
  RunScope(const char* statusText, uint16_t client)
      : client_(client), inTransaction_(*btrvInTransactionPtr()) {
    if (statusText && statusText[0] == '$')
      statLineSet(statusText);
    else if (statusText && statusText[0])
      pushed_ = statLinePush(statusText);
    *btrvTrnRetryCountPtr() = 0;
  }
  ~RunScope() {
    popText();
    *btrvInTransactionPtr() = inTransaction_;
    *btrvTrnRetryCountPtr() = 0;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  void popText() {
    statLinePop(pushed_);
    pushed_ = nullptr;
  }
  // After an exception: the transaction left open is aborted.
  void abandon() {
    if (*btrvInTransactionPtr()) abortOn(client_);
  }

 private:
  uint16_t client_;
  int32_t inTransaction_;
  StatLineRow* pushed_ = nullptr;
};

void logAttempt(int32_t attempt, int32_t answer) {
  TrnLogRec rec{};
  rec.op = *btrvLastOpPtr();
  rec.file = btrvLastFileName();
  rec.status = *btrvLastStatusPtr();
  rec.count = attempt;
  rec.inTransaction = 1;
  rec.source = "c\\trn";
  rec.line = 104;
  rec.userAbort = answer != 0;
  rec.mode = 0;
  trnLogOp(&rec);
}

}  // namespace

int32_t trnRunInTransaction(TrnProc procedure, void* data, const char* statusText,
                            int32_t concurrency, uint16_t client) {
  RunScope scope(statusText, client);
  const int32_t mode = lockMode(concurrency);
  int32_t left = attemptsAllowed();
  int32_t result = 0;
  try {
    for (int32_t attempt = 1;; ++attempt) {
      result = beginOn(mode, client);
      if (result != 0) break;
      const int32_t answer = procedure(data);
      BtrvSavedStatusEx saved;
      btrvSaveStatusEx(&saved);
      logAttempt(attempt, answer);
      if (answer == 0 && *btrvLastStatusPtr() == 0) {
        result = commitOn(client);
      } else {
        // A procedure that answered 0 over a failed operation answers the
        // failure, so the caller never takes the aborted work for done.
        result = answer != 0 ? answer : *btrvLastStatusPtr();
        abortOn(client);
      }
      if (*btrvLastStatusPtr() == 0) btrvRestoreStatusEx(&saved);
      if (!isBusy(*btrvLastStatusPtr())) break;
      --left;
      if (left > 0) {
        const BtrvReqSettings* s = btrvReqSettings();
        const int64_t pause =
            s->sleepTime + static_cast<int64_t>(pauseRandom()) * s->randomTime / 32768;
        toolsSleep(static_cast<uint32_t>(pause > 0 ? pause : 0));
      } else if (askRetry()) {
        left = attemptsAllowed();
      }
      ++*btrvTrnRetryCountPtr();
      if (left <= 0) break;
    }
  } catch (...) {
    scope.abandon();
    throw;
  }
  scope.popText();
  const int32_t status = *btrvLastStatusPtr();
  if (isBusy(status))
    msgBoxf(0, "%s", kCancelled.data());
  else if (status != 0)
    btrvShowError(kTrnError.data());
  return result;
}

int32_t trnRun(TrnProc procedure, void* data, const char* statusText, int32_t concurrency) {
  return trnRunInTransaction(procedure, data, statusText, concurrency, 0);
}

// Running a caller's procedure inside one record-manager transaction, and
// the transaction manager's begin, commit and abort.
//
// trnRunInTransaction (procedure, data, status text, concurrency, client):
// begins a transaction on the client slot, runs the procedure with the data
// and commits when it answered 0 with the thread's last status 0, else
// aborts.  Lock mode: concurrency 0 gives the lock bias, 300 under
// LOCKTYPE W, else 400; above 0, 1000 plus that bias (a concurrent
// transaction); below 0, 1000 alone.  While the status is 78, 84 or 85
// the whole transaction is retried after SLEEPTIME + r x RANDOMTIME / 32768
// ms (r uniform in 0..32767), REPCOUNT attempts in all (0 or less counts as
// 1); when they are used up and screen output is on, "Файл занят.
// Повторить?" over the file name asks for another round.  Each attempt
// writes one operation-log record (source "c\trn", line 104, count the
// attempt).  The end reports "Транзакция отменена" for a busy file and the
// record layer's error message "Ошибка в транзакции" for other statuses.
// A status text beginning with "$" becomes the status line for good; any
// other non-empty text is shown while the transaction runs.  The answer
// is the commit's status, the status a failed begin left, or the
// procedure's answer; a procedure answering 0 whose last operation failed
// answers that status.  The thread's in-transaction flag comes back as it
// was and its retry count is 0 on every way out; an exception aborts the
// open transaction and passes on.
// With the thread's use-transaction-manager flag set, begin, commit and
// abort go to the outside transaction manager (trnmgr.h).
// trnRun: the same on the default client.
#pragma once

#include <cstdint>

typedef int32_t (*TrnProc)(void* data);

int32_t trnRunInTransaction(TrnProc procedure, void* data, const char* statusText,
                            int32_t concurrency, uint16_t client);
int32_t trnRun(TrnProc procedure, void* data, const char* statusText, int32_t concurrency);

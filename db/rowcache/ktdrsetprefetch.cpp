// The background prefetch thread (option 143 at creation, client-cache
// mode over a command): it reads the row after the user's one into the row
// cache while the user stands on the last cached row, and waits otherwise.
// Every entry of a recordset with background fetch runs under the
// recordset's lock and wakes the thread when it leaves; the thread holds
// the lock for one MoveNext at a time and puts the user's position and end
// flag back after it.  The read ahead keeps the user's large-value files.
// Close and the destructor stop the thread and wait for it before anything
// is freed; a failure of the thread's MoveNext ends the thread with a
// trace line.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

// One step below the priority the thread started with.
void lowerPriority() {
  const id_t self = id_t(::syscall(SYS_gettid));
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, nice + 1);
}

}  // namespace

void KTDRecordSetImpl::EnterSection() {
  if (backgroundFetch_) section_.lock();
}

void KTDRecordSetImpl::LeaveSection() {
  if (!backgroundFetch_) return;
  prefetchWake_.notify_all();
  section_.unlock();
}

bool KTDRecordSetImpl::prefetchWanted() const {
  return clientCache_ && !tableMode_ && !allFetched_ && cache_.LayoutFixed() &&
         position_ >= cache_.VisibleRowCount();
}

void KTDRecordSetImpl::startPrefetch() {
  if (!backgroundFetch_ || !clientCache_ || tableMode_) return;
  // A thread that is still running goes on with the new result.
  if (prefetch_.joinable() && !prefetchEnded_) return;
  if (prefetch_.joinable()) prefetch_.join();
  prefetchEnded_ = prefetchStop_ = false;
  prefetch_ = std::thread([this] { prefetchLoop(); });
}

void KTDRecordSetImpl::stopPrefetch() {
  if (!prefetch_.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> hold(section_);
    prefetchStop_ = true;
  }
  prefetchWake_.notify_all();
  prefetch_.join();
}

void KTDRecordSetImpl::prefetchLoop() {
  lowerPriority();
  std::unique_lock<std::recursive_mutex> hold(section_);
  for (;;) {
    prefetchWake_.wait(hold, [this] { return prefetchStop_ || prefetchWanted(); });
    if (prefetchStop_) break;
    const int32_t position = position_;
    const bool ended = endFlag_;
    int32_t rc = 0;
    inPrefetch_ = true;
    try {
      rc = MoveNext();
    } catch (const ktd::XKTDrv& e) {
      ktdTrace(__FILE__, __LINE__, "Recordset", "Prefetch", 2,
               "Prefetch: MoveNext failed (code %d), the thread ends", e.Code());
    } catch (...) {
      ktdTrace(__FILE__, __LINE__, "Recordset", "Prefetch", 2,
               "Prefetch: MoveNext failed, the thread ends");
    }
    inPrefetch_ = false;
    position_ = position;
    endFlag_ = ended;
    ++prefetchRuns_;
    prefetchDone_.notify_all();
    if ((rc & 3) == 0) break;
  }
  prefetchEnded_ = true;
  prefetchDone_.notify_all();
}

int64_t KTDRecordSetImpl::WaitPrefetch(int64_t runs) {
  std::unique_lock<std::recursive_mutex> hold(section_);
  if (!prefetch_.joinable()) return prefetchRuns_;
  prefetchDone_.wait(hold, [&] { return prefetchEnded_ || prefetchRuns_ >= runs; });
  return prefetchRuns_;
}

bool KTDRecordSetImpl::PrefetchEnded() {
  std::lock_guard<std::recursive_mutex> hold(section_);
  return prefetchEnded_;
}

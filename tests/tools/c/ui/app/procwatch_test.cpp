// Watched child processes: real children polled with a zero timeout.
#include "ui/app/procwatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

#include "process/extapp.h"

namespace {

std::vector<std::pair<intptr_t, intptr_t>> ended;

void note(intptr_t handle, intptr_t data) { ended.emplace_back(handle, data); }

// Blocks until the child has ended, leaving it to be reaped.
void awaitUnreaped(intptr_t handle) {
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(handle), &info, WEXITED | WNOWAIT), 0);
}

TEST(ProcWatch, EndedProgramsAreReportedOnceRunningOnesKeptAndMarkedOnesTerminated) {
  ended.clear();
  const intptr_t quick = extAppStart("/bin/true", nullptr, false, false);
  const intptr_t slow = extAppStart("/bin/sleep", "30", false, false);
  ASSERT_GT(quick, 0);
  ASSERT_GT(slow, 0);
  EXPECT_TRUE(procWatchAdd(quick, 0, false, note, 11));
  EXPECT_TRUE(procWatchAdd(slow, 0, true, note, 22));
  EXPECT_TRUE(procWatchAdd(1, 0, false, note, 33));  // no child of ours
  awaitUnreaped(quick);
  procWatchPoll();
  using Ended = std::vector<std::pair<intptr_t, intptr_t>>;
  EXPECT_EQ(ended, (Ended{{quick, 11}, {-1, 33}}));
  procWatchPoll();
  EXPECT_EQ(ended.size(), 2u);
  procWatchDone();  // terminates the slow one, marked terminate-at-end
  EXPECT_EQ(extAppWait(slow, 0, false), -1);
  EXPECT_EQ(ended.size(), 2u);
}

}  // namespace

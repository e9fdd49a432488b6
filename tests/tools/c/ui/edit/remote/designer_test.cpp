// The form designer's start with a designer process already known.
#include "edit/remote/designer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "kttest.h"
#include "process/extapp.h"

namespace {

// A known designer that still runs is not started again; one that is no
// program of ours is let go, and with no "Formwright.exe" on PATH nothing
// starts.
TEST(Designer, KnownProcessKeptWhileItRuns) {
  kttest::TempDir dir;
  kttest::ScopedEnv path("PATH", dir.path().c_str());
  int pipe_[2];
  ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
  const intptr_t cat = extAppRun("/bin/cat", "", false, false, pipe_[0], -1, 1);
  close(pipe_[0]);
  ASSERT_NE(cat, -1);
  designerSetProcess(cat);
  EXPECT_TRUE(designerStart());
  EXPECT_EQ(designerProcess(), cat);
  // No window takes a text.
  EXPECT_FALSE(designerSend("{{DESIGNER_INFO}}"));
  close(pipe_[1]);
  EXPECT_EQ(extAppWait(cat, kExtAppInfinite, false), 0);
  designerSetProcess(getppid());
  EXPECT_FALSE(designerStart());
  EXPECT_EQ(designerProcess(), 0);
}

}  // namespace

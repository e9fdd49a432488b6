// External programs: real children started from argument vectors, waited
// for, detached and terminated.
#include "process/extapp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kttest.h"

namespace {

// Everything the descriptor gives until its writers are gone.
std::string drain(int fd) {
  std::string out;
  char block[256];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) out.append(block, static_cast<size_t>(got));
  return out;
}

// Runs the program with its output into a pipe; the output and, in
// result, what waiting for it answers.
std::string runCaptured(const char* program, const char* args, int type, int* result) {
  int out[2];
  // Close-on-exec keeps the child from holding pipe ends that were not handed to it.
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  const intptr_t handle = extAppRun(program, args, false, false, -1, out[1], type);
  // Our copy of the writing end has to go before draining, or the read would never see the end.
  // Draining comes before the wait, so a child with much output cannot block on a full pipe.
  close(out[1]);
  const std::string text = drain(out[0]);
  close(out[0]);
  *result = handle < 0 ? -1 : extAppWait(handle, kExtAppInfinite, false);
  return text;
}

// A failed start is folded into -1, so one expected number covers both exit codes and programs
// that cannot start.
int waitFor(const char* program, const char* args) {
  const intptr_t handle = extAppStart(program, args, false, false);
  return handle < 0 ? -1 : extAppWait(handle, kExtAppInfinite, false);
}

TEST(ExtApp, ExitCodesAndProgramsThatCannotStart) {
  struct Case {
    const char* program;
    const char* args;
    int result;
  };
  const Case cases[] = {
      {"/bin/sh", "-c \"exit 7\"", 7},
      {"/bin/sh", "-c \"exit 259\"", 3},  // the system keeps the low byte
      {"/bin/false", nullptr, 1},
      {"true", "", 0},                           // found along PATH
      {"/bin/sh", "-c \"kill -TERM $$\"", 143},  // 128 + the signal
      {"/no/such/program", nullptr, -1},
      {"no-such-program-anywhere", nullptr, -1},
      {"", nullptr, -1},
      {nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program ? c.program : "null") + " " + (c.args ? c.args : ""));
    EXPECT_EQ(waitFor(c.program, c.args), c.result);
  }
}

// The first two rows carry commands that would create files if a shell ever saw them; echo must
// print them back literally. An unclosed quote runs to the end of the line, and a backslash before
// a quote makes it an ordinary character.
TEST(ExtApp, ArgumentsSplitAsWindowsDoesAndNeverReachAShell) {
  kttest::TempDir dir;
  const std::string made = dir.file("made"), also = dir.file("also");
  struct Case {
    std::string args;
    std::string printed;
  };
  const Case cases[] = {
      {"\"$(touch " + made + ")\" `touch " + also + "`",
       "$(touch " + made + ") `touch " + also + "`\n"},
      {"a;touch " + also + " b", "a;touch " + also + " b\n"},
      {"\"two words\" \"unclosed to the end", "two words unclosed to the end\n"},
      {"x\\\"y", "x\"y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int result = 0;
    const std::string out = runCaptured("/bin/echo", c.args.c_str(), 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.printed);
  }
  // Neither file may exist: the substitutions and the semicolon were plain text to the child.
  EXPECT_NE(access(made.c_str(), F_OK), 0);
  EXPECT_NE(access(also.c_str(), F_OK), 0);
}

// A name without a slash is looked up along PATH only, so the same script fails as "localtool" and
// runs as "./localtool".
TEST(ExtApp, ABareNameIsNeverTakenFromTheWorkingDirectory) {
  kttest::TempDir dir;
  const std::string script = dir.file("localtool");
  kttest::writeFile(script, "#!/bin/sh\nexit 0\n");
  chmod(script.c_str(), 0755);
  // With a null buffer getcwd allocates the result itself, hence the free at the end. The
  // directory belongs to the whole process and must be put back for later tests.
  char* before = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(waitFor("localtool", nullptr), -1);
  EXPECT_EQ(waitFor("./localtool", nullptr), 0);
  EXPECT_EQ(chdir(before), 0);
  free(before);
}

TEST(ExtApp, NewSessionsGetTheNullDeviceTheCallersTerminalTypesShareTheirs) {
  // The shell prints where its input leads, then compares field 6 of its stat entry, the session
  // id, with its own process id. They are equal only for a session leader, so "own" means a new
  // session was made.
  const char* probe =
      "-c \"readlink /proc/$$/fd/0; test $(cut -d' ' -f6 /proc/$$/stat) = $$ && echo own\"";
  int result = 0;
  EXPECT_EQ(runCaptured("/bin/sh", probe, 2, &result), "/dev/null\nown\n");
  EXPECT_EQ(runCaptured("/bin/sh", probe, 0, &result), "/dev/null\nown\n");
  kttest::NoTerminalInput input;  // our own input is /dev/null as well here
  const std::string shared = runCaptured("/bin/sh", probe, 1, &result);
  EXPECT_EQ(shared.find("own"), std::string::npos) << shared;
}

// The child blocks reading the pipe, so it is certain to be running until the writing end is
// closed here; no timing is involved. A wait that finds it running leaves the handle usable, and
// the wait that reports the exit code closes it.
TEST(ExtApp, WaitingKeepsARunningProgramAndReportsItsEndLater) {
  int in[2];
  // Without close-on-exec the child would inherit the writing end too, and its read would not end
  // when ours is closed.
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  const intptr_t handle = extAppRun("/bin/sh", "-c \"read x; exit 4\"", false, false, in[0], -1, 1);
  close(in[0]);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(extAppWait(handle, 0, false), kExtAppRunning);
  EXPECT_EQ(extAppWait(handle, 0, false), kExtAppRunning);
  close(in[1]);
  EXPECT_EQ(extAppWait(handle, kExtAppInfinite, false), 4);
  EXPECT_EQ(extAppWait(handle, 0, false), -1);  // the handle is closed
}

// A plain sleep ends on the TERM signal, while the shell traps and ignores it and has to be ended
// by force. Success closes the handle, so a later wait or a second termination answers -1.
TEST(ExtApp, TerminatingEndsTheProgramEvenWhenItIgnoresTheRequest) {
  for (const char* args : {"30", "-c \"trap '' TERM; sleep 30\""}) {
    SCOPED_TRACE(args);
    // Arguments that begin with a dash are meant for the shell, the bare number for sleep.
    const char* program = args[0] == '-' ? "/bin/sh" : "/bin/sleep";
    const intptr_t handle = extAppStart(program, args, false, false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(extAppTerminate(handle, 3, false), 0);
    EXPECT_EQ(extAppWait(handle, 0, false), -1);
    EXPECT_EQ(extAppTerminate(handle, 3, false), -1);
  }
}

// A detached child cannot be waited for, so it reports through a fifo: it writes its own process
// id, which must be the number the start answered.
TEST(ExtApp, TheCloseFlagDetachesTheProgramAndAnswersItsId) {
  kttest::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string args = "-c \"echo $$ > " + fifo + "\"";
  const intptr_t pid = extAppStart("/bin/sh", args.c_str(), false, true);
  ASSERT_GT(pid, 0);
  // Opening for reading blocks until the child opens the fifo for writing, which lines the two
  // processes up.
  const int fd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(drain(fd), std::to_string(pid) + "\n");
  close(fd);
  EXPECT_EQ(extAppWait(pid, 0, false), -1);  // nobody's child to wait on
  EXPECT_EQ(extAppStart("/no/such/program", nullptr, false, true), -1);
}

// Activating answers 0 and sending text answers non-zero, even for a process that exists; the path
// lookup hands the name back unchanged.
TEST(ExtApp, NoWindowsAndNoRegistry) {
  EXPECT_EQ(extAppActivate(getpid(), "title", false), 0);
  EXPECT_NE(extAppSendText(getpid(), "title", "text", false), 0);
  char buffer[260];
  EXPECT_STREQ(appPathLookup(buffer, "notepad.exe"), "notepad.exe");
}

}  // namespace

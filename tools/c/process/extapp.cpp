/*
 * Starts programs by fork and exec, and waits for or ends them by pid, which is the handle callers
 * hold. The start functions all lead to spawn, which returns only once the exec has succeeded or
 * failed. Without closeHandle the program is a child of this process and stays a zombie after its
 * end until extAppWait or extAppTerminate collects it. With closeHandle it is not a child, so
 * those two cannot wait for it and give -1.
 */
#include "process/extapp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "process/process.h"

namespace {

constexpr uint32_t kTermGraceMs = 1000;

bool newSession(int startType) { return startType == 0 || startType == 2; }

// In the child: the session and the standard streams, then the program.
// An exec failure goes back through the report pipe.
[[noreturn]] void execChild(char* const* argv, int stdinFd, int stdoutFd, int startType,
                            int report) {
  if (newSession(startType)) {
    // Leaves the caller's terminal and process group. A freshly forked child leads no group, which
    // setsid requires.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      if (stdinFd < 0) dup2(null, STDIN_FILENO);
      if (stdoutFd < 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      // If a standard stream was closed, open may have returned its number; closing that would
      // take the stream away again.
      if (null > STDERR_FILENO) close(null);
    }
  }
  if (stdinFd >= 0) dup2(stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0) {
    // Descriptors made by dup2 lack the close-on-exec flag, so they survive the exec.
    dup2(stdoutFd, STDOUT_FILENO);
    dup2(stdoutFd, STDERR_FILENO);
  }
  execv(argv[0], argv);
  // Saved at once, since the write may change errno.
  const int err = errno;
  (void)!write(report, &err, sizeof err);
  // Skips the exit handlers and stdio buffers inherited from the parent, which must not run or be
  // flushed twice.
  _exit(127);
}

bool readWhole(int fd, void* data, size_t size) {
  ssize_t got;
  do got = read(fd, data, size);
  while (got < 0 && errno == EINTR);
  // End of file counts as false, which is how spawn recognises a successful exec.
  return got == static_cast<ssize_t>(size);
}

// waitpid, again when a signal came between.
pid_t collect(pid_t pid, int* status, int options) {
  pid_t got;
  do got = waitpid(pid, status, options);
  while (got < 0 && errno == EINTR);
  return got;
}

void reap(pid_t pid) {
  int status;
  collect(pid, &status, 0);
}

// Starts the program; with detach through a middle child that ends at once
// (telling the program's pid through a pipe of its own), so the program is
// nobody's to reap here.  The program's pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, int startType,
            bool detach) {
  std::vector<char*> argv;
  // Built before the fork, as allocating memory in the child of a threaded process can deadlock.
  // The pointers refer into args, which must outlive them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2], told[2];
  // Close-on-exec makes the report pipe speak: a successful exec closes it and the parent reads
  // end of file, while a failed one sends errno.
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  if (pipe2(told, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(told[0]);
    if (!detach) execChild(argv.data(), stdinFd, stdoutFd, startType, report[1]);
    const pid_t program = fork();
    if (program == 0) execChild(argv.data(), stdinFd, stdoutFd, startType, report[1]);
    (void)!write(told[1], &program, sizeof program);
    _exit(0);
  }
  // The parent's write ends must go before it reads, or end of file would never come.
  close(report[1]);
  close(told[1]);
  pid_t program = child;
  if (child > 0 && detach) {
    reap(child);
    // A failed second fork arrives here as -1.
    if (!readWhole(told[0], &program, sizeof program) || program <= 0) program = -1;
  }
  close(told[0]);
  int err = 0;
  const bool failed = program < 0 || readWhole(report[0], &err, sizeof err);
  close(report[0]);
  // A child whose exec failed is reaped here, as the caller gets no pid for it; the middle child
  // was reaped above.
  if (failed && child > 0 && !detach) reap(child);
  return failed ? -1 : program;
}

// Waits until the child can be reaped or the time is up; false on timeout.
bool awaitEnd(pid_t pid, uint32_t timeoutMs) {
  if (timeoutMs == kExtAppInfinite) return true;
  // A pidfd becomes readable when the process ends, which allows a wait with a time limit without
  // touching signal handlers.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // gone or no pidfd: the reap below tells
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, static_cast<int>(timeoutMs));
  while (ready < 0 && errno == EINTR);
  close(fd);
  return ready != 0;
}

}  // namespace

intptr_t extAppRunLocal(int stdinFd, int stdoutFd, const char* program, const char* args,
                        bool closeHandle, int startType) {
  char path[procPathMax];
  std::vector<std::string> argv;
  if (!program || !*program || !procBuildArgv(appPathLookup(path, program), args, argv)) return -1;
  return spawn(argv, stdinFd, stdoutFd, startType, closeHandle);
}

intptr_t extAppRun(const char* program, const char* args, bool, bool closeHandle, int stdinFd,
                   int stdoutFd, int startType) {
  return extAppRunLocal(stdinFd, stdoutFd, program, args, closeHandle, startType);
}

intptr_t extAppStart(const char* program, const char* args, bool terminal, bool closeHandle) {
  return extAppRun(program, args, terminal, closeHandle, -1, -1, 2);
}

int extAppWait(intptr_t handle, uint32_t timeoutMs, bool) {
  if (handle <= 0) return -1;
  const pid_t pid = static_cast<pid_t>(handle);
  int status = 0;
  // Looks without blocking first, so a timeout of 0 is a plain query. An exit status can be
  // collected only once; a later call for the same handle gives -1.
  pid_t got = collect(pid, &status, WNOHANG);
  if (got == 0 && timeoutMs != 0 && awaitEnd(pid, timeoutMs))
    got = collect(pid, &status, timeoutMs == kExtAppInfinite ? 0 : WNOHANG);
  if (got == 0) return kExtAppRunning;
  return got < 0 ? -1 : procExitCode(status);
}

int extAppTerminate(intptr_t handle, int, bool) {
  if (handle <= 0) return -1;
  const pid_t pid = static_cast<pid_t>(handle);
  const pid_t ended = waitpid(pid, nullptr, WNOHANG);
  // Already ended, and reaped by this very call, so its exit code is gone.
  if (ended == pid) return 0;
  if (ended < 0) return -1;
  if (kill(pid, SIGTERM) != 0) return -1;
  // SIGTERM gives the program 1000 ms to finish by itself.
  if (extAppWait(handle, kTermGraceMs, false) != kExtAppRunning) return 0;
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught or ignored, so waiting without a limit is acceptable here.
  return extAppWait(handle, kExtAppInfinite, false) == -1 ? -1 : 0;
}

int extAppActivate(int32_t, const char*, bool) { return 0; }

int extAppSendText(int32_t, const char*, const char*, bool) { return 1; }

char* appPathLookup(char* buffer, const char* program) {
  // Copies the name without searching any directories. The buffer must hold procPathMax bytes;
  // strncpy adds no terminator to a name that fills it, hence the next line.
  std::strncpy(buffer, program ? program : "", procPathMax - 1);
  buffer[procPathMax - 1] = '\0';
  return buffer;
}

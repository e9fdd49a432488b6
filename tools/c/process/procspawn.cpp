// Starting a child with fork and execv and collecting its output.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/ktexception.h"
#include "files/fssysname.h"
#include "process/process.h"
#include "textfile/unifileapi.h"

bool procBuildArgv(const char* program, const char* args, std::vector<std::string>& argv) {
  try {
    std::string line = args ? fsToSysText(args) : "";
    if (!program) {
      argv = {"/bin/sh", "-c", line};
      return true;
    }
    char found[procPathMax];
    if (!procFindInPath(found, program)) return false;
    std::string path = fsToSysName(found);
    // A search that found nothing gives the bare name back; execv would take it from the working
    // directory, so it is refused here.
    if (path.find('/') == std::string::npos) return false;
    argv = procSplitArgs(line);
    argv.insert(argv.begin(), path);
    return true;
  } catch (const KTException&) {
    return false;
  }
}

int procExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return procExitCode(status);
}

// Forks and execs; the child's standard input and output become inFd and
// outFd when they are not -1.  The pid, or -1 when the child could not be
// started: its exec failure comes back through a close-on-exec pipe.
pid_t startChild(const std::vector<std::string>& argv, int inFd, int outFd) {
  std::vector<char*> ptrs;
  // The pointers borrow argv's strings, and the array is built before fork so the child need not
  // allocate memory.
  for (const std::string& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(status[0]);
    close(status[1]);
    return -1;
  }
  if (pid == 0) {
    if ((inFd >= 0 && dup2(inFd, STDIN_FILENO) < 0) ||
        (outFd >= 0 && dup2(outFd, STDOUT_FILENO) < 0)) {
      int err = errno;
      (void)!write(status[1], &err, sizeof err);
      // _exit leaves out the atexit steps and the flush of stdio buffers copied from the parent,
      // which would otherwise run in both processes.
      _exit(127);
    }
    execv(ptrs[0], ptrs.data());
    int err = errno;
    (void)!write(status[1], &err, sizeof err);
    _exit(127);
  }
  // With the parent's write end closed, a successful exec closes the last one and the read below
  // gets 0 bytes; with it open that read would never end.
  close(status[1]);
  int err = 0;
  ssize_t got;
  do got = read(status[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  close(status[0]);
  if (got > 0) {
    // Reaps the child that failed to exec, so no zombie stays behind.
    waitChild(pid);
    return -1;
  }
  return pid;
}

// A short write goes on from where it stopped; an error other than EINTR drops the rest of the
// block.
void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    p += put;
    n -= static_cast<size_t>(put);
  }
}

}  // namespace

int procRunPiped(const char* program, const char* args, int outFd, int inFd, bool echo,
                 TUniFile* outFile) {
  std::vector<std::string> argv;
  if (!procBuildArgv(program, args, argv)) return -1;
  if (outFd < 0 && !outFile && inFd < 0) {
    pid_t pid = startChild(argv, -1, -1);
    return pid < 0 ? -1 : waitChild(pid);
  }
  int nullFd = -1;
  if (inFd < 0) {
    nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullFd < 0) return -1;
    inFd = nullFd;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (nullFd >= 0) close(nullFd);
    return -1;
  }
  pid_t pid = startChild(argv, inFd, pipeFds[1]);
  // The parent's copy must go, or the read loop would never see end of file.
  close(pipeFds[1]);
  if (nullFd >= 0) close(nullFd);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  bool echoValid = echo && fcntl(STDOUT_FILENO, F_GETFD) != -1;
  char block[256];
  for (;;) {
    ssize_t got = read(pipeFds[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // End of file comes once each holder of the write end has closed it, including processes the
    // child left running with it.
    if (got <= 0) break;
    if (outFd >= 0) writeAll(outFd, block, static_cast<size_t>(got));
    if (outFile) uniFileWrite(outFile, block, static_cast<int32_t>(got));
    if (echoValid) writeAll(STDOUT_FILENO, block, static_cast<size_t>(got));
  }
  // Waiting comes after the drain: a child blocked on a full pipe would never exit.
  int code = waitChild(pid);
  close(pipeFds[0]);
  return code;
}

int procSpawnRedirected(const char* program, const char* args, int outFd, int inFd, bool echo,
                        TUniFile* outFile) {
  return procRunPiped(program, args, outFd, inFd, echo, outFile);
}

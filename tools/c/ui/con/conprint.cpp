/*
 * Opens, fills and closes the stream that print output goes to, either a plain file or a pipe into
 * a spawned lpr. Both are ordinary FILE pointers, so prnFilePut need not tell them apart. A pipe
 * is also listed in spoolers with its process id, which lets prnFileClose find the child and wait
 * for it. The list has no lock, and a stream from prnFileOpen must be closed with prnFileClose, or
 * its entry and child process are left behind.
 */
#include "ui/con/conprint.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktexception.h"
#include "files/fssysname.h"

extern char** environ;

namespace {

constexpr std::size_t kPrintBuffer = 255;

struct Spooler {
  FILE* file;
  pid_t pid;
};

std::vector<Spooler> spoolers;

FILE* buffered(FILE* file) {
  // setvbuf has to come before any other operation on the stream, so this is called straight after
  // opening.
  if (file) setvbuf(file, nullptr, _IOFBF, kPrintBuffer);
  return file;
}

// Writes into lpr's pipe with SIGPIPE held back in this thread: an lpr
// that ended early makes the write fail (EPIPE, a stream error) instead of
// ending the program.  The signal the failed write raised is taken here.
ssize_t pipeWrite(void* cookie, const char* data, size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  ssize_t n = 0;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  // If the caller already had SIGPIPE blocked, a pending one may be its own, so it is left
  // pending.
  if (n < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    // A zero timeout takes the signal if it is pending and never waits for one.
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The signal calls may change errno, so the error of the write is put back for the caller.
  errno = error;
  return n < 0 ? 0 : n;  // stdio takes 0 as the stream's error
}

int pipeClose(void* cookie) {
  return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

FILE* pipeStream(int fd) {
  const cookie_io_functions_t io{nullptr, pipeWrite, nullptr, pipeClose};
  return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "wb", io);
}

FILE* openSpooler() {
  int fds[2];
  // Close-on-exec keeps the write end out of the child: an lpr holding it open itself would never
  // see the end of its input.
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  char program[] = "lpr";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end closed, the end of lpr leaves the pipe without a reader, and writes
  // then fail instead of filling it.
  close(fds[0]);
  FILE* file = failed ? nullptr : pipeStream(fds[1]);
  if (!file) {
    // Closing the write end first gives a started lpr its end of input, so the wait that reaps it
    // can finish.
    close(fds[1]);
    if (!failed) waitpid(pid, nullptr, 0);
    return nullptr;
  }
  spoolers.push_back({file, pid});
  return buffered(file);
}

}  // namespace

bool prnIsDevice(const char* name) {
  if (!name) return false;
  std::string device(name);
  if (!device.empty() && device.back() == ':') device.pop_back();
  // After the colon is dropped, "lpt1:" has four characters and passes; "LPT0" fails on the digit,
  // and "LPT10" is too long and counts as a file name.
  if (device.size() == 4 && strncasecmp(device.c_str(), "LPT", 3) == 0)
    return device[3] >= '1' && device[3] <= '9';
  return strcasecmp(device.c_str(), "PRN") == 0 || strcasecmp(device.c_str(), "DEF") == 0 ||
         strcasecmp(device.c_str(), "NET") == 0;
}

FILE* prnFileOpen(const char* name) {
  if (!name || !*name) return nullptr;
  if (prnIsDevice(name)) return openSpooler();
  try {
    return buffered(std::fopen(fsToSysName(name).c_str(), "wb"));
  } catch (const KTException&) {
    return nullptr;
  }
}

// The byte usually only enters the buffer, so a failed write may show at a later put or at the
// close.
int prnFilePut(FILE* file, int byte) { return file ? std::fputc(byte, file) : EOF; }

int prnFileClose(FILE* file) {
  if (!file) return EOF;
  // A write that failed before (a stream error) means not everything went.
  const bool lost = std::ferror(file);
  // The close sends what is still buffered and ends lpr's input; waiting before it could block for
  // good, as lpr would still expect data.
  int result = std::fclose(file);
  if (lost) result = EOF;
  for (auto it = spoolers.begin(); it != spoolers.end(); ++it) {
    if (it->file != file) continue;
    int status = 0;
    if (waitpid(it->pid, &status, 0) != it->pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      result = EOF;
    // The entry must go, since a later stream may get the same address.
    spoolers.erase(it);
    break;
  }
  return result;
}

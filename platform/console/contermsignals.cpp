#include "console/contermsignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "console/contermoutput.h"

namespace {

constexpr int kTaken[] = {SIGINT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatal[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,
                          SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];

// The restore record, read by signal handlers.
std::atomic<int> armedOut{-1};
int armedTty = -1;
termios armedFound;

// installLock orders attaches and detaches; targetLock guards what the
// signal thread reads.
std::mutex installLock;
std::mutex targetLock;
ConTermSignalTarget* target = nullptr;
bool installed = false;
bool stopping = false;  // the signal thread is to hold what it takes and end
sigset_t held;          // what it took meanwhile
// A thread of its own, not a std::thread, so that the process may exit
// while it runs.
pthread_t signalThreadId;
pthread_t attacher;
sigset_t maskBefore;
struct sigaction takenBefore[sizeof kTaken / sizeof kTaken[0]];
struct sigaction fatalBefore[kFatalCount];

// The signal that wakes the signal thread to end.
constexpr int kWake = SIGWINCH;

sigset_t takenSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kTaken) sigaddset(&set, sig);
  return set;
}

// The signal's own end, for the signals taken while nothing is attached.
void defaultEnd(int sig) {
  if (sig == SIGTSTP) {
    kill(getpid(), SIGSTOP);
    return;
  }
  if (sig != SIGINT && sig != SIGHUP && sig != SIGTERM) return;
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

void* takeSignals(void*) {
  const sigset_t set = takenSet();
  for (;;) {
    siginfo_t info{};
    const int sig = sigwaitinfo(&set, &info);
    if (sig < 0) continue;
    std::lock_guard guard(targetLock);
    if (stopping) {
      // The wake comes from this process (a resize from the terminal has no
      // sender; the code of a thread's kill differs between kernels).
      if (sig == kWake && info.si_pid == getpid()) return nullptr;
      sigaddset(&held, sig);
    } else if (!target || !target->onSignal(sig)) {
      defaultEnd(sig);
    }
  }
}

// A taken signal delivered to a thread that does not block it.
void handOn(int sig) { pthread_kill(signalThreadId, sig); }

int fatalIndex(int sig) {
  for (int i = 0; i < kFatalCount; ++i)
    if (kFatal[i] == sig) return i;
  return 0;
}

void onFatal(int sig, siginfo_t* info, void* context) {
  const struct sigaction& before = fatalBefore[fatalIndex(sig)];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  }
  conTermEmergencyRestore();
  struct sigaction now;
  if (sigaction(sig, nullptr, &now) == 0 && now.sa_sigaction == onFatal) signal(sig, SIG_DFL);
  if (info->si_code <= 0) raise(sig);  // sent, not a fault: a fault comes again on return
}

void inChild() {
  if (!installed) return;
  armedOut.store(-1);
  pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

void install() {
  const sigset_t set = takenSet();
  pthread_sigmask(SIG_BLOCK, &set, &maskBefore);
  attacher = pthread_self();
  stopping = false;
  sigemptyset(&held);
  pthread_create(&signalThreadId, nullptr, takeSignals, nullptr);
  struct sigaction sa = {};
  sa.sa_handler = handOn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kTaken); ++i) sigaction(kTaken[i], &sa, &takenBefore[i]);
  struct sigaction fatal = {};
  fatal.sa_sigaction = onFatal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &fatal, &fatalBefore[i]);
  static std::once_flag registered;
  std::call_once(registered, [] {
    pthread_atfork(nullptr, nullptr, inChild);
    std::atexit(conTermEmergencyRestore);
  });
  installed = true;
}

// Puts back the handler found at install, unless another replaced ours since.
void restoreHandler(int sig, const struct sigaction& before,
                    bool (*ours)(const struct sigaction&)) {
  struct sigaction now;
  if (sigaction(sig, nullptr, &now) == 0 && ours(now)) sigaction(sig, &before, nullptr);
}

// The process as install found it: the handlers first, so that a signal
// from then on goes where it went before; then the thread ends, and what
// it took meanwhile is raised again for the host; last the attaching
// thread's mask (when it is the one that detaches) lets the signals
// through that it let through before.
void uninstall() {
  {
    std::lock_guard guard(targetLock);
    stopping = true;
  }
  for (std::size_t i = 0; i < std::size(kTaken); ++i)
    restoreHandler(kTaken[i], takenBefore[i],
                   [](const struct sigaction& now) { return now.sa_handler == handOn; });
  for (int i = 0; i < kFatalCount; ++i)
    restoreHandler(kFatal[i], fatalBefore[i], [](const struct sigaction& now) {
      return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onFatal;
    });
  pthread_kill(signalThreadId, kWake);
  pthread_join(signalThreadId, nullptr);
  installed = false;
  for (const int sig : kTaken)
    if (sigismember(&held, sig)) kill(getpid(), sig);
  if (!pthread_equal(attacher, pthread_self())) return;
  sigset_t letThrough;
  sigemptyset(&letThrough);
  for (const int sig : kTaken)
    if (!sigismember(&maskBefore, sig)) sigaddset(&letThrough, sig);
  pthread_sigmask(SIG_UNBLOCK, &letThrough, nullptr);
}

}  // namespace

void conTermSignalsAttach(ConTermSignalTarget* attached) {
  std::lock_guard order(installLock);
  {
    // Before the signals are blocked, so none taken reaches no target.
    std::lock_guard guard(targetLock);
    target = attached;
  }
  if (!installed) install();
}

bool conTermPostSignal(ConsoleBackend& console, int sig) {
  switch (sig) {
    case SIGINT:
      console.postControl(ConControl::ctrlBreak);
      return true;
    case SIGHUP:
      console.postControl(ConControl::close);
      return true;
    case SIGTERM:
      console.postControl(ConControl::shutdown);
      return true;
    default:
      return false;
  }
}

void conTermSignalsDetach(ConTermSignalTarget* detached) {
  std::lock_guard order(installLock);
  {
    std::lock_guard guard(targetLock);
    if (target != detached) return;
    target = nullptr;
  }
  if (installed) uninstall();
}

void conTermArmRestore(int out, int tty, const termios& found) {
  armedTty = tty;
  armedFound = found;
  armedOut.store(out);
}

void conTermDisarmRestore() { armedOut.store(-1); }

void conTermEmergencyRestore() {
  const int out = armedOut.exchange(-1);
  if (out < 0) return;
  ssize_t left = sizeof kConTermLeave - 1;
  const char* at = kConTermLeave;
  while (left > 0) {
    const ssize_t n = write(out, at, left);
    if (n <= 0) break;
    at += n;
    left -= n;
  }
  if (armedTty >= 0) tcsetattr(armedTty, TCSANOW, &armedFound);
}

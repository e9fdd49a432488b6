#include "console/contermsignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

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

std::mutex targetLock;
ConTermSignalTarget* target = nullptr;
pthread_t signalThread;
sigset_t maskBefore;
struct sigaction fatalBefore[kFatalCount];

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

void takeSignals() {
  const sigset_t set = takenSet();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    std::lock_guard guard(targetLock);
    if (!target || !target->onSignal(sig)) defaultEnd(sig);
  }
}

// A taken signal delivered to a thread that does not block it.
void handOn(int sig) { pthread_kill(signalThread, sig); }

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
  armedOut.store(-1);
  pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

void startOnce() {
  const sigset_t set = takenSet();
  pthread_sigmask(SIG_BLOCK, &set, &maskBefore);
  std::thread thread(takeSignals);
  signalThread = thread.native_handle();
  thread.detach();
  struct sigaction sa = {};
  sa.sa_handler = handOn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : kTaken) sigaction(sig, &sa, nullptr);
  struct sigaction fatal = {};
  fatal.sa_sigaction = onFatal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &fatal, &fatalBefore[i]);
  pthread_atfork(nullptr, nullptr, inChild);
  std::atexit(conTermEmergencyRestore);
}

}  // namespace

void conTermSignalsAttach(ConTermSignalTarget* attached) {
  {
    // Before the signals are blocked, so none taken reaches no target.
    std::lock_guard guard(targetLock);
    target = attached;
  }
  static std::once_flag started;
  std::call_once(started, startOnce);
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
  std::lock_guard guard(targetLock);
  if (target == detached) target = nullptr;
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

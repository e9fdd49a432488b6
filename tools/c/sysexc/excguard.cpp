// The fault guard: signal handlers on an alternate stack that hand
// synchronous faults to the filter as Windows exception codes.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <mutex>

#include "sysexc/excdumpprep.h"
#include "sysexc/sysexc.h"

namespace {

const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous[4];
std::once_flag installed;

constexpr size_t altStackSize = 64 * 1024;
constexpr size_t altStackMin = 32 * 1024;

// The calling thread's guard depth, its stack's low end (for telling a
// stack overflow), and the alternate stack made for it.
struct ThreadGuard {
  int depth = 0;
  uintptr_t stackLow = 0;
  void* altStack = nullptr;
  ~ThreadGuard() {
    if (!altStack) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(altStack, altStackSize);
  }
};
thread_local ThreadGuard guard;

int signalIndex(int sig) {
  for (int i = 0; i < 4; ++i)
    if (faultSignals[i] == sig) return i;
  return 0;
}

// Gives the fault to the handler that was there before; returning re-runs
// the faulting instruction under it.
void passOn(int sig) { sigaction(sig, &previous[signalIndex(sig)], nullptr); }

uintptr_t faultPc(void* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

// 1 when the page fault was a write, as far as the machine says.
uintptr_t faultWasWrite(void* context) {
#if defined(__x86_64__)
  return (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
  return 0;
#endif
}

bool isStackOverflow(uintptr_t addr) {
  if (guard.stackLow == 0) return false;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return addr + 1024 * 1024 >= guard.stackLow && addr < guard.stackLow + page;
}

uint32_t windowsCode(int sig, const siginfo_t* si) {
  switch (sig) {
    case SIGSEGV:
      return isStackOverflow(reinterpret_cast<uintptr_t>(si->si_addr)) ? excStackOverflow
                                                                       : excAccessViolation;
    case SIGBUS:
      return si->si_code == BUS_ADRALN ? excMisalignment : excInPageError;
    case SIGILL:
      return si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG ? excPrivInstruction
                                                                    : excIllegalInstruction;
    default:
      switch (si->si_code) {
        case FPE_INTDIV:
          return excIntDivideByZero;
        case FPE_INTOVF:
          return excIntOverflow;
        case FPE_FLTDIV:
          return excFltDivideByZero;
        case FPE_FLTOVF:
          return excFltOverflow;
        case FPE_FLTUND:
          return excFltUnderflow;
        case FPE_FLTRES:
          return excFltInexact;
        case FPE_FLTSUB:
          return excArrayBounds;
        default:
          return excFltInvalid;
      }
  }
}

void onFault(int sig, siginfo_t* si, void* context) {
  if (guard.depth == 0 || si->si_code <= 0) {
    passOn(sig);
    return;
  }
  ExcRecord record = {};
  record.code = windowsCode(sig, si);
  record.address = faultPc(context);
  if (sig == SIGSEGV || sig == SIGBUS) {
    record.paramCount = 2;
    record.info[0] = faultWasWrite(context);
    record.info[1] = reinterpret_cast<uintptr_t>(si->si_addr);
  }
  excDumpNoteSignal(sig, si->si_code);
  ExcPointers pointers = {&record, context};
  if (record.code == excStackOverflow) {
    // No unwinding off an overflowed stack: report and end.
    if (excDumpWanted()) excWriteMiniDump(&pointers);
    excCallFatalHook(KTNativeException(excKindStackOverflow, record.code, record));
    passOn(sig);
    return;
  }
  // The throw leaves the handler without sigreturn: unblock the signal so
  // that the next fault is delivered too.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  excTranslateSeh(record.code, &pointers);
  passOn(sig);
}

void installHandlers() {
  excDumpPrepare();
  struct sigaction sa = {};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(faultSignals[i], &sa, &previous[i]);
}

void setUpThread() {
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 &&
      ((current.ss_flags & SS_DISABLE) || current.ss_size < altStackMin)) {
    void* mem =
        mmap(nullptr, altStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem != MAP_FAILED) {
      stack_t alt = {};
      alt.ss_sp = mem;
      alt.ss_size = altStackSize;
      if (sigaltstack(&alt, nullptr) == 0)
        guard.altStack = mem;
      else
        munmap(mem, altStackSize);
    }
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0)
      guard.stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
  }
}

}  // namespace

CExcGuard::CExcGuard() {
  std::call_once(installed, installHandlers);
  if (guard.depth++ == 0 && guard.stackLow == 0) setUpThread();
}

CExcGuard::~CExcGuard() { --guard.depth; }

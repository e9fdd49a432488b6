// The crash dump: a text file written from the fault handler with
// async-signal-safe calls only, so no stdio, no allocation and no locale:
// numbers are formatted by hand and the local time comes from the UTC
// offset taken before any fault.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "btrv/btrvreq.h"
#include "console/opernumber.h"
#include "console/rtluser.h"
#include "sysexc/excdumpprep.h"
#include "sysexc/sysexc.h"

namespace {

// Turns one fault into one text file. excDumpPrepare stores the UTC offset once for the whole
// process; at each fault excDumpNoteSignal records the signal for the calling thread, and
// excWriteMiniDump on that same thread builds the path, opens the file and writes header,
// registers, backtrace and memory map in that order. Short pieces are assembled in Text buffers on
// the stack and sent out through writeAll, while the backtrace is written by the library straight
// to the descriptor.
long utcOffset = 0;
thread_local int faultSignal = 0;
thread_local int faultSigCode = 0;

// A fixed text buffer that never overflows: what does not fit is dropped
// and the text is marked as failed.
struct Text {
  char buf[768];
  size_t len = 0;
  bool ok = true;
  Text& add(const char* s) {
    while (*s) {
      // One byte stays reserved for the terminator, so at most 767 characters are kept and buf can
      // be passed to system calls as a string.
      if (len + 1 >= sizeof buf) {
        ok = false;
        break;
      }
      buf[len++] = *s++;
    }
    buf[len] = '\0';
    return *this;
  }
  // Digits are produced lowest first, padded with zeros and then reversed: 5 with width 2 gives
  // "05", and -5 gives "-05". Negating in unsigned arithmetic keeps the smallest long long
  // correct. The width must stay within tmp; callers pass at most 4.
  Text& dec(long long v, int width = 0) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : v;
    do tmp[n++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    while (n < width) tmp[n++] = '0';
    if (neg) tmp[n++] = '-';
    char out[25];
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = '\0';
    return add(out);
  }
  // Prints exactly width digits, so higher bits are dropped; width may be at most 16, which with
  // "0x" and the terminator fills out.
  Text& hex(unsigned long long v, int width) {
    char out[19] = "0x";
    int n = 2;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
      out[n++] = "0123456789ABCDEF"[(v >> shift) & 15];
    out[n] = '\0';
    return add(out);
  }
};

void writeAll(int fd, const char* p, size_t n) {
  // A write may take only part of the data, so the rest is offered again; an error or a zero count
  // gives up silently.
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put <= 0) return;
    p += put;
    n -= static_cast<size_t>(put);
  }
}

void writeText(int fd, const Text& t) { writeAll(fd, t.buf, t.len); }

// Days since 1970-01-01 to year, month and day (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  // Counts from 1 March of year 0, which puts the leap day at the end of each counted year. For z
  // = 0 this gives era 4, yoe 369, doy 306 and mp 10, hence day 1, month 1 and, with the carry for
  // January and February, year 1970.
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The dump folder, private to the user: an existing one must be a real
// directory of ours.
bool dumpFolder(Text& path) {
  const char* tmp = std::getenv("TMPDIR");
  path.add(tmp && tmp[0] ? tmp : "/tmp").add("/vantora_exceptions_dmp");
  if (!path.ok) return false;
  // The result is ignored because the folder may already exist; the lstat below decides, and it
  // does not follow a symbolic link.
  mkdir(path.buf, 0700);
  struct stat st;
  if (lstat(path.buf, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(path.buf, 0700) == 0;
}

void writeRegisters(int fd, const void* context) {
#if defined(__x86_64__)
  // The order must match the indexes of gregs, since the loop pairs them by position.
  static const char* const names[] = {
      "R8",  "R9",  "R10", "R11", "R12", "R13", "R14",    "R15", "RDI",    "RSI",     "RBP", "RBX",
      "RDX", "RAX", "RCX", "RSP", "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"};
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  for (int i = 0; i < NGREG; ++i) {
    Text line;
    line.add(names[i]).add("=").hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[i]), 16);
    line.add("\n");
    writeText(fd, line);
  }
#else
  (void)fd;
  (void)context;
#endif
}

void copyMaps(int fd) {
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char block[4096];
  ssize_t got;
  while ((got = read(maps, block, sizeof block)) > 0) writeAll(fd, block, static_cast<size_t>(got));
  close(maps);
}

}  // namespace

void excDumpPrepare() {
  tzset();
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) utcOffset = local.tm_gmtoff;
  // The first backtrace loads the unwinder; do it now, not in a handler.
  void* frames[4];
  backtrace(frames, 4);
}

void excDumpNoteSignal(int sig, int sigCode) {
  faultSignal = sig;
  faultSigCode = sigCode;
}

bool excDumpWanted() { return btrvReqSettings()->miniDump != 0; }

bool excWriteMiniDump(ExcPointers* pointers) {
  Text path;
  if (!dumpFolder(path)) return false;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long local = static_cast<long long>(ts.tv_sec) + utcOffset;
  // Rounds down before 1970 too: local = -1 gives day -1 and second 86399, that is 23:59:59.
  long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long long secs = local - days * 86400;
  int y, m, d;
  civilFromDays(days, y, m, d);
  path.add("/ktrtlwm-").dec(y, 4).dec(m, 2).dec(d, 2).add("-");
  path.dec(secs / 3600, 2).dec(secs / 60 % 60, 2).dec(secs % 60, 2).add("-");
  path.dec(operNumber).add("-").dec(rtlUserNumber).add(".dmp");
  if (!path.ok) return false;
  int fd = open(path.buf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only to a file it creates, so one that already existed is
  // restricted here.
  fchmod(fd, 0600);

  const ExcRecord* rec = pointers ? pointers->record : nullptr;
  Text head;
  head.add("Signal: ").dec(faultSignal).add(" code ").dec(faultSigCode).add("\n");
  if (rec) {
    head.add("Exception code: ").hex(rec->code, 8).add("\n");
    head.add("Exception address: ").hex(rec->address, 16).add("\n");
    for (uint32_t i = 0; i < rec->paramCount && i < 15; ++i)
      head.add("Parameter ").dec(i).add(": ").hex(rec->info[i], 16).add("\n");
  }
  head.add("Operator: ").dec(operNumber).add(" User: ").dec(rtlUserNumber);
  head.add(" Process: ").dec(getpid()).add("\n");
  writeText(fd, head);
  if (pointers && pointers->context) {
    writeAll(fd, "Registers:\n", 11);
    writeRegisters(fd, pointers->context);
  }
  writeAll(fd, "Backtrace:\n", 11);
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
  writeAll(fd, "Memory map:\n", 12);
  copyMaps(fd);
  return close(fd) == 0;
}

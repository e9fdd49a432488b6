/*
 * Shows the console grid on a real terminal and turns the terminal's bytes into console events.
 * waitInput is the centre: it draws what changed, polls the input and a wake pipe, and passes
 * decoded events on. onSignal leaves flags and a byte in the pipe, and takeWake acts on them in
 * the waiting code. enter and leave switch the terminal to raw mode and back; open, close,
 * release, resume and the stop signals call them in pairs. outLock_ guards output together with
 * open_ and released_.
 */
#include "console/conterminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "console/conclock.h"
#include "console/conheadless.h"

namespace {

constexpr ConSize kNoSize{80, 25};
constexpr std::size_t kReadChunk = 4096;

// The output's window counts first, then the input's, then the size asked for, then 80x25.
ConSize startSize(const ConTermOptions& options) {
  if (auto size = conTermWindowSize(options.outFd)) return *size;
  if (auto size = conTermWindowSize(options.inFd)) return *size;
  return options.size.value_or(kNoSize);
}

// Ctrl-C as the terminal sends it (the byte 3): Ctrl with C, without Alt.
bool isCtrlC(const ConEvent& event) {
  constexpr uint16_t kVkC = 'C';
  const uint32_t control = event.key.control;
  // The key-up event does not count, so one press gives one control event.
  return event.kind == ConEventKind::key && event.key.down && event.key.vk == kVkC &&
         (control & (kConLeftCtrl | kConRightCtrl)) && !(control & (kConLeftAlt | kConRightAlt));
}

// Without ISIG Ctrl-C arrives as a byte, without IXON so do Ctrl-S and Ctrl-Q, and without ICRNL
// Enter stays 13, apart from 10. VMIN 1 with VTIME 0 lets a read return from the first byte on.
termios rawFrom(const termios& found) {
  termios raw = found;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  raw.c_oflag &= ~OPOST;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

std::optional<ConSize> conTermWindowSize(int fd) {
  winsize ws{};
  // A terminal may answer with zeros when it does not know its size; that counts as no answer.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return ConSize{ws.ws_col, ws.ws_row};
}

// The base is built first, so startSize reads options before it is moved from; after that the
// members must read options_.
TerminalConsole::TerminalConsole(ConTermOptions options)
    : ConsoleBackend(startSize(options), startSize(options)),
      options_(std::move(options)),
      terminal_(size()),
      frame_(options_.term == "linux"),
      decoder_(options_.term) {
  termios found{};
  if (isatty(options_.inFd) && tcgetattr(options_.inFd, &found) == 0)
    ttyFd_ = options_.inFd;
  else if (isatty(options_.outFd) && tcgetattr(options_.outFd, &found) == 0)
    ttyFd_ = options_.outFd;
  found_ = found;
  int pipeFds[2];
  // Non-blocking at both ends: a full pipe cannot hold up wake(), and the draining loop in
  // takeWake ends when it is empty.
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
  }
}

TerminalConsole::~TerminalConsole() {
  // Goes first because it detaches the signals, which write to the pipe closed below.
  close();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

uint64_t TerminalConsole::tickMs() const { return conMonotonicMs(); }

// Called with outLock_ held, so sequences from different callers do not mix. Short writes go on
// where they stopped, and a full output is waited for without limit.
void TerminalConsole::writeAll(const std::string& bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(options_.outFd, at, left);
    if (n > 0) {
      at += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{options_.outFd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the terminal is gone: nothing more can be shown
    }
  }
}

void TerminalConsole::enter() {
  if (ttyFd_ >= 0) {
    const termios raw = rawFrom(found_);
    tcsetattr(ttyFd_, TCSANOW, &raw);
  }
  writeAll(kConTermEnter);
  conTermArmRestore(options_.outFd, ttyFd_, found_);
  // What the screen shows is no longer known, so the next flush draws it whole.
  frame_.invalidate();
}

void TerminalConsole::leave() {
  conTermDisarmRestore();
  writeAll(kConTermLeave);
  if (ttyFd_ >= 0) tcsetattr(ttyFd_, TCSANOW, &found_);
}

void TerminalConsole::open() {
  if (open_) return;
  conTermSignalsAttach(this);
  std::lock_guard guard(outLock_);
  enter();
  open_ = true;
  released_ = false;
}

void TerminalConsole::close() {
  if (!open_) return;
  // Must come while open_ is still set, and before the lock, which flush takes itself. After a
  // release it draws nothing and leave is skipped.
  flush();
  conWriteDumps(*this, options_.textDump, options_.attrDump);
  conTermSignalsDetach(this);
  std::lock_guard guard(outLock_);
  if (!released_) leave();
  open_ = false;
}

void TerminalConsole::release() {
  if (!open_ || released_) return;
  flush();
  std::lock_guard guard(outLock_);
  leave();
  released_ = true;
}

void TerminalConsole::resume() {
  if (!open_ || !released_) return;
  {
    std::lock_guard guard(outLock_);
    enter();
    released_ = false;
  }
  // The window may have changed while another program had it, so takeWake is made to measure it
  // again.
  resizePending_ = true;
  takeWake();
  flush();
}

void TerminalConsole::beep() {
  std::lock_guard guard(outLock_);
  if (open_ && !released_) writeAll("\a");
}

void TerminalConsole::flush() {
  std::lock_guard guard(outLock_);
  if (!open_ || released_) return;
  // Stands after the test above, so a repaint asked for while released is kept until the console
  // draws again.
  if (repaintPending_.exchange(false)) frame_.invalidate();
  std::string out;
  frame_.render(grid(), size(), cursor(), display(), terminal_, out);
  if (!out.empty()) writeAll(out);
}

void TerminalConsole::wake() {
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    // A failed write on a full pipe loses nothing: the bytes already there wake the poll.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
  }
}

bool TerminalConsole::onSignal(int sig) {
  switch (sig) {
    case SIGWINCH:
      resizePending_ = true;
      break;
    case SIGTSTP: {
      {
        // The lock ends with this block, before the process stops. The terminal is given back
        // first, so the shell finds it in its own modes.
        std::lock_guard guard(outLock_);
        if (open_ && !released_) leave();
      }
      kill(getpid(), SIGSTOP);
      return true;  // SIGCONT follows when the process goes on
    }
    case SIGCONT: {
      std::lock_guard guard(outLock_);
      if (!open_ || released_) return true;
      enter();
      // The drawing is left to takeWake; here the terminal is just set up again.
      repaintPending_ = true;
      break;
    }
    default:
      if (!conTermPostSignal(*this, sig)) return true;
  }
  wake();
  return true;
}

void TerminalConsole::takeWake() {
  char drain[64];
  // The pipe is emptied before the flags are read. A signal coming in between sets its flag and
  // then writes a new byte, so the next poll returns and nothing is missed.
  while (wakeRead_ >= 0 && ::read(wakeRead_, drain, sizeof drain) > 0) {
  }
  if (resizePending_.exchange(false)) {
    const ConSize now = conTermWindowSize(options_.outFd)
                            .value_or(conTermWindowSize(options_.inFd).value_or(terminal_));
    // The grid's size is compared too, as it can differ from the window while the window stayed
    // the same.
    if (!(now == terminal_) || !(now == size())) {
      terminal_ = now;
      setMaxSize(now);
      ConEvent event{};
      event.kind = ConEventKind::resize;
      event.size = setSize(now);
      inject(event, false);
      repaintPending_ = true;
    }
  }
  if (repaintPending_) flush();
}

void TerminalConsole::readInput() {
  char bytes[kReadChunk];
  const ssize_t n = ::read(options_.inFd, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.push(bytes, static_cast<std::size_t>(n), tickMs(), decoded_);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    inputOpen_ = false;
    postControl(ConControl::close);
  }
}

void TerminalConsole::waitInput(uint32_t ms, bool blocking) {
  // The program's output must be on the screen before it waits for an answer to it.
  flush();
  const bool endless = ms == kConInfinite;
  // With the input gone nothing can answer such a wait. A bounded wait goes on below and still
  // heeds the wake pipe.
  if (!inputOpen_ && (blocking || endless)) {
    postControl(ConControl::close);
    return;
  }
  const uint64_t deadline = endless ? 0 : tickMs() + ms;
  for (;;) {
    int timeout = -1;
    if (!endless) {
      const uint64_t now = tickMs();
      timeout = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    const bool partial = decoder_.partial();
    // An unfinished key sequence cuts the wait short: with 1000 ms left and waitMs() at 50, poll
    // gets 50. If nothing comes, finish() settles the sequence, and the loop goes on to the real
    // deadline.
    if (partial && (timeout < 0 || timeout > decoder_.waitMs())) timeout = decoder_.waitMs();
    // poll skips a negative descriptor, so a closed input does not end each poll at once.
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {inputOpen_ ? options_.inFd : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    // After EINTR revents are still 0, so the loop just works out the time left and polls again.
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) takeWake();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
    if (ready == 0 && partial) decoder_.finish(tickMs(), decoded_);
    for (const ConEvent& event : decoded_) {
      if (isCtrlC(event))
        postControl(ConControl::ctrlC);
      else
        inject(event, false);
    }
    decoded_.clear();
    if (pending() || controlPending()) return;
    // Tested after the poll, so a wait of 0 ms still picks up input that is already there.
    if (!endless && tickMs() >= deadline) return;
  }
}

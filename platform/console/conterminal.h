// The terminal back end: the port drawn on an xterm-like terminal.
//
// open puts the terminal into raw mode (no ICANON, ECHO, ISIG, IEXTEN,
// IXON, ICRNL, OPOST) and enters the port's screen (contermoutput.h);
// close, release (a child program gets the terminal) and every other way
// out (exit, fatal signals, contermsignals.h) undo both in reverse; resume
// takes the terminal back and repaints it whole.  Output is our own diff of
// the grid (contermoutput.h), flushed before each wait, poll and pause, before
// release and close, and whenever the port flushes.  Input is read here
// and decoded by contermkeys.h; reads of the screen never ask the terminal.
//
// The logical screen never exceeds the terminal: its size is the largest
// size.  SIGWINCH (through the signal thread and a self-pipe) re-reads the
// size with TIOCGWINSZ, the screen follows it, and a resize event tells
// the port.  SIGINT posts Ctrl-Break, SIGHUP close and SIGTERM shutdown on
// the control channel, and Ctrl-C typed (raw mode turns the terminal's own
// signal keys off) posts Ctrl-C instead of giving a key; the end of input (or a terminal hung up)
// posts a close, and so does every blocking wait after it.  SIGTSTP gives the terminal back and
// stops the process; SIGCONT takes it back.
//
// Without a size from the terminal the screen is the size given, else
// 80 x 25.  Output is a descriptor, not necessarily a terminal (KTCON=ansi
// writes xterm output anywhere); the terminal settings are those of the
// input when it is a terminal, else of the output, else none.  With dump
// file names, close writes the screen dumps as the headless back end does.
#pragma once

#include <termios.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/conbackend.h"
#include "console/contermkeys.h"
#include "console/contermoutput.h"
#include "console/contermsignals.h"

struct ConTermOptions {
  int inFd = 0;
  int outFd = 1;
  std::string term;             // the terminal's type, for its key sequences
  std::optional<ConSize> size;  // the size when the terminal tells none
  std::string textDump;
  std::string attrDump;
};

class TerminalConsole : public ConsoleBackend, private ConTermSignalTarget {
 public:
  explicit TerminalConsole(ConTermOptions options);
  ~TerminalConsole() override;

  void open() override;
  void close() override;
  void release() override;
  void resume() override;
  void beep() override;
  uint64_t tickMs() const override;
  void flush() override;

 protected:
  void waitInput(uint32_t ms, bool blocking) override;
  void served() override { flush(); }

 private:
  bool onSignal(int sig) override;
  // Raw mode and the port's screen, and back; the output lock is held.
  void enter();
  void leave();
  void writeAll(const std::string& bytes);
  void wake();
  // What the self-pipe brought: a new size, a repaint.
  void takeWake();
  void readInput();

  ConTermOptions options_;
  int ttyFd_ = -1;
  termios found_{};
  bool open_ = false;
  bool released_ = false;
  bool inputOpen_ = true;
  ConSize terminal_;
  ConTermFrame frame_;
  ConTermDecoder decoder_;
  std::vector<ConEvent> decoded_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> repaintPending_{false};
  std::mutex outLock_;
};

// The size the terminal on fd tells, if any.
std::optional<ConSize> conTermWindowSize(int fd);

// The headless back end: the grid and nothing else, for tests and batch
// runs (KTCON=headless:COLSxROWS[:MAXCxMAXR]).
//
// Input comes from a key script (conkeyscript.h): a wait with nothing
// pending feeds the script's next token.  Time is virtual: tickMs starts at
// 0 and only waits move it on, using up the script's Tick steps (a wait
// for ms takes at most ms of one; an endless wait takes all of it).  A
// blocking wait with the script used up can never be answered, and 10^7
// virtual ms of bounded waits without input mean nobody will answer
// either: both starve the program, which writes the dumps and exits with
// 97, so a test never hangs.  A Sleep step pauses in real time; a control
// event ends it early.  After takeSignals (the console KTCON chooses),
// while open, the console takes SIGINT, SIGHUP and SIGTERM as Ctrl-Break,
// close and shutdown (contermsignals.h), so a signal ends a headless run
// the way it ends one on a terminal.  Dumps go
// to the files given (an empty name writes none) at close and at
// starvation: the text as UTF-8 through the display table, one line per
// row with its trailing blanks; the attributes as two lowercase hex digits
// per cell, one line per row.
#pragma once

#include <deque>
#include <string>

#include "console/conbackend.h"
#include "console/conkeyscript.h"
#include "console/contermsignals.h"

inline constexpr int kConStarvedExit = 97;
inline constexpr uint64_t kConIdleLimitMs = 10000000;

class HeadlessConsole : public ConsoleBackend, private ConTermSignalTarget {
 public:
  HeadlessConsole(ConSize size, ConSize maxSize, std::string textDump = {},
                  std::string attrDump = {}, std::deque<ConScriptItem> script = {});
  ~HeadlessConsole() override;

  void open() override;
  void close() override;
  void beep() override { ++beeps_; }
  uint64_t tickMs() const override { return now_; }

  void takeSignals() { takesSignals_ = true; }
  int beeps() const { return beeps_; }
  // A sleep of the program: virtual time moves on, the script is untouched.
  void sleep(uint32_t ms) { now_ += ms; }
  void writeDumps() const;

 protected:
  void waitInput(uint32_t ms, bool blocking) override;
  void served() override { idle_ = 0; }

 private:
  bool onSignal(int sig) override { return conTermPostSignal(*this, sig); }
  [[noreturn]] void starve(const char* why) const;
  // Feeds the script's next step; false when it is used up.
  bool feed(uint32_t ms);

  std::deque<ConScriptItem> script_;
  std::string textDump_;
  std::string attrDump_;
  uint64_t now_ = 0;
  uint64_t idle_ = 0;
  int beeps_ = 0;
  bool takesSignals_ = false;
};

// The screen as the dumps write it, and both dumps written (an empty name
// writes none; a failure is told on standard error).
std::string conDumpText(const ConsoleBackend& console);
std::string conDumpAttr(const ConsoleBackend& console);
void conWriteDumps(const ConsoleBackend& console, const std::string& textDump,
                   const std::string& attrDump);

// The screen of the installer libraries' dialogs: the console layer on the
// controlling terminal (/dev/tty), never on the host's standard streams, or
// its headless back end when KTCON selects it (conselect.h).  There is no
// screen without a terminal, or when it is smaller than 60 x 18 cells.
// While a screen lives its console is open, showing CP1251 bytes through
// dlgDisplay; it is given back, and the terminal restored, when it goes.
#pragma once

#include <memory>

#include "console/conbackend.h"

inline constexpr ConSize kDlgMinScreen{60, 18};

class DlgScreen {
 public:
  // Null when there is no screen.
  static std::unique_ptr<DlgScreen> open();
  ~DlgScreen();
  DlgScreen(const DlgScreen&) = delete;
  DlgScreen& operator=(const DlgScreen&) = delete;

  ConsoleBackend& console() { return *console_; }

 private:
  DlgScreen(int fd, std::unique_ptr<ConsoleBackend> console);

  int fd_;
  std::unique_ptr<ConsoleBackend> console_;
};

/*
 * Opens the terminal, checks that a console back end exists and is large enough, and ties
 * descriptor and console to one object's lifetime.
 */
#include "dialog/dlgscreen.h"

#include <fcntl.h>
#include <unistd.h>

#include "console/conselect.h"
#include "dialog/dlgtext.h"

std::unique_ptr<DlgScreen> DlgScreen::open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::unique_ptr<ConsoleBackend> console = conBackendOnDescriptor(fd);
  if (!console || console->size().cols < kDlgMinScreen.cols ||
      console->size().rows < kDlgMinScreen.rows) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<DlgScreen>(new DlgScreen(fd, std::move(console)));
}

DlgScreen::DlgScreen(int fd, std::unique_ptr<ConsoleBackend> console)
    : fd_(fd), console_(std::move(console)) {
  console_->setDisplay(dlgDisplay());
  console_->open();
}

DlgScreen::~DlgScreen() {
  // The descriptor is closed last, so it is still open while the console shuts down; it is
  // negative when /dev/tty did not open.
  console_->close();
  console_.reset();
  if (fd_ >= 0) ::close(fd_);
}

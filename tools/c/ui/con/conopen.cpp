/*
 * Opens, sizes, lends out and closes the console, keeping what it found so that it can be put
 * back. conInit does the opening for conOpen and conOpenSize and records the cursor, the size and
 * the earlier hooks, which conClose restores. conRelease and conResume work between the two and
 * leave the console marked as open. All of them share conState, and without an open console
 * conClose, conRelease and conResume do nothing.
 */
#include "ui/con/conopen.h"

#include <cstdlib>

#include "console/conhandover.h"
#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "ui/con/concursor.h"
#include "ui/con/conglyphs.h"
#include "ui/con/consleep.h"
#include "ui/con/constate.h"
#include "ui/dialog/dialoghooks.h"
#include "ui/panel/uialloc.h"

namespace {

constexpr int kModeKeep = -1;

ToolsSleepFn sleepBeforeOpen = nullptr;
UiOutOfMemoryFn outOfMemoryBeforeOpen = nullptr;

ConSize sizeOfMode(int mode) {
  if (mode & 0x100) return {80, 28};
  if (mode & 0x200) return {80, 50};
  return {80, 25};
}

void closeAtExit() { conClose(); }

// The flag keeps a program that opens and closes repeatedly from registering the exit call each
// time.
void registerExitClose() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(closeAtExit);
}

void restoreCursorFoundAtOpen() {
  const ConCursor& found = conState().cursorAtOpen;
  // A size of 0 stands for a hidden cursor.
  conSetCursorSize(found.visible ? found.size : 0);
}

}  // namespace

int conScreenModeOf(int rows) {
  if (rows <= 25) return kScreenMode25;
  if (rows <= 35) return kScreenMode28;
  return kScreenMode50;
}

void conInit(int cols, int rows) {
  ConsoleState& s = conState();
  ConsoleBackend& backend = conBackend();
  // Only a closed console installs the hooks; a second open would otherwise save conSleep as the
  // hook to go back to.
  if (!s.open) {
    backend.open();
    sleepBeforeOpen = toolsSetSleepHook(conSleep);
    outOfMemoryBeforeOpen = uiSetOutOfMemoryHook(uiOutOfMemoryOnConsole);
    uiDialogsAttach();
  }
  s.open = true;
  s.cursorAtOpen = backend.cursor();
  s.sizeAtOpen = backend.size();
  backend.setDisplay(conRuntimeDisplay());
  if (cols != -1 || rows != -1) {
    conSetScreenSize(cols, rows);
    s.sizeSet = true;
  }
  // Needed even after a size was asked for, because conSetScreenSize returns early when the size
  // already fits.
  conReread();
  conSetCursorSize(0);
  conSetHandoverHooks(conRelease, conResume);
  registerExitClose();
}

int conOpen(int mode) {
  if (mode == kModeKeep) {
    conInit(-1, -1);
    conState().modeCode = kModeKeep;
  } else {
    const ConSize size = sizeOfMode(mode);
    conInit(size.cols, size.rows);
    conState().modeCode = kScreenMode25;
  }
  // Answers by the rows reached, not those asked for: a request for 50 that ends at 30 gives 259.
  return conScreenModeOf(conState().rows);
}

int conOpenSize(int cols, int rows) {
  conInit(cols, rows);
  conState().modeCode = kModeKeep;
  return conScreenModeOf(conState().rows);
}

void conClose() {
  ConsoleState& s = conState();
  if (!s.open) return;
  conBackend().close();
  restoreCursorFoundAtOpen();
  s.rowBuffer.clear();
  // A size the program never set is left alone.
  if (s.sizeSet) conBackend().setSize(s.sizeAtOpen);
  conSetHandoverHooks(nullptr, nullptr);
  toolsSetSleepHook(sleepBeforeOpen);
  uiSetOutOfMemoryHook(outOfMemoryBeforeOpen);
  uiDialogsDetach();
  s.open = false;
  s.sizeSet = false;
}

void conRelease() {
  ConsoleState& s = conState();
  if (!s.open) return;
  restoreCursorFoundAtOpen();
  s.rowBuffer.clear();
  conBackend().release();
}

void conResume() {
  ConsoleState& s = conState();
  if (!s.open) return;
  // Taken before conReread replaces these values with what the child program left.
  const ConSize before{s.cols, s.rows};
  conBackend().resume();
  // Only a size the program chose is forced back; otherwise the child's size is adopted.
  if (s.sizeSet && conBackend().size() != before) conBackend().setSize(before);
  conReread();
  conSetCursorSize(0);
}

void conSetScreenMode(int mode) {
  if (mode != kModeKeep) {
    const ConSize size = sizeOfMode(mode);
    conSetScreenSize(size.cols, size.rows);
  }
  conState().modeCode = mode == kModeKeep ? kModeKeep : kScreenMode25;
  conReread();
}

int conGetScreenMode() {
  conReread();
  return conScreenModeOf(conState().rows);
}

void conRefreshSize() { conReread(); }

void conSetScreenSize(int cols, int rows) {
  ConsoleBackend& backend = conBackend();
  if (backend.size() == ConSize{cols, rows}) return;
  backend.setSize({cols, rows});
  conReread();
}

void conBufferSizeSetting(int*, int*) {}
